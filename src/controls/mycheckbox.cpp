/*
 * Scales a 20 by 22 indicator once, at construction, and applies it through the style sheet.
 */
#include "controls/mycheckbox.h"

#include "controls/dpiscale.h"

MyCheckBox::MyCheckBox(QWidget* parent) : QCheckBox(parent)
{
    const QSize size = scaleSize(QSize(20, 22), ScaleBoth);
    setStyleSheet(
        QStringLiteral("QCheckBox::indicator {width: %1; height: %2;}").arg(size.width()).arg(size.height()));
}
