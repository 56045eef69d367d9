#pragma once

#include "core/worker.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>
#include <vector>

class StoreModule;
class LogWriter;
class QIODevice;

// The latest values of one element (1 to 3, or the sum) as a store writes
// them, with the marks of the items the user chose to store.
struct StoreElementRecord
{
    struct Slot
    {
        bool stored = false;
        float value = 0;
        quint64 time = 0; // the integration time of slot 21, in ms
    };
    struct Harmonic
    {
        bool stored = false;
        std::array<float, 102> v{};
    };
    // Slots 0 to 28 hold items 0 to 28, slots 29 to 45 the difference
    // items 43 to 59 (the sum only).
    std::array<Slot, 46> items{};
    std::array<Harmonic, 12> harmonics{}; // items 29 to 40
    std::array<Slot, 2> thd{};            // Uthd, Ithd (items 41, 42)
    uint rows = 0;                        // rows of the harmonic table
    int mathStatus = 0;
    int waveCount = 0; // samples of each wave in the latest frame
    std::array<float, 3000> voltage{};  // maximum, minimum of each sample
    std::array<float, 3000> current{};
};

// The storage area's logic: stores measured values either as a CSV log on
// the PC, written from the live data frames, or on the instrument, whose
// storage it commands and follows. It holds the storage settings and the
// item selection of every element.
class Store : public Worker
{
    Q_OBJECT
    Q_PROPERTY(uint mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(uint interval READ interval WRITE setIntervalProperty NOTIFY intervalChanged STORED false)
    Q_PROPERTY(uint maxCount READ maxCount WRITE setMaxCount NOTIFY maxCountChanged)
    Q_PROPERTY(uint stopTime READ stopTime WRITE setStopTime NOTIFY stopTimeChanged)
    Q_PROPERTY(uint element READ element WRITE setElement NOTIFY elementChanged)
    Q_PROPERTY(uint wiringGroup READ wiringGroup WRITE setWiringGroup NOTIFY wiringGroupChanged)
    Q_PROPERTY(uint fileNameCount READ fileNameCount WRITE setFileNameCount NOTIFY fileNameCountChanged)
    Q_PROPERTY(bool harmonicOn READ harmonicOn WRITE setHarmonicOn NOTIFY harmonicOnChanged STORED false)

public:
    // The count a fresh worker starts with, and the count and stop time a
    // factory reset sets (the stop time at the editor's least).
    static constexpr uint DefaultMaxCount = 99999;
    static constexpr uint ResetMaxCount = 20;
    static constexpr uint DefaultStopTime = 1;
    static constexpr quint64 DefaultBasicMask = 0x19D0A1;
    static constexpr quint64 DefaultSumMask = 0x19C081;

    explicit Store(QObject* parent = nullptr);
    ~Store() override;

    uint mode() const { return m_mode; }
    uint interval() const { return m_interval; }
    uint maxCount() const { return m_maxCount; }
    uint stopTime() const { return m_stopTime; }
    uint element() const { return m_element; }
    uint wiringGroup() const { return m_wiringGroup; }
    uint fileNameCount() const { return m_fileNameCount; }
    bool harmonicOn() const { return m_harmonicOn; }

    void setMode(uint mode);
    void setMaxCount(uint count);
    void setStopTime(uint seconds);
    void setInterval(uint seconds, bool writeScpi);
    void setIntervalProperty(uint seconds) { setInterval(seconds, true); }
    void setElement(uint mask);
    void setWiringGroup(uint group);
    void setFileNameCount(uint count);
    void setHarmonicOn(bool on);

    static bool isInstrumentStore();
    uint status() const { return m_status; }
    static QString statusName(uint status);
    uint count() const { return m_count; }
    uint stopCount() const { return m_stopCount; }
    QString logFileName() const { return m_logName; }
    bool isLogOpen() const { return bool(m_log); }
    // Started, and its writer not yet done with naming, creating and heading
    // the file (the storage says "Starting" until it tells).
    bool isLogStarting() const { return m_log && m_status == 0; }
    // Whether the writer wrote every row handed to it (or the log ended).
    bool isLogSettled() const { return !m_log || m_written >= m_count; }
    // Logs whose writer has not ended yet (closed ones end on their own);
    // at the program's end every log closed with no word to the event loop,
    // and a wait for them all, once the windows are gone.
    static int closingLogs();
    static void letGoOfLogs();
    static void waitForLogs();
    static bool waitForLogs(std::chrono::milliseconds within);
    // Rows the logs' writers dropped on a failed write or look, in this process.
    static int logRowsLost();
    // The logs not ended yet, each with the rows it counted that are not in
    // its file yet (what an end still waiting for a disk says).
    struct LogLeft
    {
        QString name; // its file, or its folder while it has none
        int rows = 0;
    };
    static std::vector<LogLeft> logsLeft();

    // Item selection.
    static int itemCount() { return 60; }
    static QString itemNameOf(int index);
    static QString itemToken(const QString& name);
    static QString columnFormat(int index);
    quint64 basicMask(int e) const { return e >= 0 && e < 4 ? m_basicMask[size_t(e)] : 0; }
    int waveMask(int e) const { return e >= 0 && e < 3 ? m_waveMask[size_t(e)] : 0; }
    QStringList storedItemNames(uint e, bool withHarmonics) const;
    QList<int> basicItems(const StoreElementRecord& record, bool isSum) const;
    QList<int> harmonicItems(const StoreElementRecord& record) const;
    int columnCount(const StoreElementRecord& record, bool isSum) const;
    bool noItemSelected() const;
    const StoreElementRecord& record(int e) const { return m_records[size_t(qBound(0, e, 3))]; }

    // The PC log's pieces.
    static QString logFolder();
    static QString logBaseName(const QDateTime& now);
    QString csvFilePath() const;
    static quint64 freeDiskBytes(const QString& folder);
    quint64 neededBytes(uint records) const;
    bool hasFreeSpace(uint records) const;
    QString columnHeader(int item, uint e, uint orders) const;
    QString valueText(const StoreElementRecord& record, int item, uint orders) const;
    static QString numberText(double x);
    static void appendNumberText(QString& out, double x);
    static QString timeText(quint64 ms);
    bool isFrequencyInvalid(float x) const;
    void copyElementValues(uint e);
    void copySumValues();

    // Test seam: the free bytes that the disk query reports (negative: ask
    // the file system).
    static void setFreeBytesOverride(qint64 bytes);

signals:
    void statusChanged(QString status);
    void countChanged(uint count);
    void conversionChanged(bool converting, int progress);
    void storePosChanged(uint pos);
    void settingsReset();
    void UpdateSaveType();
    void modeChanged();
    void harmonicOnChanged();
    void intervalChanged();
    void maxCountChanged();
    void stopTimeChanged();
    void elementChanged();
    void wiringGroupChanged();
    void fileNameCountChanged();

public slots:
    void start();
    void stop();
    void reset();
    void setRunning(bool run);
    void onStoreIntervalTimeOut();
    void setItemStored(QString itemName, bool stored, uint e, bool writeScpi);
    void setItemsStored(QStringList items, bool stored, uint e, bool isAll, bool writeScpi);
    void setItemUIStored(QString itemName, bool stored, uint e, bool writeScpi);

    void onDataUpdated(uint count) override;
    void onConfigUpdated() override;
    void onStatusUpdated() override;
    void onSettingsUpdated() override;
    void resetSettings() override;
    void onDisconected() override;
    void onPASet() override;

private:
    bool isMirroring() const;
    void setStatus(uint status);
    void resetStore();
    void failStart(const QString& text);
    bool setItemFlag(const QString& itemName, bool stored, uint e);
    void loadSelection();
    void saveBasicMask(uint e);
    void beginLog();
    void logOpened(const LogWriter* log, const QString& path);
    void logFailed(const LogWriter* log, const QString& why);
    void announceReset();
    void store(const QDateTime& stamp);
    // A start called off (`calledOff`) leaves no file behind.
    void closeLog(bool calledOff = false);
    void logStopped(const LogWriter* log);
    QDateTime rowTime(const QDateTime& nominal, qint64 slackMs) const;
    void writeSettingsHeader(QByteArray& out) const;
    QString columnLine() const;
    void basicCells(QString& row, uint e) const;
    void harmonicCells(QString& row, const StoreElementRecord& r, int item, uint orders) const;

    uint m_mode = 0;
    uint m_interval = 1;
    uint m_maxCount = DefaultMaxCount;
    uint m_stopTime = DefaultStopTime;
    uint m_element = 0;
    uint m_wiringGroup = 0;
    uint m_fileNameCount = 1;
    bool m_harmonicOn = true;

    uint m_status = 0;
    uint m_count = 0;
    uint m_stopCount = 0;
    uint m_updatePeriod = 0;
    bool m_needDoReset = false;
    bool m_instrumentResetPending = false;
    bool m_converting = false;
    bool m_hasEx = true;
    QTimer m_timer;
    bool m_holdOn = false;
    bool m_waitForStore = false;
    quint64 m_updateCount = 0;
    QDateTime m_startTime;
    bool m_firstTimeout = false;
    int m_columns = 0; // cells of a row, fixed by the column line
    // The log's file, written on a thread of its own, and its name (also
    // after its close).
    std::shared_ptr<LogWriter> m_log;
    QString m_logName;
    uint m_written = 0; // rows the writer wrote of the log
    QString m_rowText;   // buffers of the row being written, kept
    QString m_cellsText;
    QByteArray m_rowBytes;
    std::array<StoreElementRecord, 4> m_records;
    std::array<quint64, 4> m_basicMask{};
    std::array<int, 3> m_waveMask{{3, 3, 3}};
    bool m_connected = false;
};
