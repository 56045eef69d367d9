/*
 * Plays complete sessions against the simulator: identification, remote mode, stream start, the
 * settings, three data polls and the close. query() writes one command and calls gather() for the
 * fixed-size header, then again for the payload whose length the header gives, and inflates it if
 * needed. Both work on the transport's own buffer, so each reply has to be consumed whole before
 * the next command, or its remains would be taken for the next header.
 */
#include "support/testenv.h"

#include "link/packetheader.h"
#include "link/visapadevice.h"
#include "simulator/instrumentsimulator.h"

#include <QElapsedTimer>
#include <QSignalSpy>

// Whole sessions with the instrument simulator, through the VISA transport
// and the layer's built-in SOCKET backend.
class TestVisaSession : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fullSession_data();
    void fullSession();

private:
    // Sends a query and gathers its reply packet the way the stream engine
    // does: take what is there, ask for more when it is not whole.
    bool query(VisaPADevice& transport, const QByteArray& command, PacketHeader* header, QByteArray* payload);
    bool gather(VisaPADevice& transport, int size, QByteArray* bytes);
};

void TestVisaSession::initTestCase()
{
    qputenv("TESMOND_VISA_LIBRARY", "builtin");
}

// Appends to bytes until it holds size bytes, and fails after 5 s or when a read brings nothing.
// Buffered data is used up before a new read is started. It takes only what is missing, so payload
// bytes that arrived together with the header stay in the device for the next call.
bool TestVisaSession::gather(VisaPADevice& transport, int size, QByteArray* bytes)
{
    QIODevice* device = transport.ioDevice();
    QElapsedTimer clock;
    clock.start();
    while (bytes->size() < size && clock.elapsed() < 5000) {
        if (device->bytesAvailable() > 0) {
            *bytes += device->read(size - bytes->size());
            continue;
        }
        // Created before the read is started, so that a quick readyRead is not missed.
        QSignalSpy ready(device, &QIODevice::readyRead);
        if (!transport.readAsync(size - bytes->size()) || !ready.wait(3000))
            return false;
    }
    return bytes->size() == size;
}

bool TestVisaSession::query(VisaPADevice& transport, const QByteArray& command, PacketHeader* header,
                            QByteArray* payload)
{
    // Only a negative result means failure; the value is not a byte count, as the write in
    // fullSession() shows.
    if (transport.scpiDevice()->write(command) < 0)
        return false;
    QByteArray headerBytes;
    if (!gather(transport, PacketHeader::kSize, &headerBytes))
        return false;
    *header = PacketHeader::fromBytes(headerBytes.constData());
    // gather() appends and callers reuse the same array, so old bytes would otherwise count
    // towards the new payload.
    payload->clear();
    // A valid header without a payload is a complete reply; an invalid one makes the query fail.
    if (!header->isValid() || !header->hasPayload())
        return header->isValid();
    if (!gather(transport, int(header->length), payload))
        return false;
    if (header->isCompressed()) {
        // Sized for the largest payload allowed, because the inflated length is known only
        // afterwards; the array is then cut to that length.
        QByteArray inflated(PacketFormat::kMaxPayload, '\0');
        quint32 length = 0;
        if (!PacketFormat::inflate(payload->constData(), quint32(payload->size()), inflated.data(),
                                   quint32(inflated.size()), &length))
            return false;
        *payload = inflated.left(int(length));
    }
    return transport.flush();
}

void TestVisaSession::fullSession_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<bool>("splitWrites");
    QTest::newRow("single card, plain") << "ZUB Arvex" << false << false;
    QTest::newRow("three cards, compressed") << "ZUB Forlin" << true << false;
    QTest::newRow("reply in small pieces") << "ZUB Corvane" << false << true;
}

void TestVisaSession::fullSession()
{
    QFETCH(QString, model);
    QFETCH(bool, compressed);
    QFETCH(bool, splitWrites);

    InstrumentSimulator sim;
    sim.setModel(model);
    sim.setCompression(compressed);
    // With bundles off, a data payload can be compared with the size of a single frame.
    sim.setBundleMode(false);
    QVERIFY(sim.listen());
    // Built after listen(), when the simulator's port is known.
    const QString resource =
        QStringLiteral("TCPIP0::%1::%2::SOCKET").arg(sim.address().toString()).arg(sim.port());

    VisaPADevice transport;
    QSignalSpy connected(&transport, &PADevice::connected);
    QSignalSpy disconnected(&transport, &PADevice::disconnected);
    QSignalSpy errors(&transport, &PADevice::error);
    QVERIFY(transport.isValidAddress(resource));

    // Identification and remote mode.
    QVERIFY(transport.connectTo(resource));
    QCOMPARE(connected.count(), 1);
    QCOMPARE(transport.model().trimmed(), model);
    // connectTo() may return before the simulator has handled the remote command, so the state is
    // polled.
    QTRY_VERIFY(sim.isRemote());
    transport.setRetryCount(5);

    // Streaming: the settings first, then polls.
    QCOMPARE(transport.scpiDevice()->write("START:SYNC:DATA\n"), qint64(1));
    QTRY_VERIFY(sim.isStreaming());
    PacketHeader header;
    QByteArray payload;
    QVERIFY(query(transport, "SYNC:SETTINGS?\n", &header, &payload));
    QCOMPARE(header.type, qint32(PacketFormat::SettingsText));
    QCOMPARE(header.isCompressed(), compressed);
    // query() has already inflated the payload, so one comparison serves the plain and the
    // compressed rows.
    QCOMPARE(payload, sim.settingsText());

    // Switched on after the settings have been read, so only the polls meet replies in pieces.
    if (splitWrites)
        sim.injectFault(InstrumentSimulator::Fault::SplitWrites, 3);
    int frames = 0;
    for (int poll = 0; poll < 3; ++poll) {
        QVERIFY(query(transport, "SYNC:ALL?\n", &header, &payload));
        // A poll may be answered with another valid packet type; the check after the loop requires
        // at least one data frame in three polls.
        if (header.type == PacketFormat::Data) {
            QCOMPARE(payload.size(), sim.dataFrame().size());
            ++frames;
        }
        // Nothing is left over between replies.
        QCOMPARE(transport.ioDevice()->bytesAvailable(), qint64(0));
    }
    QVERIFY(frames > 0);
    QCOMPARE(errors.count(), 0);

    // Close: remote mode released, then disconnected once.
    transport.closeLink();
    // No read is pending, so the close is complete when closeLink() returns.
    QCOMPARE(disconnected.count(), 1);
    QTRY_VERIFY(!sim.isRemote());
    // Exactly one of each: closing must not release remote mode twice.
    QCOMPARE(sim.commandCount("COMM:REM 1"), 1);
    QCOMPARE(sim.commandCount("COMM:REM 0"), 1);
    QTRY_VERIFY(!sim.isClientConnected());
}

TESMOND_TEST_MAIN(TestVisaSession)
#include "tst_visasession.moc"
