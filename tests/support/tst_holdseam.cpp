#include "support/holdseam.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_handled{0};

// As Qt's and the program's own handlers do: a byte into a pipe.
void writingHandler(int)
{
    const int saved = errno;
    const char byte = 's';
    (void)::write(g_pipe[1], &byte, 1);
    g_handled.fetch_add(1, std::memory_order_relaxed);
    errno = saved;
}

// Child mode: writes to a file in `folder` over and over while another
// thread sends this one signals whose handler writes; returns once enough
// of them came. A seam that takes its lock there, where the handler can
// interrupt the thread holding it, never returns.
int writeUnderSignals(const QString& mode, const QString& folder)
{
    if (mode == QLatin1String("watched"))
        HoldSeam::watch(folder);
    else if (mode == QLatin1String("another held")) {
        QDir(folder).mkdir(QStringLiteral("held"));
        HoldSeam::holdBelow(folder + QStringLiteral("/held"));
    }
    if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return 2;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = writingHandler;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR1, &action, nullptr);
    const int file = ::open(QFile::encodeName(folder + QStringLiteral("/written")).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0)
        return 3;
    const pthread_t writer = ::pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        while (!done.load())
            ::pthread_kill(writer, SIGUSR1);
    });
    constexpr int enough = 20000;
    char drained[4096];
    for (int k = 0; g_handled.load() < enough; ++k) {
        (void)::write(file, "w", 1);
        if (k % 1024 == 0) {
            (void)::ftruncate(file, 0);
            (void)::lseek(file, 0, SEEK_SET);
            while (::read(g_pipe[0], drained, sizeof drained) > 0) {
            }
        }
    }
    done = true;
    signaller.join();
    ::close(file);
    return 0;
}

} // namespace

// The hold seam of the download tests: a signal handler that writes never
// waits on the seam's lock, whatever the seam holds. A handler of Qt's once
// left a test program waiting on itself for good after it had finished.
class TestHoldSeam : public QObject
{
    Q_OBJECT

private slots:
    void signalHandlerThatWritesGoesOn_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("nothing held") << "idle";
        QTest::newRow("the folder watched") << "watched";
        QTest::newRow("another folder held") << "another held";
    }

    void signalHandlerThatWritesGoesOn()
    {
        QFETCH(QString, mode);
        QTemporaryDir folder(TestEnv::root() + QStringLiteral("/seam-XXXXXX"));
        QVERIFY(folder.isValid());
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--write-under-signals"), mode, folder.path()});
        QVERIFY(child.waitForStarted());
        // About a second on an idle machine, up to a minute on one at six
        // times its cores' load; a child that waits on itself never ends.
        const bool ended = child.waitForFinished(240000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY2(ended, "the writing thread waited on itself inside the seam");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--write-under-signals") == 0)
        return writeUnderSignals(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestEnv::prepare(argc, argv);
    QCoreApplication app(argc, argv);
    TestHoldSeam tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_holdseam.moc"
