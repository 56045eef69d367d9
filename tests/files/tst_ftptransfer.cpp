#include "support/ftpserver.h"
#include "support/ftplogin.h"
#include "support/sanitizer.h"
#include "support/scriptedftp.h"
#include "support/syncseam.h"
#include "support/testenv.h"
#include "support/writeseam.h"

#include "files/ftp.h"
#include "files/ftpclient.h"
#include "files/ftpdownloadhelper.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <limits>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// A disk the test mounted, unmounted with it.
struct TestMount
{
    QByteArray path;
    bool mounted = false;
    ~TestMount()
    {
        if (mounted)
            ::umount(path.constData());
    }
};

// Every message the program writes while a test runs, for the checks that
// the password never shows.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_messages << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

// A new folder in the temporary location, removed with everything in it.
// Unlike QTemporaryDir's, it is made without a change of mode afterwards,
// which a disk without modes (FAT, many shares) refuses.
class Folder
{
public:
    Folder()
    {
        QByteArray name = QFile::encodeName(QDir::tempPath() + "/Tesmond-XXXXXX");
        if (::mkdtemp(name.data()))
            m_path = QFile::decodeName(name);
    }
    ~Folder()
    {
        if (!m_path.isEmpty())
            QDir(m_path).removeRecursively();
    }
    QString path() const { return m_path; }

private:
    QString m_path;
};

} // namespace

// Downloads and uploads against a real server on loopback: the tree a
// download makes, its failures (missing path, a folder that cannot be made,
// a listing that fails, a server that dies mid-file), the temporary name,
// the password kept out of every text, uploads, servers that misbehave
// (no HELP, a file cut short or too long, PASV naming another host, folders
// nested without end), a full disk, a disk that fails to write back, a
// slow disk's sync and what happens during it, a disk that holds a write,
// a replace (also on a disk without modes), a download cancelled at every
// step, and the progress of a whole tree.
class TestFtpTransfer : public QObject
{
    Q_OBJECT

    Folder* m_dir = nullptr;
    Folder* m_local = nullptr;
    FtpServer* m_server = nullptr;

    QString root() const { return m_dir->path(); }
    QString local() const { return m_local->path(); }

    static void writeFile(const QString& path, const QByteArray& data = "x")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Every file and folder below `folder`, relative, folders with a "/".
    static QStringList tree(const QString& folder)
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

    bool login(Ftp& ftp, FtpServer* server = nullptr)
    {
        server = server ? server : m_server;
        return FtpLogin::login(ftp, server->port(), server->user(), server->password());
    }

    // Waits for the outcome of operation `op`: "" for success, else the
    // error text (prefixed "error:").
    static QString outcome(Ftp& ftp, int op, int timeoutMs = 10000)
    {
        QString result;
        bool done = false;
        QMetaObject::Connection a = QObject::connect(&ftp, &Ftp::finished, &ftp, [&](int o) {
            if (o == op && !done) {
                done = true;
                result = QString();
            }
        });
        QMetaObject::Connection b = QObject::connect(&ftp, &Ftp::error, &ftp, [&](int o, const QString& err) {
            if (o == op && !done) {
                done = true;
                result = "error:" + err;
            }
        });
        (void)QTest::qWaitFor([&] { return done; }, timeoutMs);
        QObject::disconnect(a);
        QObject::disconnect(b);
        return done ? result : QStringLiteral("<no outcome>");
    }

    // Records every end of a download of `ftp`: "" done, "error:<text>"
    // failed. `recording` is the connections' context: declared after the
    // list (and so gone before it), it ends the recording before the list
    // goes, also when a failed check returns while the session lives on.
    static void recordDownloads(Ftp* ftp, QStringList* reports, QObject* recording)
    {
        connect(ftp, &Ftp::finished, recording, [reports](int op) {
            if (op == Ftp::OpDownload)
                *reports << QString();
        });
        connect(ftp, &Ftp::error, recording, [reports](int op, const QString& err) {
            if (op == Ftp::OpDownload)
                *reports << "error:" + err;
        });
    }

private slots:
    void initTestCase()
    {
        m_dir = new Folder;
        QVERIFY(!root().isEmpty());
        m_server = new FtpServer(root(), "ftp-user", "s3cret:@pw");
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void cleanupTestCase()
    {
        delete m_server;
        delete m_dir;
    }

    void init()
    {
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
        writeFile(root() + "/FileSave/a.csv", "1,2\n3,4\n");
        writeFile(root() + "/FileSave/data/a.csv", "data a\n");
        writeFile(root() + "/FileSave/data/sub/b.csv", "data sub b\n");
        writeFile(root() + QString::fromUtf8("/FileSave/数据 #1?%.csv"), "zh\n");
        m_local = new Folder;
        QVERIFY(!local().isEmpty());
        m_server->clearLog();
    }

    void cleanup()
    {
        delete m_local;
        m_local = nullptr;
    }

    void downloadLaysOutTheTree_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one file") << "/FileSave/a.csv" << QStringList{"a.csv"};
        QTest::newRow("a name with URL characters")
            << QString::fromUtf8("/FileSave/数据 #1?%.csv") << QStringList{QString::fromUtf8("数据 #1?%.csv")};
        QTest::newRow("a folder keeps its shape")
            << "/FileSave/data" << QStringList{"data/", "data/a.csv", "data/sub/", "data/sub/b.csv"};
        QTest::newRow("the root's contents land in the folder")
            << "/"
            << QStringList{"FileSave/",       "FileSave/a.csv",   "FileSave/data/", "FileSave/data/a.csv",
                           "FileSave/data/sub/", "FileSave/data/sub/b.csv", QString::fromUtf8("FileSave/数据 #1?%.csv")};
    }

    void downloadLaysOutTheTree()
    {
        QFETCH(QString, remote);
        QFETCH(QStringList, expected);
        expected.sort();
        Ftp ftp;
        QVERIFY(login(ftp));
        QVERIFY(ftp.download(remote, local() + "/"));
        QCOMPARE(outcome(ftp, Ftp::OpDownload), QString());
        QCOMPARE(tree(local()), expected);
        for (const QString& path : expected) {
            if (!path.endsWith('/')) {
                const QString remoteFile = root() + (remote == "/" ? "/" : QFileInfo(remote).path() + "/") + path;
                QCOMPARE(readFile(local() + "/" + path), readFile(remoteFile));
            }
        }
        // One GET per file.
        QTRY_COMPARE(m_server->logCount("RETR "), expected.filter(QRegularExpression("[^/]$")).size());
    }

    void downloadFailures()
    {
        Ftp ftp;
        QVERIFY(login(ftp));
        QVERIFY(!ftp.download(QString(), local()));

        QVERIFY(ftp.download("/FileSave/none", local()));
        QCOMPARE(outcome(ftp, Ftp::OpDownload), QStringLiteral("error:No such file or directory"));

        // A file where the folder should go: nothing below it is fetched.
        writeFile(local() + "/data", "in the way");
        QVERIFY(ftp.download("/FileSave/data", local()));
        QCOMPARE(outcome(ftp, Ftp::OpDownload), QStringLiteral("error:Can not create directory:data"));
        QCOMPARE(tree(local()), QStringList{"data"});
        QCOMPARE(m_server->logCount("RETR "), 0);

        // A link to nothing where the folder should go: told before any
        // file is fetched, not after the first file's whole transfer.
        QVERIFY(QFile::remove(local() + "/data"));
        QCOMPARE(::symlink("nowhere", QFile::encodeName(local() + "/data").constData()), 0);
        QVERIFY(ftp.download("/FileSave/data", local()));
        QCOMPARE(outcome(ftp, Ftp::OpDownload), QStringLiteral("error:Can not create directory:data"));
        QCOMPARE(m_server->logCount("RETR "), 0);
        QVERIFY(QFile::remove(local() + "/data"));
        writeFile(local() + "/data", "in the way");

        // A folder that refuses new folders: the one that could not be made
        // is named, as the system's word alone would not say which.
        {
            QTemporaryDir disk;
            const QByteArray at = QFile::encodeName(disk.path());
            TestMount mount{at};
            // Read-only for root too where the test may mount a disk; else
            // a folder without the right to write.
            if (geteuid() == 0)
                mount.mounted = ::mount("tmpfs", at.constData(), "tmpfs", MS_RDONLY, "size=8k") == 0;
            else
                QCOMPARE(::chmod(at.constData(), 0500), 0);
            // (Root with no disk of its own may write every folder.)
            if (geteuid() != 0 || mount.mounted) {
                QVERIFY(ftp.download("/FileSave/data", disk.path()));
                QCOMPARE(outcome(ftp, Ftp::OpDownload), QStringLiteral("error:Can not create directory:data"));
                QCOMPARE(tree(disk.path()), QStringList());
            }
            ::chmod(at.constData(), 0700);
        }

        // A folder where the file should go: the system says why.
        QVERIFY(QDir().mkpath(local() + "/a.csv"));
        QVERIFY(ftp.download("/FileSave/a.csv", local()));
        QCOMPARE(outcome(ftp, Ftp::OpDownload), "error:" + QString::fromLocal8Bit(strerror(EISDIR)));
        QCOMPARE(tree(local()), (QStringList{"a.csv/", "data"}));
    }

    // A download over a file the user agreed to replace replaces it and
    // keeps its mode, where the disk keeps modes at all. Also run on a disk
    // that refuses every change of mode, as FAT or many shares do
    // (files/tst_ftptransfer_on_fuse_without_chmod): the file is replaced
    // all the same.
    void replacingAFileKeepsItsMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("rw-r-----") << 0640;
        QTest::newRow("rw-------") << 0600;
        QTest::newRow("rwxr-xr-x") << 0755;
    }

    void replacingAFileKeepsItsMode()
    {
        QFETCH(int, mode);
        const QString path = local() + "/a.csv";
        writeFile(path, "the copy from before");
        const QByteArray name = QFile::encodeName(path);
        // A disk without modes says no, and keeps the mode it gives.
        const bool keepsModes = ::chmod(name.constData(), mode_t(mode)) == 0;
        struct stat before;
        QCOMPARE(::stat(name.constData(), &before), 0);
        if (keepsModes)
            QCOMPARE(int(before.st_mode & 0777), mode);
        Ftp ftp;
        QVERIFY(login(ftp));
        QVERIFY(ftp.download("/FileSave/a.csv", local()));
        QCOMPARE(outcome(ftp, Ftp::OpDownload), QString());
        QCOMPARE(readFile(path), readFile(root() + "/FileSave/a.csv"));
        QCOMPARE(tree(local()), QStringList{"a.csv"});
        struct stat after;
        QCOMPARE(::stat(name.constData(), &after), 0);
        QCOMPARE(int(after.st_mode & 0777), int(before.st_mode & 0777));
    }

    // A file the user may not write is not replaced behind its back by the
    // rename: the download says why and leaves the file and no temporary.
    // (Root may write any file: skipped when run as root.)
    void aFileThatMayNotBeWrittenStays()
    {
        if (::geteuid() == 0)
            QSKIP("root may write every file");
        const QString path = local() + "/a.csv";
        writeFile(path, "the copy from before");
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        Ftp ftp;
        QVERIFY(login(ftp));
        QVERIFY(ftp.download("/FileSave/a.csv", local()));
        QCOMPARE(outcome(ftp, Ftp::OpDownload), "error:" + QString::fromLocal8Bit(strerror(EACCES)));
        FtpDownloadHelper::waitForDisks();
        QCOMPARE(readFile(path), QByteArray("the copy from before"));
        QCOMPARE(tree(local()), QStringList{"a.csv"});
    }

    // On a share far away every call is a round trip: a folder of files
    // costs the share about as many calls as `cp -r` of it does, the
    // temporary name, the one sync and the rename included. Counted by the
    // pass-through (files/tst_ftptransfer_on_far_share, which logs every
    // call; skipped elsewhere), for the calls on the copy's folder and
    // below it, so that the server reading its files does not count.
    void aFolderCostsTheShareAboutWhatCpCosts()
    {
        const QString log = qEnvironmentVariable("VANTREL_FUSE_CALL_LOG");
        if (log.isEmpty())
            QSKIP("needs the pass-through's log of its calls (files/tst_ftptransfer_on_far_share)");
        constexpr int Files = 20;
        for (int i = 0; i < Files; ++i)
            writeFile(root() + QString("/FileSave/many/f%1.csv").arg(i), QByteArray(20000, 'x'));
        // The pass-through's name of a folder below the temporary one.
        const QString shown = "/" + QFileInfo(QDir::tempPath()).fileName() + "/" + QFileInfo(local()).fileName();
        const auto callsOn = [&](const QString& folder, qint64 from) {
            QFile file(log);
            if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
                return -1;
            const QByteArray below = QFile::encodeName(shown + "/" + folder);
            int calls = 0;
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QByteArray path = line.mid(line.indexOf(' ') + 1);
                calls += path == below || path.startsWith(below + '/');
            }
            return calls;
        };
        QVERIFY(QDir().mkpath(local() + "/ours") && QDir().mkpath(local() + "/cp"));

        qint64 from = QFileInfo(log).size();
        Ftp ftp;
        QVERIFY(login(ftp));
        QVERIFY(ftp.download("/FileSave/many", local() + "/ours"));
        QCOMPARE(outcome(ftp, Ftp::OpDownload, 60000), QString());
        FtpDownloadHelper::waitForDisks();
        QCOMPARE(tree(local() + "/ours/many").size(), Files);
        const int ours = callsOn("ours", from);

        from = QFileInfo(log).size();
        QCOMPARE(QProcess::execute("cp", {"-r", root() + "/FileSave/many", local() + "/cp/many"}), 0);
        QCOMPARE(tree(local() + "/cp/many").size(), Files);
        const int cp = callsOn("cp", from);

        qInfo("calls on the share for %d files: %d by the download, %d by cp -r", Files, ours, cp);
        QVERIFY(cp > 0);
        QVERIFY2(ours <= 2 * cp, qPrintable(QString("%1 calls beside %2 for cp -r").arg(ours).arg(cp)));
    }

    // Names up to the file system's limit of 255 bytes arrive under that
    // name, whatever the temporary file is called meanwhile.
    void longNamesArrive_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("255 bytes") << QString(251, 'n') + ".csv";
        QTest::newRow("255 bytes of UTF-8") << QString::fromUtf8("数").repeated(85);
        QTest::newRow("254 bytes") << QString(250, 'n') + ".csv";
    }

    void longNamesArrive()
    {
        QFETCH(QString, name);
        QVERIFY(QFile::encodeName(name).size() >= 254);
        const QByteArray content(3 * 1024 * 1024 + 17, 'l');
        writeFile(root() + "/FileSave/" + name, content);
        writeFile(local() + "/" + name, "the copy from before");
        Ftp ftp;
        QVERIFY(login(ftp));
        QVERIFY(ftp.download("/FileSave/" + name, local()));
        QCOMPARE(outcome(ftp, Ftp::OpDownload), QString());
        QCOMPARE(tree(local()), QStringList{name});
        QVERIFY(readFile(local() + "/" + name) == content);
    }

    // A download onto a symbolic link writes the file it names; the link
    // stays, and nothing else is left in either folder.
    void aLinkStaysALink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("linkTarget");
        QTest::newRow("link into another folder") << "a.csv" << "../shared/a.csv";
        QTest::newRow("link to a link") << "a.csv" << "b.csv";
        QTest::newRow("link to a file not there yet") << "a.csv" << "../shared/new.csv";
    }

    void aLinkStaysALink()
    {
        QFETCH(QString, link);
        QFETCH(QString, linkTarget);
        const QString dl = local() + "/dl";
        const QString shared = local() + "/shared";
        QVERIFY(QDir().mkpath(dl));
        QVERIFY(QDir().mkpath(shared));
        writeFile(shared + "/a.csv", "the old bytes");
        if (linkTarget == "b.csv")
            QVERIFY(QFile::link("../shared/a.csv", dl + "/b.csv"));
        QVERIFY(QFile::link(linkTarget, dl + "/" + link));
        Ftp ftp;
        QVERIFY(login(ftp));
        QVERIFY(ftp.download("/FileSave/a.csv", dl));
        QCOMPARE(outcome(ftp, Ftp::OpDownload), QString());
        const QFileInfo info(dl + "/" + link);
        QVERIFY(info.isSymLink());
        QCOMPARE(QFile::symLinkTarget(dl + "/" + link), QFileInfo(dl + "/" + linkTarget).absoluteFilePath());
        const QString named = linkTarget.endsWith("new.csv") ? shared + "/new.csv" : shared + "/a.csv";
        QCOMPARE(readFile(named), readFile(root() + "/FileSave/a.csv"));
        QStringList expected{"dl/", "dl/a.csv", "shared/", "shared/a.csv"};
        if (linkTarget == "b.csv")
            expected << "dl/b.csv";
        if (named.endsWith("new.csv"))
            expected << "shared/new.csv";
        expected.sort();
        QCOMPARE(tree(local()), expected);
    }

    // A download onto a chain of links that ends nowhere follows the chain
    // as the system does: the file the last link names is made, every link
    // stays. A link's text counts from the folder the link is in. More
    // links than the system follows (a loop) fail with the system's
    // reason, leaving the links as they were and nothing beside them, also
    // when the chain ends in a file that is there.
    void aChainOfLinksIsFollowed_data()
    {
        // "name>target", the name below the local folder; "name>" a file
        // that is there.
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("made");      // the file the bytes go to, or empty
        QTest::addColumn<QString>("error");
        QTest::newRow("three names, the last not there")
            << QStringList{"dl/a.csv>b.csv", "dl/b.csv>c.csv"} << "dl/c.csv" << QString();
        QTest::newRow("through another folder")
            << QStringList{"dl/a.csv>../shared/b.csv", "shared/b.csv>c.csv"} << "shared/c.csv" << QString();
        QTest::newRow("into a folder reached through a link")
            << QStringList{"dl/a.csv>../via/b.csv", "via>shared/deeper", "shared/deeper/b.csv>../c.csv"}
            << "shared/c.csv" << QString();
        QStringList forty;
        for (int i = 0; i < 40; ++i)
            forty << QStringLiteral("dl/%1.csv>%2.csv").arg(i == 0 ? QStringLiteral("a") : QString::number(i)).arg(i + 1);
        QTest::newRow("40 links") << forty << "dl/40.csv" << QString();
        QStringList fortyOne = forty;
        fortyOne << "dl/40.csv>41.csv";
        QTest::newRow("41 links") << fortyOne << QString() << QString::fromLocal8Bit(strerror(ELOOP));
        QTest::newRow("40 links to a file there") << forty + QStringList{"dl/40.csv>"} << "dl/40.csv" << QString();
        QTest::newRow("41 links to a file there")
            << fortyOne + QStringList{"dl/41.csv>"} << QString() << QString::fromLocal8Bit(strerror(ELOOP));
        QTest::newRow("a loop") << QStringList{"dl/a.csv>b.csv", "dl/b.csv>a.csv"} << QString()
                                << QString::fromLocal8Bit(strerror(ELOOP));
    }

    void aChainOfLinksIsFollowed()
    {
        QFETCH(QStringList, links);
        QFETCH(QString, made);
        QFETCH(QString, error);
        QVERIFY(QDir().mkpath(local() + "/dl"));
        QVERIFY(QDir().mkpath(local() + "/shared/deeper"));
        QStringList expected{"dl/", "shared/", "shared/deeper/"};
        for (const QString& link : qAsConst(links)) {
            const QStringList parts = link.split('>');
            if (parts[1].isEmpty())
                writeFile(local() + "/" + parts[0], "old");
            else
                QVERIFY(QFile::link(parts[1], local() + "/" + parts[0]));
            expected << parts[0] + (parts[0] == "via" ? "/" : "");
        }
        Ftp ftp;
        QVERIFY(login(ftp));
        QVERIFY(ftp.download("/FileSave/a.csv", local() + "/dl"));
        const QString outcomeText = outcome(ftp, Ftp::OpDownload);
        if (error.isEmpty()) {
            QCOMPARE(outcomeText, QString());
            QCOMPARE(readFile(local() + "/" + made), readFile(root() + "/FileSave/a.csv"));
            if (!expected.contains(made))
                expected << made;
        } else {
            QVERIFY2(outcomeText.startsWith("error:") && outcomeText.contains(error), qPrintable(outcomeText));
        }
        for (const QString& link : qAsConst(links)) {
            const QStringList parts = link.split('>');
            if (parts[1].isEmpty()) {
                if (made != parts[0])
                    QCOMPARE(readFile(local() + "/" + parts[0]), QByteArray("old"));
                continue;
            }
            const QString name = local() + "/" + parts[0];
            QVERIFY2(QFileInfo(name).isSymLink(), qPrintable(parts[0]));
            QCOMPARE(QFileInfo(name).symLinkTarget(),
                     QFileInfo(QFileInfo(name).absolutePath() + "/" + parts[1]).absoluteFilePath());
        }
        // Every entry, links to nothing among them, none followed.
        QStringList found;
        QDirIterator it(local(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            found << QDir(local()).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? "/" : "");
        }
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
    }

    // A folder's file far larger than what may wait in memory, onto a disk
    // slower than the network: the server is held back instead, so memory
    // stays bounded, the progress is what the disk
    // holds, and a cancel or the session closing at any point is answered
    // at once, its end reported when the disk holds nothing of it.
    void aSlowDiskHoldsTheServerBack_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<qint64>("stopAt"); // bytes on the disk
        QTest::newRow("to the end") << "" << qint64(0);
        QTest::newRow("cancel while the disk is behind") << "cancel" << qint64(2 * 1024 * 1024);
        QTest::newRow("cancel once every byte has arrived") << "cancel" << qint64(14 * 1024 * 1024);
        QTest::newRow("session closed while the disk is behind") << "close" << qint64(2 * 1024 * 1024);
        QTest::newRow("session gone while the disk is behind") << "delete" << qint64(2 * 1024 * 1024);
    }

    void aSlowDiskHoldsTheServerBack()
    {
        QFETCH(QString, stop);
        QFETCH(qint64, stopAt);
        WriteSeam::Clear clearer;
        // Four times the most the download lets wait for the disk.
        const int size = 16 * 1024 * 1024 + 5;
        QByteArray content(size, Qt::Uninitialized);
        for (int i = 0; i < size; ++i)
            content[i] = char(i % 251);
        writeFile(root() + "/FileSave/deep/sub/big.bin", content);
        content.clear();
        auto session = std::make_unique<Ftp>();
        Ftp& ftp = *session;
        QVERIFY(login(ftp));
        // Bytes below the download's folder, hidden files too.
        const auto onDisk = [this] {
            qint64 bytes = 0;
            QDirIterator it(local(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                it.next();
                bytes += it.fileInfo().size();
            }
            return bytes;
        };
        QStringList ahead;
        QElapsedTimer sinceStop;
        QStringList reports;
        QStringList leftAtReport;
        qint64 answeredIn = -1;
        const auto ended = [&](const QString& report) {
            reports << report;
            leftAtReport = tree(local());
            if (sinceStop.isValid())
                answeredIn = sinceStop.elapsed();
        };
        // The context of the recording: it goes before what it records
        // into, and before the session where that goes first.
        auto recording = std::make_unique<QObject>();
        connect(&ftp, &Ftp::downloadProgress, recording.get(), [&](qint64 done, qint64) {
            // (Once stopped, the file goes whatever was reported.)
            const qint64 disk = onDisk();
            if (done > disk && !sinceStop.isValid())
                ahead << QStringLiteral("%1 reported with %2 on the disk").arg(done).arg(disk);
        });
        connect(&ftp, &Ftp::finished, recording.get(), [&](int op) {
            if (op == Ftp::OpDownload)
                ended(QString());
        });
        connect(&ftp, &Ftp::error, recording.get(), [&](int op, const QString& err) {
            if (op == Ftp::OpDownload)
                ended("error:" + err);
        });
        const qint64 idle = WriteSeam::statusKiB("VmRSS");
        QVERIFY(WriteSeam::resetPeakMemory());
        // About 4 MB/s, far slower than the loopback.
        WriteSeam::slowBelow(local(), std::chrono::milliseconds(1));
        QVERIFY(ftp.download("/FileSave/deep", local()));
        if (!stop.isEmpty()) {
            QVERIFY(QTest::qWaitFor([&] { return onDisk() >= stopAt || !reports.isEmpty(); }, 60000));
            QVERIFY(reports.isEmpty());
            sinceStop.start();
            if (stop == "cancel") {
                ftp.cancelDownload("Cancelled.");
            } else if (stop == "close") {
                ftp.close();
            } else {
                // The session goes with its owner, which no longer hears
                // it: what is left to see is the disk.
                recording.reset();
                session.reset();
            }
        }
        if (stop == "delete") {
            // Once the disk is done, nothing of the download is left, its
            // folders neither.
            QTRY_COMPARE_WITH_TIMEOUT(tree(local()), QStringList(), 10000);
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return !reports.isEmpty(); }, 60000));
        const qint64 peak = WriteSeam::statusKiB("VmHWM");
        WriteSeam::slowBelow(QString(), std::chrono::milliseconds(0));
        qInfo("peak memory %lld KiB above idle, answered in %lld ms", peak - idle, answeredIn);
        QVERIFY2(ahead.isEmpty(), qPrintable(ahead.mid(0, 3).join("; ")));
        if (stop.isEmpty()) {
            QCOMPARE(reports, QStringList{QString()});
            QCOMPARE(leftAtReport, (QStringList{"deep/", "deep/sub/", "deep/sub/big.bin"}));
            QFile file(local() + "/deep/sub/big.bin");
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll() == readFile(root() + "/FileSave/deep/sub/big.bin"));
        } else {
            QVERIFY2(answeredIn < 500, qPrintable(QStringLiteral("answered in %1 ms").arg(answeredIn)));
            QCOMPARE(reports, QStringList{stop == "cancel" ? "error:Cancelled." : "error:Aborted."});
            // What the end says is what the disk holds: nothing.
            QCOMPARE(leftAtReport, QStringList());
        }
        QCoreApplication::processEvents();
        QCOMPARE(reports.size(), 1);
        TESMOND_SKIP_MEMORY_CHECK_UNDER_SANITIZER();
        QVERIFY2(peak - idle < 10 * 1024, qPrintable(QStringLiteral("%1 KiB above idle").arg(peak - idle)));
    }

    // A disk that holds one write for long (a share gone quiet): a cancel,
    // or the session closing or going, is answered all the same while the
    // disk still holds the write: the download ends once, as failed, and a
    // new one may start. What it left (the partial file) goes once the disk
    // gives the write back, without the event loop's help; the file's
    // folders are made only at its end, so there are none to name or leave.
    void aDiskHoldingAWrite_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::addColumn<QString>("said");
        QTest::newRow("cancel") << "cancel" << "error:Cancelled.";
        QTest::newRow("session closed") << "close" << "error:Aborted.";
        QTest::newRow("session gone") << "delete" << "";
    }

    void aDiskHoldingAWrite()
    {
        QFETCH(QString, stop);
        QFETCH(QString, said);
        WriteSeam::Clear clearer;
        writeFile(root() + "/FileSave/deep/sub/big.bin", QByteArray(3 * 1024 * 1024, 'h'));
        auto session = std::make_unique<Ftp>();
        QVERIFY(login(*session));
        QStringList reports;
        auto recording = std::make_unique<QObject>();
        recordDownloads(session.get(), &reports, recording.get());
        WriteSeam::holdBelow(local());
        QVERIFY(session->download("/FileSave/deep", local()));
        QTRY_COMPARE_WITH_TIMEOUT(WriteSeam::holding(), 1, 10000);
        QVERIFY(reports.isEmpty());
        if (stop == "cancel") {
            session->cancelDownload("Cancelled.");
        } else if (stop == "close") {
            session->close();
        } else {
            // The session goes with its owner, which no longer hears it
            // (whatever its destructor still says): the user sees the
            // window go at once, and the disk is left below.
            recording.reset();
            session.reset();
        }
        if (session) {
            // Told at once, and with no folder kept by the hung disk: its
            // temporary waits in the target.
            QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 5000);
            QCOMPARE(reports.first(), said);
        }
        // The disk has not let go: the answer did not wait for it.
        QCOMPARE(WriteSeam::holding(), 1);
        if (session)
            QVERIFY(!session->isDownloading());
        if (stop == "cancel")
            QVERIFY(session->download("/FileSave/a.csv", local()));
        QVERIFY(!tree(local()).isEmpty());

        WriteSeam::release();
        // No file of the first download is left; the second one's file
        // (written once the disk came back) arrived.
        QList<QStringList> lefts{QStringList()};
        if (stop == "cancel")
            lefts = {QStringList{"a.csv"}};
        QElapsedTimer clock;
        clock.start();
        while (!lefts.contains(tree(local())) && clock.elapsed() < 10000) {
            if (session)
                QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        QVERIFY2(lefts.contains(tree(local())), qPrintable(tree(local()).join(QLatin1Char(' '))));
        // The worker names the file first and reports after: the report
        // may come later than the file.
        if (session) {
            const QStringList all =
                stop == "cancel" ? QStringList{reports.value(0), QString()} : QStringList{reports.value(0)};
            QTRY_COMPARE_WITH_TIMEOUT(reports, all, 10000);
        }
    }

    void partialListingIsAFailure()
    {
        // The account may not list one folder of the tree: the download
        // fetches nothing instead of reporting part of the tree as done.
        writeFile(root() + "/FileSave/data/locked/c.csv");
        FtpServer restricted(root(), "ftp-user", "pw");
        QVERIFY2(restricted.start(0, QString(), {"FileSave/data/locked:e"}), qPrintable(restricted.errorText()));
        Ftp ftp;
        QVERIFY(login(ftp, &restricted));
        QVERIFY(ftp.download("/FileSave/data", local()));
        QCOMPARE(outcome(ftp, Ftp::OpDownload), QStringLiteral("error:Listing failed"));
        QCOMPARE(tree(local()), QStringList());
    }

    void serverDyingMidFileLeavesNoFile()
    {
        writeFile(root() + "/FileSave/big.bin", QByteArray(2 * 1024 * 1024, 'b'));
        writeFile(local() + "/big.bin", "the copy from before");
        FtpServer slow(root(), "ftp-user", "pw");
        QVERIFY2(slow.start(256 * 1024), qPrintable(slow.errorText()));
        Ftp ftp;
        // Qt Network may wait for the dead server's word: the stall
        // time-out ends the wait.
        ftp.client()->setReplyTimeout(2000);
        QVERIFY(login(ftp, &slow));
        QSignalSpy errors(&ftp, &Ftp::error);
        QSignalSpy progress(&ftp, &Ftp::downloadProgress);
        QVERIFY(ftp.download("/FileSave/big.bin", local()));
        // Some of the file has arrived, under no name of the folder.
        QVERIFY(QTest::qWaitFor(
            [&] { return !progress.isEmpty() && progress.last()[0].toLongLong() > 100000; }, 8000));
        QVERIFY(progress.last()[0].toLongLong() < 2 * 1024 * 1024);
        QCOMPARE(readFile(local() + "/big.bin"), QByteArray("the copy from before"));
        slow.kill();
        QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, 10000);
        QCOMPARE(errors[0][0].toInt(), int(Ftp::OpDownload));
        QVERIFY(!errors[0][1].toString().isEmpty());
        // The old file is untouched and no partial or temporary file stays.
        QCOMPARE(readFile(local() + "/big.bin"), QByteArray("the copy from before"));
        QCOMPARE(tree(local()), QStringList{"big.bin"});
    }

    void silentServerGivesUp()
    {
        writeFile(root() + "/FileSave/big.bin", QByteArray(1024 * 1024, 'b'));
        FtpServer slow(root(), "ftp-user", "pw");
        QVERIFY2(slow.start(64 * 1024), qPrintable(slow.errorText()));
        Ftp ftp;
        // Long enough that a loaded machine's server answers the first
        // part in time.
        ftp.client()->setReplyTimeout(3000);
        QVERIFY(login(ftp, &slow));
        QSignalSpy progress(&ftp, &Ftp::downloadProgress);
        QVERIFY(ftp.download("/FileSave/big.bin", local()));
        QVERIFY(QTest::qWaitFor([&] { return !progress.isEmpty() && progress.last()[0].toLongLong() > 0; }, 8000));
        slow.freeze();
        QCOMPARE(outcome(ftp, Ftp::OpDownload, 20000), QStringLiteral("error:The server did not answer within 3 s."));
        slow.thaw();
        QCOMPARE(tree(local()), QStringList());
    }

    void passwordStaysOutOfEveryText()
    {
        // A password of URL characters: no spelling of it may show in an
        // error text or a log line.
        const QString password = QStringLiteral("my pass@1/#?");
        FtpServer server(root(), "ftp-user", password);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        g_messages.clear();
        g_previousHandler = qInstallMessageHandler(recordMessage);
        QStringList texts;
        {
            Ftp ftp;
            QVERIFY(login(ftp, &server));
            QCOMPARE(ftp.hostPort(), QStringLiteral("127.0.0.1:%1").arg(server.port()));
            QVERIFY(ftp.download("/FileSave/gone.csv", local()));
            texts << outcome(ftp, Ftp::OpDownload);
            FtpDownloadHelper helper(&ftp);
            QSignalSpy errors(&helper, &FtpDownloadHelper::downloadError);
            QVERIFY(helper.Download("/FileSave/gone.csv", local()));
            QVERIFY(errors.wait(10000));
            texts << errors[0][0].toString();
            QVERIFY(helper.Download("/FileSave/a.csv", local()));
            QVERIFY(QTest::qWaitFor([&] { return !helper.isDownloading(); }, 10000));
            QCOMPARE(readFile(local() + "/a.csv"), QByteArray("1,2\n3,4\n"));
            writeFile(local() + "/up.csv", "up");
            QVERIFY(ftp.upload(local() + "/up.csv", "/none"));
            texts << outcome(ftp, Ftp::OpUpload);
        }
        qInstallMessageHandler(g_previousHandler);
        texts << g_messages;
        QVERIFY(texts.size() > 3);
        for (const QString& text : qAsConst(texts)) {
            for (const QString& spelling : {QStringLiteral("my pass"), QStringLiteral("pass@1"),
                                            QStringLiteral("pass%401"), QStringLiteral("my%20pass")})
                QVERIFY2(!text.contains(spelling), "a text spells the password");
        }
        // The server heard it only in the login.
        QVERIFY(!server.log().contains("pass@1"));
    }

    void passwordWithURLCharactersLogsIn()
    {
        Ftp ftp;
        QVERIFY(login(ftp));
        FtpDownloadHelper helper(&ftp);
        QSignalSpy errors(&helper, &FtpDownloadHelper::downloadError);
        QVERIFY(helper.Download("/FileSave/gone.csv", local()));
        QVERIFY(errors.wait(10000));
        const QString text = errors[0][0].toString();
        QVERIFY2(!text.contains("s3cret"), qPrintable(text));
        QCOMPARE(tree(local()), QStringList());
    }

    // Servers that lie or misbehave: a download is reported complete only
    // with every byte of the file, and its data comes from the instrument.
    void hostileServers_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("complete");
        QTest::newRow("no HELP") << "no-help" << true;
        QTest::newRow("PASV names another host") << "pasv-elsewhere" << true;
        QTest::newRow("half the file, then complete") << "short" << false;
        QTest::newRow("twice the file, then complete") << "long" << false;
    }

    void hostileServers()
    {
        QFETCH(QString, mode);
        QFETCH(bool, complete);
        const QByteArray content = QByteArray(990, 'c');
        writeFile(root() + "/FileSave/d.bin", content);
        writeFile(local() + "/d.bin", "the copy from before");
        FtpServer hostile(root(), "ftp-user", "pw");
        hostile.setHostile(mode);
        QVERIFY2(hostile.start(), qPrintable(hostile.errorText()));
        Ftp ftp;
        QVERIFY(login(ftp, &hostile));
        QVERIFY(ftp.download("/FileSave/d.bin", local()));
        const QString result = outcome(ftp, Ftp::OpDownload);
        if (complete) {
            QCOMPARE(result, QString());
            QCOMPARE(readFile(local() + "/d.bin"), content);
        } else {
            QVERIFY2(result.startsWith("error:") && result.contains("990"), qPrintable(result));
            QCOMPARE(readFile(local() + "/d.bin"), QByteArray("the copy from before"));
        }
        QCOMPARE(tree(local()), QStringList{"d.bin"});
        // Binary type, no HELP; the file came over one data connection.
        const QString log = hostile.log();
        QVERIFY2(!log.contains("CMD HELP"), qPrintable(log));
        QVERIFY2(log.contains("CMD TYPE"), qPrintable(log));
        QCOMPARE(hostile.logCount("CMD RETR"), 1);

        // An upload runs the same way.
        writeFile(local() + "/u.csv", "uploaded\n");
        QVERIFY(ftp.upload(local() + "/u.csv", "/FileSave"));
        QCOMPARE(outcome(ftp, Ftp::OpUpload), QString());
        QCOMPARE(readFile(root() + "/FileSave/u.csv"), QByteArray("uploaded\n"));
    }

    void listedSizeIsCheckedWithoutSize()
    {
        // A server without SIZE: the size its listing gave is the measure.
        writeFile(root() + "/FileSave/d.bin", QByteArray(990, 'c'));
        FtpServer hostile(root(), "ftp-user", "pw");
        hostile.setHostile("short-no-size");
        QVERIFY2(hostile.start(), qPrintable(hostile.errorText()));
        Ftp ftp;
        QVERIFY(login(ftp, &hostile));
        FtpDownloadHelper helper(&ftp);
        QSignalSpy errors(&helper, &FtpDownloadHelper::downloadError);
        QSignalSpy done(&helper, &FtpDownloadHelper::downloadFinished);
        // A listed size the file does not have fails the file although the
        // server calls it complete.
        QVERIFY(helper.Download("/FileSave/d.bin", local(), 990));
        QTRY_COMPARE_WITH_TIMEOUT(errors.size() + done.size(), 1, 10000);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(tree(local()), QStringList());
        // The same through the session: the listing gave the size.
        QVERIFY(ftp.download("/FileSave/d.bin", local()));
        const QString result = outcome(ftp, Ftp::OpDownload);
        QVERIFY2(result.contains("Received 495 of the file's 990 bytes."), qPrintable(result));
        QCOMPARE(tree(local()), QStringList());
    }

    void nestedWithoutEndIsRefused()
    {
        FtpServer hostile(root(), "ftp-user", "pw");
        hostile.setHostile("nested");
        QVERIFY2(hostile.start(), qPrintable(hostile.errorText()));
        Ftp ftp;
        QVERIFY(login(ftp, &hostile));
        QVERIFY(ftp.download("/FileSave/d", local()));
        const QString result = outcome(ftp, Ftp::OpDownload, 60000);
        QCOMPARE(result, QStringLiteral("error:Listing failed: folders nested deeper than %1 levels.")
                             .arg(FtpRecursiveListHelper::DefaultMaxDepth));
        QVERIFY(hostile.logCount("CMD LIST") <= FtpRecursiveListHelper::DefaultMaxDepth + 2);
        QCOMPARE(tree(local()), QStringList());
        QCOMPARE(hostile.logCount("CMD RETR"), 0);
    }

    void treeLimits_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("error");
        QTest::newRow("within both") << 2 << 4 << "";
        QTest::newRow("too deep") << 1 << 100 << "Listing failed: folders nested deeper than 1 levels.";
        QTest::newRow("too many") << 10 << 3 << "Listing failed: more than 3 files and folders.";
    }

    void treeLimits()
    {
        QFETCH(int, depth);
        QFETCH(int, entries);
        QFETCH(QString, error);
        // /FileSave/data holds a.csv and sub/b.csv: two levels, four entries.
        Ftp ftp;
        QVERIFY(login(ftp));
        FtpRecursiveListHelper lister(&ftp);
        lister.setLimits(depth, entries);
        QSignalSpy listed(&lister, &FtpRecursiveListHelper::listed);
        QSignalSpy failed(&lister, &FtpRecursiveListHelper::failed);
        lister.list("/FileSave/data");
        QTRY_COMPARE(listed.size() + failed.size(), 1);
        if (error.isEmpty()) {
            QCOMPARE(listed.size(), 1);
            QCOMPARE(listed[0][0].value<QList<FtpFileInfo>>().size(), 4);
        } else {
            QCOMPARE(failed.size(), 1);
            QCOMPARE(failed[0][0].toString(), error);
        }
    }

    // A download into a full disk: the flush fails, and so does the file.
    // A disk with no room, or room for part of the file: the download
    // fails with the system's reason and leaves the old copy.
    void fullDiskFailsTheDownload_data()
    {
        QTest::addColumn<int>("room");
        QTest::newRow("no room") << 0;
        QTest::newRow("room for part of the file") << 4096;
    }

    void fullDiskFailsTheDownload()
    {
        QFETCH(int, room);
        // More than the file device buffers, so that one write meets the end.
        writeFile(root() + "/FileSave/d.bin", QByteArray(room ? 64 * 1024 + 990 : 990, 'c'));
        QTemporaryDir disk;
        TestMount mount{QFile::encodeName(disk.path())};
        // A small disk of our own where the test may mount one.
        if (geteuid() == 0 && ::mount("tmpfs", mount.path.constData(), "tmpfs", 0, "size=8k") == 0)
            mount.mounted = true;
        const bool mounted = mount.mounted;
        writeFile(disk.path() + "/d.bin", "the copy from before");
        Ftp ftp;
        QVERIFY(login(ftp));
        rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        if (mounted) {
            // Fill the disk to the last byte.
            QFile filler(disk.path() + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (filler.write(block) > 0 && filler.flush()) {
            }
            QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - room)));
            filler.close();
        } else {
            // Without the right to mount a small disk, no file of this
            // process may grow: the same failing write.
            signal(SIGXFSZ, SIG_IGN);
            rlimit tight = old;
            tight.rlim_cur = room ? room : 100;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
        }
        QVERIFY(ftp.download("/FileSave/d.bin", disk.path()));
        const QString result = outcome(ftp, Ftp::OpDownload);
        setrlimit(RLIMIT_FSIZE, &old);
        QCOMPARE(result, "error:" + QString::fromLocal8Bit(strerror(mounted ? ENOSPC : EFBIG)));
        QCOMPARE(readFile(disk.path() + "/d.bin"), QByteArray("the copy from before"));
        QDir dir(disk.path());
        dir.setFilter(QDir::Files | QDir::Hidden);
        QStringList left = dir.entryList();
        left.removeAll("filler");
        QCOMPARE(left, QStringList{"d.bin"});
    }

    // Cancel, or the session closing, stops the download at once: it ends
    // once, as failed, and leaves nothing behind.
    void cancelStopsTheDownload_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("close");
        QTest::newRow("while listing") << "trickled-listing" << false;
        QTest::newRow("while a file arrives") << "no-help" << false;
        QTest::newRow("session closed while listing") << "trickled-listing" << true;
        QTest::newRow("session closed while a file arrives") << "no-help" << true;
    }

    void cancelStopsTheDownload()
    {
        QFETCH(QString, mode);
        QFETCH(bool, close);
        writeFile(root() + "/FileSave/big.bin", QByteArray(2 * 1024 * 1024, 'b'));
        FtpServer slow(root(), "ftp-user", "pw");
        slow.setHostile(mode);
        QVERIFY2(slow.start(mode == "no-help" ? 64 * 1024 : 0), qPrintable(slow.errorText()));
        Ftp ftp;
        QVERIFY(login(ftp, &slow));
        QSignalSpy errors(&ftp, &Ftp::error);
        QSignalSpy progress(&ftp, &Ftp::downloadProgress);
        QVERIFY(ftp.download("/FileSave/big.bin", local()));
        if (mode == "no-help")
            QVERIFY(QTest::qWaitFor([&] { return !progress.isEmpty(); }, 8000));
        else
            QVERIFY(slow.waitForLog("CMD LIST"));
        QVERIFY(ftp.isDownloading());
        if (close) {
            ftp.close();
        } else {
            ftp.cancelDownload("Cancelled.");
        }
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].toInt(), int(Ftp::OpDownload));
        QCOMPARE(errors[0][1].toString(), close ? QStringLiteral("Aborted.") : QStringLiteral("Cancelled."));
        QVERIFY(!ftp.isDownloading());
        QTRY_COMPARE(tree(local()), QStringList());
        // Nothing more is fetched.
        const int retr = slow.logCount("CMD RETR");
        QVERIFY(retr <= 1);
        QTRY_VERIFY(!ftp.findChild<FtpDownloadHelper*>() || !ftp.findChild<FtpDownloadHelper*>()->isDownloading());
        QCOMPARE(errors.size(), 1);
    }

    // Cancel at whatever step the download's own connection waits for the
    // server: the download ends once, as cancelled, leaves no file, and the
    // next one works.
    void cancelAtEveryStep_data()
    {
        QTest::addColumn<QString>("step");
        for (const char* step : {"connecting", "greeting", "USER", "PASS", "TYPE", "SIZE", "PASV", "RETR", "data"})
            QTest::newRow(step) << QString::fromLatin1(step);
    }

    void cancelAtEveryStep()
    {
        QFETCH(QString, step);
        const QByteArray content(256 * 1024, 'f');
        ScriptedFtpServer server;
        server.setFile(content);
        server.setListing({QStringLiteral("-rw-r--r--   1 o g %1 Jan 01  2020 f.bin").arg(content.size())});
        // The session's connection comes first, then the download's.
        server.holdAt(step, 2);
        QVERIFY(server.start());
        Ftp ftp;
        ftp.client()->setReplyTimeout(60000);
        QSignalSpy finished(&ftp, &Ftp::finished);
        ftp.connectToHost("127.0.0.1", server.port(), "user", "password");
        QTRY_VERIFY(finished.size() == 2); // connected, logged in
        QSignalSpy errors(&ftp, &Ftp::error);
        QSignalSpy progress(&ftp, &Ftp::downloadProgress);
        QVERIFY(ftp.download("/FileSave/f.bin", local()));
        QVERIFY(server.waitForHold());
        FtpDownloadHelper* helper = nullptr;
        QTRY_VERIFY((helper = ftp.findChild<FtpDownloadHelper*>()) && helper->isDownloading());
        auto* transfer = helper->findChild<FtpClient*>();
        QVERIFY(transfer);
        if (step == "connecting")
            QTRY_COMPARE(transfer->state(), FtpClient::Connecting);
        else if (step == "data")
            QTRY_VERIFY(!progress.isEmpty());

        ftp.cancelDownload("Cancelled.");
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].toInt(), int(Ftp::OpDownload));
        QCOMPARE(errors[0][1].toString(), QStringLiteral("Cancelled."));
        QVERIFY(!ftp.isDownloading());
        QVERIFY(!helper->isDownloading());
        QVERIFY(!transfer->hasPendingCommands());
        QCOMPARE(transfer->currentId(), 0);
        QCOMPARE(tree(local()), QStringList());

        server.release();
        QVERIFY(ftp.download("/FileSave/f.bin", local()));
        QCOMPARE(outcome(ftp, Ftp::OpDownload), QString());
        QCOMPARE(readFile(local() + "/f.bin"), content);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(finished.size(), 3);
    }

    // A disk that takes the bytes but fails to write them back: the
    // download fails and nothing takes the file's name.
    void failedWriteBackFailsTheDownload()
    {
        writeFile(root() + "/FileSave/d.bin", QByteArray(4096, 'd'));
        writeFile(local() + "/a.csv", "the copy from before");
        Ftp ftp;
        QVERIFY(login(ftp));
        SyncSeam::failBelow(local());
        QVERIFY(ftp.download("/FileSave/d.bin", local()));
        const QString fresh = outcome(ftp, Ftp::OpDownload);
        QVERIFY(ftp.download("/FileSave/a.csv", local()));
        const QString replacing = outcome(ftp, Ftp::OpDownload);
        SyncSeam::failBelow(QString());
        QCOMPARE(fresh, QStringLiteral("error:") + qt_error_string(EIO));
        QCOMPARE(replacing, QStringLiteral("error:") + qt_error_string(EIO));
        QCOMPARE(tree(local()), QStringList{"a.csv"});
        QCOMPARE(readFile(local() + "/a.csv"), QByteArray("the copy from before"));
    }

    // A finished file is synced to a slow disk (the sync waits until the
    // test lets it go): the session goes on answering meanwhile, and
    // whatever happens during the sync, the download ends once, the file
    // under its name only when it is complete on the disk, and no file of
    // the sync is left behind. A cancel waits for the sync and drops the
    // file; a session that closes ends the download once the sync is over;
    // one that goes with its owner leaves nobody to hear of it, and the
    // disk holds nothing of the download once the sync is over.
    void whileTheFileIsSynced_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("remote");
        // "" done, "error:<text>" failed, "none" nobody hears of it.
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("files");
        const QString file = QStringLiteral("/FileSave/a.csv");
        QTest::newRow("nothing") << "nothing" << file << "" << QStringList{"a.csv"};
        QTest::newRow("cancel") << "cancel" << file << "error:Cancelled." << QStringList();
        QTest::newRow("another download of the same name")
            << "another download" << file << "" << QStringList{"a.csv"};
        QTest::newRow("session closed") << "close" << file << "error:Aborted." << QStringList();
        QTest::newRow("session deleted") << "delete session" << file << "none" << QStringList();
        QTest::newRow("helper deleted") << "delete helper" << file << "none" << QStringList();
        QTest::newRow("folder: the next file waits")
            << "folder" << "/FileSave/data" << ""
            << QStringList{"data/", "data/a.csv", "data/sub/", "data/sub/b.csv"};
        // The folder it made is empty again: it goes too.
        QTest::newRow("folder: cancel") << "cancel" << "/FileSave/data" << "error:Cancelled." << QStringList();
    }

    void whileTheFileIsSynced()
    {
        QFETCH(QString, event);
        QFETCH(QString, remote);
        QFETCH(QString, outcome);
        QFETCH(QStringList, files);
        SyncSeam::Release releaser;
        QStringList reports;
        auto ftp = std::make_unique<Ftp>();
        QVERIFY(login(*ftp));
        std::unique_ptr<FtpDownloadHelper> helper;
        // The context of the recording, gone before the list.
        auto recording = std::make_unique<QObject>();
        SyncSeam::holdBelow(local());
        if (event == "delete helper") {
            helper = std::make_unique<FtpDownloadHelper>(ftp.get());
            connect(helper.get(), &FtpDownloadHelper::downloadFinished, recording.get(), [&] { reports << QString(); });
            connect(helper.get(), &FtpDownloadHelper::downloadError, recording.get(),
                    [&](const QString& err) { reports << "error:" + err; });
            QVERIFY(helper->Download(remote, local()));
        } else {
            recordDownloads(ftp.get(), &reports, recording.get());
            QVERIFY(ftp->download(remote, local()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(SyncSeam::waiting(), 1, 10000);
        // All the bytes are there, but not under the file's name; the
        // session answers a listing all the same.
        const QString first = local() + (remote.endsWith("data") ? "/data/a.csv" : "/a.csv");
        QVERIFY(!QFile::exists(first));
        QSignalSpy listed(ftp.get(), &Ftp::listFinished);
        ftp->list("/FileSave");
        QVERIFY(listed.wait(10000));
        QCOMPARE(SyncSeam::waiting(), 1);
        QVERIFY(reports.isEmpty());

        if (event == "cancel") {
            ftp->cancelDownload("Cancelled.");
            QVERIFY(ftp->isDownloading());
        } else if (event == "another download") {
            // The same name again: refused by the session and its helper.
            QVERIFY(!ftp->download(remote, local()));
            auto* running = ftp->findChild<FtpDownloadHelper*>();
            QVERIFY(running && running->isDownloading());
            QVERIFY(!running->Download(remote, local()));
        } else if (event == "close") {
            ftp->close();
        } else if (event == "delete session") {
            // It goes with its owner, which no longer hears it.
            recording.reset();
            ftp.reset();
        } else if (event == "delete helper") {
            helper.reset();
        } else if (event == "folder") {
            // The walk has not gone on to the next folder or file.
            QVERIFY(!QFileInfo::exists(local() + "/data/sub"));
            QTRY_COMPARE(m_server->logCount("RETR "), 1);
        }
        QVERIFY(reports.isEmpty());
        QCOMPARE(SyncSeam::waiting(), 1);

        SyncSeam::release();
        if (outcome != "none")
            QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 10000);
        // The worker has dropped or named the file; whatever it still
        // posted has arrived.
        QTRY_COMPARE_WITH_TIMEOUT(tree(local()), files, 10000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(reports, outcome == "none" ? QStringList() : QStringList{outcome});
        if (files.contains("a.csv"))
            QCOMPARE(readFile(local() + "/a.csv"), readFile(root() + "/FileSave/a.csv"));
        if (ftp) {
            QVERIFY(!ftp->isDownloading());
            if (event == "folder")
                QCOMPARE(m_server->logCount("RETR "), 2);
        }
    }

    // A sync of the file held at each point it can come: a cancel, or the
    // session closing, before the file has its name is honoured (the file
    // is dropped, the download ends once, as failed); the file is synced
    // once, so there is no later sync to hold, and the download is done.
    void cancelOrCloseBeforeTheName_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("sync");
        for (const char* event : {"cancel", "close"}) {
            for (int sync : {1, 2})
                QTest::newRow(qPrintable(QStringLiteral("%1 during sync %2").arg(event).arg(sync))) << event << sync;
        }
    }

    void cancelOrCloseBeforeTheName()
    {
        QFETCH(QString, event);
        QFETCH(int, sync);
        SyncSeam::Release releaser;
        writeFile(local() + "/a.csv", "the copy from before");
        Ftp ftp;
        QVERIFY(login(ftp));
        QStringList reports;
        QObject recording;
        recordDownloads(&ftp, &reports, &recording);
        SyncSeam::holdBelow(local(), sync);
        QVERIFY(ftp.download("/FileSave/a.csv", local()));
        QTRY_VERIFY_WITH_TIMEOUT(SyncSeam::waiting() == 1 || !reports.isEmpty(), 10000);
        if (SyncSeam::waiting() == 0) {
            // No such sync: the one before it was the file's only one.
            QVERIFY2(sync > 1, "the first sync never came");
            QCOMPARE(SyncSeam::seen(), 1);
            QCOMPARE(reports, QStringList{QString()});
            QCOMPARE(readFile(local() + "/a.csv"), readFile(root() + "/FileSave/a.csv"));
            QCOMPARE(tree(local()), QStringList{"a.csv"});
            QVERIFY(!ftp.isDownloading());
            return;
        }
        QVERIFY(reports.isEmpty());
        const QString expected = event == "cancel" ? "error:Cancelled." : "error:Aborted.";
        if (event == "cancel") {
            ftp.cancelDownload("Cancelled.");
        } else {
            ftp.close();
        }
        SyncSeam::release();
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(tree(local()), QStringList{"a.csv"}, 10000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(reports, QStringList{expected});
        QCOMPARE(readFile(local() + "/a.csv"), QByteArray("the copy from before"));
        QVERIFY(!ftp.isDownloading());
    }

    // The user renames, moves (to the trash) or removes the folder a
    // download writes into while a file waits for the disk in it (its
    // second: the first one's end made the folder), or
    // puts a new folder (or a link to another) under the old name: a file
    // takes its name only where the user's tree still is, so the download
    // ends with the system's reason and nothing is told as done that is
    // split between two folders. Neither folder keeps anything hidden or
    // the held file (the moved one keeps the file done before), and what is
    // new under the old name stays as the user made it.
    void aFolderMovedOrRemovedMidDownload_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("renamed") << "rename" << QStringList{"moved/", "moved/x.csv"};
        QTest::newRow("renamed, a new one under the old name")
            << "remake" << QStringList{"moved/", "moved/x.csv", "two/"};
        QTest::newRow("moved to the trash")
            << "trash" << QStringList{"Trash/", "Trash/files/", "Trash/files/two/", "Trash/files/two/x.csv"};
        QTest::newRow("moved to the trash, a link to another folder under the old name")
            << "link"
            << QStringList{"Trash/", "Trash/files/", "Trash/files/two/", "Trash/files/two/x.csv", "elsewhere/",
                           "two/"};
        QTest::newRow("removed") << "remove" << QStringList();
    }

    void aFolderMovedOrRemovedMidDownload()
    {
        QFETCH(QString, act);
        QFETCH(QStringList, left);
        SyncSeam::Release releaser;
        writeFile(root() + "/FileSave/two/x.csv", "x\n");
        writeFile(root() + "/FileSave/two/y.csv", "y\n");
        writeFile(root() + "/FileSave/two/zsub/z.csv", "z\n");
        Ftp ftp;
        QVERIFY(login(ftp));
        QStringList reports;
        QObject recording;
        recordDownloads(&ftp, &reports, &recording);
        SyncSeam::holdBelow(local(), 2);
        QVERIFY(ftp.download("/FileSave/two", local()));
        QTRY_COMPARE_WITH_TIMEOUT(SyncSeam::waiting(), 1, 10000);
        QVERIFY(QFileInfo::exists(local() + "/two/x.csv"));
        if (act == "remove") {
            QVERIFY(QDir(local() + "/two").removeRecursively());
        } else if (act == "trash" || act == "link") {
            QVERIFY(QDir().mkpath(local() + "/Trash/files"));
            QVERIFY(QDir().rename(local() + "/two", local() + "/Trash/files/two"));
            if (act == "link")
                QVERIFY(QDir().mkpath(local() + "/elsewhere") &&
                        QFile::link(local() + "/elsewhere", local() + "/two"));
        } else {
            QVERIFY(QDir(local()).rename("two", "moved"));
            if (act == "remake")
                QVERIFY(QDir(local()).mkdir("two"));
        }
        SyncSeam::release();
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 10000);
        FtpDownloadHelper::waitForDisks();
        QCOMPARE(reports, QStringList{"error:" + QString::fromLocal8Bit(strerror(ENOENT))});
        QCOMPARE(tree(local()), left);
    }

    // A cancel, or the session closing, while the file takes its name
    // waits for that one step: the download ends once, as done, and the
    // file has its name.
    void cancelOrCloseWhileTheNameIsTaken_data()
    {
        QTest::addColumn<QString>("event");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("close") << "close";
    }

    void cancelOrCloseWhileTheNameIsTaken()
    {
        QFETCH(QString, event);
        SyncSeam::Release releaser;
        Ftp ftp;
        QVERIFY(login(ftp));
        QStringList reports;
        QObject recording;
        recordDownloads(&ftp, &reports, &recording);
        SyncSeam::holdRenamesBelow(local());
        QVERIFY(ftp.download("/FileSave/a.csv", local()));
        QTRY_COMPARE_WITH_TIMEOUT(SyncSeam::renamesWaiting(), 1, 10000);
        std::thread later([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            SyncSeam::release();
        });
        if (event == "cancel")
            ftp.cancelDownload("Cancelled.");
        else
            ftp.close();
        later.join();
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 10000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(reports, QStringList{QString()});
        QVERIFY(!ftp.isDownloading());
        QCOMPARE(tree(local()), QStringList{"a.csv"});
        QCOMPARE(readFile(local() + "/a.csv"), readFile(root() + "/FileSave/a.csv"));
    }

    // Sizes a server lists may be anything up to the largest 64-bit number:
    // the progress of the whole is known throughout (every file has a
    // listed size), never below what has arrived, and ends at the bytes
    // that came.
    void hugeListedSizes()
    {
        ScriptedFtpServer server;
        server.setFile("nine byte");
        const QString huge = QString::number(std::numeric_limits<qint64>::max());
        server.setListing({QStringLiteral("-rw-r--r--   1 o g %1 Jan 01  2020 a.bin").arg(huge),
                           QStringLiteral("-rw-r--r--   1 o g %1 Jan 01  2020 b.bin").arg(huge)});
        QVERIFY(server.start());
        Ftp ftp;
        QSignalSpy finished(&ftp, &Ftp::finished);
        ftp.connectToHost("127.0.0.1", server.port(), "user", "password");
        QTRY_VERIFY(finished.size() == 2); // connected, logged in
        QSignalSpy progress(&ftp, &Ftp::downloadProgress);
        QVERIFY(ftp.download("/", local()));
        QCOMPARE(outcome(ftp, Ftp::OpDownload), QString());
        QCOMPARE(tree(local()), (QStringList{"a.bin", "b.bin"}));
        QVERIFY(!progress.isEmpty());
        for (const QList<QVariant>& args : qAsConst(progress)) {
            const qint64 received = args[0].toLongLong();
            const qint64 total = args[1].toLongLong();
            QVERIFY2(received >= 0 && total >= received,
                     qPrintable(QStringLiteral("%1 of %2").arg(received).arg(total)));
        }
        QCOMPARE(progress.last()[0].toLongLong(), qint64(18));
        QCOMPARE(progress.last()[1].toLongLong(), qint64(18));
    }

    // A cancelled folder download takes away the folders it made that are
    // empty again; a folder that was there before, or that holds a file
    // that arrived whole, stays.
    void cancelledFolderDownloadTakesItsEmptyFolders_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("cancelAtSync");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("during the first file") << QStringList() << 1 << QStringList();
        QTest::newRow("a folder that was there")
            << QStringList{"data/mine.txt"} << 1 << QStringList{"data/", "data/mine.txt"};
        QTest::newRow("an empty folder that was there") << QStringList{"data/"} << 1 << QStringList{"data/"};
        QTest::newRow("during the second file") << QStringList() << 2 << QStringList{"data/", "data/a.csv"};
    }

    void cancelledFolderDownloadTakesItsEmptyFolders()
    {
        QFETCH(QStringList, before);
        QFETCH(int, cancelAtSync);
        QFETCH(QStringList, after);
        SyncSeam::Release releaser;
        for (const QString& path : qAsConst(before)) {
            if (path.endsWith('/'))
                QVERIFY(QDir().mkpath(local() + "/" + path));
            else
                writeFile(local() + "/" + path, "the user's");
        }
        Ftp ftp;
        QVERIFY(login(ftp));
        QStringList reports;
        QObject recording;
        recordDownloads(&ftp, &reports, &recording);
        SyncSeam::holdBelow(local(), cancelAtSync);
        QVERIFY(ftp.download("/FileSave/data", local()));
        QTRY_COMPARE_WITH_TIMEOUT(SyncSeam::waiting(), 1, 10000);
        ftp.cancelDownload("Cancelled.");
        SyncSeam::release();
        QTRY_COMPARE_WITH_TIMEOUT(reports.size(), 1, 10000);
        QCOMPARE(reports, QStringList{"error:Cancelled."});
        QTRY_COMPARE_WITH_TIMEOUT(tree(local()), after, 10000);
        if (after.contains("data/mine.txt"))
            QCOMPARE(readFile(local() + "/data/mine.txt"), QByteArray("the user's"));
    }

    // The progress of a folder is that of all its files together.
    void progressCoversTheWholeTree()
    {
        const QList<int> sizes{300 * 1024, 100 * 1024, 200 * 1024};
        qint64 all = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            writeFile(root() + QStringLiteral("/FileSave/tree/%1.bin").arg(i), QByteArray(sizes[i], 't'));
            all += sizes[i];
        }
        Ftp ftp;
        QVERIFY(login(ftp));
        QSignalSpy progress(&ftp, &Ftp::downloadProgress);
        QVERIFY(ftp.download("/FileSave/tree", local()));
        QCOMPARE(outcome(ftp, Ftp::OpDownload), QString());
        QVERIFY(!progress.isEmpty());
        qint64 previous = 0;
        for (int i = 0; i < progress.size(); ++i) {
            const qint64 received = progress[i][0].toLongLong();
            QCOMPARE(progress[i][1].toLongLong(), all);
            QVERIFY2(received >= previous, qPrintable(QStringLiteral("%1 after %2").arg(received).arg(previous)));
            // Only the last report is the whole.
            QVERIFY(received < all || i == progress.size() - 1);
            previous = received;
        }
        QCOMPARE(previous, all);
    }

    void helperRefusals_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty path") << "" << "L";
        QTest::newRow("empty folder") << "/FileSave/a.csv" << "";
        QTest::newRow("parent as a name") << "/FileSave/.." << "L";
        QTest::newRow("folder path") << "/FileSave/" << "L";
        QTest::newRow("line break") << "/FileSave/a.csv\r\nDELE a.csv" << "L";
        QTest::newRow("backslash") << "/FileSave/..\\x" << "L";
    }

    void helperRefusals()
    {
        QFETCH(QString, remote);
        QFETCH(QString, folder);
        folder.replace("L", local());
        Ftp ftp;
        QVERIFY(login(ftp));
        FtpDownloadHelper helper(&ftp);
        QVERIFY(!helper.Download(remote, folder));
        QVERIFY(!helper.isDownloading());
        QCOMPARE(tree(local()), QStringList());
    }

    // The file is made in the download's worker: a folder that is not there
    // fails the download with the system's reason, and nothing is made.
    void helperIntoAFolderThatIsNotThere()
    {
        Ftp ftp;
        QVERIFY(login(ftp));
        FtpDownloadHelper helper(&ftp);
        QSignalSpy errors(&helper, &FtpDownloadHelper::downloadError);
        QVERIFY(helper.Download("/FileSave/a.csv", local() + "/none"));
        QVERIFY(errors.wait(10000));
        QCOMPARE(errors.first().first().toString(), QString::fromLocal8Bit(strerror(ENOENT)));
        QVERIFY(!helper.isDownloading());
        QCOMPARE(tree(local()), QStringList());
    }

    void uploads()
    {
        writeFile(local() + "/x.csv", "up\n");
        writeFile(local() + "/y.csv", "second\n");
        Ftp ftp;
        QVERIFY(login(ftp));
        QSignalSpy finished(&ftp, &Ftp::finished);
        QSignalSpy errors(&ftp, &Ftp::error);
        QVERIFY(!ftp.upload(QString(), "/FileSave"));
        QVERIFY(ftp.upload(local() + "/x.csv", "/FileSave"));
        // One at a time.
        QTest::ignoreMessage(QtDebugMsg, "FtpDownloadHelper::Upload in progress, please try angain later!");
        QVERIFY(!ftp.upload(local() + "/y.csv", "/FileSave"));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toInt(), int(Ftp::OpUpload));
        QCOMPARE(readFile(root() + "/FileSave/x.csv"), QByteArray("up\n"));

        // A relative folder is completed against the current folder.
        QSignalSpy pwd(&ftp, &Ftp::finished);
        ftp.cd("/FileSave/data");
        QTRY_VERIFY(ftp.currentPath() == "/FileSave/data");
        QVERIFY(ftp.upload(local() + "/y.csv", "sub"));
        QTRY_COMPARE(finished.size(), 4); // cd, pwd, upload
        QCOMPARE(finished[3][0].toInt(), int(Ftp::OpUpload));
        QCOMPARE(readFile(root() + "/FileSave/data/sub/y.csv"), QByteArray("second\n"));

        // Into a folder that does not exist: the reply's error.
        QVERIFY(ftp.upload(local() + "/y.csv", "/none"));
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].toInt(), int(Ftp::OpUpload));
        QVERIFY(!errors[0][1].toString().contains("s3cret"));
        QVERIFY(!ftp.upload(local() + "/missing.csv", "/FileSave"));
        writeFile(local() + "/bad\nname.csv", "x");
        QVERIFY(!ftp.upload(local() + "/bad\nname.csv", "/FileSave"));
    }
};

TESMOND_TEST_MAIN(TestFtpTransfer)
#include "tst_ftptransfer.moc"
