#include "views/wave/wavemodule.h"

#include "views/wave/wave.h"
#include "views/wave/wavemainwidget.h"
#include "views/wave/wavesettingswidget.h"

WaveModule::WaveModule(QObject* parent) : Module(parent)
{
    m_wave = new Wave(this);
    // Naming the worker loads its stored properties.
    m_wave->setObjectName(QStringLiteral("wave"));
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

    connect(this, &Module::entered, worker, &Wave::resetTriggerState);
    connect(this, &Module::exited, worker, &Wave::sendTriggerScpi);
    setSettingsWidget(settings);
    setWorker(worker);

    auto* mainWidget = new WaveMainWidget();
    setMainWidget(mainWidget);
    mainWidget->setWorker(worker);
    connect(worker, &Wave::firstDataFinished, mainWidget, &WaveMainWidget::cfgInit);
    connect(this, &Module::settingsEnabled, settings, &S::onWaveEnabledChanged);

    m_ownMainWidget = mainWidget;
    m_ownSettingsWidget = settings;
}

WaveModule::~WaveModule()
{
    // The worker goes with the module; widgets the main window never
    // adopted are still ours.
    for (QPointer<QWidget>* widget : {&m_ownMainWidget, &m_ownSettingsWidget}) {
        if (!*widget)
            continue;
        m_wave->disconnect(widget->data());
        if (!(*widget)->parent())
            delete widget->data();
    }
}

WaveMainWidget* WaveModule::waveMainWidget() const
{
    return static_cast<WaveMainWidget*>(m_mainWidget);
}

WaveSettingsWidget* WaveModule::waveSettingsWidget() const
{
    return static_cast<WaveSettingsWidget*>(m_settingsWidget);
}
