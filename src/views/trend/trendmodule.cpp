/*
 * Creates the trend worker and the main widget at once, and the settings page only when it is
 * asked for. The worker may have been emitting long before that page exists, so the module records
 * the announcements the page would have missed and replays them when it builds the page. Channel
 * values are not recorded but read from the worker at that moment. From then on direct connections
 * carry each change to the page.
 */
#include "views/trend/trendmodule.h"

#include "views/trend/trendmainwidget.h"
#include "views/trend/trendsettingswidget.h"

template <typename Signal, typename T> void TrendModule::keepRow(Signal signal, bool Row::*told, T Row::*value)
{
    // The value is copied into the row, so it outlives the signal; an item without a row is
    // dropped.
    connect(m_trend, signal, this, [this, told, value](uchar item, const T& v) {
        if (Row* r = row(item)) {
            r->*told = true;
            r->*value = v;
        }
    });
}

TrendModule::TrendModule(QObject* parent) : Module(parent), m_trend(new Trend(this))
{
    // Naming the worker attaches its persistence.
    m_trend->setObjectName(QStringLiteral("trend"));
    setWorker(m_trend);

    keepRow(&Trend::functionListChanged, &Row::listed, &Row::functions);
    // Moves from -1 to 0 or 1, so an option told to be off stays distinct from one never told.
    connect(m_trend, &Trend::HAOptionStateChanged, this, [this](bool on) { m_harmonics = on; });
    // Only the fact is kept: when replayed, the page reads the elements and the highest order from
    // the worker itself.
    connect(m_trend, &Trend::modelChanged, this, [this] { m_modelKnown = true; });
    connect(m_trend, &Trend::wiringChanged, this, [this] { m_wiringKnown = true; });

    auto* mainWidget = new TrendMainWidget(nullptr);
    setMainWidget(mainWidget);
    mainWidget->setWorker(m_trend);
}

TrendModule::~TrendModule()
{
    // The worker still exists here: as a child object it is deleted by the QObject base
    // destructor, after this body.
    releaseWidgets();
}

TrendModule::Row* TrendModule::row(uchar item)
{
    // An item equal to Trend::ChannelCount is already past the end and gives nullptr.
    return item < m_rows.size() ? &m_rows[item] : nullptr;
}

QWidget* TrendModule::createSettingsWidget()
{
    auto* settings = new TrendSettingsWidget(nullptr);
    settings->setWorker(m_trend);
    // One name serves both sides, so the worker and the page must each have a property spelled
    // exactly like this.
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
    connect(m_trend, &Trend::sigSettingUpdate, settings, &TrendSettingsWidget::onSettingUpdate);

    // What the rows were told, lists and element choices first.
    if (m_harmonics >= 0)
        settings->onHAOptionStateChanged(m_harmonics != 0);
    for (uchar i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].listed) {
            // The slot takes a non-const reference, so it gets a copy and the stored row stays as
            // it was told.
            QStringList list = m_rows[i].functions;
            settings->onFunctionListChanged(i, list);
        }
    }
    // A model change refreshes the element lists and the order range, a wiring change the element
    // lists alone, so replaying the model covers both.
    if (m_modelKnown) {
        QString model;
        settings->onModelChanged(model);
    } else if (m_wiringKnown) {
        settings->onWiringTypeChanged();
    }
    // Each row shows its channel as the worker holds it now, told or not
    // (a page built before the first connection has been told nothing).
    for (uchar i = 0; i < Trend::ChannelCount; ++i) {
        settings->onTrendFunctionChanged(i, PABasicItem::BasicItems(m_trend->trendFunction(i)));
        settings->onTrendElementChanged(i, PABasicItem::Elements(m_trend->trendElement(i)));
        settings->onTrendOrderChanged(i, m_trend->trendOrder(i));
        settings->onTrendScaleModeChanged(i, m_trend->trendScaleMode(i));
        // A page under construction is not visible, so this slot and the next return at once;
        // showEvent fills both fields from the worker.
        settings->onTrendUpperScaleChanged(i, m_trend->trendUpperScale(i));
        settings->onTrendLowerScaleChanged(i, m_trend->trendLowerScale(i));
    }

    return settings;
}

TrendMainWidget* TrendModule::trendMainWidget() const
{
    // The cast is unchecked and relies on the constructor passing a TrendMainWidget to
    // setMainWidget.
    return static_cast<TrendMainWidget*>(m_mainWidget);
}

TrendSettingsWidget* TrendModule::trendSettingsWidget()
{
    // Also unchecked: createSettingsWidget must go on returning a TrendSettingsWidget.
    return static_cast<TrendSettingsWidget*>(settingsWidget());
}
