#pragma once

// Takes the place of the C library's fsync in the test that includes this
// header (in one source file of the executable only): the program under
// test calls it as it always does, and meets a disk that fails there (EIO,
// as a dying disk's does) or one that takes its time (the call waits until
// the test lets it go, as a slow USB stick's does). Either applies to the
// files below one folder; every other file is synced for real.

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace SyncSeam {

struct State
{
    std::mutex mutex;
    std::condition_variable changed;
    QByteArray failing;
    QByteArray holding;
    int waiting = 0;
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

// fsync of a file below `folder` waits until release().
inline void holdBelow(const QString& folder)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().holding = folderKey(folder);
}

// Lets every waiting fsync go on; later ones no longer wait.
inline void release()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().holding.clear();
    state().changed.notify_all();
}

// The fsync calls waiting now.
inline int waiting()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().waiting;
}

// Releases whatever is held when it goes, so that a failing test leaves no
// thread waiting.
struct Release
{
    ~Release() { release(); }
};

// A held fsync waits this long at most: a program that syncs on the thread
// the test runs on is not hung for ever, and the test sees the hold ended
// before it could act.
constexpr std::chrono::seconds HoldBound{20};

} // namespace SyncSeam

extern "C" int fsync(int fd)
{
    char path[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
    const QByteArray file = n > 0 ? QByteArray(path, int(n)) : QByteArray();
    SyncSeam::State& s = SyncSeam::state();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.failing.isEmpty() && file.startsWith(s.failing + '/')) {
        errno = EIO;
        return -1;
    }
    if (!s.holding.isEmpty() && file.startsWith(s.holding + '/')) {
        ++s.waiting;
        s.changed.wait_for(lock, SyncSeam::HoldBound, [&] { return s.holding.isEmpty(); });
        --s.waiting;
    }
    lock.unlock();
    return int(::syscall(SYS_fsync, fd));
}
