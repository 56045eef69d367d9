#include "controls/cachedbackground.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include <cstring>
#include <vector>

namespace {

const char* const kObjectName = "cachedBackground";

bool everyPixelOpaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

// How many of the repeated columns (or rows) are kept: wide enough that
// laying them side by side is a few long copies per line, small beside a
// window-wide picture.
constexpr int kBandLength = 64;

// A stretch of columns or rows [first, end) that are all the same.
struct Stretch
{
    int first = 0;
    int end = 0;
    int length() const { return end - first; }
};

// The longest stretch among runs where each column (or row) equals the one
// before it; `sameAsPrevious[i]` tells that of column (row) i.
Stretch longestStretch(const std::vector<char>& sameAsPrevious)
{
    Stretch best;
    int start = 0;
    const int count = int(sameAsPrevious.size());
    for (int i = 1; i <= count; ++i) {
        if (i < count && sameAsPrevious[size_t(i)])
            continue;
        if (i - start > best.length())
            best = {start, i};
        start = i;
    }
    return best;
}

// The image is 32 bits a pixel (RGB32 or premultiplied ARGB32).
Stretch repeatedColumns(const QImage& image)
{
    std::vector<char> same(size_t(image.width()), 1);
    if (!same.empty())
        same[0] = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 1; x < image.width(); ++x) {
            if (line[x] != line[x - 1])
                same[size_t(x)] = 0;
        }
    }
    return longestStretch(same);
}

Stretch repeatedRows(const QImage& image)
{
    std::vector<char> same(size_t(image.height()), 0);
    const size_t bytes = size_t(image.width()) * sizeof(QRgb);
    for (int y = 1; y < image.height(); ++y)
        same[size_t(y)] = std::memcmp(image.constScanLine(y), image.constScanLine(y - 1), bytes) == 0;
    return longestStretch(same);
}

qint64 bytesOf(const QPixmap& pixmap)
{
    return qint64(pixmap.width()) * pixmap.height() * pixmap.depth() / 8;
}

} // namespace

CachedBackground* CachedBackground::install(QWidget* widget, ParentRepaints parentRepaints)
{
    if (!widget)
        return nullptr;
    if (auto* existing = widget->findChild<CachedBackground*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly))
        return existing;
    return new CachedBackground(widget, parentRepaints);
}

CachedBackground::CachedBackground(QWidget* widget, ParentRepaints parentRepaints)
    : QObject(widget), m_widget(widget), m_parentRepaints(parentRepaints)
{
    setObjectName(QLatin1String(kObjectName));
    // Qt paints no background of its own under a widget that says it has
    // none: the paint event draws the picture instead. Whether Qt may also
    // skip what lies beneath is decided once the first picture exists.
    widget->setAttribute(Qt::WA_NoSystemBackground);
    widget->installEventFilter(this);
}

bool CachedBackground::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_widget) {
        switch (event->type()) {
        case QEvent::Paint:
            paint();
            break;
        case QEvent::Hide:
            // Made again, for the size and state then, when the widget shows.
            release();
            break;
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::FontChange:
        case QEvent::LayoutDirectionChange:
            m_valid = false;
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool CachedBackground::pictureIsCurrent(QStyle::State state) const
{
    return m_valid && m_size == m_widget->size() && m_state == state &&
           qFuzzyCompare(m_ratio, m_widget->devicePixelRatioF());
}

bool CachedBackground::hiddenByChild() const
{
    const QRect all = m_widget->rect();
    for (QObject* object : m_widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisible() || !child->geometry().contains(all))
            continue;
        auto* background =
            child->findChild<CachedBackground*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly);
        if (!background || !background->m_opaque)
            continue;
        // Only a picture already drawn for the child's present look counts:
        // one still to be made may turn out to have transparent pixels.
        QStyleOption option;
        option.initFrom(child);
        if (background->pictureIsCurrent(option.state))
            return true;
    }
    return false;
}

qint64 CachedBackground::pictureBytes() const
{
    return bytesOf(m_picture) + bytesOf(m_band) + bytesOf(m_tail);
}

void CachedBackground::release()
{
    m_picture = QPixmap();
    m_band = QPixmap();
    m_tail = QPixmap();
    m_valid = false;
}

void CachedBackground::releaseIfHidden()
{
    if (holdsPicture() && hiddenByChild())
        release();
}

void CachedBackground::paint()
{
    if (hiddenByChild()) {
        // Nothing drawn here would show: keep no picture for it either.
        if (holdsPicture())
            release();
        return;
    }
    QStyleOption option;
    option.initFrom(m_widget);
    if (!pictureIsCurrent(option.state)) {
        makePicture(m_widget->size(), option.state);
        // A new opaque picture may now hide all of the parent's.
        QWidget* parent = m_widget->parentWidget();
        if (m_opaque && parent && !m_widget->isWindow()) {
            if (auto* below = parent->findChild<CachedBackground*>(QLatin1String(kObjectName),
                                                                   Qt::FindDirectChildrenOnly))
                below->releaseIfHidden();
        }
    }
    if (!holdsPicture())
        return;
    QPainter painter(m_widget);
    if (!m_picture.isNull())
        painter.drawPixmap(0, 0, m_picture);
    if (!m_band.isNull()) {
        // Every column (row) of the stretch is the same: any of them laid
        // side by side gives the stretch's pixels.
        painter.drawTiledPixmap(m_bandRect, m_band);
        painter.drawPixmap(m_tailAt, m_tail);
    }
}

void CachedBackground::makePicture(const QSize& size, QStyle::State state)
{
    m_size = size;
    m_state = state;
    ++m_pictures;
    const qreal ratio = m_widget->devicePixelRatioF();
    m_ratio = ratio;
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    if (!size.isEmpty()) {
        // What Qt itself does for a styled background, drawn once.
        QPainter painter(&image);
        QStyleOption option;
        option.initFrom(m_widget);
        option.rect = QRect(QPoint(0, 0), size);
        m_widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, m_widget);
    }
    const bool opaque = !size.isEmpty() && everyPixelOpaque(image);
    // An opaque picture is kept without alpha: drawing it is a plain copy.
    if (opaque)
        image = image.convertToFormat(QImage::Format_RGB32);
    keepPicture(std::move(image));
    if (opaque != m_opaque) {
        m_opaque = opaque;
        if (m_parentRepaints == ParentRepaints::Skip)
            m_widget->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        // What was left unpainted beneath, trusting the old picture, shows
        // through the new one's transparent pixels: paint it next time.
        if (!opaque && m_parentRepaints == ParentRepaints::Skip && m_widget->parentWidget())
            m_widget->parentWidget()->update(m_widget->geometry());
    }
}

void CachedBackground::keepPicture(QImage image)
{
    release();
    m_valid = true;
    const int width = image.width();
    const int height = image.height();
    Stretch stretch;
    bool columns = true;
    // Only where a picture pixel is a widget pixel; the pieces are placed
    // in the widget's coordinates.
    if (image.devicePixelRatio() == 1.0 && !image.isNull()) {
        const Stretch across = repeatedColumns(image);
        const Stretch down = repeatedRows(image);
        columns = qint64(across.length()) * height >= qint64(down.length()) * width;
        stretch = columns ? across : down;
    }
    if (stretch.length() <= 2 * kBandLength) {
        m_picture = QPixmap::fromImage(std::move(image));
        return;
    }
    if (columns) {
        if (stretch.first > 0)
            m_picture = QPixmap::fromImage(image.copy(0, 0, stretch.first, height));
        m_band = QPixmap::fromImage(image.copy(stretch.first, 0, kBandLength, height));
        m_bandRect = QRect(stretch.first, 0, stretch.length(), height);
        m_tailAt = QPoint(stretch.end, 0);
        if (stretch.end < width)
            m_tail = QPixmap::fromImage(image.copy(stretch.end, 0, width - stretch.end, height));
    } else {
        if (stretch.first > 0)
            m_picture = QPixmap::fromImage(image.copy(0, 0, width, stretch.first));
        m_band = QPixmap::fromImage(image.copy(0, stretch.first, width, kBandLength));
        m_bandRect = QRect(0, stretch.first, width, stretch.length());
        m_tailAt = QPoint(0, stretch.end);
        if (stretch.end < height)
            m_tail = QPixmap::fromImage(image.copy(0, stretch.end, width, height - stretch.end));
    }
}
