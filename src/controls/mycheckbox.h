#pragma once

#include <QCheckBox>

// A check box whose indicator size follows the screen's DPI.
class MyCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit MyCheckBox(QWidget* parent = nullptr);
};
