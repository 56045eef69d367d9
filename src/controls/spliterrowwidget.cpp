/*
 * Places widgets in two frames of equal stretch; a list beside them bounds the count, refuses
 * duplicates and decides whether the row is visible.
 */
#include "controls/spliterrowwidget.h"

#include "controls/focusframe.h"

#include <QHBoxLayout>

SpliterRowWidget::SpliterRowWidget(QWidget* parent)
    : QWidget(parent), m_layout(new QHBoxLayout(this)), m_first(new FocusFrame), m_second(new FocusFrame)
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    // The frames were created without a parent; adding them to the layout installed on this row
    // makes the row their owner.
    m_layout->addWidget(m_first, 1);
    m_layout->addWidget(m_second, 1);
    m_first->disableFocusBorder();
    m_second->disableFocusBorder();
    hide();
}

void SpliterRowWidget::addWidget(QWidget* widget)
{
    if (!widget || m_widgets.size() >= 2 || m_widgets.contains(widget))
        return;
    m_widgets.append(widget);
    (m_widgets.size() == 1 ? m_first : m_second)->setWidget(widget);
    show();
}

void SpliterRowWidget::removeWidget(QWidget* widget)
{
    const int at = m_widgets.indexOf(widget);
    // A widget not held here changes nothing.
    if (at < 0)
        return;
    (at == 0 ? m_first : m_second)->removeWidget(widget);
    m_widgets.removeAt(at);
    setVisible(!m_widgets.isEmpty());
}

void SpliterRowWidget::clear()
{
    m_first->clear();
    m_second->clear();
    m_widgets.clear();
    hide();
}
