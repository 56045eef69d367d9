#include "views/trend/trendmodule.h"

#include "views/trend/trendmainwidget.h"
#include "views/trend/trendsettingswidget.h"

TrendModule::TrendModule(QObject* parent) : Module(parent), m_trend(new Trend(this))
{
    // Naming the worker attaches its persistence.
    m_trend->setObjectName(QStringLiteral("trend"));
    setWorker(m_trend);

    connect(m_trend, &Trend::trendFunctionChanged, this, [this](uchar item, PABasicItem::BasicItems f) {
        if (Row* r = row(item)) {
            r->hasFunction = true;
            r->function = f;
        }
    });
    connect(m_trend, &Trend::trendElementChanged, this, [this](uchar item, PABasicItem::Elements e) {
        if (Row* r = row(item)) {
            r->hasElement = true;
            r->element = e;
        }
    });
    connect(m_trend, &Trend::trendOrderChanged, this, [this](uchar item, uint order) {
        if (Row* r = row(item)) {
            r->hasOrder = true;
            r->order = order;
        }
    });
    connect(m_trend, &Trend::trendScaleModeChanged, this, [this](uchar item, Trend::ScaleMode mode) {
        if (Row* r = row(item)) {
            r->hasScaleMode = true;
            r->scaleMode = mode;
        }
    });
    connect(m_trend, &Trend::trendUpperScaleChanged, this, [this](uchar item, double value) {
        if (Row* r = row(item)) {
            r->hasUpper = true;
            r->upper = value;
        }
    });
    connect(m_trend, &Trend::trendLowerScaleChanged, this, [this](uchar item, double value) {
        if (Row* r = row(item)) {
            r->hasLower = true;
            r->lower = value;
        }
    });
    connect(m_trend, &Trend::functionListChanged, this, [this](uchar item, const QStringList& list) {
        if (Row* r = row(item)) {
            r->listed = true;
            r->functions = list;
        }
    });
    connect(m_trend, &Trend::HAOptionStateChanged, this, [this](bool on) { m_harmonics = on; });
    connect(m_trend, &Trend::modelChanged, this, [this] { m_modelKnown = true; });
    connect(m_trend, &Trend::wiringChanged, this, [this] { m_wiringKnown = true; });

    auto* mainWidget = new TrendMainWidget(nullptr);
    setMainWidget(mainWidget);
    mainWidget->setWorker(m_trend);
    m_ownMainWidget = mainWidget;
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

TrendModule::Row* TrendModule::row(uchar item)
{
    return item < m_rows.size() ? &m_rows[item] : nullptr;
}

QWidget* TrendModule::createSettingsWidget()
{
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

    // What the rows were told, lists and element choices first.
    if (m_harmonics >= 0)
        settings->onHAOptionStateChanged(m_harmonics != 0);
    for (uchar i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].listed) {
            QStringList list = m_rows[i].functions;
            settings->onFunctionListChanged(i, list);
        }
    }
    if (m_modelKnown) {
        QString model;
        settings->onModelChanged(model);
    } else if (m_wiringKnown) {
        settings->onWiringTypeChanged();
    }
    for (uchar i = 0; i < m_rows.size(); ++i) {
        const Row& r = m_rows[i];
        if (r.hasFunction)
            settings->onTrendFunctionChanged(i, r.function);
        if (r.hasElement)
            settings->onTrendElementChanged(i, r.element);
        if (r.hasOrder)
            settings->onTrendOrderChanged(i, r.order);
        if (r.hasScaleMode)
            settings->onTrendScaleModeChanged(i, r.scaleMode);
        if (r.hasUpper)
            settings->onTrendUpperScaleChanged(i, r.upper);
        if (r.hasLower)
            settings->onTrendLowerScaleChanged(i, r.lower);
    }

    m_ownSettingsWidget = settings;
    return settings;
}

TrendMainWidget* TrendModule::trendMainWidget() const
{
    return static_cast<TrendMainWidget*>(m_mainWidget);
}

TrendSettingsWidget* TrendModule::trendSettingsWidget()
{
    return static_cast<TrendSettingsWidget*>(settingsWidget());
}
