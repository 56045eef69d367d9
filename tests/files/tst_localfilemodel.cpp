/*
 * Qt Test cases that drive LocalFileModelAdapter, LocalFileModel and SortFilterProxyModel against
 * real files and compare the folders on disk before and after. Each test, and each data row of a
 * test, gets its own temporary folder from init(), which the path helpers turn into full paths.
 * The usual path is to write fixtures, attach signal spies, start an operation on the adapter,
 * wait for its finish signal in the event loop, then check the disk and the recorded signals.
 * Spies have to exist before the operation starts, and waits are needed because copies, moves,
 * trashing and directory loading report later, from the event loop.
 */
#include "support/smalldisk.h"
#include "support/testenv.h"

#include "files/filetypes.h"
#include "files/localfilemodel.h"
#include "files/localfilemodeladapter.h"
#include "files/sortfilterproxymodel.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

// The computer side: copies and moves with their real outcomes, renames,
// the trash, opening files, navigation and the filter proxy. Every test
// works in a fresh folder inside the sandbox (whose home holds the trash).
class TestLocalFileModel : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_dir = nullptr;

    QString root() const { return m_dir->path(); }
    // A plain join that does not normalize: at("src/..") keeps its dots, which one test below
    // relies on to name the root folder in another way.
    QString at(const QString& relative) const { return root() + '/' + relative; }

    // Replaces what the file held before, since WriteOnly truncates. The bytes are on disk once
    // the QFile goes out of scope at the end. A failed QVERIFY here marks the test as failed but
    // returns only from this helper, so the calling test still runs on.
    void write(const QString& relative, const QByteArray& data)
    {
        const QString path = at(relative);
        // Makes all the missing parents, so write("src/data/sub/c.csv", ...) needs no folder made
        // beforehand; folders that exist already are fine.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Gives a marker text instead of empty bytes when the file cannot be opened, so that a missing
    // file never compares equal to an empty one.
    QByteArray read(const QString& relative) const
    {
        QFile f(at(relative));
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray("<missing>");
        return f.readAll();
    }

    // Every file and folder below `relative`, sorted, folders with a "/".
    QStringList tree(const QString& relative) const
    {
        QStringList result;
        // The empty case may not go through at(): that would end in a slash, and the cut below
        // would then take the first letter of each name, turning "a.csv" into ".csv".
        const QString base = relative.isEmpty() ? root() : at(relative);
        // Hidden brings in names with a leading dot, and System brings in pipes and broken links,
        // so leftovers of those kinds show up too. Links to folders are listed but not entered,
        // because FollowSymlinks is not set.
        QDirIterator it(base, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            // Cuts the base and its slash: with base "/t/src" of 6 characters, "/t/src/data/b.csv"
            // becomes "data/b.csv" and the folder itself "data/".
            result << it.filePath().mid(base.size() + 1) + (it.fileInfo().isDir() ? "/" : "");
        }
        // The iterator promises no order, so lists are comparable only after sorting. The order
        // goes by character code: "data/" comes before "data/b.csv", and capitals before small
        // letters.
        result.sort();
        return result;
    }

    // Runs a copy or move to its end: its outcome and the failure text.
    struct Outcome
    {
        bool started = false;
        bool ok = false;
        QString failure;
    };

    // Starts the job, then runs the event loop until the matching finish signal arrives. A job
    // that ends inside the call, or not within ten seconds, comes back as a default Outcome: not
    // started, not ok and without failure text. That differs from a failure the adapter reported,
    // which carries a text.
    Outcome transfer(LocalFileModelAdapter& adapter, bool move, const QString& path, const QString& folder)
    {
        // Both spies are attached before the job starts; one made afterwards could miss a signal.
        QSignalSpy done(&adapter, move ? &FileModelAdapter::moveFinished : &FileModelAdapter::copyFinished);
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        Outcome outcome;
        outcome.started = move ? adapter.move(path, folder) : adapter.copy(path, folder);
        if (!outcome.started)
            return outcome;
        // The end is never reported from inside the call.
        if (!done.isEmpty())
            return Outcome{};
        if (!done.wait(10000))
            return Outcome{};
        // Only the first finish signal and the first failure count. The failure text is read as
        // soon as the wait is over, so operationFailed has to arrive by then or the text stays
        // empty.
        outcome.ok = done.first().first().toBool();
        if (!failed.isEmpty())
            outcome.failure = failed.first().first().toString();
        return outcome;
    }

private slots:
    // Qt Test calls this before each test function and before each data row, so no row sees files
    // of the one before. Deleting the old QTemporaryDir also removes its folder from the disk; on
    // the first call the pointer is null and the delete does nothing.
    void init()
    {
        delete m_dir;
        // QTemporaryDir replaces the X characters with random ones. The absolute template puts the
        // folder in the sandbox instead of the system's temporary folder.
        m_dir = new QTemporaryDir(TestEnv::root() + "/work-XXXXXX");
        QVERIFY(m_dir->isValid());
    }

    // Removes the folder of the last test, which has no further init() to do it.
    void cleanupTestCase()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    // Copies and moves: the outcome reported and the trees left behind.
    // "dst" holds old.csv and data/keep.txt before each run.
    void transfers_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("added");  // entries new in "dst"
        QTest::addColumn<QStringList>("gone");   // entries gone from "src"

        // What src/data adds to dst. The entry "data/" itself is left out because dst already has
        // a folder of that name, into which the copy merges.
        const QStringList folder{"data/b.csv", "data/empty/", "data/sub/", "data/sub/c.csv"};
        QTest::newRow("copy a file") << false << "src/a.csv" << "dst" << true << QStringList{"a.csv"}
                                     << QStringList{};
        QTest::newRow("copy a folder keeps hidden and empty, merges")
            << false << "src/data" << "dst" << true << folder << QStringList{};
        QTest::newRow("copy a hidden file") << false << "src/.hidden" << "dst" << true << QStringList{".hidden"}
                                            << QStringList{};
        // Copying onto the same place is a failure, while the matching move row further down
        // counts as a success that does nothing.
        QTest::newRow("copy onto itself is refused") << false << "src/a.csv" << "src" << false << QStringList{}
                                                     << QStringList{};
        QTest::newRow("copy into itself is refused") << false << "src/data" << "src/data/sub" << false
                                                     << QStringList{} << QStringList{};
        // Bad paths like this one still start a job: the test asks for started to be true in every
        // row and takes the refusal from the finish signal.
        QTest::newRow("copy of a missing file") << false << "src/nothing.csv" << "dst" << false << QStringList{}
                                                << QStringList{};
        QTest::newRow("copy into a missing folder") << false << "src/a.csv" << "nowhere" << false
                                                    << QStringList{} << QStringList{};
        QTest::newRow("move a file") << true << "src/a.csv" << "dst" << true << QStringList{"a.csv"}
                                     << QStringList{"a.csv"};
        // The source loses "data/" as well as its contents, hence one entry more in "gone" than in
        // "added".
        QTest::newRow("move a folder onto one that exists merges")
            << true << "src/data" << "dst" << true << folder << (QStringList{"data/"} + folder);
        QTest::newRow("move onto itself changes nothing") << true << "src/a.csv" << "src" << true
                                                          << QStringList{} << QStringList{};
        QTest::newRow("move into itself is refused") << true << "src/data" << "src/data/sub" << false
                                                     << QStringList{} << QStringList{};
    }

    void transfers()
    {
        QFETCH(bool, move);
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, ok);
        QFETCH(QStringList, added);
        QFETCH(QStringList, gone);

        write("src/a.csv", "A");
        write("src/.hidden", "H");
        write("src/data/b.csv", "B");
        write("src/data/sub/c.csv", "C");
        QVERIFY(QDir().mkpath(at("src/data/empty")));
        write("dst/old.csv", "O");
        write("dst/data/keep.txt", "K");
        // Both trees are recorded before the job, so the expected result can be built from the
        // real starting state plus the row's differences.
        const QStringList srcBefore = tree("src");
        const QStringList dstBefore = tree("dst");

        LocalFileModelAdapter adapter;
        const Outcome outcome = transfer(adapter, move, at(path), at(folder));
        QVERIFY(outcome.started);
        QCOMPARE(outcome.ok, ok);
        // A failure text has to be there exactly when the outcome is not ok: a success with a
        // message fails the test just as a silent failure does.
        QCOMPARE(outcome.failure.isEmpty(), ok);

        // Expected is the old tree plus the added entries, sorted as tree() sorts. For the merged
        // folder: data/, data/b.csv, data/empty/, data/keep.txt, data/sub/, data/sub/c.csv,
        // old.csv. So keep.txt and old.csv must survive the merge.
        QStringList dst = dstBefore + added;
        dst.removeDuplicates();
        dst.sort();
        QCOMPARE(tree("dst"), dst);
        QStringList src = srcBefore;
        for (const QString& entry : gone)
            src.removeAll(entry);
        QCOMPARE(tree("src"), src);
        if (ok && added.contains("data/sub/c.csv"))
            QCOMPARE(read("dst/data/sub/c.csv"), QByteArray("C"));
        if (ok && added.contains("a.csv"))
            QCOMPARE(read("dst/a.csv"), QByteArray("A"));
        // Matters most for the rows that name the file's own folder as the target: opening the
        // target for writing first would empty the source, and the tree comparison alone would not
        // notice.
        if (!gone.contains("a.csv"))
            QCOMPARE(read("src/a.csv"), QByteArray("A"));
    }

    // A copy replaces files of the same name, keeps the source's mode and
    // time, and goes on past an entry it cannot copy, reporting the failure.
    void copyReplacesAndGoesOn()
    {
        write("src/data/a.csv", "new");
        write("src/data/z.csv", "last");
        // A named pipe has no content to copy, and a plain open for reading would block until some
        // writer came. Its name lies between a.csv and z.csv, so in a walk by name there is a good
        // file on either side of it.
        QVERIFY(::mkfifo(QFile::encodeName(at("src/data/pipe")).constData(), 0600) == 0);
        // Read and write for the owner, nothing for the group, read for others: a mode that new
        // files hardly get by default, so it can only match if it was copied.
        QFile::setPermissions(at("src/data/a.csv"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        const QDateTime stamp = QDateTime::fromString("2020-01-02T03:04:05", Qt::ISODate);
        {
            // The time is set after the content, since writing changes it. ReadWrite is needed
            // here: WriteOnly would truncate the file to nothing.
            QFile f(at("src/data/a.csv"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        // Longer than the new content on purpose: overwriting without truncating would leave the
        // tail "old..." text behind the three new bytes.
        write("dst/data/a.csv", "old and longer");

        LocalFileModelAdapter adapter;
        QSignalSpy progress(&adapter, &FileModelAdapter::progress);
        const Outcome outcome = transfer(adapter, false, at("src/data"), at("dst"));
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.failure.contains("pipe"), qPrintable(outcome.failure));
        QCOMPARE(read("dst/data/a.csv"), QByteArray("new"));
        QCOMPARE(read("dst/data/z.csv"), QByteArray("last"));
        QVERIFY(!QFileInfo::exists(at("dst/data/pipe")));
        QCOMPARE(QFileInfo(at("dst/data/a.csv")).lastModified(), stamp);
        // Qt reports the owner's rights twice, as Owner and as User flags. The mask 0x0FFF drops
        // the Owner bits (0x7000) and keeps User, Group and Other, so an unwanted group right
        // would show.
        QCOMPARE(QFileInfo(at("dst/data/a.csv")).permissions() & 0x0FFF,
                 QFile::ReadUser | QFile::WriteUser | QFile::ReadOther);
        // The last report covers every byte.
        QVERIFY(!progress.isEmpty());
        // Seven bytes are "new" (3) plus "last" (4); the pipe adds nothing to either number.
        // Argument 0 is the amount done and argument 1 the total.
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(7));
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(7));
    }

    // A failed copy of a move keeps the source: nothing is lost.
    void failedMoveKeepsTheSource()
    {
        write("src/data/a.csv", "A");
        // The same name is a file in the target and a folder in the source, so inner.csv has no
        // place to go and the job must fail part of the way.
        write("dst/data/x", "a file where the mover needs a folder");
        write("src/data/x/inner.csv", "I");
        // With entries in dst/data, a plain rename of the source folder onto it cannot work, so
        // the move has to merge entry by entry.
        write("dst/data/keep", "K");

        LocalFileModelAdapter adapter;
        const Outcome outcome = transfer(adapter, true, at("src/data"), at("dst"));
        QVERIFY(!outcome.ok);
        QVERIFY(!outcome.failure.isEmpty());
        // Even a.csv, which had nothing in its way, must still be in the source: the move of a
        // folder gives up its source as a whole or not at all.
        QCOMPARE(tree("src"), (QStringList{"data/", "data/a.csv", "data/x/", "data/x/inner.csv"}));
        QCOMPARE(read("src/data/x/inner.csv"), QByteArray("I"));
    }

    void links()
    {
        write("src/real/a.csv", "A");
        // The link text is stored as given and is resolved from the folder of the link, so "real"
        // means src/real here whatever the working directory is.
        QVERIFY(QFile::link("real", at("src/loop")));            // a folder link (relative)
        QVERIFY(QFile::link("a.csv", at("src/real/alias.csv")));
        QVERIFY(QDir().mkpath(at("dst")));
        LocalFileModelAdapter adapter;
        const Outcome outcome = transfer(adapter, false, at("src"), at("dst"));
        QVERIFY2(outcome.ok, qPrintable(outcome.failure));
        // A link to a file is copied as the file; a link to a folder stays a
        // link, with its own relative text.
        QVERIFY(!QFileInfo(at("dst/src/real/alias.csv")).isSymLink());
        QCOMPARE(read("dst/src/real/alias.csv"), QByteArray("A"));
        QVERIFY(QFileInfo(at("dst/src/loop")).isSymLink());
        // symLinkTarget() returns a full path worked out from where the link lies. Pointing at
        // dst/src/real, not src/real, shows that the relative text was kept and now leads to the
        // copied folder.
        QCOMPARE(QFile::symLinkTarget(at("dst/src/loop")), at("dst/src/real"));
    }

    // A big copy leaves the GUI thread free, reports its progress on the
    // way, and a model destroyed during a copy leaves no half file behind.
    void bigCopyRunsAside()
    {
        // 134217728 bytes, enough work for the timer to fire while the copy is still running.
        constexpr qint64 size = 128 * 1024 * 1024;
        QVERIFY(QDir().mkpath(at("src")));
        QVERIFY(QDir().mkpath(at("dst")));
        {
            QFile big(at("src/big.bin"));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(size)); // sparse: cheap to make, full size to copy
        }
        int ticks = 0;
        QTimer timer;
        // The timer lives in the GUI thread, so it can tick only while that thread's event loop is
        // running; a copy done in that thread would hold it up.
        timer.setInterval(2);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        {
            LocalFileModelAdapter adapter;
            QSignalSpy done(&adapter, &FileModelAdapter::copyFinished);
            QSignalSpy progress(&adapter, &FileModelAdapter::progress);
            timer.start();
            // Started right after the timer, so the ticks counted up to the finish signal belong
            // to the time of the copy.
            QVERIFY(adapter.copy(at("src/big.bin"), at("dst")));
            QVERIFY(done.wait(30000));
            const int ticksDuring = ticks;
            // The bound is low because a fast disk may finish soon; it only has to show that the
            // event loop went round during the copy.
            QVERIFY2(ticksDuring >= 2, qPrintable(QString::number(ticksDuring)));
            QCOMPARE(done.first().first().toBool(), true);
            QCOMPARE(QFileInfo(at("dst/big.bin")).size(), size);
            QCOMPARE(progress.last().at(0).toLongLong(), size);
            QCOMPARE(progress.last().at(1).toLongLong(), size);
        }
        {
            LocalFileModelAdapter adapter;
            // The adapter is destroyed at the closing brace, just after the start, so its
            // destructor meets a job that may still be running. The folder "src/.." is the root,
            // so the new file does not meet dst/big.bin from the copy above.
            QVERIFY(adapter.copy(at("src/big.bin"), at("src/..")));
        }
        // Either finished before the end came, or nothing under the name.
        const QFileInfo left(at("big.bin"));
        // How far the copy came depends on timing, so both ends are accepted: no file at all or
        // one of full size. A shorter file is the failure.
        QVERIFY(!left.exists() || left.size() == size);
        QDir dir(root());
        // Counts only files directly in the root, so the ones in src and dst do not matter. Hidden
        // files are included and any name with "big" in it counts, so a temporary file named after
        // the copy would raise the number above the expected 0 or 1.
        QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden).filter("big").size(), left.exists() ? 1 : 0);
    }

    // A cancelled copy stops, fails with a word why and leaves no half
    // file; the next copy runs as usual.
    void cancelStopsTheJobOnly()
    {
        // 64 MiB, so that the job is unlikely to be over before the cancel on the line after the
        // start takes effect.
        constexpr qint64 size = 64 * 1024 * 1024;
        QVERIFY(QDir().mkpath(at("src")));
        QVERIFY(QDir().mkpath(at("dst")));
        {
            QFile big(at("src/big.bin"));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(size));
        }
        write("src/small.txt", "small");
        LocalFileModelAdapter adapter;
        QSignalSpy done(&adapter, &FileModelAdapter::copyFinished);
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        QVERIFY(adapter.copy(at("src/big.bin"), at("dst")));
        // Called before the event loop runs again. The cancelled job still has to send its finish
        // signal, with false, or the wait below times out.
        adapter.cancelJob();
        QVERIFY(done.wait(30000));
        QCOMPARE(done.first().first().toBool(), false);
        QVERIFY(!failed.isEmpty());
        QVERIFY2(failed.last().first().toString().contains(QStringLiteral("Cancelled.")),
                 qPrintable(failed.last().first().toString()));
        QDir dir(at("dst"));
        // Hidden files are listed too, so a temporary file with a leading dot would be found here.
        QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden), QStringList());
        // The next copy is not cancelled with it.
        done.clear();
        // The spy was cleared just above, so first() now reads the result of this second job and
        // not the cancelled one.
        QVERIFY(adapter.copy(at("src/small.txt"), at("dst")));
        QVERIFY(done.wait(30000));
        QCOMPARE(done.first().first().toBool(), true);
        // Five bytes is the length of "small".
        QCOMPARE(QFileInfo(at("dst/small.txt")).size(), qint64(5));
    }

    // A copy bigger than the free space is refused before it writes a
    // byte (a sparse file of 16 TiB costs nothing to make).
    void noRoomNoCopy()
    {
        // Source and target lie in the same file system, so the free space asked for below is the
        // space the copy would use.
        QVERIFY(QDir().mkpath(at("src")));
        QVERIFY(QDir().mkpath(at("dst")));
        QFile huge(at("src/huge.bin"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // Shifting a qint64 by 40 gives multiples of 1 TiB; a plain int would overflow. Where a
        // file system does not allow 16 TiB, 1 TiB is tried before the test is skipped.
        if (!huge.resize(qint64(16) << 40) && !huge.resize(qint64(1) << 40))
            QSKIP("the file system holds no file of that size");
        huge.close();
        // With that much room the copy would not be refused but would really write terabytes, so
        // the test stops here.
        if (QStorageInfo(at("dst")).bytesAvailable() >= huge.size())
            QSKIP("more free space than the file's size");
        LocalFileModelAdapter adapter;
        const Outcome outcome = transfer(adapter, false, at("src/huge.bin"), at("dst"));
        QVERIFY(!outcome.ok);
        QVERIFY2(outcome.failure.contains("free space"), qPrintable(outcome.failure));
        // An empty tree shows that not even an empty file was created before the refusal.
        QCOMPARE(tree("dst"), QStringList());
    }

    // Onto a disk that fills up on the way: writes that fail are failures,
    // no copy is left half written or empty, and a move keeps every source
    // whose copy did not complete.
    void fullDisk_data()
    {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("folder"); // the folder "many" at once, else file by file
        QTest::newRow("copy a folder") << false << true;
        QTest::newRow("move a folder") << true << true;
        QTest::newRow("copy files") << false << false;
        QTest::newRow("move files") << true << false;
    }

    void fullDisk()
    {
        QFETCH(bool, move);
        QFETCH(bool, folder);
        constexpr int count = 120;
        // Letters go round the alphabet: file 0 is all "a", file 25 all "z", file 26 "a" again.
        // Neighbouring files differ, so a mixed-up copy is noticed as well as a short one.
        const auto content = [](int i) { return QByteArray(1000, char('a' + i % 26)); };
        // Three digits with leading zeros: 7 becomes "f007.csv", which the patterns further down
        // count on.
        const auto name = [](int i) { return QStringLiteral("f%1.csv").arg(i, 3, 10, QLatin1Char('0')); };
        // 120 files of 1000 bytes make 120000 bytes, well below the 262144 given to the disk; it
        // is the space taken by whole blocks that runs out.
        for (int i = 0; i < count; ++i)
            write("many/" + name(i), content(i));
        // Room for the bytes, not for the blocks: some files fit, the rest
        // fail on the way.
        SmallDisk disk(root(), 256 * 1024, 500);
        QVERIFY2(disk.isValid(), qPrintable(disk.errorText()));
        if (!disk.isMounted() && move)
            QSKIP("no disk of its own: a move within one file system is a rename and writes nothing");
        // Where the copies end up: a folder keeps its own name below the disk, single files lie
        // directly on it.
        const QString target = folder ? disk.path() + "/many" : disk.path();

        LocalFileModelAdapter adapter;
        QStringList failures;
        bool allOk = true;
        {
            // Lives only as long as the transfers: the block closes before the checks, so they
            // read the disk after this object is gone.
            SmallDisk::Full full(disk);
            // One job for the whole folder, or 120 jobs one after the other. In the second case
            // the jobs after the first failure must still start and report properly.
            const QStringList sources = folder ? QStringList{at("many")} : [&] {
                QStringList files;
                for (int i = 0; i < count; ++i)
                    files << at("many/" + name(i));
                return files;
            }();
            for (const QString& source : sources) {
                const Outcome outcome = transfer(adapter, move, source, disk.path());
                QVERIFY(outcome.started);
                // One failed transfer is enough to make this false for good. The test then insists
                // that it is false, because a disk with room for everything would prove nothing.
                allOk = allOk && outcome.ok;
                QCOMPARE(outcome.failure.isEmpty(), outcome.ok);
                if (!outcome.ok)
                    failures << outcome.failure;
            }
        }
        QVERIFY(!allOk);
        // Each failure names a file and the reason.
        const QString first = failures.first();
        QVERIFY2(QRegularExpression("f\\d{3}\\.csv").match(first).hasMatch(), qPrintable(first));
        // Three wordings are accepted, since the end of the room can show up as an error of a
        // write (no space, or a size limit) or be found before writing starts.
        QVERIFY2(first.contains("No space left on device") || first.contains("File too large")
                     || first.contains("not enough free space"),
                 qPrintable(first));
        int moved = 0;
        for (int i = 0; i < count; ++i) {
            const QString copy = target + '/' + name(i);
            // Any copy that exists must be complete; which files got through is left open, as it
            // depends on the disk.
            const bool copied = QFileInfo::exists(copy);
            if (copied) {
                QFile f(copy);
                QVERIFY(f.open(QIODevice::ReadOnly));
                QCOMPARE(f.readAll(), content(i)); // never empty nor short
            }
            // The rule of the test: a source may be gone only after a move and only if its copy is
            // there, whose bytes were compared just above. Otherwise the source must be unchanged.
            if (!QFileInfo::exists(at("many/" + name(i)))) {
                QVERIFY2(move && copied, qPrintable(name(i) + " lost"));
                ++moved;
            } else {
                QCOMPARE(read("many/" + name(i)), content(i));
            }
        }
        // A folder moves only as a whole; files one by one.
        if (move && folder)
            QCOMPARE(moved, 0);
        // Nothing but whole copies on the disk: no temporary files stay.
        const QStringList left = QDir(target).entryList(QDir::Files | QDir::Hidden);
        for (const QString& entry : left)
            QVERIFY2(QRegularExpression("^f\\d{3}\\.csv$").match(entry).hasMatch(), qPrintable(entry));
    }

    // Empty paths are refused by the return value alone, unlike wrong paths in the transfers
    // above, which start and fail by signal.
    void emptyArgumentsStartNothing()
    {
        LocalFileModelAdapter adapter;
        QSignalSpy copied(&adapter, &FileModelAdapter::copyFinished);
        QVERIFY(!adapter.copy(QString(), root()));
        QVERIFY(!adapter.copy(root(), QString()));
        QVERIFY(!adapter.move(QString(), root()));
        // Lets the event loop run for a moment, as a finish signal sent by a queued call would not
        // have arrived before.
        QTest::qWait(50);
        QCOMPARE(copied.count(), 0);
    }

    void renames_data()
    {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("ok");
        // Tells whether failed() has to be emitted. Only the empty name is refused without a
        // message.
        QTest::addColumn<bool>("message");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("plain") << "c.csv" << true << false << QStringList{"b.csv", "c.csv", "sub/"};
        QTest::newRow("onto an existing file") << "b.csv" << false << true << QStringList{"a.csv", "b.csv", "sub/"};
        // A separator in the new name is refused although the folder "sub" exists: renaming must
        // not turn into moving.
        QTest::newRow("into another folder") << "sub/a.csv" << false << true
                                             << QStringList{"a.csv", "b.csv", "sub/"};
        QTest::newRow("dot dot") << ".." << false << true << QStringList{"a.csv", "b.csv", "sub/"};
        QTest::newRow("empty") << "" << false << false << QStringList{"a.csv", "b.csv", "sub/"};
    }

    void renames()
    {
        QFETCH(QString, newName);
        QFETCH(bool, ok);
        QFETCH(bool, message);
        QFETCH(QStringList, after);
        write("a.csv", "A");
        write("b.csv", "B");
        QVERIFY(QDir().mkpath(at("sub")));
        LocalFileModel model;
        QSignalSpy failed(&model, &LocalFileModel::failed);
        model.setCurrentPath(root());
        QCOMPARE(model.rename(model.index(at("a.csv")), newName), ok);
        QCOMPARE(!failed.isEmpty(), message);
        // Checked on the disk and not through the model, so a refused rename that changed
        // something anyway would be seen.
        QCOMPARE(tree(""), after);
        // A rename at system level on Unix silently replaces an existing target, so the refusal
        // has to come earlier; the content shows that b.csv was not overwritten by "A".
        QCOMPARE(read("b.csv"), QByteArray("B"));
    }

    void renameByPathReportsFailure()
    {
        write("a.csv", "A");
        write("b.csv", "B");
        LocalFileModelAdapter adapter;
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        // Both arguments are full paths here. The count is checked without waiting, so the failure
        // has to be reported inside the call.
        adapter.rename(at("a.csv"), at("b.csv"));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(read("b.csv"), QByteArray("B"));
        adapter.rename(at("a.csv"), at("c.csv"));
        // Still one: the rename that worked adds no failure.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(read("c.csv"), QByteArray("A"));
    }

    // Names that an editor in a view might pass on. QFileSystemModel itself renames the file when
    // setData() is called with EditRole, so the model under test has to refuse that role.
    void setDataNeverRenames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("blanks around") << "  b.csv  ";
        QTest::newRow("leading dot") << ".b";
        QTest::newRow("trailing dot") << "b.";
        QTest::newRow("blanks only") << "   ";
    }

    void setDataNeverRenames()
    {
        QFETCH(QString, name);
        write("a.csv", "A");
        LocalFileModel model;
        model.setCurrentPath(root());
        QVERIFY(!model.setData(model.index(at("a.csv")), name, Qt::EditRole));
        QCOMPARE(tree(""), QStringList{"a.csv"});
    }

    // The sandbox's home has no data folder yet: the trash must still end
    // up there, not in a folder below the working directory.
    void trash()
    {
        // Without .local the trash folders have to be created on the way, parents included.
        QDir(TestEnv::root() + "/home/.local").removeRecursively();
        write("a.csv", "A");
        write("b.csv", "B");
        write("c.csv", "C");
        LocalFileModelAdapter adapter;
        auto* model = static_cast<LocalFileModel*>(adapter.model());
        adapter.setCurrentPath(root());
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        QSignalSpy removed(&adapter, &LocalFileModelAdapter::removeFinished);
        // Two entries in one call make one job, so a single finish signal covers both.
        adapter.remove(QModelIndexList{model->index(at("a.csv")), model->index(at("c.csv"))});
        QVERIFY(removed.wait(10000));
        QCOMPARE(removed.last().first().toBool(), true);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(tree(""), QStringList{"b.csv"});
        const QString trash = TestEnv::root() + "/home/.local/share/Trash/files";
        QVERIFY2(QFileInfo::exists(trash + "/a.csv"), qPrintable(trash));
        QVERIFY(QFileInfo::exists(trash + "/c.csv"));

        // A path that is gone by now: the failure is reported.
        const QModelIndex b = model->index(at("b.csv"));
        // The index is taken while the file exists and the file is deleted behind the model's
        // back, so the adapter gets an entry that it can no longer find on the disk.
        QVERIFY(QFile::remove(at("b.csv")));
        adapter.remove(b);
        QVERIFY(removed.wait(10000));
        QCOMPARE(removed.last().first().toBool(), false);
        // The spy has been counting since before the first removal, which added nothing; this one
        // failure belongs to b.csv.
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.first().first().toString().contains("b.csv"));
    }

    // Many entries go to the trash in the worker thread, with their count
    // as progress, while the GUI thread stays free; the rows shown go in one
    // reset, not one by one. Cancel stops at the next entry and says how
    // far it got.
    void bigTrashRunsAside_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("all of them") << false;
        QTest::newRow("cancelled") << true;
    }

    void bigTrashRunsAside()
    {
        QFETCH(bool, cancel);
        constexpr int count = 2000;
        for (int i = 0; i < count; ++i) {
            // Empty files named f0000.csv to f1999.csv: only their number matters, not their size.
            QFile f(at(QStringLiteral("f%1.csv").arg(i, 4, 10, QLatin1Char('0'))));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // This folder is never removed. It gives the one extra row in the counts below and a place
        // to ask about after the reset.
        write("keep/k.csv", "k");
        LocalFileModelAdapter adapter;
        SortFilterProxyModel proxy;
        proxy.setAdapter(&adapter);
        QTableView view;
        view.setModel(&proxy);
        view.show();
        adapter.setCurrentPath(root());
        // Asks for the root index afresh on each call. An index kept from before a model reset is
        // no longer valid, and the counts are taken on both sides of one.
        const auto shown = [&] { return proxy.rowCount(proxy.mapFromSource(adapter.rootIndex())); };
        // The folder is loaded in the background, so the rows are awaited: 2000 files plus "keep"
        // make 2001.
        QTRY_COMPARE_WITH_TIMEOUT(shown(), count + 1, 30000);
        view.setRootIndex(proxy.mapFromSource(adapter.rootIndex()));
        // The view holds a root index and a full selection while the model is reset, so the
        // removal runs under the load of a real window.
        view.selectAll();

        auto* model = adapter.localModel();
        QModelIndexList rows;
        for (int i = 0; i < count; ++i)
            rows << model->index(at(QStringLiteral("f%1.csv").arg(i, 4, 10, QLatin1Char('0'))));
        QSignalSpy removed(&adapter, &LocalFileModelAdapter::removeFinished);
        QSignalSpy progress(&adapter, &FileModelAdapter::progress);
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        // Watches the proxy, which is what the view sees. Rows taken out one by one would be
        // recorded here, and the test allows none.
        QSignalSpy rowsGone(&proxy, &QAbstractItemModel::rowsAboutToBeRemoved);
        QSignalSpy resets(&proxy, &QAbstractItemModel::modelReset);
        int ticks = 0;
        QTimer timer;
        timer.setInterval(2);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        adapter.remove(rows);
        QVERIFY(removed.isEmpty()); // not from inside the call
        if (cancel) {
            // Cancels only after the first progress report, so the job is known to be running and
            // some entries are gone before it stops.
            QVERIFY(progress.wait(30000));
            adapter.cancelJob();
        }
        QVERIFY(removed.wait(60000));
        QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));
        QCOMPARE(removed.first().first().toBool(), !cancel);
        QVERIFY(!progress.isEmpty());
        // The total is counted in entries here, 2000, not in bytes as for a copy.
        QCOMPARE(progress.last().at(1).toLongLong(), qint64(count));
        // Counted on the disk, so the message and the rows shown can both be checked against what
        // is really left. The folder "keep" matches neither the pattern nor the filter.
        const int left = QDir(root()).entryList(QStringList{"f*.csv"}, QDir::Files).size();
        if (cancel) {
            QVERIFY(left > 0 && left < count);
            QCOMPARE(failed.count(), 1);
            // The number in the text must agree with the disk: with 1500 files left it starts with
            // "Cancelled: 500 of 2000 entries".
            QVERIFY2(failed.first().first().toString().startsWith(
                         QStringLiteral("Cancelled: %1 of %2 entries").arg(count - left).arg(count)),
                     qPrintable(failed.first().first().toString()));
        } else {
            QCOMPARE(left, 0);
            QCOMPARE(failed.count(), 0);
        }
        // The folder as the disk has it now, reached in one reset.
        QTRY_COMPARE_WITH_TIMEOUT(shown(), left + 1, 30000);
        QCOMPARE(rowsGone.count(), 0);
        QVERIFY(resets.count() >= 1);
        // The reset must not throw the user out of the folder.
        QCOMPARE(adapter.currentPath(), root());
        QVERIFY(adapter.exists("k.csv", at("keep")));

        // The new model follows the disk again.
        write("new.csv", "n");
        // One row more than before, and it must appear without a refresh: "keep", the files left
        // and new.csv.
        QTRY_COMPARE_WITH_TIMEOUT(shown(), left + 2, 10000);
    }

    void opening_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("opened");
        QTest::newRow("a csv file") << "a.csv" << QByteArray("1,2\n") << false << true;
        // The name looks like data, but the mode bit alone is enough for a refusal.
        QTest::newRow("a script with its mode bit") << "run.csv" << QByteArray("echo hi\n") << true << false;
        QTest::newRow("a desktop entry") << "x.desktop"
                                         << QByteArray("[Desktop Entry]\nType=Application\nExec=true\n") << false
                                         << false;
        // No suffix to go by, so the file can be recognized only by its first line.
        QTest::newRow("a desktop entry by content") << "launcher"
                                                    << QByteArray("[Desktop Entry]\nType=Application\nExec=true\n")
                                                    << false << false;
        // The literal is split because a hex escape takes all hex digits that follow: without the
        // break, the "E" would become part of it. The count of 7 is one byte, three letters and
        // three more bytes.
        QTest::newRow("a program without its mode bit") << "prog" << QByteArray("\x7f" "ELF\x02\x01\x01", 7)
                                                        << false << false;
        QTest::newRow("a shell script without its mode bit") << "setup" << QByteArray("#!/bin/sh\necho hi\n")
                                                             << false << false;
    }

    void opening()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, executable);
        QFETCH(bool, opened);
        write(name, content);
        if (executable)
            QFile::setPermissions(at(name), QFile::permissions(at(name)) | QFile::ExeOwner);
        // Static because the opener below captures nothing and can reach only objects of static
        // storage. It therefore outlives a data row and has to be cleared for each one.
        static QList<QUrl> handed;
        handed.clear();
        LocalFileModelAdapter::setOpener([](const QUrl& url) {
            handed << url;
            return true;
        });
        // Puts the default back on each way out, including the early return of a failed check; the
        // opener belongs to the class, so later tests would otherwise still use this one.
        auto restore = qScopeGuard([] { LocalFileModelAdapter::setOpener(nullptr); });
        LocalFileModelAdapter adapter;
        auto* model = static_cast<LocalFileModel*>(adapter.model());
        adapter.setCurrentPath(root());
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        adapter.open(model->index(at(name)));
        // Either the URL is handed on once with no message, or nothing is handed on and there is
        // one message.
        QCOMPARE(handed.count(), opened ? 1 : 0);
        QCOMPARE(failed.count(), opened ? 0 : 1);
        if (opened)
            QCOMPARE(handed.first(), QUrl::fromLocalFile(at(name)));

        // A folder is entered, not handed on.
        QVERIFY(QDir().mkpath(at("sub")));
        // The current path changes and the number of URLs stays as it was, in the refused rows as
        // well.
        adapter.open(model->index(at("sub")));
        QCOMPARE(adapter.currentPath(), at("sub"));
        QCOMPARE(handed.count(), opened ? 1 : 0);
    }

    void openFailureIsReported()
    {
        write("a.csv", "1");
        // An opener that returns false stands for a desktop that could not open the file; the
        // adapter must turn that into one failure message.
        LocalFileModelAdapter::setOpener([](const QUrl&) { return false; });
        auto restore = qScopeGuard([] { LocalFileModelAdapter::setOpener(nullptr); });
        LocalFileModelAdapter adapter;
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        adapter.open(static_cast<LocalFileModel*>(adapter.model())->index(at("a.csv")));
        QCOMPARE(failed.count(), 1);
    }

    void navigation()
    {
        QVERIFY(QDir().mkpath(at("a/b")));
        write("a/f.csv", "F");
        LocalFileModelAdapter adapter;
        // A new adapter starts at the empty path, which goes with an invalid root index.
        QCOMPARE(adapter.currentPath(), QString());
        QVERIFY(!adapter.rootIndex().isValid());
        QSignalSpy changed(&adapter, &FileModelAdapter::currentPathChanged);

        adapter.setCurrentPath(at("a/b"));
        QCOMPARE(adapter.currentPath(), at("a/b"));
        QCOMPARE(adapter.filePath(adapter.rootIndex()), at("a/b"));
        // A missing folder and a file are not entered, and not announced.
        adapter.setCurrentPath(at("a/missing"));
        adapter.setCurrentPath(at("a/f.csv"));
        QCOMPARE(adapter.currentPath(), at("a/b"));
        // Only the change to a/b was announced; the two refused paths added no signal.
        QCOMPARE(changed.count(), 1);

        adapter.cdUp();
        QCOMPARE(adapter.currentPath(), at("a"));
        adapter.refresh();
        QCOMPARE(changed.last().first().toString(), at("a"));
        adapter.setCurrentPath("/");
        // The level above "/" is the empty path, the same state a new adapter starts in.
        adapter.cdUp();
        QCOMPARE(adapter.currentPath(), QString());
        adapter.refresh();
        QCOMPARE(changed.last().first().toString(), QString());

        // exists() asks the file system about any folder, the current one
        // when none is given.
        QVERIFY(adapter.exists("f.csv", at("a")));
        // The case of a name counts, so this needs a file system that tells "f.csv" and "F.CSV"
        // apart.
        QVERIFY(!adapter.exists("F.CSV", at("a")));
        adapter.setCurrentPath(at("a"));
        QVERIFY(adapter.exists("f.csv", QString()));
        // Folders count as existing names too, not only files.
        QVERIFY(adapter.exists("b", QString()));

        // New folders: created in the current folder; refused where the
        // model cannot make one, with a message.
        QSignalSpy failed(&adapter, &FileModelAdapter::operationFailed);
        adapter.mkdir("new Folder");
        QVERIFY(QFileInfo(at("a/new Folder")).isDir());
        QCOMPARE(failed.count(), 0);
        // The second attempt meets the folder made by the first, which is a failure and not a
        // silent success.
        adapter.mkdir("new Folder");
        QCOMPARE(failed.count(), 1);
        // At the empty path there is no folder to create one in, so the count goes up to two.
        adapter.setCurrentPath(QString());
        adapter.mkdir("x");
        QCOMPARE(failed.count(), 2);
    }

    void typesAndTexts()
    {
        write("archive.tar.GZ", "x");
        write("PHOTO.JPG", "x");
        write("README", "x");
        write(".profile", "x");
        QVERIFY(QDir().mkpath(at("data.old")));
        LocalFileModelAdapter adapter;
        auto* model = static_cast<LocalFileModel*>(adapter.model());
        adapter.setCurrentPath(root());
        // Only the last suffix counts, in small letters: "archive.tar.GZ" gives "gz".
        QCOMPARE(adapter.type(model->index(at("archive.tar.GZ"))), QStringLiteral("gz"));
        QCOMPARE(adapter.type(model->index(at("README"))), QStringLiteral("file"));
        // The leading dot of a hidden file does not start a suffix; otherwise the type would be
        // "profile".
        QCOMPARE(adapter.type(model->index(at(".profile"))), QStringLiteral("file"));
        // Being a folder comes before the suffix: "data.old" is not of type "old".
        QCOMPARE(adapter.type(model->index(at("data.old"))), QStringLiteral("dir"));
        QCOMPARE(adapter.type(QModelIndex()), QStringLiteral("dir"));
        QCOMPARE(model->index(at("data.old"), 2).data().toString(), QStringLiteral("File Folder"));
        QCOMPARE(model->index(at("README"), 2).data().toString(), QStringLiteral("File"));
        QCOMPARE(model->index(at("archive.tar.GZ"), 2).data().toString(), QStringLiteral("gz File"));
        QCOMPARE(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Date Modified"));
        // 129 is Qt::AlignRight (1) plus Qt::AlignVCenter (128).
        QCOMPARE(model->index(at("README"), 1).data(Qt::TextAlignmentRole).toInt(), 129);
        // Copies of a QIcon share their cache key, so equal keys mean the model hands out the very
        // icon that FileTypes holds, without comparing pixels.
        const auto iconOf = [&](const QString& name) {
            return model->index(at(name)).data(Qt::DecorationRole).value<QIcon>().cacheKey();
        };
        QCOMPARE(iconOf("PHOTO.JPG"), FileTypes::icon(FileTypes::Icon::Jpg).cacheKey());
        QCOMPARE(iconOf("data.old"), FileTypes::icon(FileTypes::Icon::Folder).cacheKey());
        QCOMPARE(iconOf("README"), FileTypes::icon(FileTypes::Icon::Other).cacheKey());

        // Retranslation: the headers, then the type column of the folder.
        QSignalSpy headers(model, &QAbstractItemModel::headerDataChanged);
        QSignalSpy cells(model, &QAbstractItemModel::dataChanged);
        // Waits for the five entries written above, the hidden .profile among them, because the
        // range checked below ends at the last loaded row.
        QVERIFY(QTest::qWaitFor([&] { return model->rowCount(adapter.rootIndex()) == 5; }, 5000));
        adapter.retranslate();
        QCOMPARE(headers.count(), 1);
        QCOMPARE(cells.count(), 1);
        // One signal for the whole column: it starts in column 2, the type text, and ends at row
        // 4, the last of five.
        QCOMPARE(cells.first().at(0).toModelIndex().column(), 2);
        QCOMPARE(cells.first().at(1).toModelIndex().row(), 4);
    }

    // Ordered by date, a file whose date changes moves to its new place at
    // once, in either order, without a refresh.
    void dateOrderFollowsChangedDates_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("ascending") << int(Qt::AscendingOrder) << QStringList{"a.csv", "b.csv", "c.csv"}
                                   << QStringList{"b.csv", "c.csv", "a.csv"};
        QTest::newRow("descending") << int(Qt::DescendingOrder) << QStringList{"c.csv", "b.csv", "a.csv"}
                                    << QStringList{"a.csv", "c.csv", "b.csv"};
    }

    void dateOrderFollowsChangedDates()
    {
        QFETCH(int, order);
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        // By path, as `touch` does (a change through an open file does not
        // reach the folder's watchers on every system).
        const auto stamp = [&](const QString& name, const char* time) {
            // The text names no zone and is read as local time; that does no harm, as the dates
            // lie years apart.
            const qint64 seconds = QDateTime::fromString(QLatin1String(time), Qt::ISODate).toSecsSinceEpoch();
            // Access time first, modification time second; the date column follows the second.
            const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
            return ::utimensat(AT_FDCWD, QFile::encodeName(at(name)).constData(), times, 0) == 0;
        };
        write("a.csv", "a");
        write("b.csv", "b");
        write("c.csv", "c");
        QVERIFY(stamp("a.csv", "2020-01-01T00:00:00"));
        QVERIFY(stamp("b.csv", "2021-01-01T00:00:00"));
        QVERIFY(stamp("c.csv", "2022-01-01T00:00:00"));
        LocalFileModelAdapter adapter;
        SortFilterProxyModel proxy;
        proxy.setAdapter(&adapter);
        // Column 3 is the date. The order is set before the folder is entered, so it has to hold
        // for rows that load afterwards.
        adapter.sort(3, Qt::SortOrder(order));
        adapter.setCurrentPath(root());
        // Reads the names in the order of the proxy's rows and leaves them unsorted, since the
        // order is what is tested.
        const auto shown = [&] {
            const QModelIndex parent = proxy.mapFromSource(adapter.rootIndex());
            QStringList names;
            for (int row = 0; row < proxy.rowCount(parent); ++row)
                names << proxy.index(row, 0, parent).data().toString();
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(shown(), before, 10000);
        // The oldest file becomes the newest: ascending a, b, c turns into b, c, a, and descending
        // c, b, a into a, c, b.
        QVERIFY(stamp("a.csv", "2030-01-01T00:00:00"));
        QTRY_COMPARE_WITH_TIMEOUT(shown(), after, 10000);
    }

    void proxyFilter_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QStringList>("shown");
        // The suffix is matched without regard to case, and the folder "sub" stays in every row so
        // that one can still go into it.
        QTest::newRow(".csv") << ".csv" << QStringList{"B.CSV", "a.csv", "sub"};
        QTest::newRow(".KVT") << ".KVT" << QStringList{"a.kvt", "sub"};
        QTest::newRow("empty keeps all") << "" << QStringList{"B.CSV", "a.csv", "a.kvt", "notes", "sub"};
    }

    void proxyFilter()
    {
        QFETCH(QString, suffix);
        QFETCH(QStringList, shown);
        write("a.csv", "x");
        write("B.CSV", "x");
        write("a.kvt", "x");
        write("notes", "x");
        QVERIFY(QDir().mkpath(at("sub")));
        LocalFileModelAdapter adapter;
        auto* model = static_cast<LocalFileModel*>(adapter.model());
        QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
        SortFilterProxyModel proxy;
        proxy.setAdapter(&adapter);
        QCOMPARE(proxy.sourceModel(), adapter.model());
        // Set before the folder is entered, so entries are filtered as they arrive.
        proxy.setSuffix(suffix);
        adapter.setCurrentPath(root());
        // Waits on the source model, which holds all five entries whatever the suffix is; the
        // number of rows in the proxy differs from row to row.
        QVERIFY(QTest::qWaitFor([&] { return model->rowCount(adapter.rootIndex()) == 5; }, 5000));
        adapter.refresh();
        const QModelIndex parent = proxy.mapFromSource(adapter.rootIndex());
        QStringList names;
        for (int row = 0; row < proxy.rowCount(parent); ++row)
            names << proxy.index(row, 0, parent).data().toString();
        // Sorted here, so this test does not depend on the order in which the proxy shows its
        // rows. Capitals sort first, which is why the expected lists start with "B.CSV".
        names.sort();
        QCOMPARE(names, shown);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below;
// without it the test does not link.
TESMOND_TEST_MAIN(TestLocalFileModel)
#include "tst_localfilemodel.moc"
