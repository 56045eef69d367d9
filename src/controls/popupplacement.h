#pragma once

#include <QEvent>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where the program's pop-ups (the framed settings dialog, the message boxes)
// stand: centred on the window they belong to and kept within the available
// area of that window's screen, when they open and again whenever a screen's
// available area changes while they are open.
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

// The event every shown pop-up (a dialog window other than the main window)
// is sent once a screen's available area has changed (a new resolution, a
// panel shown or moved, a screen gone), after the main window has taken the
// new area. A pop-up that fits its contents to the area itself handles it
// (and accepts it); any other one is bounded to the area, as far as its
// least size lets it, and centred on its owner as when it opened.
QEvent::Type areaChangeEvent();

// Fits every shown pop-up to the available area as a change of area does.
// From the first pop-up placed (or the main window set) on, every change of
// a screen's area runs it once, after the change's other receivers.
void refitShown();

} // namespace PopupPlacement
