/*
 * Builds the wave worker and its main view, and connects both to the module and to a settings page
 * that may be created much later. The constructor listens to the worker from the start, switching
 * the trigger off when needed and recording through note what a page would have missed.
 * createSettingsWidget then connects a new page and replays those records to it in the order of
 * their last arrival.
 */
#include "views/wave/wavemodule.h"

#include "views/wave/wave.h"
#include "views/wave/wavemainwidget.h"
#include "views/wave/wavesettingswidget.h"

WaveModule::WaveModule(QObject* parent) : Module(parent)
{
    // The module is the worker's QObject parent, so it deletes the worker in its own base
    // destructor.
    m_wave = new Wave(this);
    // Naming the worker loads its stored properties.
    m_wave->setObjectName(QStringLiteral("wave"));
    Wave* worker = m_wave;
    setWorker(worker);

    // The trigger stops while the instrument integrates, stores or updates
    // on its own, and while the settings are switched off, whether or not
    // the settings page exists; this comes before the main widget hears of
    // the first data.
    connect(worker, &Wave::firstDataFinished, this, [this, worker](bool busy) {
        note(m_firstData, busy);
        if (busy)
            worker->setWaveTriggerMode(Wave::TriggerOff);
    });
    connect(worker, &Wave::autoUpdateRateChanged, this, [this, worker](bool on) {
        note(m_autoUpdate, on);
        if (on)
            worker->setWaveTriggerMode(Wave::TriggerOff);
    });
    connect(this, &Module::settingsEnabled, this, [this, worker](bool enable) {
        note(m_enabled, enable);
        if (!enable)
            worker->setWaveTriggerMode(Wave::TriggerOff);
    });
    // A flag is enough here: the signal's slot in the page takes no value, so it can simply be
    // called later.
    connect(worker, &Wave::timeDivListChanged, this, [this] { m_timeDivsListed = true; });
    connect(this, &Module::entered, worker, &Wave::resetTriggerState);
    connect(this, &Module::exited, worker, &Wave::sendTriggerScpi);

    auto* mainWidget = new WaveMainWidget();
    setMainWidget(mainWidget);
    mainWidget->setWorker(worker);
    // Qt runs slots in the order they were connected, so this must stay below the trigger
    // connection for the same signal.
    connect(worker, &Wave::firstDataFinished, mainWidget, &WaveMainWidget::cfgInit);
}

WaveModule::~WaveModule()
{
    // Runs while the worker still exists, since child objects are deleted only after this body, in
    // the QObject destructor.
    releaseWidgets();
}

// Keeps only the latest value of a signal and gives it a fresh number. After first data true (1),
// enabled false (2) and first data false (3), the replay sends enabled false, then first data
// false; number 1 matches nothing.
void WaveModule::note(Seen& seen, bool value)
{
    seen.order = ++m_notes;
    seen.value = value;
}

QWidget* WaveModule::createSettingsWidget()
{
    // The page gets its worker before the connections below are made, so a signal raised by
    // setWorker does not reach it through them.
    Wave* worker = m_wave;
    auto* settings = new WaveSettingsWidget();
    settings->setWorker(worker);
    using S = WaveSettingsWidget;
    connect(worker, &Wave::waveScreensChanged, settings, &S::onSplitScreenChanged);
    connect(worker, &Wave::waveTimeDivChanged, settings, &S::onTimeDivChanged);
    connect(worker, &Wave::timeDivListChanged, settings, &S::onTimeDivListChanged);
    connect(worker, &Wave::waveTriggerModeChanged, settings, &S::onTriggerModeChanged);
    connect(worker, &Wave::waveTriggerSlopeChanged, settings, &S::onSlopeTypeChanged);
    connect(worker, &Wave::waveTriggerSourceChanged, settings, &S::onTriggerSourceChanged);
    connect(worker, &Wave::waveTriggerLevelChanged, settings, &S::onTriggerLevelChanged);
    connect(worker, &Wave::waveShowLabelChanged, settings, &S::onWaveLabelStateChanged);
    connect(worker, &Wave::waveShowScaleChanged, settings, &S::onScaleValueStateChanged);
    connect(worker, &Wave::waveShowStyleChanged, settings, &S::onWaveStyleChanged);
    connect(worker, &Wave::graticuleChanged, settings, &S::onGraticuleChanged);
    connect(worker, &Wave::waveMapModeChanged, settings, &S::onWaveMapModeChanged);
    connect(worker, &Wave::waveMapModeDefineChanged, settings, &S::onWaveMapChanged);
    connect(worker, &Wave::waveItemDisplayChanged, settings, &S::onDisplayItemChanged);
    connect(worker, &Wave::zoomChanged, settings, &S::onZoomChanged);
    connect(worker, &Wave::positionChanged, settings, &S::onPositionChanged);
    connect(worker, &Wave::waveCursorSwitchChanged, settings, &S::onCursorStateChanged);
    connect(worker, &Wave::c1WaveChanged, settings, &S::onC1WaveChanged);
    connect(worker, &Wave::positionC1Changed, settings, &S::onC1PositionChanged);
    connect(worker, &Wave::c2WaveChanged, settings, &S::onC2WaveChanged);
    connect(worker, &Wave::positionC2Changed, settings, &S::onC2PositionChanged);
    connect(worker, &Wave::linkStateChanged, settings, &S::onLinkChanged);
    connect(worker, &Wave::settingsTaken, settings, &S::onSettingsTaken);
    connect(this, &Module::settingsEnabled, settings, &S::onWaveEnabledChanged);

    // What reached the page once, in the order it came.
    if (m_timeDivsListed)
        settings->onTimeDivListChanged();
    // Numbers are unique, so at most one branch fits each step, and with nothing noted the loop
    // does not run. A record never noted must hold an order outside 1 to m_notes, or its value
    // would be replayed.
    for (int order = 1; order <= m_notes; ++order) {
        if (m_firstData.order == order)
            settings->onFirstDataFinished(m_firstData.value);
        else if (m_autoUpdate.order == order)
            settings->onTriggerEnabledChanged(m_autoUpdate.value);
        else if (m_enabled.order == order)
            settings->onWaveEnabledChanged(m_enabled.value);
    }

    return settings;
}

WaveMainWidget* WaveModule::waveMainWidget() const
{
    // The cast is unchecked and relies on the constructor having set a WaveMainWidget.
    return static_cast<WaveMainWidget*>(m_mainWidget);
}

WaveSettingsWidget* WaveModule::waveSettingsWidget()
{
    // Likewise unchecked: createSettingsWidget must go on returning a WaveSettingsWidget.
    return static_cast<WaveSettingsWidget*>(settingsWidget());
}
