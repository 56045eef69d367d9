#include "setup/system/syssettingswidget.h"

#include "setup/system/measure.h"
#include "setup/system/measurewidget.h"
#include "setup/system/syssettings.h"
#include "setup/system/system.h"
#include "setup/system/systemwidget.h"
#include "setup/system/uidisplay.h"
#include "setup/system/uidisplaywidget.h"

#include "ui_syssettingswidget.h"

#include <QEvent>

SysSettingsWidget::SysSettingsWidget(QWidget* parent) : QTabWidget(parent), ui(new Ui::SysSettingsWidget)
{
    ui->setupUi(this);

    m_systemWidget = new SystemWidget(this);
    m_measureWidget = new MeasureWidget(this);
    m_uiDisplayWidget = new UiDisplayWidget(this);
    addTab(m_systemWidget, tr("Utility"));
    addTab(m_measureWidget, tr("Measure"));
    addTab(m_uiDisplayWidget, tr("UI Display"));

    connect(this, &SysSettingsWidget::setSysSettingsEnabled, m_uiDisplayWidget, &UiDisplayWidget::setItemEnabled);
    connect(this, &SysSettingsWidget::setSysSettingsEnabled, m_systemWidget, &SystemWidget::setItemEnabled);
    connect(this, &SysSettingsWidget::setSysSettingsEnabled, m_measureWidget, &MeasureWidget::setItemEnabled);
}

SysSettingsWidget::~SysSettingsWidget()
{
    delete ui;
}

void SysSettingsWidget::setWorker(SysSettings* worker)
{
    m_systemWidget->setWorker(worker ? worker->system() : nullptr);
    m_uiDisplayWidget->setWorker(worker ? worker->uiDisplay() : nullptr);
    m_measureWidget->setWorker(worker ? worker->measure() : nullptr);
}

void SysSettingsWidget::bindRangeAndSysSetting()
{
    m_measureWidget->followMaxHold();
}

QWidget* SysSettingsWidget::daWidget()
{
    if (!m_daWidget)
        m_daWidget = findChild<QWidget*>(QStringLiteral("DaWidget"));
    return m_daWidget;
}

void SysSettingsWidget::hideDaWidget(bool existed)
{
    QWidget* page = daWidget();
    if (!page)
        return;
    const int index = indexOf(page);
    if (existed && index < 0) {
        // Its place is right before the display page, or last.
        int at = count();
        const int display = indexOf(m_uiDisplayWidget);
        if (display >= 0)
            at = display;
        insertTab(at, page, tr("DA"));
    } else if (!existed && index >= 0) {
        removeTab(index);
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
    QWidget* daPage = daWidget();
    const int da = daPage ? indexOf(daPage) : -1;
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
