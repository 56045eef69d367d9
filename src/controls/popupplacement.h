#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where the program's pop-ups (the framed settings dialog, the message boxes)
// stand: centred on the window they belong to and kept within the available
// area of that window's screen.
namespace PopupPlacement {

// The top-left corner for a pop-up of `size` centred on `anchor` and kept
// within `available`; a pop-up larger than the area keeps its top-left
// corner (and title) in it. An empty area keeps nothing.
QPoint centred(const QSize& size, const QRect& anchor, const QRect& available);

// The available area of the screen that shows `anchor`'s window (or, without
// an anchor, of the screen at `fallback`, or the primary one).
QRect availableArea(const QWidget* anchor, const QPoint& fallback = QPoint());

// Moves the shown top-level `popup` so that it is centred on `anchor`'s
// window (on its screen without an anchor) within the available area.
void centreOn(QWidget* popup, const QWidget* anchor);

} // namespace PopupPlacement
