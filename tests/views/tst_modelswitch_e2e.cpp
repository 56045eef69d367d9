/*
 * Connects one application instance to a simulated instrument under alternating model names and
 * checks bar, wave, vector and trend settings after the connections. Each view is reduced to a
 * ViewCase, a set of functions that make a choice and then report it as text from the worker, the
 * page and the settings store. The three texts share one format per view, so a single test body
 * can compare them as strings. That body depends on its order: the choice follows the first
 * connection, and the text read back right then is the reference for the later checks.
 */
#include "support/testenv.h"

#include "core/module.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "views/bar/barworker.h"
#include "views/trend/trend.h"
#include "views/vector/vectorworker.h"
#include "views/wave/wave.h"

#include "simulator/instrumentsimulator.h"
#include "support/liveinstrument.h"
#include "ui_barsettingswidget.h"
#include "ui_trendsettingswidget.h"
#include "ui_vectorsettingswidget.h"
#include "ui_wavesettings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <functional>

// A view's settings on a model that keeps them in the program (Arvex) stay
// the program's own after a display-mirroring model (Dulmeth) was connected
// in between: the worker, its settings page and the settings file agree on
// every connection.
class TestModelSwitchEndToEnd : public QObject
{
    Q_OBJECT

    struct ViewCase
    {
        // Makes the user's choice on the first model, through the worker as
        // the page does.
        std::function<void(Worker*)> choose;
        // What the worker holds, what its page shows, what the file keeps.
        std::function<QString(Worker*)> held;
        // Finds the page's controls by object name, so renaming a widget in the .ui file breaks
        // the lookup at run time, not at compile time.
        std::function<QString(QWidget*)> shown;
        // Takes no worker because it reads Settings by key, which keeps it independent of what the
        // worker holds.
        std::function<QString()> stored;
    };

private slots:
    // Qt Test runs this pair around each data row, so no row inherits the previous row's
    // connection object.
    void init();
    void cleanup();

    void ownSettingsComeBack_data();
    void ownSettingsComeBack();

private:
    // Returns true only once the connection has been announced, not merely when the link is up.
    bool connectModel(const QString& model);
    static ViewCase viewCase(const QString& view);

    LiveInstrument* m_live = nullptr;
};

void TestModelSwitchEndToEnd::init()
{
    m_live = new LiveInstrument;
    QVERIFY(m_live->listening());
}

void TestModelSwitchEndToEnd::cleanup()
{
    delete m_live;
    m_live = nullptr;
}

bool TestModelSwitchEndToEnd::connectModel(const QString& model)
{
    // The simulator gets the prefixed name before the connection is opened: "Arvex" becomes
    // "ZUBArvex".
    m_live->sim()->setModel(QStringLiteral("ZUB") + model);
    Tesmond* tesmond = m_live->tesmond();
    // The settings packet, which the workers take the model's view state
    // from, announces the connection.
    QSignalSpy announced(tesmond, &Tesmond::connected);
    // The spy already exists here, so an announcement made during connect() is counted and the
    // loop below is skipped.
    if (!m_live->connect())
        return false;
    QElapsedTimer timer;
    timer.start();
    // Each wait ends early when the signal arrives. The limit is tested between slices, so a
    // failed attempt can last slightly over 10 seconds.
    while (announced.isEmpty() && timer.elapsed() < 10000)
        announced.wait(200);
    return !announced.isEmpty();
}

namespace {

QString flag(bool on)
{
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

QString storedText(const QString& key)
{
    return Settings::value(key).toString();
}

} // namespace

// The lambdas cast the worker without a check, so the view name must belong to the module whose
// worker is passed in.
TestModelSwitchEndToEnd::ViewCase TestModelSwitchEndToEnd::viewCase(const QString& view)
{
    ViewCase c;
    if (view == QLatin1String("bar")) {
        c.choose = [](Worker* w) {
            auto* bar = static_cast<Bar*>(w);
            bar->setBarEndOrder(100);
            bar->setBarStartOrder(60);
        };
        c.held = [](Worker* w) {
            auto* bar = static_cast<Bar*>(w);
            return QStringLiteral("%1..%2 cursor %3")
                .arg(bar->barStartOrder())
                .arg(bar->barEndOrder())
                .arg(flag(bar->barCursorSwitch()));
        };
        c.shown = [](QWidget* page) {
            return QStringLiteral("%1..%2 cursor %3")
                .arg(page->findChild<QLineEdit*>("startOrder")->text(),
                     page->findChild<QLineEdit*>("endOrder")->text(),
                     flag(page->findChild<QAbstractButton*>("cursorSwitch")->isChecked()));
        };
        c.stored = [] {
            // The choice above never sets the cursor, so its key may be absent; the false default
            // then reads as "off".
            return QStringLiteral("%1..%2 cursor %3")
                .arg(storedText("bar/barStartOrder"), storedText("bar/barEndOrder"),
                     flag(Settings::value("bar/barCursorSwitch", false).toBool()));
        };
    } else if (view == QLatin1String("wave")) {
        c.choose = [](Worker* w) {
            auto* wave = static_cast<Wave*>(w);
            // Going through off first makes the second call a change whatever the label's starting
            // state was.
            wave->setWaveShowLabel(false);
            wave->setWaveShowLabel(true);
            wave->setGraticule(2);
        };
        c.held = [](Worker* w) {
            auto* wave = static_cast<Wave*>(w);
            return QStringLiteral("label %1 graticule %2").arg(flag(wave->waveShowLabel())).arg(wave->graticule());
        };
        c.shown = [](QWidget* page) {
            const auto* group = page->findChild<QButtonGroup*>("graticuleGroup");
            // The button ids must equal the worker's graticule numbers for the texts to match.
            // With no button checked, checkedId() gives -1.
            return QStringLiteral("label %1 graticule %2")
                .arg(flag(page->findChild<QAbstractButton*>("WaveLabelSwitch")->isChecked()))
                .arg(group->checkedId());
        };
        c.stored = [] {
            return QStringLiteral("label %1 graticule %2")
                .arg(flag(Settings::value("wave/waveShowLabel").toBool()), storedText("wave/graticule"));
        };
    } else if (view == QLatin1String("vector")) {
        c.choose = [](Worker* w) {
            auto* vector = static_cast<Vector*>(w);
            // Only pane 0 is altered and the whole set is written back, so the other panes keep
            // their values. The worker then reads as "sync off U x2".
            VectorSettings panes = vector->vectorSettings();
            panes[0].isSync = false;
            panes[0].voltScale = 2.0f;
            vector->setVectorSettings(panes);
        };
        c.held = [](Worker* w) {
            const VectorSetting first = static_cast<Vector*>(w)->setting(0);
            return QStringLiteral("sync %1 U x%2").arg(flag(first.isSync)).arg(double(first.voltScale));
        };
        c.shown = [](QWidget* page) {
            // The field is compared as a number, so "2.00" also counts as 2. Any other or
            // unreadable text becomes "?" and fails the comparison.
            return QStringLiteral("sync %1 U x%2")
                .arg(flag(page->findChild<QAbstractButton*>("isSyncMode")->isChecked()),
                     page->findChild<QLineEdit*>("URatio")->text().toDouble() == 2.0 ? QStringLiteral("2")
                                                                                     : QStringLiteral("?"));
        };
        c.stored = [] {
            const VectorSettings panes = Settings::value("Vector/vectorSettings").value<VectorSettings>();
            // With no stored panes the result is an empty string, which avoids at(0) on an empty
            // list and cannot equal the worker's text.
            return panes.isEmpty() ? QString()
                                   : QStringLiteral("sync %1 U x%2")
                                         .arg(flag(panes.at(0).isSync))
                                         .arg(double(panes.at(0).voltScale));
        };
    } else {
        // Any name not matched above lands here, so a new view needs its own branch before it gets
        // a data row.
        c.choose = [](Worker* w) { static_cast<Trend*>(w)->setGraticule(2); };
        c.held = [](Worker* w) { return QStringLiteral("graticule %1").arg(static_cast<Trend*>(w)->graticule()); };
        c.shown = [](QWidget* page) {
            return QStringLiteral("graticule %1").arg(page->findChild<QButtonGroup*>("Graticule")->checkedId());
        };
        c.stored = [] { return QStringLiteral("graticule %1").arg(storedText("trend/graticule")); };
    }
    return c;
}

void TestModelSwitchEndToEnd::ownSettingsComeBack_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("view");
    // The first value finds the module and the second selects the ViewCase, so both must name the
    // same view.
    QTest::newRow("bar window and cursor") << "barModule" << "bar";
    QTest::newRow("wave label and graticule") << "waveModule" << "wave";
    QTest::newRow("vector sync and scale") << "vectorModule" << "vector";
    QTest::newRow("trend graticule") << "trendModule" << "trend";
}

void TestModelSwitchEndToEnd::ownSettingsComeBack()
{
    QFETCH(QString, module);
    QFETCH(QString, view);
    const ViewCase c = viewCase(view);
    Module* m = m_live->tesmond()->findModule(module);
    QVERIFY(m && m->worker());
    Worker* worker = m->worker();
    // Fetched once, before any connection, so the later page check covers a page that lived
    // through the model switches.
    QWidget* page = m->settingsWidget();
    QVERIFY(page);

    QVERIFY(connectModel("Arvex"));
    c.choose(worker);
    // Read back from the worker instead of written out here; for the bar row it starts with
    // "60..100".
    const QString own = c.held(worker);
    QCOMPARE(c.stored(), own);

    // The mirroring model shows its own display's settings...
    QVERIFY(connectModel("Dulmeth"));
    // One differing part of the text is enough, so the simulated display must not report exactly
    // the chosen values.
    QVERIFY2(c.held(worker) != own, qPrintable(c.held(worker)));
    QCOMPARE(c.stored(), own);

    // ...and the program's come back with the next model that keeps them
    // here, on the page too; the file was never touched.
    QVERIFY(connectModel("Arvex"));
    QCOMPARE(c.held(worker), own);
    QCOMPARE(c.shown(page), own);
    QCOMPARE(c.stored(), own);

    // Once more the other way round: the mirror wins on its model again.
    QVERIFY(connectModel("Dulmeth"));
    QVERIFY2(c.held(worker) != own, qPrintable(c.held(worker)));
}

// The .moc include below is needed because the Q_OBJECT class is declared in this source file, not
// in a header.
TESMOND_TEST_MAIN(TestModelSwitchEndToEnd)
#include "tst_modelswitch_e2e.moc"
