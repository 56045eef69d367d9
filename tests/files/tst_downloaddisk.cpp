#include "../link/logcapture.h"
#include "support/ftplogin.h"
#include "support/ftpserver.h"
#include "support/holdseam.h"
#include "support/testenv.h"
#include "support/viewrows.h"

#include "controls/abstractmessagebox.h"
#include "controls/busydialog.h"
#include "controls/dialogcloser.h"
#include "files/fileexplorer.h"
#include "files/ftpfilemodeladapter.h"
#include "files/localfilemodeladapter.h"

#include "files/downloaddisk.h"
#include "files/ftp.h"
#include "files/ftpdownloadhelper.h"
#include "shell/programrun.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// The ends without what a hung disk adds (the folders it kept, named).
QStringList firstLines(const QStringList& ends)
{
    QStringList result;
    for (const QString& end : ends)
        result << end.section('\n', 0, 0);
    return result;
}

// Every file and folder below `folder`, relative, folders with a "/".
QStringList tree(const QString& folder)
{
    QStringList result;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        result << QDir(folder).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? "/" : "");
    }
    result.sort();
    return result;
}

// The entries without the hidden files of downloads under way.
QStringList withoutParts(const QStringList& entries)
{
    QStringList result;
    for (const QString& entry : entries) {
        if (!entry.endsWith(".part"))
            result << entry;
    }
    return result;
}

// Whether `entries` are folders only: no file and no temporary is left
// (a worker the disk gave back late leaves the empty folders it made).
bool foldersOnly(const QStringList& entries)
{
    for (const QString& entry : entries) {
        if (!entry.endsWith('/'))
            return false;
    }
    return true;
}

bool login(Ftp& ftp, const FtpServer& server)
{
    return FtpLogin::login(ftp, server.port(), server.user(), server.password());
}

// The ends of a session's downloads: "" done, "error:<text>" failed. It
// outlives the session it records.
struct Ends
{
    explicit Ends(Ftp* ftp)
    {
        QObject::connect(ftp, &Ftp::finished, &context, [this](int op) {
            if (op == Ftp::OpDownload)
                list << QString();
        });
        QObject::connect(ftp, &Ftp::error, &context, [this](int op, const QString& err) {
            if (op == Ftp::OpDownload)
                list << "error:" + err;
        });
    }
    QObject context;
    QStringList list;
};

QStringList emptyFoldersAndParts(const QString& folder);

// The second start of the program: one download of `remote` into `local`
// from the server at `port`, in a process of its own; exits 0 when it is
// done, else 1 with the reason on stderr. With a sixth field "cancel", the
// download is cancelled once its first file is on its way (a hidden
// temporary in `local`/<the sixth field's folder>), and exits 0 when it
// ended as cancelled.
int endedHalfWay(int argc, char** argv, const QStringList& args);

int secondInstance(int argc, char** argv)
{
    const QStringList args = qEnvironmentVariable("TESMOND_SECOND_DOWNLOAD").split('|');
    if (args.value(6) == "end")
        return endedHalfWay(argc, argv, args);
    QCoreApplication app(argc, argv);
    Ftp ftp;
    if (!FtpLogin::login(ftp, quint16(args.value(0).toUInt()), args.value(1), args.value(2))) {
        std::fprintf(stderr, "no login\n");
        return 1;
    }
    Ends ends(&ftp);
    if (!ftp.download(args.value(3), args.value(4)))
        return 1;
    const QString cancelIn = args.value(5);
    if (!cancelIn.isEmpty()) {
        const QString folder = args.value(4) + "/" + cancelIn;
        if (!QTest::qWaitFor([&] { return !QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty(); },
                             120000)) {
            std::fprintf(stderr, "no file on its way in %s\n", qPrintable(folder));
            return 1;
        }
        ftp.cancelDownload("Cancelled.");
    }
    if (!QTest::qWaitFor([&] { return !ends.list.isEmpty(); }, 120000))
        return 1;
    std::fprintf(stderr, "%s\n", qPrintable(ends.list.first()));
    ftp.close();
    FtpDownloadHelper::waitForDisks();
    if (!cancelIn.isEmpty())
        return ends.list.first() == "error:Cancelled." ? 0 : 1;
    return ends.list.first().isEmpty() ? 0 : 1;
}

// The program as `main` runs it (ProgramRun::main), its download ended
// from outside half-way: a quit signal ends it as any other, and the end
// waits for the stopped download's clean-up. The test looks at what is
// left once the end lets the process lock go, past that wait.
int endedHalfWay(int argc, char** argv, const QStringList& args)
{
    std::shared_ptr<Ends> ends;
    const int result = ProgramRun::main(argc, argv, [&] {
        auto* ftp = new Ftp(QCoreApplication::instance());
        if (!FtpLogin::login(*ftp, quint16(args.value(0).toUInt()), args.value(1), args.value(2))) {
            std::fprintf(stderr, "no login\n");
            std::_Exit(1);
        }
        ends = std::make_shared<Ends>(ftp);
        if (!ftp->download(args.value(3), args.value(4))) {
            std::fprintf(stderr, "no download\n");
            std::_Exit(1);
        }
        std::fprintf(stderr, "ready\n");
    });
    if (ends && ends->list.contains(QString())) {
        std::fprintf(stderr, "ended before the signal\n");
        return 1;
    }
    return result;
}

// A disk of its own for one test, shown through the tests' FUSE
// pass-through with `options` (a delay on every call, on every sync): it
// answers every call, only late. Unmounted when it goes.
struct SlowDisk
{
    QTemporaryDir place;
    QProcess fuse;
    QString mount;

    static bool isMounted(const QString& path)
    {
        QFile table("/proc/self/mountinfo");
        if (!table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray wanted = " " + QFile::encodeName(path) + " ";
        return table.readAll().contains(wanted);
    }

    // Empty when it is up, else why not.
    QString start(const QStringList& options)
    {
        if (!QFileInfo::exists("/dev/fuse"))
            return "no /dev/fuse";
        const QString root = place.path() + "/root";
        mount = place.path() + "/mnt";
        QDir().mkpath(root);
        QDir().mkpath(mount);
        fuse.setProcessChannelMode(QProcess::ForwardedChannels);
        fuse.start(
            "/usr/bin/python3",
            QStringList{qEnvironmentVariable("TESMOND_SOURCE_DIR") + "/tests/support/fusepassthrough.py"}
                << options << root << mount);
        if (!QTest::qWaitFor([&] { return isMounted(mount) || fuse.state() == QProcess::NotRunning; },
                             30000) ||
            !isMounted(mount))
            return "the FUSE pass-through did not come up (exit " + QString::number(fuse.exitCode()) + ")";
        return QString();
    }

    ~SlowDisk()
    {
        if (isMounted(mount) && QProcess::execute("fusermount", {"-u", mount}) != 0)
            ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH);
        fuse.waitForFinished(20000);
    }
};

// What a stopped download may not leave below `folder`: an empty folder,
// a temporary.
QStringList emptyFoldersAndParts(const QString& folder)
{
    const QStringList all = tree(folder);
    QStringList result;
    for (const QString& entry : all) {
        const bool holdsNothing =
            entry.endsWith('/') && std::none_of(all.begin(), all.end(), [&](const QString& e) {
                return e.size() > entry.size() && e.startsWith(entry);
            });
        if (entry.endsWith(".part") || holdsNothing)
            result << entry;
    }
    return result;
}

// A temporary below `folder`: a file on its way.
bool onItsWay(const QString& folder)
{
    const QStringList all = tree(folder);
    return std::any_of(all.begin(), all.end(), [](const QString& e) { return e.endsWith(".part"); });
}

// The files with their names below `folder` (no temporary).
int filesDone(const QString& folder)
{
    const QStringList all = tree(folder);
    return int(std::count_if(all.begin(), all.end(),
                             [](const QString& e) { return !e.endsWith('/') && !e.endsWith(".part"); }));
}

} // namespace

// Where a download's disk work runs and what it leaves: the GUI thread
// never waits for the disk; a disk that holds a call holds only the
// download onto it, and a download waits on nothing else (another disk,
// another program's lock); the clean-up of a cancelled download takes away
// the empty folders it made while it is still the user's (before the
// Cancel is answered), and a worker the disk gives back later only its
// temporary, so that no other download (of this program or a second start
// of it, by any path) loses a folder. A share gone quiet is played by a
// seam that holds the C library's disk calls below a folder.
class TestDownloadDisk : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_served;
    std::unique_ptr<FtpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_local;

    QString local() const { return m_local->path(); }
    QString served() const { return m_served->path(); }
    static QString nestedPath()
    {
        QStringList levels;
        for (int i = 0; i < 5; ++i)
            levels << QString("n%1").arg(i);
        return levels.join('/');
    }

    // The tree the tests fetch: two files in two folders, and an empty
    // folder the instrument has.
    static QStringList wholeTree()
    {
        return {"tree/", "tree/d1/", "tree/d1/a.csv", "tree/d2/", "tree/d2/b.csv", "tree/e/"};
    }

    // What a download of "tree" cancelled at its first file has delivered:
    // the empty folder it copied first, and the one that holds it.
    static QStringList deliveredOfTree()
    {
        return QStringList{"tree/", "tree/e/"};
    }

    // Empty folders, more than a download ever held open, and one file
    // after them all.
    static constexpr int ManyFolders = 300;
    static QStringList manyTree()
    {
        QStringList result{"many/", "many/z/", "many/z/last.bin"};
        for (int i = 0; i < ManyFolders; ++i)
            result << QString("many/f%1/").arg(i, 3, 10, QChar('0'));
        result.sort();
        return result;
    }

    // Starts the program again, a process of its own, for one download of
    // `remote` into `folder` from `server` (cancelled once a file is on its
    // way in `cancelIn` below the folder, when given), as `runAs` (a
    // command and its arguments before the program's path) when given;
    // with `end` "end", ended by a signal half-way, what it left looked at
    // in `lookAt` (the same folder seen past the disk) when given.
    static void startAgain(QProcess& process, const FtpServer& server, const QString& remote,
                           const QString& folder, const QString& cancelIn = QString(),
                           const QStringList& runAs = QStringList(), const QString& end = QString(),
                           const QString& lookAt = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESMOND_SECOND_DOWNLOAD",
                   QStringList{QString::number(server.port()), server.user(), server.password(), remote,
                               folder, cancelIn, end, lookAt}
                       .join('|'));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        if (runAs.isEmpty()) {
            process.start(QCoreApplication::applicationFilePath(), QStringList());
        } else {
            process.start(runAs.first(), runAs.mid(1) + QStringList{QCoreApplication::applicationFilePath()});
        }
    }

    // Whether `process`, once started, has ended within `ms`: also when the
    // event loop has seen it end already (waitForFinished() then says no at
    // once; a loaded machine lets a second start end during a wait for
    // something else).
    static bool ended(QProcess& process, int ms)
    {
        return process.state() == QProcess::NotRunning || process.waitForFinished(ms);
    }

    // With the worker's folders held as they are made (HoldSeam on its
    // mkdir calls), lets the first `made` of them go: returns once the next
    // one is held.
    static void letTheMakingGoTill(int made)
    {
        for (int held = 1; held <= made + 1; ++held) {
            QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::callsHeld().size(), held, 20000);
            QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 20000);
            if (held <= made)
                HoldSeam::letOneGo();
        }
    }

    // Pastes `remote` into `folder` in a session of its own: it ends done
    // within `withinMs` of the paste.
    void pasteCompletesWithin(const QString& remote, const QString& folder, qint64 withinMs) const
    {
        Ftp ftp;
        QVERIFY(login(ftp, *m_server));
        Ends ends(&ftp);
        QElapsedTimer paste;
        paste.start();
        QVERIFY(ftp.download(remote, folder));
        QTRY_COMPARE_WITH_TIMEOUT(ends.list.size(), 1, 10000);
        QVERIFY2(paste.elapsed() < withinMs, qPrintable(QString::number(paste.elapsed())));
        QCOMPARE(ends.list, QStringList{QString()});
    }

    // The file manager shown, on the instrument's side of `server`, with
    // FileSave/deep copied and the computer's side opened on `into`, where
    // a paste will put it.
    void copyDeepInto(FileExplorer& ex, FtpServer& server, const QString& into)
    {
        ex.resize(1000, 700);
        ex.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ex));
        ex.initFtp("127.0.0.1", server.port(), server.user(), server.password());
        QTRY_COMPARE_WITH_TIMEOUT(ex.instrumentAdapter()->currentPath(), QString("/"), 10000);
        const auto choose = [&](const QString& name) {
            if (!QTest::qWaitFor([&] { return ViewRows::named(ex.view(), name).isValid(); }, 10000))
                return false;
            ex.view()->selectionModel()->select(ViewRows::named(ex.view(), name),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            return true;
        };
        QMetaObject::invokeMethod(&ex, "on_jumpRootPathButton_clicked");
        QVERIFY(choose("FileSave"));
        QTest::keyClick(ex.view(), Qt::Key_Return);
        QVERIFY(choose("deep"));
        QVERIFY(ex.doCopy());
        QVERIFY(QDir().mkpath(into));
        QMetaObject::invokeMethod(&ex, "on_jumpFavoritePathButton_clicked");
        ex.findChild<QLineEdit*>("inputPathLineEdit")->setText(into);
        QMetaObject::invokeMethod(&ex, "on_inputPathLineEdit_editingFinished");
        QTRY_VERIFY_WITH_TIMEOUT(ex.computerAdapter()->currentPath() == into, 10000);
        ex.view()->clearSelection();
    }

private slots:
    void initTestCase()
    {
        m_served = std::make_unique<QTemporaryDir>();
        writeFile(served() + "/FileSave/tree/d1/a.csv", QByteArray(200 * 1024, 'a'));
        writeFile(served() + "/FileSave/tree/d2/b.csv", "b\n");
        QVERIFY(QDir().mkpath(served() + "/FileSave/tree/e"));
        // A folder whose file is done (empty: no write to hold) before
        // the current path below it (the listing goes a level at a time),
        // an empty one, and the next path below the current one.
        writeFile(served() + "/FileSave/hung/b/done.csv", QByteArray());
        writeFile(served() + "/FileSave/hung/b/c/big.bin", QByteArray(256 * 1024, 'h'));
        QVERIFY(QDir().mkpath(served() + "/FileSave/hung/e"));
        writeFile(served() + "/FileSave/hung/b/c/d/late.csv", "late\n");
        writeFile(served() + "/FileSave/big.bin", QByteArray(256 * 1024, 'x'));
        writeFile(served() + "/FileSave/small.csv", "small\n");
        writeFile(served() + "/FileSave/sub/s.bin", QByteArray(64 * 1024, 's'));
        // An empty folder, then a file: locally the file's name is a link.
        QVERIFY(QDir().mkpath(served() + "/FileSave/lk/e"));
        writeFile(served() + "/FileSave/lk/f.bin", QByteArray(64 * 1024, 'l'));
        for (const QString& entry : manyTree()) {
            if (entry.endsWith('/'))
                QVERIFY(QDir().mkpath(served() + "/FileSave/" + entry));
        }
        writeFile(served() + "/FileSave/many/z/last.bin", QByteArray(256 * 1024, 'l'));
        for (int i = 0; i < 30; ++i)
            writeFile(served() + QString("/FileSave/thirty/t%1/f.bin").arg(i, 2, 10, QChar('0')),
                      QByteArray(300 * 1000, 't'));
        // Deep paths: on a disk at 0.1 s a call the current path alone
        // takes well over two seconds to clear.
        for (int i = 0; i < 6; ++i)
            writeFile(served() + QString("/FileSave/nested/t%1/%2/f.bin").arg(i).arg(nestedPath()),
                      QByteArray(300 * 1000, 'n'));
        for (int i = 0; i < 80; ++i)
            writeFile(served() + QString("/FileSave/wide/w%1/f.csv").arg(i, 2, 10, QChar('0')),
                      QByteArray(4096, 'w'));
        writeFile(served() + "/FileSave/wide/w99/big.bin", QByteArray(8 * 1024 * 1024, 'B'));
        // Empty folders three deep, then one big file's path.
        for (int count : {17, 30, 100}) {
            for (int i = 0; i < count; ++i)
                QVERIFY(QDir().mkpath(served() + QString("/FileSave/empties%1/e%2/s/e").arg(count).arg(i, 3, 10, QChar('0'))));
            writeFile(served() + QString("/FileSave/empties%1/z/y/x/big.bin").arg(count), QByteArray(1024 * 1024, 'z'));
        }
        // One file four folders deep, nothing beside it.
        writeFile(served() + "/FileSave/deep/p/q/r/big.bin", QByteArray(1024 * 1024, 'd'));
        m_server = std::make_unique<FtpServer>(served());
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void init()
    {
        m_local = std::make_unique<QTemporaryDir>();
        QVERIFY(m_local->isValid());
    }

    void cleanup()
    {
        HoldSeam::release();
        FtpDownloadHelper::waitForDisks();
        m_local.reset();
    }

    // A share holds every call: the download's folders, its file and its
    // clean-up wait in its own worker, never in the GUI thread; Cancel ends
    // it for the user at once, and once the share answers no file is left
    // (the empty folders it made after the answer may stay).
    void theWindowNeverWaitsForTheDisk()
    {
        HoldSeam::Clear clear;
        HoldSeam::watch(local());
        HoldSeam::holdBelow(local());
        Ftp ftp;
        QVERIFY(login(ftp, *m_server));
        Ends ends(&ftp);
        QVERIFY(ftp.download("/FileSave/tree", local()));
        QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 10000);
        // The session answers meanwhile.
        QSignalSpy listed(&ftp, &Ftp::listFinished);
        ftp.list("/FileSave");
        QVERIFY(listed.wait(5000));
        QVERIFY(ends.list.isEmpty());
        ftp.cancelDownload("Cancelled.");
        QTRY_COMPARE_WITH_TIMEOUT(firstLines(ends.list), QStringList{"error:Cancelled."},
                                  2 * FtpDownloadHelper::AnswerWithinMs);
        QCOMPARE(HoldSeam::holding(), 1);
        QVERIFY2(HoldSeam::guiCalls().isEmpty(), qPrintable(HoldSeam::guiCalls().join(' ')));

        // The same download again while the first still waits for the
        // share: it waits for the share too, in its own worker.
        QVERIFY(ftp.download("/FileSave/tree", local()));
        QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 2, 10000);
        QVERIFY(ftp.isDownloading());
        ftp.cancelDownload("Cancelled.");
        QTRY_COMPARE_WITH_TIMEOUT(ends.list.size(), 2, 2 * FtpDownloadHelper::AnswerWithinMs);
        QVERIFY2(HoldSeam::guiCalls().isEmpty(), qPrintable(HoldSeam::guiCalls().join(' ')));

        HoldSeam::release();
        FtpDownloadHelper::waitForDisks();
        QVERIFY2(foldersOnly(tree(local())), qPrintable(tree(local()).join(' ')));
    }

    // Downloads cancelled while a share holds their writes, more than the
    // processors: a download to another folder starts and ends as usual.
    void aHeldDiskHoldsNoOtherDownload()
    {
        HoldSeam::Clear clear;
        const QString held = local() + "/held";
        const QString free = local() + "/free";
        QVERIFY(QDir().mkpath(held) && QDir().mkpath(free));
        HoldSeam::holdBelow(held, {"write", "fsync"});
        Ftp ftp;
        QVERIFY(login(ftp, *m_server));
        Ends ends(&ftp);
        const int count = QThread::idealThreadCount() + 1;
        for (int i = 1; i <= count; ++i) {
            QVERIFY(ftp.download("/FileSave/big.bin", held));
            QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), i, 10000);
            ftp.cancelDownload("Cancelled.");
            QTRY_COMPARE_WITH_TIMEOUT(ends.list.size(), i, 2 * FtpDownloadHelper::AnswerWithinMs);
        }
        QVERIFY(ftp.download("/FileSave/small.csv", free));
        QTRY_COMPARE_WITH_TIMEOUT(ends.list.size(), count + 1, 10000);
        QCOMPARE(ends.list.last(), QString());
        QCOMPARE(tree(free), QStringList{"small.csv"});

        HoldSeam::release();
        FtpDownloadHelper::waitForDisks();
        QCOMPARE(tree(held), QStringList());
    }

    // A download cancelled while the disk holds its first file; a later
    // download of the same tree into the same folder (by its path, or
    // through a link to it) completes meanwhile, and the empty folder the
    // instrument has is among what it laid out. When the disk lets go of
    // the first download, its clean-up leaves everything the later one
    // used.
    void aCleanUpLeavesWhatALaterDownloadUsed_data()
    {
        QTest::addColumn<bool>("throughALink");
        QTest::addColumn<QString>("heldCall");
        QTest::newRow("the same path") << false << "write";
        QTest::newRow("through a link") << true << "write";
        // A look at a folder held past the Cancel's answer, the cancelled
        // file gone already: the Cancel comes as the file's folder is made
        // at its end (no folder is made while a file transfers), and the
        // look at the folder just made is held.
        QTest::newRow("a late look at its folder") << false << "stat";
    }

    void aCleanUpLeavesWhatALaterDownloadUsed()
    {
        QFETCH(bool, throughALink);
        QFETCH(QString, heldCall);
        HoldSeam::Clear clear;
        const QString target = local() + "/target";
        QVERIFY(QDir().mkpath(target));
        QString second = target;
        if (throughALink) {
            second = local() + "/link";
            QVERIFY(QFile::link(target, second));
        }
        const bool lateLook = heldCall == "stat";
        HoldSeam::holdBelow(target, {lateLook ? QString("mkdir") : heldCall}, true);
        Ftp first;
        QVERIFY(login(first, *m_server));
        Ends firstEnds(&first);
        QVERIFY(first.download("/FileSave/tree", target));
        if (lateLook) {
            // tree and tree/e (the empty folder, delivered), then tree/d1
            // at the end of a.csv: held.
            letTheMakingGoTill(2);
            first.cancelDownload("Cancelled.");
            HoldSeam::holdBelow(target, {heldCall}, true);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 10000);
            first.cancelDownload("Cancelled.");
        }
        QTRY_COMPARE_WITH_TIMEOUT(firstLines(firstEnds.list), QStringList{"error:Cancelled."},
                                  2 * FtpDownloadHelper::AnswerWithinMs);
        QCOMPARE(HoldSeam::holding(), 1);

        Ftp later;
        QVERIFY(login(later, *m_server));
        Ends laterEnds(&later);
        QVERIFY(later.download("/FileSave/tree", second));
        QTRY_COMPARE_WITH_TIMEOUT(laterEnds.list, QStringList{QString()}, 10000);
        // (The first download's file is still in the disk's hands.)
        QCOMPARE(withoutParts(tree(target)), wholeTree());

        HoldSeam::release();
        FtpDownloadHelper::waitForDisks();
        QCOMPARE(tree(target), wholeTree());
    }

    // A paste in the real file manager onto a folder whose disk holds
    // every call, where the name is taken: the paste returns at once and no
    // call of the window reaches the disk; the question comes once the
    // disk answers, and its answer counts.
    void aPasteOntoAHeldDiskAsksWithoutTheWindow_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("replace") << true << false;
        QTest::newRow("keep mine") << false << false;
        QTest::newRow("Cancel while the disk holds the look") << true << true;
    }

    void aPasteOntoAHeldDiskAsksWithoutTheWindow()
    {
        QFETCH(bool, replace);
        QFETCH(bool, cancel);
        TestEnv::clearSettings();
        const QString held = local() + "/held";
        writeFile(held + "/small.csv", "mine");
        QStringList asked;
        AbstractMessageBox::setResponder([&asked, replace](AbstractMessageBox* box) {
            asked << box->text();
            if (replace)
                box->confirmButton()->click();
            else
                box->reject();
        });
        struct Quiet
        {
            ~Quiet() { AbstractMessageBox::clearResponder(); }
        } quiet;
        FileExplorer ex;
        ex.resize(1000, 700);
        ex.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ex));
        ex.initFtp("127.0.0.1", m_server->port(), m_server->user(), m_server->password());
        QTRY_COMPARE_WITH_TIMEOUT(ex.instrumentAdapter()->currentPath(), QString("/"), 10000);
        // The instrument's small.csv copied, and the computer's folder shown.
        const auto choose = [&](const QString& name) {
            if (!QTest::qWaitFor([&] { return ViewRows::named(ex.view(), name).isValid(); }, 10000))
                return false;
            ex.view()->selectionModel()->select(ViewRows::named(ex.view(), name),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
            return true;
        };
        QMetaObject::invokeMethod(&ex, "on_jumpRootPathButton_clicked");
        QVERIFY(choose("FileSave"));
        QTest::keyClick(ex.view(), Qt::Key_Return);
        QVERIFY(choose("small.csv"));
        QVERIFY(ex.doCopy());
        QMetaObject::invokeMethod(&ex, "on_jumpFavoritePathButton_clicked");
        ex.findChild<QLineEdit*>("inputPathLineEdit")->setText(held);
        QMetaObject::invokeMethod(&ex, "on_inputPathLineEdit_editingFinished");
        QVERIFY(choose("small.csv"));
        ex.view()->clearSelection();

        HoldSeam::Clear clear;
        HoldSeam::watch(held);
        HoldSeam::holdBelow(held);
        QElapsedTimer paste;
        paste.start();
        ex.doPaste();
        QVERIFY2(paste.elapsed() < HoldSeam::GuiHoldMs, qPrintable(QString::number(paste.elapsed())));
        QVERIFY(ex.busy() && ex.busy()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(HoldSeam::holding() >= 1, 10000);
        QVERIFY2(HoldSeam::guiCalls().isEmpty(), qPrintable(HoldSeam::guiCalls().join(' ')));
        QVERIFY(asked.isEmpty());
        if (cancel) {
            // The panel goes at once; the look the disk gives back later
            // asks nothing.
            QTest::mouseClick(ex.busy()->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(!ex.busy()->isVisible(), 2 * FtpDownloadHelper::AnswerWithinMs);
            HoldSeam::release();
            FtpDownloadHelper::waitForDisks();
            QTRY_COMPARE(asked, QStringList{"Could not download from the instrument.\nCancelled.\n"
                                            "Not downloaded: small.csv"});
            QFile file(held + "/small.csv");
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("mine"));
            return;
        }

        HoldSeam::release();
        QTRY_COMPARE_WITH_TIMEOUT(asked, QStringList{"small.csv already exists, do you want to replace it?"},
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(!ex.busy()->isVisible(), 10000);
        QCOMPARE(asked.size(), 1);
        QFile file(held + "/small.csv");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), replace ? QByteArray("small\n") : QByteArray("mine"));
    }

    // A download cancelled half-way on a disk that answers, twice (also a
    // slow one: a stick whose sync at the file's end takes over a second):
    // its clean-up takes away every folder it made before the Cancel is
    // answered.
    void aCancelTakesItsOwnFolders_data()
    {
        QTest::addColumn<int>("syncMs");
        QTest::newRow("a disk that answers") << 0;
        QTest::newRow("a Cancel during a slow sync") << 1200;
    }

    void aCancelTakesItsOwnFolders()
    {
        QFETCH(int, syncMs);
        HoldSeam::Clear clear;
        const QString mine = local() + "/mine";
        QVERIFY(QDir().mkpath(mine));
        FtpServer slow(served());
        QVERIFY2(slow.start(64 * 1024), qPrintable(slow.errorText()));
        for (int round = 0; round < 2; ++round) {
            Ftp ftp;
            QVERIFY(login(ftp, syncMs ? *m_server : slow));
            Ends ends(&ftp);
            if (syncMs)
                HoldSeam::holdBelow(mine, {"fsync", "fdatasync"});
            QVERIFY(ftp.download("/FileSave/tree", mine));
            if (syncMs) {
                QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 20000);
                QTimer::singleShot(syncMs, [] { HoldSeam::release(); });
            } else {
                // (Its temporary in tree: d1 is made at the file's end.)
                QTRY_COMPARE_WITH_TIMEOUT(
                    QDir(mine + "/tree").entryList(QDir::Files | QDir::Hidden).size(), 1, 20000);
            }
            ftp.cancelDownload("Cancelled.");
            QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{"error:Cancelled."}, 5000);
            // Told once its folders are gone; the empty folder it copied
            // first (and the one it is in) is delivered and stays.
            QCOMPARE(tree(mine), deliveredOfTree());
        }
    }

    // A file's folders are made at its end, just before it takes its name:
    // a Cancel then (here while the last folder's making is held) takes
    // them away, and the user may move a folder of the download's own
    // elsewhere meanwhile: the folders go only where the download made
    // them, each under its name in the folder above, from the top down. A
    // chain moved elsewhere stays whole where it now is; above it, what is
    // the download's own and empty goes. The user hears of the Cancel, not
    // of the folder that could not be made in a moved one.
    void aChainMovedDuringTheCancelStaysWhereItIs_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("nothing moved") << QString() << QString() << QStringList();
        QTest::newRow("the top folder moved to the trash")
            << "deep" << "Trash/files/deep"
            << QStringList{"Trash/", "Trash/files/", "Trash/files/deep/", "Trash/files/deep/p/",
                           "Trash/files/deep/p/q/"};
        QTest::newRow("a middle folder renamed") << "deep/p/q" << "moved" << QStringList{"moved/"};
    }

    void aChainMovedDuringTheCancelStaysWhereItIs()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, left);
        HoldSeam::Clear clear;
        Ftp ftp;
        QVERIFY(login(ftp, *m_server));
        Ends ends(&ftp);
        HoldSeam::holdBelow(local(), {"mkdir"}, true);
        QVERIFY(ftp.download("/FileSave/deep", local()));
        // The file is whole, its temporary in the target: nothing of its
        // path was made while it transferred.
        QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 20000);
        QVERIFY2(onItsWay(local()) && tree(local()).size() == 1, qPrintable(tree(local()).join(' ')));
        // deep, p and q are made, the making of r is held.
        letTheMakingGoTill(3);
        QVERIFY(QFileInfo(local() + "/deep/p/q").isDir());
        ftp.cancelDownload("Cancelled.");
        if (!from.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(local() + "/" + to).path()));
            QVERIFY(QDir().rename(local() + "/" + from, local() + "/" + to));
        }
        HoldSeam::release();
        QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{"error:Cancelled."}, 20000);
        QCOMPARE(tree(local()), left);
    }

    // A Cancel while the file's end makes its folders makes no more of
    // them: the one under way is the last, and goes with the rest.
    void aCancelWhileAFolderIsMadeMakesNoMore()
    {
        HoldSeam::Clear clear;
        Ftp ftp;
        QVERIFY(login(ftp, *m_server));
        Ends ends(&ftp);
        HoldSeam::holdBelow(local(), {"mkdir"}, true);
        QVERIFY(ftp.download("/FileSave/deep", local()));
        // deep is made, the making of p is held.
        letTheMakingGoTill(1);
        ftp.cancelDownload("Cancelled.");
        HoldSeam::letOneGo();
        QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{"error:Cancelled."}, 20000);
        QCOMPARE(HoldSeam::callsHeld().size(), 2);
        HoldSeam::release();
        QCOMPARE(tree(local()), QStringList());
    }

    // A file whose folder is there already (the user's earlier copy of the
    // tree) is written in that folder as ever: its name there is looked at
    // first, and a Cancel leaves the copy as it was. One whose folders
    // another program makes while the file transfers (its temporary in the
    // deepest folder of its path there was) takes its name there by the
    // same rules: a file under the name is replaced, its mode kept; a
    // folder refuses.
    void aFileGoesIntoTheFolderThatIsThere_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("end");
        QTest::newRow("the user's earlier copy, replaced") << "before" << "complete" << QString();
        QTest::newRow("the user's earlier copy, Cancel") << "before" << "cancel" << "error:Cancelled.";
        QTest::newRow("made meanwhile, a file under the name") << "meanwhile" << "complete" << QString();
        QTest::newRow("made meanwhile, a folder under the name")
            << "meanwhile" << "folder" << "error:" + qt_error_string(EISDIR);
    }

    void aFileGoesIntoTheFolderThatIsThere()
    {
        QFETCH(QString, when);
        QFETCH(QString, act);
        QFETCH(QString, end);
        HoldSeam::Clear clear;
        const QString folder = local() + "/deep/p/q/r";
        const auto theirs = [&] {
            if (act == "folder") {
                QVERIFY(QDir().mkpath(folder + "/big.bin"));
                return;
            }
            writeFile(folder + "/big.bin", "theirs");
            QVERIFY(QFile::setPermissions(folder + "/big.bin", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                   QFileDevice::ReadGroup));
        };
        if (when == "before") {
            theirs();
            if (QTest::currentTestFailed())
                return;
        }
        const QStringList before = tree(local());
        // The file's first write held until the folders are looked at.
        HoldSeam::holdBelow(local(), {"write"}, true);
        Ftp ftp;
        QVERIFY(login(ftp, *m_server));
        Ends ends(&ftp);
        QVERIFY(ftp.download("/FileSave/deep", local()));
        QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 20000);
        // Where the temporary is: in the file's own folder when it was
        // there, else in the target.
        const QStringList inTarget = QDir(local()).entryList({"*.part"}, QDir::Files | QDir::Hidden);
        const QStringList inFolder = QDir(folder).entryList({"*.part"}, QDir::Files | QDir::Hidden);
        QCOMPARE(inTarget.size() + inFolder.size(), 1);
        QCOMPARE(inFolder.size(), when == "before" ? 1 : 0);
        if (when == "meanwhile") {
            theirs();
            if (QTest::currentTestFailed())
                return;
        }
        if (act == "cancel")
            ftp.cancelDownload("Cancelled.");
        HoldSeam::release();
        QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{end}, 20000);
        FtpDownloadHelper::waitForDisks();
        if (act == "cancel") {
            QCOMPARE(tree(local()), before);
            QFile file(folder + "/big.bin");
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("theirs"));
            return;
        }
        QCOMPARE(tree(local()), QStringList({"deep/", "deep/p/", "deep/p/q/", "deep/p/q/r/",
                                             act == "folder" ? "deep/p/q/r/big.bin/" : "deep/p/q/r/big.bin"}));
        if (act == "folder")
            return;
        QCOMPARE(QFileInfo(folder + "/big.bin").size(), qint64(1024 * 1024));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(folder + "/big.bin").constData(), &st) == 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0640));
    }

    // As a user meets it in one window: a tree pasted into a folder on a
    // share that holds its write, Cancel, then a file pasted into the
    // folder above; the share answers while that file still arrives. The
    // file is written whole; of the held download only its empty folders
    // stay (it was no more the user's when the share let go).
    // Disks that answer every call, only late (a share at 20-100 ms a
    // call, sshfs, a stick whose last flush takes 5 s): a tree cancelled,
    // closed with the window, or ended by a quit signal half-way leaves
    // nothing once the Cancel is answered or the end is over. A file's
    // folders are made at its end, so that a Cancel while it transfers has
    // only its temporary to take away.
    void aSlowDiskIsLeftClean_data()
    {
        QTest::addColumn<QStringList>("disk");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<int>("filesBefore");
        QTest::addColumn<QString>("act");
        const QStringList tenth{"--call-delay-ms", "100"};
        QTest::newRow("0.1 s a call, Cancel") << tenth << "/FileSave/thirty" << 2 << "cancel";
        QTest::newRow("50 ms a call, Cancel")
            << QStringList{"--call-delay-ms", "50"} << "/FileSave/thirty" << 3 << "cancel";
        QTest::newRow("sshfs at 100 ms, Cancel")
            << QStringList{"--call-delay-ms", "100", "--stat-by-path", "--links"} << "/FileSave/thirty" << 2
            << "cancel";
        QTest::newRow("20 ms a call, 80 folders and 8 MB, Cancel")
            << QStringList{"--call-delay-ms", "20"} << "/FileSave/wide" << 10 << "cancel";
        QTest::newRow("0.1 s a call, window closed") << tenth << "/FileSave/thirty" << 2 << "close";
        QTest::newRow("0.1 s a call, a quit signal") << tenth << "/FileSave/thirty" << 2 << "signal";
        // Deep paths: every call walks the whole path, a look and a status
        // for each folder in it (the disk keeps nothing), so the current
        // path alone takes seconds to clear, each call well within the
        // bound.
        const QStringList twentieth{"--call-delay-ms", "50"};
        QTest::newRow("50 ms a call, deep paths, Cancel") << twentieth << "/FileSave/nested" << 1 << "cancel";
        QTest::newRow("50 ms a call, deep paths, window closed")
            << twentieth << "/FileSave/nested" << 1 << "close";
        QTest::newRow("50 ms a call, deep paths, a quit signal")
            << twentieth << "/FileSave/nested" << 1 << "signal";
        QTest::newRow("a 5 s last sync, Cancel")
            << QStringList{"--sync-delay-ms", "5000"} << "/FileSave/thirty" << 1 << "cancel";
    }

    void aSlowDiskIsLeftClean()
    {
        QFETCH(QStringList, disk);
        QFETCH(QString, remote);
        QFETCH(int, filesBefore);
        QFETCH(QString, act);
        SlowDisk slow;
        const QString problem = slow.start(disk);
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        const QString target = slow.mount;
        // Looked at behind the disk's back, where the looks cost the
        // download nothing: the folder the pass-through shows.
        const QString seen = slow.place.path() + "/root";
        if (act == "signal") {
            QProcess second;
            startAgain(second, *m_server, remote, target, QString(), QStringList(), "end", seen);
            QTRY_VERIFY_WITH_TIMEOUT(filesDone(seen) >= filesBefore && onItsWay(seen), 120000);
            const QString processLock = ProgramRun().processLockPath();
            QVERIFY(QFile::exists(processLock));
            second.terminate();
            // The clean-ups are over once the end lets the process lock go:
            // looked at then, before the wait for the workers, which would
            // hide a wait that did not wait.
            QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(processLock) || second.state() == QProcess::NotRunning,
                                     120000);
            QCOMPARE(emptyFoldersAndParts(seen), QStringList());
            QVERIFY(ended(second, 120000));
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 0);
            QCOMPARE(emptyFoldersAndParts(seen), QStringList());
            return;
        }
        auto ftp = std::make_unique<Ftp>();
        QVERIFY(login(*ftp, *m_server));
        Ends ends(ftp.get());
        QVERIFY(ftp->download(remote, target));
        // Stopped while a file is on its way: its temporary waits in the
        // deepest folder of its path there is.
        QTRY_VERIFY_WITH_TIMEOUT(filesDone(seen) >= filesBefore && onItsWay(seen), 120000);
        if (act == "close") {
            ftp.reset();
            // As the program's end: the clean-up is waited for.
            FtpDownloadHelper::waitForCleanUps();
            QCOMPARE(emptyFoldersAndParts(seen), QStringList());
            return;
        }
        ftp->cancelDownload("Cancelled.");
        QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{"error:Cancelled."}, 60000);
        // Told once its folders are gone: the files done stay, each in its
        // folder.
        QCOMPARE(emptyFoldersAndParts(seen), QStringList());
        QVERIFY(filesDone(seen) >= filesBefore);
    }

    // A tree of many empty folders (eNNN/s/e) before one big file's path
    // (z/y/x/big.bin), on a disk that turns slow (every call late) just
    // before the Cancel or the window's close: each empty folder copied is
    // delivered, as a finished file is, and stays; only the big file's
    // temporary goes (its folders are not made before its end), so the
    // Cancel (or the end's wait) is over within seconds whatever the number
    // of empty folders and the depth of its path.
    void emptyFoldersCopiedAreDelivered_data()
    {
        QTest::addColumn<QStringList>("disk");
        QTest::addColumn<int>("empties");
        QTest::addColumn<QString>("act");
        // How long the answer took, counted in this disk's calls made one
        // after the other (the disk's own pace measured right after, so
        // that a loaded machine, which slows every call, moves neither
        // side): the file's close and the removal of its temporary, four
        // round trips on this disk (the folder above asked twice for its
        // permissions, the name looked up, the act): about 5, however many
        // empty folders were copied and however deep the file's path (its
        // folders are made only at its end). Were they made as it started,
        // their removals would cost about 20.
        QTest::addColumn<int>("mostCalls");
        QTest::newRow("0.1 s a call, 30 empty folders, Cancel")
            << QStringList{"--call-delay-ms", "100"} << 30 << "cancel" << 10;
        QTest::newRow("0.1 s a call, 100 empty folders, Cancel")
            << QStringList{"--call-delay-ms", "100"} << 100 << "cancel" << 10;
        QTest::newRow("0.3 s a call, 30 empty folders, Cancel")
            << QStringList{"--call-delay-ms", "300"} << 30 << "cancel" << 10;
        QTest::newRow("sshfs at 200 ms, 17 empty folders, Cancel")
            << QStringList{"--call-delay-ms", "200", "--stat-by-path", "--links"} << 17 << "cancel" << 10;
        QTest::newRow("0.1 s a call, 30 empty folders, window closed")
            << QStringList{"--call-delay-ms", "100"} << 30 << "close" << 10;
        QTest::newRow("0.3 s a call, 30 empty folders, window closed")
            << QStringList{"--call-delay-ms", "300"} << 30 << "close" << 10;
    }

    void emptyFoldersCopiedAreDelivered()
    {
        QFETCH(QStringList, disk);
        QFETCH(int, empties);
        QFETCH(QString, act);
        QFETCH(int, mostCalls);
        SlowDisk slow;
        const QString turn = slow.place.path() + "/slow";
        const QString calls = slow.place.path() + "/calls.log";
        QProcessEnvironment callsLogged = QProcessEnvironment::systemEnvironment();
        callsLogged.insert("VANTREL_FUSE_CALL_LOG", calls);
        slow.fuse.setProcessEnvironment(callsLogged);
        const QString problem = slow.start(disk + QStringList{"--slow-when", turn});
        if (!problem.isEmpty())
            QSKIP(qPrintable(problem));
        const QString seen = slow.place.path() + "/root";
        const QString top = QString("empties%1").arg(empties);
        QStringList delivered{top + "/"};
        for (int i = 0; i < empties; ++i) {
            const QString e = QString("%1/e%2/").arg(top).arg(i, 3, 10, QChar('0'));
            delivered << e << e + "s/" << e + "s/e/";
        }
        delivered.sort();
        FtpServer paced(served());
        QVERIFY2(paced.start(64 * 1024), qPrintable(paced.errorText()));
        auto ftp = std::make_unique<Ftp>();
        QVERIFY(login(*ftp, paced));
        Ends ends(ftp.get());
        QVERIFY(ftp->download("/FileSave/" + top, slow.mount));
        // The big file on its way: every empty folder was made before it.
        QTRY_VERIFY_WITH_TIMEOUT(onItsWay(seen), 120000);
        // Every call made from here on is logged once it is answered.
        const auto logged = [&calls] {
            QFile log(calls);
            return log.open(QIODevice::ReadOnly) ? log.readAll().count('\n') : -1;
        };
        const int before = logged();
        QVERIFY(before > 0);
        writeFile(turn, QByteArray());
        QElapsedTimer answer;
        answer.start();
        if (act == "close") {
            ftp.reset();
            QCOMPARE(FtpDownloadHelper::waitForCleanUps(), QStringList());
        } else {
            ftp->cancelDownload("Cancelled.");
            QTRY_COMPARE_WITH_TIMEOUT(ends.list.size(), 1, 300000);
            QCOMPARE(ends.list, QStringList{"error:Cancelled."});
        }
        const qint64 took = answer.elapsed();
        const int asked = logged() - before;
        QCOMPARE(tree(seen), delivered);
        // The disk's pace now: looks at the top folder one after the other.
        const int lookedFrom = logged();
        QElapsedTimer pace;
        pace.start();
        const QByteArray look = QFile::encodeName(slow.mount + "/" + top);
        for (int i = 0; i < 4; ++i) {
            struct stat st;
            QVERIFY(::stat(look.constData(), &st) == 0);
        }
        const double perCall = double(pace.elapsed()) / qMax(1, logged() - lookedFrom);
        const double inCalls = took / perCall;
        qInfo("answered in %lld ms, %d calls asked, as long as %.1f calls of %.0f ms one after the other", took,
              asked, inCalls, perCall);
        // The current path alone, however many folders were copied.
        QVERIFY2(inCalls <= mostCalls, qPrintable(QString::number(inCalls)));
    }

    // A disk that answers every call, each well within the bound, and so
    // slowly that any two calls take longer than the bound together: each
    // call counts on its own. Closed while a file is made, written, looked
    // at before its name, while its folder is made at its end, or made
    // through the user's link (the program's end waits for the clean-up
    // then), the download's folders go and no disk is given up on.
    void aDiskSlowAtEveryCallIsWaitedFor_data()
    {
        QTest::addColumn<QString>("remote");
        // Closed once the calls held so far first hold these in this order
        // with the last of them under way (the seam names a call by its
        // kind: an open by a folder's handle is an "open", a look a "stat").
        QTest::addColumn<QStringList>("closeAt");
        // (The target's handle, the look for its folder sub, not there: the
        // temporary is made in the target.)
        QTest::newRow("as the temporary is made")
            << "/FileSave/sub" << QStringList{"open", "open", "open"};
        QTest::newRow("at the first write") << "/FileSave/sub" << QStringList{"write"};
        QTest::newRow("at the look before the name") << "/FileSave/sub" << QStringList{"fsync", "open", "stat"};
        QTest::newRow("as its folder is made at its end")
            << "/FileSave/sub" << QStringList{"fsync", "open", "stat", "mkdir"};
        QTest::newRow("as its folder made at its end is opened")
            << "/FileSave/sub" << QStringList{"fsync", "open", "stat", "mkdir", "open"};
        // Through the user's link: its folder's handle, the look at the
        // name (a link), the look at the link, at where it points, whether
        // that is a folder, whether it may be written, the temporary.
        const QStringList linked{"mkdir", "mkdir", "open", "stat"};
        QTest::newRow("at the look at the user's link") << "/FileSave/lk" << linked + QStringList{"stat"};
        QTest::newRow("at the look whether the link's file is a folder")
            << "/FileSave/lk" << linked + QStringList{"stat", "stat", "stat"};
        QTest::newRow("at the look whether the link's file may be written")
            << "/FileSave/lk" << linked + QStringList{"stat", "stat", "stat", "stat"};
        QTest::newRow("as the temporary is made through the user's link")
            << "/FileSave/lk" << linked + QStringList{"open"};
    }

    void aDiskSlowAtEveryCallIsWaitedFor()
    {
        QFETCH(QString, remote);
        QFETCH(QStringList, closeAt);
        HoldSeam::Clear clear;
        const int callMs = 1100;
        QVERIFY(callMs < FtpDownloadHelper::AnswerWithinMs && 2 * callMs > FtpDownloadHelper::AnswerWithinMs);
        // The user's file under the name is a link into another folder of
        // theirs: the file goes where it points, the link stays.
        QVERIFY(QDir().mkpath(local() + "/lk"));
        QVERIFY(QDir().mkpath(local() + "/real"));
        writeFile(local() + "/real/f.bin", "mine\n");
        QVERIFY(QFile::link(local() + "/real/f.bin", local() + "/lk/f.bin"));
        const QStringList before = tree(local());
        auto ftp = std::make_unique<Ftp>();
        QVERIFY(login(*ftp, *m_server));
        HoldSeam::slowBelow(local(), callMs);
        QVERIFY(ftp->download(remote, local()));
        // Only the call that first completes the sequence: a later one of
        // the same kind would test another moment.
        const auto reached = [&closeAt] {
            const QStringList calls = HoldSeam::callsHeld();
            int at = 0;
            for (int i = 0; i < calls.size(); ++i) {
                if (calls.at(i) == closeAt.at(at) && ++at == closeAt.size())
                    return i == calls.size() - 1;
            }
            return false;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(reached(), qPrintable(HoldSeam::callsHeld().join(' ')), 60000);
        ftp.reset();
        QCOMPARE(FtpDownloadHelper::waitForCleanUps(), QStringList());
        HoldSeam::release();
        FtpDownloadHelper::waitForDisks();
        // The empty folder copied before the link's file is delivered.
        QStringList delivered = before;
        if (remote == "/FileSave/lk")
            delivered << "lk/e/";
        delivered.sort();
        QCOMPARE(tree(local()), delivered);
    }

    // A disk that holds one call (a hung share, here for as long as the
    // test likes: 30 s and more) while a file transfers: the Cancel is
    // answered within a few seconds all the same; once the disk answers no
    // temporary is left. Nothing of the current file's path was made (its
    // folder c is made only at the file's end), so nothing is named: what
    // stays is what was delivered (the file done, its folders, the empty
    // folder copied), and the next path's folders are not made.
    void aHungDiskIsGivenUpOnWithItsFoldersNamed()
    {
        HoldSeam::Clear clear;
        FtpServer slow(served());
        QVERIFY2(slow.start(64 * 1024), qPrintable(slow.errorText()));
        Ftp ftp;
        QVERIFY(login(ftp, slow));
        Ends ends(&ftp);
        // Every write held: the empty file needs none and is done.
        HoldSeam::holdBelow(local(), {"write"});
        QVERIFY(ftp.download("/FileSave/hung", local()));
        QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 20000);
        QVERIFY2(QFileInfo::exists(local() + "/hung/b/done.csv"), qPrintable(tree(local()).join(' ')));
        QElapsedTimer answer;
        answer.start();
        ftp.cancelDownload("Cancelled.");
        QTRY_COMPARE_WITH_TIMEOUT(ends.list.size(), 1, 30000);
        QVERIFY2(answer.elapsed() < 2 * FtpDownloadHelper::AnswerWithinMs,
                 qPrintable(QString::number(answer.elapsed())));
        QCOMPARE(ends.list.first(), QString("error:Cancelled."));
        HoldSeam::release();
        FtpDownloadHelper::waitForDisks();
        QCOMPARE(tree(local()), QStringList({"hung/", "hung/b/", "hung/b/done.csv", "hung/e/"}));
    }

    // A disk that holds one call of a Cancel's work past the bound, the
    // Cancel come as the file's folders were made at its end: the answer
    // names the folders left readably (the folder they are in and how
    // many), each of them in the program's log, and only those that stay:
    // a removal under way when the disk is given up on goes once the disk
    // answers, and is not named.
    void aHungDiskNamesWhatItLeavesReadably_data()
    {
        QTest::addColumn<QString>("heldCall");
        QTest::addColumn<int>("named");
        QTest::newRow("the temporary's removal held") << "unlink" << 4;
        QTest::newRow("a removal held") << "rmdir" << 3;
    }

    void aHungDiskNamesWhatItLeavesReadably()
    {
        QFETCH(QString, heldCall);
        QFETCH(int, named);
        HoldSeam::Clear clear;
        LogCapture log;
        Ftp ftp;
        QVERIFY(login(ftp, *m_server));
        Ends ends(&ftp);
        HoldSeam::holdBelow(local(), {"mkdir"}, true);
        QVERIFY(ftp.download("/FileSave/deep", local()));
        // deep, p and q made at the file's end, r held: the Cancel comes.
        letTheMakingGoTill(3);
        ftp.cancelDownload("Cancelled.");
        HoldSeam::holdBelow(local(), {heldCall}, true);
        QTRY_COMPARE_WITH_TIMEOUT(ends.list.size(), 1, 30000);
        QCOMPARE(HoldSeam::holding(), 1);
        const QString deep = QDir::toNativeSeparators(local() + "/deep");
        QCOMPARE(ends.list.first(),
                 QString("error:Cancelled.\nThe disk did not answer: %1 was left there, with the folders made "
                         "in it (%2 in all; each is named in the program's log)")
                     .arg(deep)
                     .arg(named));
        const QString lead = "Download: the disk did not answer; folders left: ";
        QStringList logged;
        for (const QString& line : LogCapture::messages()) {
            if (line.startsWith(lead))
                logged = line.mid(lead.size()).split(", ");
        }
        HoldSeam::release();
        FtpDownloadHelper::waitForDisks();
        QStringList left;
        for (const QString& entry : tree(local()))
            left << QDir::toNativeSeparators(local() + "/" + entry.chopped(1));
        QVERIFY2(foldersOnly(tree(local())), qPrintable(tree(local()).join(' ')));
        logged.sort();
        left.sort();
        QCOMPARE(logged, left);
        QCOMPARE(left.size(), named);
    }

    // The file manager's panel while a download cancels on a disk slow at
    // each removal: it holds no window (the main window stays the user's),
    // only the file manager's own acts wait, and the user may stop waiting:
    // told at once, the folders then left named, and those are the ones
    // that stay.
    void theUserMayStopWaitingForACancel()
    {
        TestEnv::clearSettings();
        HoldSeam::Clear clear;
        LogCapture log;
        QStringList asked;
        AbstractMessageBox::setResponder([&asked](AbstractMessageBox* box) {
            asked << box->text();
            box->reject();
        });
        struct Quiet
        {
            ~Quiet() { AbstractMessageBox::clearResponder(); }
        } quiet;
        FileExplorer ex;
        const QString into = local() + "/into";
        copyDeepInto(ex, *m_server, into);
        QVERIFY(!QTest::currentTestFailed());
        // The Cancel comes as the file's four folders are made at its end;
        // each removal answered 1.1 s late: they take seconds, no call past
        // the bound.
        HoldSeam::holdBelow(into, {"mkdir"}, true);
        ex.doPaste();
        QVERIFY(ex.busy() && ex.busy()->isVisible());
        letTheMakingGoTill(3);
        auto* button = ex.busy()->findChild<QPushButton*>("cancelButton");
        QTest::mouseClick(button, Qt::LeftButton);
        HoldSeam::holdBelow(into, {"rmdir"}, false, 1100);
        QTRY_VERIFY_WITH_TIMEOUT(!HoldSeam::callsHeld().isEmpty(), 20000);
        QCOMPARE(ex.busy()->text(), QString("Cancelling..."));
        QVERIFY(ex.busy()->isVisible());
        QCOMPARE(ex.busy()->windowModality(), Qt::NonModal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(!ex.isEnabled());
        // Offered once a double click's second click would have passed.
        QTRY_VERIFY_WITH_TIMEOUT(button->isVisible() && button->isEnabled(), 5000);
        QCOMPARE(button->text(), QString("Stop waiting"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 10000);
        // Told before the clean-up was over.
        QVERIFY2(QFileInfo::exists(into + "/deep"), qPrintable(asked.join('|')));
        QVERIFY(!ex.busy()->isVisible());
        QVERIFY(ex.isEnabled());
        QVERIFY2(asked.first().contains("\nThe clean-up was not waited for: " +
                                        QDir::toNativeSeparators(into + "/deep")),
                 qPrintable(asked.first()));
        const QString lead = "Download: the clean-up was not waited for; folders left: ";
        QStringList logged;
        for (const QString& line : LogCapture::messages()) {
            if (line.startsWith(lead))
                logged = line.mid(lead.size()).split(", ");
        }
        HoldSeam::release();
        FtpDownloadHelper::waitForDisks();
        QVERIFY2(foldersOnly(tree(into)), qPrintable(tree(into).join(' ')));
        QStringList left;
        for (const QString& entry : tree(into))
            left << QDir::toNativeSeparators(into + "/" + entry.chopped(1));
        logged.sort();
        left.sort();
        QCOMPARE(logged, left);
    }

    // The worker, about to go idle, is held there while the window's
    // thread hands over the file's bytes and its end (then it asks for no
    // worker: one is at work): the worker looks again before it goes idle,
    // and the download ends with the file whole.
    void aWorkerGoingIdleLooksAgainForWhatCameMeanwhile()
    {
        static std::atomic<bool> heldOnce{false};
        heldOnce = false;
        DownloadDiskSeam::beforeIdle = [](const std::atomic<bool>& ending) {
            if (heldOnce.exchange(true))
                return;
            QElapsedTimer bound;
            bound.start();
            while (!ending.load() && bound.elapsed() < 20000)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        struct Disarm
        {
            ~Disarm() { DownloadDiskSeam::beforeIdle = nullptr; }
        } disarm;
        Ftp ftp;
        QVERIFY(login(ftp, *m_server));
        Ends ends(&ftp);
        QVERIFY(ftp.download("/FileSave/small.csv", local()));
        QTRY_COMPARE_WITH_TIMEOUT(ends.list.size(), 1, 30000);
        QVERIFY(heldOnce.load());
        QCOMPARE(ends.list, QStringList{QString()});
        QFile file(local() + "/small.csv");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("small\n"));
    }

    void aCleanUpGoesBelowTheNextDownloadsTarget()
    {
        HoldSeam::Clear clear;
        const QString sub = local() + "/sub";
        QVERIFY(QDir().mkpath(sub));
        FtpServer slow(served());
        QVERIFY2(slow.start(64 * 1024), qPrintable(slow.errorText()));
        Ftp ftp;
        QVERIFY(login(ftp, slow));
        Ends ends(&ftp);
        HoldSeam::holdBelow(sub, {"write"}, true);
        QVERIFY(ftp.download("/FileSave/tree", sub));
        QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 10000);
        ftp.cancelDownload("Cancelled.");
        QTRY_COMPARE_WITH_TIMEOUT(firstLines(ends.list), QStringList{"error:Cancelled."}, 3000);
        QVERIFY(ftp.download("/FileSave/big.bin", local()));
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(local()).entryList(QDir::Files | QDir::Hidden).isEmpty(), 10000);
        HoldSeam::release();
        QTRY_COMPARE_WITH_TIMEOUT(ends.list.size(), 2, 60000);
        QCOMPARE(ends.list.last(), QString());
        FtpDownloadHelper::waitForDisks();
        QVERIFY2(foldersOnly(tree(sub)), qPrintable(tree(sub).join(' ')));
        QCOMPARE(QFileInfo(local() + "/big.bin").size(), qint64(256 * 1024));
        QCOMPARE(QDir(local()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
    }

    // A download held by its disk (or a second start's, on its way from a
    // slow server) while another session's download below it is cancelled
    // (the disk answers that one): the cancelled tree's empty folders go
    // before its Cancel is answered, wherever the live download writes, and
    // the live download completes whole.
    void aCleanUpBelowALiveDownload_data()
    {
        QTest::addColumn<QString>("liveRemote");
        QTest::addColumn<bool>("secondStart");
        QTest::addColumn<QString>("cancelledInto");
        QTest::newRow("a file into the folder above") << "big.bin" << false << "sub";
        QTest::newRow("a folder into the folder above, beside them") << "tree" << false << "sub";
        QTest::newRow("its first folder above them") << "sub" << false << "sub";
        QTest::newRow("one of its many folders above them")
            << "many" << false << QString("many/f%1").arg(ManyFolders - 1);
        QTest::newRow("a second start's file into the folder above") << "sub/s.bin" << true << "sub";
        QTest::newRow("a second start's first folder above them") << "sub" << true << "sub";
    }

    void aCleanUpBelowALiveDownload()
    {
        QFETCH(QString, liveRemote);
        QFETCH(bool, secondStart);
        QFETCH(QString, cancelledInto);
        HoldSeam::Clear clear;
        const QString into = local() + "/" + cancelledInto;
        QVERIFY(QDir().mkpath(local() + "/sub"));
        Ftp live;
        Ends liveEnds(&live);
        QProcess second;
        FtpServer slower(served());
        if (secondStart) {
            // A file of 64 KB at 16 KB/s: on its way for some seconds.
            QVERIFY2(slower.start(16 * 1024), qPrintable(slower.errorText()));
            startAgain(second, slower, "/FileSave/" + liveRemote, local());
            const QString where = liveRemote == "sub" ? local() + "/sub" : local();
            QTRY_VERIFY_WITH_TIMEOUT(!QDir(where).entryList(QDir::Files | QDir::Hidden).isEmpty(), 20000);
        } else {
            HoldSeam::holdBelow(local(), {"write"}, true);
            QVERIFY(login(live, *m_server));
            QVERIFY(live.download("/FileSave/" + liveRemote, local()));
            QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 20000);
        }
        QVERIFY(QFileInfo(into).isDir());

        // From a slow server, cancelled while its first file is on its way
        // (the disk answers: its end is told once its clean-up is over).
        FtpServer slow(served());
        QVERIFY2(slow.start(64 * 1024), qPrintable(slow.errorText()));
        Ftp cancelled;
        QVERIFY(login(cancelled, slow));
        Ends cancelledEnds(&cancelled);
        QVERIFY(cancelled.download("/FileSave/tree", into));
        // (Its temporary in tree: d1 is made at the file's end.)
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(into + "/tree/e") &&
                                     !QDir(into + "/tree").entryList(QDir::Files | QDir::Hidden).isEmpty(),
                                 10000);
        cancelled.cancelDownload("Cancelled.");
        QTRY_COMPARE_WITH_TIMEOUT(firstLines(cancelledEnds.list), QStringList{"error:Cancelled."}, 10000);
        const auto cancelledTree = [&] {
            QStringList result;
            for (const QString& entry : tree(into)) {
                if (entry.startsWith("tree/"))
                    result << entry;
            }
            return result;
        };
        if (!secondStart)
            QVERIFY(live.isDownloading());
        QCOMPARE(cancelledTree(), deliveredOfTree());

        if (secondStart) {
            QVERIFY(ended(second, 60000));
            QCOMPARE(second.exitCode(), 0);
        } else {
            HoldSeam::release();
            QTRY_COMPARE_WITH_TIMEOUT(liveEnds.list, QStringList{QString()}, 60000);
        }
        FtpDownloadHelper::waitForDisks();
        QCOMPARE(cancelledTree(), deliveredOfTree());
    }

    // The program is started again while the first start waits for a disk
    // that holds a cancelled download's file: the second start's download
    // of the same tree into the same folder runs in its own process while
    // the disk lets go of the first, or completes and ends before, and
    // loses nothing to the first's clean-up: neither of a small tree (its
    // empty folder included) nor of one with more folders than a download
    // ever keeps open.
    void aSecondStartLosesNothingToAnEarlierCleanUp_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("heldFolder");
        QTest::addColumn<QStringList>("whole");
        QTest::addColumn<bool>("secondEndsFirst");
        QTest::addColumn<bool>("thirdStart");
        QTest::newRow("let go while the second runs") << "tree"
                                                      << "tree" << wholeTree() << false << false;
        QTest::newRow("many folders, let go while the second is on the last file")
            << "many"
            << "many" << manyTree() << false << false;
        QTest::newRow("let go after the second completed and ended")
            << "tree"
            << "tree" << wholeTree() << true << false;
        QTest::newRow("let go after the second ended and a third came and went")
            << "tree"
            << "tree" << wholeTree() << true << true;
    }

    void aSecondStartLosesNothingToAnEarlierCleanUp()
    {
        QFETCH(QString, remote);
        QFETCH(QString, heldFolder);
        QFETCH(QStringList, whole);
        QFETCH(bool, secondEndsFirst);
        QFETCH(bool, thirdStart);
        HoldSeam::Clear clear;
        HoldSeam::holdBelow(local(), {"write"}, true);
        Ftp first;
        QVERIFY(login(first, *m_server));
        Ends firstEnds(&first);
        QVERIFY(first.download("/FileSave/" + remote, local()));
        // (Many folders take a while on a loaded machine: the bound only
        // keeps a fault from hanging the test.)
        QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 120000);
        first.cancelDownload("Cancelled.");
        QTRY_COMPARE_WITH_TIMEOUT(firstEnds.list.size(), 1, 2 * FtpDownloadHelper::AnswerWithinMs);
        QStringList folders;
        for (const QString& entry : whole) {
            if (entry.endsWith('/'))
                folders << entry;
        }
        // Laid out: the folder the held file's temporary is in (the
        // deepest of its path there was: the others are made at the
        // file's end), folders of the tree only.
        const QStringList laidOut = withoutParts(tree(local()));
        QVERIFY2(laidOut.contains(heldFolder + "/"), qPrintable(laidOut.join(' ')));
        for (const QString& entry : laidOut)
            QVERIFY2(folders.contains(entry), qPrintable(entry));

        // A slow server: the second start is still on the file when the
        // first start's disk lets go.
        FtpServer slow(served());
        QVERIFY2(slow.start(64 * 1024), qPrintable(slow.errorText()));
        QProcess second;
        startAgain(second, slow, "/FileSave/" + remote, local());
        QVERIFY(second.waitForStarted(5000));
        if (secondEndsFirst) {
            QVERIFY(second.waitForFinished(120000));
            QCOMPARE(second.exitCode(), 0);
            QCOMPARE(withoutParts(tree(local())), whole);
            // A third start comes and goes meanwhile.
            if (thirdStart) {
                QVERIFY(QDir().mkpath(local() + "/third"));
                whole << "third/"
                      << "third/small.csv";
                whole.sort();
                QProcess third;
                startAgain(third, *m_server, "/FileSave/small.csv", local() + "/third");
                QVERIFY(third.waitForFinished(60000));
                QCOMPARE(third.exitCode(), 0);
            }
            HoldSeam::release();
            FtpDownloadHelper::waitForDisks();
            QCOMPARE(tree(local()), whole);
            return;
        }
        // Its file is on its way beside the first start's. (Each of many
        // folders is listed on its own through the slow server.)
        const auto parts = [&] {
            return QDir(local() + "/" + heldFolder).entryList(QDir::Files | QDir::Hidden).size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(parts(), 2, 60000);

        HoldSeam::release();
        FtpDownloadHelper::waitForDisks();
        QVERIFY(ended(second, 120000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(tree(local()), whole);
    }

    // A download waits on nothing but its own disk. Each row is a paste as
    // a user meets it beside something that is not the download's:
    // - a share whose every call hangs (a lost mount) holds a cancelled
    //   download; a folder downloaded onto the local disk, cancelled, and
    //   the same paste again completes within 2 s, whole;
    // - another program holds `flock -x` on the target folder (a backup
    //   script): the paste completes in under a second, and the program's
    //   end (a second start of it, pasting and ending) does not wait for
    //   the other program;
    // - a drop folder the user may write and enter but not read (0333): a
    //   cancelled tree leaves it clean (an unprivileged user's start: the
    //   modes mean nothing to root).
    void aDownloadWaitsOnNothingButItsOwnDisk_data()
    {
        QTest::addColumn<QString>("beside");
        QTest::newRow("a hung share") << "hung share";
        QTest::newRow("another program's lock on the folder") << "foreign lock";
        QTest::newRow("a folder that may be written but not read") << "drop folder";
    }

    void aDownloadWaitsOnNothingButItsOwnDisk()
    {
        QFETCH(QString, beside);
        HoldSeam::Clear clear;
        FtpServer slow(served());
        QVERIFY2(slow.start(64 * 1024), qPrintable(slow.errorText()));

        if (beside == "hung share") {
            const QString share = local() + "/share";
            const QString home = local() + "/home";
            QVERIFY(QDir().mkpath(share) && QDir().mkpath(home));
            HoldSeam::holdBelow(share);
            Ftp onShare;
            QVERIFY(login(onShare, *m_server));
            Ends shareEnds(&onShare);
            QVERIFY(onShare.download("/FileSave/small.csv", share));
            QTRY_VERIFY_WITH_TIMEOUT(HoldSeam::holding() >= 1, 10000);
            onShare.cancelDownload("Cancelled.");
            QTRY_COMPARE_WITH_TIMEOUT(firstLines(shareEnds.list), QStringList{"error:Cancelled."},
                                      2 * FtpDownloadHelper::AnswerWithinMs);

            // A folder onto the local disk, cancelled half-way: its
            // clean-up is over when the Cancel is answered.
            Ftp ftp;
            QVERIFY(login(ftp, slow));
            Ends ends(&ftp);
            QVERIFY(ftp.download("/FileSave/tree", home));
            QTRY_VERIFY_WITH_TIMEOUT(!QDir(home + "/tree").entryList(QDir::Files | QDir::Hidden).isEmpty(),
                                     20000);
            ftp.cancelDownload("Cancelled.");
            QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{"error:Cancelled."}, 5000);
            QCOMPARE(tree(home), deliveredOfTree());

            // The same paste again.
            pasteCompletesWithin("/FileSave/tree", home, 2000);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(tree(home), wholeTree());
            QCOMPARE(HoldSeam::holding(), 1);
            HoldSeam::release();
            FtpDownloadHelper::waitForDisks();
            QCOMPARE(tree(share), QStringList());
            return;
        }

        if (beside == "foreign lock") {
            const QString target = local() + "/Downloads";
            QVERIFY(QDir().mkpath(target));
            // Another program, one process, holding the folder exclusive.
            QProcess other;
            other.setProgram("/usr/bin/python3");
            other.setArguments({"-c",
                                "import fcntl, os, sys, time\n"
                                "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
                                "fcntl.flock(fd, fcntl.LOCK_EX)\n"
                                "print('held', flush=True)\n"
                                "time.sleep(600)\n",
                                target});
            other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            other.start();
            struct Stop
            {
                QProcess& process;
                ~Stop()
                {
                    process.kill();
                    process.waitForFinished(10000);
                }
            } stop{other};
            QByteArray said;
            QTRY_VERIFY_WITH_TIMEOUT((said += other.readAllStandardOutput()).contains("held"), 20000);

            pasteCompletesWithin("/FileSave/big.bin", target, 1000);
            if (QTest::currentTestFailed())
                return;

            // A second start pastes a tree there, cancels it and ends:
            // the process is gone while the other program still holds its
            // lock, and leaves nothing of the tree.
            QProcess second;
            startAgain(second, slow, "/FileSave/tree", target, "tree");
            QVERIFY2(second.waitForFinished(60000), "the second start did not end beside the foreign lock");
            QCOMPARE(second.exitCode(), 0);
            QCOMPARE(other.state(), QProcess::Running);
            QCOMPARE(tree(target), QStringList{"big.bin"} + deliveredOfTree());
            return;
        }

        // A drop folder: write and enter, no read, for the user who pastes.
        QStringList runAs;
        if (::geteuid() == 0) {
            if (!QFileInfo(QStringLiteral("/usr/bin/setpriv")).isExecutable())
                QSKIP(
                    "root, and no setpriv to paste as an unprivileged user: the modes mean nothing to root");
            runAs = QStringList{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        // Under /tmp, reachable by that user.
        QTemporaryDir place(QStringLiteral("/tmp/tesmond-drop-XXXXXX"));
        QVERIFY(place.isValid());
        QVERIFY(QFile::setPermissions(place.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                        QFileDevice::ExeOther));
        const QString drop = place.path() + "/drop";
        QVERIFY(QDir().mkdir(drop));
        QVERIFY(::chmod(QFile::encodeName(drop).constData(), 0333) == 0);
        QProcess user;
        startAgain(user, slow, "/FileSave/tree", drop, "tree", runAs);
        QVERIFY(user.waitForFinished(60000));
        if (user.exitCode() != 0 && !runAs.isEmpty() && !QFileInfo::exists(drop + "/tree"))
            QSKIP("the unprivileged user cannot run the test program here (its folders are closed to it)");
        QCOMPARE(user.exitCode(), 0);
        QVERIFY(::chmod(QFile::encodeName(drop).constData(), 0700) == 0);
        QCOMPARE(tree(drop), deliveredOfTree());
    }
    // The "Cancelling..." panel no longer holds the program: what the user
    // may do meanwhile must not undo the Cancel nor leave the page held
    // with nothing to say why. Removals are each answered 1.1 s late.
    void theCancellingPanelMeetsTheUsersActs_data()
    {
        QTest::addColumn<QString>("act");
        // The second click of a double click lands where Cancel was.
        QTest::newRow("double click on Cancel") << "double";
        QTest::newRow("language switch") << "language";
        // The user clicks the main window, now free to use.
        QTest::newRow("window brought forward") << "raise";
        QTest::newRow("link lost") << "link";
    }

    void theCancellingPanelMeetsTheUsersActs()
    {
        QFETCH(QString, act);
        TestEnv::clearSettings();
        HoldSeam::Clear clear;
        QStringList asked;
        AbstractMessageBox::setResponder([&asked](AbstractMessageBox* box) {
            asked << box->text();
            box->reject();
        });
        struct Quiet
        {
            ~Quiet() { AbstractMessageBox::clearResponder(); }
        } quiet;
        FileExplorer ex;
        const QString into = local() + "/into";
        copyDeepInto(ex, *m_server, into);
        QVERIFY(!QTest::currentTestFailed());
        // The Cancel comes as the file's folders are made at its end.
        HoldSeam::holdBelow(into, {"mkdir"}, true);
        ex.doPaste();
        QVERIFY(ex.busy() && ex.busy()->isVisible());
        letTheMakingGoTill(3);
        auto* button = ex.busy()->cancelButton();
        QTest::mouseClick(button, Qt::LeftButton);
        HoldSeam::holdBelow(into, {"rmdir"}, false, 1100);
        if (act == "double") {
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 30000);
            HoldSeam::release();
            FtpDownloadHelper::waitForDisks();
            // One Cancel: the download's own folders all go, nothing is
            // given up on.
            QVERIFY2(!asked.first().contains("not waited for"), qPrintable(asked.first()));
            QCOMPARE(tree(into), QStringList());
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!HoldSeam::callsHeld().isEmpty(), 20000);
        if (act == "language") {
            QTranslator zh;
            QVERIFY(zh.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
            QCoreApplication::installTranslator(&zh);
            QCoreApplication::processEvents();
            const QString text = ex.busy()->text();
            const QString words = button->text();
            QCoreApplication::removeTranslator(&zh);
            QCOMPARE(text, QString::fromUtf8("正在取消..."));
            QCOMPARE(words, QString::fromUtf8("停止等待"));
        } else if (act == "link") {
            DialogCloser::closeAll();
            QCoreApplication::processEvents();
            QVERIFY2(ex.isEnabled() || ex.busy()->isVisible(), "the page is held, its panel gone");
        } else if (act == "raise") {
            QWindow* panel = ex.busy()->windowHandle();
            QVERIFY(panel);
            QCOMPARE(panel->transientParent(), ex.windowHandle());
        }
        // The Cancel goes on to its end (told in its box, unless the lost
        // link closed the panel): nothing of the download stays.
        HoldSeam::release();
        QTRY_COMPARE_WITH_TIMEOUT(tree(into), QStringList(), 30000);
        // (The lost link leaves the chain to end with the file manager.)
        if (act != "link") {
            QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 30000);
            FtpDownloadHelper::waitForDisks();
        }
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("TESMOND_SECOND_DOWNLOAD"))
        return secondInstance(argc, argv);
    TestEnv::prepare(argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PA"));
    QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
    TestDownloadDisk tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_downloaddisk.moc"
