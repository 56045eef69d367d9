#include "testenv.h"

#include "support/sanitizer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>
#include <unistd.h>

namespace {
QString g_root;
}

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
    QDir().mkpath(g_root + "/config");
    QDir().mkpath(g_root + "/runtime");
    QDir().mkpath(g_root + "/home");
    QFile::setPermissions(g_root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    qputenv("XDG_CONFIG_HOME", QFile::encodeName(g_root + "/config"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(g_root + "/runtime"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(g_root + "/home/.local/share"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(g_root + "/home/.cache"));
    qputenv("HOME", QFile::encodeName(g_root + "/home"));
    // The offscreen platform reports 100 dpi; every test measures at 96.
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI"))
        qputenv("QT_FONT_DPI", "96");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, g_root + "/config");
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, g_root + "/config");
}

QString root()
{
    return g_root;
}

QString settingsDir()
{
    return g_root + "/config";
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
