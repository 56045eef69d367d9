#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QSocketNotifier;

// The signals by which the system or the user ends the program from outside
// (SIGTERM at a logout, a shutdown or a kill; SIGINT from Ctrl+C; SIGHUP when
// its terminal goes): each runs `quit` in the event loop, the way the
// user's own close of the window does. The handler itself only counts the
// signal and writes a byte into a pipe, the one thing a signal handler may
// safely do; a second signal while the first is handled ends every event
// loop at once. The signals stay caught until the process ends: the end's
// waits after the event loop are not cut short by a signal's default
// action, they are bounded by it (EndBound).
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    // The event loop hears no more of them; they stay caught and counted.
    ~QuitSignals() override;

    // The quit signals received so far in this process.
    static int received();

    // How long the program's end still waits for a disk once a quit signal
    // came (counted from the later of the signal and the event loop's end).
    static constexpr std::chrono::milliseconds heldDiskBound{5000};

    // The bound on the program's end, from the event loop's end to the
    // process's: its waits (the PC logs' last rows, what downloads left)
    // last as long as their disks take, but once a quit signal came, at
    // most heldDiskBound more, however many come. Then the rows a log's disk
    // did not take are said lost, with the log's file and their count, on
    // standard error and in the program's log file, and the process ends at
    // once with the event loop's result (the threads still in a call to a
    // disk go with it).
    class EndBound
    {
    public:
        EndBound() = default;
        // Ends the watch (main's end went its own way).
        ~EndBound();
        EndBound(const EndBound&) = delete;
        EndBound& operator=(const EndBound&) = delete;
        void start(const QString& programLog, int result);

    private:
        void watch(QString programLog, int result);

        std::thread m_thread;
        std::mutex m_mutex;
        std::condition_variable m_wake;
        bool m_ended = false;
    };

private:
    void onSignal();

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
    int m_handled = 0;
};
