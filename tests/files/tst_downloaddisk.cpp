#include "support/ftpserver.h"
#include "support/ftplogin.h"
#include "support/holdseam.h"
#include "support/testenv.h"
#include "support/viewrows.h"

#include "controls/abstractmessagebox.h"
#include "controls/busydialog.h"
#include "files/fileexplorer.h"
#include "files/ftpfilemodeladapter.h"

#include "files/ftp.h"
#include "files/ftpdownloadhelper.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <memory>

#include <sys/file.h>
#include <sys/stat.h>

namespace {

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

// Every file and folder below `folder`, relative, folders with a "/".
QStringList tree(const QString& folder)
{
    QStringList result;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        result << QDir(folder).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? "/" : "");
    }
    result.sort();
    return result;
}

// The folders' numbers ("device inode", as the record has them) of those
// of `paths` that are there.
QSet<QByteArray> folderNumbers(const QStringList& paths)
{
    QSet<QByteArray> result;
    for (const QString& path : paths) {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            result.insert(QByteArray::number(quint64(st.st_dev)) + ' ' +
                          QByteArray::number(quint64(st.st_ino)));
    }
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

// The second start of the program: one download of `remote` into `local`
// from the server at `port`, in a process of its own, with the record the
// starts share at `record`; exits 0 when it is done, else 1 with the reason
// on stderr.
int secondInstance(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = qEnvironmentVariable("TESMOND_SECOND_DOWNLOAD").split('|');
    Ftp ftp;
    if (!FtpLogin::login(ftp, quint16(args.value(0).toUInt()), args.value(1), args.value(2))) {
        std::fprintf(stderr, "no login\n");
        return 1;
    }
    if (!args.value(5).isEmpty())
        FtpDownloadHelper::shareRecord(args.value(5));
    Ends ends(&ftp);
    if (!ftp.download(args.value(3), args.value(4)))
        return 1;
    if (!QTest::qWaitFor([&] { return !ends.list.isEmpty(); }, 120000))
        return 1;
    std::fprintf(stderr, "%s\n", qPrintable(ends.list.first()));
    ftp.close();
    FtpDownloadHelper::waitForDisks();
    return ends.list.first().isEmpty() ? 0 : 1;
}

} // namespace

// Where a download's disk work runs and what it leaves: the GUI thread
// never waits for the disk; a disk that holds a call holds only the
// download onto it; the clean-up of a cancelled download takes away only
// the empty folders it made that no other download (of this program or a
// second start of it, by any path) uses or has used. A share gone quiet is
// played by a seam that holds the C library's disk calls below a folder.
class TestDownloadDisk : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_served;
    std::unique_ptr<FtpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_local;
    // The record the starts share, the test's own (never the user's).
    std::unique_ptr<QTemporaryDir> m_recordFolder;

    QString local() const { return m_local->path(); }
    QString record() const { return m_recordFolder->filePath("downloads"); }
    QString served() const { return m_served->path(); }

    // Notes in the record, as a download of another start would, every
    // number near the one a folder made in `folder` gets now: the folders a
    // download makes there next get numbers noted before they were made.
    bool noteNumbersAround(const QString& folder) const
    {
        const QString probe = folder + "/probe";
        struct stat st;
        if (!QDir().mkdir(probe) || ::stat(QFile::encodeName(probe).constData(), &st) != 0 ||
            !QDir().rmdir(probe))
            return false;
        QByteArray lines;
        const qint64 near = 100000;
        for (qint64 ino = qMax<qint64>(1, qint64(st.st_ino) - near); ino <= qint64(st.st_ino) + near; ++ino)
            lines += QByteArray::number(quint64(st.st_dev)) + ' ' + QByteArray::number(ino) + '\n';
        QFile noted(record());
        return noted.open(QIODevice::Append) && noted.write(lines) == lines.size();
    }

    // The tree the tests fetch: two files in two folders, and an empty
    // folder the instrument has.
    static QStringList wholeTree()
    {
        return {"tree/", "tree/d1/", "tree/d1/a.csv", "tree/d2/", "tree/d2/b.csv", "tree/e/"};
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
    // `remote` into `folder` from `server`, with the test's record.
    void startAgain(QProcess& process, const FtpServer& server, const QString& remote, const QString& folder) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESMOND_SECOND_DOWNLOAD", QStringList{QString::number(server.port()), server.user(),
                                                          server.password(), remote, folder, record()}
                                                  .join('|'));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.start(QCoreApplication::applicationFilePath(), QStringList());
    }

    // The clean-up of an earlier download, held by its disk: `first`'s
    // download of the tree into `folder`, cancelled while the disk holds
    // its first write, then its first removal held. (The caller returns
    // when a step failed.)
    void holdACleanUp(Ftp& first, const QString& folder) const
    {
        QVERIFY(login(first, *m_server));
        Ends ends(&first);
        HoldSeam::holdBelow(folder, {"write"}, true);
        QVERIFY(first.download("/FileSave/tree", folder));
        QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 10000);
        first.cancelDownload("Cancelled.");
        QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{"error:Cancelled."}, 3000);
        // The write lets go, the clean-up's first removal is held.
        HoldSeam::holdBelow(folder, {"rmdir"});
        QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 10000);
    }

private slots:
    void initTestCase()
    {
        m_served = std::make_unique<QTemporaryDir>();
        writeFile(served() + "/FileSave/tree/d1/a.csv", QByteArray(200 * 1024, 'a'));
        writeFile(served() + "/FileSave/tree/d2/b.csv", "b\n");
        QVERIFY(QDir().mkpath(served() + "/FileSave/tree/e"));
        writeFile(served() + "/FileSave/big.bin", QByteArray(256 * 1024, 'x'));
        writeFile(served() + "/FileSave/small.csv", "small\n");
        writeFile(served() + "/FileSave/sub/s.bin", QByteArray(64 * 1024, 's'));
        for (const QString& entry : manyTree()) {
            if (entry.endsWith('/'))
                QVERIFY(QDir().mkpath(served() + "/FileSave/" + entry));
        }
        writeFile(served() + "/FileSave/many/z/last.bin", QByteArray(256 * 1024, 'l'));
        m_server = std::make_unique<FtpServer>(served());
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    // Each test runs as the program does: with a record of its own that
    // the starts share.
    void init()
    {
        m_local = std::make_unique<QTemporaryDir>();
        QVERIFY(m_local->isValid());
        m_recordFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_recordFolder->isValid());
        FtpDownloadHelper::shareRecord(record());
    }

    void cleanup()
    {
        HoldSeam::release();
        FtpDownloadHelper::waitForDisks();
        FtpDownloadHelper::shareRecord(QString());
        m_recordFolder.reset();
        m_local.reset();
    }

    // A share holds every call: the download's folders, its file and its
    // clean-up wait in its own worker, never in the GUI thread; Cancel ends
    // it for the user at once, and once the share answers nothing is left.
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
        QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{"error:Cancelled."}, 2 * FtpDownloadHelper::AnswerWithinMs);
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
        QCOMPARE(tree(local()), QStringList());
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
            QTRY_COMPARE_WITH_TIMEOUT(ends.list.size(), i, 2000);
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
        QTest::newRow("the same path") << false;
        QTest::newRow("through a link") << true;
    }

    void aCleanUpLeavesWhatALaterDownloadUsed()
    {
        QFETCH(bool, throughALink);
        HoldSeam::Clear clear;
        const QString target = local() + "/target";
        QVERIFY(QDir().mkpath(target));
        QString second = target;
        if (throughALink) {
            second = local() + "/link";
            QVERIFY(QFile::link(target, second));
        }
        HoldSeam::holdBelow(target, {"write"}, true);
        Ftp first;
        QVERIFY(login(first, *m_server));
        Ends firstEnds(&first);
        QVERIFY(first.download("/FileSave/tree", target));
        QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 10000);
        first.cancelDownload("Cancelled.");
        QTRY_COMPARE_WITH_TIMEOUT(firstEnds.list, QStringList{"error:Cancelled."}, 2000);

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

    // The clean-up of a cancelled download holds its target while it takes
    // its folders away (the share holds a removal): a new download of the same tree says
    // that it waits, and once the share answers it makes the folder anew
    // and completes. Cancel while it waits ends it at once; once the share
    // answers no file is left (the empty folders that either might still
    // have used may stay).
    void aDownloadSaysItWaitsForAnEarlierCleanUp_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("the share answers") << false;
        QTest::newRow("Cancel while it waits") << true;
    }

    void aDownloadSaysItWaitsForAnEarlierCleanUp()
    {
        QFETCH(bool, cancel);
        HoldSeam::Clear clear;
        Ftp first;
        holdACleanUp(first, local());
        if (QTest::currentTestFailed())
            return;

        Ftp later;
        QVERIFY(login(later, *m_server));
        Ends laterEnds(&later);
        QSignalSpy waiting(&later, &Ftp::downloadWaiting);
        QVERIFY(later.download("/FileSave/tree", local()));
        QVERIFY(waiting.wait(10000));
        // (The clean-up holds the target itself until it is done.)
        QVERIFY2(waiting.first().first().toString().startsWith(local() + "/tree"),
                 qPrintable(waiting.first().first().toString()));
        QVERIFY(laterEnds.list.isEmpty());
        if (cancel) {
            later.cancelDownload("Cancelled.");
            QTRY_COMPARE_WITH_TIMEOUT(laterEnds.list, QStringList{"error:Cancelled."},
                                      2 * FtpDownloadHelper::AnswerWithinMs);
            QCOMPARE(HoldSeam::holding(), 1);
            HoldSeam::release();
            FtpDownloadHelper::waitForDisks();
            for (const QString& entry : tree(local()))
                QVERIFY2(entry.endsWith('/') && wholeTree().contains(entry), qPrintable(entry));
            return;
        }
        HoldSeam::release();
        QTRY_COMPARE_WITH_TIMEOUT(laterEnds.list, QStringList{QString()}, 10000);
        FtpDownloadHelper::waitForDisks();
        QCOMPARE(tree(local()), wholeTree());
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
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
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
        QTRY_COMPARE_WITH_TIMEOUT(asked, QStringList{"small.csv already exists, do you want to replace it?"}, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!ex.busy()->isVisible(), 10000);
        QCOMPARE(asked.size(), 1);
        QFile file(held + "/small.csv");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), replace ? QByteArray("small\n") : QByteArray("mine"));
    }

    // A clean-up held by its disk below its target keeps nothing locked
    // above it: a download into the folder above (the same disk) neither
    // waits for it nor says it does.
    void aHeldCleanUpHoldsNoDownloadAboveIt()
    {
        HoldSeam::Clear clear;
        const QString a = local() + "/a";
        QVERIFY(QDir().mkpath(a));
        Ftp first;
        holdACleanUp(first, a);
        if (QTest::currentTestFailed())
            return;

        Ftp second;
        QVERIFY(login(second, *m_server));
        Ends secondEnds(&second);
        QSignalSpy waiting(&second, &Ftp::downloadWaiting);
        QVERIFY(second.download("/FileSave/small.csv", local()));
        QVERIFY2(QTest::qWaitFor([&] { return !secondEnds.list.isEmpty(); }, 5000),
                 "the download into the folder above did not end while the clean-up was held");
        QCOMPARE(secondEnds.list.first(), QString());
        QVERIFY2(waiting.isEmpty(), qPrintable(waiting.isEmpty() ? QString() : waiting.first().first().toString()));
        HoldSeam::release();
        FtpDownloadHelper::waitForDisks();
        QCOMPARE(tree(a), QStringList());
    }

    // A download cancelled half-way on a disk that answers, after another
    // start's download used folders beside it (noted in the record): its
    // clean-up still takes away every folder it made. A record that cannot
    // be opened is said once, and downloads and clean-ups go on as without
    // one.
    void aCancelTakesItsOwnFoldersWithTheRecord_data()
    {
        QTest::addColumn<bool>("recordOpens");
        QTest::newRow("the record in use") << true;
        QTest::newRow("a record that cannot be opened") << false;
    }

    void aCancelTakesItsOwnFoldersWithTheRecord()
    {
        QFETCH(bool, recordOpens);
        const QString mine = local() + "/mine";
        const QString other = local() + "/other";
        QVERIFY(QDir().mkpath(mine) && QDir().mkpath(other));
        if (recordOpens) {
            QProcess second;
            startAgain(second, *m_server, "/FileSave/tree", other);
            QVERIFY(second.waitForFinished(60000));
            QCOMPARE(second.exitCode(), 0);
            QFile noted(record());
            QVERIFY(noted.open(QIODevice::ReadOnly));
            QVERIFY(!noted.readAll().isEmpty());
        } else {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("shared record .* cannot be opened"));
            FtpDownloadHelper::shareRecord(m_recordFolder->filePath("missing/downloads"));
        }
        FtpServer slow(served());
        QVERIFY2(slow.start(64 * 1024), qPrintable(slow.errorText()));
        for (int round = 0; round < 2; ++round) {
            Ftp ftp;
            QVERIFY(login(ftp, slow));
            Ends ends(&ftp);
            QVERIFY(ftp.download("/FileSave/tree", mine));
            QTRY_COMPARE_WITH_TIMEOUT(QDir(mine + "/tree/d1").entryList(QDir::Files | QDir::Hidden).size(), 1, 20000);
            ftp.cancelDownload("Cancelled.");
            QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{"error:Cancelled."}, 5000);
            FtpDownloadHelper::waitForDisks();
            QCOMPARE(tree(mine), QStringList());
        }
    }

    // A folder's number is given again once the folder is gone (ext4 hands
    // it to the next folder made; a stick put in again numbers its folders
    // anew): a line of the record written before a download made a folder
    // never keeps that folder. Played two ways: the record holds, before the
    // download, lines for every number near the one a folder made there now
    // gets (whatever the disk's way of giving numbers); or the user deletes
    // the tree a finished download used and noted (a row skipped where the
    // disk gave the new folders other numbers). The download, cancelled on a
    // disk that answers, takes away every folder it made.
    void aNotedNumberKeepsNoFolderMadeAfterIt_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("the numbers around noted before") << false;
        QTest::newRow("a tree downloaded twice, then deleted") << true;
    }

    void aNotedNumberKeepsNoFolderMadeAfterIt()
    {
        QFETCH(bool, deleted);
        if (deleted) {
            for (int round = 0; round < 2; ++round) {
                Ftp ftp;
                QVERIFY(login(ftp, *m_server));
                Ends ends(&ftp);
                QVERIFY(ftp.download("/FileSave/tree", local()));
                QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{QString()}, 10000);
            }
            FtpDownloadHelper::waitForDisks();
            QVERIFY(QDir(local() + "/tree").removeRecursively());
        } else {
            QVERIFY(noteNumbersAround(local()));
        }
        FtpServer slow(served());
        QVERIFY2(slow.start(64 * 1024), qPrintable(slow.errorText()));
        Ftp ftp;
        QVERIFY(login(ftp, slow));
        Ends ends(&ftp);
        QVERIFY(ftp.download("/FileSave/tree", local()));
        QTRY_COMPARE_WITH_TIMEOUT(QDir(local() + "/tree/d1").entryList(QDir::Files | QDir::Hidden).size(), 1,
                                  20000);
        const QString made = local() + "/tree";
        const QSet<QByteArray> numbers = folderNumbers({made, made + "/d1", made + "/d2", made + "/e"});
        ftp.cancelDownload("Cancelled.");
        QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{"error:Cancelled."}, 5000);
        FtpDownloadHelper::waitForDisks();
        QFile noted(record());
        QVERIFY(noted.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = noted.readAll().split('\n');
        if (!numbers.intersects(QSet<QByteArray>(lines.begin(), lines.end())))
            QSKIP("this disk gave the new folders numbers not noted before");
        QVERIFY2(tree(local()).isEmpty(), qPrintable("left: " + tree(local()).join(' ')));
    }

    // A clean-up holds a folder exclusive while it looks whether it may
    // take it away (played by the test's own lock, taken the moment the
    // download opens its target): a look of a moment is waited for without
    // a word; a wait that lasts is told, and its end too, before the
    // download goes on and completes.
    void aWaitIsToldOnlyWhenItLasts_data()
    {
        QTest::addColumn<bool>("lasts");
        QTest::newRow("a look of a moment") << false;
        QTest::newRow("a clean-up that lasts") << true;
    }

    void aWaitIsToldOnlyWhenItLasts()
    {
        QFETCH(bool, lasts);
        HoldSeam::Clear clear;
        const QString target = local() + "/target";
        QVERIFY(QDir().mkpath(target));
        const int held = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(held >= 0);
        struct Close
        {
            int fd;
            ~Close() { ::close(fd); }
        } closeAtEnd{held};
        HoldSeam::holdBelow(target, {"open"}, true);
        Ftp ftp;
        QVERIFY(login(ftp, *m_server));
        QStringList heard;
        QObject context;
        connect(&ftp, &Ftp::downloadWaiting, &context, [&heard](const QString& folder) { heard << folder; });
        Ends ends(&ftp);
        QVERIFY(ftp.download("/FileSave/small.csv", target));
        // The download opens its target; the lock is there before its look.
        QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 10000);
        QVERIFY(::flock(held, LOCK_EX) == 0);
        QElapsedTimer moment;
        moment.start();
        HoldSeam::release();
        if (!lasts) {
            // (No event loop turns meanwhile: the download's news waits.)
            QThread::msleep(30);
            QVERIFY(::flock(held, LOCK_UN) == 0);
            if (moment.elapsed() >= 90)
                QSKIP("The machine held the test longer than a moment");
            QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{QString()}, 10000);
            QCOMPARE(heard, QStringList());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{target}, 10000);
        QVERIFY(ends.list.isEmpty());
        QVERIFY(::flock(held, LOCK_UN) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{QString()}, 10000);
        QCOMPARE(heard, (QStringList{target, QString()}));
        QCOMPARE(tree(target), QStringList{"small.csv"});
    }

    // As a user meets it in one window: a tree pasted into a folder on a
    // share that holds its write, Cancel, then a file pasted into the
    // folder above; the share answers while that file still arrives. The
    // file is written in that folder alone: the tree's empty folders go.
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
        QTRY_COMPARE_WITH_TIMEOUT(ends.list, QStringList{"error:Cancelled."}, 3000);
        QVERIFY(ftp.download("/FileSave/big.bin", local()));
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(local()).entryList(QDir::Files | QDir::Hidden).isEmpty(), 10000);
        HoldSeam::release();
        QTRY_COMPARE_WITH_TIMEOUT(ends.list.size(), 2, 60000);
        QCOMPARE(ends.list.last(), QString());
        FtpDownloadHelper::waitForDisks();
        QCOMPARE(tree(sub), QStringList());
        QCOMPARE(tree(local()), (QStringList{"big.bin", "sub/"}));
    }

    // A download held by its disk (or a second start's, on its way from a
    // slow server) while another session's download below it is cancelled
    // (the disk answers that one): the cancelled tree's empty folders go
    // when the live download only writes its one entry in a folder above
    // them (its target); they stay while it may write below them (its own
    // folders, also past those it keeps open), and still once it completed.
    void aCleanUpBelowALiveDownload_data()
    {
        QTest::addColumn<QString>("liveRemote");
        QTest::addColumn<bool>("secondStart");
        QTest::addColumn<QString>("cancelledInto");
        QTest::addColumn<QStringList>("left");
        const QStringList folders{"tree/", "tree/d1/", "tree/d2/", "tree/e/"};
        QTest::newRow("a file into the folder above: they go") << "big.bin" << false << "sub" << QStringList();
        QTest::newRow("a folder into the folder above, beside them: they go")
            << "tree" << false << "sub" << QStringList();
        QTest::newRow("its first folder above them: they stay") << "sub" << false << "sub" << folders;
        QTest::newRow("one of its folders past those it keeps open: they stay")
            << "many" << false << QString("many/f%1").arg(ManyFolders - 1) << folders;
        QTest::newRow("a second start's file into the folder above: they go")
            << "sub/s.bin" << true << "sub" << QStringList();
        QTest::newRow("a second start's first folder above them: they stay") << "sub" << true << "sub" << folders;
    }

    void aCleanUpBelowALiveDownload()
    {
        QFETCH(QString, liveRemote);
        QFETCH(bool, secondStart);
        QFETCH(QString, cancelledInto);
        QFETCH(QStringList, left);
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
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(into + "/tree/e") &&
                                     !QDir(into + "/tree/d1").entryList(QDir::Files | QDir::Hidden).isEmpty(),
                                 10000);
        cancelled.cancelDownload("Cancelled.");
        QTRY_COMPARE_WITH_TIMEOUT(cancelledEnds.list, QStringList{"error:Cancelled."}, 10000);
        const auto cancelledTree = [&] {
            QStringList result;
            for (const QString& entry : tree(into)) {
                if (entry.startsWith("tree/"))
                    result << entry;
            }
            return result;
        };
        if (secondStart) {
            if (second.state() != QProcess::Running)
                QSKIP("The second start ended before the clean-up: the machine was too slow");
        } else {
            QVERIFY(live.isDownloading());
        }
        QCOMPARE(cancelledTree(), left);

        if (secondStart) {
            QVERIFY(second.waitForFinished(60000));
            QCOMPARE(second.exitCode(), 0);
        } else {
            HoldSeam::release();
            QTRY_COMPARE_WITH_TIMEOUT(liveEnds.list, QStringList{QString()}, 60000);
        }
        FtpDownloadHelper::waitForDisks();
        QCOMPARE(cancelledTree(), left);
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
        QTest::addColumn<bool>("notedBefore"); // the numbers around noted before the first made its folders
        QTest::newRow("let go while the second runs") << "tree"
                                                      << "tree/d1" << wholeTree() << false << false << false;
        QTest::newRow("many folders, let go while the second is on the last file")
            << "many"
            << "many/z" << manyTree() << false << false << false;
        QTest::newRow("let go after the second completed and ended")
            << "tree"
            << "tree/d1" << wholeTree() << true << false << false;
        QTest::newRow("let go after the second ended and a third came and went")
            << "tree"
            << "tree/d1" << wholeTree() << true << true << false;
        // The second notes its folders although their numbers have lines
        // already (about folders gone before these were made).
        QTest::newRow("let go after the second ended, its numbers noted before")
            << "tree"
            << "tree/d1" << wholeTree() << true << false << true;
    }

    void aSecondStartLosesNothingToAnEarlierCleanUp()
    {
        QFETCH(QString, remote);
        QFETCH(QString, heldFolder);
        QFETCH(QStringList, whole);
        QFETCH(bool, secondEndsFirst);
        QFETCH(bool, thirdStart);
        QFETCH(bool, notedBefore);
        if (notedBefore)
            QVERIFY(noteNumbersAround(local()));
        HoldSeam::Clear clear;
        HoldSeam::holdBelow(local(), {"write"}, true);
        Ftp first;
        QVERIFY(login(first, *m_server));
        Ends firstEnds(&first);
        QVERIFY(first.download("/FileSave/" + remote, local()));
        QTRY_COMPARE_WITH_TIMEOUT(HoldSeam::holding(), 1, 10000);
        first.cancelDownload("Cancelled.");
        QTRY_COMPARE_WITH_TIMEOUT(firstEnds.list.size(), 1, 2000);
        QStringList folders;
        for (const QString& entry : whole) {
            if (entry.endsWith('/'))
                folders << entry;
        }
        QCOMPARE(withoutParts(tree(local())), folders);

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
            // A third start comes and goes meanwhile: the first start still
            // lives, so what the second noted stays noted.
            if (thirdStart) {
                QVERIFY(QDir().mkpath(local() + "/third"));
                whole << "third/" << "third/small.csv";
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
        QVERIFY(second.waitForFinished(120000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(tree(local()), whole);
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
