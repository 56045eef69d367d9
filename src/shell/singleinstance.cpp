#include "shell/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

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

} // namespace

SingleInstance::SingleInstance(const QString& name)
{
    const QString dir = runtimeDir();
    if (!dir.isEmpty())
        m_path = QDir(dir).filePath(name);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::runtimeDir()
{
    // The session's own folder, made by the system for this user. Its
    // rights are the system's business: one open to others is not used.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QString dir = privateFolder(runtime, false);
        if (!dir.isEmpty())
            return dir;
    }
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
    if (m_lock)
        return m_lock->isLocked();
    if (m_path.isEmpty()) {
        m_problem = QStringLiteral("No private folder for the lock file (XDG_RUNTIME_DIR or ~/.config/PA, "
                                   "owned by this user and closed to others)");
        return false;
    }
    m_lock.reset(new QLockFile(m_path));
    // Never stale by age: the program may run for weeks. A lock whose owner
    // process no longer exists is still recognised as stale and removed.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    qint64 pid = 0;
    QString host;
    QString app;
    if (m_lock->error() == QLockFile::LockFailedError && m_lock->getLockInfo(&pid, &host, &app))
        m_problem = QStringLiteral("Already running (process %1); lock file %2").arg(pid).arg(m_path);
    else if (m_lock->error() == QLockFile::LockFailedError)
        m_problem = QStringLiteral("Already running; lock file %1").arg(m_path);
    else
        m_problem = QStringLiteral("Cannot create the lock file %1").arg(m_path);
    return false;
}
