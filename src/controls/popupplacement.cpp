#include "controls/popupplacement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace PopupPlacement {

namespace {
QPointer<QWidget> g_mainWindow;
} // namespace

QPoint centred(const QSize& size, const QRect& anchor, const QRect& available)
{
    QPoint p(anchor.x() + (anchor.width() - size.width()) / 2, anchor.y() + (anchor.height() - size.height()) / 2);
    if (available.isEmpty())
        return p;
    p.setX(qMin(p.x(), available.right() + 1 - size.width()));
    p.setY(qMin(p.y(), available.bottom() + 1 - size.height()));
    p.setX(qMax(p.x(), available.left()));
    p.setY(qMax(p.y(), available.top()));
    return p;
}

QRect availableArea(const QWidget* anchor, const QPoint& fallback)
{
    QScreen* screen = nullptr;
    if (anchor && anchor->window()->windowHandle())
        screen = anchor->window()->windowHandle()->screen();
    if (!screen)
        screen = QGuiApplication::screenAt(anchor ? anchor->window()->geometry().center() : fallback);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void centreOn(QWidget* popup, const QWidget* anchor)
{
    const QRect area = availableArea(anchor, popup->geometry().center());
    const QRect target = anchor ? anchor->window()->frameGeometry() : area;
    const QPoint p = centred(popup->frameGeometry().size(), target, area);
    if (p != popup->frameGeometry().topLeft())
        popup->move(p);
}

void setMainWindow(QWidget* window)
{
    g_mainWindow = window;
}

QWidget* mainWindow()
{
    return g_mainWindow.data();
}

void centreOnOwner(QWidget* popup)
{
    // Qt would centre a window without a parent on the screen, shifted by a
    // window frame the program's frameless pop-ups do not have.
    QWidget* owner = popup->parentWidget() ? popup->parentWidget() : mainWindow();
    if (owner && !owner->isVisible())
        owner = nullptr;
    centreOn(popup, owner);
}

} // namespace PopupPlacement
