#pragma once

#include <QEvent>
#include <QPoint>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

// Where the program's pop-ups (the framed settings dialog, the message boxes)
// stand: centred on the window they belong to and kept within the available
// area of that window's screen when they open; while they are open, a change
// of their own screen's available area moves one only as far as brings it
// back inside (where the user put one that still fits, it stays).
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

// The top-left corner nearest to `frame`'s own that puts all of it within
// `available`; one larger than the area keeps its top-left corner (and
// title) in it. An empty area keeps it where it is.
QPoint keptWithin(const QRect& frame, const QRect& available);

// The event a shown pop-up (a dialog window other than the main window) is
// sent once the available area of the screen it is on has changed (a new
// resolution, a panel shown or moved), or the screen it was on went, after
// the main window has taken the new area. A pop-up that fits its contents
// to the area itself handles it (and accepts it); any other one is bounded
// to the area, as far as its least size lets it, and moved only as far as
// brings it within the area.
QEvent::Type areaChangeEvent();

// Fits the shown pop-ups on `screen` (on every screen when null) to their
// screen's available area as a change of that area does. From the first
// pop-up placed (or the main window set) on, every change of a screen's
// area runs it once for that screen, after the change's other receivers.
void refitShown(QScreen* screen = nullptr);

} // namespace PopupPlacement
