#pragma once

#include "controls/mylineedit.h"

// A MyLineEdit that carries the number of the input element it edits, so
// one slot can serve the same field of several elements.
class ElementLineEdit : public MyLineEdit
{
    Q_OBJECT
public:
    explicit ElementLineEdit(QWidget* parent = nullptr);

    int element() const { return m_element; }
    void setElement(int element) { m_element = element; }

private:
    int m_element;
};
