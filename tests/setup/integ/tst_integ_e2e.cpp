/*
 * Drives the complete main window against a simulated instrument over the loopback address. Clicks
 * and typed keys go in through the real widgets, and the results are read from the window's
 * labels, the simulator's command records and the last frame it sent. Commands and answers travel
 * asynchronously, so the tests wait for the first visible effect of a step and then compare what
 * belongs to it. connectWindow() has to succeed first in each test, because the widget helpers
 * search the window it creates.
 */
#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/customtimeedit.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "setup/integ/integ.h"
#include "setup/integ/integmodule.h"
#include "setup/integ/integsettingswidget.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"
#include "shell/menuwidget.h"
#include "simulator/instrumentsimulator.h"
#include "support/instrumentdata.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

#include <cstring>

using namespace InstrumentData;

// Integration as the user runs it: the main window's start, pause and reset
// buttons and its settings button against the simulated instrument, whose
// status records and frames carry the integration state and elapsed time.
class TestIntegEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startRunPauseReset();
    void settingsPageSetsTimeThenTimeUp();
    void continuousWithoutTimeIsRefused();

private:
    bool connectWindow();
    // Searches the window's whole object tree by object name and type. The result is null when
    // either does not match, so renaming a widget in the window means changing the name here as
    // well.
    template <typename T = QWidget> T* child(const char* name) const
    {
        return m_window->findChild<T*>(QLatin1String(name));
    }
    QString text(const char* name) const { return child<QLabel>(name)->text(); }
    // The elapsed integration time (ms) in the frame the instrument sent last.
    qint64 sentElapsedMs() const;
    // Opens the integration page from its button and runs `act` on it while
    // the pop-up is open.
    bool onIntegrationPage(const std::function<void(IntegSettingsWidget*)>& act);

    InstrumentSimulator* m_sim = nullptr;
    MainWindow* m_window = nullptr;
};

void TestIntegEndToEnd::init()
{
    WindowTest::begin();
    m_sim = new InstrumentSimulator;
    // The simulator must be listening before connectWindow() asks for its port. If this fails, Qt
    // Test does not run the test function.
    QVERIFY(m_sim->listen());
}

void TestIntegEndToEnd::cleanup()
{
    // The window is closed while the simulator it talks to still exists.
    QVERIFY(WindowTest::closeWindow(m_window));
    delete m_sim;
    m_sim = nullptr;
    WindowTest::end();
}

// Waits in two stages: up to 8 seconds for the first data, then up to 3 for the main page to
// become visible. It returns a bool so that the caller's QVERIFY ends the test itself; a QVERIFY
// in here would leave only the helper.
bool TestIntegEndToEnd::connectWindow()
{
    m_window = new MainWindow;
    if (!WindowTest::showAimedAt(m_window, m_sim->port()))
        return false;
    // Made before the connection starts, so that early data cannot be missed.
    QSignalSpy data(m_window->worker(), &Tesmond::dataUpdated);
    emit m_window->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
    if (!data.wait(8000))
        return false;
    return QTest::qWaitFor([this] { return child<QStackedWidget>("stackedWidget")->isVisible(); }, 3000);
}

// Reads 8 bytes at offset 216 of record 0, so the frame must reach at least offset 216 + 8 = 224
// of that record. A missing or short frame gives -1, which can be told from a real count of 0 and
// fails a check such as >= 2000. memcpy avoids reading the number through a pointer that may not
// be aligned.
qint64 TestIntegEndToEnd::sentElapsedMs() const
{
    const QByteArray frame = m_sim->lastDataFrame();
    qint64 ms = -1;
    if (frame.size() >= recordBase(0) + 224)
        std::memcpy(&ms, frame.constData() + recordBase(0) + 216, sizeof(ms));
    return ms;
}

bool TestIntegEndToEnd::onIntegrationPage(const std::function<void(IntegSettingsWidget*)>& act)
{
    return WindowTest::onSettingsPage<IntegSettingsWidget>(
        m_window, [this] { child<QPushButton>("integSettingsBtn")->click(); }, QStringLiteral("Integ Settings"), act);
}

// Follows one run from "Ready" through "Start" and "Pause" back to "Ready". The status label names
// the current state, while the label of the start button names what the next click does, so it
// reads "Pause" during a run. At each stage the settings lock is checked as well: it is taken once
// at the start, kept through the pause and released by the reset.
void TestIntegEndToEnd::startRunPauseReset()
{
    QVERIFY(connectWindow());
    Tesmond* tesmond = m_window->worker();
    QVERIFY(qobject_cast<IntegModule*>(tesmond->findModule(QStringLiteral("integModule"))));
    QCOMPARE(text("integStatusLbl"), QStringLiteral("Ready"));
    // Before a run the bar shows the time that is set, not an elapsed time.
    QTRY_COMPARE(text("integTimeLbl"), QStringLiteral("10000:00:00"));
    auto* start = child<QPushButton>("integStartBtn");
    auto* reset = child<QPushButton>("integResetBtn");
    QVERIFY(start->isEnabled());
    QVERIFY(!reset->isEnabled());

    // Start: the instrument runs, the bar shows its elapsed time.
    m_sim->clearRecords();
    start->click();
    QTRY_COMPARE(text("integStatusLbl"), QStringLiteral("Start"));
    QCOMPARE(m_sim->commandCount("INTEG:STAR"), 1);
    QCOMPARE(text("integStartLbl"), QStringLiteral("Pause"));
    QVERIFY(start->isChecked());
    QVERIFY(!reset->isEnabled());
    QCOMPARE(tesmond->settingsDisabledCount(), 1);
    auto* module = qobject_cast<IntegModule*>(tesmond->findModule(QStringLiteral("integModule")));
    QVERIFY(!module->integSettingsWidget()->isEnabled());
    // Waiting for two seconds makes sure the bar has moved on from its first value. The comparison
    // after it evaluates both sides on each retry, so the expected text follows the newest frame.
    QTRY_VERIFY_WITH_TIMEOUT(sentElapsedMs() >= 2000, 8000);
    // What the bar shows is the instrument's own count, a frame behind at most.
    QTRY_COMPARE(text("integTimeLbl"), QString::asprintf("00:00:%02d", int(sentElapsedMs() / 1000)));
    // Comparing strings works as comparing times here, because every part has two digits.
    QVERIFY(text("integTimeLbl") >= QStringLiteral("00:00:02"));

    // Pause: the instrument stops counting.
    start->click();
    QTRY_COMPARE(text("integStatusLbl"), QStringLiteral("Pause"));
    QCOMPARE(m_sim->commandCount("INTEG:STOP"), 1);
    QCOMPARE(text("integStartLbl"), QStringLiteral("Start"));
    QVERIFY(reset->isEnabled());
    // Taken only after the label shows the pause, when the instrument has confirmed the stop. An
    // equal value half a second later shows that the count stands still.
    const qint64 stoppedAt = sentElapsedMs();
    QTest::qWait(500);
    QCOMPARE(sentElapsedMs(), stoppedAt);
    QCOMPARE(tesmond->settingsDisabledCount(), 1);

    // Reset: back to idle, the settings open again.
    reset->click();
    QTRY_COMPARE(text("integStatusLbl"), QStringLiteral("Ready"));
    QCOMPARE(m_sim->commandCount("INTEG:RESET"), 1);
    QCOMPARE(text("integTimeLbl"), QStringLiteral("10000:00:00"));
    QVERIFY(!reset->isEnabled());
    QCOMPARE(tesmond->settingsDisabledCount(), 0);
    QVERIFY(module->integSettingsWidget()->isEnabled());
    // Needs its own wait, as the elapsed time comes in a data frame, which may arrive after the
    // status that changed the label.
    QTRY_COMPARE(sentElapsedMs(), qint64(0));
}

void TestIntegEndToEnd::settingsPageSetsTimeThenTimeUp()
{
    QVERIFY(connectWindow());
    m_sim->clearRecords();
    // The user sets one second on the page opened from the bar.
    QVERIFY(onIntegrationPage([](IntegSettingsWidget* page) {
        auto* edit = page->findChild<CustomTimeEdit*>(QStringLiteral("integTimeEdit"));
        // Each part is confirmed by its own Return, so the time changes step by step: from 10000
        // hours to 0, and then to 1 second. That is why the check below asks for the exact final
        // command.
        QLineEdit* fields[] = {edit->hourEdit(), edit->minuteEdit(), edit->secondEdit()};
        const char* values[] = {"0", "0", "1"};
        for (int k = 0; k < 3; ++k) {
            fields[k]->clear();
            QTest::keyClicks(fields[k], QLatin1String(values[k]));
            QTest::keyClick(fields[k], Qt::Key_Return);
        }
    }));
    QTRY_COMPARE(m_sim->commandCount("INTEG:TIM 0,0,1"), 1);
    // Editing the time must not send the mode along with it.
    QCOMPARE(m_sim->commandCount("INTEG:MODE Normal"), 0);
    // The instrument's next settings bring the time back to the bar.
    QTRY_COMPARE(text("integTimeLbl"), QStringLiteral("00:00:01"));

    child<QPushButton>("integStartBtn")->click();
    QTRY_COMPARE_WITH_TIMEOUT(text("integStatusLbl"), QStringLiteral("Time up"), 8000);
    QCOMPARE(text("integTimeLbl"), QStringLiteral("00:00:01"));
    QVERIFY(!child<QPushButton>("integStartBtn")->isEnabled());
    QVERIFY(child<QPushButton>("integResetBtn")->isEnabled());
    // The count ends exactly at the set time, 1 second = 1000 ms, and does not run past it.
    QCOMPARE(sentElapsedMs(), qint64(1000));
    // A start in time-up goes nowhere.
    m_sim->clearRecords();
    // The button is disabled now, so the signal is emitted directly to reach the worker's own rule
    // behind it. Nothing should happen, so there is nothing to wait for; the fixed pause gives a
    // wrongly sent command time to arrive.
    emit m_window->worker()->setIntegRunning(true);
    QTest::qWait(300);
    QCOMPARE(m_sim->commandCount("INTEG:STAR"), 0);

    child<QPushButton>("integResetBtn")->click();
    QTRY_COMPARE(text("integStatusLbl"), QStringLiteral("Ready"));
    QVERIFY(child<QPushButton>("integStartBtn")->isEnabled());
}

void TestIntegEndToEnd::continuousWithoutTimeIsRefused()
{
    QVERIFY(connectWindow());
    m_sim->clearRecords();
    QVERIFY(onIntegrationPage([](IntegSettingsWidget* page) {
        page->findChild<QRadioButton*>(QStringLiteral("radioContinuous"))->click();
        auto* edit = page->findChild<CustomTimeEdit*>(QStringLiteral("integTimeEdit"));
        // Clearing the hours already makes the time 0. The minutes and seconds then change
        // nothing, so "INTEG:TIM 0,0,0" is expected once and not three times.
        for (QLineEdit* f : {edit->hourEdit(), edit->minuteEdit(), edit->secondEdit()}) {
            f->clear();
            QTest::keyClicks(f, QStringLiteral("0"));
            QTest::keyClick(f, Qt::Key_Return);
        }
    }));
    QTRY_COMPARE(m_sim->commandCount("INTEG:MODE Continuous"), 1);
    QTRY_COMPARE(m_sim->commandCount("INTEG:TIM 0,0,0"), 1);
    QTRY_COMPARE(text("integTimeLbl"), QStringLiteral("00:00:00"));

    // Forgets earlier boxes, so that the wait below can only end with one caused by this click.
    AbstractMessageBox::clearShownBoxes();
    child<QPushButton>("integStartBtn")->click();
    QTRY_VERIFY(!AbstractMessageBox::shownBoxes().isEmpty());
    QCOMPARE(AbstractMessageBox::shownBoxes().last().text,
             QStringLiteral("In continuous mode, the integral time can not be 0!"));
    // The click itself checks the button. After a refusal it must be unchecked again, or it would
    // show a run that never began.
    QVERIFY(!child<QPushButton>("integStartBtn")->isChecked());
    QCOMPARE(m_sim->commandCount("INTEG:STAR"), 0);
    QCOMPARE(text("integStatusLbl"), QStringLiteral("Ready"));
    // A refused start must not leave the settings locked, since no reset would follow to release
    // them.
    QCOMPARE(m_window->worker()->settingsDisabledCount(), 0);
}

TESMOND_TEST_MAIN(TestIntegEndToEnd)
#include "tst_integ_e2e.moc"
