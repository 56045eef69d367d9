#include "benchenv.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

namespace BenchEnv {

void init(int& argc, char** argv)
{
    static QTemporaryDir root(QDir::temp().filePath(QStringLiteral("tesmond-bench-XXXXXX")));
    const QByteArray dir = root.path().toLocal8Bit();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", dir + "/config");
    qputenv("XDG_RUNTIME_DIR", dir);
    qputenv("HOME", dir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root.path() + QStringLiteral("/config"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       root.path() + QStringLiteral("/config"));
    new QApplication(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PA"));
    QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type >= QtWarningMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
}

} // namespace BenchEnv
