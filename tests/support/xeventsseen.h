#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>
#include <QPoint>
#include <QWidget>

#include <xcb/xcb.h>

// Counts the X events of one kind (`kind`, e.g. XCB_CONFIGURE_NOTIFY) that
// reach the application from the object's making on and that `Event`'s
// `matches` accepts.
template <uint8_t kind, typename Event> struct XEventsSeen : QAbstractNativeEventFilter
{
    XEventsSeen() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~XEventsSeen() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, long*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) == kind)
            count += matches(*reinterpret_cast<const Event*>(event));
        return false;
    }

    virtual bool matches(const Event& event) const = 0;

    int count = 0;
};

// Whether the X server has reported window `window` at `at` (relative to
// the root window: a window manager's report of where it framed it, or the
// server's own where there is none) since the object was made.
struct PlaceReported : XEventsSeen<XCB_CONFIGURE_NOTIFY, xcb_configure_notify_event_t>
{
    PlaceReported(WId window, const QPoint& at) : window(xcb_window_t(window)), at(at) {}

    bool matches(const xcb_configure_notify_event_t& configure) const override
    {
        return configure.window == window && QPoint(configure.x, configure.y) == at;
    }
    bool seen() const { return count > 0; }

    const xcb_window_t window;
    const QPoint at;
};

// Counts the window manager's reports of window `window`'s state (its
// _NET_WM_STATE set anew).
struct StateReported : XEventsSeen<XCB_PROPERTY_NOTIFY, xcb_property_notify_event_t>
{
    StateReported(WId window, xcb_atom_t state) : window(xcb_window_t(window)), state(state) {}

    bool matches(const xcb_property_notify_event_t& notify) const override
    {
        return notify.window == window && notify.atom == state;
    }

    const xcb_window_t window;
    const xcb_atom_t state;
};
