#include "controls/textfit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

namespace {

bool hasText(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return !label->text().isEmpty() && !label->wordWrap() && label->pixmap(Qt::ReturnByValue).isNull();
    if (const auto* button = qobject_cast<const QRadioButton*>(w))
        return !button->text().isEmpty();
    if (const auto* box = qobject_cast<const QCheckBox*>(w))
        return !box->text().isEmpty();
    return false;
}

// The width a drop-down list needs to show each of its items and its
// current text whole: the widest text by the box's font, with what its
// style puts around the text field (frame, arrow) and, in an editable box,
// the room a line edit keeps on either side of its text. 0 for an empty box.
int comboBoxNeed(QComboBox* box)
{
    const QFontMetrics metrics = box->fontMetrics();
    int widest = metrics.horizontalAdvance(box->currentText());
    for (int i = 0; i < box->count(); ++i)
        widest = qMax(widest, metrics.horizontalAdvance(box->itemText(i)));
    if (widest == 0)
        return 0;
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    const QRect field =
        box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    int around = option.rect.width() - field.width();
    if (const QLineEdit* edit = box->lineEdit()) {
        const QMargins margins = edit->textMargins();
        // QLineEdit keeps two pixels free on either side of its text.
        around += margins.left() + margins.right() + 4;
    }
    return widest + around;
}

void widenTo(QWidget* w, int needed)
{
    if (w->maximumWidth() >= needed && w->minimumWidth() >= needed)
        return;
    if (w->maximumWidth() < needed)
        w->setMaximumWidth(needed);
    w->setMinimumWidth(needed);
}

} // namespace

void fitTextWidth(QWidget* w)
{
    if (auto* box = qobject_cast<QComboBox*>(w)) {
        // The box's own size hint counts only the items it had when it was
        // first shown; lists filled later are measured here.
        w->ensurePolished();
        const int needed = comboBoxNeed(box);
        if (needed > 0)
            widenTo(w, needed);
        return;
    }
    if (!hasText(w))
        return;
    // The size hint holds the text by the widget's own font, with the
    // indicator, margins and indent its style adds.
    w->ensurePolished();
    const int needed = w->sizeHint().width();
    if (w->maximumWidth() >= needed)
        return;
    w->setMaximumWidth(needed);
    w->setMinimumWidth(needed);
}

void fitTextWidths(QWidget* root)
{
    if (!root)
        return;
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* w : children)
        fitTextWidth(w);
}
