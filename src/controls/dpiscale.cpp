#include "controls/dpiscale.h"

#include <QDebug>
#include <QGuiApplication>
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

void adjustWidgetSize(QWidget* widget, int flags)
{
    if (!widget || scaleRate() < 1.1f)
        return;
    const QVariant adjusted = widget->property("adjusted");
    if (adjusted.isValid() && adjusted.toBool())
        return;
    const QSize size = scaleSize(widget->geometry().size(), flags);
    widget->setProperty("adjusted", true);
    if (flags & ScaleWidth)
        widget->setFixedWidth(size.width());
    if (flags & ScaleHeight)
        widget->setFixedHeight(size.height());
}

void overrideScaleRate(float rate)
{
    g_scaleRate = rate;
}
