#include "shell/programrun.h"

#include "files/ftp.h"
#include "files/ftpdownloadhelper.h"
#include "shell/application.h"
#include "shell/mainwindow.h"
#include "shell/quitsignals.h"
#include "shell/singleinstance.h"
#include "store/store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

void tellTerminal(const QString& line)
{
    std::fprintf(stderr, "tesmond: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

ProgramRun::ProgramRun(const QString& lockName)
    : m_name(lockName), m_window(std::make_unique<SingleInstance>(lockName)),
      m_process(std::make_unique<SingleInstance>(lockName + QStringLiteral(".process")))
{
}

ProgramRun::~ProgramRun() = default;

int ProgramRun::main(int argc, char** argv, const std::function<void()>& started)
{
    // Standard error may be a pipe whose reader has gone (the terminal
    // closed under `tesmond 2>&1 | tee`): a line said then must fail, not
    // end the program while its logs' last rows are still to be written.
    std::signal(SIGPIPE, SIG_IGN);
    ProgramRun run;
    if (!run.begin())
        return -1;
    Application::skipUnusedOpenGl();
    int result = 0;
    QString programLog;
    {
        Application app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("PA"));
        QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
        // Ended from outside (a logout, a shutdown, a kill, Ctrl+C): as
        // the user's close of the window, without a word. Caught before the
        // first window shows; one that comes while the window is built is
        // acted on once the event loop runs (a close before it would be
        // lost).
        // They stay caught after the event loop: the end keeps its promise
        // to the logs under a signal too, and says a long wait.
        bool looping = false;
        bool asked = false;
        std::unique_ptr<QuitSignals> quitSignals;
        app.beforeWindows = [&] {
            quitSignals = std::make_unique<QuitSignals>([&] {
                if (looping)
                    app.closeMainWindow();
                else
                    asked = true;
            });
        };
        app.init();
        if (started)
            started();
        QTimer::singleShot(0, &app, [&] {
            looping = true;
            if (asked)
                app.closeMainWindow();
        });
        result = app.exec();
        programLog = Application::logFilePath();
        run.leaveEventLoop();
        quitSignals.reset();
    }
    run.end(programLog);
    return result;
}

QString ProgramRun::windowLockPath() const
{
    return SingleInstance(m_name).lockPath();
}

QString ProgramRun::processLockPath() const
{
    return SingleInstance(m_name + QStringLiteral(".process")).lockPath();
}

bool ProgramRun::begin()
{
    // The process lock first. Its holder still has its window when the
    // window's lock file names that same process: this start is turned
    // away. Otherwise an earlier start is ending, and it is waited for, a
    // few times a second, for EndingWaitMs at most: an end that takes
    // longer (its process stopped, or a clean-up on a disk that hardly
    // answers) turns the start away, saying why, rather than leave it
    // waiting unseen. A start that waits holds no lock meanwhile, so only
    // a program with its window, or one that does not end, ever turns a
    // start away.
    QElapsedTimer waited;
    waited.start();
    int looks = 0;
    int unread = 0;
    bool told = false;
    while (!m_process->acquire()) {
        const qint64 holder = m_process->owner();
        // A lock file just made by a start at this moment names nobody yet:
        // looked at again for a second.
        unread = holder > 0 ? 0 : unread + 1;
        if (holder <= 0 && !(QFileInfo::exists(m_process->lockPath()) && unread < 20)) {
            tellTerminal(m_process->problem());
            return false;
        }
        if (holder > 0 && m_window->named() == holder) {
            tellTerminal(QStringLiteral("Already running (process %1); lock file %2")
                             .arg(holder)
                             .arg(m_window->lockPath()));
            return false;
        }
        if (holder > 0 && waited.elapsed() >= EndingWaitMs) {
            tellTerminal(QStringLiteral("an earlier start (process %1) is still ending; not started, "
                                        "start again once it has ended")
                             .arg(holder));
            return false;
        }
        // Said at the second look: a start that has just taken the process
        // lock takes the window's at once.
        if (holder > 0 && looks >= 1 && !told) {
            tellTerminal(
                QStringLiteral("an earlier start (process %1) is ending; waiting for it").arg(holder));
            told = true;
        }
        ++looks;
        QThread::msleep(50);
    }
    if (!m_window->acquire()) {
        tellTerminal(m_window->problem());
        return false;
    }
    if (told)
        tellTerminal(QStringLiteral("the earlier start has ended"));
    return true;
}

void ProgramRun::leaveEventLoop()
{
    m_window.reset();
    // However the event loop ended: no download goes on.
    Ftp::abandonEveryDownload();
    // A PC log closed with the window writes its last rows and closes its
    // file on its own thread; its boxes are said no more.
    Store::letGoOfLogs();
    Application::closeLog();
}

void ProgramRun::end(const QString& programLog)
{
    // A stopped download's clean-up takes its folders only while the lock
    // is held: no other start can use them then.
    QuitSignals::EndWait cleanUps;
    auto left = std::make_shared<QStringList>();
    cleanUps.waitFor = QuitSignals::inTheBackground([left] { *left = FtpDownloadHelper::waitForCleanUps(); });
    cleanUps.pending = [] {
        return QStringList{
            QStringLiteral("a stopped download is still taking away the folders it made, its disk "
                           "answers slowly; waiting for it")};
    };
    cleanUps.ended = [] { return QStringList{QStringLiteral("the stopped download's clean-up has ended")}; };
    QuitSignals::waitSaying(cleanUps, programLog);
    // A disk given up on: which folders stay, and where, signal or not.
    QuitSignals::say(*left, programLog);
    m_process.reset();

    // The windows are gone and the program's settings written: a new start
    // may begin while a slow disk or share still holds a log's last rows,
    // a download's file, or a conversion's look at a name; their threads
    // write or let go once the disk answers, and the process ends after
    // them.
    QuitSignals::waitForLogs(programLog);

    QuitSignals::EndWait disks;
    disks.waitFor = QuitSignals::inTheBackground([] { FtpDownloadHelper::waitForDisks(); });
    disks.pending = [] {
        return QStringList{QStringLiteral(
            "a download has not finished with its disk, the disk does not answer; waiting for it")};
    };
    disks.ended = [] { return QStringList{QStringLiteral("the download's disk answered, it has finished")}; };
    QuitSignals::waitSaying(disks, programLog);

    QuitSignals::EndWait conversions;
    conversions.waitFor = QuitSignals::inTheBackground([] { MainWindow::waitForConversions(); });
    // Each by what it was doing when left: looking at the CSV's name, or
    // writing the CSV (cancelled: it leaves nothing once its disk answers).
    auto looked = std::make_shared<QStringList>();
    auto writing = std::make_shared<QStringList>();
    const auto what = [writing](const QString& csv) {
        return (writing->contains(csv) ? QStringLiteral("a cancelled conversion to %1")
                                       : QStringLiteral("a conversion's look at %1"))
            .arg(QDir::toNativeSeparators(csv));
    };
    conversions.pending = [looked, writing, what] {
        *looked = MainWindow::conversionsLeft(writing.get());
        QStringList lines;
        for (const QString& csv : *looked)
            lines << what(csv) + QStringLiteral(": its disk does not answer; waiting for it");
        return lines;
    };
    conversions.ended = [looked, what] {
        QStringList lines;
        for (const QString& csv : *looked)
            lines << what(csv) + QStringLiteral(": its disk answered, it has ended");
        return lines;
    };
    QuitSignals::waitSaying(conversions, programLog);
}
