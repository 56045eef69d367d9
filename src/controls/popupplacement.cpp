#include "controls/popupplacement.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace PopupPlacement {

namespace {
QPointer<QWidget> g_mainWindow;

// Every screen's change of area, now and of screens added later, runs
// refitShown once for that screen; queued, so that the main window (which
// follows its screen's signal directly) has taken the new area first. Set
// up once, by the first placement.
void followScreens()
{
    static const bool following = [] {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app)
            return false;
        const auto follow = [app](QScreen* screen) {
            // The screen as a context: a change queued for a screen that
            // goes before it is delivered is dropped with it.
            QObject::connect(
                screen, &QScreen::availableGeometryChanged, screen, [screen] { refitShown(screen); },
                Qt::QueuedConnection);
        };
        for (QScreen* screen : QGuiApplication::screens())
            follow(screen);
        QObject::connect(app, &QGuiApplication::screenAdded, app, follow);
        // The windows of a screen that went are on another one now: each
        // is fitted to the one it is on.
        QObject::connect(
            app, &QGuiApplication::screenRemoved, app, [] { refitShown(); }, Qt::QueuedConnection);
        return true;
    }();
    Q_UNUSED(following)
}

// The screen that shows `widget`'s window.
QScreen* screenOf(const QWidget* widget)
{
    const QWindow* handle = widget->window()->windowHandle();
    if (handle && handle->screen())
        return handle->screen();
    return QGuiApplication::screenAt(widget->window()->frameGeometry().center());
}
} // namespace

QPoint centred(const QSize& size, const QRect& anchor, const QRect& available)
{
    QPoint p(anchor.x() + (anchor.width() - size.width()) / 2,
             anchor.y() + (anchor.height() - size.height()) / 2);
    if (available.isEmpty())
        return p;
    p.setX(qMin(p.x(), available.right() + 1 - size.width()));
    p.setY(qMin(p.y(), available.bottom() + 1 - size.height()));
    p.setX(qMax(p.x(), available.left()));
    p.setY(qMax(p.y(), available.top()));
    return p;
}

QPoint keptWithin(const QRect& frame, const QRect& available)
{
    return centred(frame.size(), frame, available);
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
    followScreens();
    const QRect area = availableArea(anchor, popup->geometry().center());
    const QRect target = anchor ? anchor->window()->frameGeometry() : area;
    const QPoint p = centred(popup->frameGeometry().size(), target, area);
    if (p != popup->frameGeometry().topLeft())
        popup->move(p);
}

void setMainWindow(QWidget* window)
{
    g_mainWindow = window;
    followScreens();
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

QEvent::Type areaChangeEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void refitShown(QScreen* screen)
{
    for (QWidget* popup : QApplication::topLevelWidgets()) {
        if (popup == mainWindow() || !popup->isVisible() || !qobject_cast<QDialog*>(popup))
            continue;
        // A change on another screen leaves the pop-up as it is.
        if (screen && screenOf(popup) != screen)
            continue;
        QEvent changed(areaChangeEvent());
        changed.ignore();
        QCoreApplication::sendEvent(popup, &changed);
        if (changed.isAccepted())
            continue;
        // Its own screen's area; what the frame adds to the pop-up's own
        // size stays around it.
        const QRect area = availableArea(popup, popup->frameGeometry().center());
        const QSize frame = popup->frameGeometry().size() - popup->size();
        const QSize room = area.size() - frame;
        if (popup->width() > room.width() || popup->height() > room.height())
            popup->resize(popup->size().boundedTo(room));
        // Where the user left it, as far as the area lets it.
        const QPoint p = keptWithin(popup->frameGeometry(), area);
        if (p != popup->frameGeometry().topLeft())
            popup->move(p);
    }
}

} // namespace PopupPlacement
