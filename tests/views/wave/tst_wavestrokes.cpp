#include "support/testenv.h"

#include "views/wave/wavestrokes.h"

#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QVector>
#include <QWidget>

#include <random>

// The wave screens' strokes set directly into the image must leave every
// pixel as the painter's own line drawing does: for strokes of every length
// (down to none), at every sub-pixel place, reaching past the image or the
// repainted region, and for painters the direct way does not serve.
class TestWaveStrokes : public QObject
{
    Q_OBJECT

private slots:
    void sameAsDrawLines_data();
    void sameAsDrawLines();
    void widgetPaintSameAsDrawLines_data();
    void widgetPaintSameAsDrawLines();
};

namespace {

const QSize kImage(800, 300);

// Stroke pairs of a kind (see sameAsDrawLines_data), the same for a seed.
QVector<QPointF> strokes(const QString& kind, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    auto real = [&](double from, double to) { return std::uniform_real_distribution<double>(from, to)(rng); };
    QVector<QPointF> s;
    auto add = [&](double x, double y1, double y2) { s << QPointF(x, y1) << QPointF(x, y2); };
    if (kind == QLatin1String("screen")) {
        // As a screen draws a trace: a stroke per point across the drawing
        // area, around the centre line (the painter shifts to it).
        double y = 0;
        for (int i = 0; i < 1001; ++i) {
            const double next = y + real(-6, 6);
            add(780.0 * i / 1001, qMin(y, next) - real(0, 3), qMax(y, next) + real(0, 3));
            y = qBound(-140.0, next, 140.0);
        }
    } else if (kind == QLatin1String("short")) {
        // Lengths of none to a few 64ths of a pixel, ends on and next to
        // the 64ths and the pixel borders, either end first.
        for (int i = 0; i < 400; ++i) {
            const double x = real(0, 780);
            const double y = std::floor(real(-140, 140) * 64) / 64 + (i % 4 == 0 ? 0 : real(0, 1.0 / 64));
            const double lengths[] = {0, 1e-13, 0.5 / 64, 1.0 / 64, 1.5 / 64, 2.0 / 64, 0.5, 1, 1 - 1e-9};
            const double length = lengths[i % 9];
            if (i % 2)
                add(x, y + length, y);
            else
                add(x, y, y + length);
        }
        add(10, 0, 1);
        add(10.999999, -1, 0);
        add(11, 2, 2);
    } else if (kind == QLatin1String("edges")) {
        // At, across and beyond the borders of the image (the painter is
        // shifted by (20, 150)), far off as the screen clamps them, and
        // slanted ones.
        for (double x : {-20.0, -20.5, -20.0 - 1e-9, -19.99, 0.0, 779.0, 779.99, 780.0, 780.0 - 1e-9}) {
            add(x, -150, -140);
            add(x, -151, -149);
            add(x, -150.001, -150);
            add(x, 140, 149.99);
            add(x, 149, 150);
            add(x, 149.999, 151);
            add(x, -1.0e5, 1.0e5);
            add(x, 10, 20);
        }
        for (int i = 0; i < 50; ++i) {
            add(real(-30, 790), real(-160, 160), real(-160, 160));
            add(real(-30, 790), -1.0e5, real(-160, 160));
            add(real(-30, 790), 1.0e5, 1.0e5);
        }
        s << QPointF(100, 10) << QPointF(101, 40) << QPointF(200, 5) << QPointF(230, 6) << QPointF(300, 0)
          << QPointF(300.01, 0.5);
    }
    return s;
}

// Sets the painter up as named; the shift of the screen's trace coordinates
// unless the setup shifts otherwise.
void setUp(QPainter& p, const QString& setup, const QColor& color)
{
    QPen pen(color);
    QPointF shift(20, 150);
    if (setup == QLatin1String("fractional shift"))
        shift = QPointF(20.37, 150.61);
    else if (setup == QLatin1String("cosmetic pen"))
        pen.setWidth(0);
    else if (setup == QLatin1String("antialiased"))
        p.setRenderHint(QPainter::Antialiasing);
    else if (setup == QLatin1String("dotted pen"))
        pen.setStyle(Qt::DotLine);
    else if (setup == QLatin1String("flat ends"))
        pen.setCapStyle(Qt::FlatCap);
    else if (setup == QLatin1String("translucent pen"))
        pen.setColor(QColor(color.red(), color.green(), color.blue(), 128));
    else if (setup == QLatin1String("wide pen"))
        pen.setWidth(2);
    else if (setup == QLatin1String("half opacity"))
        p.setOpacity(0.5);
    else if (setup == QLatin1String("xor"))
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    else if (setup == QLatin1String("clipped"))
        p.setClipRect(QRect(100, 50, 300, 100));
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

// A widget that paints a set of strokes either way over a pattern.
class StrokesWidget : public QWidget
{
public:
    StrokesWidget(const QVector<QPointF>& pairs, bool direct, QWidget* parent = nullptr)
        : QWidget(parent), m_pairs(pairs), m_direct(direct)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    int directStrokes = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(10, 20, 30));
        setUp(p, QStringLiteral("screen"), QColor(QStringLiteral("#6AB82D")));
        if (m_direct)
            directStrokes += WaveStrokes::drawVertical(p, m_pairs.constData(), m_pairs.size() / 2);
        else
            p.drawLines(m_pairs.constData(), m_pairs.size() / 2);
    }

private:
    QVector<QPointF> m_pairs;
    bool m_direct;
};

} // namespace

void TestWaveStrokes::sameAsDrawLines_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("direct"); // whether strokes of a screen are set directly
    const int rgb = QImage::Format_RGB32;
    const int argb = QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("screen's shift, RGB32") << "screen" << rgb << true;
    QTest::newRow("screen's shift, ARGB32 premultiplied") << "screen" << argb << true;
    QTest::newRow("screen's shift, ARGB32") << "screen" << int(QImage::Format_ARGB32) << true;
    QTest::newRow("fractional shift") << "fractional shift" << rgb << true;
    QTest::newRow("cosmetic pen") << "cosmetic pen" << rgb << true;
    // The painter's lines for every painter the direct way does not serve.
    QTest::newRow("16-bit image") << "screen" << int(QImage::Format_RGB16) << false;
    QTest::newRow("antialiased") << "antialiased" << rgb << false;
    QTest::newRow("dotted pen") << "dotted pen" << rgb << false;
    QTest::newRow("flat ends") << "flat ends" << rgb << false;
    QTest::newRow("translucent pen") << "translucent pen" << argb << false;
    QTest::newRow("wide pen") << "wide pen" << rgb << false;
    QTest::newRow("half opacity") << "half opacity" << rgb << false;
    QTest::newRow("xor") << "xor" << rgb << false;
    QTest::newRow("clipped") << "clipped" << rgb << false;
    QTest::newRow("scaled") << "scaled" << rgb << false;
}

void TestWaveStrokes::sameAsDrawLines()
{
    QFETCH(QString, setup);
    QFETCH(int, format);
    QFETCH(bool, direct);
    for (const QString& kind : {QStringLiteral("screen"), QStringLiteral("short"), QStringLiteral("edges")}) {
        for (unsigned seed : {1u, 2u, 3u}) {
            const QVector<QPointF> pairs = strokes(kind, seed);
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
                set = WaveStrokes::drawVertical(p, pairs.constData(), pairs.size() / 2);
            }
            const QString where = kind + QStringLiteral(" seed %1: ").arg(seed);
            QVERIFY2(actual == expected, qPrintable(where + firstDifference(actual, expected)));
            if (kind == QLatin1String("screen"))
                QCOMPARE(set > 0, direct);
        }
    }
}

void TestWaveStrokes::widgetPaintSameAsDrawLines_data()
{
    QTest::addColumn<QRegion>("region"); // of a render; empty: the shown window
    QTest::addColumn<bool>("direct");
    QTest::newRow("shown window") << QRegion() << true;
    QTest::newRow("render of a rectangle") << QRegion(100, 40, 400, 200) << true;
    QTest::newRow("render of two rectangles") << (QRegion(100, 40, 100, 100) + QRegion(300, 140, 200, 100))
                                              << false;
}

// Painting a widget, the painter draws into the window's image at the
// widget's place, or into a render's image, within the region repainted.
void TestWaveStrokes::widgetPaintSameAsDrawLines()
{
    QFETCH(QRegion, region);
    QFETCH(bool, direct);
    const QVector<QPointF> pairs = strokes(QStringLiteral("screen")) + strokes(QStringLiteral("edges"));
    QWidget window;
    window.resize(kImage.width() + 20, 2 * kImage.height() + 30);
    auto* lines = new StrokesWidget(pairs, false, &window);
    auto* set = new StrokesWidget(pairs, true, &window);
    lines->setGeometry(QRect(QPoint(7, 5), kImage));
    set->setGeometry(QRect(QPoint(13, kImage.height() + 17), kImage));
    if (region.isEmpty()) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(set->directStrokes > 0);
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = shown.copy(lines->geometry());
        const QImage actual = shown.copy(set->geometry());
        QVERIFY2(actual == expected, qPrintable(firstDifference(actual, expected)));
        return;
    }
    QImage expected(kImage, QImage::Format_RGB32);
    expected.fill(Qt::black);
    QImage actual = expected.copy();
    lines->render(&expected, QPoint(), region);
    set->render(&actual, QPoint(), region);
    QVERIFY2(actual == expected, qPrintable(firstDifference(actual, expected)));
    QCOMPARE(set->directStrokes > 0, direct);
}

TESMOND_TEST_MAIN(TestWaveStrokes)
#include "tst_wavestrokes.moc"
