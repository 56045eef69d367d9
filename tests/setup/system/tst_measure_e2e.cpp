/*
 * Drives mode changes through the real main window and link against a simulated instrument
 * listening on a local port. For each test the simulator is started first; the test then builds a
 * window holding the measure page, connects it over the loopback address and picks a mode in the
 * box. What follows is read from three sides: the commands the simulator recorded, the mode the
 * worker holds, and the texts of the message boxes shown. The window has to be closed before the
 * simulator is deleted.
 */
#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/mycombobox.h"
#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "setup/system/measure.h"
#include "setup/system/measurewidget.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"
#include "simulator/instrumentsimulator.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

namespace {

// Stands in for the system settings composite: one child worker and its
// page, driven by the application worker like any module worker.
class MeasureHost : public Module
{
public:
    MeasureHost()
    {
        // The worker is created with this host as its argument, while the page is made without a
        // parent, which is why the destructor deletes the page itself.
        auto* worker = new Measure(this);
        worker->setObjectName(QStringLiteral("measure"));
        setWorker(worker);
        page = new MeasureWidget;
        page->setWorker(worker);
    }
    // Runs before the base destructor, so the page is gone before anything the base class tears
    // down.
    ~MeasureHost() override { delete page; }
    // The cast holds because the constructor installs a Measure and nothing here replaces it.
    Measure* measure() const { return static_cast<Measure*>(worker()); }
    MeasureWidget* page;
};

} // namespace

// A mode change as the user makes it on the measure page, answered by the
// simulated instrument: confirmed, refused, or left unanswered.
class TestMeasureEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void modeChangeConfirmed();
    void modeChangeRefused();
    void modeChangeUnanswered();

private:
    bool connectWindow();
    void chooseMode(int row);
    QString modeLabel() const { return m_window->findChild<QLabel*>(QStringLiteral("modeLbl"))->text(); }
    MyComboBox* modeBox() const
    {
        return m_host->page->findChild<MyComboBox*>(QStringLiteral("modeComboBox"));
    }
    QStringList shownTexts() const
    {
        QStringList texts;
        for (const AbstractMessageBox::Shown& box : AbstractMessageBox::shownBoxes())
            texts << box.text;
        return texts;
    }

    InstrumentSimulator* m_sim = nullptr;
    MainWindow* m_window = nullptr;
    MeasureHost* m_host = nullptr;
};

void TestMeasureEndToEnd::init()
{
    WindowTest::begin();
    m_sim = new InstrumentSimulator;
    QVERIFY(m_sim->listen());
}

void TestMeasureEndToEnd::cleanup()
{
    QVERIFY(WindowTest::closeWindow(m_window));
    // Only the pointer is dropped; the host was handed to the window's worker by addModule().
    m_host = nullptr;
    delete m_sim;
    m_sim = nullptr;
    WindowTest::end();
}

bool TestMeasureEndToEnd::connectWindow()
{
    m_window = new MainWindow;
    m_host = new MeasureHost;
    m_window->worker()->addModule(m_host);
    if (!WindowTest::showAimedAt(m_window, m_sim->port()))
        return false;
    // The spy has to exist before connectTo is emitted, or an early signal would be missed and the
    // wait would run its full 8 seconds.
    QSignalSpy initialized(m_host->measure(), &Measure::initialized);
    emit m_window->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
    if (!initialized.wait(8000))
        return false;
    m_host->page->show();
    return QTest::qWaitFor(
        [this] { return m_window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->isVisible(); },
        3000);
}

void TestMeasureEndToEnd::chooseMode(int row)
{
    // setCurrentIndex() does not emit activated(), which Qt reserves for user choices, so the
    // signal is emitted by hand, after the index has moved.
    modeBox()->setCurrentIndex(row);
    emit modeBox()->activated(row);
}

void TestMeasureEndToEnd::modeChangeConfirmed()
{
    QVERIFY(connectWindow());
    QCOMPARE(m_host->measure()->voltCurMode(), QStringLiteral("RMS"));
    QCOMPARE(modeLabel(), QStringLiteral("RMS"));
    // Connecting leaves its own boxes and commands behind; clearing both makes the later counts
    // cover the mode change alone.
    AbstractMessageBox::clearShownBoxes();
    m_sim->clearRecords();

    chooseMode(2); // DC
    QVERIFY(!modeBox()->isEnabled());
    QTRY_VERIFY(modeBox()->isEnabled());
    QCOMPARE(m_sim->commandCount(":INP:MODE DC"), 1);
    // The mode command went ahead of the settings query that confirms it.
    const QList<QByteArray> commands = m_sim->commands();
    const int modeAt = commands.indexOf(":INP:MODE DC\n");
    QVERIFY(modeAt >= 0);
    // value() yields an empty array past the end, so a missing query fails the comparison instead
    // of reading out of range.
    QCOMPARE(commands.value(modeAt + 1), QByteArray("SYNC:SETTINGS?\n"));
    QCOMPARE(m_sim->mode(), QStringLiteral("DC"));
    QCOMPARE(m_host->measure()->voltCurMode(), QStringLiteral("DC"));
    QCOMPARE(modeBox()->currentText(), QStringLiteral("DC"));
    QTRY_COMPARE(modeLabel(), QStringLiteral("DC"));
    // Absence cannot be polled for, so a late message box gets 300 ms to turn up.
    QTest::qWait(300);
    QVERIFY(shownTexts().isEmpty());
}

void TestMeasureEndToEnd::modeChangeRefused()
{
    m_sim->setModeRefused(true);
    QVERIFY(connectWindow());
    AbstractMessageBox::clearShownBoxes();
    chooseMode(3); // AC
    QTRY_VERIFY(!shownTexts().isEmpty());
    QCOMPARE(shownTexts(), QStringList{"Measurement mode was not confirmed. Requested: AC; instrument: RMS. "
                                       "Check SCPIProcess and reset storage/integration."});
    // A count of one also shows that a refused command is not repeated.
    QCOMPARE(m_sim->commandCount(":INP:MODE AC"), 1);
    QVERIFY(modeBox()->isEnabled());
    QCOMPARE(modeBox()->currentText(), QStringLiteral("RMS"));
    QCOMPARE(m_host->measure()->voltCurMode(), QStringLiteral("RMS"));
    QCOMPARE(modeLabel(), QStringLiteral("RMS"));
    // The link goes on.
    QVERIFY(m_window->worker()->isLinked());
}

void TestMeasureEndToEnd::modeChangeUnanswered()
{
    m_sim->setModeSilent(true);
    QVERIFY(connectWindow());
    // Shortened before the choice is made, so the time-out falls well inside the 5-second poll
    // below.
    m_host->measure()->findChild<QTimer*>(QStringLiteral("measureModeConfirmationTimer"))->setInterval(800);
    AbstractMessageBox::clearShownBoxes();
    chooseMode(1); // MEAN
    QVERIFY(!modeBox()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!shownTexts().isEmpty(), 5000);
    QCOMPARE(shownTexts(), QStringList{"Measurement mode confirmation timed out. Check the connection and "
                                       "SCPIProcess on the instrument."});
    QVERIFY(modeBox()->isEnabled());
    QCOMPARE(modeBox()->currentText(), QStringLiteral("RMS"));
    QCOMPARE(m_sim->commandCount(":INP:MODE MEAN"), 1);
}

TESMOND_TEST_MAIN(TestMeasureEndToEnd)
#include "tst_measure_e2e.moc"
