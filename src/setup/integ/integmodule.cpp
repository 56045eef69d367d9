#include "setup/integ/integmodule.h"

#include "setup/integ/integ.h"
#include "setup/integ/integsettingswidget.h"

IntegModule::IntegModule(QObject* parent) : Module(parent)
{
    auto* worker = new Integ(this);
    worker->setObjectName(QStringLiteral("integ"));
    auto* page = new IntegSettingsWidget(nullptr);

    for (const char* name : {"mode", "integTime", "daTime"})
        bind(worker, name, page, name, true);
    bind(worker, "upRate", page, "upRate", false);

    connect(worker, &Integ::statusChanged, page, &IntegSettingsWidget::onStatusChanged);
    connect(worker, &Integ::daAvaliabled, page, &IntegSettingsWidget::onDaAvaliabled);

    setSettingsWidget(page);
    m_ownPage = page;
    setWorker(worker);
}

IntegModule::~IntegModule()
{
    // The page has no parent until the main window first shows it.
    if (m_ownPage && !m_ownPage->parent())
        delete m_ownPage.data();
}

Integ* IntegModule::integ() const
{
    return static_cast<Integ*>(m_worker);
}

IntegSettingsWidget* IntegModule::integSettingsWidget() const
{
    return static_cast<IntegSettingsWidget*>(m_settingsWidget);
}
