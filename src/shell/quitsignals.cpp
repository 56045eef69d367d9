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
#include <cstdlib>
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

QuitSignals::EndBound::~EndBound()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void QuitSignals::EndBound::start(const QString& programLog, int result)
{
    m_thread = std::thread([this, programLog, result] { watch(programLog, result); });
}

void QuitSignals::EndBound::watch(QString programLog, int result)
{
    using Clock = std::chrono::steady_clock;
    // A signal cannot wake the watch: it looks for one twenty times a second.
    constexpr std::chrono::milliseconds look{50};
    Clock::time_point giveUp = Clock::time_point::max();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_wake.wait_for(lock, look, [this] { return m_ended; })) {
        if (giveUp == Clock::time_point::max() && received() > 0)
            giveUp = Clock::now() + heldDiskBound;
        if (Clock::now() >= giveUp)
            break;
    }
    if (m_ended)
        return;
    const int seconds = int(heldDiskBound.count() / 1000);
    QStringList said;
    for (const Store::LogLeft& log : Store::logsLeft()) {
        const QString name = QDir::toNativeSeparators(log.name);
        said << (log.rows > 0
                     ? QStringLiteral("the PC log %1: %2 rows logged were not written, its disk did not "
                                      "answer within %3 s of the quit signal")
                           .arg(name)
                           .arg(log.rows)
                           .arg(seconds)
                     : QStringLiteral("the PC log %1 was not closed, its disk did not answer within %2 s "
                                      "of the quit signal")
                           .arg(name)
                           .arg(seconds));
    }
    if (said.isEmpty())
        said << QStringLiteral(
                    "a disk did not answer within %1 s of the quit signal; the program ended without "
                    "waiting for it")
                    .arg(seconds);
    // The application object may be gone: its handler still writes the
    // program's log, opened again for these lines.
    qInstallMessageHandler(&Application::messageHandler);
    const bool logOpen = Application::openLog(programLog);
    for (const QString& line : qAsConst(said)) {
        std::fprintf(stderr, "tesmond: %s\n", line.toLocal8Bit().constData());
        if (logOpen)
            qWarning().noquote() << line;
    }
    std::fflush(stderr);
    Application::closeLog();
    std::_Exit(result);
}
