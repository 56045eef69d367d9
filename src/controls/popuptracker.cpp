#include "controls/popuptracker.h"

#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget>& current()
{
    static QPointer<QWidget> popup;
    return popup;
}
} // namespace

namespace PopupTracker {

void setPopup(QWidget* popup)
{
    current() = popup;
}

QWidget* popup()
{
    return current().data();
}

} // namespace PopupTracker
