/*
 * The folders are known by a name prefix and their place directly in the temporary folder, with no
 * list kept of those made; removal goes by that same test.
 */
#include "files/downloadfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

namespace {

const char* const kPrefix = "tesmond-kvt-";

QString tempRoot()
{
    return QDir(QDir::tempPath()).canonicalPath();
}

} // namespace

namespace DownloadFolder {

QString create()
{
    QTemporaryDir folder(QDir::tempPath() + QLatin1Char('/') + QLatin1String(kPrefix) + QStringLiteral("XXXXXX"));
    if (!folder.isValid())
        return QString();
    // Otherwise the folder would go with the local object on return.
    folder.setAutoRemove(false);
    return QDir(folder.path()).canonicalPath();
}

bool holds(const QString& file)
{
    const QFileInfo info(file);
    const QFileInfo folder(info.absolutePath());
    const QString canonical = folder.canonicalFilePath();
    // Both sides are canonical, so a temporary path that runs through a link still matches. A
    // folder that no longer exists has an empty canonical path and fails.
    return !canonical.isEmpty() && folder.fileName().startsWith(QLatin1String(kPrefix)) &&
           QFileInfo(canonical).absolutePath() == tempRoot();
}

void removeCopies(const QStringList& copies)
{
    QStringList folders;
    for (const QString& copy : copies) {
        if (!holds(copy))
            continue;
        if (QFileInfo(copy).isFile())
            QFile::remove(copy);
        const QString folder = QFileInfo(QFileInfo(copy).absolutePath()).canonicalFilePath();
        // Several copies may share a folder, which is tried once, after all files.
        if (!folders.contains(folder))
            folders.append(folder);
    }
    for (const QString& folder : folders)
        QDir().rmdir(folder); // only when empty
}

} // namespace DownloadFolder
