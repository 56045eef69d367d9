#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class DownloadWorker;
class Ftp;
class FtpClient;
class QFile;
class QTimer;

// Moves single files between the instrument and the PC, each direction on
// its own control connection to the instrument (the session's address and
// account), outside the session's own: one download and one upload may run
// at the same time, a second of the same kind is refused while one runs.
// Files travel in binary type; the data connection always goes to the
// instrument. A download is written under a temporary name beside its
// target and takes the real name only once it is complete: every byte the
// server's size (or the listed size) promises has arrived and every write
// to the disk has succeeded. Everything the disk does (the writes, one
// sync, the rename) runs in worker threads, since on a slow disk it takes
// seconds; each download has a worker thread of its own (one held by a
// disk holds no other download), and the GUI thread never waits for the
// disk; a cancel is honoured until the file takes its name. The
// download is running until it is over and ends once, with its outcome
// then; a cancel or an abort is answered within AnswerWithinMs even while
// the disk holds a write or the sync for long: the download ends then, and
// the workers drop the file once the disk gives it back. The disk side is
// in downloaddisk.*: a dropped download's empty folders go there, while
// the download is still the user's. The password travels only in the
// login.
class FtpDownloadHelper : public QObject
{
    Q_OBJECT
public:
    // The longest the disk may hold one call of a download (a write, a
    // folder made or removed, a look) before it counts as hung: a cancel
    // waits that long for the disk to let go of the file, and a failed
    // download's clean-up runs to its end while each call answers within
    // it (a disk at 100 ms a call, or one writing 2 MB/s, is far within
    // it). A disk that holds a call longer is given up on, and the folders
    // left there are named.
    static constexpr int AnswerWithinMs = 2000;
    // The same for the file's one sync, which a USB stick's last flush
    // takes seconds over.
    static constexpr int SyncWithinMs = 10000;

    FtpDownloadHelper(Ftp* session, QObject* parent = nullptr);
    ~FtpDownloadHelper() override;

    // Fetches one remote file (display path) into the local folder, under
    // its own name; `listedSize` (when not negative) is the size its folder
    // listing gave, checked when the server does not tell the size itself.
    // False when refused at once: a download runs, an argument is empty, or
    // the name is not a plain file name. Everything the disk does runs in
    // `worker` (the session's download's own; the helper's own worker when
    // none), so a local file that cannot be made ends the download with
    // the system's reason. A local file that is a symbolic link stays one:
    // the file it names gets the bytes.
    bool Download(QString remotePath, QString localFolder, qint64 listedSize = -1, QString* refusal = nullptr,
                  std::shared_ptr<DownloadWorker> worker = nullptr);
    // Stores one local file into the remote folder under its own name.
    bool Upload(QString localFile, QString remoteFolder);
    // Aborts and closes the running transfers. A running download ends
    // once the disk is done with its file: as failed, its file dropped, or
    // as done when its file had already taken its name; as failed after
    // AnswerWithinMs when the disk still holds a write or the sync.
    void abort();
    // Aborts the running download only; it ends with downloadError (text).
    // A download whose file is being made sure of on the disk ends when the
    // disk is done: as failed, its file dropped, unless the file had already
    // taken its name (then it ends as done); as failed after AnswerWithinMs
    // when the disk still holds a write or the sync.
    void abortDownload(const QString& text);

    // The program is ending: the running download stops without a word to
    // anyone; its worker drops its file (unless it is taking its name) once
    // the disk is done.
    void abandonDownload();
    // Waits until every download's worker has ended: at the very end of
    // the program.
    static void waitForDisks();
    // Waits until every abandoned download's clean-up has taken its
    // folders, as long as its disk answers each call (however slowly); a
    // disk that holds one call past AnswerWithinMs (the sync: SyncWithinMs)
    // is given up on: at the program's end, while it still holds its
    // single-instance lock. The folders left there, one line for each
    // download given up on, for the end to tell.
    static QStringList waitForCleanUps();

    bool isDownloading() const { return m_downloading; }
    bool isUploading() const { return m_uploading; }

signals:
    void downloadFinished();
    void downloadError(QString err);
    // Bytes of the running download on the disk so far, and its size (-1
    // unknown).
    void downloadProgress(qint64 received, qint64 total);
    void uploadFinished();
    void uploadError(QString err);

private:
    FtpClient* client(FtpClient*& slot);
    void onDownloadCommandFinished(int id, bool failed);
    void onUploadCommandFinished(int id, bool failed);
    void onDownloadData(const QByteArray& data);
    // The disk refused a write of the running download's file.
    void onWriteFailed(const QString& error);
    // No more bytes come: the workers make sure of the file (or drop it
    // when `failure` is not empty); the download ends when they are done.
    void endDownload(QString failure);
    struct DiskFile;
    void onDownloadEnded(const std::shared_ptr<DiskFile>& disk);
    // The workers wrote more: the progress, and the data connection read
    // again once the disk has caught up.
    void onDiskNews(const std::shared_ptr<DiskFile>& disk);
    // Whether the command `id` of `client` is its transfer's own; a failed
    // command before it leaves its reason in `failure`.
    static bool transferEnded(FtpClient* client, int transferId, int id, bool failed, QString* failure);
    // Lets the workers finish the running download's file on their own.
    void letGo(const QString& text);
    // A cancel counts: the download ends once the disk is done with the
    // file, or after AnswerWithinMs without it.
    void answerSoon();
    void endWithoutTheDisk();
    // Logs the end of a transfer and says it with one of the two signals.
    void report(const QString& name, const char* what, const QString& failure,
                void (FtpDownloadHelper::*finished)(), void (FtpDownloadHelper::*error)(QString));

    Ftp* m_session;
    FtpClient* m_downloadClient = nullptr;
    FtpClient* m_uploadClient = nullptr;
    int m_downloadId = 0;
    int m_uploadId = 0;
    bool m_downloading = false;
    bool m_uploading = false;
    // The running download's file, written by the workers.
    std::shared_ptr<DiskFile> m_downloadDisk;
    // The transfer is over: the download waits for its file.
    bool m_downloadEnding = false;
    QTimer* m_answerTimer = nullptr;
    QFile* m_uploadFile = nullptr;
    QString m_downloadPath;
    qint64 m_downloadTotal = -1;
    QString m_uploadName;
    QString m_downloadFailure;
    QString m_uploadFailure;
};
