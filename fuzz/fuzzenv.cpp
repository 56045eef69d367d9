#include "fuzzenv.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace FuzzEnv {

namespace {

QString memoryBackedTemp()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (shm.isDir() && shm.isWritable())
        return shm.absoluteFilePath();
    return QDir::tempPath();
}

// The main thread's event dispatcher: posted events (queued signal calls)
// are delivered, but nothing is asked of the operating system. Timers are
// accepted and never fire (an input lasts microseconds, every timer of the
// code under test is far longer), and waking up is a no-op, where the usual
// dispatcher writes to an event file descriptor on every posted event.
class PostedOnlyDispatcher : public QAbstractEventDispatcher
{
public:
    bool processEvents(QEventLoop::ProcessEventsFlags) override
    {
        emit awake();
        QCoreApplication::sendPostedEvents();
        return false;
    }
    bool hasPendingEvents() override { return false; }
    void registerSocketNotifier(QSocketNotifier*) override {}
    void unregisterSocketNotifier(QSocketNotifier*) override {}
    void registerTimer(int, int, Qt::TimerType, QObject*) override {}
    bool unregisterTimer(int) override { return true; }
    bool unregisterTimers(QObject*) override { return true; }
    QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
    int remainingTime(int) override { return -1; }
    void wakeUp() override {}
    void interrupt() override {}
    void flush() override {}
};

// Removed when the process ends normally; a finding ends it abruptly and
// leaves the folder for inspection.
QTemporaryDir& rootDir()
{
    static QTemporaryDir dir(memoryBackedTemp() + QStringLiteral("/tesmond-fuzz-XXXXXX"));
    return dir;
}

} // namespace

QString root()
{
    return rootDir().path();
}

void init()
{
    static QCoreApplication* app = nullptr;
    if (app)
        return;
    const QString path = rootDir().path();
    const QByteArray dir = path.toLocal8Bit();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", dir + "/config");
    qputenv("XDG_RUNTIME_DIR", dir);
    qputenv("HOME", dir);
    // Temporary files of the code under test (the mode-change reply) too.
    qputenv("TMPDIR", dir);
    // A fixed zone: file times are turned into local times on every settings
    // read, and without TZ the C library looks at the zone file each time.
    qputenv("TZ", "UTC");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path + QStringLiteral("/config"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path + QStringLiteral("/config"));
    QCoreApplication::setEventDispatcher(new PostedOnlyDispatcher);
    static int argc = 1;
    static char name[] = "tesmond-fuzz";
    static char* argv[] = {name, nullptr};
    // A core application: the code the targets reach shows no widget, and
    // every event sent through a widget application's notify() costs more.
    // Should a target ever reach a widget, Qt stops it at once with a clear
    // message, and it needs a QApplication here again.
    app = new QCoreApplication(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PA"));
    QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
    // Diagnostics of the code under test are expected on bad input.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
}

} // namespace FuzzEnv
