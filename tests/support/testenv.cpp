#include "testenv.h"

#include "support/sanitizer.h"

#include "files/ftpdownloadhelper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {
QString g_root;
QString g_settings;
pid_t g_prepared = 0;

// The settings folder of a sandbox: in memory (/dev/shm), one folder per
// sandbox in one of this user's own, where the machine has it. The
// program's own saves of its settings (a lock file, a temporary synced to
// the disk) then never make a test wait for a loaded disk, and a test's
// bound on what the window waits for judges only what it names. Else (no
// tmpfs, or a folder of that name that is not this user's alone) inside
// the sandbox.
QString settingsFolder(const QString& sandbox)
{
    const QString inSandbox = sandbox + QStringLiteral("/config");
    struct statfs memory;
    if (::statfs("/dev/shm", &memory) != 0 || memory.f_type != TMPFS_MAGIC)
        return inSandbox;
    const QByteArray mine = "/dev/shm/tesmond-tests-" + QByteArray::number(::getuid());
    ::mkdir(mine.constData(), 0700);
    struct stat status;
    if (::lstat(mine.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & 077) != 0)
        return inSandbox;
    const QByteArray name =
        QCryptographicHash::hash(QFile::encodeName(sandbox), QCryptographicHash::Sha1).toHex().left(20);
    return QFile::decodeName(mine + '/' + name);
}

// At the test program's end (not a forked child's): nothing stays in memory.
void removeSettings()
{
    if (::getpid() == g_prepared && g_settings != g_root + QStringLiteral("/config"))
        QDir(g_settings).removeRecursively();
}
} // namespace

#ifdef TESMOND_SANITIZER
// What Qt's offscreen platform makes for its screen when the application
// object starts and never frees: not a leak of the program's. The frames
// are those a fast unwind keeps (Qt is built without frame pointers).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n"
           "leak:QPlatformCursor::QPlatformCursor\n";
}
#endif

namespace TestEnv {

void prepare(int argc, char** argv)
{
    Q_UNUSED(argc);
    QByteArray base = qgetenv("TESMOND_TEST_ROOT");
    if (base.isEmpty()) {
        // Run by hand: a private folder below the system temp folder.
        const QString name = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
        base =
            QDir::temp().filePath(QStringLiteral("tesmond-test-%1-%2").arg(name).arg(getpid())).toLocal8Bit();
    }
    g_root = QString::fromLocal8Bit(base);
    QDir(g_root).removeRecursively();
    g_settings = settingsFolder(g_root);
    QDir(g_settings).removeRecursively();
    QDir().mkpath(g_settings);
    g_prepared = ::getpid();
    std::atexit(removeSettings);
    QDir().mkpath(g_root + "/runtime");
    QDir().mkpath(g_root + "/home");
    QFile::setPermissions(g_root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    qputenv("XDG_CONFIG_HOME", QFile::encodeName(g_settings));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(g_root + "/runtime"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(g_root + "/home/.local/share"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(g_root + "/home/.cache"));
    qputenv("HOME", QFile::encodeName(g_root + "/home"));
    // The offscreen platform reports 100 dpi; every test measures at 96.
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, g_settings);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, g_settings);
}

void finish()
{
    FtpDownloadHelper::waitForDisks();
}

QString root()
{
    return g_root;
}

QString settingsDir()
{
    return g_settings;
}

void clearSettings()
{
    // QSettings objects of one process share an in-memory copy of each file:
    // empty that copy too, or a long-lived store keeps serving old keys.
    for (const QString& name : {QStringLiteral("Tesmond.ini"), QStringLiteral("PowerAnalyzer.ini")}) {
        const QString path = settingsDir() + QStringLiteral("/PA/") + name;
        {
            QSettings file(path, QSettings::IniFormat);
            file.clear();
            file.sync();
        }
        QFile::remove(path);
    }
}

QString sourceDir()
{
    const QString dir = qEnvironmentVariable("TESMOND_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(TESMOND_SOURCE_DIR_FALLBACK) : dir;
}

QString binaryDir()
{
    const QString dir = qEnvironmentVariable("TESMOND_BINARY_DIR");
    return dir.isEmpty() ? QStringLiteral(TESMOND_BINARY_DIR_FALLBACK) : dir;
}

} // namespace TestEnv
