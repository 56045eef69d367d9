#pragma once

// Writes the instrument's stored-data files (".kvt") byte by byte from their
// documented layout: a 60-byte header, a 396-byte settings block and one
// record per stored update. Tests use it to make files of every shape, the
// simulator's command line to put sample files where a person can try the
// conversion. It shares nothing with the program's reader.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct SimKvtShape
{
    quint32 elementMask = 0x7; // bit e: element e + 1 stored
    bool sigma = true;         // the sum (wiring group) values stored
    bool harmonics = true;     // every record carries harmonic blocks
    int harmonicRows = 12;     // row count N written into every harmonic block
    bool waves = false;        // records carry wave blocks and the delta block
    int waveCount = 8;         // sample count written into each wave header
    int records = 3;
    bool extSensorFlag = false; // header option bit 1
    bool harmonicsFlag = true;  // header option bit 2
    quint32 updateRateMs = 500;
    quint64 startMs = 1767225600000ULL; // 2026-01-01 00:00:00 UTC
    qint32 crestFactor = 3;
    // Gap of unused bytes between the blocks, to show that the reader
    // follows the header's offsets instead of assuming the blocks touch.
    int gap = 0;
};

class SimKvt
{
public:
    explicit SimKvt(const SimKvtShape& shape);

    const SimKvtShape& shape() const { return m_shape; }
    QByteArray bytes() const { return m_bytes; }
    bool save(const QString& path) const;
    // A few sample files of the usual shapes in `folder` (made if missing);
    // the files written, or none when the folder cannot be written.
    static QStringList writeSamples(const QString& folder);
    // Seed inputs of the stored-file fuzz target: small files, each behind
    // the one byte that picks the instrument (bit 0 display-mirroring).
    static QStringList writeSeeds(const QString& folder);

    // Sizes of the blocks of one record.
    static constexpr int kHeaderSize = 60;
    static constexpr int kSettingsSize = 396;
    static constexpr int kBasicSize = 292;
    static constexpr int kHarmonicSize = 13548;
    static constexpr int kWaveSize = 24064;
    static constexpr int kDeltaSize = 80;
    int recordSize() const;
    qint64 settingsOffset() const;
    qint64 recordOffset(int record) const;

    // The value the generator writes at a place, so tests know what to
    // expect without reading the file back through the program.
    // slot: 0..2 element 1..3, 3 the sum.
    static float basicValue(int record, int slot, int index);
    static float harmonicValue(int record, int slot, int row, int word);
    static quint64 integrationMs(int record, int slot);
    static float mathValue(int record);
    static quint64 stampMs(const SimKvtShape& shape, int record);

    // Overwrites single fields after construction.
    void setBasic(int record, int slot, int index, float value);
    void setHarmonicWord(int record, int slot, int word, quint32 value);
    void setMathStatus(int record, float status);
    void setSettingsWord(int offset, quint32 value);
    void setSettingsFloat(int offset, float value);
    void setHeaderWord(int offset, quint32 value);
    void truncate(qint64 size) { m_bytes.truncate(int(size)); }

private:
    qint64 basicOffset(int record, int slot) const;
    qint64 harmonicOffset(int record, int slot) const;
    qint64 tailOffset(int record) const;
    int presentCount() const;
    int slotOrder(int slot) const; // position of a slot among the written blocks
    void putU32(qint64 at, quint32 v);
    void putF32(qint64 at, float v);
    void putU64(qint64 at, quint64 v);
    void writeSettings();
    void writeRecord(int record);

    SimKvtShape m_shape;
    QByteArray m_bytes;
};
