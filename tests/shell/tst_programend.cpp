#include "support/childprocess.h"
#include "support/holdseam.h"
#include "support/testenv.h"

#include "controls/abstractmessagebox.h"
#include "files/downloaddisk.h"
#include "shell/application.h"
#include "shell/mainwindow.h"
#include "shell/programrun.h"
#include "shell/quitsignals.h"
#include "shell/singleinstance.h"

#include "simulator/simkvt.h"
#include "store/kvtfile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

// The sleeps of one thread of the test, seen: the test acts at each (a
// start that waits looks at the locks, then sleeps until its next look).
namespace SleepSeam {
inline thread_local std::function<void()>* onSleep = nullptr;
} // namespace SleepSeam

extern "C" int nanosleep(const timespec* amount, timespec* left)
{
    if (SleepSeam::onSleep)
        (*SleepSeam::onSleep)();
    return int(::syscall(SYS_nanosleep, amount, left));
}

// The user's CSV the conversion is asked to replace.
static QString oldCsv(const QString& mode)
{
    // Long enough that its bytes are still being read when the yes
    // comes, or that a whole read of them on a slow share takes long.
    return mode == QLatin1String("conversion looking after a yes") ||
                   mode.startsWith(QLatin1String("conversion reading"))
               ? QStringLiteral("old\n").repeated(4 << 20)
               : QStringLiteral("old\n");
}

// The program as main() runs it (ProgramRun::main), in a child process
// that holds one of the end's waits on a share gone quiet (the
// seam holds every call below a folder until the file "release" beside it
// exists): what the end says under a quit signal, and what a new start of
// the real program does meanwhile.
class TestProgramEnd : public QObject
{
    Q_OBJECT

    // A child in `mode` with its place; its output read into the two.
    struct Child
    {
        HelperProcess process;
        QByteArray out;
        QByteArray err;
        void read()
        {
            out += process.readAllStandardOutput();
            err += process.readAllStandardError();
        }
        ~Child()
        {
            if (process.state() != QProcess::NotRunning) {
                process.kill();
                process.waitForFinished();
            }
        }
    };

    static bool startChild(Child& child, const QString& mode, const QString& place)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESMOND_END_CHILD"), mode);
        env.insert(QStringLiteral("TESMOND_END_PLACE"), place);
        child.process.setProcessEnvironment(env);
        child.process.setWorkingDirectory(TestEnv::binaryDir());
        child.process.start(QCoreApplication::applicationFilePath(), QStringList());
        return child.process.waitForStarted() &&
               QTest::qWaitFor([&] { return child.read(), child.out.contains("ready"); }, 20000);
    }

    static bool finished(Child& child)
    {
        if (child.process.waitForFinished(30000))
            return child.read(), true;
        child.process.kill();
        child.process.waitForFinished();
        return false;
    }

    static QString fileText(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
    }

    // The program's log (in the sandbox's settings folder): every start
    // writes there, the children too.
    static QString programLog() { return TestEnv::settingsDir() + QStringLiteral("/PA/Tesmond.log"); }
    // The starts that got their window so far, by the program's log.
    static int windows()
    {
        return fileText(programLog()).count(QStringLiteral("the quit signals are caught"));
    }

    // The processor time a process has taken so far, all its threads, in ms.
    static qint64 processorMs(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // After the command's name (in parentheses, which may hold blanks):
        // the state is the third field, user and system time the 14th and
        // 15th.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / ::sysconf(_SC_CLK_TCK);
    }

    static bool release(const QString& place)
    {
        QFile file(place + QStringLiteral("/release"));
        return file.open(QIODevice::WriteOnly);
    }

private slots:
    // Each wait of the end that a disk or a share holds past the bound
    // after a quit signal: what it waits for is said, on standard error and
    // in the program's log, within 8 s of the signal while the process
    // waits; once the share answers, that it has ended, and the end gives 0.
    void theEndSaysWhatItWaitsFor_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<QString>("ended");
        QTest::newRow("a conversion's look at the CSV")
            << "conversion"
            << "a conversion's look at %1/share/a.csv: its disk does not answer; waiting for it"
            << "a conversion's look at %1/share/a.csv: its disk answered, it has ended";
        QTest::newRow("a conversion's look at the CSV right after a yes")
            << "conversion looking after a yes"
            << "a cancelled conversion to %1/share/a.csv: its disk does not answer; waiting for it"
            << "a cancelled conversion to %1/share/a.csv: its disk answered, it has ended";
        QTest::newRow("a conversion writing the CSV after a yes")
            << "conversion writing"
            << "a cancelled conversion to %1/share/a.csv: its disk does not answer; waiting for it"
            << "a cancelled conversion to %1/share/a.csv: its disk answered, it has ended";
        QTest::newRow("a download's disk")
            << "disk"
            << "a download has not finished with its disk, the disk does not answer; waiting for it"
            << "the download's disk answered, it has finished";
        QTest::newRow("a stopped download's clean-up")
            << "clean-up"
            << "a stopped download is still taking away the folders it made, its disk answers slowly; "
               "waiting for it"
            << "the stopped download's clean-up has ended";
    }

    void theEndSaysWhatItWaitsFor()
    {
        QFETCH(QString, mode);
        QFETCH(QString, waiting);
        QFETCH(QString, ended);
        QTemporaryDir place(TestEnv::root() + QStringLiteral("/end-XXXXXX"));
        if (waiting.contains(QLatin1String("%1"))) {
            waiting = waiting.arg(place.path());
            ended = ended.arg(place.path());
        }
        QFile::remove(programLog());
        Child child;
        QVERIFY(startChild(child, mode, place.path()));
        QCOMPARE(::kill(child.process.processId(), SIGTERM), 0);
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        // The end's waits begin once the window (and its lock) is gone;
        // from there to the word the process only waits.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(ProgramRun().windowLockPath()), 10000);
        const qint64 ranBefore = processorMs(child.process.processId());
        QTRY_VERIFY_WITH_TIMEOUT((child.read(), child.err.contains("waiting for it")), 8000);
        const qint64 ran = processorMs(child.process.processId()) - ranBefore;
        QVERIFY2(sinceSignal.elapsed() < 8000, qPrintable(QString::number(sinceSignal.elapsed())));
        QVERIFY(ranBefore >= 0);
        QVERIFY2(ran < 500, qPrintable(QStringLiteral("%1 ms of processor time while waiting").arg(ran)));
        QVERIFY2(QString::fromLocal8Bit(child.err).contains(QStringLiteral("tesmond: ") + waiting),
                 child.err.constData());
        QVERIFY(child.process.state() == QProcess::Running);
        QVERIFY(release(place.path()));
        QVERIFY(finished(child));
        QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process.exitCode(), 0);
        QVERIFY2(QString::fromLocal8Bit(child.err).contains(QStringLiteral("tesmond: ") + ended),
                 child.err.constData());
        const QString logged = fileText(programLog());
        QVERIFY2(logged.contains(waiting) && logged.contains(ended), qPrintable(logged));
        // A conversion leaves nothing of its own: the user's CSV is whole.
        if (mode.startsWith(QLatin1String("conversion"))) {
            QCOMPARE(QDir(place.filePath(QStringLiteral("share")))
                         .entryList(QDir::Files | QDir::Hidden | QDir::System),
                     QStringList{"a.csv"});
            QCOMPARE(fileText(place.filePath(QStringLiteral("share/a.csv"))), oldCsv(mode));
        }
    }

    // The user's CSV had only its rights changed (which moves its change
    // time alone), before the yes or while the new CSV is written: the
    // conversion reads the whole of it again to know it is the file asked
    // about, on a share that answers each piece slowly. A quit signal
    // meanwhile cancels the conversion: that read stops at its next piece,
    // nothing is replaced, and the end is not kept waiting for a disk that
    // answers.
    void aQuitStopsTheReadOfTheAskedCsv_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("rights changed before the yes") << "conversion reading at the yes";
        QTest::newRow("rights changed during the conversion") << "conversion reading at the commit";
    }

    void aQuitStopsTheReadOfTheAskedCsv()
    {
        QFETCH(QString, mode);
        QTemporaryDir place(TestEnv::root() + QStringLiteral("/end-XXXXXX"));
        QFile::remove(programLog());
        Child child;
        QVERIFY(startChild(child, mode, place.path()));
        QCOMPARE(::kill(child.process.processId(), SIGTERM), 0);
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QVERIFY(finished(child));
        qInfo("%s: ended %lld ms after the quit signal", qPrintable(mode), sinceSignal.elapsed());
        QCOMPARE(child.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process.exitCode(), 0);
        QVERIFY2(!child.err.contains("does not answer"), child.err.constData());
        QCOMPARE(QDir(place.filePath(QStringLiteral("share"))).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"a.csv"});
        QCOMPARE(fileText(place.filePath(QStringLiteral("share/a.csv"))), oldCsv(mode));
    }

    // A stopped download's clean-up whose disk stops answering is given up
    // on at the end: the folders it leaves are named, on standard error and
    // in the program's log, whether or not a signal ended the program, and
    // a start after it is not kept waiting for that disk.
    void theEndNamesTheFoldersAHungDiskLeft()
    {
        QTemporaryDir place(TestEnv::root() + QStringLiteral("/end-XXXXXX"));
        QFile::remove(programLog());
        Child child;
        QVERIFY(startChild(child, QStringLiteral("clean-up held"), place.path()));
        QCOMPARE(::kill(child.process.processId(), SIGTERM), 0);
        const QString left =
            QStringLiteral("a stopped download's disk did not answer; the folders it made were "
                           "left there: ");
        QTRY_VERIFY_WITH_TIMEOUT((child.read(), QString::fromLocal8Bit(child.err).contains(left)), 20000);
        const QString said = QString::fromLocal8Bit(child.err);
        const QString named = said.mid(said.indexOf(left) + left.size()).section(QLatin1Char('\n'), 0, 0);
        // The deepest-first clean-up had not removed one yet: all forty.
        QCOMPARE(named.split(QStringLiteral(", ")).size(), 40);
        QVERIFY2(named.contains(QDir::toNativeSeparators(place.path() + QStringLiteral("/share/folder39"))),
                 qPrintable(named));
        // The process lock is let go with it: the held disk keeps only
        // this process (its worker's call) waiting.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(ProgramRun().processLockPath()), 10000);
        QVERIFY(release(place.path()));
        QVERIFY(finished(child));
        QCOMPARE(child.process.exitCode(), 0);
        QVERIFY2(fileText(programLog()).contains(left + named), qPrintable(fileText(programLog())));
    }

    // A start of the real program while a child holds the program's locks:
    // one with its window turns it away; one whose end waits for a stopped
    // download's clean-up makes it wait, said on the terminal, and then it
    // opens its window; one whose end waits only for a download's disk
    // lets it open its window at once; one stopped while it ends turns it
    // away past a bounded wait, saying why.
    void aStartMeetsAnEarlierOne_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("ending");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("running, with its window") << "clean-up" << false << "turned away";
        QTest::newRow("ending, its clean-up on a slow disk") << "clean-up" << true << "waits";
        QTest::newRow("ending, its download's disk held") << "disk" << true << "opens";
        QTest::newRow("ending, its conversion's disk held after a yes")
            << "conversion writing" << true << "opens";
        QTest::newRow("ending, its conversion's disk held at the look after a yes")
            << "conversion looking after a yes" << true << "opens";
        // Stopped (Ctrl+Z, SIGSTOP) while it ends: it would never end.
        QTest::newRow("ending, stopped") << "clean-up" << true << "stopped";
    }

    void aStartMeetsAnEarlierOne()
    {
        QFETCH(QString, mode);
        QFETCH(bool, ending);
        QFETCH(QString, outcome);
        TestEnv::clearSettings();
        QFile::remove(programLog());
        QTemporaryDir place(TestEnv::root() + QStringLiteral("/end-XXXXXX"));
        Child first;
        QVERIFY(startChild(first, mode, place.path()));
        if (ending) {
            QCOMPARE(::kill(first.process.processId(), SIGTERM), 0);
            // The window has gone (its lock with it), the end has begun.
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(ProgramRun().windowLockPath()), 10000);
            // Past the clean-ups the process lock is let go (its file
            // goes); a clean-up held keeps it.
            const QString processLock = ProgramRun().processLockPath();
            if (outcome == "opens")
                QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(processLock), 10000);
            else
                QVERIFY(QFile::exists(processLock));
        }
        QCOMPARE(windows(), 1);
        const auto hasWindow = [] { return windows() == 2; };
        struct GoOn
        {
            qint64 pid = 0;
            ~GoOn()
            {
                if (pid > 0)
                    ::kill(pid_t(pid), SIGCONT);
            }
        } goOn;
        if (outcome == "stopped") {
            QCOMPARE(::kill(first.process.processId(), SIGSTOP), 0);
            goOn.pid = first.process.processId();
        }
        QElapsedTimer started;
        started.start();
        HelperProcess second;
        second.start(TestEnv::binaryDir() + QStringLiteral("/tesmond"), QStringList());
        QVERIFY(second.waitForStarted());
        QByteArray said;
        const auto read = [&] { said += second.readAllStandardError(); };
        const QByteArray pid = QByteArray::number(first.process.processId());
        if (outcome == "turned away") {
            QVERIFY(second.waitForFinished(20000));
            read();
            QVERIFY2(said.contains("tesmond: Already running (process " + pid + ")"), said.constData());
            QVERIFY(second.exitCode() != 0);
            QVERIFY(!hasWindow());
            QCOMPARE(::kill(first.process.processId(), SIGTERM), 0);
        } else if (outcome == "stopped") {
            // Turned away past a bounded wait, saying why.
            QVERIFY(second.waitForFinished(30000));
            read();
            QVERIFY2(started.elapsed() < 15000, qPrintable(QString::number(started.elapsed())));
            QVERIFY2(said.contains("tesmond: an earlier start (process " + pid + ") is still ending"),
                     said.constData());
            QVERIFY(second.exitCode() != 0);
            QVERIFY(!hasWindow());
            QCOMPARE(::kill(first.process.processId(), SIGCONT), 0);
        } else if (outcome == "waits") {
            QTRY_VERIFY_WITH_TIMEOUT((read(), said.contains("waiting for it")), 20000);
            QVERIFY2(
                said.contains("tesmond: an earlier start (process " + pid + ") is ending; waiting for it"),
                said.constData());
            QVERIFY(second.state() == QProcess::Running);
            QVERIFY(!hasWindow());
            // A start that waits takes next to no processor time: measured
            // beside two seconds of its wait.
            const qint64 ranBefore = processorMs(second.processId());
            QElapsedTimer beside;
            beside.start();
            QTRY_VERIFY_WITH_TIMEOUT(beside.elapsed() >= 2000, 5000);
            const qint64 ran = processorMs(second.processId()) - ranBefore;
            QVERIFY(ranBefore >= 0);
            QVERIFY(second.state() == QProcess::Running && !hasWindow());
            QVERIFY2(ran < 150, qPrintable(QStringLiteral("%1 ms of processor time in %2 ms of waiting")
                                               .arg(ran)
                                               .arg(beside.elapsed())));
        }
        QVERIFY(release(place.path()));
        QVERIFY(finished(first));
        QCOMPARE(first.process.exitCode(), 0);
        if (outcome == "turned away" || outcome == "stopped")
            return;
        QTRY_VERIFY_WITH_TIMEOUT(hasWindow(), 20000);
        read();
        QCOMPARE(said.contains("waiting for it"), outcome == "waits");
        QCOMPARE(::kill(second.processId(), SIGTERM), 0);
        if (!second.waitForFinished(20000)) {
            second.kill();
            second.waitForFinished();
            QFAIL("the second start did not end");
        }
        read();
        QVERIFY2(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0, said.constData());
    }

    // A start that finds the process lock taken looks at the locks again
    // a few times a second, saying nothing at its first look: a start that
    // took the process lock an instant ago takes its window's at once
    // (turned away then, without a word of an ending start). One that is
    // still kept waiting at its second look says so; a lock file that names
    // nobody yet (a start writing it this instant) is looked at again. The
    // start here is ProgramRun::begin() on a thread of the test, which acts
    // at each of its sleeps between two looks.
    void aWaitingStartSpeaksAtItsSecondLook_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("sleeps");
        QTest::newRow("the holder takes its window at once") << "window" << false << 1;
        QTest::newRow("the holder is ending") << "ending" << true << 3;
        QTest::newRow("a lock file naming nobody yet") << "empty" << false << 1;
    }

    void aWaitingStartSpeaksAtItsSecondLook()
    {
        QFETCH(QString, holder);
        QFETCH(bool, opens);
        QFETCH(int, sleeps);
        const QString processLock = ProgramRun().processLockPath();
        const QString windowLock = ProgramRun().windowLockPath();
        QFile::remove(processLock);
        QFile::remove(windowLock);
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
        auto process = std::make_unique<SingleInstance>(QFileInfo(processLock).fileName());
        const auto nameInWindowLock = [&] {
            QFile window(windowLock);
            return window.open(QIODevice::WriteOnly) && window.write(pid + "\ntesmond\nhere\n") > 0;
        };
        if (holder == "empty") {
            QFile empty(processLock);
            QVERIFY(empty.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(process->acquire());
        }
        // What the start says on standard error, in a file of the test's.
        QTemporaryDir place(TestEnv::root() + QStringLiteral("/look-XXXXXX"));
        const QString saidPath = place.filePath(QStringLiteral("said"));
        std::fflush(stderr);
        const int savedError = ::dup(STDERR_FILENO);
        const int saidFd = ::open(QFile::encodeName(saidPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(savedError >= 0 && saidFd >= 0);
        ::dup2(saidFd, STDERR_FILENO);
        ::close(saidFd);
        QStringList saidBySleep;
        int slept = 0;
        bool acted = true;
        std::function<void()> atSleep = [&] {
            std::fflush(stderr);
            saidBySleep << fileText(saidPath);
            ++slept;
            if (holder == "window" && slept == 1)
                acted = nameInWindowLock();
            else if (holder == "empty" && slept == 1)
                acted = QFile::remove(processLock) && process->acquire() && nameInWindowLock();
            else if (holder == "ending" && slept == 3)
                process.reset();
        };
        bool began = false;
        auto run = std::make_unique<ProgramRun>();
        std::thread start([&] {
            SleepSeam::onSleep = &atSleep;
            began = run->begin();
            SleepSeam::onSleep = nullptr;
        });
        start.join();
        // A start that opened lets go of its locks here.
        run.reset();
        std::fflush(stderr);
        ::dup2(savedError, STDERR_FILENO);
        ::close(savedError);
        const QString said = fileText(saidPath);
        process.reset();
        QFile::remove(windowLock);
        QVERIFY(acted);
        QCOMPARE(began, opens);
        QCOMPARE(slept, sleeps);
        // Nothing said before the first sleep: the first look is silent.
        QVERIFY2(!saidBySleep.isEmpty() && saidBySleep.first().isEmpty(), qPrintable(said));
        if (!opens) {
            QCOMPARE(said, QStringLiteral("tesmond: Already running (process %1); lock file %2\n")
                               .arg(QString::fromLatin1(pid), windowLock));
            return;
        }
        const QString ending =
            QStringLiteral("tesmond: an earlier start (process %1) is ending; waiting for it\n").arg(QString::fromLatin1(pid));
        // Said at the second look, before the second sleep, once.
        QCOMPARE(saidBySleep.value(1), ending);
        QCOMPARE(said, ending + QStringLiteral("tesmond: the earlier start has ended\n"));
    }

    // A program with its window turns a start away whatever the lock
    // files say of the machine's name (a name changed by the network since
    // it started, a home folder shared with another machine): its window's
    // lock names the process that holds the process lock.
    void aStartIsTurnedAwayWhateverTheMachinesName()
    {
        SingleInstance process(QFileInfo(ProgramRun().processLockPath()).fileName());
        QVERIFY(process.acquire());
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
        QFile window(ProgramRun().windowLockPath());
        QVERIFY(window.open(QIODevice::WriteOnly));
        QVERIFY(window.write(pid + "\ntesmond\nanother-name\n") > 0);
        window.close();
        HelperProcess second;
        second.start(TestEnv::binaryDir() + QStringLiteral("/tesmond"), QStringList());
        QVERIFY(second.waitForStarted());
        const bool ended = second.waitForFinished(20000);
        const QByteArray said = second.readAllStandardError();
        QFile::remove(window.fileName());
        QVERIFY2(ended, said.constData());
        QVERIFY2(said.contains("tesmond: Already running (process " + pid + ")"), said.constData());
        QVERIFY(!said.contains("waiting for it"));
        QVERIFY(second.exitCode() != 0);
    }

    // Two starts while an earlier one is ending: both wait, neither turns
    // the other away while it has no window; once the earlier one has
    // ended, one of them opens its window and the other is turned away by
    // it, the program that now has a window.
    void startsWaitingTurnNoOneAway()
    {
        TestEnv::clearSettings();
        QFile::remove(programLog());
        QTemporaryDir place(TestEnv::root() + QStringLiteral("/end-XXXXXX"));
        Child first;
        QVERIFY(startChild(first, QStringLiteral("clean-up"), place.path()));
        QCOMPARE(::kill(first.process.processId(), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(ProgramRun().windowLockPath()), 10000);
        const QByteArray ending = "tesmond: an earlier start (process " +
                                  QByteArray::number(first.process.processId()) +
                                  ") is ending; waiting for it";
        HelperProcess later[2];
        QByteArray said[2];
        for (int i = 0; i < 2; ++i) {
            later[i].start(TestEnv::binaryDir() + QStringLiteral("/tesmond"), QStringList());
            QVERIFY(later[i].waitForStarted());
            QTRY_VERIFY_WITH_TIMEOUT((said[i] += later[i].readAllStandardError(), said[i].contains(ending)),
                                     20000);
        }
        for (int i = 0; i < 2; ++i) {
            said[i] += later[i].readAllStandardError();
            QVERIFY2(later[i].state() == QProcess::Running && !said[i].contains("Already running"),
                     said[i].constData());
        }
        QVERIFY(release(place.path()));
        QVERIFY(finished(first));
        QTRY_VERIFY_WITH_TIMEOUT(
            later[0].state() == QProcess::NotRunning || later[1].state() == QProcess::NotRunning, 20000);
        const int away = later[0].state() == QProcess::NotRunning ? 0 : 1;
        HelperProcess& opened = later[1 - away];
        said[away] += later[away].readAllStandardError();
        QVERIFY2(said[away].contains("tesmond: Already running (process " +
                                     QByteArray::number(opened.processId()) + ")"),
                 said[away].constData());
        QVERIFY(later[away].exitCode() != 0);
        QTRY_COMPARE_WITH_TIMEOUT(windows(), 2, 20000);
        QCOMPARE(::kill(opened.processId(), SIGTERM), 0);
        QVERIFY(opened.waitForFinished(20000));
        QCOMPARE(opened.exitCode(), 0);
    }
};

namespace {

// The bytes this process has read so far (all its threads).
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = io.readAll();
    const int at = text.indexOf("rchar: ");
    return at < 0 ? -1 : text.mid(at + 7, text.indexOf('\n', at) - at - 7).toLongLong();
}

// Whether this process has `path` open to read its bytes (the conversion's
// sample or digest of it), not only held (O_PATH).
bool openForReading(const QString& path)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() != path)
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = info.readAll();
        const int at = text.indexOf("flags:");
        bool ok = false;
        const long flags = text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().toLong(&ok, 8);
        if (at >= 0 && ok && !(flags & O_PATH))
            return true;
    }
    return false;
}

// The child: the program as main() runs it, that holds one of the end's
// waits on a share gone quiet ("share" in the place) until the file
// "release" beside it exists.
int childRun(int argc, char** argv)
{
    const QString mode = qEnvironmentVariable("TESMOND_END_CHILD");
    const QString place = qEnvironmentVariable("TESMOND_END_PLACE");
    const QString share = place + QStringLiteral("/share");
    QTimer* ready = nullptr;
    const int result = ProgramRun::main(argc, argv, [&] {
        QDir().mkpath(share);
        if (mode.startsWith(QLatin1String("conversion"))) {
            // The CSV is there already; the share stops answering at the
            // conversion's look at its name, and the program is ended then
            // (the look is left to end on its own). "conversion writing":
            // the user says yes, and the share stops answering as the new
            // CSV is written (the conversion is cancelled and left to end
            // on its own).
            const QString kvt = place + QStringLiteral("/a.kvt");
            SimKvt(SimKvtShape()).save(kvt);
            QFile csv(share + QStringLiteral("/a.csv"));
            const QByteArray old = oldCsv(mode).toLatin1();
            if (!csv.open(QIODevice::WriteOnly) || csv.write(old) != old.size())
                std::exit(3);
            csv.close();
            if (mode.startsWith(QLatin1String("conversion reading"))) {
                // Yes once the question's digest of the CSV is whole (its
                // bytes read, the file no longer open to be read); its
                // rights changed before the yes or as the new CSV is
                // written, and the share then answers each read of it
                // 200 ms late.
                const QString path = share + QStringLiteral("/a.csv");
                const qint64 readBefore = bytesRead();
                const auto slowed = [share, path] {
                    ::chmod(QFile::encodeName(path).constData(), 0600);
                    HoldSeam::holdBelow(share, QStringList{QStringLiteral("pread")}, false, 200);
                };
                const qint64 size = old.size();
                AbstractMessageBox::setResponder([=](AbstractMessageBox* box) {
                    while (bytesRead() < readBefore + size || openForReading(path))
                        QThread::msleep(1);
                    if (mode.endsWith(QLatin1String("the yes")))
                        slowed();
                    box->confirmButton()->click();
                });
                if (mode.endsWith(QLatin1String("the commit"))) {
                    KvtFile* converter = Application::instance()->mainWindow->converter();
                    QObject::connect(
                        converter, &KvtFile::progressChanged, converter,
                        [slowed, once = true](int) mutable {
                            if (once)
                                slowed();
                            once = false;
                        },
                        Qt::DirectConnection);
                }
            } else if (mode == QLatin1String("conversion writing")) {
                AbstractMessageBox::answerAll(1);
                HoldSeam::holdBelow(share, QStringList{QStringLiteral("write")});
            } else if (mode == QLatin1String("conversion looking after a yes")) {
                // Yes once the conversion's thread reads the CSV's bytes
                // (past its looks of the question), and the share stops
                // answering with the yes: at the look that follows it.
                const qint64 readBefore = bytesRead();
                AbstractMessageBox::setResponder([share, readBefore](AbstractMessageBox* box) {
                    while (bytesRead() < readBefore + (1 << 20))
                        QThread::msleep(1);
                    HoldSeam::holdBelow(share);
                    box->confirmButton()->click();
                });
            } else {
                HoldSeam::holdBelow(share);
            }
            MainWindow* window = Application::instance()->mainWindow;
            QTimer::singleShot(0, window,
                               [window, kvt, share] { window->kvtToCsv(QStringList{kvt}, share, false); });
        } else if (mode.startsWith(QLatin1String("clean-up"))) {
            // A stopped download's clean-up of the folders it made, on a
            // share that answers every call, only slowly (well within the
            // bound past which a disk is given up on): the end waits for
            // it as long as it takes.
            auto worker = DownloadWorker::start(1, nullptr);
            worker->post([w = worker.get(), share, mode] {
                for (int i = 0; i < 40; ++i)
                    w->makeFolder(share + QStringLiteral("/folder%1").arg(i));
                w->stopping = true;
                // "clean-up held": the disk stops answering instead, and
                // is given up on past its bound.
                if (mode == QLatin1String("clean-up held"))
                    HoldSeam::holdBelow(share);
                else
                    HoldSeam::slowBelow(share, 400);
            });
            worker->cleanUpAsked();
            worker->post([w = worker.get()] { w->cleanUp(true); });
            worker->release();
        } else {
            // A download's worker whose write the share holds.
            HoldSeam::holdBelow(share);
            auto worker = DownloadWorker::start(1, nullptr);
            worker->post([share] {
                QFile part(share + QStringLiteral("/file.part"));
                part.open(QIODevice::WriteOnly);
            });
            worker->release();
        }
        std::thread([release = place + QStringLiteral("/release")] {
            while (!QFileInfo::exists(release))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            HoldSeam::release();
        }).detach();
        // Ready once the share holds a call.
        ready = new QTimer(QCoreApplication::instance());
        QObject::connect(ready, &QTimer::timeout, [ready] {
            if (HoldSeam::holding() == 0)
                return;
            ready->stop();
            std::printf("ready\n");
            std::fflush(stdout);
        });
        ready->start(10);
    });
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("TESMOND_END_CHILD"))
        return childRun(argc, argv);
    TestEnv::prepare(argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PA"));
    QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
    TestProgramEnd tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_programend.moc"
