/*
 * Sets the opaque-paint attribute at construction and again after the base class has handled a
 * polish or style change.
 */
#include "controls/opaquewidget.h"

#include <QEvent>

OpaqueWidget::OpaqueWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool OpaqueWidget::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        setAttribute(Qt::WA_OpaquePaintEvent);
    return result;
}
