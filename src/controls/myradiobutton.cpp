/*
 * Sizes the indicator once, at construction, by putting a DPI-scaled 24 by 24 size into a style
 * sheet.
 */
#include "controls/myradiobutton.h"

#include "controls/dpiscale.h"

MyRadioButton::MyRadioButton(QWidget* parent) : QRadioButton(parent)
{
    const QSize size = scaleSize(QSize(24, 24), ScaleBoth);
    setStyleSheet(QStringLiteral("QRadioButton::indicator {width: %1; height: %2;}")
                      .arg(size.width())
                      .arg(size.height()));
}
