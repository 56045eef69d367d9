/*
 * Moves and closes the parent dialog from a title bar, keeping the drag off the desktop's taskbar.
 * A press records the pointer in lastPos and the window's position in dragPos; each move feeds
 * both through the static dragStep with a freshly read TaskbarPlace, and the release ends the
 * drag. Every step works on the difference from lastPos, so a move counts only after a press has
 * set it.
 */
#include "shell/frametitlebar.h"

#include "controls/dpiscale.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

TaskbarPlace TaskbarPlace::fromScreen(const QRect& full, const QRect& available)
{
    TaskbarPlace place;
    // An available area that equals the screen or reaches outside it gives None with an empty
    // rect.
    if (available == full || !full.contains(available))
        return place;
    // The first shortened side wins, tried in the order bottom, top, left, right. QRect::bottom()
    // is the last row inside, hence the + 1: with the upper 1040 rows of a 1920 x 1080 screen
    // available, 1039 < 1079 gives the strip of rows 1040 to 1079, 40 high.
    if (available.bottom() < full.bottom()) {
        place.edge = Bottom;
        place.rect = QRect(QPoint(full.left(), available.bottom() + 1), full.bottomRight());
    } else if (available.top() > full.top()) {
        place.edge = Top;
        place.rect = QRect(full.topLeft(), QPoint(full.right(), available.top() - 1));
    } else if (available.left() > full.left()) {
        place.edge = Left;
        place.rect = QRect(full.topLeft(), QPoint(available.left() - 1, full.bottom()));
    } else if (available.right() < full.right()) {
        place.edge = Right;
        place.rect = QRect(QPoint(available.right() + 1, full.top()), full.bottomRight());
    }
    return place;
}

TaskbarPlace TaskbarPlace::current()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return TaskbarPlace();
    return fromScreen(screen->geometry(), screen->availableGeometry());
}

FrameTitleBar::FrameTitleBar(QWidget* parent) : QFrame(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // These flags hold no Qt::Window type, so a bar with a parent stays a child inside it.
    setWindowFlags(Qt::FramelessWindowHint);

    titleLabel = new QLabel(this);
    titleLabel->setStyleSheet(QStringLiteral("color:white"));
    closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("closeBtn"));
    closeButton->setFixedSize(17, 17);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setStyleSheet(
        QStringLiteral("QPushButton#closeBtn{border-image:url(:/background/close.png)}"));

    layout = new QHBoxLayout(this);
    const int side = int(10 * scaleRate());
    layout->setContentsMargins(side, 0, side, 0);
    layout->addWidget(titleLabel);
    layout->addStretch();
    layout->addWidget(closeButton);

    setFixedHeight(28);
    setObjectName(QStringLiteral("titleBar"));
    connect(closeButton, &QPushButton::clicked, this, &FrameTitleBar::onCloseBtnClicked);

    adjustWidgetSize(this, ScaleHeight);
    adjustWidgetSize(closeButton, ScaleBoth);
}

void FrameTitleBar::onCloseBtnClicked()
{
    // close() sends the dialog a close event, which it may still refuse.
    if (QWidget* dialog = parentWidget())
        dialog->close();
}

QPoint FrameTitleBar::dragStep(QPoint g, const QPoint& p, const QPoint& lastPos, const TaskbarPlace& taskbar,
                               const QSize& desktop, int barWidth, QPoint* nextLastPos)
{
    const int W = desktop.width();
    const int H = desktop.height();
    const int tw = taskbar.rect.width();
    const int th = taskbar.rect.height();

    // Hold the cursor's reference point off the taskbar.
    switch (taskbar.edge) {
    case TaskbarPlace::Bottom:
        if (g.y() > H - th)
            g.setY(H - th);
        break;
    case TaskbarPlace::Top:
        if (g.y() < th)
            g.setY(th);
        break;
    case TaskbarPlace::Left:
        if (g.x() < tw)
            g.setX(tw);
        break;
    case TaskbarPlace::Right:
        if (g.x() > W - tw)
            g.setX(W - tw - 20);
        break;
    case TaskbarPlace::None:
        break;
    }

    // While the cursor is held at the taskbar the difference is 0 and the window stands still.
    // With H 1080 and th 40, a cursor going from 1030 to 1070 is held at 1040 and moves the window
    // by 10; going on to 1075 moves it by 0.
    QPoint n = p + (g - lastPos);
    switch (taskbar.edge) {
    case TaskbarPlace::Bottom:
        if (n.y() > H - 66)
            n.setY(H - 66);
        break;
    case TaskbarPlace::Top:
        if (n.y() > H - 16)
            n.setY(H - 16);
        break;
    case TaskbarPlace::Left:
        // Keeps 15 pixels of the bar's width past the taskbar to grab: tw 60 and barWidth 400 let
        // x go down to -325, where the right end is at 75.
        if (n.x() < tw + 15 - barWidth)
            n.setX(tw + 15 - barWidth);
        break;
    case TaskbarPlace::Right:
        if (n.x() > W - tw)
            n.setX(W - tw - 20);
        break;
    case TaskbarPlace::None:
        break;
    }
    // Written last, because mouseMoveEvent passes the same member as lastPos, by reference, and as
    // the target here.
    if (nextLastPos)
        *nextLastPos = g;
    return n;
}

void FrameTitleBar::mousePressEvent(QMouseEvent* event)
{
    dragging = true;
    lastPos = event->globalPos();
    // The window is where the press says, under the pointer: the place Qt
    // keeps for it may be a window manager's report from before the window
    // was put where it stands (on a map, a report read while the window was
    // being taken into the manager's frame gives its corner), and a drag
    // from there would throw the window off the screen.
    if (QWidget* window = parentWidget()) {
        const QPoint shown = lastPos - mapTo(window, event->pos());
        // The correction goes onto pos(), since move() takes the frame's corner while geometry()
        // leaves the frame out. If the press puts the window at (460, 290) and geometry() says
        // (450, 280), dragPos is pos() plus (10, 10).
        dragPos = window->pos() + (shown - window->geometry().topLeft());
    }
    QFrame::mousePressEvent(event);
}

void FrameTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    dragging = false;
    QFrame::mouseReleaseEvent(event);
}

void FrameTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    QWidget* window = parentWidget();
    if (dragging && window) {
        QSize desktop;
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            desktop = screen->virtualGeometry().size();
        dragPos = dragStep(event->globalPos(), dragPos, lastPos, TaskbarPlace::current(), desktop, width(),
                           &lastPos);
        window->move(dragPos);
    }
    QFrame::mouseMoveEvent(event);
}
