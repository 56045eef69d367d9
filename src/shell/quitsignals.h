#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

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

    // One wait of the program's end, for something a disk or a share
    // holds.
    struct EndWait
    {
        // Waits at most the time given; true once nothing is left to wait
        // for.
        std::function<bool(std::chrono::milliseconds)> waitFor;
        // What is still waited for, one line each.
        std::function<QStringList()> pending;
        // What to say once the wait has ended, when `pending` was said.
        std::function<QStringList()> ended;
    };

    // Every wait of the program's end goes through here: as long as it
    // takes, signals or not. Once a quit signal came and the wait went on
    // heldDiskBound more, what it waits for is said on standard error and
    // then in `programLog`; when the wait ends, that it has.
    static void waitSaying(const EndWait& wait, const QString& programLog);

    // A blocking wait as an EndWait's waitFor: `wait` runs on a thread of
    // its own from the first look on, and the look asks whether it has
    // returned. The thread is joined once it has.
    static std::function<bool(std::chrono::milliseconds)> inTheBackground(std::function<void()> wait);

    // The program's end's wait for the PC logs' last rows: what is said is
    // each log's file and the rows not written yet; at the end, that they
    // were written (or lost, if a writer dropped them).
    static void waitForLogs(const QString& programLog);

    // What the end has to tell: each line on standard error first (the
    // program's log may be on a share that does not answer either), then
    // in `programLog`, opened again.
    static void say(const QStringList& lines, const QString& programLog);

private:
    void onSignal();

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
    int m_handled = 0;
};
