#pragma once

#include <QDialog>

class QLabel;

// The centre piece of the "Connecting" overlay: a background picture with
// the animated icon and the word "Connecting".
class IconLoadDialog : public QDialog
{
    Q_OBJECT
public:
    explicit IconLoadDialog(QWidget* parent = nullptr);

    QLabel* iconLabel() const { return m_iconLabel; }
    QLabel* textLabel() const { return m_textLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_iconLabel;
    QLabel* m_textLabel;
};
