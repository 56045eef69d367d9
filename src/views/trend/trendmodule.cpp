#include "views/trend/trendmodule.h"

#include "views/trend/trend.h"
#include "views/trend/trendmainwidget.h"
#include "views/trend/trendsettingswidget.h"

TrendModule::TrendModule(QObject* parent) : Module(parent), m_trend(new Trend(this))
{
    // Naming the worker attaches its persistence.
    m_trend->setObjectName(QStringLiteral("trend"));

    auto* settings = new TrendSettingsWidget(nullptr);
    settings->setWorker(m_trend);
    for (const char* name : {"trendScreens", "timeDiv", "scaleValueSwitch", "trendLabelSwitch", "trendStyle",
                             "graticule", "cursorState", "measureItemC1", "measureItemC2", "positionC1",
                             "positionC2", "linkage", "trendSource"})
        bind(m_trend, name, settings, name, true);

    connect(m_trend, &Trend::trendFunctionChanged, settings, &TrendSettingsWidget::onTrendFunctionChanged);
    connect(m_trend, &Trend::trendElementChanged, settings, &TrendSettingsWidget::onTrendElementChanged);
    connect(m_trend, &Trend::trendOrderChanged, settings, &TrendSettingsWidget::onTrendOrderChanged);
    connect(m_trend, &Trend::trendScaleModeChanged, settings, &TrendSettingsWidget::onTrendScaleModeChanged);
    connect(m_trend, &Trend::trendUpperScaleChanged, settings, &TrendSettingsWidget::onTrendUpperScaleChanged);
    connect(m_trend, &Trend::trendLowerScaleChanged, settings, &TrendSettingsWidget::onTrendLowerScaleChanged);
    connect(m_trend, &Trend::modelChanged, settings, &TrendSettingsWidget::onModelChanged);
    connect(m_trend, &Trend::HAOptionStateChanged, settings, &TrendSettingsWidget::onHAOptionStateChanged);
    connect(m_trend, &Trend::functionListChanged, settings, &TrendSettingsWidget::onFunctionListChanged);
    connect(m_trend, &Trend::wiringChanged, settings, &TrendSettingsWidget::onWiringTypeChanged);

    setSettingsWidget(settings);
    setWorker(m_trend);

    auto* mainWidget = new TrendMainWidget(nullptr);
    setMainWidget(mainWidget);
    mainWidget->setWorker(m_trend);

    m_ownMainWidget = mainWidget;
    m_ownSettingsWidget = settings;
}

TrendModule::~TrendModule()
{
    // Widgets the main window never adopted are still ours; the worker goes
    // with the module.
    for (QPointer<QWidget>* widget : {&m_ownMainWidget, &m_ownSettingsWidget}) {
        if (*widget && !(*widget)->parent())
            delete widget->data();
    }
}

TrendMainWidget* TrendModule::trendMainWidget() const
{
    return static_cast<TrendMainWidget*>(m_mainWidget);
}

TrendSettingsWidget* TrendModule::trendSettingsWidget() const
{
    return static_cast<TrendSettingsWidget*>(m_settingsWidget);
}
