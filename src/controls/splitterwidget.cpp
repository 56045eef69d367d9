/*
 * Keeps a list of views sorted by number and maps it onto four cells in two rows. Adding or
 * removing a view updates the list, then relayout() empties every cell, refills them from the
 * list, shows the rows in use and has sizeCells() fix the sizes; a resize runs only that last
 * step. One view fills the area, two are stacked, three stand as two above one, four form a two by
 * two grid.
 */
#include "controls/splitterwidget.h"

#include "controls/focusframe.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

const char* const kOrderId = "orderId";
const int kMaxShown = 4;

QFrame* makeRow(QWidget* parent)
{
    auto* row = new QFrame(parent);
    row->setObjectName(QStringLiteral("rowWidget"));
    // Selecting by object name keeps the black background on the row itself, off the other frames
    // nested inside it.
    row->setStyleSheet(QStringLiteral("QFrame#rowWidget{border-image:none;background:black;}"));
    row->hide();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    return row;
}

} // namespace

SplitterWidget::SplitterWidget(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // The cells get fixed sizes computed from this widget's size; those must
    // never hold this widget, or the window around it, at its old size.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    m_row1 = makeRow(this);
    m_row2 = makeRow(this);

    auto* a = new FocusFrame(this);
    auto* b = new FocusFrame(this);
    auto* c = new FocusFrame(this);
    auto* d = new FocusFrame(this);
    static_cast<QHBoxLayout*>(m_row1->layout())->addWidget(a, 1);
    static_cast<QHBoxLayout*>(m_row1->layout())->addWidget(c, 1);
    static_cast<QHBoxLayout*>(m_row2->layout())->addWidget(b, 1);
    static_cast<QHBoxLayout*>(m_row2->layout())->addWidget(d, 1);

    m_rowCells = {a, b};
    m_quarterCells = {a, c, b, d};

    layout->addWidget(m_row1, 1);
    layout->addWidget(m_row2, 1);
}

bool SplitterWidget::addWidget(QWidget* widget, int orderId)
{
    if (!widget)
        return false;
    if (m_shown.size() >= kMaxShown)
        return false;
    // A view already shown keeps its place and number; with four shown, the test above answers
    // first.
    if (m_shown.contains(widget))
        return true;

    widget->setProperty(kOrderId, orderId);
    // Stops at the first larger number, so equal numbers keep the order they were added in: 3 put
    // into 1, 3, 5 lands at index 2.
    int at = 0;
    for (; at < m_shown.size(); ++at) {
        const QVariant other = m_shown.at(at)->property(kOrderId);
        if (!other.isValid() || other.toInt() > orderId)
            break;
    }
    m_shown.insert(at, widget);
    relayout();
    return true;
}

bool SplitterWidget::removeWidget(QWidget* widget)
{
    // A widget that is not shown causes no new layout and is still answered with true.
    if (m_shown.removeAll(widget) > 0)
        relayout();
    return true;
}

void SplitterWidget::clear()
{
    m_shown.clear();
    // Every cell lets go: a cell that kept a view it no longer shows would
    // hide (or, once the view is gone, touch a dead) widget later.
    for (FocusFrame* cell : qAsConst(m_quarterCells))
        cell->clear();
    m_row1->hide();
    m_row2->hide();
}

void SplitterWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    sizeCells(event->size().width(), event->size().height());
}

void SplitterWidget::relayout()
{
    // Emptied first because a view can change cells: going from two views to three, the second
    // moves from B to C.
    for (FocusFrame* cell : qAsConst(m_quarterCells))
        cell->clear();

    const int n = m_shown.size();
    const QList<FocusFrame*>& cells = n <= 2 ? m_rowCells : m_quarterCells;
    for (int i = 0; i < n; ++i)
        cells.at(i)->setWidget(m_shown.at(i));

    m_row1->setVisible(n > 0);
    m_row2->setVisible(n > 1);
    sizeCells(width(), height());
}

void SplitterWidget::sizeCells(int width, int height)
{
    const int n = m_shown.size();
    if (n == 0)
        return;

    // A tiny window must not ask for negative sizes.
    const int halfHeight = qMax(0, height / 2 - 2);
    // For a width of 800 each half is 398; the 4 pixels left over give room for the spacing
    // between the cells.
    const int halfWidth = qMax(0, width / 2 - 2);
    FocusFrame* a = m_quarterCells.at(0);
    FocusFrame* c = m_quarterCells.at(1);
    FocusFrame* b = m_quarterCells.at(2);

    switch (n) {
    case 1:
        m_row1->setFixedHeight(height);
        m_row2->setFixedHeight(height);
        a->setFixedWidth(width);
        break;
    case 2:
        m_row1->setFixedHeight(halfHeight);
        m_row2->setFixedHeight(halfHeight);
        a->setFixedWidth(width);
        b->setFixedWidth(width);
        break;
    case 3:
        m_row1->setFixedHeight(halfHeight);
        m_row2->setFixedHeight(halfHeight);
        a->setFixedWidth(halfWidth);
        c->setFixedWidth(halfWidth);
        b->setFixedWidth(width);
        break;
    default:
        m_row1->setFixedHeight(halfHeight);
        m_row2->setFixedHeight(halfHeight);
        for (FocusFrame* cell : qAsConst(m_quarterCells))
            cell->setFixedWidth(halfWidth);
        break;
    }
}
