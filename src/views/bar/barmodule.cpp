/*
 * Builds the bar worker and the graph view, and replays the worker's announcements to a settings
 * page created later. The constructor connects to the worker's signals and keeps what they bring;
 * createSettingsWidget hands the kept values to the new page.
 */
#include "views/bar/barmodule.h"

#include "views/bar/barmainwidget.h"
#include "views/bar/barsettingswidget.h"
#include "views/bar/barworker.h"

BarModule::BarModule(QObject* parent) : Module(parent)
{
    auto* bar = new Bar(this);
    // Naming the worker loads its stored values.
    bar->setObjectName(QStringLiteral("bar"));
    auto* mainWidget = new BarMainWidget();
    setMainWidget(mainWidget);
    setWorker(bar);
    mainWidget->setWorker(bar);

    connect(bar, &Bar::initialized, this, [this](const QVector<PABasicItem::Elements>& elements) {
        m_elementsKnown = true;
        m_elements = elements;
    });
    connect(bar, &Bar::reset, this, [this] { m_reset = true; });
    connect(bar, &Bar::wiringChanged, this, [this, bar](int wiring) {
        m_wiring = wiring;
        // Without a wiring the graph shown leaves the wiring's sum for
        // element 1, as the page's element 1 button does.
        if (builtSettingsWidget() || wiring != 0)
            return;
        Bar::BarItem item = bar->currentBarItem();
        // Element 3 is the sum. The changed item is stored in the worker first, then its new
        // element is sent.
        if (item.element != 3)
            return;
        item.element = 0;
        bar->setCurrentBarItem(item);
        bar->sendItemElement(0);
    });
}

BarModule::~BarModule()
{
    releaseWidgets();
}

QWidget* BarModule::createSettingsWidget()
{
    auto* settings = new BarSettingsWidget();
    settings->setWorker(bar());
    // Known elements take precedence over a remembered reset. An m_wiring of -1 means that no
    // wiring was announced yet, so the page is told none.
    if (m_elementsKnown)
        settings->onElements(m_elements);
    else if (m_reset)
        settings->refresh();
    if (m_wiring >= 0)
        settings->onWiring(m_wiring);
    return settings;
}

Bar* BarModule::bar() const
{
    return static_cast<Bar*>(m_worker);
}

BarMainWidget* BarModule::barMainWidget() const
{
    return static_cast<BarMainWidget*>(m_mainWidget);
}

BarSettingsWidget* BarModule::barSettingsWidget()
{
    return static_cast<BarSettingsWidget*>(settingsWidget());
}
