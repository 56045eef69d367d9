#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QPoint>
#include <QWidget>

#include <xcb/xcb.h>

// Whether the X server has reported window `window` at `at` (relative to
// the root window: a window manager's report of where it framed it, or the
// server's own where there is none) since the object was made.
struct PlaceReported : QAbstractNativeEventFilter
{
    PlaceReported(WId window, const QPoint& at) : window(xcb_window_t(window)), at(at)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PlaceReported() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, long*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CONFIGURE_NOTIFY)
            return false;
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        seen = seen || (configure->window == window && QPoint(configure->x, configure->y) == at);
        return false;
    }

    const xcb_window_t window;
    const QPoint at;
    bool seen = false;
};
