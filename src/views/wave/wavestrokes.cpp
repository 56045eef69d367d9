#include "views/wave/wavestrokes.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <QVarLengthArray>

namespace {

// Where the strokes may be set directly: the image, the shift of the
// painter's coordinates and the rectangle its pixels may change in.
struct Target
{
    QImage* image = nullptr;
    double dx = 0;
    double dy = 0;
    QRect allowed;
    quint32 color = 0;
};

bool directTarget(QPainter& p, Target& t)
{
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied)
        return false;

    // A one-pixel solid opaque pen with its ends drawn, no blending with
    // what is there, no anti-aliasing: each stroke sets whole pixels of the
    // pen's colour.
    const QPen pen = p.pen();
    if (pen.style() != Qt::SolidLine || pen.capStyle() == Qt::FlatCap || pen.widthF() > 1 ||
        pen.brush().style() != Qt::SolidPattern || pen.color().alpha() != 255)
        return false;
    if (p.renderHints() & (QPainter::Antialiasing | QPainter::Qt4CompatiblePainting))
        return false;
    if (p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver || p.hasClipping())
        return false;
    const QTransform transform = p.deviceTransform();
    if (transform.type() > QTransform::TxTranslate)
        return false;

    // What the paint may change: the image, or the one rectangle of the
    // region being repainted.
    const QRegion clip = engine->systemClip();
    QRect allowed = image->rect();
    if (!clip.isEmpty()) {
        if (clip.rectCount() != 1)
            return false;
        allowed &= clip.boundingRect();
    }
    if (allowed.isEmpty())
        return false;

    t.image = image;
    t.dx = transform.dx();
    t.dy = transform.dy();
    t.allowed = allowed;
    t.color = pen.color().rgba();
    return true;
}

} // namespace

int WaveStrokes::drawVertical(QPainter& p, const QPointF* pairs, int count)
{
    if (count <= 0)
        return 0;
    Target t;
    if (!directTarget(p, t)) {
        p.drawLines(pairs, count);
        return 0;
    }
    // The engine writes into the image's own pixels; so does this (the
    // painter holds the image detached since it began).
    uchar* bits = const_cast<uchar*>(t.image->constBits());
    const qsizetype bytesPerLine = t.image->bytesPerLine();
    const double left = t.allowed.left();
    const double right = double(t.allowed.right()) + 1;
    const double top = t.allowed.top();
    const double bottom = double(t.allowed.bottom()) + 1;

    QVarLengthArray<QPointF, 256> others;
    for (int i = 0; i < count; ++i) {
        const QPointF& a = pairs[2 * i];
        const QPointF& b = pairs[2 * i + 1];
        // In device coordinates as the rasterizer maps them.
        const double x = a.x() + t.dx;
        const double y1 = a.y() + t.dy;
        const double y2 = b.y() + t.dy;
        // Not a vertical stroke wholly inside, or one too short for a
        // direction (the rasterizer draws those as points or across): the
        // painter draws it.
        const bool inside = a.x() == b.x() && x >= left && x < right && y1 >= top && y1 < bottom &&
                            y2 >= top && y2 < bottom;
        const int f1 = inside ? int(y1 * 64.) : 0;
        const int f2 = inside ? int(y2 * 64.) : 0;
        if (!inside || f1 == f2 || a == b) {
            others.append(a);
            others.append(b);
            continue;
        }
        // The rasterizer's rule for a vertical stroke with its ends drawn,
        // in 1/64 pixel: the column the x falls in, every row from the one
        // the upper end falls in to the one the lower end falls in.
        const int column = int(x * 64.) >> 6;
        const int first = qMin(f1, f2) >> 6;
        const int last = qMax(f1, f2) >> 6;
        uchar* at = bits + first * bytesPerLine + column * 4;
        for (int row = first; row <= last; ++row, at += bytesPerLine)
            *reinterpret_cast<quint32*>(at) = t.color;
    }
    if (!others.isEmpty())
        p.drawLines(others.constData(), others.size() / 2);
    return count - others.size() / 2;
}
