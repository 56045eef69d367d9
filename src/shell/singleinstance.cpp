#include "shell/singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

SingleInstance::SingleInstance(const QString& name)
{
    const QString dir = runtimeDir();
    if (!dir.isEmpty())
        m_path = QDir(dir).filePath(name);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::runtimeDir()
{
    // Qt checks that the folder belongs to the user and is not readable by
    // others (and makes a private one when XDG_RUNTIME_DIR is unset).
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        return QString();
    const QFileInfo info(dir);
    if (!info.isDir() || info.permission(QFileDevice::WriteOther) || info.permission(QFileDevice::WriteGroup))
        return QString();
    return info.absoluteFilePath();
}

bool SingleInstance::acquire()
{
    if (m_lock)
        return m_lock->isLocked();
    if (m_path.isEmpty())
        return false;
    m_lock.reset(new QLockFile(m_path));
    // Never stale by age: the program may run for weeks. A lock whose owner
    // process no longer exists is still recognised as stale and removed.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}
