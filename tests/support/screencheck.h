#pragma once

#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <QPaintEvent>
#include <QPoint>
#include <QRegion>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <QWidget>

// What a window shows on screen against a fresh paint: a widget that
// repaints only what changed must leave the screen exactly as a paint of
// all of it would.
namespace ScreenCheck {

// The number of pixels in which the screen, where `part` lies in `window`,
// differs from a fresh paint of `part`; -1 when the two are not the same size.
inline int pixelsDiffering(QWidget* window, QWidget* part)
{
    const QRect area(part->mapTo(window, QPoint()), part->size());
    const QImage screen =
        window->screen()->grabWindow(window->winId()).toImage().copy(area).convertToFormat(QImage::Format_RGB32);
    const QImage whole = part->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (screen.size() != whole.size())
        return -1;
    int differing = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            differing += screen.pixel(x, y) != whole.pixel(x, y);
    return differing;
}

// Whether a shown widget looks the same after it is hidden and shown again
// (a widget that lets its pictures go while hidden must draw them again
// for what it shows now). The layout requests posted on showing settle
// before each picture.
inline bool sameWhenShownAgain(QWidget* widget)
{
    QCoreApplication::processEvents();
    const QImage before = widget->grab().toImage();
    widget->hide();
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        return false;
    QCoreApplication::processEvents();
    return widget->grab().toImage() == before;
}

// A stand-in for the view area of the window: it records what it is asked
// to paint, so a test can tell whether the area under opaque screens is
// left out.
class ViewArea : public QFrame
{
public:
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        painted += event->region();
        QFrame::paintEvent(event);
    }
};

} // namespace ScreenCheck
