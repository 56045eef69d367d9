#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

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
// seconds; a cancel is honoured until the file takes its name. The
// download is running until it is over and ends once, with its outcome
// then; a cancel or an abort is answered within AnswerWithinMs even while
// the disk holds a write or the sync for long: the download ends then, and
// the workers drop the file once the disk gives it back. A file dropped
// takes the folders its download made with it, when they are empty. The
// password travels only in the login.
class FtpDownloadHelper : public QObject
{
    Q_OBJECT
public:
    // How long a cancel waits for the disk to let go of the file before
    // the download ends without it (while a worker is inside a call to the
    // disk; one that only waits for the processor is given up to eight
    // times as long).
    static constexpr int AnswerWithinMs = 250;

    FtpDownloadHelper(Ftp* session, QObject* parent = nullptr);
    ~FtpDownloadHelper() override;

    // Fetches one remote file (display path) into the local folder, under
    // its own name; `listedSize` (when not negative) is the size its folder
    // listing gave, checked when the server does not tell the size itself.
    // False when refused: a download runs, an argument is empty, the name
    // is not a plain file name, or the local file cannot be opened (the
    // system's reason then goes to `refusal`). A local file that is a
    // symbolic link stays one: the file it names gets the bytes.
    bool Download(QString remotePath, QString localFolder, qint64 listedSize = -1, QString* refusal = nullptr);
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

    // The folders the download of the next file's tree (the program's
    // download number `user`) has made, in the order made: should the file
    // be dropped, they go after it (those left empty), before its end is
    // told.
    void setMadeFolders(const QStringList& folders, quint64 user)
    {
        m_madeFolders = folders;
        m_madeFoldersUser = user;
    }
    // The program is ending: the running download stops without a word to
    // anyone; the workers drop its file (unless it is taking its name) and
    // the folders its download made that are empty, once the disk is done.
    void abandonDownload();
    // Marks folders as used by a running download (or no longer): the
    // leftovers of a download ended earlier are not removed from under it.
    static void useFolders(const QStringList& folders, quint64 user, bool use);
    // Removes the folders that are empty, deepest first, in the workers.
    static void removeFolders(const QStringList& folders);
    // Waits until the workers are done with every download's file and
    // folders: at the very end of the program.
    static void waitForDisks();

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
    void letGo(const QString& text, bool foldersGo);
    // A cancel counts: the download ends once the disk is done with the
    // file, or after AnswerWithinMs without it.
    void answerSoon();
    void endWithoutTheDisk();
    // Logs the end of a transfer and says it with one of the two signals.
    void report(const QString& name, const char* what, const QString& failure, void (FtpDownloadHelper::*finished)(),
                void (FtpDownloadHelper::*error)(QString));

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
    QStringList m_madeFolders;
    quint64 m_madeFoldersUser = 0;
    QTimer* m_answerTimer = nullptr;
    QElapsedTimer m_answerClock;
    QFile* m_uploadFile = nullptr;
    QString m_downloadPath;
    qint64 m_downloadTotal = -1;
    QString m_uploadName;
    QString m_downloadFailure;
    QString m_uploadFailure;
};
