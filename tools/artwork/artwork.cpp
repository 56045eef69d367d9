// Draws every picture of the resource bundle in one dark style: deep
// blue-grey surfaces, a cyan accent for hover and an orange accent for the
// active or pressed state, light grey line glyphs. Run at build time:
//   tesmond-artwork <output folder>
// Each picture is written under its resource path below the output folder.

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Paints pictures with QPainter and writes them to disk as PNG or ICO files. main stores the
// output folder in g_out, then calls drawAll, which runs through the picture families. A family
// function makes a transparent canvas, opens a painter on it, paints surfaces and glyphs, ends the
// painter and passes the image to save. Glyphs share one signature, a painter, a square and a
// colour, so one shape can serve several states and sizes. g_out must be set before the first
// save, and text drawing needs the application object that main creates first.
QString g_out;
// Counts successful writes rather than distinct paths: save raises it once the writer has
// succeeded, and main prints the total at the end.
int g_count = 0;

namespace Pal {
// These colours are built from their hex strings during static initialisation, before main creates
// the application object. That is allowed because QColor is a plain value type that needs no
// running application.
const QColor bg0("#101418");
const QColor bg1("#161b21");
const QColor bg2("#1e252d");
const QColor bg3("#28313b");
const QColor rim("#3a4754");
const QColor glyph("#c9d3dd");
const QColor glyphDim("#58616b");
const QColor cyan("#2fb3d6");
const QColor orange("#f38653");
const QColor red("#e0413a");
const QColor green("#3ccf6e");
const QColor light("#b9d4df");
} // namespace Pal

// Chooses a look, not a file name: drawAll sometimes stores the Hover look in a file whose name
// says normal. glyphColor and tile treat the four values separately. titleButton tests for Normal
// and Pressed, so Disabled would come out there with the Hover colours.
enum State
{
    Normal,
    Hover,
    Pressed,
    Disabled
};

// Returns an image of w by h pixels with an alpha channel, so whatever a picture leaves unpainted
// stays see-through.
QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. Without this fill, the corners outside a rounded shape
    // would hold leftover memory contents, and antialiased edges would blend with them.
    img.fill(Qt::transparent);
    return img;
}

// Writes one finished picture to the output folder, replacing a file of the same name. A failed
// write ends the program, so callers have no result to check. Painting on img should be complete
// by the time of the call, since the pixels are written as they stand.
void save(const QString& rel, const QImage& img)
{
    const QString path = g_out + QLatin1Char('/') + rel;
    // The writer does not create folders, so the parent folders of the picture are made here.
    // Folders that already exist count as success. If they cannot be made, the write below fails
    // and reports it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The format is named outright and does not rest on the writer's guess from the file name. The
    // suffix test is case sensitive, so a path ending in ".ICO" would be written as PNG data.
    QImageWriter writer(path, rel.endsWith(QLatin1String(".ico")) ? "ico" : "png");
    if (!writer.write(img)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
        // Stops at the first failure with a non-zero status, so a build step that runs the tool
        // fails too. Pictures written earlier stay on disk.
        std::exit(1);
    }
    ++g_count;
}

// Opens p on img with smooth edges. The hints must follow p.begin, because starting to paint
// resets the painter to its defaults. This is also why a painter used for a second image has to
// come through here again. The image must stay alive until the painter ends.
void begin(QPainter& p, QImage& img)
{
    p.begin(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// Gives the glyph colour that goes with the surface tile paints for the same state. Normal is
// handled by the default branch. A state added to the enum would also land there until it gets its
// own case.
QColor glyphColor(State s)
{
    switch (s) {
    case Hover:
        return Qt::white;
    case Pressed:
        return Pal::orange;
    case Disabled:
        return Pal::glyphDim;
    default:
        return Pal::glyph;
    }
}

// Rounded tile behind a tool button's glyph.
void tile(QPainter& p, const QRectF& r, State s, qreal radius)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    // Preset to the resting rim, which is why the Normal case below sets only the gradient. The
    // other three cases replace it.
    QColor rim = Pal::rim;
    switch (s) {
    case Normal:
        g.setColorAt(0, Pal::bg3);
        g.setColorAt(1, Pal::bg2);
        break;
    case Hover:
        g.setColorAt(0, QColor("#344150"));
        g.setColorAt(1, QColor("#25303b"));
        rim = Pal::cyan;
        break;
    case Pressed:
        g.setColorAt(0, QColor("#4a3024"));
        g.setColorAt(1, QColor("#33221b"));
        rim = Pal::orange;
        break;
    case Disabled:
        g.setColorAt(0, QColor("#1c2127"));
        g.setColorAt(1, QColor("#1a1e23"));
        rim = QColor("#2a3038");
        break;
    }
    // The pen is 1.2 wide and centred on its path, so half of it, 0.6, falls outside. Moving the
    // rectangle in by 0.6 on each side keeps the rim within r: on an 83-pixel tile the path runs
    // from 0.6 to 82.4 and the stroke from 0 to 83.
    p.setPen(QPen(rim, 1.2));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0.6, 0.6, -0.6, -0.6), radius, radius);
}

// Round caps reach half the pen width past the end points, so a line covers slightly more than its
// coordinates say. Glyphs that leave narrow gaps between strokes have to allow for this.
QPen linePen(const QColor& c, qreal w)
{
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Leaves its font and pen set on the painter, so a caller that strokes something afterwards must
// set its own pen again. Sizes are in pixels, which keeps the result independent of the screen's
// dots per inch.
void text(QPainter& p, const QRectF& r, const QString& t, const QColor& c, qreal pixelSize, bool bold = true,
          int flags = Qt::AlignCenter)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // Pixel sizes are whole numbers and must be above zero. A requested 9.5 becomes 10 and 7.5
    // becomes 8, while a tiny glyph square that rounds to 0 is raised to 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, flags, t);
}

// ----- glyphs: each draws into the square r with colour c ---------------------------------------

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Builds the wheel as one closed outline of 16 short edges that alternate between the outer radius
// R and the inner radius ri. The straight joins between them form the flanks of the 8 teeth.
void gGear(QPainter& p, const QRectF& r, const QColor& c)
{
    const QPointF o = r.center();
    const qreal R = r.width() * 0.46, ri = r.width() * 0.34;
    QPainterPath path;
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        // Step i is centred on i times 22.5 degrees and reaches 9 degrees to either side, since pi
        // / 20 is 9 degrees. Step 0 runs from -9 to 9 and step 1 from 13.5 to 31.5, which leaves
        // 4.5 degrees for the flank between them.
        const qreal a0 = (i * M_PI) / teeth - M_PI / (teeth * 2.5);
        const qreal a1 = (i * M_PI) / teeth + M_PI / (teeth * 2.5);
        const qreal rr = (i % 2 == 0) ? R : ri;
        const QPointF p0 = o + QPointF(qCos(a0) * rr, qSin(a0) * rr);
        const QPointF p1 = o + QPointF(qCos(a1) * rr, qSin(a1) * rr);
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    path.addEllipse(o, r.width() * 0.15, r.width() * 0.15);
    // The hub circle lies inside the outline, so its area is enclosed twice. Odd-even filling
    // leaves such an area empty, which makes the hole. Winding fill could paint it solid.
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

// Vertical positions are also measured in w, which works because glyphs are given square
// rectangles. With its round caps the stem covers 0.385 to 0.795 of the height and the dot ends at
// 0.335, so a gap of 0.05 w keeps the two apart.
void gInfo(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    p.setPen(linePen(c, w * 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.center(), w * 0.44, w * 0.44);
    p.setPen(linePen(c, w * 0.11));
    p.drawLine(QPointF(r.center().x(), r.top() + w * 0.44), QPointF(r.center().x(), r.top() + w * 0.74));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(r.center().x(), r.top() + w * 0.27), w * 0.065, w * 0.065);
}

// Points start 0.04 w from the side and the pen's half width is 0.035 w, so the stroke just stays
// inside the square. A thicker pen would need a larger inset.
void gFolder(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width(), x = r.left(), y = r.top();
    QPainterPath path;
    path.moveTo(x + w * 0.04, y + w * 0.2);
    path.lineTo(x + w * 0.38, y + w * 0.2);
    path.lineTo(x + w * 0.46, y + w * 0.3);
    path.lineTo(x + w * 0.96, y + w * 0.3);
    path.lineTo(x + w * 0.96, y + w * 0.84);
    path.lineTo(x + w * 0.04, y + w * 0.84);
    path.closeSubpath();
    p.setPen(linePen(c, w * 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.drawLine(QPointF(x + w * 0.04, y + w * 0.42), QPointF(x + w * 0.96, y + w * 0.42));
}

// The body is a rounded rectangle. The raised top is three separate lines whose outer ends sit on
// the body's upper edge at 0.28 w, so moving the body means moving those ends as well.
void gCamera(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width(), x = r.left(), y = r.top();
    p.setPen(linePen(c, w * 0.07));
    p.setBrush(Qt::NoBrush);
    QPainterPath body;
    body.addRoundedRect(QRectF(x + w * 0.04, y + w * 0.28, w * 0.92, w * 0.6), w * 0.08, w * 0.08);
    p.drawPath(body);
    p.drawLine(QPointF(x + w * 0.32, y + w * 0.28), QPointF(x + w * 0.38, y + w * 0.16));
    p.drawLine(QPointF(x + w * 0.38, y + w * 0.16), QPointF(x + w * 0.62, y + w * 0.16));
    p.drawLine(QPointF(x + w * 0.62, y + w * 0.16), QPointF(x + w * 0.68, y + w * 0.28));
    p.drawEllipse(QPointF(x + w * 0.5, y + w * 0.58), w * 0.18, w * 0.18);
}

void gHelp(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    p.setPen(linePen(c, w * 0.07));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.center(), w * 0.44, w * 0.44);
    QPainterPath q;
    const qreal cx = r.center().x(), y = r.top();
    // The hook starts at the left, curves over the top to the right, then swings back to the
    // centre line and ends at 0.62. The round cap carries it to 0.665 and the dot begins at 0.70,
    // so the two stay separate.
    q.moveTo(cx - w * 0.15, y + w * 0.36);
    q.cubicTo(cx - w * 0.15, y + w * 0.18, cx + w * 0.17, y + w * 0.18, cx + w * 0.16, y + w * 0.36);
    q.cubicTo(cx + w * 0.15, y + w * 0.48, cx, y + w * 0.48, cx, y + w * 0.62);
    p.setPen(linePen(c, w * 0.09));
    p.drawPath(q);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(cx, y + w * 0.76), w * 0.06, w * 0.06);
}

// The bars cover 0.22 to 0.42 and 0.58 to 0.78 of the width. Both outer margins are 0.22, so the
// pair is centred in the square.
void gPause(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left() + w * 0.22, r.top() + w * 0.16, w * 0.2, w * 0.68), w * 0.04, w * 0.04);
    p.drawRoundedRect(QRectF(r.left() + w * 0.58, r.top() + w * 0.16, w * 0.2, w * 0.68), w * 0.04, w * 0.04);
}

void gPlay(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    QPainterPath t;
    t.moveTo(r.left() + w * 0.24, r.top() + w * 0.14);
    t.lineTo(r.left() + w * 0.86, r.top() + w * 0.5);
    t.lineTo(r.left() + w * 0.24, r.top() + w * 0.86);
    t.closeSubpath();
    // Stroking in the same colour as the fill rounds the three corners and widens the triangle by
    // half the pen, 0.025 w.
    p.setPen(linePen(c, w * 0.05));
    p.setBrush(c);
    p.drawPath(t);
}

void gSingle(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    QPainterPath t;
    t.moveTo(r.left() + w * 0.14, r.top() + w * 0.18);
    t.lineTo(r.left() + w * 0.66, r.top() + w * 0.5);
    t.lineTo(r.left() + w * 0.14, r.top() + w * 0.82);
    t.closeSubpath();
    p.setPen(linePen(c, w * 0.05));
    p.setBrush(c);
    p.drawPath(t);
    // The bar is filled without an outline on purpose of spacing: the stroked triangle ends near
    // 0.685 w and the bar starts at 0.70 w. An outline like the triangle's would push the bar's
    // edge to 0.675 w and close the gap. The brush set for the triangle is still in force.
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(r.left() + w * 0.7, r.top() + w * 0.18, w * 0.14, w * 0.64), w * 0.03, w * 0.03);
}

void gStop(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(r.left() + w * 0.2, r.top() + w * 0.2, w * 0.6, w * 0.6), w * 0.08, w * 0.08);
}

void gReset(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    const QRectF arc = r.adjusted(w * 0.14, w * 0.14, -w * 0.14, -w * 0.14);
    p.setPen(linePen(c, w * 0.1));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // starts at 100 degrees, just left of the top, and spans 290, ending at 390, which is 30
    // degrees. The opening is therefore at the upper right.
    p.drawArc(arc, 100 * 16, 290 * 16);
    // arrow head at the start of the arc (top)
    const QPointF tip(arc.center().x() - arc.width() * 0.5 * qCos(qDegreesToRadians(80.0)),
                      arc.center().y() - arc.height() * 0.5 * qSin(qDegreesToRadians(80.0)));
    QPainterPath head;
    // The point named tip is where the arc starts. The arrow's sharp end lies 0.2 w to the right
    // of it and the base 0.02 w to the left, so the head points clockwise into the opening.
    head.moveTo(tip + QPointF(w * 0.2, 0));
    head.lineTo(tip + QPointF(-w * 0.02, -w * 0.16));
    head.lineTo(tip + QPointF(-w * 0.02, w * 0.16));
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(head);
}

// The lower curve is the upper one turned by half a turn about the middle of the square: the end
// at (0.72, 0.14) matches the end at (0.28, 0.86). Change both curves together to keep the sign
// symmetric.
void gIntegral(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width(), x = r.left(), y = r.top();
    QPainterPath s;
    s.moveTo(x + w * 0.72, y + w * 0.14);
    s.cubicTo(x + w * 0.62, y + w * 0.02, x + w * 0.5, y + w * 0.1, x + w * 0.5, y + w * 0.3);
    s.lineTo(x + w * 0.5, y + w * 0.7);
    s.cubicTo(x + w * 0.5, y + w * 0.9, x + w * 0.38, y + w * 0.98, x + w * 0.28, y + w * 0.86);
    p.setPen(linePen(c, w * 0.1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(s);
}

void gDisk(QPainter& p, const QRectF& r, const QColor& c)
{
    // a stack of records: the stored measurement data
    const qreal w = r.width(), x = r.left(), y = r.top();
    p.setPen(linePen(c, w * 0.07));
    p.setBrush(Qt::NoBrush);
    const QRectF top(x + w * 0.12, y + w * 0.08, w * 0.76, w * 0.24);
    p.drawEllipse(top);
    // The sides run from the middle of the top ellipse down to 0.78 w. That is the centre height
    // of the lowest arc, 0.66 plus half of 0.24, so the sides meet the arc's ends without a step.
    p.drawLine(QPointF(top.left(), top.center().y()), QPointF(top.left(), y + w * 0.78));
    p.drawLine(QPointF(top.right(), top.center().y()), QPointF(top.right(), y + w * 0.78));
    // Starting at 180 degrees and spanning another 180 draws the lower half of the ellipse, the
    // part of a layer's rim that faces the viewer.
    p.drawArc(QRectF(top.left(), y + w * 0.36, top.width(), top.height()), 180 * 16, 180 * 16);
    p.drawArc(QRectF(top.left(), y + w * 0.66, top.width(), top.height()), 180 * 16, 180 * 16);
}

void gNumeric(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    p.setPen(linePen(c, w * 0.05));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(w * 0.04, w * 0.14, -w * 0.04, -w * 0.14), w * 0.06, w * 0.06);
    // Drawn last because text replaces the painter's pen and font. In a 46-pixel button the glyph
    // square is 25.76 wide, so the digits come out 9 pixels high.
    text(p, r.adjusted(0, w * 0.1, 0, -w * 0.1), QStringLiteral("1.23"), c, w * 0.34);
}

void gWave(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    QPainterPath s;
    for (int i = 0; i <= 48; ++i) {
        const qreal t = i / 48.0;
        // As t goes from 0 to 1 the sine runs through 4 pi, two full periods, over 0.92 of the
        // width. The sine is subtracted because y grows downwards, so the curve rises first. The
        // 49 points are joined by straight lines.
        const QPointF pt(r.left() + w * (0.04 + 0.92 * t), r.center().y() - w * 0.3 * qSin(t * 4 * M_PI));
        if (i == 0)
            s.moveTo(pt);
        else
            s.lineTo(pt);
    }
    p.setPen(linePen(c, w * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawPath(s);
}

void gTrend(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width(), x = r.left(), y = r.top();
    // No brush is set in this glyph: lines and open polylines are stroked and never filled, so
    // whatever brush the caller left does not matter.
    p.setPen(linePen(c, w * 0.05));
    p.drawLine(QPointF(x + w * 0.08, y + w * 0.08), QPointF(x + w * 0.08, y + w * 0.92));
    p.drawLine(QPointF(x + w * 0.08, y + w * 0.92), QPointF(x + w * 0.94, y + w * 0.92));
    QPolygonF line;
    line << QPointF(x + w * 0.14, y + w * 0.7) << QPointF(x + w * 0.34, y + w * 0.52)
         << QPointF(x + w * 0.5, y + w * 0.62) << QPointF(x + w * 0.7, y + w * 0.28)
         << QPointF(x + w * 0.9, y + w * 0.38);
    p.setPen(linePen(c, w * 0.08));
    p.drawPolyline(line);
}

void gVector(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    const QPointF o = r.center();
    p.setPen(linePen(c, w * 0.035));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(o, w * 0.46, w * 0.46);
    for (int k = 0; k < 3; ++k) {
        // Gives -60, 60 and 180 degrees. With y pointing down these are upper right, lower right
        // and left, 120 degrees apart.
        const qreal a = qDegreesToRadians(-90.0 + 120.0 * k + 30.0);
        // The first arrow is longer than the other two. Its head reaches 0.3 of hl beyond the
        // line, so its point lies at 0.42 + 0.042 = 0.462 of w, on the surrounding circle of
        // radius 0.46.
        const qreal len = w * (k == 0 ? 0.42 : 0.34);
        const QPointF tip = o + QPointF(qCos(a) * len, qSin(a) * len);
        p.setPen(linePen(c, w * 0.07));
        p.drawLine(o, tip);
        QPainterPath head;
        const qreal hl = w * 0.14, hw = w * 0.08;
        // dir runs along the arrow and nrm is at right angles to it, both of length 1, so the
        // head's length hl and half width hw hold at whichever angle is drawn.
        const QPointF dir(qCos(a), qSin(a)), nrm(-qSin(a), qCos(a));
        head.moveTo(tip + dir * (hl * 0.3));
        head.lineTo(tip - dir * hl + nrm * hw);
        head.lineTo(tip - dir * hl - nrm * hw);
        head.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(head);
    }
}

void gBar(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    const qreal heights[] = {0.8, 0.3, 0.55, 0.18, 0.38};
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (int i = 0; i < 5; ++i) {
        const qreal bw = w * 0.13, gap = w * 0.055;
        const qreal x = r.left() + w * 0.06 + i * (bw + gap);
        // Bars grow upwards from a common foot at 0.92 w, so the top is 0.92 minus the height. The
        // base line is centred on 0.94 with a width of 0.04, which puts its upper edge exactly at
        // the bars' feet.
        p.drawRect(QRectF(x, r.top() + w * (0.92 - heights[i]), bw, w * heights[i]));
    }
    p.setPen(linePen(c, w * 0.04));
    p.drawLine(QPointF(r.left() + w * 0.03, r.top() + w * 0.94),
               QPointF(r.right() - w * 0.03, r.top() + w * 0.94));
}

void gMin(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(linePen(c, r.width() * 0.1));
    p.drawLine(QPointF(r.left() + r.width() * 0.2, r.center().y() + r.width() * 0.2),
               QPointF(r.right() - r.width() * 0.2, r.center().y() + r.width() * 0.2));
}

void gMax(QPainter& p, const QRectF& r, const QColor& c)
{
    p.setPen(linePen(c, r.width() * 0.09));
    // Needed because the caller's brush may still be set: titleButton leaves the plate's brush in
    // place, and the square would be filled with it instead of showing as an outline.
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(r.width() * 0.2, r.width() * 0.2, -r.width() * 0.2, -r.width() * 0.2));
}

void gRestore(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    p.setPen(linePen(c, w * 0.08));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r.left() + w * 0.18, r.top() + w * 0.34, w * 0.46, w * 0.46));
    // The window behind is an open line from the front window's top edge round to its right edge.
    // The part the front window would cover is left out, so the front one needs no fill to hide
    // it.
    QPolygonF back;
    back << QPointF(r.left() + w * 0.34, r.top() + w * 0.34)
         << QPointF(r.left() + w * 0.34, r.top() + w * 0.18)
         << QPointF(r.left() + w * 0.8, r.top() + w * 0.18) << QPointF(r.left() + w * 0.8, r.top() + w * 0.64)
         << QPointF(r.left() + w * 0.64, r.top() + w * 0.64);
    p.drawPolyline(back);
}

void gClose(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    p.setPen(linePen(c, w * 0.1));
    // QRectF corners are exact, so the same 0.24 w inset at both ends gives diagonals that cross
    // in the middle. With the integer QRect, the right and bottom corners would be one pixel
    // short.
    p.drawLine(r.topLeft() + QPointF(w * 0.24, w * 0.24), r.bottomRight() - QPointF(w * 0.24, w * 0.24));
    p.drawLine(r.topRight() + QPointF(-w * 0.24, w * 0.24), r.bottomLeft() + QPointF(w * 0.24, -w * 0.24));
}

void gPlus(QPainter& p, const QRectF& r, const QColor& c)
{
    const qreal w = r.width();
    p.setPen(linePen(c, w * 0.05));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.center(), w * 0.44, w * 0.44);
    p.setPen(linePen(c, w * 0.09));
    p.drawLine(QPointF(r.center().x(), r.top() + w * 0.26), QPointF(r.center().x(), r.bottom() - w * 0.26));
    p.drawLine(QPointF(r.left() + w * 0.26, r.center().y()), QPointF(r.right() - w * 0.26, r.center().y()));
}

// Main glyph with a small badge glyph at the bottom right.
Glyph withBadge(Glyph main, Glyph badge)
{
    // Captures both glyphs by value, so the returned glyph stays usable after the arguments are
    // gone and can be copied into tables. The badge's square overlaps the main glyph, so the order
    // main, disc, badge matters.
    return [main, badge](QPainter& p, const QRectF& r, const QColor& c) {
        const qreal w = r.width();
        main(p, QRectF(r.left(), r.top(), w * 0.78, w * 0.78), c);
        const QRectF b(r.left() + w * 0.5, r.top() + w * 0.5, w * 0.5, w * 0.5);
        p.setPen(Qt::NoPen);
        // The disc blots out the main glyph beneath the badge so that their lines do not run
        // together. Its colour is fixed, whatever the button's state, and its radius of 0.52 of
        // the badge square makes it slightly larger than that square.
        p.setBrush(Pal::bg1);
        p.drawEllipse(b.center(), b.width() * 0.52, b.width() * 0.52);
        // The badge keeps 12 percent clear on each side. On a 46-pixel button the badge square is
        // 12.88 wide and the badge itself gets about 9.8 pixels.
        badge(p, b.adjusted(b.width() * 0.12, b.width() * 0.12, -b.width() * 0.12, -b.width() * 0.12), c);
    };
}

// ----- picture families ------------------------------------------------------------------------

void toolButton(const QString& rel, int size, const Glyph& g, State s, qreal margin = 0.22)
{
    // The image is declared before the painter so that it is destroyed after it, as a painter must
    // not outlive the image it paints on. The other families keep the same order.
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    tile(p, QRectF(0, 0, size, size), s, size * 0.16);
    // The margin is a share of the size. With the default 0.22, an 83-pixel button leaves a glyph
    // square of 46.48 and a 46-pixel button one of 25.76, so both sizes keep the same proportions.
    const qreal m = size * margin;
    g(p, QRectF(m, m, size - 2 * m, size - 2 * m), glyphColor(s));
    // Painting is closed before the image is handed over, so nothing can still be pending on it
    // when it is written.
    p.end();
    save(rel, img);
}

// A title-bar button: no tile at rest, a soft plate under the pointer.
void titleButton(const QString& rel, const Glyph& g, State s, bool danger)
{
    const int size = 28;
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    // At rest nothing is painted behind the glyph and the picture stays transparent there, so the
    // bar below shows through.
    if (s != Normal) {
        // The hover colour is set first and replaced for Pressed just below. danger swaps the
        // neutral pair for two reds.
        QColor plate = danger ? Pal::red : QColor("#34404d");
        if (s == Pressed)
            plate = danger ? QColor("#a12e29") : QColor("#4a3024");
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), 4, 4);
    }
    // Outside the resting state a danger button keeps a white glyph on its red plate. Other
    // buttons turn orange when pressed and white otherwise.
    const QColor c =
        s == Normal ? Pal::glyph : (danger ? Qt::white : (s == Pressed ? Pal::orange : Qt::white));
    g(p, QRectF(7, 7, 14, 14), c);
    p.end();
    save(rel, img);
}

// Paints a round indicator of 25 pixels. on is used just for the lit look; an unlit lamp is the
// same grey whatever colour is passed. The label may be empty, which leaves a plain lamp.
void lamp(const QString& rel, const QString& label, bool active, const QColor& on)
{
    const int size = 25;
    QImage img = canvas(size, size);
    QPainter p;
    begin(p, img);
    // Dividing by 2.0 gives 12.5, the middle of the centre pixel. Integer division would give 12
    // and set the disc off centre.
    const QPointF o(size / 2.0, size / 2.0);
    if (active) {
        // The gradient's centre lies 3 pixels up and left of the disc's, which places the bright
        // spot there and makes the disc look domed. The unlit branch uses the same geometry with
        // greys.
        QRadialGradient g(o - QPointF(3, 3), size * 0.6);
        g.setColorAt(0, on.lighter(140));
        g.setColorAt(1, on.darker(120));
        p.setBrush(g);
        p.setPen(QPen(on.lighter(150), 1));
    } else {
        QRadialGradient g(o - QPointF(3, 3), size * 0.6);
        g.setColorAt(0, QColor("#3a4450"));
        g.setColorAt(1, QColor("#1e242b"));
        p.setBrush(g);
        p.setPen(QPen(Pal::rim, 1));
    }
    // The radius is 11 and half of the 1-pixel pen adds 0.5, so one pixel stays free all round for
    // the smoothed edge.
    p.drawEllipse(o, size / 2.0 - 1.5, size / 2.0 - 1.5);
    if (!label.isEmpty())
        text(p, QRectF(0, 0, size, size), label, active ? Qt::white : Pal::glyph, 9.5);
    p.end();
    save(rel, img);
}

void gradientPanel(const QString& rel, int w, int h, const QColor& top, const QColor& bottom,
                   const QColor& edge = QColor(), Qt::Edge edgeSide = Qt::BottomEdge)
{
    // The colour changes from top to bottom only, so every column is alike apart from an edge line
    // on the left or right. Equal top and bottom colours give a flat fill.
    QImage img = canvas(w, h);
    QPainter p;
    begin(p, img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(QRect(0, 0, w, h), g);
    // A default-constructed QColor is invalid, which is how callers ask for no edge line. A colour
    // with zero alpha is still valid and would take this branch.
    if (edge.isValid()) {
        p.setPen(QPen(edge, 1));
        // A 1-pixel line at whole coordinates lies on the border between two rows. With smoothing
        // on, it would be spread over both at half strength; with it off, it fills exactly one row
        // or column.
        p.setRenderHint(QPainter::Antialiasing, false);
        switch (edgeSide) {
        case Qt::BottomEdge:
            // The last row of a picture 30 high is row 29, hence h - 1. The end point at w is one
            // past the last column, and the excess is cut off by the image.
            p.drawLine(0, h - 1, w, h - 1);
            break;
        case Qt::TopEdge:
            p.drawLine(0, 0, w, 0);
            break;
        case Qt::RightEdge:
            p.drawLine(w - 1, 0, w - 1, h);
            break;
        case Qt::LeftEdge:
            p.drawLine(0, 0, 0, h);
            break;
        }
    }
    p.end();
    save(rel, img);
}

// Rounded panel with a rim; used for fields, read-outs, cells and dialogs.
void roundPanel(const QString& rel, int w, int h, const QColor& top, const QColor& bottom, const QColor& rim,
                qreal radius, qreal rimWidth = 1.0)
{
    QImage img = canvas(w, h);
    QPainter p;
    begin(p, img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setBrush(g);
    // An invalid rim colour switches the outline off. A fully transparent one is valid and takes
    // the first branch, but leaves no mark.
    p.setPen(rim.isValid() ? QPen(rim, rimWidth) : QPen(Qt::NoPen));
    // Moves the outline in by half its width so that it is not cut at the picture's border. A rim
    // of 1 runs along 0.5, which fills the outermost pixel row cleanly.
    const qreal a = rimWidth / 2.0;
    p.drawRoundedRect(QRectF(a, a, w - 2 * a, h - 2 * a), radius, radius);
    p.end();
    save(rel, img);
}

// A dialog background with a title band and a thin accent line.
void dialogBackground(const QString& rel, int w, int h, int band)
{
    QImage img = canvas(w, h);
    QPainter p;
    begin(p, img);
    // One path serves three times, as the body fill, the clip for the title band and the final
    // rim, so the three always share the same rounded corners.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, Pal::bg2);
    g.setColorAt(1, Pal::bg1);
    p.fillPath(shape, g);
    p.save();
    // The title band is a plain rectangle. Without this clip its square corners would show outside
    // the rounded ones. The surrounding save and restore limit the clip to the band and the accent
    // line.
    p.setClipPath(shape);
    QLinearGradient tb(0, 0, 0, band);
    tb.setColorAt(0, QColor("#2c3844"));
    tb.setColorAt(1, QColor("#222b34"));
    p.fillRect(QRectF(0, 0, w, band), tb);
    p.setPen(QPen(Pal::cyan, 1));
    // The half pixel centres the line on one row. For a band of 38 it fills row 38, directly below
    // the band's rows 0 to 37.
    p.drawLine(QPointF(0, band + 0.5), QPointF(w, band + 0.5));
    p.restore();
    // The rim comes last and outside the clip. Drawn while clipped to its own path it would lose
    // its outer half, and drawn earlier it would be painted over by the band.
    p.setPen(QPen(Pal::rim, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.end();
    save(rel, img);
}

// Paints onto an image the caller supplies, which should be square and already transparent, since
// just the width is read and nothing is cleared. It opens and ends its own painter, so no other
// painter may be active on that image.
void appIcon(QImage& img)
{
    const int s = img.width();
    QPainter p;
    begin(p, img);
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, QColor("#26323e"));
    g.setColorAt(1, QColor("#121820"));
    p.setBrush(g);
    // Line widths follow the icon's size but have a lower limit. At 64 pixels the rim is 2 wide;
    // below 32 it would become thinner than a pixel and stays at 1.
    p.setPen(QPen(Pal::cyan, qMax(1.0, s / 32.0)));
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);
    QPainterPath wave;
    for (int i = 0; i <= 40; ++i) {
        const qreal t = i / 40.0;
        // One sine period spans 0.68 of the width, from 0.16 to 0.84, and swings 0.2 of the size
        // about the middle. The straight line below uses the same two ends.
        const QPointF pt(s * (0.16 + 0.68 * t), s * 0.5 - s * 0.2 * qSin(t * 2 * M_PI));
        if (i == 0)
            wave.moveTo(pt);
        else
            wave.lineTo(pt);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(linePen(Pal::orange, qMax(1.5, s * 0.08)));
    p.drawPath(wave);
    p.setPen(linePen(Pal::cyan, qMax(1.0, s * 0.04)));
    p.drawLine(QPointF(s * 0.16, s * 0.78), QPointF(s * 0.84, s * 0.78));
    p.end();
}

void icoFile(const QString& rel)
{
    // The file holds a single 64 by 64 picture. The ICO format follows from the suffix of rel,
    // which save examines, so rel must end in ".ico".
    QImage img = canvas(64, 64);
    appIcon(img);
    save(rel, img);
}

void wordmark(const QString& rel, int w, int h, const QColor& c)
{
    QImage img = canvas(w, h);
    QPainter p;
    begin(p, img);
    QFont f(QStringLiteral("DejaVu Sans"));
    // The starting size leaves 3 pixels of the height free: 14 for a height of 17. h must be
    // greater than 3, because a font's pixel size has to be positive.
    f.setPixelSize(h - 3);
    f.setBold(true);
    // Must be set before the width is measured below, since the extra pixel after each letter
    // counts towards the advance. The shrinking stops at a size of 6 even if the word is still too
    // wide.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    // shrink until the word fits the width with a pixel to spare
    while (f.pixelSize() > 6 && QFontMetricsF(f).horizontalAdvance(QStringLiteral("VANTREL")) > w - 2)
        f.setPixelSize(f.pixelSize() - 1);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRectF(0, 0, w, h), Qt::AlignCenter, QStringLiteral("VANTREL"));
    p.end();
    save(rel, img);
}

void splash(const QString& rel)
{
    const int w = 600, h = 360;
    QImage img = canvas(w, h);
    QPainter p;
    begin(p, img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor("#1c2630"));
    g.setColorAt(1, QColor("#0d1115"));
    // Covers the whole canvas with opaque colours, so this picture has no transparent part left.
    p.fillRect(img.rect(), g);
    // faint graticule
    p.setPen(QPen(QColor(255, 255, 255, 14), 1));
    for (int x = 0; x < w; x += 30)
        p.drawLine(x, 0, x, h);
    for (int y = 0; y < h; y += 30)
        p.drawLine(0, y, w, y);
    // voltage and current traces
    for (int k = 0; k < 2; ++k) {
        // Three periods cross the 600 pixels, 200 pixels each, around a height of 150. The first
        // trace swings 70, so it stays between 80 and 220, above the icon and the lettering. The
        // second swings 40 and lags by 0.6 radians, about 19 pixels.
        QPainterPath s;
        for (int i = 0; i <= 200; ++i) {
            const qreal t = i / 200.0;
            const QPointF pt(w * t, 150 - (k == 0 ? 70 : 40) * qSin(t * 6 * M_PI - k * 0.6));
            if (i == 0)
                s.moveTo(pt);
            else
                s.lineTo(pt);
        }
        p.setPen(linePen(k == 0 ? Pal::orange : Pal::cyan, 2.5));
        p.drawPath(s);
    }
    // The icon is painted on its own image, because appIcon opens a painter itself and one is
    // already active on img. Its transparent corners let the background show when it is drawn in.
    QImage icon = canvas(72, 72);
    appIcon(icon);
    p.drawImage(QPointF(40, 236), icon);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(44);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(130, 232, 440, 52), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VANTREL"));
    text(p, QRectF(134, 284, 440, 24), QStringLiteral("Power analyzer remote control"), Pal::glyph, 16, false,
         Qt::AlignLeft | Qt::AlignVCenter);
    // A 2-pixel pen on a rectangle set in by 1 fills exactly the two outermost pixel rows and
    // columns.
    p.setPen(QPen(Pal::rim, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1, 1, w - 2, h - 2));
    p.end();
    save(rel, img);
}

void modelLogo(const QString& model)
{
    const int s = 92;
    QImage img = canvas(s, s);
    QPainter p;
    begin(p, img);
    // instrument front: case, a row of keys, and the screen with the model
    // name in the lower half, where the connect button's close icon (its
    // top right quarter) never covers it
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, QColor("#3a4653"));
    g.setColorAt(1, QColor("#222a33"));
    p.setBrush(g);
    p.setPen(QPen(Pal::cyan, 2));
    // The case runs from 14 to 78 in height and has 4 pixels free at the sides. The keys at height
    // 30 and the screen from 46 to 74 are placed in fixed pixels to fit it, so s cannot be changed
    // alone.
    p.drawRoundedRect(QRectF(4, 14, s - 8, s - 28), 8, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(Pal::glyph);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(16 + i * 11, 30), 3.5, 3.5);
    p.setBrush(QColor("#0e1317"));
    p.setPen(QPen(Pal::rim, 1));
    p.drawRoundedRect(QRectF(8, 46, s - 16, 28), 3, 3);
    // Longer names get a smaller font to fit the 76-pixel screen: a name of seven letters is set
    // at 14 pixels, one of six or fewer at 16. Much longer names are not shrunk further.
    text(p, QRectF(8, 46, s - 16, 28), model, Pal::orange, model.size() > 6 ? 14 : 16);
    p.end();
    // The name is also used as part of the file name, unchanged, so it must be valid there.
    save(QStringLiteral("logo/%1_logo.png").arg(model), img);
}

// Paints one step of a turning ring of ten dots. Going from index to index + 1 moves the orange
// head on by one dot, so ten frames make a full turn. index is expected to be 0 to 9.
void spinnerFrame(int index)
{
    const int s = 64;
    QImage img = canvas(s, s);
    QPainter p;
    begin(p, img);
    const QPointF o(s / 2.0, s / 2.0);
    for (int k = 0; k < 10; ++k) {
        // Counts how many steps ago the head was at dot k. The 10 is added first because a
        // remainder in C++ can be negative: for index 0 and dot 1, (0 - 1 + 10) % 10 gives 9, the
        // oldest dot.
        const int age = (index - k + 10) % 10; // 0: the head of the trail
        // Dot 0 is at the top and the others follow clockwise in steps of 36 degrees, since y
        // points down.
        const qreal a = qDegreesToRadians(-90.0 + k * 36.0);
        QColor c = age == 0 ? Pal::orange : Pal::cyan;
        // The trail fades by 0.12 per step: age 1 has an opacity of 0.73 and age 5 has 0.25. Age 6
        // would give 0.13, so from there on the lower limit of 0.15 applies and the ring stays
        // visible.
        c.setAlphaF(age == 0 ? 1.0 : qMax(0.15, 0.85 - age * 0.12));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(o + QPointF(qCos(a) * 24, qSin(a) * 24), age == 0 ? 5.0 : 4.0, age == 0 ? 5.0 : 4.0);
    }
    p.end();
    // File numbers start at 1 while index starts at 0, and the space in the name is part of it.
    save(QStringLiteral("connectPopup/icon %1.png").arg(index + 1), img);
}

// on and enabled are independent: a disabled box that is on keeps its tick, in a dim grey, so its
// setting can still be read.
void checkBox(const QString& rel, bool on, bool enabled)
{
    QImage img = canvas(20, 22);
    QPainter p;
    begin(p, img);
    // The box is centred in the 20 by 22 picture at (10, 11). The half-pixel position puts the
    // thin rim on pixel centres and keeps it crisp.
    const QRectF box(2.5, 3.5, 15, 15);
    p.setPen(QPen(enabled ? (on ? Pal::orange : QColor("#6b7885")) : QColor("#3a4149"), 1.2));
    p.setBrush(enabled ? Pal::bg1 : QColor("#1a1e23"));
    p.drawRoundedRect(box, 3, 3);
    if (on) {
        QPolygonF tick;
        tick << QPointF(6, 11) << QPointF(9, 14.5) << QPointF(14.5, 7);
        p.setPen(linePen(enabled ? Pal::orange : Pal::glyphDim, 2.2));
        p.drawPolyline(tick);
    }
    p.end();
    save(rel, img);
}

// Follows the same colour rules as checkBox. The inner dot has about half the radius of the ring
// and is drawn after it, without an outline.
void radio(const QString& rel, bool on, bool enabled)
{
    QImage img = canvas(24, 24);
    QPainter p;
    begin(p, img);
    const QPointF o(12, 12);
    p.setPen(QPen(enabled ? (on ? Pal::orange : QColor("#6b7885")) : QColor("#3a4149"), 1.4));
    p.setBrush(enabled ? Pal::bg1 : QColor("#1a1e23"));
    p.drawEllipse(o, 8.5, 8.5);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? Pal::orange : Pal::glyphDim);
        p.drawEllipse(o, 4.5, 4.5);
    }
    p.end();
    save(rel, img);
}

void slope(const QString& rel, int kind)
{
    // Trigger slope: 0 rising, 1 falling, 2 both. The radio button shows the
    // picture at 18 x 9 pixels, so it is drawn at that size, pixel by pixel:
    // a 1-pixel step from low (row 7) to high (row 1) and an orange arrow
    // head on each edge, pointing the way the edge goes.
    QImage img = canvas(18, 9);
    // Opened directly instead of through begin, so smoothing stays off. The shape consists of
    // whole-pixel rectangles that must not be blurred at this size.
    QPainter p(&img);
    // The arguments are a corner and a size, not two end points: (5, 1, 1, 7) is one pixel wide
    // and fills rows 1 to 7 of column 5.
    auto line = [&p](int x, int y, int w, int h) { p.fillRect(QRect(x, y, w, h), Pal::glyph); };
    auto arrow = [&p](int x, bool up) {
        // Rows 3 to 5 beside the edge's middle: 1, 3 and 5 pixels wide.
        for (int row = 0; row < 3; ++row) {
            // Pointing up, the three rows are 1, 3 and 5 pixels wide from top to bottom; pointing
            // down, the order is reversed. The centre column x stays the same, so the head sits on
            // its edge.
            const int half = up ? row : 2 - row;
            p.fillRect(QRect(x - half, 3 + row, 2 * half + 1, 1), Pal::orange);
        }
    };
    if (kind == 0) {
        line(1, 7, 5, 1);
        line(5, 1, 1, 7);
        line(5, 1, 12, 1);
        arrow(5, true);
    } else if (kind == 1) {
        line(1, 1, 11, 1);
        line(11, 1, 1, 7);
        line(11, 7, 6, 1);
        arrow(11, false);
    } else {
        // The edges are at columns 4 and 12, and the high part covers both. The arrow heads reach
        // two pixels to either side, columns 2 to 6 and 10 to 14, so they do not touch. Any kind
        // other than 0 or 1 ends up here.
        line(1, 7, 4, 1);
        line(4, 1, 1, 7);
        line(4, 1, 9, 1);
        line(12, 1, 1, 7);
        line(12, 7, 5, 1);
        arrow(4, true);
        arrow(12, false);
    }
    p.end();
    save(rel, img);
}

void switchPic(const QString& rel, bool on, bool enabled)
{
    const int w = 88, h = 22;
    QImage img = canvas(w, h);
    QPainter p;
    begin(p, img);
    // Chosen in two steps: the enabled colours first, then darker ones in their place when the
    // switch is disabled. On keeps a brown tint in both cases.
    QColor track = on ? QColor("#7a4026") : QColor("#262d35");
    if (!enabled)
        track = on ? QColor("#3d2d26") : QColor("#1c2026");
    p.setPen(QPen(enabled ? (on ? Pal::orange : Pal::rim) : QColor("#2a3038"), 1));
    p.setBrush(track);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), h / 2.0, h / 2.0);
    const QColor knob = enabled ? (on ? Pal::orange : Pal::glyph) : Pal::glyphDim;
    p.setPen(Qt::NoPen);
    p.setBrush(knob);
    // The knob sits half the height from its end, at 77 for on and 11 for off, which matches the
    // round end of the track. Its radius of 8 leaves 3 pixels of track around it.
    const qreal kx = on ? w - h / 2.0 : h / 2.0;
    p.drawEllipse(QPointF(kx, h / 2.0), h / 2.0 - 3, h / 2.0 - 3);
    // The word is centred in the 66 pixels beside the knob's end, left for on and right for off,
    // so knob and word never overlap.
    text(p, on ? QRectF(0, 0, w - h, h) : QRectF(h, 0, w - h, h),
         on ? QStringLiteral("ON") : QStringLiteral("OFF"), enabled ? Qt::white : Pal::glyphDim, 11);
    p.end();
    save(rel, img);
}

void blockButton(const QString& rel, int part, bool clicked)
{
    // part: 0 left, 1 middle, 2 right of a segmented button
    const int w = 60, h = 24;
    QImage img = canvas(w, h);
    QPainter p;
    begin(p, img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, clicked ? QColor("#f79249") : QColor("#2c3844"));
    g.setColorAt(1, clicked ? QColor("#e0662e") : QColor("#1f272f"));
    QPainterPath path;
    const qreal r = 5;
    // Starts with all four corners rounded. The strips added below, 10 pixels wide, square off the
    // sides where another segment adjoins: right for the left part, both for the middle, left for
    // the right part.
    path.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), r, r);
    if (part != 0)
        path.addRect(QRectF(0.5, 0.5, r * 2, h - 1));
    if (part != 2)
        path.addRect(QRectF(w - 0.5 - r * 2, 0.5, r * 2, h - 1));
    // The strips overlap the rounded rectangle. With the default odd-even rule the overlaps would
    // count as holes; winding fill joins them.
    path.setFillRule(Qt::WindingFill);
    // Merges the pieces into one outline. Without this the pen would also trace the strips' inner
    // edges across the button.
    path = path.simplified();
    p.setPen(QPen(clicked ? Pal::orange : Pal::rim, 1));
    p.setBrush(g);
    p.drawPath(path);
    p.end();
    save(rel, img);
}

// With a tag, the page gets a coloured label that juts out 3 pixels beyond its left edge. With an
// empty tag, it gets ruled lines and tagColor is not used.
void fileIcon(const QString& rel, const QString& tag, const QColor& tagColor)
{
    QImage img = canvas(32, 32);
    QPainter p;
    begin(p, img);
    QPainterPath page;
    page.moveTo(6, 2.5);
    page.lineTo(20, 2.5);
    page.lineTo(26, 8.5);
    page.lineTo(26, 29.5);
    page.lineTo(6, 29.5);
    page.closeSubpath();
    p.setPen(QPen(Pal::glyph, 1.2));
    p.setBrush(QColor("#26303a"));
    p.drawPath(page);
    // These two lines draw the folded corner. They meet at (20, 8.5) and end on the slanted edge
    // of the page, so they must move with its points.
    p.drawLine(QPointF(20, 2.5), QPointF(20, 8.5));
    p.drawLine(QPointF(20, 8.5), QPointF(26, 8.5));
    if (!tag.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(tagColor);
        p.drawRoundedRect(QRectF(3, 16, 22, 10), 2, 2);
        text(p, QRectF(3, 16, 22, 10), tag, Qt::white, 7.5);
    } else {
        p.setPen(QPen(Pal::glyphDim, 1.2));
        // The lines fall at 13, 17 and 21; the next step, 25, is past the limit.
        for (int y = 13; y <= 24; y += 4)
            p.drawLine(QPointF(10, y), QPointF(22, y));
    }
    p.end();
    save(rel, img);
}

void smallGlyph(const QString& rel, int w, int h, const Glyph& g, const QColor& c)
{
    QImage img = canvas(w, h);
    QPainter p;
    begin(p, img);
    // The glyph gets the largest square that fits, centred. In a 22 by 20 picture that is 20 wide
    // with one free pixel on the left and right, so the glyph is not stretched.
    const qreal s = qMin(w, h);
    g(p, QRectF((w - s) / 2.0, (h - s) / 2.0, s, s), c);
    p.end();
    save(rel, img);
}

// The extra direction argument means this does not fit the Glyph type. drawAll wraps it in two
// small lambdas, one for each direction.
void arrowGlyph(QPainter& p, const QRectF& r, const QColor& c, bool left)
{
    const qreal w = r.width();
    QPolygonF a;
    if (left)
        a << QPointF(r.left() + w * 0.62, r.top() + w * 0.2) << QPointF(r.left() + w * 0.3, r.center().y())
          << QPointF(r.left() + w * 0.62, r.bottom() - w * 0.2);
    else
        a << QPointF(r.left() + w * 0.38, r.top() + w * 0.2) << QPointF(r.left() + w * 0.7, r.center().y())
          << QPointF(r.left() + w * 0.38, r.bottom() - w * 0.2);
    p.setPen(linePen(c, w * 0.12));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(a);
}

// Ascending points up and descending points down, mirrored within the rows 3.5 to 8.5, so
// switching the order does not shift the mark.
void sortGlyph(const QString& rel, bool asc, bool selected)
{
    QImage img = canvas(12, 12);
    QPainter p;
    begin(p, img);
    QPolygonF t;
    if (asc)
        t << QPointF(2, 8.5) << QPointF(10, 8.5) << QPointF(6, 3.5);
    else
        t << QPointF(2, 3.5) << QPointF(10, 3.5) << QPointF(6, 8.5);
    p.setPen(Qt::NoPen);
    p.setBrush(selected ? Pal::orange : Pal::glyph);
    p.drawPolygon(t);
    p.end();
    save(rel, img);
}

// Produces the whole set. The sections do not depend on one another, so their order is free. Paths
// are used exactly as written, including a space or an unusual spelling, so tidying one up renames
// the output file.
void drawAll()
{
    // --- title bar ---
    const struct
    {
        // This goes into all three path patterns below, so one entry yields three files. It must
        // match the stem of the file names.
        const char* name;
        Glyph g;
        bool danger;
    } titleButtons[] = {
        {"min", gMin, false}, {"max", gMax, false}, {"normal", gRestore, false}, {"close", gClose, true}};
    for (const auto& b : titleButtons) {
        titleButton(QStringLiteral("MainWindow/Normal/%1_normal.png").arg(b.name), b.g, Normal, b.danger);
        titleButton(QStringLiteral("MainWindow/Hover/%1_hover.png").arg(b.name), b.g, Hover, b.danger);
        titleButton(QStringLiteral("MainWindow/Active/%1_pressed.png").arg(b.name), b.g, Pressed, b.danger);
    }

    // --- tool buttons: (path, size, glyph, state) ---
    // The buttons that show their "Hover" picture at rest get the resting
    // look in that file and the highlighted look in their "Normal" file, so
    // every button of a bar looks alike at rest.
    struct Tool
    {
        QString path;
        int size;
        Glyph g;
        State s;
    };
    // The combined glyphs are built once and reused for their different states. File stem and
    // badge do not correspond word for word: the integ_pause and store_pause files show the play
    // badge, while plain integ and store show the pause badge.
    const Glyph integStart = withBadge(gIntegral, gPlay);
    const Glyph integPause = withBadge(gIntegral, gPause);
    const Glyph integReset = withBadge(gIntegral, gReset);
    const Glyph integSet = withBadge(gIntegral, gGear);
    const Glyph storeStart = withBadge(gDisk, gPlay);
    const Glyph storePause = withBadge(gDisk, gPause);
    const Glyph storeReset = withBadge(gDisk, gStop);
    const Glyph storeSet = withBadge(gDisk, gGear);
    // Read an entry by its state, not by its folder: start_normal, integ_normal and store_normal
    // are given the Pressed look. A new picture of this kind needs just one more line here.
    const QList<Tool> tools = {
        // left tool bar, 83 x 83
        {"MainWindow/Hover/info_hover.png", 83, gInfo, Normal},
        {"MainWindow/Normal/info_normal.png", 83, gInfo, Hover},
        {"MainWindow/Active/info_pressed.png", 83, gInfo, Pressed},
        {"MainWindow/Disable/info_disable.png", 83, gInfo, Disabled},
        {"MainWindow/Hover/config_hover.png", 83, gGear, Normal},
        {"MainWindow/Normal/config_normal.png", 83, gGear, Hover},
        {"MainWindow/Active/config_pressed .png", 83, gGear, Pressed},
        {"MainWindow/Disable/config_disabled.png", 83, gGear, Disabled},
        {"MainWindow/Normal/filemanage_normal.png", 83, gFolder, Normal},
        {"MainWindow/Hover/filemanage_hover.png", 83, gFolder, Hover},
        {"MainWindow/Active/filemanage_pressed.png", 83, gFolder, Pressed},
        {"MainWindow/Disable/fileSave_disabled.png", 83, gFolder, Disabled},
        {"MainWindow/Hover/screenshot_hover.png", 83, gCamera, Normal},
        {"MainWindow/Normal/sreenshot_normal.png", 83, gCamera, Hover},
        {"MainWindow/Active/screenshot_pressed.png", 83, gCamera, Pressed},
        {"MainWindow/Disable/screenshot_disabled.png", 83, gCamera, Disabled},
        {"MainWindow/Normal/help_normal.png", 83, gHelp, Normal},
        {"MainWindow/Hover/help_hover.png", 83, gHelp, Hover},
        {"MainWindow/Active/help_pressed.png", 83, gHelp, Pressed},
        {"MainWindow/Disable/help_disabled.png", 83, gHelp, Disabled},
        // hold and single trigger
        {"MainWindow/Hover/pause_checked.png", 46, gPause, Normal},
        {"MainWindow/Normal/pause_normal.png", 46, gPause, Hover},
        {"MainWindow/Active/pause_ressed.png", 46, gPause, Pressed},
        {"MainWindow/Disable/pause_disable.png", 46, gPause, Disabled},
        {"MainWindow/Normal/start_normal.png", 46, gPlay, Pressed},
        {"MainWindow/Hover/start_hover.png", 46, gPlay, Hover},
        {"MainWindow/Active/start_pressed.png", 46, gPlay, Pressed},
        {"MainWindow/Hover/single_checked.png", 46, gSingle, Normal},
        {"MainWindow/Normal/single_normal.png", 46, gSingle, Hover},
        {"MainWindow/Active/single_pressed.png", 46, gSingle, Pressed},
        {"MainWindow/Disable/single_disable.png", 46, gSingle, Disabled},
        // integration
        {"MainWindow/Normal/integ_pause_normal.png", 46, integStart, Normal},
        {"MainWindow/Hover/integ_pause_hover.png", 46, integStart, Hover},
        {"MainWindow/Active/integ_pause_pressed.png", 46, integStart, Pressed},
        {"MainWindow/Normal/integ_normal.png", 46, integPause, Pressed},
        {"MainWindow/Hover/integ_hover.png", 46, integPause, Hover},
        {"MainWindow/Active/integ_pressed.png", 46, integPause, Pressed},
        {"MainWindow/Disable/integ_disable.png", 46, integStart, Disabled},
        {"MainWindow/Normal/integ_reset_normal.png", 46, integReset, Normal},
        {"MainWindow/Hover/integ_reset_hover.png", 46, integReset, Hover},
        {"MainWindow/Active/integ_reset_pressed.png", 46, integReset, Pressed},
        {"MainWindow/Disable/integ_reset_disable.png", 46, integReset, Disabled},
        {"MainWindow/Normal/integ_set_normal.png", 46, integSet, Normal},
        {"MainWindow/Hover/integ_set_hover.png", 46, integSet, Hover},
        {"MainWindow/Active/integ_set_pressed.png", 46, integSet, Pressed},
        {"MainWindow/Disable/integ_set_disable.png", 46, integSet, Disabled},
        // storage
        {"MainWindow/Normal/store_pause_normal.png", 46, storeStart, Normal},
        {"MainWindow/Hover/store_pause_hover.png", 46, storeStart, Hover},
        {"MainWindow/Active/store_pause_pressed.png", 46, storeStart, Pressed},
        {"MainWindow/Disable/store_pause_disable.png", 46, storeStart, Disabled},
        {"MainWindow/Normal/store_normal.png", 46, storePause, Pressed},
        {"MainWindow/Hover/store_hover.png", 46, storePause, Hover},
        {"MainWindow/Active/store_pressed.png", 46, storePause, Pressed},
        {"MainWindow/Disable/store_disable.png", 46, storePause, Disabled},
        {"MainWindow/Normal/store_reset_normal.png", 46, storeReset, Normal},
        {"MainWindow/Hover/store_reset_hover.png", 46, storeReset, Hover},
        {"MainWindow/Active/store_reset_pressed.png", 46, storeReset, Pressed},
        {"MainWindow/Disable/store_reset_disable.png", 46, storeReset, Disabled},
        {"MainWindow/Normal/store_set_normal.png", 46, storeSet, Normal},
        {"MainWindow/Hover/store_set_hover.png", 46, storeSet, Hover},
        {"MainWindow/Active/store_set_pressed.png", 46, storeSet, Pressed},
        {"MainWindow/Disable/store_set_disable.png", 46, storeSet, Disabled},
    };
    // The margin is left at its default, so the glyphs fill the same share of both button sizes.
    for (const Tool& t : tools)
        toolButton(t.path, t.size, t.g, t.s);

    // the five view buttons
    const struct
    {
        const char* name;
        Glyph g;
    } views[] = {
        {"numeric", gNumeric}, {"wave", gWave}, {"trend", gTrend}, {"vector", gVector}, {"bar", gBar}};
    // These buttons follow the plain scheme in which folder, suffix and look agree. Five views in
    // four states give 20 pictures.
    for (const auto& v : views) {
        toolButton(QStringLiteral("MainWindow/Normal/%1_normal.png").arg(v.name), 46, v.g, Normal);
        toolButton(QStringLiteral("MainWindow/Hover/%1_hover.png").arg(v.name), 46, v.g, Hover);
        toolButton(QStringLiteral("MainWindow/Active/%1_pressed.png").arg(v.name), 46, v.g, Pressed);
        toolButton(QStringLiteral("MainWindow/Disable/%1_disable.png").arg(v.name), 46, v.g, Disabled);
    }

    // status lamps
    const char* overs[] = {"U1", "U2", "U3", "I1", "I2", "I3"};
    // The same string is the lamp's label and its file name. The folder alone tells the unlit
    // picture from the lit one.
    for (const char* o : overs) {
        lamp(QStringLiteral("MainWindow/Normal/%1.png").arg(o), QString::fromLatin1(o), false, Pal::red);
        lamp(QStringLiteral("MainWindow/Active/%1.png").arg(o), QString::fromLatin1(o), true, Pal::red);
    }
    lamp(QStringLiteral("MainWindow/Normal/LabNormal.png"), QString(), false, Pal::green);
    lamp(QStringLiteral("MainWindow/Active/LabActive.png"), QString(), true, Pal::green);

    // main window surfaces
    gradientPanel(QStringLiteral("MainWindow/topBg.png"), 64, 30, QColor("#252e38"), QColor("#1a2028"),
                  QColor("#33404c"));
    gradientPanel(QStringLiteral("MainWindow/LeftBg.png"), 130, 64, QColor("#1d242c"), QColor("#171c22"),
                  QColor("#2c3641"), Qt::RightEdge);
    gradientPanel(QStringLiteral("MainWindow/TopMenu/mainBG.png"), 64, 64, QColor("#222a33"),
                  QColor("#1a2027"), QColor("#2f3a45"), Qt::TopEdge);
    roundPanel(QStringLiteral("MainWindow/TopMenu/normalView.png"), 121, 38, QColor("#0f1418"),
               QColor("#141a20"), QColor("#34414d"), 4);
    roundPanel(QStringLiteral("MainWindow/Normal/bg_normal.png"), 120, 40, Pal::bg3, Pal::bg2, Pal::rim, 4);
    roundPanel(QStringLiteral("MainWindow/Active/bg_select.png"), 120, 40, QColor("#4a3024"),
               QColor("#33221b"), Pal::orange, 4);
    {
        QImage img = canvas(2, 50);
        QPainter p;
        begin(p, img);
        // The left column fades in and out along its height, and the right one is an even,
        // half-transparent black. Together they look like a groove on whatever lies beneath.
        QLinearGradient g(0, 0, 0, 50);
        g.setColorAt(0, QColor(80, 96, 112, 0));
        g.setColorAt(0.5, QColor(80, 96, 112, 255));
        g.setColorAt(1, QColor(80, 96, 112, 0));
        p.fillRect(QRect(0, 0, 1, 50), g);
        p.fillRect(QRect(1, 0, 1, 50), QColor(0, 0, 0, 90));
        p.end();
        save(QStringLiteral("Others/split.png"), img);
    }
    gradientPanel(QStringLiteral("boot/BG.png"), 64, 64, QColor("#101418"), QColor("#0c0f12"));
    gradientPanel(QStringLiteral("background/BG.png"), 64, 64, Pal::bg2, Pal::bg1);
    {
        // stretched with a 5-pixel border: rim in the border, dark inside
        QImage img = canvas(32, 32);
        QPainter p;
        begin(p, img);
        // Three fills are laid over each other from the outside in. What remains visible is a
        // 1-pixel rim, a 4-pixel band and a 22-pixel centre, so the border is 5 pixels wide, as
        // the stretching needs.
        p.fillRect(img.rect(), QColor("#2a333d"));
        p.fillRect(QRect(1, 1, 30, 30), QColor("#1b2128"));
        p.fillRect(QRect(5, 5, 22, 22), QColor("#0f1317"));
        p.end();
        save(QStringLiteral("context/contextBG.png"), img);
    }
    splash(QStringLiteral("boot/BG_ketrel.png"));
    icoFile(QStringLiteral("logo/logo_ketrel.ico"));
    icoFile(QStringLiteral("logo_icon.ico"));
    wordmark(QStringLiteral("MainWindow/logo.png"), 70, 17, Pal::glyph);
    wordmark(QStringLiteral("MainWindow/logo_ketrel.png"), 70, 17, Pal::cyan);
    // An entry becomes both the text on the picture and the file name below logo, so adding a name
    // here is enough to get its picture.
    const char* models[] = {"Arvex", "Bristan", "Corvane", "Dulmeth", "Essavar", "Forlin"};
    for (const char* m : models)
        modelLogo(QString::fromLatin1(m));

    // connection dialog and connect button
    dialogBackground(QStringLiteral("Connect/BG 1.png"), 527, 246, 38);
    smallGlyph(QStringLiteral("Connect/Add.png"), 46, 46, gPlus, Pal::cyan);
    smallGlyph(QStringLiteral("Connect/delete.png"), 21, 22, gClose, Pal::glyph);
    {
        // The connect button stretches this over its top right quarter: the
        // disc keeps to that quarter's top right corner, clear of the model
        // name below it on the button's picture.
        QImage img = canvas(24, 24);
        QPainter p;
        begin(p, img);
        p.setPen(QPen(Qt::white, 1.2));
        p.setBrush(Pal::red);
        // With half of the 1.2 pen added, the disc reaches 7.4 from its centre: 9.1 to 23.9 across
        // and 0.1 to 14.9 down, so it just fits. The cross gets a 9-pixel square around the same
        // centre.
        p.drawEllipse(QPointF(16.5, 7.5), 6.8, 6.8);
        gClose(p, QRectF(12, 3, 9, 9), Qt::white);
        p.end();
        save(QStringLiteral("MainWindow/closeIcon.png"), img);
    }
    {
        QImage img = canvas(17, 17);
        QPainter p;
        begin(p, img);
        p.setPen(QPen(Pal::rim, 1));
        p.setBrush(Pal::bg3);
        // The radius of 8 and half the pen make 8.5, half of the 17-pixel picture, so the circle
        // touches the borders without being cut.
        p.drawEllipse(QPointF(8.5, 8.5), 8, 8);
        gClose(p, QRectF(2.5, 2.5, 12, 12), Pal::glyph);
        p.end();
        save(QStringLiteral("background/close.png"), img);
    }
    dialogBackground(QStringLiteral("background/MsgBg.png"), 527, 202, 30);
    // The alpha of 235 leaves the panel slightly see-through. The rim is opaque.
    roundPanel(QStringLiteral("connectPopup/BG.png"), 200, 200, QColor(30, 37, 45, 235),
               QColor(22, 27, 33, 235), Pal::rim, 12);
    // The number of frames must agree with the ten dots in spinnerFrame, or the animation would
    // jump when it starts over.
    for (int i = 0; i < 10; ++i)
        spinnerFrame(i);

    // tabs
    {
        for (int sel = 0; sel < 2; ++sel) {
            QImage img = canvas(100, 28);
            QPainter p;
            begin(p, img);
            QPainterPath path;
            // The shape is taller than the picture: it ends at 34.5 and its lower corners begin at
            // 29.5, below the 28 visible rows. The tab therefore has round corners at the top and
            // runs straight off the bottom.
            path.addRoundedRect(QRectF(0.5, 0.5, 99, 34), 5, 5);
            QLinearGradient g(0, 0, 0, 28);
            g.setColorAt(0, sel ? QColor("#f79249") : QColor("#2c3844"));
            g.setColorAt(1, sel ? QColor("#e0662e") : QColor("#222b34"));
            p.setClipRect(QRect(0, 0, 100, 28));
            p.setPen(QPen(sel ? Pal::orange : Pal::rim, 1));
            p.setBrush(g);
            p.drawPath(path);
            p.end();
            save(sel ? QStringLiteral("Tab/tipBtnSelect.png") : QStringLiteral("Tab/tipBtn.png"), img);
        }
    }

    // labels, fields and buttons of the settings pages
    roundPanel(QStringLiteral("Label/first_title_123.png"), 123, 19, QColor("#2c5f7c"), QColor("#214a61"),
               QColor("#3c7898"), 3);
    // The number at the end of such a name is the width in pixels. Keep it equal to the width
    // argument if a size changes.
    roundPanel(QStringLiteral("Label/second_title_123.png"), 123, 19, QColor("#d7e6ed"), QColor("#c3d7e1"),
               QColor("#9ab6c4"), 3);
    roundPanel(QStringLiteral("Label/pure_title_123.png"), 123, 19, QColor("#34536a"), QColor("#29445a"),
               QColor("#456985"), 3);
    roundPanel(QStringLiteral("Label/third_title_75.png"), 75, 19, QColor("#d7e6ed"), QColor("#c3d7e1"),
               QColor("#9ab6c4"), 3);
    {
        QImage img = canvas(650, 2);
        // No smoothing is needed, since just two whole pixel rows are filled: a coloured one that
        // fades over the outer 15 percent at either end, about 97 pixels, and a faint white one
        // below it of even strength.
        QPainter p(&img);
        QLinearGradient g(0, 0, 650, 0);
        g.setColorAt(0, QColor(58, 92, 112, 0));
        g.setColorAt(0.15, QColor(58, 92, 112, 255));
        g.setColorAt(0.85, QColor(58, 92, 112, 255));
        g.setColorAt(1, QColor(58, 92, 112, 0));
        p.fillRect(QRect(0, 0, 650, 1), g);
        p.fillRect(QRect(0, 1, 650, 1), QColor(255, 255, 255, 60));
        p.end();
        save(QStringLiteral("Label/dividing_line_650.png"), img);
    }
    roundPanel(QStringLiteral("LineEdit/LineEdit_170.png"), 170, 19, QColor("#1a2129"), QColor("#222a33"),
               QColor("#4a5a69"), 3);
    // Both gradient colours are the same, so the disabled field is flat, unlike the enabled one.
    roundPanel(QStringLiteral("LineEdit/LineEdit_disabled_170.png"), 170, 19, QColor("#30363d"),
               QColor("#30363d"), QColor("#3e454d"), 3);
    roundPanel(QStringLiteral("store/input_56.png"), 56, 19, QColor("#1a2129"), QColor("#222a33"),
               QColor("#4a5a69"), 3);
    roundPanel(QStringLiteral("store/input_disabled_56.png"), 56, 19, QColor("#30363d"), QColor("#30363d"),
               QColor("#3e454d"), 3);
    roundPanel(QStringLiteral("Button/Normal/Btn_Normal_132.png"), 132, 29, QColor("#2c5f7c"),
               QColor("#1d4358"), QColor("#3c7898"), 4);
    roundPanel(QStringLiteral("Button/Selected/Btn_Selected_132.png"), 132, 29, QColor("#f79249"),
               QColor("#e0662e"), Pal::orange, 4);
    roundPanel(QStringLiteral("Button/Normal/LeftMenuBtn_Normal.png"), 150, 36, Pal::bg3, Pal::bg2, Pal::rim,
               4);
    roundPanel(QStringLiteral("Button/Selected/LeftMenuBtn_Selected.png"), 150, 36, QColor("#f79249"),
               QColor("#e0662e"), Pal::orange, 4);
    roundPanel(QStringLiteral("Button/Normal/connectButtonNormal.png"), 101, 29, QColor("#2c5f7c"),
               QColor("#1d4358"), QColor("#3c7898"), 4);
    roundPanel(QStringLiteral("Button/Selected/connectButtonSelected.png"), 101, 29, QColor("#f79249"),
               QColor("#e0662e"), Pal::orange, 4);
    roundPanel(QStringLiteral("sys/normalBtn.png"), 120, 29, QColor("#2c5f7c"), QColor("#1d4358"),
               QColor("#3c7898"), 4);
    roundPanel(QStringLiteral("sys/pressedBtn.png"), 120, 29, QColor("#f79249"), QColor("#e0662e"),
               Pal::orange, 4);
    roundPanel(QStringLiteral("sys/disabledBtn.png"), 120, 29, QColor("#3a4149"), QColor("#30363d"),
               QColor("#474f58"), 4);
    {
        QImage yes = canvas(20, 20);
        QPainter p;
        begin(p, yes);
        p.setPen(Qt::NoPen);
        p.setBrush(Pal::green);
        p.drawEllipse(QPointF(10, 10), 9, 9);
        QPolygonF tick;
        tick << QPointF(5.5, 10.5) << QPointF(8.5, 13.5) << QPointF(14.5, 6.5);
        p.setPen(linePen(Qt::white, 2.2));
        p.drawPolyline(tick);
        p.end();
        save(QStringLiteral("sys/yes.png"), yes);
        QImage no = canvas(20, 20);
        // The painter is used again for the second image. It had to be ended on the first, and
        // begin sets the smoothing hints anew because they do not carry over.
        begin(p, no);
        p.setPen(Qt::NoPen);
        p.setBrush(Pal::red);
        p.drawEllipse(QPointF(10, 10), 9, 9);
        gClose(p, QRectF(3, 3, 14, 14), Qt::white);
        p.end();
        save(QStringLiteral("sys/no.png"), no);
    }
    {
        QImage img = canvas(12, 8);
        QPainter p;
        begin(p, img);
        for (int dis = 0; dis < 2; ++dis) {
            // Both pictures are painted on one image. Without clearing it, the second triangle's
            // soft edges would blend with those of the first.
            img.fill(Qt::transparent);
            QPolygonF t;
            t << QPointF(1.5, 1.5) << QPointF(10.5, 1.5) << QPointF(6, 6.5);
            p.setPen(Qt::NoPen);
            p.setBrush(dis ? Pal::glyphDim : Pal::glyph);
            p.drawPolygon(t);
            save(dis ? QStringLiteral("ComBoBox/Down_Disabled.png") : QStringLiteral("ComBoBox/Down.png"),
                 img);
        }
        p.end();
    }
    roundPanel(QStringLiteral("Others/scrollbar_v.png"), 10, 40, QColor("#1a2027"), QColor("#1a2027"),
               QColor("#262e37"), 5);
    // A radius of 5 is half the width of 10, so the ends are full half circles.
    roundPanel(QStringLiteral("Others/scrollbar_handle_v.png"), 10, 40, QColor("#5b6b7a"), QColor("#4a5866"),
               QColor("#6c7d8d"), 5);

    checkBox(QStringLiteral("CheckBox/checkbox_normal.png"), false, true);
    checkBox(QStringLiteral("CheckBox/checkbox_selected.png"), true, true);
    // The two flags are on and enabled, in that order: this one is off and disabled, the next on
    // and disabled.
    checkBox(QStringLiteral("CheckBox/checkbox_disabled.png"), false, false);
    checkBox(QStringLiteral("CheckBox/checkbox_selected_disabled.png"), true, false);
    radio(QStringLiteral("RadioButton/RadioOff.png"), false, true);
    radio(QStringLiteral("RadioButton/RadioOn.png"), true, true);
    radio(QStringLiteral("RadioButton/RadioDisabled.png"), false, false);
    radio(QStringLiteral("RadioButton/RadioOnDisabled.png"), true, false);
    slope(QStringLiteral("RadioButton/IconRadio/up.png"), 0);
    slope(QStringLiteral("RadioButton/IconRadio/down.png"), 1);
    slope(QStringLiteral("RadioButton/IconRadio/upAdown.png"), 2);
    switchPic(QStringLiteral("Switch/switch_off.png"), false, true);
    switchPic(QStringLiteral("Switch/switch_on.png"), true, true);
    switchPic(QStringLiteral("Switch/switch_off_disabled.png"), false, false);
    switchPic(QStringLiteral("Switch/switch_on_disabled.png"), true, false);
    const char* parts[] = {"Left", "Middle", "Right"};
    // The index picks the name and is also the part number that blockButton expects, so the list
    // must stay in the order left, middle, right.
    for (int i = 0; i < 3; ++i) {
        blockButton(QStringLiteral("BlockButton/btn%1_normal.png").arg(parts[i]), i, false);
        blockButton(QStringLiteral("BlockButton/btn%1_click.png").arg(parts[i]), i, true);
    }

    // numeric tables: header and name cells dark, value cells light
    roundPanel(QStringLiteral("numeric/all_bigTitle.png"), 120, 30, QColor("#2c5f7c"), QColor("#214a61"),
               QColor("#3c7898"), 2);
    roundPanel(QStringLiteral("numeric/all_littleTitle.png"), 120, 30, QColor("#34536a"), QColor("#29445a"),
               QColor("#456985"), 2);
    roundPanel(QStringLiteral("numeric/all_valueTitle.png"), 120, 30, QColor("#eef4f7"), QColor("#dde9ef"),
               QColor("#a9c3cf"), 2);
    roundPanel(QStringLiteral("numeric/double_littleTitle.png"), 120, 30, QColor("#34536a"),
               QColor("#29445a"), QColor("#456985"), 2);
    roundPanel(QStringLiteral("numeric/double_littleToggleTitle.png"), 120, 30, QColor("#f79249"),
               QColor("#e0662e"), Pal::orange, 2);
    roundPanel(QStringLiteral("numeric/double_valueTitle.png"), 120, 30, QColor("#eef4f7"), QColor("#dde9ef"),
               QColor("#a9c3cf"), 2);
    roundPanel(QStringLiteral("numeric/std_TitleToggleTitle.png"), 120, 30, QColor("#f79249"),
               QColor("#e0662e"), Pal::orange, 2);

    // file manager
    gradientPanel(QStringLiteral("FileManager/explorer_BG.png"), 64, 64, Pal::bg2, Pal::bg1);
    gradientPanel(QStringLiteral("FileManager/topFrame_bg.png"), 64, 40, QColor("#252e38"), QColor("#1e252d"),
                  QColor("#33404c"));
    gradientPanel(QStringLiteral("FileManager/downFrame_bg.png"), 64, 40, QColor("#1e252d"),
                  QColor("#1a2027"), QColor("#33404c"), Qt::TopEdge);
    gradientPanel(QStringLiteral("FileManager/fileshow_bg.png"), 64, 64, QColor("#13181d"),
                  QColor("#13181d"));
    gradientPanel(QStringLiteral("FileManager/root_bg.png"), 64, 64, QColor("#171c22"), QColor("#171c22"),
                  QColor("#2c3641"), Qt::RightEdge);
    gradientPanel(QStringLiteral("FileManager/menu_bg.png"), 64, 64, QColor("#252e38"), QColor("#1e252d"));
    gradientPanel(QStringLiteral("FileManager/table_heaer.png"), 64, 24, QColor("#2c3844"), QColor("#222b34"),
                  QColor("#3a4754"));
    gradientPanel(QStringLiteral("FileManager/table_heaer_t.png"), 64, 24, QColor("#34414e"),
                  QColor("#28323c"), Pal::cyan);
    roundPanel(QStringLiteral("FileManager/topPathInput.png"), 200, 24, QColor("#121820"), QColor("#161d25"),
               QColor("#3a4754"), 3);
    // All colours have zero alpha, so the file is a fully transparent picture of the same size as
    // the selected one that follows.
    roundPanel(QStringLiteral("FileManager/file_bg.png"), 96, 96, QColor(0, 0, 0, 0), QColor(0, 0, 0, 0),
               QColor(0, 0, 0, 0), 4);
    // 47, 179, 214 is Pal::cyan written out so that it can carry an alpha value. If the palette's
    // cyan changes, these numbers have to be changed by hand.
    roundPanel(QStringLiteral("FileManager/file_bg_selected.png"), 96, 96, QColor(47, 179, 214, 70),
               QColor(47, 179, 214, 50), Pal::cyan, 4);
    roundPanel(QStringLiteral("FileManager/selected.png"), 64, 24, QColor(47, 179, 214, 70),
               QColor(47, 179, 214, 50), Pal::cyan, 2);
    // An empty tag selects the page with ruled lines, and the invalid colour is never read.
    fileIcon(QStringLiteral("FileManager/fileIcon_normal.png"), QString(), QColor());
    fileIcon(QStringLiteral("FileManager/fileIcon_csv.png"), QStringLiteral("CSV"), QColor("#2f9e5c"));
    fileIcon(QStringLiteral("FileManager/fileIcon_txt.png"), QStringLiteral("TXT"), QColor("#4a6a86"));
    fileIcon(QStringLiteral("FileManager/fileIcon_jpg.png"), QStringLiteral("IMG"), QColor("#b05a2e"));
    smallGlyph(
        QStringLiteral("FileManager/folderIcon_normal.png"), 32, 32,
        [](QPainter& p, const QRectF& r, const QColor& c) {
            p.setPen(Qt::NoPen);
            // This glyph has two fixed yellows and ignores the colour it receives. The argument
            // has to be there because the Glyph signature requires it.
            p.setBrush(QColor("#d9a441"));
            QPainterPath path;
            const qreal w = r.width();
            path.moveTo(r.left() + w * 0.06, r.top() + w * 0.2);
            path.lineTo(r.left() + w * 0.38, r.top() + w * 0.2);
            path.lineTo(r.left() + w * 0.46, r.top() + w * 0.3);
            path.lineTo(r.left() + w * 0.94, r.top() + w * 0.3);
            path.lineTo(r.left() + w * 0.94, r.top() + w * 0.84);
            path.lineTo(r.left() + w * 0.06, r.top() + w * 0.84);
            path.closeSubpath();
            p.drawPath(path);
            // The lighter front covers the folder from 0.4 w down to the same lower edge at 0.84
            // w, which leaves the tab and a strip of the darker back visible above it.
            p.setBrush(QColor("#f0c060"));
            p.drawRect(QRectF(r.left() + w * 0.06, r.top() + w * 0.4, w * 0.88, w * 0.44));
            Q_UNUSED(c);
        },
        Pal::glyph);
    smallGlyph(
        QStringLiteral("FileManager/desktop.png"), 20, 20,
        [](QPainter& p, const QRectF& r, const QColor& c) {
            const qreal w = r.width();
            p.setPen(linePen(c, w * 0.08));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(r.left() + w * 0.08, r.top() + w * 0.14, w * 0.84, w * 0.56), 1.5, 1.5);
            p.drawLine(QPointF(r.center().x(), r.top() + w * 0.7),
                       QPointF(r.center().x(), r.top() + w * 0.86));
            p.drawLine(QPointF(r.left() + w * 0.3, r.top() + w * 0.86),
                       QPointF(r.right() - w * 0.3, r.top() + w * 0.86));
        },
        Pal::glyph);
    smallGlyph(QStringLiteral("FileManager/disk.png"), 20, 20, gDisk, Pal::glyph);
    smallGlyph(QStringLiteral("FileManager/save.png"), 20, 20, gDisk, Pal::cyan);
    smallGlyph(
        QStringLiteral("FileManager/favorites.png"), 20, 20,
        [](QPainter& p, const QRectF& r, const QColor& c) {
            QPolygonF star;
            for (int i = 0; i < 10; ++i) {
                // Ten points 36 degrees apart, starting at the top, alternate between the radii
                // 0.46 and 0.2 of the width. Joined in order they form a star with five points.
                const qreal a = qDegreesToRadians(-90.0 + i * 36.0);
                const qreal rr = r.width() * (i % 2 ? 0.2 : 0.46);
                star << r.center() + QPointF(qCos(a) * rr, qSin(a) * rr);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPolygon(star);
        },
        Pal::orange);
    // Fixes the direction, so that the arrow fits the Glyph type smallGlyph takes.
    auto leftArrow = [](QPainter& p, const QRectF& r, const QColor& c) { arrowGlyph(p, r, c, true); };
    auto rightArrow = [](QPainter& p, const QRectF& r, const QColor& c) { arrowGlyph(p, r, c, false); };
    smallGlyph(QStringLiteral("FileManager/leftButton_normal.png"), 24, 24, leftArrow, Pal::glyph);
    smallGlyph(QStringLiteral("FileManager/leftButton_selected.png"), 24, 24, leftArrow, Pal::orange);
    smallGlyph(QStringLiteral("FileManager/leftButton_disabled.png"), 24, 24, leftArrow, Pal::glyphDim);
    smallGlyph(QStringLiteral("FileManager/rightButton_normal.png"), 24, 24, rightArrow, Pal::glyph);
    smallGlyph(QStringLiteral("FileManager/rightButton_selected.png"), 24, 24, rightArrow, Pal::orange);
    smallGlyph(QStringLiteral("FileManager/rightButton_disabled.png"), 24, 24, rightArrow, Pal::glyphDim);

    // The page bar beside the paged tables: a chevron up (previous page),
    // a chevron down (next page) and the numbered page buttons.
    const auto pageTile = [](const QString& rel, State s, int chevron) {
        QImage img = canvas(26, 30);
        QPainter p;
        begin(p, img);
        // One pixel is kept free around the tile, and the 24 by 28 area puts the chevron's centre
        // at (13, 15), the middle of the picture.
        const QRectF r(1, 1, 24, 28);
        tile(p, r, s, 4);
        if (chevron != 0) {
            const qreal cx = r.center().x();
            const qreal cy = r.center().y();
            QPolygonF a;
            if (chevron < 0)
                a << QPointF(cx - 6, cy + 3) << QPointF(cx, cy - 3) << QPointF(cx + 6, cy + 3);
            else
                a << QPointF(cx - 6, cy - 3) << QPointF(cx, cy + 3) << QPointF(cx + 6, cy - 3);
            p.setPen(linePen(glyphColor(s), 2.2));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(a);
        }
        p.end();
        save(rel, img);
    };
    pageTile(QStringLiteral("TabBar/prev_normal.png"), Normal, -1);
    pageTile(QStringLiteral("TabBar/prev_pressed.png"), Pressed, -1);
    pageTile(QStringLiteral("TabBar/next_normal.png"), Normal, 1);
    pageTile(QStringLiteral("TabBar/next_pressed.png"), Pressed, 1);
    pageTile(QStringLiteral("TabBar/page_normal.png"), Normal, 0);
    pageTile(QStringLiteral("TabBar/page_checked.png"), Pressed, 0);
    smallGlyph(QStringLiteral("FileManager/refrush_normal.png"), 22, 20, gReset, Pal::glyph);
    smallGlyph(QStringLiteral("FileManager/refrush_selected.png"), 22, 20, gReset, Pal::orange);
    auto filter = [](QPainter& p, const QRectF& r, const QColor& c) {
        QPolygonF f;
        const qreal w = r.width();
        f << QPointF(r.left() + w * 0.1, r.top() + w * 0.15)
          << QPointF(r.right() - w * 0.1, r.top() + w * 0.15)
          << QPointF(r.left() + w * 0.58, r.top() + w * 0.5)
          << QPointF(r.left() + w * 0.58, r.top() + w * 0.85)
          << QPointF(r.left() + w * 0.42, r.top() + w * 0.75)
          << QPointF(r.left() + w * 0.42, r.top() + w * 0.5);
        p.setPen(linePen(c, w * 0.07));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(f);
    };
    smallGlyph(QStringLiteral("FileManager/filter_normal.png"), 20, 20, filter, Pal::glyph);
    smallGlyph(QStringLiteral("FileManager/filter_selected.png"), 20, 20, filter, Pal::orange);
    auto listView = [](QPainter& p, const QRectF& r, const QColor& c) {
        const qreal w = r.width();
        p.setPen(linePen(c, w * 0.1));
        for (int i = 0; i < 3; ++i) {
            const qreal y = r.top() + w * (0.25 + i * 0.25);
            // A point drawn with a round cap becomes a dot as wide as the pen, here 2 pixels in a
            // 20-pixel picture.
            p.drawPoint(QPointF(r.left() + w * 0.15, y));
            p.drawLine(QPointF(r.left() + w * 0.32, y), QPointF(r.right() - w * 0.1, y));
        }
    };
    auto iconView = [](QPainter& p, const QRectF& r, const QColor& c) {
        const qreal w = r.width();
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The four squares start at 0.12 and 0.54 of the width and are 0.34 wide. That leaves a
        // gap of 0.08 between them and equal margins of 0.12 outside.
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                p.drawRoundedRect(QRectF(r.left() + w * (0.12 + i * 0.42), r.top() + w * (0.12 + j * 0.42),
                                         w * 0.34, w * 0.34),
                                  1.5, 1.5);
    };
    smallGlyph(QStringLiteral("FileManager/view_list_normal.png"), 20, 20, listView, Pal::glyph);
    smallGlyph(QStringLiteral("FileManager/view_list_selected.png"), 20, 20, listView, Pal::orange);
    smallGlyph(QStringLiteral("FileManager/view_normal.png"), 20, 20, iconView, Pal::glyph);
    smallGlyph(QStringLiteral("FileManager/view_selected.png"), 20, 20, iconView, Pal::orange);
    sortGlyph(QStringLiteral("FileManager/sort_asc.png"), true, false);
    sortGlyph(QStringLiteral("FileManager/sort_asc_selected.png"), true, true);
    sortGlyph(QStringLiteral("FileManager/sort_desc.png"), false, false);
    sortGlyph(QStringLiteral("FileManager/sort_desc_selected.png"), false, true);
}

} // namespace

int main(int argc, char** argv)
{
    // Needed before any text is drawn or measured, because fonts rely on it. It also takes Qt's
    // own options, such as -platform, out of argc and argv, so it has to come before the argument
    // check. Without a display, a platform plugin that can do without one must be chosen.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        // Differs from the status 1 that save uses for a failed write, so a script can tell a
        // wrong call from a disk problem.
        return 2;
    }
    // Command-line arguments arrive in the system's local encoding, so a folder name with accented
    // letters needs this conversion. It has to be done before drawAll, as save puts g_out in front
    // of each path.
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    drawAll();
    // Reached only if every write succeeded, because save ends the program on the first failure.
    // The number is therefore the full count of pictures.
    std::printf("%d pictures drawn\n", g_count);
    return 0;
}
