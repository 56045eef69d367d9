#include "support/childprocess.h"
#include "support/fsseam.h"
#include "support/smalldisk.h"
#include "support/testenv.h"
#include "support/withoutoverride.h"

#include "store/replacingfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Temporary = ReplacingFile::Temporary;
using Refusal = ReplacingFile::Refusal;
Q_DECLARE_METATYPE(Temporary)
Q_DECLARE_METATYPE(Refusal)

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void put(const QString& path, const QByteArray& text, QFile::Permissions permissions = QFile::ReadOwner |
                                                                                        QFile::WriteOwner)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    QVERIFY(QFile::setPermissions(path, permissions));
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Where FUSE hides files (.fuse_hidden*), the names in `folder` once it has
// let go of those that hold bytes. A file still open when its name goes
// (renamed over, unlinked) is kept so until its close arrives, which is
// after close() returned: a fixture or a CSV closed a moment ago, the
// writer's own name unlinked beside the target's, or a dropped temporary,
// all unlinked before their close. What a writer leaves hidden once it
// reports the end, an empty reservation of the name, is not waited for: it
// shows.
QStringList namesOnceReleased(const QString& folder)
{
    const auto released = [&] {
        for (const QString& name : namesIn(folder).filter(QRegularExpression(QStringLiteral("^\\.fuse_hidden")))) {
            struct stat st;
            if (::lstat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st) == 0 && st.st_size > 0)
                return false;
        }
        return true;
    };
    QTest::qWaitFor(released, 60000);
    return namesIn(folder);
}

// Whether the file system of `folder` has unnamed files (the writer's own
// then never show in the folder).
bool unnamedFilesIn(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY, 0600);
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

// Whether the file system of `folder` exchanges two names in one step.
bool exchangesIn(const QString& folder)
{
    const QByteArray a = QFile::encodeName(folder + QStringLiteral("/.a"));
    const QByteArray b = QFile::encodeName(folder + QStringLiteral("/.b"));
    ::close(::open(a.constData(), O_WRONLY | O_CREAT, 0600));
    ::close(::open(b.constData(), O_WRONLY | O_CREAT, 0600));
    const bool exchanges = ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0;
    ::unlink(a.constData());
    ::unlink(b.constData());
    return exchanges;
}

void addKinds(const char* name, const std::function<void(QTestData&)>& rest)
{
    for (Temporary kind : {Temporary::Unnamed, Temporary::Named}) {
        QTestData& row = QTest::newRow(qPrintable(QString::fromLatin1(name) +
                                                  (kind == Temporary::Unnamed ? " (unnamed)" : " (named)")))
                         << kind;
        rest(row);
    }
}

// Child mode: `count` commits into `folder`, each of a target of its own
// (`tag` in its name), each checked on its own. Prints the failures.
int commitLoop(const QString& folder, const QString& tag, int count)
{
    int failures = 0;
    for (int n = 0; n < count; ++n) {
        const QString target = QStringLiteral("%1/%2-%3.csv").arg(folder, tag).arg(n % 7);
        const QByteArray text = QStringLiteral("%1 %2\n").arg(tag).arg(n).toUtf8();
        ReplacingFile file(target);
        file.setTemporary(n % 2 ? Temporary::Named : Temporary::Unnamed);
        if (!file.open() || !file.write(text.constData(), text.size()) || !file.commit() ||
            contents(target) != text) {
            ++failures;
            fprintf(stderr, "%s: %s\n", qPrintable(target), qPrintable(file.errorString()));
        }
    }
    printf("%d\n", failures);
    return 0;
}

} // namespace

class TestReplacingFile : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void replacesOnlyWhatWasAgreed_data();
    void replacesOnlyWhatWasAgreed();
    void aSaveWithTheAgreedTimesIsRefused_data();
    void aSaveWithTheAgreedTimesIsRefused();
    void anEditWhileTheContentIsReadIsKept_data();
    void anEditWhileTheContentIsReadIsKept();
    void onEveryFileSystem_data();
    void onEveryFileSystem();
    void permissions_data();
    void permissions();
    void symbolicLinks_data();
    void symbolicLinks();
    void filesOfOthersStay_data();
    void filesOfOthersStay();
    void killedWriterLeavesNothing();
    void longestNames_data();
    void longestNames();
    void writersInOtherProcesses();
    void batchLeavesNothingHidden_data();
    void batchLeavesNothingHidden();
};

void TestReplacingFile::outcomes_data()
{
    QTest::addColumn<Temporary>("kind");
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("why");
    addKinds("new file", [](QTestData& r) { r << "commit" << false << true << ""; });
    addKinds("replaces an existing file", [](QTestData& r) { r << "commit" << true << true << ""; });
    addKinds("left without commit", [](QTestData& r) { r << "drop" << true << false << ""; });
    addKinds("discarded", [](QTestData& r) { r << "discard" << true << false << ""; });
    addKinds("disk full", [](QTestData& r) { r << "disk full" << true << false << "File too large"; });
    addKinds("small disk filling up", [](QTestData& r) { r << "small disk" << true << false << "<disk>"; });
    addKinds("folder not writable", [](QTestData& r) { r << "read-only folder" << true << false << "Permission denied"; });
    addKinds("folder missing", [](QTestData& r) { r << "missing folder" << false << false << "No such file"; });
}

// The target holds either what it held before or the whole new text, and
// nothing else is ever left in its folder.
void TestReplacingFile::outcomes()
{
    QFETCH(Temporary, kind);
    QFETCH(QString, how);
    QFETCH(bool, existing);
    QFETCH(bool, ok);
    QFETCH(QString, why);
    QTemporaryDir dir;
    // A tmpfs of its own where one can be mounted, else a file size limit.
    SmallDisk disk(dir.path(), 64 * 1024, 16 * 1024);
    if (why == QLatin1String("<disk>"))
        why = disk.isMounted() ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
    const QString folder = how == QLatin1String("missing folder") ? dir.filePath(QStringLiteral("gone"))
                           : how == QLatin1String("small disk")   ? disk.path()
                                                                  : dir.path();
    const QString target = folder + QStringLiteral("/out.csv");
    if (existing)
        put(target, "old\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    QByteArray text;
    for (int n = 0; n < 20000; ++n)
        text += "E1,10.0000E+00,22.0000E+00,\n";

    bool opened = false;
    bool written = false;
    bool committed = false;
    QString error;
    {
        ReplacingFile file(target);
        file.setTemporary(kind);
        if (how == QLatin1String("read-only folder")) {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            WithoutOverride asUser;
            opened = file.open();
        } else {
            opened = file.open();
        }
        if (opened) {
            // An unnamed file shows in no folder listing.
            const int hidden = kind == Temporary::Named || !unnamedFilesIn(folder) ? 1 : 0;
            QCOMPARE(namesIn(folder).size(), (existing ? 1 : 0) + hidden);
            signal(SIGXFSZ, SIG_IGN);
            rlimit old;
            getrlimit(RLIMIT_FSIZE, &old);
            if (how == QLatin1String("disk full")) {
                rlimit tight = old;
                tight.rlim_cur = rlim_t(text.size() / 2);
                QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
            }
            {
                std::unique_ptr<SmallDisk::Full> full(how == QLatin1String("small disk") ? new SmallDisk::Full(disk)
                                                                                           : nullptr);
                written =
                    file.write(text.constData(), 10) && file.write(text.constData() + 10, text.size() - 10);
            }
            setrlimit(RLIMIT_FSIZE, &old);
            QCOMPARE(file.pos(), written ? qint64(text.size()) : file.pos());
        }
        if (how == QLatin1String("discard"))
            file.discard();
        else if (how != QLatin1String("drop"))
            committed = file.commit();
        error = file.errorString();
    }
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(committed, ok);
    QVERIFY2(error.contains(why), qPrintable(error));
    QCOMPARE(error.isEmpty(), why.isEmpty());
    if (ok) {
        QVERIFY(opened && written);
        QVERIFY(contents(target) == text);
        // A replaced file keeps its permissions; a new one has those of any
        // file created here.
        const mode_t mask = umask(0);
        umask(mask);
        struct stat st;
        QCOMPARE(stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, existing ? 0640u : 0666u & ~mask);
    } else {
        QCOMPARE(contents(target), existing ? QByteArray("old\n") : QByteArray("<none>"));
    }
    QCOMPARE(namesOnceReleased(folder), QDir(folder).exists() && (ok || existing) ? QStringList{"out.csv"} : QStringList());
}

void TestReplacingFile::replacesOnlyWhatWasAgreed_data()
{
    QTest::addColumn<Temporary>("kind");
    QTest::addColumn<bool>("existing");   // a file there when the writer starts
    QTest::addColumn<QString>("meanwhile"); // what another program does before the commit
    QTest::addColumn<QByteArray>("fs");   // the file system the folder is on
    // Each file system guards alike, also one that renumbers its files
    // while the writer works.
    for (const FsSeam::FileSystem& fs : FsSeam::fileSystems()) {
        if (fs.quota >= 0 || fs.closeWritten || fs.chmod || fs.unlink)
            continue; // the guard never meets these
        const QByteArray on = QByteArray(", ") + fs.name;
        const QByteArray name = fs.name;
        addKinds("name free and still free" + on, [&](QTestData& r) { r << false << "" << name; });
        addKinds("file saved under the free name" + on, [&](QTestData& r) { r << false << "create" << name; });
        addKinds("agreed file unchanged" + on, [&](QTestData& r) { r << true << "" << name; });
        addKinds("agreed file written over in place" + on, [&](QTestData& r) { r << true << "rewrite" << name; });
        addKinds("agreed file removed" + on, [&](QTestData& r) { r << true << "remove" << name; });
        addKinds("agreed file replaced by another" + on, [&](QTestData& r) { r << true << "replace" << name; });
        addKinds("agreed file truncated" + on, [&](QTestData& r) { r << true << "truncate" << name; });
        // What moves only the status's change time leaves the file agreed.
        addKinds("agreed file's rights changed" + on, [&](QTestData& r) { r << true << "chmod" << name; });
        addKinds("agreed file read" + on, [&](QTestData& r) { r << true << "atime" << name; });
        addKinds("agreed file's times put back" + on, [&](QTestData& r) { r << true << "times back" << name; });
        // But an edit whose times were put back moves it too: the whole
        // content tells.
        addKinds("agreed file edited in its middle, times put back" + on,
                 [&](QTestData& r) { r << true << "edit, times back" << name; });
    }
}

// The commit replaces the file that held the name when the writer started,
// and nothing else: a file another program put there meanwhile stays, and
// the commit says why it failed. The writers' own files never stay behind.
void TestReplacingFile::replacesOnlyWhatWasAgreed()
{
    QFETCH(Temporary, kind);
    QFETCH(bool, existing);
    QFETCH(QString, meanwhile);
    QFETCH(QByteArray, fs);
    QTemporaryDir dir;
    FsSeam::Below seam(dir.path(), FsSeam::fileSystem(fs));
    const QString target = dir.filePath(QStringLiteral("DATA.csv"));
    // Longer than the bytes of its start and end that are sampled.
    QByteArray agreed = "agreed\n";
    if (meanwhile == QLatin1String("edit, times back"))
        agreed += QByteArray(40 * 1024, 'a') + "\n";
    if (existing)
        put(target, agreed);
    ReplacingFile file(target);
    file.setTemporary(kind);
    QVERIFY(file.open());
    QVERIFY(file.write("ours\n", 5));
    QByteArray expected = "ours\n";
    Refusal refusal = Refusal::None;
    if (meanwhile == QLatin1String("create")) {
        put(target, "theirs\n");
        expected = "theirs\n";
        refusal = Refusal::Appeared;
    } else if (meanwhile == QLatin1String("rewrite")) {
        put(target, "agreed, edited\n");
        // Not what was agreed to: another program's edit, kept. Nor can it
        // be told from another's file where numbers tell nothing (a share
        // numbering by name, a layer with its disk's numbers).
        expected = "agreed, edited\n";
        refusal = Refusal::Changed;
    } else if (meanwhile == QLatin1String("truncate")) {
        QCOMPARE(::truncate(QFile::encodeName(target).constData(), 3), 0);
        expected = "agr";
        refusal = Refusal::Changed;
    } else if (meanwhile == QLatin1String("edit, times back") && FsSeam::fileSystem(fs).coarseTimes) {
        // Whole seconds and no change time of its own (exFAT, sshfs): an
        // edit whose times were put back leaves the status as it was.
        QSKIP("no change time of its own");
    } else if (meanwhile == QLatin1String("edit, times back")) {
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(agreed.size() / 2));
        QCOMPARE(f.write("b", 1), qint64(1));
        f.close();
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
        expected = agreed;
        expected[agreed.size() / 2] = 'b';
        refusal = Refusal::Changed;
    } else if ((meanwhile == QLatin1String("chmod") || meanwhile == QLatin1String("atime") ||
                meanwhile == QLatin1String("times back")) &&
               qEnvironmentVariableIsSet("TESMOND_FUSE_RENUMBER")) {
        // A layer with numbers of its own is one over exFAT or FAT, which
        // keep no change time: the pass-through's is its host disk's.
        QSKIP("no change time of its own where a layer renumbers");
    } else if (meanwhile == QLatin1String("chmod")) {
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    } else if (meanwhile == QLatin1String("atime")) {
        const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
    } else if (meanwhile == QLatin1String("times back")) {
        // A backup (cp -a) reads it; touch -r puts its times back.
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(contents(target), QByteArray("agreed\n"));
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
    } else if (meanwhile == QLatin1String("remove")) {
        QVERIFY(QFile::remove(target));
    } else if (meanwhile == QLatin1String("replace")) {
        // As an editor saves: a new file renamed over the old name.
        put(dir.filePath(QStringLiteral("theirs.tmp")), "theirs\n");
        QCOMPARE(std::rename(qPrintable(dir.filePath(QStringLiteral("theirs.tmp"))), qPrintable(target)), 0);
        expected = "theirs\n";
        refusal = Refusal::Changed;
    }
    // A long conversion: the cache let go of what nobody holds.
    FsSeam::evict();
    QCOMPARE(file.commit(), refusal == Refusal::None);
    QCOMPARE(file.refusal(), refusal);
    QCOMPARE(contents(target), expected);
    QCOMPARE(namesOnceReleased(dir.path()), QStringList{"DATA.csv"});
}

// Another program saves its own version over the agreed file, one value in
// its middle changed, with the agreed size and the times of the file it
// replaces (cp -p, touch -r, rsync -t): its save stays, on every file
// system, also where a held file's number is no proof of its identity.
void TestReplacingFile::aSaveWithTheAgreedTimesIsRefused_data()
{
    QTest::addColumn<QByteArray>("fs");
    for (const char* fs : {"local disk", "share answering by name", "inode renumbered", "fuse passthrough", "sshfs",
                           "exFAT through FUSE", "FAT through fusefat"})
        QTest::newRow(fs) << QByteArray(fs);
}

void TestReplacingFile::aSaveWithTheAgreedTimesIsRefused()
{
    QFETCH(QByteArray, fs);
    QTemporaryDir dir;
    FsSeam::Below seam(dir.path(), FsSeam::fileSystem(fs));
    const QString target = dir.filePath(QStringLiteral("DATA.csv"));
    QByteArray agreed = "Store No.,Date,Time,Urms\n";
    for (int k = 0; agreed.size() < 40 * 1024; ++k)
        agreed += QByteArray::number(k).rightJustified(6, '0') + ",2026/12/16,18:00:00 000,1.2345\n";
    put(target, agreed);
    ReplacingFile file(target);
    file.setTemporary(Temporary::Named);
    QVERIFY(file.open());
    QVERIFY(file.write("ours\n", 5));
    QByteArray theirs = agreed;
    theirs.replace(theirs.indexOf("1.2345", theirs.size() / 2), 6, "9.9999");
    const QString saved = dir.filePath(QStringLiteral("theirs.tmp"));
    put(saved, theirs);
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(saved).constData(), times, 0), 0);
    QCOMPARE(std::rename(QFile::encodeName(saved).constData(), QFile::encodeName(target).constData()), 0);
    FsSeam::evict();
    QVERIFY(!file.commit());
    QCOMPARE(file.refusal(), Refusal::Changed);
    QCOMPARE(contents(target), theirs);
}

void TestReplacingFile::anEditWhileTheContentIsReadIsKept_data()
{
    QTest::addColumn<QByteArray>("fs");
    for (const FsSeam::FileSystem& fs : FsSeam::fileSystems()) {
        // Whole seconds and no change time of their own (exFAT, sshfs):
        // an edit whose times were put back leaves no trace there.
        if (fs.coarseTimes || fs.quota >= 0 || fs.closeWritten || fs.chmod || fs.unlink)
            continue;
        QTest::newRow(fs.name) << QByteArray(fs.name);
    }
}

// Another program edits the agreed file in a part its digest has not read
// yet, while the question is shown, and puts its times back (touch -r):
// the digest then ends with the edited bytes, which only the file's status
// at the read's end tells. At the yes the moved change time sends the
// commit to the whole content: it must not take the edited file for the
// agreed one.
void TestReplacingFile::anEditWhileTheContentIsReadIsKept()
{
    QFETCH(QByteArray, fs);
    QTemporaryDir dir;
    FsSeam::Below seam(dir.path(), FsSeam::fileSystem(fs));
    const QString target = dir.filePath(QStringLiteral("DATA.csv"));
    const QByteArray name = QFile::encodeName(target);
    // Several pieces of the digest's reads long.
    QByteArray agreed = "Store No.,Date,Time,Urms\n";
    for (int k = 0; agreed.size() < 1024 * 1024; ++k)
        agreed += QByteArray::number(k).rightJustified(6, '0') + ",2026/12/18,07:00:00 000,1.2345\n";
    put(target, agreed);
    struct stat before;
    QCOMPARE(::stat(name.constData(), &before), 0);
    QByteArray edited = agreed;
    const int at = edited.lastIndexOf("1.2345");
    edited.replace(at, 6, "9.9999");
    bool editedMidRead = false;
    // At the first read past the content's start that is larger than a
    // sample of its ends: the digest's read, in its middle.
    FsSeam::beforeRead([&](qint64 from, qint64 size) {
        if (from == 0 || size <= 4096)
            return false;
        const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        editedMidRead = fd >= 0 && ::pwrite(fd, "9.9999", 6, off_t(at)) == 6;
        if (fd >= 0)
            ::close(fd);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        editedMidRead = editedMidRead && ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0;
        return true;
    });
    FileIdentity asked = FileIdentity::held(target);
    QVERIFY(asked.exists);
    asked.takeSample(target);
    QVERIFY(editedMidRead);
    QCOMPARE(contents(target), edited);
    // The yes.
    FsSeam::evict();
    ReplacingFile file(target, asked);
    file.setTemporary(Temporary::Named);
    QVERIFY(file.open());
    QVERIFY(file.write("ours\n", 5));
    QVERIFY(!file.commit());
    QCOMPARE(file.refusal(), Refusal::Changed);
    QCOMPARE(contents(target), edited);
    QCOMPARE(namesOnceReleased(dir.path()), QStringList{"DATA.csv"});
}

void TestReplacingFile::onEveryFileSystem_data()
{
    QTest::addColumn<Temporary>("kind");
    QTest::addColumn<QByteArray>("fs");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("error");   // why the commit fails ("" when it succeeds)
    QTest::addColumn<QString>("warning"); // what the successful commit tells besides
    QTest::addColumn<bool>("leftover");   // the earlier file stays under a hidden name
    for (const FsSeam::FileSystem& fs : FsSeam::fileSystems()) {
        for (bool existing : {false, true}) {
            const QString error = fs.quota >= 0 ? QStringLiteral("Disk quota exceeded") : QString();
            QString warning;
            if (fs.closeWritten)
                warning = QStringLiteral("closing it failed: Input/output error");
            else if (fs.chmod && existing)
                warning = QStringLiteral("the permissions of the earlier file could not be kept: Operation not permitted");
            else if (fs.unlink && existing)
                warning = QStringLiteral("the earlier file could not be removed");
            const bool leftover = fs.unlink && existing;
            addKinds(QByteArray(fs.name) + (existing ? ", replacing" : ", new"),
                     [&](QTestData& r) { r << QByteArray(fs.name) << existing << error << warning << leftover; });
        }
    }
}

// A CSV is written, new or in the place of the earlier one, on every file
// system users write to; the writer says what did not go as usual, and
// nothing but the CSV stays behind unless it says so.
void TestReplacingFile::onEveryFileSystem()
{
    QFETCH(Temporary, kind);
    QFETCH(QByteArray, fs);
    QFETCH(bool, existing);
    QFETCH(QString, error);
    QFETCH(QString, warning);
    QFETCH(bool, leftover);
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("DATA.csv"));
    if (existing)
        put(target, "old\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // The earlier file goes by a name of its own only where the two names
    // are exchanged (elsewhere the rename removes it).
    leftover = leftover && exchangesIn(dir.path());
    if (!leftover)
        warning.remove(QStringLiteral("the earlier file could not be removed"));
    FsSeam::Below seam(dir.path(), FsSeam::fileSystem(fs));
    QByteArray text;
    for (int n = 0; n < 2000; ++n)
        text += "E1,10.0000E+00,22.0000E+00,\n";
    bool committed = false;
    QString why;
    QStringList warnings;
    {
        ReplacingFile file(target);
        file.setTemporary(kind);
        QVERIFY2(file.open(), qPrintable(file.errorString()));
        const bool written = file.write(text.constData(), text.size());
        FsSeam::evict();
        committed = written && file.commit();
        why = file.errorString();
        warnings = file.warnings();
    }
    QCOMPARE(committed, error.isEmpty());
    QVERIFY2(error.isEmpty() ? why.isEmpty() : why.contains(error), qPrintable(why));
    QVERIFY2(warning.isEmpty() ? warnings.isEmpty() : warnings.join(QLatin1Char('\n')).contains(warning),
             qPrintable(warnings.join(QLatin1Char('\n'))));
    QCOMPARE(contents(target), committed ? text : existing ? QByteArray("old\n") : QByteArray("<none>"));
    if (committed) {
        const mode_t mask = umask(0);
        umask(mask);
        struct stat st;
        QCOMPARE(stat(QFile::encodeName(target).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, existing && !FsSeam::fileSystem(fs).chmod ? 0640u : 0666u & ~mask);
    }
    QStringList names = namesOnceReleased(dir.path());
    names.removeAll(QStringLiteral("DATA.csv"));
    QCOMPARE(names.size(), leftover ? 1 : 0);
    if (leftover) {
        QVERIFY2(warnings.join(QLatin1Char('\n')).contains(names.first()), qPrintable(warnings.join(QLatin1Char('\n'))));
        QCOMPARE(contents(dir.filePath(names.first())), QByteArray("old\n"));
    }
}

void TestReplacingFile::permissions_data()
{
    QTest::addColumn<Temporary>("kind");
    QTest::addColumn<int>("chmod");     // what fchmod says here (-1: this folder's own file system)
    QTest::addColumn<bool>("sameMode"); // the earlier file has the mode a new file gets anyway
    QTest::addColumn<bool>("warns");
    addKinds("mode kept", [](QTestData& r) { r << 0 << false << false; });
    // fusefat and other FUSE file systems without chmod keep no modes: the
    // earlier file had none of its own to lose.
    addKinds("no chmod ENOSYS", [](QTestData& r) { r << ENOSYS << false << false; });
    addKinds("no chmod EOPNOTSUPP", [](QTestData& r) { r << EOPNOTSUPP << false << false; });
    addKinds("chmod refused, the new file has that mode already", [](QTestData& r) { r << EPERM << true << false; });
    addKinds("chmod refused, a mode of its own is lost", [](QTestData& r) { r << EPERM << false << true; });
    addKinds("this folder's file system", [](QTestData& r) { r << -1 << false << false; });
}

// A replaced file keeps the earlier file's permissions; that it could not is
// said only where a mode of its own was really lost.
void TestReplacingFile::permissions()
{
    QFETCH(Temporary, kind);
    QFETCH(int, chmod);
    QFETCH(bool, sameMode);
    QFETCH(bool, warns);
    // Made without QTemporaryDir, which gives up where its mode cannot be set.
    QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/Tesmond-XXXXXX"));
    QVERIFY(::mkdtemp(folder.data()));
    QDir dir(QFile::decodeName(folder));
    const auto removed = qScopeGuard([&] { dir.removeRecursively(); });
    const QString target = dir.filePath(QStringLiteral("DATA.csv"));
    const mode_t mask = umask(0);
    umask(mask);
    const mode_t created = 0666 & ~mask;
    const mode_t earlier = sameMode ? created : 0640;
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old\n");
    }
    // Where the folder's file system keeps no modes (the FUSE run without
    // chmod), the earlier file shows what it shows.
    const bool modesKept = ::chmod(QFile::encodeName(target).constData(), earlier) == 0;
    if (chmod >= 0 && !modesKept)
        QSKIP("the seam's answers are shown on a file system that keeps modes");
    std::unique_ptr<FsSeam::Below> seam;
    if (chmod >= 0) {
        FsSeam::FileSystem fs{"chmod refused"};
        fs.chmod = chmod;
        seam.reset(new FsSeam::Below(dir.path(), fs));
    }
    ReplacingFile file(target);
    file.setTemporary(kind);
    QVERIFY2(file.open() && file.write("new\n", 4) && file.commit(), qPrintable(file.errorString()));
    seam.reset();
    const QString told = file.warnings().join(QLatin1Char('\n'));
    if (warns)
        QVERIFY2(told.contains(QStringLiteral("the permissions of the earlier file could not be kept: ") +
                               QString::fromLocal8Bit(std::strerror(chmod))),
                 qPrintable(told));
    else
        QVERIFY2(told.isEmpty(), qPrintable(told));
    QCOMPARE(contents(target), QByteArray("new\n"));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &st), 0);
    if (chmod <= 0 && modesKept)
        QCOMPARE(st.st_mode & 07777, earlier);
    else if (chmod > 0)
        QCOMPARE(st.st_mode & 07777, created);
    QCOMPARE(namesOnceReleased(dir.path()), QStringList{"DATA.csv"});
}

void TestReplacingFile::symbolicLinks_data()
{
    QTest::addColumn<Temporary>("kind");
    QTest::addColumn<QStringList>("links"); // "name>points to", made in order
    QTest::addColumn<QString>("written");   // the file that gets the text ("" when refused)
    addKinds("one link into another folder",
             [](QTestData& r) { r << QStringList{"c.csv>real/out.csv"} << "real/out.csv"; });
    addKinds("a chain of links", [](QTestData& r) {
        r << QStringList{"c.csv>link2.csv", "link2.csv>real3.csv"} << "real3.csv";
    });
    addKinds("a chain through a linked folder", [](QTestData& r) {
        r << QStringList{"folder>real", "c.csv>folder/link2.csv", "real/link2.csv>../real3.csv"} << "real3.csv";
    });
    addKinds("a link to nothing yet", [](QTestData& r) { r << QStringList{"c.csv>real/new.csv"} << "real/new.csv"; });
    addKinds("a loop", [](QTestData& r) { r << QStringList{"c.csv>loop.csv", "loop.csv>c.csv"} << ""; });
}

// A target reached through symbolic links: the file at the end of the chain
// gets the text and every link stays as it was.
void TestReplacingFile::symbolicLinks()
{
    QFETCH(Temporary, kind);
    QFETCH(QStringList, links);
    QFETCH(QString, written);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    put(dir.filePath(QStringLiteral("real/out.csv")), "old\n");
    put(dir.filePath(QStringLiteral("real3.csv")), "old\n");
    for (const QString& link : links) {
        const QStringList parts = link.split(QLatin1Char('>'));
        QCOMPARE(::symlink(qPrintable(parts.at(1)), qPrintable(dir.filePath(parts.at(0)))), 0);
    }
    ReplacingFile file(dir.filePath(QStringLiteral("c.csv")));
    file.setTemporary(kind);
    const bool ok = file.open() && file.write("new\n", 4) && file.commit();
    QCOMPARE(ok, !written.isEmpty());
    if (!ok)
        QVERIFY2(file.errorString().contains(QStringLiteral("symbolic links")), qPrintable(file.errorString()));
    for (const QString& link : links)
        QVERIFY(QFileInfo(dir.filePath(link.section(QLatin1Char('>'), 0, 0))).isSymLink());
    for (const QString& real : {QStringLiteral("real/out.csv"), QStringLiteral("real3.csv")})
        QCOMPARE(contents(dir.filePath(real)), real == written ? QByteArray("new\n") : QByteArray("old\n"));
    if (!written.isEmpty())
        QCOMPARE(contents(dir.filePath(QStringLiteral("c.csv"))), QByteArray("new\n"));
    QCOMPARE(namesIn(dir.filePath(QStringLiteral("real"))).filter(QStringLiteral(".part")), QStringList());
    QCOMPARE(namesIn(dir.path()).filter(QStringLiteral(".part")), QStringList());
}

void TestReplacingFile::filesOfOthersStay_data()
{
    QTest::addColumn<Temporary>("kind");
    addKinds("writers", [](QTestData&) {});
}

// Hidden files of other programs, whatever their names, stay where a writer
// works: also those named like a writer's own temporary files once were,
// one that another program holds open, and those in the folder a link
// leads to.
void TestReplacingFile::filesOfOthersStay()
{
    QFETCH(Temporary, kind);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QStringList theirs = {".report.csv.0123456789abcdef", ".DATA.CSV.00000000deadbeef",
                                ".Budget 2024.xlsx.csv.ffffffffffffffff", ".held.csv.1111111111111111",
                                ".vantrel-1234.part", ".out.csv"};
    for (const QString& folder : {dir.path(), dir.filePath(QStringLiteral("real"))})
        for (const QString& name : theirs)
            put(folder + QLatin1Char('/') + name, "theirs\n");
    QFile held(dir.filePath(theirs.at(3)));
    QVERIFY(held.open(QIODevice::ReadOnly));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("real/linked.csv")), dir.filePath(QStringLiteral("link.csv"))));
    for (const char* name : {"report.csv", "DATA.CSV", "Budget 2024.xlsx.csv", "held.csv", "out.csv", "link.csv"}) {
        ReplacingFile file(dir.filePath(name));
        file.setTemporary(kind);
        QVERIFY2(file.open() && file.write("ours\n", 5) && file.commit(), qPrintable(file.errorString()));
    }
    for (const QString& folder : {dir.path(), dir.filePath(QStringLiteral("real"))})
        for (const QString& name : theirs)
            QCOMPARE(contents(folder + QLatin1Char('/') + name), QByteArray("theirs\n"));
    QCOMPARE(contents(dir.filePath(QStringLiteral("real/linked.csv"))), QByteArray("ours\n"));
}

// A writer killed midway leaves no file behind.
void TestReplacingFile::killedWriterLeavesNothing()
{
    QTemporaryDir dir;
    const pid_t parent = getpid();
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ChildProcess::endWithParent(parent);
        ReplacingFile killed(dir.filePath(QStringLiteral("earlier.csv")));
        if (killed.open())
            killed.write("half a conv", 11);
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    // Where there are no unnamed files, the hidden one cannot be helped.
    const QStringList left = namesIn(dir.path());
    if (unnamedFilesIn(dir.path()))
        QCOMPARE(left, QStringList());
    else
        QVERIFY2(left.size() <= 1 && left.filter(QRegularExpression(QStringLiteral("^\\.vantrel-[0-9a-f]+\\.part$"))) == left,
                 qPrintable(left.join(QLatin1Char(' '))));
}

void TestReplacingFile::longestNames_data()
{
    QTest::addColumn<Temporary>("kind");
    QTest::addColumn<int>("length");
    for (int length : {238, 250, 255}) {
        addKinds(qPrintable(QStringLiteral("%1 bytes").arg(length)), [length](QTestData& r) { r << length; });
    }
}

// Every name the file system takes can be written, also the longest.
void TestReplacingFile::longestNames()
{
    QFETCH(Temporary, kind);
    QFETCH(int, length);
    QTemporaryDir dir;
    const QString name = QString(length - 4, QLatin1Char('n')) + QStringLiteral(".csv");
    const QString target = dir.filePath(name);
    for (const QByteArray& text : {QByteArray("first\n"), QByteArray("second\n")}) {
        ReplacingFile file(target);
        file.setTemporary(kind);
        QVERIFY2(file.open() && file.write(text.constData(), text.size()) && file.commit(),
                 qPrintable(file.errorString()));
        QCOMPARE(contents(target), text);
    }
    QCOMPARE(namesOnceReleased(dir.path()), QStringList{name});
}

// Writers in several processes at once, in one folder, each commit to a
// target of its own: no writer ever touches another's file.
void TestReplacingFile::writersInOtherProcesses()
{
    QTemporaryDir dir;
    constexpr int kProcesses = 4;
    constexpr int kCommits = 400;
    std::vector<std::unique_ptr<HelperProcess>> children;
    for (int p = 0; p < kProcesses; ++p) {
        children.emplace_back(new HelperProcess);
        children.back()->start(QCoreApplication::applicationFilePath(),
                               {QStringLiteral("--commit-loop"), dir.path(), QStringLiteral("w%1").arg(p),
                                QString::number(kCommits)});
    }
    for (auto& child : children)
        child->waitForFinished(-1); // as long as the slowest disk takes
    for (auto& child : children) {
        QCOMPARE(child->state(), QProcess::NotRunning);
        QCOMPARE(child->exitStatus(), QProcess::NormalExit);
        const QByteArray errors = child->readAllStandardError();
        QCOMPARE(child->readAllStandardOutput().trimmed(), QByteArray("0"));
        QVERIFY2(errors.isEmpty(), errors.constData());
    }
    QCOMPARE(namesOnceReleased(dir.path()).size(), kProcesses * 7);
}

void TestReplacingFile::batchLeavesNothingHidden_data()
{
    QTest::addColumn<Temporary>("kind");
    QTest::addColumn<QString>("end"); // how each writer of the batch ends
    addKinds("new CSVs", [](QTestData& r) { r << "commit"; });
    addKinds("dropped", [](QTestData& r) { r << "discard"; });
    addKinds("refused, a file appeared meanwhile", [](QTestData& r) { r << "refused"; });
}

// A batch of three writers into a new folder, as a batch of conversions:
// once the file system has let go of what it hid for a moment, the folder
// holds the CSVs and nothing else, no second name that would keep the text
// alive after a CSV is replaced. Shown on FUSE with links and a release
// that meets the writer's next call on its way, as sshfs has them.
void TestReplacingFile::batchLeavesNothingHidden()
{
    QFETCH(Temporary, kind);
    QFETCH(QString, end);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("new")));
    const QString folder = dir.filePath(QStringLiteral("new"));
    QStringList left;
    for (const char* name : {"a.csv", "b.csv", "c.csv"}) {
        const QString target = folder + QLatin1Char('/') + QLatin1String(name);
        QByteArray text;
        for (int n = 0; n < 100; ++n)
            text += QByteArray(name) + ",10.0000E+00,22.0000E+00\n";
        ReplacingFile file(target);
        file.setTemporary(kind);
        QVERIFY2(file.open() && file.write(text.constData(), text.size()), qPrintable(file.errorString()));
        if (end == QLatin1String("commit")) {
            QVERIFY2(file.commit(), qPrintable(file.errorString()));
            QVERIFY2(file.warnings().isEmpty(), qPrintable(file.warnings().join(QLatin1Char('\n'))));
            QCOMPARE(contents(target), text);
            left << QLatin1String(name);
        } else if (end == QLatin1String("discard")) {
            file.discard();
        } else {
            put(target, "theirs\n");
            QVERIFY(!file.commit());
            QCOMPARE(file.refusal(), Refusal::Appeared);
            QCOMPARE(contents(target), QByteArray("theirs\n"));
            left << QLatin1String(name);
        }
    }
    QCOMPARE(namesOnceReleased(folder), left);
}

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "--commit-loop") == 0)
        return commitLoop(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    TestEnv::prepare(argc, argv);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PA"));
    QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
    TestReplacingFile tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_replacingfile.moc"
