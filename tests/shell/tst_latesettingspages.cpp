// Settings pages are built on first use. A page built late must show what a
// page built with its module shows after the same history, and the main
// window must build none until one is opened.

#include "support/liveinstrument.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "files/fileexplorer.h"
#include "shell/application.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"
#include "shell/menuwidget.h"
#include "simulator/instrumentsimulator.h"
#include "views/wave/wave.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QResource>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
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
QStringList openedState(QWidget* page, QImage* picture = nullptr)
{
    page->show();
    QTest::qWait(0);
    const QStringList state = shownState(page);
    if (picture)
        *picture = page->grab().toImage();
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
    // The pages are compared in the program's own look: its pictures, font
    // and style sheets.
    void initTestCase()
    {
        // The histories write the settings mirror: into this test's own
        // folder, never the user's, where other programs write it too.
        QVERIFY2(PowerAnalyzer::mirrorFilePath().startsWith(TestEnv::settingsDir()),
                 qPrintable(PowerAnalyzer::mirrorFilePath()));
        QVERIFY(QResource::registerResource(TestEnv::binaryDir() + QStringLiteral("/qrc/remote.rcc")));
        QApplication::setFont(Application::programFont());
        qApp->setStyleSheet(Application::styleSheetText());
    }
    void init() { TestEnv::clearSettings(); }

    void pageBuiltLateShowsWhatOneBuiltAtStartShows_data();
    void pageBuiltLateShowsWhatOneBuiltAtStartShows();
    void mainWindowBuildsPagesOnlyWhenOpened();
};

// Each history runs twice against the simulator: once with every module's
// page built at the start, which then builds a second page at the end, and
// once with no page until the end, as the program runs. All three pages of a
// module must agree.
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
    QTest::newRow("wave trigger running, then settings switched off") << SettingsSwitchedOff;
    QTest::newRow("D/A option, then an instrument without") << DaOptionThenWithout;
    QTest::newRow("no D/A option, then an instrument with") << WithoutDaThenWith;
    QTest::newRow("integration running") << IntegrationRunning;
    QTest::newRow("storage on the instrument running") << InstrumentStoreRunning;
    QTest::newRow("reconnected to another model") << ReconnectedToOtherModel;
}

namespace {

// Plays a history on a fresh simulator; false when a step fails.
bool play(LiveInstrument& live, History history)
{
    InstrumentSimulator* sim = live.sim();
    Tesmond* tesmond = live.tesmond();
    auto connectTo = [&](const QString& model, const QStringList& options) {
        sim->setModel(QStringLiteral("ZUB") + model);
        sim->setOptions(options);
        return live.connect(4);
    };
    const QStringList ha{QStringLiteral("HA")};
    const QStringList haDa{QStringLiteral("HA"), QStringLiteral("DA4")};
    bool ok = true;
    switch (history) {
    case NothingYet:
        break;
    case ThreeElementsMirroring:
        ok = connectTo(QStringLiteral("Forlin"), ha);
        break;
    case OneElementThenDisconnected:
        ok = connectTo(QStringLiteral("Arvex"), ha);
        tesmond->closeDevice();
        ok = ok && waitFor([tesmond] { return !tesmond->isLinked(); });
        break;
    case SettingsSwitchedOff:
        ok = connectTo(QStringLiteral("Forlin"), ha);
        // The wave trigger was running: switching the settings off stops it.
        if (auto* wave = qobject_cast<Wave*>(tesmond->findModule(QLatin1String(ModuleName::Wave))->worker()))
            wave->setWaveTriggerMode(0); // automatic
        tesmond->setSettingsEnabled(false);
        break;
    case DaOptionThenWithout:
        ok = connectTo(QStringLiteral("Corvane"), haDa) && connectTo(QStringLiteral("Corvane"), ha);
        break;
    case WithoutDaThenWith:
        ok = connectTo(QStringLiteral("Corvane"), ha) && connectTo(QStringLiteral("Corvane"), haDa);
        break;
    case IntegrationRunning:
        ok = connectTo(QStringLiteral("Forlin"), ha);
        sim->setIntegrationStatus(0);
        ok = ok && live.waitForFrames(4);
        break;
    case InstrumentStoreRunning:
        Settings::setValue(QStringLiteral("system/storeMode"), 1);
        ok = connectTo(QStringLiteral("Corvane"), ha);
        sim->setStoreStatus(0);
        ok = ok && live.waitForFrames(4);
        break;
    case ReconnectedToOtherModel:
        ok = connectTo(QStringLiteral("Forlin"), haDa) && connectTo(QStringLiteral("Arvex"), QStringList());
        break;
    }
    // No more frames while the pages are compared: values that follow the
    // data (automatic scales) stay as they are.
    sim->setSilent(true);
    QTest::qWait(300);
    return ok;
}

// Between two runs the measured values differ: a field that only shows
// them (a disabled one with a number, such as an automatic scale) is compared
// by its being a number.
QStringList acrossRuns(QStringList lines)
{
    static const QRegularExpression shownNumber(QStringLiteral("( enabled=0 text=)-?[0-9.]+( readOnly=)"));
    for (QString& line : lines)
        line.replace(shownNumber, QStringLiteral("\\1#\\2"));
    return lines;
}

// The settings commands the instrument received (queries left out: how
// many polls a run makes depends on time), each once.
QStringList settingsCommands(const LiveInstrument& live)
{
    QStringList commands;
    for (const QByteArray& command : live.sim()->commands()) {
        const QString text = QString::fromLatin1(command).trimmed();
        if (!text.contains(QLatin1Char('?')) && !commands.contains(text))
            commands << text;
    }
    commands.sort();
    return commands;
}

// Shows and hides pages in a window of their own, as the pop-up does.
struct Holder
{
    Holder()
    {
        window.resize(1280, 800);
        window.show();
    }
    QStringList opened(QWidget* page, QImage* picture = nullptr)
    {
        page->setParent(&window, page->windowFlags());
        return openedState(page, picture);
    }
    QWidget window;
};

} // namespace

void TestLateSettingsPages::pageBuiltLateShowsWhatOneBuiltAtStartShows()
{
    QFETCH(History, history);
    QMap<QString, QStringList> atStart, builtLateBeside, builtLateAlone;
    // What the pages do to the instrument, or the modules in their stead.
    QStringList commandsWithPages, commandsWithout;
    {
        LiveInstrument live;
        QVERIFY(live.listening());
        Holder holder;
        QVERIFY(QTest::qWaitForWindowExposed(&holder.window));
        QList<Module*> modules;
        QList<QPointer<QWidget>> early;
        QStringList differentLook;
        for (Module* m : live.tesmond()->modules()) {
            if (QWidget* page = m->settingsWidget()) {
                page->setParent(&holder.window, page->windowFlags());
                page->hide();
                modules << m;
                early << page;
            }
        }
        QCOMPARE(modules.size(), 10);
        QVERIFY(play(live, history));
        commandsWithPages = settingsCommands(live);
        for (int i = 0; i < modules.size(); ++i) {
            const QString name = modules.at(i)->objectName();
            QVERIFY2(early.at(i), qPrintable(name));
            QImage earlyPicture, latePicture;
            atStart[name] = holder.opened(early.at(i), &earlyPicture);
            if (QWidget* late = PageBuilder::build(modules.at(i))) {
                builtLateBeside[name] = holder.opened(late, &latePicture);
                // And they look the same, pixel for pixel.
                if (earlyPicture != latePicture)
                    differentLook << name;
            }
        }
        QVERIFY2(differentLook.isEmpty(), qPrintable(QStringLiteral("look differs: ") +
                                                      differentLook.join(QLatin1String(", "))));
    }
    {
        LiveInstrument live;
        QVERIFY(live.listening());
        Holder holder;
        QVERIFY(QTest::qWaitForWindowExposed(&holder.window));
        // A module that builds its page with itself has none to build late.
        QStringList builtEarly;
        for (Module* m : live.tesmond()->modules()) {
            if (m->builtSettingsWidget())
                builtEarly << m->objectName();
        }
        QVERIFY(play(live, history));
        commandsWithout = settingsCommands(live);
        for (Module* m : live.tesmond()->modules()) {
            if (builtEarly.contains(m->objectName()))
                continue;
            QWidget* page = m->settingsWidget();
            QVERIFY2(page, qPrintable(m->objectName()));
            builtLateAlone[m->objectName()] = acrossRuns(holder.opened(page));
        }
    }

    QStringList differing;
    for (auto it = atStart.cbegin(); it != atStart.cend(); ++it) {
        const QString& name = it.key();
        for (const auto* late : {&builtLateBeside, &builtLateAlone}) {
            if (!late->contains(name))
                continue;
            const QStringList shown = late == &builtLateAlone ? acrossRuns(it.value()) : it.value();
            if (late->value(name) != shown) {
                const QString how = late == &builtLateBeside ? QStringLiteral("beside one built at start")
                                                             : QStringLiteral("alone");
                qWarning().noquote() << name << "built late" << how << "differs:\n"
                                     << differences(shown, late->value(name));
                differing << name + QLatin1Char(' ') + how;
            }
        }
    }
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(QLatin1String(", "))));
    QCOMPARE(commandsWithout, commandsWithPages);
}

void TestLateSettingsPages::mainWindowBuildsPagesOnlyWhenOpened()
{
    WindowTest::begin();
    auto* window = new MainWindow;
    window->resize(1280, 800);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The numeric page steers its view (the page shown, the harmonic lists):
    // it is built with its module.
    const QString alwaysBuilt = QLatin1String(ModuleName::Numeric);

    // The window's buttons (enabled as a link enables them), then each
    // view's own request for its page.
    if (auto* toolBar = window->findChild<QWidget*>(QStringLiteral("horToolBar")))
        toolBar->setEnabled(true);
    const struct
    {
        const char* button; // null: the view asks
        const char* module;
    } openers[] = {{"integSettingsBtn", ModuleName::Integ}, {"storeSettingsBtn", ModuleName::Store},
                   {"measureBtn", ModuleName::Range},       {"settingsBtn", ModuleName::SysSettings},
                   {"helpBtn", ModuleName::Help},           {nullptr, ModuleName::Wave},
                   {nullptr, ModuleName::Trend},            {nullptr, ModuleName::Vector},
                   {nullptr, ModuleName::Bar},              {nullptr, ModuleName::Numeric}};
    QStringList opened{alwaysBuilt};
    for (const auto& o : openers) {
        // Only the pages opened so far exist.
        for (Module* m : window->worker()->modules())
            QVERIFY2((m->builtSettingsWidget() != nullptr) == opened.contains(m->objectName()),
                     qPrintable(m->objectName()));

        Module* module = window->worker()->findModule(QLatin1String(o.module));
        QVERIFY(module);
        std::function<void()> open;
        if (o.button) {
            auto* button = window->findChild<QPushButton*>(QLatin1String(o.button));
            QVERIFY2(button, o.button);
            button->setEnabled(true);
            open = [button] { button->click(); };
        } else {
            QVERIFY(module->mainWidget());
            open = [module] { QMetaObject::invokeMethod(module->mainWidget(), "showSettingsWidget"); };
        }
        bool inside = false;
        QVERIFY(WindowTest::inSettingsPopup(window, open, [&](MenuWidget* popup) {
            QWidget* page = module->builtSettingsWidget();
            inside = page && page->window() == popup && page->isVisible();
        }));
        QVERIFY2(inside, o.module);
        opened << module->objectName();
    }

    // The connection dialog and the file manager page too wait until they
    // are first opened.
    QVERIFY(!window->findChild<ConnectionWidget*>());
    QVERIFY(!window->findChild<FileExplorer*>());
    auto* fileButton = window->findChild<QPushButton*>(QStringLiteral("fileBtn"));
    QVERIFY(fileButton);
    fileButton->setEnabled(true);
    fileButton->click();
    auto* explorer = window->findChild<FileExplorer*>();
    QVERIFY(explorer);
    QCOMPARE(window->fileManager(), explorer);
    QTRY_VERIFY(explorer->isVisible());

    auto* connectButton = window->findChild<QPushButton*>(QStringLiteral("connectBtn"));
    QVERIFY(connectButton);
    connectButton->click();
    auto* dialog = window->findChild<ConnectionWidget*>();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(window->connectionDialog(), dialog);
    dialog->hide();

    QVERIFY(WindowTest::closeWindow(window));
    WindowTest::end();
}

TESMOND_TEST_MAIN(TestLateSettingsPages)
#include "tst_latesettingspages.moc"
