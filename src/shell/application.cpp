#include "shell/application.h"

#include "core/privatefiles.h"
#include "core/settings.h"
#include "shell/freedmemory.h"
#include "shell/mainwindow.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMouseEvent>
#include <QResource>
#include <QSettings>
#include <QStringList>
#include <QTranslator>

#include <cstdlib>
#include <mutex>

namespace {

// The log file and everything the handler touches are guarded by one lock:
// the VISA reader and event threads log too, and a rotation must never
// interleave with another thread's line. (The standard library's lock, whose
// order a ThreadSanitizer build sees.)
std::mutex g_logMutex;
QFile* g_logFile = nullptr;
QStringList g_secrets;
// A message raised while this thread is inside the handler (for example a
// file warning during a rotation) is dropped instead of deadlocking.
thread_local bool t_inHandler = false;

const char* const kStyleSheets[] = {":/qss/comTabBarStyle.qss", ":/qss/comWidgetStyle.qss",
                                    ":/qss/comContainerWidgetStyle.qss"};

QString typeWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("Debug");
    case QtWarningMsg:
        return QStringLiteral("Warning");
    case QtCriticalMsg:
        return QStringLiteral("Critical");
    case QtFatalMsg:
        return QStringLiteral("Fatal");
    case QtInfoMsg:
        return QStringLiteral("Info");
    }
    return QStringLiteral("Debug");
}

// Opens for appending; a file made here (the first log, or the fresh one
// after a rotation) is owner-only like every file of the program.
bool openAppend(QFile* file)
{
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    PrivateFiles::restrict(file->fileName());
    return true;
}

// A log file no longer the handler's: closed outside the lock, so what Qt
// says while it closes is written (or dropped) without waiting for it.
void closeAndForget(QFile* file)
{
    if (!file)
        return;
    file->flush();
    file->close();
    delete file;
}

// Called with g_logMutex held and the file open.
void rotateIfFull()
{
    if (g_logFile->size() <= Application::logSizeLimit)
        return;
    const QString path = g_logFile->fileName();
    const QString backup = path + QStringLiteral(".bak");
    g_logFile->close();
    QFile::remove(backup);
    QFile::rename(path, backup);
    // A failed rename leaves the old file in place: go on appending to it.
    openAppend(g_logFile);
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

Application::~Application() = default;

Application* Application::instance()
{
    return qobject_cast<Application*>(QCoreApplication::instance());
}

void Application::skipUnusedOpenGl()
{
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

QFont Application::programFont()
{
    return QFont(QStringLiteral("Microsoft YaHei UI"), 9);
}

QString Application::windowIconPath()
{
    return QStringLiteral(":/logo/logo_ketrel.ico");
}

QString Application::splashImagePath()
{
    return QStringLiteral(":/boot/BG_ketrel.png");
}

QString Application::settingsFilePath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"),
                     QStringLiteral("Tesmond"))
        .fileName();
}

QString Application::logFilePath()
{
    QString path = settingsFilePath();
    path.replace(QStringLiteral("Tesmond.ini"), QStringLiteral("Tesmond.log"));
    return path;
}

void Application::protectSettingsFile()
{
    const QString path = settingsFilePath();
    PrivateFiles::makeFolder(QFileInfo(path).absolutePath(), true);
    QFile file(path);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.close();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool Application::openLog(const QString& path)
{
    // Opened before the lock is taken: what Qt says meanwhile (a folder it
    // cannot make, a name it cannot open) goes to the file open until now.
    auto file = std::make_unique<QFile>(path);
    PrivateFiles::makeFolder(QFileInfo(path).absolutePath(), false);
    const bool opened = openAppend(file.get());
    QFile* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        old = g_logFile;
        g_logFile = file.release();
    }
    closeAndForget(old);
    return opened;
}

void Application::closeLog()
{
    QFile* old = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        old = g_logFile;
        g_logFile = nullptr;
    }
    closeAndForget(old);
}

void Application::addLogSecret(const QString& secret)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (!secret.isEmpty() && !g_secrets.contains(secret))
        g_secrets.append(secret);
}

QString Application::formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message,
                                   const QDateTime& time)
{
    return QLatin1Char('[') + time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss zzz")) + QLatin1Char(']') +
           typeWord(type) + QStringLiteral(": \"") + message + QStringLiteral("\", (") +
           QString::fromLocal8Bit(context.file) + QStringLiteral(": ") + QString::number(context.line) +
           QStringLiteral(", ") + QString::fromLocal8Bit(context.function) + QStringLiteral(")\r\n");
}

void Application::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (t_inHandler)
        return;
    t_inHandler = true;
    {
        std::lock_guard<std::mutex> lock(g_logMutex);
        if (g_logFile && g_logFile->isOpen()) {
            QString text = message;
            for (const QString& secret : qAsConst(g_secrets))
                text.replace(secret, QStringLiteral("******"));
            g_logFile->write(formatLogLine(type, context, text, QDateTime::currentDateTime()).toLocal8Bit());
            g_logFile->flush();
            rotateIfFull();
        }
    }
    t_inHandler = false;
    if (type == QtFatalMsg)
        std::abort();
}

QString Application::startBanner(const QDateTime& launch)
{
    // __DATE__ is "Mmm dd yyyy" with a blank before a one-digit day.
    static const QString buildStamp = QStringLiteral(__DATE__ "  " __TIME__);
    return QStringLiteral("\n\n\n\n\n") + QStringLiteral("+ Release time:     ") + buildStamp +
           QLatin1Char('\n') + QStringLiteral("+ Launch time:      ") +
           QString::fromLatin1(launch.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1()) +
           QLatin1Char('\n') + QString(53, QLatin1Char('=')) + QLatin1Char('\n');
}

QString Application::registerBundle(const QString& programDir)
{
    const QString relative = QStringLiteral("qrc/remote.rcc");
    const QString beside = QDir(programDir).filePath(relative);
    if (QResource::registerResource(beside, QString()))
        return beside;
    qWarning("Failed to register resource: %s", beside.toLocal8Bit().constData());
    if (QResource::registerResource(relative, QString()))
        return QDir::current().filePath(relative);
    return QString();
}

QString Application::styleSheetText()
{
    QString text;
    for (const char* path : kStyleSheets) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug("qss load failed");
            continue;
        }
        QByteArray bytes = file.readAll();
        const int nul = bytes.indexOf('\0');
        if (nul >= 0)
            bytes.truncate(nul);
        text += QString::fromLatin1(bytes);
        file.close();
    }
    return text;
}

void Application::loadStyleSheets()
{
    setStyleSheet(styleSheetText());
}

bool Application::init()
{
    protectSettingsFile();
    openLog(logFilePath());
    qInstallMessageHandler(&Application::messageHandler);
    // The FTP account's password never reaches the log.
    addLogSecret(Settings::value(QStringLiteral("ftp/password"), QStringLiteral("kev-rumbol")).toString());
    qDebug().noquote() << startBanner(QDateTime::currentDateTime());

    qDebug("Register resource...");
    registerBundle(applicationDirPath());

    translator = new QTranslator(this);
    if (translator->load(QStringLiteral(":/qm/zh_CN.qm")))
        qDebug("Simplified Chinese translation is ready");
    else
        qWarning("Failed to load Simplified Chinese translation");
    // Before any window is built: every form, the main window's and the
    // pages built later alike, starts in the saved language.
    setTranslatorInstalled(savedLanguage() == 1);

    setWindowIcon(QIcon(windowIconPath()));
    if (beforeWindows)
        beforeWindows();

    splash = std::make_unique<QSplashScreen>(QPixmap(), Qt::WindowFlags());
    splash->setPixmap(QPixmap(splashImagePath()));
    qDebug("Painting splash-screen page ...");
    splash->show();

    qDebug("Applying styles ...");
    setFont(programFont());
    loadStyleSheets();

    mainWindow = new MainWindow(nullptr);
    mainWindow->show();
    splash->finish(mainWindow);
    splash.reset();
    // What building and styling the pages freed is not needed again.
    FreedMemory::giveBack();

    qDebug("Application started");
    return true;
}

void Application::closeMainWindow()
{
    if (mainWindow && mainWindow->isVisible())
        mainWindow->endQuietly();
    else
        exit(0);
}

QString Application::languageKey()
{
    return QStringLiteral("UI/Language");
}

int Application::savedLanguage()
{
    bool isNumber = false;
    const int language = Settings::value(languageKey(), 0).toInt(&isNumber);
    return isNumber && language == 1 ? 1 : 0;
}

void Application::setTranslatorInstalled(bool install)
{
    if (!translator || install == translatorInstalled)
        return;
    if (install) {
        if (!QCoreApplication::installTranslator(translator)) {
            qWarning("Failed to install Simplified Chinese translation");
            return;
        }
    } else {
        QCoreApplication::removeTranslator(translator);
    }
    translatorInstalled = install;
}

void Application::handlePopupEvent(QPointer<QWidget>& popup, QEvent* event)
{
    if (!popup)
        return;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Compare in screen coordinates: the event's position is relative to
        // whatever widget receives it, which is rarely the pop-up.
        const QPoint global = static_cast<QMouseEvent*>(event)->globalPos();
        const QRect area(popup->mapToGlobal(QPoint(0, 0)), popup->size());
        if (!area.contains(global)) {
            popup->hide();
            popup = nullptr;
        }
        break;
    }
    case QEvent::ApplicationDeactivate:
        popup->hide();
        popup = nullptr;
        break;
    default:
        break;
    }
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    if (popupWidget)
        handlePopupEvent(popupWidget, event);
    return QApplication::notify(receiver, event);
}
