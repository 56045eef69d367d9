#pragma once

#include <QRadioButton>

// A radio button whose indicator size follows the screen's DPI.
class MyRadioButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit MyRadioButton(QWidget* parent = nullptr);
};
