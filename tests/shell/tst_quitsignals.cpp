#include "support/childprocess.h"
#include "support/deafinstrument.h"
#include "support/testenv.h"
#include "support/windowtest.h"
#include "support/writeseam.h"

#include "controls/abstractmessagebox.h"
#include "controls/busydialog.h"
#include "controls/custominformationbox.h"
#include "controls/filedialog.h"
#include "core/tesmond.h"
#include "link/networkpadevice.h"
#include "shell/application.h"
#include "shell/mainwindow.h"
#include "shell/programrun.h"
#include "shell/quitsignals.h"
#include "simulator/instrumentsimulator.h"
#include "store/store.h"
#include "store/storelog.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <thread>

// A child whose standard error is the given descriptor (a pipe whose
// reader has gone, for one).
class TerminalProcess : public HelperProcess
{
public:
    int standardError = -1;

protected:
    void setupChildProcess() override
    {
        HelperProcess::setupChildProcess();
        if (standardError >= 0)
            ::dup2(standardError, STDERR_FILENO);
    }
};

// The program's end under the signals by which the system or the user ends
// it from outside: whatever is open, and with a PC log whose disk is held.
class TestQuitSignals : public QObject
{
    Q_OBJECT

    MainWindow* m_window = nullptr;
    InstrumentSimulator* m_sim = nullptr;

    static int signalNamed(const QString& name)
    {
        return name == "SIGTERM" ? SIGTERM : name == "SIGHUP" ? SIGHUP : SIGINT;
    }

    // The rows of the child's log ("row" lines) in its file.
    static int rowsIn(const QString& folder)
    {
        QFile f(folder + QStringLiteral("/log.csv"));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return f.readAll().count("row ");
    }

private slots:
    void initTestCase()
    {
        // The program's pictures, the busy dialog's turning one too.
        QVERIFY(!Application::registerBundle(TestEnv::binaryDir()).isEmpty());
    }

    void init()
    {
        WindowTest::begin();
        m_sim = new InstrumentSimulator;
        QVERIFY(m_sim->listen());
    }

    void cleanup()
    {
        AbstractMessageBox::answerAll(1);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != m_window && w->isVisible())
                w->close();
        QVERIFY(WindowTest::closeWindow(m_window));
        delete m_sim;
        m_sim = nullptr;
        WindowTest::end();
    }

    // A quit signal while a pop-up, a box, the exit question, a file dialog
    // or a busy dialog is open, each in an event loop of its own: the
    // program's event loop ends with 0, connected or not, and no box is
    // said. The bound judges only the end, from the signal.
    void aQuitSignalEndsWhateverIsOpen_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("open");
        QTest::addColumn<bool>("connected");
        for (const char* signal : {"SIGTERM", "SIGHUP", "SIGINT"})
            for (const char* open :
                 {"setup pop-up", "message box", "exit question", "file dialog", "busy dialog"})
                for (bool connected : {false, true})
                    QTest::addRow("%s, %s, %s", signal, open, connected ? "connected" : "not connected")
                        << signal << open << connected;
    }

    void aQuitSignalEndsWhateverIsOpen()
    {
        QFETCH(QString, signal);
        QFETCH(QString, open);
        QFETCH(bool, connected);
        m_window = new MainWindow;
        QVERIFY(WindowTest::showAimedAt(m_window, m_sim->port()));
        if (connected) {
            QSignalSpy data(m_window->worker(), &Tesmond::dataUpdated);
            emit m_window->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
            QVERIFY(data.wait(8000));
        }
        // As the program's own start installs them.
        MainWindow* window = m_window;
        QuitSignals quitSignals([window] { window->endQuietly(); });
        // Boxes wait for a user, as on a desktop.
        AbstractMessageBox::setResponder([](AbstractMessageBox*) {});
        AbstractMessageBox::clearShownBoxes();
        QPointer<BusyDialog> busy;
        QTimer::singleShot(0, m_window, [&] {
            if (open == "setup pop-up")
                m_window->findChild<QAbstractButton*>(QStringLiteral("helpBtn"))->click();
            else if (open == "message box")
                CustomInformationBox::information(QStringLiteral("Title"), QStringLiteral("Text"));
            else if (open == "exit question")
                QMetaObject::invokeMethod(m_window, "onExitButtonClicked");
            else if (open == "file dialog")
                FileDialog::getWritableDirectory(QDir::tempPath());
            else {
                busy = new BusyDialog(nullptr);
                busy->setText(QStringLiteral("Busy"));
                busy->show();
            }
        });
        // The signal once the pop-up is up, in its own event loop where it
        // has one.
        QElapsedTimer sinceSignal;
        QTimer sender;
        connect(&sender, &QTimer::timeout, [&] {
            QWidget* up = open == "busy dialog" ? busy.data() : QApplication::activeModalWidget();
            if (!up || !up->isVisible() || up == m_window)
                return;
            sender.stop();
            sinceSignal.start();
            ::raise(signalNamed(signal));
        });
        sender.start(20);
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(30000);
        const int rc = QCoreApplication::exec();
        guard.stop();
        sender.stop();
        const qint64 took = sinceSignal.isValid() ? sinceSignal.elapsed() : -1;
        delete busy;
        QVERIFY2(took >= 0, "the pop-up never opened");
        QCOMPARE(rc, 0);
        QVERIFY2(took < 10000, qPrintable(QStringLiteral("the end took %1 ms").arg(took)));
        QVERIFY(!m_window->isVisible());
        // Only the box the row opened, no word of the end.
        const int opened = open == "message box" || open == "exit question" ? 1 : 0;
        QCOMPARE(AbstractMessageBox::shownBoxes().size(), opened);
    }

    // A quit signal while the window connects to an instrument that does
    // not answer (its connection neither made nor refused): the attempt is
    // given up, not waited out, and tried no more; the program's event loop
    // ends within a moment, without spinning, and no box is said.
    void aQuitSignalWhileConnectingEndsAtOnce_data()
    {
        QTest::addColumn<QString>("signal");
        // The user's Connect in the window, or the worker's own attempt.
        QTest::addColumn<bool>("byWindow");
        QTest::newRow("SIGTERM, Connect in the window") << "SIGTERM" << true;
        QTest::newRow("SIGINT, Connect in the window") << "SIGINT" << true;
        QTest::newRow("SIGTERM, the worker's attempt") << "SIGTERM" << false;
    }

    void aQuitSignalWhileConnectingEndsAtOnce()
    {
        QFETCH(QString, signal);
        QFETCH(bool, byWindow);
        const auto cpuMs = [] {
            timespec t = {};
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
            return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        };
        DeafInstrument deaf;
        QVERIFY(deaf.listen());
        m_window = new MainWindow;
        QVERIFY(WindowTest::showAimedAt(m_window, deaf.port()));
        MainWindow* window = m_window;
        QuitSignals quitSignals([window] { window->endQuietly(); });
        AbstractMessageBox::setResponder([](AbstractMessageBox*) {});
        AbstractMessageBox::clearShownBoxes();
        bool connecting = false;
        int result = -1;
        QTimer::singleShot(0, m_window, [&] {
            connecting = true;
            if (byWindow)
                emit m_window->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
            else
                result = m_window->worker()->connectTo(QStringLiteral("127.0.0.1"));
            connecting = false;
        });
        // The signal while the attempt waits for the instrument.
        QElapsedTimer sinceSignal;
        qint64 cpuAtSignal = 0;
        QTimer::singleShot(500, [&] {
            QVERIFY(connecting);
            cpuAtSignal = cpuMs();
            sinceSignal.start();
            ::raise(signalNamed(signal));
        });
        const int rc = QCoreApplication::exec();
        const qint64 took = sinceSignal.isValid() ? sinceSignal.elapsed() : -1;
        const qint64 cpu = cpuMs() - cpuAtSignal;
        QVERIFY2(took >= 0, "the signal was never sent");
        QCOMPARE(rc, 0);
        QVERIFY(!connecting);
        QVERIFY2(took < 3000, qPrintable(QStringLiteral("the end took %1 ms").arg(took)));
        QVERIFY2(cpu < 1000, qPrintable(QStringLiteral("the end used %1 ms of processor time").arg(cpu)));
        if (!byWindow)
            QCOMPARE(result, int(Tesmond::Abandoned));
        QVERIFY(!m_window->isVisible());
        QVERIFY(AbstractMessageBox::shownBoxes().isEmpty());
    }

    // The real program, idle and not connected: each quit signal, and two
    // close together (the second while the end is under way), end it with
    // 0, never by the signal's default action.
    void theProgramEndsWithZero_data()
    {
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("apartMs");
        // The program's log line after which the first signal is sent.
        QTest::addColumn<QString>("after");
        const QString caught = QStringLiteral("the quit signals are caught");
        QTest::newRow("SIGTERM") << QStringList{"SIGTERM"} << 0 << caught;
        QTest::newRow("SIGHUP") << QStringList{"SIGHUP"} << 0 << caught;
        QTest::newRow("SIGINT") << QStringList{"SIGINT"} << 0 << caught;
        QTest::newRow("two SIGTERMs 5 ms apart") << QStringList{"SIGTERM", "SIGTERM"} << 5 << caught;
        QTest::newRow("two SIGTERMs 20 ms apart") << QStringList{"SIGTERM", "SIGTERM"} << 20 << caught;
        QTest::newRow("SIGTERM then SIGHUP 50 ms apart") << QStringList{"SIGTERM", "SIGHUP"} << 50 << caught;
        QTest::newRow("Ctrl+C twice at once") << QStringList{"SIGINT", "SIGINT"} << 0 << caught;
        // The first window (the splash) can be seen from here on.
        const QString splash = QStringLiteral("Painting splash-screen page");
        QTest::newRow("SIGTERM as the splash shows") << QStringList{"SIGTERM"} << 0 << splash;
        QTest::newRow("SIGHUP as the splash shows") << QStringList{"SIGHUP"} << 0 << splash;
        QTest::newRow("two SIGTERMs as the splash shows") << QStringList{"SIGTERM", "SIGTERM"} << 20 << splash;
        QTest::newRow("SIGTERM as the window shows")
            << QStringList{"SIGTERM"} << 0 << QStringLiteral("Application started");
    }

    void theProgramEndsWithZero()
    {
        QFETCH(QStringList, sent);
        QFETCH(int, apartMs);
        QFETCH(QString, after);
        TestEnv::clearSettings();
        const QString log = TestEnv::settingsDir() + QStringLiteral("/PA/Tesmond.log");
        QFile::remove(log);
        const auto started = [&] {
            QFile f(log);
            // Signals before the program catches them end it by their default
            // action, as they end any program still starting; never once a
            // window of it can be seen.
            return f.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(f.readAll()).contains(after);
        };
        HelperProcess app;
        app.start(TestEnv::binaryDir() + QStringLiteral("/tesmond"), QStringList());
        QVERIFY(app.waitForStarted());
        // Looked at often: the signal comes as soon after the line as can be.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QThread::msleep(2);
                return started() || app.state() == QProcess::NotRunning;
            },
            20000));
        QVERIFY(app.state() == QProcess::Running);
        for (int i = 0; i < sent.size(); ++i) {
            if (i > 0 && apartMs > 0)
                QThread::msleep(apartMs);
            // A later signal may find the program gone already.
            const int sentOk = ::kill(app.processId(), signalNamed(sent.at(i)));
            QVERIFY(sentOk == 0 || (i > 0 && errno == ESRCH));
        }
        if (!app.waitForFinished(20000)) {
            app.kill();
            app.waitForFinished();
            QFAIL("the program did not end");
        }
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
    }

    // The end waits for a PC log whose disk is held (the window and the
    // single-instance lock gone), and signals come: the child is the
    // program's end with a log of its own. However close the signals come,
    // the end waits for the disk and, once it answers, every row the log
    // counted is in the file and the end gives 0. A disk that answers later
    // than the bound after a signal gets the rows not yet written said,
    // with the file's name and their count, on standard error and in the
    // program's log, and then that they are written; one that answers
    // within the bound gets no word.
    void theEndKeepsTheLogsRowsUnderASignal_data()
    {
        QTest::addColumn<QString>("acts");
        QTest::addColumn<bool>("late");
        // Standard error a pipe whose reader has gone, as after the
        // terminal of `tesmond 2>&1 | tee` was closed.
        QTest::addColumn<bool>("terminalGone");
        QTest::newRow("one signal, the disk answers at once") << "SIGTERM" << false << false;
        QTest::newRow("Ctrl+C twice, the disk answers at once") << "SIGINT, wait, SIGINT" << false << false;
        QTest::newRow("one signal, the disk answers after the bound") << "SIGTERM" << true << false;
        QTest::newRow("two signals 20 ms apart, the disk answers after the bound")
            << "SIGTERM SIGTERM" << true << false;
        QTest::newRow("a signal in the end's wait, the disk answers after the bound")
            << "SIGTERM, wait, SIGHUP" << true << false;
        QTest::newRow("its terminal gone, SIGHUP, the disk answers after the bound")
            << "SIGHUP" << true << true;
        QTest::newRow("its terminal gone, SIGTERM, the disk answers after the bound")
            << "SIGTERM" << true << true;
        QTest::newRow("its terminal gone, two signals, the disk answers after the bound")
            << "SIGHUP, wait, SIGTERM" << true << true;
    }

    void theEndKeepsTheLogsRowsUnderASignal()
    {
        QFETCH(QString, acts);
        QFETCH(bool, late);
        QFETCH(bool, terminalGone);
        QTemporaryDir place(TestEnv::root() + QStringLiteral("/end-XXXXXX"));
        const QString folder = place.path() + QStringLiteral("/share");
        const QString programLog = TestEnv::settingsDir() + QStringLiteral("/PA/Tesmond.log");
        QFile::remove(programLog);
        // The window's lock goes as the event loop ends.
        const QString windowLock = ProgramRun().windowLockPath();
        QVERIFY(QDir().mkpath(folder));
        TerminalProcess child;
        int terminal[2] = {-1, -1};
        if (terminalGone) {
            QCOMPARE(::pipe2(terminal, O_CLOEXEC), 0);
            ::close(terminal[0]);
            child.standardError = terminal[1];
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TESMOND_QUIT_CHILD"), folder);
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(TestEnv::binaryDir());
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        const bool started = child.waitForStarted();
        if (terminal[1] >= 0)
            ::close(terminal[1]);
        QVERIFY(started);
        QByteArray out;
        QByteArray err;
        const auto read = [&] {
            out += child.readAllStandardOutput();
            err += child.readAllStandardError();
        };
        QTRY_VERIFY_WITH_TIMEOUT((read(), out.contains("ready")), 20000);
        const int counted = QByteArray(out.mid(out.indexOf("counted ") + 8)).split('\n').first().toInt();
        QVERIFY(counted > 0);
        QVERIFY(rowsIn(folder) < counted);

        QElapsedTimer sinceFirst;
        const QStringList steps = acts.split(QRegularExpression(QStringLiteral("[ ,]+")));
        for (int i = 0; i < steps.size(); ++i) {
            if (steps.at(i) == "wait") {
                // The event loop has ended and the end waits for the log.
                QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(windowLock), 10000);
                continue;
            }
            if (i > 0 && steps.at(i - 1) != "wait")
                QThread::msleep(20);
            QCOMPARE(::kill(child.processId(), signalNamed(steps.at(i))), 0);
            if (!sinceFirst.isValid())
                sinceFirst.start();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(windowLock), 10000);
        const QString file = QDir::toNativeSeparators(folder + QStringLiteral("/log.csv"));
        const QString pending = QStringLiteral("the PC log %1: %2 rows logged are not written yet, its disk "
                                               "does not answer; waiting for it")
                                    .arg(file)
                                    .arg(counted - rowsIn(folder));
        const auto logged = [&] {
            QFile log(programLog);
            return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
        };
        if (late && terminalGone) {
            // Said where it can be: in the program's log.
            QTRY_VERIFY_WITH_TIMEOUT(logged().contains(pending), 20000);
            QVERIFY2(sinceFirst.elapsed() >= QuitSignals::heldDiskBound.count() - 100,
                     qPrintable(QStringLiteral("said %1 ms after the signal").arg(sinceFirst.elapsed())));
            QVERIFY(child.state() == QProcess::Running);
        } else if (late) {
            // Said once the bound has passed since the first signal, while
            // the disk still holds the rows.
            QTRY_VERIFY_WITH_TIMEOUT((read(), err.contains("not written yet")), 20000);
            QVERIFY2(sinceFirst.elapsed() >= QuitSignals::heldDiskBound.count() - 100,
                     qPrintable(QStringLiteral("said %1 ms after the signal").arg(sinceFirst.elapsed())));
            QVERIFY2(QString::fromLocal8Bit(err).contains(QStringLiteral("tesmond: ") + pending),
                     qPrintable(QString::fromLocal8Bit(err)));
            QVERIFY(child.state() == QProcess::Running);
        }
        // The disk answers.
        QFile release(place.path() + QStringLiteral("/release"));
        QVERIFY(release.open(QIODevice::WriteOnly));
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished();
            QFAIL("the end did not end");
        }
        read();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(rowsIn(folder), counted);
        const QString said = QString::fromLocal8Bit(err);
        if (!late) {
            QVERIFY2(!said.contains("tesmond:"), qPrintable(said));
            return;
        }
        const QString written = QStringLiteral("the PC log %1: its disk answered, the %2 rows are written")
                                    .arg(file)
                                    .arg(counted);
        if (!terminalGone)
            QVERIFY2(said.contains(QStringLiteral("tesmond: ") + written), qPrintable(said));
        QVERIFY2(logged().contains(pending) && logged().contains(written), qPrintable(logged()));
    }
};

namespace {

// The child of theEndKeepsTheLogsRowsUnderASignal: the program as main()
// runs it (ProgramRun::main), with a PC log in `folder` whose writes are
// held once its file is there with its head and rows handed to it. The
// writes go on once the file "release" beside the folder exists.
int endWithAHeldLog(int argc, char** argv)
{
    const QString folder = qEnvironmentVariable("TESMOND_QUIT_CHILD");
    int failed = 0;
    const int result = ProgramRun::main(argc, argv, [&] {
        auto log = std::make_shared<LogWriter>(LogWriter::Plan{folder, QStringLiteral("log"), 0, "head\n"});
        bool opened = false;
        LogWriter::Owner owner;
        owner.opened = [&](const QString&) { opened = true; };
        owner.failed = [](const QString& why) { std::fprintf(stderr, "failed: %s\n", qPrintable(why)); };
        owner.written = [](int) {};
        owner.stopped = [] {};
        log->run(std::move(owner));
        QElapsedTimer clock;
        clock.start();
        while (!opened && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (!opened) {
            failed = 3;
            QCoreApplication::exit(0);
            return;
        }
        WriteSeam::holdBelow(folder);
        int counted = 0;
        for (int i = 0; i < 20; ++i)
            counted += log->push(QByteArray("row ") + QByteArray::number(i) + ",1.0\n") ? 1 : 0;
        log.reset();
        std::thread([release = QDir(folder).filePath(QStringLiteral("../release"))] {
            while (!QFileInfo::exists(release))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            WriteSeam::release();
        }).detach();
        std::printf("counted %d\nready\n", counted);
        std::fflush(stdout);
    });
    return failed ? failed : result;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("TESMOND_QUIT_CHILD"))
        return endWithAHeldLog(argc, argv);
    TestEnv::prepare(argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PA"));
    QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
    TestQuitSignals tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_quitsignals.moc"
