// File transfers by URL: the session's recursive download and its upload,
// and the helper that moves one file each way.

#include "files/ftpdownloadhelper.h"

#include "files/ftp.h"
#include "files/ftpclient.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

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

QUrl Ftp::transferUrl(const QString& remotePath) const
{
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(m_host);
    url.setPort(m_port);
    url.setUserName(m_user, QUrl::DecodedMode);
    url.setPassword(m_password, QUrl::DecodedMode);
    url.setPath(remotePath, QUrl::DecodedMode);
    return url;
}

QString Ftp::withoutPassword(QString text) const
{
    if (m_password.isEmpty())
        return text;
    // Qt Network quotes the URL of a failed transfer in its error text.
    const QUrl probe = transferUrl(QStringLiteral("/"));
    const QString userInfo = probe.userInfo(QUrl::FullyEncoded);
    const QString withoutPassword = probe.userName(QUrl::FullyEncoded);
    const QString decoded = probe.userName(QUrl::FullyDecoded) + QLatin1Char(':') + probe.password(QUrl::FullyDecoded);
    for (const QString& spelling : {userInfo, probe.userInfo(QUrl::PrettyDecoded), decoded}) {
        if (!spelling.isEmpty())
            text.replace(spelling + QLatin1Char('@'), withoutPassword + QLatin1Char('@'));
    }
    return text;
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
        connect(m_transfer, &FtpDownloadHelper::downloadProgress, this, &Ftp::downloadProgress);
    }
    return m_transfer;
}

bool Ftp::download(QString remotePath, QString localFolder)
{
    if (remotePath.isEmpty())
        return false;
    m_downloadTarget = localFolder.isEmpty() ? QStringLiteral(".") : localFolder;
    if (m_downloadTarget != QLatin1String("/") && m_downloadTarget.endsWith(QLatin1Char('/')))
        m_downloadTarget.chop(1);
    if (m_downloadLister)
        m_downloadLister->deleteLater();
    m_downloadLister = new FtpRecursiveListHelper(this, nullptr);
    connect(m_downloadLister, &FtpRecursiveListHelper::listed, this, &Ftp::onDownloadListed);
    connect(m_downloadLister, &FtpRecursiveListHelper::failed, this, &Ftp::onDownloadListFailed);
    m_downloadLister->list(remotePath);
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
    m_downloadQueue = allFiles;
    if (m_downloadQueue.isEmpty()) {
        emit error(OpDownload, QStringLiteral("No such file or directory"));
        return;
    }
    m_downloadBase = parentPath(m_downloadQueue.first().path);
    walkDownload();
}

void Ftp::onDownloadListFailed()
{
    // Fetching what was listed before the failure would report a partial
    // tree as a complete download.
    m_downloadQueue.clear();
    emit error(OpDownload, QStringLiteral("Listing failed"));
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
            if (!transferHelper()->Download(entry.path, folder))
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
    emit finished(OpDownload);
}

void Ftp::onFileDownloaded()
{
    if (!m_downloadQueue.isEmpty())
        m_downloadQueue.removeFirst();
    walkDownload();
}

void Ftp::onDownloadFailed(const QString& err)
{
    emit error(OpDownload, err);
    m_downloadQueue.clear();
}

void Ftp::failDownload(const QString& err)
{
    m_downloadQueue.clear();
    emit error(OpDownload, err);
}

// --- one file each way ---

FtpDownloadHelper::FtpDownloadHelper(Ftp* session, QObject* parent)
    : QObject(parent), m_session(session), m_manager(new QNetworkAccessManager(this)),
      m_downloadStall(new QTimer(this)), m_uploadStall(new QTimer(this))
{
    connect(m_manager, &QNetworkAccessManager::finished, this, &FtpDownloadHelper::onReplyFinished);
    m_downloadStall->setSingleShot(true);
    m_uploadStall->setSingleShot(true);
    connect(m_downloadStall, &QTimer::timeout, this, &FtpDownloadHelper::onDownloadStalled);
    connect(m_uploadStall, &QTimer::timeout, this, &FtpDownloadHelper::onUploadStalled);
}

FtpDownloadHelper::~FtpDownloadHelper()
{
    if (m_downloadReply) {
        m_downloadReply->disconnect(this);
        m_downloadReply->abort();
        m_downloadReply->deleteLater();
    }
    if (m_uploadReply) {
        m_uploadReply->disconnect(this);
        m_uploadReply->abort();
        m_uploadReply->deleteLater();
    }
    delete m_downloadFile; // an unfinished download leaves no file behind
    delete m_uploadFile;
}

int FtpDownloadHelper::stallTimeout() const
{
    return m_session ? m_session->client()->replyTimeout() : 30000;
}

bool FtpDownloadHelper::Download(QString remotePath, QString localFolder)
{
    if (m_downloading) {
        qDebug() << "FtpDownloadHelper::Download in progress, please try angain later!";
        return false;
    }
    if (m_downloadReply) {
        m_downloadReply->deleteLater();
        m_downloadReply = nullptr;
    }
    if (remotePath.isEmpty() || localFolder.isEmpty() || !m_session)
        return false;
    const QString name = remotePath.split(QLatin1Char('/')).last();
    // The local file must be a plain name inside the folder, and the path
    // must not split the server's command line.
    if (!Ftp::isAcceptableName(name) || remotePath.contains(QLatin1Char('\r')) ||
        remotePath.contains(QLatin1Char('\n')) || remotePath.contains(QChar(0))) {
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
    m_downloadReply = m_manager->get(QNetworkRequest(m_session->transferUrl(remotePath)));
    connect(m_downloadReply, &QIODevice::readyRead, this, &FtpDownloadHelper::onDownloadReadyRead);
    connect(m_downloadReply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        m_downloadStall->start(stallTimeout());
        emit downloadProgress(received, total);
    });
    m_downloadStall->start(stallTimeout());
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
    if (m_uploadReply) {
        m_uploadReply->deleteLater();
        m_uploadReply = nullptr;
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
    m_uploadReply = m_manager->put(QNetworkRequest(m_session->transferUrl(remotePath)), m_uploadFile);
    connect(m_uploadReply, &QNetworkReply::uploadProgress, m_uploadStall,
            [this] { m_uploadStall->start(stallTimeout()); });
    m_uploadStall->start(stallTimeout());
    qDebug() << "FtpDownloadHelper::Start upload file:" << remotePath;
    m_uploading = true;
    return true;
}

void FtpDownloadHelper::abort()
{
    for (QNetworkReply* reply : {m_downloadReply, m_uploadReply}) {
        if (reply) {
            reply->abort();
            reply->close();
        }
    }
}

void FtpDownloadHelper::onDownloadReadyRead()
{
    if (!m_downloadReply || !m_downloadFile)
        return;
    const QByteArray chunk = m_downloadReply->readAll();
    if (m_downloadFailure.isEmpty() && m_downloadFile->write(chunk) != chunk.size()) {
        m_downloadFailure = m_downloadFile->errorString();
        m_downloadReply->abort();
    }
}

void FtpDownloadHelper::onDownloadStalled()
{
    if (!m_downloading || !m_downloadReply)
        return;
    m_downloadFailure = tr("The server did not answer within %1 s.").arg(stallTimeout() / 1000.0);
    m_downloadReply->abort();
}

void FtpDownloadHelper::onUploadStalled()
{
    if (!m_uploading || !m_uploadReply)
        return;
    m_uploadFailure = tr("The server did not answer within %1 s.").arg(stallTimeout() / 1000.0);
    m_uploadReply->abort();
}

void FtpDownloadHelper::onReplyFinished(QNetworkReply* reply)
{
    if (reply->operation() == QNetworkAccessManager::GetOperation) {
        if (reply != m_downloadReply || !m_downloading)
            return;
        m_downloading = false;
        m_downloadStall->stop();
        disconnect(reply, &QIODevice::readyRead, this, nullptr);
        QString failure = m_downloadFailure;
        if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
            failure = m_session->withoutPassword(reply->errorString());
        if (failure.isEmpty() && reply->bytesAvailable() > 0) {
            const QByteArray rest = reply->readAll();
            if (m_downloadFile->write(rest) != rest.size())
                failure = m_downloadFile->errorString();
        }
        // Only a complete file takes its real name; a failed one leaves
        // neither a partial file nor a temporary one behind.
        if (failure.isEmpty() && !m_downloadFile->commit())
            failure = m_downloadFile->errorString();
        if (!failure.isEmpty())
            m_downloadFile->cancelWriting();
        delete m_downloadFile;
        m_downloadFile = nullptr;
        if (failure.isEmpty()) {
            qDebug() << m_downloadPath << "download OK";
            emit downloadFinished();
        } else {
            qDebug() << m_downloadPath << "download" << failure;
            emit downloadError(failure);
        }
    } else if (reply->operation() == QNetworkAccessManager::PutOperation) {
        if (reply != m_uploadReply || !m_uploading)
            return;
        m_uploading = false;
        m_uploadStall->stop();
        if (m_uploadFile)
            m_uploadFile->close();
        QString failure = m_uploadFailure;
        if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
            failure = m_session->withoutPassword(reply->errorString());
        if (failure.isEmpty()) {
            qDebug() << m_uploadName << "upload OK";
            emit uploadFinished();
        } else {
            qDebug() << m_uploadName << "upload" << failure;
            emit uploadError(failure);
        }
    }
}
