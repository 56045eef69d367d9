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
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <utility>
#ifdef Q_OS_UNIX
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
        // A chain that ends in an entry is followed by the system at once
        // (for a loop, or a chain too long, the canonical path is the
        // link's own).
        if (info.exists())
            return info.canonicalFilePath();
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

bool Ftp::download(QString remotePath, QString localFolder, EntryKind kind)
{
    // One download at a time: two would share the helper and its file.
    if (remotePath.isEmpty() || m_downloadRunning)
        return false;
    m_downloadRunning = true;
    m_downloadCut.clear();
    m_downloadMadeFolders.clear();
    m_downloadTarget = localFolder.isEmpty() ? QStringLiteral(".") : localFolder;
    if (m_downloadTarget != QLatin1String("/") && m_downloadTarget.endsWith(QLatin1Char('/')))
        m_downloadTarget.chop(1);
    // Every download of the program has its own number.
    static quint64 serials = 0;
    m_downloadSerial = ++serials;
    m_downloadUsedFolders = QStringList{m_downloadTarget};
    FtpDownloadHelper::useFolders(m_downloadUsedFolders, m_downloadSerial, true);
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
    if (!m_downloadRunning)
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
    walkDownload();
}

void Ftp::onDownloadListFailed(const QString& reason)
{
    // Fetching what was listed before the failure would report a partial
    // tree as a complete download.
    if (!m_downloadRunning)
        return;
    m_downloadQueue.clear();
    endDownload(true, reason.isEmpty() ? QStringLiteral("Listing failed") : reason);
}

void Ftp::endDownload(bool failed, const QString& err)
{
    m_downloadRunning = false;
    FtpDownloadHelper::useFolders(m_downloadUsedFolders, m_downloadSerial, false);
    m_downloadUsedFolders.clear();
    // The empty ones go, in the workers: a folder that holds anything (a
    // file that arrived, one of the user's) stays. (A file that was
    // dropped took them with it already.)
    if (failed)
        FtpDownloadHelper::removeFolders(m_downloadMadeFolders);
    m_downloadMadeFolders.clear();
    if (failed)
        emit error(OpDownload, err);
    else
        emit finished(OpDownload);
}

void Ftp::cancelDownload(const QString& text)
{
    if (!m_downloadRunning)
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
    while (!m_downloadQueue.isEmpty()) {
        const FtpFileInfo entry = m_downloadQueue.first();
        const QString folder = localFolderOf(entry.path);
        if (!isInside(folder, m_downloadTarget)) {
            failDownload(QStringLiteral("Refused a path outside the target folder:") + entry.path);
            return;
        }
        if (!entry.isDir) {
            QString refusal;
            transferHelper()->setMadeFolders(m_downloadMadeFolders, m_downloadSerial);
            if (!transferHelper()->Download(entry.path, folder, entry.size, &refusal))
                failDownload(refusal.isEmpty() ? QStringLiteral("download error") : refusal);
            return;
        }
        const QString name = entry.path.split(QLatin1Char('/')).last();
        if (!name.isEmpty()) {
            if (!isInside(folder + QLatin1Char('/') + name, m_downloadTarget)) {
                failDownload(QStringLiteral("Refused a path outside the target folder:") + entry.path);
                return;
            }
            const QString made = folder + QLatin1Char('/') + name;
            FtpDownloadHelper::useFolders({made}, m_downloadSerial, true);
            m_downloadUsedFolders.append(made);
            const bool existed = QFileInfo::exists(made);
            if (!QDir(folder).mkpath(name)) {
                qDebug() << "Download Error, can not mkdir" << name << "in" << folder;
                failDownload(QStringLiteral("Can not create directory:") + name);
                return;
            }
            if (!existed)
                m_downloadMadeFolders.append(made);
            qDebug() << made << "Download OK";
        }
        m_downloadQueue.removeFirst();
    }
    endDownload(false);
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
    if (!m_downloadRunning)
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
    // The file that failed was dropped with the folders made before it
    // (or is, once the disk gives it back).
    m_downloadMadeFolders.clear();
    if (m_downloadRunning)
        endDownload(true, err);
}

void Ftp::failDownload(const QString& err)
{
    m_downloadQueue.clear();
    endDownload(true, err);
}

// --- one file each way ---

FtpDownloadHelper::FtpDownloadHelper(Ftp* session, QObject* parent) : QObject(parent), m_session(session) {}

namespace {

// The workers of every download's disk work: a pool of their own, so that
// the end of the program never waits for a disk while the application
// object goes (it waits for the global pool) and the program's lock is
// held; the program waits for these alone once everything else is gone.
QThreadPool* diskPool()
{
    static QThreadPool* pool = new QThreadPool;
    return pool;
}

// The folders a running download writes into, with the downloads (one
// entry per claim) that use each: the leftovers of one that ended while a
// disk held its file may be removed only later, and a folder another
// download has begun to use stays.
QMutex g_inUseMutex;
QHash<QString, QList<quint64>> g_inUse;

QString folderKey(const QString& folder)
{
    return QDir::cleanPath(QDir(folder).absolutePath());
}

// Whether a download other than `self` uses the folder or one below it.
bool folderInUse(const QString& folder, quint64 self)
{
    const QString key = folderKey(folder);
    const QString below = key + QLatin1Char('/');
    QMutexLocker lock(&g_inUseMutex);
    for (auto it = g_inUse.cbegin(); it != g_inUse.cend(); ++it) {
        if ((it.key() == key || it.key().startsWith(below)) &&
            std::any_of(it.value().cbegin(), it.value().cend(), [self](quint64 user) { return user != self; }))
            return true;
    }
    return false;
}

// Removes the folders that are empty, deepest (the last made) first; a
// folder that holds anything (a file that arrived, one of the user's)
// stays, and so does one another running download uses.
void removeEmptyFolders(const QStringList& folders, quint64 self)
{
    for (int i = folders.size() - 1; i >= 0; --i) {
        if (!folderInUse(folders.at(i), self))
            QDir().rmdir(folders.at(i));
    }
}

} // namespace

// The file of one download. Its bytes, the sync and the rename to its
// real name go to the disk in worker threads, one step after the other, so
// that a slow disk never holds the event loop. The workers tell the helper,
// if it is still there, of a write that failed and of the end. A file that
// is dropped takes the folders its download made with it, when they are
// empty, before the end is told.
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

    QString target;         // the real name (a link's target: the link stays)
    QFile* file = nullptr;  // under a temporary name beside it; the workers' alone
    // The folders the download made before this file, in the order made:
    // they go with the file when it is dropped (also when `foldersGo`),
    // unless another download than this one's (`user`) uses them.
    QStringList folders;
    quint64 user = 0;

    QMutex mutex;
    // Guarded by the mutex: the helper to tell (none once it is gone), the
    // bytes still to write (the queued pieces, the first one from
    // `headUsed` on; `queued` counts those not yet on the disk), those
    // written, whether news of them is on its way, whether a worker runs,
    // whether the transfer is over and why it failed, the first write that
    // failed, the reason a cancel gives, whether the folders go whatever
    // the end, and the outcome (the file has taken its name or is gone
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
    bool foldersGo = false;
    bool naming = false;  // the rename to the real name has begun
    bool done = false;
    QString outcome;
    // Set with any of failure, writeError and cancel: the worker writes no
    // more, without taking the mutex between the system calls of a write.
    std::atomic<bool> dropping{false};
    // A worker is inside a call to the disk (a write, the sync, the rename,
    // a removal): a cancel does not wait for a disk that holds one.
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
        diskPool()->start([self] { self->work(); });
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

    void work()
    {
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
            if (error.isEmpty())
                continue;
            QMutexLocker lock(&mutex);
            if (writeError.isEmpty()) {
                writeError = error;
                dropping = true;
                tell([error](FtpDownloadHelper* helper, const std::shared_ptr<DiskFile>& disk) {
                    if (disk == helper->m_downloadDisk)
                        helper->onWriteFailed(error);
                });
            }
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
        if (error.isEmpty())
            error = takeName(temporary, target);
        if (!error.isEmpty())
            QFile::remove(temporary);
        bool dropFolders = !error.isEmpty();
        {
            QMutexLocker lock(&mutex);
            dropFolders = dropFolders || foldersGo;
        }
        if (dropFolders)
            removeEmptyFolders(folders, user);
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
    letGo(QStringLiteral("The download was closed."), false);
    delete m_uploadFile;
}

void FtpDownloadHelper::letGo(const QString& text, bool foldersGo)
{
    if (!m_downloadDisk)
        return;
    std::shared_ptr<DiskFile> disk = std::move(m_downloadDisk);
    {
        QMutexLocker lock(&disk->mutex);
        disk->receiver = nullptr;
        disk->foldersGo = disk->foldersGo || foldersGo;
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
    letGo(QCoreApplication::translate("FtpClient", "Aborted."), true);
    // Its command ends as aborted and is no news any more.
    if (m_downloadClient)
        m_downloadClient->abort();
}

void FtpDownloadHelper::waitForDisks()
{
    diskPool()->waitForDone();
}

void FtpDownloadHelper::useFolders(const QStringList& folders, quint64 user, bool use)
{
    QMutexLocker lock(&g_inUseMutex);
    for (const QString& folder : folders) {
        const QString key = folderKey(folder);
        if (use) {
            g_inUse[key].append(user);
        } else {
            auto it = g_inUse.find(key);
            if (it == g_inUse.end())
                continue;
            it.value().removeOne(user);
            if (it.value().isEmpty())
                g_inUse.erase(it);
        }
    }
}

void FtpDownloadHelper::removeFolders(const QStringList& folders)
{
    if (!folders.isEmpty())
        diskPool()->start([folders] { removeEmptyFolders(folders, 0); });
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

bool FtpDownloadHelper::Download(QString remotePath, QString localFolder, qint64 listedSize, QString* refusal)
{
    if (m_downloading) {
        qDebug() << "FtpDownloadHelper::Download in progress, please try angain later!";
        return false;
    }
    // Meant for this file alone.
    const QStringList madeFolders = std::exchange(m_madeFolders, QStringList());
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

    QString error;
    const QString target = downloadTarget(localPath, &error);
    QFile* file = target.isEmpty() ? nullptr : openTemporary(target, &error);
    if (!file) {
        qDebug() << "FtpDownloadHelper::Download, can not open local file:" << localPath << error;
        if (refusal)
            *refusal = error;
        return false;
    }
    m_downloadDisk = std::make_shared<DiskFile>();
    m_downloadDisk->target = target;
    m_downloadDisk->file = file;
    m_downloadDisk->folders = madeFolders;
    m_downloadDisk->user = m_madeFoldersUser;
    m_downloadDisk->receiver = this;
    m_downloadEnding = false;
    m_downloadPath = localPath;
    m_downloadFailure.clear();
    m_downloadTotal = listedSize;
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
