#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QtMath>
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

// Where the ink of a label's text lies, in the label, as the label draws it
// (its lines aligned in its contents as a block of line heights): the
// glyphs' drawn rows, not the font's line height, which may be far taller
// than what a font draws (Nimbus Sans for "Arial").
inline QRectF textInk(const QLabel* label)
{
    const QFontMetricsF fm(label->font());
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    const qreal leading = qMax<qreal>(0, fm.leading());
    const qreal block = fm.height() * lines.size() + leading * (lines.size() - 1);
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const Qt::Alignment align = label->alignment();
    qreal top = room.top();
    if (align & Qt::AlignVCenter)
        top += (room.height() - block) / 2;
    else if (align & Qt::AlignBottom)
        top += room.height() - block;
    QRectF ink;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = QString(lines.at(i)).remove(QLatin1Char('\r'));
        if (line.trimmed().isEmpty())
            continue;
        const qreal baseline = top + i * (fm.height() + leading) + fm.ascent();
        const QRectF glyphs = fm.tightBoundingRect(line);
        ink |= QRectF(room.left(), baseline + glyphs.top(), fm.horizontalAdvance(line), glyphs.height());
    }
    return ink;
}

// Whether a label's text is drawn whole in it: every row of its ink within
// the label's contents (a pixel of rounding allowed).
inline bool inkWithin(const QLabel* label)
{
    const QRectF ink = textInk(label);
    const QRect room = label->contentsRect();
    return ink.isEmpty() || (ink.top() >= room.top() - 1 && ink.bottom() <= room.bottom() + 1 + 1);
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
        // A label's text must be drawn whole in it, top to bottom.
        auto* label = qobject_cast<QLabel*>(w);
        if (label && label->pixmap(Qt::ReturnByValue).isNull() && !label->wordWrap() && !inkWithin(label)) {
            const QRectF ink = textInk(label);
            found << QStringLiteral("%1 lower than its text: ink from %2 to %3, room from %4 to %5")
                         .arg(nameOf(w))
                         .arg(ink.top(), 0, 'f', 1)
                         .arg(ink.bottom(), 0, 'f', 1)
                         .arg(label->contentsRect().top())
                         .arg(label->contentsRect().bottom() + 1);
        }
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
        const int high = qCeil(textInk(label).height());
        if (widest > room.width() || !inkWithin(label))
            found << QStringLiteral("%1 cut: needs %2x%3 of ink, has %4x%5")
                         .arg(nameOf(label))
                         .arg(widest)
                         .arg(high)
                         .arg(room.width())
                         .arg(room.height());
    }
    return found;
}

} // namespace LayoutCheck
