#pragma once

// A user's click on a drop-down list's arrow, where a click opens the list
// (the box's own text field takes clicks elsewhere in an editable box).

#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtTest>

namespace comboclick {

// The middle of the box's arrow.
inline QPoint arrowOf(QComboBox* box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.subControls = QStyle::SC_All;
    return box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, box).center();
}

// Clicks the arrow; the list opens if the box has items.
inline void clickArrow(QComboBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, arrowOf(box));
}

} // namespace comboclick
