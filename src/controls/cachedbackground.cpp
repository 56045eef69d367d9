#include "controls/cachedbackground.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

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
           qFuzzyCompare(m_picture.devicePixelRatioF(), m_widget->devicePixelRatioF());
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

void CachedBackground::paint()
{
    if (hiddenByChild()) {
        // Nothing drawn here would show: keep no picture for it either.
        if (!m_picture.isNull()) {
            m_picture = QPixmap();
            m_valid = false;
        }
        return;
    }
    QStyleOption option;
    option.initFrom(m_widget);
    if (!pictureIsCurrent(option.state))
        makePicture(m_widget->size(), option.state);
    if (m_picture.isNull())
        return;
    QPainter painter(m_widget);
    painter.drawPixmap(0, 0, m_picture);
}

void CachedBackground::makePicture(const QSize& size, QStyle::State state)
{
    m_size = size;
    m_state = state;
    m_valid = true;
    ++m_pictures;
    const qreal ratio = m_widget->devicePixelRatioF();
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
    m_picture = QPixmap::fromImage(opaque ? image.convertToFormat(QImage::Format_RGB32) : image);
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
