#pragma once

// A share that has gone quiet, in the test that includes this header (in one
// source file of the executable only, and not with writeseam.h): the C
// library's calls that reach a file or folder by its path or its descriptor
// (open, mkdir, rmdir, rename, unlink, write, fsync, stat, and those by a
// folder's descriptor: openat, renameat, unlinkat, fstatat, faccessat; and
// pread where a test names it) wait, for the paths below one folder, until
// the test lets them go. The seam also notes each of
// these calls below the folder that the GUI thread makes: a GUI thread that
// waits for the disk freezes the window. A call of the GUI thread is let go
// after GuiHoldMs, noted, so that a test of a program that waits there
// fails instead of hanging. Every other call goes on at once.
//
// A signal handler may call write() (Qt's child-process pipe, the program's
// quit pipe) on a thread that is inside the seam, holding its lock: the
// seam's idle path takes no lock (one flag, constant-initialised), a call the
// seam makes itself or a handler makes on a thread inside the seam goes on at
// once, and write() and fsync() on anything but a file or folder (a pipe, a
// socket, an eventfd) go on after one fstat, allocating nothing.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace HoldSeam {

constexpr int GuiHoldMs = 3000;

// Set while a folder is held or watched (under State::mutex); read without
// a lock by every call the seam interposes.
inline std::atomic<bool> engaged{false};
// How deep this thread is inside the seam: a call made from inside it (its
// own, or a signal handler's that interrupted it) is not looked at again.
inline thread_local int depth = 0;

struct State
{
    std::mutex mutex;
    // Calls below `held` wait while it is set; `below` is the folder whose
    // calls are watched.
    QByteArray held;
    QByteArray below;
    // Only these calls are held (all when empty); with `oneThread`, only
    // those of the first thread held (one download's worker).
    QStringList heldCalls;
    bool oneThread = false;
    // When set, a held call is answered after this long instead of at the
    // release: a disk that answers every call, only slowly.
    int slowMs = 0;
    std::thread::id heldThread;
    int waiting = 0;
    // Held calls are numbered as they come; those numbered below `passed`
    // go on (letOneGo()).
    int heldCount = 0;
    int passed = 0;
    // The calls held (or slowed) since the folder was, by name, in the
    // order they came.
    QStringList heldSoFar;
    QStringList guiCalls;
    std::condition_variable released;
};

inline State& state()
{
    static State s;
    return s;
}

// Under State::mutex, after `held` or `below` changed.
inline void noteEngaged()
{
    engaged.store(!state().held.isEmpty() || !state().below.isEmpty(), std::memory_order_release);
}

struct Inside
{
    Inside() { ++depth; }
    ~Inside() { --depth; }
};

inline bool inside(const QByteArray& path, const QByteArray& folder)
{
    return !folder.isEmpty() && (path == folder || path.startsWith(folder + '/'));
}

// Watches the calls below `folder` (canonical) from now on; the GUI calls
// noted so far are forgotten.
inline void watch(const QString& folder)
{
    const Inside here;
    const QByteArray below = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
    std::lock_guard<std::mutex> lock(state().mutex);
    state().below = below;
    state().guiCalls.clear();
    noteEngaged();
}

// Every call below `folder` (of those named in `calls`, all when empty;
// with `oneThread`, of the first thread held alone) waits until release().
inline void holdBelow(const QString& folder, const QStringList& calls = {}, bool oneThread = false,
                      int slowMs = 0)
{
    const Inside here;
    const QByteArray held = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
    std::lock_guard<std::mutex> lock(state().mutex);
    state().held = held;
    state().slowMs = slowMs;
    state().heldCalls = calls;
    state().oneThread = oneThread;
    state().heldThread = std::thread::id();
    state().heldSoFar.clear();
    state().heldCount = 0;
    state().passed = 0;
    noteEngaged();
    state().released.notify_all();
}

// Every call below `folder` is answered `ms` late until release().
inline void slowBelow(const QString& folder, int ms)
{
    holdBelow(folder, {}, false, ms);
}

inline int holding()
{
    const Inside here;
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().waiting;
}

// The calls held or slowed since holdBelow(), by name, in the order they
// came: the last one is under way while the folder is held.
inline QStringList callsHeld()
{
    const Inside here;
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().heldSoFar;
}

// The calls the GUI thread made below the watched folder, by name.
inline QStringList guiCalls()
{
    const Inside here;
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().guiCalls;
}

// The first held call not let go yet goes on; those after it are held
// as before.
inline void letOneGo()
{
    const Inside here;
    std::lock_guard<std::mutex> lock(state().mutex);
    ++state().passed;
    state().released.notify_all();
}

inline void release()
{
    const Inside here;
    std::lock_guard<std::mutex> lock(state().mutex);
    state().held.clear();
    noteEngaged();
    state().released.notify_all();
}

// Lets every call go and ends the watching when it goes, also when a test
// fails half-way.
struct Clear
{
    ~Clear()
    {
        release();
        const Inside here;
        std::lock_guard<std::mutex> lock(state().mutex);
        state().below.clear();
        noteEngaged();
    }
};

// The absolute form of a path given to a call (without resolving links).
inline QByteArray absolute(const char* path)
{
    if (!path)
        return QByteArray();
    if (path[0] == '/')
        return QByteArray(path);
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return QByteArray(path);
    return QByteArray(cwd) + '/' + path;
}

inline QByteArray pathOf(int fd)
{
    char path[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
    return n > 0 ? QByteArray(path, int(n)) : QByteArray();
}

// The absolute form of a path given to a call relative to a folder's
// descriptor (or to the working folder).
inline QByteArray absoluteAt(int dirfd, const char* path)
{
    if (!path || path[0] == '/' || dirfd == AT_FDCWD)
        return absolute(path);
    const QByteArray folder = pathOf(dirfd);
    return folder.isEmpty() ? QByteArray() : folder + '/' + path;
}

inline bool onGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Before a call on `path`: notes it, and waits while the folder is held.
inline void enter(const char* call, const QByteArray& path)
{
    const Inside here;
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (path.isEmpty() || (s.held.isEmpty() && s.below.isEmpty()))
        return;
    const bool gui = onGuiThread();
    if (gui && inside(path, s.below))
        s.guiCalls << QString::fromLatin1(call);
    const std::thread::id self = std::this_thread::get_id();
    // Asked again on every change of what is held.
    // A read by offset (pread) is held only where it is named: a share held
    // from a moment on lets the reads already on their way end.
    const auto holds = [&] {
        if (!inside(path, s.held) || (!s.heldCalls.isEmpty() && !s.heldCalls.contains(QLatin1String(call))) ||
            (s.heldCalls.isEmpty() && std::strcmp(call, "pread") == 0))
            return false;
        if (!s.oneThread)
            return true;
        if (s.heldThread == std::thread::id())
            s.heldThread = self;
        return s.heldThread == self;
    };
    if (!holds())
        return;
    const int ticket = s.heldCount++;
    const auto stillHolds = [&] { return ticket >= s.passed && holds(); };
    if (!stillHolds())
        return;
    s.heldSoFar << QString::fromLatin1(call);
    ++s.waiting;
    if (gui)
        s.released.wait_for(lock, std::chrono::milliseconds(GuiHoldMs), [&] { return !stillHolds(); });
    else if (s.slowMs > 0)
        s.released.wait_for(lock, std::chrono::milliseconds(s.slowMs), [&] { return !stillHolds(); });
    else
        s.released.wait(lock, [&] { return !stillHolds(); });
    --s.waiting;
}

// Whether a call is to be looked at: no lock, nothing allocated.
inline bool active()
{
    return depth == 0 && engaged.load(std::memory_order_acquire);
}

// Whether a descriptor is a file's or a folder's (not a pipe's or a
// socket's, which a signal handler writes to), by one system call.
inline bool onDisk(int fd)
{
    struct stat status;
    if (::syscall(SYS_newfstatat, fd, "", &status, AT_EMPTY_PATH) != 0)
        return false;
    return S_ISREG(status.st_mode) || S_ISDIR(status.st_mode);
}

} // namespace HoldSeam

extern "C" {

// syscall() gives -1 with errno set, as the C library's own calls do.
inline long holdSeamResult(long r)
{
    return r;
}

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    if (HoldSeam::active())
        HoldSeam::enter("open", HoldSeam::absolute(path));
    return int(holdSeamResult(::syscall(SYS_openat, AT_FDCWD, path, flags, mode)));
}

int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    if (HoldSeam::active())
        HoldSeam::enter("open", HoldSeam::absolute(path));
    return int(holdSeamResult(::syscall(SYS_openat, AT_FDCWD, path, flags, mode)));
}

int openat(int dirfd, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    if (HoldSeam::active())
        HoldSeam::enter("open", HoldSeam::absoluteAt(dirfd, path));
    return int(holdSeamResult(::syscall(SYS_openat, dirfd, path, flags, mode)));
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    return openat(dirfd, path, flags, mode);
}

int renameat(int olddirfd, const char* from, int newdirfd, const char* to)
{
    if (HoldSeam::active())
        HoldSeam::enter("rename", HoldSeam::absoluteAt(olddirfd, from));
    return int(holdSeamResult(::syscall(SYS_renameat2, olddirfd, from, newdirfd, to, 0)));
}

int unlinkat(int dirfd, const char* path, int flags)
{
    if (HoldSeam::active())
        HoldSeam::enter((flags & AT_REMOVEDIR) ? "rmdir" : "unlink", HoldSeam::absoluteAt(dirfd, path));
    return int(holdSeamResult(::syscall(SYS_unlinkat, dirfd, path, flags)));
}

int faccessat(int dirfd, const char* path, int mode, int flags)
{
    if (HoldSeam::active())
        HoldSeam::enter("stat", HoldSeam::absoluteAt(dirfd, path));
        // (The older system call has no flags.)
#ifdef SYS_faccessat2
    if (flags != 0)
        return int(holdSeamResult(::syscall(SYS_faccessat2, dirfd, path, mode, flags)));
#endif
    return int(holdSeamResult(::syscall(SYS_faccessat, dirfd, path, mode)));
}

int fstatat(int dirfd, const char* path, struct stat* buffer, int flags)
{
    if (HoldSeam::active() && !(path[0] == 0 && (flags & AT_EMPTY_PATH)))
        HoldSeam::enter("stat", HoldSeam::absoluteAt(dirfd, path));
    return int(holdSeamResult(::syscall(SYS_newfstatat, dirfd, path, buffer, flags)));
}

int fstatat64(int dirfd, const char* path, struct stat64* buffer, int flags)
{
    return fstatat(dirfd, path, reinterpret_cast<struct stat*>(buffer), flags);
}

int mkdir(const char* path, mode_t mode)
{
    if (HoldSeam::active())
        HoldSeam::enter("mkdir", HoldSeam::absolute(path));
    return int(holdSeamResult(::syscall(SYS_mkdirat, AT_FDCWD, path, mode)));
}

int rmdir(const char* path)
{
    if (HoldSeam::active())
        HoldSeam::enter("rmdir", HoldSeam::absolute(path));
    return int(holdSeamResult(::syscall(SYS_unlinkat, AT_FDCWD, path, AT_REMOVEDIR)));
}

int unlink(const char* path)
{
    if (HoldSeam::active())
        HoldSeam::enter("unlink", HoldSeam::absolute(path));
    return int(holdSeamResult(::syscall(SYS_unlinkat, AT_FDCWD, path, 0)));
}

int rename(const char* from, const char* to)
{
    if (HoldSeam::active())
        HoldSeam::enter("rename", HoldSeam::absolute(from));
    return int(holdSeamResult(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0)));
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    if (fd > 2 && HoldSeam::active() && HoldSeam::onDisk(fd))
        HoldSeam::enter("write", HoldSeam::pathOf(fd));
    return ssize_t(holdSeamResult(::syscall(SYS_write, fd, buffer, count)));
}

ssize_t pread(int fd, void* buffer, size_t count, off_t at)
{
    if (HoldSeam::active() && HoldSeam::onDisk(fd))
        HoldSeam::enter("pread", HoldSeam::pathOf(fd));
    return ssize_t(holdSeamResult(::syscall(SYS_pread64, fd, buffer, count, at)));
}

ssize_t pread64(int fd, void* buffer, size_t count, off64_t at)
{
    if (HoldSeam::active() && HoldSeam::onDisk(fd))
        HoldSeam::enter("pread", HoldSeam::pathOf(fd));
    return ssize_t(holdSeamResult(::syscall(SYS_pread64, fd, buffer, count, at)));
}

int fsync(int fd)
{
    if (HoldSeam::active() && HoldSeam::onDisk(fd))
        HoldSeam::enter("fsync", HoldSeam::pathOf(fd));
    return int(holdSeamResult(::syscall(SYS_fsync, fd)));
}

// Whether a name is taken and the status of a path: Qt asks with access
// and statx, other code with stat and lstat.
int access(const char* path, int mode)
{
    if (HoldSeam::active())
        HoldSeam::enter("stat", HoldSeam::absolute(path));
    return int(holdSeamResult(::syscall(SYS_faccessat, AT_FDCWD, path, mode)));
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* buffer)
{
    if (HoldSeam::active() && path && !(path[0] == 0 && (flags & AT_EMPTY_PATH)))
        HoldSeam::enter("stat", HoldSeam::absoluteAt(dirfd, path));
    return int(holdSeamResult(::syscall(SYS_statx, dirfd, path, flags, mask, buffer)));
}

int stat(const char* path, struct stat* buffer)
{
    if (HoldSeam::active())
        HoldSeam::enter("stat", HoldSeam::absolute(path));
    return int(holdSeamResult(::syscall(SYS_newfstatat, AT_FDCWD, path, buffer, 0)));
}

int lstat(const char* path, struct stat* buffer)
{
    if (HoldSeam::active())
        HoldSeam::enter("stat", HoldSeam::absolute(path));
    return int(holdSeamResult(::syscall(SYS_newfstatat, AT_FDCWD, path, buffer, AT_SYMLINK_NOFOLLOW)));
}

int stat64(const char* path, struct stat64* buffer)
{
    return stat(path, reinterpret_cast<struct stat*>(buffer));
}

int lstat64(const char* path, struct stat64* buffer)
{
    return lstat(path, reinterpret_cast<struct stat*>(buffer));
}

} // extern "C"
