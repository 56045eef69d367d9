/*
 * Drives the trend worker through a simulated analyzer and checks what it keeps, announces, stores
 * and sends. Most tests build a Fixture, put a channel on a function, change values in a raw
 * frame, deliver it, and then read the worker's points, extremes and scales. Command tests call
 * take() once after the setup to drop its bytes and again after the action to see only what that
 * action sent. The worker loads its saved choices when it is built, so tests that need stored
 * values write them before creating the Fixture or Trend. Tests of settings and cursors alone use
 * a Trend with no analyzer.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "views/trend/trend.h"

#include "trendtestsupport.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <cmath>
#include <limits>

using namespace TrendTest;

// The trend worker: sampling and its refusals, the sliding window with its
// averaging groups, extremes and automatic range, the hold rule, the channel
// rules by model and wiring, the instrument's mirror, the linked cursors and
// the exact command bytes.
class TestTrendWorker : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and, for a table-driven one, before each row.
    void init();

    // A slot whose name ends in _data fills the table that Qt Test feeds, one row at a time, to
    // the slot of the same name without the suffix. The column names here must match the QFETCH
    // names there, and the types must agree.
    void refusedSamples_data();
    void refusedSamples();
    void samplingSizes_data();
    void samplingSizes();
    void windowStaysBounded_data();
    void windowStaysBounded();
    void autoRange_data();
    void autoRange();
    void extremeLeavingTheWindowRescans();
    void switchToAutomaticRange();
    void holdSkipsRepeatedFrames();
    void commandBytes_data();
    void commandBytes();
    void scaleValuesFromTheUser_data();
    void scaleValuesFromTheUser();
    void automaticRangesSendNothing();
    void automaticRangeWrittenOutsideFrames_data();
    void automaticRangeWrittenOutsideFrames();
    void orderRuleByFamily_data();
    void orderRuleByFamily();
    void orderRuleOfTheSetter_data();
    void orderRuleOfTheSetter();
    void elementCheckOnFirstFrame_data();
    void elementCheckOnFirstFrame();
    void wiringWithoutSumMovesChannels();
    void mirrorMapping_data();
    void mirrorMapping();
    void programSettingsRangeChecked();
    void functionListsFollowTheOption();
    void linkedCursors_data();
    void linkedCursors();
    void cursorReadBack();
    void sourceMaskClears();
    void factoryReset_data();
    void factoryReset();
    void analyzerSignalsConnectedOnce();
};

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
// Counted in bytes from the start of an element's record, so it is added to recordBase().
constexpr int WpOffset = 224;

// Cuts the sent bytes into single commands. The piece after the last newline is empty and is
// dropped, and each newline is put back, so expected values can be written as the exact bytes,
// terminator included.
QList<QByteArray> lines(const QByteArray& bytes)
{
    QList<QByteArray> list;
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.isEmpty())
            list << line + '\n';
    return list;
}

} // namespace

// Stored settings would otherwise leak from one row into the next, because each new Trend reads
// them when it is built.
void TestTrendWorker::init()
{
    TestEnv::clearSettings();
}

// Integration state 2 is the reset state and 0 is running. Only Time (27) and WP (28) depend on
// it: the voltage row is accepted in state 2. A nonzero Math status likewise matters only to
// function 63.
void TestTrendWorker::refusedSamples_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<double>("value"); // written as the item's float
    QTest::addColumn<int>("integration");
    QTest::addColumn<int>("mathStatus");
    QTest::addColumn<bool>("refused");

    QTest::newRow("valid voltage") << 1 << 230.0 << 2 << 0 << false;
    QTest::newRow("NaN") << 1 << kNaN << 2 << 0 << true;
    QTest::newRow("infinite") << 1 << kInf << 2 << 0 << true;
    QTest::newRow("Time while integration is reset") << 27 << 0.0 << 2 << 0 << true;
    QTest::newRow("Time while integrating") << 27 << 0.0 << 0 << 0 << false;
    QTest::newRow("WP while integration is reset") << 28 << 12.5 << 2 << 0 << true;
    QTest::newRow("WP while integrating") << 28 << 12.5 << 0 << 0 << false;
    QTest::newRow("Math without a value") << 63 << 97.5 << 2 << 2 << true;
    QTest::newRow("Math with a value") << 63 << 97.5 << 2 << 0 << false;
}

// Fills channel 2 with two good points, then delivers one frame in the state of the row. A refusal
// has to wipe the channel's points, its covered time, its scales and the validity of both cursors
// that read it, not merely skip the sample.
void TestTrendWorker::refusedSamples()
{
    QFETCH(int, function);
    QFETCH(double, value);
    QFETCH(int, integration);
    QFETCH(int, mathStatus);
    QFETCH(bool, refused);

    Fixture f;
    f.follow(2, function);
    // Both cursors read the channel under test, so the refusal must invalidate both of them.
    f.trend.setMeasureItemC1(2);
    f.trend.setMeasureItemC2(2);
    // Two good points first: the refused sample must empty the channel.
    f.setIntegration(0);
    // One setup serves all rows: the frame gets a good value for each of the four functions, and
    // the channel picks the one it follows.
    f.setUrms(0, 229.0f);
    put<qint64>(f.frame, recordBase(0) + IntegTimeOffset, 4000);
    f.setFloat(recordBase(0) + WpOffset, 10.0f); // WP
    f.setFloat(MathValueOffset, 97.0f);
    f.deliver();
    f.deliver();
    QCOMPARE(f.trend.values(2).size(), 2);
    f.trend.setC1Valid(true);
    f.trend.setC2Valid(true);

    f.setIntegration(quint32(integration));
    put<qint32>(f.frame, MathStatusOffset, mathStatus);
    // Time has no value to overwrite: its row changes only the integration state and leaves the
    // 4000 written above, so the offset chosen here for it is not used.
    const int offset = function == 1 ? recordBase(0) : function == 28 ? recordBase(0) + WpOffset : MathValueOffset;
    if (function != 27)
        f.setFloat(offset, float(value));
    f.deliver();

    if (refused) {
        QVERIFY(f.trend.values(2).isEmpty());
        QCOMPARE(f.trend.coveredTime(2), 0.0);
        // An emptied channel falls back to -1 .. 1, except that Time cannot be negative and so
        // starts at 0.
        QCOMPARE(f.trend.trendUpperScale(2), 1.0);
        QCOMPARE(f.trend.trendLowerScale(2), function == 27 ? 0.0 : -1.0);
        QVERIFY(!f.trend.isC1Valid());
        QVERIFY(!f.trend.isC2Valid());
        // The next valid sample starts the channel again with both extremes
        // on it.
        f.setIntegration(0);
        put<qint32>(f.frame, MathStatusOffset, 0);
        f.setUrms(0, 231.0f);
        f.setFloat(recordBase(0) + WpOffset, 11.0f);
        f.setFloat(MathValueOffset, 98.0f);
        f.deliver();
        QCOMPARE(f.trend.values(2).size(), 1);
        // With one point, both extremes must equal it. A maximum or minimum left over from before
        // the refusal, such as 229 for the voltage, would show up here.
        QCOMPARE(f.trend.maxValue(2), f.trend.values(2).first());
        QCOMPARE(f.trend.minValue(2), f.trend.values(2).first());
    } else {
        QCOMPARE(f.trend.values(2).size(), 3);
        // The frame holds the integration time in milliseconds and the channel keeps seconds, so
        // 4000 becomes 4.0. The other values pass through a float in the frame, hence the same
        // round trip on the expected side.
        if (function == 27)
            QCOMPARE(f.trend.values(2).last(), 4.0); // seconds
        else
            QCOMPARE(f.trend.values(2).last(), double(float(value)));
    }
}

// The window is ten divisions and holds at most 900 points. Samples per window are window / rate:
// 3600 s/div at 500 ms gives 36000000 / 500 = 72000, and 72000 / 900 = 80 samples per point. A
// remainder rounds up: 920 / 900 gives 2, and 30000 / 900 at 1 ms gives 34. Up to 900 samples
// there is no averaging and the group size is 0.
void TestTrendWorker::samplingSizes_data()
{
    QTest::addColumn<uint>("rate");
    QTest::addColumn<uint>("timeDiv");
    QTest::addColumn<uint>("effectiveTimeDiv");
    QTest::addColumn<bool>("averaging");
    QTest::addColumn<int>("groupSize");

    QTest::newRow("3 s/div at 500 ms: 60 samples") << 500u << 3u << 3u << false << 0;
    QTest::newRow("1 h/div at 500 ms: groups of 80") << 500u << 3600u << 3600u << true << 80;
    QTest::newRow("exactly 900 samples") << 500u << 45u << 45u << false << 0;
    QTest::newRow("920 samples: a remainder adds one") << 500u << 46u << 46u << true << 2;
    QTest::newRow("1 day/div at 50 ms") << 50u << 86400u << 86400u << true << 19200;
    QTest::newRow("rate 0 counts as 1 ms") << 0u << 3u << 3u << true << 34;
    QTest::newRow("time/div 0 becomes 1 s") << 500u << 0u << 1u << false << 0;
    QTest::newRow("time/div beyond a day becomes a day") << 500u << 4000000000u << 86400u << true << 1920;
}

void TestTrendWorker::samplingSizes()
{
    QFETCH(uint, rate);
    QFETCH(uint, timeDiv);
    QFETCH(uint, effectiveTimeDiv);
    QFETCH(bool, averaging);
    QFETCH(int, groupSize);

    Fixture f(QStringLiteral("Corvane"), QStringLiteral("[SYS]\nUPDATERATE=%1\n").arg(rate).toLatin1());
    // Makes the next call ask for a value other than the one in effect. 3 s/div is also the
    // default, so that row goes by way of 9.
    f.trend.setTimeDiv(timeDiv == 3 ? 9 : 3);
    f.trend.setTimeDiv(timeDiv);
    QCOMPARE(f.trend.timeDiv(), effectiveTimeDiv);
    // Ten divisions of timeDiv seconds, in milliseconds: 3 s/div gives 30000.
    QCOMPARE(f.trend.windowMs(), effectiveTimeDiv * 10000.0);
    f.trend.updateSampling();
    QCOMPARE(f.trend.isAveraging(), averaging);
    QCOMPARE(f.trend.groupSize(), groupSize);

    // A frame adds a point (or a group member) and never empties the window.
    f.follow(0, 1);
    f.setUrms(0, 230.0f);
    f.deliver();
    f.deliver();
    // Two frames give two points without averaging. With groups of 2 they complete one group, so
    // one point and nothing waiting. With larger groups no point exists yet and both samples wait,
    // which again makes two.
    const int expected = !averaging ? 2 : groupSize == 2 ? 1 : 2; // points, or group members waiting
    QCOMPARE(f.trend.values(0).size() + f.trend.pendingCount(0), expected);
}

void TestTrendWorker::windowStaysBounded_data()
{
    QTest::addColumn<uint>("rate");
    QTest::addColumn<uint>("timeDiv");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("maxPoints");

    // Two hours of frames at the fastest rate.
    QTest::newRow("3 s/div, every point kept") << 50u << 3u << 144000 << 601;
    // 360000 ms at 50 ms is 7200 samples, and groups of 8 make 900 points of them; the limit
    // leaves room for one more. 144000 frames of 50 ms are 7200 s.
    QTest::newRow("36 s/div, groups of 8") << 50u << 36u << 144000 << 901;
    QTest::newRow("rate 0, clamped to 1 ms") << 0u << 3u << 144000 << 901;
}

// Calls appendValue() directly instead of delivering frames and checks the limit after each value,
// so a window that overshoots for a moment is caught as well as one that grows slowly.
void TestTrendWorker::windowStaysBounded()
{
    QFETCH(uint, rate);
    QFETCH(uint, timeDiv);
    QFETCH(int, frames);
    QFETCH(int, maxPoints);

    Fixture f(QStringLiteral("Corvane"), QStringLiteral("[SYS]\nUPDATERATE=%1\n").arg(rate).toLatin1());
    f.follow(0, 1);
    f.trend.setTimeDiv(timeDiv);
    f.trend.updateSampling();
    f.setUrms(0, 230.0f);
    f.pa.setData(f.frame, 1);
    const double window = f.trend.windowMs();
    int largest = 0;
    for (int n = 0; n < frames; ++n) {
        // The values cycle through 230.00 to 230.96, so extremes keep leaving the window and
        // coming back during the run.
        f.trend.appendValue(0, 230.0 + (n % 97) * 0.01);
        largest = qMax(largest, f.trend.values(0).size());
        // Stays empty while the first averaging group is still filling. For the limit below, 600
        // points of 50 ms cover 30000 ms; without the oldest that is 29950, less than the window.
        // A 601st point would leave exactly 30000 and fail.
        const QList<uint>& intervals = f.trend.intervals(0);
        if (intervals.isEmpty())
            continue;
        // Never more than one window plus the oldest point.
        QVERIFY2(f.trend.coveredTime(0) - intervals.first() < window, qPrintable(QString::number(n)));
    }
    QVERIFY2(largest <= maxPoints, qPrintable(QString::number(largest)));
    QCOMPARE(f.trend.values(0).size(), f.trend.intervals(0).size());
    // A complete group must have been turned into a point, so fewer samples wait than a group
    // holds. Without averaging the group size is 0, and qMax turns the rule into "nothing waits".
    QVERIFY(f.trend.pendingCount(0) < qMax(1, f.trend.groupSize()));
    double sum = 0;
    for (uint ms : f.trend.intervals(0))
        sum += ms;
    // The covered time is a running total. It must still match the listed intervals after many
    // thousands of points have been added and dropped.
    QCOMPARE(f.trend.coveredTime(0), sum);
}

// The margin depends on the data. 5 and 0 get half their span on each side (2.5), 100 and -100 a
// quarter of theirs (50). 1.2 and 0.3 get a quarter above (0.225), while the lower limit lands at
// 0.074, a thousandth under 0.075. Values at or very near zero get the fixed range -1 .. 1.
void TestTrendWorker::autoRange_data()
{
    QTest::addColumn<QList<double>>("points");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");

    QTest::newRow("one point 230") << QList<double>{230.0} << 229.9 << 230.1;
    QTest::newRow("5 and 0") << QList<double>{5.0, 0.0} << -2.5 << 7.5;
    QTest::newRow("1.2 and 0.3") << QList<double>{1.2, 0.3} << 0.074 << 1.425;
    QTest::newRow("100 and -100") << QList<double>{100.0, -100.0} << -150.0 << 150.0;
    QTest::newRow("zero") << QList<double>{0.0} << -1.0 << 1.0;
    QTest::newRow("tiny values") << QList<double>{1e-8, 0.0} << -1.0 << 1.0;
}

// Calls autoRange() for the expected limits and also reads the scales that appendValue() moved by
// itself, so the two paths cannot drift apart. Each list with two points ends with its smaller
// one, which is why the lower scale can be checked in all rows and the upper only for a single
// point.
void TestTrendWorker::autoRange()
{
    QFETCH(QList<double>, points);
    QFETCH(double, lower);
    QFETCH(double, upper);

    Fixture f;
    f.follow(0, 1);
    f.pa.setData(f.frame, 1);
    for (double p : points)
        QVERIFY(f.trend.appendValue(0, p));
    double lo = 0, up = 0;
    f.trend.autoRange(0, lo, up);
    QVERIFY2(std::fabs(lo - lower) < 1e-9, qPrintable(QString::number(lo, 'g', 17)));
    QVERIFY2(std::fabs(up - upper) < 1e-9, qPrintable(QString::number(up, 'g', 17)));
    // The automatic scale of the side the last point moved follows the same
    // range (both for a first point).
    QVERIFY(std::fabs(f.trend.trendLowerScale(0) - lower) < 1e-9);
    if (points.size() == 1)
        QVERIFY(std::fabs(f.trend.trendUpperScale(0) - upper) < 1e-9);
}

// Covers the case where dropping a point, not adding one, changes the maximum. The worker then has
// to search the remaining points, because the new value alone does not tell it the new extreme.
void TestTrendWorker::extremeLeavingTheWindowRescans()
{
    // 1 s/div at 500 ms: a window of 20 points.
    Fixture f;
    f.follow(0, 1);
    f.trend.setTimeDiv(1);
    f.setUrms(0, 240.0f);
    f.deliver();
    // Adds 230, 231 and 232 in turn, 19 points in all, so that with the 240 the window is exactly
    // full and nothing has been dropped yet.
    for (int n = 0; n < 19; ++n) {
        f.setUrms(0, 230.0f + (n % 3));
        f.deliver();
    }
    QCOMPARE(f.trend.values(0).size(), 20);
    QCOMPARE(f.trend.maxValue(0), 240.0);
    const double upperWith240 = f.trend.trendUpperScale(0);

    // The 21st point pushes the 240 out: both extremes are scanned again
    // and the range follows in the same pass.
    QSignalSpy upper(&f.trend, &Trend::trendUpperScaleChanged);
    f.setUrms(0, 231.0f);
    f.deliver();
    QCOMPARE(f.trend.values(0).size(), 20);
    // 232 is neither the new point (231) nor the old maximum, so only a scan of the remaining
    // points can find it.
    QCOMPARE(f.trend.maxValue(0), 232.0);
    QCOMPARE(f.trend.minValue(0), 230.0);
    QVERIFY(f.trend.trendUpperScale(0) < upperWith240);
    double lo = 0, up = 0;
    f.trend.autoRange(0, lo, up);
    QCOMPARE(f.trend.trendUpperScale(0), up);
    QCOMPARE(f.trend.trendLowerScale(0), lo);
    QVERIFY(!upper.isEmpty());
}

// The points arrive in manual mode, so the range has to be worked out by the switch itself. The
// extremes are 5 and 0, which give -2.5 .. 7.5; the last point, 3, lies between them and changes
// nothing.
void TestTrendWorker::switchToAutomaticRange()
{
    Fixture f;
    f.follow(0, 1);
    f.trend.setTrendScaleMode(0, Trend::Manual);
    f.pa.setData(f.frame, 1);
    for (double p : {5.0, 0.0, 3.0})
        f.trend.appendValue(0, p);
    f.take();
    f.trend.setTrendScaleMode(0, Trend::Auto);
    // The extremes now hold the range itself.
    QCOMPARE(f.trend.minValue(0), -2.5);
    QCOMPARE(f.trend.maxValue(0), 7.5);
    QCOMPARE(f.trend.trendLowerScale(0), -2.5);
    QCOMPARE(f.trend.trendUpperScale(0), 7.5);
}

// While held, the same frame may arrive again and again. The update counter tells a repeat from a
// new measurement, and the passed flag of deliver() decides whether the counter moves on.
void TestTrendWorker::holdSkipsRepeatedFrames()
{
    Fixture f;
    f.follow(0, 1);
    f.setUrms(0, 230.0f);
    f.deliver();
    QSignalSpy screen(&f.trend, &Trend::updateScreen);
    emit f.pa.held(true);
    QVERIFY(f.trend.isHeld());
    f.deliver(false);
    QCOMPARE(f.trend.values(0).size(), 1);
    QCOMPARE(screen.count(), 0);
    // A configuration block records the counter too.
    ++f.counter;
    put<quint32>(f.frame, UpdateCounterOffset, f.counter);
    f.pa.setData(f.frame, 0);
    f.trend.onConfigUpdated();
    f.deliver(false);
    QCOMPARE(f.trend.values(0).size(), 1);
    // A new counter while held is taken.
    f.deliver(true);
    QCOMPARE(f.trend.values(0).size(), 2);
    QCOMPARE(screen.count(), 1);
    // Released, a repeated counter is a sample again.
    emit f.pa.held(false);
    f.deliver(false);
    QCOMPARE(f.trend.values(0).size(), 3);
}

// Channel and cursor item numbers count from 1 in the commands and from 0 in the calls:
// sendItemSwitch(2, ...) names T3 and sendMeasureItemC1(3) sends 4. Function, element, order and
// position go out unchanged, with 3 for the sum and -1 for no element. Each command ends in a
// space and a newline.
void TestTrendWorker::commandBytes_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("expected");

    const QString mirroring = QStringLiteral("Forlin");
    QTest::newRow("time/div") << mirroring << 0 << QByteArray("DISPlay:TRENd:TIME 3min \n");
    QTest::newRow("label") << mirroring << 1 << QByteArray("DISPlay:TRENd:SHOW:LABel 0 \n");
    QTest::newRow("scale") << mirroring << 2 << QByteArray("DISPlay:TRENd:SHOW:SCALe 1 \n");
    QTest::newRow("style dot") << mirroring << 3 << QByteArray("DISPlay:TRENd:SHOW:STYLe Dot \n");
    QTest::newRow("graticule") << mirroring << 4 << QByteArray("DISPlay:TRENd:SHOW:BACKground 2 \n");
    QTest::newRow("cursor") << mirroring << 5 << QByteArray("DISPlay:TRENd:CURsor:STATe 1 \n");
    QTest::newRow("C1 item") << mirroring << 6 << QByteArray("DISPlay:TRENd:CURsor:C1+Item 4 \n");
    QTest::newRow("C2 item") << mirroring << 7 << QByteArray("DISPlay:TRENd:CURsor:C2xItem 8 \n");
    QTest::newRow("C1 position") << mirroring << 8 << QByteArray("DISPlay:TRENd:CURsor:C1+Pos 450 \n");
    QTest::newRow("C2 position") << mirroring << 9 << QByteArray("DISPlay:TRENd:CURsor:C2xPos 900 \n");
    QTest::newRow("linkage") << mirroring << 10 << QByteArray("DISPlay:TRENd:CURsor:LINKage 0 \n");
    QTest::newRow("switch T3 off") << mirroring << 11 << QByteArray("DISPlay:TRENd:ITEM:SWITch T3, 0 \n");
    QTest::newRow("all on") << mirroring << 12 << QByteArray("DISPlay:TRENd:ITEM:SWITch ALL, 1 \n");
    QTest::newRow("function of T2")
        << mirroring << 13
        << QByteArray("DISPlay:TRENd:ITEM:FUNCtion T2, 36 \n");
    QTest::newRow("element of T8: the sum")
        << mirroring << 14 << QByteArray("DISPlay:TRENd:ITEM:ELEMent T8, 3 \n");
    QTest::newRow("element none") << mirroring << 15 << QByteArray("DISPlay:TRENd:ITEM:ELEMent T1, -1 \n");
    QTest::newRow("manual mode")
        << mirroring << 16 << QByteArray("DISPlay:TRENd:ITEM:MODE T5, MANUal \n");
    QTest::newRow("upper 230.1")
        << mirroring << 17 << QByteArray("DISPlay:TRENd:ITEM:UPPer T1, 230.1 \n");
    // Numbers go out in the short general form, so 0.00001 becomes 1e-05 and 230.1 gets no
    // trailing digits.
    QTest::newRow("lower 1e-05") << mirroring << 18 << QByteArray("DISPlay:TRENd:ITEM:LOWer T1, 1e-05 \n");
    QTest::newRow("order") << mirroring << 19 << QByteArray("DISPlay:TRENd:ITEM:ORDer T1, 7 \n");
    QTest::newRow("clear") << mirroring << 20 << QByteArray("DISPlay:TRENd:CLEAr \n");
    // Models that do not mirror the trend must get no bytes at all; an empty expected value stands
    // for that.
    QTest::newRow("other model: no time/div") << "Corvane" << 0 << QByteArray();
    QTest::newRow("other model: no scale") << "Arvex" << 17 << QByteArray();
    QTest::newRow("other model: no clear") << "Corvane" << 20 << QByteArray();
}

// Runs one action per row, chosen by number, and looks for its command among the lines sent. Other
// lines beside it are accepted, but a row that expects nothing accepts none.
void TestTrendWorker::commandBytes()
{
    QFETCH(QString, model);
    QFETCH(int, action);
    QFETCH(QByteArray, expected);

    Fixture f(model);
    Trend& t = f.trend;
    // Known starting points for the channel commands.
    t.setTrendFunction(0, PABasicItem::ItemUHarm);
    t.setTrendOrder(0, 1);
    t.setTrendElement(0, PABasicItem::Element1);
    t.setTrendScaleMode(0, Trend::Manual);
    t.setTrendLowerScale(0, -10.0, false);
    t.setTrendUpperScale(0, 10.0, false);
    t.setTrendFunction(1, PABasicItem::ItemUrms);
    // Drops the commands caused by the setup, some of which could otherwise be mistaken for the
    // one under test.
    f.take();

    switch (action) {
    case 0:
        t.sendTimeDiv(QStringLiteral("3min"));
        break;
    case 1:
        t.sendTrendLabelSwitch(false);
        break;
    case 2:
        t.sendScaleValueSwitch(true);
        break;
    case 3:
        t.sendTrendStyle(1);
        break;
    case 4:
        t.sendGraticule(2);
        break;
    case 5:
        t.sendCursorState(true);
        break;
    case 6:
        t.sendMeasureItemC1(3);
        break;
    case 7:
        t.sendMeasureItemC2(7);
        break;
    case 8:
        t.sendPositionC1(450);
        break;
    case 9:
        t.sendPositionC2(900);
        break;
    case 10:
        t.sendLinkage(false);
        break;
    case 11:
        t.sendItemSwitch(2, false);
        break;
    case 12:
        t.sendAllItemsSwitch(true);
        break;
    case 13:
        t.setTrendFunction(1, PABasicItem::ItemUHarm);
        break;
    case 14:
        t.setTrendElement(7, PABasicItem::SigmaElement);
        break;
    case 15:
        t.setTrendElement(0, PABasicItem::NoElement);
        break;
    case 16:
        t.setTrendScaleMode(4, Trend::Manual);
        break;
    case 17:
        t.setTrendUpperScale(0, 230.1, true);
        break;
    case 18:
        t.setTrendLowerScale(0, 0.00001, true);
        break;
    case 19:
        t.setTrendOrder(0, 7);
        break;
    case 20:
        t.clearTrend();
        break;
    }
    const QList<QByteArray> sent = lines(f.take());
    if (expected.isEmpty())
        QCOMPARE(sent, QList<QByteArray>());
    else
        QVERIFY2(sent.contains(expected), sent.isEmpty() ? "nothing sent" : sent.join("|").constData());
}

// The limits must keep some distance: an upper of -9.6 is only 0.4 above the lower limit and a
// lower of 9.5 only 0.5 below the upper, and both are refused. Other bad input is corrected
// instead and the corrected value is sent: a negative lower limit of Time turns into 0 and NaN
// into 1.
void TestTrendWorker::scaleValuesFromTheUser_data()
{
    QTest::addColumn<bool>("upperField");
    QTest::addColumn<double>("typed");
    QTest::addColumn<int>("function");
    QTest::addColumn<double>("shown");   // what the page gets back
    QTest::addColumn<double>("kept");    // the scale afterwards
    QTest::addColumn<QByteArray>("sent"); // empty: nothing

    // The range is -10 .. 10 before each row.
    QTest::newRow("upper taken") << true << 50.0 << 1 << 50.0 << 50.0
                                 << QByteArray("DISPlay:TRENd:ITEM:UPPer T1, 50 \n");
    QTest::newRow("upper too close to lower: refused, not sent")
        << true << -9.6 << 1 << 10.0 << 10.0 << QByteArray();
    QTest::newRow("lower taken") << false << -20.0 << 1 << -20.0 << -20.0
                                 << QByteArray("DISPlay:TRENd:ITEM:LOWer T1, -20 \n");
    QTest::newRow("lower too close to upper: refused, not sent")
        << false << 9.5 << 1 << -10.0 << -10.0 << QByteArray();
    QTest::newRow("negative lower of Time becomes 0")
        << false << -5.0 << 27 << 0.0 << 0.0 << QByteArray("DISPlay:TRENd:ITEM:LOWer T1, 0 \n");
    QTest::newRow("NaN upper becomes 1") << true << kNaN << 1 << 1.0 << 1.0
                                         << QByteArray("DISPlay:TRENd:ITEM:UPPer T1, 1 \n");
}

// Sets a manual range without sending it, enters one limit as the user would, and compares four
// results: the value announced, the value kept, the bytes sent and the value stored.
void TestTrendWorker::scaleValuesFromTheUser()
{
    QFETCH(bool, upperField);
    QFETCH(double, typed);
    QFETCH(int, function);
    QFETCH(double, shown);
    QFETCH(double, kept);
    QFETCH(QByteArray, sent);

    Fixture f(QStringLiteral("Essavar"));
    f.trend.setTrendFunction(0, PABasicItem::BasicItems(function));
    f.trend.setTrendScaleMode(0, Trend::Manual);
    // Time starts at 0 because it has no negative range. In its row the corrected value therefore
    // equals the limit in effect, and it is sent all the same.
    f.trend.setTrendLowerScale(0, function == 27 ? 0.0 : -10.0, false);
    f.trend.setTrendUpperScale(0, 10.0, false);
    f.take();
    QSignalSpy spy(&f.trend, upperField ? &Trend::trendUpperScaleChanged : &Trend::trendLowerScaleChanged);
    if (upperField)
        f.trend.setTrendUpperScale(0, typed, true);
    else
        f.trend.setTrendLowerScale(0, typed, true);
    // The signal is needed after a refusal too: without it the page would go on showing the typed
    // number instead of the limit in effect.
    QVERIFY(!spy.isEmpty());
    QCOMPARE(spy.last().at(1).toDouble(), shown);
    QCOMPARE(upperField ? f.trend.trendUpperScale(0) : f.trend.trendLowerScale(0), kept);
    const QList<QByteArray> commands = lines(f.take());
    if (sent.isEmpty())
        QCOMPARE(commands, QList<QByteArray>());
    else
        QCOMPARE(commands, QList<QByteArray>{sent});
    // Stored under the channel's key (T1 is T0).
    if (!sent.isEmpty())
        QCOMPARE(Settings::value(upperField ? "trend/T0-UpperScale" : "trend/T0-LowerScale").toDouble(), kept);
}

void TestTrendWorker::automaticRangesSendNothing()
{
    // A Time channel in automatic mode: new extremes and rescans move its
    // range, none of it reaches the instrument.
    Fixture f(QStringLiteral("Forlin"));
    f.follow(0, 27);
    f.trend.setTimeDiv(1);
    f.setIntegration(0);
    f.deliver(); // the first frame's model check has its own commands
    // Empties the record, so that whatever is found after the loop was sent while the range moved.
    f.take();
    for (int n = 0; n < 40; ++n) {
        // Runs from 0 to 24 s and then jumps back to 0. The rising part sets a new maximum with
        // each frame. The window holds only 20 points, so the oldest and smallest ones drop out
        // before the jump and the minimum has to be searched for again.
        put<qint64>(f.frame, recordBase(0) + IntegTimeOffset, 1000 * (n % 25));
        f.deliver();
    }
    QVERIFY(f.trend.values(0).size() > 1);
    QCOMPARE(lines(f.take()), QList<QByteArray>());
}

// The automatic range moves with the data, here on every frame. The settings
// file must not be rewritten for that (each write is the whole file, synced
// to the disk), yet the last limits reach the file at a disconnect, with the
// user's next choice and when the program ends, and the next start reads them.
void TestTrendWorker::automaticRangeWrittenOutsideFrames_data()
{
    QTest::addColumn<QString>("end");
    QTest::newRow("disconnect") << "disconnect";
    QTest::newRow("user's choice on another channel") << "choice";
    QTest::newRow("program ends") << "quit";
}

// Counts changes of the settings file over 30 frames that each move the range, then triggers one
// of the three endings and checks that the last limits are stored and that a new Trend loads them.
void TestTrendWorker::automaticRangeWrittenOutsideFrames()
{
    QFETCH(QString, end);
    const QString path = TestEnv::settingsDir() + QStringLiteral("/PA/Tesmond.ini");
    // A file that cannot be opened reads as empty, so one that does not exist yet compares equal
    // to itself and counts as a write only once it appears.
    const auto fileText = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto stored = [&path](const char* key) {
        return QSettings(path, QSettings::IniFormat).value(QLatin1String(key));
    };
    double upper = 0, lower = 0;
    {
        Fixture f;
        f.follow(0, 1);
        // The first frame of a link checks the channels against the model.
        f.setUrms(0, 229.0f);
        f.deliver();
        // Gets the writes caused by the setup and the first frame out of the way. Left pending,
        // they would reach the file inside the loop and be counted there.
        Settings::sync();
        QByteArray before = fileText();
        QSignalSpy moved(&f.trend, &Trend::trendUpperScaleChanged);
        int writes = 0;
        constexpr int kFrames = 30;
        for (int n = 0; n < kFrames; ++n) {
            f.setUrms(0, 230.0f + float(n));
            f.deliver();
            // The store writes its file from the event loop.
            QCoreApplication::processEvents();
            const QByteArray now = fileText();
            if (now != before)
                ++writes;
            before = now;
        }
        QCOMPARE(writes, 0);
        // The range still follows the data: a new maximum on every frame.
        QCOMPARE(moved.count(), kFrames);
        // The last value is 230 + 29 = 259, and the automatic limit has to lie above it.
        QVERIFY(f.trend.trendUpperScale(0) > 230.0 + kFrames - 1);
        upper = f.trend.trendUpperScale(0);
        lower = f.trend.trendLowerScale(0);
        // Proves that the final limit is not stored yet, so the comparisons after the ending can
        // succeed only if the ending itself wrote it.
        QVERIFY(!stored("trend/T0-UpperScale").isValid() || stored("trend/T0-UpperScale").toDouble() != upper);

        if (end == QLatin1String("disconnect")) {
            f.trend.onDisconected();
        } else if (end == QLatin1String("choice")) {
            // The choice is made on channel 1 while the checks read channel 0: any choice by the
            // user must take the waiting limits of the other channels along. The event loop runs
            // once afterwards; the other two endings are checked straight after the call.
            f.trend.setTrendScaleMode(1, Trend::Manual);
            QCoreApplication::processEvents();
        } else {
            // aboutToQuit is a private signal of Qt and cannot be emitted from here, so it is
            // invoked by name. The program's own handlers run, but the test goes on.
            QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        }
        QCOMPARE(stored("trend/T0-UpperScale").toDouble(), upper);
        QCOMPARE(stored("trend/T0-LowerScale").toDouble(), lower);
    }
    // The next start.
    Trend next;
    QCOMPARE(next.trendUpperScale(0), upper);
    QCOMPARE(next.trendLowerScale(0), lower);
}

// Arvex and Bristan allow orders up to 100, the other models here up to 50. An order out of range
// goes back to the lowest the function accepts, which is 1 for most harmonic items but 2 for φU(*)
// and φI(*). λ(*) takes no order, so a stored 7 becomes 1.
void TestTrendWorker::orderRuleByFamily_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("storedOrder");
    QTest::addColumn<int>("order");

    QTest::newRow("single-card keeps 80") << "Arvex" << 36 << 80 << 80;
    QTest::newRow("single-card, 150 is too high") << "Bristan" << 36 << 150 << 1;
    QTest::newRow("three-card, 80 is too high") << "Corvane" << 36 << 80 << 1;
    QTest::newRow("three-card keeps 50") << "Dulmeth" << 37 << 50 << 50;
    QTest::newRow("three-card φU(*) 60 starts over at 2") << "Forlin" << 43 << 60 << 2;
    QTest::newRow("single-card φI(*) 150 starts over at 2") << "Arvex" << 44 << 150 << 2;
    QTest::newRow("single-card φU(*) keeps 90") << "Arvex" << 43 << 90 << 90;
    QTest::newRow("φU(*) order 0 starts over at 2") << "Corvane" << 43 << 0 << 2;
    QTest::newRow("λ(*) always 1") << "Arvex" << 41 << 7 << 1;
}

void TestTrendWorker::orderRuleByFamily()
{
    QFETCH(QString, model);
    QFETCH(int, function);
    QFETCH(int, storedOrder);
    QFETCH(int, order);

    // The stored order cannot be judged before the model is known. It is loaded as it stands and
    // corrected when the first frame arrives, which is why nothing is checked before deliver().
    Settings::setValue(QStringLiteral("trend/T3-FunctionIndex"), function);
    Settings::setValue(QStringLiteral("trend/T3-OrderNum"), storedOrder);
    Fixture f(model, "[SYS]\nUPDATERATE=500\nHA=1\n", model == "Arvex" || model == "Bristan" ? 1 : 7);
    QSignalSpy modelSpy(&f.trend, &Trend::modelChanged);
    f.deliver();
    QCOMPARE(f.trend.trendOrder(3), uint(order));
    QCOMPARE(f.trend.maxHarmonicOrder(), model == "Arvex" || model == "Bristan" ? 100 : 50);
    // The first frame announces the model once; a second signal would make its receivers rebuild
    // their lists for nothing.
    QCOMPARE(modelSpy.count(), 1);
}

// A refused order keeps the current one: φU(*) at 5 stays at 5 when 1 is asked for. This differs
// from the check of stored orders on the first frame, which replaces a bad value with the lowest
// allowed.
void TestTrendWorker::orderRuleOfTheSetter_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("result");

    QTest::newRow("φU(*) refuses 1, keeps 5") << 43 << 5 << 1 << 5;
    QTest::newRow("φU(*) with 1 stored becomes 2") << 43 << 2 << 1 << 2;
    QTest::newRow("φI(*) takes 9") << 44 << 5 << 9 << 9;
    QTest::newRow("λ(*) is always 1") << 41 << 1 << 12 << 1;
    QTest::newRow("φ(*) is always 1") << 42 << 1 << 3 << 1;
    QTest::newRow("U(*) takes 1") << 36 << 5 << 1 << 1;
}

void TestTrendWorker::orderRuleOfTheSetter()
{
    QFETCH(int, function);
    QFETCH(int, current);
    QFETCH(int, requested);
    QFETCH(int, result);

    Fixture f;
    f.trend.setTrendFunction(0, PABasicItem::BasicItems(function));
    f.trend.setTrendOrder(0, uint(current));
    // Created after the starting order is set, so it counts only the signal of the request under
    // test.
    QSignalSpy spy(&f.trend, &Trend::trendOrderChanged);
    f.trend.setTrendOrder(0, uint(requested));
    QCOMPARE(f.trend.trendOrder(0), uint(result));
    // Announced whether it changed or not, so the page shows what was taken.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().at(1).toUInt(), uint(result));
}

// Installed is a mask with one bit per element: 3 means elements 1 and 2, 7 all three. Elements
// count from 0, so 2 is the third, with 3 for the sum and -1 for none. A choice that is not
// possible moves to element 1, or to none for functions such as Pthd that work without an element.
void TestTrendWorker::elementCheckOnFirstFrame_data()
{
    QTest::addColumn<int>("wiring");
    QTest::addColumn<quint32>("installed");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("result");

    QTest::newRow("element 3 missing on a two-element instrument") << 4 << quint32(3) << 1 << 2 << 0;
    QTest::newRow("installed element stays") << 4 << quint32(7) << 1 << 2 << 2;
    QTest::newRow("sum stays while the wiring forms it") << 4 << quint32(7) << 11 << 3 << 3;
    QTest::newRow("WS without element stays none") << 4 << quint32(7) << 34 << -1 << -1;
    QTest::newRow("Urms on none gets element 1") << 4 << quint32(7) << 1 << -1 << 0;
    QTest::newRow("Pthd on a missing element gets none") << 4 << quint32(1) << 55 << 2 << -1;
}

void TestTrendWorker::elementCheckOnFirstFrame()
{
    QFETCH(int, wiring);
    QFETCH(quint32, installed);
    QFETCH(int, function);
    QFETCH(int, element);
    QFETCH(int, result);

    Settings::setValue(QStringLiteral("trend/T6-FunctionIndex"), function);
    Settings::setValue(QStringLiteral("trend/T6-ChannelIndex"), element);
    Fixture f(QStringLiteral("Corvane"),
              QStringLiteral("[SYS]\nUPDATERATE=500\n[LEDKEY]\nWiringMethod=%1\n").arg(wiring).toLatin1(),
              installed);
    // The configuration has to be in place before the first frame, because that frame checks the
    // stored element against it.
    f.pa.setConfig(configBlock(installed, wiring));
    f.deliver();
    QCOMPARE(f.trend.trendElement(6), result);
}

// Wiring type 0 forms no sum, so the channels set to it move to element 1. Channels on a real
// element stay and announce nothing, hence exactly two element signals for the two channels
// changed above.
void TestTrendWorker::wiringWithoutSumMovesChannels()
{
    Fixture f(QStringLiteral("Dulmeth"));
    f.trend.setTrendElement(2, PABasicItem::SigmaElement);
    f.trend.setTrendElement(5, PABasicItem::SigmaElement);
    f.take();
    QSignalSpy elements(&f.trend, &Trend::trendElementChanged);
    QSignalSpy wiring(&f.trend, &Trend::wiringChanged);
    f.pa.setWiringType(0);
    QCOMPARE(f.trend.trendElement(2), 0);
    QCOMPARE(f.trend.trendElement(5), 0);
    QCOMPARE(f.trend.trendElement(0), 0);
    QCOMPARE(elements.count(), 2);
    QCOMPARE(wiring.count(), 1);
    QCOMPARE(Settings::value(QStringLiteral("trend/T2-ChannelIndex")).toInt(), 0);
    const QList<QByteArray> sent = lines(f.take());
    // The move is sent to the instrument as well, or its display would go on using a sum that no
    // longer exists. Channels 2 and 5 are T3 and T6 in the commands.
    QVERIFY(sent.contains("DISPlay:TRENd:ITEM:ELEMent T3, 0 \n"));
    QVERIFY(sent.contains("DISPlay:TRENd:ITEM:ELEMent T6, 0 \n"));
    QCOMPARE(f.trend.elementList(), (QList<int>{0, 1, 2}));
}

// The instrument numbers some things differently. Its channel index is the element plus 2, so 1 is
// none, 2 is element 1 and 5 is the sum, and 84 stands for Math (63). Cursor objects count from 0,
// unlike in the commands. Values out of range fall back to a default: function 200 on channel 2
// gives 3, position 2000 gives 0.
void TestTrendWorker::mirrorMapping_data()
{
    QTest::addColumn<QByteArray>("keys"); // [GUI] section lines
    QTest::addColumn<QString>("check");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("84 is Math") << QByteArray("Trend\\T2-ObjectIndex=84") << "function2" << QVariant(63);
    QTest::newRow("function kept") << QByteArray("Trend\\T2-ObjectIndex=36") << "function2" << QVariant(36);
    QTest::newRow("unknown function: the default")
        << QByteArray("Trend\\T2-ObjectIndex=200") << "function2" << QVariant(3);
    QTest::newRow("channel index 5 is the sum")
        << QByteArray("Trend\\T1-ChannelIndex=5") << "element1" << QVariant(3);
    QTest::newRow("channel index 2 is element 1")
        << QByteArray("Trend\\T1-ChannelIndex=2") << "element1" << QVariant(0);
    QTest::newRow("channel index 1 is none")
        << QByteArray("Trend\\T1-ChannelIndex=1") << "element1" << QVariant(-1);
    QTest::newRow("channel index 9: element 1")
        << QByteArray("Trend\\T1-ChannelIndex=9") << "element1" << QVariant(0);
    QTest::newRow("cursor object 12: T1") << QByteArray("Trend\\CursorOneObject=12") << "c1" << QVariant(0);
    QTest::newRow("cursor object 6") << QByteArray("Trend\\CursorTwoObject=6") << "c2" << QVariant(6);
    QTest::newRow("cursor position 2000: kept in range")
        << QByteArray("Trend\\CursorOnePosition=2000") << "p1" << QVariant(0);
    QTest::newRow("time/div 0: 1 s") << QByteArray("Trend\\TimePerDiv=0") << "timeDiv" << QVariant(1);
    QTest::newRow("time/div 3600") << QByteArray("Trend\\TimePerDiv=3600") << "timeDiv" << QVariant(3600);
    QTest::newRow("source") << QByteArray("Trend\\TrendSource=5") << "source" << QVariant(5);
    QTest::newRow("style 7: line") << QByteArray("Trend\\TrendStyle=7") << "style" << QVariant(0);
    QTest::newRow("φU(*) order 1 becomes 2")
        << QByteArray("Trend\\T4-ObjectIndex=43\nTrend\\T4-OrderNum=1") << "order4" << QVariant(2);
    QTest::newRow("lower scale from DownScale")
        << QByteArray("Trend\\T0-DownScale=-3.5\nTrend\\T0-ScaleMode=1") << "lower0" << QVariant(-3.5);
}

// Sends a settings file with the row's keys and reads back the one value named by the check
// column. A single sigSettingUpdate stands for the whole import, so receivers must reread
// everything on it.
void TestTrendWorker::mirrorMapping()
{
    QFETCH(QByteArray, keys);
    QFETCH(QString, check);
    QFETCH(QVariant, expected);

    Fixture f(QStringLiteral("Forlin"));
    f.trend.setTrendScreens(3);
    QSignalSpy update(&f.trend, &Trend::sigSettingUpdate);
    QSignalSpy timeDiv(&f.trend, &Trend::timeDivChanged);
    deliverSettings(f.pa, "[SYS]\nUPDATERATE=500\nHA=1\n[GUI]\n" + keys + "\n");
    f.trend.onSettingsUpdated();
    QCOMPARE(update.count(), 1);
    QCOMPARE(timeDiv.count(), 0); // read without signals
    // The number of trend screens does not come from the instrument, so an import must leave the
    // user's 3 alone.
    QCOMPARE(f.trend.trendScreens(), uchar(3));

    QVariant actual;
    if (check == "function2")
        actual = f.trend.trendFunction(2);
    else if (check == "element1")
        actual = f.trend.trendElement(1);
    else if (check == "c1")
        actual = f.trend.measureItemC1();
    else if (check == "c2")
        actual = f.trend.measureItemC2();
    else if (check == "p1")
        actual = f.trend.positionC1();
    else if (check == "timeDiv")
        actual = int(f.trend.timeDiv());
    else if (check == "source")
        actual = int(f.trend.trendSource());
    else if (check == "style")
        actual = f.trend.trendStyle();
    else if (check == "order4")
        actual = int(f.trend.trendOrder(4));
    else if (check == "lower0")
        actual = f.trend.trendLowerScale(0);
    QCOMPARE(actual, expected);
}

// Stored settings can hold anything, so each is checked on loading. A bad function becomes the
// default of its own channel (2 for channel 1), a bad element becomes element 1, and φI(*) with
// order 1 is raised to 2. Valid entries such as position 300 stay, and missing ones take defaults,
// here all source bits set and function 13 for channel 7.
void TestTrendWorker::programSettingsRangeChecked()
{
    Settings::setValue(QStringLiteral("trend/measureItemC1"), 42);
    Settings::setValue(QStringLiteral("trend/timeDiv"), 0);
    Settings::setValue(QStringLiteral("trend/T1-FunctionIndex"), 99);
    Settings::setValue(QStringLiteral("trend/T1-ChannelIndex"), 7);
    Settings::setValue(QStringLiteral("trend/T5-FunctionIndex"), 44);
    Settings::setValue(QStringLiteral("trend/T5-OrderNum"), 1);
    Settings::setValue(QStringLiteral("trend/positionC2"), 300);
    Trend trend;
    QCOMPARE(trend.measureItemC1(), 0);
    QCOMPARE(trend.timeDiv(), 1u);
    QCOMPARE(trend.trendFunction(1), 2);
    QCOMPARE(trend.trendElement(1), 0);
    QCOMPARE(trend.trendOrder(5), 2u);
    QCOMPARE(trend.positionC2(), 300);
    QCOMPARE(trend.trendSource(), 0xFFFFFFFFu);
    QCOMPARE(trend.trendFunction(7), 13);
}

void TestTrendWorker::functionListsFollowTheOption()
{
    // Without the option: the 29 names, order 1 everywhere, and a channel on
    // a harmonic item moves to its default function.
    Fixture f(QStringLiteral("Corvane"), "[SYS]\nUPDATERATE=500\nHA=0\n");
    f.trend.setTrendFunction(4, PABasicItem::ItemUHarm);
    f.trend.setTrendOrder(4, 9);
    // Math is not a harmonic item, so this channel must keep its function when the option is
    // absent.
    f.trend.setTrendFunction(1, PABasicItem::ItemMath);
    QList<QStringList> lists;
    // The recording's context: gone before what it records into.
    QObject recording;
    connect(&f.trend, &Trend::functionListChanged, &recording,
            [&lists](uchar, QStringList& names) { lists << names; });
    QSignalSpy ha(&f.trend, &Trend::HAOptionStateChanged);
    f.trend.onSettingsUpdated();
    QCOMPARE(ha.count(), 1);
    QCOMPARE(ha.first().at(0).toBool(), false);
    // One list for each of the eight channels.
    QCOMPARE(lists.count(), 8);
    const QStringList names = lists.first();
    QCOMPARE(names.size(), 29);
    QCOMPARE(names.last(), QStringLiteral("Math"));
    // A position in the list is not a function number: Math is last at position 28, while its
    // number is 63. Code that turns a selected row into a function has to map it.
    QCOMPARE(names.at(27), QStringLiteral("q-"));
    QCOMPARE(f.trend.trendFunction(4), 6); // Idc, T5's default
    QCOMPARE(f.trend.trendOrder(4), 1u);
    QCOMPARE(f.trend.trendFunction(1), 63);

    QCOMPARE(Trend::harmonicFunctionNames().size(), 41);
    QCOMPARE(Trend::harmonicFunctionNames().mid(6, 3), (QStringList{"P", "Q", "S"}));
    QCOMPARE(Trend::harmonicFunctionNames().at(33), QString::fromUtf8("φU(*)"));
}

// Positions run from 0 to 900 and linked cursors keep their signed distance. With C1 at 100 and C2
// at 200, moving C1 to 850 would put C2 at 950, so C2 stops at 900 and C1 at 800. With C2 to the
// left, at -100, moving C1 to 50 stops C2 at 0 and C1 at 100.
void TestTrendWorker::linkedCursors_data()
{
    QTest::addColumn<bool>("linked");
    QTest::addColumn<int>("c1");
    QTest::addColumn<int>("c2");
    QTest::addColumn<bool>("moveC1");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("newC1");
    QTest::addColumn<int>("newC2");

    QTest::newRow("free C1") << false << 100 << 200 << true << 700 << 700 << 200;
    QTest::newRow("linked C1 inside") << true << 100 << 200 << true << 300 << 300 << 400;
    QTest::newRow("linked C1 pushes C2 to the edge") << true << 100 << 200 << true << 850 << 800 << 900;
    QTest::newRow("linked C1 with C2 left of it") << true << 500 << 400 << true << 50 << 100 << 0;
    QTest::newRow("linked C2 inside") << true << 100 << 200 << false << 600 << 500 << 600;
    QTest::newRow("linked C2 at the left edge") << true << 100 << 200 << false << 50 << 0 << 100;
    QTest::newRow("linked C2 left of C1 at the right edge") << true << 500 << 400 << false << 850 << 900 << 800;
}

void TestTrendWorker::linkedCursors()
{
    QFETCH(bool, linked);
    QFETCH(int, c1);
    QFETCH(int, c2);
    QFETCH(bool, moveC1);
    QFETCH(int, position);
    QFETCH(int, newC1);
    QFETCH(int, newC2);

    Trend trend;
    trend.setPositionC1(c1);
    trend.setPositionC2(c2);
    // Comes after both positions are set, because linked cursors would drag each other and the
    // starting distance would be lost.
    trend.setLinkage(linked);
    QStringList order;
    // The recording's context: gone before what it records into.
    QObject recording;
    // Both signals write into one list, which shows their order; two separate spies could only
    // count them.
    connect(&trend, &Trend::positionC1Changed, &recording, [&] { order << "C1"; });
    connect(&trend, &Trend::positionC2Changed, &recording, [&] { order << "C2"; });
    if (moveC1)
        trend.setPositionC1(position);
    else
        trend.setPositionC2(position);
    QCOMPARE(trend.positionC1(), newC1);
    QCOMPARE(trend.positionC2(), newC2);
    if (linked) {
        QCOMPARE(newC2 - newC1, c2 - c1);
        // The cursor that is dragged along is announced before the one being moved.
        QCOMPARE(order, moveC1 ? (QStringList{"C2", "C1"}) : (QStringList{"C1", "C2"}));
    } else {
        QCOMPARE(order, QStringList{"C1"});
    }
}

// The offset counts back from the newest data at the right edge. At 3 s/div the window is 30000
// ms, so position 0 is the full 30000 and position 899 is one 900th of it. Position 900 gives the
// same as 899, so the offset never reaches zero.
void TestTrendWorker::cursorReadBack()
{
    Trend trend;
    trend.setTimeDiv(3);
    QCOMPARE(trend.cursorOffsetC1(), 30000.0);
    trend.setPositionC1(899);
    QCOMPARE(trend.cursorOffsetC1(), 30000.0 / 900);
    trend.setPositionC1(900);
    QCOMPARE(trend.cursorOffsetC1(), 30000.0 / 900);
    // An index of -1 means that no point lies under the cursor. The time text then shows dashes
    // and the interval fraction is 0 instead of reading from an empty list.
    trend.updateC1TimeText(0, -1);
    QCOMPARE(trend.c1TimeText(), QStringLiteral("------------"));
    QCOMPARE(trend.intervalFraction(0, -1), 0.0);
    QCOMPARE(trend.intervalFraction(0, 0), 0.0);

    trend.setMeasureItemC1(3);
    // The unit follows the function of the channel the cursor reads, so changing that function
    // changes the unit with no call on the cursor.
    trend.setTrendFunction(3, PABasicItem::ItemTime);
    QCOMPARE(trend.c1Unit(), QStringLiteral("sec"));
    trend.setTrendFunction(3, PABasicItem::ItemP);
    QCOMPARE(trend.c1Unit(), QStringLiteral("W"));
    // Valid only while its channel is on, has a function and a finite value.
    trend.setC1Valid(true);
    trend.c1Value = 5;
    QVERIFY(trend.isC1Valid());
    trend.c1Value = kNaN;
    QVERIFY(!trend.isC1Valid());
    trend.c1Value = 5;
    // Value and flag are good again, so only the source mask can make the cursor invalid next.
    // 0xF7 switches off bit 3, the channel C1 reads.
    trend.setC1Valid(true);
    trend.setTrendSource(0xF7);
    QVERIFY(!trend.isC1Valid());
    QCOMPARE(trend.enabledCount(0xFF), 7);
    // Counts the channels that are both in the given mask and switched on. 0x0C names channels 2
    // and 3, and 3 is off, which leaves one.
    QCOMPARE(trend.enabledCount(0x0C), 1);
}

// Switching off one channel empties that channel only and sends nothing. A mask with none of the
// eight channel bits, such as 0x100, empties the rest and also clears the trend on the instrument.
void TestTrendWorker::sourceMaskClears()
{
    Fixture f(QStringLiteral("Forlin"));
    f.trend.setTrendSource(0x3);
    f.setUrms(0, 230.0f);
    f.setFloat(recordBase(0) + IrmsOffset, 2.0f);
    f.trend.setTrendFunction(0, PABasicItem::ItemUrms);
    f.trend.setTrendFunction(1, PABasicItem::ItemIrms);
    f.deliver();
    f.deliver();
    QCOMPARE(f.trend.values(0).size(), 2);
    QCOMPARE(f.trend.values(1).size(), 2);
    f.take();
    f.trend.setTrendSource(0x1);
    QCOMPARE(f.trend.values(0).size(), 2);
    QVERIFY(f.trend.values(1).isEmpty());
    QCOMPARE(lines(f.take()), QList<QByteArray>());
    f.trend.setTrendSource(0x100);
    QVERIFY(f.trend.values(0).isEmpty());
    QCOMPARE(lines(f.take()), QList<QByteArray>{"DISPlay:TRENd:CLEAr \n"});
}

void TestTrendWorker::factoryReset_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("sends");
    QTest::newRow("mirroring model") << "Forlin" << true;
    QTest::newRow("other model sends nothing") << "Corvane" << false;
}

// Moves the settings away from their defaults first, so that each check after the reset shows a
// value that really changed back.
void TestTrendWorker::factoryReset()
{
    QFETCH(QString, model);
    QFETCH(bool, sends);

    Fixture f(model);
    // There are at most 4 screens, so 7 is cut to 4.
    f.trend.setTrendScreens(7);
    QCOMPARE(f.trend.trendScreens(), uchar(4));
    f.trend.setTimeDiv(3600);
    f.trend.setTrendStyle(1);
    f.trend.setTrendSource(0x5);
    f.trend.setTrendFunction(2, PABasicItem::ItemMath);
    f.trend.setTrendElement(6, PABasicItem::Element3);
    f.trend.setTrendScaleMode(1, Trend::Manual);
    f.trend.setCursorState(true);
    f.trend.setLinkage(true);
    f.trend.setMeasureItemC2(5);
    f.trend.setPositionC1(300);
    f.take();

    f.trend.resetSettings();
    QCOMPARE(f.trend.trendScreens(), uchar(1));
    QCOMPARE(f.trend.timeDiv(), 3u);
    QCOMPARE(f.trend.trendStyle(), 0);
    QCOMPARE(f.trend.trendSource(), 0xFFFFFFFFu);
    QCOMPARE(f.trend.trendFunction(2), 3);
    QCOMPARE(f.trend.trendElement(6), 0);
    QCOMPARE(f.trend.trendScaleMode(1), Trend::Auto);
    QVERIFY(!f.trend.cursorState());
    QVERIFY(!f.trend.linkage());
    QCOMPARE(f.trend.measureItemC2(), 0);
    QCOMPARE(f.trend.positionC1(), 0);
    const QList<QByteArray> sent = lines(f.take());
    if (sends) {
        QVERIFY(sent.contains("DISPlay:TRENd:ITEM:FUNCtion T3, 3 \n"));
        // The clear has to come last, after the commands that set the channels, so that the
        // instrument starts its new trend with the defaults already in place.
        QCOMPARE(sent.last(), QByteArray("DISPlay:TRENd:CLEAr \n"));
    } else {
        QCOMPARE(sent, QList<QByteArray>());
    }
    // Persisted under the program's keys.
    QCOMPARE(Settings::value(QStringLiteral("trend/T2-FunctionIndex")).toInt(), 3);
}

// Hands over the same analyzer repeatedly and then changes the wiring once. A connection made
// again on each call would deliver that change several times, so the count must be 1.
void TestTrendWorker::analyzerSignalsConnectedOnce()
{
    PowerAnalyzer pa;
    pa.setModel(QStringLiteral("Corvane"));
    // Made with new so that it can be deleted while the analyzer is still alive. The emits after
    // the delete would reach freed memory if a connection to the worker outlived it.
    auto* trend = new Trend;
    QSignalSpy wiring(trend, &Trend::wiringChanged);
    trend->setPowerAnalyzer(&pa);
    trend->onPASet();
    trend->setPowerAnalyzer(&pa);
    pa.setWiringType(3);
    QCOMPARE(wiring.count(), 1);
    emit pa.held(true);
    QVERIFY(trend->isHeld());
    // Gone worker, live analyzer: nothing dangles.
    delete trend;
    emit pa.held(false);
    pa.setWiringType(0);
}

TESMOND_TEST_MAIN(TestTrendWorker)
#include "tst_trendworker.moc"
