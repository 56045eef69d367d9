// The disk side of a download: its worker thread, the folders it makes and
// their removal (DownloadWorker::cleanUp, the one place a download removes
// a folder), and its file, written under a temporary name and renamed
// (FtpDownloadHelper::DiskFile: the one place a download writes a file).

#include "files/downloaddisk.h"

#include "files/ftp.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <system_error>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

namespace {

// The file a download into `path` writes: where its chain of symbolic
// links ends, so that every link stays and the file the last one names gets
// the bytes (made there when it is not there yet). The chain is followed as
// the system follows it: a link's text counts from the folder the link is
// in, and more links than the system follows in one path (a loop among
// them) give the system's error, with no file to write. `beforeCall` runs
// before each call to the disk.
QString downloadTarget(const QString& path, QString* error, const std::function<void()>& beforeCall)
{
    // The links the system follows for one path before it gives up.
    constexpr int MaxLinks = 40;
    QString at = path;
    for (int links = 0;; ++links) {
        const QFileInfo info(at);
        beforeCall();
        if (!info.isSymLink())
            return at;
        if (links == MaxLinks) {
            *error = qt_error_string(ELOOP);
            return QString();
        }
        QString text;
#ifdef Q_OS_UNIX
        QByteArray buffer(PATH_MAX, Qt::Uninitialized);
        beforeCall();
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
            beforeCall();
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
// written. `beforeCall` runs before each call to the disk.
QFile* openTemporary(const QString& target, QString* error, const std::function<void()>& beforeCall)
{
    const QFileInfo existing(target);
    beforeCall();
    if (existing.isDir()) {
        *error = qt_error_string(EISDIR);
        return nullptr;
    }
    beforeCall();
    if (existing.exists() && !existing.isWritable()) {
        *error = qt_error_string(EACCES);
        return nullptr;
    }
    const QString folder = existing.absolutePath() + QLatin1Char('/');
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name =
            folder +
            QStringLiteral(".%1.part").arg(QRandomGenerator::global()->generate() & 0x7fffffff, 0, 36);
        auto* file = new QFile(name);
        beforeCall();
        // Unbuffered: the workers write the pieces they choose themselves.
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            // A disk without modes (FAT, many shares) refuses: the file
            // keeps the mode the disk gives, and nothing is said of it.
            if (existing.isFile()) {
#ifdef Q_OS_UNIX
                struct stat old;
                beforeCall();
                const bool found = ::stat(QFile::encodeName(target).constData(), &old) == 0;
                beforeCall();
                if (found)
                    (void)::fchmod(file->handle(), old.st_mode & 0777);
#else
                file->setPermissions(existing.permissions());
#endif
            }
            return file;
        }
        *error = file->errorString();
        beforeCall();
        const bool taken = QFileInfo::exists(name);
        delete file;
        if (!taken)
            return nullptr;
    }
    return nullptr;
}

// Where the workers post their news to the GUI thread: an object of that
// thread that never goes away, so that a worker needs nothing of its
// receiver's (which may go meanwhile) and no lock to post; the GUI thread
// alone looks, when the news arrives, whether the receiver still listens.
QObject* newsDesk()
{
    static QObject* const desk = [] {
        auto* made = new QObject;
        if (QCoreApplication::instance())
            made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return desk;
}

#ifdef Q_OS_UNIX
// A folder opened by its path only to name it in later calls (nothing of
// it is read): -1, with errno, when it cannot be reached.
int openFolderByPath(const QString& path)
{
#ifdef O_PATH
    const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    return ::open(QFile::encodeName(path).constData(), flags);
}

// The device and number of a folder held by `fd`, as the look that reached
// it told them (a disk that keeps no status is not asked again).
bool folderNumber(int fd, quint64* dev, quint64* ino)
{
#if defined(Q_OS_LINUX) && defined(STATX_INO)
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO, &sx) == 0) {
        *dev = quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor));
        *ino = quint64(sx.stx_ino);
        return true;
    }
#endif
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    *dev = quint64(st.st_dev);
    *ino = quint64(st.st_ino);
    return true;
}

// Whether `name` in the folder held by `holder` is still the folder with
// that device and number (not a link, nor one the user put under the name).
// One look: the name's look-up tells its number, which is not asked again.
bool foundUnder(int holder, const QByteArray& name, quint64 dev, quint64 ino)
{
#if defined(Q_OS_LINUX) && defined(STATX_INO)
    struct statx sx;
    if (::statx(holder, name.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, STATX_TYPE | STATX_INO,
                &sx) == 0)
        return S_ISDIR(sx.stx_mode) && quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)) == dev &&
               quint64(sx.stx_ino) == ino;
    if (errno != ENOSYS)
        return false;
#endif
    struct stat st;
    return ::fstatat(holder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           quint64(st.st_dev) == dev && quint64(st.st_ino) == ino;
}
#endif

} // namespace

std::atomic<void (*)(const std::atomic<bool>&)> DownloadDiskSeam::beforeIdle{nullptr};

#ifdef Q_OS_UNIX
FolderHandle::~FolderHandle()
{
    if (fd >= 0)
        ::close(fd);
}
#endif

// --- the worker ---

std::shared_ptr<DownloadWorker> DownloadWorker::start(quint64 serial, Ftp* receiver)
{
    auto worker = std::shared_ptr<DownloadWorker>(new DownloadWorker(serial, receiver));
    QList<QStringList> given;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        // Those that have ended are joined (at once) and forgotten. One a
        // closed session let go of while its clean-up still ran gives up
        // its folders now: this download may use them.
        for (auto it = registry().begin(); it != registry().end();) {
            DownloadWorker* earlier = it->get();
            if (earlier->m_ended) {
                earlier->m_thread.join();
                it = registry().erase(it);
                continue;
            }
            if (serial != 0 && earlier->m_cleanUpPending && earlier->m_receiver == nullptr &&
                earlier->m_foldersUntil.load() == std::numeric_limits<qint64>::max())
                given.append(earlier->giveUp());
            ++it;
        }
        registry().push_back(worker);
        DownloadWorker* self = worker.get();
        worker->m_thread = std::thread([self] { self->run(); });
    }
    for (const QStringList& left : qAsConst(given)) {
        if (!left.isEmpty())
            qWarning().noquote() << "Download: a closed download's folders left for a new one:"
                                 << left.join(QStringLiteral(", "));
    }
    return worker;
}

DownloadWorker::~DownloadWorker()
{
    if (m_thread.joinable())
        m_thread.detach();
}

void DownloadWorker::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended) {
            qWarning() << "DownloadWorker: a call after the end";
            return;
        }
        m_tasks.push_back(std::move(task));
    }
    // The wake-up once the lock is let go: the worker it wakes does not
    // find it taken.
    m_wake.notify_one();
}

void DownloadWorker::release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
    }
    // (A helper's own worker has none, and may be let go in the worker.)
    if (m_receiver)
        m_receiver = nullptr;
    m_wake.notify_one();
}

void DownloadWorker::tell(std::function<void(Ftp*)> call)
{
    std::shared_ptr<DownloadWorker> self = shared_from_this();
    ThreadHandOver::post(newsDesk(), [self, call] {
        if (Ftp* ftp = self->m_receiver)
            call(ftp);
    });
}

qint64 DownloadWorker::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void DownloadWorker::foldersOursUntil(Clock::time_point when)
{
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    qint64 unset = std::numeric_limits<qint64>::max();
    m_foldersUntil.compare_exchange_strong(unset, ms);
}

std::mutex& DownloadWorker::registryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Never destroyed: a worker still held by a disk when the process ends
// (it did not wait) is no reason to abort it.
std::list<std::shared_ptr<DownloadWorker>>& DownloadWorker::registry()
{
    static auto* list = new std::list<std::shared_ptr<DownloadWorker>>;
    return *list;
}

void DownloadWorker::waitForAll()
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

void DownloadWorker::cleanUpAsked()
{
    m_cleanUpPending = true;
}

void DownloadWorker::pulse(bool sync)
{
    m_inSync.store(sync, std::memory_order_relaxed);
    m_callSince.store(nowMs(), std::memory_order_relaxed);
}

qint64 DownloadWorker::heldInMs() const
{
    const qint64 bound = m_inSync.load(std::memory_order_relaxed) ? FtpDownloadHelper::SyncWithinMs
                                                                  : FtpDownloadHelper::AnswerWithinMs;
    const qint64 since = m_callSince.load(std::memory_order_relaxed);
    return since == 0 ? bound : bound - (nowMs() - since);
}

bool DownloadWorker::held() const
{
    return m_callSince.load(std::memory_order_relaxed) != 0 && heldInMs() <= 0;
}

bool DownloadWorker::syncingWithoutFolders()
{
    if (m_callSince.load(std::memory_order_relaxed) == 0 || !m_inSync.load(std::memory_order_relaxed))
        return false;
    std::lock_guard<std::mutex> lock(m_madeMutex);
    return m_made.empty();
}

QStringList DownloadWorker::giveUp()
{
    foldersOursUntil(Clock::now());
    QStringList left;
    std::lock_guard<std::mutex> lock(m_madeMutex);
    for (const Made& made : m_made)
        left.append(QDir::toNativeSeparators(made.path));
    return left;
}

QStringList DownloadWorker::waitForFolders()
{
    // (A worker's calls answer within their bound: a look every few
    // milliseconds.)
    QStringList told;
    for (;;) {
        bool waits = false;
        QList<QStringList> given;
        {
            std::lock_guard<std::mutex> lock(registryMutex());
            // Only a failed download's clean-up removes folders; the
            // helper's own worker, for a single file, makes none.
            for (const auto& worker : registry()) {
                if (worker->m_ended || !worker->m_cleanUpPending ||
                    worker->m_foldersUntil.load() != std::numeric_limits<qint64>::max())
                    continue;
                if (worker->held())
                    given.append(worker->giveUp());
                else
                    waits = true;
            }
        }
        for (const QStringList& left : qAsConst(given)) {
            if (!left.isEmpty())
                told << QStringLiteral("a stopped download's disk did not answer; the folders it made "
                                       "were left there: %1")
                            .arg(left.join(QStringLiteral(", ")));
        }
        if (!waits)
            return told;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void DownloadWorker::run()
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
        pulse();
        task();
        m_callSince.store(0, std::memory_order_relaxed);
    }
#ifdef Q_OS_UNIX
    m_folder.reset();
    m_holders.clear();
    m_pendingBase.reset();
#endif
}

#ifdef Q_OS_UNIX
std::shared_ptr<FolderHandle> DownloadWorker::folder(const QString& path, QString* error)
{
    if (m_folder && m_folder->path == path)
        return m_folder;
    m_folder.reset();
    pulse();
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

#ifdef Q_OS_UNIX
std::shared_ptr<FolderHandle> DownloadWorker::heldHandle(const QString& path)
{
    {
        std::lock_guard<std::mutex> lock(m_madeMutex);
        for (const Made& earlier : m_made) {
            if (earlier.path == path)
                return earlier.self;
        }
    }
    for (const auto& kept : m_holders) {
        if (kept->path == path)
            return kept;
    }
    if (m_folder && QDir::cleanPath(m_folder->path) == path)
        return m_folder;
    return nullptr;
}

void DownloadWorker::keepHoldersAbove(const QString& path)
{
    m_holders.erase(std::remove_if(m_holders.begin(), m_holders.end(),
                                   [&path](const std::shared_ptr<FolderHandle>& kept) {
                                       return kept->path != path &&
                                              !path.startsWith(kept->path + QLatin1Char('/'));
                                   }),
                    m_holders.end());
}

bool DownloadWorker::takePending(const QString& folder, std::shared_ptr<FolderHandle>* base,
                                 QStringList* pending)
{
    const bool its = !m_pending.isEmpty() && m_pendingBase &&
                     QDir::cleanPath(m_pending.last()) == QDir::cleanPath(folder);
    if (its) {
        *base = std::move(m_pendingBase);
        *pending = m_pending;
    }
    m_pending.clear();
    m_pendingBase.reset();
    return its;
}

void DownloadWorker::keepFolder(std::shared_ptr<FolderHandle> handle)
{
    m_folder = std::move(handle);
}
#endif

QString DownloadWorker::findFolders(const QStringList& folders, QString* failedAt)
{
#ifdef Q_OS_UNIX
    m_pending.clear();
    m_pendingBase.reset();
    if (folders.isEmpty())
        return QString();
    *failedAt = folders.first();
    if (stopping)
        return qt_error_string(ECANCELED);
    // Each folder is looked up by its name in the one above (one round
    // trip on a share), from a handle the worker holds when it can.
    const QString first = QDir::cleanPath(folders.first());
    const int slash = first.lastIndexOf(QLatin1Char('/'));
    std::shared_ptr<FolderHandle> at = heldHandle(slash > 0 ? first.left(slash) : QStringLiteral("/"));
    if (at && std::find(m_holders.begin(), m_holders.end(), at) == m_holders.end()) {
        // (The last file's folder: the first folder made in it holds on.)
        keepHoldersAbove(at->path);
        m_holders.push_back(at);
    }
    if (!at) {
        pulse();
        const int fd = openFolderByPath(slash > 0 ? first.left(slash) : QStringLiteral("/"));
        if (fd < 0)
            return qt_error_string(errno);
        at = std::make_shared<FolderHandle>();
        at->path = slash > 0 ? first.left(slash) : QStringLiteral("/");
        at->fd = fd;
        keepHoldersAbove(at->path);
        m_holders.push_back(at);
    }
    for (int i = 0; i < folders.size(); ++i) {
        const QString path = QDir::cleanPath(folders.at(i));
        *failedAt = path;
        const QByteArray name = QFile::encodeName(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
#ifdef O_PATH
        const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
        pulse();
        const int fd = ::openat(at->fd, name.constData(), flags);
        if (fd < 0) {
            if (errno != ENOENT)
                return qt_error_string(errno);
            // A link to nothing under the name is no folder to be made:
            // told now, as a folder that cannot be made always was, not
            // after the file's whole transfer.
            struct stat named;
            pulse();
            if (::fstatat(at->fd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0)
                return qt_error_string(EEXIST);
            // Not there: neither is any below it. They wait for the file's
            // end.
            m_pending = folders.mid(i);
            m_pendingBase = at;
            failedAt->clear();
            return QString();
        }
        // There already (a folder, or a link to one): used as it is, and
        // never the clean-up's.
        auto found = std::make_shared<FolderHandle>();
        found->path = path;
        found->fd = fd;
        keepHoldersAbove(path);
        m_holders.push_back(found);
        at = std::move(found);
    }
    failedAt->clear();
    return QString();
#else
    for (const QString& folder : folders) {
        const QString error = makeFolder(folder);
        if (!error.isEmpty()) {
            *failedAt = folder;
            return error;
        }
    }
    return QString();
#endif
}

QString DownloadWorker::makeFolder(const QString& path, std::shared_ptr<FolderHandle>* handle, bool* existed)
{
    if (stopping)
        return qt_error_string(ECANCELED);
    pulse();
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    const bool made = ::mkdir(name.constData(), 0777) == 0;
    if (!made && errno != EEXIST)
        return qt_error_string(errno);
    // There already: a folder, or a link to one, is used as it is. The
    // handle costs the disk what a look at the path costs, and is kept for
    // the clean-up when the folder is the download's own.
    pulse();
    const int fd = openFolderByPath(path);
    if (fd < 0)
        return qt_error_string(errno);
    auto self = std::make_shared<FolderHandle>();
    self->path = QDir::cleanPath(path);
    self->fd = fd;
    if (handle)
        *handle = self;
    if (existed)
        *existed = !made;
    if (!made)
        return QString();
    quint64 dev = 0;
    quint64 ino = 0;
    if (!folderNumber(fd, &dev, &ino))
        return qt_error_string(errno);
    const int slash = self->path.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash > 0 ? self->path.left(slash) : QStringLiteral("/");
    // Only the handles on this folder's way down are kept.
    keepHoldersAbove(parent);
    std::shared_ptr<FolderHandle> holder;
    {
        std::lock_guard<std::mutex> lock(m_madeMutex);
        for (const Made& earlier : m_made) {
            if (earlier.path == parent)
                holder = earlier.self;
        }
    }
    for (const auto& kept : m_holders) {
        if (!holder && kept->path == parent)
            holder = kept;
    }
    if (!holder) {
        // The first folder made in one that was there: its holder by its
        // path, once for all the folders made in it.
        pulse();
        const int up = openFolderByPath(parent);
        if (up >= 0) {
            holder = std::make_shared<FolderHandle>();
            holder->path = parent;
            holder->fd = up;
            m_holders.push_back(holder);
        }
    }
    std::lock_guard<std::mutex> lock(m_madeMutex);
    m_made.push_back(Made{self->path, dev, ino, QFile::encodeName(self->path.mid(slash + 1)), self, holder});
    return QString();
#else
    if (existed)
        *existed = QFileInfo(path).isDir();
    if (QFileInfo(path).isDir())
        return QString();
    if (!QDir().mkdir(path))
        return QStringLiteral("Can not create directory:") + path;
    std::lock_guard<std::mutex> lock(m_madeMutex);
    m_made.push_back(Made{path});
    return QString();
#endif
}

void DownloadWorker::filled(const QString& folder)
{
    const QString full = QDir::cleanPath(folder);
    std::vector<Made> delivered;
    {
        std::lock_guard<std::mutex> lock(m_madeMutex);
        const auto firstDelivered =
            std::stable_partition(m_made.begin(), m_made.end(), [&full](const Made& made) {
                return !(full == made.path ||
                         (full.startsWith(made.path) && full.at(made.path.size()) == QLatin1Char('/')));
            });
        std::move(firstDelivered, m_made.end(), std::back_inserter(delivered));
        m_made.erase(firstDelivered, m_made.end());
    }
#ifdef Q_OS_UNIX
    // A delivered folder may hold the next one made.
    for (Made& made : delivered) {
        if (made.self)
            m_holders.push_back(std::move(made.self));
    }
#endif
}

void DownloadWorker::cleanUp(bool failed)
{
    // Deepest first; a folder that is not empty (a file the user put
    // there) stays. Each is taken off the list right before its removal:
    // what is on it still when the disk is given up on is left there.
#ifdef Q_OS_UNIX
    // Each folder goes by the handle on the folder that held it when it was
    // made and its own name, and only while every folder of its chain, from
    // the top down, is still the download's own under its name in its
    // holder: a chain the user moved elsewhere is left where it now is, and
    // nothing is looked up by its path. The looks for the next folder run
    // beside the removal before it (each look at its own thread): on a
    // share far away every call is a round trip, and the user waits for
    // the removals alone.
    std::vector<Made> chain;
    if (failed) {
        std::lock_guard<std::mutex> lock(m_madeMutex);
        chain = m_made;
    }
    const int count = int(chain.size());
    // The made folder that holds each (-1: one that was there).
    std::vector<int> above(size_t(count), -1);
    for (int i = 0; i < count; ++i) {
        const int slash = chain[size_t(i)].path.lastIndexOf(QLatin1Char('/'));
        const QString parent = chain[size_t(i)].path.left(qMax(slash, 1));
        for (int j = 0; j < i; ++j) {
            if (chain[size_t(j)].path == parent)
                above[size_t(i)] = j;
        }
    }
    // A holder that could not be reached when its folder was made: by its
    // path now.
    for (Made& made : chain) {
        if (made.holder)
            continue;
        const int slash = made.path.lastIndexOf(QLatin1Char('/'));
        pulse();
        const int up = openFolderByPath(made.path.left(qMax(slash, 1)));
        if (up >= 0) {
            made.holder = std::make_shared<FolderHandle>();
            made.holder->path = made.path.left(qMax(slash, 1));
            made.holder->fd = up;
        }
    }
    std::vector<char> found(size_t(count), 0);
    std::vector<std::thread> looks;
    // Looks at the folder `last` and each made folder above it (its chain),
    // each at its own thread.
    const auto lookAtChainOf = [&](int last) {
        for (int i = last; i >= 0; i = above[size_t(i)]) {
            const auto look = [&chain, &found, i] {
                const Made& made = chain[size_t(i)];
                found[size_t(i)] = made.holder && foundUnder(made.holder->fd, made.name, made.dev, made.ino);
            };
            // A system out of threads has the look made here, later.
            try {
                looks.emplace_back(look);
            } catch (const std::system_error&) {
                look();
            }
        }
    };
    const auto lookedAt = [&looks] {
        for (std::thread& look : looks)
            look.join();
        looks.clear();
    };
    if (count > 0) {
        pulse();
        lookAtChainOf(count - 1);
        lookedAt();
    }
    for (int i = count - 1; i >= 0; --i) {
        const Made& it = chain[size_t(i)];
        bool ours = true;
        for (int at = i; at >= 0 && ours; at = above[size_t(at)])
            ours = found[size_t(at)] != 0;
        // The looks for the next one, beside this removal.
        lookAtChainOf(i - 1);
        if (ours) {
            // The look may have been held till the disk was given up on:
            // the list is asked right before the removal, and the folder
            // leaves it in the same step, so that a give-up names it only
            // when it stays (a removal the disk itself holds past it is
            // beyond any look: it goes once the disk answers).
            bool given = false;
            {
                std::lock_guard<std::mutex> lock(m_madeMutex);
                given = nowMs() >= m_foldersUntil.load();
                if (!given)
                    m_made.pop_back();
            }
            if (!given) {
                // Each call has its own bound.
                pulse();
                (void)::unlinkat(it.holder->fd, it.name.constData(), AT_REMOVEDIR);
                // The looks started beside it may still be under way: each
                // has its own bound too, not what is left of the removal's.
                pulse();
            }
            lookedAt();
            if (given)
                break;
            continue;
        }
        pulse();
        lookedAt();
        // Not the download's any more (the user's act): it stays, unnamed.
        std::lock_guard<std::mutex> lock(m_madeMutex);
        m_made.pop_back();
    }
    lookedAt();
    chain.clear();
    m_holders.clear();
#else
    while (failed && !m_made.empty() && nowMs() < m_foldersUntil.load()) {
        const Made it = m_made.back();
        {
            std::lock_guard<std::mutex> lock(m_madeMutex);
            if (nowMs() >= m_foldersUntil.load())
                break;
            m_made.pop_back();
        }
        (void)QDir().rmdir(it.path);
    }
#endif
    std::vector<Made> rest;
    {
        std::lock_guard<std::mutex> lock(m_madeMutex);
        rest.swap(m_made);
    }
    rest.clear();
    m_cleanUpPending = false;
}

// --- the file ---

FtpDownloadHelper::DiskFile::~DiskFile()
{
    for (Incoming* next = incoming.exchange(nullptr); next;) {
        Incoming* gone = next;
        next = next->next;
        delete gone;
    }
    if (ownWorker)
        worker->release();
}

// Asks for the worker unless it runs already. In the GUI thread.
void FtpDownloadHelper::DiskFile::startWorker()
{
    if (working.exchange(true))
        return;
    std::shared_ptr<DiskFile> self = shared_from_this();
    worker->post([self] { self->work(); });
}

// Queues the bytes for the worker; never waits. True when the disk is
// behind: the caller stops reading until the news says it caught up.
bool FtpDownloadHelper::DiskFile::append(const QByteArray& data)
{
    if (ending || dropping)
        return false;
    auto* piece = new Incoming{data, incoming.load(std::memory_order_relaxed)};
    // Sequentially consistent, as the worker's going idle is: it clears
    // `working` and then looks at the list, and this push is followed by a
    // look at `working`; either this side starts it or it sees the piece.
    while (!incoming.compare_exchange_weak(piece->next, piece)) {
    }
    const qint64 behind = queued.fetch_add(data.size()) + data.size();
    startWorker();
    return behind >= MaxQueued;
}

void FtpDownloadHelper::DiskFile::end(const QString& reason)
{
    if (ending)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        failure = reason;
    }
    if (!reason.isEmpty())
        dropping = true;
    ending = true;
    startWorker();
}

// Whatever is said first (a failure, a cancel) drops the file; bytes
// still waiting are not written then. False when it comes too late:
// the file is taking its name, or the end is decided.
bool FtpDownloadHelper::DiskFile::setCancel(const QString& text)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (done || naming)
        return false;
    if (cancel.isEmpty())
        cancel = text;
    dropping = true;
    return true;
}

// Calls `call` with the helper in the GUI thread, if the helper is
// still there and listening then. Called without the mutex: posting
// wakes the GUI thread.
template <typename Call> void FtpDownloadHelper::DiskFile::tell(Call call)
{
    std::shared_ptr<DiskFile> self = shared_from_this();
    ThreadHandOver::post(newsDesk(), [self, call] {
        if (FtpDownloadHelper* helper = self->receiver)
            call(helper, self);
    });
}

// Writes all of `size` bytes, counting each system call's share as it
// lands; stops early, without a word, once the file is dropped. The
// system's reason when the disk refuses (a disk that takes part of a
// write and then no more is full).
QString FtpDownloadHelper::DiskFile::writeOut(const char* data, qint64 size)
{
    while (size > 0 && !dropping) {
        worker->pulse();
#ifdef Q_OS_UNIX
        const ssize_t n = ::write(file->handle(), data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return qt_error_string(n < 0 ? errno : ENOSPC);
#else
        const qint64 n = file->write(data, size);
        if (n <= 0)
            return file->errorString();
#endif
        data += n;
        size -= n;
        written += n;
        queued -= n;
        if (!newsPosted.exchange(true))
            postNews();
    }
    return QString();
}

// Takes what the GUI thread handed over since into `chunks`. In the
// worker.
void FtpDownloadHelper::DiskFile::takeIncoming()
{
    // Pushed last first: turned round into the order received.
    Incoming* taken = nullptr;
    for (Incoming* next = incoming.exchange(nullptr, std::memory_order_acquire); next;) {
        Incoming* one = next;
        next = next->next;
        one->next = taken;
        taken = one;
    }
    while (taken) {
        Incoming* one = taken;
        taken = taken->next;
        held += one->data.size();
        // Small pieces as they come from the network are joined, so that
        // the list stays short.
        if (!chunks.isEmpty() && chunks.last().size() < 64 * 1024)
            chunks.last().append(one->data);
        else
            chunks.append(std::move(one->data));
        delete one;
    }
}

// Takes the next write off `chunks` into `piece`: as much as waits, up
// to Piece, ending on a block boundary unless the transfer is `over`.
// False when there is nothing to write now.
bool FtpDownloadHelper::DiskFile::takePiece(QByteArray& piece, bool over)
{
    qint64 size = qMin(held, Piece);
    if (!over && size < Piece)
        size -= (written + size) % Block;
    if (size <= 0)
        return false;
    piece.resize(int(size));
    held -= size;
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
void FtpDownloadHelper::DiskFile::prepare()
{
    prepared = true;
    if (dropping)
        return;
    QString error;
    {
#ifdef Q_OS_UNIX
        const bool decided = openInFolder(&error);
#else
        const bool decided = false;
#endif
        if (!decided) {
            // Each call of the link's chain and of the temporary's making
            // has its own bound.
            const auto beforeCall = [this] { worker->pulse(); };
            target = downloadTarget(path, &error, beforeCall);
            if (!target.isEmpty())
                file = openTemporary(target, &error, beforeCall);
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
bool FtpDownloadHelper::DiskFile::openInFolder(QString* error)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folderPath = slash > 0    ? path.left(slash)
                               : slash == 0 ? QStringLiteral("/")
                                            : QStringLiteral(".");
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));
    struct stat old;
    bool exists = false;
    std::shared_ptr<FolderHandle> base;
    if (worker->takePending(folderPath, &base, &pending)) {
        // Its folder is not there: nor is its name. The temporary goes into
        // the deepest folder of the path that is there.
        folder = std::move(base);
    } else {
        folder = worker->folder(folderPath, error);
        if (!folder)
            return true;
        worker->pulse();
        exists = ::fstatat(folder->fd, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && errno != ENOENT) {
            *error = qt_error_string(errno);
            folder.reset();
            return true;
        }
        if (exists && S_ISLNK(old.st_mode)) {
            folder.reset();
            return false;
        }
        worker->pulse();
        if (exists && (S_ISDIR(old.st_mode) || ::faccessat(folder->fd, name.constData(), W_OK, 0) != 0)) {
            *error = qt_error_string(S_ISDIR(old.st_mode) ? EISDIR : EACCES);
            folder.reset();
            return true;
        }
    }
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray temporary = QStringLiteral(".%1.part")
                                         .arg(QRandomGenerator::global()->generate() & 0x7fffffff, 0, 36)
                                         .toLatin1();
        worker->pulse();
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
        if (exists && S_ISREG(old.st_mode)) {
            worker->pulse();
            (void)::fchmod(fd, old.st_mode & 0777);
        }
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
    // The temporary not made in the folder that holds the ones to be made:
    // that folder refuses them too, and is told as a folder that cannot
    // be made.
    if (!pending.isEmpty() && !error->isEmpty()) {
        qDebug() << "Download Error, can not mkdir" << pending.first() << *error;
        *error = QStringLiteral("Can not create directory:") + QFileInfo(pending.first()).fileName();
    }
    folder.reset();
    pending.clear();
    return true;
}

QString FtpDownloadHelper::DiskFile::makePending(std::shared_ptr<FolderHandle>* into, bool* wasThere)
{
    for (const QString& made : qAsConst(pending)) {
        // A Cancel meanwhile: no more folders; those made go with the
        // clean-up.
        if (dropping)
            return QString();
        const QString failure = worker->makeFolder(made, into, wasThere);
        // (A Cancel that came meanwhile is what the user is told.)
        if (!failure.isEmpty() && dropping)
            return QString();
        if (!failure.isEmpty()) {
            qDebug() << "Download Error, can not mkdir" << made << failure;
            return QStringLiteral("Can not create directory:") + QFileInfo(made).fileName();
        }
    }
    return QString();
}

QString FtpDownloadHelper::DiskFile::takeNameInFoundFolder(const FolderHandle& into, bool* renamed)
{
    struct stat old;
    worker->pulse();
    if (::fstatat(into.fd, targetName.constData(), &old, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? QString() : qt_error_string(errno);
    if (S_ISDIR(old.st_mode))
        return qt_error_string(EISDIR);
    if (S_ISLNK(old.st_mode)) {
        QString error;
        const QString chainEnd = downloadTarget(into.path + QLatin1Char('/') + QFile::decodeName(targetName),
                                                &error, [this] { worker->pulse(); });
        if (chainEnd.isEmpty())
            return error;
        worker->pulse();
        if (QFileInfo(chainEnd).isDir())
            return qt_error_string(EISDIR);
        worker->pulse();
        *renamed = true;
        return takeName(folder->path + QLatin1Char('/') + QFile::decodeName(temporaryName), chainEnd);
    }
    worker->pulse();
    if (::faccessat(into.fd, targetName.constData(), W_OK, 0) != 0)
        return qt_error_string(EACCES);
    // As a file replaced at its start: it keeps the mode of the one it
    // replaces (a disk without modes refuses, and nothing is said).
    worker->pulse();
    (void)::fchmodat(folder->fd, temporaryName.constData(), old.st_mode & 0777, 0);
    return QString();
}
#endif

// The disk refused the file: the first refusal drops it and is told
// to the helper, which ends the transfer with it.
void FtpDownloadHelper::DiskFile::failWrite(const QString& error)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!writeError.isEmpty())
            return;
        writeError = error;
        dropping = true;
    }
    tell([error](FtpDownloadHelper* helper, const std::shared_ptr<DiskFile>& disk) {
        if (disk == helper->m_downloadDisk)
            helper->onWriteFailed(error);
    });
}

void FtpDownloadHelper::DiskFile::work()
{
    if (!prepared)
        prepare();
    QByteArray piece;
    for (;;) {
        // Whether the transfer was over before the bytes are taken: then
        // they are all of them.
        const bool over = ending.load();
        takeIncoming();
        if (dropping) {
            queued -= held;
            chunks.clear();
            headUsed = 0;
            held = 0;
        }
        if (dropping || !takePiece(piece, over)) {
            if (over && !done && (dropping || held == 0))
                break;
            // Nothing to write now: the GUI thread asks for the worker
            // again with its next bytes or its end, unless they came
            // meanwhile.
            if (auto seam = DownloadDiskSeam::beforeIdle.load(std::memory_order_relaxed))
                seam(ending);
            working = false;
            if ((incoming.load() || ending.load() != over) && !working.exchange(true))
                continue;
            return;
        }
        const QString error = writeOut(piece.constData(), piece.size());
        if (!error.isEmpty())
            failWrite(error);
    }
    finish();
}

// What is on the disk so far, and whether the reader may go on; one
// piece of news on its way at a time.
void FtpDownloadHelper::DiskFile::postNews()
{
    tell([](FtpDownloadHelper* helper, const std::shared_ptr<DiskFile>& disk) { helper->onDiskNews(disk); });
}

// The transfer is over and every byte written: the file is synced once
// and takes its name, unless the transfer failed, a write failed, the
// sync failed or a cancel came before the name was taken.
void FtpDownloadHelper::DiskFile::finish()
{
    QString error;
    {
        std::lock_guard<std::mutex> lock(mutex);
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
        const QString result = error.isEmpty() ? qt_error_string(EIO) : error;
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            outcome = result;
        }
        tell([](FtpDownloadHelper* helper, const std::shared_ptr<DiskFile>& disk) {
            helper->onDownloadEnded(disk);
        });
        return;
    }
    worker->pulse(true);
#ifdef Q_OS_UNIX
    if (error.isEmpty() && ::fsync(file->handle()) != 0)
        error = qt_error_string(errno);
#else
    if (error.isEmpty() && !file->flush())
        error = file->errorString();
#endif
    worker->pulse();
    const QString temporary = file->fileName();
    file->close();
    worker->pulse();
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
        worker->pulse();
        struct stat named;
        if (here < 0 || ::fstatat(here, temporaryName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
            error = qt_error_string(errno);
        if (here >= 0)
            ::close(here);
    }
    // The folders of its path not there yet are made now, each as a
    // folder of the walk is (the clean-up's until the file has its name:
    // a Cancel meanwhile takes them away).
    std::shared_ptr<FolderHandle> into = folder;
    bool intoWasThere = false;
    if (folder && error.isEmpty() && !pending.isEmpty())
        error = makePending(&into, &intoWasThere);
#endif

    // A cancel counts until the name is being taken; from then on the
    // rename goes through and the download ends as done, so whoever
    // asks afterwards learns what the disk holds. The rename and the
    // removal run without the mutex: the GUI thread takes it, and a
    // slow share must not hold it up.
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (error.isEmpty())
            error = reason();
        naming = error.isEmpty();
    }
#ifdef Q_OS_UNIX
    if (folder) {
        // From the folder the file was made in to its own (the same, or
        // one just made, which holds no name: the rename replaces nothing
        // there; one another program made meanwhile is taken as it is).
        bool renamed = false;
        if (error.isEmpty() && into != folder && intoWasThere)
            error = takeNameInFoundFolder(*into, &renamed);
        worker->pulse();
        if (error.isEmpty() && !renamed &&
            ::renameat(folder->fd, temporaryName.constData(), into->fd, targetName.constData()) != 0)
            error = qt_error_string(errno);
        worker->pulse();
        if (!error.isEmpty())
            ::unlinkat(folder->fd, temporaryName.constData(), 0);
        else if (into != folder)
            worker->keepFolder(into);
        folder.reset();
        pending.clear();
    } else
#endif
    {
        if (error.isEmpty())
            error = takeName(temporary, target);
        worker->pulse();
        if (!error.isEmpty())
            QFile::remove(temporary);
    }
    if (error.isEmpty()) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            worker->filled(path.left(slash));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        outcome = error;
    }
    tell([](FtpDownloadHelper* helper, const std::shared_ptr<DiskFile>& disk) {
        helper->onDownloadEnded(disk);
    });
}

// Renames over an existing file in one step; the error text, or empty.
QString FtpDownloadHelper::DiskFile::takeName(const QString& from, const QString& to)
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
