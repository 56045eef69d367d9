#pragma once

#include <QWidget>

class QLineEdit;
class TimeValidator;
namespace Ui {
class CustomTimeEdit;
}

// The duration field: hours, minutes and seconds in three small edits
// (hh:mm:ss), holding a whole number of seconds between a minimum and a
// maximum. Each completed edit of a part reports the clamped duration
// through timeChanged.
class CustomTimeEdit : public QWidget
{
    Q_OBJECT
public:
    explicit CustomTimeEdit(QWidget* parent = nullptr);
    ~CustomTimeEdit() override;

    // Shows the duration (no bounds check, no signal).
    void setTime(uint seconds);
    // Ignored unless above the minimum; clamps the shown value, silently.
    void setMaximum(uint seconds);
    // Raises the shown value to the minimum, silently.
    void setMinimum(uint seconds);

    uint time() const { return m_value; }
    uint maximum() const { return m_maximum; }
    uint minimum() const { return m_minimum; }

    QLineEdit* hourEdit() const;
    QLineEdit* minuteEdit() const;
    QLineEdit* secondEdit() const;

signals:
    void timeChanged(uint second);

private slots:
    void onEditFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Ui::CustomTimeEdit* m_ui;
    uint m_value;
    uint m_maximum;
    uint m_minimum;
    TimeValidator* m_hourValidator = nullptr;
};
