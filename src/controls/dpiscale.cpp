#include "controls/dpiscale.h"

#include <QDebug>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QVariant>
#include <QWidget>

namespace {
// Negative until the factor has been computed.
float g_scaleRate = -1.0f;
} // namespace

float scaleRate()
{
    if (g_scaleRate >= 0.0f)
        return g_scaleRate;
    g_scaleRate = 1.0f;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        const double dpi = screens.first()->logicalDotsPerInch();
        g_scaleRate = float(dpi / 96.0);
        qDebug("dpi: %lf, rate: %lf", dpi, double(g_scaleRate));
    }
    return g_scaleRate;
}

QSize scaleSize(const QSize& size, int flags)
{
    QSize result = size;
    const float rate = scaleRate();
    if (rate > 1.1f) {
        if (flags & ScaleWidth)
            result.setWidth(int(float(size.width()) * rate));
        if (flags & ScaleHeight)
            result.setHeight(int(float(size.height()) * rate));
    }
    return result;
}

namespace {

// Whether `layout`, or a layout nested in it, holds `widget`.
bool layoutHolds(QLayout* layout, const QWidget* widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget)
            return true;
        if (item->layout() && layoutHolds(item->layout(), widget))
            return true;
    }
    return false;
}

// A widget that its parent's layout places: the layout gives it its size.
// Until the layout first runs (in a constructor, before the page is shown)
// its geometry is only Qt's default for a new child, not the form's size.
bool placedByLayout(const QWidget* widget)
{
    QWidget* parent = widget->parentWidget();
    return parent && !widget->isWindow() && parent->layout() && layoutHolds(parent->layout(), widget);
}

} // namespace

void adjustWidgetSize(QWidget* widget, int flags)
{
    if (!widget || scaleRate() < 1.1f)
        return;
    const QVariant adjusted = widget->property("adjusted");
    if (adjusted.isValid() && adjusted.toBool())
        return;
    widget->setProperty("adjusted", true);

    if (placedByLayout(widget)) {
        // A size the form fixed is scaled and stays fixed; a free one is
        // left to the layout, whose hints follow the font, and only the
        // form's least size is scaled.
        const QSize least = scaleSize(widget->minimumSize(), flags);
        const QSize most = widget->maximumSize();
        if (flags & ScaleWidth) {
            if (widget->minimumWidth() == most.width())
                widget->setFixedWidth(least.width());
            else
                widget->setMinimumWidth(least.width());
        }
        if (flags & ScaleHeight) {
            if (widget->minimumHeight() == most.height())
                widget->setFixedHeight(least.height());
            else
                widget->setMinimumHeight(least.height());
        }
        return;
    }

    // A window or a widget placed by its geometry keeps the form's size,
    // scaled, but never less than its own layout needs for its contents.
    QSize size = scaleSize(widget->geometry().size(), flags);
    if (widget->layout())
        size = size.expandedTo(widget->layout()->totalMinimumSize());
    if (flags & ScaleWidth)
        widget->setFixedWidth(size.width());
    if (flags & ScaleHeight)
        widget->setFixedHeight(size.height());
}

void overrideScaleRate(float rate)
{
    g_scaleRate = rate;
}
