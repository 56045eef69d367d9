/*
 * Drives an Ftp session and checks it from three sides: the signals it emits, the commands the
 * server logged and the files left on disk. One server runs for the whole class over a temporary
 * folder, and init() rebuilds that folder before a test or data row runs. Calls on the session
 * only queue work, so a test sets up its QSignalSpy first, makes its calls, then lets the event
 * loop run until the expected reports are in. The helpers reach the server through m_server, so
 * the server that pointer names is the one a test talks to.
 */
#include "support/ftpserver.h"
#include "support/ftplogin.h"
#include "support/testenv.h"

#include "../link/logcapture.h"
#include "files/ftp.h"
#include "files/ftpclient.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTemporaryDir>

// The FTP session against a real server on loopback: path completion, name
// conversion, the listing queue and its ids, the PWD after a change of
// folder, keep-alive, recursive listing and removal with their failures.
class TestFtp : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    // login() and deletions() read this pointer at the time of the call, which lets
    // removalFailures() put another server in its place for one test.
    FtpServer* m_server = nullptr;

    QString root() const { return m_dir->path(); }

    // Makes missing parent folders too. QVERIFY returns from this helper alone: a failed open
    // marks the test failed, but the caller goes on to its next line.
    void writeFile(const QString& relative, const QByteArray& data = "x")
    {
        const QString path = root() + '/' + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The bytes reach the disk when f is destroyed at the end of this function, so the server
        // can see them once the call returns.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // A session logged in to the server; false when the login did not
    // succeed in time.
    bool login(Ftp& ftp, const QString& password = QString())
    {
        // An empty password stands for the server's own, so this helper cannot try a login with an
        // empty one.
        return FtpLogin::login(ftp, m_server->port(), m_server->user(),
                               password.isEmpty() ? m_server->password() : password);
    }

    // Changes the session's folder and waits for its PWD.
    bool cdAndPwd(Ftp& ftp, const QString& path)
    {
        // The spy has to exist before cd(). The wait looks at the latest report only and ends at
        // OpPwd, because the current path is taken from the PWD reply and not from the change of
        // folder. False after 5 s without that report.
        QSignalSpy finished(&ftp, &Ftp::finished);
        ftp.cd(path);
        return QTest::qWaitFor(
            [&] { return !finished.isEmpty() && finished.last()[0].toInt() == Ftp::OpPwd; }, 5000);
    }

    // Sorted, because the server's order within a folder is not fixed. The sort goes by character
    // code: capitals come before small letters, and Chinese characters after both.
    static QStringList names(const QList<UrlInfo>& entries)
    {
        QStringList result;
        for (const UrlInfo& e : entries)
            result << e.name() + (e.isDir() ? "/" : "");
        result.sort();
        return result;
    }

    // Keeps the order given, unlike names(), since order is part of what the recursive listing
    // promises. The mark for a folder is added to the path as it stands, so the root shows up as
    // "//".
    static QStringList paths(const QList<FtpFileInfo>& files)
    {
        QStringList result;
        for (const FtpFileInfo& f : files)
            result << f.path + (f.isDir ? "/" : "");
        return result;
    }

    // The folders and files the server deleted, in order, relative to its
    // root, as "DELE path" or "RMD path".
    QStringList deletions()
    {
        QStringList result;
        const QStringList lines = m_server->log().split('\n');
        for (const QString& line : lines) {
            for (const char* verb : {"DELE ", "RMD "}) {
                const int at = line.indexOf(QLatin1String(verb));
                if (at < 0)
                    continue;
                // The log holds the full path on disk. For a root of /tmp/t, "DELE
                // /tmp/t/FileSave/a.csv ..." is cut at the first blank, then loses the root's 6
                // characters, which leaves "/FileSave/a.csv". Paths that hold a blank would be cut
                // short, so tests that use this keep to names without one.
                QString rest = line.mid(at + int(strlen(verb)));
                rest = rest.section(' ', 0, 0).mid(root().size());
                result << QLatin1String(verb) + rest;
            }
        }
        return result;
    }

private slots:
    void initTestCase()
    {
        m_dir = new QTemporaryDir;
        m_server = new FtpServer(root());
        // A failure here makes Qt Test skip the test functions, so they can count on a running
        // server.
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void cleanupTestCase()
    {
        // The server goes before the folder it serves, which the QTemporaryDir removes from disk
        // when it is deleted.
        delete m_server;
        m_server = nullptr;
        delete m_dir;
        m_dir = nullptr;
    }

    // Every test starts from the same tree and an empty server log.
    void init()
    {
        // Qt Test calls init() before each data row as well. The folder is made again under the
        // same path, since the running server was started with that path.
        QDir(root()).removeRecursively();
        QDir().mkpath(root());
        writeFile("FileSave/a.csv");
        writeFile("FileSave/data/b.csv");
        writeFile("FileSave/data/sub/c.csv");
        writeFile("lost+found/hidden");
        // deletions() reads the log from its start, so what earlier sessions did has to be gone.
        m_server->clearLog();
    }

    // The parent is the folder that holds the completed path, with two special cases: the root is
    // its own parent, and an empty path gives the current folder in both columns, so "/FileSave"
    // and not "/".
    void pathCompletion_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("absolute");
        QTest::addColumn<QString>("parent");
        QTest::newRow("root") << "/" << "/" << "/" << "/";
        QTest::newRow("empty is the current folder") << "/FileSave" << "" << "/FileSave" << "/FileSave";
        QTest::newRow("absolute with a slash at the end") << "/" << "/x/" << "/x" << "/";
        QTest::newRow("relative at the root") << "/" << "a/" << "/a" << "/";
        QTest::newRow("relative below a folder") << "/FileSave" << "a" << "/FileSave/a" << "/FileSave";
        QTest::newRow("two levels") << "/" << "/a/b/" << "/a/b" << "/a";
        // The absolute column of this row is not compared: pathCompletion() returns after the
        // parent check for a path that starts with a blank.
        QTest::newRow("blanks around") << "/" << " /a/b " << " /a/b " << "/a";
        QTest::newRow("relative with a folder") << "/FileSave" << "d/e" << "/FileSave/d/e" << "/FileSave/d";
    }

    void pathCompletion()
    {
        QFETCH(QString, current);
        QFETCH(QString, path);
        QFETCH(QString, absolute);
        QFETCH(QString, parent);
        Ftp ftp;
        QCOMPARE(ftp.currentPath(), QStringLiteral("/"));
        // A new session stands at "/" without a connection, so the rows for the root run offline.
        // The others log in and change folder for real, which makes the session's own PWD supply
        // the current path.
        if (current != "/") {
            QVERIFY(login(ftp));
            QVERIFY(cdAndPwd(ftp, current));
            QCOMPARE(ftp.currentPath(), current);
        }
        if (path.startsWith(' ')) {
            // Only the parent trims: absolutePath keeps what it is given.
            QCOMPARE(ftp.parentPath(path), parent);
            return;
        }
        QCOMPARE(ftp.absolutePath(path), absolute);
        QCOMPARE(ftp.parentPath(path), parent);
    }

    // A quoted path ends at the first quote that is not doubled, and a doubled one inside stands
    // for a single quote: "/a ""q"" b" created gives /a "q" b. Without an opening quote the whole
    // text is the path, and without a closing one it runs to the end.
    void pwdReplies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("path");
        QTest::newRow("quoted alone") << "\"/FileSave\"" << "/FileSave";
        QTest::newRow("commentary after the path") << "\"/\" is the current directory." << "/";
        QTest::newRow("doubled quote inside") << "\"/a \"\"q\"\" b\" created" << "/a \"q\" b";
        QTest::newRow("no quotes") << "/plain" << "/plain";
        QTest::newRow("unterminated") << "\"/open" << "/open";
    }

    void pwdReplies()
    {
        QFETCH(QString, text);
        QFETCH(QString, path);
        QCOMPARE(Ftp::pathFromPwdReply(text), path);
    }

    void namesAndCommands()
    {
        // UTF-8 bytes on the wire, one character per byte.
        const QString chinese = QString::fromUtf8("数据.csv");
        QCOMPARE(Ftp::toServerName(chinese), QString::fromLatin1(chinese.toUtf8()));
        // The two Chinese characters take three bytes each in UTF-8, so the 6 characters of the
        // name become 2 * 3 + 4 = 10.
        QCOMPARE(Ftp::toServerName(chinese).size(), chinese.toUtf8().size());
        QCOMPARE(Ftp::fromServerName(Ftp::toServerName(chinese)), chinese);
        const QString latin = QString::fromUtf8("Müller.csv");
        // The ü becomes the two characters C3 and BC. The second escape ends by itself at the l,
        // which is no hex digit.
        QCOMPARE(Ftp::toServerName(latin), QString::fromLatin1("M\xc3\xbcller.csv"));
        QCOMPARE(Ftp::fromServerName(Ftp::toServerName(latin)), latin);

        QCOMPARE(Ftp::commandName(FtpClient::Cd), QStringLiteral("Cd"));
        QCOMPARE(Ftp::commandName(FtpClient::RawCommand), QStringLiteral("RawCommand"));
        // A number without a name gives an empty string, whether it lies between the known
        // commands or elsewhere.
        QCOMPARE(Ftp::commandName(2), QString());
        QCOMPARE(Ftp::commandName(15), QString());

        for (const char* bad : {"", ".", "..", "a/b", "a\\b", "a\rb", "a\nb"})
            QVERIFY2(!Ftp::isAcceptableName(QString::fromLatin1(bad)), bad);
        // Tested apart from the loop above, because a C string would end at the NUL and arrive as
        // plain "a", which is a good name.
        QVERIFY(!Ftp::isAcceptableName(QString("a") + QChar(0)));
        // Only the exact names "." and ".." are refused; further dots at the start do no harm.
        QVERIFY(Ftp::isAcceptableName(QStringLiteral("...a")));
        QVERIFY(Ftp::isAcceptableName(QStringLiteral("#1 ?%.csv")));
    }

    // Both signals write into one list, so the test sees how numbered and plain listings
    // interleave and not just that each came. A listing asked for with an id is reported by
    // listFinishedWithId, one without by listFinished.
    void listingQueueReportsInOrder()
    {
        Ftp ftp;
        QVERIFY(login(ftp));
        QList<QString> order;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(&ftp, &Ftp::listFinishedWithId, &recording, [&](qlonglong id, QList<UrlInfo> entries) {
            order << QString::number(id) + ":" + names(entries).join(',');
        });
        connect(&ftp, &Ftp::listFinished, &recording,
                [&](QList<UrlInfo> entries) { order << "plain:" + names(entries).join(','); });
        qlonglong first = 0, second = 0, third = 0;
        ftp.list("/FileSave", &first);
        ftp.list("/FileSave/data"); // takes no number
        ftp.list("/FileSave/data/", &second);
        ftp.list("FileSave/data/sub", &third);
        // Compared before the event loop has run: list() hands out the number during the call, not
        // when the listing starts. The plain listing in between uses none up, so the next one is
        // 2.
        QCOMPARE(first, 1);
        QCOMPARE(second, 2);
        QCOMPARE(third, 3);
        QTRY_COMPARE(order.size(), 4);
        QCOMPARE(order, (QStringList{"1:a.csv,data/", "plain:b.csv,sub/", "2:b.csv,sub/", "3:c.csv"}));
    }

    void failuresDoNotHoldBackListings()
    {
        Ftp ftp;
        QVERIFY(login(ftp));
        QSignalSpy errors(&ftp, &Ftp::error);
        QSignalSpy listed(&ftp, &Ftp::listFinished);
        QSignalSpy listErrors(&ftp, &Ftp::listErrorWithId);
        QSignalSpy listedWithId(&ftp, &Ftp::listFinishedWithId);
        // A change of folder that fails, with a listing queued behind it.
        ftp.cd("missing");
        ftp.list("/FileSave");
        QTRY_COMPARE(listed.size(), 1);
        // The folder change was queued first, so its error is already in when the listing behind
        // it is answered.
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0][0].toInt(), int(Ftp::OpCd));
        QVERIFY(!errors[0][1].toString().isEmpty());

        // A folder creation that fails while listings wait: every waiting
        // listing is still answered, and the owner is told to list its own
        // folder again (an empty text).
        qlonglong id = 0;
        // Fails because init() has already made FileSave, and the session still stands at "/"
        // after the failed cd.
        ftp.mkdir("FileSave");
        ftp.list("/FileSave");
        ftp.list("/missing", &id);
        ftp.list("/FileSave/data", &id);
        // Waits for the listing queued last; those before it have been answered by then, so the
        // other counts can be compared at once. The spies keep counting from the first half:
        // listed holds 1 + 1 and errors 1 + 1.
        QTRY_COMPARE(listedWithId.size(), 1);
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listErrors.size(), 1);
        QCOMPARE(errors.size(), 2);
        QCOMPARE(errors[1][0].toInt(), int(Ftp::OpMkdir));
        QCOMPARE(errors[1][1].toString(), QString());
        QCOMPARE(names(listedWithId[0][1].value<QList<UrlInfo>>()), (QStringList{"b.csv", "sub/"}));
    }

    void serverNamesCrossTheBorder()
    {
        const QString chinese = QString::fromUtf8("数据");
        const QString latin = QString::fromUtf8("Müller #1 ?%");
        writeFile("FileSave/" + chinese + "/x.csv");
        writeFile("FileSave/" + latin + ".csv");
        // A backslash is an ordinary character in a file name on the server's disk, so this file
        // does exist and would be listed if the session let it through.
        writeFile("FileSave/back\\slash.csv");
        Ftp ftp;
        QVERIFY(login(ftp));
        QSignalSpy listed(&ftp, &Ftp::listFinished);
        ftp.list("/FileSave");
        QVERIFY(listed.wait(5000));
        // Display names; a name that holds a backslash is refused.
        QCOMPARE(names(listed[0][0].value<QList<UrlInfo>>()),
                 (QStringList{latin + ".csv", "a.csv", "data/", chinese + "/"}));

        QVERIFY(cdAndPwd(ftp, "/FileSave/" + chinese));
        QCOMPARE(ftp.currentPath(), "/FileSave/" + chinese);
        // Made only now, so the reports of the folder change are not in it and index 0 is the
        // mkdir.
        QSignalSpy finished(&ftp, &Ftp::finished);
        const QString made = QString::fromUtf8("新建 Ordner");
        ftp.mkdir(made);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished[0][0].toInt(), int(Ftp::OpMkdir));
        QVERIFY(QFileInfo(root() + "/FileSave/" + chinese + "/" + made).isDir());
        // The old name is absolute and the new one relative, so it lands in the session's current
        // folder: the rename moves the file from FileSave into the Chinese folder.
        ftp.rename("/FileSave/" + latin + ".csv", latin + ".csv");
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished[1][0].toInt(), int(Ftp::OpRename));
        QVERIFY(QFile::exists(root() + "/FileSave/" + chinese + "/" + latin + ".csv"));
    }

    void keepAlive_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("sent");
        QTest::newRow("off") << 0 << false;
        QTest::newRow("shortened") << 100 << true;
    }

    void keepAlive()
    {
        QFETCH(int, interval);
        QFETCH(bool, sent);
        LogCapture log;
        Ftp ftp;
        // Set before the login, because the login is what starts the timer, and an interval of 0
        // leaves it stopped.
        ftp.keepAliveTimer.setInterval(interval);
        QVERIFY(!ftp.keepAliveTimer.isActive());
        QVERIFY(login(ftp));
        QCOMPARE(ftp.keepAliveTimer.isActive(), sent);
        // Room for about four beats of 100 ms; only two are asked for, since a loaded machine runs
        // late.
        QTest::qWait(450);
        const int beats = log.count("QFtp finish: KEEP ALIVE!");
        if (sent)
            QVERIFY2(beats >= 2, qPrintable(QString::number(beats)));
        else
            QCOMPARE(beats, 0);
        // The keep-alive's reply refreshes the path without a report.
        QCOMPARE(ftp.currentPath(), QStringLiteral("/"));
        // The timer has to stop within the call: no event loop runs between close() and the check.
        ftp.close();
        QVERIFY(!ftp.keepAliveTimer.isActive());
    }

    void recursiveListing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("file") << "/FileSave/data/b.csv" << QStringList{"/FileSave/data/b.csv"};
        QTest::newRow("folder, breadth first")
            << "/FileSave/data"
            << QStringList{"/FileSave/data/", "/FileSave/data/b.csv", "/FileSave/data/sub/",
                           "/FileSave/data/sub/c.csv"};
        // A missing path is still answered, with an empty list, so a caller never waits in vain.
        QTest::newRow("missing") << "/FileSave/none" << QStringList();
        QTest::newRow("root") << "/"
                              << QStringList{"//",
                                             "/FileSave/",
                                             "/lost+found/",
                                             "/FileSave/a.csv",
                                             "/FileSave/data/",
                                             "/lost+found/hidden",
                                             "/FileSave/data/b.csv",
                                             "/FileSave/data/sub/",
                                             "/FileSave/data/sub/c.csv"};
    }

    void recursiveListing()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        Ftp ftp;
        QVERIFY(login(ftp));
        FtpRecursiveListHelper lister(&ftp);
        QSignalSpy listed(&lister, &FtpRecursiveListHelper::listed);
        lister.list(path);
        QVERIFY(listed.wait(5000));
        QStringList got = paths(listed[0][0].value<QList<FtpFileInfo>>());
        // The server lists a folder in its own order: compare level by level.
        auto depthSorted = [](QStringList l) {
            std::stable_sort(l.begin(), l.end(), [](const QString& a, const QString& b) {
                const int da = a.count('/'), db = b.count('/');
                return da != db ? da < db : a < b;
            });
            return l;
        };
        QCOMPARE(depthSorted(got), depthSorted(expected));
        // A folder always stands before everything inside it.
        for (int i = 0; i < got.size(); ++i) {
            // Fails when an entry lies inside a folder that comes later, such as
            // "/FileSave/data/b.csv" ahead of "/FileSave/data/". The slash at the end keeps a
            // folder from matching a sibling whose name merely starts the same.
            for (int j = 0; j < i; ++j)
                QVERIFY(!(got[j].startsWith(got[i]) && got[i].endsWith('/') && got[j] != got[i]));
        }
    }

    // A removal reports once for its whole tree, not once per file, and a second one waits its
    // turn. A mkdir made meanwhile is dropped without a report of either kind and without a
    // command to the server.
    void removalDeletesContentsFirst()
    {
        writeFile("FileSave/two/x.csv");
        Ftp ftp;
        QVERIFY(login(ftp));
        QSignalSpy finished(&ftp, &Ftp::finished);
        QSignalSpy errors(&ftp, &Ftp::error);
        ftp.remove("/FileSave/data");
        ftp.mkdir("/FileSave/never"); // refused while a removal runs
        ftp.remove("/FileSave/two");
        QTRY_COMPARE(finished.size(), 2);
        // Gives a stray third report, from the refused mkdir for instance, time to show up before
        // the count is checked again.
        QTest::qWait(100);
        QCOMPARE(finished.size(), 2);
        QCOMPARE(finished[0][0].toInt(), int(Ftp::OpRemove));
        QCOMPARE(finished[1][0].toInt(), int(Ftp::OpRemove));
        QCOMPARE(errors.size(), 0);
        // The server writes its log on its own time, so the last lines may follow the reply the
        // session has already reported.
        QTRY_COMPARE(deletions().size(), 6);
        // Within a tree this is the breadth-first order of recursiveListing_data() read backwards:
        // c.csv, sub, b.csv, data. A folder is thus empty by the time its RMD is sent.
        QCOMPARE(deletions(), (QStringList{"DELE /FileSave/data/sub/c.csv", "RMD /FileSave/data/sub",
                                          "DELE /FileSave/data/b.csv", "RMD /FileSave/data",
                                          "DELE /FileSave/two/x.csv", "RMD /FileSave/two"}));
        QVERIFY(!QFile::exists(root() + "/FileSave/data"));
        QVERIFY(!QFile::exists(root() + "/FileSave/never"));
        QVERIFY(QFile::exists(root() + "/FileSave/a.csv"));
        QCOMPARE(m_server->logCount("MKD "), 0);

        // Once the removals are done, folders can be made again.
        ftp.mkdir("/FileSave/later");
        QTRY_COMPARE(finished.size(), 3);
        QVERIFY(QFileInfo(root() + "/FileSave/later").isDir());
    }

    void removalFailures()
    {
        // One folder whose files may not be deleted, one that may not even
        // be listed.
        writeFile("FileSave/two/x.csv");
        writeFile("FileSave/data/locked/y.csv");
        writeFile("FileSave/data/open/f.csv");
        // Serves the same folder as the shared server, so the tree from init() and the files above
        // are what it shows.
        FtpServer restricted(root());
        QVERIFY2(restricted.start(0, QString(), {"FileSave/two:elr", "FileSave/data/locked:e"}),
                 qPrintable(restricted.errorText()));
        FtpServer* shared = m_server;
        m_server = &restricted;
        // The guard also runs when a failed check returns early. Without it m_server would go on
        // pointing at a local that is gone, and cleanupTestCase() would delete it. It is declared
        // after restricted, so it is undone first.
        const auto restore = qScopeGuard([&] { m_server = shared; });
        Ftp ftp;
        QVERIFY(login(ftp));
        QSignalSpy finished(&ftp, &Ftp::finished);
        QSignalSpy errors(&ftp, &Ftp::error);
        ftp.remove("/FileSave/two");  // its DELE fails
        ftp.remove("/FileSave/none"); // nothing to remove
        ftp.remove("/FileSave/data"); // a folder below it cannot be listed
        ftp.remove("/FileSave/a.csv"); // and the queue goes on
        // Each of the four removals ends in exactly one report, an error or a finish, so the sum
        // tells when the queue is empty whatever the outcome.
        QTRY_COMPARE(errors.size() + finished.size(), 4);
        QCOMPARE(errors.size(), 3);
        for (const QList<QVariant>& e : errors) {
            QCOMPARE(e[0].toInt(), int(Ftp::OpRemove));
            QCOMPARE(e[1].toString(), QString());
        }
        QCOMPARE(finished.size(), 1);
        QVERIFY(!QFile::exists(root() + "/FileSave/a.csv"));
        QVERIFY(QFile::exists(root() + "/FileSave/two/x.csv"));
        // A tree that could not be listed whole is left whole.
        for (const char* kept : {"b.csv", "open/f.csv", "locked/y.csv"})
            QVERIFY2(QFile::exists(root() + "/FileSave/data/" + kept), kept);
        // Not even tried: the tree is listed to the end before the first DELE, so the refusal at
        // locked ends the removal while b.csv and open/f.csv are untouched.
        QVERIFY(!deletions().join(' ').contains("/FileSave/data"));
    }

    void loginRefusedAndSilentServer()
    {
        Ftp ftp;
        QSignalSpy errors(&ftp, &Ftp::error);
        QSignalSpy finished(&ftp, &Ftp::finished);
        // One call queues both the connection and the login, which report separately: the
        // connection as finished, the login as an error whose text must not give the password
        // away.
        ftp.connectToHost("127.0.0.1", m_server->port(), m_server->user(), "wrong-secret");
        QTRY_COMPARE(errors.size(), 1);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished[0][0].toInt(), int(Ftp::OpConnect));
        QCOMPARE(errors[0][0].toInt(), int(Ftp::OpLogin));
        QVERIFY(!errors[0][1].toString().contains("wrong-secret"));

        // A server that stops answering: the session gives up after the
        // time-out, with a text, and the event loop never stalls.
        Ftp silent;
        silent.client()->setReplyTimeout(300);
        QVERIFY(login(silent));
        QSignalSpy silentErrors(&silent, &Ftp::error);
        QSignalSpy listErrors(&silent, &Ftp::listError);
        // Frozen only after the login, so that the listing is the first command to go without an
        // answer.
        m_server->freeze();
        silent.list("/FileSave");
        silent.cd("/FileSave");
        QElapsedTimer clock;
        clock.start();
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(20);
        QTRY_COMPARE(silentErrors.size(), 1);
        m_server->thaw();
        // The listing runs into the time-out and is reported through listError alone. The
        // connection goes with it, so the cd behind it fails too, and that is the one entry in
        // silentErrors.
        QCOMPARE(listErrors.size(), 1);
        QCOMPARE(silentErrors[0][0].toInt(), int(Ftp::OpCd));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // About 15 ticks of 20 ms fit into the 300 ms time-out. A client that blocked while
        // waiting would leave next to none, and five still pass on a slow machine.
        QVERIFY(ticks >= 5);
    }
};

TESMOND_TEST_MAIN(TestFtp)
#include "tst_ftp.moc"
