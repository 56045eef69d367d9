#include "views/bar/barmodule.h"

#include "views/bar/barmainwidget.h"
#include "views/bar/barsettingswidget.h"
#include "views/bar/barworker.h"

BarModule::BarModule(QObject* parent) : Module(parent)
{
    auto* bar = new Bar(this);
    // Naming the worker loads its stored values.
    bar->setObjectName(QStringLiteral("bar"));
    auto* settings = new BarSettingsWidget();
    auto* mainWidget = new BarMainWidget();
    setMainWidget(mainWidget);
    setSettingsWidget(settings);
    setWorker(bar);
    m_ownMainWidget = mainWidget;
    m_ownSettingsWidget = settings;
    mainWidget->setWorker(bar);
    settings->setWorker(bar);
}

BarModule::~BarModule()
{
    // Widgets the main window never adopted are still ours; adopted ones
    // hold the worker by a guarded pointer.
    for (QPointer<QWidget>* widget : {&m_ownMainWidget, &m_ownSettingsWidget}) {
        if (*widget && !(*widget)->parent())
            delete widget->data();
    }
}

Bar* BarModule::bar() const
{
    return static_cast<Bar*>(m_worker);
}

BarMainWidget* BarModule::barMainWidget() const
{
    return static_cast<BarMainWidget*>(m_mainWidget);
}

BarSettingsWidget* BarModule::barSettingsWidget() const
{
    return static_cast<BarSettingsWidget*>(m_settingsWidget);
}
