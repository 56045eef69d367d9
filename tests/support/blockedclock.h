#pragma once

// How long the calling thread was blocked (in a system call, on a lock, in
// a page fault) between two moments: the wall clock less what the scheduler
// counts for the thread, its time on a processor and its time waiting for
// one. A loaded machine that keeps the thread waiting for a processor does
// not count; a call on a slow disk does.
//
// The wall clock and the scheduler's account cannot be read at one instant.
// A thread that loses its processor between the two readings (a loaded
// machine takes it away for 100 ms and more) would have that wait counted
// on one side of the moment and its wall time on the other: blocked by
// the whole wait in the next stretch, though it never blocked. So the
// account is read before and after the clock, again until no turn was lost
// between them, and a stretch subtracts the account's widest span.

#include <QtGlobal>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

class BlockedClock
{
public:
    // A moment of the calling thread.
    struct Moment
    {
        qint64 wallNs = 0;
        // The scheduler's account just before and just after wallNs; -1
        // where the system does not tell.
        qint64 scheduledBeforeNs = -1;
        qint64 scheduledAfterNs = -1;
    };

    static Moment now()
    {
        Moment m;
        for (int attempt = 0; attempt < 10; ++attempt) {
            m.scheduledBeforeNs = scheduledNs();
            m.wallNs = wallClockNs();
            m.scheduledAfterNs = scheduledNs();
            if (m.scheduledBeforeNs < 0 || m.scheduledAfterNs < 0) {
                m.scheduledBeforeNs = m.scheduledAfterNs = -1;
                break;
            }
            // Within a tick of the account's own granularity: no turn lost.
            if (m.scheduledAfterNs - m.scheduledBeforeNs < 5000000)
                break;
        }
        return m;
    }

    // The time blocked from `from` to `to` in ms, the wall time where the
    // scheduler does not tell.
    static qint64 blockedMs(const Moment& from, const Moment& to)
    {
        const qint64 wall = to.wallNs - from.wallNs;
        if (from.scheduledBeforeNs < 0 || to.scheduledAfterNs < 0)
            return wall / 1000000;
        return qMax<qint64>(0, wall - (to.scheduledAfterNs - from.scheduledBeforeNs)) / 1000000;
    }

    // Whether the scheduler tells its account here.
    static bool told(const Moment& m) { return m.scheduledBeforeNs >= 0; }

    void start() { m_start = now(); }
    // Since start().
    qint64 blockedMs() const { return blockedMs(m_start, now()); }

private:
    static qint64 wallClockNs()
    {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    // Time on a processor plus time waiting for one, in ns.
    static qint64 scheduledNs()
    {
        qint64 ran = 0;
        qint64 waited = 0;
        return schedstat(&ran, &waited) ? ran + waited : -1;
    }

    Moment m_start;

    friend class UnloadedClock;
    // The scheduler's account of the calling thread in ns: its time on a
    // processor and its time waiting for one; false where it is not told.
    static bool schedstat(qint64* ran, qint64* waited)
    {
        const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        char text[128];
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0)
            return false;
        text[n] = '\0';
        char* end = nullptr;
        *ran = std::strtoll(text, &end, 10);
        if (end == text)
            return false;
        char* rest = end;
        *waited = std::strtoll(rest, &end, 10);
        return end != rest;
    }
};

// The calling thread's wall clock less its time waiting for a processor,
// as QElapsedTimer's start() and elapsed() (ms), read on one thread: what
// the thread itself took, ran or waited for (a timer, a peer, a lock, a
// disk), not what a loaded machine kept it from running. Where the
// scheduler does not tell, the wall clock.
class UnloadedClock
{
public:
    void start() { m_startNs = nowNs(); }
    qint64 elapsed() const { return (nowNs() - m_startNs) / 1000000; }

private:
    static qint64 nowNs()
    {
        qint64 wall = 0;
        qint64 waited = 0;
        // A processor lost between the readings would count on one side
        // only: read again until none was.
        for (int attempt = 0; attempt < 10; ++attempt) {
            qint64 ran = 0;
            qint64 before = 0;
            qint64 after = 0;
            if (!BlockedClock::schedstat(&ran, &before))
                return BlockedClock::wallClockNs();
            wall = BlockedClock::wallClockNs();
            if (!BlockedClock::schedstat(&ran, &after))
                return wall;
            waited = after;
            if (after - before < 5000000)
                break;
        }
        return wall - waited;
    }

    qint64 m_startNs = 0;
};
