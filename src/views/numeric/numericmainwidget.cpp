/*
 * Shows one of three numeric pages at a time and passes analyzer, frame and settings changes on to
 * them. Worker signals come in through setWorker and through connections the module makes; a page
 * change moves the stack, and a frame refreshes just the page in front. The stack index is the
 * shared state: the page enum's values serve as indexes, so the order in which the pages are added
 * must match them.
 */
#include "views/numeric/numericmainwidget.h"

#include "core/poweranalyzer.h"
#include "views/numeric/numericcustomtable.h"
#include "views/numeric/winnumeric_itemall.h"
#include "views/numeric/winnumeric_itemharmonicdouble.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEvent>
#include <QStackedLayout>

NumericMainWidget::NumericMainWidget(QWidget* parent)
    : QWidget(parent), m_customPage(new NumericCustomTable(this)), m_allPage(new WinNumeric_itemAll(this)),
      m_harmonicPage(new WinNumeric_itemHarmonicDouble(this)), m_stack(new QStackedLayout(this)),
      m_worker(NumericWorker::instance())
{
    setWindowTitle(tr("Numeric"));
    m_stack->addWidget(m_customPage);
    m_stack->addWidget(m_allPage);
    m_stack->addWidget(m_harmonicPage);
    // The frame handler compares the stack index with the same enum, so custom, all-items and
    // harmonic must stay at 0, 1 and 2.
    m_stack->setCurrentIndex(NumericWorker::CustomPage);
    connect(m_customPage, &NumericCustomTable::item16IndexChanged, this,
            &NumericMainWidget::item16IndexChanged);
}

void NumericMainWidget::setWorker(NumericWorker* worker)
{
    // Null signal and slot drop whatever the old worker had connected to this widget, including
    // connections made by others.
    if (m_worker && m_worker != worker)
        disconnect(m_worker, nullptr, this, nullptr);
    m_worker = worker;
    m_customPage->setWorker(worker);
    m_allPage->setWorker(worker);
    // Unique connections keep a second call with the same worker from running a handler twice per
    // signal.
    connect(worker, &NumericWorker::setPA, this, &NumericMainWidget::onAnalyzerSet, Qt::UniqueConnection);
    connect(worker, &NumericWorker::frameArrived, this, &NumericMainWidget::onFrameArrived, Qt::UniqueConnection);
    connect(worker, &NumericWorker::factoryResetting, this, &NumericMainWidget::onFactoryResetting,
            Qt::UniqueConnection);
}

int NumericMainWidget::currentPage() const
{
    return m_stack->currentIndex();
}

void NumericMainWidget::onAnalyzerSet(PowerAnalyzer* analyzer)
{
    m_customPage->setPowerAnalyzer(analyzer);
    m_allPage->setPowerAnalyzer(analyzer);
    m_harmonicPage->setPowerAnalyzer(analyzer);
}

void NumericMainWidget::onFrameArrived()
{
    // Only the cells of the shown page hold measured values; a hidden view
    // reads them when it is shown again.
    if (!isVisible())
        return;
    switch (m_stack->currentIndex()) {
    case NumericWorker::CustomPage:
        m_customPage->refreshValues();
        break;
    case NumericWorker::AllItemPage:
        m_allPage->refreshValues();
        break;
    case NumericWorker::HarmonicPage:
        m_harmonicPage->refreshValues();
        break;
    default:
        break;
    }
}

void NumericMainWidget::changeToIntegPage()
{
    // Moves within the all-items page but leaves the stack alone; the settings page's all-items
    // button brings that page to the front.
    m_allPage->showLastPage();
}

void NumericMainWidget::onAllHarmonicCountChanged(int count)
{
    m_allPage->onAllHarmonicCountChanged(count);
    update();
}

void NumericMainWidget::onNumericPageChanged(NumericWorker::NumericPage page)
{
    switch (page) {
    case NumericWorker::CustomPage:
        m_stack->setCurrentIndex(0);
        m_customPage->refreshPage();
        break;
    case NumericWorker::AllItemPage:
        m_stack->setCurrentIndex(1);
        m_allPage->refreshPage();
        break;
    case NumericWorker::HarmonicPage:
        // Unlike the other two cases, no refresh follows here; values come with the next frame
        // while the view is visible.
        m_stack->setCurrentIndex(2);
        break;
    default:
        break;
    }
    update();
}

void NumericMainWidget::onDoubleFuncChanged(QVector<PABasicItem::BasicItemInfo> doubleFuncInfo)
{
    m_harmonicPage->onDoubleFuncChanged(doubleFuncInfo);
    update();
}

void NumericMainWidget::onHAStatusChanged(bool isHAEnabled)
{
    m_allPage->onHAAvaliable(isHAEnabled);
}

void NumericMainWidget::onFirstDataArrived(int elementCount)
{
    m_harmonicPage->onFirstDataArrived(elementCount);
}

void NumericMainWidget::onWiringChanged(int wiringType)
{
    m_harmonicPage->onWiringChanged(wiringType);
}

void NumericMainWidget::onFactoryResetting()
{
    m_customPage->setCurrentPage(1);
    m_allPage->setCurrentPage(1);
    m_harmonicPage->setCurrentPage(1);
}

void NumericMainWidget::closeEvent(QCloseEvent* event)
{
    // An ignored close event makes QWidget keep the window open.
    event->ignore();
}

void NumericMainWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // Goes first so that the settings page brings its Σ entries and phase buttons up to date
    // before it is asked to appear.
    emit numericSettingsShow();
    emit showSettingsWidget();
    event->accept();
}

void NumericMainWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("Numeric"));
        m_allPage->refreshHeaders();
        m_harmonicPage->refreshHeaders();
    }
    QWidget::changeEvent(event);
}
