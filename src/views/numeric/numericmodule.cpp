/*
 * Builds the main widget and the settings page and wires both to the one shared worker. State
 * changes go from the worker's signals to the widgets, while the main widget reports a right click
 * or a chosen item straight to the settings page. The order in the constructor matters:
 * connections first, then the worker's name, which loads stored properties, and the controls are
 * filled last.
 */
#include "views/numeric/numericmodule.h"

#include "views/numeric/numericmainwidget.h"
#include "views/numeric/numericsettingswidget.h"
#include "views/numeric/numericworker.h"

NumericModule::NumericModule(QObject* parent) : Module(parent), m_worker(NumericWorker::instance())
{
    setWorker(m_worker);
    auto* mainWidget = new NumericMainWidget();
    setMainWidget(mainWidget);
    auto* settings = new NumericSettingsWidget();
    setSettingsWidget(settings);

    NumericWorker* worker = m_worker;
    connect(worker, &NumericWorker::allHarmonicCountChanged, mainWidget,
            &NumericMainWidget::onAllHarmonicCountChanged);
    connect(worker, &NumericWorker::numericPageChanged, mainWidget, &NumericMainWidget::onNumericPageChanged);
    connect(worker, &NumericWorker::doubleFuncChanged, mainWidget, &NumericMainWidget::onDoubleFuncChanged);
    connect(worker, &NumericWorker::HAStatusChanged, mainWidget, &NumericMainWidget::onHAStatusChanged);
    connect(worker, &NumericWorker::firstDataArrived, mainWidget, &NumericMainWidget::onFirstDataArrived);
    connect(worker, &NumericWorker::wiringTypeChanged, mainWidget, &NumericMainWidget::onWiringChanged);
    // Qt calls slots in the order they were connected, so the harmonic page learns the element
    // count before the settings page rebuilds its lists and selects a page.
    connect(worker, &NumericWorker::firstDataArrived, settings, &NumericSettingsWidget::onFirstDataArrived);
    connect(worker, &NumericWorker::wiringTypeChanged, settings, &NumericSettingsWidget::onWiringChanged);
    connect(worker, &NumericWorker::factoryResetting, settings, &NumericSettingsWidget::setUIDatas);
    connect(worker, &NumericWorker::setPAModel, settings, &NumericSettingsWidget::onSetPAModel);
    connect(worker, &NumericWorker::HAStatusChanged, settings, &NumericSettingsWidget::onHAStatusChanged);
    // The worker outlives the widgets: these reactions live as long as the
    // main widget.
    QPointer<NumericSettingsWidget> settingsPage(settings);
    // The settings page is not the context object and may be deleted first, hence the guarded
    // pointer. The all-items page moves to its last page before the click brings it forward.
    connect(worker, &NumericWorker::onIntegRunning, mainWidget, [mainWidget, settingsPage] {
        mainWidget->changeToIntegPage();
        if (settingsPage)
            settingsPage->selectAllItemPage();
    });
    connect(worker, &NumericWorker::item16Changed, mainWidget, [mainWidget] { mainWidget->update(); });
    connect(mainWidget, &NumericMainWidget::item16IndexChanged, settings,
            &NumericSettingsWidget::setItem16Index);
    connect(mainWidget, &NumericMainWidget::numericSettingsShow, settings,
            &NumericSettingsWidget::initNumericSettingsShow);

    // The main widget was built with this same instance, so nothing is disconnected here; its own
    // analyzer, frame and reset connections are added.
    mainWidget->setWorker(worker);
    settings->setWorker(worker);
    // Naming the worker loads its stored properties; the widgets connected
    // above receive them.
    worker->setObjectName(QStringLiteral("NumericWorker"));
    // Ends with a click on the custom page's button, so the view starts on that page.
    settings->setUIDatas();
}

NumericModule::~NumericModule()
{
    // The worker outlives the module: drop what the module connected to it
    // so no signal reaches a deleted widget.
    m_worker->disconnect(this);
    releaseWidgets();
}

NumericMainWidget* NumericModule::numericMainWidget() const
{
    // Unchecked cast: it holds as long as the widget set in the constructor stays the module's
    // main widget.
    return static_cast<NumericMainWidget*>(m_mainWidget);
}

NumericSettingsWidget* NumericModule::numericSettingsWidget() const
{
    return static_cast<NumericSettingsWidget*>(m_settingsWidget);
}
