#include "files/localfilejob.h"

#include "core/threadhandover.h"

#include <QDir>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdio>
#include <unistd.h>
#endif

namespace {

constexpr qint64 blockSize = 1024 * 1024;

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The path without trailing separators (a root stays as it is).
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

LocalFileJob::LocalFileJob(QObject* parent) : QObject(parent) {}

LocalFileJob::~LocalFileJob()
{
    // Deleted in its thread as that ends: the model's cancel and its end
    // of the thread come first.
    ThreadHandOver::takenOver();
}

void LocalFileJob::run(int kind, const QString& path, const QString& folder)
{
    m_errors.clear();
    m_done = 0;
    m_total = 0;
    m_progressClock.start();

    const QString source = withoutTrailingSlash(path);
    const QFileInfo sourceInfo(source);
    const QString name = sourceInfo.fileName();
    const QFileInfo folderInfo(folder);
    const QString target = QDir::cleanPath(folder + QLatin1Char('/') + name);

    if (m_cancelled) {
        m_errors << tr("Cancelled.");
    } else if (source.isEmpty() || name.isEmpty() || (!sourceInfo.exists() && !sourceInfo.isSymLink())) {
        m_errors << tr("\"%1\" does not exist.").arg(shown(path));
    } else if (!folderInfo.isDir()) {
        m_errors << tr("The folder \"%1\" does not exist.").arg(shown(folder));
    } else {
        const QString sourceParent = QFileInfo(sourceInfo.absolutePath()).canonicalFilePath();
        const QString targetFolder = folderInfo.canonicalFilePath();
        const QString sourceCanonical = sourceInfo.canonicalFilePath();
        const bool sameEntry = sourceParent == targetFolder;
        const bool intoItself = sourceInfo.isDir() && !sourceInfo.isSymLink()
                                && (targetFolder == sourceCanonical
                                    || targetFolder.startsWith(sourceCanonical + QLatin1Char('/')));
        if (kind == Move && sameEntry) {
            // Moving an entry to where it already is: nothing to do.
        } else if (sameEntry) {
            // Copying onto itself would first empty the file it reads.
            m_errors << tr("\"%1\" cannot be copied onto itself.").arg(shown(source));
        } else if (intoItself) {
            m_errors << tr("The folder \"%1\" cannot be copied or moved into itself.").arg(shown(source));
        } else if (kind == Copy) {
            m_total = measure(source);
            if (hasRoomFor(m_total, source, folder))
                copyEntry(source, target);
        } else {
            int code = 0;
            if (!renameOver(source, target, &code)) {
#ifdef Q_OS_UNIX
                const bool copyInstead = code == EXDEV || code == ENOTEMPTY || code == EEXIST;
#else
                const bool copyInstead = true;
#endif
                if (copyInstead) {
                    m_total = measure(source);
                    if (hasRoomFor(m_total, source, folder))
                        copyEntry(source, target);
                    // The source goes only once every file of it is in its
                    // new place whole.
                    if (m_errors.isEmpty() && !m_cancelled && verifyCopy(source, target))
                        removeEntry(source);
                } else {
                    m_errors << tr("Could not move \"%1\": %2").arg(shown(source), qt_error_string(code));
                }
            }
        }
    }
    if (m_cancelled && m_errors.isEmpty())
        m_errors << tr("Cancelled.");
    emit progress(m_done, m_total);
    // (Its slot, in the window's thread, takes the hand-over first.)
    ThreadHandOver::Posting posting;
    emit finished(kind, m_errors.isEmpty(), m_errors);
}

void LocalFileJob::trash(const QStringList& paths)
{
    m_errors.clear();
    m_done = 0;
    m_total = paths.size();
    m_progressClock.start();
    // Qt cannot set up the home trash when the data folder above it is
    // missing: it is made first.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    for (const QString& path : paths) {
        if (m_cancelled) {
            m_errors << tr("Cancelled: %1 of %2 entries were moved to the trash.").arg(m_done).arg(m_total);
            break;
        }
        QString error;
        if (!path.isEmpty() && !moveToTrash(path, &error))
            m_errors << error;
        advance(1);
    }
    emit progress(m_done, m_total);
    ThreadHandOver::Posting posting;
    emit finished(Trash, m_errors.isEmpty(), m_errors);
}

bool LocalFileJob::moveToTrash(const QString& path, QString* error)
{
    // Without a usable trash Qt "succeeds" by moving the file into a folder
    // "files" below the working directory: a file that lands anywhere but
    // an absolute trash path is put back.
    QFile file(path);
    const bool moved = file.moveToTrash();
    if (moved && QFileInfo(file.fileName()).isAbsolute())
        return true;
    if (moved)
        QFile::rename(file.fileName(), path);
    *error = tr("Could not move \"%1\" to the trash: %2")
                 .arg(shown(path), moved ? tr("no trash folder") : file.errorString());
    return false;
}

bool LocalFileJob::hasRoomFor(qint64 bytes, const QString& source, const QString& folder)
{
    // Each file is written whole beside its target before it takes its
    // name, so the whole amount must fit; a copy that cannot is not begun.
    const QStorageInfo storage(folder);
    const qint64 available = storage.isValid() ? storage.bytesAvailable() : -1;
    if (available < 0 || bytes <= available)
        return true;
    const QLocale locale;
    m_errors << tr("Could not copy \"%1\": not enough free space in \"%2\" (%3 needed, %4 free).")
                    .arg(shown(source), shown(folder), locale.formattedDataSize(bytes),
                         locale.formattedDataSize(available));
    return false;
}

qint64 LocalFileJob::measure(const QString& path) const
{
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return info.isFile() ? info.size() : 0;
    qint64 total = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().isFile())
            total += it.fileInfo().size();
    }
    return total;
}

void LocalFileJob::copyEntry(const QString& source, const QString& target)
{
    if (m_cancelled)
        return;
    const QFileInfo info(source);
    if (info.isSymLink()) {
        // Links to files are copied as the file they show; links to folders
        // (which may lead back up the tree) and broken links stay links.
        if (info.isFile())
            copyFile(source, target);
        else
            copyLink(source, target);
        return;
    }
    if (info.isDir()) {
        const QFileInfo targetInfo(target);
        if (targetInfo.exists() && !targetInfo.isDir()) {
            m_errors << tr("Could not create the folder \"%1\": a file of that name exists.").arg(shown(target));
            return;
        }
        if (!targetInfo.exists()) {
            if (!QDir().mkdir(target)) {
                m_errors << tr("Could not create the folder \"%1\".").arg(shown(target));
                return;
            }
        }
        const QDir dir(source);
        if (!dir.isReadable()) {
            m_errors << tr("Could not read the folder \"%1\".").arg(shown(source));
            return;
        }
        const QFileInfoList children =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& child : children)
            copyEntry(child.filePath(), target + QLatin1Char('/') + child.fileName());
        if (!targetInfo.exists())
            QFile::setPermissions(target, info.permissions());
        return;
    }
    if (info.isFile()) {
        copyFile(source, target);
        return;
    }
    m_errors << tr("\"%1\" is not a regular file and was not copied.").arg(shown(source));
}

void LocalFileJob::copyFile(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        m_errors << tr("Could not read \"%1\": %2").arg(shown(source), in.errorString());
        return;
    }
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    // Unbuffered: each block goes to the disk in the write that is checked,
    // and a disk that fills up in the middle of one says why on the next.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        m_errors << tr("Could not write \"%1\": %2").arg(shown(target), out.errorString());
        return;
    }
    QByteArray block(int(blockSize), Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        if (m_cancelled) {
            out.cancelWriting();
            return;
        }
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0) {
            m_errors << tr("Could not read \"%1\": %2").arg(shown(source), in.errorString());
            out.cancelWriting();
            return;
        }
        if (n == 0)
            break;
        for (qint64 at = 0; at < n;) {
            const qint64 written = out.write(block.constData() + at, n - at);
            if (written <= 0) {
                m_errors << tr("Could not write \"%1\": %2").arg(shown(target), out.errorString());
                out.cancelWriting();
                return;
            }
            at += written;
        }
        copied += n;
        advance(n);
    }
    const QFileInfo info(source);
    // Written out first: a later flush would stamp the file anew. Whatever
    // fails here must fail the copy: commit() would still put a short file
    // in place.
    if (!out.flush()) {
        m_errors << tr("Could not write \"%1\": %2").arg(shown(target), out.errorString());
        out.cancelWriting();
        return;
    }
#ifdef Q_OS_UNIX
    // Some file systems find out that the blocks are missing only when the
    // data goes to the disk.
    if (::fsync(out.handle()) != 0) {
        m_errors << tr("Could not write \"%1\": %2").arg(shown(target), qt_error_string(errno));
        out.cancelWriting();
        return;
    }
#endif
    const qint64 written = out.size();
    if (written != copied) {
        m_errors << tr("Could not write \"%1\": %2").arg(shown(target), tr("the copy is incomplete"));
        out.cancelWriting();
        return;
    }
    out.setFileTime(info.lastModified(), QFileDevice::FileModificationTime);
    if (!out.commit()) {
        m_errors << tr("Could not write \"%1\": %2").arg(shown(target), out.errorString());
        return;
    }
    QFile::setPermissions(target, info.permissions());
}

void LocalFileJob::copyLink(const QString& source, const QString& target)
{
    const QFileInfo targetInfo(target);
    if (targetInfo.isDir() && !targetInfo.isSymLink()) {
        m_errors << tr("Could not write \"%1\": a folder of that name exists.").arg(shown(target));
        return;
    }
#ifdef Q_OS_UNIX
    // The link's own text, so that a relative link stays relative.
    QByteArray text(4096, '\0');
    const ssize_t n = ::readlink(QFile::encodeName(source).constData(), text.data(), size_t(text.size()));
    if (n < 0 || n >= text.size()) {
        m_errors << tr("Could not read \"%1\": %2").arg(shown(source), qt_error_string(errno));
        return;
    }
    text.truncate(int(n));
    if (targetInfo.exists() || targetInfo.isSymLink())
        QFile::remove(target);
    if (::symlink(text.constData(), QFile::encodeName(target).constData()) != 0)
        m_errors << tr("Could not write \"%1\": %2").arg(shown(target), qt_error_string(errno));
#else
    if (targetInfo.exists() || targetInfo.isSymLink())
        QFile::remove(target);
    if (!QFile::link(QFileInfo(source).symLinkTarget(), target))
        m_errors << tr("Could not write \"%1\".").arg(shown(target));
#endif
}

bool LocalFileJob::verifyCopy(const QString& source, const QString& target)
{
    const QFileInfo from(source);
    const QFileInfo to(target);
    if (from.isSymLink() && !from.isFile())
        return true; // copied as a link, nothing to measure
    if (from.isFile()) {
        if (to.isFile() && to.size() == from.size())
            return true;
        m_errors << tr("Could not write \"%1\": %2").arg(shown(target), tr("the copy is incomplete"));
        return false;
    }
    if (!to.isDir()) {
        m_errors << tr("Could not write \"%1\": %2").arg(shown(target), tr("the copy is incomplete"));
        return false;
    }
    const QFileInfoList children =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& child : children) {
        if (!verifyCopy(child.filePath(), target + QLatin1Char('/') + child.fileName()))
            return false;
    }
    return true;
}

bool LocalFileJob::removeEntry(const QString& path)
{
    const QFileInfo info(path);
    const bool ok = (info.isDir() && !info.isSymLink()) ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!ok)
        m_errors << tr("Could not remove \"%1\" after copying it to its new place.").arg(shown(path));
    return ok;
}

bool LocalFileJob::renameOver(const QString& source, const QString& target, int* errorCode)
{
#ifdef Q_OS_UNIX
    // rename(2) replaces a file of the target's name in one step.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    *errorCode = errno;
    return false;
#else
    *errorCode = 0;
    return QFileInfo::exists(target) ? false : QFile::rename(source, target);
#endif
}

void LocalFileJob::advance(qint64 bytes)
{
    m_done += bytes;
    if (m_progressClock.elapsed() >= 100) {
        m_progressClock.restart();
        emit progress(m_done, m_total);
    }
}
