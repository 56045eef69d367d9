#include "controls/thinstrokes.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QTransform>
#include <QVarLengthArray>

#include <cmath>

namespace {

// Where the painter puts a stroke: its shift from the painter's coordinates
// to the pixels of the image the engine draws into, and the device's part
// of that image (a widget's place in its window's image; a whole image).
struct Target
{
    double dx = 0;
    double dy = 0;
    QPoint origin;
    // The device's pixels that strokes may be filled in, in the engine's
    // pixels: [left, right) x [top, bottom).
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool inside(double x, double y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool inside(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

using Rects = QVarLengthArray<QRect, 1024>;

// Whether the painter strokes a thin line as runs of whole pixels of its
// pen's colour, and where.
bool fillable(const QPainter& p, Target& t)
{
    const QPaintEngine* engine = p.paintEngine();
    const QPaintDevice* device = p.device();
    if (!p.isActive() || !engine || engine->type() != QPaintEngine::Raster || !device)
        return false;
    // The raster engine draws a pen thinner than one pixel with as much of
    // its colour as it is wide, and a wider one as an outline; a cosmetic
    // pen (width 0) and a pen of exactly one pixel set whole pixels. Flat
    // ends leave out the end pixels by other rules.
    const QPen pen = p.pen();
    if (pen.style() != Qt::SolidLine || pen.capStyle() == Qt::FlatCap || (pen.widthF() != 0 && pen.widthF() != 1) ||
        pen.brush().style() != Qt::SolidPattern || pen.color().alpha() != 255)
        return false;
    if (p.renderHints() & (QPainter::Antialiasing | QPainter::Qt4CompatiblePainting))
        return false;
    if (p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    if (p.viewTransformEnabled() && p.window() != p.viewport())
        return false;
    // The rectangles are filled with no transformation of the painter's
    // own: the engine then only shifts them by the device's whole-pixel
    // place in its image (a widget's in its window).
    const QTransform world = p.worldTransform();
    const QTransform full = p.deviceTransform();
    if (world.type() > QTransform::TxTranslate || full.type() > QTransform::TxTranslate)
        return false;
    const double ox = full.dx() - world.dx();
    const double oy = full.dy() - world.dy();
    if (std::fabs(ox - std::round(ox)) > 1e-6 || std::fabs(oy - std::round(oy)) > 1e-6)
        return false;
    t.dx = full.dx();
    t.dy = full.dy();
    t.origin = QPoint(int(std::round(ox)), int(std::round(oy)));
    // The engine's rules below hold where its pixel coordinates are not
    // negative.
    t.left = qMax(0, t.origin.x());
    t.top = qMax(0, t.origin.y());
    t.right = t.origin.x() + device->width();
    t.bottom = t.origin.y() + device->height();
    return t.left < t.right && t.top < t.bottom;
}

// The run of pixels the painter sets for the line a - b, as a rectangle in
// the engine's pixels; false when the line is not one the rule covers. The
// raster engine maps a line's ends to 1/64 pixel; a line that is wider than
// high in those units goes along x, one pixel per column from the column
// one end falls in to the column of the other, in the row its ends fall in
// when they share one; likewise along y. Lines of no length (drawn as a
// point), lines within one 1/64 (no direction) and lines reaching out of
// the device are left to the painter.
bool lineRect(const Target& t, const QPointF& a, const QPointF& b, QRect& r)
{
    if (a == b)
        return false;
    const double x1 = a.x() + t.dx;
    const double y1 = a.y() + t.dy;
    const double x2 = b.x() + t.dx;
    const double y2 = b.y() + t.dy;
    if (!t.inside(x1, y1) || !t.inside(x2, y2))
        return false;
    const int fx1 = int(x1 * 64.);
    const int fy1 = int(y1 * 64.);
    const int fx2 = int(x2 * 64.);
    const int fy2 = int(y2 * 64.);
    if (fx1 == fx2 && fy1 != fy2) {
        const int column = fx1 >> 6;
        r = QRect(QPoint(column, qMin(fy1, fy2) >> 6), QPoint(column, qMax(fy1, fy2) >> 6));
        return true;
    }
    if (fy1 == fy2 && fx1 != fx2) {
        const int row = fy1 >> 6;
        r = QRect(QPoint(qMin(fx1, fx2) >> 6, row), QPoint(qMax(fx1, fx2) >> 6, row));
        return true;
    }
    return false;
}

// Fills the rectangles (in the engine's pixels) with the pen's colour and
// leaves the painter as it was.
void fill(QPainter& p, const Target& t, Rects& rects)
{
    if (rects.isEmpty())
        return;
    for (QRect& r : rects)
        r.translate(-t.origin);
    const QPen pen = p.pen();
    const QBrush brush = p.brush();
    const QTransform world = p.worldTransform();
    p.setPen(Qt::NoPen);
    p.setBrush(pen.color());
    p.setWorldTransform(QTransform());
    p.drawRects(rects.constData(), rects.size());
    p.setWorldTransform(world);
    p.setBrush(brush);
    p.setPen(pen);
}

} // namespace

int ThinStrokes::drawLines(QPainter& p, const QPointF* pairs, int count)
{
    if (count <= 0)
        return 0;
    Target t;
    if (!fillable(p, t)) {
        p.drawLines(pairs, count);
        return 0;
    }
    Rects rects;
    QVarLengthArray<QPointF, 256> others;
    int filled = 0;
    for (int i = 0; i < count; ++i) {
        QRect r;
        if (lineRect(t, pairs[2 * i], pairs[2 * i + 1], r)) {
            ++filled;
            // A run that touches the one before in its column (or row)
            // joins it: the same pixels in fewer rectangles.
            if (!rects.isEmpty()) {
                QRect& last = rects.last();
                if (last.left() == r.left() && last.right() == r.right() && r.top() <= last.bottom() + 1 &&
                    r.bottom() + 1 >= last.top()) {
                    last.setTop(qMin(last.top(), r.top()));
                    last.setBottom(qMax(last.bottom(), r.bottom()));
                    continue;
                }
                if (last.top() == r.top() && last.bottom() == r.bottom() && r.left() <= last.right() + 1 &&
                    r.right() + 1 >= last.left()) {
                    last.setLeft(qMin(last.left(), r.left()));
                    last.setRight(qMax(last.right(), r.right()));
                    continue;
                }
            }
            rects.append(r);
        } else {
            others.append(pairs[2 * i]);
            others.append(pairs[2 * i + 1]);
        }
    }
    fill(p, t, rects);
    // Each line is drawn alone in one opaque colour: the order changes no
    // pixel.
    if (!others.isEmpty())
        p.drawLines(others.constData(), others.size() / 2);
    return filled;
}

bool ThinStrokes::drawPolyline(QPainter& p, const QPoint* points, int count)
{
    Target t;
    // Along a polyline the engine leaves out an end pixel beside a
    // zero-length end segment, and some corner pixels where a segment
    // leaves the device; those, and whole-pixel rules on a shift of a
    // fraction, are left to it. A last level segment may run past the
    // right edge (a curve that ends at the screen's edge): the pixels it
    // sets inside are the same.
    bool simple = count >= 2 && fillable(p, t) && t.dx == std::floor(t.dx) && t.dy == std::floor(t.dy) &&
                  points[0] != points[1] && points[count - 2] != points[count - 1];
    const QPoint shift = simple ? QPoint(int(t.dx), int(t.dy)) : QPoint();
    for (int i = 0; simple && i < count; ++i) {
        const QPoint a = points[i] + shift;
        if (i + 1 < count && points[i].x() != points[i + 1].x() && points[i].y() != points[i + 1].y())
            simple = false;
        else if (!t.inside(a.x(), a.y()) &&
                 !(i == count - 1 && points[i].y() == points[i - 1].y() && a.x() >= t.right &&
                   t.inside(points[i - 1].x() + shift.x(), points[i - 1].y() + shift.y())))
            simple = false;
    }
    if (!simple) {
        p.drawPolyline(points, count);
        return false;
    }
    // Every segment with both its ends, as the stroke covers it.
    const QRect area(QPoint(t.left, t.top), QPoint(t.right - 1, t.bottom - 1));
    Rects rects;
    rects.resize(count - 1);
    for (int i = 0; i + 1 < count; ++i) {
        const QPoint a = points[i] + shift;
        const QPoint b = points[i + 1] + shift;
        rects[i] = QRect(QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())), QPoint(qMax(a.x(), b.x()), qMax(a.y(), b.y()))) &
                   area;
    }
    fill(p, t, rects);
    return true;
}
