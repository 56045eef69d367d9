#pragma once

// The disk side of a download, private to files/: the worker thread that
// makes every disk call of one download, the folders it makes and the one
// place they are removed (DownloadWorker), and the file it writes under a
// temporary name and renames (FtpDownloadHelper::DiskFile, in
// downloaddisk.cpp: where a file is written).

#include "core/threadhandover.h"
#include "files/ftpdownloadhelper.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Ftp;

#ifdef Q_OS_UNIX
// A folder a download writes files into, held by a handle that names it
// (it does not read it): each file's calls go by the handle and the file's
// own name. On a share far away every folder in a path costs one more round
// trip at every call that names the path; by the handle the folders are
// looked up once for all the files of the folder. The last one to let go
// closes it (in the worker: a file lets go at its end).
struct FolderHandle
{
    QString path;
    int fd = -1;
    ~FolderHandle();
};
#endif

// A download's own worker thread: every disk call of the download runs
// there, one after the other in the order asked, from its first folder to
// its last clean-up, so that a disk that holds a call holds this download
// alone and never the window. The worker ends once its owner has let go of
// it and its last call is done; every worker there is stays known until
// then, and the program waits for them at its very end.
//
// The folders a download made are removed by its own clean-up only, and
// only while the download is still the user's: until its end is told (a
// Cancel or a failure is told once its clean-up is done), and after a
// close or at the program's end until the clean-up is done (the program
// waits for it while it still holds its single-instance lock). The
// clean-up runs to its end while the disk answers, however slowly; only a
// disk that holds one call past a bound (FtpDownloadHelper::AnswerWithinMs,
// the sync SyncWithinMs) is given up on: from then on the folders are no
// more the user's, and those left are named. A worker the disk gives back
// later removes its own temporary file only; its empty folders stay.
class DownloadWorker : public std::enable_shared_from_this<DownloadWorker>
{
public:
    using Clock = std::chrono::steady_clock;

    static std::shared_ptr<DownloadWorker> start(quint64 serial, Ftp* receiver);
    ~DownloadWorker();

    // Runs `task` in the worker after those asked before.
    void post(std::function<void()> task);
    // The owner asks for nothing more and hears nothing more: the worker
    // ends after what it was asked.
    void release();
    // Calls `call` with the session in the GUI thread, while the session
    // still listens to this worker then. Takes no lock: posting wakes the
    // GUI thread.
    void tell(std::function<void(Ftp*)> call);
    // The download stops being the user's at `when`: from then on its
    // clean-up removes no folder. The first time given counts.
    void foldersOursUntil(Clock::time_point when);
    // A failed download's clean-up is asked for: until it is done (or
    // given up on) the program's end waits for it.
    void cleanUpAsked();
    // Whether the disk holds the worker's call past its bound: a hung
    // disk, not a slow one (a slow one answers each call within it).
    bool held() const;
    // How long the call under way may still take before it counts as held
    // (ms; the bound when no call is under way).
    qint64 heldInMs() const;
    // The worker is in the file's sync and the download made no folder:
    // its clean-up has nothing to remove (the file goes once the sync is
    // over, whoever waits).
    bool syncingWithoutFolders();
    // The disk is given up on: from now on the clean-up removes no folder.
    // The folders it made that are still there (as far as it knows): not
    // the one whose removal is under way, which goes once the disk
    // answers.
    QStringList giveUp();

    // Waits until every worker has ended.
    static void waitForAll();
    // Waits until every clean-up still the user's is done, or its disk
    // holds a call past the bound (then given up on): at the program's
    // end, before it lets go of its single-instance lock. What was left,
    // one line for each download given up on.
    static QStringList waitForFolders();

    // --- in the worker thread only ---

    // Makes the folder, or finds it there (a folder, or a link to one, as
    // `cp` takes it): empty, or the system's reason. With `handle`, the
    // folder's handle, and with `existed`, whether it was there already.
    QString makeFolder(const QString& path, std::shared_ptr<FolderHandle>* handle = nullptr,
                       bool* existed = nullptr);
    // The folders of a file's path not looked at yet, `folders` from the
    // top down: those there already are used as they are; from the first
    // one missing on, none is made now. They are made at the file's end,
    // just before it takes its name, and the file is written meanwhile in
    // the deepest folder of its path that is there: while it transfers,
    // a Cancel has only its temporary to take away, however deep the path.
    // Empty, or the system's reason, with the folder it failed at.
    QString findFolders(const QStringList& folders, QString* failedAt);
#ifdef Q_OS_UNIX
    // The file whose folder is `folder` takes the folders still to be made
    // for it (none: false), with the folder it is written in meanwhile.
    bool takePending(const QString& folder, std::shared_ptr<FolderHandle>* base, QStringList* pending);
    // The folder a file just went into, for the next files of that folder.
    void keepFolder(std::shared_ptr<FolderHandle> handle);
#endif
    // A file has taken its name in `folder`, or `folder` is an empty
    // remote folder copied whole: that folder and every one above it hold
    // what the download delivered and are no more the clean-up's. So a
    // Cancel has only the current file's temporary (and the folders of its
    // path, when it comes as they are made at its end) to take away,
    // however far the download has come and however many empty folders
    // the tree holds.
    void filled(const QString& folder);
    // The download is over: when it failed, the folders it made that hold
    // no finished file go, deepest first, while they are still the user's.
    void cleanUp(bool failed);
    // A call to the disk begins (`sync`: the file's one sync, which a
    // stick may take seconds over), or the last one has answered. Called
    // before each system call: a task of many calls on a disk slow at
    // every one is no call held.
    void pulse(bool sync = false);

#ifdef Q_OS_UNIX
    // The folder `path` by its handle: the one the download's last file
    // went into when it is the same, else newly opened. Null, with the
    // system's reason, when it cannot be reached.
    std::shared_ptr<FolderHandle> folder(const QString& path, QString* error);
#endif

    quint64 serial() const
    {
        return m_serial;
    }
    // The download has ended: folders not yet made are not made any more.
    std::atomic<bool> stopping{false};

private:
    DownloadWorker(quint64 serial, Ftp* receiver) : m_serial(serial), m_receiver(receiver) {}
    static std::mutex& registryMutex();
    static std::list<std::shared_ptr<DownloadWorker>>& registry();
    static qint64 nowMs();
    void run();

    const quint64 m_serial;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_released = false;
    std::atomic<bool> m_ended{false};
    // The session that hears of the worker: the GUI thread's alone, read
    // where the news arrives (the owner lets go there).
    Ftp* m_receiver;
    // The folders this download made, in the order made (a folder before
    // those in it), each with its number when made: a folder the user
    // renamed away and replaced by one of their own under the name (or a
    // link) is not the download's.
    struct Made
    {
        QString path;
        quint64 dev = 0;
        quint64 ino = 0;
#ifdef Q_OS_UNIX
        // The folder itself and the one that held it when it was made, each
        // by a handle taken then: at a Cancel nothing is looked up by its
        // path or by "..", and a folder the user moved elsewhere is not
        // found under its name in its holder.
        QByteArray name;
        std::shared_ptr<FolderHandle> self;
        std::shared_ptr<FolderHandle> holder;
#endif
    };
    // Written by the worker and read by whoever gives it up, each under
    // the mutex, never across a call to the disk.
    std::vector<Made> m_made;
    std::mutex m_madeMutex;
    // Until when the download's folders are the user's (ms of Clock).
    std::atomic<qint64> m_foldersUntil{std::numeric_limits<qint64>::max()};
    std::atomic<bool> m_cleanUpPending{false};
    // Since when the worker waits for the disk's answer to its call (ms of
    // Clock; 0 between tasks), and whether that call is the sync.
    std::atomic<qint64> m_callSince{0};
    std::atomic<bool> m_inSync{false};
#ifdef Q_OS_UNIX
    std::shared_ptr<FolderHandle> m_folder;
    // Handles on the folders above the one made last that are not on the
    // list (delivered, or there before): the next folder made in one of
    // them takes it as its holder without a look through its path. The
    // worker's alone.
    std::vector<std::shared_ptr<FolderHandle>> m_holders;
    // The folders of the next file's path still to be made, and the folder
    // above the first of them. The worker's alone.
    QStringList m_pending;
    std::shared_ptr<FolderHandle> m_pendingBase;
    // A handle on `path` the worker holds already (null: none).
    std::shared_ptr<FolderHandle> heldHandle(const QString& path);
    // Only the handles on the way down to `path` are kept.
    void keepHoldersAbove(const QString& path);
#endif
};

namespace DownloadDiskSeam {
// Called by a download's worker right before it goes idle, with its file's
// `ending`: a test holds the worker there while the window's thread hands
// over more (none in the program).
extern std::atomic<void (*)(const std::atomic<bool>& ending)> beforeIdle;
} // namespace DownloadDiskSeam

// The file of one download. Its making under a temporary name, its
// bytes, the sync and the rename to its real name go to the disk in its
// download's worker, one step after the other, so that a slow disk never
// holds the event loop. The worker tells the helper, if it is still there,
// of a write that failed and of the end.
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
    // last), never where a network packet happened to end. A cancel waits
    // for the write under way (none follows once the file is dropped): at
    // this size a disk that writes 2 MB/s is done with it in an eighth of
    // a second, well before a cancel is answered without the disk.
    static constexpr qint64 Piece = 256 * 1024;
    static constexpr qint64 Block = 4 * 1024;

    QString path; // the local path asked for
    // The worker's alone: the real name (a link's target: the link stays),
    // made out in the worker, and the file under a temporary name beside it.
    QString target;
    QFile* file = nullptr;
#ifdef Q_OS_UNIX
    // When the file is made by its folder's handle: the folder, and the
    // temporary's name and the real name in it.
    std::shared_ptr<FolderHandle> folder;
    QByteArray temporaryName;
    QByteArray targetName;
    // The folders of its path not there yet: the temporary is in `folder`,
    // the deepest one that is, and they are made at the end, just before
    // the file takes its name in the last of them.
    QStringList pending;
#endif
    bool prepared = false;
    std::shared_ptr<DownloadWorker> worker;
    // A helper's own worker (no session's download gave one) ends with
    // the file.
    bool ownWorker = false;

    ~DiskFile();

    // The helper to tell (none once it is gone or has let go): the GUI
    // thread's alone, read where the news arrives, never by the worker.
    QPointer<FtpDownloadHelper> receiver;

    // The bytes go from the GUI thread to the worker, and the news of
    // them back, without a lock: a thread holding a lock the other takes
    // can lose its processor in it (on a loaded machine, to the very
    // thread it woke), and the other would wait as long. The GUI thread
    // pushes what the network gives onto `incoming`; the worker takes all
    // of it at once into `chunks`, its own.
    struct Incoming
    {
        QByteArray data;
        Incoming* next = nullptr;
    };
    std::atomic<Incoming*> incoming{nullptr};
    // Handed over and not yet on the disk, and on the disk.
    std::atomic<qint64> queued{0};
    std::atomic<qint64> written{0};
    // News of what is on the disk is on its way (one at a time).
    std::atomic<bool> newsPosted{false};
    // A worker runs or is asked for.
    std::atomic<bool> working{false};
    // The transfer is over: no more bytes come. Set by the GUI thread
    // after its last bytes and its reason.
    std::atomic<bool> ending{false};
    // The worker's alone: the bytes taken over, the first piece from
    // `headUsed` on, `held` bytes in all.
    QList<QByteArray> chunks;
    int headUsed = 0;
    qint64 held = 0;

    // Guarded by the mutex, taken once or twice a download by each thread
    // (never for the bytes): why the transfer failed, the first write that
    // failed, the reason a cancel gives, and the outcome (the file has
    // taken its name or is gone once `done`).
    // The standard library's mutex, not Qt's: a ThreadSanitizer build sees
    // the order it gives when the two threads meet at it.
    std::mutex mutex;
    QString failure;
    QString writeError;
    QString cancel;
    bool naming = false; // the rename to the real name has begun
    bool done = false;
    QString outcome;
    // Set with any of failure, writeError and cancel: the worker writes no
    // more, without taking the mutex between the system calls of a write.
    std::atomic<bool> dropping{false};

    // Asks for the worker unless it runs already. In the GUI thread.
    void startWorker();

    // Queues the bytes for the worker; never waits. True when the disk is
    // behind: the caller stops reading until the news says it caught up.
    bool append(const QByteArray& data);

    void end(const QString& reason);

    // Whatever is said first (a failure, a cancel) drops the file; bytes
    // still waiting are not written then. False when it comes too late:
    // the file is taking its name, or the end is decided.
    bool setCancel(const QString& text);

    // What the end will say, as far as it is decided. Called with the
    // mutex held.
    QString reason() const
    {
        return !failure.isEmpty() ? failure : !writeError.isEmpty() ? writeError : cancel;
    }

    // Calls `call` with the helper in the GUI thread, if the helper is
    // still there and listening then. Called without the mutex: posting
    // wakes the GUI thread.
    template <typename Call> void tell(Call call);

    // Writes all of `size` bytes, counting each system call's share as it
    // lands; stops early, without a word, once the file is dropped. The
    // system's reason when the disk refuses (a disk that takes part of a
    // write and then no more is full).
    QString writeOut(const char* data, qint64 size);

    // Takes what the GUI thread handed over since into `chunks`. In the
    // worker.
    void takeIncoming();

    // Takes the next write off `chunks` into `piece`: as much as waits, up
    // to Piece, ending on a block boundary unless the transfer is `over`.
    // False when there is nothing to write now.
    bool takePiece(QByteArray& piece, bool over);

    // The file under a temporary name beside its target, unless the
    // download was dropped first; a failure to make it fails the download
    // with the system's reason.
    void prepare();

#ifdef Q_OS_UNIX
    // The file made as openTemporary makes it, in the usual case (its name
    // is no link) by its folder's handle and names alone: the name looked
    // at once, which says whether it is there, a folder, or a link; the
    // temporary made at once with O_EXCL, which says whether its name is
    // taken. False, with nothing made, when the name is a link: its chain is
    // followed by path.
    bool openInFolder(QString* error);
#endif

    // The disk refused the file: the first refusal drops it and is told
    // to the helper, which ends the transfer with it.
    void failWrite(const QString& error);

    void work();

    // What is on the disk so far, and whether the reader may go on; one
    // piece of news on its way at a time.
    void postNews();

    // The transfer is over and every byte written: the file is synced once
    // and takes its name, unless the transfer failed, a write failed, the
    // sync failed or a cancel came before the name was taken.
    void finish();

#ifdef Q_OS_UNIX
    // The pending folders made, the last one's handle in `into`;
    // `wasThere`: that one was there already (another program made it
    // meanwhile). Stops, with nothing said, once the file is dropped.
    QString makePending(std::shared_ptr<FolderHandle>* into, bool* wasThere);
    // The temporary takes its name in `into`, a folder that was there
    // already when the pending folders were made: the name there is taken
    // as at a file's start (a folder refuses, a file that may not be
    // written refuses, a file is replaced and its mode kept, a link's chain
    // is followed, and the file renamed there: `renamed`). The error text,
    // or empty.
    QString takeNameInFoundFolder(const FolderHandle& into, bool* renamed);
#endif

    // Renames over an existing file in one step; the error text, or empty.
    static QString takeName(const QString& from, const QString& to);
};
