#include "support/testenv.h"

#include "controls/thinstrokes.h"

#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QVector>
#include <QWidget>

#include <cmath>
#include <random>

// Thin strokes filled as rectangles must leave every pixel as the painter's
// own drawLines and drawPolyline do: for strokes of every length (down to
// none) and direction, at every sub-pixel place, reaching past the image or
// the repainted region, for the pens and painters the rectangles serve and
// for those they must leave to the painter (thinner or wider pens,
// see-through ones, other transformations).
class TestThinStrokes : public QObject
{
    Q_OBJECT

private slots:
    void linesSameAsDrawLines_data();
    void linesSameAsDrawLines();
    void polylineSameAsDrawPolyline_data();
    void polylineSameAsDrawPolyline();
    void widgetPaintSameAsPainter_data();
    void widgetPaintSameAsPainter();
};

namespace {

const QSize kImage(800, 300);

// Line pairs of a kind (see linesSameAsDrawLines), the same for a seed.
QVector<QPointF> lines(const QString& kind, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    auto real = [&](double from, double to) { return std::uniform_real_distribution<double>(from, to)(rng); };
    QVector<QPointF> s;
    auto add = [&](double x, double y1, double y2) { s << QPointF(x, y1) << QPointF(x, y2); };
    auto addLevel = [&](double y, double x1, double x2) { s << QPointF(x1, y) << QPointF(x2, y); };
    if (kind == QLatin1String("screen")) {
        // As a wave screen draws a trace: a stroke per point across the
        // drawing area, around the centre line (the painter shifts to it).
        double y = 0;
        for (int i = 0; i < 1001; ++i) {
            const double next = y + real(-6, 6);
            add(780.0 * i / 1001, qMin(y, next) - real(0, 3), qMax(y, next) + real(0, 3));
            y = qBound(-140.0, next, 140.0);
        }
    } else if (kind == QLatin1String("short")) {
        // Lengths of none to a few 64ths of a pixel, ends on and next to
        // the 64ths and the pixel borders, either end first, upright and
        // level.
        for (int i = 0; i < 800; ++i) {
            const double x = real(0, 760);
            const double y = std::floor(real(-140, 140) * 64) / 64 + (i % 4 == 0 ? 0 : real(0, 1.0 / 64));
            const double lengths[] = {0, 1e-13, 0.5 / 64, 1.0 / 64, 1.5 / 64, 2.0 / 64, 0.5, 1, 1 - 1e-9};
            const double length = lengths[i % 9];
            const bool level = (i / 9) % 2;
            if (level)
                addLevel(x, y + ((i / 2) % 2 ? length : 0), y + ((i / 2) % 2 ? 0 : length));
            else if (i % 2)
                add(x, y + length, y);
            else
                add(x, y, y + length);
        }
        add(10, 0, 1);
        add(10.999999, -1, 0);
        add(11, 2, 2);
        addLevel(5, 100, 101);
        addLevel(5.999999, 200, 199);
    } else if (kind == QLatin1String("near upright")) {
        // Ends a little apart across the stroke: less than a 64th, exactly
        // one, and across a 64th's border, both ways; and near-level ones.
        for (int i = 0; i < 400; ++i) {
            const double x = std::floor(real(0, 760) * 64) / 64 + (i % 3 == 0 ? 0 : real(0, 1.0 / 64));
            const double y = real(-140, 130);
            const double across[] = {1e-12, 1e-9, 0.25 / 64, 0.99 / 64, 1.0 / 64, 2.0 / 64, 0.5};
            const double d = across[i % 7] * (i % 2 ? 1 : -1);
            const double length = real(0, 8);
            if ((i / 7) % 2)
                s << QPointF(x, y) << QPointF(x + d, y + length);
            else
                s << QPointF(y + 150, x / 3) << QPointF(y + 150 + length, x / 3 + d);
        }
    } else if (kind == QLatin1String("edges")) {
        // At, across and beyond the borders of the image (the painter is
        // shifted by (20, 150)), far off as the wave screen clamps them,
        // and slanted ones.
        for (double x : {-20.0, -20.5, -20.0 - 1e-9, -19.99, 0.0, 779.0, 779.99, 780.0, 780.0 - 1e-9}) {
            add(x, -150, -140);
            add(x, -151, -149);
            add(x, -150.001, -150);
            add(x, 140, 149.99);
            add(x, 149, 150);
            add(x, 149.999, 151);
            add(x, -1.0e5, 1.0e5);
            add(x, 10, 20);
            addLevel(x / 4 - 150, -25, 10);
            addLevel(x / 4 - 150, 770, 781);
        }
        for (int i = 0; i < 50; ++i) {
            add(real(-30, 790), real(-160, 160), real(-160, 160));
            add(real(-30, 790), -1.0e5, real(-160, 160));
            add(real(-30, 790), 1.0e5, 1.0e5);
            addLevel(real(-160, 160), real(-30, 790), real(-30, 790));
        }
        s << QPointF(100, 10) << QPointF(101, 40) << QPointF(200, 5) << QPointF(230, 6) << QPointF(300, 0)
          << QPointF(300.01, 0.5);
    }
    return s;
}

// Sets the painter up as named, with the shift of a wave screen's trace
// coordinates unless the setup shifts otherwise.
void setUp(QPainter& p, const QString& setup, const QColor& color, QPointF shift = QPointF(20, 150))
{
    QPen pen(color);
    if (setup == QLatin1String("fractional shift"))
        shift += QPointF(0.37, 0.61);
    else if (setup == QLatin1String("cosmetic pen"))
        pen.setWidth(0);
    else if (setup == QLatin1String("cosmetic one-pixel pen"))
        pen.setCosmetic(true);
    else if (setup == QLatin1String("round ends, miter joins"))
        pen = QPen(QBrush(color), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    else if (setup == QLatin1String("antialiased"))
        p.setRenderHint(QPainter::Antialiasing);
    else if (setup == QLatin1String("legacy rounding"))
        p.setRenderHint(QPainter::Qt4CompatiblePainting);
    else if (setup == QLatin1String("dotted pen"))
        pen.setStyle(Qt::DotLine);
    else if (setup == QLatin1String("flat ends"))
        pen.setCapStyle(Qt::FlatCap);
    else if (setup == QLatin1String("translucent pen"))
        pen.setColor(QColor(color.red(), color.green(), color.blue(), 128));
    else if (setup == QLatin1String("half-pixel pen"))
        pen.setWidthF(0.5);
    else if (setup == QLatin1String("pen of 0.99 pixel"))
        pen.setWidthF(0.99);
    else if (setup == QLatin1String("cosmetic half-pixel pen"))
        pen = QPen(QBrush(color), 0.5, Qt::SolidLine, Qt::SquareCap), pen.setCosmetic(true);
    else if (setup == QLatin1String("wide pen"))
        pen.setWidth(2);
    else if (setup == QLatin1String("half opacity"))
        p.setOpacity(0.5);
    else if (setup == QLatin1String("xor"))
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    else if (setup == QLatin1String("clipped"))
        p.setClipRect(QRect(100, 50, 300, 100));
    else if (setup == QLatin1String("clipped to two rectangles"))
        p.setClipRegion(QRegion(100, 50, 300, 100) + QRegion(450, 120, 200, 150));
    else if (setup == QLatin1String("window moved"))
        p.setWindow(QRect(-3, -2, p.device()->width(), p.device()->height()));
    p.setPen(pen);
    p.translate(shift);
    if (setup == QLatin1String("scaled"))
        p.scale(1.5, 0.75);
}

// The first pixel in which two images differ, as text; empty when none.
QString firstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.format() != b.format())
        return QStringLiteral("not the same size or format");
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
        }
    }
    return QString();
}

// A stepped curve as a trend screen draws one: level runs of random
// lengths (zero among them) at random heights, from `left`; to the right
// edge of an image 300 wide if asked.
QVector<QPoint> steps(quint32 seed, int left, int low, int high, bool toTheEdge)
{
    QRandomGenerator random(seed);
    QVector<QPoint> points;
    int x = left;
    const int n = random.bounded(1, 60);
    for (int i = 0; i < n; ++i) {
        const int y = random.bounded(low, high);
        const int width = random.bounded(0, 12);
        points << QPoint(x, y) << QPoint(x + width, y);
        x += width;
    }
    if (toTheEdge)
        points << QPoint(qMax(x, 300 + int(seed % 3)), points.last().y());
    return points;
}

// A widget that paints lines and a stepped curve either way over a
// pattern.
class StrokesWidget : public QWidget
{
public:
    StrokesWidget(const QVector<QPointF>& pairs, const QVector<QPoint>& curve, bool filled, QWidget* parent = nullptr)
        : QWidget(parent), m_pairs(pairs), m_curve(curve), m_filled(filled)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    int filledLines = 0;
    int filledCurves = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(10, 20, 30));
        setUp(p, QStringLiteral("screen"), QColor(QStringLiteral("#6AB82D")));
        if (m_filled)
            filledLines += ThinStrokes::drawLines(p, m_pairs.constData(), m_pairs.size() / 2);
        else
            p.drawLines(m_pairs.constData(), m_pairs.size() / 2);
        p.resetTransform();
        p.setPen(QColor(QStringLiteral("#E71F19")));
        if (m_filled)
            filledCurves += ThinStrokes::drawPolyline(p, m_curve.constData(), m_curve.size());
        else
            p.drawPolyline(m_curve.constData(), m_curve.size());
    }

private:
    QVector<QPointF> m_pairs;
    QVector<QPoint> m_curve;
    bool m_filled;
};

} // namespace

void TestThinStrokes::linesSameAsDrawLines_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("filled"); // whether a screen's strokes are filled as rectangles
    const int rgb = QImage::Format_RGB32;
    const int argb = QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("screen's shift, RGB32") << "screen" << rgb << true;
    QTest::newRow("screen's shift, ARGB32 premultiplied") << "screen" << argb << true;
    QTest::newRow("screen's shift, ARGB32") << "screen" << int(QImage::Format_ARGB32) << true;
    QTest::newRow("screen's shift, RGB16") << "screen" << int(QImage::Format_RGB16) << true;
    QTest::newRow("fractional shift") << "fractional shift" << rgb << true;
    QTest::newRow("cosmetic pen") << "cosmetic pen" << rgb << true;
    QTest::newRow("cosmetic one-pixel pen") << "cosmetic one-pixel pen" << rgb << true;
    QTest::newRow("round ends, miter joins") << "round ends, miter joins" << rgb << true;
    QTest::newRow("clipped") << "clipped" << rgb << true;
    QTest::newRow("clipped to two rectangles") << "clipped to two rectangles" << argb << true;
    // The painter's lines for every painter the rectangles do not serve.
    QTest::newRow("half-pixel pen") << "half-pixel pen" << rgb << false;
    QTest::newRow("pen of 0.99 pixel") << "pen of 0.99 pixel" << rgb << false;
    QTest::newRow("cosmetic half-pixel pen") << "cosmetic half-pixel pen" << argb << false;
    QTest::newRow("antialiased") << "antialiased" << rgb << false;
    QTest::newRow("legacy rounding") << "legacy rounding" << rgb << false;
    QTest::newRow("dotted pen") << "dotted pen" << rgb << false;
    QTest::newRow("flat ends") << "flat ends" << rgb << false;
    QTest::newRow("translucent pen") << "translucent pen" << argb << false;
    QTest::newRow("wide pen") << "wide pen" << rgb << false;
    QTest::newRow("half opacity") << "half opacity" << rgb << false;
    QTest::newRow("xor") << "xor" << rgb << false;
    QTest::newRow("scaled") << "scaled" << rgb << false;
    QTest::newRow("window moved") << "window moved" << rgb << false;
}

void TestThinStrokes::linesSameAsDrawLines()
{
    QFETCH(QString, setup);
    QFETCH(int, format);
    QFETCH(bool, filled);
    const QStringList kinds = {QStringLiteral("screen"), QStringLiteral("short"), QStringLiteral("near upright"),
                               QStringLiteral("edges")};
    for (const QString& kind : kinds) {
        for (unsigned seed : {1u, 2u, 3u}) {
            const QVector<QPointF> pairs = lines(kind, seed);
            QImage expected(kImage, QImage::Format(format));
            expected.fill(QColor(10, 20, 30));
            QImage actual = expected.copy();
            const QColor color(QStringLiteral("#EFEA3A"));
            {
                QPainter p(&expected);
                setUp(p, setup, color);
                p.drawLines(pairs.constData(), pairs.size() / 2);
            }
            int set = 0;
            {
                QPainter p(&actual);
                setUp(p, setup, color);
                set = ThinStrokes::drawLines(p, pairs.constData(), pairs.size() / 2);
                // The painter is left as it was.
                QCOMPARE(p.pen().color().rgba(), (setup == QLatin1String("translucent pen")
                                                      ? QColor(color.red(), color.green(), color.blue(), 128)
                                                      : color)
                                                     .rgba());
                QCOMPARE(p.brush().style(), Qt::NoBrush);
                QCOMPARE(p.worldTransform().dx(), setup == QLatin1String("fractional shift") ? 20.37 : 20.0);
            }
            const QString where = kind + QStringLiteral(" seed %1: ").arg(seed);
            QVERIFY2(actual == expected, qPrintable(where + firstDifference(actual, expected)));
            if (kind == QLatin1String("screen"))
                QCOMPARE(set > 0, filled);
        }
    }
}

void TestThinStrokes::polylineSameAsDrawPolyline_data()
{
    QTest::addColumn<QVector<QPoint>>("points");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("filled"); // with a plain painter; -1: either
    const QColor red(255, 0, 0);
    // Filled when every point but the last lies on the 300 pixels wide
    // image and the first and last segments have a length.
    const auto filledOnes = [](const QVector<QPoint>& points) {
        for (int i = 0; i + 1 < points.size(); ++i) {
            if (points[i].x() >= 300)
                return 0;
        }
        return int(points[0] != points[1] && points[points.size() - 2] != points[points.size() - 1]);
    };
    for (quint32 seed = 1; seed <= 40; ++seed) {
        const QVector<QPoint> inside = steps(seed, 5, 4, 196, false);
        const QVector<QPoint> toTheEdge = steps(seed, 5, 4, 196, true);
        QTest::addRow("inside, seed %u", seed) << inside << red << filledOnes(inside);
        QTest::addRow("to the right edge, seed %u", seed) << toTheEdge << red << filledOnes(toTheEdge);
        QTest::addRow("out at the top and bottom, seed %u", seed) << steps(seed, 5, -30, 230, seed % 2) << red << -1;
        QTest::addRow("from left of the screen, seed %u", seed) << steps(seed, -40, 4, 196, true) << red << 0;
    }
    QTest::newRow("one level segment") << QVector<QPoint>{{10, 10}, {15, 10}} << red << 1;
    QTest::newRow("one upright segment, upwards") << QVector<QPoint>{{10, 30}, {10, 12}} << red << 1;
    QTest::newRow("one point") << QVector<QPoint>{{10, 10}} << red << 0;
    QTest::newRow("zero-length first segment, then up")
        << QVector<QPoint>{{10, 10}, {10, 10}, {10, 6}, {12, 6}} << red << 0;
    QTest::newRow("zero-length last segment after a drop")
        << QVector<QPoint>{{10, 10}, {12, 10}, {12, 14}, {12, 14}} << red << 0;
    QTest::newRow("zero-length segments between") << QVector<QPoint>{{10, 10}, {12, 10}, {12, 10}, {12, 10}, {12, 4}, {14, 4}, {14, 4}, {20, 4}} << red << 1;
    QTest::newRow("upright leaving at the top") << QVector<QPoint>{{15, 41}, {20, 41}, {20, -12}} << red << 0;
    QTest::newRow("slanted segment") << QVector<QPoint>{{10, 10}, {20, 10}, {25, 30}, {40, 30}} << red << 0;
    QTest::newRow("see-through colour")
        << QVector<QPoint>{{10, 10}, {20, 10}, {20, 30}, {40, 30}} << QColor(0, 255, 0, 128) << 0;
}

void TestThinStrokes::polylineSameAsDrawPolyline()
{
    QFETCH(QVector<QPoint>, points);
    QFETCH(QColor, color);
    QFETCH(int, filled);
    const QSize size(300, 200);
    // The painters a trend screen has and some it has not: shifted by whole
    // pixels (the curve then ends inside), by a fraction, thinner pens.
    const QStringList setups = {QStringLiteral("plain"), QStringLiteral("whole-pixel shift"),
                                QStringLiteral("fractional shift"), QStringLiteral("half-pixel pen"),
                                QStringLiteral("cosmetic pen"), QStringLiteral("round ends, miter joins")};
    for (const QString& setup : setups) {
        QImage stroked(size, QImage::Format_ARGB32_Premultiplied);
        stroked.fill(QColor(30, 30, 30));
        QImage drawn = stroked;
        const QPointF shift = setup == QLatin1String("whole-pixel shift") ? QPointF(-7, 3)
                              : setup == QLatin1String("fractional shift") ? QPointF(-0.37, 0.61)
                                                                            : QPointF();
        {
            QPainter painter(&stroked);
            setUp(painter, setup, color, shift);
            if (setup == QLatin1String("plain"))
                painter.setPen(QPen(QBrush(color), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.drawPolyline(points.constData(), points.size());
        }
        bool set = false;
        {
            QPainter painter(&drawn);
            setUp(painter, setup, color, shift);
            if (setup == QLatin1String("plain"))
                painter.setPen(QPen(QBrush(color), 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            set = ThinStrokes::drawPolyline(painter, points.constData(), points.size());
        }
        QVERIFY2(drawn == stroked, qPrintable(setup + QStringLiteral(": ") + firstDifference(drawn, stroked)));
        if (setup == QLatin1String("plain") && filled >= 0)
            QCOMPARE(int(set), filled);
        else if (setup == QLatin1String("fractional shift") || setup == QLatin1String("half-pixel pen"))
            QVERIFY(!set);
    }
}

void TestThinStrokes::widgetPaintSameAsPainter_data()
{
    QTest::addColumn<QRegion>("region"); // of a render; empty: the shown window
    QTest::newRow("shown window") << QRegion();
    QTest::newRow("render of a rectangle") << QRegion(100, 40, 400, 200);
    QTest::newRow("render of two rectangles") << (QRegion(100, 40, 100, 100) + QRegion(300, 140, 200, 100));
    QTest::newRow("render through the curve's corners") << (QRegion(0, 0, 37, 300) + QRegion(61, 17, 100, 33));
}

// Painting a widget, the painter draws into the window's image at the
// widget's place, or into a render's image, within the region repainted.
void TestThinStrokes::widgetPaintSameAsPainter()
{
    QFETCH(QRegion, region);
    const QVector<QPointF> pairs = lines(QStringLiteral("screen")) + lines(QStringLiteral("short")) +
                                   lines(QStringLiteral("edges"));
    QVector<QPoint> curve = steps(7, 5, 4, 296, false);
    curve.prepend(QPoint(0, curve.first().y()));
    curve << QPoint(kImage.width(), curve.last().y());
    QWidget window;
    window.resize(kImage.width() + 20, 2 * kImage.height() + 30);
    auto* painted = new StrokesWidget(pairs, curve, false, &window);
    auto* filled = new StrokesWidget(pairs, curve, true, &window);
    painted->setGeometry(QRect(QPoint(7, 5), kImage));
    filled->setGeometry(QRect(QPoint(13, kImage.height() + 17), kImage));
    if (region.isEmpty()) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(filled->filledLines > 0 && filled->filledCurves > 0);
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = shown.copy(painted->geometry());
        const QImage actual = shown.copy(filled->geometry());
        QVERIFY2(actual == expected, qPrintable(firstDifference(actual, expected)));
        return;
    }
    QImage expected(kImage, QImage::Format_RGB32);
    expected.fill(Qt::black);
    QImage actual = expected.copy();
    // The widgets' pixels at their own places in the images.
    painted->render(&expected, region.boundingRect().topLeft(), region);
    filled->render(&actual, region.boundingRect().topLeft(), region);
    QVERIFY2(actual == expected, qPrintable(firstDifference(actual, expected)));
    QVERIFY(filled->filledLines > 0);
    QCOMPARE(filled->filledCurves, 1);
}

TESMOND_TEST_MAIN(TestThinStrokes)
#include "tst_thinstrokes.moc"
