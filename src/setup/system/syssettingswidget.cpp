#include "setup/system/syssettingswidget.h"

#include "setup/system/measure.h"
#include "setup/system/measurewidget.h"
#include "setup/system/syssettings.h"

#include "ui_syssettingswidget.h"

#include <QEvent>

SysSettingsWidget::SysSettingsWidget(QWidget* parent) : QTabWidget(parent), ui(new Ui::SysSettingsWidget)
{
    ui->setupUi(this);

    m_measureWidget = new MeasureWidget(this);
    addTab(m_measureWidget, tr("Measure"));

    connect(this, &SysSettingsWidget::setSysSettingsEnabled, m_measureWidget, &MeasureWidget::setItemEnabled);
}

SysSettingsWidget::~SysSettingsWidget()
{
    delete ui;
}

void SysSettingsWidget::setWorker(SysSettings* worker)
{
    m_measureWidget->setWorker(worker ? worker->measure() : nullptr);
}

void SysSettingsWidget::bindRangeAndSysSetting()
{
    m_measureWidget->followMaxHold();
}

void SysSettingsWidget::retranslateTabs()
{
    // Tabs are found by page: a page that is not shown has no tab.
    const int measure = indexOf(m_measureWidget);
    if (measure >= 0)
        setTabText(measure, tr("Measure"));
}

void SysSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        setWindowTitle(tr("System Settings"));
        retranslateTabs();
    }
    QTabWidget::changeEvent(event);
}
