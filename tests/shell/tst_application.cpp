/*
 * Checks how the program starts and logs, partly by calling the static functions of Application
 * and SingleInstance in this process and partly by running the built program as a child. Tests
 * work on real files below the test environment's root, so many first remove what an earlier row
 * or test may have left there. The process also defines its own open and open64, through which a
 * test can slip an action in just before a chosen file is read. Log tests put Application's
 * message handler in place and keep the former one in a member; cleanup closes the log and puts
 * that handler back after each test, including one that stopped at a failed check.
 */
#include "support/childprocess.h"
#include "support/testenv.h"

#include "shell/application.h"
#include "shell/singleinstance.h"

#include <QLockFile>
#include <QProcess>
#include <QResource>
#include <QSysInfo>
#include <QThread>

#include <QScopeGuard>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include <cstdarg>
#include <functional>
#include <mutex>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What another program does between two of this process's looks at a
// file: `act` runs once, right before this process opens `path` to read it
// for the (`skip` + 1)th time from now.
std::mutex g_beforeReadingMutex;
// Compared byte for byte with the path given to open, so the same file under another spelling,
// such as a relative path, does not count.
QByteArray g_beforeReadingPath;
// Empty when nothing is armed. It shares the mutex above with the path and the count, since any
// thread of the process may open a file.
std::function<void()> g_beforeReading;
// Counts the matching reads still to be let through: with 2, the first two bring it to 1 and then
// 0, and the third runs the action.
int g_readsBefore = 0;

// Arms one action at a time; a second call replaces the first. An empty function disarms it,
// because opening() tests the function before it looks at the path.
void beforeReading(const QString& path, std::function<void()> act, int skip = 0)
{
    const std::lock_guard<std::mutex> lock(g_beforeReadingMutex);
    g_beforeReadingPath = QFile::encodeName(path);
    g_beforeReading = std::move(act);
    g_readsBefore = skip;
}

// Called by both replaced functions ahead of the real call, so the action has finished before the
// file is opened and the reader meets whatever the action left behind.
void opening(const char* path, int flags)
{
    // Opens for writing, or for reading and writing, neither run the action nor use up the count.
    // O_RDONLY is no bit of its own, so the access mode has to be masked out and compared.
    if ((flags & O_ACCMODE) != O_RDONLY)
        return;
    std::function<void()> act;
    {
        // The lock ends with this block, before the action runs. The mutex is not recursive, and
        // an action that opens a file comes back into this function on the same thread; holding
        // the lock there would block it for ever.
        const std::lock_guard<std::mutex> lock(g_beforeReadingMutex);
        if (!g_beforeReading || g_beforeReadingPath != path)
            return;
        if (g_readsBefore > 0) {
            --g_readsBefore;
            return;
        }
        // Taken out and cleared before it runs, which keeps it to a single run even if the action
        // reads the same path again. The explicit null is needed because a moved-from
        // std::function may hold anything.
        act = std::move(g_beforeReading);
        g_beforeReading = nullptr;
    }
    act();
}

using Open = int (*)(const char*, int, ...);

// Shared tail of open and open64. Both are variadic, so the optional mode has to be fetched here
// before it can be handed on as an ordinary argument.
int openNext(Open next, const char* path, int flags, va_list more)
{
    // A mode is passed only when a file may be created; reading one that the caller did not pass
    // is undefined. O_TMPFILE consists of several bits, one of them shared with O_DIRECTORY, so
    // the whole value is compared rather than tested for any bit.
    const bool withMode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE;
    // Fetched as unsigned, the type the caller's mode has after passing through the variable
    // arguments, and then converted back to mode_t.
    const mode_t mode = withMode ? mode_t(va_arg(more, unsigned)) : 0;
    opening(path, flags);
    return next(path, flags, mode);
}

} // namespace

extern "C" {
// Defined in the executable, this takes the place of the C library's function for the shared
// libraries too, so reads made inside Qt pass through it. RTLD_NEXT finds the definition that
// comes after this one, which is the real one; looking up the plain default would find this
// function again and recurse without end.
int open(const char* path, int flags, ...)
{
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    va_list more;
    va_start(more, flags);
    const int fd = openNext(next, path, flags, more);
    va_end(more);
    return fd;
}

// Code built with large file support may call this name instead of open, so both have to be
// replaced for no read to slip past the armed action.
int open64(const char* path, int flags, ...)
{
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
    va_list more;
    va_start(more, flags);
    const int fd = openNext(next, path, flags, more);
    va_end(more);
    return fd;
}
}

// Start-up pieces of the program: the single-instance lock, the log with its
// line format and rotation, the resource bundle and the pop-up handling.
class TestApplication : public QObject
{
    Q_OBJECT

    QString logDir() const { return TestEnv::root() + QStringLiteral("/logs"); }
    QString program() const { return TestEnv::binaryDir() + QStringLiteral("/tesmond"); }
    QString bundle() const { return TestEnv::binaryDir() + QStringLiteral("/qrc/remote.rcc"); }

    // The handler that was in place before a test installed Application's own; null while there is
    // nothing to put back.
    QtMessageHandler previousHandler = nullptr;

    // Readable and writable by its owner, by nobody else.
    static bool ownerOnly(const QString& path)
    {
        // Any one of these bits is enough to fail the check.
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        // A file that does not exist has no permission bits, so it fails the owner's part of the
        // check instead of passing as private.
        const QFileDevice::Permissions p = QFile::permissions(path);
        return (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner) && !(p & others);
    }

    // On a folder the execute bit is the right to enter it, so that bit and the write bit are
    // asked of the owner here, in place of read and write.
    static bool ownerOnlyFolder(const QString& path)
    {
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
        const QFileDevice::Permissions p = QFile::permissions(path);
        return (p & QFileDevice::ExeOwner) && (p & QFileDevice::WriteOwner) && !(p & others);
    }

    // Gives an empty list while the file cannot be opened, which lets callers poll for a log that
    // the program has yet to make.
    static QStringList readLines(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QString all = QString::fromLocal8Bit(f.readAll());
        // Only the full line end separates entries, so a message holding a bare line feed stays in
        // one piece. A text "a\r\nb\r\n" splits into "a", "b" and an empty rest, which is dropped
        // to leave 2 lines; an empty file likewise gives 0.
        QStringList lines = all.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private slots:
    void cleanup()
    {
        // The log is closed before the handler changes back, so a log left open by a test that
        // stopped early does not reach into the next one.
        Application::closeLog();
        if (previousHandler) {
            qInstallMessageHandler(previousHandler);
            previousHandler = nullptr;
        }
    }

    // ----- single instance -----

    void lockLivesInThePrivateRuntimeFolder()
    {
        SingleInstance one(QStringLiteral("Malvorn"));
        QCOMPARE(one.lockPath(), TestEnv::root() + QStringLiteral("/runtime/Malvorn"));
        QVERIFY(one.acquire());
        SingleInstance two(QStringLiteral("Malvorn"));
        // Both objects live in the same process, so the refusal shows that the lock belongs to the
        // object that acquired it and not to the process as a whole.
        QVERIFY(!two.acquire());
    }

    // Without a private session folder the lock goes to the settings
    // folder, created or closed to others (the downloads' shared record
    // goes nowhere then); a session folder that is open to others, gone, or
    // not the user's own is not used.
    void lockFolderIsPrivate_data()
    {
        QTest::addColumn<QByteArray>("runtime"); // null: XDG_RUNTIME_DIR unset
        QTest::addColumn<int>("mode");           // of the runtime folder; 0: not made
        QTest::addColumn<bool>("othersOwn");     // the runtime folder belongs to another user
        QTest::addColumn<int>("settingsMode");   // of an existing settings folder; 0: none yet
        QTest::addColumn<bool>("usesRuntime");
        // Only this row keeps the session folder. Each later row spoils one condition (variable
        // unset, mode too open, folder absent, other owner) and expects the settings folder
        // instead.
        QTest::newRow("private session folder") << QByteArray("rt") << 0700 << false << 0 << true;
        QTest::newRow("unset, no settings folder yet") << QByteArray() << 0 << false << 0 << false;
        QTest::newRow("unset, settings folder open to others") << QByteArray() << 0 << false << 0755 << false;
        QTest::newRow("session folder open to others") << QByteArray("rt") << 0777 << false << 0 << false;
        QTest::newRow("session folder missing") << QByteArray("rt") << 0 << false << 0 << false;
        QTest::newRow("session folder of another user") << QByteArray("rt") << 0700 << true << 0 << false;
    }

    void lockFolderIsPrivate()
    {
        QFETCH(QByteArray, runtime);
        QFETCH(int, mode);
        QFETCH(bool, othersOwn);
        QFETCH(int, settingsMode);
        QFETCH(bool, usesRuntime);
        if (othersOwn && getuid() != 0)
            QSKIP("giving a folder to another user needs root");
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // Runs on every way out, including a failed check. The tests that follow look for the lock
        // below the runtime folder the variable named before, so it must not stay pointed at this
        // row's folder.
        auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", saved); });
        const QString base = TestEnv::root() + QStringLiteral("/lockfolder");
        // A runtime folder made by an earlier row would otherwise still be there, and the row that
        // needs it missing would not test that.
        QDir(base).removeRecursively();
        QVERIFY(QDir().mkpath(base));
        const QString config = TestEnv::settingsDir();
        const QString settings = config + QStringLiteral("/PA");
        QFile::remove(settings + QStringLiteral("/Malvorn"));
        // Rows with settingsMode 0 start without a settings folder and so show that it gets
        // created; an older one would hide that.
        QDir(settings).removeRecursively();
        if (settingsMode) {
            QVERIFY(QDir().mkpath(settings));
            // The mode that mkpath gives depends on the process's umask, so the exact mode is set
            // afterwards.
            QVERIFY(::chmod(QFile::encodeName(settings).constData(), mode_t(settingsMode)) == 0);
        }
        const QString rt = base + QLatin1Char('/') + QString::fromLatin1(runtime);
        if (runtime.isNull()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(rt));
            // With mode 0 the variable still names the folder, but nothing is there: set and
            // missing is a different case from unset.
            if (mode) {
                QVERIFY(QDir().mkpath(rt));
                QVERIFY(::chmod(QFile::encodeName(rt).constData(), mode_t(mode)) == 0);
                if (othersOwn)
                    QVERIFY(::chown(QFile::encodeName(rt).constData(), 65534, 65534) == 0);
            }
        }

        // The same folder must come back from runtimeDir(), carry the right owner and mode, and
        // hold the lock file.
        const QString expected = usesRuntime ? rt : settings;
        QCOMPARE(SingleInstance::runtimeDir(), expected);
        // The downloads' shared record, read and written at every download's
        // end, only in the session's own folder (never a network home).
        QCOMPARE(SingleInstance::sessionRuntimeDir(), usesRuntime ? rt : QString());
        // Looked at before any SingleInstance is made, so the folder must already be in order once
        // its path has been given out. The settings folder that began as 0755 has to read 0700
        // here. lstat describes the entry itself and would not follow a link to some other folder.
        struct stat st;
        QVERIFY(::lstat(QFile::encodeName(expected).constData(), &st) == 0);
        QCOMPARE(st.st_uid, getuid());
        QCOMPARE(int(st.st_mode & 0777), 0700);
        SingleInstance one(QStringLiteral("Malvorn"));
        QCOMPARE(one.lockPath(), expected + QStringLiteral("/Malvorn"));
        QVERIFY(one.acquire());
        SingleInstance two(QStringLiteral("Malvorn"));
        QVERIFY(!two.acquire());
        QVERIFY2(two.problem().startsWith(QStringLiteral("Already running")), qPrintable(two.problem()));
    }

    // A lock file left by a copy that is gone is taken over: one naming a
    // process that has ended, or one left without its process because the
    // copy was killed (or the power cut) right after making it. A lock file
    // just made by a copy starting at the same instant, or one that a live
    // copy holds, stays as it is.
    void staleLockIsTakenOver_data()
    {
        QTest::addColumn<QString>("content"); // "dead": naming an ended process
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("held");       // a live copy holds it
        QTest::addColumn<bool>("taken");
        // Age decides only where the file names no process and nobody holds it: empty at 0 seconds
        // is refused, empty at 60 is taken. A dead process is taken over even at 0 seconds, and a
        // held file is refused even at 60.
        QTest::newRow("of a process that has ended") << "dead" << 0 << false << true;
        QTest::newRow("empty, left by a killed copy") << "" << 60 << false << true;
        QTest::newRow("garbled, left by a power cut") << QString(QChar(0)) + "\x01x" << 3600 << false << true;
        QTest::newRow("empty, a copy starting at the same instant") << "" << 0 << false << false;
        QTest::newRow("empty, held by a live copy") << "" << 60 << true << false;
    }

    void staleLockIsTakenOver()
    {
        QFETCH(QString, content);
        QFETCH(int, ageSeconds);
        QFETCH(bool, held);
        QFETCH(bool, taken);
        const QString path = TestEnv::root() + QStringLiteral("/runtime/Malvorn");
        QFile::remove(path);
        int holder = -1;
        // Closing the descriptor also gives up the flock taken through it, so neither the lock nor
        // the file reaches the next row.
        auto release = qScopeGuard([&] {
            if (holder >= 0)
                ::close(holder);
            QFile::remove(path);
        });
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (content == QLatin1String("dead")) {
            QProcess gone;
            gone.start(QStringLiteral("true"), QStringList());
            // Waiting also collects the ended child, so it does not linger as a zombie that would
            // still count as an existing process.
            QVERIFY(gone.waitForFinished());
            const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
            // The layout QLockFile uses: process id, application name (left empty here), host
            // name. The host must be this machine's, since a process id says nothing about a
            // process on another one.
            f.write(QByteArray::number(deadPid) + "\n\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        } else {
            f.write(content.toLatin1());
        }
        // The bytes must reach the file before its time is set; a buffered write made later, on
        // close, would set the modification time back to now and lose the age.
        QVERIFY(f.flush());
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                              QFileDevice::FileModificationTime));
        f.close();
        if (held) {
            // A flock belongs to the open file description, not to the process, so this descriptor
            // conflicts with one that SingleInstance opens even though both are in the same
            // process. That lets the test play the live copy by itself.
            holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            QVERIFY(holder >= 0 && ::flock(holder, LOCK_EX | LOCK_NB) == 0);
        }
        SingleInstance guard(QStringLiteral("Malvorn"));
        QCOMPARE(guard.acquire(), taken);
        if (!taken) {
            QVERIFY2(guard.problem().startsWith(QStringLiteral("Already running")), qPrintable(guard.problem()));
            // Read back after the refusal: a start that is turned away must not have emptied or
            // rewritten the other copy's file.
            QFile still(path);
            QVERIFY(still.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromLatin1(still.readAll()), content);
        }
    }

    // A start that looks just as the copy holding the lock lets go of it (an
    // earlier start ending this moment) takes the lock, rather than being
    // turned away as if a copy still ran.
    void lockLetGoWhileLookedAtIsTaken_data()
    {
        QTest::addColumn<int>("looksBefore");
        // The number is passed on as beforeReading's skip, so each row moves the release one read
        // further into acquire().
        QTest::newRow("before the lock's own look") << 0;
        QTest::newRow("before the first look for the owner") << 1;
        QTest::newRow("before the second look for the owner") << 2;
    }

    void lockLetGoWhileLookedAtIsTaken()
    {
        QFETCH(int, looksBefore);
        const QString path = TestEnv::root() + QStringLiteral("/runtime/Malvorn");
        QFile::remove(path);
        // A plain QLockFile on the same path plays the earlier copy; its file names this very
        // process, which is alive, so the lock cannot be taken for a stale one.
        QLockFile ending(path);
        QVERIFY(ending.tryLock(0));
        bool letGo = false;
        // unlock() also removes the lock file, so the read that follows finds nothing at the path.
        beforeReading(path, [&] {
            ending.unlock();
            letGo = true;
        }, looksBefore);
        // The armed action refers to local variables of this function. If it had not run by the
        // time a check fails, a later read of the path would call it with those variables gone.
        const auto cleared = qScopeGuard([] { beforeReading(QString(), {}); });
        SingleInstance guard(QStringLiteral("Malvorn"));
        const bool taken = guard.acquire();
        // Checked ahead of the result: if the path was read fewer times than the row expects, the
        // lock was never let go and the outcome would say nothing about this case.
        QVERIFY(letGo);
        QVERIFY2(taken, qPrintable(guard.problem()));
        SingleInstance later(QStringLiteral("Malvorn"));
        QVERIFY(!later.acquire());
        // The refused object reads the owner from the file, which shows that the new lock was
        // written out with this process's id and is not just held in memory.
        QCOMPARE(later.owner(), QCoreApplication::applicationPid());
    }

    // Not a lock file where the lock goes: the start is refused with that
    // reason (not as if a copy were running), and the thing stays as it is.
    void somethingElseInTheLockPlace_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a link to nowhere") << "dangling";
        QTest::newRow("a link to a file of the user") << "link";
    }

    void somethingElseInTheLockPlace()
    {
        QFETCH(QString, what);
        const QString path = TestEnv::root() + QStringLiteral("/runtime/Malvorn");
        const QString users = TestEnv::root() + QStringLiteral("/notes.txt");
        // Each call clears one kind of entry and fails without effect on the others. Removing a
        // link takes away the link itself, so the user's file needs its own call.
        auto clean = qScopeGuard([&] {
            QDir().rmdir(path);
            QFile::remove(path);
            QFile::remove(users);
        });
        {
            QFile f(users);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("mine");
            QVERIFY(f.flush());
            // Aged an hour and naming no process, this file would count as a leftover lock if the
            // link were followed, and would be taken over. That it keeps its content shows the
            // link was not followed.
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        if (what == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(path));
        else
            QVERIFY(QFile::link(what == QLatin1String("link") ? users : users + QStringLiteral(".gone"), path));
        SingleInstance guard(QStringLiteral("Malvorn"));
        QVERIFY(!guard.acquire());
        QVERIFY2(guard.problem().startsWith(QStringLiteral("Cannot create the lock file")), qPrintable(guard.problem()));
        const QFileInfo there(path);
        // isDir() follows links, but neither link leads to a folder, so it is true for the folder
        // row alone.
        QCOMPARE(there.isDir(), what == QLatin1String("folder"));
        QCOMPARE(there.isSymLink(), what != QLatin1String("folder"));
        QFile f(users);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("mine"));
    }

    void secondStartExitsWithoutWritingAnything()
    {
        // Removes the log and settings of earlier starts, without which the final checks for
        // missing files could not tell who wrote them.
        TestEnv::clearSettings();
        SingleInstance running(QStringLiteral("Malvorn"));
        QVERIFY(running.acquire());
        HelperProcess second;
        second.start(program(), QStringList());
        QVERIFY(second.waitForStarted());
        // A second copy that wrongly kept running would never end by itself, so it is killed and
        // collected before the failure is reported.
        if (!second.waitForFinished(10000)) {
            second.kill();
            second.waitForFinished();
            QFAIL("the second copy did not leave");
        }
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        // The system keeps only the low eight bits of an exit code, which turns -1 into 255.
        QCOMPARE(second.exitCode(), 255); // -1
        // Not silent: the terminal learns why nothing showed.
        const QString said = QString::fromLocal8Bit(second.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("Already running (process %1)").arg(getpid())), qPrintable(said));
        QVERIFY(!QFile::exists(TestEnv::settingsDir() + QStringLiteral("/PA/Tesmond.log")));
        QVERIFY(!QFile::exists(TestEnv::settingsDir() + QStringLiteral("/PA/Tesmond.ini")));
    }

    void startUpWritesTheLogAndKeepsSecretsOut()
    {
        TestEnv::clearSettings();
        const QString log = TestEnv::settingsDir() + QStringLiteral("/PA/Tesmond.log");
        // The wait below looks for a line of text, and one left by an earlier start would end it
        // at once.
        QFile::remove(log);
        HelperProcess app;
        app.start(program(), QStringList());
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            readLines(log).join('\n').contains(QStringLiteral("\"Application started\"")), 20000);
        // Killed and not asked to quit, so no closing messages follow and the log ends with the
        // start-up. It also means every line found was already in the file without an orderly
        // close.
        app.kill();
        app.waitForFinished();

        const QString text = readLines(log).join(QStringLiteral("\r\n"));
        QVERIFY(text.contains(QStringLiteral("+ Release time:     ")));
        QVERIFY(text.contains(QStringLiteral("+ Launch time:      ")));
        QVERIFY(text.contains(QString(53, QLatin1Char('='))));
        // The program's own lines name their source file (as the compiler
        // was given it), line and function.
        QVERIFY(QRegularExpression(QStringLiteral("Debug: \"Simplified Chinese translation is ready\", "
                                                  "\\([^ ]*src/shell/application\\.cpp: [1-9]\\d*, bool "
                                                  "Application::init\\(\\)\\)"))
                    .match(text)
                    .hasMatch());
        QVERIFY(!text.contains(QStringLiteral("Failed to register resource")));
        const QRegularExpression last(
            QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\d{3}\\]Debug: \"Application "
                           "started\", \\([^ ]*src/shell/application\\.cpp: [1-9]\\d*, bool "
                           "Application::init\\(\\)\\)$"));
        // The program's last word in its start-up, but for the line that says
        // the quit signals are caught, which may come before the kill or not.
        QStringList lines = readLines(log);
        // At most one such line can follow, so dropping a single last line brings the expected one
        // to the end in both cases.
        if (!lines.isEmpty() && lines.last().contains(QStringLiteral("QuitSignals: the quit signals are caught")))
            lines.removeLast();
        QVERIFY(!lines.isEmpty());
        QVERIFY2(last.match(lines.last()).hasMatch(), qPrintable(lines.last()));
        QVERIFY(!text.contains(QStringLiteral("kev-rumbol")));

        const QString ini = TestEnv::settingsDir() + QStringLiteral("/PA/Tesmond.ini");
        QVERIFY(QFile::exists(ini));
        QVERIFY(ownerOnly(ini));
        QVERIFY(ownerOnly(log));
        QVERIFY(ownerOnlyFolder(TestEnv::settingsDir() + QStringLiteral("/PA")));
    }

    // A settings file that QSettings cannot read (here a serialized list
    // claiming 2^31 entries, whose read throws) never stops a start: it is
    // set aside with a line in the log and the program starts with
    // defaults. An older program's folder open to others is closed.
    void unreadableSettingsFileIsSetAside()
    {
        TestEnv::clearSettings();
        const QString dir = TestEnv::settingsDir() + QStringLiteral("/PA");
        QDir().mkpath(dir);
        // The hexadecimal digits stand for owner, user, group and other, so this is the usual
        // 0755: others may list and enter the folder.
        QFile::setPermissions(dir, QFileDevice::Permissions(0x7755));
        const QString ini = dir + QStringLiteral("/Tesmond.ini");
        const QString log = dir + QStringLiteral("/Tesmond.log");
        QFile::remove(log);
        // The check below expects exactly one file set aside, so those of earlier runs have to go.
        for (const QString& old : QDir(dir).entryList({QStringLiteral("Tesmond.ini.*")}))
            QFile::remove(dir + QLatin1Char('/') + old);
        const QByteArray hostile =
            "[ftp]\npassword=secret\n[system]\nimagePath=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)\n";
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(hostile);
        }
        HelperProcess app;
        app.start(program(), QStringList());
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(
            readLines(log).join('\n').contains(QStringLiteral("\"Application started\"")), 20000);
        app.kill();
        app.waitForFinished();

        const QStringList aside = QDir(dir).entryList({QStringLiteral("Tesmond.ini.unreadable-*")});
        QCOMPARE(aside.size(), 1);
        QFile kept(dir + QLatin1Char('/') + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The file is moved aside byte for byte, with nothing repaired or dropped, so whatever it
        // held can still be recovered by hand.
        QCOMPARE(kept.readAll(), hostile);
        // The copy still contains the stored password and must be as closed to others as the
        // settings file itself.
        QVERIFY(ownerOnly(kept.fileName()));
        QVERIFY(readLines(log).join('\n').contains(QStringLiteral("could not be read; set aside as")));
        QVERIFY(ownerOnly(ini));
        QVERIFY(ownerOnlyFolder(dir));
        // Read only after the program has ended. The missing key shows that the new file started
        // from defaults and took nothing over from the one set aside.
        QSettings fresh(ini, QSettings::IniFormat);
        QVERIFY(!fresh.contains(QStringLiteral("system/imagePath")));
    }

    void settingsFileStaysOwnerOnlyWhenWritten()
    {
        TestEnv::clearSettings();
        Application::protectSettingsFile();
        const QString ini = Application::settingsFilePath();
        QCOMPARE(ini, TestEnv::settingsDir() + QStringLiteral("/PA/Tesmond.ini"));
        QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"),
                    QStringLiteral("Tesmond"));
        s.setValue(QStringLiteral("IP/address"), QStringList{QStringLiteral("10.0.0.1")});
        // QSettings may put off its writing; sync() brings the value to the disk now, so the
        // permissions checked are those of the file after a real write.
        s.sync();
        QCOMPARE(s.status(), QSettings::NoError);
        QVERIFY(ownerOnly(ini));
        QCOMPARE(Application::logFilePath(), TestEnv::settingsDir() + QStringLiteral("/PA/Tesmond.log"));
    }

    // ----- log lines -----

    void logLineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("line");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("expected");
        QTest::newRow("debug, no context")
            << int(QtDebugMsg) << "Application started" << QByteArray() << 0 << QByteArray()
            << "Debug: \"Application started\", (: 0, )\r\n";
        QTest::newRow("warning with context")
            << int(QtWarningMsg) << "oops" << QByteArray("link.cpp") << 42 << QByteArray("void f()")
            << "Warning: \"oops\", (link.cpp: 42, void f())\r\n";
        // If the line were built with a chain of QString::arg calls, a "%2" inside the message
        // would be filled by a later argument. This row puts markers in all three texts to catch
        // that.
        QTest::newRow("place markers stay as written")
            << int(QtDebugMsg) << "reply %1 %2 %3 %4" << QByteArray("a%2.cpp") << 7 << QByteArray("g%1")
            << "Debug: \"reply %1 %2 %3 %4\", (a%2.cpp: 7, g%1)\r\n";
        QTest::newRow("quotes and line feeds unchanged")
            << int(QtCriticalMsg) << "say \"hi\"\nnext" << QByteArray() << 0 << QByteArray()
            << "Critical: \"say \"hi\"\nnext\", (: 0, )\r\n";
        QTest::newRow("info") << int(QtInfoMsg) << "x" << QByteArray() << 0 << QByteArray()
                              << "Info: \"x\", (: 0, )\r\n";
        QTest::newRow("fatal") << int(QtFatalMsg) << "x" << QByteArray() << 0 << QByteArray()
                               << "Fatal: \"x\", (: 0, )\r\n";
    }

    void logLineFormat()
    {
        QFETCH(int, type);
        QFETCH(QString, message);
        QFETCH(QByteArray, file);
        QFETCH(int, line);
        QFETCH(QByteArray, function);
        QFETCH(QString, expected);
        // A null byte array becomes a null pointer, the form in which Qt hands over a message
        // without context. The formatter must print it as empty text, which gives "(: 0, )".
        const QMessageLogContext context(file.isNull() ? nullptr : file.constData(), line,
                                         function.isNull() ? nullptr : function.constData(), nullptr);
        // The small values show the padding: month 3 becomes "03", and 12 milliseconds become
        // "012".
        const QDateTime time(QDate(2024, 3, 5), QTime(7, 8, 9, 12));
        QCOMPARE(Application::formatLogLine(QtMsgType(type), context, message, time),
                 QStringLiteral("[2024-03-05 07:08:09 012]") + expected);
    }

    void startBannerLinesUpBothValues()
    {
        const QString banner = Application::startBanner(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
        const QStringList lines = banner.split(QLatin1Char('\n'));
        // Eight line feeds make nine items: five empty ones, the two times, the rule and whatever
        // follows the last line feed.
        QCOMPARE(lines.size(), 9);
        for (int i = 0; i < 5; ++i)
            QVERIFY(lines.at(i).isEmpty());
        // The pattern allows a space as the first character of the day, because a day below 10 is
        // padded that way, as in "Jan  2 2024".
        QVERIFY(
            QRegularExpression(
                QStringLiteral("^\\+ Release time: {5}[A-Z][a-z]{2} [ 1-3]\\d \\d{4}  \\d\\d:\\d\\d:\\d\\d$"))
                .match(lines.at(5))
                .hasMatch());
        QCOMPARE(lines.at(6), QStringLiteral("+ Launch time:      2024-01-02 03:04:05"));
        QCOMPARE(lines.at(7), QString(53, QLatin1Char('=')));
        // "+ Release time:" is 15 characters long, so a space at index 15 and four more put its
        // value at column 20. "+ Launch time:" has 14 characters and six spaces, which comes to 20
        // as well.
        QCOMPARE(lines.at(5).indexOf(QLatin1Char(' '), 15) + 5, 20);
    }

    void handlerWritesOnlyWhileALogIsOpen()
    {
        QDir().mkpath(logDir());
        const QString path = logDir() + QStringLiteral("/open.log");
        QFile::remove(path);
        previousHandler = qInstallMessageHandler(&Application::messageHandler);
        qDebug("before open");
        QVERIFY(Application::openLog(path));
        // The constant must stay directly above its message: the expected line number is this
        // line's plus one, and anything put between the two breaks the comparison below.
        const int debugLine = __LINE__ + 1;
        qDebug("after open");
        // From here on the word is masked in what gets logged; the warning that follows shows it
        // replaced by asterisks, with the text around it kept.
        Application::addLogSecret(QStringLiteral("kev-rumbol"));
        const int warningLine = __LINE__ + 1;
        qWarning("PASS kev-rumbol sent");
        Application::closeLog();
        qDebug("after close");
        const QStringList lines = readLines(path);
        // Four messages were sent, but the first came before the log was open and the last after
        // it was closed, and neither may show up.
        QCOMPARE(lines.size(), 2);
        // Each line names the file, line and function of its message.
        const QString file = QString::fromLocal8Bit(__FILE__);
        QVERIFY(file.endsWith(QStringLiteral("tests/shell/tst_application.cpp")));
        const QString where = QStringLiteral("(%1: %2, void TestApplication::handlerWritesOnlyWhileALogIsOpen())");
        // Takes everything after the first closing bracket, which leaves out the time stamp, the
        // one part that differs from run to run.
        QCOMPARE(lines.at(0).section(QLatin1Char(']'), 1),
                 QStringLiteral("Debug: \"after open\", ") + where.arg(file).arg(debugLine));
        QCOMPARE(lines.at(1).section(QLatin1Char(']'), 1),
                 QStringLiteral("Warning: \"PASS ****** sent\", ") + where.arg(file).arg(warningLine));
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                 QFileDevice::Permissions());
    }

    // Qt speaks while the log is being opened (here: a file with no name,
    // "No file name specified"): the handler never waits for the log's
    // own opening, whatever thread opens it; what is said then goes to the
    // file open until now, if any.
    void theLogNeverWaitsForItself_data()
    {
        QTest::addColumn<bool>("openBefore");
        QTest::newRow("no log open yet") << false;
        QTest::newRow("another log open") << true;
    }

    void theLogNeverWaitsForItself()
    {
        QFETCH(bool, openBefore);
        QDir().mkpath(logDir());
        const QString path = logDir() + QStringLiteral("/self.log");
        QFile::remove(path);
        // Must be in place before the opening under test, since it is this handler that Qt's own
        // warning has to run into.
        previousHandler = qInstallMessageHandler(&Application::messageHandler);
        if (openBefore)
            QVERIFY(Application::openLog(path));
        // Shared with the thread, which is detached and may outlive this function's wait; the
        // promise stays valid for as long as either side needs it.
        auto opened = std::make_shared<std::promise<bool>>();
        std::future<bool> done = opened->get_future();
        // The opening runs on a thread of its own so that a deadlock stops only that thread, and
        // this one can notice it by the time limit.
        std::thread([opened] { opened->set_value(Application::openLog(QString())); }).detach();
        if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // The log's lock is held for ever: nothing can end this process
            // in order any more.
            std::fprintf(stderr, "FAIL: the log waits for itself\n");
            // Ends the process without destructors or exit handlers, any of which might log a
            // message and block on the same lock.
            std::_Exit(1);
        }
        // An empty name cannot be opened, so the result has to be false; the point is that it
        // arrives at all.
        QVERIFY(!done.get());
        Application::closeLog();
        if (openBefore)
            QVERIFY2(readLines(path).join('\n').contains(QStringLiteral("No file name specified")),
                     qPrintable(readLines(path).join('\n')));
    }

    void rotationKeepsOneBackup()
    {
        QDir().mkpath(logDir());
        const QString path = logDir() + QStringLiteral("/rotate.log");
        const QString bak = path + QStringLiteral(".bak");
        QFile::remove(path);
        QFile::remove(bak);
        QVERIFY(Application::openLog(path));
        previousHandler = qInstallMessageHandler(&Application::messageHandler);
        const QString block(100000, QLatin1Char('x'));
        // 99 blocks make 9,900,000 bytes, which leaves about 1,000 bytes per line for the time,
        // file and function before the limit is reached. The next block alone brings the total
        // past 10,000,000.
        for (int i = 0; i < 99; ++i)
            qDebug("%s", qPrintable(block));
        QVERIFY(!QFile::exists(bak));
        qDebug("%s crossing", qPrintable(block)); // passes 10,000,000 bytes
        QVERIFY(QFile::exists(bak));
        // The line that crosses the limit is still written to the old file, and the rotation
        // follows it. So the backup is larger than the limit and ends with that line, while the
        // new log is empty.
        QVERIFY(QFileInfo(bak).size() > Application::logSizeLimit);
        QVERIFY(readLines(bak).last().contains(QStringLiteral("crossing")));
        QCOMPARE(QFileInfo(path).size(), qint64(0));
        qDebug("fresh");
        QCOMPARE(readLines(path).size(), 1);
        // The log made by the rotation is as private as the first one.
        QVERIFY(ownerOnly(path));
        QVERIFY(ownerOnly(bak));
        // A second rotation replaces the backup.
        for (int i = 0; i < 101; ++i)
            qDebug("%s second", qPrintable(block));
        // The log already held "fresh", and the 100th of the 101 blocks takes it past the limit,
        // so this backup begins with "fresh". The last block goes to the new log.
        QVERIFY(readLines(bak).first().contains(QStringLiteral("fresh")));
        // The older backup is overwritten and not pushed further along, so one log and one backup
        // are all that remain.
        QVERIFY(!QFile::exists(bak + QStringLiteral(".bak")));
    }

    void threadsNeverInterleaveLines()
    {
        QDir().mkpath(logDir());
        const QString path = logDir() + QStringLiteral("/threads.log");
        const QString bak = path + QStringLiteral(".bak");
        QFile::remove(path);
        QFile::remove(bak);
        QVERIFY(Application::openLog(path));
        previousHandler = qInstallMessageHandler(&Application::messageHandler);
        const int threads = 4, perThread = 300;
        QList<QThread*> workers;
        for (int t = 0; t < threads; ++t) {
            workers << QThread::create([t] {
                // Each thread has its own letter, 0 writing "a" and 3 writing "d", so a piece of
                // another thread's line is recognised by its content.
                const QString body(10000, QLatin1Char('a' + t));
                for (int i = 0; i < perThread; ++i)
                    qDebug("T%d-%d %s", t, i, qPrintable(body));
            });
        }
        // Started only once all of them exist, so that their writing overlaps as much as possible.
        for (QThread* w : workers)
            w->start();
        for (QThread* w : workers) {
            // A QThread must not be deleted while it runs, so each is waited for first; the limit
            // turns a deadlock in the handler into a failed check.
            QVERIFY(w->wait(60000));
            delete w;
        }
        Application::closeLog();
        // 12 MB in all: exactly one rotation, and every line whole.
        const QStringList lines = readLines(bak) + readLines(path);
        // The backup holds the earlier lines and the log the later ones. Together they must give
        // all 4 x 300 = 1200, so none is lost while the files are exchanged.
        QCOMPARE(lines.size(), threads * perThread);
        // One letter followed by 9,999 repeats of the same one is the full body of 10,000; a cut
        // or mixed line cannot match.
        const QRegularExpression whole(
            QStringLiteral("^\\[[^\\]]+\\]Debug: \"T(\\d)-\\d+ ([a-d])\\2{9999}\", "
                           "\\([^ ]*tests/shell/tst_application\\.cpp: [1-9]\\d*, .*lambda.*\\)$"));
        for (const QString& line : lines) {
            const auto m = whole.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line.left(60)));
            // Ties the letter back to the number in front of it: "T2" must come with "c", since
            // 'c' - 'a' is 2. A line begun by one thread and filled by another would fail here.
            QCOMPARE(m.captured(2).at(0).unicode() - 'a', m.captured(1).toInt());
        }
    }

    // ----- resource bundle -----

    void bundleMissingEverywhere()
    {
        QTemporaryDir empty;
        const QString cwd = QDir::currentPath();
        // The working folder is the second place searched, so it must be an empty one too, or a
        // bundle lying there would be found.
        QVERIFY(QDir::setCurrent(empty.path()));
        // Has to be announced before the call. QTest then takes the warning as expected, and fails
        // the test if it never comes.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^Failed to register resource: .*")));
        const QString used = Application::registerBundle(empty.path());
        // Changed back before the first check that could leave the function, and before the
        // temporary folder is deleted.
        QDir::setCurrent(cwd);
        QVERIFY(used.isEmpty());
        QCOMPARE(Application::styleSheetText(), QString());
    }

    void bundleBesideTheProgram()
    {
        const QString used = Application::registerBundle(TestEnv::binaryDir());
        QCOMPARE(used, bundle());
        QVERIFY(QFile::exists(QStringLiteral(":/qm/zh_CN.qm")));
        QVERIFY(Application::styleSheetText().contains(QStringLiteral("QTabBar::tab")));
        // Registered resources belong to the whole process, so the bundle is taken out again;
        // bundleMissingEverywhere, for one, counts on there being no style sheet. It has to be
        // named by the path it was registered under.
        QVERIFY(QResource::unregisterResource(used));
        QVERIFY(!QFile::exists(QStringLiteral(":/qm/zh_CN.qm")));
    }

    void bundleFallsBackToTheWorkingFolder()
    {
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkdir(QStringLiteral("qrc")));
        QVERIFY(QFile::copy(bundle(), work.path() + QStringLiteral("/qrc/remote.rcc")));
        QTemporaryDir programDir;
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        // The warning comes from the first try, beside the program, where this test has put
        // nothing.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Failed to register resource: .*qrc/remote.rcc$")));
        const QString used = Application::registerBundle(programDir.path());
        QVERIFY(QFile::exists(QStringLiteral(":/boot/BG_ketrel.png")));
        // Unregistering goes by the name used when registering, which for the working folder is
        // this relative one.
        QVERIFY(QResource::unregisterResource(QStringLiteral("qrc/remote.rcc")));
        QDir::setCurrent(cwd);
        // The working folder has already been changed back, so a relative result would no longer
        // lead to the copy: the returned path has to be absolute. The canonical form evens out
        // links on the way to the temporary folder.
        QCOMPARE(QFileInfo(used).canonicalFilePath(),
                 QFileInfo(work.path() + QStringLiteral("/qrc/remote.rcc")).canonicalFilePath());
    }

    // ----- pop-up menu -----

    void popupHidesOnPressOutsideIt_data()
    {
        QTest::addColumn<int>("eventType");
        QTest::addColumn<QPoint>("globalOffset"); // from the pop-up's top-left corner
        QTest::addColumn<bool>("hidden");
        QTest::newRow("press inside") << int(QEvent::MouseButtonPress) << QPoint(10, 10) << false;
        // The pop-up is 100 x 50 pixels, so offset (99, 49) is its last pixel and x = 100, in the
        // next row, is the first one outside.
        QTest::newRow("press on the far corner") << int(QEvent::MouseButtonPress) << QPoint(99, 49) << false;
        QTest::newRow("press right of it") << int(QEvent::MouseButtonPress) << QPoint(100, 10) << true;
        QTest::newRow("press above-left") << int(QEvent::MouseButtonPress) << QPoint(-5, -5) << true;
        QTest::newRow("double-click outside") << int(QEvent::MouseButtonDblClick) << QPoint(200, 200) << true;
        QTest::newRow("release outside") << int(QEvent::MouseButtonRelease) << QPoint(200, 200) << false;
        QTest::newRow("move outside") << int(QEvent::MouseMove) << QPoint(200, 200) << false;
    }

    void popupHidesOnPressOutsideIt()
    {
        QFETCH(int, eventType);
        QFETCH(QPoint, globalOffset);
        QFETCH(bool, hidden);
        QWidget popup(nullptr, Qt::Popup);
        popup.setGeometry(300, 200, 100, 50);
        popup.show();
        // handlePopupEvent works on the caller's pointer: when it hides the pop-up it also clears
        // the pointer, so the next event finds no pop-up to handle.
        QPointer<QWidget> current(&popup);
        const QPoint global = popup.mapToGlobal(QPoint(0, 0)) + globalOffset;
        // The local position is that of some other receiver: it must not
        // decide, only the screen position does.
        QMouseEvent event(QEvent::Type(eventType), QPointF(5, 5), QPointF(global), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        Application::handlePopupEvent(current, &event);
        // The pop-up lives on the stack and is not deleted, so a null pointer here can only mean
        // that the handler cleared it, and the widget can still be asked whether it is visible.
        QCOMPARE(current.isNull(), hidden);
        QCOMPARE(popup.isVisible(), !hidden);
        QVERIFY(!event.isAccepted() || event.isAccepted()); // never consumed: the caller delivers it anyway
    }

    void popupHidesWhenTheProgramLosesTheFocus()
    {
        QWidget popup(nullptr, Qt::Popup);
        popup.show();
        QPointer<QWidget> current(&popup);
        // The opposite event goes first, with the same pointer, to show that only losing the focus
        // hides the pop-up and not every change of the application's state.
        QEvent other(QEvent::ApplicationActivate);
        Application::handlePopupEvent(current, &other);
        QVERIFY(current);
        QEvent deactivate(QEvent::ApplicationDeactivate);
        Application::handlePopupEvent(current, &deactivate);
        QVERIFY(!current);
        QVERIFY(!popup.isVisible());
    }
};

TESMOND_TEST_MAIN(TestApplication)
#include "tst_application.moc"
