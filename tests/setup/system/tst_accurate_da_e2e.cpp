/*
 * Runs the program's main window against a simulated instrument in the same process, joined by a
 * loopback connection. A test first calls connectWindow, which waits for the instrument's
 * settings, then clears the simulator's records and works the page's controls. Commands are
 * checked at the simulator by text and count, with polling because they cross a socket.
 * nextSettings then reconnects, so that worker and page are compared with what the instrument
 * reports and not with their own earlier state.
 */
#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "setup/system/accurate.h"
#include "setup/system/accuratewidget.h"
#include "setup/system/da.h"
#include "setup/system/dawidget.h"
#include "setup/system/settingsmodule.h"
#include "setup/system/syssettings.h"
#include "setup/system/syssettingswidget.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"
#include "simulator/instrumentsimulator.h"

#include <QPushButton>
#include <QSignalSpy>

// The accuracy and D/A tabs of the running program against the simulated
// instrument: what the user does on the pages reaches the instrument, and
// the instrument's next settings packet brings the same state back.
class TestAccurateDaEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void daChannelRoundTrip();
    void averagingRoundTrip();
    void zeroCalibrationKeepsTheStream();

private:
    bool connectWindow();
    // Waits for a settings packet that arrives after now.
    bool nextSettings();
    template <typename T> T* pageChild(QWidget* page, const QString& name) const
    {
        return page->findChild<T*>(name);
    }

    InstrumentSimulator* m_sim = nullptr;
    MainWindow* m_window = nullptr;
    SettingsModule* m_module = nullptr;
};

void TestAccurateDaEndToEnd::init()
{
    WindowTest::begin();
    m_sim = new InstrumentSimulator;
    QVERIFY(m_sim->listen());
}

// The window closes first, while the simulator it is connected to still exists.
void TestAccurateDaEndToEnd::cleanup()
{
    QVERIFY(WindowTest::closeWindow(m_window));
    m_module = nullptr;
    delete m_sim;
    m_sim = nullptr;
    WindowTest::end();
}

// Reports failure by its result, because a QVERIFY in here would only leave this helper and let
// the test run on.
bool TestAccurateDaEndToEnd::connectWindow()
{
    m_window = new MainWindow;
    m_module =
        qobject_cast<SettingsModule*>(m_window->worker()->findModule(QLatin1String(ModuleName::SysSettings)));
    if (!m_module)
        return false;
    // The port is the one the simulator listens on since init. It has to be set before the
    // connection is asked for, as the dialog's signal carries only an address.
    m_window->worker()->networkDevice()->setPort(m_sim->port());
    m_window->worker()->dataUpdater()->setPollInterval(100);
    // The spy must exist before the request. Its wait then runs the event loop until the settings
    // have been read; a timeout counts as a failed connection.
    QSignalSpy initialized(m_module->sysSettings()->da(), &Da::initialized);
    emit m_window->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
    if (!initialized.wait(8000))
        return false;
    m_module->sysSettingsWidget()->show();
    return QTest::qWaitForWindowExposed(m_module->sysSettingsWidget());
}

bool TestAccurateDaEndToEnd::nextSettings()
{
    // A new connection starts with the instrument's settings packet.
    m_window->worker()->closeDevice();
    // Made after the close and before the new connection, so only settings read over the new
    // connection can satisfy the wait.
    QSignalSpy reread(m_module->sysSettings()->da(), &Da::initialized);
    if (m_window->worker()->connectTo(QStringLiteral("127.0.0.1")) != Tesmond::NetworkOpened)
        return false;
    return reread.wait(8000);
}

void TestAccurateDaEndToEnd::daChannelRoundTrip()
{
    QVERIFY(connectWindow());
    Da* da = m_module->sysSettings()->da();
    DaWidget* page = m_module->sysSettingsWidget()->daWidget();
    QVERIFY(da->isThreeCard());
    m_sim->clearRecords();

    // Channel 3's function and element, chosen on the page.
    auto* func = pageChild<MyComboBox>(page, QStringLiteral("func02"));
    const QString lambda = QString::fromUtf8("λ");
    func->setCurrentText(lambda);
    // setCurrentText does not emit textActivated, which Qt keeps for a user's choice, so the test
    // emits it by hand.
    emit func->textActivated(lambda);
    auto* ele = pageChild<MyComboBox>(page, QStringLiteral("elem02"));
    QVERIFY(ele->isEnabled());
    ele->setCurrentText(QStringLiteral("Element2"));
    emit ele->textActivated(QStringLiteral("Element2"));
    // Channel 1 to manual with a new upper limit.
    auto* mode = pageChild<MyComboBox>(page, QStringLiteral("rangeMode00"));
    mode->setCurrentText(QStringLiteral("Manual"));
    emit mode->textActivated(QStringLiteral("Manual"));
    auto* max = pageChild<MyLineEdit>(page, QStringLiteral("daMax00"));
    QVERIFY(max->isEnabled());
    max->setFocus();
    max->selectAll();
    QTest::keyClicks(max, QStringLiteral("50"));
    QTest::keyClick(max, Qt::Key_Return);
    QCOMPARE(max->text(), QStringLiteral("5.000e+01"));

    QTRY_COMPARE(m_sim->commandCount("AOUT:CHAN3 LAMBda,2"), 1);
    QTRY_COMPARE(m_sim->commandCount(":AOUTput:NORMal:MODE1 MANUAL"), 1);
    QTRY_COMPARE(m_sim->commandCount(":AOUTput:NORMal:RATE1 5.000e+01,-100"), 1);

    // The instrument reports what it took over.
    QVERIFY(nextSettings());
    // The worker counts channels from 0 and the commands count from 1, so index 2 is CHAN3. Range
    // mode 1 is manual, and the second argument of channelMaxText picks the limit of that mode.
    QCOMPARE(da->channelFunc(2), lambda);
    QCOMPARE(da->channelEleText(2), QStringLiteral("Element2"));
    QCOMPARE(da->channelRangeMode(0), 1);
    QCOMPARE(da->channelMaxText(0, 1), QStringLiteral("5.000e+01"));
    QCOMPARE(func->currentText(), lambda);
    QCOMPARE(max->text(), QStringLiteral("5.000e+01"));

    // The integration preset, applied by the instrument itself.
    pageChild<QPushButton>(page, QStringLiteral("integBtn"))->click();
    QTRY_COMPARE(m_sim->commandCount(":AOUTPUT:NORMAL:PRESET INTEG"), 1);
    QVERIFY(nextSettings());
    // The preset gives four channels each to P, WP and q, over elements 1, 2, 3 and Σ: index 4 is
    // the first WP, index 7 has the fourth element, and index 8 is the first q.
    QCOMPARE(da->channelFunc(4), QStringLiteral("WP"));
    QCOMPARE(da->channelEleText(7), QString::fromUtf8("Σ"));
    QCOMPARE(pageChild<MyComboBox>(page, QStringLiteral("func08"))->currentText(), QStringLiteral("q"));
}

void TestAccurateDaEndToEnd::averagingRoundTrip()
{
    QVERIFY(connectWindow());
    Accurate* accurate = m_module->sysSettings()->accurate();
    AccurateWidget* page = m_module->sysSettingsWidget()->accurateWidget();
    m_sim->clearRecords();

    auto* averaging = pageChild<QPushButton>(page, QStringLiteral("avegSwitch"));
    auto* count = pageChild<MyComboBox>(page, QStringLiteral("countComboBox"));
    QVERIFY(!count->isEnabled());
    averaging->click();
    QVERIFY(count->isEnabled());
    pageChild<QAbstractButton>(page, QStringLiteral("linerBtn"))->click();
    count->setCurrentIndex(2);
    emit count->textActivated(count->currentText());
    // The count is the last command sent, so once it has arrived the two before it have too and
    // need no polling.
    QTRY_COMPARE(m_sim->commandCount(":MEAS:AVER:COUN 32"), 1);
    QCOMPARE(m_sim->commandCount(":MEAS:AVER:STAT 1"), 1);
    QCOMPARE(m_sim->commandCount(":MEAS:AVER:TYP LIN"), 1);

    QVERIFY(nextSettings());
    QVERIFY(accurate->averageOn());
    QCOMPARE(accurate->avgType(), 1u);
    QCOMPARE(accurate->avgCount(), 32u);
    QVERIFY(averaging->isChecked());
    QCOMPARE(count->currentText(), QStringLiteral("32"));
    // Back to exponential: the instrument's own depth for that type shows.
    pageChild<QAbstractButton>(page, QStringLiteral("expBtn"))->click();
    // Compared without a new packet: a depth is held for each type, and choosing 32 for linear
    // left the exponential 8 alone.
    QCOMPARE(count->currentText(), QStringLiteral("8"));
}

void TestAccurateDaEndToEnd::zeroCalibrationKeepsTheStream()
{
    QVERIFY(connectWindow());
    AccurateWidget* page = m_module->sysSettingsWidget()->accurateWidget();
    m_sim->clearRecords();
    AbstractMessageBox::clearShownBoxes();
    // The answer has to be ready before the click that opens the box. 1 confirms and 0 cancels.
    AbstractMessageBox::answerAll(1);
    // Taken before the click; the count must then grow by at least 4 to show that polling goes on
    // after the answer.
    const uint before = m_window->worker()->dataUpdater()->dataCount();
    pageChild<QPushButton>(page, QStringLiteral("zeroBtn"))->click();
    QTRY_COMPARE(m_sim->commandCount("*CAL?"), 1);
    // The instrument's text answer is dropped, never read as a packet: the
    // stream goes on and the link stays up.
    QTRY_VERIFY(m_window->worker()->dataUpdater()->dataCount() > before + 3);
    QVERIFY(m_window->worker()->isLinked());
    QCOMPARE(AbstractMessageBox::shownBoxes().size(), 1);
    QCOMPARE(AbstractMessageBox::shownBoxes().first().text, QStringLiteral("Do you want set to Zero?"));
    // Cancelled: nothing is sent.
    AbstractMessageBox::answerAll(0);
    pageChild<QPushButton>(page, QStringLiteral("zeroBtn"))->click();
    // There is nothing to poll for when no command is expected, so a fixed wait gives a stray one
    // time to arrive. The count stays at the 1 of the first click.
    QTest::qWait(300);
    QCOMPARE(m_sim->commandCount("*CAL?"), 1);
}

TESMOND_TEST_MAIN(TestAccurateDaEndToEnd)
#include "tst_accurate_da_e2e.moc"
