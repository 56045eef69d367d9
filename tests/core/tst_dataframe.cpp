/*
 * Proves that the structs overlaid on raw instrument bytes keep their exact layout. The size
 * checks catch padding or a missing member, and two table-driven tests then probe single fields of
 * the data frame and of the configuration block. Each table row pairs a byte offset with a lambda
 * that reads the named member, and the test body writes one value at that offset into a zeroed
 * buffer, copies the buffer over the struct and compares. A last test covers the 64-bit time and
 * the status record, whose words sit side by side.
 */
#include "support/testenv.h"

#include "support/instrumentdata.h"

#include "core/dataframe.h"

#include <functional>
#include <memory>

// The layouts are checked against byte offsets written out from the
// instrument's own numbers: a marker is written at the raw offset and must
// come back through the named field.
class TestDataFrame : public QObject
{
    Q_OBJECT

private slots:
    void sizes();
    // Qt Test pairs a slot with its _data twin by name and runs the slot once per row, so the two
    // must be renamed together.
    void frameFields_data();
    void frameFields();
    void configFields_data();
    void configFields();
    void integrationTimeIs64Bit();
};

namespace {

using namespace InstrumentData;

using FrameReader = std::function<double(const DataFrame&)>;
using ConfigReader = std::function<double(const ConfigBlock&)>;

// Element block of element e, its record, the sigma record.
constexpr int block(int e)
{
    // Used for offsets inside a block but ahead of its record, such as the wave header and the
    // sample arrays.
    return elementBase(e);
}
constexpr int rec(int e)
{
    // Index 3 stands for the sigma record, which lets its fields use the same in-record offsets as
    // those of elements 0 to 2.
    return recordBase(e);
}

} // namespace

// The readers travel through the test table as QVariant values, so their std::function types must
// be registered, and this must happen at global scope.
Q_DECLARE_METATYPE(FrameReader)
Q_DECLARE_METATYPE(ConfigReader)

void TestDataFrame::sizes()
{
    // The parts add up: 3 * 38120 puts the sigma record at 114360, and its 14056 bytes end at
    // 128416, where the trailer starts. The total is not a multiple of 8, so a member with 8-byte
    // alignment would add padding and fail here.
    QCOMPARE(int(sizeof(DataFrame)), 128548);
    QCOMPARE(int(sizeof(ConfigBlock)), 8220);
    QCOMPARE(int(sizeof(StatusRecord)), 24);
    // 64 bytes of header, two waves of 1500 points at 8 bytes each and one record: 64 + 12000 +
    // 12000 + 14056 = 38120.
    QCOMPARE(int(sizeof(ElementBlock)), 38120);
    QCOMPARE(int(sizeof(MeasurementRecord)), 14056);
    QCOMPARE(int(sizeof(WaveHeader)), 64);
    QCOMPARE(int(sizeof(ElementConfig)), 1024);
}

void TestDataFrame::frameFields_data()
{
    QTest::addColumn<int>("offset");
    // Chooses the type of the marker, because reading the bits of an integer through a float
    // member, or the reverse, gives a different number and exposes a wrong member type.
    QTest::addColumn<bool>("isInt");
    QTest::addColumn<FrameReader>("read");

    auto f = [](const char* name, int offset, FrameReader r) { QTest::newRow(name) << offset << false << r; };
    auto i = [](const char* name, int offset, FrameReader r) { QTest::newRow(name) << offset << true << r; };

    // Element 0 starts the frame, so this plain 20 is also the offset inside its wave header.
    i("e0 screen points", 20, [](const DataFrame& d) { return d.elements[0].waveHeader.screenPoints; });
    i("e2 valid points", block(2) + 28,
      [](const DataFrame& d) { return d.elements[2].waveHeader.validPoints; });
    f("e1 voltage wave point 0 first", block(1) + 64,
      [](const DataFrame& d) { return d.elements[1].voltageWave[0].first; });
    // The last sample of the voltage wave: 64 + 11992 + 4 = 12060, whose four bytes end exactly
    // where the current wave begins at 12064.
    f("e1 voltage wave point 1499 second", block(1) + 64 + 1499 * 8 + 4,
      [](const DataFrame& d) { return d.elements[1].voltageWave[1499].second; });
    f("e0 current wave point 3 first", 12064 + 3 * 8,
      [](const DataFrame& d) { return d.elements[0].currentWave[3].first; });
    f("e0 Urms", rec(0) + 0, [](const DataFrame& d) { return d.elements[0].record.uRms; });
    f("e1 Uac", rec(1) + 16, [](const DataFrame& d) { return d.elements[1].record.uAc; });
    f("e2 CfU", rec(2) + 36, [](const DataFrame& d) { return d.elements[2].record.uCrestFactor; });
    f("e0 Irms", rec(0) + 48, [](const DataFrame& d) { return d.elements[0].record.iRms; });
    f("e0 FreqI", rec(0) + 80, [](const DataFrame& d) { return d.elements[0].record.iFreq; });
    // Power groups are 40 bytes apart and start at 96 in the record, so group 2 begins at 96 + 80.
    f("e1 P of power group 2", rec(1) + 96 + 80,
      [](const DataFrame& d) { return d.elements[1].record.power[2].p; });
    f("e0 lambda of group 1", rec(0) + 96 + 40 + 16,
      [](const DataFrame& d) { return d.elements[0].record.power[1].powerFactor; });
    f("sigma P-peak of group 0", rec(3) + 96 + 28,
      [](const DataFrame& d) { return d.sigma.power[0].pPeakMinus; });
    f("e0 WP", rec(0) + 224, [](const DataFrame& d) { return d.elements[0].record.wp; });
    f("e2 q-", rec(2) + 252, [](const DataFrame& d) { return d.elements[2].record.chargeMinus; });
    i("e1 harmonic count", rec(1) + 284,
      [](const DataFrame& d) { return d.elements[1].record.harmonicCount; });
    i("sigma harmonic count", rec(3) + 284, [](const DataFrame& d) { return d.sigma.harmonicCount; });
    f("e0 Uthd", rec(0) + 292, [](const DataFrame& d) { return d.elements[0].record.uThd; });
    f("e0 Ithd", rec(0) + 316, [](const DataFrame& d) { return d.elements[0].record.iThd; });
    f("e0 K-factor", rec(0) + 344, [](const DataFrame& d) { return d.elements[0].record.kFactor; });
    // A literal offset that does not lean on the helpers: 62184 for the record, 368 to the
    // harmonic rows, 5 * 132 for the order and 24 inside the row.
    f("I(*) order 5 of e1 at 63236", 63236,
      [](const DataFrame& d) { return d.elements[1].record.harmonics[5].i; });
    f("Xp(*) order 101 of e2", rec(2) + 368 + 101 * 132 + 88,
      [](const DataFrame& d) { return d.elements[2].record.harmonics[101].xp; });
    // The rows for orders 0 to 101 end at 368 + 102 * 132 = 13832, which is where delta[0] lies;
    // index 1 is four bytes on.
    f("sigma delta 13836", rec(3) + 13836, [](const DataFrame& d) { return d.sigma.delta[1]; });
    f("sigma delta 13864", rec(3) + 13864, [](const DataFrame& d) { return d.sigma.delta[8]; });
    f("math value", 128464, [](const DataFrame& d) { return d.trailer.mathValue; });
    i("math status", 128468, [](const DataFrame& d) { return d.trailer.mathStatus; });
    i("voltage range e2", 128480, [](const DataFrame& d) { return d.trailer.voltageRange[2]; });
    i("current range e1", 128508, [](const DataFrame& d) { return d.trailer.currentRange[1]; });
    i("status bits", 128536, [](const DataFrame& d) { return d.trailer.statusBits; });
    i("update counter", 128540, [](const DataFrame& d) { return d.trailer.updateCounter; });
}

void TestDataFrame::frameFields()
{
    QFETCH(int, offset);
    QFETCH(bool, isInt);
    QFETCH(FrameReader, read);

    // The rest of the buffer stays zero, so a member that sits elsewhere reads 0 instead of the
    // marker.
    QByteArray raw(int(sizeof(DataFrame)), '\0');
    if (isInt)
        put<qint32>(raw, offset, 4711);
    else
        put<float>(raw, offset, 47.25f);
    // The frame is over 125 KB, so it goes on the heap and not on the stack.
    auto frame = std::make_unique<DataFrame>();
    std::memcpy(frame.get(), raw.constData(), sizeof(DataFrame));
    // Both markers are exact in float and in double, so the comparison needs no tolerance.
    QCOMPARE(read(*frame), isInt ? 4711.0 : 47.25);
}

void TestDataFrame::configFields_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("isInt");
    QTest::addColumn<ConfigReader>("read");
    auto f = [](const char* name, int offset, ConfigReader r) {
        QTest::newRow(name) << offset << false << r;
    };
    auto i = [](const char* name, int offset, ConfigReader r) { QTest::newRow(name) << offset << true << r; };

    i("mask", 0, [](const ConfigBlock& c) { return c.elementMask; });
    i("e0 card time", 28 + 56, [](const ConfigBlock& c) { return c.elements[0].cardTime; });
    // Element configurations start at 28 and are 1024 bytes apart, which gives 1052 for element 1
    // and 2076 for element 2.
    i("e1 current input type", 1052 + 64,
      [](const ConfigBlock& c) { return c.elements[1].currentInputType; });
    i("e2 ext sensor option", 2076 + 68, [](const ConfigBlock& c) { return c.elements[2].extSensorOption; });
    f("e1 ext sensor ratio", 1052 + 228, [](const ConfigBlock& c) { return c.elements[1].extSensorRatio; });
    f("e2 VT", 2076 + 540, [](const ConfigBlock& c) { return c.elements[2].vt; });
    f("e0 CT", 28 + 544, [](const ConfigBlock& c) { return c.elements[0].ct; });
    f("e1 SF", 1052 + 548, [](const ConfigBlock& c) { return c.elements[1].sf; });
    i("e0 wiring", 28 + 888, [](const ConfigBlock& c) { return c.elements[0].wiring; });
}

void TestDataFrame::configFields()
{
    QFETCH(int, offset);
    QFETCH(bool, isInt);
    QFETCH(ConfigReader, read);
    QByteArray raw(int(sizeof(ConfigBlock)), '\0');
    if (isInt)
        put<qint32>(raw, offset, 4711);
    else
        put<float>(raw, offset, 47.25f);
    ConfigBlock config;
    std::memcpy(&config, raw.constData(), sizeof(ConfigBlock));
    QCOMPARE(read(config), isInt ? 4711.0 : 47.25);
}

void TestDataFrame::integrationTimeIs64Bit()
{
    QByteArray raw(int(sizeof(DataFrame)), '\0');
    // Both 32-bit halves are non-zero and differ, so dropping the upper half would give 123456 and
    // swapping them would also fail.
    const qint64 ms = (qint64(3) << 32) + 123456;
    put<qint64>(raw, rec(2) + 216, ms);
    auto frame = std::make_unique<DataFrame>();
    std::memcpy(frame.get(), raw.constData(), sizeof(DataFrame));
    QCOMPARE(frame->elements[2].record.integTime(), ms);

    StatusRecord status;
    // Six little-endian 32-bit words. The first is 0x100: non-zero as a word, but with a low byte
    // of 0.
    QByteArray st = QByteArray::fromHex("00010000"
                                        "04000000"
                                        "02000000"
                                        "07000000"
                                        "01000000"
                                        "01000000");
    std::memcpy(&status, st.constData(), sizeof(status));
    QVERIFY(!status.isHeld()); // only the low byte counts
    QCOMPARE(status.integStatus, 4u);
    QCOMPARE(status.storeStatus, 2u);
    QCOMPARE(status.storeCount, 7u);
    QCOMPARE(status.storeException, 1u);
    QCOMPARE(status.operationFlag, 1u);
}

// The moc output is included last because the Q_OBJECT class is defined in this .cpp and the
// generated code needs to see it whole.
TESMOND_TEST_MAIN(TestDataFrame)
#include "tst_dataframe.moc"
