#pragma once

#include <QWidget>

class MyComboBox;
class QHBoxLayout;
class QPushButton;

// The line-filter control: either an on/off switch or a frequency list
// ("OFF", "100HZ", "500HZ", "1000HZ"); the page chooses which is shown.
class CombinedWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CombinedWidget(QWidget* parent = nullptr);

    MyComboBox* comboBox() const { return m_comboBox; }
    QPushButton* switchButton() const { return m_switch; }

    // true shows the frequency list and hides the switch; false the reverse.
    void setComboVisible(bool on);

signals:
    // The switch was toggled (in code too, unless its signals are blocked).
    void lineFilterChanged(bool isOn);
    // The user picked an entry of the frequency list (its index).
    void lineFilterChanged(int index);

private:
    QHBoxLayout* m_layout;
    QPushButton* m_switch;
    MyComboBox* m_comboBox;
};
