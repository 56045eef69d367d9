/*
 * Pins the display text that ValueFormat gives for chosen numbers, one form at a time. Qt Test
 * pairs each _data slot with the slot of the same name: the first fills a table, the second runs
 * once per row, fetches the columns by name and compares one call's result with the expected one.
 * No state passes between rows or tests, so a row can be added or removed on its own. The last
 * test has no table: it sends extreme numbers through several forms and checks what their texts
 * must not contain.
 */
#include "support/testenv.h"

#include "core/valueformat.h"

#include <limits>

// The number forms on their own: value in, display text out. Every expected
// text here is what the instrument's own display shows for that value.
class TestValueFormat : public QObject
{
    Q_OBJECT

private:
    // NaN compares false with every limit, so a form that tests only "value > limit" lets it
    // through; the nan rows are there to catch that.
    static double nan() { return std::numeric_limits<double>::quiet_NaN(); }
    static double inf() { return std::numeric_limits<double>::infinity(); }

private slots:
    // Qt Test finds a table by the suffix _data. Rename one slot of a pair without the other and
    // the test runs with no rows to fetch from.
    void specialText_data();
    void specialText();
    void digitsAndPlain_data();
    void digitsAndPlain();
    void precisionForm_data();
    void precisionForm();
    void rangeForm_data();
    void rangeForm();
    void integrationForm_data();
    void integrationForm();
    void distortionAndCrest_data();
    void distortionAndCrest();
    void powerFactorForm_data();
    void powerFactorForm();
    void phaseForm_data();
    void phaseForm();
    void timeForm_data();
    void timeForm();
    void frequencyValidity_data();
    void frequencyValidity();
    void invalidTexts_data();
    void invalidTexts();
    void noNumberLeaksAsInfOrNan();
};

// The two digit counts treat their limit differently: with 4 digits 9.999e9 itself is already INF,
// with 5 digits 9.9999e10 still passes.
void TestValueFormat::specialText_data()
{
    // A row's values must have exactly the column's type, or Qt Test stops the run: 230.0 and not
    // 230 for a double, 1000u for a uint, qint64(0) for a qint64. A string literal is taken as a
    // QString.
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected"); // empty: the value passes

    QTest::newRow("nan") << nan() << 4 << "Error";
    QTest::newRow("+inf") << inf() << 4 << "INF";
    // Minus infinity reads INF, without a sign, though the finite -1e11 below passes: a signed
    // compare with the limit would not catch it.
    QTest::newRow("-inf") << -inf() << 5 << "INF";
    QTest::newRow("r4 at limit") << 9.999e9 << 4 << "INF";
    QTest::newRow("r4 below limit") << 9.998e9 << 4 << "";
    QTest::newRow("r4 1e10") << 1e10 << 4 << "INF";
    QTest::newRow("r5 at limit passes") << 9.9999e10 << 5 << "";
    QTest::newRow("r5 above limit") << 1e11 << 5 << "INF";
    // The value, not its magnitude, is compared.
    QTest::newRow("r4 large negative passes") << -1e11 << 4 << "";
    QTest::newRow("ordinary") << 230.0 << 4 << "";
}

void TestValueFormat::specialText()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    const QString text = ValueFormat::specialText(value, digits);
    // A value that passes gives a null string, not just an empty one. QCOMPARE could not tell the
    // two apart, as QString counts them equal, hence the separate check.
    if (expected.isEmpty())
        QVERIFY2(text.isNull(), qPrintable(text));
    else
        QCOMPARE(text, expected);
}

// One table serves two functions; the column "plain" picks plainFormat (true) or digitsForm
// (false).
void TestValueFormat::digitsAndPlain_data()
{
    QTest::addColumn<bool>("plain");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");

    // The digit count covers the digits on both sides of the point: 1.5 is padded to 1.500, 230.46
    // is rounded to 230.5.
    QTest::newRow("digits 1.5") << false << 1.5 << 4 << "1.500";
    QTest::newRow("digits 230.46") << false << 230.46 << 4 << "230.5";
    QTest::newRow("digits 230.46 r5") << false << 230.46 << 5 << "230.46";
    QTest::newRow("digits zero") << false << 0.0 << 4 << "0.000";
    // One decimal would suit 999.96, but rounding makes it 1000 and the four digits are used up,
    // so neither decimal nor point is left. precisionForm keeps the point in the same case.
    QTest::newRow("digits rounds up a digit") << false << 999.96 << 4 << "1000";
    QTest::newRow("digits 12.345 r5") << false << 12.345 << 5 << "12.345";

    QTest::newRow("plain kilo") << true << 1500.0 << 4 << "1.500K";
    QTest::newRow("plain negative kilo") << true << -1500.0 << 4 << "-1.500K";
    QTest::newRow("plain 50") << true << 50.0 << 4 << "50.00";
    QTest::newRow("plain milli") << true << 0.0123 << 4 << "12.30m";
    QTest::newRow("plain micro") << true << 2.5e-6 << 4 << "2.500u";
    QTest::newRow("plain mega r5") << true << 123456789.0 << 5 << "123.46M";
    // There is no prefix above M: 9.99e9 is written as 9990 M and fills the four digits.
    QTest::newRow("plain 9990M") << true << 9.99e9 << 4 << "9990M";
    // Below one micro the text falls to a bare zero with no prefix, and the next row checks that a
    // negative value leaves no "-0.000".
    QTest::newRow("plain below micro") << true << 1e-7 << 4 << "0.000";
    QTest::newRow("plain below micro, no sign") << true << -1e-7 << 4 << "0.000";
    QTest::newRow("plain INF r4") << true << 1e10 << 4 << "INF";
    // This form goes by magnitude: -1e10 reads INF here, while specialText alone lets large
    // negative values pass.
    QTest::newRow("plain INF negative") << true << -1e10 << 4 << "INF";
    // 9.9999e10 is 99999 M, which just fits five digits; it is the largest r5 value tested that
    // still reads as a number.
    QTest::newRow("plain r5 at limit") << true << 9.9999e10 << 5 << "99999M";
    QTest::newRow("plain nan") << true << nan() << 4 << "Error";
}

void TestValueFormat::digitsAndPlain()
{
    QFETCH(bool, plain);
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(plain ? ValueFormat::plainFormat(value, digits) : ValueFormat::digitsForm(value, digits),
             expected);
}

void TestValueFormat::precisionForm_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");

    QTest::newRow("230.46") << 230.46 << 4 << "230.5";
    QTest::newRow("230.46 r5") << 230.46 << 5 << "230.46";
    // The kilo prefix is the visible difference from plainFormat, which writes 1.500K for the same
    // value.
    QTest::newRow("kilo is lower case") << 1500.0 << 4 << "1.500k";
    // 999.96 rounds up to a fourth integer digit; the decimals go but the point stays, unlike
    // digitsForm's "1000".
    QTest::newRow("rounding grows a digit") << 999.96 << 4 << "1000.";
    QTest::newRow("negative milli") << -0.0123 << 4 << "-12.30m";
    QTest::newRow("micro") << 4.2e-6 << 4 << "4.200u";
    QTest::newRow("mega r5") << 2.5e7 << 5 << "25.000M";
    // 9.999e9 is still a number here (9999 M), although specialText already answers INF for it at
    // 4 digits. The two limits must not be merged.
    QTest::newRow("at r4 limit") << 9.999e9 << 4 << "9999M";
    QTest::newRow("beyond r4") << 1e10 << 4 << "INF";
    QTest::newRow("beyond r4 negative") << -1e10 << 4 << "INF";
    QTest::newRow("beyond r5") << 1e11 << 5 << "INF";
    QTest::newRow("below micro") << 1e-9 << 4 << "0.000";
    QTest::newRow("below micro negative") << -1e-9 << 4 << "0.000";
    QTest::newRow("nan") << nan() << 4 << "Error";
    // Too many integer digits for the display: the one invalid text, not an
    // upper-case variant that no invalid-text test knows.
    QTest::newRow("too many digits") << 500.0 << 2 << "Error";
}

void TestValueFormat::precisionForm()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(ValueFormat::precisionForm(value, digits), expected);
}

// The range, not the value, sets the prefix and the decimals, so readings on one range keep one
// layout: 0.123 on the 0.5 range reads 123.0m.
void TestValueFormat::rangeForm_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");

    QTest::newRow("300 V range") << 230.46 << 300.0 << 4 << "230.5";
    QTest::newRow("300 V range r5") << 230.46 << 300.0 << 5 << "230.46";
    QTest::newRow("negative") << -230.46 << 300.0 << 4 << "-230.5";
    QTest::newRow("0.5 A range") << 0.123 << 0.5 << 4 << "123.0m";
    QTest::newRow("0.5 A range r5") << 0.123 << 0.5 << 5 << "123.00m";
    // Slightly over the range nothing changes: 0.0055 on the 0.005 range keeps that row's milli
    // and three decimals.
    QTest::newRow("5 mA range") << 0.0055 << 0.005 << 4 << "5.500m";
    QTest::newRow("50 mA range") << 0.0123 << 0.05 << 4 << "12.30m";
    QTest::newRow("6 V range") << 1.2346 << 6.0 << 4 << "1.235";
    QTest::newRow("60 V range") << 12.346 << 60.0 << 4 << "12.35";
    QTest::newRow("3 kW range") << 2500.0 << 3000.0 << 4 << "2.500K";
    QTest::newRow("30 kW range") << 25000.0 << 30000.0 << 4 << "25.00K";
    QTest::newRow("300 kW range") << 250000.0 << 300000.0 << 4 << "250.0K";
    QTest::newRow("3 MW range") << 2.5e6 << 3e6 << 4 << "2.500M";
    QTest::newRow("30 MW range") << 2.5e7 << 3e7 << 4 << "25.00M";
    QTest::newRow("300 MW range") << 2.5e8 << 3e8 << 4 << "250.0M";
    // A range above the last row stays in M, with as many digits as fit: 2.5e9 is 2500M.
    QTest::newRow("beyond the table") << 2.5e9 << 3e9 << 4 << "2500M";
    // The edge between two rows lies just above the nominal 6: at 6.0001 the value 5 has three
    // decimals, at 6.0002 it has two.
    QTest::newRow("row edge 6.0001 stays in units") << 5.0 << 6.0001 << 4 << "5.000";
    QTest::newRow("row edge 6.0002 moves on") << 5.0 << 6.0002 << 4 << "5.00";
    // Over the range the prefix steps up once.
    QTest::newRow("none steps to k") << 1500.0 << 300.0 << 4 << "1.5k";
    // The 0.5 row writes milli with one decimal. 1.5 would be 1500.0m, so the prefix steps up and
    // the row's single decimal stays: "1.5", not "1.500".
    QTest::newRow("milli steps to none") << 1.5 << 0.5 << 4 << "1.5";
    // 7e6 on the 6000 range is 7000 K, one step up 7 M, again with the decimals of the row.
    QTest::newRow("K steps to M") << 7e6 << 6000.0 << 4 << "7.000M";
    // The 0.005 row has three decimals, which would give 50.000m; that is five digits, so one
    // decimal is dropped.
    QTest::newRow("too long is cut to r digits") << 0.05 << 0.005 << 4 << "50.00m";
    // 9e9 is below the INF limit, but one step up from milli still leaves ten integer digits.
    // Cutting decimals cannot help, so the text is Error.
    QTest::newRow("far too many digits") << 9e9 << 0.005 << 4 << "Error";
    QTest::newRow("INF r4") << 1e10 << 300.0 << 4 << "INF";
    QTest::newRow("INF r5") << 1e11 << 300.0 << 5 << "INF";
    // A range of 0 (or a scaling factor of 0) selects the finest row; nothing
    // is divided by it.
    QTest::newRow("zero range") << 230.46 << 0.0 << 4 << "230.5";
    // Shows the finest row undisguised: milli with three decimals, even for zero.
    QTest::newRow("zero range, zero value") << 0.0 << 0.0 << 4 << "0.000m";
    // A range that is no finite number must not spoil a good reading: 230.46 keeps the text it has
    // on the 300 range, here and in the next row.
    QTest::newRow("nan range") << 230.46 << nan() << 4 << "230.5";
    QTest::newRow("inf range") << 230.46 << inf() << 4 << "230.5";
    QTest::newRow("nan value") << nan() << 300.0 << 4 << "Error";
}

void TestValueFormat::rangeForm()
{
    QFETCH(double, value);
    QFETCH(double, range);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(ValueFormat::rangeForm(value, range, digits), expected);
}

// This form takes no digit count; within its limits the rows show five digits.
void TestValueFormat::integrationForm_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("mega") << 1234567.0 << "1.2346M";
    QTest::newRow("negative milli") << -0.5 << "-500.00m";
    QTest::newRow("kilo") << 1500.0 << "1.5000K";
    QTest::newRow("units") << 12.5 << "12.500";
    QTest::newRow("zero") << 0.0 << "0.0000";
    // Overflow is held at the largest text instead of INF. The negative end has one digit less
    // because the sign takes a place: both texts are seven characters long.
    QTest::newRow("positive overflow") << 1e12 << "999999M";
    QTest::newRow("largest positive") << 9.99999e11 << "999999M";
    QTest::newRow("negative overflow") << -1e11 << "-99999M";
    QTest::newRow("negative at limit") << -9.9999e10 << "-99999M";
    // One step inside the negative limit the true value shows again, so the limit's text does not
    // swallow its neighbour.
    QTest::newRow("largest negative") << -9.9998e10 << "-99998M";
    // The infinities are held at the same ends as finite overflow, but NaN has no side to go to
    // and reads Error.
    QTest::newRow("+inf") << inf() << "999999M";
    QTest::newRow("-inf") << -inf() << "-99999M";
    QTest::newRow("nan") << nan() << "Error";
}

void TestValueFormat::integrationForm()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(ValueFormat::integrationForm(value), expected);
}

void TestValueFormat::distortionAndCrest_data()
{
    QTest::addColumn<bool>("crest");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");

    QTest::newRow("distortion") << false << 3.456 << 4 << "3.46";
    QTest::newRow("distortion r5") << false << 3.456 << 5 << "3.456";
    // The limit belongs to the valid values, and the two decimals stay even though the text then
    // has five digits at a digit count of 4.
    QTest::newRow("distortion at limit") << false << 999.99 << 4 << "999.99";
    QTest::newRow("distortion over") << false << 1000.0 << 4 << "------";
    QTest::newRow("distortion negative over") << false << -1000.0 << 4 << "------";
    // For distortion NaN and infinity share the dashes of an overflow, while the crest form says
    // OF for overflow and Error for NaN.
    QTest::newRow("distortion nan") << false << nan() << 4 << "------";
    QTest::newRow("distortion inf") << false << inf() << 4 << "------";
    QTest::newRow("crest") << true << 1.414 << 4 << "1.41";
    QTest::newRow("crest r5") << true << 1.414 << 5 << "1.414";
    QTest::newRow("crest at limit") << true << 99.99 << 4 << "99.99";
    QTest::newRow("crest over") << true << 150.0 << 4 << "OF";
    QTest::newRow("crest nan") << true << nan() << 4 << "Error";
}

void TestValueFormat::distortionAndCrest()
{
    QFETCH(bool, crest);
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(crest ? ValueFormat::crestFactorForm(value, digits) : ValueFormat::distortionForm(value, digits),
             expected);
}

void TestValueFormat::powerFactorForm_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("smallSignal");
    QTest::addColumn<QString>("expected");

    // The leading zero counts as a digit: 4 digits give three decimals, 5 give four.
    QTest::newRow("0.8") << 0.8 << 4 << false << "0.800";
    QTest::newRow("0.8 r5") << 0.8 << 5 << false << "0.8000";
    QTest::newRow("-0.5") << -0.5 << 4 << false << "-0.500";
    // A magnitude above 1 and up to 2 is read as 1 with its sign kept; beyond 2 it is an Error.
    QTest::newRow("1.5 reads 1") << 1.5 << 4 << false << "1.000";
    QTest::newRow("-1.5 reads -1") << -1.5 << 4 << false << "-1.000";
    QTest::newRow("2 reads 1") << 2.0 << 4 << false << "1.000";
    QTest::newRow("2.5") << 2.5 << 4 << false << "Error";
    QTest::newRow("-2.5") << -2.5 << 4 << false << "Error";
    QTest::newRow("small signal") << 0.8 << 4 << true << "Error";
    QTest::newRow("nan") << nan() << 4 << false << "Error";
    // Infinity is also beyond 2 but must read INF, so it has to be told apart before that limit is
    // applied.
    QTest::newRow("inf") << inf() << 4 << false << "INF";
}

void TestValueFormat::powerFactorForm()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(bool, smallSignal);
    QFETCH(QString, expected);
    QCOMPARE(ValueFormat::powerFactorForm(value, digits, smallSignal), expected);
}

void TestValueFormat::phaseForm_data()
{
    // The item number decides how the sign is shown: the rows with 15 use the letters D (negative)
    // and G, those with 42 and 43 a minus sign or nothing.
    QTest::addColumn<int>("item");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("sum");
    QTest::addColumn<double>("pf");
    QTest::addColumn<bool>("smallSignal");
    QTest::addColumn<QString>("expected");

    QTest::newRow("lead") << 15 << -30.0 << false << 0.8 << false << "D 30.0";
    // Angles past half a turn are folded by 360 before the letter is chosen: 270 - 360 = -90 gives
    // D 90.0, and -200 + 360 = 160 gives G 160.0.
    QTest::newRow("folded 270") << 15 << 270.0 << false << 0.8 << false << "D 90.0";
    QTest::newRow("lag") << 15 << 45.0 << false << 0.8 << false << "G 45.0";
    QTest::newRow("folded -200") << 15 << -200.0 << false << 0.8 << false << "G 160.0";
    QTest::newRow("folded -360") << 15 << -360.0 << false << 0.8 << false << "G 0.0";
    // Beyond a full turn nothing is folded: 400 stays 400 rather than becoming 40.
    QTest::newRow("beyond a turn") << 15 << 400.0 << false << 0.8 << false << "G 400.0";
    QTest::newRow("sum element, no prefix") << 15 << -30.0 << true << 0.8 << false << "30.0";
    // A power factor of 1.5 counts as 1, which means no phase shift, so the measured -30 is
    // replaced by 0 and takes the letter G.
    QTest::newRow("pf above 1 reads 0") << 15 << -30.0 << false << 1.5 << false << "G 0.0";
    QTest::newRow("pf beyond 2") << 15 << -30.0 << false << 2.5 << false << "Error";
    QTest::newRow("pf below -2") << 42 << -30.0 << false << -2.5 << false << "Error";
    QTest::newRow("small signal") << 15 << -30.0 << false << 0.8 << true << "Error";
    // With no power factor known (NaN) its checks do not apply and the phase is shown as measured.
    QTest::newRow("pf unknown") << 15 << -30.0 << false << nan() << false << "D 30.0";
    QTest::newRow("harmonic phase negative") << 42 << -30.0 << false << 0.8 << false << "- 30.0";
    QTest::newRow("voltage phase negative") << 43 << -120.0 << false << nan() << false << "- 120.0";
    QTest::newRow("voltage phase positive") << 43 << 120.0 << false << nan() << false << "120.0";
    // The small-signal flag that turns item 15 into Error has no effect on item 43.
    QTest::newRow("voltage phase, small signal not asked")
        << 43 << -120.0 << false << nan() << true << "- 120.0";
    // A sum loses its sign as well as its letter: -120 reads 120.0.
    QTest::newRow("current phase sum") << 44 << -120.0 << true << nan() << false << "120.0";
    QTest::newRow("nan") << 15 << nan() << false << 0.8 << false << "Error";
}

void TestValueFormat::phaseForm()
{
    QFETCH(int, item);
    QFETCH(double, value);
    QFETCH(bool, sum);
    QFETCH(double, pf);
    QFETCH(bool, smallSignal);
    QFETCH(QString, expected);
    // The digit count is fixed at 4 here, so the table has no column for it.
    QCOMPARE(ValueFormat::phaseForm(value, 4, item, sum, pf, smallSignal), expected);
}

void TestValueFormat::timeForm_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("expected");

    // 3723 s is 1 x 3600 + 2 x 60 + 3.
    QTest::newRow("1:02:03") << qint64(3723000) << "01:02:03";
    QTest::newRow("100 hours") << qint64(360000000) << "100:00:00";
    // Milliseconds are cut off, not rounded: the last 999 ms must not turn 99:59:59 into
    // 100:00:00.
    QTest::newRow("just below 100 hours") << qint64(359999999) << "99:59:59";
    QTest::newRow("zero") << qint64(0) << "00:00:00";
    // The first factor is made 64 bits wide before multiplying; the product, 3.6e13 ms, does not
    // fit in an int.
    QTest::newRow("huge") << qint64(3600000) * 10000000 << "10000000:00:00";
    QTest::newRow("negative") << qint64(-1000) << "Error";
}

void TestValueFormat::timeForm()
{
    QFETCH(qint64, ms);
    QFETCH(QString, expected);
    QCOMPARE(ValueFormat::timeForm(ms), expected);
}

void TestValueFormat::frequencyValidity_data()
{
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("digits");
    QTest::addColumn<bool>("autoUpdate");
    QTest::addColumn<uint>("timeout");
    QTest::addColumn<uint>("rate");
    // True means the frequency cannot be measured, the reverse of what the test's name suggests.
    QTest::addColumn<bool>("unmeasurable");

    QTest::newRow("500 ms, 4.5 Hz") << 4.5 << 4 << false << 1000u << 500u << true;
    QTest::newRow("500 ms, 50 Hz") << 50.0 << 4 << false << 1000u << 500u << false;
    // 50 ms is a rate without a lower limit, so 4.5 Hz passes here though it fails at 500 ms.
    QTest::newRow("50 ms, 4.5 Hz") << 4.5 << 4 << false << 1000u << 50u << false;
    QTest::newRow("100 ms, 19.9 Hz") << 19.9 << 4 << false << 1000u << 100u << true;
    // The limit itself is measurable: at 100 ms 20 Hz passes and 19.9 Hz does not.
    QTest::newRow("100 ms, 20 Hz") << 20.0 << 4 << false << 1000u << 100u << false;
    QTest::newRow("200 ms, 12.4 Hz") << 12.4 << 4 << false << 1000u << 200u << true;
    QTest::newRow("1 s, 1.9 Hz") << 1.9 << 4 << false << 1000u << 1000u << true;
    QTest::newRow("2 s, 0.9 Hz") << 0.9 << 4 << false << 1000u << 2000u << true;
    QTest::newRow("5 s, 0.4 Hz") << 0.4 << 4 << false << 1000u << 5000u << true;
    QTest::newRow("10 s, 0.15 Hz") << 0.15 << 4 << false << 1000u << 10000u << true;
    QTest::newRow("20 s, 0.09 Hz") << 0.09 << 4 << false << 1000u << 20000u << true;
    QTest::newRow("20 s, 0.1 Hz") << 0.1 << 4 << false << 1000u << 20000u << false;
    // The upper limit depends on the digit count and is itself already too high: 110050 at 4
    // digits, 110005 at 5.
    QTest::newRow("r4 overflow") << 110050.0 << 4 << false << 1000u << 500u << true;
    QTest::newRow("r4 below overflow") << 110049.0 << 4 << false << 1000u << 500u << false;
    QTest::newRow("r5 overflow") << 110005.0 << 5 << false << 1000u << 500u << true;
    QTest::newRow("r5 below overflow") << 110004.0 << 5 << false << 1000u << 500u << false;
    // For a rate it does not know the function skips the upper limit too, so even 200 kHz passes.
    QTest::newRow("unknown rate keeps overflow") << 200000.0 << 4 << false << 1000u << 50u << false;
    QTest::newRow("rate 0") << 0.01 << 4 << false << 1000u << 0u << false;
    QTest::newRow("auto 1 s, 1.5 Hz") << 1.5 << 4 << true << 1000u << 100u << true;
    // In auto mode the timeout replaces the rate: by the 100 ms rate 2.5 Hz would be far below 20,
    // by the 1 s timeout it is enough.
    QTest::newRow("auto 1 s, 2.5 Hz (rate ignored)") << 2.5 << 4 << true << 1000u << 100u << false;
    QTest::newRow("auto 500 ms, 4 Hz") << 4.0 << 4 << true << 500u << 100u << true;
    QTest::newRow("auto 2 s, 0.9 Hz") << 0.9 << 4 << true << 2000u << 100u << true;
    QTest::newRow("auto 5 s, 0.4 Hz") << 0.4 << 4 << true << 5000u << 100u << true;
    QTest::newRow("auto overflow") << 120000.0 << 4 << true << 1000u << 100u << true;
    // A timeout between two known ones is not matched to a neighbour: 0.4 Hz fails at 5000 ms but
    // passes at 3000.
    QTest::newRow("auto unknown timeout") << 0.4 << 4 << true << 3000u << 100u << false;
    QTest::newRow("auto timeout 0") << 0.4 << 4 << true << 0u << 100u << false;
}

void TestValueFormat::frequencyValidity()
{
    QFETCH(double, hz);
    QFETCH(int, digits);
    QFETCH(bool, autoUpdate);
    QFETCH(uint, timeout);
    QFETCH(uint, rate);
    QFETCH(bool, unmeasurable);
    QCOMPARE(ValueFormat::isFrequencyUnmeasurable(hz, digits, autoUpdate, timeout, rate), unmeasurable);
}

void TestValueFormat::invalidTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("invalid");

    // The rows take the texts from ValueFormat itself, so a changed wording is still checked
    // against isInvalidText.
    QTest::newRow("Error") << ValueFormat::errorText() << true;
    QTest::newRow("INF") << ValueFormat::infText() << true;
    QTest::newRow("------") << ValueFormat::noValueText() << true;
    QTest::newRow("OL") << ValueFormat::overloadText() << true;
    QTest::newRow("OF") << ValueFormat::overflowText() << true;
    QTest::newRow("precision form's error") << ValueFormat::precisionForm(500, 2) << true;
    QTest::newRow("ERROR upper case") << QStringLiteral("ERROR") << false;
    // The held text of an integration overflow counts as a valid number, so isInvalidText cannot
    // be used to detect that overflow.
    QTest::newRow("integration overflow is a number") << QStringLiteral("999999M") << false;
    QTest::newRow("number") << QStringLiteral("230.5") << false;
}

void TestValueFormat::invalidTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, invalid);
    QCOMPARE(ValueFormat::isInvalidText(text), invalid);
}

// Whatever reaches a form, its text is never the C library's "inf" or "nan".
void TestValueFormat::noNumberLeaksAsInfOrNan()
{
    const double odd[] = {nan(), inf(), -inf(), 0.0, -0.0, 1e300, -1e300, 1e-300};
    // These take rangeForm where no row fits naturally: zero, negative, not a number, and far
    // beyond the table.
    const double ranges[] = {0.0, -1.0, nan(), inf(), 1e300};
    for (double v : odd) {
        QStringList texts;
        for (int r : {4, 5}) {
            // The value also goes in as phaseForm's power factor, so both arguments are odd at
            // once.
            texts << ValueFormat::plainFormat(v, r) << ValueFormat::precisionForm(v, r)
                  << ValueFormat::distortionForm(v, r) << ValueFormat::crestFactorForm(v, r)
                  << ValueFormat::powerFactorForm(v, r, false)
                  << ValueFormat::phaseForm(v, r, 15, false, v, false) << ValueFormat::integrationForm(v);
            for (double range : ranges)
                texts << ValueFormat::rangeForm(v, range, r);
        }
        for (const QString& t : texts) {
            // Case matters here because "INF" is a proper display text; "nan" in any case is not,
            // so the next check ignores case.
            QVERIFY2(!t.contains(QLatin1String("inf"), Qt::CaseSensitive), qPrintable(t));
            QVERIFY2(!t.contains(QLatin1String("nan"), Qt::CaseInsensitive), qPrintable(t));
            // The length bound catches a number written out in full: 1e300 without an exponent
            // would run to some 300 digits.
            QVERIFY2(!t.isEmpty() && t.size() < 20, qPrintable(t));
        }
    }
}

TESMOND_TEST_MAIN(TestValueFormat)
#include "tst_valueformat.moc"
