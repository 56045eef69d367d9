// File transfers: the session's recursive download and its upload, and the
// helper that moves one file each way on its own FTP connections.

#include "files/ftpdownloadhelper.h"

#include "files/ftp.h"
#include "files/ftpclient.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSaveFile>
#include <QThreadPool>

#include <cerrno>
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

} // namespace

// --- the session's side ---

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
    for (const FtpFileInfo& entry : qAsConst(m_downloadQueue)) {
        if (!entry.isDir && entry.size > 0)
            m_downloadTotal += entry.size;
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
            if (!QDir(folder).mkpath(name)) {
                qDebug() << "Download Error, can not mkdir" << name << "in" << folder;
                failDownload(QStringLiteral("Can not create directory:") + name);
                return;
            }
            qDebug() << folder + QLatin1Char('/') + name << "Download OK";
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
    const qint64 listed = qMax<qint64>(0, m_downloadQueue.first().size);
    m_fileReceived = received;
    const qint64 whole = m_downloadTotal - listed + (total >= 0 ? total : listed);
    emit downloadProgress(m_downloadDone + received, whole > 0 ? whole : -1);
}

void Ftp::onFileDownloaded()
{
    if (!m_downloadRunning)
        return;
    if (!m_downloadQueue.isEmpty()) {
        const qint64 listed = qMax<qint64>(0, m_downloadQueue.first().size);
        m_downloadTotal += m_fileReceived - listed;
        m_downloadDone += m_fileReceived;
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

// The end of one download in a worker thread: flush, sync and commit the
// file (or drop it), then tell the helper, if it is still there.
struct FtpDownloadHelper::DownloadEnd : std::enable_shared_from_this<DownloadEnd>
{
    QSaveFile* file = nullptr; // the worker's alone once it runs
    QString failure;           // set before it runs: the file is dropped

    QMutex mutex;
    // Guarded by the mutex: the helper to tell (none once it is gone or
    // has ended the download itself), the reason a cancel gives, whether
    // the file is taking its name (too late for a cancel), the outcome.
    FtpDownloadHelper* receiver = nullptr;
    QString cancel;
    bool committing = false;
    bool done = false;
    QString outcome;

    void run()
    {
        QString error = failure;
        // Only a complete file takes its real name, and only once every
        // byte is on the disk: a write can fail as late as the last flush,
        // which the commit does not report.
        if (error.isEmpty() && (!file->flush() || file->error() != QFileDevice::NoError))
            error = file->errorString();
#ifdef Q_OS_UNIX
        // The commit syncs too, but does not say when that fails: some
        // disks find out only then that the blocks cannot be written.
        if (error.isEmpty() && ::fsync(file->handle()) != 0)
            error = qt_error_string(errno);
#endif
        {
            QMutexLocker lock(&mutex);
            if (error.isEmpty())
                error = cancel;
            committing = error.isEmpty();
        }
        if (error.isEmpty() && !file->commit())
            error = file->errorString();
        if (!error.isEmpty())
            file->cancelWriting();
        delete file;
        file = nullptr;

        QMutexLocker lock(&mutex);
        done = true;
        outcome = error;
        // Posted while the helper cannot go away (its destructor takes the
        // mutex); should it go before the call arrives, the call goes too.
        if (receiver) {
            FtpDownloadHelper* helper = receiver;
            std::shared_ptr<DownloadEnd> self = shared_from_this();
            QMetaObject::invokeMethod(
                helper, [helper, self] { helper->onDownloadEnded(self); }, Qt::QueuedConnection);
        }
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
    delete m_downloadFile; // an unfinished download leaves no file behind
    if (m_downloadEnd) {
        // The worker goes on without us, and drops the file unless it is
        // already taking its name: nobody will hear of this download.
        QMutexLocker lock(&m_downloadEnd->mutex);
        m_downloadEnd->receiver = nullptr;
        if (m_downloadEnd->cancel.isEmpty())
            m_downloadEnd->cancel = QStringLiteral("The download was closed.");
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

    delete m_downloadFile;
    m_downloadFile = new QSaveFile(localPath);
    if (!m_downloadFile->open(QIODevice::WriteOnly)) {
        qDebug() << "FtpDownloadHelper::Download, can not open local file:" << localPath;
        delete m_downloadFile;
        m_downloadFile = nullptr;
        return false;
    }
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
    // The session goes: a download waiting for the disk ends now, as the
    // one under way just did, and its worker drops the file by itself.
    if (m_downloadEnd)
        endDownloadNow(QCoreApplication::translate("FtpClient", "Aborted."));
}

bool FtpDownloadHelper::endDownloadNow(const QString& text)
{
    const std::shared_ptr<DownloadEnd> end = m_downloadEnd;
    QString failure;
    {
        QMutexLocker lock(&end->mutex);
        if (end->committing)
            return false;
        end->receiver = nullptr;
        if (end->done)
            failure = end->outcome;
        else if (!end->failure.isEmpty())
            failure = end->failure;
        else
            failure = end->cancel.isEmpty() ? text : end->cancel;
        if (end->cancel.isEmpty())
            end->cancel = text;
    }
    m_downloadEnd.reset();
    m_downloading = false;
    report(m_downloadPath, "download", failure, &FtpDownloadHelper::downloadFinished, &FtpDownloadHelper::downloadError);
    return true;
}

void FtpDownloadHelper::abortDownload(const QString& text)
{
    if (!m_downloading)
        return;
    if (m_downloadEnd) {
        // A sync cannot be broken off: the file is dropped once it is over,
        // unless it is already taking its name.
        QMutexLocker lock(&m_downloadEnd->mutex);
        if (!m_downloadEnd->committing && m_downloadEnd->cancel.isEmpty())
            m_downloadEnd->cancel = text;
        return;
    }
    if (!m_downloadClient)
        return;
    if (m_downloadFailure.isEmpty())
        m_downloadFailure = text;
    m_downloadClient->abort();
}

void FtpDownloadHelper::onDownloadData(const QByteArray& data)
{
    if (!m_downloading || !m_downloadFile || !m_downloadFailure.isEmpty())
        return;
    if (m_downloadFile->write(data) != data.size() || m_downloadFile->error() != QFileDevice::NoError) {
        m_downloadFailure = m_downloadFile->errorString();
        m_downloadClient->abort();
    }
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
    if (m_downloading && !m_downloadEnd &&
        transferEnded(m_downloadClient, m_downloadId, id, failed, &m_downloadFailure))
        endDownload(m_downloadFailure);
}

void FtpDownloadHelper::endDownload(QString failure)
{
    // The download runs on until the worker is done: a second one is
    // refused meanwhile, and a folder's next file starts only after it.
    auto end = std::make_shared<DownloadEnd>();
    end->file = m_downloadFile;
    end->failure = failure;
    end->receiver = this;
    m_downloadFile = nullptr;
    m_downloadEnd = end;
    QThreadPool::globalInstance()->start([end] { end->run(); });
}

void FtpDownloadHelper::onDownloadEnded(const std::shared_ptr<DownloadEnd>& end)
{
    // The end of a download ended already (by abort) is no news.
    if (end != m_downloadEnd)
        return;
    m_downloadEnd.reset();
    m_downloading = false;
    report(m_downloadPath, "download", end->outcome, &FtpDownloadHelper::downloadFinished,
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
