#include "shell/quitsignals.h"

#include "shell/application.h"
#include "store/store.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
// Made once and kept for the process's life: the handler writes into it
// until the process ends, and a write to a pipe whose reader is gone would
// raise SIGPIPE.
int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_received = 0;

extern "C" void onQuitSignal(int number)
{
    const int saved = errno;
    g_received = g_received + 1;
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
}

QuitSignals::~QuitSignals()
{
    delete m_notifier;
}

int QuitSignals::received()
{
    return int(g_received);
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

bool QuitSignals::waitForLogs(const QString& programLog)
{
    using Clock = std::chrono::steady_clock;
    // A signal cannot wake a wait: the wait looks for one twenty times a
    // second, which costs nothing while the last rows reach a disk.
    constexpr std::chrono::milliseconds look{50};
    Clock::time_point giveUp = Clock::time_point::max();
    while (!Store::waitForLogs(look)) {
        if (giveUp == Clock::time_point::max() && received() > 0)
            giveUp = Clock::now() + heldDiskBound;
        if (Clock::now() < giveUp)
            continue;
        QStringList lost;
        for (const Store::LogLeft& log : Store::logsLeft()) {
            const QString name = QDir::toNativeSeparators(log.name);
            lost << (log.rows > 0
                         ? QStringLiteral("the PC log %1: %2 rows logged were not written, its disk did "
                                          "not answer within %3 s of the quit signal")
                               .arg(name)
                               .arg(log.rows)
                               .arg(heldDiskBound.count() / 1000)
                         : QStringLiteral("the PC log %1 was not closed, its disk did not answer within "
                                          "%2 s of the quit signal")
                               .arg(name)
                               .arg(heldDiskBound.count() / 1000));
        }
        // The application object is gone; its handler still writes the
        // program's log.
        qInstallMessageHandler(&Application::messageHandler);
        const bool logOpen = Application::openLog(programLog);
        for (const QString& line : qAsConst(lost)) {
            std::fprintf(stderr, "tesmond: %s\n", line.toLocal8Bit().constData());
            if (logOpen)
                qWarning().noquote() << line;
        }
        std::fflush(stderr);
        Application::closeLog();
        return false;
    }
    return true;
}
