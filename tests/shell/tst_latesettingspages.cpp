// Settings pages are built on first use. A page built late must show what a
// page built with its module shows after the same history, and the main
// window must build none until one is opened.

#include "support/liveinstrument.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include "core/module.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "shell/mainwindow.h"
#include "shell/menuwidget.h"
#include "simulator/instrumentsimulator.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <memory>

namespace {

// Builds a module's page the way its first use does, also when the module
// already has one.
struct PageBuilder : Module
{
    static QWidget* build(Module* module) { return (module->*&PageBuilder::createSettingsWidget)(); }
};

// Where a widget sits in its page: object names where there are any, else
// the class and its place among siblings of that class.
QString pathOf(const QWidget* widget, const QWidget* page)
{
    QStringList parts;
    for (const QObject* o = widget; o && o != page; o = o->parent()) {
        QString part = o->objectName();
        if (part.isEmpty() || part.startsWith(QLatin1String("qt_"))) {
            int index = 0;
            if (o->parent()) {
                for (const QObject* sibling : o->parent()->children()) {
                    if (sibling == o)
                        break;
                    if (sibling->metaObject() == o->metaObject() && sibling->objectName() == o->objectName())
                        ++index;
                }
            }
            part = QStringLiteral("%1%2#%3").arg(part, QLatin1String(o->metaObject()->className())).arg(index);
        }
        parts.prepend(part);
    }
    return parts.join(QLatin1Char('/'));
}

// Whether the user can bring the widget into view: nothing between it and
// the page is hidden, except pages of a stack (or tabs) that are not the
// current one; a page taken out of its tab widget is out of reach.
bool reachable(const QWidget* widget, const QWidget* page)
{
    for (const QWidget* w = widget; w && w != page; w = w->parentWidget()) {
        const auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget());
        if (stack) {
            if (stack->indexOf(const_cast<QWidget*>(w)) < 0)
                return false;
            if (const auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget()))
                if (tabs->indexOf(const_cast<QWidget*>(w)) < 0)
                    return false;
        } else if (w->isHidden()) {
            return false;
        }
    }
    return true;
}

// Everything a user can see of a page's widgets, one line each: shown,
// enabled, texts, checks, choices, list contents, tabs and stacked pages;
// of a widget out of reach only that.
QStringList shownState(QWidget* page)
{
    QStringList lines;
    lines << QStringLiteral("page enabled=%1 min=%2x%3 max=%4x%5 title=%6")
                 .arg(page->isEnabled())
                 .arg(page->minimumWidth())
                 .arg(page->minimumHeight())
                 .arg(page->maximumWidth())
                 .arg(page->maximumHeight())
                 .arg(page->windowTitle());
    const QList<QWidget*> widgets = page->findChildren<QWidget*>();
    for (QWidget* w : widgets) {
        // Pop-up parts of drop-down boxes are windows of their own.
        if (w->isWindow())
            continue;
        if (!reachable(w, page)) {
            lines << pathOf(w, page) + QStringLiteral(" out of reach");
            continue;
        }
        QString line = pathOf(w, page) + QStringLiteral(" shown=%1 enabled=%2")
                                              .arg(w->isVisibleTo(page))
                                              .arg(w->isEnabled());
        if (auto* label = qobject_cast<QLabel*>(w))
            line += QStringLiteral(" text=") + label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            line += QStringLiteral(" text=%1 checked=%2").arg(button->text()).arg(button->isChecked());
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            line += QStringLiteral(" text=%1 readOnly=%2").arg(edit->text()).arg(edit->isReadOnly());
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            line += QStringLiteral(" text=") + spin->text();
        if (auto* box = qobject_cast<QComboBox*>(w)) {
            QStringList items;
            auto* list = qobject_cast<QListView*>(box->view());
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i) + (list && list->isRowHidden(i) ? QStringLiteral("(hidden)") : QString());
            line += QStringLiteral(" current=%1:%2 items=%3")
                        .arg(box->currentIndex())
                        .arg(box->currentText(), items.join(QLatin1Char('|')));
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            QStringList texts;
            for (int i = 0; i < tabs->count(); ++i)
                texts << tabs->tabText(i) + (tabs->isTabEnabled(i) ? QString() : QStringLiteral("(off)"));
            line += QStringLiteral(" tabs=%1 current=%2").arg(texts.join(QLatin1Char('|'))).arg(tabs->currentIndex());
        }
        if (auto* stack = qobject_cast<QStackedWidget*>(w))
            line += QStringLiteral(" current=%1").arg(stack->currentIndex());
        lines << line;
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(page)) {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i) + (tabs->isTabEnabled(i) ? QString() : QStringLiteral("(off)"));
        lines << QStringLiteral("page tabs=%1 current=%2").arg(texts.join(QLatin1Char('|'))).arg(tabs->currentIndex());
    }
    lines.sort();
    return lines;
}

// The page's state while it is shown, as in the settings pop-up, which
// hides it again when it closes.
QStringList openedState(QWidget* page)
{
    page->show();
    QTest::qWait(0);
    const QStringList state = shownState(page);
    page->hide();
    return state;
}

// The lines that differ, for the failure message.
QString differences(const QStringList& early, const QStringList& late)
{
    QStringList out;
    for (const QString& line : early)
        if (!late.contains(line))
            out << QStringLiteral("  at start: ") + line;
    for (const QString& line : late)
        if (!early.contains(line))
            out << QStringLiteral("  built late: ") + line;
    return out.mid(0, 40).join(QLatin1Char('\n'));
}

bool waitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 10000);
}

} // namespace

class TestLateSettingsPages : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestEnv::clearSettings(); }

    void pageBuiltLateShowsWhatOneBuiltAtStartShows_data();
    void pageBuiltLateShowsWhatOneBuiltAtStartShows();
    void mainWindowBuildsPagesOnlyWhenOpened();
};

// Each history runs against the simulator with every module's page built at
// the start; then each module builds a second page, and both must agree.
enum History
{
    NothingYet,
    ThreeElementsMirroring,
    OneElementThenDisconnected,
    SettingsSwitchedOff,
    DaOptionThenWithout,
    WithoutDaThenWith,
    IntegrationRunning,
    InstrumentStoreRunning,
    ReconnectedToOtherModel,
};
Q_DECLARE_METATYPE(History)

void TestLateSettingsPages::pageBuiltLateShowsWhatOneBuiltAtStartShows_data()
{
    QTest::addColumn<History>("history");
    QTest::newRow("nothing yet") << NothingYet;
    QTest::newRow("three elements, display mirroring") << ThreeElementsMirroring;
    QTest::newRow("one element, then link closed") << OneElementThenDisconnected;
    QTest::newRow("settings switched off while linked") << SettingsSwitchedOff;
    QTest::newRow("D/A option, then an instrument without") << DaOptionThenWithout;
    QTest::newRow("no D/A option, then an instrument with") << WithoutDaThenWith;
    QTest::newRow("integration running") << IntegrationRunning;
    QTest::newRow("storage on the instrument running") << InstrumentStoreRunning;
    QTest::newRow("reconnected to another model") << ReconnectedToOtherModel;
}

void TestLateSettingsPages::pageBuiltLateShowsWhatOneBuiltAtStartShows()
{
    QFETCH(History, history);
    LiveInstrument live;
    QVERIFY(live.listening());
    InstrumentSimulator* sim = live.sim();
    Tesmond* tesmond = live.tesmond();

    // Both kinds of page live in one holder, so neither is left behind.
    QWidget holder;
    QList<Module*> modules;
    QList<QPointer<QWidget>> early;
    for (Module* m : tesmond->modules()) {
        QWidget* page = m->settingsWidget();
        if (!page)
            continue;
        page->setParent(&holder, page->windowFlags());
        modules << m;
        early << page;
    }
    QVERIFY(modules.size() >= 9);
    holder.resize(1280, 800);
    holder.show();
    QVERIFY(QTest::qWaitForWindowExposed(&holder));
    for (QWidget* page : early)
        page->hide();

    auto connectTo = [&](const QString& model, const QStringList& options) {
        sim->setModel(QStringLiteral("ZUB") + model);
        sim->setOptions(options);
        return live.connect(4);
    };
    const QStringList ha{QStringLiteral("HA")};
    const QStringList haDa{QStringLiteral("HA"), QStringLiteral("DA4")};

    switch (history) {
    case NothingYet:
        break;
    case ThreeElementsMirroring:
        QVERIFY(connectTo(QStringLiteral("Forlin"), ha));
        break;
    case OneElementThenDisconnected:
        QVERIFY(connectTo(QStringLiteral("Arvex"), ha));
        tesmond->closeDevice();
        QVERIFY(waitFor([tesmond] { return !tesmond->isLinked(); }));
        break;
    case SettingsSwitchedOff:
        QVERIFY(connectTo(QStringLiteral("Forlin"), ha));
        tesmond->setSettingsEnabled(false);
        break;
    case DaOptionThenWithout:
        QVERIFY(connectTo(QStringLiteral("Corvane"), haDa));
        QVERIFY(connectTo(QStringLiteral("Corvane"), ha));
        break;
    case WithoutDaThenWith:
        QVERIFY(connectTo(QStringLiteral("Corvane"), ha));
        QVERIFY(connectTo(QStringLiteral("Corvane"), haDa));
        break;
    case IntegrationRunning:
        QVERIFY(connectTo(QStringLiteral("Forlin"), ha));
        sim->setIntegrationStatus(0);
        QVERIFY(live.waitForFrames(4));
        break;
    case InstrumentStoreRunning:
        Settings::setValue(QStringLiteral("system/storeMode"), 1);
        QVERIFY(connectTo(QStringLiteral("Corvane"), ha));
        sim->setStoreStatus(0);
        QVERIFY(live.waitForFrames(4));
        break;
    case ReconnectedToOtherModel:
        QVERIFY(connectTo(QStringLiteral("Forlin"), haDa));
        QVERIFY(connectTo(QStringLiteral("Arvex"), QStringList()));
        break;
    }
    QTest::qWait(50);

    QStringList differing;
    for (int i = 0; i < modules.size(); ++i) {
        QVERIFY2(early.at(i), qPrintable(modules.at(i)->objectName()));
        QWidget* late = PageBuilder::build(modules.at(i));
        if (!late)
            continue;
        late->setParent(&holder, late->windowFlags());
        // Compared as the user sees them: opened, which refreshes some pages.
        const QStringList atStart = openedState(early.at(i));
        const QStringList builtLate = openedState(late);
        if (atStart != builtLate) {
            qWarning().noquote() << modules.at(i)->objectName() << "differs:\n" << differences(atStart, builtLate);
            differing << modules.at(i)->objectName();
        }
    }
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QLatin1String(", "))));
}

void TestLateSettingsPages::mainWindowBuildsPagesOnlyWhenOpened()
{
    WindowTest::begin();
    auto* window = new MainWindow;
    window->resize(1280, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    for (Module* m : window->worker()->modules()) {
        if (!m->mainWidget())
            QVERIFY2(!m->builtSettingsWidget(), qPrintable(m->objectName()));
    }

    // The buttons as a link enables them.
    if (auto* toolBar = window->findChild<QWidget*>(QStringLiteral("horToolBar")))
        toolBar->setEnabled(true);
    const struct
    {
        const char* button;
        const char* module;
    } buttons[] = {{"integSettingsBtn", ModuleName::Integ},
                   {"storeSettingsBtn", ModuleName::Store},
                   {"measureBtn", ModuleName::Range},
                   {"settingsBtn", ModuleName::SysSettings},
                   {"helpBtn", ModuleName::Help}};
    for (const auto& b : buttons) {
        auto* button = window->findChild<QPushButton*>(QLatin1String(b.button));
        QVERIFY2(button, b.button);
        button->setEnabled(true);
        Module* module = window->worker()->findModule(QLatin1String(b.module));
        QVERIFY(module);
        bool inside = false;
        QVERIFY(WindowTest::inSettingsPopup(
            window, [button] { button->click(); },
            [&](MenuWidget* popup) {
                QWidget* page = module->builtSettingsWidget();
                inside = page && page->window() == popup && page->isVisible();
            }));
        QVERIFY2(inside, b.button);
        // Only the opened pages exist.
        for (Module* m : window->worker()->modules()) {
            if (m->mainWidget())
                continue;
            bool opened = false;
            for (const auto& o : buttons) {
                opened = opened || m->objectName() == QLatin1String(o.module);
                if (&o == &b)
                    break;
            }
            QCOMPARE(m->builtSettingsWidget() != nullptr, opened);
        }
    }
    QVERIFY(WindowTest::closeWindow(window));
    WindowTest::end();
}

QTEST_MAIN(TestLateSettingsPages)
#include "tst_latesettingspages.moc"
