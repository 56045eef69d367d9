// File transfers: the session's recursive download and its upload, and the
// helper that moves one file each way on its own FTP connections.

#include "files/ftpdownloadhelper.h"

#include "files/ftp.h"
#include "files/ftpclient.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool isInside(const QString& path, const QString& folder)
{
    const QString cleanFolder = QDir::cleanPath(QDir(folder).absolutePath());
    const QString cleanPath = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    return cleanPath == cleanFolder ||
           cleanPath.startsWith(cleanFolder.endsWith(QLatin1Char('/')) ? cleanFolder
                                                                       : cleanFolder + QLatin1Char('/'));
}

// The file a download into `path` writes: where its chain of symbolic
// links ends, so that every link stays and the file the last one names gets
// the bytes (made there when it is not there yet). The chain is followed as
// the system follows it: a link's text counts from the folder the link is
// in, and more links than the system follows in one path (a loop among
// them) give the system's error, with no file to write.
QString downloadTarget(const QString& path, QString* error)
{
    // The links the system follows for one path before it gives up.
    constexpr int MaxLinks = 40;
    QString at = path;
    for (int links = 0;; ++links) {
        const QFileInfo info(at);
        if (!info.isSymLink())
            return at;
        if (links == MaxLinks) {
            *error = qt_error_string(ELOOP);
            return QString();
        }
        QString text;
#ifdef Q_OS_UNIX
        QByteArray buffer(PATH_MAX, Qt::Uninitialized);
        const ssize_t n = ::readlink(QFile::encodeName(at).constData(), buffer.data(), size_t(buffer.size()));
        if (n < 0) {
            *error = qt_error_string(errno);
            return QString();
        }
        text = QFile::decodeName(buffer.left(int(n)));
#else
        text = info.symLinkTarget();
#endif
        if (QDir::isAbsolutePath(text)) {
            at = text;
        } else {
            // The folder the link is really in: its own path may pass
            // through links to folders elsewhere.
            QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
            if (folder.isEmpty())
                folder = info.absolutePath();
            at = folder + QLatin1Char('/') + text;
        }
    }
}

// A new file in the folder of `target` under a short hidden name of its
// own, whatever the length of the target's name, with the target's
// permissions when it exists; null, with the system's reason, when none
// can be made, or when the target is a folder or a file that may not be
// written.
QFile* openTemporary(const QString& target, QString* error)
{
    const QFileInfo existing(target);
    if (existing.isDir()) {
        *error = qt_error_string(EISDIR);
        return nullptr;
    }
    if (existing.exists() && !existing.isWritable()) {
        *error = qt_error_string(EACCES);
        return nullptr;
    }
    const QString folder = existing.absolutePath() + QLatin1Char('/');
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = folder + QStringLiteral(".%1.part").arg(
                                          QRandomGenerator::global()->generate() & 0x7fffffff, 0, 36);
        auto* file = new QFile(name);
        // Unbuffered: the workers write the pieces they choose themselves.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            // A disk without modes (FAT, many shares) refuses: the file
            // keeps the mode the disk gives, and nothing is said of it.
            if (existing.isFile()) {
#ifdef Q_OS_UNIX
                struct stat old;
                if (::stat(QFile::encodeName(target).constData(), &old) == 0)
                    (void)::fchmod(file->handle(), old.st_mode & 0777);
#else
                file->setPermissions(existing.permissions());
#endif
            }
            return file;
        }
        *error = file->errorString();
        const bool taken = QFileInfo::exists(name);
        delete file;
        if (!taken)
            return nullptr;
    }
    return nullptr;
}

// a + b for sizes (never negative), the largest number where that is more.
qint64 saturatedSum(qint64 a, qint64 b)
{
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

} // namespace

namespace {

// The folders downloads of this program made and have not yet cleaned up
// after, by identity (a folder reached through a link is the same folder):
// which download made each, and whether another has used it since, so that
// a clean-up never takes a folder that a later download used or completed.
struct MadeFolder
{
    quint64 maker = 0;
    bool shared = false;
};
QMutex g_madeMutex;
QHash<QPair<quint64, quint64>, MadeFolder> g_made;
// The target folders of downloads started but not yet claimed by their
// workers, by spelling (the GUI thread makes no disk call): a clean-up
// leaves a folder that one of them names.
QHash<quint64, QString> g_pendingTargets;

// The record the starts of the program share: the folders their downloads
// used without making them, "device inode" a line, each download's lines in
// one appending write. It is read only by the workers, under a mutex of its
// own, and only what was added since the last look; the lines already read
// are kept. A folder's number is given again once the folder is gone (ext4
// hands it to the next folder made; a stick put in again numbers its
// folders anew), so a line says only that the folder of that number at the
// time of the line was used: of each number the end of its latest line is
// kept, and a folder a download made is kept for another start only by a
// line that ends after the record's end when it was made.
struct SharedRecord
{
    QMutex mutex;
    int fd = -1;
    // Which record it is: a new one (in the tests) starts its offsets anew.
    quint64 generation = 0;
    qint64 read = 0;
    // The end of the last line, when it is not whole yet.
    QByteArray partial;
    QHash<QPair<quint64, quint64>, qint64> folders;
    bool warned = false;
};

// Never destroyed: a worker still held by a disk at the process's end may
// look at it.
SharedRecord& sharedRecord()
{
    static auto* record = new SharedRecord;
    return *record;
}

#ifdef Q_OS_UNIX
void warnOfRecord(SharedRecord& record, const QString& what, int error)
{
    if (record.warned)
        return;
    record.warned = true;
    qWarning() << "Downloads:" << what << qt_error_string(error)
               << "- a clean-up may take an empty folder a download of another start used";
}

// Reads what was added to the record; false when it cannot be read (no
// folder is sure then). Called with the record's mutex held.
bool catchUp(SharedRecord& record)
{
    struct stat st;
    if (::fstat(record.fd, &st) != 0) {
        warnOfRecord(record, QStringLiteral("the shared record cannot be read:"), errno);
        return false;
    }
    // Emptied by a start that thought itself alone: read from the start.
    // The ends noted for folders made before mean nothing in it: any line
    // of their number keeps them.
    if (st.st_size < record.read) {
        ++record.generation;
        record.read = 0;
        record.partial.clear();
    }
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    // Where the lines not read yet begin.
    const qint64 base = record.read - record.partial.size();
    for (;;) {
        const ssize_t n = ::pread(record.fd, buffer.data(), size_t(buffer.size()), off_t(record.read));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            warnOfRecord(record, QStringLiteral("the shared record cannot be read:"), errno);
            return false;
        }
        if (n == 0)
            break;
        record.read += n;
        record.partial.append(buffer.constData(), int(n));
    }
    int start = 0;
    for (int end = record.partial.indexOf('\n'); end >= 0; end = record.partial.indexOf('\n', start)) {
        const QList<QByteArray> fields = record.partial.mid(start, end - start).split(' ');
        bool dev = false;
        bool ino = false;
        if (fields.size() == 2) {
            const QPair<quint64, quint64> id(fields[0].toULongLong(&dev), fields[1].toULongLong(&ino));
            // (Lines are read in the order written: the latest wins.)
            if (dev && ino)
                record.folders.insert(id, base + end + 1);
        }
        start = end + 1;
    }
    record.partial.remove(0, start);
    return true;
}

// The record's end now, before a download makes a folder: no line that
// ends there or before can be about that folder. With the record's
// generation; a negative end when there is no record.
QPair<quint64, qint64> recordEnd()
{
    SharedRecord& record = sharedRecord();
    QMutexLocker lock(&record.mutex);
    struct stat st;
    if (record.fd < 0 || ::fstat(record.fd, &st) != 0)
        return qMakePair(record.generation, qint64(-1));
    return qMakePair(record.generation, qint64(st.st_size));
}

// Whether a download of any start has noted the folder after it was made
// (`madeAt`, from `recordEnd`), or the record cannot be read (no folder is
// sure then): a clean-up leaves it. A folder made under another record (or
// without one) is left for any line of its number.
bool usedElsewhere(quint64 dev, quint64 ino, QPair<quint64, qint64> madeAt)
{
    SharedRecord& record = sharedRecord();
    QMutexLocker lock(&record.mutex);
    if (record.fd < 0)
        return false;
    if (!catchUp(record))
        return true;
    const auto it = record.folders.constFind(qMakePair(dev, ino));
    if (it == record.folders.constEnd())
        return false;
    return madeAt.first != record.generation || madeAt.second < 0 || *it > madeAt.second;
}

// Notes the folders a download used without making them, in one write: the
// lines of two starts never mix. Each is written even when its number has a
// line already: that line may be about an earlier folder of the number, and
// only this one keeps the folder now there. (The record stays small: a
// start alone empties it.)
void noteUsed(const std::vector<QPair<quint64, quint64>>& folders)
{
    SharedRecord& record = sharedRecord();
    QMutexLocker lock(&record.mutex);
    if (record.fd < 0 || folders.empty())
        return;
    QByteArray lines;
    for (const auto& id : folders)
        lines += QByteArray::number(id.first) + ' ' + QByteArray::number(id.second) + '\n';
    ssize_t n;
    do {
        n = ::write(record.fd, lines.constData(), size_t(lines.size()));
    } while (n < 0 && errno == EINTR);
    if (n != ssize_t(lines.size()))
        warnOfRecord(record, QStringLiteral("the shared record cannot be written:"), n < 0 ? errno : ENOSPC);
}
#endif

} // namespace

#ifdef Q_OS_UNIX
// A folder opened by its path only to name it in later calls (nothing of
// it is read): -1, with errno, when it cannot be reached.
static int openFolderByPath(const QString& path)
{
#ifdef O_PATH
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    return ::open(QFile::encodeName(path).constData(), flags);
}

// A folder a download writes files into, held by a handle that names it
// (it does not read it): each file's calls go by the handle and the file's
// own name. On a share far away every folder in a path costs one more round
// trip at every call that names the path; by the handle the folders are
// looked up once for all the files of the folder. The last one to let go
// closes it (in the worker: a file lets go at its end).
struct FolderHandle
{
    QString path;
    int fd = -1;
    ~FolderHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
#endif

// A download's own worker thread: every disk call of the download runs
// there, one after the other in the order asked, from its first folder to
// its last clean-up, so that a disk that holds a call holds this download
// alone and never the window. The worker ends once its owner has let go of
// it and its last call is done; every worker there is stays known until
// then, and the program waits for them at its very end.
class DownloadWorker
{
public:
    // A folder the download writes into, held open while it runs: a shared
    // advisory lock on it tells a clean-up (of this program or another) that
    // it is in use, whatever path reached it. Each of the download's own
    // folders (not its target) also carries a read lock on its first byte:
    // the download may write anywhere below it (see `writesBelow`).
    struct Claim
    {
        QString path;
        int fd = -1;
        quint64 dev = 0;
        quint64 ino = 0;
        bool made = false;
        // The shared record's end just before the download made it.
        QPair<quint64, qint64> madeAt{0, -1};
    };

    static std::shared_ptr<DownloadWorker> start(quint64 serial, Ftp* receiver)
    {
        auto worker = std::shared_ptr<DownloadWorker>(new DownloadWorker(serial, receiver));
        std::lock_guard<std::mutex> lock(registryMutex());
        // Those that have ended are joined (at once) and forgotten.
        for (auto it = registry().begin(); it != registry().end();) {
            if ((*it)->m_ended) {
                (*it)->m_thread.join();
                it = registry().erase(it);
            } else {
                ++it;
            }
        }
        registry().push_back(worker);
        DownloadWorker* self = worker.get();
        worker->m_thread = std::thread([self] { self->run(); });
        return worker;
    }

    // Runs `task` in the worker after those asked before.
    void post(std::function<void()> task)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended) {
            qWarning() << "DownloadWorker: a call after the end";
            return;
        }
        m_tasks.push_back(std::move(task));
        m_wake.notify_one();
    }

    // The owner asks for nothing more and hears nothing more: the worker
    // ends after what it was asked.
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_receiver = nullptr;
        m_wake.notify_one();
    }

    // Calls `call` with the session in the GUI thread, while the session
    // still listens to this worker.
    void tell(std::function<void(Ftp*)> call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_receiver)
            return;
        Ftp* ftp = m_receiver;
        QMetaObject::invokeMethod(
            ftp, [ftp, call] { call(ftp); }, Qt::QueuedConnection);
    }

    static void waitForAll()
    {
        for (;;) {
            std::shared_ptr<DownloadWorker> worker;
            {
                std::lock_guard<std::mutex> lock(registryMutex());
                if (registry().empty())
                    return;
                worker = registry().front();
                registry().pop_front();
            }
            worker->m_thread.join();
        }
    }

    // --- in the worker thread only ---

    // Makes the folder (`make`; an existing one is used as it is) or finds
    // it, and claims it for this download; empty, or the system's reason.
    QString claim(const QString& path, bool make);
    // Lets go of every claim; on a failure (`failed`) the folders this
    // download made go first, deepest first, when they are empty and
    // neither this program's nor another's download has used them.
    void cleanUp(bool failed);

#ifdef Q_OS_UNIX
    // The folder `path` by its handle: the one the download's last file
    // went into when it is the same, else newly opened. Null, with the
    // system's reason, when it cannot be reached.
    std::shared_ptr<FolderHandle> folder(const QString& path, QString* error)
    {
        if (m_folder && m_folder->path == path)
            return m_folder;
        m_folder.reset();
        const int fd = openFolderByPath(path);
        if (fd < 0) {
            *error = qt_error_string(errno);
            return nullptr;
        }
        m_folder = std::make_shared<FolderHandle>();
        m_folder->path = path;
        m_folder->fd = fd;
        return m_folder;
    }
#endif

    quint64 serial() const { return m_serial; }
    // The folders a download holds open at most (each a descriptor).
    static constexpr size_t MaxHeldClaims = 256;
    // A clean-up's look at a folder is over within this; a download that
    // waits longer for it says so.
    static constexpr int WaitUntoldMs = 100;
    // The download has ended: folders not yet made are not made any more.
    std::atomic<bool> stopping{false};

private:
    DownloadWorker(quint64 serial, Ftp* receiver) : m_serial(serial), m_receiver(receiver) {}

public:
    ~DownloadWorker()
    {
        if (m_thread.joinable())
            m_thread.detach();
    }

private:
    static std::mutex& registryMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    // Never destroyed: a worker still held by a disk when the process ends
    // (it did not wait) is no reason to abort it.
    static std::list<std::shared_ptr<DownloadWorker>>& registry()
    {
        static auto* list = new std::list<std::shared_ptr<DownloadWorker>>;
        return *list;
    }

    void run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_released || !m_tasks.empty(); });
                if (m_tasks.empty()) {
                    m_ended = true;
                    break;
                }
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
#ifdef Q_OS_UNIX
        m_folder.reset();
#endif
        cleanUp(false);
        QMutexLocker lock(&g_madeMutex);
        g_pendingTargets.remove(m_serial);
    }

    const quint64 m_serial;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_released = false;
    std::atomic<bool> m_ended{false};
    Ftp* m_receiver;
    std::vector<Claim> m_claims;
#ifdef Q_OS_UNIX
    std::shared_ptr<FolderHandle> m_folder;
#endif
};

namespace {

// Whether a started download's target, not yet claimed, is this folder.
bool pendingTarget(quint64 dev, quint64 ino)
{
    QList<QString> paths;
    {
        QMutexLocker lock(&g_madeMutex);
        paths = g_pendingTargets.values();
    }
#ifdef Q_OS_UNIX
    for (const QString& path : qAsConst(paths)) {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && quint64(st.st_dev) == dev &&
            quint64(st.st_ino) == ino)
            return true;
    }
#endif
    return false;
}

#ifdef Q_OS_UNIX
// A download's own folder (its first folder or one below it) is marked on
// top of its claim: the download may write anywhere below it, through
// folders past those it keeps open. Its target is not marked: there it
// writes only its one entry, which it claims itself. The mark is a read
// lock of the open folder (not of the process), so that a clean-up of this
// same program sees it. A disk without such locks goes on without the mark.
#ifdef F_OFD_SETLK
// A lock of the kind `type` on the first byte: where the marks are.
struct flock firstByte(short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    return lock;
}
#endif

void markWritesBelow(int fd)
{
#ifdef F_OFD_SETLK
    struct flock lock = firstByte(F_RDLCK);
    (void)::fcntl(fd, F_OFD_SETLK, &lock);
#else
    Q_UNUSED(fd)
#endif
}

// Whether a download (of this program or another start) may write below
// the folder open at `fd`: the one place that decides. A clean-up only asks:
// it takes no lock, so no download meets one and two clean-ups never refuse
// each other. Where the marks are not known (or the disk cannot tell), any
// claim on the folder counts: it is taken exclusive for a moment, once more
// after a short pause, so that another clean-up's moment is passed over.
bool writesBelow(int fd)
{
#if defined(F_OFD_SETLK) && defined(F_OFD_GETLK)
    struct flock lock = firstByte(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &lock) == 0)
        return lock.l_type != F_UNLCK;
#endif
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
            return false;
        }
    }
    return true;
}
#endif

} // namespace

QString DownloadWorker::claim(const QString& path, bool make)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    // A clean-up may take the folder between its making and its claim: it
    // is made anew then.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Its download has ended meanwhile (a Cancel while it waited).
        if (stopping)
            return qt_error_string(ECANCELED);
        bool made = false;
        QPair<quint64, qint64> madeAt{0, -1};
        if (make) {
            madeAt = recordEnd();
            if (::mkdir(name.constData(), 0777) == 0)
                made = true;
            else if (errno != EEXIST)
                return qt_error_string(errno);
        }
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && make)
                continue;
            return qt_error_string(errno);
        }
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            return qt_error_string(error);
        }
        const QPair<quint64, quint64> id(quint64(st.st_dev), quint64(st.st_ino));
        {
            QMutexLocker lock(&g_madeMutex);
            if (made) {
                g_made.insert(id, MadeFolder{m_serial, false});
            } else {
                auto it = g_made.find(id);
                if (it != g_made.end() && it->maker != m_serial)
                    it->shared = true;
            }
        }
        // A clean-up that holds the folder now (it checks whether it is
        // empty and takes it away) is waited for. Most only look at it for
        // a moment: the user is told of a wait that lasts, and when it is
        // over.
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitUntoldMs);
            bool locked = false;
            while (!locked && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                locked = ::flock(fd, LOCK_SH | LOCK_NB) == 0 || errno != EWOULDBLOCK;
            }
            if (!locked) {
                const auto say = [this](const QString& folder) {
                    tell([folder, serial = m_serial](Ftp* ftp) {
                        if (ftp->m_downloadSerial == serial && ftp->m_downloadRunning)
                            emit ftp->downloadWaiting(folder);
                    });
                };
                say(path);
                while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
                }
                say(QString());
            }
        }
        // (A disk without advisory locks goes on without them.)
        struct stat now;
        if (::stat(name.constData(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) {
            ::close(fd);
            if (!make)
                return qt_error_string(ENOENT);
            continue;
        }
        // A tree of very many folders keeps only so many open: the later
        // ones are known to this program alone.
        int held = fd;
        if (m_claims.size() >= MaxHeldClaims) {
            ::close(fd);
            held = -1;
        } else if (make) {
            // (Only the target is claimed without making it.)
            markWritesBelow(fd);
        }
        m_claims.push_back(Claim{path, held, id.first, id.second, made, madeAt});
        return QString();
    }
    return qt_error_string(ENOENT);
#else
    if (make && !QDir().mkpath(path))
        return QStringLiteral("Can not create directory:") + path;
    m_claims.push_back(Claim{path, -1, 0, 0, false});
    return QString();
#endif
}

void DownloadWorker::cleanUp(bool failed)
{
#ifdef Q_OS_UNIX
    // The folders it used without making them are noted for the other
    // starts before its claims end (and with them their locks): a clean-up
    // of another start reads the record only after it found the folders
    // above free, so it reads this too.
    std::vector<QPair<quint64, quint64>> used;
    for (const Claim& c : m_claims) {
        if (!c.made)
            used.push_back(qMakePair(c.dev, c.ino));
    }
    noteUsed(used);
    // Its own claims go first: a lock belongs to the open folder, so its
    // own would refuse its own removals, and its own marks keep its own
    // folders.
    std::vector<Claim> removable;
    for (auto it = m_claims.rbegin(); it != m_claims.rend(); ++it) {
        Claim& c = *it;
        if (c.fd >= 0)
            ::close(c.fd);
        c.fd = -1;
        QMutexLocker lock(&g_madeMutex);
        auto made = g_made.find(qMakePair(c.dev, c.ino));
        if (failed && c.made && made != g_made.end() && made->maker == m_serial && !made->shared)
            removable.push_back(c);
    }
    // The target and every folder above it on its disk: a download (of this
    // program or another) whose own folder one of them is may write below,
    // through folders past those it keeps open, so no folder goes while one
    // of them is marked. A download whose target one of them is writes only
    // its one entry there, and claims it: that does not keep this clean-up's
    // folders. They are asked before each removal, never locked: a download
    // or a clean-up beside this one does not wait for it.
    std::vector<int> above;
    bool alone = !removable.empty() && !m_claims.empty() && !m_claims.front().made;
    if (alone) {
        const Claim& target = m_claims.front();
        char* real = ::realpath(QFile::encodeName(target.path).constData(), nullptr);
        QByteArray path = real ? QByteArray(real) : QByteArray();
        ::free(real);
        struct stat st;
        if (path.isEmpty() || ::stat(path.constData(), &st) != 0 || quint64(st.st_dev) != target.dev ||
            quint64(st.st_ino) != target.ino)
            alone = false;
        while (alone) {
            // (A folder above that can not be opened is passed over.)
            const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            struct stat now;
            if (fd >= 0 && (::fstat(fd, &now) != 0 || now.st_dev != st.st_dev)) {
                ::close(fd);
                break;
            }
            if (fd >= 0)
                above.push_back(fd);
            if (path == "/")
                break;
            const int slash = path.lastIndexOf('/');
            path = slash > 0 ? path.left(slash) : QByteArray("/");
        }
    }
    const auto noneWritesAbove = [&above] {
        for (int fd : above) {
            if (writesBelow(fd))
                return false;
        }
        return true;
    };
    if (alone) {
        for (const Claim& c : removable) {
            // Only the folder this download made, only while no download
            // may write below a folder above or a folder of this download
            // between it and the target, and only while nobody holds a
            // claim on it (its exclusive lock is kept through the removal:
            // a download adopting it meanwhile waits, then makes it anew).
            std::vector<int> between;
            bool free = noneWritesAbove();
            for (size_t i = 1; free && i < m_claims.size(); ++i) {
                const Claim& up = m_claims[i];
                if (!c.path.startsWith(up.path + QLatin1Char('/')))
                    continue;
                const int fd = ::open(QFile::encodeName(up.path).constData(),
                                      O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
                if (fd < 0)
                    continue;
                between.push_back(fd);
                free = !writesBelow(fd);
            }
            const QByteArray name = QFile::encodeName(c.path);
            const int fd = free ? ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW) : -1;
            struct stat st;
            if (fd >= 0 && ::fstat(fd, &st) == 0 && quint64(st.st_dev) == c.dev &&
                quint64(st.st_ino) == c.ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                !pendingTarget(c.dev, c.ino) && !usedElsewhere(c.dev, c.ino, c.madeAt)) {
                bool mine = false;
                {
                    QMutexLocker lock(&g_madeMutex);
                    auto made = g_made.find(qMakePair(c.dev, c.ino));
                    mine = made != g_made.end() && made->maker == m_serial && !made->shared;
                    if (mine)
                        g_made.erase(made);
                }
                if (mine)
                    ::rmdir(name.constData());
            }
            if (fd >= 0)
                ::close(fd);
            for (int held : between)
                ::close(held);
        }
    }
    for (int held : above)
        ::close(held);
#endif
    QMutexLocker lock(&g_madeMutex);
    for (const Claim& c : m_claims) {
        auto made = g_made.find(qMakePair(c.dev, c.ino));
        if (made != g_made.end() && made->maker == m_serial)
            g_made.erase(made);
    }
    m_claims.clear();
}

// --- the session's side ---

qint64 Ftp::listedPart(const FtpFileInfo& entry) const
{
    return qBound<qint64>(0, entry.size, m_listedShare);
}

QString Ftp::hostPort() const
{
    return m_host + QLatin1Char(':') + QString::number(m_port);
}

FtpDownloadHelper* Ftp::transferHelper()
{
    if (!m_transfer) {
        m_transfer = new FtpDownloadHelper(this, this);
        connect(m_transfer, &FtpDownloadHelper::uploadFinished, this, [this] { emit finished(OpUpload); });
        connect(m_transfer, &FtpDownloadHelper::uploadError, this,
                [this](const QString& err) { emit error(OpUpload, err); });
        connect(m_transfer, &FtpDownloadHelper::downloadFinished, this, &Ftp::onFileDownloaded);
        connect(m_transfer, &FtpDownloadHelper::downloadError, this, &Ftp::onDownloadFailed);
        connect(m_transfer, &FtpDownloadHelper::downloadProgress, this, &Ftp::onFileProgress);
    }
    return m_transfer;
}

bool Ftp::download(QString remotePath, QString localFolder, EntryKind kind, bool askReplace)
{
    // One download at a time: two would share the helper and its file.
    if (remotePath.isEmpty() || m_downloadRunning)
        return false;
    m_downloadRunning = true;
    m_downloadEnding = false;
    m_downloadListed = false;
    m_replaceCheck = askReplace ? ReplaceCheck::Looking : ReplaceCheck::None;
    m_replaceName = remotePath.split(QLatin1Char('/')).last();
    m_downloadCut.clear();
    m_downloadTarget = localFolder.isEmpty() ? QStringLiteral(".") : localFolder;
    if (m_downloadTarget != QLatin1String("/") && m_downloadTarget.endsWith(QLatin1Char('/')))
        m_downloadTarget.chop(1);
    // Every download of the program has its own number.
    static quint64 serials = 0;
    m_downloadSerial = ++serials;
    m_downloadWorker = DownloadWorker::start(m_downloadSerial, this);
    // The target is claimed at once: a clean-up of an earlier download
    // leaves it from now on. (Should it not be there, the first folder or
    // file made in it says so.)
    {
        DownloadWorker* worker = m_downloadWorker.get();
        const QString target = m_downloadTarget;
        {
            QMutexLocker lock(&g_madeMutex);
            g_pendingTargets.insert(m_downloadSerial, target);
        }
        worker->post([worker, target] {
            worker->claim(target, false);
            QMutexLocker lock(&g_madeMutex);
            g_pendingTargets.remove(worker->serial());
        });
        // Whether the name is taken is the disk's to say: the worker looks.
        if (askReplace) {
            const QString name = target + QLatin1Char('/') + m_replaceName;
            worker->post([worker, name] {
                const bool taken = QFileInfo::exists(name);
                worker->tell([serial = worker->serial(), taken](Ftp* ftp) { ftp->onNameLooked(serial, taken); });
            });
        }
    }
    if (m_downloadLister)
        m_downloadLister->deleteLater();
    m_downloadLister = new FtpRecursiveListHelper(this, nullptr);
    connect(m_downloadLister, &FtpRecursiveListHelper::listed, this, &Ftp::onDownloadListed);
    connect(m_downloadLister, &FtpRecursiveListHelper::failed, this, &Ftp::onDownloadListFailed);
    m_downloadLister->list(remotePath, kind);
    return true;
}

bool Ftp::upload(QString localFile, QString remoteFolder)
{
    if (localFile.isEmpty())
        return false;
    return transferHelper()->Upload(localFile, absolutePath(remoteFolder));
}

void Ftp::onDownloadListed(QList<FtpFileInfo> allFiles)
{
    if (!m_downloadRunning || m_downloadEnding)
        return;
    m_downloadQueue = allFiles;
    m_downloadTotal = 0;
    m_downloadDone = 0;
    m_fileReceived = 0;
    // A server may list any size up to the largest number: each file
    // counts at most its share of it, so that the sum stays exact.
    qint64 files = 0;
    for (const FtpFileInfo& entry : qAsConst(m_downloadQueue))
        files += entry.isDir ? 0 : 1;
    m_listedShare = files > 0 ? std::numeric_limits<qint64>::max() / files : 0;
    for (const FtpFileInfo& entry : qAsConst(m_downloadQueue)) {
        if (!entry.isDir)
            m_downloadTotal += listedPart(entry);
    }
    if (m_downloadQueue.isEmpty()) {
        endDownload(true, QStringLiteral("No such file or directory"));
        return;
    }
    m_downloadBase = parentPath(m_downloadQueue.first().path);
    m_downloadListed = true;
    if (m_replaceCheck == ReplaceCheck::None)
        walkDownload();
}

void Ftp::onNameLooked(quint64 serial, bool taken)
{
    if (serial != m_downloadSerial || !m_downloadRunning || m_downloadEnding ||
        m_replaceCheck != ReplaceCheck::Looking)
        return;
    if (taken) {
        m_replaceCheck = ReplaceCheck::Asked;
        emit replaceQuestion(m_replaceName);
        return;
    }
    m_replaceCheck = ReplaceCheck::None;
    if (m_downloadListed)
        walkDownload();
}

bool Ftp::answerReplace(bool replace, const QString& declinedText)
{
    if (!m_downloadRunning || m_downloadEnding || m_replaceCheck != ReplaceCheck::Asked)
        return false;
    m_replaceCheck = ReplaceCheck::None;
    if (!replace) {
        if (m_downloadLister) {
            m_downloadLister->disconnect(this);
            m_downloadLister->deleteLater();
            m_downloadLister = nullptr;
        }
        failDownload(declinedText);
        return true;
    }
    if (m_downloadListed)
        walkDownload();
    return true;
}

void Ftp::onDownloadListFailed(const QString& reason)
{
    // Fetching what was listed before the failure would report a partial
    // tree as a complete download.
    if (!m_downloadRunning || m_downloadEnding)
        return;
    m_downloadQueue.clear();
    endDownload(true, reason.isEmpty() ? QStringLiteral("Listing failed") : reason);
}

void Ftp::endDownload(bool failed, const QString& err)
{
    if (!m_downloadRunning || m_downloadEnding)
        return;
    m_downloadQueue.clear();
    m_downloadEnding = true;
    m_downloadEndFailed = failed;
    m_downloadEndError = err;
    const quint64 serial = m_downloadSerial;
    std::shared_ptr<DownloadWorker> worker = m_downloadWorker;
    if (worker) {
        worker->stopping = true;
        // After whatever the worker still does for the file: the folders
        // the download made go when it failed (the empty ones nobody else
        // uses), and its claims end.
        worker->post([worker = worker.get(), failed] {
            worker->cleanUp(failed);
            worker->tell([serial = worker->serial()](Ftp* ftp) { ftp->completeEnd(serial); });
        });
    }
    // A failure is told once its folders are gone, unless the disk holds
    // the worker: then within a moment, as a cancel is.
    if (!worker || !failed || (m_transfer && m_transfer->endedWithoutTheDisk())) {
        completeEnd(serial);
        return;
    }
    QTimer::singleShot(FtpDownloadHelper::AnswerWithinMs, this, [this, serial] { completeEnd(serial); });
}

void Ftp::completeEnd(quint64 serial)
{
    if (serial != m_downloadSerial || !m_downloadRunning || !m_downloadEnding)
        return;
    if (m_downloadWorker) {
        m_downloadWorker->release();
        m_downloadWorker.reset();
    }
    m_downloadRunning = false;
    m_downloadEnding = false;
    if (m_downloadEndFailed)
        emit error(OpDownload, m_downloadEndError);
    else
        emit finished(OpDownload);
}

void Ftp::cancelDownload(const QString& text)
{
    if (!m_downloadRunning || m_downloadEnding)
        return;
    if (m_transfer && m_transfer->isDownloading()) {
        // The helper ends the file and reports it: as failed, or as done
        // when the cancel came as the file was taking its name. Nothing
        // after it is fetched, so a download with more to fetch ends as
        // failed either way.
        if (m_downloadQueue.size() > 1) {
            m_downloadQueue = m_downloadQueue.mid(0, 1);
            m_downloadCut = text;
        }
        m_transfer->abortDownload(text);
        return;
    }
    // Still listing: whatever the lister hears later goes nowhere.
    if (m_downloadLister) {
        m_downloadLister->disconnect(this);
        m_downloadLister->deleteLater();
        m_downloadLister = nullptr;
    }
    failDownload(text);
}

QString Ftp::localFolderOf(const QString& remotePath) const
{
    if (remotePath == QLatin1String("/"))
        return m_downloadTarget;
    const QString rest = remotePath.mid(m_downloadBase.size());
    const int slash = rest.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return m_downloadTarget;
    return m_downloadTarget + QLatin1Char('/') + rest.left(slash);
}

void Ftp::walkDownload()
{
    if (!m_downloadRunning || m_downloadEnding)
        return;
    // The folders up to the next file are made (or found) and claimed in
    // the worker in one go: the walk goes on when it answers.
    QStringList folders;
    for (const FtpFileInfo& entry : qAsConst(m_downloadQueue)) {
        if (!entry.isDir)
            break;
        const QString folder = localFolderOf(entry.path);
        const QString name = entry.path.split(QLatin1Char('/')).last();
        if (!isInside(folder, m_downloadTarget) ||
            (!name.isEmpty() && !isInside(folder + QLatin1Char('/') + name, m_downloadTarget))) {
            failDownload(QStringLiteral("Refused a path outside the target folder:") + entry.path);
            return;
        }
        if (!name.isEmpty())
            folders.append(QDir::cleanPath(folder + QLatin1Char('/') + name));
    }
    while (!m_downloadQueue.isEmpty() && m_downloadQueue.first().isDir)
        m_downloadQueue.removeFirst();
    if (!folders.isEmpty()) {
        DownloadWorker* worker = m_downloadWorker.get();
        worker->post([worker, folders] {
            QString error;
            for (const QString& folder : folders) {
                if (!error.isEmpty() || worker->stopping)
                    break;
                error = worker->claim(folder, true);
                if (!error.isEmpty()) {
                    qDebug() << "Download Error, can not mkdir" << folder << error;
                    error = QStringLiteral("Can not create directory:") + QFileInfo(folder).fileName();
                }
            }
            worker->tell([serial = worker->serial(), error](Ftp* ftp) { ftp->onFoldersClaimed(serial, error); });
        });
        return;
    }
    if (m_downloadQueue.isEmpty()) {
        endDownload(false);
        return;
    }
    const FtpFileInfo entry = m_downloadQueue.first();
    const QString folder = localFolderOf(entry.path);
    if (!isInside(folder, m_downloadTarget)) {
        failDownload(QStringLiteral("Refused a path outside the target folder:") + entry.path);
        return;
    }
    QString refusal;
    if (!transferHelper()->Download(entry.path, folder, entry.size, &refusal, m_downloadWorker))
        failDownload(refusal.isEmpty() ? QStringLiteral("download error") : refusal);
}

void Ftp::onFoldersClaimed(quint64 serial, const QString& error)
{
    if (serial != m_downloadSerial || !m_downloadRunning || m_downloadEnding)
        return;
    if (!error.isEmpty()) {
        failDownload(error);
        return;
    }
    walkDownload();
}

void Ftp::onFileProgress(qint64 received, qint64 total)
{
    if (!m_downloadRunning || m_downloadQueue.isEmpty())
        return;
    // The whole download's bytes: the files done, and this one so far. The
    // server's word on this file's size replaces its listed size.
    const qint64 listed = listedPart(m_downloadQueue.first());
    m_fileReceived = received;
    const qint64 whole = saturatedSum(m_downloadTotal - listed, total >= 0 ? total : listed);
    emit downloadProgress(saturatedSum(m_downloadDone, received), whole > 0 ? whole : -1);
}

void Ftp::onFileDownloaded()
{
    if (!m_downloadRunning || m_downloadEnding)
        return;
    if (!m_downloadQueue.isEmpty()) {
        // The total never falls below the listed parts still to come.
        const qint64 listed = listedPart(m_downloadQueue.first());
        m_downloadTotal = saturatedSum(m_downloadTotal - listed, m_fileReceived);
        m_downloadDone = saturatedSum(m_downloadDone, m_fileReceived);
        m_fileReceived = 0;
        m_downloadQueue.removeFirst();
    }
    if (!m_downloadCut.isEmpty()) {
        failDownload(m_downloadCut);
        return;
    }
    walkDownload();
}

void Ftp::onDownloadFailed(const QString& err)
{
    m_downloadQueue.clear();
    endDownload(true, err);
}

void Ftp::failDownload(const QString& err)
{
    m_downloadQueue.clear();
    endDownload(true, err);
}

// --- one file each way ---

FtpDownloadHelper::FtpDownloadHelper(Ftp* session, QObject* parent) : QObject(parent), m_session(session) {}


// The file of one download. Its making under a temporary name, its
// bytes, the sync and the rename to its real name go to the disk in its
// download's worker, one step after the other, so that a slow disk never
// holds the event loop. The worker tells the helper, if it is still there,
// of a write that failed and of the end.
struct FtpDownloadHelper::DiskFile : std::enable_shared_from_this<DiskFile>
{
    // A slow disk holds the server back: past this many bytes not yet
    // written the data connection is not read any more, and it is read
    // again once the disk has come down to ResumeBelow.
    static constexpr qint64 MaxQueued = 4 * 1024 * 1024;
    static constexpr qint64 ResumeBelow = 2 * 1024 * 1024;
    // The most one write takes. Each write to a share or a synced stick
    // costs whatever its size, so the writes are as large as what waits,
    // up to this; each ends on a multiple of Block in the file (but the
    // last), never where a network packet happened to end. A cancel does
    // not wait for a whole write: the bytes go down in the system calls
    // the disk takes, and none follows once the file is dropped.
    static constexpr qint64 Piece = 1024 * 1024;
    static constexpr qint64 Block = 4 * 1024;

    QString path;           // the local path asked for
    // The worker's alone: the real name (a link's target: the link stays),
    // made out in the worker, and the file under a temporary name beside it.
    QString target;
    QFile* file = nullptr;
#ifdef Q_OS_UNIX
    // When the file is made by its folder's handle: the folder, and the
    // temporary's name and the real name in it.
    std::shared_ptr<FolderHandle> folder;
    QByteArray temporaryName;
    QByteArray targetName;
#endif
    bool prepared = false;
    std::shared_ptr<DownloadWorker> worker;
    // A helper's own worker (no session's download gave one) ends with
    // the file.
    bool ownWorker = false;

    ~DiskFile()
    {
        if (ownWorker)
            worker->release();
    }

    QMutex mutex;
    // Guarded by the mutex: the helper to tell (none once it is gone), the
    // bytes still to write (the queued pieces, the first one from
    // `headUsed` on; `queued` counts those not yet on the disk), those
    // written, whether news of them is on its way, whether a worker runs,
    // whether the transfer is over and why it failed, the first write that
    // failed, the reason a cancel gives, and the outcome (the file has taken its name or is gone
    // once `done`).
    FtpDownloadHelper* receiver = nullptr;
    QList<QByteArray> chunks;
    int headUsed = 0;
    qint64 queued = 0;
    qint64 written = 0;
    bool newsPosted = false;
    bool working = false;
    bool ending = false;
    QString failure;
    QString writeError;
    QString cancel;
    bool naming = false;  // the rename to the real name has begun
    bool done = false;
    QString outcome;
    // Set with any of failure, writeError and cancel: the worker writes no
    // more, without taking the mutex between the system calls of a write.
    std::atomic<bool> dropping{false};
    // A worker is inside a call to the disk (the making of the file, a
    // write, the sync, the rename, a removal): a cancel does not wait for a
    // disk that holds one.
    std::atomic<bool> onDisk{false};

    struct DiskCall
    {
        explicit DiskCall(std::atomic<bool>& flag) : m_flag(flag) { m_flag = true; }
        ~DiskCall() { m_flag = false; }
        std::atomic<bool>& m_flag;
    };

    // Called with the mutex held.
    void startWorker()
    {
        if (working)
            return;
        working = true;
        std::shared_ptr<DiskFile> self = shared_from_this();
        worker->post([self] { self->work(); });
    }

    // Queues the bytes for the worker; never waits. True when the disk is
    // behind: the caller stops reading until the news says it caught up.
    bool append(const QByteArray& data)
    {
        QMutexLocker lock(&mutex);
        if (ending || stopped())
            return false;
        // Small pieces as they come from the network are joined, so that
        // the list stays short.
        if (!chunks.isEmpty() && chunks.last().size() < 64 * 1024)
            chunks.last().append(data);
        else
            chunks.append(data);
        queued += data.size();
        startWorker();
        return queued >= MaxQueued;
    }

    void end(const QString& reason)
    {
        QMutexLocker lock(&mutex);
        if (ending)
            return;
        ending = true;
        failure = reason;
        if (!reason.isEmpty())
            dropping = true;
        startWorker();
    }

    // Whatever is said first (a failure, a cancel) drops the file; bytes
    // still waiting are not written then. False when it comes too late:
    // the file is taking its name, or the end is decided.
    bool setCancel(const QString& text)
    {
        QMutexLocker lock(&mutex);
        if (done || naming)
            return false;
        if (cancel.isEmpty())
            cancel = text;
        dropping = true;
        return true;
    }

    bool stopped() const { return !writeError.isEmpty() || !cancel.isEmpty() || !failure.isEmpty(); }

    // What the end will say, as far as it is decided. Called with the
    // mutex held.
    QString reason() const { return !failure.isEmpty() ? failure : !writeError.isEmpty() ? writeError : cancel; }

    // Posted while the helper cannot go away (its destructor takes the
    // mutex); should it go before the call arrives, the call goes too.
    // Called with the mutex held.
    template <typename Call>
    void tell(Call call)
    {
        if (!receiver)
            return;
        FtpDownloadHelper* helper = receiver;
        std::shared_ptr<DiskFile> self = shared_from_this();
        QMetaObject::invokeMethod(
            helper, [helper, self, call] { call(helper, self); }, Qt::QueuedConnection);
    }

    // Writes all of `size` bytes, counting each system call's share as it
    // lands; stops early, without a word, once the file is dropped. The
    // system's reason when the disk refuses (a disk that takes part of a
    // write and then no more is full).
    QString writeOut(const char* data, qint64 size)
    {
        while (size > 0 && !dropping) {
#ifdef Q_OS_UNIX
            ssize_t n;
            {
                DiskCall call(onDisk);
                n = ::write(file->handle(), data, size_t(size));
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return qt_error_string(n < 0 ? errno : ENOSPC);
#else
            qint64 n;
            {
                DiskCall call(onDisk);
                n = file->write(data, size);
            }
            if (n <= 0)
                return file->errorString();
#endif
            data += n;
            size -= n;
            QMutexLocker lock(&mutex);
            written += n;
            queued -= n;
            postNews();
        }
        return QString();
    }

    // Takes the next write off the queue into `piece`: as much as waits, up
    // to Piece, ending on a block boundary unless the transfer is over.
    // False when there is nothing to write now. Called with the mutex held.
    bool takePiece(QByteArray& piece)
    {
        qint64 size = qMin(queued, Piece);
        if (!ending && size < Piece)
            size -= (written + size) % Block;
        if (size <= 0)
            return false;
        piece.resize(int(size));
        char* to = piece.data();
        while (size > 0) {
            const QByteArray& head = chunks.first();
            const int n = int(qMin<qint64>(size, head.size() - headUsed));
            memcpy(to, head.constData() + headUsed, size_t(n));
            to += n;
            size -= n;
            headUsed += n;
            if (headUsed == head.size()) {
                chunks.removeFirst();
                headUsed = 0;
            }
        }
        return true;
    }

    // The file under a temporary name beside its target, unless the
    // download was dropped first; a failure to make it fails the download
    // with the system's reason.
    void prepare()
    {
        prepared = true;
        if (dropping)
            return;
        QString error;
        {
            DiskCall call(onDisk);
#ifdef Q_OS_UNIX
            const bool decided = openInFolder(&error);
#else
            const bool decided = false;
#endif
            if (!decided) {
                target = downloadTarget(path, &error);
                if (!target.isEmpty())
                    file = openTemporary(target, &error);
            }
        }
        if (file)
            return;
        qDebug() << "FtpDownloadHelper::Download, can not open local file:" << path << error;
        failWrite(error.isEmpty() ? qt_error_string(EIO) : error);
    }

#ifdef Q_OS_UNIX
    // The file made as openTemporary makes it, in the usual case (its name
    // is no link) by its folder's handle and names alone: the name looked
    // at once, which says whether it is there, a folder, or a link; the
    // temporary made at once with O_EXCL, which says whether its name is
    // taken. False, with nothing made, when the name is a link: its chain is
    // followed by path.
    bool openInFolder(QString* error)
    {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const QString folderPath =
            slash > 0 ? path.left(slash) : slash == 0 ? QStringLiteral("/") : QStringLiteral(".");
        const QByteArray name = QFile::encodeName(path.mid(slash + 1));
        folder = worker->folder(folderPath, error);
        if (!folder)
            return true;
        struct stat old;
        const bool exists = ::fstatat(folder->fd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) {
            *error = qt_error_string(errno);
            folder.reset();
            return true;
        }
        if (exists && S_ISLNK(old.st_mode)) {
            folder.reset();
            return false;
        }
        if (exists && (S_ISDIR(old.st_mode) || ::faccessat(folder->fd, name.constData(), W_OK, 0) != 0)) {
            *error = qt_error_string(S_ISDIR(old.st_mode) ? EISDIR : EACCES);
            folder.reset();
            return true;
        }
        for (int attempt = 0; attempt < 16; ++attempt) {
            const QByteArray temporary =
                QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate() & 0x7fffffff, 0, 36).toLatin1();
            const int fd =
                ::openat(folder->fd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                const int refusal = errno;
                *error = qt_error_string(refusal);
                if (refusal == EEXIST || refusal == EINTR)
                    continue;
                break;
            }
            // A disk without modes refuses, as in openTemporary.
            if (exists && S_ISREG(old.st_mode))
                (void)::fchmod(fd, old.st_mode & 0777);
            file = new QFile;
            if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
                *error = file->errorString();
                delete file;
                file = nullptr;
                ::close(fd);
                ::unlinkat(folder->fd, temporary.constData(), 0);
                break;
            }
            temporaryName = temporary;
            targetName = name;
            target = path;
            return true;
        }
        folder.reset();
        return true;
    }
#endif

    // The disk refused the file: the first refusal drops it and is told
    // to the helper, which ends the transfer with it.
    void failWrite(const QString& error)
    {
        QMutexLocker lock(&mutex);
        if (!writeError.isEmpty())
            return;
        writeError = error;
        dropping = true;
        tell([error](FtpDownloadHelper* helper, const std::shared_ptr<DiskFile>& disk) {
            if (disk == helper->m_downloadDisk)
                helper->onWriteFailed(error);
        });
    }

    void work()
    {
        if (!prepared)
            prepare();
        QByteArray piece;
        for (;;) {
            {
                QMutexLocker lock(&mutex);
                if (stopped()) {
                    queued = 0;
                    chunks.clear();
                    headUsed = 0;
                }
                if (stopped() || !takePiece(piece)) {
                    if (ending && !done && (stopped() || queued == 0))
                        break;
                    working = false;
                    return;
                }
            }
            const QString error = writeOut(piece.constData(), piece.size());
            if (!error.isEmpty())
                failWrite(error);
        }
        finish();
    }

    // What is on the disk so far, and whether the reader may go on; one
    // piece of news on its way at a time. Called with the mutex held.
    void postNews()
    {
        if (newsPosted)
            return;
        newsPosted = true;
        tell([](FtpDownloadHelper* helper, const std::shared_ptr<DiskFile>& disk) { helper->onDiskNews(disk); });
    }

    // The transfer is over and every byte written: the file is synced once
    // and takes its name, unless the transfer failed, a write failed, the
    // sync failed or a cancel came before the name was taken.
    void finish()
    {
        DiskCall call(onDisk);
        QString error;
        {
            QMutexLocker lock(&mutex);
            error = reason();
        }
        // Some disks find out only at the sync that the blocks cannot be
        // written. Only what failed counts: a disk without modes (FAT, some
        // shares) refused the old file's mode at the start, and that is no
        // reason to fail.
        if (!file) {
#ifdef Q_OS_UNIX
            folder.reset();
#endif
            QMutexLocker lock(&mutex);
            done = true;
            working = false;
            outcome = error.isEmpty() ? qt_error_string(EIO) : error;
            tell([](FtpDownloadHelper* helper, const std::shared_ptr<DiskFile>& disk) { helper->onDownloadEnded(disk); });
            return;
        }
#ifdef Q_OS_UNIX
        if (error.isEmpty() && ::fsync(file->handle()) != 0)
            error = qt_error_string(errno);
#else
        if (error.isEmpty() && !file->flush())
            error = file->errorString();
#endif
        const QString temporary = file->fileName();
        file->close();
        delete file;
        file = nullptr;
#ifdef Q_OS_UNIX
        // A file takes its name only where the user's tree still is. The
        // folder renamed, moved to the trash or replaced by a new one of
        // the same name meanwhile: the handle would put this file into the
        // moved folder while the download's next folders and files go by
        // path to whatever the path names now, and the download would end
        // as done with no folder holding the whole of it. One look at the
        // path a file; where it names another folder, or none, the file is
        // dropped and the download fails as for a path that is gone. The
        // look is for the file's own temporary (a name no other file has)
        // through the path, not for the folder's number: some disks give a
        // folder a new number while it is held.
        // (The folder is opened by its path, then the temporary looked at in
        // it: the two names together may be longer than a path can be.)
        if (folder && error.isEmpty()) {
            const int here = openFolderByPath(folder->path);
            struct stat named;
            if (here < 0 || ::fstatat(here, temporaryName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
                error = qt_error_string(errno);
            if (here >= 0)
                ::close(here);
        }
#endif

        // A cancel counts until the name is being taken; from then on the
        // rename goes through and the download ends as done, so whoever
        // asks afterwards learns what the disk holds. The rename and the
        // removal run without the mutex: the GUI thread takes it, and a
        // slow share must not hold it up.
        {
            QMutexLocker lock(&mutex);
            if (error.isEmpty())
                error = cancel;
            naming = error.isEmpty();
        }
#ifdef Q_OS_UNIX
        if (folder) {
            // Both names in the folder the file was made in.
            if (error.isEmpty() &&
                ::renameat(folder->fd, temporaryName.constData(), folder->fd, targetName.constData()) != 0)
                error = qt_error_string(errno);
            if (!error.isEmpty())
                ::unlinkat(folder->fd, temporaryName.constData(), 0);
            folder.reset();
        } else
#endif
        {
            if (error.isEmpty())
                error = takeName(temporary, target);
            if (!error.isEmpty())
                QFile::remove(temporary);
        }
        QMutexLocker lock(&mutex);
        done = true;
        working = false;
        outcome = error;
        tell([](FtpDownloadHelper* helper, const std::shared_ptr<DiskFile>& disk) { helper->onDownloadEnded(disk); });
    }

    // Renames over an existing file in one step; the error text, or empty.
    static QString takeName(const QString& from, const QString& to)
    {
#ifdef Q_OS_UNIX
        if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
            return qt_error_string(errno);
        return QString();
#else
        QFile::remove(to);
        QFile file(from);
        return file.rename(to) ? QString() : file.errorString();
#endif
    }
};

FtpDownloadHelper::~FtpDownloadHelper()
{
    for (FtpClient* c : {m_downloadClient, m_uploadClient}) {
        if (c) {
            c->disconnect(this);
            c->abort();
        }
    }
    // The workers go on without us and drop the file (and the folders its
    // download made) unless it has already taken its name: nobody will
    // hear of this download.
    letGo(QStringLiteral("The download was closed."));
    delete m_uploadFile;
}

void FtpDownloadHelper::letGo(const QString& text)
{
    if (!m_downloadDisk)
        return;
    std::shared_ptr<DiskFile> disk = std::move(m_downloadDisk);
    {
        QMutexLocker lock(&disk->mutex);
        disk->receiver = nullptr;
    }
    disk->setCancel(text);
    disk->end(text);
    m_downloading = false;
    m_downloadEnding = false;
    if (m_answerTimer)
        m_answerTimer->stop();
}

void FtpDownloadHelper::abandonDownload()
{
    if (!m_downloading)
        return;
    letGo(QCoreApplication::translate("FtpClient", "Aborted."));
    // Its command ends as aborted and is no news any more.
    if (m_downloadClient)
        m_downloadClient->abort();
}

void FtpDownloadHelper::waitForDisks()
{
    DownloadWorker::waitForAll();
}

void FtpDownloadHelper::shareRecord(const QString& path)
{
#ifdef Q_OS_UNIX
    SharedRecord& record = sharedRecord();
    QMutexLocker lock(&record.mutex);
    if (record.fd >= 0)
        ::close(record.fd);
    record.fd = -1;
    ++record.generation;
    record.read = 0;
    record.partial.clear();
    record.folders.clear();
    record.warned = false;
    if (path.isEmpty())
        return;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        warnOfRecord(record, QStringLiteral("the shared record %1 cannot be opened:").arg(path),
                     fd < 0 ? errno : EPERM);
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // No other start holds it: what the starts before noted is of no use
    // any more. Each start holds it shared for the rest of its life, so
    // that none empties it under another.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        (void)::ftruncate(fd, 0);
    while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
    }
    record.fd = fd;
#else
    Q_UNUSED(path)
#endif
}

void FtpDownloadHelper::answerSoon()
{
    if (!m_answerTimer) {
        m_answerTimer = new QTimer(this);
        m_answerTimer->setSingleShot(true);
        connect(m_answerTimer, &QTimer::timeout, this, &FtpDownloadHelper::endWithoutTheDisk);
    }
    if (!m_answerTimer->isActive()) {
        m_answerClock.start();
        m_answerTimer->start(AnswerWithinMs);
    }
}

void FtpDownloadHelper::endWithoutTheDisk()
{
    if (!m_downloading || !m_downloadDisk)
        return;
    QString text;
    {
        QMutexLocker lock(&m_downloadDisk->mutex);
        // Its end is on its way, or the file is taking its name: that end
        // is the one to tell.
        if (m_downloadDisk->done || m_downloadDisk->naming)
            return;
        text = m_downloadDisk->reason();
    }
    // A worker not inside a call to the disk is about to end the file (it
    // waits for the processor, not for the disk): a little longer, so that
    // the end says what the disk holds.
    if (!m_downloadDisk->onDisk && m_answerClock.elapsed() < 8 * AnswerWithinMs) {
        m_answerTimer->start(AnswerWithinMs / 5);
        return;
    }
    // The disk still holds the file (a write or the sync that does not
    // return): the download ends for the user now, and the workers drop
    // the file and the folders its download made once the disk is back.
    std::shared_ptr<DiskFile> disk = std::move(m_downloadDisk);
    {
        QMutexLocker lock(&disk->mutex);
        disk->receiver = nullptr;
    }
    disk->end(text);
    m_downloadEnding = false;
    m_downloading = false;
    m_endedWithoutTheDisk = true;
    report(m_downloadPath, "download", text, &FtpDownloadHelper::downloadFinished, &FtpDownloadHelper::downloadError);
}

FtpClient* FtpDownloadHelper::client(FtpClient*& slot)
{
    if (!slot) {
        slot = new FtpClient(this);
        slot->setReplyTimeout(m_session->client()->replyTimeout());
        if (&slot == &m_downloadClient) {
            connect(slot, &FtpClient::commandFinished, this, &FtpDownloadHelper::onDownloadCommandFinished);
            connect(slot, &FtpClient::dataRead, this, &FtpDownloadHelper::onDownloadData);
            // The progress is what the disk holds; the server's word on
            // the size comes with the bytes received.
            connect(slot, &FtpClient::dataTransferProgress, this,
                    [this](qint64, qint64 total) { m_downloadTotal = total; });
        } else {
            connect(slot, &FtpClient::commandFinished, this, &FtpDownloadHelper::onUploadCommandFinished);
        }
    }
    // Each direction logs in on its own connection to the instrument, once,
    // and again after the connection was lost.
    if (slot->state() != FtpClient::LoggedIn) {
        slot->connectToHost(m_session->m_host, m_session->m_port);
        slot->login(m_session->m_user, m_session->m_password);
    }
    return slot;
}

bool FtpDownloadHelper::Download(QString remotePath, QString localFolder, qint64 listedSize, QString* refusal,
                                 std::shared_ptr<DownloadWorker> worker)
{
    Q_UNUSED(refusal)
    if (m_downloading) {
        qDebug() << "FtpDownloadHelper::Download in progress, please try angain later!";
        return false;
    }
    if (remotePath.isEmpty() || localFolder.isEmpty() || !m_session)
        return false;
    const QString name = remotePath.split(QLatin1Char('/')).last();
    // The local file must be a plain name inside the folder, and the path
    // must not split the server's command line.
    if (!Ftp::isAcceptableName(name) || !FtpClient::isValidArgument(Ftp::toServerName(remotePath))) {
        qDebug() << "FtpDownloadHelper::Download, refused name:" << remotePath;
        return false;
    }
    const QString localPath =
        localFolder + (localFolder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;

    m_downloadDisk = std::make_shared<DiskFile>();
    m_downloadDisk->path = localPath;
    m_downloadDisk->ownWorker = !worker;
    m_downloadDisk->worker = worker ? std::move(worker) : DownloadWorker::start(0, nullptr);
    m_downloadDisk->receiver = this;
    m_downloadEnding = false;
    m_endedWithoutTheDisk = false;
    m_downloadPath = localPath;
    m_downloadFailure.clear();
    m_downloadTotal = listedSize;
    // The file is made in the worker, beside the transfer's start.
    {
        QMutexLocker lock(&m_downloadDisk->mutex);
        m_downloadDisk->startWorker();
    }
    FtpClient* c = client(m_downloadClient);
    m_downloadId = c->get(Ftp::toServerName(remotePath), listedSize);
    qDebug() << "FtpDownloadHelper::Start download file:" << remotePath;
    m_downloading = true;
    return true;
}

bool FtpDownloadHelper::Upload(QString localFile, QString remoteFolder)
{
    if (m_uploading) {
        qDebug() << "FtpDownloadHelper::Upload in progress, please try angain later!";
        return false;
    }
    if (remoteFolder.isEmpty() || localFile.isEmpty() || !m_session)
        return false;
    const QString name = localFile.split(QLatin1Char('/')).last();
    if (!Ftp::isAcceptableName(name) || !FtpClient::isValidArgument(Ftp::toServerName(remoteFolder))) {
        qDebug() << "FtpDownloadHelper::Upload, refused name:" << localFile;
        return false;
    }
    delete m_uploadFile;
    m_uploadFile = new QFile(localFile);
    if (!m_uploadFile->open(QIODevice::ReadOnly)) {
        qDebug() << "FtpDownloadHelper::Upload, can not open local file:" << localFile;
        delete m_uploadFile;
        m_uploadFile = nullptr;
        return false;
    }
    const QString remotePath =
        remoteFolder + (remoteFolder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
    m_uploadName = localFile;
    m_uploadFailure.clear();
    FtpClient* c = client(m_uploadClient);
    m_uploadId = c->put(m_uploadFile, Ftp::toServerName(remotePath));
    qDebug() << "FtpDownloadHelper::Start upload file:" << remotePath;
    m_uploading = true;
    return true;
}

void FtpDownloadHelper::abort()
{
    for (FtpClient* c : {m_downloadClient, m_uploadClient}) {
        if (c) {
            c->abort();
            c->close();
        }
    }
    // The session goes: the abort has ended the transfer, and the download
    // ends once the disk is done with its file (dropped, unless it has
    // taken its name already), so that its end says what the disk holds.
    if (m_downloading) {
        const QString text = QCoreApplication::translate("FtpClient", "Aborted.");
        const bool dropped = m_downloadDisk->setCancel(text);
        if (!m_downloadEnding)
            endDownload(m_downloadFailure.isEmpty() ? text : m_downloadFailure);
        if (dropped)
            answerSoon();
    }
}

void FtpDownloadHelper::abortDownload(const QString& text)
{
    if (!m_downloading)
        return;
    // Bytes not yet on the disk are not written any more; a write or a
    // sync the disk holds cannot be broken off: the file is dropped once
    // it is over, unless it has taken its name already.
    const bool dropped = m_downloadDisk->setCancel(text);
    if (!m_downloadEnding && m_downloadClient) {
        if (m_downloadFailure.isEmpty())
            m_downloadFailure = text;
        m_downloadClient->abort();
    }
    if (dropped && m_downloading)
        answerSoon();
}

void FtpDownloadHelper::onDownloadData(const QByteArray& data)
{
    if (!m_downloading || m_downloadEnding || !m_downloadFailure.isEmpty())
        return;
    // The disk is behind: the server waits (TCP holds it back) until the
    // disk has caught up, rather than the bytes piling up here.
    if (m_downloadDisk->append(data))
        m_downloadClient->setDataPaused(true);
}

void FtpDownloadHelper::onDiskNews(const std::shared_ptr<DiskFile>& disk)
{
    if (disk != m_downloadDisk)
        return;
    qint64 written;
    bool caughtUp;
    {
        QMutexLocker lock(&disk->mutex);
        disk->newsPosted = false;
        written = disk->written;
        caughtUp = disk->queued <= DiskFile::ResumeBelow;
    }
    if (caughtUp && m_downloadClient)
        m_downloadClient->setDataPaused(false);
    emit downloadProgress(written, m_downloadTotal);
}

void FtpDownloadHelper::onWriteFailed(const QString& error)
{
    if (!m_downloading || m_downloadEnding)
        return;
    if (m_downloadFailure.isEmpty())
        m_downloadFailure = error;
    m_downloadClient->abort();
}

bool FtpDownloadHelper::transferEnded(FtpClient* client, int transferId, int id, bool failed, QString* failure)
{
    // A command before the file (the connection, the login) that fails
    // gives the transfer its reason; the transfer's own end is reported
    // once its command ends, whatever ended it.
    if (failed && failure->isEmpty())
        *failure = client->errorString();
    return id == transferId;
}

void FtpDownloadHelper::report(const QString& name, const char* what, const QString& failure,
                               void (FtpDownloadHelper::*finished)(), void (FtpDownloadHelper::*error)(QString))
{
    if (failure.isEmpty()) {
        qDebug() << name << what << "OK";
        emit(this->*finished)();
    } else {
        qDebug() << name << what << failure;
        emit(this->*error)(failure);
    }
}

void FtpDownloadHelper::onDownloadCommandFinished(int id, bool failed)
{
    if (m_downloading && !m_downloadEnding &&
        transferEnded(m_downloadClient, m_downloadId, id, failed, &m_downloadFailure))
        endDownload(m_downloadFailure);
}

void FtpDownloadHelper::endDownload(QString failure)
{
    // The download runs on until the workers are done: a second one is
    // refused meanwhile, and a folder's next file starts only after it.
    m_downloadEnding = true;
    m_downloadDisk->end(failure);
}

void FtpDownloadHelper::onDownloadEnded(const std::shared_ptr<DiskFile>& disk)
{
    // The end of a download ended already (by abort) is no news.
    if (disk != m_downloadDisk)
        return;
    if (m_answerTimer)
        m_answerTimer->stop();
    m_downloadDisk.reset();
    m_downloadEnding = false;
    m_downloading = false;
    report(m_downloadPath, "download", disk->outcome, &FtpDownloadHelper::downloadFinished,
           &FtpDownloadHelper::downloadError);
}

void FtpDownloadHelper::onUploadCommandFinished(int id, bool failed)
{
    if (!m_uploading || !transferEnded(m_uploadClient, m_uploadId, id, failed, &m_uploadFailure))
        return;
    m_uploading = false;
    if (m_uploadFile)
        m_uploadFile->close();
    report(m_uploadName, "upload", m_uploadFailure, &FtpDownloadHelper::uploadFinished, &FtpDownloadHelper::uploadError);
}
