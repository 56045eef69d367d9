#pragma once

#include "core/module.h"

#include <QPointer>
#include <QWidget>

class Wave;
class WaveMainWidget;
class WaveSettingsWidget;

// The wave view: its worker, the main widget with the oscilloscope screens
// and the settings page, wired together. The instrument's trigger runs only
// while the view is shown.
class WaveModule : public Module
{
    Q_OBJECT
public:
    explicit WaveModule(QObject* parent = nullptr);
    ~WaveModule() override;

    Wave* wave() const { return m_wave; }
    WaveMainWidget* waveMainWidget() const;
    WaveSettingsWidget* waveSettingsWidget() const;

private:
    Wave* m_wave;
    QPointer<QWidget> m_ownMainWidget;
    QPointer<QWidget> m_ownSettingsWidget;
};
