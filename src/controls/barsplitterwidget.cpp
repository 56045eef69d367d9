/*
 * Deals the stored panes out over three stacked rows of equal stretch, refilling them on each
 * arrange().
 */
#include "controls/barsplitterwidget.h"

#include "controls/spliterrowwidget.h"

#include <QVBoxLayout>

namespace {
const int kMaxPanes = 6;
const int kRows = 3;
} // namespace

BarSplitterWidget::BarSplitterWidget(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    for (int i = 0; i < kRows; ++i) {
        auto* row = new SpliterRowWidget;
        m_layout->addWidget(row, 1);
        m_rows.append(row);
    }
}

void BarSplitterWidget::addWidget(QWidget* pane)
{
    if (m_panes.size() >= kMaxPanes)
        return;
    m_panes.append(pane);
}

void BarSplitterWidget::arrange(int count)
{
    if (count > m_panes.size())
        return;
    for (SpliterRowWidget* row : qAsConst(m_rows))
        row->clear();
    for (int i = 0; i < count; ++i) {
        // Five panes go to rows 0, 0, 1, 1 and 2, three to rows 0, 1 and 2; the six-pane limit
        // keeps i / 2 within the rows.
        const int row = count < 4 ? i : i / 2;
        m_rows.at(row)->addWidget(m_panes.at(i));
    }
}
