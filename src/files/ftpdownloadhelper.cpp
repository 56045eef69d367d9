// File transfers: the session's recursive download and its upload, and the
// helper that moves one file each way on its own FTP connections.

#include "files/ftpdownloadhelper.h"

#include "files/downloaddisk.h"

#include "files/ftp.h"
#include "files/ftpclient.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <limits>
#include <utility>

namespace {

bool isInside(const QString& path, const QString& folder)
{
    const QString cleanFolder = QDir::cleanPath(QDir(folder).absolutePath());
    const QString cleanPath = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    return cleanPath == cleanFolder ||
           cleanPath.startsWith(cleanFolder.endsWith(QLatin1Char('/')) ? cleanFolder
                                                                       : cleanFolder + QLatin1Char('/'));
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

bool Ftp::download(QString remotePath, QString localFolder, EntryKind kind, bool askReplace)
{
    // One download at a time: two would share the helper and its file.
    if (remotePath.isEmpty() || m_downloadRunning)
        return false;
    m_downloadRunning = true;
    m_downloadEnding = false;
    m_downloadListed = false;
    m_replaceCheck = askReplace ? ReplaceCheck::Looking : ReplaceCheck::None;
    m_replaceName = remotePath.split(QLatin1Char('/')).last();
    m_downloadCut.clear();
    m_downloadTarget = localFolder.isEmpty() ? QStringLiteral(".") : localFolder;
    if (m_downloadTarget != QLatin1String("/") && m_downloadTarget.endsWith(QLatin1Char('/')))
        m_downloadTarget.chop(1);
    // Every download of the program has its own number.
    static quint64 serials = 0;
    m_downloadSerial = ++serials;
    m_cleanUpNotWaitedFor = false;
    m_downloadWorker = DownloadWorker::start(m_downloadSerial, this);
    // Whether the name is taken is the disk's to say: the worker looks.
    // (Should the target not be there, the first folder or file made in it
    // says so.)
    if (askReplace) {
        DownloadWorker* worker = m_downloadWorker.get();
        const QString name = m_downloadTarget + QLatin1Char('/') + m_replaceName;
        worker->post([worker, name] {
            const bool taken = QFileInfo::exists(name);
            worker->tell([serial = worker->serial(), taken](Ftp* ftp) { ftp->onNameLooked(serial, taken); });
        });
    }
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
    if (!m_downloadRunning || m_downloadEnding)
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
    m_foldersAsked.clear();
    m_filledRemote.clear();
    for (const FtpFileInfo& entry : qAsConst(m_downloadQueue)) {
        const int slash = entry.path.lastIndexOf(QLatin1Char('/'));
        if (slash > 0)
            m_filledRemote.insert(entry.path.left(slash));
        else if (slash == 0 && entry.path.size() > 1)
            m_filledRemote.insert(QStringLiteral("/"));
    }
    m_downloadListed = true;
    if (m_replaceCheck == ReplaceCheck::None)
        walkDownload();
}

void Ftp::onNameLooked(quint64 serial, bool taken)
{
    if (serial != m_downloadSerial || !m_downloadRunning || m_downloadEnding ||
        m_replaceCheck != ReplaceCheck::Looking)
        return;
    if (taken) {
        m_replaceCheck = ReplaceCheck::Asked;
        emit replaceQuestion(m_replaceName);
        return;
    }
    m_replaceCheck = ReplaceCheck::None;
    if (m_downloadListed)
        walkDownload();
}

bool Ftp::answerReplace(bool replace, const QString& declinedText)
{
    if (!m_downloadRunning || m_downloadEnding || m_replaceCheck != ReplaceCheck::Asked)
        return false;
    m_replaceCheck = ReplaceCheck::None;
    if (!replace) {
        if (m_downloadLister) {
            m_downloadLister->disconnect(this);
            m_downloadLister->deleteLater();
            m_downloadLister = nullptr;
        }
        failDownload(declinedText);
        return true;
    }
    if (m_downloadListed)
        walkDownload();
    return true;
}

void Ftp::onDownloadListFailed(const QString& reason)
{
    // Fetching what was listed before the failure would report a partial
    // tree as a complete download.
    if (!m_downloadRunning || m_downloadEnding)
        return;
    m_downloadQueue.clear();
    endDownload(true, reason.isEmpty() ? QStringLiteral("Listing failed") : reason);
}

void Ftp::endDownload(bool failed, const QString& err)
{
    if (!m_downloadRunning || m_downloadEnding)
        return;
    m_downloadQueue.clear();
    m_downloadEnding = true;
    m_downloadEndFailed = failed;
    m_downloadEndError = err;
    const quint64 serial = m_downloadSerial;
    std::shared_ptr<DownloadWorker> worker = m_downloadWorker;
    if (worker) {
        worker->stopping = true;
        if (failed)
            worker->cleanUpAsked();
        // After whatever the worker still does for the file: the folders
        // the download made go when it failed (the empty ones), while the
        // download is still the user's.
        worker->post([worker = worker.get(), failed] {
            worker->cleanUp(failed);
            worker->tell([serial = worker->serial()](Ftp* ftp) { ftp->completeEnd(serial); });
        });
    }
    if (!worker || !failed) {
        completeEnd(serial);
        return;
    }
    // A failure is told once its folders are gone, however slowly the disk
    // answers, unless it holds a call past its bound (a hung share).
    awaitCleanUp(serial);
}

void Ftp::awaitCleanUp(quint64 serial)
{
    if (serial != m_downloadSerial || !m_downloadRunning || !m_downloadEnding || !m_downloadWorker)
        return;
    if (m_cleanUpNotWaitedFor) {
        giveUpCleanUp(serial, true);
        return;
    }
    if (m_downloadWorker->held() || m_downloadWorker->syncingWithoutFolders()) {
        giveUpCleanUp(serial);
        return;
    }
    // The earliest the call under way can count as held (a look again
    // then; the clean-up's own news usually comes first).
    const qint64 wait = qMax<qint64>(20, m_downloadWorker->heldInMs() + 1);
    QTimer::singleShot(int(wait), this, [this, serial] { awaitCleanUp(serial); });
}

void Ftp::giveUpCleanUp(quint64 serial, bool userStopped)
{
    const QStringList left = m_downloadWorker->giveUp();
    if (!left.isEmpty()) {
        qWarning().noquote() << (userStopped ? "Download: the clean-up was not waited for; folders left:"
                                             : "Download: the disk did not answer; folders left:")
                             << left.join(QStringLiteral(", "));
        m_downloadEndError += QLatin1Char('\n') + foldersLeftText(left, userStopped);
    }
    completeEnd(serial);
}

void Ftp::stopWaitingForCleanUp()
{
    if (!m_downloadRunning || !m_downloadWorker)
        return;
    m_cleanUpNotWaitedFor = true;
    if (m_downloadEnding)
        giveUpCleanUp(m_downloadSerial, true);
}

QString Ftp::foldersLeftText(const QStringList& left, bool userStopped)
{
    // A box shows a few lines: the folder the others are in and how many
    // they are; each one is named in the program's log.
    const QString lead = userStopped ? QCoreApplication::translate("Ftp", "The clean-up was not waited for:")
                                     : QCoreApplication::translate("Ftp", "The disk did not answer:");
    if (left.size() == 1)
        return lead + QLatin1Char(' ') +
               QCoreApplication::translate("Ftp", "this folder was left there: %1").arg(left.first());
    const QChar separator = QDir::separator();
    QString top = left.first();
    for (const QString& folder : left) {
        while (!top.isEmpty() && folder != top && !folder.startsWith(top + separator)) {
            const int cut = top.lastIndexOf(separator);
            top = cut > 0 ? top.left(cut) : QString();
        }
    }
    if (left.contains(top))
        return lead + QLatin1Char(' ') +
               QCoreApplication::translate("Ftp", "%1 was left there, with the folders made in it (%2 in all; "
                                                  "each is named in the program's log)")
                   .arg(top)
                   .arg(left.size());
    return lead + QLatin1Char(' ') +
           QCoreApplication::translate(
               "Ftp", "folders were left there in %1 (%2 in all; each is named in the program's log)")
               .arg(top.isEmpty() ? QString(separator) : top)
               .arg(left.size());
}

void Ftp::completeEnd(quint64 serial)
{
    if (serial != m_downloadSerial || !m_downloadRunning || !m_downloadEnding)
        return;
    if (m_downloadWorker) {
        // Told: from now on the download is no more the user's, and a
        // clean-up still to come leaves its folders.
        m_downloadWorker->foldersOursUntil(DownloadWorker::Clock::now());
        m_downloadWorker->release();
        m_downloadWorker.reset();
    }
    m_downloadRunning = false;
    m_downloadEnding = false;
    if (m_downloadEndFailed)
        emit error(OpDownload, m_downloadEndError);
    else
        emit finished(OpDownload);
}

void Ftp::cancelDownload(const QString& text)
{
    if (!m_downloadRunning || m_downloadEnding)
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
    if (!m_downloadRunning || m_downloadEnding)
        return;
    // A folder is made when the first file that goes into it is complete,
    // just before the file takes its name, and an empty one when the walk
    // comes to it: a Cancel while a file transfers has only its temporary
    // to take away. A folder that holds something is passed over here.
    while (!m_downloadQueue.isEmpty() && m_downloadQueue.first().isDir) {
        const FtpFileInfo& entry = m_downloadQueue.first();
        const QString folder = localFolderOf(entry.path);
        const QString name = entry.path.split(QLatin1Char('/')).last();
        if (!isInside(folder, m_downloadTarget) ||
            (!name.isEmpty() && !isInside(folder + QLatin1Char('/') + name, m_downloadTarget))) {
            failDownload(QStringLiteral("Refused a path outside the target folder:") + entry.path);
            return;
        }
        if (!name.isEmpty() && !m_filledRemote.contains(entry.path))
            break;
        m_downloadQueue.removeFirst();
    }
    if (m_downloadQueue.isEmpty()) {
        endDownload(false);
        return;
    }
    const FtpFileInfo entry = m_downloadQueue.first();
    const QString folder = localFolderOf(entry.path);
    if (!isInside(folder, m_downloadTarget)) {
        failDownload(QStringLiteral("Refused a path outside the target folder:") + entry.path);
        return;
    }
    // The folders from the target down to the entry (the entry itself when
    // it is an empty folder) that are not asked for yet, in the worker in
    // one go: the walk goes on when it answers.
    QStringList folders;
    QString at = QDir::cleanPath(
        entry.isDir ? folder + QLatin1Char('/') + entry.path.split(QLatin1Char('/')).last() : folder);
    const QString top = QDir::cleanPath(m_downloadTarget);
    while (at != top && at.size() > top.size() && !m_foldersAsked.contains(at)) {
        folders.prepend(at);
        at = QFileInfo(at).path();
    }
    if (entry.isDir)
        m_downloadQueue.removeFirst();
    if (!folders.isEmpty()) {
        for (const QString& made : qAsConst(folders))
            m_foldersAsked.insert(made);
        DownloadWorker* worker = m_downloadWorker.get();
        // Only an empty remote folder comes here as a folder (one that
        // holds something was passed over above).
        const bool emptyFolder = entry.isDir;
        worker->post([worker, folders, emptyFolder] {
            QString error;
            if (emptyFolder) {
                int made = 0;
                for (const QString& folder : folders) {
                    if (!error.isEmpty() || worker->stopping)
                        break;
                    error = worker->makeFolder(folder);
                    if (!error.isEmpty()) {
                        qDebug() << "Download Error, can not mkdir" << folder << error;
                        error = QStringLiteral("Can not create directory:") + QFileInfo(folder).fileName();
                    } else {
                        ++made;
                    }
                }
                // An empty folder copied is delivered as a finished file
                // is: a Cancel leaves it, and its clean-up does not grow
                // with the tree's empty folders.
                if (made == folders.size())
                    worker->filled(folders.last());
            } else {
                // A file's folders: those there are used, the others are
                // made at the file's end.
                QString failedAt;
                error = worker->findFolders(folders, &failedAt);
                if (!error.isEmpty()) {
                    qDebug() << "Download Error, can not mkdir" << failedAt << error;
                    error = QStringLiteral("Can not create directory:") + QFileInfo(failedAt).fileName();
                }
            }
            worker->tell(
                [serial = worker->serial(), error](Ftp* ftp) { ftp->onFoldersClaimed(serial, error); });
        });
        return;
    }
    if (entry.isDir) {
        walkDownload();
        return;
    }
    QString refusal;
    if (!transferHelper()->Download(entry.path, folder, entry.size, &refusal, m_downloadWorker))
        failDownload(refusal.isEmpty() ? QStringLiteral("download error") : refusal);
}

void Ftp::onFoldersClaimed(quint64 serial, const QString& error)
{
    if (serial != m_downloadSerial || !m_downloadRunning || m_downloadEnding)
        return;
    if (!error.isEmpty()) {
        failDownload(error);
        return;
    }
    walkDownload();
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
    if (!m_downloadRunning || m_downloadEnding)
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
    endDownload(true, err);
}

void Ftp::failDownload(const QString& err)
{
    m_downloadQueue.clear();
    endDownload(true, err);
}

// --- one file each way ---

FtpDownloadHelper::FtpDownloadHelper(Ftp* session, QObject* parent) : QObject(parent), m_session(session) {}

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
    letGo(QStringLiteral("The download was closed."));
    delete m_uploadFile;
}

void FtpDownloadHelper::letGo(const QString& text)
{
    if (!m_downloadDisk)
        return;
    std::shared_ptr<DiskFile> disk = std::move(m_downloadDisk);
    disk->receiver = nullptr;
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
    letGo(QCoreApplication::translate("FtpClient", "Aborted."));
    // Its command ends as aborted and is no news any more.
    if (m_downloadClient)
        m_downloadClient->abort();
}

void FtpDownloadHelper::waitForDisks()
{
    DownloadWorker::waitForAll();
}

QStringList FtpDownloadHelper::waitForCleanUps()
{
    return DownloadWorker::waitForFolders();
}

void FtpDownloadHelper::answerSoon()
{
    if (!m_answerTimer) {
        m_answerTimer = new QTimer(this);
        m_answerTimer->setSingleShot(true);
        connect(m_answerTimer, &QTimer::timeout, this, &FtpDownloadHelper::endWithoutTheDisk);
    }
    if (!m_answerTimer->isActive())
        m_answerTimer->start(AnswerWithinMs);
}

void FtpDownloadHelper::endWithoutTheDisk()
{
    if (!m_downloading || !m_downloadDisk)
        return;
    QString text;
    {
        std::lock_guard<std::mutex> lock(m_downloadDisk->mutex);
        // Its end is on its way, or the file is taking its name: that end
        // is the one to tell.
        if (m_downloadDisk->done || m_downloadDisk->naming)
            return;
        text = m_downloadDisk->reason();
    }
    // The disk has not given the file back within AnswerWithinMs of the
    // Cancel (a write or the sync that does not return): the download ends
    // for the user now, and the workers drop the file once the disk is
    // back (its folders stay: the download is no more the user's).
    std::shared_ptr<DiskFile> disk = std::move(m_downloadDisk);
    disk->receiver = nullptr;
    disk->end(text);
    m_downloadEnding = false;
    m_downloading = false;
    report(m_downloadPath, "download", text, &FtpDownloadHelper::downloadFinished,
           &FtpDownloadHelper::downloadError);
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

bool FtpDownloadHelper::Download(QString remotePath, QString localFolder, qint64 listedSize, QString* refusal,
                                 std::shared_ptr<DownloadWorker> worker)
{
    Q_UNUSED(refusal)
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

    m_downloadDisk = std::make_shared<DiskFile>();
    m_downloadDisk->path = localPath;
    m_downloadDisk->ownWorker = !worker;
    m_downloadDisk->worker = worker ? std::move(worker) : DownloadWorker::start(0, nullptr);
    m_downloadDisk->receiver = this;
    m_downloadEnding = false;
    m_downloadPath = localPath;
    m_downloadFailure.clear();
    m_downloadTotal = listedSize;
    // The file is made in the worker, beside the transfer's start.
    m_downloadDisk->startWorker();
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
    // Taken off first: a write from now on sends news again.
    disk->newsPosted = false;
    const qint64 written = disk->written;
    const bool caughtUp = disk->queued <= DiskFile::ResumeBelow;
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

bool FtpDownloadHelper::transferEnded(FtpClient* client, int transferId, int id, bool failed,
                                      QString* failure)
{
    // A command before the file (the connection, the login) that fails
    // gives the transfer its reason; the transfer's own end is reported
    // once its command ends, whatever ended it.
    if (failed && failure->isEmpty())
        *failure = client->errorString();
    return id == transferId;
}

void FtpDownloadHelper::report(const QString& name, const char* what, const QString& failure,
                               void (FtpDownloadHelper::*finished)(),
                               void (FtpDownloadHelper::*error)(QString))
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
    report(m_uploadName, "upload", m_uploadFailure, &FtpDownloadHelper::uploadFinished,
           &FtpDownloadHelper::uploadError);
}
