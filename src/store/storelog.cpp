// The CSV log that the storage worker writes on the PC: the values it keeps
// of every element, the file's name and place, the free-space estimate and
// the file's text.

#include "store/store.h"
#include "store/storelog.h"

#include "controls/custominformationbox.h"
#include "core/dataframe.h"
#include "core/pabasicitem.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "core/threadhandover.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTextStream>
#include <qplatformdefs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>
#include <cmath>
#include <cstring>

#include <climits>
#include <thread>

#include <fcntl.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set by a test, read by the log's writers.
std::atomic<qint64> g_freeBytesOverride{-1};

// The float 9.91e37 that marks an invalid difference value.
float invalidValue()
{
    const quint32 bits = 0x7E951BEEu;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

float wordOf(const char* record, int k)
{
    float f;
    std::memcpy(&f, record + 4 * k, 4);
    return f;
}

quint32 uwordOf(const char* record, int k)
{
    quint32 v;
    std::memcpy(&v, record + 4 * k, 4);
    return v;
}

// Row words of the harmonic entries, in the order of items 29 to 40.
constexpr int kRowWord[12] = {0, 6, 12, 14, 13, 15, 16, 1, 7, 2, 8, 17};

QString defaultLogFolder()
{
    return QDir::homePath() + QStringLiteral("/Documents/PA/FileSave");
}

// Which file an open handle or a name reaches: two names of one file give
// the same text, a file put in another's place a different one. Empty where
// the system does not tell.
QByteArray identityOf(const QT_STATBUF& st)
{
    return QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

// Whether the open file `fd` lies on a mount taken out of the system's tree
// of folders (unmounted lazily, the share perhaps mounted anew in its
// place): its handles still reach that disk, and no name does.
bool detached(int fd)
{
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(fd));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    QByteArray mount;
    for (const QByteArray& line : info.readAll().split('\n'))
        if (line.startsWith("mnt_id:"))
            mount = line.mid(7).trimmed();
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (mount.isEmpty() || !mounts.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = mounts.readAll();
    return !all.startsWith(mount + ' ') && !all.contains('\n' + mount + ' ');
}

QByteArray fileIdentity(int handle)
{
#ifdef Q_OS_UNIX
    QT_STATBUF st;
    if (handle >= 0 && QT_FSTAT(handle, &st) == 0)
        return identityOf(st);
#else
    Q_UNUSED(handle)
#endif
    return QByteArray();
}

} // namespace

void Store::setFreeBytesOverride(qint64 bytes)
{
    g_freeBytesOverride = bytes;
}

namespace {

// Items 0 to 28, Uthd, Ithd and the harmonic rows of one measurement record
// (an element's or the sum's); `entries` harmonic entries are taken.
void fillFromRecord(StoreElementRecord& r, const char* rec, const PowerAnalyzer& pa, float math, int entries)
{
    const uint a = qMin<uint>(pa.powerCalcMode(), 2);
    auto set = [&](int slot, float v) { r.items[size_t(slot)].value = v; };
    set(0, pa.modeValue(wordOf(rec, 0), wordOf(rec, 4)));
    static const int plainWords[][2] = {{1, 2},  {2, 3},  {3, 6},   {4, 7},   {5, 8},   {6, 9},
                                        {8, 14}, {9, 15}, {10, 18}, {11, 19}, {12, 20}, {13, 21}};
    for (const auto& sw : plainWords)
        set(sw[0], wordOf(rec, sw[1]));
    set(7, pa.modeValue(wordOf(rec, 12), wordOf(rec, 16)));
    // Slots 14 to 20 from the power group the calculation mode picks.
    static const int powerWords[][2] = {{14, 0}, {15, 2}, {16, 1}, {17, 6}, {18, 7}, {19, 4}, {20, 3}};
    for (const auto& sw : powerWords)
        set(sw[0], wordOf(rec, int(24 + 10 * a) + sw[1]));
    r.items[21].time = quint64(uwordOf(rec, 54)) | (quint64(uwordOf(rec, 55)) << 32);
    for (int k = 0; k < 3; ++k) {
        set(22 + k, wordOf(rec, 56 + k));
        set(25 + k, wordOf(rec, 61 + k));
    }
    set(28, math);
    r.rows = qMin<quint32>(uwordOf(rec, 71), 102);
    r.thd[0].value = wordOf(rec, 73);
    r.thd[1].value = wordOf(rec, 79);
    for (uint i = 0; i < r.rows; ++i)
        for (int h = 0; h < entries; ++h)
            r.harmonics[size_t(h)].v[i] = wordOf(rec, int(92 + 33 * i) + kRowWord[h]);
}

} // namespace

void Store::copyElementValues(uint e)
{
    if (!m_analyzer || e > 2)
        return;
    const DataFrame& frame = m_analyzer->frame();
    const ElementBlock& block = frame.elements[e];
    StoreElementRecord& r = m_records[e];
    fillFromRecord(r, reinterpret_cast<const char*>(&block.record), *m_analyzer, frame.trailer.mathValue, 12);
    r.mathStatus = frame.trailer.mathStatus;
    const qint32 n = qint32(block.waveHeader.screenPoints);
    r.waveCount = n > 0 && n <= ElementBlock::WavePoints ? n : 0;
    std::memcpy(r.voltage.data(), block.voltageWave, size_t(r.waveCount) * 8);
    std::memcpy(r.current.data(), block.currentWave, size_t(r.waveCount) * 8);
}

void Store::copySumValues()
{
    if (!m_analyzer)
        return;
    const DataFrame& frame = m_analyzer->frame();
    const char* rec = reinterpret_cast<const char*>(&frame.sigma);
    StoreElementRecord& r = m_records[3];
    fillFromRecord(r, rec, *m_analyzer, frame.trailer.mathValue, 6);
    r.mathStatus = 2;

    // Difference items, slots 29 (item 43) to 45 (item 59), by the wiring.
    float d[9];
    for (int k = 0; k < 9; ++k)
        d[k] = wordOf(rec, 3458 + k);
    const float bad = invalidValue();
    auto delta = [&](int item, float v) { r.items[size_t(item - 43 + 29)].value = v; };
    const qint32 wiring = m_analyzer->config().elements[0].wiring;
    if (wiring == 1 || wiring == 2) {
        const float u[4] = {d[0], bad, bad, bad};
        for (int k = 0; k < 4; ++k) {
            delta(43 + k, u[k]);
            delta(47 + k, u[k]);
            delta(56 + k, bad);
        }
        delta(55, d[1]);
    } else if (wiring == 3 || wiring == 4) {
        const float u[4] = {d[0], d[1], d[2], d[8]};
        const float pw[4] = {d[4], d[5], d[6], d[7]};
        for (int k = 0; k < 4; ++k) {
            delta(43 + k, u[k]);
            delta(47 + k, u[k]);
            delta(56 + k, wiring == 3 ? pw[k] : bad);
        }
        delta(55, d[3]);
    }
    // ∆Umn from ∆U scaled by Umn / Urms of each element (the sum last).
    const char* recs[4] = {reinterpret_cast<const char*>(&frame.elements[0].record),
                           reinterpret_cast<const char*>(&frame.elements[1].record),
                           reinterpret_cast<const char*>(&frame.elements[2].record), rec};
    const bool scaleU = m_analyzer->deltaMeasureMode() == 1;
    for (int k = 0; k < 4; ++k) {
        float& umn = r.items[size_t(51 + k - 43 + 29)].value;
        float& du = r.items[size_t(43 + k - 43 + 29)].value;
        umn = 0;
        const float urms = wordOf(recs[k], 0);
        if (du != bad && std::fabs(urms) > 1e-5f) {
            umn = wordOf(recs[k], 2) * du / urms;
            if (scaleU)
                du = wordOf(recs[k], 2) * du / urms;
        }
    }
}

// --- File ------------------------------------------------------------------------

QString Store::logFolder()
{
    return Settings::value(QStringLiteral("system/filePath"), defaultLogFolder()).toString();
}

QString Store::logBaseName(const QDateTime& now)
{
    if (Settings::value(QStringLiteral("system/isFileAutoName"), true).toBool())
        return now.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
    QString base = Settings::value(QStringLiteral("system/fileName"), QStringLiteral("File")).toString();
    // The name is one file name inside the chosen folder, never a path.
    base = QFileInfo(base).fileName();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        base = QStringLiteral("File");
    return base;
}

QString Store::csvFilePath() const
{
    const QString folder = logFolder();
    QDir().mkpath(folder);
    return LogWriter::freeName(folder, logBaseName(QDateTime::currentDateTime()));
}

QString LogWriter::freeName(const QString& folder, const QString& base)
{
    // An existing file is never reused: the first free name with a counter.
    QDir dir(folder);
    for (int i = 0; i < 1000000; ++i) {
        const QString name = i == 0 ? base + QStringLiteral(".csv") : base + QString::number(i) + QStringLiteral(".csv");
        if (!dir.exists(name))
            return dir.filePath(name);
    }
    return QString();
}

quint64 Store::freeDiskBytes(const QString& folder)
{
    const qint64 override = g_freeBytesOverride.load();
    if (override >= 0)
        return quint64(override);
    QStorageInfo info(folder);
    if (!info.isValid() || !info.isReady()) {
        qWarning() << "ERROR: Call to GetDiskFreeSpaceEx() failed.";
        return 0;
    }
    return quint64(qMax<qint64>(0, info.bytesAvailable()));
}

quint64 Store::neededBytes(uint records) const
{
    quint64 columns = 0;
    for (uint e = 0; e < 3; ++e)
        if ((m_element >> e) & 1)
            columns += quint64(columnCount(m_records[e], false));
    if (m_wiringGroup != 0)
        columns += quint64(columnCount(m_records[3], true));
    return quint64(records) * (columns * 30) + 532;
}

bool Store::hasFreeSpace(uint records) const
{
    const QString folder = logFolder();
    QDir().mkpath(folder);
    return freeDiskBytes(folder) > neededBytes(records);
}

namespace {

// The log's last bytes kept in memory, to tell the log's own bytes from
// another program's once the file's size or times moved: the last rows, or
// the last row where one is longer.
constexpr int kTailBytes = 64 * 1024;

// At every row the last row written, and at least this much of the log's
// end, is read back and compared: where times are coarse (exFAT, shares)
// another program's bytes move neither the size nor a time.
constexpr int kRowCheckBytes = 4096;

// The rows go to a kept file in pieces of this size.
constexpr qint64 kCopyChunk = 1 << 20;

qint64 nanoseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Writes `bytes` from `done` on to their end; false, with errno set, when a
// write fails.
bool writeAll(int fd, const char* bytes, qint64 size, qint64& done)
{
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size_t(size - done));
        if (n > 0)
            done += n;
        else if (n == 0)
            errno = ENOSPC; // nothing more fits
        if (n == 0 || (n < 0 && errno != EINTR))
            return false;
    }
    return true;
}

bool writeAll(int fd, const QByteArray& bytes, qint64& done)
{
    return writeAll(fd, bytes.constData(), bytes.size(), done);
}

// Reads up to `size` bytes at `at` into `out`, up to the file's end; how
// many were read, or -1 when a read fails.
qint64 readUpTo(int fd, qint64 at, qint64 size, char* out)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size_t(size - done), off_t(at + done));
        if (n > 0)
            done += n;
        else if (n == 0)
            break;
        else if (errno != EINTR)
            return -1;
    }
    return done;
}

// Reads `size` bytes at `at` into `out`; false when fewer are there.
bool readAll(int fd, qint64 at, qint64 size, char* out)
{
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::pread(fd, out + done, size_t(size - done), off_t(at + done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

QByteArray procPath(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

// A handle of its own, for reading, on the file `fd` reaches (also once it
// has lost its name): some FUSE file systems give back zeros for bytes read
// through the handle that wrote them before its close, and a write after
// such a read may land as zeros too.
int readingHandle(int fd)
{
    const int own = ::open(procPath(fd).constData(), O_RDONLY | O_CLOEXEC);
    return own >= 0 ? own : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

// File systems whose handles may read from a cache that another machine's
// writes do not reach: FUSE (sshfs and other shares), NFS, SMB.
bool isShared(decltype(statfs::f_type) type)
{
    switch (quint64(type)) {
    case 0x65735546: // FUSE
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
        return true;
    default:
        return false;
    }
}

QString keptName(const QFileInfo& log, int i)
{
    return log.absolutePath() + QLatin1Char('/') + log.completeBaseName() + QLatin1Char('-') + QString::number(i) +
           QStringLiteral(".csv");
}

// Copies the `size` bytes of `from` to a new file under the first free
// name `<log>-<i>.csv` and checks that they end with `tail`; the name, or
// empty when they could not be kept. Closes `from`.
QString copyRows(int from, qint64 size, const QByteArray& tail, const QFileInfo& log)
{
    QFile kept;
    for (int i = 1; i < 1000000 && !kept.isOpen(); ++i) {
        const QString name = keptName(log, i);
        if (QFileInfo::exists(name))
            continue;
        kept.setFileName(name);
        // Another program may take the name first: the next one is tried.
        if (!kept.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !QFileInfo::exists(name))
            break;
    }
    bool whole = kept.isOpen();
    QByteArray chunk;
    for (qint64 at = 0; whole && at < size;) {
        chunk.resize(int(qMin<qint64>(size - at, kCopyChunk)));
        qint64 done = 0;
        whole = readAll(from, at, chunk.size(), chunk.data()) && writeAll(kept.handle(), chunk, done);
        at += chunk.size();
    }
    // What was read back is the log's own text: its end is known.
    if (whole && !tail.isEmpty()) {
        chunk.resize(tail.size());
        whole = readAll(from, size - tail.size(), tail.size(), chunk.data()) && chunk == tail;
    }
    ::close(from);
    if (!kept.isOpen())
        return QString();
    kept.close();
    if (!whole || kept.error() != QFileDevice::NoError) {
        kept.remove();
        return QString();
    }
    return QDir::toNativeSeparators(kept.fileName());
}

} // namespace

namespace {

std::mutex g_runningMutex;
std::condition_variable g_runningEnded;
int g_running = 0;
// Rows a writer dropped on a failed write or look, over the process's life.
std::atomic<int> g_rowsLost{0};
std::vector<std::weak_ptr<LogWriter>> g_writers; // those whose thread runs

// At the program's end the writers may outlive the event loop and the
// application object: from then on nothing of theirs is posted to it.
std::mutex g_postMutex;
bool g_lettingGo = false;

// (The hand-over to the window's thread is ThreadHandOver's: a
// ThreadSanitizer build sees the order Qt's queue gives it.)
void toGuiThread(std::function<void()> call)
{
    std::lock_guard<std::mutex> lock(g_postMutex);
    if (!g_lettingGo && QCoreApplication::instance())
        ThreadHandOver::post(QCoreApplication::instance(), std::move(call));
}

void say(const QString& title, const QString& text)
{
    toGuiThread([title, text] { CustomInformationBox::information(title, text); });
}

} // namespace

LogWriter::LogWriter(Plan plan)
    : m_plan(std::move(plan))
{
}

bool LogWriter::begin(QString* why)
{
    // A start called off before the file is made makes none.
    auto calledOff = [this] {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_closing;
    };
    if (calledOff())
        return false;
    // A folder that cannot be made has no free space to ask about: say so,
    // rather than that the disk is full.
    const QString folder = m_plan.folder;
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        *why = tr("The log folder %1 cannot be created.").arg(QDir::toNativeSeparators(folder));
        return false;
    }
    if (Store::freeDiskBytes(folder) <= m_plan.neededBytes) {
        *why = tr("Storage space is full. Please resetting!");
        return false;
    }
    // NewOnly: a log never empties a file that is already there. Unbuffered:
    // the rows go to the file through its handle, nothing waits in a buffer.
    // Append: a row goes to the file's end whatever another program did to
    // the file, never over bytes that are not ours. Readable too, so that
    // the rows written can be saved elsewhere should another program put its
    // own file in the log's place. A name another program (or a log called
    // off a moment ago) took between the look and the creation passes to
    // the next.
    QString path;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = freeName(folder, m_plan.base);
        if (calledOff())
            return false;
        m_file.setFileName(path);
        if (!path.isEmpty() &&
            m_file.open(QIODevice::ReadWrite | QIODevice::NewOnly | QIODevice::Unbuffered | QIODevice::Append))
            break;
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            *why = tr("The log file %1 cannot be created: %2").arg(QDir::toNativeSeparators(path), m_file.errorString());
            return false;
        }
    }
    if (!m_file.isOpen()) {
        *why = tr("The log file %1 cannot be created: %2").arg(QDir::toNativeSeparators(path), m_file.errorString());
        return false;
    }
    m_fileId = fileIdentity(m_file.handle());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = path;
    }
#ifdef O_TMPFILE
    // The same text also goes to a file without a name beside the log, which
    // vanishes with the log's close: should another program empty or write
    // over the log, the rows are still there to be kept. Many folders have
    // no such files (FUSE, exFAT, network shares): the log goes on without
    // the copy, and keeps from its own file what it can.
    m_copy = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                    0666);
#endif
    // The file, once made, gets its whole head even when the start is
    // called off meanwhile: no log is left without it.
    if (writeChecked(m_plan.head)) {
        struct stat st;
        if (::fstat(m_file.handle(), &st) == 0) {
            m_modifiedNs = nanoseconds(st.st_mtim);
            m_changedNs = nanoseconds(st.st_ctim);
        }
        m_plan.head = QByteArray();
        return true;
    }
    // A log without its whole head is no log: it goes again.
    *why = tr("The log file %1 cannot be created: %2").arg(QDir::toNativeSeparators(path), qt_error_string(m_writeError));
    closeFiles();
    QFile::remove(path);
    return false;
}

LogWriter::~LogWriter()
{
    closeFiles();
}

void LogWriter::closeFiles()
{
    m_file.close();
    if (m_copy >= 0)
        ::close(m_copy);
    m_copy = -1;
}

void LogWriter::run(Owner owner)
{
    m_owner = std::move(owner);
    m_attached = true;
    {
        // A log begun after an end that let go (a test's next case) is heard.
        std::lock_guard<std::mutex> lock(g_postMutex);
        g_lettingGo = false;
    }
    {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        ++g_running;
        g_writers.push_back(shared_from_this());
    }
    // The thread holds the writer until it ends: nobody waits for it but
    // the program's end.
    std::thread([self = shared_from_this()] {
        self->loop();
        std::lock_guard<std::mutex> lock(g_runningMutex);
        --g_running;
        g_writers.erase(std::remove_if(g_writers.begin(), g_writers.end(),
                                       [&](const std::weak_ptr<LogWriter>& w) {
                                           const auto held = w.lock();
                                           return !held || held == self;
                                       }),
                        g_writers.end());
        g_runningEnded.notify_all();
    }).detach();
}

bool LogWriter::push(const QByteArray& row)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_closing)
        return true; // the log already stopped: its owner hears so
    if (int(m_rows.size()) >= kMostWaitingRows || m_waitingBytes + row.size() > kMostWaitingBytes)
        return false;
    m_rows.push_back(row);
    m_waitingBytes += row.size();
    m_wake.notify_one();
    return true;
}

void LogWriter::close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closing = true;
    m_wake.notify_one();
}

void LogWriter::callOff()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closing = true;
    m_calledOff = true;
    m_wake.notify_one();
}

void LogWriter::removeOwnFile()
{
    // Only the file this writer made goes: the name must still lead to the
    // file its handle holds. Another program's file put in its place stays.
    const QString path = m_file.fileName();
    const QByteArray own = fileIdentity(m_file.handle());
    QT_STATBUF named;
    const bool ours = !own.isEmpty() && QT_STAT(QFile::encodeName(path).constData(), &named) == 0 &&
                      identityOf(named) == own;
    if (ours)
        ::unlink(QFile::encodeName(path).constData());
    closeFiles();
}

void LogWriter::detach()
{
    m_attached = false;
    m_owner = Owner();
}

int LogWriter::running()
{
    std::lock_guard<std::mutex> lock(g_runningMutex);
    return g_running;
}

void LogWriter::letGoOfAll()
{
    // A log still open at the program's end is closed now: its rows are
    // written all the same.
    std::vector<std::shared_ptr<LogWriter>> open;
    {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        for (const auto& w : g_writers)
            if (auto held = w.lock())
                open.push_back(std::move(held));
    }
    for (const auto& log : open)
        log->close();
    open.clear();
    std::lock_guard<std::mutex> lock(g_postMutex);
    g_lettingGo = true;
}

void LogWriter::waitForAll()
{
    std::unique_lock<std::mutex> lock(g_runningMutex);
    g_runningEnded.wait(lock, [] { return g_running == 0; });
}

bool LogWriter::waitForAll(std::chrono::milliseconds within)
{
    std::unique_lock<std::mutex> lock(g_runningMutex);
    return g_runningEnded.wait_for(lock, within, [] { return g_running == 0; });
}

int LogWriter::rowsLost()
{
    return g_rowsLost.load();
}

std::vector<LogWriter::Left> LogWriter::left()
{
    std::vector<std::shared_ptr<LogWriter>> running;
    {
        std::lock_guard<std::mutex> lock(g_runningMutex);
        for (const auto& w : g_writers)
            if (auto held = w.lock())
                running.push_back(std::move(held));
    }
    std::vector<Left> left;
    for (const auto& log : running) {
        std::lock_guard<std::mutex> lock(log->m_mutex);
        left.push_back({log->m_name.isEmpty() ? log->m_plan.folder : log->m_name,
                        int(log->m_rows.size()) + log->m_writing});
    }
    return left;
}

void LogWriter::post(std::function<void(Owner&)> call)
{
    // The owner's side is read on its thread only: whether it still
    // listens is known there.
    toGuiThread([self = shared_from_this(), call = std::move(call)] {
        if (self->m_attached)
            call(self->m_owner);
    });
}

void LogWriter::loop()
{
    {
        QString why;
        if (!begin(&why)) {
            // A start called off hears nothing: its owner is gone or moved on.
            if (!why.isEmpty())
                post([why](Owner& owner) { owner.failed(why); });
            return;
        }
        post([path = m_file.fileName()](Owner& owner) { owner.opened(path); });
    }
    QByteArray batch;
    for (;;) {
        int rows = 0;
        bool closing = false;
        batch.resize(0);
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_rows.empty() || m_closing; });
            // The rows that waited go at once: one look at the file and one
            // write for them all, however slow the share.
            while (!m_rows.empty() && (rows == 0 || batch.size() + m_rows.front().size() <= kCopyChunk)) {
                batch += m_rows.front();
                m_waitingBytes -= m_rows.front().size();
                m_rows.pop_front();
                ++rows;
            }
            m_writing = rows;
            closing = m_closing && m_rows.empty();
        }
        if (rows > 0) {
            Trouble trouble = logTrouble(false);
            if (!trouble.text.isEmpty()) {
                {
                    // Rows handed over after this one are not written.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_closing = true;
                    g_rowsLost += rows + int(m_rows.size());
                    m_rows.clear();
                    m_writing = 0;
                }
                closeFiles();
                post([](Owner& owner) { owner.stopped(); });
                tell(std::move(trouble));
                return;
            }
            if (!writeChecked(batch)) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_closing = true;
                    g_rowsLost += rows + int(m_rows.size());
                    m_rows.clear();
                    m_writing = 0;
                }
                const QString text = writeFailed();
                closeFiles();
                post([](Owner& owner) { owner.stopped(); });
                say(tr("Store Failed"), text);
                return;
            }
            m_rowWritten = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_writing = 0;
            }
            post([rows](Owner& owner) { owner.written(rows); });
            continue;
        }
        if (closing) {
            bool calledOff = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                calledOff = m_calledOff;
            }
            // A start called off leaves nothing behind: a head without a
            // row is no log, and the next start's rows go to a file of
            // their own.
            if (calledOff && !m_rowWritten) {
                removeOwnFile();
                return;
            }
            // What another program did to the log since its last row is
            // found at its close as well, and its rows are kept then too.
            Trouble trouble = logTrouble(true);
            closeFiles();
            if (!trouble.text.isEmpty())
                tell(std::move(trouble));
            return;
        }
    }
}

int LogWriter::reader(int fd)
{
    // A handle of this look's own, closed before the next write: fusefat
    // writes the log's next bytes at a wrong place while another handle on
    // the file stays open (or after a read through the log's own handle).
    // A share's or FUSE's handle reads past its cache, what the file holds
    // now, where it is opened for direct reads; where those are refused, a
    // plain handle asks the server afresh at its open.
    if (m_looks == Looks::Unknown) {
        struct statfs fs;
        m_looks = ::fstatfs(fd, &fs) == 0 && isShared(fs.f_type) ? Looks::Direct : Looks::Plain;
    }
    if (m_looks == Looks::Direct) {
        const int direct = ::open(procPath(fd).constData(), O_RDONLY | O_CLOEXEC | O_DIRECT);
        if (direct >= 0)
            return direct;
        m_looks = Looks::Plain;
    }
    return readingHandle(fd);
}

bool LogWriter::writeChecked(const QByteArray& bytes)
{
    // A write cut short (the disk filled up) tells why only when the rest
    // is tried again.
    qint64 done = 0;
    while (!writeAll(m_file.handle(), bytes, done)) {
        m_writeError = errno;
        if (m_copy < 0 || (m_writeError != ENOSPC && m_writeError != EDQUOT))
            return false;
        // The log comes first: a full disk, or a full quota, takes the
        // copy's room for it.
        ::close(m_copy);
        m_copy = -1;
    }
    // A copy that cannot follow is dropped: the log itself is whole.
    qint64 copied = 0;
    if (m_copy >= 0 && !writeAll(m_copy, bytes, copied)) {
        ::close(m_copy);
        m_copy = -1;
    }
    // The ring of the last bytes: byte k of the log at k % kTailBytes.
    if (m_tail.size() != kTailBytes)
        m_tail = QByteArray(kTailBytes, '\0');
    const int n = int(qMin<qint64>(bytes.size(), kTailBytes));
    const char* from = bytes.constData() + bytes.size() - n;
    const qint64 end = m_whole + bytes.size();
    const int at = int((end - n) % kTailBytes);
    const int first = qMin(n, kTailBytes - at);
    std::memcpy(m_tail.data() + at, from, size_t(first));
    std::memcpy(m_tail.data(), from + first, size_t(n - first));
    m_whole = end;
    m_lastWrite = int(qMin<qint64>(bytes.size(), INT_MAX));
    // The times after the write are taken at the next look, which then
    // compares the log's last bytes kept: no round trip more on a share.
    return true;
}

QByteArray LogWriter::lastBytes(qint64 n) const
{
    QByteArray out(int(n), '\0');
    const int at = int((m_whole - n) % kTailBytes);
    const int first = int(qMin<qint64>(n, kTailBytes - at));
    std::memcpy(out.data(), m_tail.constData() + at, size_t(first));
    std::memcpy(out.data() + first, m_tail.constData(), size_t(n - first));
    return out;
}

QString LogWriter::writeFailed()
{
    const QString name = QDir::toNativeSeparators(m_file.fileName());
    const QString why = qt_error_string(m_writeError);
    // A quota that is used up is a full disk for this user.
    const bool noSpace = m_writeError == ENOSPC || m_writeError == EDQUOT;
    // The file ends on its last whole row: the part of a row that fitted goes.
    m_file.resize(m_whole);
    return noSpace ? tr("Space is insufficient, please reserve a certain space to try again.") + QLatin1Char('\n') + why
                   : tr("The log file %1 cannot be written: %2").arg(name, why);
}

LogWriter::Content LogWriter::logContent(int fd, qint64 size, qint64 n)
{
    // The log's last `n` bytes as the file holds them now, through a handle
    // of its own (`size` is the file's size, negative where not known: one
    // byte more is asked for then, to see whether bytes follow ours). A
    // file system that cannot give them back tells nothing new; one that
    // gives back only zeros for bytes the log wrote (the log's text has no
    // zeros) while the log is open shows zeros from its first look on: there
    // only bytes other than zeros that differ from ours count, and the log's
    // close compares again once it is closed.
    if (size >= 0 && size < m_whole)
        return Content::Others;
    const Content kept = size < 0 || size == m_whole ? Content::Ours : Content::OursThenOthers;
    n = qMin<qint64>(n, qMin<qint64>(m_whole, kTailBytes));
    int own = n > 0 ? reader(fd) : -1;
    if (own < 0)
        return kept;
    const qint64 asked = n + (size < 0 ? 1 : 0);
    if (m_readBuffer.size() < asked)
        m_readBuffer.resize(int(asked));
    char* back = m_readBuffer.data();
    qint64 got = readUpTo(own, m_whole - n, asked, back);
    if (got < 0 && m_looks == Looks::Direct) {
        // Direct reads that want aligned pieces: plain handles from now on.
        ::close(own);
        m_looks = Looks::Plain;
        own = readingHandle(fd);
        got = own >= 0 ? readUpTo(own, m_whole - n, asked, back) : -1;
    }
    if (own >= 0)
        ::close(own);
    if (got < n)
        return kept;
    const Content after = got > n ? Content::OursThenOthers : kept;
    // Ours, byte k of the log at k % kTailBytes of the ring.
    const int at = int((m_whole - n) % kTailBytes);
    const int first = int(qMin<qint64>(n, kTailBytes - at));
    const char* ring = m_tail.constData();
    if (std::memcmp(back, ring + at, size_t(first)) == 0 &&
        std::memcmp(back + first, ring, size_t(n - first)) == 0) {
        if (m_readBack == ReadBack::Unknown)
            m_readBack = ReadBack::Bytes;
        return after;
    }
    bool zeros = true;        // nothing but zeros read back
    bool othersBytes = false; // a byte other than zero that is not ours
    for (qint64 k = 0; k < n; ++k) {
        const char b = back[k];
        const char o = ring[(at + k) % kTailBytes];
        zeros = zeros && b == '\0';
        othersBytes = othersBytes || (b != '\0' && b != o);
    }
    if (zeros && m_readBack == ReadBack::Unknown)
        m_readBack = ReadBack::Zeros;
    if (m_readBack == ReadBack::Zeros && !othersBytes)
        return after;
    if (m_readBack == ReadBack::Unknown)
        m_readBack = ReadBack::Bytes;
    return Content::Others;
}

LogWriter::Trouble LogWriter::logTrouble(bool atClose)
{
    // Another program may have deleted or moved the log, put a file of its
    // own under the log's name, or emptied or written over the log: rows
    // written on would reach no one, or land among the other program's
    // bytes. Every row asks the file the name reaches and the log's size
    // and times, and compares the last row written (at least a few KiB of
    // the log's end) with what the file gives back; where the size or a
    // time moved (another program's doing, or a change of the metadata
    // alone: an attribute, the mode, a link, a time set), and at the log's
    // close, the log's last bytes kept in memory are compared.
    Trouble trouble;
    int fd = m_file.handle();
    // A file system that gives back only zeros while the log is open shows
    // its bytes once the log is closed: at the close the log is closed
    // first and looked at through a handle opened before.
    int closed = -1;
    if (atClose && m_readBack == ReadBack::Zeros) {
        closed = ::open(procPath(fd).constData(), O_RDONLY | O_CLOEXEC);
        if (closed >= 0) {
            m_file.close();
            fd = closed;
            m_readBack = ReadBack::Bytes; // zeros read back now are another program's
        }
    }
    const auto closeLater = qScopeGuard([closed] {
        if (closed >= 0)
            ::close(closed);
    });
    // Shares through FUSE's high-level library (sshfs, many others) answer
    // the status of an open file by its name: once another machine deleted
    // or renamed it, that fails, or tells of the file now under the name.
    // Nothing is known of the log's own file then, and every check is made.
    QT_STATBUF own;
    const int ownError = QT_FSTAT(fd, &own) == 0 ? 0 : errno;
    const bool known = ownError == 0 && (m_fileId.isEmpty() || identityOf(own) == m_fileId);
    QT_STATBUF named;
    const int lookError = QT_STAT(QFile::encodeName(m_file.fileName()).constData(), &named) == 0 ? 0 : errno;
    const auto unreachable = [&](const QString& why) {
        trouble.text =
            tr("The log file %1 cannot be reached: %2; storage stopped. The rows written so far are in it.")
                .arg(QDir::toNativeSeparators(m_file.fileName()), why);
        return trouble;
    };
    // Only a name that reaches nothing is a log gone; a look that fails
    // otherwise (a share's outage: EIO, ENOTCONN) tells nothing of the rows,
    // which are in the file as far as they were written. So does the log's
    // own handle failing so (its share's server killed, whatever the name
    // reaches now: nothing, or the same file through a share mounted anew).
    if (lookError != 0 && lookError != ENOENT && lookError != ENOTDIR)
        return unreachable(qt_error_string(lookError));
    if (ownError != 0 && ownError != ENOENT && ownError != ESTALE)
        return unreachable(qt_error_string(ownError));
    const bool gone = lookError != 0;
    const bool replaced = !gone && !m_fileId.isEmpty() && identityOf(named) != m_fileId;
    // A disk taken away from under the name while the log's handle still
    // reaches it (a lazy unmount, a share mounted anew over it): the rows
    // are on the log's disk, which the name no longer leads to.
    if ((gone || replaced) && ownError == 0 && detached(fd))
        return unreachable(tr("its disk is no longer mounted there"));
    const bool moved = !known || atClose || qint64(own.st_size) != m_whole ||
                       nanoseconds(own.st_mtim) != m_modifiedNs || nanoseconds(own.st_ctim) != m_changedNs;
    const Content content =
        logContent(fd, known ? qint64(own.st_size) : -1, moved ? kTailBytes : qMax(kRowCheckBytes, m_lastWrite));
    if (known && content == Content::Ours) {
        m_modifiedNs = nanoseconds(own.st_mtim);
        m_changedNs = nanoseconds(own.st_ctim);
    }
    if (!gone && !replaced && content == Content::Ours)
        return trouble;
    const QString name = QDir::toNativeSeparators(m_file.fileName());
    // A log moved or renamed is still a file with every row: it is left
    // where it went, and named where the system tells its new name. A share
    // that lost the log's name tells neither its links nor where it went:
    // unless the file is found under a new name, its rows are kept as a
    // deleted log's.
    if ((gone || replaced) && (!known || own.st_nlink > 0) && content != Content::Others) {
        char path[PATH_MAX];
        const ssize_t n = ::readlink(procPath(fd).constData(), path, sizeof path - 1);
        const QByteArray where = n > 0 ? QByteArray(path, int(n)) : QByteArray();
        if (!where.endsWith(" (deleted)")) {
            QT_STATBUF moved;
            const QString to = QFile::decodeName(where);
            const bool found = !where.isEmpty() && to != QFileInfo(m_file.fileName()).absoluteFilePath() &&
                               QT_STAT(where.constData(), &moved) == 0 && identityOf(moved) == m_fileId;
            if (found) {
                trouble.text = tr("The log file %1 was moved or renamed by another program; storage stopped. The "
                                  "rows written so far are in %2.")
                                   .arg(name, QDir::toNativeSeparators(to));
                return trouble;
            }
            if (known) {
                trouble.text = tr("The log file %1 was moved or renamed by another program; storage stopped. The "
                                  "rows written so far are in the moved file.")
                                   .arg(name);
                return trouble;
            }
        }
    }
    QString lost;
    QString keptIn;
    if (gone) {
        lost = tr("The log file %1 no longer exists; storage stopped. The rows written so far could not be kept.");
        keptIn = tr("The log file %1 no longer exists; storage stopped. The rows written so far are kept in %2.");
    } else if (replaced) {
        lost = tr("The log file %1 was replaced by another file; storage stopped. The rows written so far could not "
                  "be kept.");
        keptIn = tr("The log file %1 was replaced by another file; storage stopped. The rows written so far are kept "
                    "in %2.");
    } else {
        lost = tr("The log file %1 was emptied or written over by another program; storage stopped. The rows "
                  "written so far could not be kept.");
        keptIn = tr("The log file %1 was emptied or written over by another program; storage stopped. The rows "
                    "written so far are kept in %2.");
    }
    trouble.lostText = lost.arg(name);
    // The rows written so far go under a free name beside the log: the
    // unnamed copy gets that name where the file system links it; else its
    // text, or the log's own while it still holds them, is copied there off
    // this thread.
    const QString linked = linkCopy();
    if (!linked.isEmpty()) {
        trouble.text = keptIn.arg(name, linked);
        return trouble;
    }
    if (m_copy >= 0) {
        trouble.keepFrom = ::fcntl(m_copy, F_DUPFD_CLOEXEC, 0);
    } else if (content != Content::Others) {
        // A handle of its own reads them still.
        trouble.keepFrom = readingHandle(fd);
    } else {
        // What the name reaches now is another program's (an editor's save
        // on a share: a copy with a line more, renamed over the log), yet
        // the log's own handle may still reach the log's own file, which
        // ends with the log's last bytes then.
        const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        // Past the cache, which a share fills with what its name shows
        // (the log stops, so its own handle may read so from now on).
        struct statfs fs;
        if (own >= 0 && ::fstatfs(own, &fs) == 0 && isShared(fs.f_type)) {
            const int flags = ::fcntl(own, F_GETFL);
            if (flags >= 0)
                ::fcntl(own, F_SETFL, flags | O_DIRECT);
        }
        if (readsOurEnd(own))
            trouble.keepFrom = own;
        else if (own >= 0)
            ::close(own);
    }
    trouble.text = trouble.lostText;
    trouble.keptText = keptIn;
    trouble.name = name;
    return trouble;
}

bool LogWriter::readsOurEnd(int handle) const
{
    const qint64 n = qMin<qint64>(m_whole, kTailBytes);
    QByteArray back(int(n), '\0');
    return handle >= 0 && n > 0 && readAll(handle, m_whole - n, n, back.data()) && back == lastBytes(n);
}

QString LogWriter::linkCopy() const
{
    if (m_copy < 0)
        return QString();
    const QFileInfo log(m_file.fileName());
    const QByteArray self = procPath(m_copy);
    for (int i = 1; i < 1000000; ++i) {
        const QString name = keptName(log, i);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(name).constData(), AT_SYMLINK_FOLLOW) ==
            0)
            return QDir::toNativeSeparators(name);
        if (errno != EEXIST)
            break;
    }
    return QString();
}

void LogWriter::tell(Trouble trouble)
{
    const QString title = tr("Store Failed");
    if (trouble.keepFrom < 0) {
        say(title, trouble.text);
        return;
    }
    // The copy reads through a handle of its own, once the log is closed;
    // the box comes when it ends.
    const QString kept = copyRows(trouble.keepFrom, m_whole, lastBytes(qMin<qint64>(m_whole, kTailBytes)),
                                  QFileInfo(m_file.fileName()));
    say(title, kept.isEmpty() ? trouble.lostText
                                                                 : trouble.keptText.arg(trouble.name, kept));
}

void Store::beginLog()
{
    QByteArray text;
    writeSettingsHeader(text);
    const QString columns = columnLine();
    m_columns = columns.count(QLatin1Char(','));
    text += "Store No.,Date,Time,";
    text += columns.toUtf8();
    text += '\n';
    m_logName.clear();
    LogWriter::Plan plan;
    plan.folder = logFolder();
    plan.base = logBaseName(QDateTime::currentDateTime());
    plan.neededBytes = neededBytes(m_stopCount);
    plan.head = std::move(text);
    // Everything that waits for the disk or share, the folder and the room
    // too, is the writer's: the start is known when it tells.
    m_log = std::make_shared<LogWriter>(std::move(plan));
    m_written = 0;
    const LogWriter* log = m_log.get();
    LogWriter::Owner owner;
    owner.opened = [this, log](const QString& path) { logOpened(log, path); };
    owner.failed = [this, log](const QString& why) { logFailed(log, why); };
    owner.written = [this](int rows) {
        for (int k = 0; k < rows; ++k)
            emit countChanged(++m_written);
        if (m_needDoReset && isLogSettled())
            reset();
    };
    owner.stopped = [this, log] { logStopped(log); };
    m_log->run(std::move(owner));
}

void Store::logOpened(const LogWriter* log, const QString& path)
{
    // A start called off meanwhile: its writer removes the file it made.
    if (m_log.get() != log)
        return;
    m_logName = path;
    m_count = 0;
    m_needDoReset = false;
    m_firstTimeout = true;
    const quint64 ms = quint64(m_interval) * 1000;
    if (ms > m_updatePeriod)
        m_timer.start(int(ms));
    m_updateCount = 0;
    m_startTime = QDateTime::currentDateTime();
    setStatus(2);
}

void Store::logFailed(const LogWriter* log, const QString& why)
{
    if (m_log.get() != log)
        return;
    m_log.reset();
    // "Starting" was told: the storage is back where it was, every page
    // that it locked unlocked, and the reason shown.
    emit statusChanged(QStringLiteral("Error"));
    announceReset();
    emit information(why);
}

void Store::announceReset()
{
    const QString name = statusName(0);
    qDebug() << "Store:" << name;
    emit statusChanged(name);
    if (m_analyzer)
        emit m_analyzer->storeStatusChanged(name);
}

void Store::closeLog(bool calledOff)
{
    if (!m_log)
        return;
    if (calledOff)
        m_log->callOff();
    else
        m_log->close();
    // The window shows this log no more: its last rows reach the file, and
    // a trouble found with them is told in the writer's own box, but no
    // count of them comes under "Ready" or into the next log's.
    m_log->detach();
    m_log.reset();
}

void Store::logStopped(const LogWriter* log)
{
    // The writer found the log's trouble at a row and tells it itself.
    if (m_log.get() != log)
        return;
    m_log.reset();
    resetStore();
}

int Store::closingLogs()
{
    return LogWriter::running();
}

void Store::letGoOfLogs()
{
    LogWriter::letGoOfAll();
}

void Store::waitForLogs()
{
    LogWriter::waitForAll();
}

bool Store::waitForLogs(std::chrono::milliseconds within)
{
    return LogWriter::waitForAll(within);
}

int Store::logRowsLost()
{
    return LogWriter::rowsLost();
}

std::vector<Store::LogLeft> Store::logsLeft()
{
    std::vector<LogLeft> left;
    for (const LogWriter::Left& log : LogWriter::left())
        left.push_back({log.name, log.rows});
    return left;
}

void Store::writeSettingsHeader(QByteArray& out) const
{
    PowerAnalyzer* pa = m_analyzer;
    QList<int> elements;
    for (int e = 0; e < 3; ++e)
        if ((m_element >> e) & 1)
            elements << e;
    QString s;
    QTextStream t(&s);
    auto each = [&](const char* title, auto text) {
        t << title;
        for (int e : elements)
            t << text(e) << ',';
    };
    const QDateTime now = QDateTime::currentDateTime();
    t << "Model," << pa->rawModel() << "\n";
    t << "Version," << pa->appVersion() << "\n";
    t << "Date," << now.toString(QStringLiteral("yyyy-MM-dd")) << "\n";
    t << "Time," << now.toString(QStringLiteral("HH:mm:ss")) << "\n\n";
    t << "<Settings>\n";
    each("Element,", [](int e) { return QStringLiteral("E%1").arg(e + 1); });
    each("\nMode,", [&](int) { return pa->mode(); });
    each("\nModule,", [&](int e) {
        static const char* const parts[] = {"20", "20", "50", "50"};
        const int index = int(pa->currentInputType(e)) - 1;
        QString c = QLatin1String(index >= 0 && index <= 3 && !pa->isThreeCardDevice() ? parts[index] : parts[0]);
        if (pa->model().contains(QLatin1String("Dulmeth")))
            c = QStringLiteral("5");
        else if (pa->model().contains(QLatin1String("Essavar")))
            c = QStringLiteral("50");
        if (pa->hasEx())
            return QStringLiteral("%1V/%2A/%3V").arg(pa->maxVoltage()).arg(c).arg(pa->extSensorOption(e));
        return QStringLiteral("%1V/%2A").arg(pa->maxVoltage()).arg(c);
    });
    each("\nVoltage Range,", [&](int e) {
        return pa->voltageRangeText(e) + (pa->isVoltageAutoRange(e) ? QStringLiteral("(Auto)") : QString());
    });
    each("\nCurrent Range,", [&](int e) {
        return pa->currentRangeText(e) + (pa->isExtSensorOn(e) ? QStringLiteral("(E)") : QString()) +
               (pa->isCurrentAutoRange(e) ? QStringLiteral("(Auto)") : QString());
    });
    if (m_hasEx)
        each("\nSensor Ratio,", [&](int e) {
            return pa->isExtSensorOn(e) ? QString::number(pa->extSensorRatio(e), 'f', 4) : QStringLiteral("OFF");
        });
    each("\nScaling,", [&](int e) { return pa->scalingStatus(e) ? QStringLiteral("ON") : QStringLiteral("OFF"); });
    each("\nVt Ratio,", [&](int e) { return QString::number(pa->vt(e)); });
    each("\nCt Ratio,", [&](int e) { return QString::number(pa->ct(e)); });
    each("\nSF Ratio,", [&](int e) { return QString::number(pa->sf(e)); });
    static const char* const syncs[] = {"Volt", "Curr", "Volt", "Curr", "Volt", "Curr", "None"};
    // Each element's own sync source and filters.
    each("\nSync Source,", [&](int e) {
        const uint v = pa->syncSource(e);
        return QString::fromLatin1(syncs[v > 6 ? 0 : v]);
    });
    each("\nLine Filter,", [&](int e) { return pa->lineFilter(e) ? QStringLiteral("ON") : QStringLiteral("OFF"); });
    each("\nFreq Filter,", [&](int e) { return pa->freqFilter(e) ? QStringLiteral("ON") : QStringLiteral("OFF"); });
    each("\nAverage,", [&](int) {
        if (!pa->avgStatus())
            return QStringLiteral("OFF");
        return QStringLiteral("ON ") + (pa->avgType() == 1 ? QStringLiteral("Liner:") : QStringLiteral("Exp:")) +
               QString::number(pa->avgDepth(pa->avgType()));
    });
    each("\nMath,", [&](int) { return pa->mathItem().toUpper(); });
    each("\nUpdate Rate,", [&](int) {
        if (pa->isAutoUpdate())
            return QStringLiteral("Auto");
        if (m_updatePeriod >= 1000)
            return QString::number(m_updatePeriod * 0.001) + QStringLiteral("s");
        return QString::number(m_updatePeriod) + QStringLiteral("ms");
    });
    each("\nInteg Mode,", [&](int) { return pa->integMode(); });
    each("\nResolution,", [&](int) { return QString::number(pa->resolution()); });
    each("\nCrest Factor,", [&](int) { return QString::number(pa->crestFactor() > 3 ? 6 : 3); });
    each("\nZero,", [&](int) { return pa->isZero() ? QStringLiteral("ON") : QStringLiteral("OFF"); });
    static const char* const wirings[] = {"1P2W", "1P3W", "3P3W", "3V3A", "3P4W"};
    const int w = pa->wiringType();
    t << "\nWiring," << (w >= 0 && w <= 4 ? wirings[w] : "UNKNOWN") << ',';
    if (m_harmonicOn) {
        t << "\n\n<Harmonics Settings>";
        each("\nElement,", [](int e) { return QStringLiteral("E%1").arg(e + 1); });
        each("\nHarm Order,", [&](int) { return QString::number(pa->maxHarmOrder()); });
        each("\nHarm THD,", [&](int) { return pa->harmDenominator() == 0 ? QStringLiteral("CSA") : QStringLiteral("IEC"); });
    }
    t << "\n\n";
    t.flush();
    out += s.toUtf8();
}

QString Store::columnHeader(int c, uint e, uint orders) const
{
    static const char* const x[] = {"E1", "E2", "E3", "Sigma"};
    const QString element = QLatin1String(x[qMin<uint>(e, 3)]);
    const QString f = columnFormat(c);
    if (c <= 28 || c == 41 || c == 42)
        return f.arg(element);
    if (c >= 43 && c <= 59)
        return f;
    if (c < 29 || c > 40)
        return QString();
    QStringList names;
    if (c == 34 || c == 35)
        names << f.arg(QStringLiteral("1"), element);
    if (c != 36 && c != 37) {
        names << f.arg(QStringLiteral("DC"), element);
        if (c < 38)
            names << f.arg(QStringLiteral("Total"), element);
        for (uint k = 1; k <= orders; ++k)
            names << f.arg(QString::number(k), element);
    } else {
        for (uint k = 2; k <= orders; ++k)
            names << f.arg(QString::number(k), element);
    }
    return names.join(QLatin1Char(','));
}

QString Store::columnLine() const
{
    QString line;
    const bool numeric = !m_analyzer || m_analyzer->saveTypeState();
    const uint orders = m_analyzer ? m_analyzer->maxHarmOrder() : 0;
    for (uint e = 0; e < 4; ++e) {
        const bool present = e < 3 ? (m_element >> e) & 1 : m_wiringGroup != 0;
        if (!present)
            continue;
        const StoreElementRecord& r = m_records[e];
        if (numeric) {
            for (int i : basicItems(r, e == 3))
                line += columnHeader(i, e, orders) + QLatin1Char(',');
            if (m_harmonicOn)
                for (int i : harmonicItems(r)) {
                    const QString name = columnHeader(i, e, orders);
                    if (!name.isEmpty())
                        line += name + QLatin1Char(',');
                }
        } else if (e < 3) {
            for (int bit = 0; bit < 2; ++bit) {
                if (!((m_waveMask[e] >> bit) & 1))
                    continue;
                for (const char* side : {"Max", "Min"})
                    for (int k = 1; k <= r.waveCount; ++k)
                        line += QStringLiteral("E%1:%2%3-%4,")
                                    .arg(e + 1)
                                    .arg(QLatin1String(bit == 0 ? "U" : "I"), QLatin1String(side))
                                    .arg(k);
            }
        }
    }
    return line;
}

// --- Records -------------------------------------------------------------------

void Store::appendNumberText(QString& out, double x)
{
    if (std::isnan(x)) {
        out += QLatin1String("error");
        return;
    }
    if (x < -9.9999e10 || x > 9.999e9) {
        out += QLatin1String("inf");
        return;
    }
    if (x < 0)
        out += QLatin1Char('-');
    const float m = float(std::fabs(x));
    // A row holds thousands of these: the four decimals are written from
    // the scaled integer, which is exact (a float's 24 significant bits
    // times 10000's 10 fit a double). Only an exact tie is left to Qt, so
    // the text stays the one QString::number(m, 'f', 4) gives.
    const double scaled = double(m) * 10000.0;
    double whole;
    const double frac = std::modf(scaled, &whole);
    if (frac == 0.5 || whole >= 1e15) {
        out += QString::number(double(m), 'f', 4);
        return;
    }
    quint64 n = quint64(whole) + (frac > 0.5 ? 1 : 0);
    char buf[24];
    char* end = buf + sizeof(buf);
    char* p = end;
    for (int k = 0; k < 4; ++k) {
        *--p = char('0' + n % 10);
        n /= 10;
    }
    *--p = '.';
    do {
        *--p = char('0' + n % 10);
        n /= 10;
    } while (n != 0);
    out += QLatin1String(p, int(end - p));
}

QString Store::numberText(double x)
{
    QString text;
    appendNumberText(text, x);
    return text;
}

QString Store::timeText(quint64 ms)
{
    const quint64 h = ms / 3600000;
    const quint64 m = (ms - h * 3600000) / 60000;
    const quint64 s = (ms - h * 3600000 - m * 60000) / 1000;
    return QString::asprintf(h < 100 ? "%02llu:%02llu:%02llu" : "%llu:%02llu:%02llu", static_cast<unsigned long long>(h),
                             static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
}

bool Store::isFrequencyInvalid(float x) const
{
    if (!m_analyzer)
        return false;
    const uint res = m_analyzer->resolution();
    const bool high = (res == 4 && x >= 110050.0f) || (res == 5 && x >= 110005.0f);
    struct Pair
    {
        uint t;
        float lowest;
    };
    static const Pair autoPairs[] = {{500, 5}, {1000, 2}, {2000, 1}, {5000, 0.5f}};
    static const Pair fixedPairs[] = {{100, 20}, {200, 12.5f}, {500, 5}, {1000, 2}, {2000, 1}, {5000, 0.5f}};
    const bool isAuto = m_analyzer->isAutoUpdate();
    const uint t = isAuto ? m_analyzer->updateTimeout() : m_analyzer->updateRate();
    const Pair* begin = isAuto ? autoPairs : fixedPairs;
    const Pair* end = isAuto ? autoPairs + 4 : fixedPairs + 6;
    for (const Pair* p = begin; p != end; ++p)
        if (p->t == t)
            return x < p->lowest || high;
    return false;
}

QString Store::valueText(const StoreElementRecord& r, int c, uint orders) const
{
    if (c <= 28 || (c >= 43 && c <= 59)) {
        const StoreElementRecord::Slot& slot = r.items[size_t(c <= 28 ? c : c - 43 + 29)];
        const float v = slot.value;
        if (c == 21)
            return timeText(slot.time);
        if ((c == 5 || c == 12) && isFrequencyInvalid(v))
            return QStringLiteral("error");
        if (c == 28) {
            if (r.mathStatus == 1)
                return QStringLiteral("error");
            if (r.mathStatus == 2)
                return QStringLiteral("------");
            if (r.mathStatus == 3)
                return QStringLiteral("OF");
        }
        return numberText(v);
    }
    if (c == 41 || c == 42)
        return numberText(r.thd[size_t(c - 41)].value);
    if (c >= 29 && c <= 40) {
        QString cells;
        cells.reserve(2048);
        harmonicCells(cells, r, c, orders);
        return cells;
    }
    return QString();
}

void Store::harmonicCells(QString& out, const StoreElementRecord& r, int c, uint orders) const
{
    const auto& v = r.harmonics[size_t(c - 29)].v;
    const uint rows = r.rows;
    const int start = out.size();
    auto cell = [&](bool valid, uint i) {
        if (out.size() > start)
            out += QLatin1Char(',');
        if (valid && i < 102)
            appendNumberText(out, v[i]);
        else
            out += QLatin1String("0.0000");
    };
    if (c == 34 || c == 35)
        cell(rows >= 3, 1);
    if (c == 36 || c == 37) {
        for (uint i = 2; i <= orders; ++i)
            cell(rows != 0 && i + 1 < rows, i);
        return;
    }
    // The cells follow the column names one to one: λ(*) and φ(*) carry
    // their fundamental first and then the same run as every other item.
    cell(rows != 0, 0);
    if (c < 38)
        cell(rows >= 2, rows >= 2 ? rows - 1 : 0);
    for (uint i = 1; i <= orders; ++i)
        cell(rows != 0 && i + 1 < rows, i);
}

void Store::basicCells(QString& row, uint e) const
{
    const StoreElementRecord& r = m_records[e];
    for (int i : basicItems(r, e == 3)) {
        if ((i == 19 || i == 20) && m_analyzer) {
            const PABasicItem::BasicItemInfo info(int(e), i == 19 ? 14 : 15, 0);
            if (m_analyzer->getValueText(info, false) == QLatin1String("Error")) {
                row += QStringLiteral("error,");
                continue;
            }
        }
        row += valueText(r, i, 50) + QLatin1Char(',');
    }
}

void Store::store(const QDateTime& stamp)
{
    if (m_needDoReset) {
        // The log that took its last row ends once that row is in the file
        // (and counted): a closed log counts no more.
        qDebug() << "Store::store needDoReset";
        if (isLogSettled())
            reset();
        return;
    }
    if (m_holdOn && m_count > 0) {
        qDebug() << "Store::store m_holdOn";
        return;
    }
    if (!m_log)
        return;
    ++m_count;
    if (m_count <= 10)
        qDebug() << "store count=" << m_count;
    // The row's buffers live on from record to record: a row with every
    // harmonic is tens of kilobytes, and allocating and releasing that much
    // at each frame makes the heap grow and shrink every time.
    QString& row = m_rowText;
    row.resize(0);
    row += QString::number(m_count) + stamp.toString(QStringLiteral(",yyyy/MM/dd,HH:mm:ss zzz,"));
    const bool numeric = !m_analyzer || m_analyzer->saveTypeState();
    const uint orders = m_analyzer ? m_analyzer->maxHarmOrder() : 0;
    QString& cells = m_cellsText;
    cells.resize(0);
    for (uint e = 0; e < 4; ++e) {
        const bool present = e < 3 ? (m_element >> e) & 1 : m_wiringGroup != 0;
        if (!present || (!numeric && e == 3))
            continue;
        const StoreElementRecord& r = m_records[e];
        if (numeric) {
            basicCells(cells, e);
            if (m_harmonicOn)
                for (int i : harmonicItems(r)) {
                    const int before = cells.size();
                    if (i <= 40)
                        harmonicCells(cells, r, i, orders);
                    else
                        cells += valueText(r, i, orders);
                    if (cells.size() > before)
                        cells += QLatin1Char(',');
                }
        } else {
            for (int bit = 0; bit < 2; ++bit) {
                if (!((m_waveMask[e] >> bit) & 1) || r.waveCount <= 0)
                    continue;
                const auto& w = bit == 0 ? r.voltage : r.current;
                for (int side = 0; side < 2; ++side)
                    for (int k = 0; k < r.waveCount; ++k)
                        cells += QString::number(double(w[size_t(2 * k + side)])) + QLatin1Char(',');
            }
        }
    }
    // Every row has exactly the cells the column line names: a frame with
    // another sample or row count is padded or cut, never shifted.
    int have = cells.count(QLatin1Char(','));
    if (have > m_columns) {
        int at = -1;
        for (int k = 0; k < m_columns; ++k)
            at = cells.indexOf(QLatin1Char(','), at + 1);
        cells.truncate(at + 1);
    } else {
        for (; have < m_columns; ++have)
            cells += QLatin1Char(',');
    }
    row += cells;
    row += QLatin1Char('\n');
    // The texts are plain ASCII but for a stray character: copy them byte
    // for byte into the kept buffer, UTF-8 only when needed.
    QByteArray& bytes = m_rowBytes;
    bytes.resize(row.size());
    const QChar* in = row.constData();
    char* to = bytes.data();
    bool ascii = true;
    for (int k = 0, n = row.size(); k < n && ascii; ++k) {
        const ushort u = in[k].unicode();
        ascii = u < 0x80;
        to[k] = char(u);
    }
    if (!ascii)
        bytes = row.toUtf8();
    // The row goes to the writer; the page counts it once it is written.
    // It gets bytes of its own: the kept buffer, written again at the next
    // row, is never shared with the writer's thread (a shared buffer's
    // "no longer shared" is read without ordering, and the next row could
    // be written over bytes the writer still reads).
    if (!m_log->push(QByteArray(bytes.constData(), bytes.size()))) {
        const QString name = QDir::toNativeSeparators(m_logName);
        closeLog();
        resetStore();
        CustomInformationBox::information(tr("Store Failed"),
                                          tr("The log file %1 cannot keep up with the measurements; storage stopped. "
                                             "The rows written so far are in it.")
                                              .arg(name));
        return;
    }
    if (m_count >= m_stopCount) {
        qDebug() << "Store::resetLater m_needDoReset = true";
        m_needDoReset = true;
    }
}
