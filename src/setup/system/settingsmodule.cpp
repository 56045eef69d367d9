#include "setup/system/settingsmodule.h"

#include "setup/system/syssettings.h"
#include "setup/system/syssettingswidget.h"

SettingsModule::SettingsModule(QObject* parent) : Module(parent)
{
    auto* worker = new SysSettings(this);
    worker->setObjectName(QStringLiteral("sysSettings"));
    auto* page = new SysSettingsWidget(nullptr);
    page->setWorker(worker);

    connect(this, &Module::settingsEnabled, page, &SysSettingsWidget::setSysSettingsEnabled);
    connect(worker, &SysSettings::bindRangeAndSysSetting, page, &SysSettingsWidget::bindRangeAndSysSetting);

    setSettingsWidget(page);
    m_ownPage = page;
    setWorker(worker);
}

SettingsModule::~SettingsModule()
{
    // The page has no parent until the main window first shows it.
    if (m_ownPage && !m_ownPage->parent())
        delete m_ownPage.data();
}

SysSettings* SettingsModule::sysSettings() const
{
    return static_cast<SysSettings*>(m_worker);
}

SysSettingsWidget* SettingsModule::sysSettingsWidget() const
{
    return static_cast<SysSettingsWidget*>(m_settingsWidget);
}
