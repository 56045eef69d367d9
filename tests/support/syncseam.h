#pragma once

// Takes the place of the C library's fsync and fdatasync in the test that
// includes this header (in one source file of the executable only): the
// program under test calls them as it always does, and meets a disk that
// fails there (EIO, as a dying disk's does) or one that takes its time (the
// call waits until the test lets it go, as a slow USB stick's does). Either
// applies to the files below one folder; every other file is synced for
// real. The syncs of files below the held folder are counted. A rename out
// of one folder (by path, or by the folder's descriptor) may be held the
// same way. The syncs and renames one thread
// makes below a folder can be counted apart (the GUI thread's must be none).
//
// With TESMOND_TEST_HOLD_AFTER_RENAME_MS set (CTest runs the files tests so
// once more, as *_renames_held), the thread that renamed a download's
// temporary file (".<name>.part") to its name sleeps that long after the
// rename: the worker is preempted between the file appearing and its report,
// so a test that looks at the file and takes the report as come fails every
// time instead of on a loaded machine now and then.

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>

namespace SyncSeam {

struct State
{
    std::mutex mutex;
    std::condition_variable changed;
    QByteArray failing;
    QByteArray holding;
    // Which sync below the held folder waits (0: every one), and how many
    // there have been since it was held.
    int holdOnly = 0;
    int seen = 0;
    int waiting = 0;
    // A rename from below this folder waits until release().
    QByteArray holdingRenames;
    int renamesWaiting = 0;
    // The syncs and renames below this folder made by one thread.
    QByteArray watching;
    std::thread::id watched;
    int watchedCalls = 0;
};

inline State& state()
{
    static State s;
    return s;
}

inline QByteArray folderKey(const QString& folder)
{
    return folder.isEmpty() ? QByteArray() : QFile::encodeName(QFileInfo(folder).canonicalFilePath());
}

// fsync of a file below `folder` fails with EIO (empty: none does).
inline void failBelow(const QString& folder)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().failing = folderKey(folder);
}

// A sync of a file below `folder` waits until release(): every one, or
// only the `only`th from now on (1 the first).
inline void holdBelow(const QString& folder, int only = 0)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().holding = folderKey(folder);
    state().holdOnly = only;
    state().seen = 0;
}

// The syncs of files below the held folder since it was held.
inline int seen()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().seen;
}

// A rename of a file below `folder` to its new name waits until release().
inline void holdRenamesBelow(const QString& folder)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().holdingRenames = folderKey(folder);
}

// From now on the syncs and renames of files below `folder` that the
// calling thread makes are counted: a thread that makes none never waits
// for that disk's syncs and renames.
inline void watchThisThreadBelow(const QString& folder)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().watching = folderKey(folder);
    state().watched = std::this_thread::get_id();
    state().watchedCalls = 0;
}

// The watched thread's syncs and renames below the folder so far.
inline int watchedCalls()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().watchedCalls;
}

// Called with the mutex held: counts a call on `file` when it is the
// watched thread's below the watched folder.
inline void countWatched(const QByteArray& file)
{
    State& s = state();
    if (!s.watching.isEmpty() && file.startsWith(s.watching + '/') && std::this_thread::get_id() == s.watched)
        ++s.watchedCalls;
}

// The renames waiting now.
inline int renamesWaiting()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().renamesWaiting;
}

// Lets every waiting sync and rename go on; later ones no longer wait.
inline void release()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().holding.clear();
    state().holdingRenames.clear();
    state().changed.notify_all();
}

// The fsync calls waiting now.
inline int waiting()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().waiting;
}

// The pause after a download's temporary took its name (0: none).
inline int holdAfterRenameMs()
{
    static const int ms = qEnvironmentVariableIntValue("TESMOND_TEST_HOLD_AFTER_RENAME_MS");
    return ms;
}

// A download's temporary: ".<letters and digits>.part".
inline bool isDownloadTemporary(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    const QByteArray name(slash ? slash + 1 : path);
    if (name.size() < 7 || !name.startsWith('.') || !name.endsWith(".part"))
        return false;
    for (int i = 1; i < name.size() - 5; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    }
    return true;
}

// Releases whatever is held when it goes, so that a failing test leaves no
// thread waiting.
struct Release
{
    ~Release() { release(); }
};

// A held sync waits this long at most: a program that syncs on the thread
// the test runs on is not hung for ever, and the test sees the hold ended
// before it could act.
constexpr std::chrono::seconds HoldBound{20};

// The seam's part of a sync of `fd`: -1 (errno set) when it fails here,
// else 0 once the test lets it go on.
inline int enter(int fd)
{
    char path[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
    const QByteArray file = n > 0 ? QByteArray(path, int(n)) : QByteArray();
    SyncSeam::State& s = SyncSeam::state();
    std::unique_lock<std::mutex> lock(s.mutex);
    countWatched(file);
    if (!s.failing.isEmpty() && file.startsWith(s.failing + '/')) {
        errno = EIO;
        return -1;
    }
    if (!s.holding.isEmpty() && file.startsWith(s.holding + '/')) {
        ++s.seen;
        if (s.holdOnly == 0 || s.seen == s.holdOnly) {
            ++s.waiting;
            s.changed.wait_for(lock, SyncSeam::HoldBound, [&] { return s.holding.isEmpty(); });
            --s.waiting;
        }
    }
    return 0;
}

} // namespace SyncSeam

extern "C" int fsync(int fd)
{
    return SyncSeam::enter(fd) != 0 ? -1 : int(::syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd)
{
    return SyncSeam::enter(fd) != 0 ? -1 : int(::syscall(SYS_fdatasync, fd));
}

namespace SyncSeam {

// A rename's part in the seam (`folder` the canonical folder it renames
// out of, `name` the name it renames), around the system's call `call`.
template <typename Call>
int renaming(const QByteArray& folder, const char* name, Call call)
{
    SyncSeam::State& s = SyncSeam::state();
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        SyncSeam::countWatched(folder + '/');
        if (!s.holdingRenames.isEmpty() && (folder + '/').startsWith(s.holdingRenames + '/')) {
            ++s.renamesWaiting;
            s.changed.wait_for(lock, SyncSeam::HoldBound, [&] { return s.holdingRenames.isEmpty(); });
            --s.renamesWaiting;
        }
    }
    const int result = call();
    if (result == 0 && SyncSeam::holdAfterRenameMs() > 0 && SyncSeam::isDownloadTemporary(name)) {
        const int saved = errno;
        std::this_thread::sleep_for(std::chrono::milliseconds(SyncSeam::holdAfterRenameMs()));
        errno = saved;
    }
    return result;
}

} // namespace SyncSeam

extern "C" int rename(const char* from, const char* to)
{
    const QByteArray folder =
        QFile::encodeName(QFileInfo(QFile::decodeName(from)).absoluteDir().canonicalPath());
    return SyncSeam::renaming(folder, from,
                              [&] { return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0)); });
}

// A rename by a folder's descriptor (and the name in it) counts as one by
// path.
extern "C" int renameat(int olddirfd, const char* from, int newdirfd, const char* to)
{
    QByteArray folder;
    if (olddirfd == AT_FDCWD || (from && from[0] == '/')) {
        folder = QFile::encodeName(QFileInfo(QFile::decodeName(from)).absoluteDir().canonicalPath());
    } else {
        char path[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(olddirfd);
        const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
        const QByteArray at = n > 0 ? QByteArray(path, int(n)) + '/' + from : QByteArray(from);
        folder = QFile::encodeName(QFileInfo(QFile::decodeName(at)).absoluteDir().canonicalPath());
    }
    return SyncSeam::renaming(folder, from,
                              [&] { return int(::syscall(SYS_renameat2, olddirfd, from, newdirfd, to, 0)); });
}
