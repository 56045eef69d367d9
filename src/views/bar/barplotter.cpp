/*
 * Draws one bar graph of harmonic orders with its scale, cursors and table of largest values.
 * Changed settings are copied from the worker and mark the graph stale; refresh() then reads the
 * values, derives the scale and sets the texts, either when a frame arrives at a visible graph or
 * in the next paint. bars() turns the stored values into rectangles and also sets the cursor
 * points, so it has to run before those points are used. A new frame compares the rectangles from
 * before and after refresh() and repaints just the difference.
 */
#include "views/bar/barplotter.h"

#include "views/bar/barlabelwidget.h"
#include "views/bar/barworker.h"

#include "core/poweranalyzer.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Stands in m_values for an order without a valid value, so that index k keeps meaning order
// m_startOrder + k. bars() skips it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool isPhase(int itemId)
{
    return itemId >= PABasicItem::ItemFaiHarm && itemId <= PABasicItem::ItemFaiIHarm;
}

// These items get a logarithmic scale when the scale is automatic. The test relies on the item ids
// between the two ends being contiguous.
bool isMagnitude(int itemId)
{
    return itemId >= PABasicItem::ItemUHarm && itemId <= PABasicItem::ItemQHarm;
}

// The smallest power of ten from 1e-9 up that is not below v. Powers are
// taken exactly, not by repeated multiplication.
double decadeAbove(double v)
{
    // 250 ends at exponent 3 and gives 1000, while 100 gives 100 itself. Zero and negative values
    // give 1e-9, so the result is positive and has a logarithm. The limit of 300 ends the loop for
    // an infinite v.
    int exponent = -9;
    while (exponent < 300 && v > std::pow(10.0, exponent))
        ++exponent;
    return std::pow(10.0, exponent);
}

} // namespace

BarPlotter::BarPlotter(int index, QWidget* parent)
    : QWidget(parent), m_index(index), m_labels(new BarLabelWidget(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_labels);
    // It paints all of itself. Opaque to Qt, the graph asks for its own
    // repaint on each frame, of only what the frame changed: the bars that
    // moved and the texts that changed (a label asks for its own box). The
    // read-out panel redraws only the texts within the asked region.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A valid scale exists from the start, before a worker is set and refresh() has run.
    m_scale = computeScale(m_scaleMode, m_vertical, m_xPosition, m_itemId, m_manual, 0.0);
}

// The signals copy single settings and leave the values to the next refresh(); initialized and
// reset copy the whole set. With a null worker nothing is connected, and the graph paints its grid
// without reading values.
void BarPlotter::setWorker(Bar* worker)
{
    m_worker = worker;
    if (!worker)
        return;
    connect(worker, &Bar::barStartOrderChanged, this, [this] {
        m_startOrder = m_worker->barStartOrder();
        markStale();
    });
    connect(worker, &Bar::barEndOrderChanged, this, [this] {
        m_endOrder = m_worker->barEndOrder();
        markStale();
    });
    // The signal carries the index of the graph whose item changed, and the other graphs ignore
    // it.
    connect(worker, &Bar::barItemChanged, this, [this](int index) {
        if (index != m_index)
            return;
        refreshFromItem();
        m_labels->setTableVisible(m_tableShown);
    });
    connect(worker, &Bar::barCursorSwitchChanged, this, [this] {
        m_cursorsShown = m_worker->barCursorSwitch();
        m_labels->setCursorRowsVisible(m_cursorsShown);
        markStale();
    });
    connect(worker, &Bar::barC1OrderChanged, this, [this] {
        m_c1 = m_worker->barC1Order();
        markStale();
    });
    connect(worker, &Bar::barC2OrderChanged, this, [this] {
        m_c2 = m_worker->barC2Order();
        markStale();
    });
    // A shown graph looks the new frame up at once, before the paint the
    // frame brings: read-out texts changed during a paint would each ask
    // for a second one. A hidden graph waits until it is painted.
    connect(worker, &Bar::frameArrived, this, [this] {
        if (!isVisible())
            return;
        // What is on screen now, or will be once the repaints already asked
        // for are done: the new frame changes only the difference.
        const QVector<BarRect> before = bars();
        // Taken after the call to bars(), which has just set both points for the old frame.
        const QPoint c1Before = m_c1Point, c2Before = m_c2Point;
        const int startBefore = m_startOrder, endBefore = m_endOrder;
        // refresh() clears the flag, so it has to be read before.
        const bool staleBefore = m_stale;
        m_startOrder = m_worker->barStartOrder();
        m_endOrder = m_worker->barEndOrder();
        refresh();
        // With a pending settings change or a moved window, the old rectangles no longer describe
        // what has to be replaced, so the whole graph is repainted.
        if (staleBefore || m_startOrder != startBefore || m_endOrder != endBefore) {
            update();
            return;
        }
        const QVector<BarRect> after = bars();
        // The changed texts ask for their own boxes; asked again here, the
        // graph is painted once for both.
        QRegion changed = changedArea(before, after);
        // The panel reports boxes in its own coordinates; its position moves them into the
        // graph's.
        changed += m_labels->takeChangedArea().translated(m_labels->pos());
        if (m_cursorsShown) {
            // A moved cursor needs both boxes: the old one to erase the marker and the new one to
            // draw it. A null point means the cursor's order has no bar, so there is nothing to
            // cover.
            for (const auto& moved : {qMakePair(c1Before, m_c1Point), qMakePair(c2Before, m_c2Point)}) {
                if (moved.first == moved.second)
                    continue;
                for (const QPoint& marker : {moved.first, moved.second}) {
                    if (!marker.isNull())
                        changed += markerBox(marker);
                }
            }
        }
        // An update with an empty region is left out, so a frame that changes nothing causes no
        // paint from here.
        if (!changed.isEmpty())
            update(changed);
    });
    auto reread = [this] {
        m_startOrder = m_worker->barStartOrder();
        m_endOrder = m_worker->barEndOrder();
        m_cursorsShown = m_worker->barCursorSwitch();
        m_c1 = m_worker->barC1Order();
        m_c2 = m_worker->barC2Order();
        refreshFromItem();
        m_labels->setCursorRowsVisible(m_cursorsShown);
        m_labels->setTableVisible(m_tableShown);
    };
    connect(worker, &Bar::initialized, this, reread);
    // The instrument's settings and the factory reset change everything at once.
    connect(worker, &Bar::reset, this, reread);
}

// Reading the values is put off until the next paint or frame, so several settings changed in a
// row cost one refresh().
void BarPlotter::markStale()
{
    m_stale = true;
    update();
}

void BarPlotter::refreshFromItem()
{
    if (!m_worker)
        return;
    const Bar::BarItem item = m_worker->barItem(m_index);
    m_scaleMode = item.scaleMode;
    m_vertical = item.vertical;
    m_xPosition = item.xPosition;
    m_element = item.element;
    m_function = item.function;
    // The function number is an offset from the first harmonic item, so the item ids must follow
    // the order of the functions.
    m_itemId = PABasicItem::ItemUHarm + item.function;
    m_tableShown = item.sort;
    // The old name is passed in because it is kept when the function is out of range.
    m_itemName = itemName(item.function, item.element, m_itemName);
    m_manual = (item.function >= 0 && item.function < Bar::FunctionCount) ? item.upperScale[size_t(item.function)]
                                                                          : 1.0;
    // m_largest still comes from the last refresh(); the next one computes the scale again with
    // the new item's values.
    m_scale = computeScale(m_scaleMode, m_vertical, m_xPosition, m_itemId, m_manual, m_largest);
    markStale();
}

// --- Pure helpers -------------------------------------------------------------------

BarPlotter::Scale BarPlotter::computeScale(int scaleMode, int vertical, int xPosition, int itemId, double manual,
                                           double largest)
{
    Scale s;
    // Scale mode 0 is automatic and any other is manual. A manual logarithmic scale rounds the
    // limit up to a decade and spans six decades: 300 gives 1000 down to 0.001. A manual linear
    // scale runs from 0 to the limit, or from minus to plus the limit around a middle baseline.
    if (scaleMode != 0) {
        if (vertical != 0) {
            s.upper = decadeAbove(manual);
            s.lower = s.upper / 1e6;
            s.logarithmic = true;
        } else {
            s.upper = manual;
            s.lower = xPosition == 0 ? 0.0 : -manual;
            s.logarithmic = false;
            s.middleBaseline = xPosition != 0;
        }
    } else if (isMagnitude(itemId)) {
        s.upper = decadeAbove(largest);
        s.lower = s.upper / 1e6;
        s.logarithmic = true;
    } else {
        // The largest value gets a tenth of headroom: 50 gives a scale from -55 to 55. When there
        // is practically no value, 1.0 keeps the range from collapsing to zero.
        s.upper = largest < 1e-15 ? 1.0 : 1.1 * largest;
        s.lower = -s.upper;
        s.logarithmic = false;
        s.middleBaseline = true;
    }
    // The logarithms are kept in the scale because valueToHeight needs them for every bar.
    if (s.logarithmic) {
        s.logUpper = std::log10(s.upper);
        s.logLower = std::log10(s.lower);
        s.logRange = s.logUpper - s.logLower;
    }
    return s;
}

// Returns a signed height in pixels, where the full height stands for the upper end. Linear, 50 on
// a scale to 100 gives 100 of 200 pixels. Logarithmic, 1 on a scale from 0.001 to 1000 gives (0 +
// 3) * 300 / 6 = 150 of 300 pixels, and -1 gives -150.
double BarPlotter::valueToHeight(const Scale& scale, double x, int height)
{
    if (!std::isfinite(x))
        return 0.0;
    if (!scale.logarithmic) {
        if ((x >= -1e-15 && x <= 1e-15) || !(scale.upper != 0.0))
            return 0.0;
        return x / scale.upper * height;
    }
    // Values below the lower end would come out with the wrong sign, and zero has no logarithm, so
    // both get no height.
    if (x == 0.0 || std::fabs(x) < scale.lower || !(scale.logRange > 0.0))
        return 0.0;
    const double h = (std::log10(std::fabs(x)) - scale.logLower) * height / scale.logRange;
    return x < 0 ? -h : h;
}

QString BarPlotter::scaleText(double v, int itemId)
{
    static const struct
    {
        double limit;
        const char* prefix;
    } steps[] = {{1e12, "T"}, {1e9, "G"},  {1e6, "M"},  {1e3, "K"},  {1.0, ""},
                 {1e-3, "m"}, {1e-6, "μ"}, {1e-9, "n"}, {1e-12, "p"}, {1e-15, "f"}};
    const double magnitude = std::fabs(v);
    QString prefix;
    double divisor = 1.0;
    // The steps fall in size, so the first one that fits is the largest: 1500 becomes "1.500K"
    // before the unit. A magnitude below 1e-15 fits none and is printed without a prefix as zero.
    for (const auto& step : steps) {
        if (magnitude >= step.limit) {
            prefix = QString::fromUtf8(step.prefix);
            divisor = step.limit;
            break;
        }
    }
    const QString number = QString::number(magnitude / divisor, 'f', isPhase(itemId) ? 2 : 3);
    return (v < 0 ? QStringLiteral("-") : QString()) + number + prefix + PABasicItem::itemUnit(itemId);
}

QString BarPlotter::itemName(int function, int element, const QString& previous)
{
    static const char* const letters[] = {"U", "I", "P", "S", "Q", "λ", "φ", "φU", "φI"};
    static const char* const suffixes[] = {"1", "2", "3", "Σ"};
    if (function < 0 || function >= Bar::FunctionCount)
        return previous;
    // Function 0 with element 3 gives "UΣ". An element outside 0 to 3 leaves the letter alone.
    const QString suffix = (element >= 0 && element <= 3) ? QString::fromUtf8(suffixes[element]) : QString();
    return QString::fromUtf8(letters[function]) + suffix;
}

// --- Values -------------------------------------------------------------------------

int BarPlotter::windowEnd() const
{
    // The worker keeps the window inside 1 to 100; a pane never walks more.
    return qMin(m_endOrder, m_startOrder + Bar::MaxOrder - 1);
}

void BarPlotter::refresh()
{
    if (!m_worker)
        return;
    m_stale = false;
    m_refreshedFrame = m_worker->frameCount();
    // Empties the record, so that what frameArrived takes afterwards is the text changes of this
    // refresh alone.
    m_labels->takeChangedArea();
    // Every order of the window and the read-outs: the settings the texts
    // depend on are read once for all of them.
    const PowerAnalyzer::ValueBatch batch(m_worker->powerAnalyzer());
    PABasicItem::BasicItemInfo query(m_element, m_itemId, 1, false);
    // m_values gets one entry per order, valid or not, while m_orderList holds just the valid ones
    // for ranking.
    m_orderList.clear();
    m_values.clear();
    const int start = m_startOrder, end = windowEnd();
    for (int order = start; order <= end; ++order) {
        query.order = order;
        float value = 0.0f;
        if (m_worker->isItemInvalid(query) || !m_worker->itemValue(query, &value)) {
            m_values.append(kNaN);
            continue;
        }
        m_values.append(double(value));
        // Ranked by magnitude, so -5 comes before 3. The sign survives in m_values.
        m_orderList.append(qMakePair(order, std::fabs(double(value))));
    }
    std::sort(m_orderList.begin(), m_orderList.end(),
              [](const QPair<int, double>& a, const QPair<int, double>& b) { return a.second > b.second; });
    // The first entry after sorting is the largest. Without any valid order it is 0, for which
    // computeScale has its own lower limits.
    m_largest = m_orderList.isEmpty() ? 0.0f : float(m_orderList.first().second);
    m_scale = computeScale(m_scaleMode, m_vertical, m_xPosition, m_itemId, m_manual, m_largest);

    // Texts.
    const QString range = QStringLiteral("%1~%2").arg(m_startOrder).arg(m_endOrder);
    m_labels->setScaleTexts(m_itemName, scaleText(m_scale.upper, m_itemId), m_itemName,
                            scaleText(m_scale.lower, m_itemId),
                            (m_scale.logarithmic ? QStringLiteral("(Log Scale) ") : QStringLiteral("(Linear Scale) ")) +
                                range);
    float v1 = 0.0f, v2 = 0.0f;
    // The cursor orders are queried directly, not taken from m_values, so the read-out does not
    // depend on the window containing them.
    query.order = m_c1;
    const bool bad1 = m_worker->isItemInvalid(query);
    m_worker->itemValue(query, &v1);
    m_labels->setC1ValueText(m_worker->itemValueText(query));
    query.order = m_c2;
    const bool bad2 = m_worker->isItemInvalid(query);
    m_worker->itemValue(query, &v2);
    m_labels->setC2ValueText(m_worker->itemValueText(query));
    // The difference is taken between signed values and shown without a sign: 3 and -2 give 5. If
    // either order is invalid, dashes take its place.
    m_labels->setDeltaText((bad1 || bad2) ? QStringLiteral("------")
                                          : m_worker->formatItemValue(query, std::fabs(v1 - v2)));
    m_labels->setC1OrderText(QString::number(m_worker->barC1Order()));
    m_labels->setC2OrderText(QString::number(m_worker->barC2Order()));
    // With four valid orders, rows 0 to 3 are filled and rows 4 to 9 show dashes, which also
    // clears what an earlier frame left there.
    for (int row = 0; row < 10; ++row) {
        if (row < m_orderList.size()) {
            query.order = m_orderList.at(row).first;
            m_labels->setOrderText(row, QString::number(query.order));
            m_labels->setValueText(row, m_worker->itemValueText(query));
        } else {
            m_labels->setOrderText(row, QStringLiteral("------"));
            m_labels->setValueText(row, QStringLiteral("------"));
        }
    }
}

QVector<BarPlotter::BarRect> BarPlotter::bars() const
{
    QVector<BarRect> result;
    // Cleared first, so a cursor on an order without a bar ends with a null point.
    m_c1Point = m_c2Point = QPoint();
    const int w = width(), h = height();
    const int start = m_startOrder, end = windowEnd();
    if (end < start)
        return result;
    // Each order gets an equal slot and its bar the middle third. With 600 pixels and ten orders a
    // slot is 60 wide, the bar 20, and the third bar starts at 2 * 60 + 20 = 140.
    const double slot = double(w) / (end - start + 1);
    const int barWidth = int(slot / 3 + 0.5);
    // Both limits are needed: until the next refresh() the stored values may belong to a window of
    // another length.
    for (int k = 0; k < m_values.size() && start + k <= end; ++k) {
        const double v = m_values.at(k);
        if (std::isnan(v))
            continue;
        const int order = start + k;
        const double d = valueToHeight(m_scale, v, h);
        const double x = k * slot + slot / 3;
        BarRect bar;
        bar.order = order;
        double y0, extent;
        // On the bottom baseline negative values also rise, but in red. On the middle one the sign
        // sets the direction, and the height is halved: at 300 pixels a value at the upper end has
        // d = 300 and reaches 150 up to the top edge.
        if (!m_scale.middleBaseline) {
            y0 = h - 3;
            bar.red = v < 0;
            extent = v < 0 ? d : -d;
        } else {
            y0 = h * 0.5;
            extent = -d / 2;
        }
        const int top = int(y0);
        // A value far above a manual scale could exceed the range of int, so it is limited before
        // the conversion.
        const int height = int(qBound(-1e6, extent, 1e6));
        // A bar that rises has a negative extent; moving the top up gives a rectangle with
        // positive height, as the region arithmetic in changedArea needs.
        bar.rect = height >= 0 ? QRect(int(x), top, barWidth, height) : QRect(int(x), top + height, barWidth, -height);
        result.append(bar);
        // The marker sits at the bar's left edge, at the end away from the baseline.
        const QPoint marker(int(x), int(y0 + qBound(-1e6, extent, 1e6)));
        if (order == m_c1)
            m_c1Point = marker;
        if (order == m_c2)
            m_c2Point = marker;
    }
    return result;
}

// Walks both lists together like a merge. A bar of unchanged colour adds just the strip it gained
// or lost: growing from 100 to 120 pixels repaints 20. A changed colour repaints both rectangles,
// and an order found in one list repaints its whole bar.
QRegion BarPlotter::changedArea(const QVector<BarRect>& before, const QVector<BarRect>& after)
{
    // Both lists run in rising order, one entry per order with a value.
    QRegion changed;
    int i = 0, j = 0;
    while (i < before.size() || j < after.size()) {
        const BarRect* old = i < before.size() ? &before.at(i) : nullptr;
        const BarRect* now = j < after.size() ? &after.at(j) : nullptr;
        if (old && now && old->order == now->order) {
            if (old->red != now->red)
                changed += old->rect | now->rect;
            else if (old->rect != now->rect)
                changed += QRegion(old->rect).xored(now->rect);
            ++i;
            ++j;
        } else if (old && (!now || old->order < now->order)) {
            changed += old->rect;
            ++i;
        } else {
            changed += now->rect;
            ++j;
        }
    }
    return changed;
}

QRect BarPlotter::markerBox(const QPoint& marker)
{
    // The marker's strokes reach five pixels out, plus the pen's width.
    return QRect(marker - QPoint(7, 7), QSize(15, 15));
}

// --- Drawing ------------------------------------------------------------------------

void BarPlotter::renderGrid()
{
    const qreal ratio = devicePixelRatioF();
    const int w = width(), h = height();
    // The pixmap is sized in device pixels to stay sharp on scaled screens: 400 wide at a ratio of
    // 1.5 takes 600. At least one pixel keeps it from being null, which would make the painter
    // fail.
    m_grid = QPixmap(QSize(qMax(1, int(w * ratio)), qMax(1, int(h * ratio))));
    m_grid.setDevicePixelRatio(ratio);
    m_grid.fill(Qt::black);
    QPainter p(&m_grid);
    p.setPen(QPen(QColor(80, 80, 80), 1, Qt::DashLine));
    for (int i = 0; i < 6; ++i)
        p.drawLine(0, i * h / 6, w, i * h / 6);
    for (int i = 0; i < 10; ++i)
        p.drawLine(i * w / 10, 0, i * w / 10, h);
    p.setPen(QPen(Qt::darkGray, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawRect(QRect(QPoint(0, 0), QPoint(w - 2, h - 2)));
}

void BarPlotter::paintEvent(QPaintEvent* event)
{
    if (m_worker) {
        m_startOrder = m_worker->barStartOrder();
        m_endOrder = m_worker->barEndOrder();
        // The frame count catches a graph that was hidden when frames arrived, since frameArrived
        // skips it then.
        if (m_stale || m_refreshedFrame != m_worker->frameCount()) {
            refresh();
            // Looked up only now (the graph was hidden): what lies outside
            // this paint's region may show older values.
            if (!(QRegion(rect()) - event->region()).isEmpty())
                update();
        }
    }
    const qreal ratio = devicePixelRatioF();
    // The size is truncated exactly as in renderGrid(); a different rounding here would draw the
    // grid anew on each paint.
    if (m_grid.isNull() || m_grid.size() != QSize(int(width() * ratio), int(height() * ratio)))
        renderGrid();
    QPainter p(this);
    // The grid covers the whole widget in black, which the opaque paint attribute requires and
    // which erases the old bars.
    p.drawPixmap(0, 0, m_grid);
    for (const BarRect& bar : bars())
        p.fillRect(bar.rect, bar.red ? Qt::red : Qt::green);
    p.setBrush(Qt::NoBrush);
    if (!m_cursorsShown)
        return;
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // A point with a zero coordinate is skipped, which includes the null point of a cursor whose
    // order has no bar.
    if (m_c1Point.x() != 0 && m_c1Point.y() != 0) {
        const QPoint c = m_c1Point;
        p.drawLine(c.x(), c.y() - 5, c.x(), c.y() + 5);
        p.drawLine(c.x() - 5, c.y(), c.x() + 5, c.y());
    }
    if (m_c2Point.x() != 0 && m_c2Point.y() != 0) {
        const QPoint c = m_c2Point;
        p.drawLine(c.x() - 5, c.y() - 5, c.x() + 5, c.y() + 5);
        p.drawLine(c.x() - 5, c.y() + 5, c.x() + 5, c.y() - 5);
    }
}

void BarPlotter::resizeEvent(QResizeEvent* event)
{
    // Dropping the grid leaves its drawing to the next paint, so several resizes in between cost
    // one.
    m_grid = QPixmap();
    QWidget::resizeEvent(event);
}

void BarPlotter::hideEvent(QHideEvent* event)
{
    // Drawn again by the first paint once shown, rather than kept while
    // another view is shown.
    m_grid = QPixmap();
    QWidget::hideEvent(event);
}
