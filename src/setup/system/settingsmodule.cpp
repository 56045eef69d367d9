#include "setup/system/settingsmodule.h"

#include "setup/system/da.h"
#include "setup/system/dawidget.h"
#include "setup/system/syssettings.h"
#include "setup/system/syssettingswidget.h"
#include "setup/system/uidisplay.h"
#include "setup/system/uidisplaywidget.h"

SettingsModule::SettingsModule(QObject* parent) : Module(parent)
{
    auto* worker = new SysSettings(this);
    worker->setObjectName(QStringLiteral("sysSettings"));
    auto* page = new SysSettingsWidget(nullptr);
    page->setWorker(worker);

    // The D/A rows travel as "channel index:value" properties, both ways.
    for (const char* name : {"daFunc", "daEle", "rangeMode", "daMax", "daMin"})
        bind(worker->da(), name, page->daWidget(), name, true);
    // The display page and its worker hold the same five values; the
    // worker's are copied over first.
    for (const char* property : {"uiDisplayMode", "uiFunc", "uiEle", "uiOrder", "uiMathFormula"})
        bind(worker->uiDisplay(), property, page->uiDisplayWidget(), property, true);
    connect(page->daWidget(), &DaWidget::presetBtnClicked, worker->da(), &Da::presetedFuncAndElem);
    connect(worker, &SysSettings::hideDaTab, page, &SysSettingsWidget::hideDaWidget);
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
