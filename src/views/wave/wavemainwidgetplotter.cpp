/*
 * Paints one wave screen in two layers: a cached pixmap holding grid, time labels and frame, and
 * over it the waveforms, markers, texts and cursors, drawn anew on each paint. paintScreen
 * compares a key of the background's inputs with the stored one, rebuilds the pixmap when they
 * differ, then calls drawTrace for each assigned trace and drawCursor for both cursors. Waveforms
 * and cursors share a transform whose y origin is the vertical centre, with upward values
 * negative. Painting also writes: the points go through a buffer lent by the worker, and
 * readCursor stores its readings in the screen and the worker.
 */
#include "views/wave/wavemainwidgetplotter.h"

#include "core/poweranalyzer.h"
#include "controls/thinstrokes.h"
#include "views/wave/wave.h"

#include <QDebug>
#include <QFontMetrics>
#include <QPainter>

namespace {

// traceColor checks its index against the literal 16, so the table and that bound have to change
// together.
const char* const kTraceColors[16] = {"#EFEA3A", "#6AB82D", "#AB539B", "#71C7D5", "#E71F19", "#EB5F1A",
                                      "#157339", "#898989", "#1E62AB", "#E95786", "#6F4598", "#E7A94D",
                                      "#00A29A", "#F09495", "#00A0E9", "#C9A8CB"};

// A sample far off the screen (or no number at all) is drawn at the edge of
// a band well outside it, so the painter never meets an absurd coordinate.
inline double screenY(double y)
{
    // The negated test also catches NaN, for which every comparison is false; a plain y < -1.0e5
    // would let it through to the painter.
    if (!(y >= -1.0e5))
        return -1.0e5;
    return y > 1.0e5 ? 1.0e5 : y;
}

} // namespace

WaveMainWidgetPlotter::WaveMainWidgetPlotter(QWidget* parent) : OpaqueWidget(parent)
{
    // The screen paints every pixel of itself (the background pixmap is the
    // whole rectangle); the view repaints its screens for every new frame.
}

// An index outside the table gives an invalid QColor rather than reading past its end.
QColor WaveMainWidgetPlotter::traceColor(int k)
{
    return (k >= 0 && k < 16) ? QColor(QLatin1String(kTraceColors[k])) : QColor();
}

void WaveMainWidgetPlotter::setWorker(Wave* worker)
{
    m_worker = worker;
}

// Bit k of the mask assigns trace k to this screen, with voltages on even and currents on odd
// bits: mask 3 shows U1 and I1.
void WaveMainWidgetPlotter::setTraceMask(int mask)
{
    m_traceMask = mask;
    update();
}

// Takes half of a twelfth of the height in pixels, converts it to points and clamps it to 7 to 9
// before truncating. At 96 dpi a height of 264 gives 11 px, 8.25 pt and so 8; a height of 480
// gives 15 pt and is held at 9.
int WaveMainWidgetPlotter::textPointSize() const
{
    const float px = float(drawHeight()) / 12 * 0.5f;
    float pt = px * 72 / float(logicalDpiY());
    if (pt < 7)
        pt = 7;
    if (pt > 9)
        pt = 9;
    return int(pt);
}

void WaveMainWidgetPlotter::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event);
    QPainter p(this);
    paintScreen(p);
}

// Leaves the painter shifted right by the margin and does not restore it, which is harmless to
// paintScreen because it passes a painter used for nothing else. Any new input read here must also
// go into BackgroundKey, or a stale pixmap stays on screen.
void WaveMainWidgetPlotter::drawBackground(QPainter& p) const
{
    const int w = drawWidth();
    const int h = drawHeight();
    const int m = margin();
    p.fillRect(QRect(0, 0, width(), height()), QBrush(Qt::black));
    p.translate(m, 0);

    const int graticule = m_worker ? m_worker->graticule() : 1;
    QPen grid;
    grid.setColor(QColor(80, 80, 80, 255));
    grid.setStyle(graticule == 0 ? Qt::SolidLine : graticule == 1 ? Qt::DashLine : Qt::NoPen);
    p.setPen(grid);
    if (graticule == 1) {
        // Multiplying before dividing keeps the rounding from adding up: for w = 975 the third
        // vertical line is at 2925 / 10 = 292, while 975 / 10 * 3 would give 291.
        for (int i = 1; i <= 5; ++i)
            p.drawLine(0, h * i / 6, w, h * i / 6);
        for (int i = 1; i <= 9; ++i)
            p.drawLine(w * i / 10, 0, w * i / 10, h);
    } else if (graticule == 0) {
        const double hw = w / 2.0;
        const double hh = h / 2.0;
        p.drawLine(QPointF(0, hh), QPointF(w, hh));
        p.drawLine(QPointF(hw, 0), QPointF(hw, h));
        for (int i = 1; i <= 5; ++i)
            p.drawLine(QPointF(hw - 5, h * i / 6), QPointF(hw + 5, h * i / 6));
        for (int i = 1; i <= 9; ++i)
            p.drawLine(QPointF(w * i / 10, hh - 5), QPointF(w * i / 10, hh + 5));
    }

    if (m_worker && m_worker->waveShowScale()) {
        QFont font;
        font.setPointSize(8);
        p.setFont(font);
        p.setPen(QPen(Qt::white));
        p.drawText(QPoint(10, h - 5), QStringLiteral("0s"));
        // The time base is in microseconds per division and the screen has ten divisions, so 5000
        // gives "0.05s". Widening to qint64 first keeps the product from overflowing int.
        const double seconds = double(qint64(m_worker->waveTimeDiv()) * 10) / 1000 / 1000;
        const QString right = QStringLiteral("%1s").arg(seconds, 0, 'g');
        const int textWidth = QFontMetrics(font, p.device()).horizontalAdvance(right);
        p.drawText(QPoint(w - textWidth - 10, h - 5), right);
    }

    p.setPen(QPen(QBrush(Qt::darkGray), 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(0, 0, w, h));
}

void WaveMainWidgetPlotter::paintScreen(QPainter& p)
{
    // Without a worker the key uses the same defaults as drawBackground, graticule 1 and no scale,
    // so an unattached screen still shows a dashed grid.
    BackgroundKey key;
    key.size = size();
    key.graticule = m_worker ? m_worker->graticule() : 1;
    key.showScale = m_worker && m_worker->waveShowScale();
    key.timeDiv = m_worker ? m_worker->waveTimeDiv() : 0;
    key.ratio = devicePixelRatioF();
    if (m_background.isNull() || !(key == m_backgroundKey)) {
        // The pixmap is allocated in device pixels but drawn in logical ones, so the grid stays
        // sharp on a scaled display; the ratio is in the key because a move to another display can
        // change it.
        m_background = QPixmap(size() * key.ratio);
        m_background.setDevicePixelRatio(key.ratio);
        m_background.fill(Qt::black);
        QPainter bp(&m_background);
        drawBackground(bp);
        m_backgroundKey = key;
        ++m_backgroundBuilds;
    }
    p.drawPixmap(0, 0, m_background);
    if (!m_worker)
        return;

    const int m = margin();
    const QTransform base = p.transform();
    // Text and graticule coordinates: x from the left end of the drawing
    // area; waveforms: y from the vertical centre.
    const QTransform plain = QTransform(base).translate(m, 0);
    const QTransform centred = QTransform(base).translate(m, height() / 2);
    p.setTransform(plain);

    QFont font;
    font.setPointSize(textPointSize());
    p.setFont(font);
    const QFontMetrics metrics(font, p.device());
    const double step = metrics.height() * 1.2;
    const int x = int(step);
    double y = int(step);

    PowerAnalyzer* pa = m_worker->powerAnalyzer();
    const int installed = pa ? pa->elementMask() : 0;
    // The first pass draws the voltages (k = 0, 2, 4), the second the currents (1, 3, 5), so
    // currents lie over voltages. The text row y advances only for a trace that is drawn, which
    // leaves no gaps in the list. Without a power analyzer no element counts as installed and no
    // trace is drawn.
    for (int pass = 0; pass < 2; ++pass) {
        for (int e = 0; e < 3; ++e) {
            const int k = 2 * e + pass;
            if (!(m_traceMask & (1 << k)) || !(installed & (1 << e)))
                continue;
            drawTrace(p, k, x, int(y), metrics.height(), plain, centred);
            y = int(y + step);
        }
    }

    if (m_worker->waveCursorSwitch()) {
        p.setTransform(centred);
        drawCursor(p, 0);
        drawCursor(p, 1);
    }
    p.setTransform(base);
}

// Needs a non-null worker, which paintScreen has checked. It switches between the two transforms
// itself and returns with the plain one set, so the caller must choose its own before drawing
// anything else.
void WaveMainWidgetPlotter::drawTrace(QPainter& p, int k, int textX, int textY, double fontHeight,
                                      const QTransform& plain, const QTransform& centred)
{
    const int e = k / 2;
    const bool voltage = (k % 2) == 0;
    const int w = drawWidth();
    const int h = drawHeight();
    const int m = margin();

    p.setTransform(centred);
    m_tracePen = QPen(traceColor(k));
    m_tracePen.setStyle(m_worker->waveShowStyle() ? Qt::SolidLine : Qt::DotLine);
    p.setPen(m_tracePen);

    const double fs = voltage ? m_worker->fullScaleU(e) : m_worker->fullScaleI(e);
    const double position = m_worker->position(uchar(e), voltage);
    // A position of 1 moves the trace up by half the screen height. The markers and readCursor use
    // the same offset, so they stay on the waveform.
    const double offset = position * (h / 2);
    const WaveHeader* header = m_worker->waveHeader(e);
    const int perScreen = header->screenPoints;
    int count = header->validPoints;
    if (count < 0)
        count = 0;

    if (perScreen <= 0 || count > perScreen) {
        // Points that do not fit the screen: nothing sensible to draw.
        qDebug("Err-wave data err!");
    } else if (fs > 0 && qIsFinite(fs)) {
        const int n = qMin(count, int(Wave::BufferPoints));
        const WavePoint* points = m_worker->traceBuffer(k);
        QPointF* out = m_worker->drawPoints();
        const double scale = 2 * fs;
        // Each point becomes two ends at one x, so out needs room for 2 * n entries. Full scale
        // reaches half the height: with h = 400, fs = 10 and position 0, a value of 5 lands at
        // -100, halfway from the centre to the top.
        for (int i = 0; i < n; ++i) {
            const double px = double(w) * i / perScreen;
            out[2 * i] = QPointF(px, screenY(-double(float(h) * points[i].first) / scale - offset));
            out[2 * i + 1] = QPointF(px, screenY(-double(float(h) * points[i].second) / scale - offset));
        }
        // A screen that is not yet full ends one point early.
        const int strokes = count < perScreen ? n - 1 : n;
        if (strokes > 0) {
            if (m_worker->waveShowStyle())
                ThinStrokes::drawLines(p, out, strokes);
            else
                p.drawPoints(out, 2 * strokes);
        }
    }

    // Markers in the left margin.
    QPen solid = m_tracePen;
    solid.setStyle(Qt::SolidLine);
    const int half = m / 2;
    if (m_worker->waveTriggerSource() == k && m_worker->waveTriggerMode() != Wave::TriggerOff) {
        // The trigger level is a percentage of half the height, counted from the trace's zero
        // line: 50 with h = 400 puts the marker 100 pixels above it.
        const double level = double(m_worker->waveTriggerLevel()) * (h / 2) / 100;
        const int yL = int(-level - offset);
        const int y7 = int(-level - 7 - offset);
        p.setPen(solid);
        p.drawLine(half - 20, y7, half - 20, yL);
        p.drawLine(half - 20, yL, 0, yL);
        QPen thick = solid;
        thick.setWidth(2);
        p.setPen(thick);
        const QPoint triangle[3] = {QPoint(half - 9, yL), QPoint(half - 19, yL), QPoint(half - 19, y7)};
        p.drawConvexPolygon(triangle, 3);
    }
    {
        // The zero marker sits at the trace's own zero line and points up at it from the margin,
        // so it moves with the position.
        const int y0 = int(-offset);
        const int y10 = int(10 - offset);
        const int y15 = int(15 - offset);
        p.setPen(solid);
        p.drawLine(5 - half, y10, 5 - half, y0);
        p.drawLine(5 - half, y0, 0, y0);
        QPen thick = solid;
        thick.setWidth(2);
        p.setPen(thick);
        const QPoint triangle[3] = {QPoint(-half, y10), QPoint(10 - half, y10), QPoint(5 - half, y15)};
        p.drawConvexPolygon(triangle, 3);
    }

    p.setTransform(plain);
    p.setPen(m_tracePen);
    const QString name = QStringLiteral("%1%2").arg(QLatin1Char(voltage ? 'U' : 'I')).arg(e + 1);
    if (m_worker->waveShowScale()) {
        // These are the values at the screen's top and bottom edges, the inverse of the waveform
        // formula: fs = 10 and position 0.5 give 5 at the top and 15 below zero at the bottom.
        const double top = (1 - position) * fs;
        const double bottom = (1 + position) * fs;
        const QString t = PowerAnalyzer::rangeText(voltage, qAbs(top));
        const QString b = PowerAnalyzer::rangeText(voltage, qAbs(bottom));
        const QString prefix = name + QStringLiteral("  ");
        const QString bottomText = b.contains(QLatin1String("0.000")) ? prefix + b : prefix + QLatin1Char('-') + b;
        p.drawText(QPoint(textX, int(fontHeight + textY)), prefix + t);
        p.drawText(QPoint(textX, h - textY), bottomText);
    }
    if (m_worker->waveShowLabel()) {
        if (voltage) {
            // Each element has its own tenth of the width: with w = 1000, U1 starts at 205 and I1
            // ends at 295, a sixth of the height lower.
            p.drawText(QPoint(int(double(w) * (e + 2) / 10 + 5), int(double(h) * 2 / 6 + 5 + fontHeight)), name);
        } else {
            const int textWidth = p.fontMetrics().horizontalAdvance(name);
            p.drawText(QPoint(int(double(w) * (e + 3) / 10 - 5 - textWidth), int(double(h) * 3 / 6 + 5 + fontHeight)),
                       name);
        }
    }
}

// The unit is stored before the data check, so the read-out has the right unit even while there is
// no valid data and the method returns false.
bool WaveMainWidgetPlotter::readCursor(int which, QPoint* at)
{
    if (!m_worker)
        return false;
    const int k = which == 0 ? m_worker->c1Wave() : m_worker->c2Wave();
    const int position = which == 0 ? m_worker->positionC1() : m_worker->positionC2();
    if (k < 0 || k >= Wave::TraceCount || !(m_traceMask & (1 << k)))
        return false;
    const WavePoint* points = m_worker->traceBuffer(k);
    if (!points)
        return false;
    const bool voltage = (k % 2) == 0;
    const int e = k / 2;
    const QString unit = voltage ? QStringLiteral("V") : QStringLiteral("A");
    m_cursorUnits[which] = unit;
    if (which == 0)
        m_worker->setC1Unit(unit);
    else
        m_worker->setC2Unit(unit);
    if (!m_worker->isWaveDataValid())
        return false;

    const int w = drawWidth();
    const int h = drawHeight();

    const double x = double(w) * position / 1001.0;
    int count = qBound(0, m_worker->waveHeader(e)->validPoints, int(Wave::BufferPoints));
    // Stays 0, the first point, when the count is zero or exceeds the worker's point count.
    int index = 0;
    if (count > 0 && count <= m_worker->pointCount())
        index = qBound(0, int((count - 1) * x / w), count - 1);

    // C1 is drawn at (and reads) the first end of the point, C2 the second.
    const double value = double(which == 0 ? points[index].first : points[index].second);
    const double fs = voltage ? m_worker->fullScaleU(e) : m_worker->fullScaleI(e);
    const double offset = m_worker->position(uchar(e), voltage) * (h / 2);
    // Without a usable full scale the cursor rests on the trace's zero line instead of dividing by
    // zero.
    const double yValue = (fs > 0 && qIsFinite(fs)) ? screenY(-double(float(h) * float(value)) / (2 * fs) - offset)
                                                    : -offset;
    if (which == 0) {
        m_c1Value = value;
        m_worker->setC1Value(value);
    } else {
        m_c2Value = value;
        m_worker->setC2Value(value);
    }
    if (at)
        *at = QPoint(int(x), int(yValue));
    return true;
}

void WaveMainWidgetPlotter::readCursors()
{
    if (!m_worker || !m_worker->waveCursorSwitch())
        return;
    readCursor(0, nullptr);
    readCursor(1, nullptr);
}

// Cursor 1 is an upright cross, cursor 2 a diagonal one, so they can be told apart though both are
// white.
void WaveMainWidgetPlotter::drawCursor(QPainter& p, int which)
{
    QPoint at;
    if (!readCursor(which, &at))
        return;
    QPen pen = p.pen();
    pen.setWidth(2);
    pen.setStyle(Qt::SolidLine);
    pen.setColor(Qt::white);
    p.setPen(pen);
    const int cx = at.x();
    const int cy = at.y();
    if (which == 0) {
        p.drawLine(cx - 5, cy, cx + 5, cy);
        p.drawLine(cx, cy - 5, cx, cy + 5);
    } else {
        p.drawLine(cx - 5, cy - 5, cx + 5, cy + 5);
        p.drawLine(cx - 5, cy + 5, cx + 5, cy - 5);
    }
}

void WaveMainWidgetPlotter::hideEvent(QHideEvent* event)
{
    // A screen the size of the view area: its grid picture is drawn again
    // when the screen shows, rather than kept while another view is shown.
    m_background = QPixmap();
    QWidget::hideEvent(event);
}
