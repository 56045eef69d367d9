#include "setup/range/rangemodule.h"

#include "setup/range/range.h"
#include "setup/range/rangewidget.h"

RangeModule::RangeModule(QObject* parent) : Module(parent)
{
    auto* worker = new Range(this);
    worker->setObjectName(QStringLiteral("Range"));
    auto* page = new RangeWidget(nullptr);
    page->setWorker(worker);
    setWorker(worker);
    setSettingsWidget(page);
    m_ownPage = page;
    connect(this, &Module::settingsEnabled, page, &RangeWidget::setRangeSettingEnabled);
}

RangeModule::~RangeModule()
{
    // A page the main window never adopted is still ours.
    if (m_ownPage && !m_ownPage->parent())
        delete m_ownPage.data();
}

Range* RangeModule::rangeWorker() const
{
    return static_cast<Range*>(m_worker);
}

RangeWidget* RangeModule::rangeWidget() const
{
    return static_cast<RangeWidget*>(m_settingsWidget);
}
