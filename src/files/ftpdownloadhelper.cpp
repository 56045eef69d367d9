// File transfers: the session's recursive download and its upload, and the
// helper that moves one file each way on its own FTP connections.

#include "files/ftpdownloadhelper.h"

#include "files/ftp.h"
#include "files/ftpclient.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QWaitCondition>

#include <cerrno>
#include <limits>
#ifdef Q_OS_UNIX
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

// A new file beside `target` under a name of its own, with the target's
// permissions when it exists; null when none can be made, or when the
// target is a folder or a file that may not be written.
QFile* openTemporary(const QString& target)
{
    const QFileInfo existing(target);
    if (existing.isDir() || (existing.exists() && !existing.isWritable()))
        return nullptr;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = target + QLatin1Char('.') +
                             QString::number(QRandomGenerator::global()->generate() & 0xffffff, 36);
        auto* file = new QFile(name);
        if (file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (existing.isFile())
                file->setPermissions(existing.permissions());
            return file;
        }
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
    if (failed) {
        // Deepest first; a folder that holds anything (a file that arrived,
        // one of the user's) is not removed.
        for (int i = m_downloadMadeFolders.size() - 1; i >= 0; --i)
            QDir().rmdir(m_downloadMadeFolders.at(i));
    }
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
            if (!transferHelper()->Download(entry.path, folder, entry.size))
                failDownload(QStringLiteral("download error"));
            return;
        }
        const QString name = entry.path.split(QLatin1Char('/')).last();
        if (!name.isEmpty()) {
            if (!isInside(folder + QLatin1Char('/') + name, m_downloadTarget)) {
                failDownload(QStringLiteral("Refused a path outside the target folder:") + entry.path);
                return;
            }
            const QString made = folder + QLatin1Char('/') + name;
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

// The file of one download. Its bytes, the sync and the rename to its
// real name go to the disk in worker threads, one step after the other, so
// that a slow disk never holds the event loop. The workers tell the helper,
// if it is still there, of a write that failed and of the end.
struct FtpDownloadHelper::DiskFile : std::enable_shared_from_this<DiskFile>
{
    // The bytes a slow disk has not taken yet stay in memory up to this
    // many; past it the download waits for the disk.
    static constexpr qint64 MaxQueued = 64 * 1024 * 1024;

    QString target;         // the real name
    QFile* file = nullptr;  // under a temporary name beside it; the workers' alone

    QMutex mutex;
    QWaitCondition drained;
    // Guarded by the mutex: the helper to tell (none once it is gone or has
    // ended the download itself), the bytes still to write, whether a
    // worker runs, whether the transfer is over and why it failed, the
    // first write that failed, the reason a cancel gives, and the outcome
    // (the file has taken its name or is gone once `done`).
    FtpDownloadHelper* receiver = nullptr;
    QList<QByteArray> chunks;
    qint64 queued = 0;
    bool working = false;
    bool ending = false;
    QString failure;
    QString writeError;
    QString cancel;
    bool done = false;
    QString outcome;

    // Called with the mutex held.
    void startWorker()
    {
        if (working)
            return;
        working = true;
        std::shared_ptr<DiskFile> self = shared_from_this();
        QThreadPool::globalInstance()->start([self] { self->work(); });
    }

    void append(const QByteArray& data)
    {
        QMutexLocker lock(&mutex);
        if (ending || !writeError.isEmpty() || !cancel.isEmpty())
            return;
        chunks.append(data);
        queued += data.size();
        startWorker();
        while (queued > MaxQueued && writeError.isEmpty() && cancel.isEmpty())
            drained.wait(&mutex);
    }

    void end(const QString& reason)
    {
        QMutexLocker lock(&mutex);
        if (ending)
            return;
        ending = true;
        failure = reason;
        startWorker();
    }

    // Whatever is said first (a failure, a cancel) drops the file; bytes
    // still waiting are not written then.
    void setCancel(const QString& text)
    {
        QMutexLocker lock(&mutex);
        if (!done && cancel.isEmpty())
            cancel = text;
        drained.wakeAll();
    }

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

    void work()
    {
        for (;;) {
            QList<QByteArray> batch;
            bool skip = false;
            {
                QMutexLocker lock(&mutex);
                if (chunks.isEmpty()) {
                    if (ending && !done)
                        break;
                    working = false;
                    return;
                }
                batch.swap(chunks);
                skip = !writeError.isEmpty() || !cancel.isEmpty() || !failure.isEmpty();
            }
            qint64 size = 0;
            for (const QByteArray& chunk : qAsConst(batch))
                size += chunk.size();
            QString error;
            if (!skip) {
                // One write for all that waited: on a slow share each call
                // costs, whatever its size.
                const QByteArray bytes = batch.size() == 1 ? batch.first() : batch.join();
                if (file->write(bytes) != bytes.size() || file->error() != QFileDevice::NoError)
                    error = file->errorString();
            }
            QMutexLocker lock(&mutex);
            queued -= size;
            drained.wakeAll();
            if (!error.isEmpty() && writeError.isEmpty()) {
                writeError = error;
                tell([error](FtpDownloadHelper* helper, const std::shared_ptr<DiskFile>& disk) {
                    if (disk == helper->m_downloadDisk)
                        helper->onWriteFailed(error);
                });
            }
        }
        finish();
    }

    // The transfer is over and every byte written: the file is synced once
    // and takes its name, unless the transfer failed, a write failed, the
    // sync failed or a cancel came before the name was taken.
    void finish()
    {
        QString error;
        {
            QMutexLocker lock(&mutex);
            error = !failure.isEmpty() ? failure : writeError;
        }
        // A write can fail as late as the last flush, and some disks find
        // out only at the sync that the blocks cannot be written.
        if (error.isEmpty() && (!file->flush() || file->error() != QFileDevice::NoError))
            error = file->errorString();
#ifdef Q_OS_UNIX
        if (error.isEmpty() && ::fsync(file->handle()) != 0)
            error = qt_error_string(errno);
#endif
        const QString temporary = file->fileName();
        file->close();
        delete file;
        file = nullptr;

        // The last word of a cancel and the name are one step: whoever asks
        // afterwards learns what the disk holds.
        QMutexLocker lock(&mutex);
        if (error.isEmpty())
            error = cancel;
        if (error.isEmpty())
            error = takeName(temporary, target);
        if (!error.isEmpty())
            QFile::remove(temporary);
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
    if (m_downloadDisk) {
        // The workers go on without us and drop the file unless it has
        // already taken its name: nobody will hear of this download.
        const QString text = QStringLiteral("The download was closed.");
        {
            QMutexLocker lock(&m_downloadDisk->mutex);
            m_downloadDisk->receiver = nullptr;
        }
        m_downloadDisk->setCancel(text);
        m_downloadDisk->end(text);
    }
    delete m_uploadFile;
}

FtpClient* FtpDownloadHelper::client(FtpClient*& slot)
{
    if (!slot) {
        slot = new FtpClient(this);
        slot->setReplyTimeout(m_session->client()->replyTimeout());
        if (&slot == &m_downloadClient) {
            connect(slot, &FtpClient::commandFinished, this, &FtpDownloadHelper::onDownloadCommandFinished);
            connect(slot, &FtpClient::dataRead, this, &FtpDownloadHelper::onDownloadData);
            connect(slot, &FtpClient::dataTransferProgress, this, &FtpDownloadHelper::downloadProgress);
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

bool FtpDownloadHelper::Download(QString remotePath, QString localFolder, qint64 listedSize)
{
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

    QFile* file = openTemporary(localPath);
    if (!file) {
        qDebug() << "FtpDownloadHelper::Download, can not open local file:" << localPath;
        return false;
    }
    m_downloadDisk = std::make_shared<DiskFile>();
    m_downloadDisk->target = localPath;
    m_downloadDisk->file = file;
    m_downloadDisk->receiver = this;
    m_downloadEnding = false;
    m_downloadPath = localPath;
    m_downloadFailure.clear();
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
    // The session goes: the download ends now (the abort has ended its
    // transfer), and the workers drop its file by themselves unless it has
    // taken its name already.
    if (m_downloading) {
        const QString text = QCoreApplication::translate("FtpClient", "Aborted.");
        if (!m_downloadEnding)
            endDownload(m_downloadFailure.isEmpty() ? text : m_downloadFailure);
        endDownloadNow(text);
    }
}

void FtpDownloadHelper::endDownloadNow(const QString& text)
{
    const std::shared_ptr<DiskFile> disk = m_downloadDisk;
    QString failure;
    {
        // The workers take the name holding the mutex: either it is taken
        // and the download is done, or it never will be.
        QMutexLocker lock(&disk->mutex);
        disk->receiver = nullptr;
        if (disk->done)
            failure = disk->outcome;
        else if (!disk->failure.isEmpty())
            failure = disk->failure;
        else
            failure = disk->cancel.isEmpty() ? text : disk->cancel;
    }
    disk->setCancel(text);
    m_downloadDisk.reset();
    m_downloadEnding = false;
    m_downloading = false;
    report(m_downloadPath, "download", failure, &FtpDownloadHelper::downloadFinished, &FtpDownloadHelper::downloadError);
}

void FtpDownloadHelper::abortDownload(const QString& text)
{
    if (!m_downloading)
        return;
    // Bytes not yet on the disk are not written any more; a sync cannot be
    // broken off: the file is dropped once it is over, unless it has taken
    // its name already.
    m_downloadDisk->setCancel(text);
    if (m_downloadEnding || !m_downloadClient)
        return;
    if (m_downloadFailure.isEmpty())
        m_downloadFailure = text;
    m_downloadClient->abort();
}

void FtpDownloadHelper::onDownloadData(const QByteArray& data)
{
    if (!m_downloading || m_downloadEnding || !m_downloadFailure.isEmpty())
        return;
    m_downloadDisk->append(data);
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
