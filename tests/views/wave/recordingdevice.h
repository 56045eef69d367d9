/*
 * A QPainter opened on the device gets the engine from paintEngine() and drives it through Qt's
 * virtual calls. Pen and transform arrive first in updateState and are cached; the draw calls then
 * map their coordinates with the cached transform and append to public lists, which a test reads
 * through engine(). Nothing empties those lists when a painter begins or ends, so results add up
 * over several paints until clear() is called.
 */
#pragma once

// A paint device that draws nothing and records what a painter asked of it:
// every line, point, polygon and text, in device coordinates, with the
// pen's colour. The wave screen's tests count strokes and read coordinates
// and texts from it.

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPointF>
#include <QPolygonF>
#include <QSize>
#include <QString>
#include <QTextItem>
#include <QTransform>

class RecordingEngine : public QPaintEngine
{
public:
    struct Line
    {
        QLineF line;
        QColor color;
        Qt::PenStyle style;
    };
    struct Text
    {
        QString text;
        QPointF at;
        QColor color;
    };

    QList<Line> lines;
    QList<QPointF> points;
    // Runs parallel to points: the colour at index i belongs to the point at index i, so both must
    // grow and be cleared together.
    QList<QColor> pointColors;
    QList<QPolygonF> polygons;
    QList<Text> texts;
    int pixmaps = 0;
    // Counts calls and not strokes: one drawLines call with 100 segments adds 1 here and 100
    // entries to lines.
    int lineCalls = 0;
    int pointCalls = 0;

    // With all features claimed, QPainter leaves transforms to the engine and does not emulate
    // them. That is why each draw method has to map its own coordinates.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    void clear()
    {
        lines.clear();
        points.clear();
        pointColors.clear();
        polygons.clear();
        texts.clear();
        pixmaps = lineCalls = pointCalls = 0;
    }

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Qt flags only what has changed, so pen and transform are kept between calls. Reading the
    // others from the state unflagged is avoided.
    void updateState(const QPaintEngineState& state) override
    {
        if (state.state() & DirtyPen)
            m_pen = state.pen();
        if (state.state() & DirtyTransform)
            m_transform = state.transform();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override { ++pixmaps; }
    void drawLines(const QLineF* l, int count) override
    {
        ++lineCalls;
        for (int i = 0; i < count; ++i)
            lines.append({m_transform.map(l[i]), m_pen.color(), m_pen.style()});
    }
    void drawLines(const QLine* l, int count) override
    {
        ++lineCalls;
        for (int i = 0; i < count; ++i)
            lines.append({m_transform.map(QLineF(l[i])), m_pen.color(), m_pen.style()});
    }
    void drawPoints(const QPointF* p, int count) override
    {
        ++pointCalls;
        for (int i = 0; i < count; ++i) {
            points.append(m_transform.map(p[i]));
            pointColors.append(m_pen.color());
        }
    }
    // Open polylines arrive here as well, told apart only by the mode, which is dropped together
    // with the pen.
    void drawPolygon(const QPointF* p, int count, PolygonDrawMode) override
    {
        QPolygonF poly;
        for (int i = 0; i < count; ++i)
            poly << m_transform.map(p[i]);
        polygons.append(poly);
    }
    void drawPolygon(const QPoint* p, int count, PolygonDrawMode mode) override
    {
        QVector<QPointF> f;
        for (int i = 0; i < count; ++i)
            f << QPointF(p[i]);
        drawPolygon(f.constData(), count, mode);
    }
    // Rectangles, paths and images leave no record, so a test cannot find backgrounds or path
    // strokes in the lists.
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawPath(const QPainterPath&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // The text is copied out at once, as Qt's text item is only meant for use during the call.
        texts.append({item.text(), m_transform.map(p), m_pen.color()});
    }
    Type type() const override { return QPaintEngine::User; }

    // Texts drawn so far, in order.
    QStringList textList() const
    {
        QStringList list;
        for (const Text& t : texts)
            list << t.text;
        return list;
    }

private:
    QPen m_pen;
    QTransform m_transform;
};

class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(const QSize& size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    RecordingEngine& engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            // Millimetres at 96 dpi in whole numbers: 254 / 960 equals 25.4 / 96, so 960 pixels
            // give 254 mm. Multiplying first keeps the division from yielding 0.
            return m_size.width() * 254 / 960;
        case PdmHeightMM:
            return m_size.height() * 254 / 960;
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    // Mutable because Qt declares paintEngine() const yet expects a pointer through which the
    // engine can be changed.
    mutable RecordingEngine m_engine;
};
