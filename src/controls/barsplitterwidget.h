#pragma once

#include <QList>
#include <QWidget>

class SpliterRowWidget;
class QVBoxLayout;

// Three rows of up to two panes each; shows the first one to six panes of
// the bar view.
class BarSplitterWidget : public QWidget
{
    Q_OBJECT

public:
    explicit BarSplitterWidget(QWidget* parent = nullptr);

    // Appends a pane; ignored once six are held.
    void addWidget(QWidget* pane);
    // Shows the first count panes: one a row below four, else two a row.
    void arrange(int count);

    QList<SpliterRowWidget*> rows() const { return m_rows; }

private:
    QVBoxLayout* m_layout;
    QList<SpliterRowWidget*> m_rows;
    QList<QWidget*> m_panes;
};
