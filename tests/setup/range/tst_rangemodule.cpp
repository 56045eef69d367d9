/*
 * Checks the range module's connections from outside: what the factory returns, how the worker's
 * range signals come out of a Tesmond, how the module's settingsEnabled signal acts on the page,
 * and how the page moves into and out of the settings pop-up. No instrument takes part; signals
 * are emitted by hand and the results read from spies and widgets. Each test builds its own
 * module, Tesmond or window, while init and cleanup put WindowTest's begin and end around it.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "setup/range/range.h"
#include "setup/range/rangemodule.h"
#include "setup/range/rangewidget.h"
#include "shell/mainwindow.h"
#include "shell/menuwidget.h"
#include "support/windowtest.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

// The range module as the program builds it: the factory's "rangeModule"
// with its worker and page, the application worker relaying the range
// texts, the settings switch reaching the page, and the main window's
// range button opening the page in the settings pop-up.
class TestRangeModule : public QObject
{
    Q_OBJECT

private slots:
    void init() { WindowTest::begin(); }
    void cleanup() { WindowTest::end(); }

    void factoryBuildsTheModule();
    void rangeTextsReachTheApplicationWorker();
    void settingsSwitchReachesThePage();
    void rangeButtonOpensThePage();
};

void TestRangeModule::factoryBuildsTheModule()
{
    // The factory hands over ownership, so the scoped pointer deletes the module at the end of the
    // test.
    QScopedPointer<Module> module(Tesmond::createModule(ModuleName::Range));
    auto* range = qobject_cast<RangeModule*>(module.data());
    QVERIFY(range);
    QCOMPARE(range->objectName(), QStringLiteral("rangeModule"));
    QVERIFY(range->worker());
    QCOMPARE(range->worker()->objectName(), QStringLiteral("Range"));
    QCOMPARE(range->worker()->parent(), range);
    QVERIFY(qobject_cast<Range*>(range->worker()));
    auto* page = qobject_cast<RangeWidget*>(range->settingsWidget());
    QVERIFY(page);
    // The page starts without a parent; it gets the main window as its parent once it has been
    // opened there, as rangeButtonOpensThePage shows.
    QVERIFY(!page->parent());
    QVERIFY(!range->mainWidget());
    QVERIFY(!range->property("mainViewIndex").isValid());
}

void TestRangeModule::rangeTextsReachTheApplicationWorker()
{
    Tesmond tesmond;
    auto* module = qobject_cast<RangeModule*>(tesmond.findModule(QStringLiteral("rangeModule")));
    QVERIFY(module);
    // First in the notification order.
    QCOMPARE(tesmond.modules().first(), module);
    QSignalSpy vol(&tesmond, &Tesmond::volRangeChanged);
    QSignalSpy cur(&tesmond, &Tesmond::curRangeChanged);
    // The two texts differ, so a relay that crossed voltage and current would show in the spies.
    emit module->rangeWorker()->volRangeUpdated(QStringLiteral("300V(Auto)"));
    emit module->rangeWorker()->curRangeUpdated(QStringLiteral("5A"));
    QCOMPARE(vol.count(), 1);
    QCOMPARE(vol.at(0).at(0).toString(), QStringLiteral("300V(Auto)"));
    QCOMPARE(cur.at(0).at(0).toString(), QStringLiteral("5A"));
    QCOMPARE(module->rangeWorker()->powerAnalyzer(), PowerAnalyzer::instance());
}

void TestRangeModule::settingsSwitchReachesThePage()
{
    RangeModule module;
    RangeWidget* page = module.rangeWidget();
    auto* vol = page->findChild<QWidget*>(QStringLiteral("vol1"));
    auto* vt = page->findChild<QWidget*>(QStringLiteral("vt1"));
    QVERIFY(vol && vt);
    emit module.settingsEnabled(false);
    QVERIFY(!vol->isEnabled());
    // The scaling field vt1 stays enabled: the signal disables chosen widgets, not the page as a
    // whole.
    QVERIFY(vt->isEnabled());
    emit module.settingsEnabled(true);
    QVERIFY(vol->isEnabled());
}

void TestRangeModule::rangeButtonOpensThePage()
{
    MainWindow w;
    Module* module = w.worker()->findModule(QStringLiteral("rangeModule"));
    QVERIFY(module);
    QWidget* page = module->settingsWidget();
    auto* button = w.findChild<QPushButton*>(QStringLiteral("measureBtn"));
    QVERIFY(button);
    // click() does nothing on a disabled button, so the button is enabled by hand first.
    button->setEnabled(true);

    bool pageInside = false;
    // The state is noted in a flag and verified afterwards, because a QVERIFY inside the lambda
    // would return from the lambda and not from the test.
    QVERIFY(WindowTest::inSettingsPopup(&w, [button] { button->click(); }, [&](MenuWidget* popup) {
        pageInside = page->window() == popup && page->isVisible() && popup->isVisible();
    }));
    QVERIFY(pageInside);
    // Closed: the page stays with the window for the next time.
    QCOMPARE(page->parent(), &w);
    QVERIFY(!page->isVisible());
}

TESMOND_TEST_MAIN(TestRangeModule)
#include "tst_rangemodule.moc"
