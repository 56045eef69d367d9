#pragma once

#include <QString>

#include <functional>
#include <memory>

class SingleInstance;

// The program's run around its event loop, as main() runs it and as the
// tests run it: its two single-instance locks and the steps of its end, in
// their order.
//
// The window lock is held while the program is there for the user: a new
// start that finds it taken is turned away. The process lock is held for
// the whole process but the end's last waits: a new start that finds only
// it taken (an earlier start is ending) waits for it, saying so, and then
// opens its window; past a bound it is turned away, saying why.
class ProgramRun
{
public:
    explicit ProgramRun(const QString& lockName = QStringLiteral("Malvorn"));
    ~ProgramRun();

    // The program's main(): begin(), the application with its window and
    // the quit signals caught, its event loop, leaveEventLoop() and end().
    // `started` runs once the window is there, before the event loop (a
    // test gives the program something to do when the end comes).
    static int main(int argc, char** argv, const std::function<void()>& started = {});

    // The longest a start waits for an earlier start's end (ms).
    static constexpr int EndingWaitMs = 10000;

    // Before the application object: takes the process lock, waiting for
    // an earlier start's end (EndingWaitMs at most), then the window lock.
    // False when this start is turned away (a program with its window is
    // running, an earlier one does not end, or no lock can be made), said
    // on standard error.
    bool begin();

    // The event loop has ended, the application object is still there:
    // the window is gone, so a new start no longer is turned away; no
    // download goes on; the PC logs' boxes are said no more; the program's
    // log is closed.
    void leaveEventLoop();

    // The application object is gone: a stopped download's clean-up ends
    // while the process lock is held (no other start can use its folders
    // then); then the lock goes, and the end waits for the PC logs' last
    // rows, the downloads' disks and the conversions' looks. Each wait that
    // a quit signal cannot end is said (QuitSignals::waitSaying).
    void end(const QString& programLog);

    // The lock files, for a test.
    QString windowLockPath() const;
    QString processLockPath() const;

private:
    const QString m_name;
    std::unique_ptr<SingleInstance> m_window;
    std::unique_ptr<SingleInstance> m_process;
};
