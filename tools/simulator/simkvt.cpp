/*
 * Builds a complete stored-data file in one memory buffer, with measured values computed from
 * record, slot and word position. The constructor sizes the buffer from the shape, then fills the
 * header, the settings block and the records in turn. The offset functions work out positions from
 * that same shape, so the header, the fill and later patches agree on where a field lies. Setters
 * change single fields afterwards, and save writes the buffer as it then stands. The static
 * writers run this path over fixed lists of shapes.
 */
#include "simkvt.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

// Settings block offsets, element e at the stride given.
constexpr int kVersion = 0x004;
constexpr int kElementMask = 0x010;
constexpr int kSigmaFlag = 0x014;
constexpr int kStartTime = 0x018;
constexpr int kUpdateRate = 0x020;
constexpr int kAvgOn = 0x024;
constexpr int kAvgType = 0x028;
constexpr int kAvgCount = 0x02C;
constexpr int kMode = 0x030;
constexpr int kMath = 0x034;
constexpr int kIntegMode = 0x038;
constexpr int kResolution = 0x03C;
constexpr int kCrestFactor = 0x040;
constexpr int kZero = 0x044;
constexpr int kVoltRange = 0x048;  // + 16e, float mV
constexpr int kCurrRange = 0x04C;  // + 16e, float mA
constexpr int kRangeSet = 0x050;   // + 16e
constexpr int kModuleVolt = 0x054; // + 16e
constexpr int kScaling = 0x078;    // + 4e
constexpr int kSync = 0x084;       // + 4e
constexpr int kExtSensor = 0x0A0;  // + 8e
constexpr int kRating = 0x0B8;     // + 8e, float
constexpr int kVoltAuto = 0x0CC;   // + 8e
constexpr int kCurrAuto = 0x0D0;   // + 8e
constexpr int kFreqFilter = 0x0E4; // + 8e
constexpr int kLineFilter = 0x0FC; // + 8e
constexpr int kWiring = 0x12C;     // + 4e
constexpr int kModuleCode = 0x138; // + 4e
constexpr int kVt = 0x144;         // + 4e, float
constexpr int kCt = 0x150;         // + 4e, float
constexpr int kSf = 0x15C;         // + 4e, float
constexpr int kMaxOrder = 0x168;   // + 4e
constexpr int kThd = 0x174;        // + 4e
constexpr int kHarmStored = 0x180;

} // namespace

SimKvt::SimKvt(const SimKvtShape& shape)
    : m_shape(shape)
{
    // The offset just past the last record is the file size: 60 + 396 + 3 * 55376 = 166584 bytes
    // for the default shape. The zero fill is what gaps and unwritten fields keep.
    const qint64 size = recordOffset(shape.records);
    m_bytes = QByteArray(int(size), '\0');
    std::memcpy(m_bytes.data(), ".kvt", 4);
    putU32(8, quint32(shape.records));
    putU32(12, quint32(settingsOffset()));
    putU32(16, quint32(recordOffset(0)));
    putU32(20, quint32(recordSize()));
    putU32(24, (shape.extSensorFlag ? 2u : 0u) | (shape.harmonicsFlag ? 4u : 0u));
    writeSettings();
    for (int n = 0; n < shape.records; ++n)
        writeRecord(n);
}

bool SimKvt::save(const QString& path) const
{
    QFile f(path);
    // A short write counts as failure too, not just a file that cannot be opened.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(m_bytes) == m_bytes.size();
}

QStringList SimKvt::writeSamples(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return {};
    struct Sample
    {
        const char* name;
        quint32 mask;
        bool sigma;
        bool harmonics;
        int records;
    };
    const Sample samples[] = {{"storefile.kvt", 0x7, true, true, 20},
                              {"single_element.kvt", 0x1, false, false, 50},
                              {"three_elements_basic.kvt", 0x7, true, false, 100}};
    QStringList written;
    for (const Sample& s : samples) {
        SimKvtShape shape;
        shape.elementMask = s.mask;
        shape.sigma = s.sigma;
        shape.harmonics = s.harmonics;
        shape.harmonicsFlag = s.harmonics;
        shape.records = s.records;
        const QString path = QDir(folder).filePath(QLatin1String(s.name));
        // One failed save returns an empty list, though files saved before it stay in the folder.
        if (!SimKvt(shape).save(path))
            return {};
        written << path;
    }
    return written;
}

QStringList SimKvt::writeSeeds(const QString& folder)
{
    if (!QDir().mkpath(folder))
        return {};
    struct Seed
    {
        const char* name;
        char pick;
        quint32 mask;
        bool sigma;
        bool harmonics;
        bool waves;
        int records;
    };
    const Seed seeds[] = {{"basic_one_element", 0, 0x1, false, false, false, 2},
                          {"basic_three_sigma", 2, 0x7, true, false, false, 1},
                          {"harmonics_one_element", 0, 0x1, false, true, false, 1},
                          {"waves_mirroring", 1, 0x1, true, false, true, 1}};
    QStringList written;
    for (const Seed& s : seeds) {
        SimKvtShape shape;
        shape.elementMask = s.mask;
        shape.sigma = s.sigma;
        shape.harmonics = s.harmonics;
        shape.waves = s.waves;
        // These counts only change numbers written into the blocks; the blocks keep their full
        // size. The wave seed is therefore still 25200 bytes, plus the leading byte.
        shape.harmonicRows = 6;
        shape.waveCount = 4;
        shape.records = s.records;
        QFile f(QDir(folder).filePath(QLatin1String(s.name)));
        const QByteArray bytes = SimKvt(shape).bytes();
        // The pick byte sits in front of the file image, so the offsets in the image's header
        // count from the byte after it.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(&s.pick, 1) != 1 ||
            f.write(bytes) != bytes.size())
            return {};
        written << f.fileName();
    }
    return written;
}

int SimKvt::presentCount() const
{
    int n = 0;
    for (int e = 0; e < 3; ++e)
        n += (m_shape.elementMask >> e) & 1;
    return n;
}

// Counts the present elements below the slot. With mask 0x5, slot 2 comes second (1) and the sum,
// slot 3, comes third (2). An absent slot gets the position of the next block, so callers must
// pass only slots that are stored.
int SimKvt::slotOrder(int slot) const
{
    int order = 0;
    for (int e = 0; e < slot && e < 3; ++e)
        order += (m_shape.elementMask >> e) & 1;
    return order;
}

// With three elements and the sum there are 4 blocks: 4 * (292 + 13548) + 16 = 55376 bytes without
// waves or gap. The sum has no wave block; it adds the smaller delta block instead.
int SimKvt::recordSize() const
{
    const int blocks = presentCount() + (m_shape.sigma ? 1 : 0);
    int size = blocks * kBasicSize;
    if (m_shape.harmonics)
        size += blocks * kHarmonicSize;
    size += 4 + 4 + 8;
    if (m_shape.waves)
        size += presentCount() * kWaveSize + (m_shape.sigma ? kDeltaSize : 0);
    // The gap belongs to the record, so the record size in the header is the full stride from one
    // record to the next.
    return size + m_shape.gap;
}

qint64 SimKvt::settingsOffset() const
{
    return kHeaderSize + m_shape.gap;
}

qint64 SimKvt::recordOffset(int record) const
{
    return settingsOffset() + kSettingsSize + m_shape.gap + qint64(record) * recordSize();
}

qint64 SimKvt::basicOffset(int record, int slot) const
{
    return recordOffset(record) + qint64(slotOrder(slot)) * kBasicSize;
}

// All basic blocks come before the first harmonic block. With three elements and the sum, slot 1
// starts at 4 * 292 + 13548 = 14716 bytes into the record. Without harmonics this position falls
// in the tail or beyond, so use it only when the shape has them.
qint64 SimKvt::harmonicOffset(int record, int slot) const
{
    const int blocks = presentCount() + (m_shape.sigma ? 1 : 0);
    return recordOffset(record) + qint64(blocks) * kBasicSize + qint64(slotOrder(slot)) * kHarmonicSize;
}

qint64 SimKvt::tailOffset(int record) const
{
    const int blocks = presentCount() + (m_shape.sigma ? 1 : 0);
    return recordOffset(record) + qint64(blocks) * kBasicSize +
           (m_shape.harmonics ? qint64(blocks) * kHarmonicSize : 0);
}

// A write that does not fit entirely inside the buffer is dropped silently. Setters may therefore
// be called after truncate, but a field that was cut off stays missing.
void SimKvt::putU32(qint64 at, quint32 v)
{
    if (at >= 0 && at + 4 <= m_bytes.size())
        qToLittleEndian(v, m_bytes.data() + at);
}

void SimKvt::putF32(qint64 at, float v)
{
    quint32 bits;
    // Copies the bit pattern; passing v straight to putU32 would convert its value to an integer.
    std::memcpy(&bits, &v, 4);
    putU32(at, bits);
}

void SimKvt::putU64(qint64 at, quint64 v)
{
    if (at >= 0 && at + 8 <= m_bytes.size())
        qToLittleEndian(v, m_bytes.data() + at);
}

float SimKvt::basicValue(int record, int slot, int index)
{
    if (index == 28)
        return 0.5f + 0.1f * float(slot); // power factor, valid
    if (index == 27)
        return 30.0f + float(slot); // phase
    // Record 1, slot 2, index 5 gives 30 + 5 + 0.25 = 35.25. The two indexes handled above do not
    // change with the record.
    return float((slot + 1) * 10 + index) + 0.25f * float(record);
}

float SimKvt::harmonicValue(int record, int slot, int row, int word)
{
    // Record 2, slot 1, row 4, word 3 gives 5 + 0.03 + 0.002 + 100 = 105.032, up to float
    // rounding.
    return float(row + 1) + 0.01f * float(word) + 0.001f * float(record) + 100.0f * float(slot);
}

quint64 SimKvt::integrationMs(int record, int slot)
{
    // The base is 1 h 2 min 3 s; each record adds a second and each slot a minute, so record 1,
    // slot 2 gives 3844000 ms.
    return 3723000ULL + quint64(record) * 1000ULL + quint64(slot) * 60000ULL;
}

float SimKvt::mathValue(int record)
{
    return 1.5f + float(record);
}

quint64 SimKvt::stampMs(const SimKvtShape& shape, int record)
{
    return shape.startMs + quint64(record) * shape.updateRateMs;
}

void SimKvt::setBasic(int record, int slot, int index, float value)
{
    putF32(basicOffset(record, slot) + 4 * index, value);
}

void SimKvt::setHarmonicWord(int record, int slot, int word, quint32 value)
{
    putU32(harmonicOffset(record, slot) + 4 * word, value);
}

void SimKvt::setMathStatus(int record, float status)
{
    // The status is stored as a float behind the math value; writeRecord puts 0 there.
    putF32(tailOffset(record) + 4, status);
}

void SimKvt::setSettingsWord(int offset, quint32 value)
{
    // Offsets here count from the settings block, those of setHeaderWord from the start of the
    // file.
    putU32(settingsOffset() + offset, value);
}

void SimKvt::setSettingsFloat(int offset, float value)
{
    putF32(settingsOffset() + offset, value);
}

void SimKvt::setHeaderWord(int offset, quint32 value)
{
    putU32(offset, value);
}

void SimKvt::writeSettings()
{
    const qint64 s = settingsOffset();
    const char version[] = "V1.02.003";
    // sizeof takes the terminating zero along: 10 bytes from 0x004, ending before the element mask
    // at 0x010. This copy has no bounds check and relies on the buffer already holding the
    // settings block.
    std::memcpy(m_bytes.data() + s + kVersion, version, sizeof version);
    putU32(s + kElementMask, m_shape.elementMask);
    putU32(s + kSigmaFlag, m_shape.sigma ? 1 : 0);
    putU64(s + kStartTime, m_shape.startMs);
    putU32(s + kUpdateRate, m_shape.updateRateMs);
    putU32(s + kAvgOn, 1);
    putU32(s + kAvgType, 1);
    putU32(s + kAvgCount, 8);
    putU32(s + kMode, 0);
    putU32(s + kMath, 0);
    putU32(s + kIntegMode, 0);
    putU32(s + kResolution, 5);
    putU32(s + kCrestFactor, quint32(m_shape.crestFactor));
    putU32(s + kZero, 1);
    static const float volt[3] = {150000.0f, 1500.0f, 500.0f};
    static const float curr[3] = {5000.0f, 2500.0f, 500.0f};
    // All three entries are filled whatever the element mask says. Several values differ by
    // element, so a wrong stride or a swapped element shows up in what is read back.
    for (int e = 0; e < 3; ++e) {
        putF32(s + kVoltRange + 16 * e, volt[e]);
        putF32(s + kCurrRange + 16 * e, curr[e]);
        putU32(s + kRangeSet + 16 * e, 1);
        putU32(s + kModuleVolt + 16 * e, 1000);
        putU32(s + kScaling + 4 * e, e == 1 ? 1 : 0);
        putU32(s + kSync + 4 * e, quint32(e));
        putU32(s + kExtSensor + 8 * e, e == 2 ? 1 : 0);
        putF32(s + kRating + 8 * e, 10.0f);
        putU32(s + kVoltAuto + 8 * e, e == 0 ? 1 : 0);
        putU32(s + kCurrAuto + 8 * e, e == 1 ? 1 : 0);
        putU32(s + kFreqFilter + 8 * e, e == 0 ? 1 : 0);
        putU32(s + kLineFilter + 8 * e, e == 1 ? 1 : 0);
        putU32(s + kWiring + 4 * e, 4);
        putU32(s + kModuleCode + 4 * e, quint32(e + 1));
        putF32(s + kVt + 4 * e, 1.0f);
        putF32(s + kCt + 4 * e, 2.5f);
        putF32(s + kSf + 4 * e, 1.0f);
        putU32(s + kMaxOrder + 4 * e, 50);
        putU32(s + kThd + 4 * e, quint32(e % 2));
    }
    putU32(s + kHarmStored, m_shape.harmonics ? 1 : 0);
}

void SimKvt::writeRecord(int n)
{
    QList<int> present;
    for (int e = 0; e < 3; ++e)
        if ((m_shape.elementMask >> e) & 1)
            present << e;
    // The sum goes last, matching slotOrder(3), which counts all present elements.
    if (m_shape.sigma)
        present << 3;
    for (int slot : present) {
        const qint64 b = basicOffset(n, slot);
        for (int i = 0; i < 73; ++i)
            if (i != 54 && i != 55)
                putF32(b + 4 * i, basicValue(n, slot, i));
        putU64(b + 4 * 54, integrationMs(n, slot));
        if (m_shape.harmonics) {
            const qint64 h = harmonicOffset(n, slot);
            // Only this word carries the shape's row count. All 102 rows are filled regardless,
            // and 21 + 33 * 102 = 3387 words end exactly at the block size of 13548 bytes.
            putU32(h + 4 * 3, quint32(m_shape.harmonicRows));
            putF32(h + 4 * 5, 3.25f + float(slot));
            putF32(h + 4 * 11, 7.5f + float(slot));
            for (int row = 0; row < 102; ++row)
                for (int w = 0; w < 33; ++w)
                    putF32(h + 4 * (21 + 33 * row + w), harmonicValue(n, slot, row, w));
        }
    }
    const qint64 t = tailOffset(n);
    putF32(t, mathValue(n));
    putF32(t + 4, 0.0f);
    putU64(t + 8, stampMs(m_shape, n));
    if (!m_shape.waves)
        return;
    // The tail takes 16 bytes: math value, math status and the 64-bit time stamp.
    qint64 w = t + 16;
    for (int e = 0; e < 3; ++e) {
        if (!((m_shape.elementMask >> e) & 1))
            continue;
        putU32(w + 20, quint32(m_shape.waveCount));
        // Each point is a pair of floats, 8 bytes, so 1500 voltage points fill 12000 bytes and the
        // current points follow. Element index 1, point 2 gives the pair 2 and -2, and 0.02 and
        // -0.02 for the current.
        for (int k = 0; k < 1500; ++k) {
            const float u = 0.5f * float(k) + float(e);
            putF32(w + 64 + 8 * k, u);
            putF32(w + 64 + 8 * k + 4, -u);
            putF32(w + 64 + 12000 + 8 * k, u / 100.0f);
            putF32(w + 64 + 12000 + 8 * k + 4, -u / 100.0f);
        }
        // Advances only past stored elements, so w ends where the delta block begins.
        w += kWaveSize;
    }
    if (m_shape.sigma)
        for (int i = 0; i < 20; ++i)
            putF32(w + 4 * i, 0.01f * float(i + 1) + float(n));
}
