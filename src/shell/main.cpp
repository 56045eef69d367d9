#include "files/ftp.h"
#include "files/ftpdownloadhelper.h"
#include "shell/application.h"
#include "shell/mainwindow.h"
#include "shell/quitsignals.h"
#include "shell/singleinstance.h"
#include "store/store.h"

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
    Application::skipUnusedOpenGl();
    int result = 0;
    QString programLog;
    {
        Application app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("PA"));
        QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
        app.init();
        // Ended from outside (a logout, a shutdown, a kill, Ctrl+C): as
        // the user's close of the window, without a word.
        // They stay caught after the event loop: the end keeps its promise
        // to the logs under a signal too, and says a long wait.
        QuitSignals quitSignals([&app] { app.closeMainWindow(); });
        result = app.exec();
        programLog = Application::logFilePath();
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
    // A stopped download's clean-up takes its folders only while the lock
    // is held (a short while at most): no other start can use them then.
    FtpDownloadHelper::waitForCleanUps();
    instance.reset();
    QuitSignals::waitForLogs(programLog);
    FtpDownloadHelper::waitForDisks();
    MainWindow::waitForConversions();
    return result;
}
