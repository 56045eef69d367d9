/*
 * Tests the settings page together with its worker, without a main window or a connection. A
 * user's edit changes the page, the binding passes the value to the worker, and the worker writes
 * a command to the buffer. In the other direction a packet is stored in the PowerAnalyzer, a slot
 * of the worker reads it, and the page shows the values, which must not return to the instrument
 * as commands. Most checks therefore compare the page, the worker and the exact bytes with each
 * other.
 */
#include "support/testenv.h"

#include "controls/customtimeedit.h"
#include "core/poweranalyzer.h"
#include "setup/integ/integ.h"
#include "setup/integ/integmodule.h"
#include "setup/integ/integsettingswidget.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTranslator>

using namespace InstrumentData;

// The integration page as the module builds it: bound to a worker that
// writes into a buffer, so each user action is checked down to the command
// bytes it causes.
class TestIntegSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageStartsFromTheForm();
    void userEditsBecomeCommands_data();
    void userEditsBecomeCommands();
    void settingsPacketShowsWithoutCommands();
    void enabledFollowsStatus_data();
    void enabledFollowsStatus();
    void daRowFollowsOption();
    void languageSwitchKeepsTheValues();

private:
    QByteArray sent();
    template <typename T> T* child(const char* name) const
    {
        return m_page->findChild<T*>(QLatin1String(name));
    }

    PowerAnalyzer* m_pa = nullptr;
    IntegModule* m_module = nullptr;
    IntegSettingsWidget* m_page = nullptr;
    QBuffer* m_device = nullptr;
};

void TestIntegSettings::init()
{
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    deliverSettings(*m_pa, "[SYS]\nIntegMode=Normal\nUPDATERATE=500\n");
    m_module = new IntegModule;
    // Borrowed from the module, so cleanup() deletes the module and not the page.
    m_page = m_module->integSettingsWidget();
    m_module->integ()->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_module->integ()->setScpiDevice(m_device);
}

void TestIntegSettings::cleanup()
{
    // The module goes first, because its worker was given pointers to the device and the
    // PowerAnalyzer.
    delete m_module;
    delete m_device;
    delete m_pa;
}

// Called before an edit, it discards the bytes of the preparation; called after, it returns the
// commands of all edits joined in the order they were written.
QByteArray TestIntegSettings::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    m_device->seek(0);
    return bytes;
}

// Checks the state right after construction: init() has delivered a packet to the PowerAnalyzer
// but has not told the worker to read it. The page has no parent, which makes it a window of its
// own.
void TestIntegSettings::pageStartsFromTheForm()
{
    QCOMPARE(m_module->worker(), m_module->integ());
    QCOMPARE(m_module->integ()->objectName(), QStringLiteral("integ"));
    QCOMPARE(m_module->settingsWidget(), m_page);
    QCOMPARE(m_page->parent(), nullptr);
    QCOMPARE(m_page->windowTitle(), QStringLiteral("Integ Settings"));
    // The bindings copied the worker's values at once.
    QCOMPARE(m_page->integTime(), 36000000u);
    QCOMPARE(m_page->daTime(), 36000000u);
    QVERIFY(child<QRadioButton>("radioNormal")->isChecked());
    auto* edit = child<CustomTimeEdit>("integTimeEdit");
    QCOMPARE(edit->maximum(), 36000000u);
    QCOMPARE(edit->time(), 36000000u);
    for (const char* name : {"label", "label_2", "daLabel"})
        QVERIFY(child<QLabel>(name)->alignment() & Qt::AlignCenter);
}

// The limit for a typed time is rateMs / 1000 seconds. At 2000 a typed 1 is below 2, so the page
// returns to its earlier 3 and sends nothing, while 2 passes and 0 is accepted as a special case.
// Only the named field changes: 3600 with 5 typed into the seconds gives 3605, sent as "1,0,5".
void TestIntegSettings::userEditsBecomeCommands_data()
{
    QTest::addColumn<uint>("rateMs");
    QTest::addColumn<uint>("initial");
    // "n"/"c" radio clicks; "t:f:v" or "d:f:v" types v into field f (h, m
    // or s) of the integration or D/A time, as a user edits one part.
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("pageTime");

    QTest::newRow("continuous clicked")
        << 500u << 36000000u << QStringList{"c"} << QByteArray("INTEG:MODE Continuous\n") << 36000000u;
    QTest::newRow("selected radio clicked again")
        << 500u << 36000000u << QStringList{"n"} << QByteArray() << 36000000u;
    // The second click on the same radio button changes nothing, so three clicks give two
    // commands.
    QTest::newRow("continuous twice, then normal")
        << 500u << 36000000u << QStringList{"c", "c", "n"}
        << QByteArray("INTEG:MODE Continuous\nINTEG:MODE Normal\n") << 36000000u;
    QTest::newRow("hours typed") << 500u << 36000000u << QStringList{"t:h:1"}
                                 << QByteArray("INTEG:TIM 1,0,0\n") << 3600u;
    QTest::newRow("seconds typed") << 500u << 3600u << QStringList{"t:s:5"} << QByteArray("INTEG:TIM 1,0,5\n")
                                   << 3605u;
    QTest::newRow("time below the interval put back")
        << 2000u << 3u << QStringList{"t:s:1"} << QByteArray() << 3u;
    QTest::newRow("time zero accepted")
        << 2000u << 3u << QStringList{"t:s:0"} << QByteArray("INTEG:TIM 0,0,0\n") << 0u;
    QTest::newRow("time equal to the interval")
        << 2000u << 3u << QStringList{"t:s:2"} << QByteArray("INTEG:TIM 0,0,2\n") << 2u;
    QTest::newRow("same time typed") << 500u << 3600u << QStringList{"t:h:1"} << QByteArray() << 3600u;
    // The D/A time starts at 10000 hours, so clearing its hours gives 0,0,0. The integration time
    // keeps its value, which shows that the two editors are independent.
    QTest::newRow("d/a time typed") << 500u << 36000000u << QStringList{"d:h:0"}
                                    << QByteArray("AOUT:IRTime 0,0,0\n") << 36000000u;
}

void TestIntegSettings::userEditsBecomeCommands()
{
    QFETCH(uint, rateMs);
    QFETCH(uint, initial);
    QFETCH(QStringList, actions);
    QFETCH(QByteArray, bytes);
    QFETCH(uint, pageTime);

    // A non-zero initial time must be at least rateMs / 1000. Otherwise the worker would raise it
    // when the configuration is read, and the check of the initial time below would fail.
    m_module->integ()->setIntegTime(initial);
    deliverSettings(*m_pa, QByteArray("[SYS]\nUPDATERATE=") + QByteArray::number(rateMs) + "\n");
    m_module->integ()->onConfigUpdated();
    // The page keeps the interval in whole seconds, unlike the worker, which holds milliseconds.
    // At 500 it is 0, so no typed time is too short.
    QCOMPARE(m_page->upRate(), rateMs / 1000);
    QCOMPARE(m_page->integTime(), initial);
    sent();

    for (const QString& action : actions) {
        if (action == QLatin1String("n")) {
            child<QRadioButton>("radioNormal")->click();
        } else if (action == QLatin1String("c")) {
            child<QRadioButton>("radioContinuous")->click();
        } else {
            auto* edit = child<CustomTimeEdit>(action.startsWith('t') ? "integTimeEdit" : "daTimeEdit");
            // In "t:h:1" position 0 selects the editor, position 2 the field, and the value starts
            // at position 4.
            const QChar f = action.at(2);
            QLineEdit* field = f == 'h'   ? edit->hourEdit()
                               : f == 'm' ? edit->minuteEdit()
                                          : edit->secondEdit();
            field->clear();
            QTest::keyClicks(field, action.mid(4));
            // Return confirms the typed text, as it does for a user.
            QTest::keyClick(field, Qt::Key_Return);
        }
    }
    QCOMPARE(sent(), bytes);
    // The edit must end with the same time in the page, its editor and the worker. This also holds
    // for a rejected value, where all three have to agree on the old time.
    QCOMPARE(m_page->integTime(), pageTime);
    QCOMPARE(child<CustomTimeEdit>("integTimeEdit")->time(), pageTime);
    QCOMPARE(m_module->integ()->integTime(), pageTime);
    QCOMPARE(m_module->integ()->daTime(), m_page->daTime());
    QCOMPARE(m_module->integ()->mode(), m_page->mode());
    QCOMPARE(child<QRadioButton>("radioContinuous")->isChecked(), m_page->mode() == 1);
}

// The time parts are joined into seconds: 2 * 3600 + 0 * 60 + 1 = 7201, and 5 * 60 = 300 for the
// D/A time.
void TestIntegSettings::settingsPacketShowsWithoutCommands()
{
    const QByteArray ini = "[SYS]\nIntegMode=Continuous\nIntegTimerH=2\nIntegTimerM=0\nIntegTimerS=1\n"
                           "IntegDATimeH=0\nIntegDATimeM=5\nIntegDATimeS=0\n";
    deliverSettings(*m_pa, ini);
    m_module->integ()->onSettingsUpdated();
    QCOMPARE(m_page->mode(), 1u);
    QVERIFY(child<QRadioButton>("radioContinuous")->isChecked());
    QCOMPARE(child<CustomTimeEdit>("integTimeEdit")->time(), 7201u);
    QCOMPARE(child<CustomTimeEdit>("daTimeEdit")->time(), 300u);
    // The same packet again.
    m_module->integ()->onSettingsUpdated();
    QVERIFY(sent().isEmpty());
}

// Only "Starting" disables the page and only "Reset" enables it; the other texts leave it as it
// is. The lock therefore depends on the worker announcing "Starting" before the first state that
// follows a reset. "Running" alone would leave the page open for edits.
void TestIntegSettings::enabledFollowsStatus_data()
{
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("starting locks") << QStringList{"Starting"} << false;
    QTest::newRow("reset unlocks") << QStringList{"Starting", "Running", "Reset"} << true;
    QTest::newRow("running keeps the lock") << QStringList{"Starting", "Running"} << false;
    QTest::newRow("stopped, held, time up, error keep the lock")
        << QStringList{"Starting", "Stoped", "Held", "TimeUp", "Error"} << false;
    QTest::newRow("error alone leaves it enabled") << QStringList{"Error"} << true;
    QTest::newRow("running alone leaves it enabled")
        << QStringList{"Running", "Stoped", "Held", "TimeUp"} << true;
}

void TestIntegSettings::enabledFollowsStatus()
{
    QFETCH(QStringList, statuses);
    QFETCH(bool, enabled);
    // Calls the page's slot directly, so that sequences the worker would not produce can be tested
    // too.
    for (const QString& s : statuses)
        m_page->onStatusChanged(s);
    QCOMPARE(m_page->isEnabled(), enabled);

    // And through the worker, from the instrument's codes.
    IntegModule module;
    IntegSettingsWidget* page = module.integSettingsWidget();
    module.integ()->setPowerAnalyzer(m_pa);
    // Code 0 reaches a new worker in its reset state, so it announces "Starting" before "Running"
    // and the page is locked.
    QByteArray record(StatusSize, '\0');
    put<quint32>(record, 4, 0);
    m_pa->setStatus(record);
    module.integ()->onStatusUpdated();
    QVERIFY(!page->isEnabled());
    // A lost connection must release the page, since no reset code can arrive from the instrument
    // any more.
    module.integ()->onDisconected();
    QVERIFY(page->isEnabled());
}

void TestIntegSettings::daRowFollowsOption()
{
    // isVisible() is false for every child of a hidden window. Without showing the page first, the
    // checks for a hidden row would pass whatever the option does.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    const char* const row[] = {"daLabel", "daTimeEdit", "label_4"};
    deliverSettings(*m_pa, "[SYS]\nDA4=false\n");
    m_module->integ()->onSettingsUpdated();
    for (const char* name : row)
        QVERIFY2(!m_page->findChild<QWidget*>(QLatin1String(name))->isVisible(), name);
    // A label outside the D/A row has to stay visible, which proves that the row was hidden and
    // not the whole page.
    QVERIFY(child<QLabel>("label_5")->isVisible());
    deliverSettings(*m_pa, "[SYS]\nDA4=true\n");
    m_module->integ()->onSettingsUpdated();
    for (const char* name : row)
        QVERIFY2(m_page->findChild<QWidget*>(QLatin1String(name))->isVisible(), name);
}

void TestIntegSettings::languageSwitchKeepsTheValues()
{
    // Both values differ from the initial ones, so a retranslation that rebuilt the page with its
    // initial values would be noticed.
    m_module->integ()->setMode(1);
    m_module->integ()->setIntegTime(3725);
    sent();
    QTranslator translator;
    QVERIFY(translator.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    // The language change reaches the widgets as posted events. They are delivered here at once,
    // as no event loop runs between the switch and the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(m_page->windowTitle(), QString::fromUtf8("积分设置"));
    QCOMPARE(child<QRadioButton>("radioContinuous")->text(), QString::fromUtf8("连续"));
    QCOMPARE(child<QLabel>("daLabel")->text(), QString::fromUtf8("D/A 积分时间"));
    // The retranslation leaves the values and sends nothing.
    QVERIFY(child<QRadioButton>("radioContinuous")->isChecked());
    QCOMPARE(child<CustomTimeEdit>("integTimeEdit")->time(), 3725u);
    // An installed translator affects the whole process, so it is removed before the test ends.
    // This also checks the way back to the source texts.
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(m_page->windowTitle(), QStringLiteral("Integ Settings"));
    QVERIFY(sent().isEmpty());
}

TESMOND_TEST_MAIN(TestIntegSettings)
#include "tst_integsettings.moc"
