/*
 * Creates the composite settings worker at once and its tab page only when createSettingsWidget()
 * is called. Signals sent before the page exists would be lost to it, so the constructor records
 * what the workers announce, and the page is brought up to date from that record after its own
 * connections are made.
 */
#include "setup/system/settingsmodule.h"

#include "setup/system/accurate.h"
#include "setup/system/accuratewidget.h"
#include "setup/system/da.h"
#include "setup/system/dawidget.h"
#include "setup/system/measure.h"
#include "setup/system/measurewidget.h"
#include "setup/system/syssettings.h"
#include "setup/system/syssettingswidget.h"
#include "setup/system/system.h"
#include "setup/system/systemwidget.h"
#include "setup/system/uidisplay.h"
#include "setup/system/uidisplaywidget.h"

SettingsModule::SettingsModule(QObject* parent) : Module(parent)
{
    auto* worker = new SysSettings(this);
    worker->setObjectName(QStringLiteral("sysSettings"));
    setWorker(worker);

    // A fill makes an earlier storage state obsolete, so it is forgotten here. After a fill
    // followed by storeStatusChanged(true) the field holds 1, and a page built then is filled
    // first and given that state second.
    connect(worker->system(), &System::initialized, this, [this] {
        m_filled |= SystemFilled;
        m_storeFreesFiles = -1;
    });
    connect(worker->measure(), &Measure::initialized, this, [this] { m_filled |= MeasureFilled; });
    connect(worker->accurate(), &Accurate::initialized, this, [this] { m_filled |= AccurateFilled; });
    connect(worker->da(), &Da::initialized, this, [this] { m_filled |= DaFilled; });
    connect(worker->uiDisplay(), &UiDisplay::initialized, this, [this] { m_filled |= DisplayFilled; });
    connect(worker->system(), &System::storeStatusChanged, this,
            [this](bool enabled) { m_storeFreesFiles = enabled; });
    connect(worker, &SysSettings::hideDaTab, this, [this](bool existed) { m_daTab = existed; });
    connect(worker, &SysSettings::bindRangeAndSysSetting, this, [this] { m_followsAnalyzer = true; });
}

SettingsModule::~SettingsModule()
{
    // QObject deletes children only after this body, so the worker, created with the module as
    // parent, still exists while the widgets are released.
    releaseWidgets();
}

// The connections come first and the recorded states after them, each applied only if it was
// announced. The page has no parent here and is handed to the caller.
QWidget* SettingsModule::createSettingsWidget()
{
    SysSettings* worker = sysSettings();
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

    if (m_filled & SystemFilled)
        page->systemWidget()->initWidgetsFromWorker();
    // Has to follow the fill above, because the recorded state is newer than the values that fill
    // shows.
    if (m_storeFreesFiles >= 0)
        page->systemWidget()->onStoreStatusChanged(m_storeFreesFiles != 0);
    if (m_filled & MeasureFilled)
        page->measureWidget()->initWidgetsFromWorker();
    if (m_filled & AccurateFilled)
        page->accurateWidget()->initWidgetsFromWorker();
    if (m_filled & DaFilled)
        page->daWidget()->initWidgetsFromWorker();
    if (m_filled & DisplayFilled)
        page->uiDisplayWidget()->initWidgetsFromWorker();
    // -1 means that the signal never came, and the tab is then left as the page built it.
    if (m_daTab >= 0)
        page->hideDaWidget(m_daTab != 0);
    if (m_followsAnalyzer)
        page->bindRangeAndSysSetting();
    // Only the disabled state is passed on by hand; an enabled module needs no call.
    if (!settingsAreEnabled())
        emit page->setSysSettingsEnabled(false);

    return page;
}

SysSettings* SettingsModule::sysSettings() const
{
    // The unchecked cast relies on the constructor, which sets a SysSettings as the worker.
    return static_cast<SysSettings*>(m_worker);
}

SysSettingsWidget* SettingsModule::sysSettingsWidget()
{
    // Likewise relies on createSettingsWidget() building a SysSettingsWidget and nothing else.
    return static_cast<SysSettingsWidget*>(settingsWidget());
}
