/*
 * Runs the harmonics page: one standard table and two lists, each side with its own page bar. The
 * bars drive the page slots, which set the models, repaint the tables and, while the page is
 * visible on a mirroring model, emit a signal that passes the change on. onFirstDataArrived fits
 * both bars to the instrument and must come before onWiringChanged, which adds or removes the Σ
 * page relative to the element count stored there.
 */
#include "views/numeric/winnumeric_itemharmonicdouble.h"

#include "controls/adaptivetableview.h"
#include "controls/com_tabbar.h"
#include "core/poweranalyzer.h"
#include "views/numeric/gmodeldatanumericharm.h"
#include "views/numeric/numericcommon.h"

#include "ui_numericdoublewidget.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>

WinNumeric_itemHarmonicDouble::WinNumeric_itemHarmonicDouble(QWidget* parent)
    : QWidget(parent), ui(new Ui::NumericDoubleWidget)
{
    ui->setupUi(this);
    // The cells repaint on every frame; their style sheet background is
    // opaque, so nothing beneath them needs painting with them.
    for (AdaptiveTableView* table : {ui->tableView_Std, ui->tableView_Double1, ui->tableView_Double2})
        table->setOpaqueBackground(true);
    m_stdModel = new GmodelDataNumericHarm_StdPage(this);
    m_stdDelegate = new GdelegateDataNumericHarm_Std(this);
    m_doubleModel1 = new GmodelDataNumericHarm_Double(this);
    m_doubleModel2 = new GmodelDataNumericHarm_Double(this);
    // Until the worker hands over its items, the lists show its defaults.
    m_doubleModel2->slotSetDoubleFunc(
        PABasicItem::BasicItemInfo(PABasicItem::Element1, PABasicItem::ItemIHarm));
    // One delegate serves both lists, so a setting made on it affects the two together.
    m_doubleDelegate = new GdelegateDataNumericHarm_Double(this);

    ui->tableView_Std->setModel(m_stdModel);
    ui->tableView_Std->setItemDelegate(m_stdDelegate);
    ui->tableView_Double1->setModel(m_doubleModel1);
    ui->tableView_Double1->setItemDelegate(m_doubleDelegate);
    ui->tableView_Double2->setModel(m_doubleModel2);
    ui->tableView_Double2->setItemDelegate(m_doubleDelegate);

    m_stdBar = new Com_TabBar(1, 1, this);
    ui->std_Bar->addWidget(m_stdBar);
    m_doubleBar = new Com_TabBar(5, 1, this);
    ui->double_Bar->addWidget(m_doubleBar);

    AdaptiveTableView* std = ui->tableView_Std;
    std->minPointSize = 6;
    std->maxPointSize = 12;
    std->fontScale = 0.35f;
    std->rowScale = 1.5f;
    for (AdaptiveTableView* list : {ui->tableView_Double1, ui->tableView_Double2}) {
        list->horizontalHeader()->setSectionsClickable(false);
        list->minPointSize = 6;
        list->maxPointSize = 12;
        list->fontScale = 0.5f;
        list->rowScale = 1.35f;
        list->headerRows = 1.8f;
    }
    // List 1 shows no scroll bar of its own. The hidden bar still exists and is moved by the
    // connection at the end of this constructor.
    ui->tableView_Double1->verticalScrollBar()->hide();
    ui->tableView_Double1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    connect(m_stdBar, &Com_TabBar::sigPageIndexChanged, this,
            &WinNumeric_itemHarmonicDouble::onHarmStdPageChanged);
    connect(m_doubleBar, &Com_TabBar::sigPageIndexChanged, this,
            &WinNumeric_itemHarmonicDouble::onHarmDoublePageChanged);
    // All three tables share one slot, which finds the pressed table through sender().
    for (AdaptiveTableView* view : {ui->tableView_Std, ui->tableView_Double1, ui->tableView_Double2})
        connect(view, &QAbstractItemView::pressed, this, &WinNumeric_itemHarmonicDouble::onTableViewClicked);
    // Keeps the two lists on the same rows. The link runs one way, from the visible bar of list 2
    // to the hidden bar of list 1.
    connect(ui->tableView_Double2->verticalScrollBar(), &QScrollBar::valueChanged,
            ui->tableView_Double1->verticalScrollBar(), &QScrollBar::setValue);
}

WinNumeric_itemHarmonicDouble::~WinNumeric_itemHarmonicDouble()
{
    delete ui;
}

AdaptiveTableView* WinNumeric_itemHarmonicDouble::stdView() const
{
    return ui->tableView_Std;
}

AdaptiveTableView* WinNumeric_itemHarmonicDouble::doubleView(int list) const
{
    // 0 means the first list and any other number the second.
    return list == 0 ? ui->tableView_Double1 : ui->tableView_Double2;
}

void WinNumeric_itemHarmonicDouble::setPowerAnalyzer(PowerAnalyzer* analyzer)
{
    // Kept here as well as in the models, because the page slots need it for the element count and
    // the mirroring test.
    m_analyzer = analyzer;
    m_stdModel->setPowerAnalyzer(analyzer);
    m_doubleModel1->setPowerAnalyzer(analyzer);
    m_doubleModel2->setPowerAnalyzer(analyzer);
}

void WinNumeric_itemHarmonicDouble::refreshValues()
{
    ui->tableView_Std->viewport()->update();
    ui->tableView_Double1->viewport()->update();
    ui->tableView_Double2->viewport()->update();
}

void WinNumeric_itemHarmonicDouble::onHarmStdPageChanged(int page)
{
    m_stdModel->setCurrentPage(page);
    const int elements = m_analyzer ? m_analyzer->elementCount() : 0;
    // The Σ page follows the last element: with 3 elements, pages 1 to 3 show elements and page 4
    // shows Σ. Without an analyzer the count is 0, so page 1 already counts as Σ.
    m_stdDelegate->setSigmaPage(elements < page);
    ui->tableView_Std->viewport()->update();
    // While the page is hidden, a page change updates the tables but is not announced, so it
    // cannot switch the instrument's display.
    if (Numeric::mirrorsDisplay(m_analyzer) && isVisible())
        emit setHarmStdPageChanged(page);
}

void WinNumeric_itemHarmonicDouble::onHarmDoublePageChanged(int page)
{
    // Both lists must get the same page, since a single bar stands for the two.
    m_doubleModel1->slotSetDoublePage(page);
    m_doubleModel2->slotSetDoublePage(page);
    ui->tableView_Double1->viewport()->update();
    ui->tableView_Double2->viewport()->update();
    if (Numeric::mirrorsDisplay(m_analyzer) && isVisible())
        emit setHarmDoublePageChanged(page);
}

void WinNumeric_itemHarmonicDouble::onDoubleFuncChanged(QVector<PABasicItem::BasicItemInfo> doubleFuncInfo)
{
    // A vector with fewer than two entries leaves the remaining list as it was; extra entries are
    // ignored.
    if (doubleFuncInfo.size() > 0)
        m_doubleModel1->slotSetDoubleFunc(doubleFuncInfo.at(0));
    if (doubleFuncInfo.size() > 1)
        m_doubleModel2->slotSetDoubleFunc(doubleFuncInfo.at(1));
}

void WinNumeric_itemHarmonicDouble::onTableViewClicked(const QModelIndex& index)
{
    auto* view = qobject_cast<QTableView*>(sender());
    // The slot depends on sender(), so a direct call does nothing.
    if (!view || !view->model())
        return;
    // The index is built again from the row and column in the pressed table's own model.
    view->setCurrentIndex(view->model()->index(index.row(), index.column()));
}

void WinNumeric_itemHarmonicDouble::onFirstDataArrived(int elementCount)
{
    if (Numeric::mirrorsDisplay(m_analyzer))
        emit syncHamonicsPage();
    // A negative count is treated as 0. The stored value is the number of pages without Σ, which
    // onWiringChanged compares against.
    m_elementCount = qMax(0, elementCount);
    while (m_stdBar->pageCount() < m_elementCount)
        m_stdBar->addPage();
    // This also takes away a Σ page left from an earlier connection: a bar with 4 pages and 3
    // elements goes back to 3.
    while (m_stdBar->pageCount() > m_elementCount)
        m_stdBar->removePage();

    const bool single = Numeric::isSingleCardFamily(m_analyzer);
    const bool three = Numeric::isThreeCardFamily(m_analyzer);
    // Single-card models need 5 list pages and three-card models 3. Testing the present count
    // first makes a repeated call harmless, as a bar already at the right size matches neither
    // branch.
    if (m_doubleBar->pageCount() == 3 && single) {
        m_doubleBar->addPage();
        m_doubleBar->addPage();
    } else if (m_doubleBar->pageCount() == 5 && three) {
        m_doubleBar->removePage();
        m_doubleBar->removePage();
    }
}

void WinNumeric_itemHarmonicDouble::onWiringChanged(int wiringType)
{
    // The comparison with the element count tells whether the Σ page is there. With 3 elements a
    // non-zero wiring type takes the bar from 3 to 4, another non-zero type leaves it at 4, and
    // type 0 returns it to 3.
    if (m_stdBar->pageCount() > m_elementCount && wiringType == 0)
        m_stdBar->removePage();
    else if (m_stdBar->pageCount() <= m_elementCount && wiringType != 0)
        m_stdBar->addPage();
}

void WinNumeric_itemHarmonicDouble::setCurrentPage(int page)
{
    // Both bars receive the same number, so the standard table and the lists move together.
    m_stdBar->slotSetCurrentPage(page);
    m_doubleBar->slotSetCurrentPage(page);
}

void WinNumeric_itemHarmonicDouble::refreshHeaders()
{
    // Covers the two lists; the standard model is not touched here.
    m_doubleModel1->refreshTexts();
    m_doubleModel2->refreshTexts();
}

void WinNumeric_itemHarmonicDouble::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Paints the area around the tables, which draw their own opaque background.
    painter.fillRect(rect(), QColor(185, 212, 223));
    QWidget::paintEvent(event);
}
