/*
 * Shows the table of all items one page at a time. A page chosen on the bar goes through
 * slotPageChanged to the model, then to a repaint and, on mirroring models, to the instrument. New
 * values are not pushed into the table: the refresh methods only schedule a repaint of the
 * viewport.
 */
#include "views/numeric/winnumeric_itemall.h"

#include "controls/adaptivetableview.h"
#include "controls/com_tabbar.h"
#include "views/numeric/datanumericallmodel.h"
#include "views/numeric/numericcommon.h"
#include "views/numeric/numericworker.h"

#include "ui_numericallwidget.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QPainter>

WinNumeric_itemAll::WinNumeric_itemAll(QWidget* parent)
    : QWidget(parent), ui(new Ui::NumericAllWidget), m_tabBar(nullptr), m_model(nullptr), m_delegate(nullptr)
{
    ui->setupUi(this);
    // The cells repaint on every frame; their style sheet background is
    // opaque, so nothing beneath them needs painting with them.
    ui->tableView->setOpaqueBackground(true);
    m_tabBar = new Com_TabBar(7, 1, this);
    ui->tabBar->addWidget(m_tabBar);
    m_model = new DataNumericAllModel(this);
    m_delegate = new GdelegateDataNumericAll(this);

    AdaptiveTableView* view = ui->tableView;
    // The view takes ownership of neither model nor delegate; both are children of this widget.
    view->setModel(m_model);
    view->setItemDelegate(m_delegate);
    view->horizontalHeader()->setSectionsClickable(false);
    view->minPointSize = 6;
    view->headerRows = 1.8f;
    view->rowScale = 1.5f;

    connect(m_tabBar, &Com_TabBar::sigPageIndexChanged, this, &WinNumeric_itemAll::slotPageChanged);
    connect(view, &QAbstractItemView::pressed, this, &WinNumeric_itemAll::slotTableViewClicked);
}

WinNumeric_itemAll::~WinNumeric_itemAll()
{
    // The ui object is a plain struct outside the QObject tree, so it needs its own delete. The
    // widgets it points to are children and go with this widget.
    delete ui;
}

AdaptiveTableView* WinNumeric_itemAll::tableView() const
{
    return ui->tableView;
}

NumericWorker* WinNumeric_itemAll::worker() const
{
    // A worker set through setWorker takes precedence over the shared one.
    return m_worker ? m_worker : NumericWorker::instance();
}

void WinNumeric_itemAll::setPowerAnalyzer(PowerAnalyzer* analyzer)
{
    m_model->setPowerAnalyzer(analyzer);
    ui->tableView->viewport()->update();
}

void WinNumeric_itemAll::refreshValues()
{
    ui->tableView->viewport()->update();
}

void WinNumeric_itemAll::onAllHarmonicCountChanged(int count)
{
    m_model->slotSetHarmonicCount(count);
    ui->tableView->viewport()->update();
}

void WinNumeric_itemAll::onHAAvaliable(bool isHAEnabled)
{
    m_model->onHAAvaliable(isHAEnabled);
    const int pages = m_model->pageCount();
    // Brings the bar to the model's page count from either side: with 7 pages shown and 8 needed,
    // one is added.
    while (m_tabBar->pageCount() < pages)
        m_tabBar->addPage();
    while (m_tabBar->pageCount() > pages && m_tabBar->pageCount() > 0)
        m_tabBar->removePage();
}

void WinNumeric_itemAll::slotPageChanged(int page)
{
    ui->tableView->selectRow(0);
    m_model->slotSetAllCurrentPage(page);
    ui->tableView->viewport()->update();
    // Page 3 sends ":DISPlay:NUMeric:ALLITEM:PAGE 3;".
    if (Numeric::mirrorsDisplay(m_model->analyzer()))
        worker()->sendScpi(QStringLiteral(":DISPlay:NUMeric:ALLITEM:PAGE %1;").arg(page));
    m_currentPage = page;
}

void WinNumeric_itemAll::showLastPage()
{
    // Pages count from 1, so the page count is also the number of the last page.
    m_tabBar->slotSetCurrentPage(m_tabBar->pageCount());
}

void WinNumeric_itemAll::setCurrentPage(int page)
{
    m_tabBar->slotSetCurrentPage(page);
}

void WinNumeric_itemAll::refreshPage()
{
    // Replays the whole page change, so it also selects the first row and repeats the command on
    // mirroring models.
    slotPageChanged(m_currentPage);
}

void WinNumeric_itemAll::refreshHeaders()
{
    m_model->refreshHeaders();
}

void WinNumeric_itemAll::slotTableViewClicked(const QModelIndex& index)
{
    ui->tableView->clearSelection();
    // The row is selected only when a table's signal led here; a direct call has no sender and
    // just clears the selection.
    if (qobject_cast<QTableView*>(sender()))
        ui->tableView->selectRow(index.row());
}

void WinNumeric_itemAll::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(185, 212, 223));
    QWidget::paintEvent(event);
}

void WinNumeric_itemAll::closeEvent(QCloseEvent* event)
{
    // An ignored close event makes close() fail, so the page stays open inside its view.
    event->ignore();
}
