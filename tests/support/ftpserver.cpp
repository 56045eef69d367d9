/*
 * Runs a Python FTP server as a child process and lets a test control it and read what it logged.
 * start() builds the command line, then polls standard output for the line that announces the
 * port. Standard error gathers in m_log, which log() tops up and the counting and waiting methods
 * read through it. freeze() and thaw() share m_frozen, which stop() and kill() also reset when
 * they end a running server.
 */
#include "support/ftpserver.h"

#include "support/testenv.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

FtpServer::FtpServer(const QString& root, const QString& user, const QString& password)
    : m_root(root), m_user(user), m_password(password)
{
}

FtpServer::~FtpServer()
{
    stop();
}

QString FtpServer::script()
{
    return TestEnv::sourceDir() + QStringLiteral("/tests/support/ftpserver.py");
}

QString FtpServer::python()
{
    // Debian's own interpreter: another one on the PATH may lack the
    // Debian package's modules.
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStringLiteral("python3");
}

bool FtpServer::start(int sendLimit, const QString& rights, const QStringList& overrides)
{
    stop();
    m_log.clear();
    m_port = 0;
    QStringList args{script(), QStringLiteral("--user"), m_user, QStringLiteral("--password"), m_password,
                     QStringLiteral("--dir"), m_root};
    if (sendLimit > 0)
        args << QStringLiteral("--send-limit") << QString::number(sendLimit);
    if (!rights.isEmpty())
        args << QStringLiteral("--perm") << rights;
    for (const QString& o : overrides)
        args << QStringLiteral("--override") << o;
    // The mode stays set, so later starts use it too until setHostile() changes it.
    if (!m_hostile.isEmpty())
        args << QStringLiteral("--hostile") << m_hostile;
    m_process.setProgram(python());
    m_process.setArguments(args);
    m_process.start();
    // Python and pyftpdlib take their time to come up where the machine is
    // loaded (tens of seconds at a load of a hundred): a server that is
    // slow to start is no failure of a test.
    if (!m_process.waitForStarted(60000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(python(), m_process.errorString());
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray out;
    // Output may arrive in pieces, so it is gathered until the whole line is there. The short
    // waits let an early exit of the server end the loop long before the time limit.
    while (clock.elapsed() < 120000) {
        m_process.waitForReadyRead(100);
        out += m_process.readAllStandardOutput();
        m_log += m_process.readAllStandardError();
        const int at = out.indexOf("PORT ");
        const int end = out.indexOf('\n', at);
        if (at >= 0 && end > at) {
            // With "PORT 40123\n" at the start, `at` is 0 and `end` is 10, so the five characters
            // from 5 on give 40123.
            m_port = quint16(out.mid(at + 5, end - at - 5).trimmed().toUInt());
            return m_port != 0;
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    m_error = QStringLiteral("the FTP server did not come up (is python3-pyftpdlib installed? "
                             "scripts/install-deps.sh installs it): ") +
              QString::fromLocal8Bit(m_log);
    stop();
    return false;
}

void FtpServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    thaw();
    m_process.kill();
    m_process.waitForFinished(5000);
}

void FtpServer::freeze()
{
    // Without a running process processId() is 0, and kill() with 0 would signal the test's own
    // process group.
    if (m_process.state() != QProcess::NotRunning) {
        ::kill(pid_t(m_process.processId()), SIGSTOP);
        m_frozen = true;
    }
}

void FtpServer::thaw()
{
    if (m_frozen && m_process.state() != QProcess::NotRunning)
        ::kill(pid_t(m_process.processId()), SIGCONT);
    m_frozen = false;
}

void FtpServer::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(m_process.processId()), SIGKILL);
    m_frozen = false;
    m_process.waitForFinished(5000);
}

QString FtpServer::log()
{
    m_log += m_process.readAllStandardError();
    return QString::fromUtf8(m_log);
}

void FtpServer::clearLog()
{
    // What the server has written by now, and only that, goes.
    QTest::qWait(50);
    log();
    m_log.clear();
}

int FtpServer::logCount(const QString& text)
{
    return log().count(text);
}

bool FtpServer::waitForLog(const QString& text, int count, int timeoutMs)
{
    // Each check calls log() again, and the event loop runs between checks, so new lines are
    // counted as they come.
    return QTest::qWaitFor([&] { return logCount(text) >= count; }, timeoutMs);
}
