#include "support/ftpserver.h"
#include "support/scriptedftp.h"
#include "support/testenv.h"

#include "files/ftpclient.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <malloc.h>

Q_DECLARE_METATYPE(QDateTime)

// The FTP client against a real server on loopback: numbered commands run
// one at a time, each answered once; listings parsed from Unix and DOS
// forms; refused arguments; a silent server and a refused login.
class TestFtpClient : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;
    FtpServer* m_server = nullptr;

    struct Finished
    {
        int id;
        bool error;
        int command;
        QString text;
    };

    // Runs the queued commands to the end; the finished ones in order.
    static QList<Finished> runAll(FtpClient& ftp, int timeoutMs = 10000)
    {
        QList<Finished> done;
        QObject::connect(&ftp, &FtpClient::commandFinished, &ftp, [&](int id, bool error) {
            done.append({id, error, int(ftp.currentCommand()), ftp.errorString()});
        });
        QSignalSpy idle(&ftp, &FtpClient::done);
        idle.wait(timeoutMs);
        QObject::disconnect(&ftp, &FtpClient::commandFinished, &ftp, nullptr);
        return done;
    }

    void writeFile(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    bool loggedIn(FtpClient& ftp)
    {
        ftp.connectToHost(QStringLiteral("127.0.0.1"), m_server->port());
        ftp.login(m_server->user(), m_server->password());
        const QList<Finished> done = runAll(ftp);
        return done.size() == 2 && !done[0].error && !done[1].error && ftp.state() == FtpClient::LoggedIn;
    }

private slots:
    void initTestCase()
    {
        // Freed memory is filled with garbage, so that a use after free
        // shows at once.
        mallopt(M_PERTURB, 0x5a);
        m_dir = new QTemporaryDir;
        m_server = new FtpServer(m_dir->path());
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void cleanupTestCase()
    {
        delete m_server;
        m_server = nullptr;
        delete m_dir;
        m_dir = nullptr;
    }

    // Every test starts from the same tree and an empty server log.
    void init()
    {
        QDir(m_dir->path()).removeRecursively();
        QDir().mkpath(m_dir->path());
        writeFile(m_dir->path() + "/FileSave/a.csv", "1,2\n");
        writeFile(m_dir->path() + "/FileSave/name with  blanks.txt", "x");
        QDir(m_dir->path()).mkpath("FileSave/sub");
        m_server->clearLog();
    }

    void listLinesParse_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dir");
        QTest::addColumn<bool>("symLink");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QDateTime>("modified");

        const QDateTime none;
        QTest::newRow("unix file, this year") << "-rw-r--r--   1 owner group      1234 Mar 05 10:07 a.csv"
                                              << true << "a.csv" << false << false << qint64(1234)
                                              << QDateTime(QDate(2026, 3, 5), QTime(10, 7), Qt::UTC);
        QTest::newRow("unix date ahead of today is last year")
            << "-rw-r--r--   1 owner group      1 Dec 30 23:59 late.csv" << true << "late.csv" << false << false
            << qint64(1) << QDateTime(QDate(2025, 12, 30), QTime(23, 59), Qt::UTC);
        QTest::newRow("unix folder with year") << "drwxr-xr-x   2 owner group      4096 Jan  1  2020 FileSave"
                                               << true << "FileSave" << true << false << qint64(4096)
                                               << QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("unix name with blanks")
            << "-rw-r--r--   1 owner group   5 Mar 05 10:07 name with  blanks.txt" << true
            << "name with  blanks.txt" << false << false << qint64(5) << QDateTime(QDate(2026, 3, 5), QTime(10, 7), Qt::UTC);
        QTest::newRow("unix without group") << "-rw-r--r--   1 owner      77 Jun 15  2021 nogroup.kvt" << true
                                            << "nogroup.kvt" << false << false << qint64(77)
                                            << QDateTime(QDate(2021, 6, 15), QTime(0, 0), Qt::UTC);
        QTest::newRow("unix link") << "lrwxrwxrwx   1 owner group  9 Mar 05 10:07 last -> a.csv" << true << "last"
                                   << false << true << qint64(9) << QDateTime(QDate(2026, 3, 5), QTime(10, 7), Qt::UTC);
        QTest::newRow("dos folder") << "01-31-24  02:05PM       <DIR>          Data Files" << true << "Data Files"
                                    << true << false << qint64(0) << QDateTime(QDate(2024, 1, 31), QTime(14, 5), Qt::UTC);
        QTest::newRow("dos file, midnight") << "12-01-99  12:00AM              2048 old.csv" << true << "old.csv"
                                            << false << false << qint64(2048)
                                            << QDateTime(QDate(1999, 12, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("dos four-digit year, 24 h") << "07-04-2025  17:45             10 x.kvt" << true << "x.kvt"
                                                   << false << false << qint64(10)
                                                   << QDateTime(QDate(2025, 7, 4), QTime(17, 45), Qt::UTC);
        QTest::newRow("total line") << "total 12" << false << "" << false << false << qint64(0) << none;
        QTest::newRow("bad month") << "-rw-r--r-- 1 o g 1 Foo 05 10:07 a" << false << "" << false << false
                                   << qint64(0) << none;
        QTest::newRow("empty") << "" << false << "" << false << false << qint64(0) << none;
    }

    void listLinesParse()
    {
        QFETCH(QString, line);
        QFETCH(bool, ok);
        QFETCH(QString, name);
        QFETCH(bool, dir);
        QFETCH(bool, symLink);
        QFETCH(qint64, size);
        QFETCH(QDateTime, modified);
        UrlInfo info;
        const QDate today(2026, 12, 14);
        QCOMPARE(FtpClient::parseListLine(line, &info, today), ok);
        QCOMPARE(info.isValid(), ok);
        if (!ok)
            return;
        QCOMPARE(info.name(), name);
        QCOMPARE(info.isDir(), dir);
        QCOMPARE(info.isFile(), !dir && !symLink);
        QCOMPARE(info.isSymLink(), symLink);
        QCOMPARE(info.size(), size);
        QCOMPARE(info.lastModified(), modified);
    }

    void commandsRunInOrderEachAnsweredOnce()
    {
        FtpClient ftp;
        QList<int> started;
        QList<int> states;
        QList<UrlInfo> listed;
        QList<QPair<int, QString>> replies;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(&ftp, &FtpClient::commandStarted, &recording, [&](int id) {
            // One at a time: nothing starts while another runs.
            QCOMPARE(ftp.currentId(), id);
            started << id;
        });
        connect(&ftp, &FtpClient::stateChanged, &recording, [&](int s) { states << s; });
        connect(&ftp, &FtpClient::listInfo, &recording, [&](const UrlInfo& i) { listed << i; });
        connect(&ftp, &FtpClient::rawCommandReply, &recording,
                [&](int code, const QString& text) { replies << qMakePair(code, text); });

        QList<int> ids;
        ids << ftp.connectToHost("127.0.0.1", m_server->port());
        ids << ftp.login(m_server->user(), m_server->password());
        ids << ftp.cd("FileSave");
        ids << ftp.rawCommand("PWD");
        ids << ftp.mkdir("made");
        ids << ftp.list();
        ids << ftp.rename("a.csv", "b.csv");
        ids << ftp.remove("b.csv");
        ids << ftp.rmdir("made");
        ids << ftp.close();
        QCOMPARE(ids, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        QVERIFY(started.isEmpty()); // nothing runs before the event loop

        const QList<Finished> done = runAll(ftp);
        QCOMPARE(started, ids);
        QCOMPARE(done.size(), ids.size());
        const QList<int> commands{FtpClient::ConnectToHost, FtpClient::Login, FtpClient::Cd,
                                  FtpClient::RawCommand,    FtpClient::Mkdir, FtpClient::List,
                                  FtpClient::Rename,        FtpClient::Remove, FtpClient::Rmdir,
                                  FtpClient::Close};
        for (int i = 0; i < done.size(); ++i) {
            QCOMPARE(done[i].id, ids[i]);
            QVERIFY2(!done[i].error, qPrintable(done[i].text));
            QCOMPARE(done[i].command, commands[i]);
        }
        QCOMPARE(replies.size(), 1);
        QCOMPARE(replies[0].first, 257);
        QVERIFY2(replies[0].second.startsWith("\"/FileSave\""), qPrintable(replies[0].second));

        QStringList names;
        for (const UrlInfo& i : listed)
            names << i.name() + (i.isDir() ? "/" : "");
        names.sort();
        QCOMPARE(names, (QStringList{"a.csv", "made/", "name with  blanks.txt", "sub/"}));
        QVERIFY(!QFile::exists(m_dir->path() + "/FileSave/a.csv"));
        QVERIFY(!QFile::exists(m_dir->path() + "/FileSave/b.csv"));
        QVERIFY(!QFile::exists(m_dir->path() + "/FileSave/made"));
        QVERIFY(states.first() == FtpClient::HostLookup || states.first() == FtpClient::Connecting);
        QVERIFY(states.contains(FtpClient::Connected));
        QVERIFY(states.contains(FtpClient::LoggedIn));
        QCOMPARE(states.last(), int(FtpClient::Unconnected));
        QCOMPARE(ftp.state(), FtpClient::Unconnected);
    }

    void failedCommandFailsAlone()
    {
        FtpClient ftp;
        QVERIFY(loggedIn(ftp));
        int entries = 0;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(&ftp, &FtpClient::listInfo, &recording, [&] { ++entries; });
        ftp.cd("missing");
        ftp.list("/FileSave");
        ftp.mkdir("FileSave"); // exists already
        ftp.cd("/FileSave");
        const QList<Finished> done = runAll(ftp);
        QCOMPARE(done.size(), 4);
        QVERIFY(done[0].error);
        QVERIFY2(done[0].text.startsWith("Changing directory failed:"), qPrintable(done[0].text));
        QVERIFY(!done[1].error);
        QCOMPARE(entries, 3);
        QVERIFY(done[2].error);
        QVERIFY2(done[2].text.startsWith("Creating directory failed:"), qPrintable(done[2].text));
        QVERIFY(!done[3].error);
        QCOMPARE(ftp.state(), FtpClient::LoggedIn);
    }

    void refusedArgumentsSendNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("CR LF and a second command") << "x\r\nDELE FileSave/a.csv";
        QTest::newRow("LF alone") << "x\nDELE FileSave/a.csv";
        QTest::newRow("NUL") << QString("FileSave/a.csv") + QChar(0) + "x";
        QTest::newRow("not one byte a character") << QString::fromUtf8("FileSave/数据");
    }

    void refusedArgumentsSendNothing()
    {
        QFETCH(QString, name);
        FtpClient ftp;
        QVERIFY(loggedIn(ftp));
        ftp.remove(name);
        ftp.rename(name, "FileSave/z.csv");
        ftp.remove("FileSave/a.csv"); // still runs after the refusals
        const QList<Finished> done = runAll(ftp);
        QCOMPARE(done.size(), 3);
        QVERIFY(done[0].error);
        QVERIFY2(done[0].text.startsWith("Invalid argument"), qPrintable(done[0].text));
        QVERIFY(done[1].error);
        QVERIFY(!done[2].error);
        // Exactly one DELE reached the server: the good one.
        QVERIFY(m_server->waitForLog("DELE "));
        QTest::qWait(100);
        QCOMPARE(m_server->logCount("DELE "), 1);
        QCOMPARE(m_server->logCount("RNFR "), 0);
    }

    void refusedLogin()
    {
        FtpClient ftp;
        ftp.connectToHost("127.0.0.1", m_server->port());
        ftp.login(m_server->user(), "wrong");
        ftp.list();
        const QList<Finished> done = runAll(ftp);
        QCOMPARE(done.size(), 3);
        QVERIFY(!done[0].error);
        QVERIFY(done[1].error);
        QVERIFY2(done[1].text.startsWith("Login failed:"), qPrintable(done[1].text));
        QVERIFY(!done[1].text.contains("wrong"));
        QVERIFY(done[2].error); // not logged in: the server refuses
        QCOMPARE(ftp.state(), FtpClient::Connected);
    }

    void silentServerTimesOut()
    {
        FtpClient ftp;
        ftp.setReplyTimeout(400);
        QVERIFY(loggedIn(ftp));
        m_server->freeze();
        QElapsedTimer clock;
        clock.start();
        ftp.list("/FileSave");
        ftp.cd("/FileSave");
        const QList<Finished> done = runAll(ftp, 20000);
        m_server->thaw();
        QCOMPARE(done.size(), 2);
        QVERIFY(done[0].error);
        QCOMPARE(done[0].text, QStringLiteral("The server did not answer within 0.4 s."));
        QVERIFY(done[1].error); // the connection went with the time-out
        QCOMPARE(ftp.error(), FtpClient::NotConnected);
        QCOMPARE(ftp.state(), FtpClient::Unconnected);
        // Far sooner than the 30 s a client gives by default (generous
        // beyond the 0.4 s: a loaded machine runs late).
        QVERIFY(clock.elapsed() < 15000);
    }

    // Replies and listings that never end: each fails with its reason in
    // bounded time and memory, and the connection goes with it.
    // `limitMs` is the reply time-out and the listing's time limit: short
    // where the server trickles (the time is what ends it), long where it
    // floods (a loaded machine's server may take seconds to send what
    // reaches the size limit).
    void endlessRepliesFail_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("listing");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<QString>("error");
        QTest::newRow("reply line without end")
            << "endless-line" << false << 60000 << "The server sent a reply line longer than 16384 bytes.";
        QTest::newRow("multi-line reply without end")
            << "endless-multiline" << false << 60000 << "The server sent a reply longer than 262144 bytes.";
        QTest::newRow("multi-line reply trickled")
            << "trickled-multiline" << false << 1000 << "The server did not answer within 1 s.";
        QTest::newRow("listing without end") << "endless-listing" << true << 60000
                                             << "Listing directory failed:\nThe listing is longer than 1048576 bytes.";
        QTest::newRow("listing trickled")
            << "trickled-listing" << true << 1000 << "Listing directory failed:\nThe listing did not end within 1 s.";
    }

    void endlessRepliesFail()
    {
        QFETCH(QString, mode);
        QFETCH(bool, listing);
        QFETCH(int, limitMs);
        QFETCH(QString, error);
        FtpServer hostile(m_dir->path());
        hostile.setHostile(mode);
        QVERIFY2(hostile.start(), qPrintable(hostile.errorText()));
        FtpClient ftp;
        // Data keeps coming: only an overall limit ends these.
        ftp.setReplyTimeout(limitMs);
        ftp.setListLimits(1024 * 1024, limitMs);
        ftp.connectToHost(QStringLiteral("127.0.0.1"), hostile.port());
        ftp.login(hostile.user(), hostile.password());
        QCOMPARE(runAll(ftp).size(), 2);
        QCOMPARE(ftp.state(), FtpClient::LoggedIn);
        int entries = 0;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(&ftp, &FtpClient::listInfo, &recording, [&] { ++entries; });
        if (listing)
            ftp.list("/");
        else
            ftp.rawCommand("PWD");
        ftp.cd("/");
        const QList<Finished> done = runAll(ftp, 2 * limitMs + 30000);
        QCOMPARE(done.size(), 2);
        QVERIFY(done[0].error);
        QCOMPARE(done[0].text, error);
        QVERIFY(done[1].error); // the connection went with it
        QCOMPARE(ftp.state(), FtpClient::Unconnected);
        QVERIFY(entries <= 1024 * 1024 / 50);
    }

    void connectFailures()
    {
        // Nobody listens on a port that was just free.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 closed = probe.serverPort();
        probe.close();
        FtpClient ftp;
        ftp.setReplyTimeout(400);
        ftp.connectToHost("127.0.0.1", closed);
        QList<Finished> done = runAll(ftp);
        QCOMPARE(done.size(), 1);
        QVERIFY(done[0].error);
        QCOMPARE(ftp.error(), FtpClient::ConnectionRefused);

        // A server that takes the connection but never greets.
        m_server->freeze();
        ftp.connectToHost("127.0.0.1", m_server->port());
        done = runAll(ftp, 20000);
        m_server->thaw();
        QCOMPARE(done.size(), 1);
        QVERIFY(done[0].error);
        QVERIFY(done[0].text.contains("did not answer"));
        QCOMPARE(ftp.state(), FtpClient::Unconnected);
    }

    // Every command abort() ends is reported once, failed: the running
    // one and the queued ones (these without a start), then done once.
    void abortEndsEveryCommandOnce_data()
    {
        QTest::addColumn<bool>("whileListing");
        QTest::newRow("from a listing's receiver") << true;
        QTest::newRow("before anything ran") << false;
    }

    void abortEndsEveryCommandOnce()
    {
        QFETCH(bool, whileListing);
        FtpClient ftp;
        if (whileListing)
            QVERIFY(loggedIn(ftp));
        QList<int> started;
        QList<QPair<int, bool>> finished;
        QStringList texts;
        QSignalSpy done(&ftp, &FtpClient::done);
        int entries = 0;
        // The recording's context: gone before what it records into.
        QObject recording;
        connect(&ftp, &FtpClient::commandStarted, &recording, [&](int id) { started << id; });
        connect(&ftp, &FtpClient::commandFinished, &recording, [&](int id, bool error) {
            finished << qMakePair(id, error);
            texts << ftp.errorString();
        });
        connect(&ftp, &FtpClient::listInfo, &recording, [&] {
            if (++entries == 1)
                ftp.abort();
        });
        QList<int> ids;
        if (whileListing) {
            ids << ftp.list("/FileSave");
        } else {
            ids << ftp.connectToHost("127.0.0.1", m_server->port());
            ids << ftp.login(m_server->user(), m_server->password());
        }
        ids << ftp.mkdir("FileSave/never") << ftp.cd("/FileSave");
        if (!whileListing)
            ftp.abort();
        QVERIFY(done.wait(10000) || !done.isEmpty());
        QCOMPARE(done.size(), 1);
        QCOMPARE(done[0][0].toBool(), true);
        QCOMPARE(started, whileListing ? QList<int>{ids.first()} : QList<int>{});
        QCOMPARE(finished.size(), ids.size());
        for (int i = 0; i < ids.size(); ++i) {
            QCOMPARE(finished[i].first, ids[i]);
            QVERIFY(finished[i].second);
            QCOMPARE(texts[i], QStringLiteral("Aborted."));
        }
        QVERIFY(!ftp.hasPendingCommands());
        QCOMPARE(ftp.currentId(), 0);
        // The client is usable again after a new connection, and nothing
        // that was ended reached the server.
        QVERIFY(loggedIn(ftp));
        QCOMPARE(done.size(), 2);
        QCOMPARE(finished.size(), ids.size() + 2);
        QVERIFY(!QFile::exists(m_dir->path() + "/FileSave/never"));
    }

    // A receiver may delete the client from any of its signals: nothing of
    // it is touched afterwards (freed memory is filled with garbage here,
    // so that a read of it shows).
    void deletedFromItsOwnSignals_data()
    {
        QTest::addColumn<QString>("signal");
        for (const char* name : {"commandStarted", "commandFinished", "done", "stateChanged", "rawCommandReply",
                                 "listInfo", "dataRead", "dataTransferProgress"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void deletedFromItsOwnSignals()
    {
        QFETCH(QString, signal);
        writeFile(m_dir->path() + "/FileSave/big.bin", QByteArray(512 * 1024, 'b'));
        QPointer<FtpClient> ftp = new FtpClient;
        const auto kill = [&ftp] { delete ftp.data(); };
        if (signal == "commandStarted")
            connect(ftp, &FtpClient::commandStarted, this, kill);
        else if (signal == "commandFinished")
            connect(ftp, &FtpClient::commandFinished, this, kill);
        else if (signal == "done")
            connect(ftp, &FtpClient::done, this, kill);
        else if (signal == "stateChanged")
            connect(ftp, &FtpClient::stateChanged, this, kill);
        else if (signal == "rawCommandReply")
            connect(ftp, &FtpClient::rawCommandReply, this, kill);
        else if (signal == "listInfo")
            connect(ftp, &FtpClient::listInfo, this, kill);
        else if (signal == "dataRead")
            connect(ftp, &FtpClient::dataRead, this, kill);
        else
            connect(ftp, &FtpClient::dataTransferProgress, this, kill);
        ftp->connectToHost("127.0.0.1", m_server->port());
        ftp->login(m_server->user(), m_server->password());
        ftp->rawCommand("PWD");
        ftp->list("/FileSave");
        ftp->get("/FileSave/big.bin");
        ftp->close();
        QTRY_VERIFY_WITH_TIMEOUT(ftp.isNull(), 10000);
        // What it left to the event loop goes too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FtpClient again;
        QVERIFY(loggedIn(again));
    }

    // A server that floods a reply while the window is busy: the client
    // takes the flood a piece per event and gives up at the reply limit,
    // and the event loop never stalls on it.
    void floodKeepsTheEventLoopGoing()
    {
        // The longest stretch between two turns of the event loop, seen by
        // a timer asking for one every 10 ms; first while nothing comes,
        // as this machine gives it now (a loaded one stretches every one).
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            longest = qMax(longest, clock.elapsed() - last);
            last = clock.elapsed();
            ++ticks;
        });
        ticker.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 200, 120000);
        ticker.stop();
        const qint64 idleLongest = longest;

        ScriptedFtpServer flooding;
        const qint64 floodSize = 4 * 1024 * 1024;
        flooding.floodAfter("PWD", floodSize, "0123456789abc\r\n");
        QVERIFY(flooding.start());
        FtpClient ftp;
        ftp.connectToHost("127.0.0.1", flooding.port());
        ftp.login("user", "password");
        QCOMPARE(runAll(ftp).size(), 2);
        QCOMPARE(ftp.state(), FtpClient::LoggedIn);
        // Room for megabytes in the kernel, as a busy machine's grown
        // receive window gives.
        auto* control = ftp.findChild<QTcpSocket*>();
        QVERIFY(control);
        control->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
        QSignalSpy started(&ftp, &FtpClient::commandStarted);
        QSignalSpy finished(&ftp, &FtpClient::commandFinished);
        ftp.rawCommand("PWD");
        QVERIFY(started.wait(10000));
        control->flush();
        // The window is busy (a long paint, say) from the moment the
        // command leaves while the flood arrives.
        QElapsedTimer busy;
        busy.start();
        qint64 before = -1;
        QElapsedTimer still;
        still.start();
        while (flooding.flooded() < floodSize / 2 && busy.elapsed() < 15000) {
            if (flooding.flooded() != before) {
                before = flooding.flooded();
                still.restart();
            } else if (still.elapsed() > 2000) {
                break; // the connection holds no more
            }
            QThread::yieldCurrentThread();
        }
        QVERIFY2(flooding.flooded() >= 1024 * 1024, qPrintable(QString::number(flooding.flooded())));

        clock.restart();
        last = 0;
        longest = 0;
        ticker.start(10);
        QVERIFY(finished.isEmpty());
        QVERIFY(finished.wait(30000));
        longest = qMax(longest, clock.elapsed() - last);
        QCOMPARE(finished[0][1].toBool(), true);
        QCOMPARE(ftp.errorString(), QStringLiteral("The server sent a reply longer than 262144 bytes."));
        QCOMPARE(ftp.state(), FtpClient::Unconnected);
        QVERIFY2(longest <= 1000 + 6 * idleLongest,
                 qPrintable(QStringLiteral("the event loop stalled %1 ms (%2 ms while nothing came)")
                                .arg(longest)
                                .arg(idleLongest)));
    }
};

TESMOND_TEST_MAIN(TestFtpClient)
#include "tst_ftpclient.moc"
