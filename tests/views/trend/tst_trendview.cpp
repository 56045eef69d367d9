/*
 * Tests the trend plotter and the widget that holds its screens from outside. A test sets up a
 * Trend, hands it to a widget as its worker, and then compares what comes out: grabbed pixels,
 * texts, rectangles, channel masks or counters of how often something was painted or built.
 * Painting is also a measuring step, because it refreshes the cursor values and their validity in
 * the Trend, so a test must grab a picture or wait for a paint before it reads them. Most pixel
 * tests share the Screen helper, whose fixed manual range and window make the expected coordinates
 * computable by hand.
 */
#include "support/paintcounter.h"
#include "support/testenv.h"
#include "support/screencheck.h"

#include "views/trend/trend.h"
#include "views/trend/trendmainwidget.h"
#include "views/trend/trendmainwidgetplotter.h"

#include "trendtestsupport.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QPaintEvent>
#include <QFrame>
#include <QVector>
#include <QPainter>

using namespace TrendTest;

// The trend screens and the main widget: where a curve lands in the picture,
// the texts of scales, labels and read-out, how channels are dealt to the
// screens, and that the cached parts are made again only when they change.
class TestTrendView : public QObject
{
    Q_OBJECT

private slots:
    void init();

    // Qt Test pairs a slot with the one of the same name ending in _data: the latter fills a table
    // and the former runs once per row, so the two names must change together.
    void curvePlacement_data();
    void curvePlacement();
    void dotStyleAndCursor();
    void cachedPartsFollowTheirInputs();
    void hiddenScreenDrawsItsPicturesAgainWhenShown();
    void textsLieWithinTheLaidParts_data();
    void textsLieWithinTheLaidParts();
    void legendStaysReadable_data();
    void legendStaysReadable();
    void waitingMessage_data();
    void waitingMessage();
    void scaleTexts_data();
    void scaleTexts();
    void channelNames_data();
    void channelNames();
    void windowTexts_data();
    void windowTexts();
    void dealingChannels_data();
    void dealingChannels();
    void screenCountChanges();
    void areaUnderTheScreensLeftUnpainted();
    void frameRepaintsTheScreensAndTheReadoutOnly();
    void settingUpdateShowsAllOnTheFirstScreen();
    void readoutTexts_data();
    void readoutTexts();
    void readout_data();
    void readout();
    void contextMenuAndClose();
};

namespace {

QColor channelColor(int k)
{
    return TrendMainWidgetPlotter::channelColor(k);
}

// A screen of the given size on a worker, its channel 0 in manual range
// upper .. lower, fed with the given values at 500 ms (3 s/div: 60 points
// across the screen).
struct Screen
{
    // The order of these two members matters: the plotter is given a pointer to the trend inside
    // the fixture, and members are destroyed in reverse order, so the plotter goes first.
    Fixture f;
    TrendMainWidgetPlotter screen;

    // Manual mode keeps the range fixed whatever values are fed, so a value maps to a predictable
    // height. Scale values and labels are switched off to keep texts out of the pixels the tests
    // probe.
    Screen(int width, int height, double upper, double lower)
    {
        f.follow(0, 1);
        f.trend.setTrendScaleMode(0, Trend::Manual);
        f.trend.setTrendLowerScale(0, lower, false);
        f.trend.setTrendUpperScale(0, upper, false);
        f.trend.setScaleValueSwitch(false);
        f.trend.setTrendLabelSwitch(false);
        f.trend.setGraticule(2);
        f.pa.setData(f.frame, 1);
        screen.setWorker(&f.trend);
        // The mask has one bit per channel, so 1 shows channel 0 alone.
        screen.setChannelMask(1);
        screen.resize(width, height);
    }
    // Appends straight to channel 0 without delivering a data frame, so a test decides exactly how
    // many points exist. Nothing is painted until a picture is taken.
    void feed(const QList<double>& values)
    {
        for (double v : values)
            f.trend.appendValue(0, v);
    }
    // QWidget::grab renders the widget even when it was never shown, so most tests need no window.
    // Each call runs a paint, with its effects on cursors and cached pictures.
    QImage picture() { return screen.grab().toImage(); }
};

// Compares red, green and blue exactly and ignores alpha, so a pixel blended with its background
// does not match. The coordinates must lie inside the image.
bool isColor(const QImage& image, int x, int y, const QColor& color)
{
    return QColor(image.pixel(x, y)).rgb() == color.rgb();
}

// QRect::bottom() and right() name the last row and column inside the rectangle, hence the
// inclusive loops. The area must lie within the image.
int countColor(const QImage& image, const QRect& area, const QColor& color)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (isColor(image, x, y, color))
                ++n;
    return n;
}

} // namespace

void TestTrendView::init()
{
    // Qt Test runs init before each test function and before each data row, so settings stored by
    // one run do not reach the next.
    TestEnv::clearSettings();
}

void TestTrendView::curvePlacement_data()
{
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("y");

    // Height 208: upper 4 px below the top, lower 4 px above the bottom.
    QTest::newRow("top") << 100.0 << 0.0 << 100.0 << 4;
    // The usable height is 208 - 2 * 4 = 200 px. A value lies at 4 + 200 * (upper - value) /
    // (upper - lower), so 0 gives 204 and 50 gives 104.
    QTest::newRow("bottom") << 100.0 << 0.0 << 0.0 << 204;
    QTest::newRow("middle") << 100.0 << 0.0 << 50.0 << 104;
    // With upper equal to lower the range has no span to divide by. The curve is then expected on
    // the middle line whatever the value, here 80 against a range of 5 .. 5.
    QTest::newRow("flat range: the middle line") << 5.0 << 5.0 << 80.0 << 104;
}

void TestTrendView::curvePlacement()
{
    QFETCH(double, upper);
    QFETCH(double, lower);
    QFETCH(double, value);
    QFETCH(int, y);

    Screen s(600, 208, upper, lower);
    // 10 s of points: the curve starts at two thirds of the width, each
    // point 10 px wide.
    QList<double> values;
    // 20 points at 500 ms make 10 s of the 30 s window. At 600 / 60 = 10 px a point they take the
    // right 200 px, so the curve begins at x = 400.
    for (int i = 0; i < 20; ++i)
        values << value;
    s.feed(values);
    QCOMPARE(s.f.trend.coveredTime(0), 10000.0);
    const QImage image = s.picture();
    const QColor color = channelColor(0);
    // Probes the first point (400 .. 409) and the last one (590 .. 599), then x = 395, where there
    // is no data yet.
    QVERIFY(isColor(image, 405, y, color));
    QVERIFY(isColor(image, 590, y, color));
    QVERIFY(!isColor(image, 395, y, color));
    // Looks 20 px off the line, towards the inside of the picture: below it for y = 4, above it
    // for 104 and 204. This shows that the curve is a line and not a filled area.
    QVERIFY(!isColor(image, 450, y > 100 ? y - 20 : y + 20, color));
}

void TestTrendView::dotStyleAndCursor()
{
    // At 900 px a point is 15 px wide, so the three points begin at x = 855, 870 and 885, at
    // heights 4, 204 and 104.
    Screen s(900, 208, 100, 0);
    s.feed({100, 0, 50});
    s.f.trend.setCursorState(true);
    s.f.trend.setMeasureItemC1(0);
    s.f.trend.setPositionC1(900);
    s.f.trend.setMeasureItemC2(0);
    s.f.trend.setPositionC2(0);
    // Line style: a staircase with its rises.
    QImage image = s.picture();
    const QColor color = channelColor(0);
    QVERIFY(isColor(image, 855, 4, color));
    QVERIFY(isColor(image, 870, 50, color)); // the rise from 100 down to 0
    // C1 at the right edge measures the newest point; C2 lies left of the
    // data and measures nothing.
    QVERIFY(s.f.trend.isC1Valid());
    // The newest of the three points is 50. Its time is the full window, ten divisions of 3 s,
    // because C1 stands at the right edge.
    QCOMPARE(s.f.trend.c1Value, 50.0);
    QCOMPARE(s.f.trend.c1Seconds, 30.0);
    QVERIFY(!s.f.trend.isC2Valid());
    // Either of the columns 898 and 897 may carry the white mark, at y = 104, the height of the
    // measured value 50.
    QVERIFY(isColor(image, 899 - 1, 104, Qt::white) || isColor(image, 900 - 3, 104, Qt::white));

    // Dot style: one dot at the left end of each point, no rises.
    s.f.trend.setTrendStyle(1);
    // The new style shows only in a new picture; the image grabbed before still holds the
    // staircase.
    image = s.picture();
    QVERIFY(isColor(image, 855, 4, color) || isColor(image, 856, 4, color));
    QVERIFY(!isColor(image, 870, 50, color));
    // Another style draws nothing and finds no cursor point.
    s.f.trend.setTrendStyle(5);
    // Set to true by hand so that the false expected below can only come from the paint that
    // follows.
    s.f.trend.setC1Valid(true);
    image = s.picture();
    // The rectangle covers x = 800 .. 899 over the full height and so takes in all three points,
    // which begin at 855.
    QCOMPARE(countColor(image, QRect(800, 0, 100, 208), color), 0);
    QVERIFY(!s.f.trend.isC1Valid());
}

// A screen hidden (another view shown) keeps neither its grid nor its
// texts' picture; shown again it draws both for what is set then, a change
// made meanwhile included.
void TestTrendView::hiddenScreenDrawsItsPicturesAgainWhenShown()
{
    Screen s(600, 208, 100, 0);
    s.f.trend.setScaleValueSwitch(true);
    s.feed({10, 20, 30});
    s.screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.screen));
    // Taken before the counters are read, so that both cached pictures exist and the counts below
    // have a settled starting point.
    const QImage before = s.picture();
    const int backgrounds = s.screen.backgroundBuilds();
    const int overlays = s.screen.overlayBuilds();
    s.screen.hide();
    s.screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.screen));
    // The pictures are made anew but from unchanged inputs, so the result has to match pixel by
    // pixel while each counter goes up by exactly one.
    QCOMPARE(s.picture(), before);
    QCOMPARE(s.screen.backgroundBuilds(), backgrounds + 1);
    QCOMPARE(s.screen.overlayBuilds(), overlays + 1);

    s.screen.hide();
    // Changes one input of each cached picture while the screen is hidden: the graticule belongs
    // to the grid, the upper scale to the texts.
    s.f.trend.setGraticule(0);
    s.f.trend.setTrendUpperScale(0, 200, false);
    s.screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s.screen));
    const QImage changed = s.picture();
    QVERIFY(changed != before);
    // A plotter that has never cached anything serves as the reference. If the reshown screen had
    // kept an old grid or old texts, its picture would differ from this one.
    TrendMainWidgetPlotter fresh;
    fresh.setWorker(&s.f.trend);
    fresh.setChannelMask(1);
    fresh.resize(600, 208);
    QCOMPARE(changed, fresh.grab().toImage());
}

void TestTrendView::cachedPartsFollowTheirInputs()
{
    Screen s(600, 208, 100, 0);
    s.f.trend.setScaleValueSwitch(true);
    s.feed({10, 20});
    s.picture();
    // The second grab paints again but must reuse both pictures, which is why the counters still
    // stand at 1.
    s.picture();
    QCOMPARE(s.screen.backgroundBuilds(), 1);
    QCOMPARE(s.screen.overlayBuilds(), 1);
    // New points within the same range: nothing cached is made again.
    s.feed({30, 40});
    // The points 30 and 40 stay within the manual range 0 .. 100, so only the curve changes.
    s.picture();
    QCOMPARE(s.screen.backgroundBuilds(), 1);
    QCOMPARE(s.screen.overlayBuilds(), 1);
    // A new scale changes the texts only; a new graticule the grid only.
    s.f.trend.setTrendUpperScale(0, 200, false);
    s.picture();
    QCOMPARE(s.screen.overlayBuilds(), 2);
    QCOMPARE(s.screen.backgroundBuilds(), 1);
    s.f.trend.setGraticule(0);
    s.picture();
    QCOMPARE(s.screen.backgroundBuilds(), 2);
    QCOMPARE(s.screen.overlayBuilds(), 2);
    // Both pictures are as large as the screen, so a new size makes both of them again, unlike the
    // two changes above.
    s.screen.resize(500, 208);
    s.picture();
    QCOMPARE(s.screen.backgroundBuilds(), 3);
    QCOMPARE(s.screen.overlayBuilds(), 3);
}

// Only the parts of the texts' picture that hold a text are laid over the
// curves; a text reaching out of them would be cut, and a text left from
// before in the reused picture would show again.
void TestTrendView::textsLieWithinTheLaidParts_data()
{
    QTest::addColumn<int>("screens");
    QTest::addColumn<bool>("scaleValues");
    QTest::addColumn<bool>("labels");
    QTest::addColumn<int>("function"); // of every channel
    QTest::addColumn<uint>("timeDiv");
    QTest::addColumn<QSize>("size");

    QTest::newRow("all texts, one screen") << 1 << true << true << 1 << 3u << QSize(1070, 577);
    QTest::newRow("four small screens") << 4 << true << true << 2 << 3u << QSize(801, 150);
    QTest::newRow("Time scale, a day's window") << 2 << true << false << 27 << 86400u << QSize(900, 300);
    QTest::newRow("harmonic phase") << 1 << true << true << 42 << 45u << QSize(640, 480);
    QTest::newRow("labels alone") << 1 << false << true << 11 << 3u << QSize(1070, 577);
    // With both switches off there is no text at all, so the set of parts has to be empty and no
    // pixel may be drawn.
    QTest::newRow("no texts") << 1 << false << false << 1 << 3u << QSize(500, 300);
}

void TestTrendView::textsLieWithinTheLaidParts()
{
    QFETCH(int, screens);
    QFETCH(bool, scaleValues);
    QFETCH(bool, labels);
    QFETCH(int, function);
    QFETCH(uint, timeDiv);
    QFETCH(QSize, size);

    Fixture f(QStringLiteral("Forlin"));
    Trend& t = f.trend;
    for (int k = 0; k < Trend::ChannelCount; ++k) {
        // All channels get the same function, while k % 4 runs twice through the elements 0 .. 3.
        // Manual mode makes the ranges set below count.
        t.setTrendFunction(uchar(k), PABasicItem::BasicItems(function));
        t.setTrendElement(uchar(k), PABasicItem::Elements(k % 4));
        // A two-digit order makes the names of harmonic channels longer, since the order is
        // written into the name.
        t.setTrendOrder(uchar(k), 13);
        t.setTrendScaleMode(uchar(k), Trend::Manual);
    }
    t.setTrendSource(0xFF);
    t.setTrendScreens(uchar(screens));
    t.setScaleValueSwitch(scaleValues);
    t.setTrendLabelSwitch(labels);
    t.setTimeDiv(timeDiv);
    TrendMainWidgetPlotter screen;
    screen.setWorker(&t);
    screen.setChannelMask(0xFF);
    screen.resize(size);

    // Long scale texts, then short ones in the same picture.
    const double ranges[][2] = {{-123456.7, -0.0012345}, {1, 0}, {99999.9, -99999.9}, {0, 0}};
    // Remembers the build count of the previous range, so that each round can show that its texts
    // were made again rather than left over.
    int builds = 0;
    for (const auto& range : ranges) {
        for (int k = 0; k < Trend::ChannelCount; ++k) {
            t.setTrendUpperScale(uchar(k), range[0], false);
            t.setTrendLowerScale(uchar(k), range[1], false);
        }
        screen.grab();
        // The ranges are part of the texts only while scale values are shown. Without them a new
        // range need not cause a rebuild, so the check is waived.
        QVERIFY(screen.overlayBuilds() > builds || !scaleValues);
        builds = screen.overlayBuilds();
        // The overlay is transparent wherever no text was drawn, so a pixel with alpha above zero
        // belongs to a text. The conversion gives a format with an alpha channel to read.
        const QImage picture = screen.overlay().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(picture.size(), size);
        const QRegion parts = screen.overlayParts();
        QCOMPARE(parts.isEmpty(), !scaleValues && !labels);
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (qAlpha(picture.pixel(x, y)) == 0)
                    continue;
                ++drawn;
                // Checks even faintly covered edge pixels of the letters, so a part that is one
                // pixel too tight already fails.
                QVERIFY2(parts.contains(QPoint(x, y)), qPrintable(QStringLiteral("text pixel at %1,%2 left out, range %3")
                                                                      .arg(x)
                                                                      .arg(y)
                                                                      .arg(range[0])));
            }
        }
        // Guards the loop above: with an empty picture it would have nothing to check and would
        // pass for the wrong reason.
        QCOMPARE(drawn > 0, scaleValues || labels);
    }
}

void TestTrendView::legendStaysReadable_data()
{
    QTest::addColumn<int>("screens");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QSize>("size");

    // The view area of a 1280x800 window, its half and its quarter (multi
    // mode), and smaller.
    QTest::newRow("whole view") << 1 << 4 << QSize(1068, 575);
    QTest::newRow("half view") << 1 << 4 << QSize(533, 575);
    QTest::newRow("quarter view") << 1 << 4 << QSize(533, 287);
    QTest::newRow("quarter view, eight channels") << 1 << 8 << QSize(533, 287);
    QTest::newRow("quarter view, two screens") << 2 << 4 << QSize(533, 143);
    QTest::newRow("small quarter") << 1 << 2 << QSize(400, 220);
}

void TestTrendView::legendStaysReadable()
{
    QFETCH(int, screens);
    QFETCH(int, channels);
    QFETCH(QSize, size);

    Fixture f(QStringLiteral("Forlin"));
    Trend& t = f.trend;
    const int functions[] = {1, 2, 3, 4};
    for (int k = 0; k < channels; ++k) {
        t.setTrendFunction(uchar(k), PABasicItem::BasicItems(functions[k % 4]));
        // Channels 0 .. 3 take element 0 and channels 4 .. 7 element 1, so the eight-channel row
        // has no two channels with the same function and element.
        t.setTrendElement(uchar(k), PABasicItem::Elements(k / 4));
        t.setTrendScaleMode(uchar(k), Trend::Manual);
        t.setTrendUpperScale(uchar(k), 250.5, false);
        t.setTrendLowerScale(uchar(k), -250.5, false);
    }
    // Sets the lowest bits, one for each channel used: 4 channels give 15, 8 channels give 255.
    const int mask = (1 << channels) - 1;
    t.setTrendSource(uint(mask));
    t.setTrendScreens(uchar(screens));
    t.setScaleValueSwitch(true);
    t.setTrendLabelSwitch(true);
    t.setGraticule(2);
    t.setTimeDiv(3);
    f.pa.setData(f.frame, 1);
    TrendMainWidgetPlotter screen;
    screen.setWorker(&t);
    screen.setChannelMask(mask);
    screen.resize(size);
    // Taken before any point is appended, this picture shows grid and texts without curves and is
    // the reference for the comparison at the end.
    const QImage empty = screen.grab().toImage();

    const QVector<QRect> legend = screen.legendRects();
    const QVector<QRect> labels = screen.labelRects();
    // Each channel has four texts in the legend and one label, so 8 channels give 32 legend
    // rectangles and 8 labels.
    QCOMPARE(legend.size(), 4 * channels);
    QCOMPARE(labels.size(), channels);
    // Starting j at i + 1 compares each pair of legend texts once and never a text with itself.
    // Labels are a separate list and are checked against all legend texts.
    for (int i = 0; i < legend.size(); ++i) {
        for (int j = i + 1; j < legend.size(); ++j)
            QVERIFY2(!legend[i].intersects(legend[j]), qPrintable(QStringLiteral("legend texts %1 and %2 overlap").arg(i).arg(j)));
        for (int j = 0; j < labels.size(); ++j)
            QVERIFY2(!legend[i].intersects(labels[j]), qPrintable(QStringLiteral("label T%1 lies on legend text %2").arg(j + 1).arg(i)));
    }
    for (int i = 0; i < labels.size(); ++i)
        for (int j = i + 1; j < labels.size(); ++j)
            QVERIFY2(!labels[i].intersects(labels[j]), qPrintable(QStringLiteral("labels T%1 and T%2 overlap").arg(i + 1).arg(j + 1)));

    // Curves swinging from end to end of their range over the whole width:
    // their vertical strokes cross every height, yet leave the pixels of the
    // legend and the labels as they were.
    for (int k = 0; k < channels; ++k)
        for (int i = 0; i < 70; ++i)
            t.appendValue(k, (i + k) % 2 ? 250.0 : -250.0);
    // The appended values alternate between 250 and -250, almost the full range of +-250.5. Adding
    // k to the index makes neighbouring channels swing in opposite directions.
    const QImage drawn = screen.grab().toImage();
    QCOMPARE(drawn.size(), empty.size());
    // Without this check the pixel comparison below would also pass if no curve had been drawn at
    // all.
    QVERIFY(drawn != empty);
    for (const QRect& r : legend + labels) {
        // Clips the rectangle to the picture, because QImage::pixel may not be asked for
        // coordinates outside the image.
        const QRect area = r & QRect(QPoint(0, 0), size);
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                QVERIFY2(drawn.pixel(x, y) == empty.pixel(x, y),
                         qPrintable(QStringLiteral("a curve crosses the legend at %1,%2").arg(x).arg(y)));
    }
}

void TestTrendView::waitingMessage_data()
{
    QTest::addColumn<uint>("timeDiv");
    QTest::addColumn<bool>("withPoint");
    QTest::addColumn<bool>("shown");
    QTest::newRow("60 s/div without points") << 90u << false << true;
    QTest::newRow("30 s/div without points") << 18u << false << false;
    QTest::newRow("60 s/div with a point") << 90u << true << false;
}

void TestTrendView::waitingMessage()
{
    QFETCH(uint, timeDiv);
    QFETCH(bool, withPoint);
    QFETCH(bool, shown);

    Screen s(600, 208, 100, 0);
    // Set before updateSampling, which is called explicitly here because no settings or frame
    // delivery is involved in this test.
    s.f.trend.setTimeDiv(timeDiv);
    s.f.trend.updateSampling();
    if (withPoint) {
        s.f.trend.setTimeDiv(36); // no averaging wait for the first point
        s.feed({50});
        s.f.trend.setTrendSource(1);
    }
    const QImage image = s.picture();
    // Scale values and labels are off in Screen, so white pixels in this strip (x 0 .. 399, y 60
    // .. 119) are taken as the message. Counting them avoids depending on the font.
    const int white = countColor(image, QRect(0, 60, 400, 60), Qt::white);
    QCOMPARE(white > 0, shown);
}

void TestTrendView::scaleTexts_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<bool>("manual");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("volts") << 1 << false << 230.1 << "230.10 V";
    // Values are scaled to a prefix and written with five digits: 0.5 A becomes 500.00 mA, and
    // -1500 W becomes -1.5000 KW, where the sign does not use up a digit.
    QTest::newRow("milliamperes") << 2 << false << 0.5 << "500.00 mA";
    QTest::newRow("negative kilowatts") << 11 << false << -1500.0 << "-1.5000 KW";
    QTest::newRow("small value") << 2 << false << 0.00012 << "120.00 uA";
    QTest::newRow("zero") << 1 << false << 0.0 << "0.0000 V";
    // An angle keeps its plain number: 1200 stays 1200.0 and does not turn into 1.2000 with a K.
    QTest::newRow("phase keeps no prefix") << 15 << false << 1200.0 << QString::fromUtf8("1200.0 °");
    // 3725.5 s is 1 h, 2 min and 5.5 s. Hours and minutes are padded to two digits, the seconds
    // are not.
    QTest::newRow("Time") << 27 << false << 3725.5 << "01:02:5.500";
    // Hours run on past 99 and are not turned into days: 400000 s is 111 h (399600 s) plus 400 s,
    // which is 6 min 40 s.
    QTest::newRow("Time over 99 hours") << 27 << false << 400000.0 << "111:06:40.000";
    // The scale mode decides about negative times: in automatic mode they are shown as zero, in
    // manual mode the sign is kept.
    QTest::newRow("negative Time, automatic") << 27 << false << -5.0 << "00:00:0.000";
    QTest::newRow("negative Time, manual") << 27 << true << -5.25 << "-00:00:5.250";
}

void TestTrendView::scaleTexts()
{
    QFETCH(int, function);
    QFETCH(bool, manual);
    QFETCH(double, value);
    QFETCH(QString, text);

    Trend trend;
    trend.setTrendFunction(2, PABasicItem::BasicItems(function));
    trend.setTrendScaleMode(2, manual ? Trend::Manual : Trend::Auto);
    TrendMainWidgetPlotter screen;
    screen.setWorker(&trend);
    // The first argument is the number of digits. The last is the channel, which has to be the one
    // configured above because its function and scale mode choose the format.
    QCOMPARE(screen.valueText(5, value, PABasicItem::itemUnit(function), 2), text);
}

void TestTrendView::channelNames_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("name");

    // Channels and elements count from 0 in the code but from 1 in the text, so channel 1 with
    // element 1 reads T2 and Urms2. The two spaces at the end are part of the name.
    QTest::newRow("Urms of element 2") << 1 << 1 << 1 << 1 << "T2  Urms2  ";
    QTest::newRow("harmonic: element before (*), order for *") << 0 << 36 << 0 << 5 << "T1  U1(5)  ";
    // Element 3 is written as the sum sign, not as a 4.
    QTest::newRow("sum element") << 4 << 11 << 3 << 1 << QString::fromUtf8("T5  PΣ  ");
    QTest::newRow("Math has no element") << 2 << 63 << 0 << 1 << "T3  Math  ";
    QTest::newRow("Time has no element") << 7 << 27 << 0 << 1 << "T8  Time  ";
    // Element -1 stands for none and adds nothing to the name.
    QTest::newRow("no element") << 3 << 55 << -1 << 1 << "T4  Pthd  ";
}

void TestTrendView::channelNames()
{
    QFETCH(int, channel);
    QFETCH(int, function);
    QFETCH(int, element);
    QFETCH(int, order);
    QFETCH(QString, name);

    Trend trend;
    trend.setTrendFunction(uchar(channel), PABasicItem::BasicItems(function));
    trend.setTrendElement(uchar(channel), PABasicItem::Elements(element));
    trend.setTrendOrder(uchar(channel), uint(order));
    TrendMainWidgetPlotter screen;
    screen.setWorker(&trend);
    QCOMPARE(screen.channelName(channel), name);
}

void TestTrendView::windowTexts_data()
{
    QTest::addColumn<uint>("timeDiv");
    QTest::addColumn<QString>("text");
    // The text gives the whole window, ten divisions: 3 s/div make 30 s, and 3 h/div make 30 h,
    // written as one day and 6 hours. Without a full day the day part is left out.
    QTest::newRow("3 s") << 3u << "00:00:30";
    QTest::newRow("1 h") << 3600u << "10:00:00";
    QTest::newRow("3 h") << 10800u << "1day 06:00:00";
    QTest::newRow("1 day") << 86400u << "10day 00:00:00";
}

void TestTrendView::windowTexts()
{
    QFETCH(uint, timeDiv);
    QFETCH(QString, text);
    QCOMPARE(TrendMainWidgetPlotter::windowText(timeDiv), text);
}

void TestTrendView::dealingChannels_data()
{
    QTest::addColumn<int>("screens");
    QTest::addColumn<uint>("source");
    QTest::addColumn<QList<int>>("masks");

    // The enabled channels are dealt in order, the earlier screens taking the larger share. Five
    // channels on two screens go 3 and 2: bits 0 .. 2 (0x07), then bits 4 and 5 (0x30), skipping
    // the disabled T4.
    QTest::newRow("two screens, T1 T2 T3 T5 T6") << 2 << 0x37u << QList<int>{0x07, 0x30};
    QTest::newRow("four screens, two channels") << 4 << 0x03u << QList<int>{0x01, 0x02, 0, 0};
    // Eight channels on three screens go 3, 3 and 2. With fewer channels than screens, as in the
    // row above, the last screens get an empty mask.
    QTest::newRow("three screens, all eight") << 3 << 0xFFu << QList<int>{0x07, 0x38, 0xC0};
    QTest::newRow("one screen, none") << 1 << 0u << QList<int>{0};
    // Bits above the eighth channel are dropped, so a source with all bits set still gives 0xFF.
    QTest::newRow("zero screens count as one") << 0 << 0xFFFFFFFFu << QList<int>{0xFF};
}

void TestTrendView::dealingChannels()
{
    QFETCH(int, screens);
    QFETCH(uint, source);
    QFETCH(QList<int>, masks);

    Trend trend;
    trend.setTrendScreens(uchar(screens));
    trend.setTrendSource(source);
    TrendMainWidget view;
    view.setWorker(&trend);
    // The length of the expected list doubles as the expected number of shown screens. For a
    // setting of zero screens it is 1.
    QCOMPARE(view.shownScreenCount(), masks.size());
    for (int i = 0; i < masks.size(); ++i)
        QCOMPARE(view.screen(i)->channelMask(), masks.at(i));
}

using ScreenCheck::ViewArea;

// The screens paint every pixel of themselves. The view's style sheet
// reaches them too, yet what lies under them (the view area's picture, the
// window's background) must not be painted again with every repaint.
void TestTrendView::areaUnderTheScreensLeftUnpainted()
{
    Trend trend;
    trend.setTrendScreens(2);
    ViewArea area;
    // Makes Qt fill the area's background on a paint, so there is something to be painted under
    // the screens if they did not cover it.
    area.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&area);
    // Allocated without a parent: adding it to the layout makes the area its parent, which then
    // deletes it. The area is declared after the trend and so is gone before it.
    auto* view = new TrendMainWidget;
    layout->addWidget(view);
    view->setWorker(&trend);
    area.resize(800, 600);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // Drops what showing the window painted, so that only the explicit repaint below is recorded.
    area.painted = QRegion();
    area.repaint();
    // Shows that the repaint really reached the area; an empty region would make the checks below
    // pass without meaning.
    QVERIFY(!area.painted.isEmpty());
    for (int i = 0; i < 2; ++i) {
        TrendMainWidgetPlotter* screen = view->screen(i);
        QVERIFY(screen->isVisible());
        // The recorded region is in the area's coordinates, so the screen's rectangle has to be
        // mapped there before the two are intersected.
        const QRect under(screen->mapTo(&area, QPoint(0, 0)), screen->size());
        QVERIFY2(!area.painted.intersects(under), qPrintable(QStringLiteral("screen %1").arg(i)));
    }
}

// A data frame repaints the screens and brings the cursor read-out up to
// date; the view's margin and what lies under the view are left alone.
void TestTrendView::frameRepaintsTheScreensAndTheReadoutOnly()
{
    Fixture f;
    f.follow(0, 1);
    f.trend.setTrendScreens(2);
    // Two enabled channels on two screens give one channel to each, so a frame concerns both
    // screens.
    f.trend.setTrendSource(0x3);
    f.trend.setTrendFunction(1, PABasicItem::BasicItems(1));
    f.trend.setMeasureItemC1(0);
    // Puts C1 at the far end of its positions, over the newest point, so the value it measures
    // follows each delivered frame.
    f.trend.setPositionC1(Trend::CursorPoints);
    ViewArea area;
    area.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&area);
    auto* view = new TrendMainWidget;
    layout->addWidget(view);
    view->setWorker(&f.trend);
    area.resize(800, 600);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    PaintCounter viewPaints(view);
    PaintCounter first(view->screen(0));
    PaintCounter second(view->screen(1));
    // The first frame places the read-out (a move repaints where it was).
    f.deliver();
    // A requested repaint arrives through the event loop, so the test has to wait for it instead
    // of checking the counter at once.
    QTRY_VERIFY(first.count > 0);

    const float values[] = {230, 231.5f, 229};
    for (float value : values) {
        // The screen counters keep running and are compared with a snapshot. The view's counter
        // and the area's region are reset, because they are expected to stay at nothing.
        const int before = first.count;
        const int secondBefore = second.count;
        area.painted = QRegion();
        viewPaints.count = 0;
        f.setUrms(0, value);
        f.deliver();
        // Waiting for both screens runs the event loop, so an unwanted paint of the view or the
        // area has had its turn before the two checks below.
        QTRY_VERIFY(first.count > before && second.count > secondBefore);
        QCOMPARE(viewPaints.count, 0);
        QVERIFY2(area.painted.isEmpty(), "the area under the view was painted for a frame");
    }
    // With the cursors on, the read-out shows what the screens measured for
    // the newest frame (the point under C1), also when no frame follows.
    f.trend.setCursorState(true);
    // Validity is set by the screen's paint, so this also proves that switching the cursors on
    // causes a repaint without a new frame.
    QTRY_VERIFY(f.trend.isC1Valid());
    QCOMPARE(f.trend.c1Value, double(values[2]));
    // Compares only the beginning of the text, which leaves the number of decimals and the lines
    // after it open.
    QTRY_VERIFY(view->readoutLabel()->text().startsWith(QStringLiteral("Y+:  229.0")));
    // Nothing left to paint from showing that: the next frame's paint is the
    // only one that measures.
    PaintCounter settled(view);
    // The label and the first screen are watched along with the view: a late paint of one of them
    // could otherwise be mistaken for the paint of the next frame.
    settled.watch(view->readoutLabel());
    settled.watch(view->screen(0));
    QVERIFY(settled.waitForQuiet());
    const int before = first.count;
    f.setUrms(0, 232);
    f.deliver();
    QTRY_VERIFY(first.count > before);
    QCOMPARE(f.trend.c1Value, 232.0);
    QTRY_VERIFY2(view->readoutLabel()->text().startsWith(QStringLiteral("Y+:  232.0")),
                 qPrintable(view->readoutLabel()->text()));
    // Cursors off: the read-out goes.
    f.trend.setCursorState(false);
    QTRY_VERIFY(view->readoutLabel()->text().isEmpty());
}

void TestTrendView::screenCountChanges()
{
    Trend trend;
    trend.setTrendScreens(2);
    TrendMainWidget view;
    view.setWorker(&trend);
    view.resize(800, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The layout holds only the shown screens. The others still exist and can be reached through
    // screen(i), but are hidden.
    QCOMPARE(view.layout()->count(), 2);
    QVERIFY(view.screen(1)->isVisible());
    QVERIFY(!view.screen(2)->isVisible());

    // 2 to 2: nothing; a mask set meanwhile stays.
    view.screen(1)->setChannelMask(0x80);
    trend.setTrendScreens(2);
    QCOMPARE(view.screen(1)->channelMask(), 0x80);

    trend.setTrendScreens(3);
    QCOMPARE(view.layout()->count(), 3);
    QVERIFY(view.screen(2)->isVisible());
    // All eight channels are on, so three screens get 3, 3 and 2 of them, and the marker set by
    // hand above is gone from the deal.
    QCOMPARE(view.screen(0)->channelMask(), 0x07);
    QCOMPARE(view.screen(2)->channelMask(), 0xC0);

    trend.setTrendScreens(1);
    QCOMPARE(view.layout()->count(), 1);
    QVERIFY(!view.screen(1)->isVisible());
    QCOMPARE(view.screen(0)->channelMask(), 0xFF);
    // Hidden screens keep what they had.
    QCOMPARE(view.screen(2)->channelMask(), 0xC0);
    // A channel switched off is dealt again.
    trend.setTrendSource(0xFE);
    QCOMPARE(view.screen(0)->channelMask(), 0xFE);
}

void TestTrendView::settingUpdateShowsAllOnTheFirstScreen()
{
    Fixture f(QStringLiteral("Forlin"));
    f.trend.setTrendScreens(2);
    TrendMainWidget view;
    view.setWorker(&f.trend);
    // The starting point: eight channels on two screens go 4 and 4, so the second screen holds the
    // upper four.
    QCOMPARE(view.screen(1)->channelMask(), 0xF0);
    deliverSettings(f.pa, "[SYS]\nUPDATERATE=500\n[GUI]\nTrend\\TrendSource=63\n");
    f.trend.onSettingsUpdated();
    // 63 is 0x3F, six channels. Dealt out, the first screen would have only 0x07; after a settings
    // update it has the whole source, and the second screen's mask is not touched.
    QCOMPARE(view.screen(0)->channelMask(), 63);
    QCOMPARE(view.screen(1)->channelMask(), 0xF0);
}

void TestTrendView::readoutTexts_data()
{
    QTest::addColumn<int>("kind"); // 0 value, 1 phase, 2 time
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("text");

    QTest::newRow("volts") << 0 << 230.12 << "V" << "230.12 V";
    QTest::newRow("milliamperes") << 0 << 0.0123 << "A" << "12.300 mA";
    QTest::newRow("negative kilowatts") << 0 << -1500.0 << "W" << "-1.5000 KW";
    // The space between number and unit stays even without a unit, which explains the trailing
    // space here and in the first row of the read-out test.
    QTest::newRow("no unit") << 0 << 2.5 << "" << "2.5000 ";
    QTest::newRow("phase") << 1 << 35.2 << "" << "35.200";
    // For a phase the sign takes the place of one digit: 35.200 but -35.25. Values with a unit
    // keep all five digits.
    QTest::newRow("negative phase") << 1 << -35.25 << "" << "-35.25";
    // The prefix follows the number without a space and the unit is not included; the read-out
    // adds the s, giving 500.00ms.
    QTest::newRow("half a second") << 2 << 0.5 << "" << "500.00m";
    QTest::newRow("thirty seconds") << 2 << 30.0 << "" << "30.000";
}

void TestTrendView::readoutTexts()
{
    QFETCH(int, kind);
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(QString, text);
    const QString actual = kind == 0   ? TrendMainWidget::readoutValueText(5, value, unit)
                           : kind == 1 ? TrendMainWidget::phaseText(5, value)
                                       : TrendMainWidget::timeText(5, value);
    QCOMPARE(actual, text);
}

void TestTrendView::readout_data()
{
    QTest::addColumn<int>("c2Function");
    QTest::addColumn<int>("c1Function");
    QTest::addColumn<bool>("c1Valid");
    QTest::addColumn<QStringList>("expected"); // the first six lines

    const QString dash = QStringLiteral("------------");
    // C2's function comes first in these rows, then C1's. The difference is 230 - 2 = 228, and it
    // carries a unit only if both cursors measure the same one; volts and amperes leave it bare.
    QTest::newRow("voltage and current: ΔY without unit")
        << 2 << 1 << true
        << QStringList{"Y+:  230.00 V", "Yx:  2.0000 A", QString::fromUtf8("ΔY:  228.00 "), "X+:  500.00ms",
                       "Xx:  1.5000s", QString::fromUtf8("ΔX:  1.0000s")};
    QTest::newRow("same units") << 1 << 1 << true
                                << QStringList{"Y+:  230.00 V", "Yx:  2.0000 V", QString::fromUtf8("ΔY:  228.00 V"),
                                               "X+:  500.00ms", "Xx:  1.5000s", QString::fromUtf8("ΔX:  1.0000s")};
    QTest::newRow("phase on C1: plain number and unit")
        << 15 << 15 << true
        << QStringList{QString::fromUtf8("Y+:  230.00°"), QString::fromUtf8("Yx:  2.0000°"),
                       QString::fromUtf8("ΔY:  228.00°"), "X+:  500.00ms", "Xx:  1.5000s",
                       QString::fromUtf8("ΔX:  1.0000s")};
    // Both difference lines need both cursors, so they are dashed along with C1's own lines while
    // C2's stay.
    QTest::newRow("C1 invalid: its lines dashed")
        << 2 << 1 << false
        << QStringList{"Y+:  " + dash, "Yx:  2.0000 A", QString::fromUtf8("ΔY:  ") + dash, "X+:  " + dash,
                       "Xx:  1.5000s", QString::fromUtf8("ΔX:  ") + dash};
}

void TestTrendView::readout()
{
    QFETCH(int, c2Function);
    QFETCH(int, c1Function);
    QFETCH(bool, c1Valid);
    QFETCH(QStringList, expected);

    Fixture f(QStringLiteral("Corvane"), "[SYS]\nUPDATERATE=500\nPRESOLUTION=5\n");
    Trend& t = f.trend;
    t.setTrendSource(0xFF);
    t.setTrendFunction(0, PABasicItem::BasicItems(c1Function));
    t.setTrendFunction(1, PABasicItem::BasicItems(c2Function));
    t.setMeasureItemC1(0);
    t.setMeasureItemC2(1);
    t.setCursorState(true);
    // The results a paint would normally leave in the trend are set by hand, so the text can be
    // checked without any curve or picture.
    t.c1Value = 230;
    t.c2Value = 2;
    t.c1Seconds = 0.5;
    t.c2Seconds = 1.5;
    t.deltaSeconds = 1.0;
    t.setC1Valid(c1Valid);
    t.setC2Valid(true);
    t.updateC1TimeText(0, -1);
    t.updateC2TimeText(0, -1);

    TrendMainWidget view;
    view.setWorker(&t);
    const QString text = view.readoutText();
    QStringList lines = text.split(QLatin1Char('\n'));
    // Six value lines and two D lines, each ended by a line break; splitting adds an empty ninth
    // entry after the last break.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines.mid(0, 6), expected);
    QCOMPARE(lines.at(6), QStringLiteral("D+:  ------------"));
    QCOMPARE(lines.at(7), QStringLiteral("Dx:  ------------"));
    QCOMPARE(lines.at(8), QString());

    // Cursors off: empty; the label shows what the last paint found.
    view.resize(1000, 578);
    view.grab();
    QCOMPARE(view.readoutLabel()->text(), text);
    // The label starts at seven tenths of the view's width and takes a fifth of it: 700 and 200 at
    // 1000 px, 350 and 100 at 500 px.
    QCOMPARE(view.readoutLabel()->geometry().x(), 700);
    QCOMPARE(view.readoutLabel()->geometry().width(), 200);
    // A new size places it again, in a font for that size.
    view.resize(500, 1156);
    view.grab();
    QCOMPARE(view.readoutLabel()->geometry().x(), 350);
    QCOMPARE(view.readoutLabel()->geometry().width(), 100);
    QCOMPARE(view.readoutLabel()->font().pixelSize(), 24);
    // QRect::bottom() is the last row inside the rectangle, so 1155 means that the label ends
    // exactly at the lower edge of a view 1156 px high.
    QCOMPARE(view.readoutLabel()->geometry().bottom(), 1155);
    t.setCursorState(false);
    QCOMPARE(view.readoutText(), QString());
}

void TestTrendView::contextMenuAndClose()
{
    Trend trend;
    TrendMainWidget view;
    view.setWorker(&trend);
    QSignalSpy settings(&view, &TrendMainWidget::showSettingsWidget);
    // Sent twice to show that each request emits the signal, not just the first. sendEvent
    // delivers directly, so the spy can be read without running the event loop.
    for (int i = 0; i < 2; ++i) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
        QCoreApplication::sendEvent(&view, &event);
    }
    QCOMPARE(settings.count(), 2);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // QWidget::close returns false when the widget ignores the close event. The view has to refuse
    // it and stay on screen.
    QVERIFY(!view.close());
    QVERIFY(view.isVisible());
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the generated moc
// code has to be included here, after the class.
TESMOND_TEST_MAIN(TestTrendView)
#include "tst_trendview.moc"
