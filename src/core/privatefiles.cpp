/*
 * Creates folders and narrows files and folders to their owner through Qt's permission calls,
 * reporting success as a bool.
 */
#include "core/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace {

constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

} // namespace

namespace PrivateFiles {

bool makeFolder(const QString& dir, bool ownFolder)
{
    if (dir.isEmpty())
        return false;
    // The levels that do not exist yet, deepest first.
    QStringList missing;
    // Collected before mkpath(), since afterwards new levels look like old ones. With only /a
    // present, /a/b/c gives /a/b/c and /a/b. A root is its own parent and ends the loop.
    for (QString level = QDir::cleanPath(QDir(dir).absolutePath()); !QFileInfo::exists(level);) {
        missing.append(level);
        const QString parent = QFileInfo(level).absolutePath();
        if (parent == level)
            break;
        level = parent;
    }
    if (!QDir().mkpath(dir))
        return false;
    bool ok = true;
    // The call stands before "&& ok", so one failure does not skip the remaining levels.
    for (const QString& level : qAsConst(missing))
        ok = QFile::setPermissions(level, kOwnerFolder) && ok;
    if (ownFolder && missing.isEmpty())
        ok = QFile::setPermissions(dir, kOwnerFolder) && ok;
    return ok;
}

bool restrict(const QString& path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace PrivateFiles
