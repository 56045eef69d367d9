#pragma once

#include "files/urlinfo.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>

class DownloadWorker;
class FtpClient;
class FtpDownloadHelper;
class FtpRecursiveListHelper;

// One entry of a recursive listing: a folder or a file, by its absolute
// remote path in display form, with the size its folder listing gave (-1
// where none was listed).
struct FtpFileInfo
{
    bool isDir = false;
    QString path;
    qint64 size = -1;
};
Q_DECLARE_METATYPE(FtpFileInfo)

// The FTP session to the instrument: one control connection, logged in with
// the instrument's account. Each user-level operation has a small code,
// reported through `finished` (op) or `error` (op, text); folder listings run
// one at a time through a queue and are reported under the id the requester
// asked for; a change of folder is followed by a PWD whose reply sets the
// current path; a keep-alive PWD goes out at a fixed interval after login;
// removal and download are recursive. Names are in display form (Unicode)
// everywhere outside this class and travel as UTF-8 bytes on the wire.
class Ftp : public QObject
{
    Q_OBJECT
public:
    // Operation codes of `finished` and `error`; 4 is never reported.
    enum Operation {
        OpConnect = 0,
        OpLogin = 1,
        OpCd = 2,
        OpPwd = 3,
        OpRemove = 5,
        OpRename = 6,
        OpMkdir = 7,
        OpDownload = 8,
        OpUpload = 9
    };

    // Which entry of a name an operation means: a server may list one name
    // both as a folder and as a file.
    enum EntryKind { AnyKind, FileKind, FolderKind };

    // One element of the listing queue or the removal queue.
    struct Request
    {
        qint32 id = 0;
        QString path;
        EntryKind kind = AnyKind;
    };

    explicit Ftp(QObject* parent = nullptr);
    ~Ftp() override;

    // Connects; the session logs in by itself once connected. Empties the
    // listing and removal queues.
    void connectToHost(QString host, quint16 port, QString user, QString password);
    // Queues a listing of the folder `path` (completed to an absolute
    // path). With `id`, a new listing number is written there and the
    // result comes as listFinishedWithId / listErrorWithId; without, as
    // listFinished / listError.
    void list(QString path, qlonglong* id = nullptr);
    void cd(QString path);
    // Ignored when empty, and while a removal is queued or running.
    void mkdir(QString name);
    void rename(QString oldName, QString newName);
    // Recursive removal of a file or a whole folder tree; with a kind, only
    // an entry of that kind is removed. A relative path counts from the
    // current folder as it is now, not when the removal's turn comes.
    void remove(QString path, EntryKind kind = AnyKind);
    // Whether a removal is queued or running (a new folder waits for none).
    bool isRemoving() const { return !m_removeRequests.isEmpty(); }
    // Recursive download of a remote file or folder into a local folder;
    // with a kind, only an entry of that kind is fetched. False for an empty
    // remote path and while a download runs. Reported as code 8, once; a
    // download that fails takes away the local folders it made and left
    // empty. With `askReplace`, the download's worker first looks whether
    // the name is taken in the local folder: when it is, the download asks
    // (`replaceQuestion`) and lays out nothing until answerReplace.
    bool download(QString remotePath, QString localFolder, EntryKind kind = AnyKind, bool askReplace = false);
    // The answer to `replaceQuestion` of the running download: it goes on,
    // or it ends as failed with `declinedText` and nothing made. False
    // when no download waits for an answer.
    bool answerReplace(bool replace, const QString& declinedText = QString());
    // Upload of one local file into a remote folder; reported as code 9
    // when it starts (true).
    bool upload(QString localFile, QString remoteFolder);
    // Stops the running download (its listing or its file) and reports it
    // as error (8, text), or as done when its last file had already taken
    // its name; nothing when none runs.
    void cancelDownload(const QString& text);
    // The user stops waiting for a cancelled download's clean-up: it is
    // given up on as for a hung disk, and the end told at once (or as soon
    // as the file's end lets the clean-up begin), naming the folders left.
    void stopWaitingForCleanUp();
    bool isDownloading() const { return m_downloadRunning; }
    // Whether the running download is fetching its files, each on the
    // transfers' own connection: it no longer needs the session's.
    bool isDownloadingOnItsOwn() const;
    // Connects anew with the same address and account once the session's
    // connection went down, and logs in by itself as after connectToHost.
    // Whatever was queued on the old connection ends unheard; a download
    // fetching its files goes on.
    void reconnect();
    void close();
    // The program is ending: the download of every session stops at once,
    // without a word to anyone (nothing is left to hear it); the workers
    // drop its file, unless it is taking its name, and the folders it made
    // that are empty, once the disk is done. Needs no event loop.
    static void abandonEveryDownload();

    QString currentPath() const { return m_currentPath; }
    QString absolutePath(QString path) const;
    QString parentPath(QString path) const;

    static QString toServerName(QString name);
    static QString fromServerName(QString name);
    // The log name of a client command value.
    static QString commandName(int command);
    // The folder that a 257 reply's text names: the quoted path (with ""
    // standing for one quote), commentary after it left out.
    static QString pathFromPwdReply(const QString& text);
    // Whether a listed name may stand for an entry of a folder.
    static bool isAcceptableName(const QString& name);
    // The folders a download made that are still on the disk, in one
    // sentence for the user: the folder they are in and how many.
    static QString foldersLeftText(const QStringList& left, bool userStopped = false);

    // "host:port" of the instrument's server, where every transfer goes.
    QString hostPort() const;

    // The client under the session (tests shorten its reply time-out).
    FtpClient* client() const { return m_ftp; }

private:
    // The transfers log in with the session's address and account.
    friend class FtpDownloadHelper;
    friend class DownloadWorker;

    FtpClient* m_ftp;
    QString m_host;
    quint16 m_port = 21;
    QString m_user;
    QString m_password;
    QString m_currentPath;
    int m_pwdId = 0;
    qlonglong m_listIdCounter = 0;

public:
    // Repeating; its interval is set by the owner before connectToHost (0:
    // no keep-alive).
    QTimer keepAliveTimer;

private:
    QList<Request> m_toBeListed;
    QList<UrlInfo> m_entries;
    QList<Request> m_removeRequests;
    QList<FtpFileInfo> m_removeEntries;
    FtpRecursiveListHelper* m_removeLister = nullptr;
    FtpDownloadHelper* m_transfer = nullptr;
    QList<FtpFileInfo> m_downloadQueue;
    FtpRecursiveListHelper* m_downloadLister = nullptr;
    QString m_downloadTarget;
    QString m_downloadBase;
    bool m_downloadRunning = false;
    // The text of a cancel that left files of the download unfetched:
    // should the file under way still end as done, the download fails.
    QString m_downloadCut;
    // The running download's bytes: the size of its files (the listed
    // sizes, corrected by the server's as each file ends), those of the
    // files done, and of the file under way.
    qint64 m_downloadTotal = 0;
    qint64 m_downloadDone = 0;
    qint64 m_fileReceived = 0;
    // The most a listed size counts in the total, so that the sum of all
    // the listed sizes stays a number.
    qint64 m_listedShare = 0;
    // The running download's worker: every disk call of the download (its
    // folders, each file, the clean-up) runs there, in order; it ends once
    // its last call is done, and the program waits for it at its end.
    std::shared_ptr<DownloadWorker> m_downloadWorker;
    // The download's end is decided and waits for its worker to take away
    // what it made, while the disk answers.
    bool m_downloadEnding = false;
    bool m_downloadEndFailed = false;
    // The user stopped waiting before the clean-up began: it is given up
    // on as it begins.
    bool m_cleanUpNotWaitedFor = false;
    QString m_downloadEndError;
    // The local folders asked of the worker so far (made, or found there):
    // a folder is made when the first file or folder goes into it.
    QSet<QString> m_foldersAsked;
    // The remote folders that hold something: the others are made when the
    // walk comes to them.
    QSet<QString> m_filledRemote;
    quint64 m_downloadSerial = 0;
    // The running download lays out nothing until it knows it may replace
    // what has its name: its worker looks (Looking), or the question is
    // out (Asked). Its listing may arrive meanwhile (`m_downloadListed`).
    enum class ReplaceCheck { None, Looking, Asked };
    ReplaceCheck m_replaceCheck = ReplaceCheck::None;
    bool m_downloadListed = false;
    QString m_replaceName;

signals:
    void finished(int op);
    void error(int op, QString err);
    void listFinished(QList<UrlInfo> entries);
    void listError();
    void listFinishedWithId(qlonglong id, QList<UrlInfo> entries);
    void listErrorWithId(qlonglong id);
    // Bytes of the running download so far, all its files together, and
    // their size (-1 unknown).
    void downloadProgress(qint64 received, qint64 total);
    // The running download's name (`name`) is taken in its local folder:
    // it waits for answerReplace.
    void replaceQuestion(QString name);

public slots:
    void onCommandFinished(int id, bool err);
    void onRemoveListed(QList<FtpFileInfo> allFiles);
    void onDownloadListed(QList<FtpFileInfo> allFiles);
    void onStateChanged(int state);

private:
    void abandonDownload();
    // The download ends now, told (`quiet`: not), without waiting for its
    // worker.
    void endDownloadHere(bool quiet);
    void startListing();
    void finishListing(bool failed);
    void onRawCommandReply(int code, const QString& text);
    void onListInfo(const UrlInfo& info);
    void startRemoval();
    void deleteLastRemovalEntry();
    void endRemoval(bool failed);
    void onRemoveListFailed(const QString& reason);
    void onDownloadListFailed(const QString& reason);
    void endDownload(bool failed, const QString& err = QString());
    void walkDownload();
    // The worker made (or found) the folders up to the next file.
    void onFoldersClaimed(quint64 serial, const QString& error);
    // The worker has looked whether the download's name is taken.
    void onNameLooked(quint64 serial, bool taken);
    // The download's end, once its worker has cleaned up (or its disk is
    // given up on): told now.
    void completeEnd(quint64 serial);
    // A failed download's end waits for its clean-up while its worker's
    // disk answers each call; a disk that holds one past its bound is given
    // up on, and the end names the folders left there.
    void awaitCleanUp(quint64 serial);
    // The clean-up is given up on (its disk hung, or the user stopped
    // waiting): the end is told, naming the folders left.
    void giveUpCleanUp(quint64 serial, bool userStopped = false);
    void onFileDownloaded();
    void onFileProgress(qint64 received, qint64 total);
    void onDownloadFailed(const QString& err);
    void failDownload(const QString& err);
    QString localFolderOf(const QString& remotePath) const;
    qint64 listedPart(const FtpFileInfo& entry) const;
    FtpDownloadHelper* transferHelper();
};

// Lists a remote file or folder tree, breadth-first: the listed path
// itself, then everything below it, each folder before its contents. A tree
// deeper or larger than the limits fails, so that a server whose every
// folder holds another cannot keep it going for ever.
class FtpRecursiveListHelper : public QObject
{
    Q_OBJECT
public:
    FtpRecursiveListHelper(Ftp* session, QObject* parent = nullptr);

    // With a kind, the listed path is only an entry of that kind.
    void list(QString path, Ftp::EntryKind kind = Ftp::AnyKind);

    // Folder levels below the listed path, and entries in all.
    static const int DefaultMaxDepth = 32;
    static const int DefaultMaxEntries = 100000;
    void setLimits(int maxDepth, int maxEntries)
    {
        m_maxDepth = maxDepth;
        m_maxEntries = maxEntries;
    }

signals:
    // The whole tree; empty when the path does not exist.
    void listed(QList<FtpFileInfo> allFiles);
    // A listing failed on the way, or the tree is beyond the limits: no
    // partial tree is handed out.
    void failed(const QString& reason);

public slots:
    void onListFinished(qlonglong id, QList<UrlInfo> entries);
    void onListError(qlonglong id);

private:
    void listNextFolder();

    Ftp* m_session;
    qlonglong m_pendingId = 0;
    int m_index = 0;
    QString m_path;
    QString m_parentPath;
    Ftp::EntryKind m_kind = Ftp::AnyKind;
    QList<FtpFileInfo> m_allFiles;
    int m_maxDepth = DefaultMaxDepth;
    int m_maxEntries = DefaultMaxEntries;
};
