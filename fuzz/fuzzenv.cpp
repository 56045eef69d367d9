#include "fuzzenv.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>

namespace FuzzEnv {

void init()
{
    static QApplication* app = nullptr;
    if (app)
        return;
    static QTemporaryDir root(QDir::temp().filePath(QStringLiteral("tesmond-fuzz-XXXXXX")));
    const QByteArray dir = root.path().toLocal8Bit();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", dir + "/config");
    qputenv("XDG_RUNTIME_DIR", dir);
    qputenv("HOME", dir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root.path() + QStringLiteral("/config"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       root.path() + QStringLiteral("/config"));
    static int argc = 1;
    static char name[] = "tesmond-fuzz";
    static char* argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PA"));
    QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
    // Diagnostics of the code under test are expected on bad input.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

} // namespace FuzzEnv
