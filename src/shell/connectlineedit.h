#pragma once

#include <QLineEdit>

// A line edit that reports gaining and losing the focus and mouse presses.
class ConnectLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit ConnectLineEdit(QWidget* parent = nullptr);

signals:
    void focusIn();
    void focusOut();
    void mousePress();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
