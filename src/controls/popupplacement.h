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

// The window that pop-ups without a parent belong to (the main window);
// null until set and after it is gone.
void setMainWindow(QWidget* window);
QWidget* mainWindow();

// Centres the shown top-level `popup` on its parent's window, or on the main
// window while that is visible, or else on the screen.
void centreOnOwner(QWidget* popup);

} // namespace PopupPlacement
