/*
 * Drives the analyzer and its data processor from hand-made frames and settings and compares the
 * display text they return. Before each case the settings are emptied, a frame with plain readings
 * is built and handed over, and held maxima are dropped; a case then changes bytes and settings
 * and asks for text. Changed frame bytes count only after another setData call, while settings go
 * straight into the shared mirror object. The analyzer is a single instance used by the whole run,
 * so whatever a case alters outside the mirror must be put back. Besides the big table of texts,
 * the tests cover raw lookup, settings reuse within a batch, and the holding and clearing of
 * maxima.
 */
#include "support/testenv.h"

#include "core/dataframe.h"
#include "core/dataprocessor.h"
#include "core/pabasicitem.h"
#include "core/poweranalyzer.h"

#include <QSettings>

#include <cstring>
#include <iterator>
#include <limits>

// Value lookup and display text from a frame, as the numeric page asks for
// them: each case writes its values at the frame offsets the instrument uses,
// sets the instrument settings it depends on, and reads the text back.
namespace {

// The offsets are repeated here as plain numbers instead of being taken from the structs, so a
// layout change cannot shift the test data along with the code.
constexpr int kElementBlock = 38120;
constexpr int kRecordInBlock = 24064;
constexpr int kSigmaRecord = 114360;
constexpr int kMathValue = 128464;
constexpr int kMathStatus = 128468;

int rec(int element)
{
    // Any index from 3 up gives the sum record, which does not follow the element stride for its
    // own sake: 3 * 38120 = 114360 is simply where the blocks end.
    return element < 3 ? kElementBlock * element + kRecordInBlock : kSigmaRecord;
}
// Power group 0 (the default power calculation mode).
int pg(int element, int field)
{
    return rec(element) + 96 + field;
}
int harm(int element, int order, int field)
{
    // Order counts rows from 0. Order 3 of element 0 begins at 24064 + 368 + 396 = 24828.
    return rec(element) + 368 + 132 * order + field;
}

// Record fields.
constexpr int kURms = 0, kIRms = 48, kFreqU = 32, kCfU = 36, kCfI = 84, kTime = 216, kWP = 224,
              kHarmCount = 284, kUthd = 292;
// Power group fields.
constexpr int kP = 0, kQ = 4, kS = 8, kPhase = 12, kPf = 16, kPc = 20;
// Harmonic row fields.
constexpr int kHU = 0, kHUPhase = 4, kHUhdf = 8, kHPf = 60;

using Pokes = QVariantMap;  // frame offset -> value (double: float, int: i32, qlonglong: i64)
using Mirror = QVariantMap; // settings key -> value

// QVariantMap has string keys, so offsets are written as decimal text and turned back with toInt()
// before the poke.
QString at(int offset)
{
    return QString::number(offset);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

} // namespace

class TestDataProcessor : public QObject
{
    Q_OBJECT

private:
    // Both pointers refer to the shared analyzer and its child. The test does not own them and
    // must not delete them.
    PowerAnalyzer* pa = nullptr;
    DataProcessor* dp = nullptr;
    // Working copy of the frame. init() gives it its full size, which poke() relies on because it
    // writes without growing the array.
    QByteArray frame;

    // The variant's type decides how many bytes are written and how. A count must be given as int:
    // 60 stores the integer, whereas 60.0 would store float bits in an integer field. Call
    // setData() afterwards to make the change visible to the analyzer.
    void poke(int offset, const QVariant& v)
    {
        char* p = frame.data() + offset;
        if (v.type() == QVariant::Int) {
            const qint32 x = v.toInt();
            std::memcpy(p, &x, sizeof x);
        } else if (v.type() == QVariant::LongLong) {
            const qint64 x = v.toLongLong();
            std::memcpy(p, &x, sizeof x);
        } else {
            const float x = float(v.toDouble());
            std::memcpy(p, &x, sizeof x);
        }
    }
    void setIntegStatus(quint32 status)
    {
        // The integration status is the second word of the 24-byte record. The first word stays
        // zero, so the record does not read as held.
        QByteArray record(int(sizeof(StatusRecord)), '\0');
        std::memcpy(record.data() + 4, &status, sizeof status);
        pa->setStatus(record);
    }
    // Straight into the mirror's settings object: the analyzer's own write
    // syncs the file each time, which a table of cases need not pay for.
    void set(const QString& key, const QVariant& value) { pa->settingsMirror()->setValue(key, value); }
    // As the max-hold setter does it: tell the formatter first, then store.
    void setMaxHold(bool on)
    {
        dp->onMaxHoldEnabled(on);
        set(QStringLiteral("LEDKEY/SetupMAXHOLD"), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
    }
    // The order matters only to harmonic items, so other callers leave it at 1. The flag lets a
    // harmonic beyond the configured maximum order through.
    static PABasicItem::BasicItemInfo item(int element, int id, int order = 1, bool flag = false)
    {
        return PABasicItem::BasicItemInfo(element, id, order, flag);
    }
    // Goes straight to the formatter with a given number and skips the frame lookup. With max hold
    // on, the call also feeds the number into the held maxima, so the sequence of calls matters.
    QString fmt(int element, int id, double v)
    {
        return dp->transNumberFormat(item(element, id), float(v), false);
    }

private slots:
    void initTestCase();
    void init();

    void valueText_data();
    void valueText();
    void lookup();
    void batchSeesTheAnalyzersOwnWrites_data();
    void batchSeesTheAnalyzersOwnWrites();
    void batchEndsWithItsOutermostScope();
    void maxHoldClearing_data();
    void maxHoldClearing();
    void maxHoldClearingWhileOffKeepsNothing();
    void maxHoldKeepsLargestMagnitude();
    void maxHoldForgetsWhenInstrumentSwitchesItOff();
    void invalidTextsAreRecognised();
};

void TestDataProcessor::initTestCase()
{
    // The stored settings are cleared before the reload, so that the analyzer does not start from
    // what an earlier run left on disk.
    pa = PowerAnalyzer::instance();
    dp = pa->dataProcessor();
    QVERIFY(dp);
    // The processor is a child of the analyzer and points back to it, so it lives exactly as long
    // as its parent lets it.
    QCOMPARE(dp->parent(), pa);
    QCOMPARE(dp->powerAnalyzer(), pa);
    TestEnv::clearSettings();
    pa->setModel(QString());
    pa->reloadSettings();
    QVERIFY(pa->settingsMirror());
}

// Every case starts from a frame whose elements and sum carry 100 V and 1 A
// (well inside the 300 V / 5 A ranges, well above the small-signal limit) and
// from the instrument's defaults but for those ranges.
void TestDataProcessor::init()
{
    // One mirror for the whole run, emptied per case: reopening the file for
    // every case would cost a disk sync each time.
    pa->settingsMirror()->clear();
    // These ranges also set the power range, 300 * 5 = 1500 VA, on which the expected number of
    // decimals for P rests.
    for (int e = 0; e < 3; ++e) {
        set(QStringLiteral("Element%1/U/RangeValue").arg(e), 300.0f);
        set(QStringLiteral("Element%1/I/RangeValue").arg(e), 5.0f);
    }
    frame = QByteArray(int(sizeof(DataFrame)), '\0');
    // Index 3 fills the sum record too, so a sum text of 100.0 is possible once a wiring is set.
    for (int e = 0; e < 4; ++e) {
        poke(rec(e) + kURms, 100.0);
        poke(rec(e) + kIRms, 1.0);
    }
    QVERIFY(pa->setData(frame));
    // Running is the base state because integrated values show dashes while the status is reset.
    setIntegStatus(IntegRunning);
    QVERIFY(!pa->maxHold());
    // Emptying the mirror does not tell the formatter anything, so maxima held by the previous
    // case are dropped explicitly.
    dp->onMaxHoldEnabled(false);
}

void TestDataProcessor::valueText_data()
{
    // The row lambda below streams its values in exactly this order and with these types; a new
    // column has to be added in both places.
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<bool>("precision");
    QTest::addColumn<Mirror>("mirror");
    QTest::addColumn<Pokes>("pokes");
    QTest::addColumn<int>("integStatus");
    QTest::addColumn<QString>("expected");

    const Mirror none;
    const Mirror r5{{"SYS/PRESOLUTION", 5u}};
    const int reset = IntegReset;

    // The arguments most rows leave alone come last with defaults: order 1, no flag, no precision,
    // integration running.
    auto row = [&](const char* name, int element, int id, const Mirror& mirror, const Pokes& pokes,
                   const char* expected, int order = 1, bool flag = false, bool precision = false,
                   int integ = IntegRunning) {
        QTest::newRow(name) << element << id << order << flag << precision << mirror << pokes << integ
                            << QString::fromUtf8(expected);
    };

    // Resolution and the range table.
    row("U 230.46 on 300 V", 0, 1, none, {{at(rec(0) + kURms), 230.46}}, "230.5");
    // On the 300 V range four digits give one decimal, 230.5, and five digits give two, 230.46.
    row("U 230.46 on 300 V, r5", 0, 1, r5, {{at(rec(0) + kURms), 230.46}}, "230.46");
    row("resolution 7 reads as 4", 0, 1, {{"SYS/PRESOLUTION", 7u}}, {{at(rec(0) + kURms), 230.46}}, "230.5");
    // The range decides the unit: on 0.5 A the value 0.123 is written in thousandths.
    row("I 0.123 on 0.5 A", 0, 2, {{"Element0/I/RangeValue", 0.5f}}, {{at(rec(0) + kIRms), 0.123}}, "123.0m");
    row("U precision", 0, 1, none, {{at(rec(0) + kURms), 230.46}}, "230.5", 1, false, true);
    // The precision form writes a small k where the ordinary form has a capital K.
    row("P precision", 0, 11, none, {{at(pg(0, kP)), 1500.0}}, "1.500k", 1, false, true);
    row("P on 1.5 kVA range", 0, 11, none, {{at(pg(0, kP)), 1234.0}}, "1.234K");
    // The factor widens the range, not the value: 1500 VA * 10 = 15 kVA costs one decimal, while
    // the number stays 1234.
    row("P scaled by SF 10", 0, 11, {{"LEDKEY/SetupScales", "ON"}, {"Element0/POWER/SF", 10.0}},
        {{at(pg(0, kP)), 1234.0}}, "1.23K");
    row("SF not applied while scaling is off", 0, 11, {{"Element0/POWER/SF", 10.0}},
        {{at(pg(0, kP)), 1234.0}}, "1.234K");
    // A factor of 0 leaves no usable range, and the value then appears without a K prefix.
    row("SF 0 divides nothing", 0, 11, {{"LEDKEY/SetupScales", "ON"}, {"Element0/POWER/SF", 0.0}},
        {{at(pg(0, kP)), 1234.0}}, "1234");
    row("U(*) takes the voltage range", 0, 36, none,
        {{at(harm(0, 3, kHU)), 12.34}, {at(rec(0) + kHarmCount), 60}}, "12.3", 3);
    // Element 2 offers 600 * 20 = 12 kVA against 1.5 kVA for the others, so the sum loses a
    // decimal just as under scaling.
    row("sum P takes the largest member range", 3, 11,
        {{"LEDKEY/WiringMethod", 3}, {"Element2/U/RangeValue", 600.0f}, {"Element2/I/RangeValue", 20.0f}},
        {{at(pg(3, kP)), 1234.0}}, "1.23K");
    row("sum U with wiring 3", 3, 1, {{"LEDKEY/WiringMethod", 3}}, {{at(rec(3) + kURms), 230.46}}, "230.5");

    // Over-range limits.
    row("U 850 on 600 V: OL", 0, 1, {{"Element0/U/RangeValue", 600.0f}}, {{at(rec(0) + kURms), 850.0}}, "OL");
    // An over-range voltage marks the quantities derived from it as OF, whereas the voltage itself
    // and P read OL.
    row("U 850 on 600 V: S OF", 0, 12, {{"Element0/U/RangeValue", 600.0f}},
        {{at(rec(0) + kURms), 850.0}, {at(pg(0, kS)), 500.0}}, "OF");
    row("U 850 on 600 V: lambda OF", 0, 14, {{"Element0/U/RangeValue", 600.0f}},
        {{at(rec(0) + kURms), 850.0}, {at(pg(0, kPf)), 0.8}}, "OF");
    row("U 850 on 600 V: phase OF", 0, 15, {{"Element0/U/RangeValue", 600.0f}},
        {{at(rec(0) + kURms), 850.0}, {at(pg(0, kPhase)), 10.0}}, "OF");
    row("U 850 on 600 V: P OL", 0, 11, {{"Element0/U/RangeValue", 600.0f}},
        {{at(rec(0) + kURms), 850.0}, {at(pg(0, kP)), 500.0}}, "OL");
    row("U 850 on 600 V: CfU OF", 0, 24, {{"Element0/U/RangeValue", 600.0f}},
        {{at(rec(0) + kURms), 850.0}, {at(rec(0) + kCfU), 1.4}}, "OF");
    // Only items that depend on the voltage are affected; the current of the same element keeps
    // its value.
    row("U 850 on 600 V: I still shown", 0, 2, {{"Element0/U/RangeValue", 600.0f}},
        {{at(rec(0) + kURms), 850.0}}, "1.000");
    row("U 850 on 600 V: other element unaffected", 1, 1, {{"Element0/U/RangeValue", 600.0f}},
        {{at(rec(0) + kURms), 850.0}}, "100.0");
    // On 750 V the limit lies between 820 V, which is shown, and 830 V. It is not one fixed ratio,
    // since 1350 V still passes on the 1000 V range.
    row("U 830 on 750 V: OL", 0, 1, {{"Element0/U/RangeValue", 750.0f}}, {{at(rec(0) + kURms), 830.0}}, "OL");
    row("U 820 on 750 V: shown", 0, 1, {{"Element0/U/RangeValue", 750.0f}}, {{at(rec(0) + kURms), 820.0}},
        "0.820K");
    row("U 1350 on 1000 V: shown", 0, 1, {{"Element0/U/RangeValue", 1000.0f}}, {{at(rec(0) + kURms), 1350.0}},
        "1.350K");
    // 7.5 A is 1.5 times the range. The next rows mirror the voltage cases: P reads OL, the crest
    // factor OF, and the voltage is untouched.
    row("I 7.5 on 5 A: OL", 0, 2, none, {{at(rec(0) + kIRms), 7.5}}, "OL");
    row("I 7.5 on 5 A: P OL", 0, 11, none, {{at(rec(0) + kIRms), 7.5}}, "OL");
    row("I 7.5 on 5 A: CfI OF", 0, 25, none, {{at(rec(0) + kIRms), 7.5}, {at(rec(0) + kCfI), 1.4}}, "OF");
    row("I 7.5 on 5 A: U still shown", 0, 1, none, {{at(rec(0) + kIRms), 7.5}}, "100.0");
    // Wiring 1 counts element 1 as a member and not element 2, so 850 V on the 300 V range reaches
    // the sum only from the former.
    row("sum OL from a member", 3, 1, {{"LEDKEY/WiringMethod", 1}}, {{at(rec(1) + kURms), 850.0}}, "OL");
    row("sum not OL from a non-member", 3, 1, {{"LEDKEY/WiringMethod", 1}}, {{at(rec(2) + kURms), 850.0}},
        "100.0");
    // With a range of 0 even the default 100 V is over the limit.
    row("zero voltage range: everything is over", 0, 1, {{"Element0/U/RangeValue", 0.0f}}, none, "OL");

    // Power factor and phase.
    row("pf 0.8", 0, 14, none, {{at(pg(0, kPf)), 0.8}}, "0.800");
    row("pf -0.5", 0, 14, none, {{at(pg(0, kPf)), -0.5}}, "-0.500");
    // A factor a little above 1 is limited to 1.000, but 2.5 is too far out to be a rounding
    // effect and gives Error.
    row("pf 1.5", 0, 14, none, {{at(pg(0, kPf)), 1.5}}, "1.000");
    row("pf 2.5", 0, 14, none, {{at(pg(0, kPf)), 2.5}}, "Error");
    // 0.5 V on a 300 V range is about 0.17 percent, too little for a meaningful factor. The next
    // row shows that 1.5 V, or 0.5 percent, also counts as small at crest factor 6.
    row("pf of a small signal", 0, 14, none, {{at(pg(0, kPf)), 0.8}, {at(rec(0) + kURms), 0.5}}, "Error");
    row("pf small signal by crest factor 6", 0, 14, {{"GUI/Wave/CrestFactor", 6.0}},
        {{at(pg(0, kPf)), 0.8}, {at(rec(0) + kURms), 1.5}}, "Error");
    row("pf(*) by order", 0, 41, none, {{at(harm(0, 3, kHPf)), 0.8}, {at(rec(0) + kHarmCount), 60}}, "0.800",
        3);
    // The sign becomes a letter, D for negative and G for positive. The phase rows also write a
    // power factor, because the text depends on it.
    row("phase -30 lead", 0, 15, none, {{at(pg(0, kPhase)), -30.0}, {at(pg(0, kPf)), 0.8}}, "D 30.0");
    // Angles are folded into half a turn either way: 270 - 360 = -90, hence D 90.0.
    row("phase 270 folds", 0, 15, none, {{at(pg(0, kPhase)), 270.0}, {at(pg(0, kPf)), 0.8}}, "D 90.0");
    row("phase 45 lag", 0, 15, none, {{at(pg(0, kPhase)), 45.0}, {at(pg(0, kPf)), 0.8}}, "G 45.0");
    // A power factor limited to 1 forces the angle to 0, so the measured -30 is not shown; beyond
    // 2 the phase fails together with the factor.
    row("phase with pf above 1", 0, 15, none, {{at(pg(0, kPhase)), -30.0}, {at(pg(0, kPf)), 1.5}}, "G 0.0");
    row("phase with pf beyond 2", 0, 15, none, {{at(pg(0, kPhase)), -30.0}, {at(pg(0, kPf)), 2.5}}, "Error");
    row("phase of a small signal", 0, 15, none,
        {{at(pg(0, kPhase)), -30.0}, {at(pg(0, kPf)), 0.8}, {at(rec(0) + kIRms), 0.001}}, "Error");
    // Harmonic voltage phases keep a plain sign with a space after it instead of the letter.
    row("phase U(*) -120", 0, 43, none, {{at(harm(0, 3, kHUPhase)), -120.0}, {at(rec(0) + kHarmCount), 60}},
        "- 120.0", 3);
    // The sum has no lead or lag letter, only the size of the angle.
    row("phase of the sum element", 3, 15, {{"LEDKEY/WiringMethod", 3}},
        {{at(pg(3, kPhase)), -30.0}, {at(pg(3, kPf)), 0.8}}, "30.0");
    row("DC mode: lambda", 0, 14, {{"Setup/Mode", "DC"}}, {{at(pg(0, kPf)), 0.8}}, "Error");
    row("DC mode: phase", 0, 15, {{"Setup/Mode", "DC"}}, {{at(pg(0, kPhase)), 10.0}, {at(pg(0, kPf)), 0.8}},
        "Error");
    row("AC mode: lambda shown", 0, 14, {{"Setup/Mode", "AC"}}, {{at(pg(0, kPf)), 0.8}}, "0.800");

    // Frequencies by update rate.
    row("500 ms: 4.5 Hz", 0, 16, {{"SYS/UPDATERATE", 500u}}, {{at(rec(0) + kFreqU), 4.5}}, "Error");
    row("500 ms: 50 Hz", 0, 16, {{"SYS/UPDATERATE", 500u}}, {{at(rec(0) + kFreqU), 50.0}}, "50.00");
    // The same 4.5 Hz that fails at 500 ms is shown at 50 ms and at rate 0, so the lower limit is
    // chosen per rate and does not simply rise as the interval gets shorter.
    row("50 ms: 4.5 Hz", 0, 16, {{"SYS/UPDATERATE", 50u}}, {{at(rec(0) + kFreqU), 4.5}}, "4.500");
    row("rate 0: 4.5 Hz", 0, 16, {{"SYS/UPDATERATE", 0u}}, {{at(rec(0) + kFreqU), 4.5}}, "4.500");
    // In auto mode the timeout sets the lower limit; for 1000 ms it falls between 1.5 and 2.5 Hz.
    row("auto 1 s: 1.5 Hz", 0, 16, {{"SYS/AUTOUPDATE", true}, {"SYS/UPDATE_TIMEOUT", 1000u}},
        {{at(rec(0) + kFreqU), 1.5}}, "Error");
    row("auto 1 s: 2.5 Hz", 0, 16, {{"SYS/AUTOUPDATE", true}, {"SYS/UPDATE_TIMEOUT", 1000u}},
        {{at(rec(0) + kFreqU), 2.5}}, "2.500");
    row("frequency overflow", 0, 16, none, {{at(rec(0) + kFreqU), 120000.0}}, "Error");
    // The sum shows dashes for frequency even with a wiring set and a number in its record.
    row("frequency of the sum element", 3, 16, {{"LEDKEY/WiringMethod", 3}}, {{at(rec(3) + kFreqU), 50.0}},
        "------");

    // Distortion.
    row("THD 3.456", 0, 53, none, {{at(rec(0) + kUthd), 3.456}, {at(rec(0) + kHarmCount), 60}}, "3.46");
    row("THD 3.456 r5", 0, 53, r5, {{at(rec(0) + kUthd), 3.456}, {at(rec(0) + kHarmCount), 60}}, "3.456");
    // Too large a distortion gives dashes, not Error or OL.
    row("THD 1000", 0, 53, none, {{at(rec(0) + kUthd), 1000.0}, {at(rec(0) + kHarmCount), 60}}, "------");
    row("Uhdf(*) order 3", 0, 50, none, {{at(harm(0, 3, kHUhdf)), 3.456}, {at(rec(0) + kHarmCount), 60}},
        "3.46", 3);

    // Harmonic validity by order.
    row("U(*) 51 over max order", 0, 36, none, {{at(harm(0, 51, kHU)), 12.34}, {at(rec(0) + kHarmCount), 53}},
        "------", 51);
    // The flag lifts the configured maximum order, which hides order 51 in the row before. The
    // record's own count still applies.
    row("U(*) 51 with the flag", 0, 36, none, {{at(harm(0, 51, kHU)), 12.34}, {at(rec(0) + kHarmCount), 53}},
        "12.3", 51, true);
    // The other limit: order 40 is within the configured 100, but the record carries only 30 rows.
    row("U(*) beyond the record's count", 0, 36, {{"Element0/HARM/TotalMax", 100u}},
        {{at(harm(0, 40, kHU)), 12.34}, {at(rec(0) + kHarmCount), 30}}, "------", 40);
    // A garbage count must not wrap around into "every order is valid".
    row("harmonic count at the lowest integer", 0, 36, none,
        {{at(harm(0, 1, kHU)), 12.34}, {at(rec(0) + kHarmCount), std::numeric_limits<int>::min()}}, "------",
        1, true);
    // Elsewhere the last valid order is the count minus 1, which would admit order 1 here. A count
    // of 2 is nevertheless read as having no harmonics.
    row("no harmonic rows", 0, 36, none, {{at(harm(0, 1, kHU)), 12.34}, {at(rec(0) + kHarmCount), 2}},
        "------");
    // Order 1 has no phase text even though its row lies well within the count.
    row("phase U(*) order 1", 0, 43, none, {{at(harm(0, 1, kHUPhase)), 10.0}, {at(rec(0) + kHarmCount), 60}},
        "------");
    // With 53 rows, order 52 is the last. The power factor is refused there, while the next row
    // shows the voltage of the same order.
    row("pf(*) of the last row", 0, 41, none, {{at(harm(0, 52, kHPf)), 0.8}, {at(rec(0) + kHarmCount), 53}},
        "------", 52, true);
    row("U(*) of the last row", 0, 36, none, {{at(harm(0, 52, kHU)), 12.34}, {at(rec(0) + kHarmCount), 53}},
        "12.3", 52, true);

    // Integration and time.
    row("WP 1234567", 0, 28, none, {{at(rec(0) + kWP), 1234567.0}}, "1.2346M");
    row("WP -0.5", 0, 28, none, {{at(rec(0) + kWP), -0.5}}, "-500.00m");
    // Integrated values are capped at what six characters before the unit can hold. The minus sign
    // takes one of them, so the negative limit is -99999M.
    row("WP 1e12", 0, 28, none, {{at(rec(0) + kWP), 1e12}}, "999999M");
    row("WP -1e11", 0, 28, none, {{at(rec(0) + kWP), -1e11}}, "-99999M");
    row("WP NaN", 0, 28, none, {{at(rec(0) + kWP), kNaN}}, "Error");
    row("WP while reset", 0, 28, none, {{at(rec(0) + kWP), 12.0}}, "------", 1, false, false, reset);
    // 3723000 ms is 3600 + 120 + 3 seconds. The qlonglong cast makes poke() write all eight bytes.
    row("time 1:02:03", 0, 27, none, {{at(rec(0) + kTime), qlonglong(3723000)}}, "01:02:03");
    // Hours run on past 99 and are not folded into days.
    row("time 100 h", 0, 27, none, {{at(rec(0) + kTime), qlonglong(360000000)}}, "100:00:00");
    row("time while reset", 0, 27, none, {{at(rec(0) + kTime), qlonglong(3723000)}}, "------", 1, false,
        false, reset);

    // Crest factor.
    row("CfU 1.414", 0, 24, none, {{at(rec(0) + kCfU), 1.414}}, "1.41");
    row("CfU 1.414 r5", 0, 24, r5, {{at(rec(0) + kCfU), 1.414}}, "1.414");
    row("CfU 150", 0, 24, none, {{at(rec(0) + kCfU), 150.0}}, "OF");

    // Math.
    row("math status 3", 0, 63, none, {{at(kMathStatus), 3}, {at(kMathValue), 1500.0}}, "OF");
    // A non-zero status replaces the number with its own text: 1 Error, 2 dashes, 3 OF, 4 OL. With
    // status 0 the value is formatted.
    row("math status 1", 0, 63, none, {{at(kMathStatus), 1}}, "Error");
    row("math status 2", 0, 63, none, {{at(kMathStatus), 2}}, "------");
    row("math status 4", 0, 63, none, {{at(kMathStatus), 4}}, "OL");
    row("math 1500", 0, 63, none, {{at(kMathValue), 1500.0}}, "1.500K");
    // The math result belongs to the frame, so the sum element shows it even though its other
    // items need a wiring.
    row("math of the sum element without wiring", 3, 63, none, {{at(kMathValue), 1500.0}}, "1.500K");
    row("math NaN", 0, 63, none, {{at(kMathValue), kNaN}}, "Error");

    // Not a number, infinity, beyond reach.
    row("Pc NaN", 0, 26, none, {{at(pg(0, kPc)), kNaN}}, "Error");
    row("Pc infinite", 0, 26, none, {{at(pg(0, kPc)), kInf}}, "INF");
    row("Pc 1e10", 0, 26, none, {{at(pg(0, kPc)), 1e10}}, "INF");
    // 1e10 is 10000M, which needs five digits. Four-digit resolution therefore has to fall back to
    // INF in the row before.
    row("Pc 1e10 r5", 0, 26, r5, {{at(pg(0, kPc)), 1e10}}, "10000M");
    row("U NaN", 0, 1, none, {{at(rec(0) + kURms), kNaN}}, "Error");
    // Negative infinity reads INF as well, without a sign.
    row("Q infinite", 0, 13, none, {{at(pg(0, kQ)), -kInf}}, "INF");

    // The sum element.
    row("sum element without wiring", 3, 1, none, none, "------");
    // An item the wiring has no use for still formats as zero and does not turn into dashes.
    row("sum element, delta unlisted for the wiring", 3, 64, {{"LEDKEY/WiringMethod", 3}}, none, "0.000");
    row("unknown element", 5, 1, none, none, "------");
}

void TestDataProcessor::valueText()
{
    QFETCH(int, element);
    QFETCH(int, id);
    QFETCH(int, order);
    QFETCH(bool, flag);
    QFETCH(bool, precision);
    QFETCH(Mirror, mirror);
    QFETCH(Pokes, pokes);
    QFETCH(int, integStatus);
    QFETCH(QString, expected);

    for (auto it = mirror.cbegin(); it != mirror.cend(); ++it)
        set(it.key(), it.value());
    for (auto it = pokes.cbegin(); it != pokes.cend(); ++it)
        poke(it.key().toInt(), it.value());
    // Hands over the frame with this case's bytes; init() had already passed on the version with
    // the default readings.
    QVERIFY(pa->setData(frame));
    setIntegStatus(quint32(integStatus));

    const QString text = pa->getValueText(item(element, id, order, flag), precision);
    QCOMPARE(text, expected);
    // The formatter's own marker is the upper-case INF. A lower-case inf, or nan in any case,
    // would mean that a raw number had been printed without being checked.
    QVERIFY2(!text.contains(QLatin1String("inf")) &&
                 !text.contains(QLatin1String("nan"), Qt::CaseInsensitive),
             qPrintable(text));

    // The same text when it is one of many worked out in a batch, after
    // other elements and items have had their settings read (none of them
    // held, so max hold cannot differ).
    const PowerAnalyzer::ValueBatch batch(pa);
    // These calls mix elements, items and the precision form so that settings kept for one element
    // or item cannot leak into another unnoticed. Their results are ignored; only the repeat of
    // the case's own text counts.
    for (int e = 0; e < 4; ++e) {
        for (int other : {14, 15, 16, 24, 36, 41, 53})
            pa->getValueText(item(e, other, 3), e % 2 == 0);
    }
    QCOMPARE(pa->getValueText(item(element, id, order, flag), precision), expected);
}

void TestDataProcessor::lookup()
{
    poke(harm(0, 3, kHU), 12.5);
    poke(rec(0) + kHarmCount, 60);
    poke(kMathValue, 42.0);
    QVERIFY(pa->setData(frame));

    float v = 0;
    qint64 t = 0;
    QVERIFY(dp->getValue(item(0, 36, 3), &v, &t));
    QCOMPARE(v, 12.5f);
    // A harmonic order the record does not carry reads as NaN, not as a value.
    set(QStringLiteral("Element0/HARM/TotalMax"), 2u);
    // The lookup still succeeds here. The missing order shows in the value, so callers have to
    // test for NaN as well as for the result.
    QVERIFY(dp->getValue(item(0, 36, 3), &v, &t));
    QVERIFY(std::isnan(v));
    // The sum element has no values while the wiring is 0.
    v = 7;
    // On failure the output keeps its old content, which the 7 written beforehand makes visible.
    QVERIFY(!dp->getValue(item(3, 1), &v, &t));
    QCOMPARE(v, 7.0f);
    set(QStringLiteral("LEDKEY/WiringMethod"), 3);
    QVERIFY(dp->getValue(item(3, 1), &v, &t));
    QCOMPARE(v, 100.0f);
    // Math is the frame's, whatever the element.
    QVERIFY(dp->getValue(item(7, 63), &v, &t));
    QCOMPARE(v, 42.0f);
    // A null value pointer is refused with false.
    QVERIFY(!dp->getValue(item(0, 1), nullptr, &t));
}

// Within a batch the settings are read once, but whatever the analyzer
// itself writes (its setters, a reload, a new model) is seen at once.
void TestDataProcessor::batchSeesTheAnalyzersOwnWrites_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("max harmonic order") << "setMaxHarmOrder" << 36 << 51 << "------" << "12.3";
    // 230.46 V fits the 300 V range but is over the limit of the 150 V range that the setter
    // selects.
    QTest::newRow("voltage range") << "setVoltageRangeValue" << 1 << 1 << "230.5" << "OL";
    QTest::newRow("resolution") << "setResolution" << 1 << 1 << "230.5" << "230.46";
    QTest::newRow("max hold") << "setMaxHold" << 1 << 1 << "230.5" << "250.0";
    QTest::newRow("reload") << "reloadSettings" << 1 << 1 << "230.5" << "230.46";
    // With scaling on, the factor 10 leaves two decimals. The new model has its switch off, which
    // brings back the third.
    QTest::newRow("model") << "setModel" << 11 << 1 << "1.23K" << "1.234K";
}

void TestDataProcessor::batchSeesTheAnalyzersOwnWrites()
{
    QFETCH(QString, operation);
    QFETCH(int, id);
    QFETCH(int, order);
    QFETCH(QString, before);
    QFETCH(QString, after);

    // One set of readings serves every row: the voltage, order 51 of 53 harmonic rows, and a power
    // that shows whether the scale factor applies.
    poke(rec(0) + kURms, 230.46);
    poke(rec(0) + kHarmCount, 53);
    poke(harm(0, 51, kHU), 12.34);
    poke(pg(0, kP), 1234.0);
    set(QStringLiteral("LEDKEY/SetupScales"), QStringLiteral("ON"));
    set(QStringLiteral("Element0/POWER/SF"), 10.0);
    QVERIFY(pa->setData(frame));
    // A larger voltage held from before max hold is switched on by the
    // operation must not show: only what comes after.
    dp->onMaxHoldEnabled(false);

    const PowerAnalyzer::ValueBatch batch(pa);
    // Besides checking the start, this makes the batch read its settings, so the operation has
    // something old to replace.
    QCOMPARE(pa->getValueText(item(0, id, order), false), before);
    if (operation == QLatin1String("setMaxHarmOrder")) {
        pa->setMaxHarmOrder(100);
    } else if (operation == QLatin1String("setVoltageRangeValue")) {
        pa->setVoltageRangeValue(0, 150.0f);
    } else if (operation == QLatin1String("setResolution")) {
        pa->setResolution(5);
    } else if (operation == QLatin1String("setMaxHold")) {
        pa->setMaxHold(true);
        // 250 V becomes the held maximum, so the 230.46 V in the frame must read 250.0 below. The
        // earlier 230.5 was formatted while holding was off.
        QCOMPARE(pa->transNumberFormat(item(0, 1), 250.0f, false), QStringLiteral("250.0"));
    } else if (operation == QLatin1String("reloadSettings")) {
        // Straight into the settings object: not seen until the reload.
        set(QStringLiteral("SYS/PRESOLUTION"), 5u);
        // Shows that the batch really keeps its settings: a write past the analyzer has no effect
        // yet.
        QCOMPARE(pa->getValueText(item(0, id, order), false), before);
        pa->reloadSettings();
    } else if (operation == QLatin1String("setModel")) {
        // This model keeps a scaling switch per element, off here.
        pa->setModel(QStringLiteral("Dulmeth"));
    }
    // The text is taken first and compared last. QCOMPARE leaves the function on failure, and the
    // shared analyzer would otherwise keep the new model for the following tests.
    const QString text = pa->getValueText(item(0, id, order), false);
    pa->setModel(QString());
    dp->onMaxHoldEnabled(false);
    QCOMPARE(text, after);
}

// Batches nest; the settings are read afresh once the outermost one ends,
// and an analyzer without one needs none.
void TestDataProcessor::batchEndsWithItsOutermostScope()
{
    poke(rec(0) + kURms, 230.46);
    QVERIFY(pa->setData(frame));
    {
        const PowerAnalyzer::ValueBatch outer(pa);
        QCOMPARE(pa->getValueText(item(0, 1), false), QStringLiteral("230.5"));
        {
            const PowerAnalyzer::ValueBatch inner(pa);
            set(QStringLiteral("SYS/PRESOLUTION"), 5u);
            QCOMPARE(pa->getValueText(item(0, 1), false), QStringLiteral("230.5"));
        }
        // The end of the inner batch must not refresh the settings, or texts within the outer
        // batch could disagree with each other.
        QCOMPARE(pa->getValueText(item(0, 1), false), QStringLiteral("230.5"));
    }
    QCOMPARE(pa->getValueText(item(0, 1), false), QStringLiteral("230.46"));
    // A batch on a null analyzer has to be harmless, both when it is made and when it ends.
    const PowerAnalyzer::ValueBatch none(nullptr);
    QCOMPARE(pa->getValueText(item(0, 1), false), QStringLiteral("230.46"));
}

// Held values of four elements and three groups; each case clears one way and
// tells which of them are gone afterwards.
void TestDataProcessor::maxHoldClearing_data()
{
    QTest::addColumn<QString>("operation");
    // Doubles as an item type for the clear calls (0 voltage, 1 current, 2 power, 3 all) and as on
    // or off for the switches.
    QTest::addColumn<int>("argument");
    QTest::addColumn<QStringList>("cleared"); // "element:item" of the probes that no longer hold

    // Items 1 and 18 both belong to the voltage group, so they go together.
    QTest::newRow("element 0 voltage") << "clearMaxHold0" << 0 << QStringList{"0:1", "0:18"};
    QTest::newRow("element 0 current") << "clearMaxHold0" << 1 << QStringList{"0:2"};
    QTest::newRow("element 0 power") << "clearMaxHold0" << 2 << QStringList{"0:11"};
    QTest::newRow("element 0 all") << "clearMaxHold0" << 3 << QStringList{"0:1", "0:18", "0:2", "0:11"};
    // 9 is no known type and is treated like 3, everything.
    QTest::newRow("element 0 other type")
        << "clearMaxHold0" << 9 << QStringList{"0:1", "0:18", "0:2", "0:11"};
    // The all-elements call reaches the sum element too, hence 3:1 in the list.
    QTest::newRow("all elements voltage")
        << "clearMaxHoldAll" << 0 << QStringList{"0:1", "0:18", "1:1", "3:1"};
    QTest::newRow("all elements current") << "clearMaxHoldAll" << 1 << QStringList{"0:2"};
    QTest::newRow("sum element all") << "clearMaxHoldWiring" << 3 << QStringList{"3:1"};
    // Averaging spares item 18, the one probe that stays held here.
    QTest::newRow("averaging") << "clearMaxHoldByAverage" << 0
                               << QStringList{"0:1", "0:2", "0:11", "1:1", "3:1"};
    QTest::newRow("max hold off") << "onMaxHoldEnabled" << 0
                                  << QStringList{"0:1", "0:18", "0:2", "0:11", "1:1", "3:1"};
    QTest::newRow("max hold on") << "onMaxHoldEnabled" << 1 << QStringList{};
    // The settings setters and new configuration blocks that clear.
    const QStringList all{"0:1", "0:18", "0:2", "0:11", "1:1", "3:1"};
    QTest::newRow("setter: averaging")
        << "setAvgStatus" << 1 << QStringList{"0:1", "0:2", "0:11", "1:1", "3:1"};
    QTest::newRow("setter: max hold off") << "setMaxHold" << 0 << all;
    QTest::newRow("setter: scaling off") << "setScalingStatus" << 0 << all;
    QTest::newRow("setter: external sensor off") << "setExtSensorOn" << 0 << QStringList{"0:2"};
    // A new configuration block clears the maxima only if scaling is on. The next row sends the
    // same block with scaling off and nothing is lost.
    QTest::newRow("configuration while scaling") << "setConfig" << 1 << all;
    QTest::newRow("configuration without scaling") << "setConfig" << 0 << QStringList{};
}

void TestDataProcessor::maxHoldClearing()
{
    QFETCH(QString, operation);
    QFETCH(int, argument);
    QFETCH(QStringList, cleared);

    set(QStringLiteral("LEDKEY/WiringMethod"), 3);

    struct Probe
    {
        int element;
        int item;
        double big;
        double small;
    };
    // The second number is smaller than the first in every probe, so it shows only where the
    // maximum is gone. The probe on element 3 needs the wiring set above.
    const Probe probes[] = {{0, 1, 200, 50},   {0, 18, 250, 60}, {0, 2, 4, 0.5},
                            {0, 11, 800, 100}, {1, 1, 210, 40},  {3, 1, 220, 30}};
    // The live texts, while nothing is held.
    QStringList liveBig, liveSmall;
    for (const Probe& p : probes) {
        liveBig << fmt(p.element, p.item, p.big);
        liveSmall << fmt(p.element, p.item, p.small);
        // If rounding made the two texts equal, a cleared probe could not be told from a held one.
        QVERIFY(liveBig.last() != liveSmall.last());
    }

    setMaxHold(true);
    QVERIFY(pa->maxHold());
    // Formatting alone is what records the maxima; the texts returned are not needed.
    for (const Probe& p : probes)
        fmt(p.element, p.item, p.big);

    const auto type = DataProcessor::ItemType(argument);
    if (operation == QLatin1String("clearMaxHold0"))
        dp->clearMaxHold(0, type);
    else if (operation == QLatin1String("clearMaxHoldAll"))
        dp->clearMaxHoldAll(type);
    else if (operation == QLatin1String("clearMaxHoldWiring"))
        dp->clearMaxHoldWiring(type);
    else if (operation == QLatin1String("clearMaxHoldByAverage"))
        dp->clearMaxHoldByAverage();
    else if (operation == QLatin1String("onMaxHoldEnabled"))
        dp->onMaxHoldEnabled(argument != 0);
    else if (operation == QLatin1String("setAvgStatus"))
        pa->setAvgStatus(argument != 0);
    else if (operation == QLatin1String("setMaxHold"))
        pa->setMaxHold(argument != 0);
    else if (operation == QLatin1String("setScalingStatus"))
        pa->setScalingStatus(0, argument != 0);
    else if (operation == QLatin1String("setExtSensorOn"))
        pa->setExtSensorOn(0, argument != 0);
    else if (operation == QLatin1String("setConfig")) {
        set(QStringLiteral("LEDKEY/SetupScales"), argument ? QStringLiteral("ON") : QStringLiteral("OFF"));
        QVERIFY(pa->setConfig(QByteArray(int(sizeof(ConfigBlock)), '\0')));
    }
    set(QStringLiteral("LEDKEY/SetupMAXHOLD"), QStringLiteral("ON"));

    // Max hold has just been switched on again in the mirror, without telling the formatter. After
    // an operation that turned it off, the old maximum would therefore reappear unless it had
    // really been dropped.
    for (int n = 0; n < int(std::size(probes)); ++n) {
        const Probe& p = probes[n];
        const QString key = QStringLiteral("%1:%2").arg(p.element).arg(p.item);
        const QString expected = cleared.contains(key) ? liveSmall[n] : liveBig[n];
        // The probe's key is put in front of both sides so that a failure names the element and
        // item.
        QCOMPARE(key + " " + fmt(p.element, p.item, p.small), key + " " + expected);
    }
}

// While max hold is off the clearing operations have nothing to clear.
void TestDataProcessor::maxHoldClearingWhileOffKeepsNothing()
{
    dp->clearMaxHoldAll(DataProcessor::AllItems);
    dp->clearMaxHold(0, DataProcessor::VoltageItems);
    // Element numbers just outside 0 to 3 must be accepted without effect.
    dp->clearMaxHold(-1, DataProcessor::VoltageItems);
    dp->clearMaxHold(4, DataProcessor::VoltageItems);
    QCOMPARE(fmt(0, 1, 250), QStringLiteral("250.0"));
    // 100 after 250 shows its own value, so the calls above did not start any holding.
    QCOMPARE(fmt(0, 1, 100), QStringLiteral("100.0"));
}

void TestDataProcessor::maxHoldKeepsLargestMagnitude()
{
    setMaxHold(true);
    QCOMPARE(fmt(0, 1, -250), QStringLiteral("-250.0"));
    // Magnitudes are compared but the sign is kept: 200 does not beat -250, while 260 does.
    QCOMPARE(fmt(0, 1, 200), QStringLiteral("-250.0"));
    QCOMPARE(fmt(0, 1, 260), QStringLiteral("260.0"));
    // A value that is no number neither becomes the maximum nor hides it.
    QCOMPARE(fmt(0, 1, kNaN), QStringLiteral("260.0"));
    QCOMPARE(fmt(0, 11, kInf), QStringLiteral("INF"));
    // The infinity before was displayed but not held, otherwise 100 could not appear now. From
    // here on 100 is the maximum that covers the 50 below.
    QCOMPARE(fmt(0, 11, 100), QStringLiteral("0.100K"));
    QCOMPARE(fmt(0, 11, 50), QStringLiteral("0.100K"));
    // Items outside the held groups show their live value.
    QCOMPARE(fmt(0, 16, 50), QStringLiteral("50.00"));
    // A rise followed by a fall: the second 50 would still read 60.00 if frequency were held.
    QCOMPARE(fmt(0, 16, 60), QStringLiteral("60.00"));
    QCOMPARE(fmt(0, 16, 50), QStringLiteral("50.00"));
    // Without max hold nothing is held.
    setMaxHold(false);
    QCOMPARE(fmt(0, 1, 100), QStringLiteral("100.0"));
}

// The instrument's own settings packet may switch max hold off without our
// setter; the maxima from before must not return when it comes back on.
void TestDataProcessor::maxHoldForgetsWhenInstrumentSwitchesItOff()
{
    setMaxHold(true);
    QCOMPARE(fmt(0, 1, 250), QStringLiteral("250.0"));
    set(QStringLiteral("LEDKEY/SetupMAXHOLD"), QStringLiteral("OFF"));
    // No onMaxHoldEnabled() call is made in this test after the start. Formatting while the
    // setting is OFF is where the old maximum has to be dropped.
    QCOMPARE(fmt(0, 1, 100), QStringLiteral("100.0"));
    set(QStringLiteral("LEDKEY/SetupMAXHOLD"), QStringLiteral("ON"));
    // If the 250 had survived the gap it would show again here.
    QCOMPARE(fmt(0, 1, 100), QStringLiteral("100.0"));
}

void TestDataProcessor::invalidTextsAreRecognised()
{
    for (const char* t : {"Error", "INF", "------", "OL", "OF"}) {
        QVERIFY(DataProcessor::isInvalidText(QString::fromLatin1(t)));
        // The analyzer offers the same check and has to agree with the processor on each marker.
        QVERIFY(PowerAnalyzer::isInvalidText(QString::fromLatin1(t)));
    }
    // The match is exact in case, and the capped text 999999M counts as a valid reading.
    QVERIFY(!DataProcessor::isInvalidText(QStringLiteral("ERROR")));
    QVERIFY(!DataProcessor::isInvalidText(QStringLiteral("999999M")));
}

// As the test class is defined in this .cpp, its moc output is included below, after the full
// definition.
TESMOND_TEST_MAIN(TestDataProcessor)
#include "tst_dataprocessor.moc"
