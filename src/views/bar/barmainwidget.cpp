#include "views/bar/barmainwidget.h"

#include "controls/barsplitterwidget.h"
#include "views/bar/barplotter.h"
#include "views/bar/barworker.h"

#include <QContextMenuEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

BarMainWidget::BarMainWidget(QWidget* parent) : QWidget(parent), m_splitter(new BarSplitterWidget(this))
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    // It paints all of itself (black behind the graphs). Opaque to Qt,
    // nothing beneath it is painted when it repaints: the graphs repaint
    // what a new frame changed themselves.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
    for (int k = 0; k < Bar::GraphCount; ++k) {
        auto* plotter = new BarPlotter(k, nullptr);
        m_plotters.append(plotter);
        m_splitter->addWidget(plotter);
    }
}

BarMainWidget::~BarMainWidget()
{
    // Panes the splitter does not hold at the moment have no parent.
    for (BarPlotter* plotter : qAsConst(m_plotters)) {
        if (!isAncestorOf(plotter))
            delete plotter;
    }
}

void BarMainWidget::setWorker(Bar* worker)
{
    m_worker = worker;
    for (BarPlotter* plotter : qAsConst(m_plotters))
        plotter->setWorker(worker);
    if (!worker)
        return;
    arrange(worker->barScreenSplit());
    connect(worker, &Bar::barScreenSplitChanged, this, [this] {
        if (m_worker)
            arrange(m_worker->barScreenSplit());
    });
}

void BarMainWidget::arrange(int split)
{
    m_split = qBound(0, split, Bar::GraphCount - 1);
    m_splitter->arrange(m_split + 1);
}

void BarMainWidget::paintEvent(QPaintEvent* event)
{
    QPainter(this).fillRect(event->rect(), palette().color(QPalette::Window));
}

void BarMainWidget::contextMenuEvent(QContextMenuEvent* event)
{
    emit showSettingsWidget();
    event->accept();
}
