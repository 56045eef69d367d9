#pragma once

#include "core/worker.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTimer>

class Module;
class DataUpdater;
class PADevice;
class NetworkPADevice;
class VisaPADevice;
class QWidget;

// Names of the program's function areas. The factory, the application worker
// and the main window find modules by these texts.
namespace ModuleName {
inline constexpr const char* Range = "rangeModule";
inline constexpr const char* SysSettings = "sysSettingsModule";
inline constexpr const char* Store = "storeModule";
inline constexpr const char* Integ = "integModule";
inline constexpr const char* Numeric = "numericModule";
inline constexpr const char* Wave = "waveModule";
inline constexpr const char* Trend = "trendModule";
inline constexpr const char* Vector = "vectorModule";
inline constexpr const char* Bar = "barModule";
inline constexpr const char* Help = "helpModule";
} // namespace ModuleName

// The application worker: the one object between the main window and
// everything behind it. It owns the stream engine and both transports, keeps
// the module list, opens and closes the link and drives every module worker
// on link up, link down and every packet.
class Tesmond : public Worker
{
    Q_OBJECT

public:
    // Abandoned: the attempt was given up because the program is ending.
    enum ConnectResult
    {
        NetworkOpened = 0,
        VisaOpened = 1,
        AddressInvalid = 3,
        OpenFailed = 4,
        Abandoned = 5
    };
    enum ConnectionMode
    {
        NetworkMode = 0,
        VisaMode = 1,
        NoLink = 4
    };

    explicit Tesmond(QObject* parent = nullptr);
    ~Tesmond() override;

    int connectTo(const QString& url);
    void closeDevice();
    bool isLinked() const { return m_linked; }
    int connectionMode() const { return m_connectionMode; }
    QString address() const { return m_address; }

    void setHold(bool on);
    bool isHeld() const { return m_held; }
    void trigger();
    void setSettingsEnabled(bool enable);
    int settingsDisabledCount() const { return m_settingsDisabledCount; }
    bool isInConfiguration() const { return m_inConfiguration; }

    // Raw command of the main window: goes out at once, outside the engine's
    // query queue. Hides Worker::writeScpi(QByteArray) on purpose.
    qint64 writeScpi(const QByteArray& command);

    static Module* createModule(const QByteArray& name);
    // Adopts one module: relays its requests and its worker's messages and
    // hands the worker the analyzer. A null module is ignored.
    void addModule(Module* module);
    Module* findModule(const QString& name) const;
    QList<Module*> modules() const { return m_modules; }

    DataUpdater* dataUpdater() const { return m_dataUpdater; }
    NetworkPADevice* networkDevice() const { return m_networkDevice; }
    VisaPADevice* visaDevice() const { return m_visaDevice; }

    // Test seam: the connection timer's interval (15 s in the program).
    void setConnectionTimeout(int msec) { m_connectionTimeoutMs = msec; }
    int connectionTimeout() const { return m_connectionTimeoutMs; }

public slots:
    void onDataUpdated(uint count) override;
    void onConfigUpdated() override;
    void onStatusUpdated() override;
    void onSettingsUpdated() override;
    void resetSettings() override;
    void onDisconected() override;
    void onPASet() override;

signals:
    void connected(QString model, QString options, uint statu, QString url);
    void disconnected();
    void showSettingsWidget(QWidget* widget);
    void held(bool on);
    void overPeakChanged(uint element, bool isUOverPeak, bool isIOverPeak);
    void modeChanged(QString mode);
    void maxHoldChanged(bool status);
    void lineFilterChanged(bool status, uint elementId);
    void freqFilterChanged(bool status, uint elementId);
    void avgStatusChanged(bool status);
    void scalingChanged(bool status);
    void elementChanged(uint elementMask);
    void upCountChanged(int count);
    void upRateChanged(QString upRate);
    void setStoreRunning(bool running);
    void resetStore();
    void storeStatusChanged(QString status);
    void storeCountChanged(quint32 count);
    void storeConversionChanged(bool converting, int progress);
    void setIntegRunning(bool running);
    void resetInteg();
    void integStatusChanged(QString status);
    void integTimeChanged(quint32 sec);
    void integElapsedTimeChanged(uint sec);
    void volRangeChanged(QString str);
    void curRangeChanged(QString str);
    void dataUpdated(int count);
    void showDisconnectedMessgex();
    void initialized();
    void statusOperated();

private:
    void initModules();
    Worker* moduleWorker(const char* name) const;
    template <typename F> void forEachWorker(F&& f) const;

    void onLinkConnected();
    void onLinkDisconnected();
    void onConnectionTimeout();
    void onStreamTimeout();
    void onVisaError(const QString& errTxt);
    void onLinkLossMessage();
    void onBusy(int msec);
    void forgetActiveTransport();
    void relayFrame(uint count);
    void releaseHeldFrame();

    QList<Module*> m_modules;
    DataUpdater* m_dataUpdater = nullptr;
    PADevice* m_activeDevice = nullptr;
    NetworkPADevice* m_networkDevice = nullptr;
    VisaPADevice* m_visaDevice = nullptr;
    bool m_inConfiguration = false;
    bool m_linked = false;
    // The first frame of a connection is handed on only once that
    // connection's configuration block and status record are in: the steps
    // that run on it (trace layout, range lists, element choices, trigger
    // state) read both, and the instrument may send the frame ahead of them.
    // A frame that comes too early stays in the analyzer and is handed on as
    // the first when the last of the two arrives.
    bool m_awaitingFirstFrame = false;
    bool m_connectionConfigured = false;
    bool m_connectionStatusKnown = false;
    bool m_frameHeld = false;
    uint m_heldCount = 0;
    // Engine frames not handed on before the first one: the workers count
    // the frames of a connection from the one they were first given.
    uint m_frameOffset = 0;
    int m_settingsDisabledCount = 0;
    bool m_held = false;
    QTimer m_connectionTimer;
    int m_connectionTimeoutMs = 15000;
    int m_connectionMode = NoLink;
    QString m_address;
};
