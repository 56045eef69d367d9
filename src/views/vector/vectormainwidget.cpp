/*
 * Builds all phasor panes once in the constructor and afterwards only hides, places and shows
 * them, so a pane keeps its index and worker across arrangements. setWorker hands the worker to
 * the panes before it arranges them, and later splitCountChanged signals run arrange directly. The
 * panes are children of this widget and are deleted with it.
 */
#include "views/vector/vectormainwidget.h"

#include "views/vector/vectorplotter.h"
#include "views/vector/vectorworker.h"

#include <QContextMenuEvent>
#include <QGridLayout>

VectorMainWidget::VectorMainWidget(QWidget* parent) : QWidget(parent), m_layout(new QGridLayout(this))
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(1);
    for (int i = 0; i < VectorSettingRules::PaneCount; ++i) {
        auto* plotter = new VectorPlotter(this, i);
        m_plotters.append(plotter);
        m_layout->addWidget(plotter, i / 2, i % 2);
    }
}

void VectorMainWidget::setWorker(Vector* worker)
{
    m_worker = worker;
    for (VectorPlotter* plotter : qAsConst(m_plotters))
        plotter->setWorker(worker);
    if (!worker)
        return;
    connect(worker, &Vector::splitCountChanged, this, &VectorMainWidget::arrange, Qt::UniqueConnection);
    arrange(worker->splitCount());
}

void VectorMainWidget::arrange(int count)
{
    // A count of 0 still shows one pane, and the upper bound keeps at(i) inside the list.
    count = qBound(1, count, int(m_plotters.size()));
    for (VectorPlotter* plotter : qAsConst(m_plotters)) {
        m_layout->removeWidget(plotter);
        plotter->hide();
    }
    // Stretch left over from a wider arrangement would keep empty room.
    for (int k = 0; k < 3; ++k) {
        m_layout->setRowStretch(k, 0);
        m_layout->setColumnStretch(k, 0);
    }
    for (int i = 0; i < count; ++i) {
        VectorPlotter* plotter = m_plotters.at(i);
        // With three panes, pane 2 stands at row 0, column 2; with four it stands at row 1, column
        // 0.
        const int row = count == 3 ? 0 : i / 2;
        const int column = count == 3 ? i : i % 2;
        m_layout->addWidget(plotter, row, column);
        m_layout->setRowStretch(row, 1);
        m_layout->setColumnStretch(column, 1);
        plotter->show();
    }
}

void VectorMainWidget::contextMenuEvent(QContextMenuEvent* event)
{
    emit showSettingsWidget();
    event->accept();
}
