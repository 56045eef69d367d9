#include "setup/range/rangemodule.h"

#include "setup/range/range.h"
#include "setup/range/rangewidget.h"

RangeModule::RangeModule(QObject* parent) : Module(parent)
{
    auto* worker = new Range(this);
    worker->setObjectName(QStringLiteral("Range"));
    setWorker(worker);
    connect(worker, &Range::readyToInit, this, [this] { m_filled = m_filledLast = true; });
    connect(worker, &Range::rangWidgetScalState, this, [this] {
        m_scalingShown = true;
        m_filledLast = false;
    });
}

RangeModule::~RangeModule()
{
    releaseWidgets();
}

QWidget* RangeModule::createSettingsWidget()
{
    auto* page = new RangeWidget(nullptr);
    page->setWorker(rangeWorker());
    connect(this, &Module::settingsEnabled, page, &RangeWidget::setRangeSettingEnabled);
    // The fill lays out the columns and connects the scaling switches, so it
    // comes first; a scaling state shown after the last fill outlives it.
    if (m_filled)
        page->cfgInit();
    if (m_scalingShown) {
        page->updateScalState();
        if (m_filledLast)
            page->cfgInit();
    }
    if (!settingsAreEnabled())
        page->setRangeSettingEnabled(false);
    return page;
}

Range* RangeModule::rangeWorker() const
{
    return static_cast<Range*>(m_worker);
}

RangeWidget* RangeModule::rangeWidget()
{
    return static_cast<RangeWidget*>(settingsWidget());
}
