#include "setup/system/syssettingswidget.h"

#include "setup/system/accurate.h"
#include "setup/system/accuratewidget.h"
#include "setup/system/da.h"
#include "setup/system/dawidget.h"
#include "setup/system/measure.h"
#include "setup/system/measurewidget.h"
#include "setup/system/syssettings.h"
#include "setup/system/system.h"
#include "setup/system/systemwidget.h"
#include "setup/system/uidisplay.h"
#include "setup/system/uidisplaywidget.h"

#include "ui_syssettingswidget.h"

#include <QEvent>
#include <QStackedWidget>

SysSettingsWidget::SysSettingsWidget(QWidget* parent) : QTabWidget(parent), ui(new Ui::SysSettingsWidget)
{
    ui->setupUi(this);

    // The pages are built in the tab widget's own page stack, where addTab
    // puts them: moving a built page there would apply the style sheets to
    // every widget of it once more (the D/A page alone has 36 drop-down boxes).
    QWidget* pages =
        findChild<QStackedWidget*>(QStringLiteral("qt_tabwidget_stackedwidget"), Qt::FindDirectChildrenOnly);
    if (!pages)
        pages = this;
    m_systemWidget = new SystemWidget(pages);
    m_measureWidget = new MeasureWidget(pages);
    m_accurateWidget = new AccurateWidget(pages);
    m_daWidget = new DaWidget(pages);
    m_uiDisplayWidget = new UiDisplayWidget(pages);
    addTab(m_systemWidget, tr("Utility"));
    addTab(m_measureWidget, tr("Measure"));
    addTab(m_accurateWidget, tr("Accurate"));
    addTab(m_daWidget, tr("DA"));
    addTab(m_uiDisplayWidget, tr("UI Display"));

    connect(this, &SysSettingsWidget::setSysSettingsEnabled, m_uiDisplayWidget,
            &UiDisplayWidget::setItemEnabled);
    connect(this, &SysSettingsWidget::setSysSettingsEnabled, m_systemWidget, &SystemWidget::setItemEnabled);
    connect(this, &SysSettingsWidget::setSysSettingsEnabled, m_measureWidget, &MeasureWidget::setItemEnabled);
    // The D/A page has no switch of its own: it stays usable.
    connect(this, &SysSettingsWidget::setSysSettingsEnabled, m_accurateWidget,
            &AccurateWidget::setItemEnabled);
}

SysSettingsWidget::~SysSettingsWidget()
{
    delete ui;
}

void SysSettingsWidget::setWorker(SysSettings* worker)
{
    m_systemWidget->setWorker(worker ? worker->system() : nullptr);
    m_accurateWidget->setWorker(worker ? worker->accurate() : nullptr);
    m_daWidget->setWorker(worker ? worker->da() : nullptr);
    m_uiDisplayWidget->setWorker(worker ? worker->uiDisplay() : nullptr);
    m_measureWidget->setWorker(worker ? worker->measure() : nullptr);
}

void SysSettingsWidget::bindRangeAndSysSetting()
{
    m_measureWidget->followMaxHold();
    m_accurateWidget->bindFilterSignals();
}

void SysSettingsWidget::hideDaWidget(bool existed)
{
    const int da = indexOf(m_daWidget);
    if (da < 0 && existed) {
        // Right after the accuracy tab, before the display tab.
        const int accurate = indexOf(m_accurateWidget);
        insertTab(accurate >= 0 ? accurate + 1 : count(), m_daWidget, tr("DA"));
    } else if (da >= 0 && !existed) {
        removeTab(da);
    }
}

void SysSettingsWidget::retranslateTabs()
{
    // Tabs are found by page: a page that is not shown has no tab.
    const int utility = indexOf(m_systemWidget);
    if (utility >= 0)
        setTabText(utility, tr("Utility"));
    const int display = indexOf(m_uiDisplayWidget);
    if (display >= 0)
        setTabText(display, tr("UI Display"));
    const int measure = indexOf(m_measureWidget);
    if (measure >= 0)
        setTabText(measure, tr("Measure"));
    const int accurate = indexOf(m_accurateWidget);
    if (accurate >= 0)
        setTabText(accurate, tr("Accurate"));
    const int da = indexOf(m_daWidget);
    if (da >= 0)
        setTabText(da, tr("DA"));
}

void SysSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("System Settings"));
        retranslateTabs();
    }
    QTabWidget::changeEvent(event);
}
