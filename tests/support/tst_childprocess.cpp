#include "support/childprocess.h"
#include "support/ftpserver.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>

namespace {

// Child mode: starts one helper process of the kind named, prints its pid
// and aborts, as a test program that failed badly does.
int startAndAbort(const char* kind)
{
    qint64 pid = 0;
    HelperProcess helper;
    FtpServer* server = nullptr;
    QTemporaryDir served;
    if (std::strcmp(kind, "process") == 0) {
        helper.start(QStringLiteral("sleep"), {QStringLiteral("300")});
        if (helper.waitForStarted())
            pid = helper.processId();
    } else if (std::strcmp(kind, "fork") == 0) {
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0) {
            ChildProcess::endWithParent(parent);
            execlp("sleep", "sleep", "300", static_cast<char*>(nullptr));
            _exit(127);
        }
        pid = child;
    } else if (std::strcmp(kind, "ftp server") == 0) {
        server = new FtpServer(served.path());
        if (server->start())
            pid = server->processId();
    }
    std::printf("%lld\n", static_cast<long long>(pid));
    std::fflush(stdout);
    // No core file: the abort is the point.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    std::abort();
}

// The process is gone, or is a zombie that nobody has reaped yet.
bool gone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

} // namespace

// A test's helper processes end with the test program, also when it
// aborts: without it every crash of a test left its FTP server running.
class TestChildProcess : public QObject
{
    Q_OBJECT

private slots:
    void helperEndsWithAnAbortingTest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a helper process") << "process";
        QTest::newRow("a forked child") << "fork";
        QTest::newRow("the FTP server") << "ftp server";
    }

    void helperEndsWithAnAbortingTest()
    {
        QFETCH(QString, kind);
        QProcess test;
        test.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-and-abort"), kind});
        QVERIFY(test.waitForFinished(120000));
        QCOMPARE(test.exitStatus(), QProcess::CrashExit);
        const qint64 helper = test.readAllStandardOutput().trimmed().toLongLong();
        QVERIFY2(helper > 0, test.readAllStandardError().constData());
        const bool ended = QTest::qWaitFor([&] { return gone(helper); }, 10000);
        if (!ended)
            ::kill(pid_t(helper), SIGKILL); // not left behind by this test either
        QVERIFY2(ended, qPrintable(QStringLiteral("process %1 outlived the test program").arg(helper)));
    }
};

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--start-and-abort") == 0) {
        // The test's own sandbox stays as it is.
        QCoreApplication app(argc, argv);
        return startAndAbort(argv[2]);
    }
    TestEnv::prepare(argc, argv);
    QCoreApplication app(argc, argv);
    TestChildProcess tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_childprocess.moc"
