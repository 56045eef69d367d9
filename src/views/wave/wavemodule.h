#pragma once

#include "core/module.h"

#include <QWidget>

class Wave;
class WaveMainWidget;
class WaveSettingsWidget;

// The wave view: its worker, the main widget with the oscilloscope screens
// and the settings page (built on first use), wired together. The
// instrument's trigger runs only while the view is shown.
class WaveModule : public Module
{
    Q_OBJECT
public:
    explicit WaveModule(QObject* parent = nullptr);
    ~WaveModule() override;

    Wave* wave() const { return m_wave; }
    WaveMainWidget* waveMainWidget() const;
    WaveSettingsWidget* waveSettingsWidget();

protected:
    QWidget* createSettingsWidget() override;

private:
    // The last of each one-time announcement that shapes the page, and when
    // it came, so a page built afterwards gets them in their order.
    struct Seen
    {
        int order = 0; // 0: not yet
        bool value = false;
    };
    void note(Seen& seen, bool value);

    Wave* m_wave;
    int m_notes = 0;
    Seen m_firstData;
    Seen m_autoUpdate;
    Seen m_enabled;
    bool m_timeDivsListed = false;
};
