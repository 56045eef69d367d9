#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QWidget>

// Where the controls of a window lie: whether the user can see, read and
// reach each of them, and whether two of them cover each other.
namespace LayoutCheck {

// Something the user reads or works: a label with a text or a picture, a
// button, a drop-down, a field or a spin box; not a part of one of these.
inline bool isControl(const QWidget* w)
{
    if (!w->isVisible() || w->objectName().startsWith(QLatin1String("qt_")))
        return false;
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QAbstractButton*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QLineEdit*>(p) || qobject_cast<const QAbstractSpinBox*>(p))
            return false;
    if (auto* label = qobject_cast<const QLabel*>(w))
        return !label->text().trimmed().isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

inline QString nameOf(const QWidget* w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" in ") +
               (w->parentWidget() ? w->parentWidget()->objectName() : QString());
    if (auto* label = qobject_cast<const QLabel*>(w))
        name += QStringLiteral(" \"%1\"").arg(label->text().left(30));
    else if (auto* button = qobject_cast<const QAbstractButton*>(w))
        name += QStringLiteral(" \"%1\"").arg(button->text().left(30));
    return name;
}

inline QRect rectIn(const QWidget* w, const QWidget* window)
{
    return QRect(w->mapTo(window, QPoint()), w->size());
}

// The part of the window the user can see: the window itself, within the
// available area of its screen.
inline QRect shownArea(const QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry().translated(-window->geometry().topLeft());
    return window->rect() & available;
}

// The room the control can be seen or scrolled to in: its ancestors' rooms
// cut each other, up to a scroll area's viewport, past which the control can
// be scrolled to (the scroll area is then checked itself); without one, the
// part of the window that is seen.
inline QRect reachableArea(const QWidget* w, const QWidget* window, const QRect& shown)
{
    QRect room(-100000, -100000, 200000, 200000);
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
        if (area && area->viewport() == p)
            return room;
        room &= rectIn(p, window);
    }
    return room & shown;
}

// Controls cut off, squeezed to nothing, out of reach or lying over one
// another, below `root` as `window` shows it; `shown` is the part of the
// window that is seen (by default what the screen's available area holds).
inline QStringList faults(QWidget* root, QWidget* window, QRect shown = QRect())
{
    if (shown.isNull())
        shown = shownArea(window);
    QStringList found;
    QList<QWidget*> controls;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (isControl(w))
            controls << w;
    // A scroll area that holds a page must itself be seen whole.
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
        const QRect r = rectIn(area, window);
        if (area->isVisible() && area->isAncestorOf(root) && !shown.contains(r))
            found << QStringLiteral("scroll area %1 at (%2,%3 %4x%5) not seen whole")
                         .arg(area->objectName()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    for (QWidget* w : controls) {
        const QRect r = rectIn(w, window);
        const QRect reach = reachableArea(w, window, shown);
        // A separator line is thin on purpose.
        const bool line = w->maximumWidth() < 4 || w->maximumHeight() < 4;
        if (!line && (w->width() < 4 || w->height() < 4))
            found << QStringLiteral("%1 squeezed to %2x%3").arg(nameOf(w)).arg(w->width()).arg(w->height());
        else if (!reach.contains(r.adjusted(1, 1, -1, -1)))
            found << QStringLiteral("%1 at (%2,%3 %4x%5) out of reach (%6,%7 %8x%9)")
                         .arg(nameOf(w))
                         .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                         .arg(reach.x()).arg(reach.y()).arg(reach.width()).arg(reach.height());
        // A label's line must have the height of its font.
        auto* label = qobject_cast<QLabel*>(w);
        if (label && label->pixmap(Qt::ReturnByValue).isNull() && !label->wordWrap() &&
            label->contentsRect().height() + 2 < label->fontMetrics().height() * (label->text().count(QLatin1Char('\n')) + 1))
            found << QStringLiteral("%1 lower than its text: %2 < %3")
                         .arg(nameOf(w))
                         .arg(label->contentsRect().height())
                         .arg(label->fontMetrics().height());
    }
    for (int i = 0; i < controls.size(); ++i) {
        const QRect a = rectIn(controls.at(i), window);
        for (int j = i + 1; j < controls.size(); ++j) {
            const QRect both = a & rectIn(controls.at(j), window);
            if (both.width() > 2 && both.height() > 2)
                found << QStringLiteral("%1 and %2 overlap by %3x%4")
                             .arg(nameOf(controls.at(i)), nameOf(controls.at(j)))
                             .arg(both.width())
                             .arg(both.height());
        }
    }
    return found;
}

} // namespace LayoutCheck

namespace LayoutCheck {

// Labels below `root` whose text does not fit their room, line by line.
inline QStringList cutTexts(QWidget* root)
{
    QStringList found;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!isControl(label) || !label->pixmap(Qt::ReturnByValue).isNull() || label->wordWrap())
            continue;
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        int widest = 0;
        for (const QString& line : lines)
            widest = qMax(widest, label->fontMetrics().horizontalAdvance(line));
        const QRect room = label->contentsRect();
        const int high = label->fontMetrics().height() * lines.size();
        if (widest > room.width() || high > room.height() + 2)
            found << QStringLiteral("%1 cut: needs %2x%3, has %4x%5")
                         .arg(nameOf(label))
                         .arg(widest)
                         .arg(high)
                         .arg(room.width())
                         .arg(room.height());
    }
    return found;
}

} // namespace LayoutCheck
