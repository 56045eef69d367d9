#include "controls/textfit.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

namespace {

bool hasText(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return !label->text().isEmpty() && !label->wordWrap() && label->pixmap() == nullptr;
    if (const auto* button = qobject_cast<const QRadioButton*>(w))
        return !button->text().isEmpty();
    if (const auto* box = qobject_cast<const QCheckBox*>(w))
        return !box->text().isEmpty();
    return false;
}

} // namespace

void fitTextWidths(QWidget* root)
{
    if (!root)
        return;
    const QList<QWidget*> children = root->findChildren<QWidget*>();
    for (QWidget* w : children) {
        if (!hasText(w))
            continue;
        // The size hint holds the text by the widget's own font, with the
        // indicator, margins and indent its style adds.
        w->ensurePolished();
        const int needed = w->sizeHint().width();
        if (w->maximumWidth() >= needed)
            continue;
        w->setMaximumWidth(needed);
        w->setMinimumWidth(needed);
    }
}
