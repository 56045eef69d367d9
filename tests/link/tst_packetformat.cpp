/*
 * Checks the wire formats of a link: a 24-byte packet header, bundles of records each led by an
 * 8-byte type and length, short progress lines, and zlib payloads. The helpers at the top build
 * the input word by word instead of through the code under test, so a layout mistake cannot cancel
 * itself out. Three tests take their input from rows in a paired _data slot; the inflate test
 * stands alone and reuses one output buffer for three streams in turn.
 */
#include "support/testenv.h"

#include "link/packetheader.h"

#include <QtEndian>

#include <zlib.h>

namespace {

// Lowest byte first whatever the byte order of the host: 900 (0x384) becomes 84 03 00 00.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

// A header written byte by byte as it travels on the wire.
QByteArray wireHeader(const QByteArray& magicBytes, qint32 type, quint32 compression, quint32 length)
{
    // The two fixed words fill fields that no test looks at. They match no expected value, so a
    // type or length taken from the wrong offset shows up as a failed row. Six words of 4 bytes
    // make the 24 that header() compares with kSize.
    return magicBytes + le32(0xAABBCCDD) + le32(quint32(type)) + le32(compression) + le32(0x11223344) +
           le32(length);
}

// The default 0xFFFFFFFF means "claim the real size", so that one length cannot be claimed on
// purpose. Other values go out as given, even when they disagree with the data.
QByteArray record(quint32 type, const QByteArray& data, quint32 claimed = 0xFFFFFFFF)
{
    return le32(type) + le32(claimed == 0xFFFFFFFF ? quint32(data.size()) : claimed) + data;
}

} // namespace

Q_DECLARE_METATYPE(QList<quint32>)

class TestPacketFormat : public QObject
{
    Q_OBJECT
private slots:
    void header_data();
    void header();
    void bundle_data();
    void bundle();
    void progressLine_data();
    void progressLine();
    void inflateRefusesWhatDoesNotFit();
};

void TestPacketFormat::header_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<uint>("length");
    QTest::addColumn<bool>("payload");
    const QByteArray magic("\x4C\x57\x4F\x4B", 4);
    QTest::newRow("data frame") << wireHeader(magic, 0, 0, 128548) << true << 0 << false << 128548u << true;
    QTest::newRow("compressed settings") << wireHeader(magic, 2, 1, 900) << true << 2 << true << 900u << true;
    // Word 1 means compressed but word 2 does not, so a test for non-zero would be wrong.
    QTest::newRow("compression word 2 is plain")
        << wireHeader(magic, 2, 2, 9) << true << 2 << false << 9u << true;
    // Types -1, 4 and 5 have no payload whatever the length says, as type 4 with length 50 shows.
    // The unknown types 7 and -2 do report one. The negative rows also need the type to be read as
    // signed.
    QTest::newRow("no packet") << wireHeader(magic, -1, 0, 0) << true << -1 << false << 0u << false;
    QTest::newRow("idle with length") << wireHeader(magic, 4, 0, 50) << true << 4 << false << 50u << false;
    QTest::newRow("timeout") << wireHeader(magic, 5, 0, 0) << true << 5 << false << 0u << false;
    QTest::newRow("unknown type") << wireHeader(magic, 7, 0, 3) << true << 7 << false << 3u << true;
    QTest::newRow("negative type") << wireHeader(magic, -2, 0, 3) << true << -2 << false << 3u << true;
    // A wrong magic makes the header invalid, yet the other fields are still decoded. This row and
    // the next hold the same four bytes, once as escapes and once as text.
    QTest::newRow("magic reversed") << wireHeader(QByteArray("\x4B\x4F\x57\x4C", 4), 0, 0, 1) << false << 0
                                    << false << 1u << true;
    QTest::newRow("magic as text KOWL") << wireHeader("KOWL", 0, 0, 1) << false << 0 << false << 1u << true;
}

void TestPacketFormat::header()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(int, type);
    QFETCH(bool, compressed);
    QFETCH(uint, length);
    QFETCH(bool, payload);
    // fromBytes() gets a bare pointer without a size, so the length is checked first; a failed
    // QCOMPARE leaves the test before the read.
    QCOMPARE(bytes.size(), PacketHeader::kSize);
    const PacketHeader h = PacketHeader::fromBytes(bytes.constData());
    QCOMPARE(h.isValid(), valid);
    QCOMPARE(h.type, type);
    QCOMPARE(h.isCompressed(), compressed);
    QCOMPARE(h.length, length);
    QCOMPARE(h.hasPayload(), payload);
}

void TestPacketFormat::bundle_data()
{
    QTest::addColumn<QByteArray>("bundle");
    QTest::addColumn<QList<quint32>>("types");
    QTest::addColumn<QList<quint32>>("sizes");
    QTest::newRow("empty") << QByteArray() << QList<quint32>{} << QList<quint32>{};
    QTest::newRow("length 7") << QByteArray(7, '\0') << QList<quint32>{} << QList<quint32>{};
    QTest::newRow("config, data, data, status")
        << record(1, QByteArray(20, 'c')) + record(0, QByteArray(30, 'd')) + record(0, QByteArray(31, 'e')) +
               record(3, QByteArray(24, 's'))
        << QList<quint32>{1, 0, 0, 3} << QList<quint32>{20, 30, 31, 24};
    // Ten bytes follow but 11 are claimed: the record is dropped whole, not cut to fit, and the
    // two before it still count.
    QTest::newRow("last record claims too much")
        << record(1, QByteArray(5, 'c')) + record(3, QByteArray(24, 's')) + record(0, QByteArray(10, 'd'), 11)
        << QList<quint32>{1, 3} << QList<quint32>{5, 24};
    // The second record starts at offset 32 of 44. In 32-bit arithmetic 32 + 8 + 0xFFFFFFF8 wraps
    // to 32, which would pass a simple check against the end.
    QTest::newRow("huge claimed length does not wrap")
        << record(3, QByteArray(24, 's')) + record(0, QByteArray(4, 'd'), 0xFFFFFFF8u) << QList<quint32>{3}
        << QList<quint32>{24};
    QTest::newRow("unknown type handed on, walk goes on")
        << record(7, QByteArray(12, 'x')) + record(3, QByteArray(24, 's')) << QList<quint32>{7, 3}
        << QList<quint32>{12, 24};
    // Eight zero bytes are a full record of type 0 and length 0; the 7 after it are too few for
    // another type and length.
    QTest::newRow("empty record and short tail")
        << record(0, QByteArray()) + QByteArray(7, '\0') << QList<quint32>{0} << QList<quint32>{0};
}

void TestPacketFormat::bundle()
{
    QFETCH(QByteArray, bundle);
    QFETCH(QList<quint32>, types);
    QFETCH(QList<quint32>, sizes);
    QList<quint32> seenTypes, seenSizes;
    const char* begin = bundle.constData();
    const char* end = begin + bundle.size();
    // A failed QVERIFY in here returns from the lambda alone, so the walk may go on; the record is
    // then absent from both lists.
    PacketFormat::walkBundle(begin, quint32(bundle.size()), [&](const TlvRecord& r) {
        // Every record handed on lies wholly inside the bundle.
        QVERIFY(r.data >= begin && r.data + r.length <= end);
        seenTypes.append(r.type);
        seenSizes.append(r.length);
    });
    QCOMPARE(seenTypes, types);
    QCOMPARE(seenSizes, sizes);
}

void TestPacketFormat::progressLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("percent");
    QTest::newRow("42") << QByteArray("42\n") << true << 42;
    QTest::newRow("blank 7 blank CR LF") << QByteArray(" 7 \r\n") << true << 7;
    QTest::newRow("100") << QByteArray("100\n") << true << 100;
    QTest::newRow("0") << QByteArray("0\n") << true << 0;
    QTest::newRow("tab around") << QByteArray("\t9\t\n") << true << 9;
    // The limit counts the line feed: 13 blanks and "55\n" make 16 bytes and pass, while one more
    // blank makes 17 and is refused.
    QTest::newRow("exactly 16 bytes") << QByteArray(13, ' ') + "55\n" << true << 55;
    QTest::newRow("17 bytes with line feed") << QByteArray(14, ' ') + "55\n" << false << 0;
    QTest::newRow("101") << QByteArray("101\n") << false << 0;
    QTest::newRow("1000") << QByteArray("1000\n") << false << 0;
    QTest::newRow("bare line feed") << QByteArray("\n") << false << 0;
    QTest::newRow("4a") << QByteArray("4a\n") << false << 0;
    QTest::newRow("blank inside") << QByteArray("4 2\n") << false << 0;
    QTest::newRow("sign") << QByteArray("+5\n") << false << 0;
    QTest::newRow("17 bytes no line feed") << QByteArray(17, '1') << false << 0;
    QTest::newRow("no line feed") << QByteArray("42") << false << 0;
}

void TestPacketFormat::progressLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, ok);
    QFETCH(int, percent);
    // A value outside 0 to 100, so that a refused line can be seen to leave the caller's variable
    // untouched.
    int value = -7;
    QCOMPARE(PacketFormat::parseProgressLine(line, &value), ok);
    QCOMPARE(value, ok ? percent : -7);
}

void TestPacketFormat::inflateRefusesWhatDoesNotFit()
{
    // Equal bytes pack very small but unfold to 600,000; the refusal below relies on kMaxPayload
    // being less than that.
    const QByteArray text(600000, 'a');
    QByteArray packed(int(compressBound(uLong(text.size()))), '\0');
    // Goes in as the room available and comes back as the bytes used, hence the resize after the
    // call.
    uLongf packedSize = uLongf(packed.size());
    QCOMPARE(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                      reinterpret_cast<const Bytef*>(text.constData()), uLong(text.size())),
             Z_OK);
    packed.resize(int(packedSize));

    // A guard zone behind the room given: nothing may be written there.
    QByteArray out(PacketFormat::kMaxPayload + 64, '\x5A');
    quint32 produced = 0;
    // Starts as true so that the call has to clear it: running out of room is a refusal, not a
    // data error.
    bool dataError = true;
    QVERIFY(!PacketFormat::inflate(packed.constData(), quint32(packed.size()), out.data(),
                                   PacketFormat::kMaxPayload, &produced, &dataError));
    QVERIFY(!dataError);
    QCOMPARE(out.mid(PacketFormat::kMaxPayload), QByteArray(64, '\x5A'));

    // A corrupt stream is a data error; a fitting one inflates whole.
    QByteArray corrupt = packed;
    // Flipping the first byte spoils the zlib stream header, so this refusal comes from the stream
    // and not from its size.
    corrupt[0] = char(corrupt[0] ^ 0xFF);
    QVERIFY(!PacketFormat::inflate(corrupt.constData(), quint32(corrupt.size()), out.data(),
                                   PacketFormat::kMaxPayload, &produced, &dataError));
    QVERIFY(dataError);

    const QByteArray small("[Setup]\nMode=RMS\n");
    QByteArray smallPacked(64, '\0');
    uLongf smallSize = 64;
    compress(reinterpret_cast<Bytef*>(smallPacked.data()), &smallSize,
             reinterpret_cast<const Bytef*>(small.constData()), uLong(small.size()));
    QVERIFY(PacketFormat::inflate(smallPacked.constData(), quint32(smallSize), out.data(),
                                  PacketFormat::kMaxPayload, &produced, &dataError));
    QCOMPARE(produced, quint32(small.size()));
    // The buffer is far larger than the text and was used by the calls before, so only the 17
    // bytes produced are compared.
    QCOMPARE(QByteArray(out.constData(), int(produced)), small);
}

TESMOND_TEST_MAIN(TestPacketFormat)
#include "tst_packetformat.moc"
