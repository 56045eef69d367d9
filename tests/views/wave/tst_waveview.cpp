/*
 * Checks the wave view from the incoming frame to the pixels: a synthetic frame goes to the
 * analyzer, the worker takes it over, and a screen draws the worker's traces. What was drawn is
 * read back from a recording device as lines, points, polygons and texts, or from an image or
 * widget grab where pixels or caching matter. Analyzer, worker and recording device are shared
 * through members that are made anew for each data row. Worker settings and frame have to be in
 * place, and the screen resized, before the screen is recorded. The later tests show real windows
 * and count paint events to see which widgets a new frame repaints.
 */
#include "support/testenv.h"
#include "support/screencheck.h"

#include "core/poweranalyzer.h"
#include "views/wave/wave.h"
#include "views/wave/wavemainwidget.h"
#include "views/wave/wavemainwidgetplotter.h"

#include "recordingdevice.h"
#include "wavetestsupport.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QImage>
#include <QPaintEvent>
#include <QSet>
#include <QVBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>

using namespace WaveTest;

// The wave view's screens and main widget: what a screen draws for the
// worker's traces (strokes, y mapping, markers, scale texts, cursors), the
// cached background, the dealing of traces to the screens and the cursor
// read-out.
class TestWaveView : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after every data row, not just every test function, so
    // zoom, offsets or cursors set in one row don't reach the next.
    void init();
    void cleanup();

    void geometryAndTextSize_data();
    void geometryAndTextSize();
    void strokes_data();
    void strokes();
    void yMapping_data();
    void yMapping();
    void renderedTracesLandWhereMapped();
    void markers_data();
    void markers();
    void scaleTextsAndLabels_data();
    void scaleTextsAndLabels();
    void graticuleAndTimeLabels_data();
    void graticuleAndTimeLabels();
    void backgroundIsCachedUntilItChanges();
    void cursorMarkersAndValues_data();
    void cursorMarkersAndValues();
    void uninstalledElementIsSkipped();

    void screenMapping_data();
    void screenMapping();
    void siText_data();
    void siText();
    void readOut_data();
    void readOut();
    void rightClickAsksForSettingsAndCloseIsIgnored();
    void areaUnderTheScreensLeftUnpainted();
    void frameRepaintsTheScreensAlone_data();
    void frameRepaintsTheScreensAlone();
    void hiddenScreenDrawsItsGridAgainWhenShown();

private:
    // Paints the screen into a recording device of its size.
    RecordingEngine& record(WaveMainWidgetPlotter& screen);
    void feed(const QByteArray& frame);
    // Puts a wave view for the test's worker into the area and shows it.
    WaveMainWidget* showIn(ScreenCheck::ViewArea& area);

    // Used by the worker through setPowerAnalyzer, hence deleted after it in cleanup.
    PowerAnalyzer* m_pa = nullptr;
    // Screens and views get this pointer too. They are locals of the test functions and so are
    // gone before cleanup deletes the worker.
    Wave* m_wave = nullptr;
    // Device of the latest record() call, null until a test records. It owns the engine that
    // record() returns a reference to.
    RecordingDevice* m_device = nullptr;
};

// The layout makes the area the parent of the view, so the area deletes it and the returned
// pointer is good only as long as the area lives. The worker is set before cfgInit, as in the
// other tests.
WaveMainWidget* TestWaveView::showIn(ScreenCheck::ViewArea& area)
{
    area.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&area);
    auto* view = new WaveMainWidget;
    layout->addWidget(view);
    view->setWorker(m_wave);
    view->cfgInit();
    area.resize(800, 600);
    area.show();
    return view;
}

// The settings are cleared before the objects are made, so that nothing stored by an earlier row
// can reach them. The 7 has a bit for each of the three elements, 1 + 2 + 4;
// uninstalledElementIsSkipped connects again with 1 to leave only the first.
void TestWaveView::init()
{
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    connectAs(*m_pa, QStringLiteral("Forlin"), 7, settingsText());
    m_wave = new Wave;
    m_wave->setPowerAnalyzer(m_pa);
}

// Rows that never record leave m_device null, which delete accepts. It is set back to null because
// the next record() deletes whatever the member points to.
void TestWaveView::cleanup()
{
    delete m_device;
    m_device = nullptr;
    delete m_wave;
    delete m_pa;
}

// Each call deletes the device of the call before, so a reference returned earlier dangles after
// the next call. The device takes the screen's present size: resize the screen first.
RecordingEngine& TestWaveView::record(WaveMainWidgetPlotter& screen)
{
    delete m_device;
    m_device = new RecordingDevice(screen.size());
    QPainter p(m_device);
    screen.paintScreen(p);
    p.end();
    return m_device->engine();
}

// The analyzer must have taken the frame before the worker is told of it. A failing QVERIFY
// returns from this helper only; the calling test is marked failed but runs on.
void TestWaveView::feed(const QByteArray& frame)
{
    QVERIFY(m_pa->setData(frame));
    m_wave->onDataUpdated(2);
}

namespace {

// Vertical strokes of a trace's colour inside the drawing area.
QList<QLineF> strokesOf(const RecordingEngine& e, int k, double margin)
{
    QList<QLineF> list;
    // Lines are in device coordinates, so the drawing area begins at the margin, not at 0. A
    // stroke whose two ends coincide also has equal x values and is counted, which yMapping relies
    // on.
    for (const RecordingEngine::Line& l : e.lines) {
        if (l.color == WaveMainWidgetPlotter::traceColor(k) && l.line.x1() == l.line.x2() &&
            l.line.x1() >= margin)
            list << l.line;
    }
    return list;
}

} // namespace

// The margin is taken off the width only: 800 - 20 leaves 780, while the height stays whole. At 39
// pixels wide the margin is dropped and the full width is drawn on.
void TestWaveView::geometryAndTextSize_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("drawWidth");
    QTest::addColumn<int>("points");
    QTest::newRow("800 x 300") << QSize(800, 300) << 20 << 780 << 9;
    QTest::newRow("800 x 150") << QSize(800, 150) << 20 << 780 << 7;
    QTest::newRow("800 x 270") << QSize(800, 270) << 20 << 780 << 8;
    QTest::newRow("39 x 600") << QSize(39, 600) << 0 << 39 << 9;
}

void TestWaveView::geometryAndTextSize()
{
    QFETCH(QSize, size);
    QFETCH(int, margin);
    QFETCH(int, drawWidth);
    QFETCH(int, points);
    WaveMainWidgetPlotter screen;
    screen.resize(size);
    QCOMPARE(screen.margin(), margin);
    QCOMPARE(screen.drawWidth(), drawWidth);
    QCOMPARE(screen.drawHeight(), size.height());
    // The skip ends the row at this point, so margin, width and height have been checked at any
    // dpi.
    if (screen.logicalDpiY() != 96)
        QSKIP("the text size rows hold for a 96 dpi screen");
    QCOMPARE(screen.textPointSize(), points);
}

// Point i stands at x = 780 * i / perScreen, whatever the number of valid points. A full screen of
// 1001 draws all its points, the last with index 1000.
void TestWaveView::strokes_data()
{
    QTest::addColumn<int>("perScreen");
    QTest::addColumn<int>("valid");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("strokes");
    QTest::addColumn<int>("dots");
    QTest::addColumn<double>("lastX"); // in drawing-area coordinates
    QTest::addColumn<bool>("dataError");
    QTest::newRow("full screen") << 1001 << 1001 << 1 << 1001 << 0 << 780.0 * 1000 / 1001 << false;
    // While the screen fills up the newest valid point is left out: 600 valid points give 599
    // strokes, the last with index 598. By the same rule one valid point gives none.
    QTest::newRow("screen filling up") << 1001 << 600 << 1 << 599 << 0 << 780.0 * 598 / 1001 << false;
    // Dots mark both ends of a point, hence 2 * 599 = 1198.
    QTest::newRow("dots, filling up") << 1001 << 600 << 0 << 0 << 1198 << 780.0 * 598 / 1001 << false;
    QTest::newRow("more valid points than the screen holds") << 1001 << 1002 << 1 << 0 << 0 << 0.0 << true;
    QTest::newRow("no points per screen") << 0 << 0 << 1 << 0 << 0 << 0.0 << true;
    QTest::newRow("negative points per screen") << -5 << 10 << 1 << 0 << 0 << 0.0 << true;
    // A negative count of valid points draws nothing but is not expected to be reported, unlike a
    // count that is too large or a bad number of points per screen.
    QTest::newRow("negative valid points") << 1001 << -7 << 1 << 0 << 0 << 0.0 << false;
    QTest::newRow("one valid point") << 1001 << 1 << 1 << 0 << 0 << 0.0 << false;
    // Beyond the 1500 points a buffer holds nothing is read.
    QTest::newRow("2000 points per screen") << 2000 << 2000 << 1 << 1500 << 0 << 780.0 * 1499 / 2000 << false;
}

void TestWaveView::strokes()
{
    QFETCH(int, perScreen);
    QFETCH(int, valid);
    QFETCH(int, style);
    QFETCH(int, strokes);
    QFETCH(int, dots);
    QFETCH(double, lastX);
    QFETCH(bool, dataError);
    // The style is 1 for strokes and 0 for dots.
    m_wave->setWaveShowStyle(style);
    feed(waveFrame(perScreen, valid));
    WaveMainWidgetPlotter screen;
    screen.setWorker(m_wave);
    screen.resize(800, 300);
    screen.setTraceMask(1 << 2); // U2
    // An announced message that does not come fails the test, so these rows check the report as
    // well as the missing strokes.
    if (dataError)
        QTest::ignoreMessage(QtDebugMsg, "Err-wave data err!");
    RecordingEngine& e = record(screen);
    const QList<QLineF> lines = strokesOf(e, 2, 20);
    QCOMPARE(lines.size(), strokes);
    int traceDots = 0;
    // The engine keeps points and their colours in two parallel lists, hence the index. Points of
    // other colours are not the trace's and are passed over.
    for (int i = 0; i < e.points.size(); ++i) {
        if (e.pointColors.at(i) == WaveMainWidgetPlotter::traceColor(2))
            ++traceDots;
    }
    QCOMPARE(traceDots, dots);
    if (strokes > 0)
        QCOMPARE(lines.last().x1(), 20 + lastX);
    // Takes the last point of all colours, so it holds only while nothing draws points after the
    // trace.
    if (dots > 0)
        QCOMPARE(e.points.last().x(), 20 + lastX);
    // One call per trace, however many strokes.
    if (strokes > 0)
        QVERIFY(e.lineCalls < 20);
    // The zero marker is there in every case.
    QVERIFY(!e.polygons.isEmpty());
}

// All rows follow y = 150 * (1 - value * zoom / full scale - percent / 100) on a screen 300 high.
// For I3 at 7.5 A of 15 A that is 150 * (1 - 0.5) = 75.
void TestWaveView::yMapping_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<double>("percent");
    QTest::addColumn<float>("value");
    QTest::addColumn<double>("y");
    // 300 V and 5 A ranges, crest factor 3: full scales 900 V and 15 A.
    QTest::newRow("U1 full scale on the top edge") << 0 << 1.0f << 0.0 << 900.0f << 0.0;
    QTest::newRow("U1 negative full scale on the bottom edge") << 0 << 1.0f << 0.0 << -900.0f << 300.0;
    QTest::newRow("U1 zero at the centre") << 0 << 1.0f << 0.0 << 0.0f << 150.0;
    QTest::newRow("offset 50 % lifts the zero by a quarter") << 0 << 1.0f << 50.0 << 0.0f << 75.0;
    // Zoom divides the full scale: 900 V / 2 = 450 V reaches the top edge.
    QTest::newRow("zoom 2 halves the full scale") << 0 << 2.0f << 0.0 << 450.0f << 0.0;
    QTest::newRow("I3 half of full scale") << 5 << 1.0f << 0.0 << 7.5f << 75.0;
    // 150 * (1 + 1 + 0.5) = 375 lies below the 300 pixels of the screen: a value out of view keeps
    // its true place and is not pulled to the edge.
    QTest::newRow("I3 offset -50 %") << 5 << 1.0f << -50.0 << -15.0f << 375.0;
}

void TestWaveView::yMapping()
{
    QFETCH(int, k);
    QFETCH(float, zoom);
    QFETCH(double, percent);
    QFETCH(float, value);
    QFETCH(double, y);
    // Traces are numbered in pairs per element, voltage even and current odd: k = 5 is element 2,
    // current, shown as I3. The same numbers are the bits of the trace mask.
    const int e = k / 2;
    const bool voltage = k % 2 == 0;
    m_wave->setZoom(e, zoom, voltage);
    m_wave->setPosition(uchar(e), percent, voltage);
    QByteArray frame = waveFrame();
    // A point is two floats, its two ends. Both ends of the first point get the same value, so the
    // stroke has no length and its y is the mapped value itself; it must be drawn all the same.
    const int first = elementBase(e) + (voltage ? VoltagePoints : CurrentPoints);
    put<float>(frame, first, value);
    put<float>(frame, first + 4, value);
    feed(frame);
    WaveMainWidgetPlotter screen;
    screen.setWorker(m_wave);
    screen.resize(800, 300);
    screen.setTraceMask(1 << k);
    const QList<QLineF> lines = strokesOf(record(screen), k, 20);
    QCOMPARE(lines.size(), 1001);
    QCOMPARE(lines.first().x1(), 20.0);
    QCOMPARE(lines.first().y1(), y);
    QCOMPARE(lines.first().y2(), y);
}

void TestWaveView::renderedTracesLandWhereMapped()
{
    // A flat U1 at two thirds of full scale (600 V): 50 pixels below the
    // top, each stroke one pixel long.
    QByteArray frame = waveFrame();
    // Ends at 600 V and 594 V map to y = 50 and y = 51, with points 8 bytes apart in the frame.
    for (int i = 0; i < 1001; ++i) {
        put<float>(frame, elementBase(0) + VoltagePoints + 8 * i, 594.0f);
        put<float>(frame, elementBase(0) + VoltagePoints + 8 * i + 4, 600.0f);
    }
    feed(frame);
    // Scale texts and labels have the trace's colour, so they are switched off to keep them from
    // colouring a probed pixel.
    m_wave->setWaveShowScale(false);
    m_wave->setWaveShowLabel(false);
    WaveMainWidgetPlotter screen;
    screen.setWorker(m_wave);
    screen.resize(800, 300);
    screen.setTraceMask(1);
    QImage image(screen.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    screen.paintScreen(p);
    p.end();
    const QRgb trace = WaveMainWidgetPlotter::traceColor(0).rgb();
    // The 1001 points stand 780 / 1001, about 0.78 pixels, apart, so no column of the drawing area
    // is left without a stroke and single columns can be probed.
    for (int x : {100, 400, 780})
        QCOMPARE(QColor(image.pixel(x, 50)).name(), QColor(trace).name());
    // Above and below the line: the black background.
    QCOMPARE(QColor(image.pixel(400, 40)).name(), QStringLiteral("#000000"));
    QCOMPARE(QColor(image.pixel(400, 60)).name(), QStringLiteral("#000000"));
    // The drawing area begins after the margin.
    QCOMPARE(QColor(image.pixel(10, 50)).name(), QStringLiteral("#000000"));
}

// The level is a percentage of half the height, counted from the centre: 50 % gives 150 - 75 = 75
// and -20 % gives 150 + 30 = 180. A levelY of -1 means that no level line is looked for. Sources
// are numbered like the traces, so 1 is I1.
void TestWaveView::markers_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("source");
    QTest::addColumn<float>("level");
    QTest::addColumn<int>("triangles");
    QTest::addColumn<double>("levelY"); // trigger marker's level line, device y
    // One trace (U1) on the screen: its zero marker always, the trigger
    // marker only on the trigger source while the trigger is on.
    QTest::newRow("trigger off") << 2 << 0 << 50.0f << 1 << -1.0;
    QTest::newRow("auto, source U1, level 50 %") << 0 << 0 << 50.0f << 2 << 75.0;
    QTest::newRow("normal, source U1, level -20 %") << 1 << 0 << -20.0f << 2 << 180.0;
    QTest::newRow("auto, source I1 elsewhere") << 0 << 1 << 50.0f << 1 << -1.0;
}

void TestWaveView::markers()
{
    QFETCH(int, mode);
    QFETCH(int, source);
    QFETCH(float, level);
    QFETCH(int, triangles);
    QFETCH(double, levelY);
    m_wave->setWaveTriggerMode(mode);
    m_wave->setWaveTriggerSource(source);
    m_wave->setWaveTriggerLevel(level);
    feed(waveFrame());
    WaveMainWidgetPlotter screen;
    screen.setWorker(m_wave);
    screen.resize(800, 300);
    screen.setTraceMask(1);
    RecordingEngine& e = record(screen);
    QCOMPARE(e.polygons.size(), triangles);
    // The zero marker points down below the zero level, in the margin.
    const QPolygonF zero = e.polygons.last();
    // The tip is at (15, 165), left of the drawing area at 20. Taking the last polygon as the zero
    // marker relies on the trigger marker being drawn before it.
    QCOMPARE(zero.at(2), QPointF(20 + 5 - 10, 150 + 15));
    // Only the height and the right end at x = 20 are compared; where the line starts in the
    // margin is left open.
    if (levelY >= 0) {
        // The horizontal line from the marker to the drawing area.
        bool found = false;
        for (const RecordingEngine::Line& l : e.lines)
            found = found || (l.line.y1() == levelY && l.line.y2() == levelY && l.line.x2() == 20);
        QVERIFY(found);
    }
}

// The top text is full scale * (1 - percent / 100), the bottom one -full scale * (1 + percent /
// 100). For U2 these are 100 * 0.5 = 50 V and -100 * 1.5 = -150 V. The texts are listed in drawing
// order: top, bottom, label.
void TestWaveView::scaleTextsAndLabels_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<double>("percent");
    QTest::addColumn<QStringList>("texts");
    // Ranges 300 V and 5 A at zoom 9 (3) give full scales of 100 V and 5 A.
    QTest::newRow("U2, offset 50 %") << 2 << 50.0
                                     << QStringList{"U2  50.00 V", "U2  -150.0 V", "U2"};
    QTest::newRow("I2, offset 50 %") << 3 << 50.0 << QStringList{"I2  2.500 A", "I2  -7.500 A", "I2"};
    // A bottom value of zero carries no minus sign, for a current too.
    QTest::newRow("I1, offset -100 %") << 1 << -100.0 << QStringList{"I1  10.00 A", "I1  0.000 A", "I1"};
}

void TestWaveView::scaleTextsAndLabels()
{
    QFETCH(int, k);
    QFETCH(double, percent);
    QFETCH(QStringList, texts);
    const int e = k / 2;
    const bool voltage = k % 2 == 0;
    m_wave->setZoom(e, voltage ? 9.0f : 3.0f, voltage);
    m_wave->setPosition(uchar(e), percent, voltage);
    feed(waveFrame());
    WaveMainWidgetPlotter screen;
    screen.setWorker(m_wave);
    screen.resize(800, 300);
    screen.setTraceMask(1 << k);
    RecordingEngine& e1 = record(screen);
    QCOMPARE(e1.textList(), texts);
    for (const RecordingEngine::Text& t : e1.texts)
        QCOMPARE(t.color, WaveMainWidgetPlotter::traceColor(k));
    // The bottom text stands the line step above the bottom edge.
    QVERIFY(e1.texts.at(1).at.y() < 300 && e1.texts.at(1).at.y() > 250);

    // The record() call below deletes the engine e1 refers to, so e1 must not be used from there
    // on.
    m_wave->setWaveShowScale(false);
    m_wave->setWaveShowLabel(false);
    QCOMPARE(record(screen).textList(), QStringList());
}

// The time span is ten times the time division, which is in microseconds: 50000 gives 0.5 s.
// Graticule 1 is the grid, 0 the cross and 2 none.
void TestWaveView::graticuleAndTimeLabels_data()
{
    QTest::addColumn<int>("graticule");
    QTest::addColumn<bool>("scale");
    QTest::addColumn<int>("gridLines");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("grid, with the time span") << 1 << true << 14 << QStringList{"0s", "0.5s"};
    QTest::newRow("centre cross with ticks") << 0 << true << 16 << QStringList{"0s", "0.5s"};
    QTest::newRow("none, no scale") << 2 << false << 0 << QStringList();
}

void TestWaveView::graticuleAndTimeLabels()
{
    QFETCH(int, graticule);
    QFETCH(bool, scale);
    QFETCH(int, gridLines);
    QFETCH(QStringList, texts);
    m_wave->setGraticule(graticule);
    m_wave->setWaveShowScale(scale);
    m_wave->setWaveTimeDiv(50000);
    WaveMainWidgetPlotter screen;
    screen.setWorker(m_wave);
    screen.resize(800, 300);
    // The background is drawn directly, without paintScreen, so neither a frame nor a trace mask
    // is needed and no trace lines get among those counted.
    RecordingDevice device(screen.size());
    QPainter p(&device);
    screen.drawBackground(p);
    p.end();
    // Grid lines are told apart by their grey alone; lines of another colour do not count.
    int grid = 0;
    for (const RecordingEngine::Line& l : device.engine().lines)
        grid += l.color == QColor(80, 80, 80) ? 1 : 0;
    QCOMPARE(grid, gridLines);
    QCOMPARE(device.engine().textList(), texts);
}

void TestWaveView::backgroundIsCachedUntilItChanges()
{
    feed(waveFrame());
    WaveMainWidgetPlotter screen;
    screen.setWorker(m_wave);
    screen.resize(800, 300);
    screen.setTraceMask(63);
    QImage image(screen.size(), QImage::Format_RGB32);
    // Captures the image by reference, so after the resize below it paints into the new image
    // without being changed.
    auto paint = [&] {
        QPainter p(&image);
        screen.paintScreen(p);
    };
    paint();
    paint();
    // New data with fewer valid points changes the traces only and must not cost a new background.
    feed(waveFrame(1001, 900));
    paint();
    QCOMPARE(screen.backgroundBuilds(), 1);
    m_wave->setGraticule(0);
    paint();
    QCOMPARE(screen.backgroundBuilds(), 2);
    m_wave->setWaveTimeDiv(20000);
    paint();
    QCOMPARE(screen.backgroundBuilds(), 3);
    // Two paints follow the new size but only one more build is allowed: the picture must be kept
    // at the new size as well.
    screen.resize(600, 200);
    image = QImage(screen.size(), QImage::Format_RGB32);
    paint();
    paint();
    QCOMPARE(screen.backgroundBuilds(), 4);
}

// A screen hidden (another view shown) keeps no grid picture; shown again it
// draws one for what is set then, a change made meanwhile included.
void TestWaveView::hiddenScreenDrawsItsGridAgainWhenShown()
{
    feed(waveFrame());
    // No trace drawn over the grid.
    const auto setUp = [this](WaveMainWidgetPlotter& screen) {
        screen.setWorker(m_wave);
        screen.setTraceMask(0);
        screen.resize(800, 300);
    };
    WaveMainWidgetPlotter screen;
    setUp(screen);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    const QImage before = screen.grab().toImage();
    // Read after the first grab, so the builds for showing and grabbing are already in it. Hiding
    // and showing may then add exactly one, even though the window's own paint and the next grab
    // both use the picture.
    const int builds = screen.backgroundBuilds();
    screen.hide();
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QCOMPARE(screen.grab().toImage(), before);
    QCOMPARE(screen.backgroundBuilds(), builds + 1);

    screen.hide();
    // Picks a graticule that surely differs from the present one: 2 becomes 1, anything else
    // becomes 2.
    m_wave->setGraticule(m_wave->graticule() == 2 ? 1 : 2);
    m_wave->setWaveTimeDiv(20000);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // A screen that was never hidden is the reference, as it can only draw its grid from the
    // settings as they are now.
    WaveMainWidgetPlotter fresh;
    setUp(fresh);
    const QImage changed = screen.grab().toImage();
    // Without a visible change, a picture left over from before the hiding would pass the
    // comparison below.
    QVERIFY(changed != before);
    QCOMPARE(changed, fresh.grab().toImage());
}

// The index is the point the cursor must read. It stops at the last valid point: position 1001
// with 600 valid points reads 599. The odd position 501 reads point 500, whereas the even
// positions 100 and 600 in readOut read points 100 and 600.
void TestWaveView::cursorMarkersAndValues_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("valid");
    QTest::addColumn<int>("index"); // point read
    QTest::newRow("left edge") << 0 << 1001 << 0;
    QTest::newRow("right edge uses the last point") << 1001 << 1001 << 1000;
    QTest::newRow("middle, odd position") << 501 << 1001 << 500;
    QTest::newRow("screen filling up") << 1001 << 600 << 599;
    // Beyond the copied points the first point stands in.
    QTest::newRow("more valid points than copied") << 1001 << 1200 << 0;
}

void TestWaveView::cursorMarkersAndValues()
{
    QFETCH(int, position);
    QFETCH(int, valid);
    QFETCH(int, index);
    m_wave->setWaveCursorSwitch(true);
    m_wave->setC1Wave(0);
    m_wave->setC2Wave(0);
    m_wave->setPositionC1(position);
    m_wave->setPositionC2(position);
    feed(waveFrame(1500, valid));
    WaveMainWidgetPlotter screen;
    screen.setWorker(m_wave);
    screen.resize(800, 300);
    screen.setTraceMask(1);
    RecordingEngine& e = record(screen);

    // The read-out reads the end each marker is drawn at: C1 the first
    // (negative) end, C2 the second.
    const float v = 10.0f + float(index) / 1000.0f;
    // The expected value is worked out as a float and then widened, as the frame holds floats.
    // 10.599 worked out as a double would differ by more than QCOMPARE allows.
    QCOMPARE(m_wave->c1Value(), double(-v));
    QCOMPARE(m_wave->c2Value(), double(v));
    QCOMPARE(m_wave->c1Unit(), QStringLiteral("V"));
    QCOMPARE(screen.c2Unit(), QStringLiteral("V"));
    // The conversions to int cut toward zero, not down. For position 501, x = 20 + 390 = 410; with
    // v = 10.5 the shift is 1.75 pixels, so C1 stands at 151 and C2 at 149. The 1800 is the span
    // from -900 V to 900 V.
    const int x = 20 + int(780.0 * position / 1001.0);
    const int y1 = 150 + int(-(300.0 * double(-v)) / 1800.0);
    const int y2 = 150 + int(-(300.0 * double(v)) / 1800.0);
    QList<QLineF> white;
    for (const RecordingEngine::Line& l : e.lines) {
        if (l.color == QColor(Qt::white))
            white << l.line;
    }
    // Exactly four white lines means that nothing else on the screen is white: two for C1, then
    // two for C2. The indexes below depend on that order.
    QCOMPARE(white.size(), 4);
    QCOMPARE(white.at(0), QLineF(x - 5, y1, x + 5, y1)); // upright cross
    QCOMPARE(white.at(1), QLineF(x, y1 - 5, x, y1 + 5));
    QCOMPARE(white.at(2), QLineF(x - 5, y2 - 5, x + 5, y2 + 5)); // diagonal cross
    QCOMPARE(white.at(3), QLineF(x - 5, y2 + 5, x + 5, y2 - 5));
}

// The mask asks for all six traces and C1 stands on U2, yet only the first element is there.
// Traces 2 to 5 must leave neither strokes nor texts, and the paint must get through with the
// cursor on a missing trace.
void TestWaveView::uninstalledElementIsSkipped()
{
    connectAs(*m_pa, QStringLiteral("Forlin"), 1, settingsText());
    m_wave->setWaveCursorSwitch(true);
    m_wave->setC1Wave(2);
    feed(waveFrame());
    WaveMainWidgetPlotter screen;
    screen.setWorker(m_wave);
    screen.resize(800, 300);
    screen.setTraceMask(63);
    RecordingEngine& e = record(screen);
    QCOMPARE(strokesOf(e, 0, 20).size(), 1001);
    QCOMPARE(strokesOf(e, 1, 20).size(), 1001);
    for (int k = 2; k < 6; ++k)
        QCOMPARE(strokesOf(e, k, 20).size(), 0);
    QCOMPARE(e.textList(), (QStringList{"U1  900.0 V", "U1  -900.0 V", "U1", "I1  15.00 A", "I1  -15.00 A", "I1"}));
}

// Masks add up trace bits: U1 is 1, I1 is 2, U2 is 4, I2 is 8, U3 is 16 and I3 is 32. Screen
// numbers in the defined mapping count from 1, so 0 puts a trace on no screen.
void TestWaveView::screenMapping_data()
{
    QTest::addColumn<quint32>("elements");
    QTest::addColumn<int>("screens");
    QTest::addColumn<int>("mapMode");
    QTest::addColumn<int>("display");
    QTest::addColumn<QList<int>>("voltScreens");
    QTest::addColumn<QList<int>>("curScreens");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    const QList<int> ones{1, 1, 1};
    QTest::newRow("one screen, automatic: everything on it") << 7u << 1 << 0 << 63 << ones << ones << 63 << 0;
    QTest::newRow("two screens, automatic: voltages and currents")
        << 7u << 2 << 0 << 63 << ones << ones << (1 | 4 | 16) << (2 | 8 | 32);
    // Display 5 is U1 and U2. With no current shown, the two voltages are parted between the
    // screens instead of sharing the first.
    QTest::newRow("two screens, automatic, U1 and U2 shown") << 7u << 2 << 0 << 5 << ones << ones << 1 << 4;
    QTest::newRow("two screens, automatic, one element") << 1u << 2 << 0 << 63 << ones << ones << 1 << 2;
    // Worked through: screen 1 gets U2, I1 and I3, which is 4 + 2 + 32; screen 2 gets U1, U3 and
    // I2, which is 1 + 16 + 8.
    QTest::newRow("defined") << 7u << 2 << 1 << 63 << QList<int>{2, 1, 2} << QList<int>{1, 2, 1}
                             << (2 | 4 | 32) << (1 | 8 | 16);
    QTest::newRow("defined, one screen: the second keeps its traces")
        << 7u << 1 << 1 << 63 << QList<int>{2, 1, 1} << ones << (2 | 4 | 8 | 16 | 32) << 1;
    QTest::newRow("defined, screen 0 shows the trace nowhere")
        << 7u << 2 << 1 << 63 << QList<int>{0, 1, 1} << ones << (2 | 4 | 8 | 16 | 32) << 0;
}

void TestWaveView::screenMapping()
{
    QFETCH(quint32, elements);
    QFETCH(int, screens);
    QFETCH(int, mapMode);
    QFETCH(int, display);
    QFETCH(QList<int>, voltScreens);
    QFETCH(QList<int>, curScreens);
    QFETCH(int, first);
    QFETCH(int, second);
    connectAs(*m_pa, QStringLiteral("Forlin"), elements, settingsText());
    WaveMainWidget view;
    view.setWorker(m_wave);
    view.cfgInit();
    // The mapping is set after cfgInit, and nothing is called on the view afterwards: it has to
    // deal the traces again by itself when the worker's settings change.
    for (int e = 0; e < 3; ++e) {
        m_wave->setVoltScreenNum(uchar(e), uchar(voltScreens.at(e)));
        m_wave->setCurScreenNum(uchar(e), uchar(curScreens.at(e)));
    }
    m_wave->setWaveItemDisplay(display);
    m_wave->setWaveMapMode(mapMode);
    m_wave->setWaveScreens(uchar(screens));
    QCOMPARE(view.shownScreenCount(), screens);
    // The view is never shown, so isVisible would be false for both screens; isVisibleTo tells
    // whether the screen would appear along with the view.
    QCOMPARE(view.screen(1)->isVisibleTo(&view), screens == 2);
    QCOMPARE(view.screen(0)->traceMask(), first);
    QCOMPARE(view.screen(1)->traceMask(), second);
}

// The digits are counted over the whole number, so 12.3456 keeps two decimals and 1000 none, only
// its point. The text ends in a space or in a space and a prefix, so that a unit can be put
// straight behind it.
void TestWaveView::siText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("text");
    QTest::newRow("12.3456") << 12.3456 << 4 << "12.35 ";
    QTest::newRow("0.0123") << 0.0123 << 4 << "12.30 m";
    QTest::newRow("1000 is not above 1000") << 1000.0 << 4 << "1000. ";
    // Above 1000 the value is divided by 1000; the resulting 1.2345 is expected as 1.234, not
    // 1.235.
    QTest::newRow("1234.5") << 1234.5 << 4 << "1.234 K";
    QTest::newRow("zero") << 0.0 << 4 << "0.000 ";
    QTest::newRow("negative") << -0.5 << 4 << "-500.0 m";
    QTest::newRow("five digits") << 230.12345 << 5 << "230.12 ";
    QTest::newRow("micro") << 0.0000042 << 4 << "4.200 u";
}

void TestWaveView::siText()
{
    QFETCH(double, value);
    QFETCH(int, digits);
    QFETCH(QString, text);
    QCOMPARE(WaveMainWidget::siText(value, digits), text);
}

// In the frame a voltage point i has the ends -(10 + i / 1000) and +(10 + i / 1000), and a current
// point starts from 20. C1 reads -10.10 at point 100 and C2 10.60 at 600, 20.70 apart. The times
// are 10 ms * 100 / 1001 = 999 us and 10 ms * 600 / 1001 = 5.994 ms.
void TestWaveView::readOut_data()
{
    QTest::addColumn<bool>("data");
    QTest::addColumn<int>("screens");
    QTest::addColumn<int>("mapMode");
    QTest::addColumn<int>("c2Wave");
    QTest::addColumn<QStringList>("lines");
    const QString d = QString::fromUtf8("\u0394");
    const QStringList dashes{"Y+: --------", "Yx: --------", d + "Y: --------",
                             "X+: --------", "Xx: --------", d + "X: --------"};
    QTest::newRow("before the first data") << false << 1 << 0 << 0 << dashes;
    // 10 ms across the screen; C1 at 100, C2 at 600.
    QTest::newRow("both on U1")
        << true << 1 << 0 << 0
        << QStringList{"Y+:  -10.10 V", "Yx:  10.60 V", d + "Y:  20.70 V",
                       "X+:  999.00 us", "Xx:  5.9940 ms", d + "X:  4.9950 ms"};
    QTest::newRow("volts and amperes: no unit on the difference")
        << true << 1 << 0 << 1
        << QStringList{"Y+:  -10.10 V", "Yx:  20.60 A", d + "Y:  30.70 ",
                       "X+:  999.00 us", "Xx:  5.9940 ms", d + "X:  4.9950 ms"};
    // U1 defined on screen 2 while one screen is shown: C1 reads nothing.
    QTest::newRow("C1 on the hidden screen")
        << true << 1 << 1 << 1
        << QStringList{"Y+: --------", "Yx:  20.60 A", d + "Y: --------",
                       "X+: --------", "Xx:  5.9940 ms", d + "X: --------"};
}

void TestWaveView::readOut()
{
    QFETCH(bool, data);
    QFETCH(int, screens);
    QFETCH(int, mapMode);
    QFETCH(int, c2Wave);
    QFETCH(QStringList, lines);
    m_wave->setWaveTimeDiv(1000);
    m_wave->setWaveCursorSwitch(true);
    m_wave->setC2Wave(c2Wave);
    m_wave->setPositionC1(100);
    m_wave->setPositionC2(600);
    // Set in every row, but it counts only in the defined mapping; the rows with automatic mapping
    // still read U1 on the one screen.
    m_wave->setVoltScreenNum(0, 2);
    m_wave->setWaveMapMode(mapMode);
    m_wave->setWaveScreens(uchar(screens));
    if (data)
        feed(waveFrame());
    WaveMainWidget view;
    view.setWorker(m_wave);
    view.cfgInit();
    view.resize(800, 600);
    // What the screens measured in their last paint.
    for (int s = 0; s < 2; ++s) {
        // Both screens are painted, also the hidden one, so the dashes for C1 do not come from a
        // missing paint. A screen without a proper size yet is brought to at least 100 x 100, so
        // the image is never empty.
        QImage image(view.screen(s)->size().expandedTo(QSize(100, 100)), QImage::Format_RGB32);
        view.screen(s)->resize(image.size());
        QPainter p(&image);
        view.screen(s)->paintScreen(p);
    }
    QCOMPARE(view.readOutText().split('\n'), lines);
    // The paint puts it into the label at the bottom right.
    view.grab();
    QCOMPARE(view.readOut()->text(), lines.join('\n'));
    // The left edge is cut to a whole pixel: 589.3 becomes 589.
    QCOMPARE(view.readOut()->x(), int(800 - 200.7 - 10));

    // With the cursors off the label must be emptied, not left with its last text.
    m_wave->setWaveCursorSwitch(false);
    view.grab();
    QCOMPARE(view.readOut()->text(), QString());
}

void TestWaveView::rightClickAsksForSettingsAndCloseIsIgnored()
{
    WaveMainWidget view;
    view.setWorker(m_wave);
    QCOMPARE(view.windowTitle(), QStringLiteral("Wave"));
    QSignalSpy spy(&view, &WaveMainWidget::showSettingsWidget);
    // Sent twice to see that each right click asks again, not just the first.
    for (int i = 0; i < 2; ++i) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10));
        QApplication::sendEvent(&view, &event);
    }
    QCOMPARE(spy.count(), 2);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // close() returns false when the widget ignores the close event, and the widget then stays
    // visible.
    QVERIFY(!view.close());
    QVERIFY(view.isVisible());
}

namespace {
using ScreenCheck::ViewArea;

// Which widgets it watches have been painted.
class ScreenPaints : public QObject
{
public:
    // Each watched widget is kept once however often it is painted, so the size tells how many
    // different ones were painted; paints counts every event.
    QSet<QObject*> screens;
    int paints = 0;
    int layoutRequests = 0;
    // The read-out's text at each of its paints, when it is watched.
    QStringList readOutTexts;

protected:
    // The filter runs before the widget handles the event, so the text noted is the one about to
    // be painted. Returning false lets the event go on, and watching changes nothing.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++layoutRequests;
        if (event->type() == QEvent::Paint) {
            screens.insert(watched);
            ++paints;
            if (auto* label = qobject_cast<QLabel*>(watched))
                readOutTexts << label->text();
        }
        return false;
    }
};
} // namespace

// The screens paint every pixel of themselves. A style sheet above them (the
// window's reaches every widget) polishes them too, yet what lies under them
// (the view area's picture, the window's background) must not be painted
// again with every repaint; a new frame still repaints the screens.
void TestWaveView::areaUnderTheScreensLeftUnpainted()
{
    m_wave->setWaveScreens(2);
    ViewArea area;
    area.setStyleSheet(QStringLiteral("QWidget:hover{border:1px solid red;}"));
    WaveMainWidget* view = showIn(area);
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QCOMPARE(view->shownScreenCount(), 2);
    // Whatever was painted while the window came up is dropped. repaint() paints before it
    // returns, so the region can be read right after it.
    area.painted = QRegion();
    area.repaint();
    // If the area had not painted at all, the checks below would pass without proving anything.
    QVERIFY(!area.painted.isEmpty());
    for (int i = 0; i < 2; ++i) {
        WaveMainWidgetPlotter* screen = view->screen(i);
        QVERIFY(screen->isVisible());
        // The painted region is compared in the area's coordinates, so the screen's corner is
        // mapped there first.
        const QRect under(screen->mapTo(&area, QPoint(0, 0)), screen->size());
        QVERIFY2(!area.painted.intersects(under), qPrintable(QStringLiteral("screen %1").arg(i)));
    }

    // Nothing else repaints here: a new frame must repaint both screens.
    ScreenPaints paints;
    for (int i = 0; i < 2; ++i)
        view->screen(i)->installEventFilter(&paints);
    feed(waveFrame());
    QTRY_VERIFY(paints.screens.contains(view->screen(0)) && paints.screens.contains(view->screen(1)));
}

// A frame repaints the screens and the read-out over the lower one, and
// nothing around them: neither the view's margins nor what lies behind the
// view, and the window is not laid out again. The read-out's first paint
// after the frame already shows what the cursors read on it, and so does
// the read-out left on the screen, also when the text before the frame was
// that of the frame before.
void TestWaveView::frameRepaintsTheScreensAlone_data()
{
    QTest::addColumn<int>("screens");
    QTest::newRow("one screen") << 1;
    QTest::newRow("two screens") << 2;
}

void TestWaveView::frameRepaintsTheScreensAlone()
{
    QFETCH(int, screens);
    // Settings and the first frame are in place before the view is shown, so what happens during
    // the counting comes from the frames fed there.
    m_wave->setWaveScreens(uchar(screens));
    m_wave->setWaveTimeDiv(1000);
    m_wave->setWaveCursorSwitch(true);
    m_wave->setC1Wave(0); // U1 on the upper screen
    m_wave->setC2Wave(1); // I1 on the lower one (of two)
    m_wave->setPositionC1(100);
    m_wave->setPositionC2(600);
    feed(waveFrame());
    ViewArea area;
    WaveMainWidget* view = showIn(area);
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QCOMPARE(view->shownScreenCount(), screens);
    // Waits until the label has caught up with the cursors, so the text kept as the one before is
    // that of the first frame.
    QTRY_COMPARE(view->readOut()->text(), view->readOutText());
    const QString before = view->readOut()->text();
    QVERIFY(view->readOut()->text().contains(QStringLiteral("Yx:  20.60 A")));

    WaveMainWidgetPlotter* lower = view->screen(screens - 1);
    QVERIFY(lower->geometry().contains(view->readOut()->geometry()));
    ScreenPaints painted;
    ScreenPaints readOut;
    ScreenPaints aroundTheScreens;
    for (int i = 0; i < screens; ++i)
        view->screen(i)->installEventFilter(&painted);
    view->readOut()->installEventFilter(&readOut);
    view->installEventFilter(&aroundTheScreens);
    area.installEventFilter(&aroundTheScreens);
    // Layout requests still queued from showing the window are delivered now. Otherwise they would
    // arrive in the loop and be counted against the first frame.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    aroundTheScreens.paints = 0;
    aroundTheScreens.layoutRequests = 0;
    area.painted = QRegion();
    // Two frames with new values, one after the other.
    for (const float scale : {2.0f, 3.0f}) {
        // Cleared for each frame, so that paints of the frame before cannot satisfy the wait
        // below.
        painted.screens.clear();
        readOut.readOutTexts.clear();
        feed(waveFrame(1001, 1001, scale));
        QTRY_VERIFY(painted.screens.size() == screens && !readOut.readOutTexts.isEmpty());
        // The frame's values are multiplied by the scale: 20.60 A at point 600 becomes 41.20 A,
        // then 61.80 A.
        const QString expected = scale == 2.0f ? QStringLiteral("Yx:  41.20 A") : QStringLiteral("Yx:  61.80 A");
        // The first paint counts, not the last: a label refreshed only after its paint would show
        // the old values here and be right a moment later.
        QVERIFY2(readOut.readOutTexts.first().contains(expected), qPrintable(readOut.readOutTexts.first()));
        QCOMPARE(readOut.readOutTexts.first(), view->readOutText());
        QCOMPARE(aroundTheScreens.paints, 0);
        QVERIFY2(area.painted.isEmpty(), "the view area was painted");
        // Nor is the window laid out again for the read-out's new text.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(aroundTheScreens.layoutRequests, 0);
    }
    // Makes sure the label on the screen really moved on from the first frame's text.
    QVERIFY(before != view->readOut()->text());
}

TESMOND_TEST_MAIN(TestWaveView)
#include "tst_waveview.moc"
