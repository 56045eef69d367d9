/*
 * Creates the integration worker and, on request, its settings page, and links the two. The module
 * remembers the worker's lock status and D/A availability, so a page created after those signals
 * still starts in the right state.
 */
#include "setup/integ/integmodule.h"

#include "setup/integ/integ.h"
#include "setup/integ/integsettingswidget.h"

IntegModule::IntegModule(QObject* parent) : Module(parent)
{
    auto* worker = new Integ(this);
    worker->setObjectName(QStringLiteral("integ"));
    setWorker(worker);
    // Integ announces "Starting" whenever it leaves "Reset", so these two are enough to tell a
    // later page whether integration has left its reset state.
    connect(worker, &Integ::statusChanged, this, [this](const QString& status) {
        if (status == QLatin1String("Starting") || status == QLatin1String("Reset"))
            m_lockStatus = status;
    });
    connect(worker, &Integ::daAvaliabled, this, [this](bool available) { m_daAvailable = available; });
}

IntegModule::~IntegModule()
{
    releaseWidgets();
}

QWidget* IntegModule::createSettingsWidget()
{
    Integ* worker = integ();
    auto* page = new IntegSettingsWidget(nullptr);

    for (const char* name : {"mode", "integTime", "daTime"})
        bind(worker, name, page, name, true);
    bind(worker, "upRate", page, "upRate", false);

    connect(worker, &Integ::statusChanged, page, &IntegSettingsWidget::onStatusChanged);
    connect(worker, &Integ::daAvaliabled, page, &IntegSettingsWidget::onDaAvaliabled);
    if (!m_lockStatus.isEmpty())
        page->onStatusChanged(m_lockStatus);
    // A negative value means that no availability has been reported yet; the page then keeps its
    // own initial state.
    if (m_daAvailable >= 0)
        page->onDaAvaliabled(m_daAvailable != 0);

    return page;
}

Integ* IntegModule::integ() const
{
    return static_cast<Integ*>(m_worker);
}

IntegSettingsWidget* IntegModule::integSettingsWidget()
{
    return static_cast<IntegSettingsWidget*>(settingsWidget());
}
