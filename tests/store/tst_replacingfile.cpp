#include "support/testenv.h"
#include "support/withoutoverride.h"

#include "store/replacingfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

void put(const QString& path, const QByteArray& text, QFile::Permissions permissions)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    QVERIFY(QFile::setPermissions(path, permissions));
}

} // namespace

class TestReplacingFile : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void twoWritersAtOnce();
    void symbolicLinkKeepsPointing();
    void leftoversOfAKilledWriterGo();
};

void TestReplacingFile::outcomes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("why");
    QTest::newRow("new file") << "commit" << false << true << "";
    QTest::newRow("replaces an existing file") << "commit" << true << true << "";
    QTest::newRow("left without commit") << "drop" << true << false << "";
    QTest::newRow("discarded") << "discard" << true << false << "";
    QTest::newRow("disk full") << "disk full" << true << false << "File too large";
    QTest::newRow("folder not writable") << "read-only folder" << true << false << "Permission denied";
    QTest::newRow("folder missing") << "missing folder" << false << false << "No such file";
}

// The target holds either what it held before or the whole new text, and
// nothing else is ever left in its folder.
void TestReplacingFile::outcomes()
{
    QFETCH(QString, how);
    QFETCH(bool, existing);
    QFETCH(bool, ok);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString folder = how == QLatin1String("missing folder") ? dir.filePath(QStringLiteral("gone")) : dir.path();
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
        if (how == QLatin1String("read-only folder")) {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            WithoutOverride asUser;
            opened = file.open();
        } else {
            opened = file.open();
        }
        if (opened) {
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), existing ? 2 : 1);
            signal(SIGXFSZ, SIG_IGN);
            rlimit old;
            getrlimit(RLIMIT_FSIZE, &old);
            if (how == QLatin1String("disk full")) {
                rlimit tight = old;
                tight.rlim_cur = rlim_t(text.size() / 2);
                QCOMPARE(setrlimit(RLIMIT_FSIZE, &tight), 0);
            }
            written = file.write(text.constData(), 10) && file.write(text.constData() + 10, text.size() - 10);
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
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, QDir(folder).exists() && (ok || existing) ? QStringList{"out.csv"} : QStringList());
}

// Two writers of the same target never share a temporary file: each one's
// text arrives whole, the last commit wins.
void TestReplacingFile::twoWritersAtOnce()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.csv"));
    ReplacingFile first(target);
    ReplacingFile second(target);
    QVERIFY(first.open());
    QVERIFY(second.open());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    QVERIFY(first.write("first\n", 6));
    QVERIFY(second.write("second\n", 7));
    QVERIFY(second.commit());
    QCOMPARE(contents(target), QByteArray("second\n"));
    QVERIFY(first.commit());
    QCOMPARE(contents(target), QByteArray("first\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
}

// A target that is a symbolic link stays one: the file it points to is the
// one replaced.
void TestReplacingFile::symbolicLinkKeepsPointing()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    const QString real = dir.filePath(QStringLiteral("real/out.csv"));
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    put(real, "old\n", QFile::ReadOwner | QFile::WriteOwner);
    QVERIFY(QFile::link(real, link));
    ReplacingFile file(link);
    QVERIFY(file.open());
    QVERIFY(file.write("new\n", 4));
    QVERIFY(file.commit());
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contents(real), QByteArray("new\n"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
}

// A writer killed midway leaves its hidden file behind; the next writer in
// that folder removes it, but neither the file of a writer still at work nor
// anything that is not such a leftover.
void TestReplacingFile::leftoversOfAKilledWriterGo()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.csv"));
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ReplacingFile killed(dir.filePath(QStringLiteral("earlier.csv")));
        if (killed.open())
            killed.write("half a conv", 11);
        raise(SIGKILL);
        _exit(1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), 1);
    QVERIFY(left.first().startsWith(QStringLiteral(".earlier.csv.")));

    put(dir.filePath(QStringLiteral(".notes.txt.0123456789abcdef")), "theirs\n", QFile::ReadOwner | QFile::WriteOwner);
    put(dir.filePath(QStringLiteral(".plain.csv")), "theirs\n", QFile::ReadOwner | QFile::WriteOwner);
    ReplacingFile busy(dir.filePath(QStringLiteral("busy.csv")));
    QVERIFY(busy.open());
    QVERIFY(busy.write("busy\n", 5));

    ReplacingFile next(target);
    QVERIFY(next.open());
    QVERIFY(next.write("new\n", 4));
    QVERIFY(next.commit());
    QVERIFY(busy.commit());
    QCOMPARE(contents(dir.filePath(QStringLiteral("busy.csv"))), QByteArray("busy\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{".notes.txt.0123456789abcdef", ".plain.csv", "busy.csv", "out.csv"}));
}

TESMOND_TEST_MAIN(TestReplacingFile)
#include "tst_replacingfile.moc"
