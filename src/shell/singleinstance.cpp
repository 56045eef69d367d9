#include "shell/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

// The folder at `path` if it is a real folder (not a link) of this user that
// nobody else may enter; one that is only too open is closed when
// `mayClose`. Empty otherwise.
QString privateFolder(const QString& path, bool mayClose)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return QString();
    if (st.st_mode & 077) {
        if (!mayClose || chmod(name.constData(), st.st_mode & 0700) != 0)
            return QString();
    }
    return QDir(path).absolutePath();
}

// A copy writes its process into the lock file the moment it makes it, so a
// lock file older than this without one was left by a copy killed (or cut
// off by a power failure) in between.
constexpr time_t kMakingSeconds = 30;

// Removes the lock file at `path` when it tells no owner and is nobody's: a
// regular file, not just made by a copy starting now, and locked by no live
// copy (each holds a lock on its file). Anything else stays as it is.
bool removeAbandoned(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat held;
    struct stat named;
    // The lock is kept until the name is gone: a copy that took over the
    // same abandoned file a moment earlier has a new file under the name.
    const bool removed = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
                         std::time(nullptr) - held.st_mtime > kMakingSeconds &&
                         ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(name.constData(), &named) == 0 &&
                         named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
                         ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

} // namespace

SingleInstance::SingleInstance(const QString& name)
{
    const QString dir = runtimeDir();
    if (!dir.isEmpty())
        m_path = QDir(dir).filePath(name);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::sessionRuntimeDir()
{
    // The session's own folder, made by the system for this user. Its
    // rights are the system's business: one open to others is not used.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return runtime.isEmpty() ? QString() : privateFolder(runtime, false);
}

QString SingleInstance::runtimeDir()
{
    const QString session = sessionRuntimeDir();
    if (!session.isEmpty())
        return session;
    // Without one (a login without a session manager, su, cron), the folder
    // of the program's settings: one copy per settings file is the point of
    // the lock. Not a guessable name in /tmp that another user could take
    // first.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return QString();
    const QString dir = QDir(config).filePath(QStringLiteral("PA"));
    QDir().mkpath(config);
    mkdir(QFile::encodeName(dir).constData(), 0700);
    return privateFolder(dir, true);
}

bool SingleInstance::acquire()
{
    if (m_lock && m_lock->isLocked())
        return true;
    m_owner = 0;
    m_problem.clear();
    if (m_path.isEmpty()) {
        m_problem = QStringLiteral("No private folder for the lock file (XDG_RUNTIME_DIR or ~/.config/PA, "
                                   "owned by this user and closed to others)");
        return false;
    }
    m_lock.reset(new QLockFile(m_path));
    // Never stale by age: the program may run for weeks. A lock whose owner
    // process no longer exists is still recognised as stale and removed.
    m_lock->setStaleLockTime(0);
    qint64 pid = 0;
    QString host;
    QString app;
    // A holder may let go at any moment between the looks below: a name
    // found gone at the end is free, and taken again (a few times at most).
    for (int round = 0;; ++round) {
        if (m_lock->tryLock(0))
            return true;
        if (m_lock->error() == QLockFile::LockFailedError && !m_lock->getLockInfo(&pid, &host, &app) &&
            removeAbandoned(m_path) && m_lock->tryLock(0))
            return true;
        if (m_lock->error() == QLockFile::LockFailedError && m_lock->getLockInfo(&pid, &host, &app)) {
            m_owner = pid;
            m_problem = QStringLiteral("Already running (process %1); lock file %2").arg(pid).arg(m_path);
            return false;
        }
        struct stat gone;
        if (round >= 3 || m_lock->error() != QLockFile::LockFailedError ||
            !(::lstat(QFile::encodeName(m_path).constData(), &gone) != 0 && errno == ENOENT))
            break;
    }
    struct stat st;
    if (m_lock->error() == QLockFile::LockFailedError && m_lock->getLockInfo(&pid, &host, &app)) {
        m_owner = pid;
        m_problem = QStringLiteral("Already running (process %1); lock file %2").arg(pid).arg(m_path);
    } else if (m_lock->error() == QLockFile::LockFailedError &&
               ::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        m_problem =
            QStringLiteral("Cannot create the lock file %1: a folder or link of that name is in the way")
                .arg(m_path);
    else if (m_lock->error() == QLockFile::LockFailedError)
        m_problem = QStringLiteral("Already running; lock file %1").arg(m_path);
    else
        m_problem = QStringLiteral("Cannot create the lock file %1").arg(m_path);
    return false;
}

qint64 SingleInstance::named() const
{
    qint64 pid = 0;
    QString host;
    QString app;
    if (m_path.isEmpty() || !QLockFile(m_path).getLockInfo(&pid, &host, &app))
        return 0;
    return pid;
}
