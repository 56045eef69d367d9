#pragma once

#include <QPointer>
#include <QWidget>

// The pop-up menu that is open now. A menu registers itself here each time it
// shows; the application object hides it on a click outside it or when the
// program loses the focus, and then forgets it. The controls know no
// application object, so the record lives here, below both.
namespace PopupTracker {

// Records the open pop-up (null forgets it).
void setPopup(QWidget* popup);
// The open pop-up, or null; a deleted pop-up reads as null.
QWidget* popup();
// The record itself, for the application object to share as its own
// pop-up pointer (it hides the pop-up and clears the record).
QPointer<QWidget>& record();

} // namespace PopupTracker
