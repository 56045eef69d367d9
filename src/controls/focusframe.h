#pragma once

#include <QPointer>
#include <QWidget>

namespace Ui {
class FocusWidget;
}

// One cell of the view grid: wraps a view widget in a frame whose border
// picture changes while the cell has the keyboard focus. Empty cells hide.
class FocusFrame : public QWidget
{
    Q_OBJECT

public:
    explicit FocusFrame(QWidget* parent = nullptr);
    ~FocusFrame() override;

    void setWidget(QWidget* widget);
    // Takes the content out of the cell (without deleting it) and hides both.
    void clear();
    // Clears the cell only when the widget is its content.
    void removeWidget(QWidget* widget);
    // No focus, no border in either state.
    void disableFocusBorder();

    QWidget* widget() const { return m_widget; }

private:
    Ui::FocusWidget* ui;
    QPointer<QWidget> m_widget; // a deleted content leaves the cell empty
};
