#include "views/vector/vectormodule.h"

#include "views/vector/vectormainwidget.h"
#include "views/vector/vectorsettingswidget.h"
#include "views/vector/vectorworker.h"

VectorModule::VectorModule(QObject* parent) : Module(parent)
{
    auto* mainWidget = new VectorMainWidget();
    setMainWidget(mainWidget);
    // The module owns its worker: it goes with the module.
    auto* vector = new Vector(this);
    setWorker(vector);
    mainWidget->setWorker(vector);

    // What the page corrects in the worker when it is told of these, done
    // here while there is no page.
    connect(vector, &Vector::factoryResetting, this, [this, vector] {
        m_refilled = true;
        if (!builtSettingsWidget())
            VectorSettingsWidget::repairShownPane(vector);
    });
    connect(vector, &Vector::firstDataArrived, this, [this, vector](int elementCount) {
        m_elementCount = elementCount;
        if (!builtSettingsWidget())
            VectorSettingsWidget::repairShownPane(vector);
    });
    connect(vector, &Vector::wiringTypeChanged, this, [this, vector](int wiring) {
        m_wiring = wiring;
        if (!builtSettingsWidget() && wiring == 0)
            VectorSettingsWidget::dropWiringElement(vector);
    });

    // Naming the worker loads its stored properties; the main widget
    // connected above receives them.
    vector->setObjectName(QStringLiteral("Vector"));
}

VectorModule::~VectorModule()
{
    releaseWidgets();
}

QWidget* VectorModule::createSettingsWidget()
{
    auto* settings = new VectorSettingsWidget();
    settings->setWorker(vectorWorker());
    if (m_elementCount >= 0)
        settings->onFirstDataArrived(m_elementCount);
    else if (m_refilled)
        settings->setUIDatas();
    if (m_wiring >= 0)
        settings->onWiringTypeChanged(m_wiring);
    return settings;
}

Vector* VectorModule::vectorWorker() const
{
    return static_cast<Vector*>(m_worker);
}

VectorMainWidget* VectorModule::vectorMainWidget() const
{
    return static_cast<VectorMainWidget*>(m_mainWidget);
}

VectorSettingsWidget* VectorModule::vectorSettingsWidget()
{
    return static_cast<VectorSettingsWidget*>(settingsWidget());
}
