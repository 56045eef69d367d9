#pragma once

#include <QObject>
#include <QString>

class Ftp;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;

// Moves single files between the instrument and the PC by URL, outside the
// session's control connection: one download and one upload may run at
// the same time, a second of the same kind is refused while one runs. A
// download is written under a temporary name beside its target and takes
// the real name only once it is complete; a transfer that makes no progress
// for the session's reply time-out is given up.
class FtpDownloadHelper : public QObject
{
    Q_OBJECT
public:
    FtpDownloadHelper(Ftp* session, QObject* parent = nullptr);
    ~FtpDownloadHelper() override;

    // Fetches one remote file (display path) into the local folder, under
    // its own name. False when refused: a download runs, an argument is
    // empty, the name is not a plain file name, or the local file cannot be
    // opened.
    bool Download(QString remotePath, QString localFolder);
    // Stores one local file into the remote folder under its own name.
    bool Upload(QString localFile, QString remoteFolder);
    // Aborts and closes the running transfers.
    void abort();

    bool isDownloading() const { return m_downloading; }
    bool isUploading() const { return m_uploading; }

signals:
    void downloadFinished();
    void downloadError(QString err);
    // Bytes of the running download so far, and its size (-1 unknown).
    void downloadProgress(qint64 received, qint64 total);
    void uploadFinished();
    void uploadError(QString err);

private:
    void onReplyFinished(QNetworkReply* reply);
    void onDownloadReadyRead();
    void onDownloadStalled();
    void onUploadStalled();
    int stallTimeout() const;

    Ftp* m_session;
    QNetworkAccessManager* m_manager;
    QNetworkReply* m_downloadReply = nullptr;
    QNetworkReply* m_uploadReply = nullptr;
    bool m_downloading = false;
    bool m_uploading = false;
    QSaveFile* m_downloadFile = nullptr;
    QFile* m_uploadFile = nullptr;
    QString m_downloadPath;
    QString m_uploadName;
    QString m_downloadFailure;
    QString m_uploadFailure;
    QTimer* m_downloadStall;
    QTimer* m_uploadStall;
};
