#pragma once

#include "link/packetheader.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QTimer>

class PADevice;
class PowerAnalyzer;
class QIODevice;

// The stream engine: on an open link it sends its queries one at a time,
// reads each binary reply, inflates it when compressed and hands the data
// frame, configuration block, settings text and status record to
// PowerAnalyzer, announcing each with a signal. It runs on timers and
// signals in the GUI thread: nothing runs while a reply is awaited and
// nothing at all on an idle, stopped engine.
class DataUpdater : public QObject
{
    Q_OBJECT
public:
    explicit DataUpdater(QObject* parent = nullptr);
    ~DataUpdater() override;

    void setPowerAnalyzer(PowerAnalyzer* analyzer);
    // Writes through the transport's command device; -1 without a transport.
    qint64 writeScpi(const QByteArray& command);

    uint dataCount() const { return m_count; }
    bool isPaused() const { return m_paused; }

    // Test seams: the poll period is 300 ms and the watchdog 20 s in the
    // program; tests shorten them.
    void setPollInterval(int ms) { m_pollInterval = ms; }
    void setWatchdogInterval(int ms) { m_watchdog.setInterval(ms); }
    int pollInterval() const { return m_pollInterval; }
    int watchdogInterval() const { return m_watchdog.interval(); }

signals:
    void settingsUpdated();
    void configUpdated();
    void dataUpdated(uint count);
    void statusUpdated();
    void timeout();
    void processNextTask();
    void statusOperate();

public slots:
    void start(PADevice* paDevice);
    void stop();
    void pause();
    void resume();
    void requestModeChange(QString mode, qulonglong requestId);
    void cancelModeChange(qulonglong requestId);
    // Queues one configuration query; a query already waiting is not
    // repeated. Nothing on an idle engine.
    void requestConfig();
    // Queues the zero calibration query; its one-line answer is read and
    // dropped. Nothing on an idle engine.
    void requestZeroCalibration();

protected slots:
    void readData();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    enum class Reader
    {
        Header,
        Payload,
        Progress,
        // The text answer of a query that tells nothing: read and dropped.
        TextLine
    };
    // What one reader run achieved: a reply is complete, the next reader can
    // go on at once, or more bytes (or a new start) are needed.
    enum class Step
    {
        Incomplete,
        Continue,
        ReplyDone
    };
    // The fixed queries; a queue entry is one of them.
    enum Command
    {
        None = -1,
        StartSync,
        SyncSettings,
        SyncAll,
        ConvProgress,
        SyncConf,
        ZeroCalibration
    };

    static QByteArray commandText(Command command);

    void requestTask();
    void runScheduler();
    bool isComplete(qint64 written, qint64 size) const;
    bool gather(qint64 size);
    Step readHeader();
    Step readPayload();
    Step readProgress();
    Step readTextLine();
    void dispatch(qint32 type, const char* payload, quint32 length);
    void dataStep(const char* data, quint32 length);
    void configStep(const char* data, quint32 length);
    void statusStep(const char* data, quint32 length);
    void settingsStep(const QByteArray& text);
    void finishModeChange(const QString& mode);
    void recover();
    void startPollTimer();
    void stopPollTimer();

    PADevice* m_device = nullptr;
    QIODevice* m_io = nullptr;
    PowerAnalyzer* m_analyzer = nullptr;
    QList<QMetaObject::Connection> m_linkConnections;
    QList<QMetaObject::Connection> m_analyzerConnections;

    Reader m_reader = Reader::Header;
    uint m_count = 0;
    bool m_paused = false;
    int m_pollTimer = 0;
    int m_pollInterval = 300;
    QByteArray m_receive;
    QByteArray m_inflated;
    qint64 m_gathered = 0;
    PacketHeader m_header;
    QTimer m_watchdog;

    QList<Command> m_queue;
    Command m_current = None;
    // One scheduler run is waiting in the event loop.
    bool m_taskQueued = false;
    // A refused write ends polling until the link is started or resumed again.
    bool m_stalled = false;
    // A payload is being handed on: replies that arrive meanwhile (through a
    // nested event loop) wait until it is done.
    bool m_dispatching = false;

    QString m_pendingMode;
    qulonglong m_pendingId = 0;
    bool m_modeInFlight = false;
    qulonglong m_inFlightId = 0;

    bool m_converting = false;
    QByteArray m_progressLine;
    int m_textLineLength = 0;
};
