#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QSocketNotifier;

// The signals by which the system or the user ends the program from outside
// (SIGTERM at a logout, a shutdown or a kill; SIGINT from Ctrl+C; SIGHUP when
// its terminal goes): each runs `quit` in the event loop, the way the
// user's own close of the window does. The handler itself only counts the
// signal and writes a byte into a pipe, the one thing a signal handler may
// safely do; a second signal while the first is handled ends every event
// loop at once. The signals stay caught until the process ends: the end's
// waits after the event loop are not cut short by a signal's default
// action; a long one is said (waitForLogs).
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    // The event loop hears no more of them; they stay caught and counted.
    ~QuitSignals() override;

    // The quit signals received so far in this process.
    static int received();

    // How long the program's end waits for a log's disk after a quit
    // signal (counted from the later of the signal and the wait's start)
    // before it says what is not written yet.
    static constexpr std::chrono::milliseconds heldDiskBound{5000};

    // The program's end's wait for the PC logs' last rows: as long as their
    // disks take, signals or not. Once a quit signal came and the wait went
    // on heldDiskBound more, the rows not written yet are said, with each
    // log's file and their count, on standard error and then in
    // `programLog`; when the wait ends, that they were written (or lost, if
    // a writer dropped them).
    static void waitForLogs(const QString& programLog);

private:
    void onSignal();

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
    int m_handled = 0;
};
