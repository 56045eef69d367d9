#include "shell/quitsignals.h"

#include "shell/application.h"
#include "store/store.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QSocketNotifier>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <thread>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
// Made once and kept for the process's life: the handler writes into it
// until the process ends, and a write to a pipe whose reader is gone would
// raise SIGPIPE.
int g_pipe[2] = {-1, -1};
std::atomic<int> g_received{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler counts without a lock");

extern "C" void onQuitSignal(int number)
{
    const int saved = errno;
    ++g_received;
    const char byte = char(number);
    (void)::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent), m_quit(std::move(quit))
{
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning() << "QuitSignals: no pipe, the signals keep their default actions";
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    // What a signal before this object left in the pipe is no request to it.
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::onSignal);
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : Signals)
        ::sigaction(number, &action, nullptr);
    // Until here a quit signal had its default action: whoever waits for the
    // program to take one as a request to close waits for this line.
    qInfo("QuitSignals: the quit signals are caught");
}

QuitSignals::~QuitSignals()
{
    delete m_notifier;
}

int QuitSignals::received()
{
    return g_received.load();
}

void QuitSignals::onSignal()
{
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    ++m_handled;
    qDebug() << "QuitSignals: asked to end from outside";
    if (m_handled == 1 && m_quit)
        m_quit();
    else
        QCoreApplication::exit(0);
}

// Each line on standard error first (the program's log may be on a share
// that does not answer either), then in the program's log, opened again.
void QuitSignals::say(const QStringList& lines, const QString& programLog)
{
    if (lines.isEmpty())
        return;
    for (const QString& line : lines)
        std::fprintf(stderr, "tesmond: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
    qInstallMessageHandler(&Application::messageHandler);
    if (!Application::openLog(programLog))
        return;
    for (const QString& line : lines)
        qWarning().noquote() << line;
    Application::closeLog();
}

void QuitSignals::waitSaying(const EndWait& wait, const QString& programLog)
{
    using Clock = std::chrono::steady_clock;
    // A signal does not wake the wait: it looks for one twenty times a second.
    constexpr std::chrono::milliseconds look{50};
    Clock::time_point sayAt = Clock::time_point::max();
    bool said = false;
    while (!wait.waitFor(look)) {
        if (said)
            continue;
        if (sayAt == Clock::time_point::max() && received() > 0)
            sayAt = Clock::now() + heldDiskBound;
        if (Clock::now() < sayAt)
            continue;
        const QStringList lines = wait.pending();
        said = !lines.isEmpty();
        say(lines, programLog);
    }
    if (said)
        say(wait.ended(), programLog);
}

std::function<bool(std::chrono::milliseconds)> QuitSignals::inTheBackground(std::function<void()> wait)
{
    struct Waiter
    {
        std::function<void()> wait;
        std::thread thread;
        std::future<void> done;
        bool joined = false;
        ~Waiter()
        {
            if (thread.joinable())
                thread.join();
        }
    };
    auto waiter = std::make_shared<Waiter>();
    waiter->wait = std::move(wait);
    return [waiter](std::chrono::milliseconds within) {
        if (waiter->joined)
            return true;
        if (!waiter->thread.joinable()) {
            std::packaged_task<void()> task(waiter->wait);
            waiter->done = task.get_future();
            waiter->thread = std::thread(std::move(task));
        }
        if (waiter->done.wait_for(within) != std::future_status::ready)
            return false;
        waiter->thread.join();
        waiter->joined = true;
        return true;
    };
}

void QuitSignals::waitForLogs(const QString& programLog)
{
    // What was said, for what is said at the end.
    struct Said
    {
        std::vector<Store::LogLeft> logs;
        int lostBefore = 0;
    };
    auto said = std::make_shared<Said>();
    EndWait wait;
    wait.waitFor = [](std::chrono::milliseconds within) { return Store::waitForLogs(within); };
    wait.pending = [said] {
        said->lostBefore = Store::logRowsLost();
        said->logs = Store::logsLeft();
        QStringList lines;
        for (const Store::LogLeft& log : said->logs) {
            const QString name = QDir::toNativeSeparators(log.name);
            lines << (log.rows > 0
                          ? QStringLiteral("the PC log %1: %2 rows logged are not written yet, its disk "
                                           "does not answer; waiting for it")
                                .arg(name)
                                .arg(log.rows)
                          : QStringLiteral("the PC log %1 is not closed yet, its disk does not answer; "
                                           "waiting for it")
                                .arg(name));
        }
        return lines;
    };
    wait.ended = [said] {
        const int lost = Store::logRowsLost() - said->lostBefore;
        QStringList lines;
        for (const Store::LogLeft& log : said->logs)
            lines << (log.rows > 0 && lost == 0
                          ? QStringLiteral("the PC log %1: its disk answered, the %2 rows are written")
                                .arg(QDir::toNativeSeparators(log.name))
                                .arg(log.rows)
                          : QStringLiteral("the PC log %1: its disk answered")
                                .arg(QDir::toNativeSeparators(log.name)));
        if (lost > 0)
            lines << QStringLiteral("%1 rows logged were not written, the disk reported an error").arg(lost);
        return lines;
    };
    waitSaying(wait, programLog);
}
