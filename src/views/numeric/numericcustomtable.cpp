#include "views/numeric/numericcustomtable.h"

#include "controls/adaptivetableview.h"
#include "controls/com_tabbar.h"
#include "views/numeric/customdatamodel.h"
#include "views/numeric/numericcommon.h"
#include "views/numeric/numericworker.h"

#include "ui_numericcustomtable.h"

#include <QHeaderView>
#include <QPainter>

NumericCustomTable::NumericCustomTable(QWidget* parent)
    : QWidget(parent), ui(new Ui::NumericCustomTable), m_delegate(nullptr), m_model(nullptr),
      m_tabBar(nullptr)
{
    ui->setupUi(this);
    // The cells repaint on every frame; their style sheet background is
    // opaque, so nothing beneath them needs painting with them.
    ui->tableView->setOpaqueBackground(true);
    m_tabBar = new Com_TabBar(3, 1);
    ui->tabBar1->addWidget(m_tabBar);
    m_model = new CustomDataModel();
    m_delegate = new CustomDataDelegate();
    worker()->setCustomPage(1);

    AdaptiveTableView* view = ui->tableView;
    view->setModel(m_model);
    view->setItemDelegate(m_delegate);
    view->horizontalHeader()->setSectionsClickable(false);
    // The columns get their widths from the page (value columns wider).
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->minPointSize = 6;
    view->headerRows = 0.0f;
    view->rowScale = 1.5f;
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setShowGrid(false);
    view->verticalHeader()->hide();
    view->horizontalHeader()->hide();
    view->setFocusPolicy(Qt::NoFocus);

    connect(view, &QAbstractItemView::pressed, this, &NumericCustomTable::setItem16Index);
    connect(m_tabBar, &Com_TabBar::sigPageIndexChanged, this, &NumericCustomTable::slotPageChanged);
}

NumericCustomTable::~NumericCustomTable()
{
    delete ui;
    delete m_tabBar;
    delete m_model;
    delete m_delegate;
}

AdaptiveTableView* NumericCustomTable::tableView() const
{
    return ui->tableView;
}

NumericWorker* NumericCustomTable::worker() const
{
    return m_worker ? m_worker : NumericWorker::instance();
}

void NumericCustomTable::setWorker(NumericWorker* worker)
{
    m_worker = worker;
    m_model->setWorker(worker);
}

void NumericCustomTable::setItem16Index(const QModelIndex& index)
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return;
    emit item16IndexChanged(CustomDataModel::positionOf(index.row(), index.column()));
}

void NumericCustomTable::slotPageChanged(int index)
{
    m_model->setCurPage(index);
    worker()->setCustomPage(index);
    if (Numeric::mirrorsDisplay(m_model->PA()))
        worker()->sendScpi(QStringLiteral(":DISPlay:NUMeric:CUSTom:PAGE %1;").arg(index));
    m_currentPage = index;
    ui->tableView->viewport()->update();
}

void NumericCustomTable::refreshPage()
{
    slotPageChanged(m_currentPage);
}

void NumericCustomTable::refreshValues()
{
    ui->tableView->viewport()->update();
}

void NumericCustomTable::setCurrentPage(int page)
{
    m_tabBar->slotSetCurrentPage(page);
}

void NumericCustomTable::setPowerAnalyzer(PowerAnalyzer* analyzer)
{
    m_model->setPowerAnalyzer(analyzer);
    ui->tableView->setCurrentIndex(m_model->index(0, 0));
    ui->tableView->viewport()->update();
}

void NumericCustomTable::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(QStringLiteral("#b9d4df")));
    }
    // Section sizes follow the page; set only when they change, so a paint
    // never schedules another one.
    QHeaderView* rows = ui->tableView->verticalHeader();
    const int rowHeight = (height() - 25) / 8;
    if (rowHeight > 0 && rows->defaultSectionSize() != rowHeight)
        rows->setDefaultSectionSize(rowHeight);
    // Value columns are 130 pixels wider than name columns. The four share
    // the table's own width, not the page's: the margins and the page bar
    // beside the table take more than 50 pixels, and columns sized from the
    // page would push the last one out of sight.
    const int quarter = qMin(width() - 50, ui->tableView->viewport()->width()) / 4;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const int w = c % 2 == 0 ? quarter - 65 : quarter + 65;
        if (w > 0 && ui->tableView->columnWidth(c) != w)
            ui->tableView->setColumnWidth(c, w);
    }
    QWidget::paintEvent(event);
}
