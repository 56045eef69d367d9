/*
 * Connects the VISA transport to a fake instrument and checks both ends of the exchange: the
 * signals and state on the transport's side, and the commands that reached the instrument. A
 * typical test passes through connectTo(), which identifies the instrument and switches it to
 * remote mode, then readAsync(), then closeLink() or a fault. Signals and socket traffic need a
 * running event loop, so the tests wait through spies, qWait() or polling macros. The backend is
 * chosen once, before the first transport is used.
 */
#include "support/testenv.h"

#include "fakeinstrument.h"
#include "link/visaiodevice.h"
#include "link/visapadevice.h"
#include "logcapture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

// Qt Test runs the private slots in the order declared, with initTestCase() first. A slot ending
// in _data supplies the rows for the test of the same name, so the two must be renamed together.
class TestVisaPADevice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void addresses_data();
    void addresses();
    void identification_data();
    void identification();
    void unreachableResourceFails();
    void readAsyncAlwaysAsksForEverything();
    void closeLinkDuringReadSendsRemoteOffThenDisconnects();
    void closeLinkWhenNotConnectedSendsNothing();
    void destroyingAConnectedTransportReleasesRemoteMode();
    void lostConnectionIsReported();
    void failedReadsEndInAsyncReadError();
    void reconnectWhileAReadIsUnderWay();
    void reconnectIsGivenUpWhenTheProgramEnds();
    void readRingOverflowAsksToTryAgain();
};

void TestVisaPADevice::initTestCase()
{
    // The variable is process-wide, so one call covers all the tests that follow; it has to be in
    // place before the first session is opened.
    qputenv("TESMOND_VISA_LIBRARY", "builtin");
}

void TestVisaPADevice::addresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("gpib instrument") << "GPIB0::12::INSTR" << true;
    QTest::newRow("usb instrument") << "USB0::0x1AB1::0x0588::DS1ED1234::INSTR" << true;
    QTest::newRow("socket resource") << "TCPIP0::10.0.0.5::5026::SOCKET" << true;
    // The number of colons decides, not the VISA syntax: "a:b:c:d" has three and passes, while
    // "GPIB0::INSTR" has two and is refused.
    QTest::newRow("three colons") << "a:b:c:d" << true;
    QTest::newRow("two colons") << "GPIB0::INSTR" << false;
    QTest::newRow("one colon") << "host:5026" << false;
    QTest::newRow("dotted address") << "10.0.0.5" << false;
    QTest::newRow("empty") << "" << false;
}

void TestVisaPADevice::addresses()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    VisaPADevice transport;
    QCOMPARE(transport.isValidAddress(address), valid);
}

void TestVisaPADevice::identification_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("model");
    // The model is the second comma-separated field, so this reply gives "Arvex" without the maker
    // in front.
    QTest::newRow("known model") << QByteArray("ZUB,Arvex,SN0001,1.02\n") << true << "Arvex";
    // Any reply with a comma: the model is looked up later, and may be unknown.
    QTest::newRow("unknown model") << QByteArray("ACME,Widget 9,1,2\n") << true << "Widget 9";
    QTest::newRow("no comma") << QByteArray("Arvex\n") << false << QString();
    QTest::newRow("no reply") << QByteArray() << false << QString();
}

void TestVisaPADevice::identification()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QFETCH(QString, model);
    FakeInstrument instrument(reply);
    VisaPADevice transport;
    // The spy must exist before connectTo(), because the signal is emitted during that call and
    // counted right after it returns.
    QSignalSpy connected(&transport, &PADevice::connected);
    // An expected message has to be announced before the call that logs it. Qt Test fails the test
    // if it never comes, so this also proves that the warning is given. The resource is escaped so
    // that its dots match only dots.
    if (!accepted)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QString("^Connect To VisaPADevbice\\(%1\\):Invalid IDN\\(")
                                                    .arg(QRegularExpression::escape(instrument.resource()))));
    QCOMPARE(transport.connectTo(instrument.resource()), accepted);
    QCOMPARE(connected.count(), accepted ? 1 : 0);
    // Data and commands share one device in this transport, which is why a command can be held up
    // by a read.
    QCOMPARE(transport.ioDevice(), transport.scpiDevice());
    QCOMPARE(transport.ioDevice()->isOpen(), accepted);
    if (accepted) {
        QCOMPARE(transport.identity(), QString::fromLatin1(reply));
        QCOMPARE(transport.model(), model);
        // Remote mode is requested after the identification has been accepted. The bytes may still
        // be on their way when connectTo() returns, hence the wait.
        QVERIFY(instrument.waitForReceived("*IDN?\nCOMM:REM 1\n"));
    } else {
        // There is no signal for a command that is not sent, so the test allows 100 ms for one to
        // turn up and then requires the query alone.
        QTest::qWait(100);
        QCOMPARE(instrument.received(), QByteArray("*IDN?\n"));
    }
}

void TestVisaPADevice::unreachableResourceFails()
{
    VisaPADevice transport;
    QSignalSpy connected(&transport, &PADevice::connected);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^Failed to open VISA device: GPIB0::5::INSTR"));
    QVERIFY(!transport.connectTo("GPIB0::5::INSTR"));
    QCOMPARE(connected.count(), 0);
    QTest::ignoreMessage(QtWarningMsg, "You MUST specify VISA address to open an VISA device.");
    // A null address fails with its own warning instead of the open error above.
    QVERIFY(!transport.connectTo(QString()));
}

void TestVisaPADevice::readAsyncAlwaysAsksForEverything()
{
    FakeInstrument instrument("ZUB,Bristan,1,1\n");
    VisaPADevice transport;
    QVERIFY(transport.connectTo(instrument.resource()));
    instrument.send(QByteArray(100, 'h'));
    // Lets all 100 bytes arrive first, so that a single read can find them together.
    QTest::qWait(100);
    QSignalSpy ready(transport.ioDevice(), &QIODevice::readyRead);
    // Asks for 24 bytes, yet the check below finds 100 in the buffer: the size passed in does not
    // limit the read.
    QVERIFY(transport.readAsync(24));
    QVERIFY(ready.wait(2000));
    QCOMPARE(transport.ioDevice()->bytesAvailable(), qint64(100));
    transport.clearReadBuffer();
    QCOMPARE(transport.ioDevice()->bytesAvailable(), qint64(0));
}

void TestVisaPADevice::closeLinkDuringReadSendsRemoteOffThenDisconnects()
{
    FakeInstrument instrument("ZUB,Arvex,1,1\n");
    VisaPADevice transport;
    QSignalSpy disconnected(&transport, &PADevice::disconnected);
    QVERIFY(transport.connectTo(instrument.resource()));
    QVERIFY(instrument.waitForReceived("COMM:REM 1\n"));
    // The instrument stays silent, so this read remains pending until it times out.
    QVERIFY(transport.readAsync(24));
    transport.closeLink();
    // "COMM:REM 0" waits behind the read; the device closes when it ends.
    QTest::qWait(200);
    QVERIFY(!instrument.received().contains("COMM:REM 0"));
    QCOMPARE(disconnected.count(), 0);
    // The limit lies well above the 2 s read timeout, since the link cannot close before the
    // pending read has ended.
    QVERIFY(disconnected.wait(8000));
    QVERIFY(instrument.waitForReceived("COMM:REM 1\nCOMM:REM 0\n"));
    QVERIFY(!transport.ioDevice()->isOpen());
    // Closing a link that is already closed must not emit disconnected again.
    transport.closeLink();
    QTest::qWait(50);
    QCOMPARE(disconnected.count(), 1);
}

void TestVisaPADevice::closeLinkWhenNotConnectedSendsNothing()
{
    FakeInstrument instrument("no comma\n");
    VisaPADevice transport;
    QSignalSpy disconnected(&transport, &PADevice::disconnected);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Invalid IDN"));
    QVERIFY(!transport.connectTo(instrument.resource()));
    // The refused identification never led to remote mode, so there is nothing to release and no
    // disconnected to report.
    transport.closeLink();
    QTest::qWait(100);
    QCOMPARE(instrument.received(), QByteArray("*IDN?\n"));
    QCOMPARE(disconnected.count(), 0);
}

void TestVisaPADevice::destroyingAConnectedTransportReleasesRemoteMode()
{
    FakeInstrument instrument("ZUB,Corvane,1,1\n");
    auto transport = std::make_unique<VisaPADevice>();
    QVERIFY(transport->connectTo(instrument.resource()));
    QVERIFY(transport->readAsync(24)); // even with a read under way
    // closeLink() was not called, so the destructor itself has to get "COMM:REM 0" out behind the
    // pending read.
    transport.reset();
    QVERIFY(instrument.waitForReceived("COMM:REM 1\nCOMM:REM 0\n"));
}

void TestVisaPADevice::lostConnectionIsReported()
{
    FakeInstrument instrument("ZUB,Dulmeth3,1,1\n");
    VisaPADevice transport;
    QSignalSpy error(&transport, &PADevice::error);
    QSignalSpy disconnected(&transport, &PADevice::disconnected);
    QVERIFY(transport.connectTo(instrument.resource()));
    // Five retries are allowed, but a lost connection must still give one log line and one error,
    // not one for each retry.
    transport.setRetryCount(5);
    QVERIFY(instrument.waitForReceived("COMM:REM 1\n"));
    QVERIFY(transport.readAsync(24));
    {
        LogCapture log;
        instrument.dropConnection();
        QVERIFY(error.wait(3000));
        // Leaves time for a repeated report to show up before the counts are checked.
        QTest::qWait(100);
        QCOMPARE(log.count("VISA device connection lost!!"), 1);
    }
    QCOMPARE(error.count(), 1);
    QCOMPARE(error.at(0).at(0).toString(), QString("Connection Error"));
    // The owner answers by closing the link; nothing is written any more.
    QTest::ignoreMessage(QtWarningMsg, "VisaIODevice::writeData(), VisaIODevice is error!!");
    transport.closeLink();
    // No read is pending here, so disconnected has been emitted by the time closeLink() returns.
    QCOMPARE(disconnected.count(), 1);
}

void TestVisaPADevice::failedReadsEndInAsyncReadError()
{
    FakeInstrument instrument("ZUB,Essavar,1,1\n");
    VisaPADevice transport;
    QSignalSpy error(&transport, &PADevice::error);
    QVERIFY(transport.connectTo(instrument.resource()));
    // Without retries, the first read that times out ends in the error.
    transport.setRetryCount(0);
    QTest::ignoreMessage(QtWarningMsg, "VisaIODevice::onAsyncReadFinished() error:BFFF0015, will not retry!");
    QVERIFY(transport.readAsync(24));
    QVERIFY(error.wait(8000)); // the transport's read timeout is 2 s
    QCOMPARE(error.at(0).at(0).toString(), QString("Async Read Error"));
}

void TestVisaPADevice::reconnectWhileAReadIsUnderWay()
{
    FakeInstrument instrument("ZUB,Forlin,1,1\n");
    VisaPADevice transport;
    QSignalSpy connected(&transport, &PADevice::connected);
    QSignalSpy disconnected(&transport, &PADevice::disconnected);
    QVERIFY(transport.connectTo(instrument.resource()));
    QVERIFY(transport.readAsync(24));
    // Has to close the old session, pending read included, before it opens the new one; that gives
    // the one disconnected and the second connected below.
    QVERIFY(transport.connectTo(instrument.resource()));
    QCOMPARE(connected.count(), 2);
    QCOMPARE(disconnected.count(), 1);
    QTRY_COMPARE(instrument.connections(), 2);
    QVERIFY(transport.ioDevice()->isOpen());
}

// The old session is still closing (its read runs until the device's
// timeout) when the program ends: the new attempt is given up at once, not
// made once the read has ended.
void TestVisaPADevice::reconnectIsGivenUpWhenTheProgramEnds()
{
    FakeInstrument instrument("ZUB,Forlin,1,1\n");
    VisaPADevice transport;
    QSignalSpy connected(&transport, &PADevice::connected);
    QVERIFY(transport.connectTo(instrument.resource()));
    QVERIFY(transport.readAsync(24));
    bool returned = false;
    bool result = true;
    QElapsedTimer sinceExit;
    // Runs once exec() has started, so connectTo() waits inside that loop and the second timer can
    // fire meanwhile.
    QTimer::singleShot(0, [&] {
        result = transport.connectTo(instrument.resource());
        returned = true;
    });
    // The end comes while the attempt waits for the old session's close.
    QTimer::singleShot(200, [&] {
        if (returned)
            return;
        sinceExit.start();
        // Ends exec() as well as the event loops nested in it, including one that the waiting
        // attempt may be running.
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    QVERIFY(returned);
    QVERIFY2(sinceExit.isValid(), "the attempt did not wait for the old session");
    // The read began about 200 ms before the exit and lasts 2 s. Giving up within 1000 ms, at
    // about 1200 ms, shows that the attempt did not wait for the read to end.
    QVERIFY2(sinceExit.elapsed() < 1000, qPrintable(QString::number(sinceExit.elapsed())));
    QVERIFY(!result);
    // Tells an attempt that was given up from one that failed.
    QVERIFY(transport.abandoned());
    QCOMPARE(connected.count(), 1);
    QCOMPARE(instrument.connections(), 1);
}

void TestVisaPADevice::readRingOverflowAsksToTryAgain()
{
    FakeInstrument instrument("ZUB,Arvex,1,1\n");
    VisaPADevice transport;
    QSignalSpy tryAgain(&transport, &PADevice::tryAgain);
    QVERIFY(transport.connectTo(instrument.resource()));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^RingBuffer has not enough space"));
    // 7 << 20 is 7,340,032 bytes, more than the ring can hold when nobody empties it.
    instrument.send(QByteArray(7 << 20, 'd'));
    QElapsedTimer clock;
    clock.start();
    // Each round starts one read and waits for new data or the overflow. Nothing is taken out of
    // the device, so the bytes pile up until a read no longer fits.
    while (tryAgain.isEmpty() && clock.elapsed() < 10000) {
        // A new spy for each round, so that a readyRead from an earlier round does not count.
        QSignalSpy ready(transport.ioDevice(), &QIODevice::readyRead);
        QVERIFY(transport.readAsync(24));
        QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() || !tryAgain.isEmpty(), 5000);
    }
    QCOMPARE(tryAgain.count(), 1);
}

TESMOND_TEST_MAIN(TestVisaPADevice)
#include "tst_visapadevice.moc"
