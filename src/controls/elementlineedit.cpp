/*
 * Passes an empty text on and starts with element 1.
 */
#include "controls/elementlineedit.h"

ElementLineEdit::ElementLineEdit(QWidget* parent) : MyLineEdit(QString(), parent), m_element(1) {}
