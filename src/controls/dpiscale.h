#pragma once

#include <QSize>

class QWidget;

// The forms are laid out for a 96 dpi screen. On a screen with a larger
// logical DPI, widgets that keep a fixed pixel size are enlarged once by the
// ratio of the screen's logical DPI to 96.

// Flags of scaleSize and adjustWidgetSize.
enum ScaleFlag
{
    ScaleHeight = 1,
    ScaleWidth = 2,
    ScaleBoth = ScaleWidth | ScaleHeight
};

// The ratio of the first screen's logical DPI to 96, computed on the first
// call and kept for the life of the process (1.0 when there is no screen).
float scaleRate();

// Scales the width (flag 2) and/or the height (flag 1) when the factor is
// above 1.1; otherwise returns the size unchanged.
QSize scaleSize(const QSize& size, int flags);

// Enlarges the widget's width and/or height once per widget (marked with the
// dynamic property "adjusted"), when the factor is 1.1 or more. A widget
// that its parent's layout places keeps the sizes its form fixed, scaled,
// and only its least size is scaled otherwise (the layout sizes it from its
// contents, and before the layout ran its geometry means nothing). Any other
// widget is fixed at the scaled size of its geometry, or at what its own
// layout needs when that is more.
void adjustWidgetSize(QWidget* widget, int flags);

// Replaces the cached factor, so that tests can act as if on another screen.
// A negative value makes the next scaleRate() compute it again.
void overrideScaleRate(float rate);
