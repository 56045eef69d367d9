/*
 * Runs Tesmond against a simulated instrument in the same process and checks what reaches the
 * modules' workers, the signals and the wire. init() starts a fresh simulator, makeTesmond()
 * builds a Tesmond aimed at its port with two recording modules, and cleanup() closes the link
 * before either end is deleted. The recording workers write to one shared journal, so the order of
 * notifications across workers can be compared as well as their number. Some cases need no link at
 * all: they call the Tesmond slots directly or emit signals of the PowerAnalyzer singleton, which
 * is shared by all cases.
 */
#include "support/testenv.h"

#include "support/instrumentdata.h"

#include "controls/abstractmessagebox.h"
#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "core/worker.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"

#include "simulator/instrumentsimulator.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>

namespace {

using namespace InstrumentData;

// Every notification a worker receives, as one line each, in arrival order
// across all recording workers.
QStringList g_journal;

// Turns each notification into a journal line that starts with the tag, such as "first data 1" or
// "second down". The tests compare these strings literally, so a changed wording here breaks them.
class RecordingWorker : public Worker
{
    Q_OBJECT
public:
    explicit RecordingWorker(const QString& tag, QObject* parent = nullptr) : Worker(parent), m_tag(tag) {}
    // Counts this worker's data notifications alone, for checks where neither the order nor the
    // journal text matters.
    int dataCount = 0;

public slots:
    void onDataUpdated(uint count) override
    {
        ++dataCount;
        g_journal << QStringLiteral("%1 data %2").arg(m_tag).arg(count);
    }
    void onConfigUpdated() override { g_journal << m_tag + " config"; }
    void onStatusUpdated() override { g_journal << m_tag + " status"; }
    void onSettingsUpdated() override { g_journal << m_tag + " settings"; }
    void onDisconected() override { g_journal << m_tag + " down"; }

private:
    QString m_tag;
};

// A module without widgets of its own that carries a recording worker, so a test can watch what
// Tesmond hands to a module. The tag "first" gives the object name "firstModule".
class RecordingModule : public Module
{
    Q_OBJECT
public:
    explicit RecordingModule(const QString& tag) : Module(nullptr)
    {
        setObjectName(tag + "Module");
        // The module is the worker's parent, so the worker is deleted together with it and
        // `recorder` is valid as long as the module is.
        recorder = new RecordingWorker(tag, this);
        setWorker(recorder);
    }
    RecordingWorker* recorder = nullptr;
};

// Waits until the simulator has received the command, or fails.
bool waitForCommand(InstrumentSimulator& sim, const QByteArray& command, int count = 1, int ms = 5000)
{
    // The count is the total the simulator has seen so far, not the number that arrives after this
    // call. To wait for one more command, pass the earlier total plus one, as busyPausesPolling()
    // does.
    QElapsedTimer t;
    t.start();
    // QTest::qWait runs the event loop between the looks, so sockets and timers in this process
    // keep working while the test waits.
    while (sim.commandCount(command) < count && t.elapsed() < ms)
        QTest::qWait(10);
    // Asks once more, because the loop also ends on the time limit.
    return sim.commandCount(command) >= count;
}

} // namespace

// Qt Test runs init() and cleanup() around every test function and every data row, so each row
// gets its own simulator and its own Tesmond. A slot whose name ends in _data supplies the rows
// for the slot of the same name without that ending.
class TestTesmond : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectToPicksTransport_data();
    void connectToPicksTransport();
    void refusedPeerFailsWithoutLink();
    void modulesInFixedOrder();
    void fanOutFollowsModuleOrder();
    void connectionTimerClosesQuietly();
    void watchdogGivesOneMessageAndOneDisconnect();
    void peerCloseGivesOneDisconnect();
    void scalingChangeSkipsDataUntilConfig();
    void firstFrameFollowsConfigurationAndStatus_data();
    void firstFrameFollowsConfigurationAndStatus();
    void settingsEnableNests();
    void linkDownReenablesPages();
    void holdAndTriggerBytes();
    void busyPausesPolling();
    void updateCountRule_data();
    void updateCountRule();
    void updateRateText_data();
    void updateRateText();

private:
    // Stores the new object in m_tesmond for cleanup() to delete. Call it once per test: a second
    // call would overwrite the pointer and leave the first object undeleted.
    Tesmond* makeTesmond();
    bool connectToSim(Tesmond* t);

    InstrumentSimulator* m_sim = nullptr;
    Tesmond* m_tesmond = nullptr;
    // Filled by makeTesmond() in the order the modules are added, so first() is the module tagged
    // "first".
    QList<RecordingModule*> m_recorders;
};

void TestTesmond::init()
{
    // Stored settings and the journal outlive a single test, so both are emptied before anything
    // is built.
    TestEnv::clearSettings();
    g_journal.clear();
    AbstractMessageBox::answerAll(1);
    AbstractMessageBox::clearShownBoxes();
    m_sim = new InstrumentSimulator;
    m_sim->setModel(QStringLiteral("ZUBForlin"));
    // makeTesmond() reads the simulator's port, so listening has to succeed before the test body
    // runs.
    QVERIFY(m_sim->listen());
}

void TestTesmond::cleanup()
{
    // Still null in a test that never called makeTesmond(), such as modulesInFixedOrder().
    // Otherwise the link is closed while the simulator still exists, so the closing traffic has a
    // peer.
    if (m_tesmond) {
        m_tesmond->closeDevice();
        delete m_tesmond;
        m_tesmond = nullptr;
    }
    // These are plain pointers, dropped here so that the next test's first() cannot return a
    // module from this one.
    m_recorders.clear();
    delete m_sim;
    m_sim = nullptr;
    AbstractMessageBox::clearResponder();
}

Tesmond* TestTesmond::makeTesmond()
{
    m_tesmond = new Tesmond;
    m_tesmond->networkDevice()->setPort(m_sim->port());
    // A 50 ms poll lets several frames arrive within the short waits used below.
    m_tesmond->dataUpdater()->setPollInterval(50);
    for (const char* tag : {"first", "second"}) {
        auto* m = new RecordingModule(QString::fromLatin1(tag));
        m_recorders << m;
        m_tesmond->addModule(m);
    }
    return m_tesmond;
}

bool TestTesmond::connectToSim(Tesmond* t)
{
    return t->connectTo(QStringLiteral("127.0.0.1")) == Tesmond::NetworkOpened;
}

void TestTesmond::connectToPicksTransport_data()
{
    // A "%1" in an address is replaced by the simulator's port at run time, because the port is
    // not known when the rows are built. The columns `result` and `mode` hold the plain numbers of
    // the enumerations.
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("mode");
    QTest::newRow("four dotted numbers: network") << "127.0.0.1" << 0 << 0;
    QTest::newRow("socket resource: visa") << "TCPIP0::127.0.0.1::%1::SOCKET" << 1 << 1;
    QTest::newRow("single word refused") << "instrument" << 3 << 4;
    QTest::newRow("two colons refused") << "a::b" << 3 << 4;
}

void TestTesmond::connectToPicksTransport()
{
    QFETCH(QString, address);
    QFETCH(int, result);
    QFETCH(int, mode);
    Tesmond* t = makeTesmond();
    QSignalSpy up(t, &Tesmond::connected);
    const QString url = address.contains("%1") ? address.arg(m_sim->port()) : address;
    QCOMPARE(t->connectTo(url), result);
    QCOMPARE(t->connectionMode(), mode);
    // Results 0 and 1 are the two opened transports; the refused rows expect 3 and must leave no
    // link.
    QCOMPARE(t->isLinked(), result <= 1);
    if (result <= 1) {
        QCOMPARE(t->address(), url);
        // connectTo() returns before the `connected` signal is seen here, so the model and the
        // workers' device are checked only after waiting for it.
        QVERIFY(up.wait(5000));
        QCOMPARE(up.first().at(0).toString(), QStringLiteral("Forlin"));
        QCOMPARE(up.first().at(2).toUInt(), uint(mode));
        QCOMPARE(up.first().at(3).toString(), url);
        QCOMPARE(PowerAnalyzer::instance()->model(), QStringLiteral("Forlin"));
        for (RecordingModule* m : qAsConst(m_recorders))
            QVERIFY(m->recorder->scpiDevice() != nullptr);
    } else {
        // A refused text must leave the address empty and must not have reached the simulator.
        QCOMPARE(t->address(), QString());
        QCOMPARE(m_sim->connectionCount(), 0);
    }
}

void TestTesmond::refusedPeerFailsWithoutLink()
{
    // Listening briefly and closing again yields a port number that was free a moment ago, so a
    // connection to it is refused rather than left to time out.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();

    Tesmond* t = makeTesmond();
    t->networkDevice()->setPort(port);
    QSignalSpy down(t, &Tesmond::disconnected);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(t->connectTo(QStringLiteral("127.0.0.1")), int(Tesmond::OpenFailed));
    QVERIFY2(timer.elapsed() < 5000, "a refused address must fail at once");
    QCOMPARE(t->connectionMode(), int(Tesmond::NoLink));
    QVERIFY(!t->isLinked());
    // Gives a late `disconnected` signal time to show up; a link that never opened must not report
    // its end.
    QTest::qWait(100);
    QCOMPARE(down.count(), 0);
}

void TestTesmond::modulesInFixedOrder()
{
    Tesmond t;
    // Names are case sensitive: "NumericModule" creates nothing, and further down "HelpModule" is
    // not found while "helpModule" is.
    QVERIFY(Tesmond::createModule("NumericModule") == nullptr);
    QVERIFY(Tesmond::createModule("nothing") == nullptr);
    Module* help = t.findModule(QStringLiteral("helpModule"));
    QVERIFY(help);
    QVERIFY(help->worker() == nullptr);
    QVERIFY(help->mainWidget() == nullptr);
    QVERIFY(help->settingsWidget() != nullptr);
    QVERIFY(!help->property("mainViewIndex").isValid());
    QCOMPARE(help->parent(), &t);
    QVERIFY(t.findModule(QStringLiteral("HelpModule")) == nullptr);

    // The list follows the fixed notification order; names that exist in
    // this build appear in that order.
    const QStringList order = {"rangeModule", "sysSettingsModule", "storeModule", "integModule",
                               "numericModule", "waveModule", "trendModule", "vectorModule",
                               "barModule", "helpModule"};
    int last = -1;
    for (Module* m : t.modules()) {
        const int at = order.indexOf(m->objectName());
        // Strictly rising positions also catch two other mistakes. An unknown name gives -1, which
        // is never above `last`, and a module listed twice gives the same position again.
        QVERIFY2(at > last, qPrintable(m->objectName()));
        last = at;
        if (m->worker())
            QCOMPARE(m->worker()->powerAnalyzer(), PowerAnalyzer::instance());
        const QVariant viewIndex = m->property("mainViewIndex");
        // Positions 4 to 8 are the modules from numericModule to barModule, and their view index
        // counts from 0: waveModule at position 5 must have index 1. The others must not have the
        // property at all.
        if (at >= 4 && at <= 8)
            QCOMPARE(viewIndex.toInt(), at - 4);
        else
            QVERIFY(!viewIndex.isValid());
    }
}

void TestTesmond::fanOutFollowsModuleOrder()
{
    Tesmond* t = makeTesmond();
    QSignalSpy data(t, &Tesmond::dataUpdated);
    QVERIFY(connectToSim(t));
    QVERIFY(data.wait(5000));
    t->closeDevice();
    QTRY_VERIFY(!t->isLinked());

    // Keep only our two recorders' lines and check each notification reached
    // "first" right before "second".
    QStringList mine;
    for (const QString& line : qAsConst(g_journal)) {
        if (line.startsWith("first ") || line.startsWith("second "))
            mine << line;
    }
    QVERIFY(mine.contains("first settings"));
    QVERIFY(mine.contains("first data 1"));
    QVERIFY(mine.contains("first down"));
    QVERIFY(mine.size() % 2 == 0);
    // The lines must come in pairs. mid(6) cuts "first " and mid(7) cuts "second ", so "first data
    // 1" and "second data 1" both become "data 1" and must be equal.
    for (int i = 0; i < mine.size(); i += 2) {
        QVERIFY2(mine[i].startsWith("first "), qPrintable(mine.join(" | ")));
        QCOMPARE(mine[i + 1].mid(7), mine[i].mid(6));
    }
    // After the link is down no worker may still hold the device.
    for (RecordingModule* m : qAsConst(m_recorders))
        QVERIFY(m->recorder->scpiDevice() == nullptr);
}

void TestTesmond::connectionTimerClosesQuietly()
{
    Tesmond* t = makeTesmond();
    // The program waits 15 s for the first frame; the test shortens it.
    QCOMPARE(t->connectionTimeout(), 15000);
    t->setConnectionTimeout(300);
    // Identification and remote mode work, but no packet ever comes back.
    m_sim->injectFault(InstrumentSimulator::Fault::DropReply, 1000);
    QSignalSpy down(t, &Tesmond::disconnected);
    QSignalSpy info(t, &Worker::information);
    QElapsedTimer sinceConnect;
    sinceConnect.start();
    QVERIFY(connectToSim(t));
    QVERIFY(down.wait(3000));
    // Ended when the set time has passed, not before and not much later.
    QVERIFY2(sinceConnect.elapsed() >= 290 && sinceConnect.elapsed() < 900,
             qPrintable(QString::number(sinceConnect.elapsed())));
    // Leaves time for a second `disconnected` or a late message, so the counts below prove there
    // was exactly one end and no message.
    QTest::qWait(200);
    QCOMPARE(down.count(), 1);
    QCOMPARE(info.count(), 0);
    QCOMPARE(t->connectionMode(), int(Tesmond::NoLink));
    QVERIFY(m_sim->commandCount("COMM:REM 0") >= 1);
}

void TestTesmond::watchdogGivesOneMessageAndOneDisconnect()
{
    Tesmond* t = makeTesmond();
    t->dataUpdater()->setWatchdogInterval(300);
    QSignalSpy data(t, &Tesmond::dataUpdated);
    QSignalSpy down(t, &Tesmond::disconnected);
    QSignalSpy info(t, &Worker::information);
    QVERIFY(connectToSim(t));
    QVERIFY(data.wait(5000));
    // The simulator goes silent only after the first frame, so it is the watchdog that ends the
    // link and not the connection timer.
    m_sim->setSilent(true);
    QVERIFY(down.wait(3000));
    // The message may follow the `disconnected` signal, so it is waited for. The 400 ms after that
    // are longer than the 300 ms watchdog, which would show a second firing.
    QTRY_COMPARE(info.count(), 1);
    QTest::qWait(400);
    QCOMPARE(down.count(), 1);
    QCOMPARE(info.count(), 1);
    QCOMPARE(info.first().first().toString(), QStringLiteral("Connection disconnected"));
}

void TestTesmond::peerCloseGivesOneDisconnect()
{
    Tesmond* t = makeTesmond();
    t->dataUpdater()->setWatchdogInterval(300);
    QSignalSpy data(t, &Tesmond::dataUpdated);
    QSignalSpy down(t, &Tesmond::disconnected);
    QSignalSpy info(t, &Worker::information);
    QVERIFY(connectToSim(t));
    QVERIFY(data.wait(5000));
    m_sim->closeConnection();
    QVERIFY(down.wait(3000));
    // Twice the watchdog interval: a watchdog left running after the peer closed would fire in
    // this time and add a second disconnect or a message.
    QTest::qWait(600);
    QCOMPARE(down.count(), 1);
    // The transport tells the user itself; the application worker adds no
    // second message for the same loss.
    QCOMPARE(info.count(), 0);
}

void TestTesmond::scalingChangeSkipsDataUntilConfig()
{
    Tesmond* t = makeTesmond();
    RecordingWorker* w = m_recorders.first()->recorder;
    QSignalSpy relayed(t, &Tesmond::dataUpdated);
    QSignalSpy scaling(t, &Tesmond::scalingChanged);

    // No link is needed: the signal of the shared PowerAnalyzer puts Tesmond into configuration,
    // and the slots are then called by hand. Counts 5 and 6 must be dropped for good, so the first
    // count relayed after the configuration is 7.
    emit PowerAnalyzer::instance()->scalingStatusChanged(true);
    QCOMPARE(scaling.count(), 1);
    QVERIFY(t->isInConfiguration());
    t->onDataUpdated(5);
    t->onDataUpdated(6);
    QCOMPARE(w->dataCount, 0);
    QCOMPARE(relayed.count(), 0);

    t->onConfigUpdated();
    t->onDataUpdated(7);
    QCOMPARE(w->dataCount, 1);
    QCOMPARE(relayed.count(), 1);
    QCOMPARE(relayed.first().first().toInt(), 7);
}

void TestTesmond::firstFrameFollowsConfigurationAndStatus_data()
{
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<bool>("frameFirst");
    QTest::addColumn<QList<int>>("records");
    QTest::newRow("single packets") << false << false << QList<int>{};
    QTest::newRow("bundle: status after the frame") << true << false << QList<int>{};
    QTest::newRow("bundle: frame first") << true << true << QList<int>{};
    QTest::newRow("bundles of two frames, configuration, status") << true << false << QList<int>{0, 0, 1, 3};
}

// Whatever order the instrument sends them in, the workers get the first
// frame of a connection after its configuration block and status record,
// and count the frames they get from 1 without gaps.
void TestTesmond::firstFrameFollowsConfigurationAndStatus()
{
    QFETCH(bool, bundle);
    QFETCH(bool, frameFirst);
    QFETCH(QList<int>, records);
    // The order of the simulator's packets is set before connecting, since the first frame of the
    // connection is the one examined.
    m_sim->setBundleMode(bundle);
    m_sim->setFrameFirst(frameFirst);
    m_sim->setBundleRecords(records);
    Tesmond* t = makeTesmond();
    QSignalSpy data(t, &Tesmond::dataUpdated);
    QVERIFY(connectToSim(t));
    // Four frames are enough to show a gap or a repeat in the numbering.
    QTRY_VERIFY(data.count() >= 4);
    t->closeDevice();
    QTRY_VERIFY(!t->isLinked());

    QStringList mine = g_journal.filter(QRegularExpression(QStringLiteral("^first (config|status|data)")));
    const int config = mine.indexOf(QStringLiteral("first config"));
    const int status = mine.indexOf(QStringLiteral("first status"));
    // The three indexes are first occurrences in one filtered list, so comparing them compares
    // arrival times. A missing line gives -1 and fails the check below.
    const int firstData = mine.indexOf(QRegularExpression(QStringLiteral("first data \\d+")));
    QVERIFY2(config >= 0 && status >= 0 && firstData > config && firstData > status,
             qPrintable(mine.join(QStringLiteral(" | "))));
    const QStringList frames = mine.filter(QRegularExpression(QStringLiteral("^first data")));
    for (int i = 0; i < frames.size(); ++i)
        QCOMPARE(frames.at(i), QStringLiteral("first data %1").arg(i + 1));
    // The signal that Tesmond relays must carry the same gapless numbers as the workers'
    // notifications.
    for (int i = 0; i < data.size(); ++i)
        QCOMPARE(data.at(i).first().toInt(), i + 1);
}

void TestTesmond::settingsEnableNests()
{
    Tesmond* t = makeTesmond();
    QSignalSpy pages(m_recorders.first(), &Module::settingsEnabled);
    // Two disables need two enables: the pages are told only when the count leaves 0 and when it
    // returns to 0. The surplus enable at the end must neither emit nor push the count below 0, or
    // the next disable would have no effect.
    t->setSettingsEnabled(false);
    t->setSettingsEnabled(false);
    QCOMPARE(pages.count(), 1);
    QCOMPARE(pages.last().first().toBool(), false);
    t->setSettingsEnabled(true);
    QCOMPARE(pages.count(), 1);
    t->setSettingsEnabled(true);
    QCOMPARE(pages.count(), 2);
    QCOMPARE(pages.last().first().toBool(), true);
    t->setSettingsEnabled(true);
    QCOMPARE(pages.count(), 2);
    QCOMPARE(t->settingsDisabledCount(), 0);
}

void TestTesmond::linkDownReenablesPages()
{
    Tesmond* t = makeTesmond();
    QSignalSpy data(t, &Tesmond::dataUpdated);
    QVERIFY(connectToSim(t));
    QVERIFY(data.wait(5000));
    // Created after the first frame, so page changes during connecting are not counted. The 2
    // expected below are the disable here and the enable caused by the closed link.
    QSignalSpy pages(m_recorders.first(), &Module::settingsEnabled);
    t->setSettingsEnabled(false);
    emit PowerAnalyzer::instance()->scalingStatusChanged(true);
    QVERIFY(t->isInConfiguration());

    t->closeDevice();
    QTRY_VERIFY(!t->isLinked());
    QCOMPARE(pages.count(), 2);
    QCOMPARE(pages.last().first().toBool(), true);
    QCOMPARE(t->settingsDisabledCount(), 0);
    QVERIFY(!t->isInConfiguration());
}

void TestTesmond::holdAndTriggerBytes()
{
    Tesmond* t = makeTesmond();
    QSignalSpy data(t, &Tesmond::dataUpdated);
    QSignalSpy held(t, &Tesmond::held);
    QVERIFY(connectToSim(t));
    QVERIFY(data.wait(5000));
    t->setHold(true);
    // The repeated hold must send no bytes and emit no signal, hence one "HOLD ON" and two `held`
    // signals in all.
    t->setHold(true);
    t->trigger();
    t->setHold(false);
    // The connection keeps the order of bytes, so once the last command has arrived the earlier
    // ones are in receivedBytes() too.
    QVERIFY(waitForCommand(*m_sim, "HOLD OFF"));
    const QByteArray bytes = m_sim->receivedBytes();
    QCOMPARE(bytes.count("HOLD ON\n"), 1);
    QVERIFY(bytes.indexOf("HOLD ON\n") < bytes.indexOf("*TRG\n"));
    QVERIFY(bytes.indexOf("*TRG\n") < bytes.indexOf("HOLD OFF\n"));
    QCOMPARE(held.count(), 2);
    QCOMPARE(held.at(0).first().toBool(), true);
    QCOMPARE(held.at(1).first().toBool(), false);
}

void TestTesmond::busyPausesPolling()
{
    Tesmond* t = makeTesmond();
    QSignalSpy data(t, &Tesmond::dataUpdated);
    QVERIFY(connectToSim(t));
    QVERIFY(data.wait(5000));
    QTest::qWait(150);
    emit PowerAnalyzer::instance()->busy(600);
    QVERIFY(t->dataUpdater()->isPaused());
    QTest::qWait(150); // a reply already in flight may still finish
    const int before = m_sim->commandCount("SYNC:ALL?");
    // Together with the 150 ms before, this ends about 450 ms into the 600 ms pause, so polling
    // must still be stopped when the count is compared. Longer waits here would run into the
    // resumed polling.
    QTest::qWait(300);
    QCOMPARE(m_sim->commandCount("SYNC:ALL?"), before);
    QTRY_VERIFY_WITH_TIMEOUT(!t->dataUpdater()->isPaused(), 2000);
    QVERIFY(waitForCommand(*m_sim, "SYNC:ALL?", before + 1));
}

void TestTesmond::updateCountRule_data()
{
    QTest::addColumn<QByteArray>("mirror");
    QTest::addColumn<bool>("hold");
    QTest::addColumn<QList<int>>("shown");
    // The expected lists fit a divisor of 1000 / rate in whole numbers, with a count shown when it
    // divides evenly. At 500 ms the divisor is 2, so 10 and 12 pass and 11 does not; at 100 ms it
    // is 10 and only 10 passes. At 2000 ms it would be 0, and every count is shown.
    const QList<int> all = {10, 11, 12};
    QTest::newRow("500 ms: every second count") << QByteArray("[SYS]\nUPDATERATE=500\n") << false
                                                << QList<int>{10, 12};
    QTest::newRow("500 ms held: every count") << QByteArray("[SYS]\nUPDATERATE=500\n") << true << all;
    QTest::newRow("100 ms: every tenth") << QByteArray("[SYS]\nUPDATERATE=100\n") << false << QList<int>{10};
    QTest::newRow("2000 ms: every count") << QByteArray("[SYS]\nUPDATERATE=2000\n") << false << all;
    QTest::newRow("automatic rate: every count")
        << QByteArray("[SYS]\nUPDATERATE=500\nAUTOUPDATE=true\n") << false << all;
    QTest::newRow("rate 0 does not divide by zero") << QByteArray("[SYS]\nUPDATERATE=0\n") << false << all;
}

void TestTesmond::updateCountRule()
{
    QFETCH(QByteArray, mirror);
    QFETCH(bool, hold);
    QFETCH(QList<int>, shown);
    // The settings go into the shared PowerAnalyzer, and no link is opened, so nothing from the
    // simulator can replace them.
    deliverSettings(*PowerAnalyzer::instance(), mirror);
    Tesmond* t = makeTesmond();
    if (hold)
        t->setHold(true);
    QSignalSpy counts(t, &Tesmond::upCountChanged);
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    // An all-zero frame of full size, in which only the counter is filled in for each round.
    QByteArray frame(int(sizeof(DataFrame)), '\0');
    for (int counter : {10, 11, 12}) {
        put<qint32>(frame, 128540, counter); // the frame's update counter
        QVERIFY(pa->setData(frame));
        // The argument is 2 every time, so the counts 10 to 12 in the result can only come from
        // the frame.
        t->onDataUpdated(2);
    }
    QList<int> got;
    for (const auto& args : counts)
        got << args.first().toInt();
    QCOMPARE(got, shown);
}

void TestTesmond::updateRateText_data()
{
    QTest::addColumn<QByteArray>("mirror");
    QTest::addColumn<QString>("text");
    QTest::newRow("2000 ms") << QByteArray("[SYS]\nUPDATERATE=2000\n") << "2s";
    // 1500 / 1000 in whole numbers is 1, so the half second is lost. A rate of 200 stays in
    // milliseconds, and the automatic mode hides the number altogether.
    QTest::newRow("1500 ms cuts to whole seconds") << QByteArray("[SYS]\nUPDATERATE=1500\n") << "1s";
    QTest::newRow("200 ms") << QByteArray("[SYS]\nUPDATERATE=200\n") << "200ms";
    QTest::newRow("automatic") << QByteArray("[SYS]\nUPDATERATE=200\nAUTOUPDATE=true\n") << "Auto";
}

void TestTesmond::updateRateText()
{
    QFETCH(QByteArray, mirror);
    QFETCH(QString, text);
    deliverSettings(*PowerAnalyzer::instance(), mirror);
    Tesmond* t = makeTesmond();
    QSignalSpy rate(t, &Tesmond::upRateChanged);
    // Called directly, without a link, because the configuration notification is what makes
    // Tesmond send out the rate text, once per call.
    t->onConfigUpdated();
    QCOMPARE(rate.count(), 1);
    QCOMPARE(rate.first().first().toString(), text);
}

TESMOND_TEST_MAIN(TestTesmond)
#include "tst_tesmond.moc"
