/*
 * Keeps one guarded pointer in a function-local static, which record() hands out by reference.
 */
#include "controls/popuptracker.h"

namespace PopupTracker {

QPointer<QWidget>& record()
{
    static QPointer<QWidget> popup;
    return popup;
}

void setPopup(QWidget* popup)
{
    record() = popup;
}

QWidget* popup()
{
    return record().data();
}

} // namespace PopupTracker
