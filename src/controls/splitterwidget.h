#pragma once

#include <QList>
#include <QWidget>

class FocusFrame;
class QFrame;

// The main window's view grid: shows one to four view widgets at once, in
// the order of the number given with each, in a fixed arrangement of
// focus-frame cells that it sizes itself on every resize.
class SplitterWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SplitterWidget(QWidget* parent = nullptr);

    // False for a null widget or when four are shown already.
    bool addWidget(QWidget* widget, int orderId);
    bool removeWidget(QWidget* widget);
    void clear();

    QList<QWidget*> widgets() const { return m_shown; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void sizeCells(int width, int height);

    QList<FocusFrame*> m_rowCells;     // A, B: one cell a row
    QList<FocusFrame*> m_quarterCells; // A, C, B, D
    QList<QWidget*> m_shown;
    QFrame* m_row1 = nullptr;
    QFrame* m_row2 = nullptr;
};
