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

    // Shows the duration (no bounds check, no signal). While the user edits
    // a part (it has the focus or its own menu is open) the duration is held
    // instead: it is shown when the edit ends without a new value, and
    // dropped when the user's value is reported, since that one replaces it.
    void setTime(uint seconds);
    // True while a part has the focus or its own menu.
    bool isEditing() const;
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
    // Shows the duration in the three parts.
    void showTime(uint seconds);

    Ui::CustomTimeEdit* m_ui;
    uint m_value;
    uint m_maximum;
    uint m_minimum;
    TimeValidator* m_hourValidator = nullptr;
    // A duration the program set during an edit.
    uint m_held = 0;
    bool m_holding = false;
};
