/*
 * Feeds hand-built frame, configuration and status payloads to a PowerAnalyzer and checks what its
 * lookups return. A test typically starts from a zeroed byte array, writes values at byte offsets
 * it works out itself and hands the array over. Settings take another way in: writeMirror stores a
 * settings text, and reloadSettings has to follow before the analyzer is asked. Values are read by
 * element, item and order, elements 0 to 2 from their own records and 3 from the sigma record.
 * Refused calls are checked to leave earlier data and output variables as they were.
 */
#include "support/testenv.h"

#include "support/instrumentdata.h"

#include "core/poweranalyzer.h"
#include "link/abstractdevice.h"

#include <type_traits>
#include <utility>

// The structure setters take a byte array with its size. A raw pointer would
// be turned into a byte array cut at its first zero byte, refused as too
// short, and the update silently lost: such a call must not compile.
namespace {
template <typename T, typename = void> struct TakesFrame : std::false_type
{
};
// void_t yields a type only if the decltype expression is well formed; otherwise this
// specialization drops out silently and the false primary template is used. declval supplies the
// analyzer and the argument without constructing them, and nothing is run.
template <typename T>
struct TakesFrame<T, std::void_t<decltype(std::declval<PowerAnalyzer&>().setData(std::declval<T>(), 1u))>>
    : std::true_type
{
};
template <typename T, typename = void> struct TakesConfig : std::false_type
{
};
template <typename T>
struct TakesConfig<T, std::void_t<decltype(std::declval<PowerAnalyzer&>().setConfig(std::declval<T>()))>>
    : std::true_type
{
};
template <typename T, typename = void> struct TakesStatus : std::false_type
{
};
template <typename T>
struct TakesStatus<T, std::void_t<decltype(std::declval<PowerAnalyzer&>().setStatus(std::declval<T>()))>>
    : std::true_type
{
};
// Needed as a counterpart to the negative assertions: if a setter were renamed or made
// inaccessible, its trait would turn false for every type and those assertions would pass for the
// wrong reason.
static_assert(TakesFrame<QByteArray>::value && TakesConfig<QByteArray>::value && TakesStatus<QByteArray>::value,
              "the setters take a byte array");
static_assert(!TakesFrame<const char*>::value && !TakesFrame<char*>::value, "setData(pointer) must not compile");
static_assert(!TakesConfig<const char*>::value && !TakesConfig<char*>::value,
              "setConfig(pointer) must not compile");
static_assert(!TakesStatus<const char*>::value && !TakesStatus<char*>::value,
              "setStatus(pointer) must not compile");
} // namespace

// Frame, configuration and status handling and the value lookup. Offsets in
// the tables are the instrument's byte offsets written out by hand.
class TestPowerAnalyzer : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and again before each data row, so settings are
    // cleared for every row.
    void init();

    void freshState();
    void setModel_data();
    void setModel();
    void shortPayloadsAreRefused();
    void elementsFromConfig_data();
    void elementsFromConfig();
    void lookupOffsets_data();
    void lookupOffsets();
    void powerGroupFollowsCalcMode_data();
    void powerGroupFollowsCalcMode();
    void acModeReadsAcValues();
    void integrationTime();
    void lookupOutsideTheFrameFails_data();
    void lookupOutsideTheFrameFails();
    void deltaValues_data();
    void deltaValues();
    void overPeak();
    void vectorAreas_data();
    void vectorAreas();
    void reportedRanges();
    void wiring_data();
    void wiring();
    void sigmaRange();
    void rangeTexts_data();
    void rangeTexts();
    void fixedDigits_data();
    void fixedDigits();
    void rangeText_data();
    void rangeText();
    void invalidTexts();
};

namespace {

using namespace InstrumentData;

// Reads one value the way the views do: elements 0 to 2 from their records,
// the sum element from the sigma record.
bool lookup(const PowerAnalyzer& pa, int element, int item, int order, float* value)
{
    qint64 time = 0;
    if (element == 3)
        return pa.getPowerBoardDelta(element, item, order, false, value, &time);
    return pa.getFrameValue(element, item, order, false, value, &time);
}

} // namespace

void TestPowerAnalyzer::init()
{
    TestEnv::clearSettings();
}

void TestPowerAnalyzer::freshState()
{
    PowerAnalyzer pa;
    QCOMPARE(pa.frame().trailer.updateCounter, 0);
    QVERIFY(pa.elements().isEmpty());
    QCOMPARE(pa.elementCount(), 0);
    QCOMPARE(pa.elementMask(), 0);
    QCOMPARE(pa.storeConversionProgress(), -1);
    QVERIFY(pa.settingsMirror() == nullptr);
    QVERIFY(pa.model().isEmpty());
    // The pointers read in place by other areas point at the right places.
    const char* base = reinterpret_cast<const char*>(&pa.frame());
    // The distances are taken from the analyzer's own frame, so the pointers must refer to its
    // internal copy. The three element records take 38120 bytes each, which puts the sigma record
    // at 3 * 38120 = 114360.
    QCOMPARE(pa.m_elementData[0] - base, 0);
    QCOMPARE(pa.m_elementData[1] - base, 38120);
    QCOMPARE(pa.m_elementData[2] - base, 76240);
    QCOMPARE(pa.m_elementData[3] - base, 114360);
    const char* config = reinterpret_cast<const char*>(&pa.config());
    QCOMPARE(reinterpret_cast<const char*>(pa.m_elementConfig[1]) - config, 1052);
    QCOMPARE(PowerAnalyzer::instance(), PowerAnalyzer::instance());
}

// The raw text loses blanks and line ends; the model also loses the leading ZUB. Mirroring and
// device are decided separately: the last row's longer name mirrors but matches no device, while
// another longer name is cut to its known model and gets one.
void TestPowerAnalyzer::setModel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("mirroring");
    QTest::addColumn<int>("device");     // model enumeration value, -1 none
    QTest::addColumn<QString>("family"); // "single", "three" or ""

    auto row = [](const char* name, const char* text, const char* raw, const char* model, bool mirroring,
                  int device, const char* family) {
        QTest::newRow(name) << QString(text) << QString(raw) << QString(model) << mirroring << device
                            << QString(family);
    };
    row("prefix and blanks", " ZUBCorvane ", "ZUBCorvane", "Corvane", false, 2, "three");
    row("longer Dulmeth name", "ZUBDulmethXT", "ZUBDulmethXT", "Dulmeth", true, 3, "three");
    row("Essavar", "Essavar", "Essavar", "Essavar", true, 4, "three");
    row("Forlin", "ZUBForlin", "ZUBForlin", "Forlin", true, 5, "three");
    row("Arvex", "ZUBArvex", "ZUBArvex", "Arvex", false, 0, "single");
    row("Bristan", "Bristan\r\n", "Bristan", "Bristan", false, 1, "single");
    row("empty", "", "", "", false, -1, "");
    row("lower case is no model", "forlin", "forlin", "forlin", false, -1, "");
    row("Count is no model", "Count", "Count", "Count", false, -1, "");
    // QMetaEnum::keyToValue also accepts a key qualified by its scope, so a lookup built on it
    // alone would find a device here.
    row("qualified name is no model", "AbstractDevice::Arvex", "AbstractDevice::Arvex",
        "AbstractDevice::Arvex", false, -1, "");
    row("longer Forlin name", "ForlinX", "ForlinX", "ForlinX", true, -1, "");
}

void TestPowerAnalyzer::setModel()
{
    QFETCH(QString, text);
    QFETCH(QString, raw);
    QFETCH(QString, model);
    QFETCH(bool, mirroring);
    QFETCH(int, device);
    QFETCH(QString, family);
    PowerAnalyzer pa;
    // The first call leaves a device behind, so the rows with -1 prove that an unknown model
    // clears it instead of keeping the old one.
    pa.setModel(QStringLiteral("Arvex"));
    pa.setModel(text);
    QCOMPARE(pa.rawModel(), raw);
    QCOMPARE(pa.model(), model);
    QCOMPARE(pa.isDisplayMirroring(), mirroring);
    QCOMPARE(pa.maxVoltage(), mirroring ? 1500 : 1000);
    if (device < 0)
        QVERIFY(pa.device().isNull());
    else
        QCOMPARE(int(pa.device()->model()), device);
    QCOMPARE(pa.isSingleCardDevice(), family == "single");
    QCOMPARE(pa.isThreeCardDevice(), family == "three");
}

// Each payload carries a new value even when it is to be refused, such as 99 against the accepted
// 17, so a copy that happened in spite of the length check would show. The configuration needs
// 8220 bytes and the status 24.
void TestPowerAnalyzer::shortPayloadsAreRefused()
{
    PowerAnalyzer pa;
    QByteArray frame = zeroFrame();
    put<qint32>(frame, 128540, 17);
    QVERIFY(pa.setData(frame, 1));
    QCOMPARE(pa.frame().trailer.updateCounter, 17);

    // One byte short: nothing is copied, the previous frame stays.
    QByteArray shortFrame = frame.left(frame.size() - 1);
    put<qint32>(shortFrame, 128540, 99);
    QVERIFY(!pa.setData(shortFrame, 2));
    QCOMPARE(pa.frame().trailer.updateCounter, 17);
    QVERIFY(!pa.setData(QByteArray(), 3));

    // Trailing bytes beyond the structure are ignored.
    QByteArray longFrame = frame + QByteArray(64, '\x7f');
    put<qint32>(longFrame, 128540, 23);
    QVERIFY(pa.setData(longFrame, 4));
    QCOMPARE(pa.frame().trailer.updateCounter, 23);

    QByteArray config(8220, '\0');
    put<quint32>(config, 0, 0x7);
    QVERIFY(pa.setConfig(config));
    QCOMPARE(pa.elementMask(), 7);
    QByteArray shortConfig = config.left(8219);
    put<quint32>(shortConfig, 0, 0x1);
    QVERIFY(!pa.setConfig(shortConfig));
    QCOMPARE(pa.elementMask(), 7);

    QByteArray status(24, '\0');
    put<quint32>(status, 4, 3);
    QVERIFY(pa.setStatus(status));
    QCOMPARE(pa.status().integStatus, 3u);
    QVERIFY(!pa.setStatus(QByteArray(23, '\x01')));
    QCOMPARE(pa.status().integStatus, 3u);
}

// Bit n of the mask stands for element n, and only bits 0 to 2 count. 0xF9 is binary 11111001,
// whose low three bits are 001, so just element 0 remains.
void TestPowerAnalyzer::elementsFromConfig_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QVector<int>>("elements");
    QTest::newRow("0x6") << 0x6u << QVector<int>{1, 2};
    QTest::newRow("0x5") << 0x5u << QVector<int>{0, 2};
    QTest::newRow("higher bits ignored") << 0xF9u << QVector<int>{0};
    QTest::newRow("none") << 0x0u << QVector<int>{};
}

void TestPowerAnalyzer::elementsFromConfig()
{
    QFETCH(quint32, mask);
    QFETCH(QVector<int>, elements);
    PowerAnalyzer pa;
    QByteArray config(8220, '\0');
    put<quint32>(config, 0, mask);
    QVERIFY(pa.setConfig(config));
    QVector<int> got;
    for (auto e : pa.elements())
        got << int(e);
    QCOMPARE(got, elements);
    QCOMPARE(pa.elementCount(), elements.size());
    QCOMPARE(pa.elementMask(), int(mask & 0x7));
}

void TestPowerAnalyzer::lookupOffsets_data()
{
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("offset");

    // An item and its place, counted from the start of its record or, in the second table, of its
    // harmonic row. Items 11 to 15, 22, 23 and 26 sit at 96 to 124, inside the first 40-byte power
    // group.
    struct Fixed
    {
        int item;
        int offset;
    };
    // Record offsets of the fixed-place items, power group 0.
    const Fixed fixed[] = {
        {1, 0},    {9, 4},    {3, 8},    {5, 12},   {7, 16},   {18, 24},  {20, 28},  {16, 32},  {24, 36},
        {2, 48},   {10, 52},  {4, 56},   {6, 60},   {8, 64},   {19, 72},  {21, 76},  {17, 80},  {25, 84},
        {11, 96},  {13, 100}, {12, 104}, {15, 108}, {14, 112}, {26, 116}, {22, 120}, {23, 124}, {28, 224},
        {29, 228}, {30, 232}, {34, 236}, {35, 240}, {31, 244}, {32, 248}, {33, 252}, {53, 292}, {57, 296},
        {59, 300}, {61, 304}, {54, 316}, {58, 320}, {60, 324}, {62, 328}, {55, 340}, {56, 344}};
    for (int element = 0; element < 3; ++element) {
        for (const Fixed& f : fixed) {
            QTest::addRow("e%d item %d", element, f.item)
                << element << f.item << 1 << recordBase(element) + f.offset;
        }
    }
    // The sum element serves these from the sigma record too.
    for (int item : {1, 2, 5, 11, 12, 14, 15, 17, 26, 28, 35}) {
        int offset = -1;
        for (const Fixed& f : fixed)
            if (f.item == item)
                offset = f.offset;
        QTest::addRow("sigma item %d", item) << 3 << item << 1 << recordBase(3) + offset;
    }

    // Harmonic rows: 368 + 132 n, then the place in the row.
    const Fixed row[] = {{36, 0},  {43, 4},  {50, 8},  {37, 24}, {44, 28}, {51, 32},
                         {38, 48}, {40, 52}, {39, 56}, {41, 60}, {42, 64}, {52, 68},
                         {45, 72}, {46, 76}, {47, 80}, {48, 84}, {49, 88}};
    // Worked example for the largest order and the last place: 368 + 132 * 101 + 88 = 13788. The
    // orders 0, 1, 5 and 101 take in both ends of the valid range.
    for (const Fixed& r : row) {
        for (int order : {0, 1, 5, 101})
            QTest::addRow("e2 item %d order %d", r.item, order)
                << 2 << r.item << order << recordBase(2) + 368 + 132 * order + r.offset;
    }
    QTest::newRow("I(*) order 5 of e1 at 63236") << 1 << 37 << 5 << 63236;
    // The lambda runs at once and finds the item's place in the row; order 7 puts that row at 368
    // + 924 = 1292 in the sigma record.
    for (int item : {36, 37, 38, 41, 44, 50, 52})
        QTest::addRow("sigma item %d order 7", item)
            << 3 << item << 7 << recordBase(3) + 368 + 132 * 7 + [&] {
                   for (const Fixed& r : row)
                       if (r.item == item)
                           return r.offset;
                   return -1;
               }();

    // Item 63 has one place in the whole frame, so the element does not matter: even 5, which a
    // harmonic item refuses, gives 128464.
    QTest::newRow("math of e0") << 0 << 63 << 1 << 128464;
    QTest::newRow("math of element 5") << 5 << 63 << 1 << 128464;
}

// The frame is zero but for one float at the expected offset, so reading a different field gives
// 0, and a lookup that writes nothing leaves -1. 123.25 has an exact float form.
void TestPowerAnalyzer::lookupOffsets()
{
    QFETCH(int, element);
    QFETCH(int, item);
    QFETCH(int, order);
    QFETCH(int, offset);

    PowerAnalyzer pa;
    QByteArray frame = zeroFrame();
    put<float>(frame, offset, 123.25f);
    QVERIFY(pa.setData(frame));
    float value = -1.0f;
    qint64 time = 0;
    const bool ok = element == 3 ? pa.getPowerBoardDelta(element, item, order, false, &value, &time)
                                 : pa.getFrameValue(element, item, order, false, &value, &time);
    QVERIFY(ok);
    QCOMPARE(value, 123.25f);
}

void TestPowerAnalyzer::powerGroupFollowsCalcMode_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("element");
    QTest::addColumn<bool>("ok");
    QTest::newRow("mode 2, P at 176") << 2 << 0 << true;
    QTest::newRow("mode 1") << 1 << 1 << true;
    QTest::newRow("mode 2 of the sum element") << 2 << 3 << true;
    QTest::newRow("mode 3 names no group") << 3 << 0 << false;
    QTest::newRow("mode 40 names no group") << 40 << 3 << false;
}

// The calculation mode picks one of three groups of 40 bytes that start at 96. Mode 2 gives 96 + 2
// * 40 = 176 for item 11 and 192 for item 14, which lies 16 further on; the third group ends at
// 216, where the integration time begins.
void TestPowerAnalyzer::powerGroupFollowsCalcMode()
{
    QFETCH(int, mode);
    QFETCH(int, element);
    QFETCH(bool, ok);
    QVERIFY(writeMirror(QStringLiteral("[Power]\nPOWER\\PCalcMode=%1\n").arg(mode).toLatin1()));
    PowerAnalyzer pa;
    pa.reloadSettings();
    QCOMPARE(pa.powerCalcMode(), uint(mode));

    QByteArray frame = zeroFrame();
    // With mode 3 or 40 there is no group to fill, and a later check expects the preset -1 to
    // survive.
    if (mode < 3) {
        put<float>(frame, recordBase(element) + 96 + 40 * mode, 11.5f);     // P
        put<float>(frame, recordBase(element) + 96 + 40 * mode + 16, 0.5f); // lambda
    }
    QVERIFY(pa.setData(frame));
    float p = -1.0f;
    float lambda = -1.0f;
    QCOMPARE(lookup(pa, element, 11, 1, &p), ok);
    QCOMPARE(lookup(pa, element, 14, 1, &lambda), ok);
    if (ok) {
        QCOMPARE(p, 11.5f);
        QCOMPARE(lambda, 0.5f);
    } else {
        QCOMPARE(p, -1.0f);
    }
    // Items outside the power groups do not depend on it.
    float urms = -1.0f;
    QVERIFY(lookup(pa, element, 1, 1, &urms));
}

// In AC mode items 1 and 2 are read from the places of items 7 and 8, 16 bytes further on: 16
// instead of 0 and 64 instead of 48. The sigma record is filled only at 16, so its voltage is 400
// in AC mode and 0 in the other three.
void TestPowerAnalyzer::acModeReadsAcValues()
{
    QByteArray frame = zeroFrame();
    put<float>(frame, recordBase(0) + 0, 230.0f);
    put<float>(frame, recordBase(0) + 16, 229.0f);
    put<float>(frame, recordBase(0) + 48, 5.0f);
    put<float>(frame, recordBase(0) + 64, 4.0f);
    put<float>(frame, recordBase(3) + 16, 400.0f);

    int packet = 0;
    for (const char* mode : {"RMS", "MEAN", "DC", "AC"}) {
        ++packet;
        // Each packet of its own length, so the settings cache sees each rewrite.
        QVERIFY(writeMirror(QByteArray("[Setup]\nMode=") + mode + "\nPad=" + QByteArray(10 * packet, 'x') + "\n"));
        PowerAnalyzer pa;
        pa.reloadSettings();
        QVERIFY(pa.setData(frame));
        const bool ac = QByteArray(mode) == "AC";
        float u = 0;
        float i = 0;
        float sigmaU = 0;
        QVERIFY(lookup(pa, 0, 1, 1, &u));
        QVERIFY(lookup(pa, 0, 2, 1, &i));
        QVERIFY(lookup(pa, 3, 1, 1, &sigmaU));
        QCOMPARE(u, ac ? 229.0f : 230.0f);
        QCOMPARE(i, ac ? 4.0f : 5.0f);
        QCOMPARE(sigmaU, ac ? 400.0f : 0.0f);
    }
}

void TestPowerAnalyzer::integrationTime()
{
    PowerAnalyzer pa;
    QByteArray frame = zeroFrame();
    // 3723000 ms is 1 h 2 min 3 s. The part added above it makes sure that all 64 bits are read,
    // since a 32-bit read would return 3723000 alone.
    const qint64 ms = (qint64(2) << 32) + 3723000;
    put<qint64>(frame, recordBase(1) + 216, ms);
    put<qint64>(frame, recordBase(3) + 216, 42);
    QVERIFY(pa.setData(frame));
    float value = 0;
    qint64 time = 0;
    QVERIFY(pa.getFrameValue(1, 27, 1, false, &value, &time));
    QCOMPARE(time, ms);
    QVERIFY(pa.getPowerBoardDelta(3, 27, 1, false, &value, &time));
    QCOMPARE(time, qint64(42));
    // The time needs somewhere to go.
    QVERIFY(!pa.getFrameValue(1, 27, 1, false, &value, nullptr));
    QVERIFY(!pa.getPowerBoardDelta(3, 27, 1, false, &value, nullptr));
}

// Orders run from 0 to 101 and items from 0 to 72, so 102 and 73 are the first values past the
// end. Some of these rows would still land inside the frame if the offset were simply worked out,
// so checking against the frame's size alone is not enough.
void TestPowerAnalyzer::lookupOutsideTheFrameFails_data()
{
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("order");

    QTest::newRow("order 102") << 0 << 36 << 102;
    // Without a range check this gives 368 - 132 + 24 = 260, an ordinary place inside the same
    // record.
    QTest::newRow("order -1") << 1 << 37 << -1;
    QTest::newRow("order 100000") << 2 << 49 << 100000;
    // 132 times this order does not fit in an int, so an offset worked out before the range check
    // would overflow.
    QTest::newRow("order minimum int") << 0 << 42 << std::numeric_limits<int>::min();
    // 368 + 132 * 102 = 13832 is the first delta slot of the sigma record, so a wrong read would
    // look like a real value.
    QTest::newRow("sigma order 102") << 3 << 36 << 102;
    QTest::newRow("sigma order -5") << 3 << 52 << -5;
    QTest::newRow("element -1") << -1 << 1 << 1;
    QTest::newRow("element 4") << 4 << 1 << 1;
    QTest::newRow("element 5 harmonic") << 5 << 36 << 1;
    QTest::newRow("item -1") << 0 << -1 << 1;
    QTest::newRow("item 73") << 0 << 73 << 1;
    QTest::newRow("item 1000") << 2 << 1000 << 1;
    QTest::newRow("sigma item 73") << 3 << 73 << 1;
    QTest::newRow("sigma item -7") << 3 << -7 << 1;
    QTest::newRow("item 0") << 0 << 0 << 1;
    QTest::newRow("delta of an element") << 0 << 64 << 1;
    QTest::newRow("sigma P+peak") << 3 << 22 << 1;
    QTest::newRow("sigma Z(*)") << 3 << 45 << 1;
    QTest::newRow("sigma Uthd") << 3 << 53 << 1;
}

void TestPowerAnalyzer::lookupOutsideTheFrameFails()
{
    QFETCH(int, element);
    QFETCH(int, item);
    QFETCH(int, order);
    PowerAnalyzer pa;
    // No field reads as zero here, so a stray read cannot pass for an empty result; the outputs
    // have to keep their presets of -7.
    QByteArray frame(128548, '\x11');
    QVERIFY(pa.setData(frame));
    float value = -7.0f;
    qint64 time = -7;
    QVERIFY(!pa.getFrameValue(element, item, order, false, &value, &time));
    QVERIFY(!pa.getFrameValue(element, item, order, true, &value, &time));
    QVERIFY(!pa.getPowerBoardDelta(element, item, order, true, &value, &time));
    QCOMPARE(value, -7.0f);
    QCOMPARE(time, qint64(-7));
    QVERIFY(!pa.getFrameValue(0, 1, 1, false, nullptr, &time));
    // The math value belongs to the frame, not to the sigma record.
    QVERIFY(!pa.getPowerBoardDelta(3, 63, 1, false, &value, &time));
}

void TestPowerAnalyzer::deltaValues_data()
{
    QTest::addColumn<int>("wiring");
    QTest::addColumn<int>("item");
    QTest::addColumn<float>("expected");

    // Each delta slot of the sigma record holds 1000 + its byte offset - 13832.
    QTest::newRow("w1 U1") << 1 << 64 << 1000.0f;
    QTest::newRow("w1 I at 13836") << 1 << 68 << 1004.0f;
    QTest::newRow("w2 U2 not reported") << 2 << 65 << 0.0f;
    QTest::newRow("w3 U2 at 13836") << 3 << 65 << 1004.0f;
    QTest::newRow("w4 U3") << 4 << 66 << 1008.0f;
    QTest::newRow("w3 I at 13844") << 3 << 68 << 1012.0f;
    QTest::newRow("w3 P1") << 3 << 69 << 1016.0f;
    QTest::newRow("w3 PSIGM") << 3 << 72 << 1028.0f;
    QTest::newRow("w4 P1 not reported") << 4 << 69 << 0.0f;
    QTest::newRow("w4 USIGM") << 4 << 67 << 1032.0f;
    QTest::newRow("w5 nothing") << 5 << 64 << 0.0f;
    QTest::newRow("w0 nothing") << 0 << 68 << 0.0f;
}

// The same slot serves different items, depending on the wiring: 13836 holds 1004, read as item 68
// with wiring 1 and as item 65 with wiring 3. A delta item that the wiring does not report
// succeeds with 0 and is not an error.
void TestPowerAnalyzer::deltaValues()
{
    QFETCH(int, wiring);
    QFETCH(int, item);
    QFETCH(float, expected);
    PowerAnalyzer pa;
    QByteArray config(8220, '\0');
    // The wiring comes from the configuration payload here, at offset 28 + 888 = 916, not from the
    // settings mirror.
    put<qint32>(config, 28 + 888, wiring);
    QVERIFY(pa.setConfig(config));
    QByteArray frame = zeroFrame();
    for (int slot = 0; slot < 9; ++slot)
        put<float>(frame, recordBase(3) + 13832 + 4 * slot, 1000.0f + 4 * slot);
    QVERIFY(pa.setData(frame));

    float value = 0.0f;
    QVERIFY(pa.getDeltaValue(PABasicItem::BasicItemInfo(3, item), &value));
    QCOMPARE(value, expected);
    // Starting from -1 shows that an unreported item has 0 written to it; the call above starts
    // from 0 and could not tell.
    float viaLookup = -1.0f;
    QVERIFY(lookup(pa, 3, item, 1, &viaLookup));
    QCOMPARE(viaLookup, expected);

    float untouched = -3.0f;
    QVERIFY(!pa.getDeltaValue(PABasicItem::BasicItemInfo(3, 63), &untouched));
    QVERIFY(!pa.getDeltaValue(PABasicItem::BasicItemInfo(3, 73), &untouched));
    QCOMPARE(untouched, -3.0f);
}

void TestPowerAnalyzer::vectorAreas_data()
{
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("areaOffset"); // frame offset of the area

    QTest::newRow("e0") << 0 << 37888;
    QTest::newRow("e1") << 1 << 38120 + 37888;
    QTest::newRow("e2") << 2 << 76240 + 37888;
    QTest::newRow("sum") << 3 << 114360 + 13872;
}

// An area has 112 bytes of fixed fields and then records of 20 bytes, so record 5 ends at 112 + 6
// * 20 = 232. For an element 37888 + 232 = 38120, exactly the start of the next record; for the
// sum 114360 + 13872 + 232 = 128464, where the math value lies.
void TestPowerAnalyzer::vectorAreas()
{
    QFETCH(int, element);
    QFETCH(int, areaOffset);
    QByteArray frame = zeroFrame();
    put<float>(frame, areaOffset + 48, 1.5f);
    put<float>(frame, areaOffset + 52, 2.5f);
    put<float>(frame, areaOffset + 88, 30.0f);
    put<float>(frame, areaOffset + 100, -45.0f);
    put<float>(frame, areaOffset + 108, 120.0f);
    put<float>(frame, areaOffset + 112 + 20 + 8, 0.75f);   // record 1, x2
    put<qint32>(frame, areaOffset + 112 + 5 * 20 + 16, 1); // record 5, line style
    PowerAnalyzer pa;
    QVERIFY(pa.setData(frame));

    VectorArea area;
    QVERIFY(pa.vectorArea(element, &area));
    QCOMPARE(area.unbalanceNegative, 1.5f);
    QCOMPARE(area.unbalanceZero, 2.5f);
    QCOMPARE(area.phiU1, 30.0f);
    QCOMPARE(area.phiU1I1, -45.0f);
    QCOMPARE(area.phiU1I3, 120.0f);
    QCOMPARE(area.records[1].x2, 0.75f);
    QCOMPARE(area.records[5].lineStyle, 1);

    QVERIFY(!pa.vectorArea(4, &area));
    QVERIFY(!pa.vectorArea(-1, &area));
    QVERIFY(!pa.vectorArea(0, nullptr));
}

// 0x2080 has bits 7 and 13 set, the voltage flags of elements 0 and 2; bit 11 is the current flag
// of element 1. Voltage and current flags share one word, so a set voltage bit must not show up as
// a current one. The elements tried outside 0 to 2 answer false.
void TestPowerAnalyzer::overPeak()
{
    PowerAnalyzer pa;
    QByteArray frame = zeroFrame();
    put<quint32>(frame, 128536, 0x2080);
    QVERIFY(pa.setData(frame));
    QVERIFY(pa.isUOverPeak(0));
    QVERIFY(!pa.isUOverPeak(1));
    QVERIFY(pa.isUOverPeak(2));
    for (int e = 0; e < 3; ++e)
        QVERIFY(!pa.isIOverPeak(e));
    put<quint32>(frame, 128536, 1u << 11);
    QVERIFY(pa.setData(frame));
    QVERIFY(pa.isIOverPeak(1));
    QVERIFY(!pa.isIOverPeak(3));
    QVERIFY(!pa.isUOverPeak(-1));
}

// Three words for voltage begin at 128472 and three for current at 128504, and only the low byte
// of a word counts: 0x0102 gives 2 and 0x0201 gives 1. Without a model the expected voltage index
// 5 is the largest of 2, 5 and 3; with the single-element model set it is 2, from the first word.
void TestPowerAnalyzer::reportedRanges()
{
    QByteArray frame = zeroFrame();
    put<quint32>(frame, 128472, 0x0102); // low byte 2
    put<quint32>(frame, 128476, 5);
    put<quint32>(frame, 128480, 0xFF03); // low byte 3
    put<quint32>(frame, 128504, 7);
    put<quint32>(frame, 128508, 0x0201);
    put<quint32>(frame, 128512, 4);

    PowerAnalyzer pa;
    QVERIFY(pa.setData(frame));
    QCOMPARE(pa.voltageRangeIndexReported(), 5u);
    QCOMPARE(pa.currentRangeIndexReported(), 7u);
    QCOMPARE(pa.currentRangeIndexReportedAt(1), 1u);
    QCOMPARE(pa.currentRangeIndexReportedAt(3), 0u);

    pa.setModel(QStringLiteral("Y9"));
    QCOMPARE(pa.voltageRangeIndexReported(), 2u);
    QCOMPARE(pa.currentRangeIndexReported(), 7u);
}

// Wiring 1 and 2 join elements 0 and 1 and leave 2 in a group of its own; 3 and 4 join all three.
// With 0 the tested elements stand alone, whereas -1 shares its name but gives empty groups. 5
// counts all three as sigma members and yet gives empty groups too.
void TestPowerAnalyzer::wiring_data()
{
    QTest::addColumn<int>("wiring");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sigmaCount");
    QTest::addColumn<QString>("members"); // isSigmaMember for 0, 1, 2
    QTest::addColumn<QList<int>>("group0");
    QTest::addColumn<QList<int>>("group2");

    QTest::newRow("0") << 0 << "None" << 0 << "---" << QList<int>{0} << QList<int>{2};
    QTest::newRow("1") << 1 << "1P3W" << 2 << "MM-" << QList<int>{0, 1} << QList<int>{2};
    QTest::newRow("2") << 2 << "3P3W" << 2 << "MM-" << QList<int>{0, 1} << QList<int>{2};
    QTest::newRow("3") << 3 << "3V3A" << 3 << "MMM" << QList<int>{0, 1, 2} << QList<int>{0, 1, 2};
    QTest::newRow("4") << 4 << "3P4W" << 3 << "MMM" << QList<int>{0, 1, 2} << QList<int>{0, 1, 2};
    QTest::newRow("5") << 5 << "1P2W" << 3 << "MMM" << QList<int>{} << QList<int>{};
    QTest::newRow("-1") << -1 << "None" << 0 << "---" << QList<int>{} << QList<int>{};
}

void TestPowerAnalyzer::wiring()
{
    QFETCH(int, wiring);
    QFETCH(QString, name);
    QFETCH(int, sigmaCount);
    QFETCH(QString, members);
    QFETCH(QList<int>, group0);
    QFETCH(QList<int>, group2);
    QVERIFY(writeMirror(QStringLiteral("[LEDKEY]\nWiringMethod=%1\n").arg(wiring).toLatin1()));
    PowerAnalyzer pa;
    pa.reloadSettings();
    QCOMPARE(pa.wiringType(), wiring);
    QCOMPARE(pa.wiringName(), name);
    QCOMPARE(pa.sigmaElementCount(), sigmaCount);
    for (int e = 0; e < 3; ++e)
        QCOMPARE(pa.isSigmaMember(e), members.at(e) == 'M');
    // Filled beforehand to show that wiringGroup replaces the list and does not append to it; the
    // second call reuses the list to the same effect.
    QList<int> group{9, 9};
    pa.wiringGroup(0, group);
    QCOMPARE(group, group0);
    pa.wiringGroup(2, group);
    QCOMPARE(group, group2);

    // The single-element model has no wiring whatever the mirror holds.
    pa.setModel(QStringLiteral("Y9"));
    QCOMPARE(pa.wiringType(), 0);
}

// The sum element's range is the largest among the elements taken into account. Wiring 1 takes
// elements 0 and 1: max(150, 300) = 300 and max(5, 1) = 5. Wiring 4 adds element 2 with 600 and
// its sensor range of 2, so the current stays at 5 and the plain 20 is ignored. Wiring 0 gives 600
// too, the largest of all three.
void TestPowerAnalyzer::sigmaRange()
{
    QVERIFY(writeMirror("[Element0]\nU\\RangeValue=150\nI\\RangeValue=5\n"
                "[Element1]\nU\\RangeValue=300\nI\\RangeValue=1\n"
                "[Element2]\nU\\RangeValue=600\nI\\RangeValue=20\nI\\IsExtSensorOn=true\nI\\RangeValueExt=2\n"
                "[LEDKEY]\nWiringMethod=1\n"));
    PowerAnalyzer pa;
    pa.reloadSettings();
    double u = 0;
    double i = 0;
    pa.getRange(3, &u, &i);
    QCOMPARE(u, 300.0);
    QCOMPARE(i, 5.0);
    pa.setWiringType(4);
    pa.getRange(3, &u, &i);
    QCOMPARE(u, 600.0);
    QCOMPARE(i, 5.0); // element 2 measures through its sensor range of 2
    pa.getRange(2, &u, &i);
    QCOMPARE(i, 2.0);
    pa.setWiringType(0);
    pa.getRange(3, &u, &i);
    QCOMPARE(u, 600.0);
    // An element outside 0 to 3 leaves the outputs alone.
    u = -1;
    i = -1;
    pa.getRange(7, &u, &i);
    QCOMPARE(u, -1.0);
    QCOMPARE(i, -1.0);
    pa.getRange(0, nullptr, nullptr);
}

// With SetupScales on, the range is divided by its factor: 5 with CT 10 gives 0.5, shown as 500mA,
// and 600 with VT 2 gives 300V. Rows that leave out a range show the defaults, 6V and 25mA.
void TestPowerAnalyzer::rangeTexts_data()
{
    QTest::addColumn<QByteArray>("mirror");
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<QString>("current");

    QTest::newRow("plain") << QByteArray("[Element0]\nU\\RangeValue=300\nI\\RangeValue=5\n") << "300V"
                           << "5A";
    QTest::newRow("scaled by CT 10") << QByteArray("[Element0]\nI\\RangeValue=5\nPOWER\\CT=10\n"
                                                   "[LEDKEY]\nSetupScales=ON\n")
                                     << "6V"
                                     << "500mA";
    QTest::newRow("scaled by VT 2") << QByteArray("[Element0]\nU\\RangeValue=600\nPOWER\\VT=2\n"
                                                  "[LEDKEY]\nSetupScales=ON\n")
                                    << "300V"
                                    << "25mA";
    QTest::newRow("scaling factors of 0 are not divided by")
        << QByteArray("[Element0]\nU\\RangeValue=600\nI\\RangeValue=5\nPOWER\\VT=0\nPOWER\\CT=0\n"
                      "[LEDKEY]\nSetupScales=ON\n")
        << "600V"
        << "5A";
    QTest::newRow("external sensor ratio 10")
        << QByteArray("[Element0]\nI\\IsExtSensorOn=1\nI\\RangeValueExt=0.5\n"
                      "I\\ExtSensorRatio=10\n")
        << "6V"
        << "5mV";
    QTest::newRow("external sensor ratio 0")
        << QByteArray("[Element0]\nI\\IsExtSensorOn=1\nI\\RangeValueExt=0.5\n"
                      "I\\ExtSensorRatio=0\n")
        << "6V"
        << "500mV";
}

void TestPowerAnalyzer::rangeTexts()
{
    QFETCH(QByteArray, mirror);
    QFETCH(QString, voltage);
    QFETCH(QString, current);
    QVERIFY(writeMirror(mirror));
    PowerAnalyzer pa;
    pa.reloadSettings();
    QCOMPARE(pa.voltageRangeText(0), voltage);
    QCOMPARE(pa.currentRangeText(0), current);
}

// The digits count includes a leading zero, so 0.5 with 4 digits has three decimals. The point
// stays even with no decimals after it, as in "1500.", which keeps these texts five characters
// wide.
void TestPowerAnalyzer::fixedDigits_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.5") << 1.5 << 4 << "1.500";
    QTest::newRow("15") << 15.0 << 4 << "15.00";
    QTest::newRow("150") << 150.0 << 4 << "150.0";
    QTest::newRow("1500") << 1500.0 << 4 << "1500.";
    QTest::newRow("0.5") << 0.5 << 4 << "0.500";
}

void TestPowerAnalyzer::fixedDigits()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, text);
    QCOMPARE(PowerAnalyzer::fixedDigitsText(value, digits), text);
}

// The number is scaled to a unit prefix: 1500 V becomes 1.500 KV. T is the largest prefix in these
// rows, and 1e16 / 1e12 leaves 10000 with no point. Zero takes no prefix, and NaN and infinity
// show five dashes.
void TestPowerAnalyzer::rangeText_data()
{
    QTest::addColumn<bool>("voltage");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.5 mV") << true << 0.0015 << "1.500 mV";
    QTest::newRow("1500 V") << true << 1500.0 << "1.500 KV";
    QTest::newRow("300 V") << true << 300.0 << "300.0 V";
    QTest::newRow("1e16 A") << false << 1e16 << "10000 TA";
    QTest::newRow("0 V") << true << 0.0 << "0.000 V";
    QTest::newRow("0 A") << false << 0.0 << "0.000 A";
    QTest::newRow("negative keeps micro") << true << -5.0 << "-5000 uV";
    QTest::newRow("NaN V") << true << qQNaN() << "----- V";
    QTest::newRow("inf A") << false << qInf() << "----- A";
}

void TestPowerAnalyzer::rangeText()
{
    QFETCH(bool, voltage);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(PowerAnalyzer::rangeText(voltage, value), text);
}

// The text has to match one of the markers exactly, case included: "Error" counts and "ERROR" does
// not, six dashes count and five do not. An empty text is not a marker.
void TestPowerAnalyzer::invalidTexts()
{
    for (const char* text : {"Error", "INF", "------", "OF", "OL"})
        QVERIFY(PowerAnalyzer::isInvalidText(QString::fromLatin1(text)));
    for (const char* text : {"ERROR", "", "0.000", "-----", "999999M"})
        QVERIFY(!PowerAnalyzer::isInvalidText(QString::fromLatin1(text)));
}

TESMOND_TEST_MAIN(TestPowerAnalyzer)
#include "tst_poweranalyzer.moc"
