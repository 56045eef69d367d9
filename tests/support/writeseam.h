#pragma once

// Takes the place of the C library's write in the test that includes this
// header (in one source file of the executable only): every write to a file
// below one folder takes the time the test gives it and takes at most 4 KiB,
// as on a slow network share; or every write below a folder waits until the
// test lets it go, as on a share gone quiet. The slowed writes one thread
// makes can be counted apart (the GUI thread's must be none). Every other write (sockets,
// pipes, other files) goes on at once.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace WriteSeam {

struct State
{
    std::mutex mutex;
    QByteArray slow;
    std::chrono::milliseconds delay{0};
    std::atomic<bool> active{false};
    std::atomic<int> writes{0};
    // Writes below `held` wait while it is set.
    QByteArray held;
    int waiting = 0;
    std::condition_variable released;
    // The slowed writes made by one thread (watchThisThread()).
    std::thread::id watched;
    std::atomic<int> watchedWrites{0};
    // Wake-ups of an event loop (a write to an eventfd) by any thread but
    // the watched one wait while set: as when that thread loses its
    // processor right there.
    std::atomic<bool> wakeUpsHeld{false};
    std::atomic<int> heldWakeUps{0};
    bool writersOnly = false;
};

// Whether the calling thread has made a slowed write.
inline thread_local bool wroteSlowly = false;

// The most one slowed write takes; the caller writes the rest again.
constexpr size_t MaxSlowWrite = 4096;

inline State& state()
{
    static State s;
    return s;
}

// Each write to a file below `folder` takes `delay` more and at most
// MaxSlowWrite bytes (an empty folder: none is slowed).
inline void slowBelow(const QString& folder, std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().slow = folder.isEmpty() ? QByteArray() : QFile::encodeName(QFileInfo(folder).canonicalFilePath());
    state().delay = delay;
    state().writes = 0;
    state().active = !state().slow.isEmpty() || !state().held.isEmpty();
}

// The slowed writes so far.
inline int writes()
{
    return state().writes.load();
}

// From now on the slowed writes the calling thread makes are counted apart:
// a thread that makes none never waits for the slow disk, however loaded
// the machine.
inline void watchThisThread()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().watched = std::this_thread::get_id();
    state().watchedWrites = 0;
}

// The slowed writes of the watched thread since it was watched.
inline int watchedWrites()
{
    return state().watchedWrites.load();
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM"); -1 when absent.
inline qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Starts the peak of the process's resident memory (VmHWM) anew from what
// it holds now; false where the system cannot.
inline bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Every write to a file below `folder` waits until release().
inline void holdBelow(const QString& folder)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().held = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
    state().active = true;
}

// The writes waiting now.
inline int holding()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().waiting;
}

// Lets every held write go on; later ones are not held.
inline void release()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().held.clear();
    state().active = !state().slow.isEmpty();
    state().released.notify_all();
}

// From now on every other thread's wake-up of an event loop waits until
// releaseWakeUps(): as when the thread loses its processor there, which a
// loaded machine does at any moment.
// With `writersOnly`, only the wake-ups of threads that made a slowed
// write (a download's worker): another thread held first would leave the
// event loop's wake-up pending, and Qt asks for none more until it is seen.
inline void holdWakeUps(bool writersOnly = false)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().heldWakeUps = 0;
    state().writersOnly = writersOnly;
    state().wakeUpsHeld = true;
}

// The wake-ups held so far.
inline int heldWakeUps()
{
    return state().heldWakeUps.load();
}

inline void releaseWakeUps()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().wakeUpsHeld = false;
    state().released.notify_all();
}

// Ends the slowing and the holding when it goes, also when a test fails
// half-way.
struct Clear
{
    ~Clear()
    {
        slowBelow(QString(), std::chrono::milliseconds(0));
        release();
        releaseWakeUps();
    }
};

} // namespace WriteSeam

extern "C" ssize_t write(int fd, const void* buffer, size_t count)
{
    WriteSeam::State& s = WriteSeam::state();
    // Sockets, pipes and eventfds (the event loop's wake-ups, a signal
    // handler's byte) go on at once: no lock, nothing allocated, so no
    // thread waits for another's turn in here, nor a handler for the
    // thread it interrupted; only while the test holds the wake-ups do
    // the other threads' eventfd writes wait.
    struct stat status;
    // An eventfd has no file type of its own.
    if (s.wakeUpsHeld.load() && ::syscall(SYS_newfstatat, fd, "", &status, AT_EMPTY_PATH) == 0 &&
        (status.st_mode & S_IFMT) == 0) {
        std::unique_lock<std::mutex> lock(s.mutex);
        if (std::this_thread::get_id() != s.watched && s.wakeUpsHeld &&
            (!s.writersOnly || WriteSeam::wroteSlowly)) {
            ++s.heldWakeUps;
            s.released.wait(lock, [&] { return !s.wakeUpsHeld; });
        }
    }
    if (s.active.load() && ::syscall(SYS_newfstatat, fd, "", &status, AT_EMPTY_PATH) == 0 &&
        S_ISREG(status.st_mode)) {
        char path[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
        std::chrono::milliseconds delay{0};
        {
            std::unique_lock<std::mutex> lock(s.mutex);
            const QByteArray file(path, n > 0 ? int(n) : 0);
            if (n > 0 && !s.held.isEmpty() && file.startsWith(s.held + '/')) {
                ++s.waiting;
                s.released.wait(lock, [&] { return s.held.isEmpty(); });
                --s.waiting;
            }
            if (n > 0 && !s.slow.isEmpty() && file.startsWith(s.slow + '/')) {
                delay = s.delay;
                if (std::this_thread::get_id() == s.watched)
                    ++s.watchedWrites;
            }
        }
        if (delay.count() > 0) {
            WriteSeam::wroteSlowly = true;
            ++s.writes;
            std::this_thread::sleep_for(delay);
            count = std::min(count, WriteSeam::MaxSlowWrite);
        }
    }
    return ::syscall(SYS_write, fd, buffer, count);
}
