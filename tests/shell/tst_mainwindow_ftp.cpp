#include "support/blockedclock.h"
#include "support/ftpserver.h"
#include "support/sanitizer.h"
#include "support/scriptedftp.h"
#include "support/syncseam.h"
#include "support/testenv.h"
#include "support/viewrows.h"
#include "support/windowtest.h"
#include "support/writeseam.h"

#include "controls/busydialog.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "core/threadhandover.h"
#include "files/fileexplorer.h"
#include "files/filemodeladapter.h"
#include "files/ftp.h"
#include "files/ftpclient.h"
#include "files/ftpdownloadhelper.h"
#include "files/ftpfilemodel.h"
#include "files/ftpfilemodeladapter.h"
#include "link/networkpadevice.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"
#include "shell/programrun.h"
#include "shell/quitsignals.h"
#include "simulator/instrumentsimulator.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QGuiApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QProcess>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <mutex>
#include <thread>

// The main window logs the file manager into the instrument's FTP server on
// every network link, with the account of the program settings, and never
// on a VISA link; the session closes when the link goes down. The simulator
// plays the instrument and a real FTP server its file store.
class TestMainWindowFtp : public QObject
{
    Q_OBJECT

    InstrumentSimulator* m_sim = nullptr;
    MainWindow* m_window = nullptr;
    QTemporaryDir m_dir;

    bool connectTo(const QString& url)
    {
        QSignalSpy data(m_window->worker(), &Tesmond::dataUpdated);
        emit m_window->connectionDialog()->connectTo(url);
        return data.wait(8000);
    }

    bool makeWindow()
    {
        m_window = new MainWindow;
        m_window->worker()->networkDevice()->setPort(m_sim->port());
        m_window->resize(1280, 800);
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window);
    }

    // Copies the instrument's /FileSave/f.csv (or another entry there) and
    // goes to the test's own folder on the computer, ready to paste it
    // there.
    void copyTheCsvIntoTheFolder(FileExplorer* ex, const QString& name = QStringLiteral("f.csv"),
                                 const QString& folder = QString())
    {
        const QString into = folder.isEmpty() ? m_dir.path() : folder;
        QTRY_COMPARE(ex->instrumentAdapter()->currentPath(), QStringLiteral("/"));
        ex->instrumentAdapter()->setCurrentPath(QStringLiteral("/FileSave"));
        QTRY_VERIFY(ViewRows::named(ex->view(), name).isValid());
        ex->view()->selectionModel()->select(ViewRows::named(ex->view(), name),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QVERIFY(ex->doCopy());
        QMetaObject::invokeMethod(ex, "on_jumpFavoritePathButton_clicked");
        auto* path = ex->findChild<QLineEdit*>(QStringLiteral("inputPathLineEdit"));
        path->setText(into);
        QMetaObject::invokeMethod(ex, "on_inputPathLineEdit_editingFinished");
        QCOMPARE(ex->adapter()->currentPath(), into);
    }

    // Starts `server` as the instrument's FTP server, links a window and
    // copies the instrument's /FileSave/f.csv, ready to paste it into the
    // test's folder; null when a step fails.
    FileExplorer* windowWithTheCsvCopied(ScriptedFtpServer& server)
    {
        if (!server.start())
            return nullptr;
        Settings::setValue("ftp/port", server.port());
        if (!makeWindow() || !connectTo("127.0.0.1"))
            return nullptr;
        FileExplorer* ex = m_window->fileManager();
        copyTheCsvIntoTheFolder(ex);
        return QTest::currentTestFailed() ? nullptr : ex;
    }

    // Every entry of the test's folder, hidden ones too.
    QStringList folderEntries() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The byte at offset `i` of the CSV that serveTheCsv() lays out.
    static char byteAt(qint64 i) { return char('a' + i % 23); }

    // Lays out `size` bytes as /FileSave/f.csv below `top`, the folder a
    // server serves; false when the disk refuses.
    static bool serveTheCsv(const QString& top, qint64 size)
    {
        if (!QDir().mkpath(top + QStringLiteral("/FileSave")))
            return false;
        QFile f(top + QStringLiteral("/FileSave/f.csv"));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 at = 0; at < size; at += block.size()) {
            const int n = int(qMin<qint64>(block.size(), size - at));
            for (int i = 0; i < n; ++i)
                block[i] = byteAt(at + i);
            if (f.write(block.constData(), n) != n)
                return false;
        }
        return true;
    }

    // Everything below the test's folder, hidden files too, with the bytes
    // of the files.
    QStringList everything(const QString& folder = QString()) const
    {
        const QString top = folder.isEmpty() ? m_dir.path() : folder;
        QStringList all;
        QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            all << QDir(top).relativeFilePath(it.filePath()) +
                       (it.fileInfo().isDir() ? QStringLiteral("/")
                                              : QStringLiteral(" %1").arg(it.fileInfo().size()));
        }
        all.sort();
        return all;
    }

private slots:
    void init()
    {
        // Each test starts with an empty folder.
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
        WindowTest::begin();
        m_sim = new InstrumentSimulator;
        QVERIFY(m_sim->listen());
    }

    void cleanup()
    {
        QVERIFY(WindowTest::closeWindow(m_window));
        delete m_sim;
        m_sim = nullptr;
        WindowTest::end();
    }

    void networkLinkLogsInOnce_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("default account") << QString() << QString();
        QTest::newRow("account from the settings") << "operator"
                                                   << "other secret";
    }

    void networkLinkLogsInOnce()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        FtpServer server(m_dir.path(), user.isEmpty() ? "ftp-user" : user,
                         password.isEmpty() ? "kev-rumbol" : password);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        Settings::setValue("ftp/port", server.port());
        if (!user.isEmpty()) {
            Settings::setValue("ftp/user", user);
            Settings::setValue("ftp/password", password);
        }
        QVERIFY(makeWindow());
        QVERIFY(!m_window->fileManager()->ftpSession());
        QVERIFY(connectTo("127.0.0.1"));
        const QString loggedIn = QStringLiteral("USER '%1' logged in.").arg(server.user());
        QVERIFY2(server.waitForLog(loggedIn), qPrintable(server.log()));
        Ftp* session = m_window->fileManager()->ftpSession();
        QVERIFY(session);
        QCOMPARE(session->keepAliveTimer.interval(), 120000);
        QTRY_VERIFY(session->keepAliveTimer.isActive());
        // Every further settings packet leaves the one session alone.
        QTest::qWait(1000);
        QCOMPARE(server.logCount("logged in"), 1);
        QCOMPARE(server.logCount("FTP session opened"), 1);
        QCOMPARE(m_window->fileManager()->ftpSession(), session);

        // Link lost: the session closes.
        QSignalSpy down(m_window->worker(), &Tesmond::disconnected);
        m_sim->closeConnection();
        QVERIFY(down.wait(8000));
        QVERIFY(!m_window->fileManager()->ftpSession());
        QVERIFY2(server.waitForLog("FTP session closed"), qPrintable(server.log()));

        // The next network link logs in anew, once.
        QVERIFY(connectTo("127.0.0.1"));
        QVERIFY(server.waitForLog(loggedIn, 2));
        QTest::qWait(500);
        QCOMPARE(server.logCount("logged in"), 2);
    }

    void visaLinkDoesNotLogIn()
    {
        FtpServer server(m_dir.path());
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        Settings::setValue("ftp/port", server.port());
        QVERIFY(makeWindow());
        QVERIFY(connectTo(QStringLiteral("TCPIP0::127.0.0.1::%1::SOCKET").arg(m_sim->port())));
        QTest::qWait(1000);
        QVERIFY(!m_window->fileManager()->ftpSession());
        QCOMPARE(server.logCount("FTP session opened"), 0);

        // The file manager page stays closed on such a link, with a word why.
        auto* stack = m_window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        QVERIFY(stack);
        AbstractMessageBox::clearShownBoxes();
        m_window->findChild<QPushButton*>(QStringLiteral("fileBtn"))->click();
        QCOMPARE(stack->currentIndex(), 0);
        QCOMPARE(AbstractMessageBox::shownBoxes().size(), 1);
        QCOMPARE(AbstractMessageBox::shownBoxes().first().text,
                 QStringLiteral("File Manager is not available in USB/GPIB mode!"));
    }

    void fileButtonOpensThePageOnANetworkLink()
    {
        FtpServer server(m_dir.path());
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        Settings::setValue("ftp/port", server.port());
        QVERIFY(makeWindow());
        QVERIFY(connectTo("127.0.0.1"));
        auto* stack = m_window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        auto* fileBtn = m_window->findChild<QPushButton*>(QStringLiteral("fileBtn"));
        QTRY_VERIFY(fileBtn->isEnabled());
        AbstractMessageBox::clearShownBoxes();
        fileBtn->click();
        QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(m_window->fileManager()));
        QVERIFY(m_window->fileManager()->isVisible());
        QVERIFY(AbstractMessageBox::shownBoxes().isEmpty());
        // A view button brings the views back.
        m_window->findChild<QPushButton*>(QStringLiteral("numericBtn"))->click();
        QCOMPARE(stack->currentIndex(), 0);
    }

    // Whatever the instrument's FTP server does right after the login (a
    // reply that floods without end, one that trickles, a listing that
    // never ends, a server that stops answering), the window goes on
    // receiving a frame every 300 ms.
    void pollingGoesOnWhateverTheFtpServerDoes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("reply line flooded without end") << "endless-line";
        QTest::newRow("multi-line reply flooded without end") << "endless-multiline";
        QTest::newRow("multi-line reply trickled") << "trickled-multiline";
        QTest::newRow("listing without end") << "endless-listing";
        QTest::newRow("server stops answering") << "stall";
    }

    void pollingGoesOnWhateverTheFtpServerDoes()
    {
        QFETCH(QString, mode);
        FtpServer server(m_dir.path());
        server.setHostile(mode == "stall" ? QStringLiteral("no-help") : mode);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        Settings::setValue("ftp/port", server.port());
        QVERIFY(makeWindow());
        QVERIFY(connectTo("127.0.0.1"));
        // The misbehaviour begins.
        if (mode == "stall") {
            QVERIFY2(server.waitForLog("CMD PWD", 1, 10000), qPrintable(server.log()));
            server.freeze();
        } else {
            QVERIFY2(server.waitForLog(mode.contains("listing") ? "CMD LIST" : "CMD PWD", 1, 10000),
                     qPrintable(server.log()));
        }
        UnloadedClock clock;
        QList<qint64> arrivals;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(m_window->worker(), &Tesmond::dataUpdated, &recording, [&] { arrivals << clock.elapsed(); });
        clock.start();
        constexpr int counted = 15;
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() > counted, 60000);
        disconnect(m_window->worker(), &Tesmond::dataUpdated, &recording, nullptr);
        server.thaw();
        const QString gap = WindowTest::pollingGap(arrivals);
        QVERIFY2(gap.isEmpty(), qPrintable(gap));
    }

    // A download cancelled while its own connection logs in, then one that
    // completes: the busy panel goes each time, and the window goes on
    // receiving a frame every 300 ms all the while.
    void pollingGoesOnThroughACancelledDownload()
    {
        ScriptedFtpServer server;
        server.serveOneCsv();
        // The session's connection comes first, then the download's.
        server.holdAt(QStringLiteral("PASS"), 2);
        QVERIFY(server.start());
        Settings::setValue("ftp/port", server.port());
        QVERIFY(makeWindow());
        QVERIFY(connectTo("127.0.0.1"));
        FileExplorer* ex = m_window->fileManager();
        QTRY_COMPARE(ex->instrumentAdapter()->currentPath(), QStringLiteral("/"));

        UnloadedClock clock;
        QList<qint64> arrivals;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(m_window->worker(), &Tesmond::dataUpdated, &recording, [&] { arrivals << clock.elapsed(); });
        clock.start();

        copyTheCsvIntoTheFolder(ex);
        if (QTest::currentTestFailed())
            return;

        ex->doPaste();
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        QVERIFY(server.waitForHold());
        auto* cancel = ex->busy()->findChild<QPushButton*>(QStringLiteral("cancelButton"));
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(!ex->busy()->isVisible());
        QVERIFY(!QFile::exists(m_dir.path() + QStringLiteral("/f.csv")));

        server.release();
        ex->view()->clearSelection();
        ex->doPaste();
        QVERIFY(ex->busy()->isVisible());
        QTRY_VERIFY(!ex->busy()->isVisible());
        QVERIFY(QFile::exists(m_dir.path() + QStringLiteral("/f.csv")));
        // A few frames more, so that the whole stretch is measured.
        const int seen = arrivals.size();
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() >= seen + 3, 20000);
        disconnect(m_window->worker(), &Tesmond::dataUpdated, &recording, nullptr);
        const QString gap = WindowTest::pollingGap(arrivals);
        QVERIFY2(gap.isEmpty(), qPrintable(gap));
    }

    // Closing the window during a folder download (thirty folders, the
    // first file far larger than what may wait for the disk), as the
    // program does it: the event loop ends as the window closes. The
    // download ends with it, whatever the disk does, and the end of the
    // program does not wait for the disk while its lock is held (the
    // application object's end waits for the global thread pool). Once the
    // disk is done, with no event loop left, nothing of the download
    // remains: neither the partial file nor any folder (the first file's
    // folders are made only at its end, also when the disk held the write
    // past the end's two seconds).
    // However the program is ended during a download (the window closed,
    // Exit, a signal from outside), the download ends without a word and
    // leaves nothing once the disk answers.
    void closingTheWindowDuringAFolderDownload_data()
    {
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("how");
        QTest::newRow("a disk slower than the network") << false << "close";
        QTest::newRow("a disk holding a write") << true << "close";
        QTest::newRow("Exit, a disk holding a write") << true << "exit";
        QTest::newRow("SIGTERM, a disk slower than the network") << false << "SIGTERM";
        QTest::newRow("SIGHUP, a disk holding a write") << true << "SIGHUP";
        // Ctrl+C twice at once (both reach the signal pipe together and
        // are handled as one): the end leaves nothing either.
        QTest::newRow("two SIGTERMs at once, a disk slower than the network") << false << "SIGTERM twice";
        // A logout's signal while the user is asked whether to exit: the
        // question goes, and the program ends as on any other signal.
        QTest::newRow("SIGTERM while Exit asks, a disk holding a write") << true << "exit, SIGTERM";
    }

    void closingTheWindowDuringAFolderDownload()
    {
        QFETCH(bool, held);
        QFETCH(QString, how);
        WriteSeam::Clear clearer;
        // As the program's own start takes its locks and catches the quit
        // signals.
        ProgramRun run;
        QVERIFY(run.begin());
        QuitSignals quitSignals([this] { m_window->endQuietly(); });
        if (how == "exit, SIGTERM")
            AbstractMessageBox::setResponder([](AbstractMessageBox*) { ::raise(SIGTERM); });
        else
            AbstractMessageBox::answerAll(1);
        QTemporaryDir served;
        const QString tree = served.path() + QStringLiteral("/FileSave/tree");
        for (int i = 1; i <= 30; ++i) {
            const QString folder = tree + QStringLiteral("/d%1").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(QDir().mkpath(folder));
            QFile f(folder + QStringLiteral("/big.bin"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(QByteArray(i == 1 ? 12 * 1024 * 1024 : 1000, 'b')) > 0);
        }
        FtpServer server(served.path());
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        Settings::setValue("ftp/port", server.port());
        QVERIFY(makeWindow() && connectTo("127.0.0.1"));
        FileExplorer* ex = m_window->fileManager();
        copyTheCsvIntoTheFolder(ex, QStringLiteral("tree"));
        QVERIFY(!QTest::currentTestFailed());

        if (held)
            WriteSeam::holdBelow(m_dir.path());
        else
            WriteSeam::slowBelow(m_dir.path(), std::chrono::milliseconds(1));
        ex->doPaste();
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        // The first file is on its way to the disk, its temporary in the
        // target (its folders are made at its end).
        const QString first = m_dir.path();
        if (held) {
            QTRY_COMPARE_WITH_TIMEOUT(WriteSeam::holding(), 1, 10000);
        } else {
            const auto partial = [&] {
                const QFileInfoList files =
                    QDir(first).entryInfoList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
                return !files.isEmpty() && files.first().size() > 0;
            };
            QTRY_VERIFY_WITH_TIMEOUT(partial(), 10000);
        }

        AbstractMessageBox::clearShownBoxes();
        QTimer::singleShot(0, m_window, [this, how] {
            if (how.startsWith("exit"))
                QMetaObject::invokeMethod(m_window, "onExitButtonClicked");
            else if (how == "close")
                m_window->close();
            else if (how == "SIGTERM twice")
                ::raise(SIGTERM), ::raise(SIGTERM);
            else
                ::raise(how == "SIGTERM" ? SIGTERM : SIGHUP);
        });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(20000);
        const int rc = QCoreApplication::exec();
        guard.stop();
        // The last window's close may have posted a quit of its own: for
        // the program's end it is one more, for the next test it is not.
        QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
        QCOMPARE(rc, 0);
        // (Exit keeps the window until the program's end.)
        QVERIFY(how == "exit" || !m_window->isVisible());
        // Nothing is said of the download (Exit asks its one question).
        for (const AbstractMessageBox::Shown& box : AbstractMessageBox::shownBoxes())
            QVERIFY2(box.question, qPrintable(box.text));
        // What the application object's end waits for is free of the disk.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(3000));
        // As `main` goes on after its event loop (ProgramRun::main): the
        // window goes with the application object (its link ended with
        // the program's end), then the end runs. No event loop from here on.
        run.leaveEventLoop();
        QVERIFY(!m_window->worker()->isLinked());
        delete m_window;
        m_window = nullptr;
        // (No folder of the first file's path is made while it transfers.)
        QStringList folders;
        // Past the wait for the clean-ups the end lets the process lock go.
        const QString processLock = run.processLockPath();
        QVERIFY(QFile::exists(processLock));
        bool heldThen = false;
        QStringList leftThen;
        std::thread disk;
        if (held) {
            // The disk still holds the file's write past its bound: the
            // end gives up on it, and the partial file stays until it lets
            // go. Then the worker drops the file (no folder was made).
            disk = std::thread([&] {
                while (QFile::exists(processLock))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                heldThen = WriteSeam::holding() == 1;
                leftThen = everything();
                WriteSeam::release();
            });
        }
        // The end says through the program's log handler; the test's own
        // is put back after it.
        const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(testHandler);
        QTemporaryDir logPlace;
        run.end(logPlace.filePath(QStringLiteral("Tesmond.log")));
        qInstallMessageHandler(testHandler);
        if (disk.joinable())
            disk.join();
        if (held) {
            QVERIFY(heldThen);
            QVERIFY(!leftThen.isEmpty());
        }
        QStringList left = everything();
        left.sort();
        folders.sort();
        QCOMPARE(left, folders);
    }

    // A tree with empty folders (eNN/s/e) and one big file (z/y/x/big.bin)
    // downloads onto a disk that turns slow (every call late) just before
    // the user's Cancel. While "Cancelling..." shows, the program is the
    // user's: no window is held by the panel, a view button of the main
    // window works, and the window's close as a window manager makes it is
    // taken. The thread never stands still meanwhile, and the end's wait
    // for the clean-up is over within seconds, leaving the copied empty folders (they
    // were delivered) and nothing of the big file's path.
    void closingTheWindowWhileADownloadCancels_data()
    {
        QTest::addColumn<int>("callMs");
        QTest::addColumn<int>("empties");
        QTest::newRow("0.1 s a call, 30 empty folders") << 100 << 30;
        QTest::newRow("0.3 s a call, 30 empty folders") << 300 << 30;
    }

    void closingTheWindowWhileADownloadCancels()
    {
        QFETCH(int, callMs);
        QFETCH(int, empties);
        if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
            QSKIP("no /dev/fuse");
        // As the program's own start takes its locks and catches the quit
        // signals.
        ProgramRun run;
        QVERIFY(run.begin());
        QuitSignals quitSignals([this] { m_window->endQuietly(); });
        AbstractMessageBox::answerAll(1);
        QTemporaryDir place;
        const QString root = place.path() + QStringLiteral("/root");
        const QString mount = place.path() + QStringLiteral("/mnt");
        const QString turn = place.path() + QStringLiteral("/slow");
        QVERIFY(QDir().mkpath(root) && QDir().mkpath(mount));
        QProcess fuse;
        fuse.setProcessChannelMode(QProcess::ForwardedChannels);
        fuse.start(QStringLiteral("/usr/bin/python3"),
                   {qEnvironmentVariable("TESMOND_SOURCE_DIR") + QStringLiteral("/tests/support/fusepassthrough.py"),
                    QStringLiteral("--call-delay-ms"), QString::number(callMs), QStringLiteral("--slow-when"), turn,
                    root, mount});
        const auto mounted = [&mount] {
            QFile table(QStringLiteral("/proc/self/mountinfo"));
            return table.open(QIODevice::ReadOnly) &&
                   table.readAll().contains(" " + QFile::encodeName(mount) + " ");
        };
        QTRY_VERIFY_WITH_TIMEOUT(mounted() || fuse.state() == QProcess::NotRunning, 30000);
        if (!mounted())
            QSKIP("the FUSE pass-through did not come up");
        // Unmounted however the test ends.
        const auto unmount = qScopeGuard([&] {
            if (mounted() && QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), mount}) != 0)
                QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-uz"), mount});
            fuse.waitForFinished(20000);
        });

        QTemporaryDir served;
        const QString tree = served.path() + QStringLiteral("/FileSave/tree");
        QStringList delivered{QStringLiteral("tree/")};
        for (int i = 0; i < empties; ++i) {
            const QString e = QStringLiteral("tree/e%1/").arg(i, 2, 10, QLatin1Char('0'));
            QVERIFY(QDir().mkpath(served.path() + QStringLiteral("/FileSave/") + e + QStringLiteral("s/e")));
            delivered << e << e + QStringLiteral("s/") << e + QStringLiteral("s/e/");
        }
        delivered.sort();
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/z/y/x")));
        QFile big(tree + QStringLiteral("/z/y/x/big.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(30 * 1024 * 1024));
        big.close();
        FtpServer server(served.path());
        QVERIFY2(server.start(64 * 1024), qPrintable(server.errorText()));
        Settings::setValue("ftp/port", server.port());
        QVERIFY(makeWindow() && connectTo("127.0.0.1"));
        auto* stack = m_window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
        auto* fileBtn = m_window->findChild<QPushButton*>(QStringLiteral("fileBtn"));
        auto* numericBtn = m_window->findChild<QPushButton*>(QStringLiteral("numericBtn"));
        QTRY_VERIFY(fileBtn->isEnabled());
        fileBtn->click();
        FileExplorer* ex = m_window->fileManager();
        QCOMPARE(stack->currentWidget(), static_cast<QWidget*>(ex));
        copyTheCsvIntoTheFolder(ex, QStringLiteral("tree"), mount);
        QVERIFY(!QTest::currentTestFailed());

        ex->doPaste();
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        // The big file on its way: every empty folder was made before it.
        const auto onItsWay = [&] {
            const QStringList all = everything(root);
            return std::any_of(all.begin(), all.end(), [](const QString& e) { return e.contains(".part"); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(onItsWay(), 120000);

        // The thread's still stretches from the Cancel to the end of the
        // event loop.
        BlockedClock::Moment lastMoment = BlockedClock::now();
        qint64 longestBlocked = 0;
        QTimer ticker;
        ticker.setInterval(10);
        QObject ticking;
        connect(&ticker, &QTimer::timeout, &ticking, [&] {
            const BlockedClock::Moment moment = BlockedClock::now();
            longestBlocked = qMax(longestBlocked, BlockedClock::blockedMs(lastMoment, moment));
            lastMoment = moment;
        });
        QFile slow(turn);
        QVERIFY(slow.open(QIODevice::WriteOnly));
        slow.close();
        AbstractMessageBox::clearShownBoxes();
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        ticker.start();
        ex->busy()->cancelButton()->click();
        QTRY_VERIFY(ex->busy()->isVisible() && ex->busy()->findChildren<QLabel*>().size() > 0);
        const auto says = [&](const QString& words) {
            const QList<QLabel*> labels = ex->busy()->findChildren<QLabel*>();
            return std::any_of(labels.begin(), labels.end(),
                               [&](const QLabel* l) { return l->text().contains(words); });
        };
        QVERIFY(says(QStringLiteral("Cancelling...")));
        // Nothing holds the main window: a window manager's close would be
        // taken, and a view button pressed on the window itself (as the
        // window system hands the press over) brings the views back.
        QVERIFY(!QGuiApplication::modalWindow());
        const QPoint at = numericBtn->mapTo(m_window, numericBtn->rect().center());
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QTRY_COMPARE(stack->currentIndex(), 0);
        QVERIFY(ex->busy()->isVisible() && says(QStringLiteral("Cancelling...")));

        QTimer::singleShot(0, m_window, [this] { m_window->windowHandle()->close(); });
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(20000);
        const int rc = QCoreApplication::exec();
        guard.stop();
        ticker.stop();
        // The last window's close may have posted a quit of its own: for
        // the program's end it is one more, for the next test it is not.
        QCoreApplication::removePostedEvents(qApp, QEvent::Quit);
        QCOMPARE(rc, 0);
        QVERIFY(!m_window->isVisible());
        const qint64 closed = sinceCancel.elapsed();
        for (const AbstractMessageBox::Shown& box : AbstractMessageBox::shownBoxes())
            QVERIFY2(box.question, qPrintable(box.text));
        // As `main` goes on after its event loop (ProgramRun::main): the
        // window goes with the application object, then the end runs and
        // waits for the clean-up.
        QElapsedTimer ending;
        ending.start();
        run.leaveEventLoop();
        delete m_window;
        m_window = nullptr;
        // The end says through the program's log handler; the test's own
        // is put back after it.
        const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(testHandler);
        QTemporaryDir logPlace;
        const QString endLog = logPlace.filePath(QStringLiteral("Tesmond.log"));
        run.end(endLog);
        qInstallMessageHandler(testHandler);
        const qint64 ended = ending.elapsed();
        // Nothing was given up on.
        QFile said(endLog);
        const QByteArray saidText = said.open(QIODevice::ReadOnly) ? said.readAll() : QByteArray();
        QVERIFY2(!saidText.contains("folders left"), saidText.constData());
        qInfo("the window closed %lld ms after the Cancel, the end took %lld ms; the thread was still "
              "%lld ms at most",
              closed, ended, longestBlocked);
        QCOMPARE(everything(root), delivered);
        QVERIFY2(longestBlocked < 500, qPrintable(QString::number(longestBlocked)));
        QVERIFY2(closed + ended < 15000, qPrintable(QStringLiteral("%1 + %2 ms").arg(closed).arg(ended)));
    }

    // A downloaded file is synced to a slow disk (the sync waits until the
    // test lets it go): the window goes on receiving a frame every 300 ms
    // all the while, with the busy panel up. Cancel, or a link that goes
    // down, ends the download while the disk still holds the sync (the user
    // is not kept waiting for it), and the file is dropped once the disk is
    // done. Either way the download ends once, and no file is left.
    void pollingGoesOnWhileADownloadSyncs_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<bool>>("ends");
        QTest::newRow("the sync ends") << "nothing" << QStringList{"f.csv"} << QList<bool>{true};
        QTest::newRow("Cancel pressed") << "cancel" << QStringList() << QList<bool>{false};
        // The download ends with the session, as failed, and the user is
        // told why.
        QTest::newRow("the link goes down") << "link down" << QStringList() << QList<bool>{false};
    }

    void pollingGoesOnWhileADownloadSyncs()
    {
        QFETCH(QString, event);
        QFETCH(QStringList, files);
        QFETCH(QList<bool>, ends);
        SyncSeam::Release releaser;
        ScriptedFtpServer server;
        server.serveOneCsv();
        FileExplorer* ex = windowWithTheCsvCopied(server);
        QVERIFY(ex);
        QList<bool> heard;
        UnloadedClock clock;
        QList<qint64> arrivals;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(ex->instrumentAdapter(), &FileModelAdapter::getFinished, &recording,
                [&](bool ok) { heard << ok; });

        SyncSeam::holdBelow(m_dir.path());
        ex->doPaste();
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(SyncSeam::waiting(), 1, 10000);
        connect(m_window->worker(), &Tesmond::dataUpdated, &recording, [&] { arrivals << clock.elapsed(); });
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() >= 8, 15000);
        disconnect(m_window->worker(), &Tesmond::dataUpdated, &recording, nullptr);
        // All that while the sync was held, the panel up, the file nameless.
        QCOMPARE(SyncSeam::waiting(), 1);
        QVERIFY(ex->busy()->isVisible());
        QVERIFY(!QFile::exists(m_dir.path() + QStringLiteral("/f.csv")));
        const QString gap = WindowTest::pollingGap(arrivals);
        QVERIFY2(gap.isEmpty(), qPrintable(gap));

        if (event == "cancel") {
            auto* cancel = ex->busy()->findChild<QPushButton*>(QStringLiteral("cancelButton"));
            QVERIFY(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
            // The sync cannot be broken off, but the user does not wait for
            // it: the download ends while the disk still holds it.
            QTRY_VERIFY_WITH_TIMEOUT(!ex->busy()->isVisible(), 5000);
            QCOMPARE(SyncSeam::waiting(), 1);
        }
        const QString lost = FtpFileModel::tr("The connection to the instrument was lost.");
        const auto lostSaid = [&] {
            int n = 0;
            for (const AbstractMessageBox::Shown& box : AbstractMessageBox::shownBoxes())
                n += box.text.contains(lost) ? 1 : 0;
            return n;
        };
        if (event == "link down") {
            QSignalSpy down(m_window->worker(), &Tesmond::disconnected);
            AbstractMessageBox::clearShownBoxes();
            m_sim->closeConnection();
            QVERIFY(down.wait(8000));
            // The file is still in the disk's hands, but the download ends
            // with the link, and the user is told once (the window's
            // dialogs, the busy panel too, close with the link).
            QTRY_COMPARE_WITH_TIMEOUT(lostSaid(), 1, 5000);
            QCOMPARE(SyncSeam::waiting(), 1);
        }
        if (event == "nothing")
            QVERIFY(heard.isEmpty());
        else
            QTRY_COMPARE_WITH_TIMEOUT(heard, ends, 5000);

        SyncSeam::release();
        QTRY_VERIFY_WITH_TIMEOUT(!ex->busy()->isVisible(), 10000);
        // The end was said once; once the disk is done, nothing is left.
        if (event == "link down")
            QCOMPARE(lostSaid(), 1);
        if (!ends.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(heard.size(), ends.size(), 10000);
        // The sync's file has its name or is gone; whatever was posted has
        // arrived.
        QTRY_COMPARE_WITH_TIMEOUT(folderEntries(), files, 10000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(heard, ends);
        if (!files.isEmpty()) {
            QFile f(m_dir.path() + QStringLiteral("/f.csv"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("scripted\n"));
        }
    }

    // The bytes of a download go to a folder whose every write takes long
    // (a slow network share): the GUI thread never stops for long, the
    // window goes on receiving a frame every 300 ms, and the file arrives
    // whole.
    // A download onto a disk slower than the network keeps the window live
    // and linked: the event loop never stops for long, the values keep
    // coming, memory stays near the idle window's (the server is held back
    // instead of the bytes piling up) and the file arrives byte-exact. The
    // largest is far larger than anything the download lets wait, served
    // from a file by a real server so that only the download's own memory
    // counts.
    void pollingGoesOnWhileADownloadWritesSlowly_data()
    {
        QTest::addColumn<int>("writeMs");
        QTest::addColumn<qint64>("size");
        QTest::newRow("10 ms a write, 4 MB") << 10 << qint64(4 * 1024 * 1024);
        QTest::newRow("100 ms a write, 108 KB") << 100 << qint64(108 * 1024);
        QTest::newRow("4 MB/s, 200 MB") << 1 << qint64(200 * 1000 * 1000);
    }

    void pollingGoesOnWhileADownloadWritesSlowly()
    {
        QFETCH(int, writeMs);
        QFETCH(qint64, size);
        // A sanitizer's program takes minutes over 200 MB, past the test
        // function's own time limit; the slow rows show the same there.
        if (Sanitizer::builtIn() && size > 100 * 1000 * 1000)
            QSKIP(qPrintable(QStringLiteral("200 MB is not downloaded under %1")
                                 .arg(QLatin1String(Sanitizer::builtIn()))));
        WriteSeam::Clear clearer;
        QTemporaryDir served;
        QVERIFY(serveTheCsv(served.path(), size));
        FtpServer server(served.path());
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        Settings::setValue("ftp/port", server.port());
        QVERIFY(makeWindow() && connectTo("127.0.0.1"));
        FileExplorer* ex = m_window->fileManager();
        copyTheCsvIntoTheFolder(ex);
        QVERIFY(!QTest::currentTestFailed());

        // What the GUI thread does between two turns of its event loop,
        // seen by a timer that asks for one every 10 ms: the stretches of
        // its own CPU time (the wall time between two turns grows with the
        // machine's load, its CPU time does not), and below the slow disk's
        // folder its writes, syncs and renames, of which it makes none: a
        // thread that does not call the disk never waits for it, however
        // slow the disk and loaded the machine.
        // The thread's CPU time is not all its own work, though: where the
        // system does not tell the time its virtual machine's processor was
        // taken away (no steal time), or counts interrupts to whatever runs,
        // that time is the thread's too, and a loaded host can put 100 ms
        // into one stretch. Such a lump hits one stretch; the
        // window's own cost of a download comes with every write and every
        // report of one, hundreds of times. So a stretch at the bound is
        // counted, and one is borne, up to twice the bound: what such a lump
        // adds to one turn's own work.
        const qint64 workBoundMs = 100;
        const auto cpuMs = [] {
            timespec t{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
        };
        // And the longest stretch in which it neither ran nor waited for a
        // processor: blocked, on a lock, a join or a disk call made for it.
        // The scheduler's own account (time on a processor, time waiting
        // for one) leaves out what load adds, so this too is a bound on
        // any machine; the 10 ms ticks themselves are its floor. The
        // account is read around the clock (BlockedClock): a processor lost
        // between two readings would else count as blocked in the next.
        UnloadedClock clock;
        qint64 last = 0;
        qint64 longest = 0;
        qint64 lastCpu = cpuMs();
        qint64 longestCpu = 0;
        // The stretches of workBoundMs or more: when they ended (ms on the
        // clock), CPU ms.
        QList<QPair<qint64, qint64>> longCpu;
        BlockedClock::Moment lastMoment = BlockedClock::now();
        qint64 longestBlocked = 0;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(10);
        // The recording's context: gone before what it records into.
        QObject ticking;
        connect(&ticker, &QTimer::timeout, &ticking, [&] {
            const qint64 now = clock.elapsed();
            const qint64 cpu = cpuMs();
            const BlockedClock::Moment moment = BlockedClock::now();
            longest = qMax(longest, now - last);
            longestCpu = qMax(longestCpu, cpu - lastCpu);
            if (cpu - lastCpu >= workBoundMs)
                longCpu << qMakePair(now, cpu - lastCpu);
            longestBlocked = qMax(longestBlocked, BlockedClock::blockedMs(lastMoment, moment));
            last = now;
            lastCpu = cpu;
            lastMoment = moment;
            ++ticks;
        });
        // The window as it is before the download, linked and polling.
        clock.start();
        ticker.start();
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 300, 120000);
        const qint64 idleLongest = longest;
        const qint64 idleLongestCpu = longestCpu;
        const qint64 idle = WriteSeam::statusKiB("VmRSS");
        QVERIFY(WriteSeam::resetPeakMemory());
        WriteSeam::slowBelow(m_dir.path(), std::chrono::milliseconds(writeMs));
        WriteSeam::watchThisThread();
        SyncSeam::watchThisThreadBelow(m_dir.path());
        QList<qint64> arrivals;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(m_window->worker(), &Tesmond::dataUpdated, &recording, [&] { arrivals << clock.elapsed(); });
        const qint64 idleLongestBlocked = longestBlocked;
        longest = 0;
        longestCpu = 0;
        longCpu.clear();
        longestBlocked = 0;
        last = clock.elapsed();
        const qint64 pasted = last;
        lastCpu = cpuMs();
        lastMoment = BlockedClock::now();
        ex->doPaste();
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!ex->busy()->isVisible(), 180000);
        const qint64 peak = WriteSeam::statusKiB("VmHWM");
        const int seen = arrivals.size();
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() >= seen + 3, 20000);
        ticker.stop();
        disconnect(m_window->worker(), &Tesmond::dataUpdated, &recording, nullptr);
        QVERIFY(WriteSeam::writes() > 0);
        WriteSeam::slowBelow(QString(), std::chrono::milliseconds(0));
        qInfo("longest GUI-thread stretch: %lld ms less its waits for a processor, %lld ms CPU, "
              "%lld ms blocked (idle window: %lld ms, %lld ms CPU, %lld ms blocked), peak memory "
              "%lld KiB above the idle window's",
              longest, longestCpu, longestBlocked, idleLongest, idleLongestCpu, idleLongestBlocked,
              peak - idle);
        // The writes, the sync and the rename go to the disk from the
        // download's workers alone.
        QCOMPARE(WriteSeam::watchedWrites(), 0);
        QCOMPARE(SyncSeam::watchedCalls(), 0);
        // Nor does the GUI thread work long between two turns: a fifth of
        // the half second at which a window counts as frozen, but for one
        // stretch the machine may have filled, and never twice that.
        // A sanitizer makes the program itself several times slower (its
        // idle window alone works over a second between two turns), so
        // there the bounds on the thread's time say nothing and are left
        // out.
        if (Sanitizer::builtIn()) {
            qInfo("the GUI thread's time is not bounded under %s", Sanitizer::builtIn());
        } else {
            QStringList stretches;
            for (const QPair<qint64, qint64>& stretch : qAsConst(longCpu))
                stretches << QStringLiteral("%1 ms at %2 ms").arg(stretch.second).arg(stretch.first - pasted);
            const QString worked = QStringLiteral("the GUI thread worked %1 ms or more between two turns %2 "
                                                  "times since the paste (%3; idle window: at most %4 ms)")
                                       .arg(workBoundMs)
                                       .arg(longCpu.size())
                                       .arg(stretches.join(QStringLiteral(", ")))
                                       .arg(idleLongestCpu);
            QVERIFY2(longCpu.size() <= 1, qPrintable(worked));
            QVERIFY2(longestCpu < 2 * workBoundMs, qPrintable(worked));
            if (!BlockedClock::told(lastMoment))
                qInfo("the scheduler's account of the thread is not to be had here: its blocked stretches "
                      "are not "
                      "checked");
            else
                QVERIFY2(longestBlocked < 200,
                         qPrintable(QStringLiteral(
                                        "the GUI thread was blocked %1 ms between two turns (idle window: "
                                        "%2 ms)")
                                        .arg(longestBlocked)
                                        .arg(idleLongestBlocked)));
        }
        const QString gap = WindowTest::pollingGap(arrivals);
        QVERIFY2(gap.isEmpty(), qPrintable(gap));
        QVERIFY(m_window->fileManager()->ftpSession());
        QCOMPARE(folderEntries(), QStringList{"f.csv"});
        QFile f(m_dir.path() + QStringLiteral("/f.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.size(), size);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 at = 0; at < size;) {
            const qint64 n = f.read(block.data(), block.size());
            QVERIFY(n > 0);
            for (qint64 i = 0; i < n; ++i) {
                if (block[int(i)] != byteAt(at + i))
                    QFAIL(qPrintable(QStringLiteral("byte %1 differs").arg(at + i)));
            }
            at += n;
        }
        TESMOND_SKIP_MEMORY_CHECK_UNDER_SANITIZER();
        QVERIFY2(peak - idle < 30 * 1024,
                 qPrintable(QStringLiteral("%1 KiB above the idle window").arg(peak - idle)));
    }

    // The download's worker may be held at any moment: a loaded machine
    // takes its processor right where it tells the window of its bytes, a
    // share keeps a write waiting. The window's thread never waits for it:
    // bytes that come from the server while the worker is held are handed
    // over at once, and the file arrives whole. The server sends slower
    // than the disk writes, as a real instrument does, so that bytes come
    // during the hold; the hold ends once they have been handed over (or,
    // should the window's thread be stuck in the hand-over, after a bound
    // far above the one on its stretches), from a thread of its own.
    void windowNeverWaitsForADownloadsWorker_data()
    {
        QTest::addColumn<bool>("holdTheNews");
        QTest::newRow("worker held telling of its bytes") << true;
        QTest::newRow("worker held in a write") << false;
    }

    void windowNeverWaitsForADownloadsWorker()
    {
#if defined(TESMOND_THREAD_SANITIZER)
        QSKIP("a ThreadSanitizer build posts a worker's news under a lock the window's thread takes "
              "(core/threadhandover.h)");
#endif
        QFETCH(bool, holdTheNews);
        WriteSeam::Clear clearer;
        const qint64 size = 2 * 1024 * 1024;
        QTemporaryDir served;
        QVERIFY(serveTheCsv(served.path(), size));
        // 256 kB/s, 8 s in all: the throttle sends a burst and then waits
        // up to two seconds, so a burst comes within a few seconds of any
        // moment of the download.
        FtpServer server(served.path());
        QVERIFY2(server.start(256 * 1024), qPrintable(server.errorText()));
        Settings::setValue("ftp/port", server.port());
        QVERIFY(makeWindow() && connectTo("127.0.0.1"));
        FileExplorer* ex = m_window->fileManager();
        copyTheCsvIntoTheFolder(ex);
        QVERIFY(!QTest::currentTestFailed());
        WriteSeam::slowBelow(m_dir.path(), std::chrono::milliseconds(5));
        WriteSeam::watchThisThread();
        ex->doPaste();
        QVERIFY(ex->busy() && ex->busy()->isVisible());
        // Under way: some bytes on the disk.
        QTRY_VERIFY_WITH_TIMEOUT(WriteSeam::writes() >= 8, 60000);

        // Each hand-over of bytes received while the worker is held: the
        // download's FTP connection gives them to the download first (it
        // was connected first), then to this.
        struct Hold
        {
            std::mutex mutex;
            std::condition_variable pushed;
            bool caught = false;
            int pushes = 0;
        } hold;
        QObject listening;
        const QList<FtpClient*> clients = ex->ftpSession()->findChildren<FtpClient*>();
        QVERIFY(!clients.isEmpty());
        for (FtpClient* client : clients) {
            connect(client, &FtpClient::dataRead, &listening, [&hold] {
                std::lock_guard<std::mutex> lock(hold.mutex);
                if (hold.caught) {
                    ++hold.pushes;
                    hold.pushed.notify_all();
                }
            });
        }
        // The window's thread's longest stretch between two turns, less its
        // waits for a processor.
        UnloadedClock sinceTurn;
        qint64 longest = 0;
        int turns = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, &listening, [&] {
            longest = qMax(longest, sinceTurn.elapsed());
            sinceTurn.start();
            ++turns;
        });

        const auto caught = [holdTheNews] {
            return holdTheNews ? WriteSeam::heldWakeUps() > 0 : WriteSeam::holding() > 0;
        };
        sinceTurn.start();
        ticker.start();
        if (holdTheNews)
            WriteSeam::holdWakeUps(true);
        else
            WriteSeam::holdBelow(m_dir.path());
        // The hold is watched and ended from a thread of its own: a
        // window's thread stuck in the hand-over could do neither.
        std::atomic<bool> released{false};
        std::atomic<bool> wasCaught{false};
        std::thread releaser([&] {
            const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!caught() && std::chrono::steady_clock::now() < giveUpAt)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            wasCaught = caught();
            {
                std::unique_lock<std::mutex> lock(hold.mutex);
                hold.caught = wasCaught;
                hold.pushed.wait_for(lock, std::chrono::seconds(10), [&] { return hold.pushes > 0; });
                // Those from now on come after the hold.
                hold.caught = false;
            }
            if (holdTheNews)
                WriteSeam::releaseWakeUps();
            else
                WriteSeam::release();
            released = true;
        });
        struct Join
        {
            std::thread& thread;
            ~Join() { thread.join(); }
        } join{releaser};
        QTRY_VERIFY_WITH_TIMEOUT(released.load(), 30000);
        // Turns after the hold, which end the stretch it fell in.
        const int turnsAtRelease = turns;
        QTRY_VERIFY_WITH_TIMEOUT(turns >= turnsAtRelease + 2, 20000);
        ticker.stop();
        int pushes = 0;
        {
            std::lock_guard<std::mutex> lock(hold.mutex);
            pushes = hold.pushes;
        }
        QVERIFY2(wasCaught.load(), "the download ended before its worker was held");
        qInfo("bytes handed over %d times while the worker was held; the window's thread's longest "
              "stretch %lld ms",
              pushes, longest);
        QVERIFY2(longest < 500,
                 qPrintable(QStringLiteral("the window's thread went %1 ms without a turn while the "
                                           "download's worker was held")
                                .arg(longest)));
        QVERIFY2(pushes > 0, "no bytes came while the worker was held");
        WriteSeam::slowBelow(QString(), std::chrono::milliseconds(0));
        QTRY_VERIFY_WITH_TIMEOUT(!ex->busy()->isVisible(), 120000);
        QCOMPARE(folderEntries(), QStringList{"f.csv"});
        QFile f(m_dir.path() + QStringLiteral("/f.csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.size(), int(size));
        for (int i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != byteAt(i))
                QFAIL(qPrintable(QStringLiteral("byte %1 differs").arg(i)));
        }
    }
};

TESMOND_TEST_MAIN(TestMainWindowFtp)
#include "tst_mainwindow_ftp.moc"
