#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

// Qt's own entry for a screen that changed its size (a monitor swapped, a
// task bar moved). Its header is not installed with Qt, the function is
// exported all the same; the offscreen platform has no other way to act as
// a screen of another size.
class QWindowSystemInterface
{
public:
    static void handleScreenGeometryChange(QScreen* screen, const QRect& geometry, const QRect& available);
};

// The primary screen acts as one of `geometry` (its available area `available`,
// by default all of it) while the object lives; it is as before after it.
class ScreenArea
{
public:
    explicit ScreenArea(const QRect& geometry, const QRect& available = QRect())
        : m_screen(QGuiApplication::primaryScreen()),
          m_geometry(m_screen->geometry()),
          m_available(m_screen->availableGeometry()),
          m_wanted(geometry),
          m_wantedAvailable(available.isValid() ? available : geometry)
    {
        set(m_wanted, m_wantedAvailable);
    }

    ~ScreenArea() { set(m_geometry, m_available); }

    ScreenArea(const ScreenArea&) = delete;
    ScreenArea& operator=(const ScreenArea&) = delete;

    // Whether the screen took the size asked for.
    bool applied() const
    {
        return m_screen->geometry() == m_wanted && m_screen->availableGeometry() == m_wantedAvailable;
    }

private:
    void set(const QRect& geometry, const QRect& available)
    {
        QWindowSystemInterface::handleScreenGeometryChange(m_screen, geometry, available);
        // The change is queued as the platform's would be: delivered now.
        QCoreApplication::processEvents();
    }

    QScreen* m_screen;
    QRect m_geometry;
    QRect m_available;
    QRect m_wanted;
    QRect m_wantedAvailable;
};
