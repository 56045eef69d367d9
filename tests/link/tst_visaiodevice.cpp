#include "support/testenv.h"

#include "link/visaiodevice.h"
#include "logcapture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace {

// A VISA device opened on a SOCKET resource of a local server, with the
// server's end of the connection as the instrument.
struct Link
{
    QTcpServer server;
    std::unique_ptr<VisaIODevice> device{new VisaIODevice};
    QTcpSocket* peer = nullptr;

    bool open(int timeout)
    {
        if (!server.listen(QHostAddress::LocalHost))
            return false;
        device->setAddress(QStringLiteral("TCPIP0::127.0.0.1::%1::SOCKET").arg(server.serverPort()));
        device->setTimeout(timeout);
        if (!device->open(QIODevice::ReadWrite) || !server.waitForNewConnection(2000))
            return false;
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }

    // Everything the instrument received within the time.
    QByteArray received(int msecs = 300)
    {
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < msecs) {
            QTest::qWait(20); // also lets the device take the results of its reads
            bytes += peer->readAll();
        }
        return bytes;
    }

    // Waits until the instrument has received exactly the bytes.
    bool receivedExactly(const QByteArray& expected, int msecs = 5000)
    {
        QByteArray bytes;
        QElapsedTimer clock;
        clock.start();
        while (bytes.size() < expected.size() && clock.elapsed() < msecs) {
            QTest::qWait(10);
            bytes += peer->readAll();
        }
        return bytes == expected;
    }

    void send(const QByteArray& bytes)
    {
        peer->write(bytes);
        peer->waitForBytesWritten(1000);
    }
};

} // namespace

class TestVisaIODevice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void closedDevice();
    void writeGoesOutAtOnceWhenIdle();
    void readAsyncSizes_data();
    void readAsyncSizes();
    void failedReadsAreRetriedThenReported();
    void connectionLostDuringRead();
    void closeDuringReadWaitsForTheRead();
    void writesDuringReadWaitAndOversizedWriteKeepsThem();
    void flushDuringReadDoesNotBlock();
    void destroyingDuringReadEndsTheRead();
    void readRingOverflowIsReported();
    void synchronousWaitsForIdentification();
};

void TestVisaIODevice::initTestCase()
{
    qputenv("TESMOND_VISA_LIBRARY", "builtin");
}

void TestVisaIODevice::closedDevice()
{
    VisaIODevice device;
    QCOMPARE(device.bytesAvailable(), 0);
    QTest::ignoreMessage(QtWarningMsg, "You MUST specify VISA address to open an VISA device.");
    QVERIFY(!device.open(QIODevice::ReadWrite));
    QTest::ignoreMessage(QtWarningMsg, "VisaIODevice::readAsync(), VisaIODevice is not open!!");
    QVERIFY(!device.readAsync(24));
    QTest::ignoreMessage(QtWarningMsg, "VisaIODevice::flush(), VisaIODevice is not open!!");
    QVERIFY(!device.flush());
    QTest::ignoreMessage(QtWarningMsg, "VisaIODevice::waitForReadyRead(), VisaIODevice is not open!!");
    QVERIFY(!device.waitForReadyRead(10));

    device.setAddress("TCPIP0::127.0.0.1::1::SOCKET");
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^Failed to open VISA device: TCPIP0::127.0.0.1::1::SOCKET"));
    QVERIFY(!device.open(QIODevice::ReadWrite));
    QVERIFY(!device.isOpen());
}

void TestVisaIODevice::writeGoesOutAtOnceWhenIdle()
{
    Link link;
    QVERIFY(link.open(500));
    // A command that leaves at once reports 1, not its length.
    QCOMPARE(link.device->write("*IDN?\n"), qint64(1));
    QVERIFY(link.receivedExactly("*IDN?\n"));
    char byte;
    QCOMPARE(link.device->read(&byte, 1), qint64(-1)); // nothing read yet
}

void TestVisaIODevice::readAsyncSizes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("expected");
    QTest::newRow("24 bytes of a header") << qint64(24) << 24;
    QTest::newRow("the whole buffer") << qint64(0x500000) << 100;
    QTest::newRow("more than the buffer") << qint64(0x7000000) << 100;
    QTest::newRow("as much as there is") << qint64(-1) << 100;
}

void TestVisaIODevice::readAsyncSizes()
{
    QFETCH(qint64, size);
    QFETCH(int, expected);
    Link link;
    QVERIFY(link.open(500));
    link.send(QByteArray(100, 'p'));
    QTest::qWait(50);
    QSignalSpy ready(link.device.get(), &QIODevice::readyRead);
    QVERIFY(link.device->readAsync(size));
    QVERIFY(ready.wait(2000));
    QCOMPARE(link.device->bytesAvailable(), qint64(expected));
    QCOMPARE(link.device->readAll(), QByteArray(expected, 'p'));
}

void TestVisaIODevice::failedReadsAreRetriedThenReported()
{
    // An instrument that never answers: the first read and five repetitions
    // time out, then the device gives up with error 1.
    Link link;
    QVERIFY(link.open(60));
    link.device->setMaxRetries(5);
    QSignalSpy error(link.device.get(), &VisaIODevice::error);
    QSignalSpy ready(link.device.get(), &QIODevice::readyRead);
    for (int i = 1; i <= 5; ++i)
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(
                QString("VisaIODevice::onAsyncReadFinished() error:BFFF0015, retrying(%1)...").arg(i)));
    QTest::ignoreMessage(QtWarningMsg, "VisaIODevice::onAsyncReadFinished() error:BFFF0015, will not retry!");
    QVERIFY(link.device->readAsync(24));
    QVERIFY(error.wait(3000));
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.at(0).at(0).toUInt(), 1u);
    QCOMPARE(ready.count(), 0);
    QCOMPARE(link.device->errorCode(), 0u); // a failed read does not end the session by itself

    // A reply resets the count: the next failures get five more tries.
    link.send("x");
    QVERIFY(link.device->readAsync(24));
    QVERIFY(ready.wait(2000));
    QCOMPARE(link.device->readAll(), QByteArray("x"));
    QTest::ignoreMessage(QtWarningMsg, "VisaIODevice::onAsyncReadFinished() error:BFFF0015, retrying(1)...");
    link.device->setMaxRetries(1);
    QTest::ignoreMessage(QtWarningMsg, "VisaIODevice::onAsyncReadFinished() error:BFFF0015, will not retry!");
    QVERIFY(link.device->readAsync(24));
    QVERIFY(error.wait(3000));
    QCOMPARE(error.count(), 2);
}

void TestVisaIODevice::connectionLostDuringRead()
{
    Link link;
    QVERIFY(link.open(5000));
    link.device->setMaxRetries(5);
    QSignalSpy error(link.device.get(), &VisaIODevice::error);
    QVERIFY(link.device->readAsync(24));
    QTest::qWait(50);

    {
        LogCapture log;
        link.peer->abort();
        QVERIFY(error.wait(2000));
        QTest::qWait(100); // no retry and no second signal follows
        // The read finds the session gone and is not repeated; the exception
        // handler, in the layer's event thread, reports the loss.
        QCOMPARE(log.count("VisaIODevice::onAsyncReadFinished() VisaIODevice not exist!"), 1);
        QCOMPARE(log.count("EXCEPTION Operation:viRead, status:BFFF00A6"), 1);
        QCOMPARE(log.count("VISA device connection lost!!"), 1);
    }
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.at(0).at(0).toUInt(), 2u);
    QCOMPARE(link.device->errorCode(), 2u);

    // A broken session starts no read and takes no command, and its close
    // does not try to write out what waits.
    QTest::ignoreMessage(QtWarningMsg, "VisaIODevice::readAsync(), VisaIODevice is error!!");
    QVERIFY(!link.device->readAsync(24));
    QTest::ignoreMessage(QtWarningMsg, "VisaIODevice::writeData(), VisaIODevice is error!!");
    QCOMPARE(link.device->write("COMM:REM 0\n"), qint64(-1));
    QSignalSpy closed(link.device.get(), &VisaIODevice::closed);
    link.device->close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(!link.device->isOpen());
}

void TestVisaIODevice::closeDuringReadWaitsForTheRead()
{
    Link link;
    QVERIFY(link.open(1500));
    QSignalSpy closed(link.device.get(), &VisaIODevice::closed);
    QSignalSpy error(link.device.get(), &VisaIODevice::error);
    QVERIFY(link.device->readAsync(24));
    QCOMPARE(link.device->write("COMM:REM 0\n"), qint64(11)); // buffered behind the read
    link.device->close();
    QVERIFY(link.device->isOpen());
    QCOMPARE(closed.count(), 0);
    // Reopening a device that is about to close is refused.
    QTest::ignoreMessage(QtWarningMsg, "VisaIODevice::open(), VisaIODevice is closing!!");
    QVERIFY(!link.device->open(QIODevice::ReadWrite));

    QVERIFY(closed.wait(4000));
    QCOMPARE(closed.count(), 1);
    QVERIFY(!link.device->isOpen());
    QCOMPARE(error.count(), 0); // the timed-out read is not retried on a closing device
    QVERIFY(link.receivedExactly("COMM:REM 0\n"));
}

void TestVisaIODevice::writesDuringReadWaitAndOversizedWriteKeepsThem()
{
    Link link;
    QVERIFY(link.open(3000));
    QSignalSpy ready(link.device.get(), &QIODevice::readyRead);
    QVERIFY(link.device->readAsync(24));
    QCOMPARE(link.device->write("HOLD ON\n"), qint64(8));
    QCOMPARE(link.device->write("*TRG\n"), qint64(5));
    const QByteArray big(5000, 'x');
    QTest::ignoreMessage(QtWarningMsg, "RingBuffer has not enough space 4083, 5000");
    QCOMPARE(link.device->write(big), qint64(-1));
    QCOMPARE(link.received(100), QByteArray());

    // Once the read is over, the next write takes the waiting commands along
    // in one go.
    link.send("r");
    QVERIFY(ready.wait(2000));
    QCOMPARE(link.device->write("HOLD OFF\n"), qint64(1));
    QVERIFY(link.receivedExactly("HOLD ON\n*TRG\nHOLD OFF\n"));
}

void TestVisaIODevice::flushDuringReadDoesNotBlock()
{
    Link link;
    QVERIFY(link.open(2000));
    QVERIFY(link.device->readAsync(24));
    QCOMPARE(link.device->write("SYNC:ALL?\n"), qint64(10));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(link.device->flush());
    QTest::ignoreMessage(QtWarningMsg, "VisaIODevice::waitForReadyRead(), Device busy!!");
    QVERIFY(!link.device->waitForReadyRead(100));
    QVERIFY(clock.elapsed() < 1500); // neither waited for the read to end
    QCOMPARE(link.peer->readAll(), QByteArray());
    // The flushed command leaves when the read ends, without a further write.
    link.send("r");
    QVERIFY(link.receivedExactly("SYNC:ALL?\n"));
}

void TestVisaIODevice::destroyingDuringReadEndsTheRead()
{
    Link link;
    QVERIFY(link.open(20000));
    QVERIFY(link.device->readAsync(24));
    QTest::qWait(50);
    QElapsedTimer clock;
    clock.start();
    link.device.reset();
    QVERIFY(clock.elapsed() < 2000);
    // A reply arriving now has nowhere to go and harms nothing.
    link.send("late");
    QTest::qWait(50);
}

void TestVisaIODevice::readRingOverflowIsReported()
{
    // Replies that are never taken out fill the read ring; the read that no
    // longer fits is reported instead of being dropped silently, and what the
    // ring held stays there for the reader to throw away.
    Link link;
    QVERIFY(link.open(1000));
    QSignalSpy overflow(link.device.get(), &VisaIODevice::readOverflow);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^RingBuffer has not enough space"));
    const QByteArray chunk(1 << 20, 'd');
    for (int i = 0; i < 7; ++i)
        link.peer->write(chunk);
    QElapsedTimer clock;
    clock.start();
    while (overflow.isEmpty() && clock.elapsed() < 10000) {
        QSignalSpy ready(link.device.get(), &QIODevice::readyRead);
        QVERIFY(link.device->readAsync(0x500000));
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() || !overflow.isEmpty(), 5000);
    }
    QCOMPARE(overflow.count(), 1);
    QVERIFY(link.device->bytesAvailable() > 0);
    QVERIFY(link.device->bytesAvailable() <= VisaIODevice::ReadBufferSize);
    link.device->clearReadBuffer();
    QCOMPARE(link.device->bytesAvailable(), 0);
}

void TestVisaIODevice::synchronousWaitsForIdentification()
{
    Link link;
    QVERIFY(link.open(2000));
    QCOMPARE(link.device->write("*IDN?\n"), qint64(1));
    QVERIFY(link.device->waitForBytesWritten(1000));
    QVERIFY(!link.device->waitForReadyRead(100)); // not answered yet
    link.send("ZUB,Arvex,123,1.0\n");
    QVERIFY(link.device->waitForReadyRead(1000));
    QCOMPARE(link.device->readLine(), QByteArray("ZUB,Arvex,123,1.0\n"));
    QCOMPARE(link.device->timeout(), 2000);
}

TESMOND_TEST_MAIN(TestVisaIODevice)
#include "tst_visaiodevice.moc"
