#pragma once

#include "core/worker.h"

#include <QString>

// The integration area's logic: the instrument's integration mode, time and
// D/A integration time, the start, stop and reset commands, and the status
// text that the main window, the pages and the numeric view follow. The
// values come from the instrument's settings; none is kept in the program's
// own settings file.
class Integ : public Worker
{
    Q_OBJECT
    Q_PROPERTY(uint mode READ mode WRITE setMode NOTIFY modeChanged STORED false)
    Q_PROPERTY(uint integTime READ integTime WRITE setIntegTime NOTIFY integTimeChanged STORED false)
    Q_PROPERTY(uint daTime READ daTime WRITE setDaTime NOTIFY daTimeChanged STORED false)
    Q_PROPERTY(uint upRate READ upRate WRITE setUpRate NOTIFY upRateChanged STORED false)

public:
    enum Mode : uint
    {
        Normal = 0,
        Continuous = 1
    };
    enum Status
    {
        Reset = 0,
        Starting,
        Running,
        Stoped,
        Held,
        TimeUp
    };

    // 10000 hours, the instrument's longest integration time.
    static constexpr uint MaxTime = 36000000;

    explicit Integ(QObject* parent = nullptr);

    uint mode() const { return m_mode; }
    uint integTime() const { return m_integTime; }
    uint daTime() const { return m_daTime; }
    uint upRate() const { return m_upRate; }
    int status() const { return m_status; }
    QString statusName() const { return statusName(m_status); }

    void setMode(uint mode);
    void setIntegTime(uint seconds);
    void setDaTime(uint seconds);
    void setUpRate(uint ms);

    static QString modeName(uint mode);
    static QString statusName(int status);
    // "h,m,s" as the integration commands take it: 3725 s gives "1,2,5".
    static QString timeText(uint seconds);
    // The status that an instrument code reports, or -1 for a code that
    // names no integration state.
    static int statusForCode(quint32 code);

signals:
    void statusChanged(QString status);
    void daAvaliabled(bool avb);
    void modeChanged();
    void integTimeChanged(uint integTime);
    void daTimeChanged();
    void upRateChanged();

public slots:
    void start();
    void stop();
    void reset();
    void setRunning(bool running);

    void onConfigUpdated() override;
    void onStatusUpdated() override;
    void onSettingsUpdated() override;
    void resetSettings() override;
    void onDisconected() override;

private:
    void setStatus(int status);

    uint m_mode = Normal;
    uint m_integTime = MaxTime;
    uint m_daTime = MaxTime;
    uint m_upRate = 0;
    int m_status = Reset;
};
