/*
 * Runs the real main window against a simulated instrument over the loopback network and checks
 * both ends: what the pages show and what the simulator received and stored. Each test calls
 * connectWindow() first, which builds the window, connects it and waits for the display worker to
 * be initialized. Commands and replies travel asynchronously, so the first check after an action
 * polls, and later ones may compare at once when the same wait already covers them. Clearing the
 * simulator's records separates the traffic of connecting from the traffic under test.
 */
#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/busydialog.h"
#include "controls/mycombobox.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "setup/system/settingsmodule.h"
#include "setup/system/syssettings.h"
#include "setup/system/syssettingswidget.h"
#include "setup/system/system.h"
#include "setup/system/systemwidget.h"
#include "setup/system/uidisplay.h"
#include "setup/system/uidisplaywidget.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"
#include "simulator/instrumentsimulator.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

// The Utility and UI Display pages of the running program against the
// simulated instrument: what they show of it, the commands the instrument
// takes over into its settings, and the factory reset.
class TestSysSettingsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void utilityShowsTheInstrument();
    void displayItemsReachTheInstrument();
    void factoryReset();

private:
    bool connectWindow();
    template <typename T = QWidget> T* child(const char* name) const
    {
        return m_page->findChild<T*>(QLatin1String(name));
    }

    InstrumentSimulator* m_sim = nullptr;
    MainWindow* m_window = nullptr;
    SettingsModule* m_module = nullptr;
    SysSettingsWidget* m_page = nullptr;
};

// The simulator has to listen before a window is aimed at it, because connectWindow() asks it for
// its port.
void TestSysSettingsEndToEnd::init()
{
    WindowTest::begin();
    m_sim = new InstrumentSimulator;
    m_sim->setModel(QStringLiteral("ZUBCorvane"));
    m_sim->setOptions({QStringLiteral("HA"), QStringLiteral("DA4")});
    QVERIFY(m_sim->listen());
}

void TestSysSettingsEndToEnd::cleanup()
{
    // The window closes while the simulator still exists. The module and page pointers came from
    // that window, so they are cleared rather than deleted.
    QVERIFY(WindowTest::closeWindow(m_window));
    m_module = nullptr;
    m_page = nullptr;
    delete m_sim;
    m_sim = nullptr;
    WindowTest::end();
}

// Reports failure through its result, as QVERIFY cannot be used in a function that returns a
// value; callers wrap the call in QVERIFY instead.
bool TestSysSettingsEndToEnd::connectWindow()
{
    m_window = new MainWindow;
    m_module = qobject_cast<SettingsModule*>(
        m_window->worker()->findModule(QLatin1String(ModuleName::SysSettings)));
    if (!m_module)
        return false;
    m_page = m_module->sysSettingsWidget();
    if (!WindowTest::showAimedAt(m_window, m_sim->port()))
        return false;
    // The spy must exist before the connection starts, or a fast initialization could pass unseen
    // and the wait would run into its 8 seconds.
    QSignalSpy initialized(m_module->sysSettings()->uiDisplay(), &UiDisplay::initialized);
    emit m_window->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
    if (!initialized.wait(8000))
        return false;
    m_page->show();
    return QTest::qWaitForWindowExposed(m_page);
}

void TestSysSettingsEndToEnd::utilityShowsTheInstrument()
{
    QVERIFY(connectWindow());
    // The suffix comes from the two options set in init(): DA4 appears as /DA12 on this model and
    // HA as /HA.
    QTRY_COMPARE(child<QLabel>("deviceLabel")->text(), QStringLiteral("ZUBCorvane(/DA12/HA)"));
    QCOMPARE(child<QLabel>("idLabel")->text(), QStringLiteral("91L123456"));
    QCOMPARE(child<QLabel>("swVerLabel")->text(), QStringLiteral("2.3.14"));
    // The configuration block follows the first settings packet.
    QTRY_COMPARE(child<QLabel>("sysLabel2")->text(), QStringLiteral("ON"));
    QCOMPARE(child<QLabel>("eleLab3")->text(), QStringLiteral("Element 3"));
    QCOMPARE(child<QLabel>("daLabel")->property("bgImg").toBool(), true);
    QVERIFY(child<QRadioButton>("resolutionBtn1")->isChecked());

    // The checks below expect a count of exactly 1, so commands sent while connecting must not be
    // included.
    m_sim->clearRecords();
    PowerAnalyzer* pa = m_module->sysSettings()->powerAnalyzer();
    QSignalSpy reformat(pa, &PowerAnalyzer::resolutionChanged);
    m_page->setCurrentWidget(m_page->systemWidget());
    // Searched under the utility page because the accuracy page has a menuBtn1 too, and a search
    // from the tab page could be ambiguous.
    m_page->systemWidget()->findChild<QPushButton*>(QStringLiteral("menuBtn1"))->click();
    child<QRadioButton>("resolutionBtn0")->click();
    child<QPushButton>("fiveToZeroSwitch")->click();
    QTRY_COMPARE(m_sim->commandCount("DISP:UTIL:RESO 4"), 1);
    QTRY_COMPARE(m_sim->commandCount(":FACTory:ZEROSUPPression 1"), 1);
    // The views re-format at once.
    QCOMPARE(reformat.count(), 1);
    QCOMPARE(pa->resolution(), 4u);
    const QByteArray settings = m_sim->settingsText();
    QVERIFY(settings.contains("PRESOLUTION=4"));
    QVERIFY(settings.contains("ZERO=true"));
}

void TestSysSettingsEndToEnd::displayItemsReachTheInstrument()
{
    QVERIFY(connectWindow());
    UiDisplayWidget* display = m_page->uiDisplayWidget();
    m_page->setCurrentWidget(display);
    auto* func0 = display->findChild<MyComboBox*>(QStringLiteral("func0"));
    // The boxes fill as the instrument's data arrives. Four element entries are the three elements
    // and the sum.
    QTRY_COMPARE(func0->count(), 6);
    auto* elem0 = display->findChild<MyComboBox*>(QStringLiteral("elem0"));
    QTRY_COMPARE(elem0->count(), 4);
    m_sim->clearRecords();
    func0->setCurrentIndex(func0->findText(QStringLiteral("S")));
    elem0->setCurrentIndex(2);
    // Setting the index in code does not emit textActivated, which Qt reserves for a choice by the
    // user, so it is emitted by hand. Index 2 is Element3 and leads to "ITEM1 S,3".
    emit elem0->textActivated(elem0->itemText(2));
    display->findChild<QRadioButton*>(QStringLiteral("harmBtn"))->click();
    auto* math = display->findChild<MyComboBox*>(QStringLiteral("mathComboBox"));
    math->setCurrentIndex(math->findText(QStringLiteral("CF I3")));
    // The math choice was the last action. Once its command has arrived the earlier ones have too,
    // so the following counts need no wait. Note the differing spellings: "CF I3" on the page is
    // CFI3 in the command, and function S is stored as VA.
    QTRY_COMPARE(m_sim->commandCount(":MATH CFI3"), 1);
    QCOMPARE(m_sim->commandCount(":DISPLAY:NORMAL:ITEM1 S,1"), 1);
    QCOMPARE(m_sim->commandCount(":DISPLAY:NORMAL:ITEM1 S,3"), 1);
    QCOMPARE(m_sim->commandCount(":HARMONICS:DISPLAY:STATE ON"), 1);
    const QByteArray settings = m_sim->settingsText();
    QVERIFY(settings.contains("FunctionA=VA"));
    QVERIFY(settings.contains("ElementA=3"));
    QVERIFY(settings.contains("DisplayMode=1"));
    QVERIFY(settings.contains("SetupMath=CF I3"));

    // A new connection brings the instrument's own view back to the page.
    m_window->worker()->closeDevice();
    // The old link must be down before connecting again, so that the next initialization belongs
    // to the new connection.
    QTRY_VERIFY(!m_window->worker()->isLinked());
    QSignalSpy initialized(m_module->sysSettings()->uiDisplay(), &UiDisplay::initialized);
    emit m_window->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
    QVERIFY(initialized.wait(8000));
    QTRY_VERIFY(display->findChild<QRadioButton*>(QStringLiteral("harmBtn"))->isChecked());
    // DisplayMode=1 brings the page back in its harmonic view; the item boxes are read after
    // returning to the normal one.
    display->findChild<QRadioButton*>(QStringLiteral("normalBtn"))->click();
    QTRY_COMPARE(func0->currentText(), QStringLiteral("S"));
    QCOMPARE(elem0->currentText(), QStringLiteral("Element3"));
    QCOMPARE(math->currentText(), QStringLiteral("CF I3"));
}

void TestSysSettingsEndToEnd::factoryReset()
{
    QVERIFY(connectWindow());
    System* system = m_module->sysSettings()->system();
    // Both this name and the resolution are moved off their defaults, as otherwise the values
    // after the reset would prove nothing.
    system->setFileName(QStringLiteral("Bench run"));
    m_page->setCurrentWidget(m_page->systemWidget());
    m_page->systemWidget()->findChild<QPushButton*>(QStringLiteral("menuBtn1"))->click();
    child<QRadioButton>("resolutionBtn0")->click();
    // The instrument must have stored 4 before the reset is sent; only then does the later 5 show
    // that *RST took effect.
    QTRY_VERIFY(m_sim->settingsText().contains("PRESOLUTION=4"));
    m_sim->clearRecords();

    child<QPushButton>("initBtn")->click();
    QTRY_COMPARE(m_sim->commandCount("*RST"), 1);
    SystemWidget* utility = m_page->systemWidget();
    QVERIFY(utility->busyDialog());
    QVERIFY(utility->busyDialog()->isVisible());
    QCOMPARE(system->fileName(), QStringLiteral("File"));
    // The instrument is back to its defaults.
    QVERIFY(m_sim->settingsText().contains("PRESOLUTION=5"));
    // The stream rests while the instrument resets, then its configuration
    // block closes the busy panel: never while the stream still rests.
    DataUpdater* engine = m_window->worker()->dataUpdater();
    QVERIFY(engine->isPaused());
    // A configuration block that answers a poll sent before the reset (here
    // the instrument's, sent at once) arrives during the pause: not the end.
    QSignalSpy configs(engine, &DataUpdater::configUpdated);
    m_sim->sendRaw(InstrumentSimulator::packet(1, m_sim->configBlock()));
    QVERIFY(configs.wait(10000));
    QVERIFY(engine->isPaused());
    QVERIFY(utility->busyDialog());
    bool closed = false, closedWhilePaused = false;
    // The recording's context: gone before what it records into.
    QObject recording;
    // The pause state is taken at the moment the panel is destroyed. Reading it after the wait
    // would be too late, since the stream could have resumed in between.
    connect(utility->busyDialog(), &QObject::destroyed, &recording, [&] {
        closed = true;
        closedWhilePaused = engine->isPaused();
    });
    QTRY_VERIFY_WITH_TIMEOUT(closed, 20000);
    QVERIFY(!closedWhilePaused);
    QVERIFY(!utility->busyDialog());
    QVERIFY(m_window->worker()->isLinked());
    // Button 1 is the choice for 5 digits and button 0 for 4, so the page has followed the
    // instrument back.
    QVERIFY(child<QRadioButton>("resolutionBtn1")->isChecked());
}

TESMOND_TEST_MAIN(TestSysSettingsEndToEnd)
#include "tst_syssettings_e2e.moc"
