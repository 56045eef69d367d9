#include "support/blockedclock.h"
#include "support/deafinstrument.h"
#include "support/testenv.h"

#include "controls/abstractmessagebox.h"
#include "link/networkpadevice.h"
#include "simulator/instrumentsimulator.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <ctime>
#include <functional>
#include <thread>

namespace {

// A peer on a thread of its own that takes one connection, reads the
// identification's question and then plays `script` on the socket; its
// port, or -1 where it could not listen.
class OnePeer
{
public:
    explicit OnePeer(std::function<void(QTcpSocket*)> script)
        : m_thread([this, script = std::move(script)] {
              QTcpServer server;
              if (!server.listen(QHostAddress::LocalHost)) {
                  m_port = -1;
                  return;
              }
              m_port = server.serverPort();
              if (!server.waitForNewConnection(5000))
                  return;
              QTcpSocket* socket = server.nextPendingConnection();
              socket->waitForReadyRead(2000);
              socket->readAll();
              script(socket);
          })
    {
        while (m_port == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~OnePeer() { join(); }
    int port() const { return m_port; }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<int> m_port{0};
    std::thread m_thread;
};

} // namespace

class TestNetworkPADevice : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void isValidAddress_data();
    void isValidAddress();
    void identification_data();
    void identification();
    void identificationWaitsForWholeLine();
    void identificationKeepsTheWindowLive_data();
    void identificationKeepsTheWindowLive();
    void refusedAddressFailsAtOnce();
    void anUnansweredConnectEndsWithTheProgram();
    void defaultSimulatorIsAccepted();
    void closeLinkReleasesRemoteMode();
    void remoteCloseShowsOneQueuedBox();

private:
    bool open(NetworkPADevice& device);
    InstrumentSimulator* m_sim = nullptr;
};

void TestNetworkPADevice::init()
{
    m_sim = new InstrumentSimulator;
    QVERIFY(m_sim->listen());
    m_sim->setModel(QStringLiteral("ZUBForlin"));
    AbstractMessageBox::clearShownBoxes();
    AbstractMessageBox::answerAll(1);
}

void TestNetworkPADevice::cleanup()
{
    AbstractMessageBox::clearResponder();
    delete m_sim;
    m_sim = nullptr;
}

bool TestNetworkPADevice::open(NetworkPADevice& device)
{
    device.setPort(m_sim->port());
    return device.connectTo(QStringLiteral("127.0.0.1"));
}

void TestNetworkPADevice::isValidAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("four numbers") << "10.0.0.5" << true;
    QTest::newRow("large first part") << "999.0.0.1" << true;
    QTest::newRow("three numbers") << "10.0.0" << false;
    QTest::newRow("five numbers") << "10.0.0.5.1" << false;
    QTest::newRow("two dots in a row") << "10..0.5" << false;
    QTest::newRow("trailing dot") << "10.0.0." << false;
    QTest::newRow("letters") << "10.0.a.5" << false;
    QTest::newRow("VISA resource") << "USB0::0x1234::0x5678::SN::INSTR" << false;
    QTest::newRow("empty") << "" << false;
}

void TestNetworkPADevice::isValidAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    NetworkPADevice device;
    QCOMPARE(device.isValidAddress(address), valid);
}

void TestNetworkPADevice::identification_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("model");
    QTest::newRow("plain model") << QByteArray("ZUB,Forlin,SN1,1.00\n") << true << "Forlin";
    QTest::newRow("prefix and blank") << QByteArray("ZUB, ZUBEssavar,SN1,1.00\n") << true << " ZUBEssavar";
    QTest::newRow("Dulmeth with suffix")
        << QByteArray("ZUB, ZUBDulmeth-HV,SN1,1.00\n") << true << " ZUBDulmeth-HV";
    QTest::newRow("lower-case prefix")
        << QByteArray("ZUB, zubDulmeth-HV,SN1,1.00\n") << false << " zubDulmeth-HV";
    QTest::newRow("Count is no model") << QByteArray("ZUB,Count,SN1,1.00\n") << false << "Count";
    QTest::newRow("unknown model") << QByteArray("ZUB,Zephyr,SN1,1.00\n") << false << "Zephyr";
    QTest::newRow("model in lower case") << QByteArray("ZUB,forlin,SN1\n") << false << "forlin";
    QTest::newRow("no comma") << QByteArray("Forlin\n") << false << "";
    QTest::newRow("empty second field") << QByteArray("ZUB,,SN1\n") << false << "";
}

void TestNetworkPADevice::identification()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QFETCH(QString, model);
    m_sim->setIdentityReply(reply);
    NetworkPADevice device;
    QSignalSpy connectedSpy(&device, &PADevice::connected);
    if (!accepted)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid IDN|not supported")));
    QCOMPARE(open(device), accepted);
    QCOMPARE(device.identity(), QString::fromUtf8(reply));
    QCOMPARE(device.model(), model);
    QCOMPARE(connectedSpy.count(), accepted ? 1 : 0);
    QCOMPARE(device.isConnected(), accepted);
    if (accepted) {
        QTRY_COMPARE(m_sim->commands(), (QList<QByteArray>{"*IDN?\n", "COMM:REM 1\n"}));
        // The simulator records a command before it has acted on it.
        QTRY_VERIFY(m_sim->isRemote());
    } else {
        QTest::qWait(100);
        QCOMPARE(m_sim->commands(), QList<QByteArray>{"*IDN?\n"});
        QTRY_VERIFY(!m_sim->isClientConnected());
    }
}

// A peer that answers the identification in two pieces, 300 ms apart.
void TestNetworkPADevice::identificationWaitsForWholeLine()
{
    OnePeer peer([](QTcpSocket* socket) {
        socket->write("ZUB,For");
        socket->waitForBytesWritten(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        socket->write("lin,SN9,2.0\n");
        socket->waitForBytesWritten(1000);
        socket->waitForReadyRead(1000);
    });
    QVERIFY(peer.port() > 0);
    NetworkPADevice device;
    device.setPort(quint16(peer.port()));
    const bool ok = device.connectTo(QStringLiteral("127.0.0.1"));
    peer.join();
    QVERIFY(ok);
    QCOMPARE(device.identity(), QStringLiteral("ZUB,Forlin,SN9,2.0\n"));
}

// An instrument that connects at once but answers the identification
// late, or closes instead: the window's thread is never kept from its
// events meanwhile (its longest stretch without a turn, less what a loaded
// machine kept it from running, stays under 250 ms: a blocking wait holds
// it 500 ms and more, while a busy disk at a suite's start can still cost
// a turn over 100 ms), the answer is taken or refused as before, and the
// program's end gives the wait up at once.
void TestNetworkPADevice::identificationKeepsTheWindowLive_data()
{
    QTest::addColumn<int>("lateMs");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("quitAtMs");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("answered 0.5 s late") << 500 << false << -1 << true;
    QTest::newRow("answered 3 s late") << 3000 << false << -1 << false;
    QTest::newRow("answered 10 s late") << 10000 << false << -1 << false;
    QTest::newRow("closed after 0.5 s") << 500 << true << -1 << false;
    QTest::newRow("the program ends while it waits") << 10000 << false << 300 << false;
}

void TestNetworkPADevice::identificationKeepsTheWindowLive()
{
    QFETCH(int, lateMs);
    QFETCH(bool, closes);
    QFETCH(int, quitAtMs);
    QFETCH(bool, accepted);
    std::atomic<bool> over{false};
    OnePeer peer([&](QTcpSocket* socket) {
        QElapsedTimer late;
        late.start();
        while (!over && late.elapsed() < lateMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (over)
            return;
        if (closes) {
            socket->close();
            return;
        }
        socket->write("ZUB,Forlin,SN1,1.00\n");
        socket->waitForBytesWritten(1000);
        while (!over)
            socket->waitForReadyRead(20);
    });
    QVERIFY(peer.port() > 0);

    NetworkPADevice device;
    device.setPort(quint16(peer.port()));
    QSignalSpy errorSpy(&device, &PADevice::error);
    // The window's turns: the longest stretch between two of them.
    QTimer turns;
    UnloadedClock sinceTurn;
    qint64 longestStill = 0;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestStill = qMax(longestStill, sinceTurn.elapsed());
        sinceTurn.start();
    });
    bool returned = false;
    bool result = !accepted;
    QElapsedTimer sinceQuit;
    QTimer::singleShot(0, [&] {
        turns.start(5);
        sinceTurn.start();
        result = device.connectTo(QStringLiteral("127.0.0.1"));
        longestStill = qMax(longestStill, sinceTurn.elapsed());
        turns.stop();
        returned = true;
        QCoreApplication::exit(0);
    });
    if (quitAtMs >= 0)
        QTimer::singleShot(quitAtMs, [&] {
            if (returned)
                return;
            sinceQuit.start();
            QCoreApplication::exit(0);
        });
    if (!accepted && quitAtMs < 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid IDN")));
    QCoreApplication::exec();
    over = true;
    peer.join();
    QVERIFY(returned);
    QVERIFY2(longestStill < 250, qPrintable(QStringLiteral("still for %1 ms").arg(longestStill)));
    QCOMPARE(result, accepted);
    QCOMPARE(device.isConnected(), accepted);
    if (accepted)
        QCOMPARE(device.identity(), QStringLiteral("ZUB,Forlin,SN1,1.00\n"));
    else
        QVERIFY(device.identity().isEmpty());
    if (quitAtMs >= 0) {
        QVERIFY(sinceQuit.isValid());
        QVERIFY2(sinceQuit.elapsed() < 1000, qPrintable(QString::number(sinceQuit.elapsed())));
        QVERIFY(device.abandoned());
        QCOMPARE(errorSpy.count(), 0);
    } else {
        QVERIFY(!device.abandoned());
    }
}

void TestNetworkPADevice::refusedAddressFailsAtOnce()
{
    // A port nobody listens on: the wait ends with the refusal, not after 15 s.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    NetworkPADevice device;
    device.setPort(port);
    QSignalSpy errorSpy(&device, &PADevice::error);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!device.connectTo(QStringLiteral("127.0.0.1")));
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!device.isConnected());
    QCOMPARE(errorSpy.count(), 1);
}

namespace {
qint64 threadCpuMs()
{
    timespec t = {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}
} // namespace

// An instrument that does not answer while the program ends (every event
// loop ends, and any begun after returns at once): the attempt is given up
// at once, without spinning, and says nothing; not waited out.
void TestNetworkPADevice::anUnansweredConnectEndsWithTheProgram()
{
    DeafInstrument deaf;
    QVERIFY(deaf.listen());
    NetworkPADevice device;
    device.setPort(deaf.port());
    QSignalSpy errorSpy(&device, &PADevice::error);
    bool returned = false;
    bool result = true;
    QElapsedTimer sinceExit;
    qint64 cpuAtExit = 0;
    qint64 cpuTaken = -1;
    QTimer::singleShot(0, [&] {
        result = device.connectTo(QStringLiteral("127.0.0.1"));
        returned = true;
        cpuTaken = threadCpuMs() - cpuAtExit;
    });
    // The end comes once the attempt waits (it is still waiting then).
    QTimer::singleShot(300, [&] {
        QVERIFY(!returned);
        cpuAtExit = threadCpuMs();
        sinceExit.start();
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    QVERIFY(returned);
    QVERIFY(sinceExit.isValid());
    QVERIFY2(sinceExit.elapsed() < 1000, qPrintable(QString::number(sinceExit.elapsed())));
    QVERIFY2(cpuTaken < 500, qPrintable(QString::number(cpuTaken)));
    QVERIFY(!result);
    QVERIFY(device.abandoned());
    QVERIFY(!device.isConnected());
    QCOMPARE(errorSpy.count(), 0);
}

// A person starts the simulator without options and connects the program.
void TestNetworkPADevice::defaultSimulatorIsAccepted()
{
    InstrumentSimulator plain;
    QVERIFY(plain.listen());
    NetworkPADevice device;
    device.setPort(plain.port());
    QVERIFY(device.connectTo(QStringLiteral("127.0.0.1")));
}

void TestNetworkPADevice::closeLinkReleasesRemoteMode()
{
    NetworkPADevice device;
    QSignalSpy disconnectedSpy(&device, &PADevice::disconnected);
    device.closeLink(); // not connected: nothing at all
    QCOMPARE(disconnectedSpy.count(), 0);

    QVERIFY(open(device));
    QTRY_COMPARE(m_sim->commands().size(), 2);
    device.closeLink();
    QCOMPARE(disconnectedSpy.count(), 1);
    QVERIFY(!device.isConnected());
    QTRY_COMPARE(m_sim->commands(), (QList<QByteArray>{"*IDN?\n", "COMM:REM 1\n", "COMM:REM 0\n"}));
    QTRY_VERIFY(!m_sim->isRemote());
    device.closeLink(); // closed again: sends nothing more
    QTest::qWait(50);
    QCOMPARE(m_sim->commands().size(), 3);
    QCOMPARE(disconnectedSpy.count(), 1);
    QCOMPARE(AbstractMessageBox::shownBoxes().size(), 0);

    // The same transport opens again from a fresh connection.
    QVERIFY(open(device));
    QTRY_COMPARE(m_sim->connectionCount(), 2);
}

void TestNetworkPADevice::remoteCloseShowsOneQueuedBox()
{
    NetworkPADevice device;
    QVERIFY(open(device));
    QSignalSpy errorSpy(&device, &PADevice::error);
    int boxesAtDisconnect = -1;
    int disconnects = 0;
    // The recording's context: gone before what it records into.
    QObject recording;
    connect(&device, &PADevice::disconnected, &recording, [&]() {
        ++disconnects;
        boxesAtDisconnect = AbstractMessageBox::shownBoxes().size();
    });
    m_sim->closeConnection();
    QTRY_COMPARE(disconnects, 1);
    // The box is not raised inside the socket's error handling and teardown...
    QCOMPARE(boxesAtDisconnect, 0);
    // ...but from the event loop right after it.
    QTRY_COMPARE(AbstractMessageBox::shownBoxes().size(), 1);
    QCOMPARE(AbstractMessageBox::shownBoxes().first().title, QStringLiteral("Prompt"));
    QCOMPARE(AbstractMessageBox::shownBoxes().first().text, QStringLiteral("Connection disconnected"));
    QCOMPARE(errorSpy.count(), 1);
    QTest::qWait(100);
    QCOMPARE(disconnects, 1);
    QCOMPARE(AbstractMessageBox::shownBoxes().size(), 1);
    QVERIFY(!device.isConnected());
}

TESMOND_TEST_MAIN(TestNetworkPADevice)
#include "tst_networkpadevice.moc"
