#include "files/ftp.h"
#include "files/ftpdownloadhelper.h"
#include "shell/application.h"
#include "shell/mainwindow.h"
#include "shell/quitsignals.h"
#include "shell/singleinstance.h"
#include "store/store.h"

#include <QDir>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    // Held while the program is there for the user: a second copy finds it
    // taken and leaves without a window or a log line, saying why on the
    // terminal only.
    auto instance = std::make_unique<SingleInstance>(QStringLiteral("Malvorn"));
    if (!instance->acquire()) {
        std::fprintf(stderr, "tesmond: %s\n", instance->problem().toLocal8Bit().constData());
        return -1;
    }
    // Beside the lock, the record the starts share of the folders their
    // downloads used: a clean-up this start does late, after a new start's
    // download has used its folders, leaves them. Only in the session's own
    // folder: every download's end reads and writes it, and the settings
    // folder (the lock's place without a session) may be on a network home
    // that stops answering.
    const QString session = SingleInstance::sessionRuntimeDir();
    if (!session.isEmpty())
        FtpDownloadHelper::shareRecord(QDir(session).filePath(QStringLiteral("Malvorn.downloads")));

    Application::skipUnusedOpenGl();
    int result = 0;
    {
        Application app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("PA"));
        QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
        app.init();
        if (session.isEmpty())
            qInfo("Downloads: no session runtime folder (XDG_RUNTIME_DIR): cross-start protection of "
                  "download folders is off");
        // Ended from outside (a logout, a shutdown, a kill, Ctrl+C): as
        // the user's close of the window, without a word.
        QuitSignals quitSignals([&app] { app.closeMainWindow(); });
        result = app.exec();
        // However the event loop ended: no download goes on.
        Ftp::abandonEveryDownload();
        // A PC log closed with the window writes its last rows and closes
        // its file on its own thread; its boxes are said no more.
        Store::letGoOfLogs();
        Application::closeLog();
    }
    // The windows are gone and the program's settings written: a new start
    // may begin while a slow disk or share still holds a log's last rows or
    // what a download left there, which their threads write or remove once
    // the disk answers, or a conversion's look at a name; the process ends
    // after them.
    instance.reset();
    Store::waitForLogs();
    FtpDownloadHelper::waitForDisks();
    MainWindow::waitForConversions();
    return result;
}
