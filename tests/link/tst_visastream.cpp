/*
 * Lets DataUpdater run the stream over a VISA link to the simulator and judges it by its signals.
 * The order is the same throughout: the simulator listens, the transport connects, the analyzer is
 * given the model, the updater is given the analyzer, and start() sets the polling going. The
 * updater is stopped before the link is closed. The analyzer is a single shared instance, so each
 * test sets its model again.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "link/dataupdater.h"
#include "link/visapadevice.h"
#include "logcapture.h"
#include "simulator/instrumentsimulator.h"

#include <QSignalSpy>

// The stream engine driving a VISA link: the simulator behind the layer's
// built-in SOCKET backend, from identification to close.
class TestVisaStream : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void streamThroughTheEngine_data();
    void streamThroughTheEngine();
    void unknownModelStreamsWithoutADeviceObject();
    void lostConnectionWhileStreaming();

private:
    // Needs a simulator that is already listening, because the port is part of the name.
    static QString resourceOf(const InstrumentSimulator& sim)
    {
        return QStringLiteral("TCPIP0::%1::%2::SOCKET").arg(sim.address().toString()).arg(sim.port());
    }
};

void TestVisaStream::initTestCase()
{
    qputenv("TESMOND_VISA_LIBRARY", "builtin");
    // Done once, before the first analyzer or updater is used.
    TestEnv::clearSettings();
}

void TestVisaStream::streamThroughTheEngine_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<bool>("bundles");
    QTest::addColumn<int>("fault");
    // -1 stands for no fault. The other rows store the enum value as an int, and the test converts
    // it back.
    QTest::newRow("single card") << "ZUB Arvex" << false << false << -1;
    QTest::newRow("three cards, compressed bundles") << "ZUB Forlin" << true << true << -1;
    QTest::newRow("replies in small pieces")
        << "ZUB Corvane" << false << false << int(InstrumentSimulator::Fault::SplitWrites);
    QTest::newRow("two packets in one read")
        << "ZUB Bristan" << false << false << int(InstrumentSimulator::Fault::TwoPackets);
    // The engine throws away the rest of the read and asks again.
    QTest::newRow("invalid headers recovered")
        << "ZUB Dulmeth" << false << false << int(InstrumentSimulator::Fault::BadMagic);
}

void TestVisaStream::streamThroughTheEngine()
{
    QFETCH(QString, model);
    QFETCH(bool, compressed);
    QFETCH(bool, bundles);
    QFETCH(int, fault);

    InstrumentSimulator sim;
    sim.setModel(model);
    sim.setCompression(compressed);
    sim.setBundleMode(bundles);
    QVERIFY(sim.listen());

    VisaPADevice transport;
    QSignalSpy disconnected(&transport, &PADevice::disconnected);
    QSignalSpy errors(&transport, &PADevice::error);
    QVERIFY(transport.connectTo(resourceOf(sim)));
    QTRY_VERIFY(sim.isRemote());

    PowerAnalyzer* analyzer = PowerAnalyzer::instance();
    // The previous row used the same analyzer, so the model has to be replaced before the updater
    // starts.
    analyzer->setModel(transport.model());
    DataUpdater updater;
    updater.setPowerAnalyzer(analyzer);
    // The spies are set up before start() so that they count from the first signal.
    QSignalSpy settings(&updater, &DataUpdater::settingsUpdated);
    QSignalSpy data(&updater, &DataUpdater::dataUpdated);
    QSignalSpy timeout(&updater, &DataUpdater::timeout);
    if (fault >= 0)
        sim.injectFault(InstrumentSimulator::Fault(fault), 4);
    updater.start(&transport);

    QTRY_VERIFY_WITH_TIMEOUT(settings.count() >= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(data.count() >= 4, 15000);
    // The signal carries a running number that starts at 1: after four signals the last one says
    // 4. A skipped or repeated number would break the match.
    QCOMPARE(data.last().at(0).toUInt(), uint(data.count()));
    // Even when a fault makes the engine ask again, the stream must not be started a second time.
    QCOMPARE(sim.commandCount("START:SYNC:DATA"), 1);
    // Faults have to be absorbed without a timeout or a transport error reaching the application.
    QCOMPARE(timeout.count(), 0);
    QCOMPARE(errors.count(), 0);

    // Stops the engine first, so that it does not go on polling a link that is closing.
    updater.stop();
    transport.closeLink();
    // A read may still be pending at this point, and the close waits behind it, so the signal is
    // polled for.
    QTRY_COMPARE(disconnected.count(), 1);
    QTRY_VERIFY(!sim.isRemote());
    QTRY_VERIFY(!sim.isClientConnected());
}

void TestVisaStream::unknownModelStreamsWithoutADeviceObject()
{
    // The VISA transport accepts any identification with a comma; an unknown
    // model leaves the analyzer without a device object, and the stream must
    // still run.
    InstrumentSimulator sim;
    sim.setModel("ZUB Arvex");
    // Replaces the identification only; the simulator keeps the model set above for its stream.
    sim.setIdentityReply("ACME,Widget 9,SN1,1.0\n");
    QVERIFY(sim.listen());
    VisaPADevice transport;
    QVERIFY(transport.connectTo(resourceOf(sim)));
    QCOMPARE(transport.model(), QString("Widget 9"));

    PowerAnalyzer* analyzer = PowerAnalyzer::instance();
    analyzer->setModel(transport.model());
    // Confirms the condition this test is about before the stream starts.
    QVERIFY(analyzer->device().isNull());
    DataUpdater updater;
    updater.setPowerAnalyzer(analyzer);
    QSignalSpy data(&updater, &DataUpdater::dataUpdated);
    updater.start(&transport);
    QTRY_VERIFY_WITH_TIMEOUT(data.count() >= 2, 15000);
    updater.stop();
    transport.closeLink();
}

void TestVisaStream::lostConnectionWhileStreaming()
{
    InstrumentSimulator sim;
    sim.setModel("ZUB Essavar");
    QVERIFY(sim.listen());
    VisaPADevice transport;
    QSignalSpy errors(&transport, &PADevice::error);
    QSignalSpy disconnected(&transport, &PADevice::disconnected);
    QVERIFY(transport.connectTo(resourceOf(sim)));
    PowerAnalyzer* analyzer = PowerAnalyzer::instance();
    analyzer->setModel(transport.model());
    DataUpdater updater;
    updater.setPowerAnalyzer(analyzer);
    QSignalSpy data(&updater, &DataUpdater::dataUpdated);
    updater.start(&transport);
    // Waits for one frame, so that the connection is lost in the middle of a running stream.
    QTRY_VERIFY_WITH_TIMEOUT(data.count() >= 1, 15000);

    LogCapture log; // the layer's event thread logs the loss
    sim.closeConnection();
    // At least one error is required and the first one is examined; the log line, in contrast,
    // must appear exactly once.
    QTRY_VERIFY_WITH_TIMEOUT(errors.count() >= 1, 10000);
    QCOMPARE(log.count("VISA device connection lost!!"), 1);
    QCOMPARE(errors.first().at(0).toString(), QString("Connection Error"));
    // What the application does on a transport error: stop and close.
    updater.stop();
    transport.closeLink();
    // The lost link still has to end in a single disconnected, with the device closed.
    QTRY_COMPARE(disconnected.count(), 1);
    QVERIFY(!transport.ioDevice()->isOpen());
}

TESMOND_TEST_MAIN(TestVisaStream)
#include "tst_visastream.moc"
