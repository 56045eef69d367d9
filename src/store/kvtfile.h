#pragma once

#include <QAtomicInt>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QString>

#include <array>

#include "store/replacingfile.h"

class QLocale;

// One record of a stored-data file as the reader holds it: a slot for each
// of the three elements and the sum (3), whether the file holds it or not.
struct KvtRecord
{
    static constexpr int BasicFloats = 73;
    static constexpr int HarmonicWords = 3387;
    static constexpr int HarmonicRows = 102;
    static constexpr int WaveSamples = 1500;

    std::array<std::array<quint32, BasicFloats>, 4> basic{};
    std::array<std::array<quint32, HarmonicWords>, 4> harmonic{};
    float mathValue = 0;
    float mathStatus = 0;
    quint64 stampMs = 0;
    struct Wave
    {
        std::array<quint32, 16> header{};
        std::array<float, 2 * WaveSamples> voltage{}; // max, min of each column
        std::array<float, 2 * WaveSamples> current{};
    };
    std::array<Wave, 3> wave{};
    std::array<float, 20> delta{};

    float basicFloat(int slot, int index) const;
    float harmonicFloat(int slot, int word) const;
    quint32 harmonicWord(int slot, int word) const;
    // Row count N of a harmonic block; 0 when the block holds no valid rows.
    int harmonicRowCount(int slot) const;
    // Usable wave samples of an element: 0 when the count is not 1 to 1500.
    int waveCount(int element) const;
    quint64 integrationMs(int slot) const;
};

// Reader of the instrument's stored-data files (".kvt") and their converter
// to CSV. A file is outside input: every block is read whole or the file is
// reported damaged, so no stale bytes ever reach a CSV cell.
//
// The conversion may run on a worker thread: the connected instrument and
// the store selection are taken beforehand in the GUI thread (prepare()),
// and progress is a signal, which reaches GUI receivers queued.
class KvtFile : public QObject
{
    Q_OBJECT

public:
    // What the conversion needs of the connected instrument.
    struct Instrument
    {
        bool connected = false;
        bool mirroring = false; // display-mirroring model: wave parts, column layout
        bool threeCard = false;
        QString rawModel;
        QString model;
        int maxVoltage = 1000;
    };

    struct Header
    {
        qint32 recordCount = 0;
        quint32 settingsOffset = 0;
        quint32 record0Offset = 0;
        quint32 recordSize = 0;
        quint32 optionFlags = 0;
    };

    explicit KvtFile(QObject* parent = nullptr);
    ~KvtFile() override;

    // The connected instrument as PowerAnalyzer knows it (GUI thread only).
    static Instrument connectedInstrument();
    // Fixes the instrument the next open and conversion assume (until close).
    void setInstrument(const Instrument& instrument)
    {
        m_instrument = instrument;
        m_instrumentFixed = true;
    }
    const Instrument& instrument() const { return m_instrument; }
    // Takes the connected instrument and the store selection; must run in
    // the GUI thread before a conversion on another thread.
    void prepare();

    bool open(const QString& path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }
    // Why the last open, record or conversion failed (empty when it did not).
    QString errorString() const { return m_error; }
    // What went otherwise than asked with the last conversion that did put
    // its CSV in place (empty when all went as usual).
    QString warningString() const { return m_warning; }

    const KvtRecord* record(int n);
    float itemValue(const KvtRecord* record, int element, int item, int order) const;
    quint64 itemValue64(const KvtRecord* record, int element, int item, int order) const;

    // Writes the CSV under csvPath, replacing what the name reaches now.
    bool toCsv(const QString& csvPath);
    // The same, but replacing only `agreed`, the file the user was asked
    // about and agreed to replace (none: the name must still be free when
    // the CSV is whole). A file other than that one under the name when
    // this starts came while the question was open, and is not replaced.
    bool toCsv(const QString& csvPath, const FileIdentity& agreed);
    // Asks a running conversion to stop after the current batch of records,
    // or its read of the file under the name after the current piece (that
    // file is then not replaced).
    void cancel() { m_cancel.storeRelaxed(1); }
    // Threads of the next conversions (0: one per core, as
    // QThread::idealThreadCount() tells), the calling thread included, which
    // writes while the others format; and records per batch (0: about 2 MB
    // of stored data). With one thread the calling thread does it all.
    void setParallelism(int threads, int recordsPerBatch = 0)
    {
        m_threads = qMax(0, threads);
        m_batchRecords = qMax(0, recordsPerBatch);
    }

    QString formatNumber(double value, int item) const;
    bool isFrequencyInvalid(float frequency) const;
    void loadStoreMasks();

    const Header& header() const { return m_header; }
    const QByteArray& settingsBlock() const { return m_settings; }
    quint32 mathStatus() const { return m_mathStatus; }
    void setMathStatus(quint32 status) { m_mathStatus = status; }
    quint64 basicMask(int element) const { return element >= 0 && element < 4 ? m_basicMask[element] : 0; }
    int waveMask(int element) const { return element >= 0 && element < 3 ? m_waveMask[element] : 0; }
    QString columnFormat(int item) const { return m_columnFormats.value(item); }

    // Settings block fields (offsets into the 396-byte block).
    quint32 settingsWord(int offset) const;
    float settingsFloat(int offset) const;

signals:
    void progressChanged(int progress);

private:
    bool writeCsv(const QString& csvPath, const FileIdentity& agreed);
    // Whether a change found at the commit, made at `changedNs`, was made
    // while the question was open.
    bool changedWhileAsked(qint64 changedNs) const;
    bool fail(const QString& message);
    bool readFully(char* into, qint64 size);
    // Reads record n of the open file through `file` (the reader's own or a
    // worker's handle on the same file); false when it is incomplete.
    bool readRecord(QFile& file, int n, KvtRecord& r) const;
    QString recordDamaged(int n) const;
    bool elementPresent(int element) const;
    bool sigmaStored() const;
    bool harmonicsStored() const;
    void maskInvalid(KvtRecord& r) const;

    // Conversion pieces (kvtcsv.cpp). Everything that formats a record is
    // const and touches only its arguments: workers call it concurrently.
    void appendNumber(QByteArray& out, double value, int item, quint32 mathStatus) const;
    // Writes the number text at `at` (room for 32 bytes); returns its end.
    char* writeNumber(char* at, double value, int item, quint32 mathStatus) const;
    void writeSettingsHeader(QByteArray& out) const;
    bool writeColumnNames(QByteArray& out);
    // `plain`: the locale writes ASCII digits (see plainDigits()).
    void writeBlockRecord(QByteArray& out, const KvtRecord& r, int n, const QLocale& locale, bool plain) const;
    void writeBasicRow(QByteArray& out, const char* label, const KvtRecord& r, int slot,
                       quint32 mathStatus) const;
    void writeHarmonicsData(QByteArray& out, const KvtRecord& r) const;
    void writeElementHarmonics(QByteArray& out, const KvtRecord& r, int element) const;
    void writeSumHarmonics(QByteArray& out, const KvtRecord& r) const;
    void writeColumnHeader(QByteArray& out, const KvtRecord* r, int j) const;
    void writeColumnRecord(QByteArray& out, const KvtRecord& r, int n, const QLocale& locale, bool plain) const;
    void writeColumnRow(QByteArray& out, const KvtRecord& r, int j) const;
    // Reads and formats records [first, first + count) onto `out`; false,
    // with the reason in `why`, when one of them cannot be read.
    bool formatRecords(QFile& in, KvtRecord& r, int first, int count, QByteArray& out, const QLocale& locale,
                       QString* why) const;
    // The records' text, in record order (kvtconvert.cpp).
    bool writeRecords(ReplacingFile& out);
    bool writeRecordsInOrder(ReplacingFile& out, int perBatch);
    bool writeRecordsInParallel(ReplacingFile& out, int perBatch, int workerCount);
    bool recordsWritten(int first, int count);
    bool write(ReplacingFile& out, const QByteArray& text);
    bool cancelled();
    void reportProgress(int n);

    QFile m_file;
    Header m_header;
    QByteArray m_settings;
    KvtRecord m_record;
    int m_cached = -1;
    bool m_readWaves = false;
    qint64 m_recordLayout = 0; // bytes of a record the reader reads
    int m_threads = 0;
    int m_batchRecords = 0;
    quint32 m_mathStatus = 0;
    std::array<quint64, 4> m_basicMask{};
    std::array<int, 3> m_waveMask{};
    QHash<int, QString> m_columnFormats;
    Instrument m_instrument;
    // Set by prepare() or setInstrument()/loadStoreMasks(), cleared by close():
    // otherwise open() and toCsv() read them afresh in the GUI thread.
    bool m_instrumentFixed = false;
    bool m_masksLoaded = false;
    QString m_error;
    QString m_warning;
    QAtomicInt m_cancel;
    // When the question about the CSV's name was asked and answered (wall
    // clock, ns; 0: not asked): a change the commit finds made between the
    // two was made while the question was open.
    qint64 m_askedNs = 0;
    qint64 m_answeredNs = 0;
    QElapsedTimer m_eventsTimer; // since the last round of events in reportProgress()
};
