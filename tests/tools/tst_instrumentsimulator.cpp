/*
 * Qt Test cases that drive an InstrumentSimulator over a local TCP socket and check both the bytes
 * it answers with and the state it exposes. init() builds a new simulator and a connected Client
 * for each test row and cleanup() drops them, so settings made in one row do not reach the next.
 * Commands go out as text, Client::packet() reads a header and the payload it announces, and u32,
 * i32, f32, walk and parseIni take the payload apart. In single-packet mode a new stream answers
 * polls with configuration, then status, then data frames, so many tests use up the first polls
 * before the one they check. Replies share one socket, so a test must read each expected reply
 * whole before it asks for the next.
 */
#include "support/testenv.h"

#include "simulator/instrumentsimulator.h"
#include "simulator/simcorpus.h"

#include <QDir>
#include <QSet>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <zlib.h>

// The simulator is what the program's link tests trust, so it is checked
// here with a reader of its own: every offset below is typed in from the
// wire format, not taken from the simulator's table.

namespace {

// Reads four little-endian bytes at any offset, aligned or not, on a host of either byte order.
// There is no bounds check: the caller must know that off + 4 is within b, which is why the tests
// compare payload sizes or test the remaining length first.
quint32 u32(const QByteArray& b, int off)
{
    return qFromLittleEndian<quint32>(b.constData() + off);
}
qint32 i32(const QByteArray& b, int off)
{
    return qFromLittleEndian<qint32>(b.constData() + off);
}
// Goes through u32 so that the byte order is put right before the bits are taken as a float. The
// copy with memcpy keeps clear of the aliasing rules that a pointer cast would break.
float f32(const QByteArray& b, int off)
{
    const quint32 bits = u32(b, off);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// One reply as read from the socket. Both wire and payload are kept because the length in the
// header counts the bytes sent, while the field offsets apply to the inflated data; without
// compression the two are equal.
struct Packet
{
    QByteArray header;
    // Stays at -99 when no whole header came in time. No packet checked here has that type, so a
    // comparison with an expected type fails, and loops of the form "until type 0" can start from
    // a default Packet.
    int type = -99;
    quint32 compression = 0;
    quint32 length = 0;
    QByteArray wire;    // payload as sent
    QByteArray payload; // inflated when compressed
};

// A blocking client; the simulator runs in its own thread, so waiting here
// does not starve it.
class Client
{
public:
    // Blocks until connected or for three seconds at most; the outcome is left in ok, which the
    // caller has to check.
    explicit Client(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        ok = socket.waitForConnected(3000);
        // Low delay keeps the system from holding back small writes to join them, which matters
        // for the tests that send a command in fragments.
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.waitForBytesWritten(1000);
    }
    // Exactly n bytes, or what arrived before the time ran out.
    QByteArray read(qint64 n, int timeoutMs = 3000)
    {
        // The result may be shorter than n, so callers compare its size with what they asked for.
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < n && t.elapsed() < timeoutMs) {
            // Bytes already buffered are taken without waiting, since waitForReadyRead reports
            // only new arrivals and would sit out its time on data that is already there. The wait
            // is cut into slices of 50 ms so that the overall limit is looked at again between
            // them.
            if (!socket.bytesAvailable() && !socket.waitForReadyRead(50))
                continue;
            // Counts passes that found data, not calls of read(); the split-writes test uses it to
            // tell a trickled reply from one that came at once.
            ++reads;
            // Takes no more than is still missing. Bytes of a following packet stay in the socket
            // for the next call, which is what lets packet() be called twice in a row on two
            // packets sent together.
            out += socket.read(n - out.size());
        }
        return out;
    }
    // For the answers that have no packet header. The line feed is kept in the result; when time
    // runs out the result is whatever part of a line has arrived, possibly nothing.
    QByteArray line(int timeoutMs = 3000)
    {
        QElapsedTimer t;
        t.start();
        while (!socket.canReadLine() && t.elapsed() < timeoutMs)
            socket.waitForReadyRead(50);
        return socket.readLine();
    }
    // Reads the 24-byte header, then as many bytes as its length field says. The fields used are
    // the signed type at 8, the compression flag at 12 and the length at 20; the magic at 0 is not
    // checked here but left in header for the tests to compare.
    Packet packet()
    {
        Packet p;
        p.header = read(24);
        // With a short header the fields at 8, 12 and 20 may lie beyond the data, so they are not
        // read and the type stays -99.
        if (p.header.size() != 24)
            return p;
        p.type = i32(p.header, 8);
        p.compression = u32(p.header, 12);
        p.length = u32(p.header, 20);
        // These three types are a header alone. Going on to read a payload for them could only
        // wait out the time limit or take bytes that belong to the next reply.
        if (p.type == -1 || p.type == 4 || p.type == 5)
            return p;
        // No upper limit is put on the length, because one fault sends more than 512000 bytes on
        // purpose and the test wants to see them all. If time runs out, wire is shorter than
        // length, which tests detect by comparing the two.
        p.wire = read(p.length);
        p.payload = p.wire;
        if (p.compression == 1) {
            // The buffer is 1048576 bytes, about twice the 512000 that a normal payload may reach,
            // so the oversized-inflate fault still fits and its real size can be seen. Data
            // inflating to more than the buffer makes uncompress fail and ends up as an empty
            // payload, the same as corrupt data.
            QByteArray out(1 << 20, '\0');
            uLongf size = uLongf(out.size());
            if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                           reinterpret_cast<const Bytef*>(p.wire.constData()), uLong(p.wire.size())) == Z_OK)
                p.payload = out.left(int(size));
            else
                p.payload.clear();
        }
        return p;
    }
    Packet query(const QByteArray& command)
    {
        send(command);
        return packet();
    }
    // True if nothing is waiting to be read after at most ms milliseconds. The wait ends early
    // when data arrives, and bytes left over from an earlier reply also count as noise, so it
    // shows too that the last packet was read to its end.
    bool silentFor(int ms)
    {
        socket.waitForReadyRead(ms);
        return socket.bytesAvailable() == 0;
    }

    QTcpSocket socket;
    bool ok = false;
    int reads = 0;
};

// Bundle records as (type, length) pairs, walked the way the wire format
// describes; the last entry is (type, length) of a record that did not fit.
QList<QPair<quint32, quint32>> walk(const QByteArray& bundle, bool* truncated)
{
    // Each record is an 8-byte head, type then size, followed by size bytes. A bundle with a
    // 24-byte status record alone is 32 bytes long: the head moves off to 8, the data to 32, and
    // the loop ends.
    QList<QPair<quint32, quint32>> out;
    *truncated = false;
    quint32 off = 0;
    const quint32 len = quint32(bundle.size());
    // off never passes len, so this unsigned subtraction cannot wrap. Fewer than 8 bytes left over
    // end the walk without setting truncated, so a test that cares about them has to compare the
    // payload size as well.
    while (len - off >= 8) {
        const quint32 type = u32(bundle, int(off)), size = u32(bundle, int(off) + 4);
        off += 8;
        // The size is compared with what is left rather than added to off first, because a huge
        // size could overflow the sum and look as if it fitted.
        if (size > len - off) {
            *truncated = true;
            out.append({type, size});
            break;
        }
        out.append({type, size});
        off += size;
    }
    return out;
}

// The caller owns the returned QSettings. It reads from the file by name, so the file must live at
// least as long: callers declare the file before the pointer, which destroys them in the right
// order.
QSettings* parseIni(const QByteArray& text, QTemporaryFile& file)
{
    file.open();
    file.write(text);
    // QSettings opens the file on its own, so text still in this object's write buffer would be
    // missing from what it parses.
    file.flush();
    return new QSettings(file.fileName(), QSettings::IniFormat);
}

} // namespace

// Lets a Fault value be stored in a QVariant, which the test data table needs for its column and
// for QFETCH.
Q_DECLARE_METATYPE(InstrumentSimulator::Fault)

class TestInstrumentSimulator : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<InstrumentSimulator> sim;
    std::unique_ptr<Client> client;

    // The identification is read before anything else is sent, because an unread text line would
    // stand in front of the first packet and be taken for its header. START:SYNC:DATA begins a
    // stream, so the next poll is the first of that stream.
    void startStream()
    {
        client->send("*IDN?\n");
        QVERIFY(client->line().startsWith("ZUB,"));
        client->send("COMM:REM 1\nSTART:SYNC:DATA\n");
    }

private slots:
    void init()
    {
        sim.reset(new InstrumentSimulator);
        // Port 0 asks for any free port, so test runs side by side do not collide; the port really
        // used is read back for the client.
        QVERIFY(sim->listen(QHostAddress::LocalHost, 0));
        QVERIFY(sim->port() != 0);
        client.reset(new Client(sim->port()));
        QVERIFY(client->ok);
    }
    void cleanup()
    {
        // The client goes first, so its socket closes while the simulator is still there to see
        // it.
        client.reset();
        sim.reset();
    }

    void identificationNamesTheModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("elements");
        QTest::newRow("three-card") << "ZUB Forlin" << 3;
        QTest::newRow("single-card") << "ZUB Arvex" << 1;
        QTest::newRow("suffix kept") << "ZUB Dulmeth-7" << 3;
    }
    void identificationNamesTheModel()
    {
        QFETCH(QString, model);
        QFETCH(int, elements);
        sim->setModel(model);
        client->send("*IDN?\n");
        const QList<QByteArray> fields = client->line().split(',');
        QVERIFY(fields.size() >= 3);
        QCOMPARE(QString::fromLatin1(fields.at(1)), model);
        QVERIFY(fields.last().endsWith('\n'));
        QCOMPARE(sim->elementCount(), elements);
        client->send("SYNC:CONF?\n");
        const Packet p = client->packet();
        QCOMPARE(p.type, 1);
        // One bit is set for each element present: three elements give (1 << 3) - 1 = 7, one gives
        // 1.
        QCOMPARE(u32(p.payload, 0), (1u << elements) - 1);
    }

    // A command ends at a line feed or a semicolon, and the ending character is kept as part of
    // it. The writes ":INP:MO", "DE DC", "\nHOLD", " OFF\n" must therefore give two commands,
    // ":INP:MODE DC\n" and "HOLD OFF\n", wherever the writes were cut.
    void commandsRecordedByteForByte_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("one per write") << QList<QByteArray>{"COMM:REM 1\n", "START:SYNC:DATA\n"}
                                       << QList<QByteArray>{"COMM:REM 1\n", "START:SYNC:DATA\n"};
        QTest::newRow("blank before line feed")
            << QList<QByteArray>{"DISPlay:MODE 1 \n"} << QList<QByteArray>{"DISPlay:MODE 1 \n"};
        QTest::newRow("semicolon, no line feed")
            << QList<QByteArray>{":DISPlay:NUMeric:CUSTom:PAGE 2;HOLD ON\n"}
            << QList<QByteArray>{":DISPlay:NUMeric:CUSTom:PAGE 2;", "HOLD ON\n"};
        QTest::newRow("split across writes") << QList<QByteArray>{":INP:MO", "DE DC", "\nHOLD", " OFF\n"}
                                             << QList<QByteArray>{":INP:MODE DC\n", "HOLD OFF\n"};
        QTest::newRow("unfinished command not counted")
            << QList<QByteArray>{"*TRG\n", "COMM:REM"} << QList<QByteArray>{"*TRG\n"};
    }
    void commandsRecordedByteForByte()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(QList<QByteArray>, expected);
        QSignalSpy spy(sim.get(), &InstrumentSimulator::commandReceived);
        QByteArray all;
        for (const QByteArray& w : writes) {
            client->send(w);
            all += w;
            // The pause gives each piece time to arrive on its own; without it several writes
            // could be read as one and the joining of fragments would not be exercised.
            QTest::qWait(20);
        }
        // receivedBytes() holds every byte, also those of an unfinished command. In the last row
        // "COMM:REM" shows up here but neither in commands() nor as a signal. The retrying
        // comparison is needed because the simulator works in another thread.
        QTRY_COMPARE(sim->receivedBytes(), all);
        QTRY_COMPARE(spy.count(), expected.size());
        QCOMPARE(sim->commands(), expected);
        for (int k = 0; k < expected.size(); ++k)
            QCOMPARE(spy.at(k).at(0).toByteArray(), expected.at(k));
    }

    void remoteAndStreamingFollowCommands()
    {
        QVERIFY(!sim->isRemote());
        client->send("COMM:REM 1\nSTART:SYNC:DATA\n");
        // One write may still reach the simulator in two reads.
        QTRY_VERIFY(sim->isRemote());
        QTRY_VERIFY(sim->isStreaming());
        client->send("COMM:REM 0\n");
        QTRY_VERIFY(!sim->isRemote());
        QCOMPARE(sim->commandCount("COMM:REM 0"), 1);
    }

    // Every row must give the same 24-byte header form; only type, compression flag and payload
    // vary. The payload size is checked after inflating, so the plain and zlib rows of one query
    // expect the same number.
    void packetHeaders_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<bool>("bundle");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("payloadSize"); // -1: any
        QTest::newRow("settings") << QByteArray("SYNC:SETTINGS?\n") << false << false << 2 << -1;
        QTest::newRow("settings zlib") << QByteArray("SYNC:SETTINGS?\n") << true << false << 2 << -1;
        QTest::newRow("configuration") << QByteArray("SYNC:CONF?\n") << false << false << 1 << 8220;
        QTest::newRow("configuration zlib") << QByteArray("SYNC:CONF?\n") << true << false << 1 << 8220;
        QTest::newRow("poll bundle") << QByteArray("SYNC:ALL?\n") << false << true << 10 << -1;
        QTest::newRow("poll bundle zlib") << QByteArray("SYNC:ALL?\n") << true << true << 10 << -1;
    }
    void packetHeaders()
    {
        QFETCH(QByteArray, query);
        QFETCH(bool, compress);
        QFETCH(bool, bundle);
        QFETCH(int, type);
        QFETCH(int, payloadSize);
        sim->setCompression(compress);
        sim->setBundleMode(bundle);
        startStream();
        const Packet p = client->query(query);
        QCOMPARE(p.header.size(), 24);
        // The magic 0x4B4F574C goes out as its little-endian bytes.
        QCOMPARE(p.header.left(4), QByteArray("\x4C\x57\x4F\x4B", 4));
        QCOMPARE(p.type, type);
        QCOMPARE(p.compression, compress ? 1u : 0u);
        QCOMPARE(quint32(p.wire.size()), p.length);
        QVERIFY(!p.payload.isEmpty());
        if (compress)
            QVERIFY(p.wire.size() < p.payload.size());
        if (payloadSize >= 0)
            QCOMPARE(p.payload.size(), payloadSize);
        QVERIFY(p.payload.size() <= 512000);
        // Nothing follows the packet.
        QVERIFY(client->silentFor(50));
    }

    // Fixes the order that later tests count on: in a new stream the first poll brings the
    // configuration, the second the status, and frames follow as long as nothing changes. The
    // expected types are 1, 3, 0, 0.
    void singlePacketPollsSendConfigurationStatusThenFrames()
    {
        startStream();
        QList<int> types;
        for (int k = 0; k < 4; ++k) {
            const Packet p = client->query("SYNC:ALL?\n");
            types << p.type;
            if (p.type == 0)
                QCOMPARE(p.payload.size(), 128548);
            if (p.type == 3)
                QCOMPARE(p.payload.size(), 24);
        }
        QCOMPARE(types, (QList<int>{1, 3, 0, 0}));
    }

    // Records come in the order given to setBundleRecords, repeats included. With five 8-byte
    // heads the payload is 40 + 8220 + 257096 + 24 + 12 = 265392 bytes.
    void bundleRecordsInTheOrderAsked()
    {
        sim->setBundleMode(true);
        sim->setBundleRecords({1, 0, 0, 3, 7});
        startStream();
        const Packet p = client->query("SYNC:ALL?\n");
        QCOMPARE(p.type, 10);
        bool truncated = true;
        const auto records = walk(p.payload, &truncated);
        QVERIFY(!truncated);
        const QList<QPair<quint32, quint32>> expected{{1, 8220}, {0, 128548}, {0, 128548}, {3, 24}, {7, 12}};
        QCOMPARE(records, expected);
        QCOMPARE(p.payload.size(), 5 * 8 + 8220 + 2 * 128548 + 24 + 12);
    }

    // Frame first: only the first bundle of each stream puts its data frame
    // in front of the configuration block and the status record.
    void frameFirstLeadsOnlyTheFirstBundleOfAStream()
    {
        sim->setBundleMode(true);
        sim->setFrameFirst(true);
        auto recordTypes = [this] {
            const Packet p = client->query("SYNC:ALL?\n");
            bool truncated = true;
            QList<quint32> types;
            for (const auto& r : walk(p.payload, &truncated))
                types << r.first;
            // A wrong packet type or a cut bundle is turned into an empty list, which matches no
            // expectation. The QVERIFY and QCOMPARE macros return without a value, so they cannot
            // be used in a lambda that returns one.
            return p.type == 10 && !truncated ? types : QList<quint32>{};
        };
        startStream();
        QCOMPARE(recordTypes(), (QList<quint32>{0, 1, 3}));
        QCOMPARE(recordTypes(), (QList<quint32>{0, 3}));
        // Starting again without a new connection counts as a new stream: the configuration
        // record, missing from the second bundle, is back in the next one.
        client->send("START:SYNC:DATA\n");
        QCOMPARE(recordTypes(), (QList<quint32>{0, 1, 3}));
        sim->setFrameFirst(false);
        client->send("START:SYNC:DATA\n");
        QCOMPARE(recordTypes(), (QList<quint32>{1, 0, 3}));
    }

    // Configuration with every answer: each poll, in single-packet mode too,
    // gets a bundle holding the configuration block, the data frame and the
    // status record, in an order that turns from one poll to the next.
    void configurationWithEveryAnswer()
    {
        sim->setConfigAlways(true);
        startStream();
        QSet<QList<quint32>> orders;
        for (int k = 0; k < 6; ++k) {
            const Packet p = client->query("SYNC:ALL?\n");
            QCOMPARE(p.type, 10);
            bool truncated = true;
            QList<quint32> types;
            for (const auto& r : walk(p.payload, &truncated))
                types << r.first;
            QVERIFY(!truncated);
            // The records are sorted on a copy to check that all three are there whatever their
            // order, while the order as sent goes into the set.
            QList<quint32> sorted = types;
            std::sort(sorted.begin(), sorted.end());
            QCOMPARE(sorted, (QList<quint32>{0, 1, 3}));
            orders.insert(types);
        }
        // Six polls must show exactly three different orders of the same three records, so the
        // order both changes and comes round again.
        QCOMPARE(orders.size(), 3);
        sim->setConfigAlways(false);
        // Bundle mode was not switched on, so bundles have to stop together with the setting.
        QVERIFY(client->query("SYNC:ALL?\n").type != 10);
    }

    void frameValuesAtTheirOffsets()
    {
        startStream();
        Packet p;
        // The first two polls bring configuration and status, so the frame is looked for over a
        // few polls instead of at a fixed one. The limit of five keeps a stream without frames
        // from looping for ever.
        for (int k = 0; k < 5 && p.type != 0; ++k)
            p = client->query("SYNC:ALL?\n");
        QCOMPARE(p.type, 0);
        const QByteArray& f = p.payload;
        for (int e = 0; e < 3; ++e) {
            // Elements follow each other every 38120 bytes, each with wave data first and its
            // measurement record 24064 bytes in. Element index 1 starts at 38120 and its record at
            // 62184.
            const int block = 38120 * e, rec = block + 24064;
            QVERIFY2(std::abs(f32(f, rec + 0) - 230.f) < 5.f, "Urms");
            QVERIFY2(f32(f, rec + 48) > 2.f && f32(f, rec + 48) < 4.f, "Irms");
            QVERIFY2(std::abs(f32(f, rec + 32) - 50.f) < 0.1f, "FreqU");
            QVERIFY2(std::abs(f32(f, rec + 80) - 50.f) < 0.1f, "FreqI");
            QVERIFY2(f32(f, rec + 24) > 300.f && f32(f, rec + 28) < -300.f, "voltage peaks");
            // The power factor is checked against P / S from the same frame, not against a fixed
            // number, so the three values have to agree with each other and not just lie in range.
            const float P = f32(f, rec + 96), S = f32(f, rec + 104), lambda = f32(f, rec + 112);
            QVERIFY2(P > 400.f && P < S, "P below S");
            QVERIFY2(std::abs(lambda - P / S) < 1e-3f, "power factor");
            QCOMPARE(i32(f, rec + 284), 52);
            // Fundamental row carries the bulk of the current, the fifth a little.
            const float i1 = f32(f, rec + 368 + 132 + 24), i5 = f32(f, rec + 368 + 5 * 132 + 24);
            // The row of harmonic n starts 368 + 132 * n bytes into the record and its current
            // lies 24 bytes further. For element index 1 and n = 5 that is 62184 + 368 + 660 + 24
            // = 63236, the offset typed in whole after the loop.
            QVERIFY(i1 > 2.f && i5 > 0.f && i5 < 0.2f * i1);
            // Wave header and the first voltage stroke.
            const qint32 screen = i32(f, block + 20), valid = i32(f, block + 28);
            QVERIFY(i32(f, block + 4) != 0);
            // The valid points may be fewer than the screen width but not more, and there must be
            // at least one.
            QVERIFY(valid > 0 && valid <= screen && screen <= 1500);
            QVERIFY(f32(f, block + 64) <= f32(f, block + 68));
            QVERIFY(std::abs(f32(f, block + 64)) < 400.f);
            // Vector record 0 (the voltage) ends inside the grid.
            const int va = rec + 13824;
            const float x = f32(f, va + 112 + 8), y = f32(f, va + 112 + 12);
            QVERIFY(std::hypot(x, y) > 0.3f && std::hypot(x, y) < 1.1f);
        }
        // Harmonic 5 of I(*) of element index 1 at its documented offset.
        QVERIFY(f32(f, 63236) > 0.f && f32(f, 63236) < 1.f);
        // Sigma record: total power is the sum of the elements'.
        const float sum = f32(f, 24064 + 96) + f32(f, 38120 + 24064 + 96) + f32(f, 76240 + 24064 + 96);
        // The record at 114360, which is 3 * 38120, follows the three element blocks and uses the
        // same field offsets. The tolerance of 1 allows for rounding in the float sums.
        QVERIFY(std::abs(f32(f, 114360 + 96) - sum) < 1.f);
        // Trailer: range indexes, update counter.
        QCOMPARE(u32(f, 128472) & 0xFF, 5u); // 300 V
        // Only the low byte holds the index compared here, so the other three bytes are masked
        // off.
        QCOMPARE(u32(f, 128504) & 0xFF, 4u); // 5 A
        // Frames polled one after the other must differ by exactly one in this counter;
        // holdFreezesTheFrame relies on the same word staying put.
        const quint32 counter = u32(f, 128540);
        const Packet next = client->query("SYNC:ALL?\n");
        QCOMPARE(next.type, 0);
        QCOMPARE(u32(next.payload, 128540), counter + 1);
    }

    // Takes a frame straight from the simulator, without the socket. With harmonics off the word
    // at 284 drops from 52 to 0 and the harmonic rows are zero, while the overall current must
    // still be there.
    void noHarmonicsLeavesTheRowsEmpty()
    {
        sim->setHarmonics(false);
        const QByteArray f = sim->dataFrame();
        QCOMPARE(i32(f, 24064 + 284), 0);
        QCOMPARE(f32(f, 24064 + 368 + 132 + 24), 0.f);
        QVERIFY(f32(f, 24064 + 48) > 2.f);
        QVERIFY(!sim->settingsText().contains("HA=1"));
    }

    void configurationAndStatusFields()
    {
        sim->setWiring(3);
        const QByteArray c = sim->configBlock();
        QCOMPARE(c.size(), 8220);
        QCOMPARE(u32(c, 0), 7u);
        // Each element has a block of 1024 bytes after the first 28, with the wiring code at 888
        // in it; for element index 2 that is 28 + 2048 + 888 = 2964. One setWiring call must reach
        // all three.
        for (int e = 0; e < 3; ++e)
            QCOMPARE(i32(c, 28 + 1024 * e + 888), 3);
        QCOMPARE(f32(c, 28 + 540), 1.f);

        startStream();
        // The first configuration and status have to be out of the way. Otherwise the poll below
        // could be answered by one of them, and it would not show that a change of state brings a
        // new status packet ahead of the next frame.
        client->query("SYNC:ALL?\n"); // configuration
        client->query("SYNC:ALL?\n"); // status
        sim->setHold(true);
        sim->setIntegrationStatus(0);
        sim->setStoreStatus(1);
        sim->setStoreCount(42);
        sim->setStoreException(2);
        sim->setOperationFlag(1);
        const Packet p = client->query("SYNC:ALL?\n");
        QCOMPARE(p.type, 3);
        QCOMPARE(p.payload.size(), 24);
        // The status is six 32-bit words in the order of the setters above: hold, integration
        // status, store status, store count, store exception and operation flag.
        QCOMPARE(u32(p.payload, 0), 1u);
        QCOMPARE(u32(p.payload, 4), 0u);
        QCOMPARE(u32(p.payload, 8), 1u);
        QCOMPARE(u32(p.payload, 12), 42u);
        QCOMPARE(u32(p.payload, 16), 2u);
        QCOMPARE(u32(p.payload, 20), 1u);
    }

    // The rows separate what is asked from what is reported: VMEAN comes back as MEAN, an unknown
    // mode leaves RMS in force, and a forced AC wins over the DC that was sent.
    void modeCommandShowsInTheNextSettings_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("forced");
        QTest::addColumn<QString>("expected");
        QTest::newRow("obeyed") << QByteArray(":INP:MODE DC\n") << QString() << "DC";
        QTest::newRow("vmean read as mean") << QByteArray(":INP:MODE VMEAN\n") << QString() << "MEAN";
        QTest::newRow("unknown mode ignored") << QByteArray(":INP:MODE PEAK\n") << QString() << "RMS";
        QTest::newRow("instrument picks another") << QByteArray(":INP:MODE DC\n") << "AC"
                                                  << "AC";
    }
    void modeCommandShowsInTheNextSettings()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, forced);
        QFETCH(QString, expected);
        sim->setForcedMode(forced);
        client->send(command);
        const Packet p = client->query("SYNC:SETTINGS?\n");
        QCOMPARE(p.type, 2);
        QTemporaryFile file;
        std::unique_ptr<QSettings> ini(parseIni(p.payload, file));
        QCOMPARE(ini->value("Setup/Mode").toString(), expected);
        // The mode stands under two keys, and both have to follow the command.
        QCOMPARE(ini->value("LEDKEY/SetupMode").toString(), expected);
    }

    void settingsTextReadsAsIni()
    {
        // Changes made through setSettingValue and removeSettingKey must appear in the text that
        // is sent; the other keys keep their defaults and are checked beside them.
        sim->setSettingValue("SYS/UPDATERATE", "200");
        sim->removeSettingKey("Setup/Mode");
        const Packet p = client->query("SYNC:SETTINGS?\n");
        QTemporaryFile file;
        std::unique_ptr<QSettings> ini(parseIni(p.payload, file));
        QCOMPARE(ini->status(), QSettings::NoError);
        QCOMPARE(ini->value("SYS/HA").toBool(), true);
        QCOMPARE(ini->value("SYS/UPDATERATE").toUInt(), 200u);
        QVERIFY(!ini->contains("Setup/Mode"));
        QCOMPARE(ini->value("Element0/U/RangeValue").toDouble(), 300.0);
        QCOMPARE(ini->value("Element2/I/RangeValue").toDouble(), 5.0);
        QCOMPARE(ini->value("LEDKEY/WiringMethod").toInt(), 4);
        // Keys are looked up by their exact spelling, here and in the next check, so these strings
        // must stay letter for letter as the settings text has them.
        QCOMPARE(ini->value("Element1/Store/BaiscMask").toString(), QString("7"));
        QCOMPARE(ini->value("LEDKEY/UtiltiyDAitems2").toString(), QString("U 2"));
        QCOMPARE(ini->value("app_version").toString(), QString("2.3.14"));
    }

    void conversionProgressLine()
    {
        sim->setConversionProgress(35);
        client->send("STOR:CONV:PROG?\n");
        QCOMPARE(client->line(), QByteArray("35\n"));
        // A reply text set this way replaces the plain number and goes out as it is, with its
        // blanks and carriage return.
        sim->setProgressReply(" 7 \r\n");
        client->send("STOR:CONV:PROG?\n");
        QCOMPARE(client->line(), QByteArray(" 7 \r\n"));
    }

    // One row for each fault that changes the shape of a reply. DropReply and CloseConnection give
    // no packet to look at and are tested in silenceDropAndClose. A row added here also needs a
    // case in the switch below, or it fails as untested.
    void faultsShapeTheNextReply_data()
    {
        QTest::addColumn<InstrumentSimulator::Fault>("fault");
        QTest::newRow("bad magic") << InstrumentSimulator::Fault::BadMagic;
        QTest::newRow("oversized length") << InstrumentSimulator::Fault::OversizedLength;
        QTest::newRow("oversized inflate") << InstrumentSimulator::Fault::OversizedInflate;
        QTest::newRow("truncated bundle") << InstrumentSimulator::Fault::TruncatedBundle;
        QTest::newRow("header only -1") << InstrumentSimulator::Fault::HeaderOnlyNone;
        QTest::newRow("header only 4") << InstrumentSimulator::Fault::HeaderOnlyIdle;
        QTest::newRow("header only 5") << InstrumentSimulator::Fault::HeaderOnlyTimeout;
        QTest::newRow("split writes") << InstrumentSimulator::Fault::SplitWrites;
        QTest::newRow("two packets") << InstrumentSimulator::Fault::TwoPackets;
        QTest::newRow("bad zlib") << InstrumentSimulator::Fault::BadZlib;
        QTest::newRow("unknown type") << InstrumentSimulator::Fault::UnknownType;
        QTest::newRow("short frame") << InstrumentSimulator::Fault::ShortFrame;
    }
    void faultsShapeTheNextReply()
    {
        using F = InstrumentSimulator::Fault;
        QFETCH(InstrumentSimulator::Fault, fault);
        // Single-packet mode with a new stream means that the poll below would normally bring the
        // configuration, which is why split writes expect type 1 and two packets expect 1 and then
        // 3.
        startStream();
        // Small pieces: the reply trickles out over a hundred timer ticks, far
        // longer than a loaded machine keeps the reader from reading.
        if (fault == F::SplitWrites)
            sim->setSplitChunkSize(64);
        sim->injectFault(fault);
        client->reads = 0;
        // Read by hand with a settings query. Only the magic is wrong, its four bytes being in
        // reverse order; type and length are still good, so the body can be read off and the
        // connection stays in step for the closing query.
        if (fault == F::BadMagic) {
            client->send("SYNC:SETTINGS?\n");
            const QByteArray head = client->read(24);
            QCOMPARE(head.left(4), QByteArray("\x4B\x4F\x57\x4C", 4));
            QCOMPARE(i32(head, 8), 2);
            QCOMPARE(client->read(u32(head, 20)).size(), int(u32(head, 20)));
        } else {
            const Packet p = client->query("SYNC:ALL?\n");
            QCOMPARE(p.header.left(4), QByteArray("\x4C\x57\x4F\x4B", 4));
            switch (fault) {
            case F::OversizedLength:
                // The length is not just a false claim: as many bytes as announced must follow, so
                // the reader finds the next header in its place.
                QVERIFY(p.length > 512000u);
                QCOMPARE(quint32(p.wire.size()), p.length);
                break;
            case F::OversizedInflate:
                QCOMPARE(p.compression, 1u);
                // The limit of 512000 is kept on the wire and exceeded only after inflating, so a
                // reader that looks at the length field alone would not notice.
                QVERIFY(p.length < 512000u);
                QVERIFY(p.payload.size() > 512000);
                break;
            case F::TruncatedBundle: {
                QCOMPARE(p.type, 10);
                bool truncated = false;
                const auto records = walk(p.payload, &truncated);
                QVERIFY(truncated);
                // Two records are whole and the third is the cut one: its head still announces
                // 128548 bytes, though fewer are there. walk() puts it last in the list.
                QCOMPARE(records.size(), 3);
                QCOMPARE(records.first().first, 1u);
                QCOMPARE(records.last(), (QPair<quint32, quint32>(0, 128548)));
                break;
            }
            case F::HeaderOnlyNone:
            case F::HeaderOnlyIdle:
            case F::HeaderOnlyTimeout:
                QCOMPARE(p.type, fault == F::HeaderOnlyNone ? -1 : fault == F::HeaderOnlyIdle ? 4 : 5);
                // No byte may follow the header, whatever its other fields say.
                QVERIFY(client->silentFor(50));
                break;
            case F::SplitWrites:
                QCOMPARE(p.type, 1);
                QCOMPARE(p.payload.size(), 8220);
                // A reply that was there at once would take two passes, one for the header and one
                // for the payload. Five or more show that it came in pieces of the 64 bytes set
                // above.
                QVERIFY2(client->reads >= 5, "arrives in pieces");
                break;
            case F::TwoPackets: {
                QCOMPARE(p.type, 1);
                // Both packets answer the one poll, so the second is read without sending
                // anything.
                const Packet second = client->packet();
                QCOMPARE(second.type, 3);
                QCOMPARE(second.payload.size(), 24);
                break;
            }
            case F::BadZlib:
                QCOMPARE(p.compression, 1u);
                // packet() leaves the payload empty when inflating fails, while the bytes as sent
                // remain in wire.
                QVERIFY(p.payload.isEmpty()); // does not inflate
                break;
            case F::UnknownType:
                QCOMPARE(p.type, 7);
                QCOMPARE(p.payload.size(), 16);
                break;
            case F::ShortFrame:
                QCOMPARE(p.type, 0);
                QCOMPARE(p.payload.size(), 1000);
                break;
            default:
                QFAIL("untested fault");
            }
        }
        // The fault is used up: the next answer is normal again.
        const Packet after = client->query("SYNC:SETTINGS?\n");
        // A good header here also shows that the faulty reply was read to its last byte, as any
        // left over would shift this one.
        QCOMPARE(after.type, 2);
        QCOMPARE(after.header.left(4), QByteArray("\x4C\x57\x4F\x4B", 4));
    }

    void rawReplyGoesOutUnchanged()
    {
        const QByteArray raw = InstrumentSimulator::packet(4, QByteArray()) + QByteArray("garbage!", 8);
        sim->injectRawReply(raw);
        client->send("SYNC:ALL?\n");
        // Read as plain bytes: packet() would stop after the header of a type 4 packet and leave
        // the eight bytes behind it unread.
        QCOMPARE(client->read(raw.size()), raw);
    }

    void silenceDropAndClose()
    {
        sim->setSilent(true);
        client->send("*IDN?\n");
        QVERIFY(client->silentFor(200));
        // Silence holds back answers only; commands are still received and counted.
        QTRY_COMPARE(sim->commandCount("*IDN?"), 1);
        sim->setSilent(false);
        client->send("*IDN?\n");
        QVERIFY(client->line().startsWith("ZUB,"));

        sim->injectFault(InstrumentSimulator::Fault::DropReply);
        client->send("SYNC:SETTINGS?\n");
        QVERIFY(client->silentFor(200));
        // DropReply swallows a single answer, so the same query sent again must be answered.
        QCOMPARE(client->query("SYNC:SETTINGS?\n").type, 2);

        QSignalSpy gone(sim.get(), &InstrumentSimulator::clientDisconnected);
        sim->injectFault(InstrumentSimulator::Fault::CloseConnection);
        client->send("SYNC:ALL?\n");
        // waitForDisconnected returns false if the socket was already closed when it was called,
        // so the state is checked as well.
        QVERIFY(client->socket.waitForDisconnected(3000) ||
                client->socket.state() == QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(gone.count(), 1);
        QTRY_VERIFY(!sim->isClientConnected());
    }

    void closeConnectionDropsTheClient()
    {
        // The client can count as connected before the simulator's thread has taken the connection
        // on. Closing before that would find no client to drop.
        QTRY_VERIFY(sim->isClientConnected());
        sim->closeConnection();
        QVERIFY(client->socket.waitForDisconnected(3000) ||
                client->socket.state() == QAbstractSocket::UnconnectedState);
        // A new connection is accepted afterwards.
        Client again(sim->port());
        QVERIFY(again.ok);
        // The count runs over the simulator's whole life: one connection from init() and this one.
        QTRY_COMPARE(sim->connectionCount(), 2);
    }

    // The offsets are those of the status words: 0 hold, 4 integration, 8 store, 12 store count.
    // The rows give the integration codes as 0 running, 1 stopped and 2 reset, and the store codes
    // as 0 started and 1 stopped.
    void commandsChangeTheInstrumentState_data()
    {
        QTest::addColumn<QByteArray>("commands");
        QTest::addColumn<int>("word");      // status word offset checked
        QTest::addColumn<quint32>("value"); // its expected value
        QTest::newRow("hold on") << QByteArray("HOLD ON\n") << 0 << 1u;
        QTest::newRow("hold off") << QByteArray("HOLD ON\nHOLD OFF\n") << 0 << 0u;
        QTest::newRow("integration start") << QByteArray("INTEG:STAR\n") << 4 << 0u;
        QTest::newRow("integration stop") << QByteArray("INTEG:STAR\nINTEG:STOP\n") << 4 << 1u;
        QTest::newRow("integration reset") << QByteArray("INTEG:STAR\nINTEG:RESET\n") << 4 << 2u;
        QTest::newRow("integration restart after a stop")
            << QByteArray("INTEG:STAR\nINTEG:STOP\nINTEG:STAR\n") << 4 << 0u;
        // A stop has no effect unless integration was started, so the code stays 2. A status
        // packet is expected on the next poll all the same.
        QTest::newRow("integration stop while reset is ignored") << QByteArray("INTEG:STOP\n") << 4 << 2u;
        QTest::newRow("store start") << QByteArray("STOR:OPER START\n") << 8 << 0u;
        QTest::newRow("store stop") << QByteArray("STOR:OPER START\nSTOR:OPER STOP\n") << 8 << 1u;
        QTest::newRow("store reset clears the count") << QByteArray("STOR:OPER RESET\n") << 12 << 0u;
    }
    void commandsChangeTheInstrumentState()
    {
        QFETCH(QByteArray, commands);
        QFETCH(int, word);
        QFETCH(quint32, value);
        // A count other than zero has to be there before the start, or the store reset row would
        // pass without anything being cleared.
        sim->setStoreCount(9);
        startStream();
        client->query("SYNC:ALL?\n"); // configuration
        client->query("SYNC:ALL?\n"); // status before
        client->send(commands);
        const Packet p = client->query("SYNC:ALL?\n");
        QCOMPARE(p.type, 3);
        QCOMPARE(u32(p.payload, word), value);
    }

    void integrationSettingsFollowCommands()
    {
        client->send("INTEG:MODE Continuous\nINTEG:TIM 1,2,5\n");
        const Packet p = client->query("SYNC:SETTINGS?\n");
        QTemporaryFile file;
        std::unique_ptr<QSettings> ini(parseIni(p.payload, file));
        QCOMPARE(ini->value("SYS/IntegMode").toString(), QString("Continuous"));
        // The three keys are put together as seconds: 1,2,5 gives 3600 + 120 + 5 = 3725.
        QCOMPARE(ini->value("SYS/IntegTimerH").toInt() * 3600 + ini->value("SYS/IntegTimerM").toInt() * 60 +
                     ini->value("SYS/IntegTimerS").toInt(),
                 3725);
    }

    void integrationTimeEndsOrRepeats_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<quint32>("finalCode");
        QTest::newRow("normal: time up") << QByteArray("Normal") << 3u;
        QTest::newRow("continuous: next period") << QByteArray("Continuous") << 0u;
    }
    // With a timer of one second, polling for 2.6 seconds covers two ends of a period. In Normal
    // mode the time has to stop at 1000 ms with code 3; in Continuous mode it starts over and the
    // code stays 0.
    void integrationTimeEndsOrRepeats()
    {
        QFETCH(QByteArray, mode);
        QFETCH(quint32, finalCode);
        startStream();
        client->send("INTEG:MODE " + mode + "\nINTEG:TIM 0,0,1\nINTEG:STAR\n");
        // Elapsed milliseconds of element 1's measurement record, as sent.
        QList<qint64> elapsed;
        // No row expects 99, so a run in which no status packet was seen fails at the end.
        quint32 code = 99;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2600) {
            const Packet p = client->query("SYNC:ALL?\n");
            // A poll brings either a status or a frame, so code and time are gathered from
            // different packets. The time is 64 bits wide with its low half at 216 and its high
            // half at 220: a high half of 1 and a low half of 0 would be 4294967296 ms.
            if (p.type == 3)
                code = u32(p.payload, 4);
            else if (p.type == 0)
                elapsed << (qint64(u32(p.payload, 24064 + 220)) << 32 | u32(p.payload, 24064 + 216));
            QTest::qWait(100);
        }
        QVERIFY(elapsed.size() > 5);
        // The time must never run past the period, not even in the frame sent just as it ends.
        for (qint64 ms : elapsed)
            QVERIFY2(ms >= 0 && ms <= 1000, qPrintable(QString::number(ms)));
        if (finalCode == 3) {
            QCOMPARE(elapsed.last(), qint64(1000));
        } else {
            // The count went back to the start of a new period at least once.
            bool wrapped = false;
            for (int k = 1; k < elapsed.size(); ++k)
                wrapped = wrapped || elapsed.at(k) < elapsed.at(k - 1);
            // One drop between neighbouring samples is enough, such as 950 followed by 50; the
            // exact values depend on when the polls fall.
            QVERIFY(wrapped);
        }
        client->query("SYNC:ALL?\n");
        const Packet status = client->query("SYNC:ALL?\n");
        if (status.type == 3)
            code = u32(status.payload, 4);
        QCOMPARE(code, finalCode);
    }

    // Commands count elements from 1 and settings keys from 0, so ELEMent2 shows up under
    // Element1. A command without an element applies to all of them, and values are reported in
    // base units: 500mA becomes 0.5.
    void inputCommandsShowInSettingsAndConfiguration_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("voltage range, one element")
            << "ZUB Forlin" << QByteArray(":VOLTage:RANGe:ELEMent2 600V\n") << "Element1/U/RangeValue"
            << "600";
        QTest::newRow("voltage range index")
            << "ZUB Forlin" << QByteArray(":VOLTage:RANGe:ELEMent2 600V\n") << "Element1/U/RangeIndex"
            << "6";
        QTest::newRow("other elements keep theirs")
            << "ZUB Forlin" << QByteArray(":VOLTage:RANGe:ELEMent2 600V\n") << "Element0/U/RangeValue"
            << "300";
        QTest::newRow("current range, all elements")
            << "ZUB Corvane" << QByteArray(":CURRENT:RANGE 500mA\n") << "Element2/I/RangeValue"
            << "0.5";
        QTest::newRow("automatic current range")
            << "ZUB Forlin" << QByteArray(":CURRent:AUTO:ELEMent3 ON\n") << "Element2/I/IsAutoRange"
            << "true";
        QTest::newRow("wiring with a blank before the line feed")
            << "ZUB Forlin" << QByteArray(":INPUT:WIRING V3A3 \n") << "LEDKEY/WiringMethod"
            << "3";
        // *TRG does not set a wiring, so the 0 expected here comes from the single-element model
        // itself.
        QTest::newRow("single-phase two-wire counts as 0")
            << "ZUB Arvex" << QByteArray("*TRG\n") << "LEDKEY/WiringMethod"
            << "0";
        // Compared as text, so the three decimals count: 2.5 is reported as 2.500.
        QTest::newRow("VT") << "ZUB Forlin" << QByteArray(":SCALING:VT:ElEMENT1 2.5\n") << "Element0/POWER/VT"
                            << "2.500";
        QTest::newRow("max hold, two blanks")
            << "ZUB Forlin" << QByteArray(":MEAS:MHOL  1\n") << "LEDKEY/SetupMAXHOLD"
            << "ON";
        QTest::newRow("scaling switch of an element")
            << "ZUB Essavar" << QByteArray(":SCALing:STATe:ELEMent3 1\n") << "Element2/POWER/SCalingSwitch"
            << "true";
        QTest::newRow("scaling switch of the others")
            << "ZUB Bristan" << QByteArray(":SCALing:STATe 1\n") << "LEDKEY/SetupScales"
            << "ON";
    }
    void inputCommandsShowInSettingsAndConfiguration()
    {
        QFETCH(QString, model);
        QFETCH(QByteArray, command);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // The model is set before the command is sent, so that the command meets the elements and
        // keys of that model.
        sim->setModel(model);
        client->send(command);
        const Packet p = client->query("SYNC:SETTINGS?\n");
        QTemporaryFile file;
        std::unique_ptr<QSettings> ini(parseIni(p.payload, file));
        QCOMPARE(ini->value(key).toString(), value);
    }

    void configurationFollowsWiringAndScaling()
    {
        client->send(":INPUT:WIRING P1W3 \n:SCALING:CT:ElEMENT2 4\n:VOLTage:RANGe:ELEMent1 150V\n");
        startStream();
        const Packet c = client->query("SYNC:CONF?\n");
        QCOMPARE(i32(c.payload, 28 + 888), 1);
        // The factor lies at 544 in the element's block, for element index 1 at 28 + 1024 + 544 =
        // 1596. The check after it makes sure that element index 0 still has 1.
        QCOMPARE(f32(c.payload, 28 + 1024 + 544), 4.f);
        QCOMPARE(f32(c.payload, 28 + 544), 1.f);
        Packet f;
        for (int k = 0; k < 4 && f.type != 0; ++k)
            f = client->query("SYNC:ALL?\n");
        QCOMPARE(f.type, 0);
        // The simulator keeps the last frame it sent, and the bytes received must be identical to
        // it.
        QCOMPARE(f.payload, sim->lastDataFrame());
        QCOMPARE(u32(f.payload, 128472) & 0xFF, 4u); // 150 V is the fourth fixed range
        // The voltage range words of the elements are four bytes apart. Only element 1 was given
        // 150 V, so the next one stays at index 5.
        QCOMPARE(u32(f.payload, 128476) & 0xFF, 5u);
    }

    void runningIntegrationAccumulates()
    {
        sim->setIntegrationStatus(0);
        startStream();
        QByteArray first, last;
        for (int k = 0; k < 6; ++k) {
            const Packet p = client->query("SYNC:ALL?\n");
            // Configuration and status replies are passed over; of six polls at least the first
            // two are spent on them, and the rest give the frames to compare.
            if (p.type != 0)
                continue;
            if (first.isEmpty())
                first = p.payload;
            last = p.payload;
            QTest::qWait(30);
        }
        QVERIFY(!first.isEmpty() && first != last);
        // Integration time (64-bit ms at 216) and energy WP (224) grow.
        const qint64 t0 = qFromLittleEndian<qint64>(first.constData() + 24064 + 216);
        const qint64 t1 = qFromLittleEndian<qint64>(last.constData() + 24064 + 216);
        // This reads as one 64-bit number the same eight bytes that integrationTimeEndsOrRepeats
        // joins from two halves.
        QVERIFY(t1 > t0);
        QVERIFY(f32(last, 24064 + 224) > f32(first, 24064 + 224));
    }

    // Walks each packet file the way a reader would: skip the first byte, then step from header to
    // header. A header-only packet advances by 24 bytes, a configuration by 24 + 8220 = 8244.
    void seedCorpusHoldsWellFormedPackets()
    {
        QTemporaryDir dir;
        const QStringList files = SimCorpus::write(dir.filePath("packets"), dir.filePath("settings"));
        QVERIFY(!files.isEmpty());
        QSet<int> types;
        for (const QString& name : QDir(dir.filePath("packets")).entryList(QDir::Files)) {
            QFile f(dir.filePath("packets/" + name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray all = f.readAll();
            int off = 1; // the reading-pattern byte
            // Whole packets back to back; only the progress answer may trail.
            while (all.size() - off >= 24 && u32(all, off) == 0x4B4F574Cu) {
                const int type = i32(all, off + 8);
                const int len = (type == -1 || type == 4 || type == 5) ? 0 : int(u32(all, off + 20));
                // Checked before off moves on, so a length that reaches beyond the end of the file
                // is reported under that file's name.
                QVERIFY2(off + 24 + len <= all.size(), qPrintable(name));
                types.insert(type);
                off += 24 + len;
            }
            if (off != all.size())
                QCOMPARE(all.mid(off), QByteArray(" 42\r\n"));
        }
        // Taken over all files together, the set must hold exactly these types, so losing a kind
        // of packet from the corpus fails here even though the remaining files are well formed.
        QCOMPARE(types, (QSet<int>{-1, 0, 1, 2, 3, 4, 5, 7, 10}));
        for (const QString& name : QDir(dir.filePath("settings")).entryList(QDir::Files)) {
            QSettings ini(dir.filePath("settings/" + name), QSettings::IniFormat);
            QCOMPARE(ini.status(), QSettings::NoError);
            QVERIFY(ini.contains("Setup/Mode"));
        }
    }

    void holdFreezesTheFrame()
    {
        startStream();
        client->query("SYNC:ALL?\n");
        client->query("SYNC:ALL?\n");
        const Packet a = client->query("SYNC:ALL?\n");
        QCOMPARE(a.type, 0);
        client->send("HOLD ON\n");
        // The change to hold is announced first, so the poll after the command brings a status
        // packet and the frozen frames follow it.
        const Packet status = client->query("SYNC:ALL?\n");
        QCOMPARE(status.type, 3);
        QCOMPARE(u32(status.payload, 0), 1u);
        const Packet b = client->query("SYNC:ALL?\n");
        const Packet c = client->query("SYNC:ALL?\n");
        QCOMPARE(b.type, 0);
        QCOMPARE(u32(c.payload, 128540), u32(b.payload, 128540));
        // The whole payload has to match, not just the counter: measured values and wave data must
        // stand still too.
        QCOMPARE(b.payload, c.payload);
    }
};

// The .moc file is included after this because the class with Q_OBJECT is defined in a .cpp file,
// so its generated code must be compiled in the same unit.
TESMOND_TEST_MAIN(TestInstrumentSimulator)
#include "tst_instrumentsimulator.moc"
