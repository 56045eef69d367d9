/*
 * Drives the system settings composite and its tab page without an instrument: a QBuffer stands
 * where the link would be, so the commands sent can be read back as bytes. init() builds a fresh
 * analyzer, module and buffer for every test. A test typically loads a settings text or
 * configuration block into the analyzer and then calls the composite's handler by hand, because
 * loading alone does not make the children re-read. The outcome is checked in the child workers,
 * in their signals and on the pages. The toolbar test builds a MainWindow of its own instead.
 */
#include "support/testenv.h"

#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "setup/system/accurate.h"
#include "setup/system/accuratewidget.h"
#include "setup/system/da.h"
#include "setup/system/dawidget.h"
#include "setup/system/measure.h"
#include "setup/system/measurewidget.h"
#include "setup/system/settingsmodule.h"
#include "setup/system/syssettings.h"
#include "setup/system/syssettingswidget.h"
#include "setup/system/system.h"
#include "setup/system/systemwidget.h"
#include "setup/system/uidisplay.h"
#include "setup/system/uidisplaywidget.h"
#include "shell/mainwindow.h"
#include "shell/menuwidget.h"
#include "support/instrumentdata.h"
#include "support/windowtest.h"

#include "controls/mycombobox.h"

#include <QBuffer>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>
#include <QTranslator>

using namespace InstrumentData;

// The system settings area: what the composite hands its children and what
// it keeps from them, and the tab page in the module and the main window.
class TestSysSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void elementListByModel_data();
    void elementListByModel();
    void elementNames_data();
    void elementNames();
    void configBlockMakesChildrenReRead();
    void notificationsThatStopAtTheComposite_data();
    void notificationsThatStopAtTheComposite();
    void childMessageReachesTheComposite();
    void daTabFollowsTheOption();

    void pageForm();
    void settingsSwitchLocksTheMeasurePage();
    void firstFrameMakesThePagesFollowTheAnalyzer();
    void languageChange();
    void systemButtonOpensTheComposite();
    void daBindingAndPresets();

private:
    QByteArray sent();
    QStringList tabTexts() const;
    // The search covers the whole subtree of the page, so a widget on one of the tabs is found by
    // its object name alone. A name that does not exist gives null.
    template <typename T = QWidget> T* child(const char* name) const
    {
        return m_page->findChild<T*>(QLatin1String(name));
    }

    PowerAnalyzer* m_pa = nullptr;
    SettingsModule* m_module = nullptr;
    // This and m_page are obtained from m_module; cleanup() deletes the module and leaves these
    // two alone.
    SysSettings* m_sys = nullptr;
    SysSettingsWidget* m_page = nullptr;
    QBuffer* m_device = nullptr;
};

// The analyzer already holds its settings when the composite receives it, so the workers start
// with RMS mode and the HA option readable. DA4 is left out of the text; the D/A tab test supplies
// it itself.
void TestSysSettings::init()
{
    // Kept preferences must be gone before the workers are built, or values stored by an earlier
    // test would come back in this one.
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    deliverSettings(*m_pa, "[Setup]\nMode=RMS\n[SYS]\nHA=true\n");
    m_module = new SettingsModule;
    m_sys = m_module->sysSettings();
    m_page = m_module->sysSettingsWidget();
    m_sys->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_sys->setScpiDevice(m_device);
}

// The module goes first because its workers were given pointers to the buffer and the analyzer,
// which therefore have to outlive it.
void TestSysSettings::cleanup()
{
    delete m_module;
    delete m_device;
    delete m_pa;
}

// Returns what was written since the last call and empties the buffer. Called without using the
// result, it drops earlier traffic so that the next check sees only its own commands.
QByteArray TestSysSettings::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    // Clearing the bytes does not move the device's position; without the seek the next write
    // would start at the old offset instead of at byte 0.
    m_device->seek(0);
    return bytes;
}

QStringList TestSysSettings::tabTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_page->count(); ++i)
        texts << m_page->tabText(i);
    return texts;
}

// The mask has one bit per installed element, lowest bit first: 5 is binary 101, so elements 1 and
// 3 are there and the list has a gap. For the measure worker only the Arvex and Bristan rows end
// in the sum sign; the three-card rows and the unknown model go without it.
void TestSysSettings::elementListByModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QStringList>("names");
    const QString sigma = QString::fromUtf8("\u03a3");
    QTest::newRow("Arvex, one element") << "Arvex" << 1u << QStringList{"Element1", sigma};
    QTest::newRow("Bristan, one element") << "Bristan" << 1u << QStringList{"Element1", sigma};
    QTest::newRow("three-card, three elements")
        << "Forlin" << 7u << QStringList{"Element1", "Element2", "Element3"};
    QTest::newRow("three-card, a gap") << "Dulmeth" << 5u << QStringList{"Element1", "Element3"};
    QTest::newRow("unknown model") << "Nobody" << 3u << QStringList{"Element1", "Element2"};
    QTest::newRow("single-card, none installed") << "Arvex" << 0u << QStringList{sigma};
}

// Expected PLL sources are derived from the expected names: "Element3" ends in "3" and gives "U3"
// and "I3", while the sum sign is skipped. Mask 5 thus gives U1, I1, U3, I3, and the row with only
// the sum sign expects an empty list.
void TestSysSettings::elementListByModel()
{
    QFETCH(QString, model);
    QFETCH(quint32, mask);
    QFETCH(QStringList, names);
    m_pa->setModel(model);
    QVERIFY(m_pa->setConfig(configBlock(mask)));
    m_sys->onConfigUpdated();
    QCOMPARE(m_sys->measure()->elementList(), names);
    // The page's PLL sources come from the same list.
    QStringList sources;
    for (const QString& name : names) {
        if (name.startsWith(QLatin1String("Element")))
            sources << QStringLiteral("U") + name.right(1) << QStringLiteral("I") + name.right(1);
    }
    QCOMPARE(m_sys->measure()->pllSourceList(), sources);
    QVERIFY(sent().isEmpty());
}

// Ids count from zero, so 2 is "Element3" and 3 is the sum. -1 is a valid id for "no element" and
// has its own dashes; ids outside -1 to 3 give an empty string.
void TestSysSettings::elementNames_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::newRow("none") << -1 << "-----";
    QTest::newRow("first") << 0 << "Element1";
    QTest::newRow("third") << 2 << "Element3";
    QTest::newRow("sum") << 3 << QString::fromUtf8("\u03a3");
    QTest::newRow("beyond") << 4 << QString();
    QTest::newRow("below") << -2 << QString();
}

void TestSysSettings::elementNames()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QCOMPARE(SysSettings::elementName(id), name);
}

// A configuration block alone has to bring every child up to date, including settings that changed
// in the meantime. The spies are attached after the first block is stored, so they count only what
// the composite triggers.
void TestSysSettings::configBlockMakesChildrenReRead()
{
    m_pa->setModel(QStringLiteral("Forlin"));
    QVERIFY(m_pa->setConfig(configBlock(3)));
    QSignalSpy reread(m_sys->measure(), &Measure::initialized);
    QSignalSpy systemReread(m_sys->system(), &System::initialized);
    QSignalSpy systemFinished(m_sys->system(), &System::initFinished);
    QSignalSpy displayReread(m_sys->uiDisplay(), &UiDisplay::initialized);
    QSignalSpy accurate(m_sys->accurate(), &Accurate::initialized);
    QSignalSpy da(m_sys->da(), &Da::initialized);
    // The instrument changed its settings, but no settings packet follows.
    deliverSettings(*m_pa, "[Setup]\nMode=RMS\n[SYS]\nHA=true\nAUTOUPDATE=true\n");
    // The new text is already in the analyzer here, yet the worker still reports its old rate.
    // This shows that the later "Auto" comes from the handler and not from reading the analyzer on
    // each call.
    QVERIFY(m_sys->measure()->updateRate() != QLatin1String("Auto"));
    m_sys->onConfigUpdated();
    QCOMPARE(reread.count(), 1);
    QCOMPARE(systemReread.count(), 1);
    QCOMPARE(systemFinished.count(), 1);
    QCOMPARE(displayReread.count(), 1);
    QCOMPARE(accurate.count(), 1);
    QCOMPARE(da.count(), 1);
    QCOMPARE(m_sys->measure()->updateRate(), QStringLiteral("Auto"));
    // The utility, D/A and display workers got the installed elements first.
    QCOMPARE(m_sys->system()->cardStateText(), QStringLiteral("ON,ON"));
    // The display and D/A lists carry the sum sign even on this three-card model, unlike the
    // measure worker's list.
    QCOMPARE(m_sys->uiDisplay()->elementItems(),
             (QStringList{"Element1", "Element2", QString::fromUtf8("\u03a3")}));
    QCOMPARE(m_sys->da()->eleList(), (QStringList{"Element1", "Element2", QString::fromUtf8("\u03a3")}));
    // A settings update takes the same path to the child, so the count goes from 1 to 2. Neither
    // re-read may write to the instrument.
    m_sys->onSettingsUpdated();
    QCOMPARE(reread.count(), 2);
    QVERIFY(sent().isEmpty());
}

// The binds column is the expected number of bindRangeAndSysSetting signals. Only data frame 1
// raises it, and even that frame does not reach the measure worker.
void TestSysSettings::notificationsThatStopAtTheComposite_data()
{
    QTest::addColumn<QString>("notification");
    QTest::addColumn<bool>("reachesMeasure");
    QTest::addColumn<int>("binds");
    QTest::newRow("status") << "status" << false << 0;
    QTest::newRow("disconnect") << "disconnect" << false << 0;
    QTest::newRow("reset") << "reset" << false << 0;
    QTest::newRow("second data frame") << "data 2" << false << 0;
    QTest::newRow("first data frame") << "data 1" << false << 1;
    // The contrast: these do reach the child.
    QTest::newRow("link down") << "no device" << true << 0;
    QTest::newRow("settings") << "settings" << true << 0;
}

// A mode request that is still pending serves as the probe: a notification that gets through to
// the measure worker leaves a trace, either in the request or in the initialized signal.
void TestSysSettings::notificationsThatStopAtTheComposite()
{
    QFETCH(QString, notification);
    QFETCH(bool, reachesMeasure);
    QFETCH(int, binds);
    Measure* measure = m_sys->measure();
    // Asking for a mode leaves the request open until it is confirmed. The command this writes is
    // dropped by sent() below, so the last check covers the notification alone.
    measure->setVoltCurMode(QStringLiteral("DC"));
    QVERIFY(measure->isVoltCurModePending());
    sent();
    QSignalSpy reread(measure, &Measure::initialized);
    QSignalSpy bind(m_sys, &SysSettings::bindRangeAndSysSetting);

    // The strings must match the first column of the data rows. A string without a branch here
    // would call nothing and look like a notification that stopped at the composite.
    if (notification == QLatin1String("status"))
        m_sys->onStatusUpdated();
    else if (notification == QLatin1String("disconnect"))
        m_sys->onDisconected();
    else if (notification == QLatin1String("reset"))
        m_sys->resetSettings();
    else if (notification == QLatin1String("data 2"))
        m_sys->onDataUpdated(2);
    else if (notification == QLatin1String("data 1"))
        m_sys->onDataUpdated(1);
    else if (notification == QLatin1String("no device"))
        m_sys->setScpiDevice(nullptr);
    else if (notification == QLatin1String("settings"))
        m_sys->onSettingsUpdated();

    // A child that was reached either re-read its settings or gave up the
    // pending mode request.
    const bool reached = reread.count() > 0 || !measure->isVoltCurModePending();
    QCOMPARE(reached, reachesMeasure);
    QCOMPARE(bind.count(), binds);
    QVERIFY(sent().isEmpty());
}

// The timeout handler is called directly, so the test need not wait for a timer. The open request
// then ends in one message from the child, which the composite passes on with the same text.
void TestSysSettings::childMessageReachesTheComposite()
{
    QSignalSpy fromChild(m_sys->measure(), &Worker::information);
    QSignalSpy fromComposite(m_sys, &Worker::information);
    m_sys->measure()->setVoltCurMode(QStringLiteral("DC"));
    m_sys->measure()->onModeConfirmationTimeout();
    QCOMPARE(fromChild.count(), 1);
    QCOMPARE(fromComposite.count(), 1);
    QVERIFY(!fromComposite.at(0).at(0).toString().isEmpty());
    QCOMPARE(fromComposite.at(0).at(0), fromChild.at(0).at(0));
}

void TestSysSettings::daTabFollowsTheOption()
{
    DaWidget* da = m_page->daWidget();
    const QStringList withDa{"Utility", "Measure", "Accurate", "DA", "UI Display"};
    const QStringList withoutDa{"Utility", "Measure", "Accurate", "UI Display"};
    // Before the first settings update the page has all five tabs.
    QCOMPARE(tabTexts(), withDa);

    // An instrument without the option: the tab goes, the page stays.
    deliverSettings(*m_pa, "[SYS]\nHA=true\nDA4=false\n");
    m_sys->onSettingsUpdated();
    QCOMPARE(tabTexts(), withoutDa);
    // Removing a tab takes the page out of the tab bar without deleting it. The parent must
    // remain, because the same DaWidget is put back further down.
    QCOMPARE(da->parentWidget() != nullptr, true);
    // The option is reported with every settings update, changed or not, so a repeated report must
    // not take away a second tab. The repeat after the tab's return guards against inserting it
    // twice.
    m_sys->onSettingsUpdated();
    QCOMPARE(tabTexts(), withoutDa);

    // Reported later: back between "Accurate" and "UI Display".
    deliverSettings(*m_pa, "[SYS]\nHA=true\nDA4=true\n");
    m_sys->onSettingsUpdated();
    QCOMPARE(tabTexts(), withDa);
    // Index 3 is the place after Utility, Measure and Accurate; it has to be the same widget as
    // before, not a new one.
    QCOMPARE(m_page->widget(3), da);
    m_sys->onSettingsUpdated();
    QCOMPARE(tabTexts(), withDa);
    QVERIFY(sent().isEmpty());
}

void TestSysSettings::pageForm()
{
    QCOMPARE(m_page->objectName(), QStringLiteral("SysSettingsWidget"));
    QCOMPARE(m_page->windowTitle(), QStringLiteral("System Settings"));
    QCOMPARE(m_page->minimumSize(), QSize(800, 500));
    // The page starts as a window of its own; the settings popup takes it in when it is opened.
    QVERIFY(!m_page->parent());
    QCOMPARE(tabTexts(), (QStringList{"Utility", "Measure", "Accurate", "DA", "UI Display"}));
    QCOMPARE(m_page->widget(0), m_page->systemWidget());
    QCOMPARE(m_page->widget(1), m_page->measureWidget());
    QCOMPARE(m_page->widget(2), m_page->accurateWidget());
    QCOMPARE(m_page->widget(3), m_page->daWidget());
    QCOMPARE(m_page->widget(4), m_page->uiDisplayWidget());
    QCOMPARE(m_page->systemWidget()->worker(), m_sys->system());
    QCOMPARE(m_page->uiDisplayWidget()->worker(), m_sys->uiDisplay());
    QCOMPARE(m_page->measureWidget()->worker(), m_sys->measure());
    QCOMPARE(m_page->accurateWidget()->worker(), m_sys->accurate());
    QCOMPARE(m_page->daWidget()->worker(), m_sys->da());
    QCOMPARE(m_sys->objectName(), QStringLiteral("sysSettings"));
    QCOMPARE(m_sys->measure()->objectName(), QStringLiteral("measure"));
    // The workers are listed in the same order as the tabs.
    QCOMPARE(m_sys->childWorkers(), (QList<Worker*>{m_sys->system(), m_sys->measure(), m_sys->accurate(),
                                                    m_sys->da(), m_sys->uiDisplay()}));
    // The name matters beyond lookup: the worker's kept preferences are stored under keys such as
    // system/fileName.
    QCOMPARE(m_sys->system()->objectName(), QStringLiteral("system"));
    QCOMPARE(m_sys->uiDisplay()->objectName(), QStringLiteral("uiDisplay"));
    QCOMPARE(m_sys->accurate()->objectName(), QStringLiteral("accurate"));
    QCOMPARE(m_sys->da()->objectName(), QStringLiteral("DA"));
    QCOMPARE(m_module->worker(), m_sys);
    QCOMPARE(m_module->settingsWidget(), m_page);
}

void TestSysSettings::settingsSwitchLocksTheMeasurePage()
{
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    // Emitting the module's signal directly tests only the wiring from the module to its pages,
    // without the code that decides when settings are locked.
    emit m_module->settingsEnabled(false);
    for (const char* name : {"pageMode", "pageUpdate", "pageHarmonic"})
        QVERIFY2(!child(name)->isEnabled(), name);
    // The lock works on sections, not on the whole tab: max hold stays usable while the mode,
    // update and harmonic sections are off.
    QVERIFY(child("maxHoldBtn")->isEnabled());
    // The other pages follow the same switch.
    QVERIFY(!child("crestBtn0")->isEnabled());
    QVERIFY(!child("fiveToZeroSwitch")->isEnabled());
    QVERIFY(!child("mathComboBox")->isEnabled());
    // The accuracy page keeps its menu; the D/A page has no switch.
    QVERIFY(!m_page->accurateWidget()->findChild<QWidget*>(QStringLiteral("stackedWidget"))->isEnabled());
    QVERIFY(m_page->accurateWidget()->findChild<QWidget*>(QStringLiteral("menuBtn1"))->isEnabled());
    QVERIFY(m_page->daWidget()->isEnabled());
    QVERIFY(child("func00")->isEnabled());
    emit m_module->settingsEnabled(true);
    QVERIFY(child("crestBtn0")->isEnabled());
    for (const char* name : {"pageMode", "pageUpdate", "pageHarmonic"})
        QVERIFY2(child(name)->isEnabled(), name);
}

// Data frame 1 is what connects the pages to the analyzer. Frame 2 comes first as the
// counter-check: it must not make that connection, so the button stays unchecked although max hold
// is on.
void TestSysSettings::firstFrameMakesThePagesFollowTheAnalyzer()
{
    auto* hold = child<QPushButton>("maxHoldBtn");
    QVERIFY(hold);
    m_sys->onSettingsUpdated();
    QVERIFY(!hold->isChecked());
    // Before the first frame another page's max hold does not show here.
    m_sys->onDataUpdated(2);
    m_pa->setMaxHold(true);
    QVERIFY(!hold->isChecked());
    // Max hold is switched off again so that turning it on after the first frame is a real change.
    m_pa->setMaxHold(false);
    m_sys->onDataUpdated(1);
    m_pa->setMaxHold(true);
    QVERIFY(hold->isChecked());
    m_pa->setMaxHold(false);
    QVERIFY(!hold->isChecked());
    // The accuracy page follows the filters from the same moment.
    m_pa->setFreqFilter(true, 0);
    QVERIFY(m_page->accurateWidget()->findChild<QPushButton*>(QStringLiteral("freqSwitch1"))->isChecked());
    QVERIFY(sent().isEmpty());
}

void TestSysSettings::languageChange()
{
    // As a local object the translator removes itself in its destructor, so a check that returns
    // early does not leave later tests in Chinese.
    QTranslator translator;
    QVERIFY(translator.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    // Widgets get the language change as a posted event; sending it now avoids having to run the
    // event loop before the texts are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(m_page->windowTitle(), QString::fromUtf8("系统设置"));
    QCOMPARE(tabTexts(),
             (QStringList{QString::fromUtf8("实用工具"), QString::fromUtf8("测量"), QString::fromUtf8("精度"),
                          QStringLiteral("D/A"), QString::fromUtf8("仪器显示")}));
    // A removed tab comes back in the language now in use.
    m_page->hideDaWidget(false);
    m_page->hideDaWidget(true);
    QCOMPARE(m_page->tabText(3), QStringLiteral("D/A"));
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(m_page->windowTitle(), QStringLiteral("System Settings"));
    QCOMPARE(tabTexts(), (QStringList{"Utility", "Measure", "Accurate", "DA", "UI Display"}));
}

// Uses its own window, so the page found here is not the fixture's m_page.
void TestSysSettings::systemButtonOpensTheComposite()
{
    MainWindow w;
    Module* module = w.worker()->findModule(QLatin1String(ModuleName::SysSettings));
    QVERIFY(module);
    auto* page = qobject_cast<SysSettingsWidget*>(module->settingsWidget());
    QVERIFY(page);
    auto* button = w.findChild<QPushButton*>(QStringLiteral("settingsBtn"));
    QVERIFY(button);
    // A disabled button ignores click(), and it counts as disabled while its tool bar is, so both
    // are switched on.
    w.findChild<QWidget*>(QStringLiteral("horToolBar"))->setEnabled(true);
    button->setEnabled(true);

    bool inside = false;
    QString title;
    QStringList tabs;
    // The second callable looks at the popup while it is open. It only records into locals, since
    // a failed QVERIFY inside a lambda would leave the lambda and not the test.
    QVERIFY(WindowTest::inSettingsPopup(
        &w, [button] { button->click(); }, [&](MenuWidget* popup) {
            inside = page->window() == popup && page->isVisible() &&
                     page->currentWidget() == page->systemWidget();
            title = popup->windowTitle();
            for (int i = 0; i < page->count(); ++i)
                tabs << page->tabText(i);
        }));
    QVERIFY(inside);
    QCOMPARE(title, QStringLiteral("System Settings"));
    QCOMPARE(tabs, (QStringList{"Utility", "Measure", "Accurate", "DA", "UI Display"}));
}

// The strings join a zero-based channel and a value with a colon. "4:FreqI" is therefore the box
// func04 on the page and CHAN5 in the command, where the function is written FI.
void TestSysSettings::daBindingAndPresets()
{
    m_pa->setModel(QStringLiteral("Forlin"));
    QVERIFY(m_pa->setConfig(configBlock(7)));
    m_sys->onConfigUpdated();
    sent();
    // The worker's accepted change reaches the page through the binding.
    m_sys->da()->setDaFunc(QStringLiteral("4:FreqI"));
    QCOMPARE(m_page->daWidget()->daFunc(), QStringLiteral("4:FreqI"));
    QCOMPARE(child<MyComboBox>("func04")->currentText(), QStringLiteral("FreqI"));
    QCOMPARE(sent(), QByteArray("AOUT:CHAN5 FI,1\n"));
    // A page change reaches the worker the other way.
    m_page->daWidget()->setRangeMode(QStringLiteral("4:Manual"));
    // "Manual" is mode 1 in the worker, and the command again names channel 4 as MODE5.
    QCOMPARE(m_sys->da()->channelRangeMode(4), 1);
    QCOMPARE(sent(), QByteArray(":AOUTput:NORMal:MODE5 MANUAL\n"));
    // The page's preset button drives the worker.
    child<QPushButton>("integBtn")->click();
    // Only the end is compared, which leaves room for other commands ahead of the preset. The
    // preset also rewrites the worker's own channels: channel 4 goes from FreqI to WP.
    QVERIFY(sent().endsWith(":AOUTPUT:NORMAL:PRESET INTEG\n"));
    QCOMPARE(m_sys->da()->channelFunc(4), QStringLiteral("WP"));
}

TESMOND_TEST_MAIN(TestSysSettings)
#include "tst_syssettings.moc"
