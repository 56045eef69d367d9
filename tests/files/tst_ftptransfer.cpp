#include "support/ftpserver.h"
#include "support/testenv.h"

#include "files/ftp.h"
#include "files/ftpclient.h"
#include "files/ftpdownloadhelper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

// Downloads and uploads by URL against a real server on loopback: the tree
// a download makes, its failures (missing path, a folder that cannot be
// made, a listing that fails, a server that dies mid-file), the temporary
// name, the password kept out of URLs and texts, and uploads.
class TestFtpTransfer : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    QTemporaryDir* m_local = nullptr;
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
        QSignalSpy finished(&ftp, &Ftp::finished);
        ftp.connectToHost("127.0.0.1", server->port(), server->user(), server->password());
        return QTest::qWaitFor(
            [&] {
                for (const QList<QVariant>& args : finished) {
                    if (args[0].toInt() == Ftp::OpLogin)
                        return true;
                }
                return false;
            },
            5000);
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

private slots:
    void initTestCase()
    {
        m_dir = new QTemporaryDir;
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
        m_local = new QTemporaryDir;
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
        ftp.client()->setReplyTimeout(500);
        QVERIFY(login(ftp, &slow));
        QSignalSpy progress(&ftp, &Ftp::downloadProgress);
        QVERIFY(ftp.download("/FileSave/big.bin", local()));
        QVERIFY(QTest::qWaitFor([&] { return !progress.isEmpty() && progress.last()[0].toLongLong() > 0; }, 8000));
        slow.freeze();
        QCOMPARE(outcome(ftp, Ftp::OpDownload, 8000), QStringLiteral("error:The server did not answer within 0.5 s."));
        slow.thaw();
        QCOMPARE(tree(local()), QStringList());
    }

    void passwordStaysOutOfUrlsAndTexts()
    {
        Ftp ftp;
        QVERIFY(login(ftp));
        const QUrl url = ftp.transferUrl(QString::fromUtf8("/FileSave/数据 #1?%.csv"));
        QCOMPARE(url.path(), QString::fromUtf8("/FileSave/数据 #1?%.csv"));
        QCOMPARE(url.password(), QStringLiteral("s3cret:@pw"));
        QCOMPARE(url.port(), int(m_server->port()));
        QCOMPARE(ftp.hostPort(), QStringLiteral("127.0.0.1:%1").arg(m_server->port()));

        // Qt Network quotes the URL when a file cannot be fetched.
        FtpDownloadHelper helper(&ftp);
        QSignalSpy errors(&helper, &FtpDownloadHelper::downloadError);
        QVERIFY(helper.Download("/FileSave/gone.csv", local()));
        QVERIFY(errors.wait(10000));
        const QString text = errors[0][0].toString();
        QVERIFY2(text.contains("gone.csv"), qPrintable(text));
        QVERIFY2(!text.contains("s3cret"), qPrintable(text));
        QCOMPARE(tree(local()), QStringList());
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
        QTest::newRow("folder that is not there") << "/FileSave/a.csv" << "L/none";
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
