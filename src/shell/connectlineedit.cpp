/*
 * Each override emits its signal before passing the event on to QLineEdit, so directly connected
 * slots run ahead of the edit's own handling.
 */
#include "shell/connectlineedit.h"

ConnectLineEdit::ConnectLineEdit(QWidget* parent) : QLineEdit(parent) {}

void ConnectLineEdit::focusInEvent(QFocusEvent* event)
{
    emit focusIn();
    QLineEdit::focusInEvent(event);
}

void ConnectLineEdit::focusOutEvent(QFocusEvent* event)
{
    emit focusOut();
    QLineEdit::focusOutEvent(event);
}

void ConnectLineEdit::mousePressEvent(QMouseEvent* event)
{
    emit mousePress();
    QLineEdit::mousePressEvent(event);
}
