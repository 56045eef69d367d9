/*
 * Reads binary files of measurement records and hands out single values by element and item
 * number. open() checks the header, keeps the settings block and works out from it which blocks a
 * record contains, so every later offset depends on that block. record() fetches one record
 * through readRecord(), which gathers the blocks, puts the words in host byte order and masks
 * unusable values, and keeps it for repeated requests. itemValue() then maps an item number to a
 * word of that record. The instrument decides whether wave blocks are read, so it has to be set
 * before open(), and close() releases that choice.
 */
#include "store/kvtfile.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/stat.h>
#include <sys/uio.h>

namespace {

constexpr int kHeaderSize = 60;
constexpr int kSettingsSize = 396;
// 73 words make 292 bytes for one slot.
constexpr int kBasicBytes = KvtRecord::BasicFloats * 4;
// 3387 words make 13548 bytes: 21 leading words and 102 rows of 33 words (21 + 3366), the layout
// itemValue() indexes.
constexpr int kHarmonicBytes = KvtRecord::HarmonicWords * 4;

// Settings block fields the reader itself needs.
constexpr int kElementMask = 0x010;
constexpr int kSigmaFlag = 0x014;
constexpr int kCrestFactor = 0x040;
constexpr int kVoltRange = 0x048; // + 16e
constexpr int kCurrRange = 0x04C; // + 16e
constexpr int kHarmonicsStored = 0x180;

// Copies the bits instead of casting the pointer, which the aliasing rules of C++ forbid.
float floatOf(quint32 bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// File words are little-endian, so a host of that order has nothing to do. It goes through quint32
// so that float arrays are swapped as bits and never pass through a float in the wrong order.
template <typename T, size_t N>
void fromLittleEndian(std::array<T, N>& words)
{
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    for (T& w : words) {
        quint32 v;
        std::memcpy(&v, &w, 4);
        v = qFromLittleEndian(v);
        std::memcpy(&w, &v, 4);
    }
#else
    Q_UNUSED(words);
#endif
}

// Without an application object the answer is false, so nothing that needs the GUI thread is
// tried.
bool inGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// An index outside the block gives NaN, so a caller can tell it from a measured zero.
float KvtRecord::basicFloat(int slot, int index) const
{
    if (slot < 0 || slot > 3 || index < 0 || index >= BasicFloats)
        return std::numeric_limits<float>::quiet_NaN();
    return floatOf(basic[slot][index]);
}

quint32 KvtRecord::harmonicWord(int slot, int word) const
{
    if (slot < 0 || slot > 3 || word < 0 || word >= HarmonicWords)
        return 0;
    return harmonic[slot][word];
}

float KvtRecord::harmonicFloat(int slot, int word) const
{
    if (slot < 0 || slot > 3 || word < 0 || word >= HarmonicWords)
        return std::numeric_limits<float>::quiet_NaN();
    return floatOf(harmonic[slot][word]);
}

// harmonicWord() gives 0 for a bad slot, which falls out of the range here and also means no rows.
int KvtRecord::harmonicRowCount(int slot) const
{
    const quint32 n = harmonicWord(slot, 3);
    return n >= 1 && n <= quint32(HarmonicRows) ? int(n) : 0;
}

int KvtRecord::waveCount(int element) const
{
    if (element < 0 || element > 2)
        return 0;
    // Taken as signed, a word such as 0xFFFFFFFF becomes -1 and is refused like any count outside
    // 1 to 1500.
    const qint32 c = qint32(wave[element].header[5]);
    return c >= 1 && c <= WaveSamples ? c : 0;
}

quint64 KvtRecord::integrationMs(int slot) const
{
    if (slot < 0 || slot > 3)
        return 0;
    // Low word first: words 0 and 1 give 4294967296 ms. The cast comes before the shift, as
    // shifting a 32-bit value by 32 is undefined.
    return quint64(basic[slot][54]) | (quint64(basic[slot][55]) << 32);
}

KvtFile::KvtFile(QObject* parent)
    : QObject(parent)
{
    // Column names of the column layout, by store item number.
    static const char* const formats[] = {
        "Urms-%1[V]", "Umn-%1[V]", "Udc-%1[V]", "U+peak-%1[V]", "U-peak-%1[V]", "FreqU-%1[Hz]", "CfU-%1",
        "Irms-%1[A]", "Imn-%1[A]", "Idc-%1[A]", "I+peak-%1[A]", "I-peak-%1[A]", "FreqI-%1[Hz]", "CfI-%1",
        "P-%1[W]", "S-%1[VA]", "Q-%1[var]", "P+peak-%1[W]", "P-peak-%1[W]", "λ-%1", "φ-%1[°]", "Time-%1",
        "WP-%1[Wh]", "WP+-%1[Wh]", "WP--%1[Wh]", "q-%1[Ah]", "q+-%1[Ah]", "q--%1[Ah]", "Math-%1",
        "U(%1)-%2[V]", "I(%1)-%2[A]", "P(%1)-%2[W]", "S(%1)-%2[VA]", "Q(%1)-%2[var]", "λ(%1)-%2",
        "φ(%1)-%2[°]", "φU(%1)-%2[°]", "φI(%1)-%2[°]", "Uhdf(%1)-%2", "Ihdf(%1)-%2", "Phdf(%1)-%2",
        "Uthd-%1[%]", "Ithd-%1[%]", "∆U1", "∆U2", "∆U3", "∆U∑", "∆Urms1", "∆Urms2", "∆Urms3", "∆Urms∑",
        "∆Umn1", "∆Umn2", "∆Umn3", "∆Umn∑", "∆I", "∆P1", "∆P2", "∆P3", "∆P∑", "%1:U%2-%3", "%1:I%2-%3"};
    // The position in the list is the item number, the same one itemValue() takes: 21 is the time,
    // 28 the math value, 43 to 59 the delta values. A name inserted in the middle would shift all
    // those after it.
    for (int i = 0; i < int(sizeof formats / sizeof *formats); ++i)
        m_columnFormats.insert(i, QString::fromUtf8(formats[i]));
}

KvtFile::~KvtFile()
{
    close();
}

KvtFile::Instrument KvtFile::connectedInstrument()
{
    Instrument in;
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    // Without an analyzer the defaults stand: not connected, not mirroring, so open() reads no
    // wave blocks.
    if (!pa)
        return in;
    in.connected = !pa->rawModel().isEmpty();
    in.mirroring = pa->isDisplayMirroring();
    in.threeCard = pa->isThreeCardDevice();
    in.rawModel = pa->rawModel();
    in.model = pa->model();
    in.maxVoltage = pa->maxVoltage();
    return in;
}

void KvtFile::prepare()
{
    // Marks the instrument as fixed, so open() does not ask for it again. A close() clears this,
    // and the next conversion needs a new prepare().
    setInstrument(connectedInstrument());
    loadStoreMasks();
}

void KvtFile::loadStoreMasks()
{
    for (int j = 0; j < 4; ++j)
        m_basicMask[j] = Settings::value(QStringLiteral("Element%1/Store/BaiscMask").arg(j), 0).toULongLong();
    // Three wave masks against four basic ones, as the sum slot has no wave block.
    for (int j = 0; j < 3; ++j)
        m_waveMask[j] = Settings::value(QStringLiteral("Element%1/Store/WaveMask").arg(j), 0).toInt();
    m_masksLoaded = true;
}

// Returns false so that a caller can record the reason and leave in one statement.
bool KvtFile::fail(const QString& message)
{
    m_error = message;
    qDebug().noquote() << message;
    return false;
}

bool KvtFile::readFully(char* into, qint64 size)
{
    // A short read counts as a failure just like an error, for which read() gives -1.
    return m_file.read(into, size) == size;
}

bool KvtFile::open(const QString& path)
{
    // The file already open stays open and readable; only the error text changes.
    if (m_file.isOpen()) {
        qDebug() << "KvtReader::open(): Already load a file:" << m_file.fileName();
        m_error = tr("Another file is being converted.");
        return false;
    }
    m_error.clear();
    // Otherwise record() could answer with a record of the previous file that has the same number.
    m_cached = -1;
    if (!m_instrumentFixed && inGuiThread())
        m_instrument = connectedInstrument();
    m_file.setFileName(path);
    // Only a regular file is read: a FIFO would hold the conversion for
    // good, waiting for a writer, and a device may never end.
    struct stat st;
    // A failed stat() is let through on purpose: the open below then supplies the system's reason,
    // such as a missing file.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        m_error = tr("%1 is not a regular file.").arg(path);
        return false;
    }
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        m_error = tr("%1 cannot be opened: %2").arg(path, m_file.errorString());
        return false;
    }
    // Asked again of the open handle, because the name may have come to mean another file since
    // the first look.
    if (::fstat(m_file.handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = tr("%1 is not a regular file.").arg(path);
        m_file.close();
        return false;
    }
    char raw[kHeaderSize];
    if (!readFully(raw, kHeaderSize)) {
        qDebug() << "KvtReader::open(): File" << path << "damaged!";
        m_error = tr("%1 is damaged.").arg(path);
        m_file.close();
        return false;
    }
    if (std::memcmp(raw, ".kvt", 4) != 0) {
        qDebug() << "KvtReader::open():" << path << "is not KVT file!";
        m_error = tr("%1 is not a KVT file.").arg(path);
        m_file.close();
        return false;
    }
    // Filled in a local first, so the members change only once the settings block has been read as
    // well.
    Header h;
    h.recordCount = qFromLittleEndian<qint32>(raw + 8);
    h.settingsOffset = qFromLittleEndian<quint32>(raw + 12);
    h.record0Offset = qFromLittleEndian<quint32>(raw + 16);
    h.recordSize = qFromLittleEndian<quint32>(raw + 20);
    h.optionFlags = qFromLittleEndian<quint32>(raw + 24);

    // A settings block outside the file would leave the previous file's
    // settings in place and mislabel every value: refuse it.
    QByteArray settings(kSettingsSize, '\0');
    if (!m_file.seek(h.settingsOffset) || !readFully(settings.data(), kSettingsSize)) {
        qDebug() << "KvtReader::open(): File" << path << "damaged!";
        m_error = tr("%1 is damaged: its settings block is missing.").arg(path);
        m_file.close();
        return false;
    }
    // Both have to be in place before the layout is computed, since elementPresent(),
    // sigmaStored() and harmonicsStored() read m_settings.
    m_header = h;
    m_settings = settings;
    // Nothing of an earlier file may show through slots this one leaves unread.
    m_record = KvtRecord();

    // Records that overlap, or more of them than the file holds, can only
    // come from a damaged file; refusing them here also bounds every later
    // loop over the records by the file's real size.
    const qint64 blocks = (elementPresent(0) ? 1 : 0) + (elementPresent(1) ? 1 : 0) + (elementPresent(2) ? 1 : 0);
    const qint64 sums = sigmaStored() ? 1 : 0;
    // The 16 bytes are the math value, its status and the time stamp. Three elements and the sum
    // take 4 * 292 + 16 = 1184 bytes, and with harmonics 1184 + 4 * 13548 = 55376.
    qint64 layout = (blocks + sums) * kBasicBytes + 16;
    if (harmonicsStored())
        layout += (blocks + sums) * kHarmonicBytes;
    // The wave blocks are read only while a display-mirroring instrument is
    // connected, and only from a file whose records have room for them: a
    // file stored without them would otherwise have its next record read as
    // waves.
    m_readWaves = m_instrument.mirroring && h.recordCount > 0 &&
                  qint64(h.recordSize) >= layout + blocks * 24064 + sums * 80;
    // An element's waves take 64 + 12000 + 12000 = 24064 bytes and the delta values 20 * 4 = 80.
    // These sizes must stay equal to those readRecord() asks for.
    m_recordLayout = layout + (m_readWaves ? blocks * 24064 + sums * 80 : 0);
    // In 64 bits, as a 32-bit product of count and size could wrap and pass the check. A negative
    // count is taken as 0 here and reported below.
    const qint64 end = qint64(h.record0Offset) + qint64(qMax(h.recordCount, 0)) * qint64(h.recordSize);
    QString why;
    if (h.recordCount < 0)
        why = tr("%1 is damaged: its record count is negative.").arg(path);
    else if (h.recordCount > 0 && qint64(h.recordSize) < layout)
        why = tr("%1 is damaged: its records are shorter than their content.").arg(path);
    else if (h.recordCount > 0 && end > m_file.size())
        why = tr("%1 is damaged: it holds fewer records than its header says.").arg(path);
    if (!why.isEmpty()) {
        qDebug() << "KvtReader::open(): File" << path << "damaged!";
        m_error = why;
        m_file.close();
        return false;
    }
    return true;
}

void KvtFile::close()
{
    // The instrument and mask flags go even when no file is open, so a close() between prepare()
    // and open() undoes the preparation. Header and settings stay readable.
    m_cached = -1;
    m_instrumentFixed = false;
    m_masksLoaded = false;
    if (m_file.isOpen())
        m_file.close();
}

quint32 KvtFile::settingsWord(int offset) const
{
    // Before the first open() the block is empty, so each field reads as 0 and no element counts
    // as present.
    if (offset < 0 || offset + 4 > m_settings.size())
        return 0;
    return qFromLittleEndian<quint32>(m_settings.constData() + offset);
}

float KvtFile::settingsFloat(int offset) const
{
    return floatOf(settingsWord(offset));
}

bool KvtFile::elementPresent(int element) const
{
    // One bit for each element: a mask of 5 means elements 0 and 2 are stored.
    return element >= 0 && element < 3 && (settingsWord(kElementMask) >> element) & 1;
}

bool KvtFile::sigmaStored() const
{
    return settingsWord(kSigmaFlag) & 1;
}

bool KvtFile::harmonicsStored() const
{
    return settingsWord(kHarmonicsStored) != 0;
}

// The pointer leads to the reader's single record buffer: the next call for another number
// overwrites it, and the caller must not delete it.
const KvtRecord* KvtFile::record(int n)
{
    if (!m_file.isOpen() || n < 0 || n >= m_header.recordCount)
        return nullptr;
    if (n == m_cached)
        return &m_record;
    // Dropped before the read, because a failed one can leave the buffer partly overwritten.
    m_cached = -1;
    if (!readRecord(m_file, n, m_record)) {
        fail(QStringLiteral("KvtReader::record(): File \"%1\" damaged at record %2").arg(m_file.fileName()).arg(n + 1));
        // Replaces the log text that fail() has just stored with the translated one for the user.
        m_error = recordDamaged(n);
        return nullptr;
    }
    m_cached = n;
    return &m_record;
}

QString KvtFile::recordDamaged(int n) const
{
    return tr("%1 is damaged: record %2 is incomplete.").arg(m_file.fileName()).arg(n + 1);
}

namespace {

// The blocks of one record, in file order, each read into its own place.
struct Segments
{
    // Four basic blocks, four harmonic blocks, the tail, three parts for each of three waves, and
    // the delta values: 19 in all. add() does not check this bound, so a new block needs a larger
    // sum.
    static constexpr int Most = 4 + 4 + 1 + 3 * 3 + 1;
    std::array<iovec, Most> parts{};
    int count = 0;
    qint64 bytes = 0;

    void add(void* into, qint64 size)
    {
        parts[size_t(count)] = iovec{into, size_t(size)};
        ++count;
        bytes += size;
    }
};

// Reads the segments from `at` on, in one system call when the system
// gives them whole; false when the file ends before they are filled.
bool readSegments(QFile& file, qint64 at, Segments& s)
{
    const int fd = file.handle();
    if (fd < 0)
        return false;
    iovec* part = s.parts.data();
    int left = s.count;
    while (left > 0) {
        // Reads at a given offset without moving the file position, so it does not disturb the
        // position seek() and read() use.
        const ssize_t n = ::preadv(fd, part, left, off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file, a negative count an error; either way the record is
        // incomplete.
        if (n <= 0)
            return false;
        at += n;
        // Past the parts filled whole; what is left of a part cut short is
        // asked for again.
        size_t got = size_t(n);
        // With parts of 292, 292 and 16 bytes and 400 received, the first part is done, 108 bytes
        // belong to the second, and the next call asks for its remaining 184.
        while (left > 0 && got >= part->iov_len) {
            got -= part->iov_len;
            ++part;
            --left;
        }
        if (left > 0) {
            part->iov_base = static_cast<char*>(part->iov_base) + got;
            part->iov_len -= got;
        }
    }
    return true;
}

} // namespace

bool KvtFile::readRecord(QFile& file, int n, KvtRecord& r) const
{
    // 64-bit arithmetic: a large record number times the record size must
    // not wrap around to some other place in the file.
    const qint64 at = qint64(m_header.record0Offset) + qint64(n) * qint64(m_header.recordSize);
    char tail[16];
    // The order of the add() calls is the order of the blocks in the file: all basic blocks, all
    // harmonic blocks, the tail, then the waves and delta values. Slots the file does not hold
    // take no space and are left untouched in the record.
    Segments s;
    for (int slot = 0; slot < 4; ++slot)
        if (slot < 3 ? elementPresent(slot) : sigmaStored())
            s.add(r.basic[slot].data(), kBasicBytes);
    if (harmonicsStored())
        for (int slot = 0; slot < 4; ++slot)
            if (slot < 3 ? elementPresent(slot) : sigmaStored())
                s.add(r.harmonic[slot].data(), kHarmonicBytes);
    s.add(tail, 16);
    if (m_readWaves) {
        for (int e = 0; e < 3; ++e) {
            if (!elementPresent(e))
                continue;
            KvtRecord::Wave& w = r.wave[e];
            s.add(w.header.data(), 64);
            s.add(w.voltage.data(), 12000);
            s.add(w.current.data(), 12000);
        }
        if (sigmaStored())
            s.add(r.delta.data(), 80);
    }
    // On failure the record may be partly filled and still in file byte order, so the caller must
    // not use it.
    if (!readSegments(file, at, s))
        return false;
    for (int slot = 0; slot < 4; ++slot) {
        if (slot < 3 ? !elementPresent(slot) : !sigmaStored())
            continue;
        fromLittleEndian(r.basic[slot]);
        if (harmonicsStored())
            fromLittleEndian(r.harmonic[slot]);
    }
    // Only after the byte order is settled, since it compares the words as floats.
    maskInvalid(r);
    r.mathValue = floatOf(qFromLittleEndian<quint32>(tail));
    r.mathStatus = floatOf(qFromLittleEndian<quint32>(tail + 4));
    r.stampMs = qFromLittleEndian<quint64>(tail + 8);
    if (m_readWaves) {
        for (int e = 0; e < 3; ++e) {
            if (!elementPresent(e))
                continue;
            fromLittleEndian(r.wave[e].header);
            fromLittleEndian(r.wave[e].voltage);
            fromLittleEndian(r.wave[e].current);
        }
        if (sigmaStored())
            fromLittleEndian(r.delta);
    }
    return true;
}

void KvtFile::maskInvalid(KvtRecord& r) const
{
    // The ranges of the first element present serve for all slots, the sum included. With none
    // present both thresholds are 0.
    float rU = 0, rI = 0;
    for (int e = 0; e < 3; ++e) {
        if (elementPresent(e)) {
            rU = settingsFloat(kVoltRange + 16 * e) / 1000.0f;
            rI = settingsFloat(kCurrRange + 16 * e) / 1000.0f;
            break;
        }
    }
    const double cf = double(qint32(settingsWord(kCrestFactor)));
    // Range words of 1000000 with a crest factor of 3 give 1000 after the division above and a
    // threshold of 1000 * 0.001 * 3 = 3, below which the slot is masked.
    const float tU = float(double(rU) * 0.001 * cf);
    const float tI = float(double(rI) * 0.001 * cf);
    // The NaN the instrument itself writes for a masked value: quiet, sign set.
    const quint32 nan = 0xFFC00000u;
    for (int slot = 0; slot < 4; ++slot) {
        if (slot < 3 ? !elementPresent(slot) : !sigmaStored())
            continue;
        const float lambda = floatOf(r.basic[slot][28]);
        const float urms = floatOf(r.basic[slot][0]);
        const float irms = floatOf(r.basic[slot][12]);
        // NaN needs its own test, as every comparison with it is false. Words 28 and 27 are what
        // itemValue() returns for items 19 and 20, λ and φ, and are masked together.
        if (lambda > 2.0f || lambda < -2.0f || urms < tU || irms < tI || std::isnan(lambda)) {
            r.basic[slot][28] = nan;
            r.basic[slot][27] = nan;
        }
    }
}

float KvtFile::itemValue(const KvtRecord* r, int element, int item, int order) const
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    if (!r)
        return nan;
    // Elements from 3 up mean the sum, negative ones the first element, so the slot is always
    // valid.
    const int slot = element >= 3 ? 3 : qMax(0, element);
    // Word of the basic block for items 0 to 27. The -1 belongs to item 21, a 64-bit time that is
    // answered before the table is used.
    static const int basicIndex[28] = {0,  2,  3,  6,  7,  8,  9,  12, 14, 15, 18, 19, 20, 21,
                                       24, 26, 25, 30, 31, 28, 27, -1, 56, 57, 58, 61, 62, 63};
    if (item >= 0 && item <= 27) {
        if (item == 21)
            return float(r->integrationMs(slot));
        return r->basicFloat(slot, basicIndex[item]);
    }
    if (item == 28)
        return r->mathValue;
    static const int rowWord[12] = {2, 8, 14, 16, 15, 17, 18, 3, 9, 4, 10, 19};
    if (item >= 29 && item <= 40) {
        if (order < 0 || order >= KvtRecord::HarmonicRows)
            return nan;
        // Item 31 at order 2 reads word 21 + 33 * 2 + 14 = 101. The order is checked against the
        // room for rows, not against the row count the block states.
        return r->harmonicFloat(slot, 21 + 33 * order + rowWord[item - 29]);
    }
    if (item == 41)
        return r->harmonicFloat(slot, 5);
    if (item == 42)
        return r->harmonicFloat(slot, 11);
    if (item >= 43 && item <= 59) {
        // The 20 delta values are picked in strides of five: items 43 to 46 take 0, 5, 10 and 15.
        // Element and order play no part here.
        static const int deltaIndex[17] = {0, 5, 10, 15, 1, 6, 11, 16, 2, 7, 12, 17, 3, 4, 9, 14, 19};
        return r->delta[size_t(deltaIndex[item - 43])];
    }
    return nan;
}

quint64 KvtFile::itemValue64(const KvtRecord* r, int element, int item, int order) const
{
    if (!r)
        return 0;
    if (item == 21)
        return r->integrationMs(element >= 3 ? 3 : qMax(0, element));
    const float v = itemValue(r, element, item, order);
    // The fraction is cut off; NaN, infinity and negative values become 0, as converting them to
    // an unsigned integer is undefined.
    return std::isfinite(v) && v >= 0 ? quint64(v) : 0;
}

void KvtFile::reportProgress(int n)
{
    const int count = m_header.recordCount;
    // In 64 bits, since 100 * n passes the int range from record 21474837 on.
    emit progressChanged(count > 0 ? int(qint64(100) * n / count) : 0);
    // A conversion run in the GUI thread keeps the window alive; a few times
    // a second is enough, and a round of events (or even a look at the
    // clock) per record would cost more than the record itself.
    if (n % 16 == 0 && inGuiThread() && (!m_eventsTimer.isValid() || m_eventsTimer.elapsed() >= 40)) {
        // Handlers of other events run inside this call, so the state they can reach may have
        // changed when it returns. The timer starts afterwards, which leaves a full 40 ms for
        // records between two rounds.
        QCoreApplication::processEvents();
        m_eventsTimer.start();
    }
}
