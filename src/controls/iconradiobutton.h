#pragma once

#include <QRadioButton>

class QHBoxLayout;
class QLabel;

// A radio button that shows a small picture right of its indicator instead
// of a text.
class IconRadioButton : public QRadioButton
{
    Q_OBJECT
    // Reads back the icon label's style sheet; writing takes a picture path.
    Q_PROPERTY(QString iconPathRadio READ iconPathRadio WRITE setIconPathRadio)
public:
    explicit IconRadioButton(QWidget* parent = nullptr);

    QString iconPathRadio() const;
    void setIconPathRadio(const QString& path);

    QLabel* iconLabel() const { return m_iconLabel; }

private:
    QHBoxLayout* m_layout;
    QLabel* m_iconLabel;
};
