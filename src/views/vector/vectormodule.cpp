#include "views/vector/vectormodule.h"

#include "views/vector/vectormainwidget.h"
#include "views/vector/vectorsettingswidget.h"
#include "views/vector/vectorworker.h"

VectorModule::VectorModule(QObject* parent) : Module(parent)
{
    auto* mainWidget = new VectorMainWidget();
    setMainWidget(mainWidget);
    auto* settings = new VectorSettingsWidget();
    setSettingsWidget(settings);
    // The module owns its worker: it goes with the module.
    auto* vector = new Vector(this);
    setWorker(vector);
    m_ownMainWidget = mainWidget;
    m_ownSettingsWidget = settings;

    mainWidget->setWorker(vector);
    settings->setWorker(vector);
    // Naming the worker loads its stored properties; the widgets connected
    // above receive them.
    vector->setObjectName(QStringLiteral("Vector"));
}

VectorModule::~VectorModule()
{
    // Widgets the main window never adopted are still ours; adopted ones
    // hold the worker by a guarded pointer.
    for (QPointer<QWidget>* widget : {&m_ownMainWidget, &m_ownSettingsWidget}) {
        if (*widget && !(*widget)->parent())
            delete widget->data();
    }
}

Vector* VectorModule::vectorWorker() const
{
    return static_cast<Vector*>(m_worker);
}

VectorMainWidget* VectorModule::vectorMainWidget() const
{
    return static_cast<VectorMainWidget*>(m_mainWidget);
}

VectorSettingsWidget* VectorModule::vectorSettingsWidget() const
{
    return static_cast<VectorSettingsWidget*>(m_settingsWidget);
}
