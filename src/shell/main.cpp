#include "shell/application.h"
#include "shell/programrun.h"
#include "shell/quitsignals.h"

int main(int argc, char** argv)
{
    // A second copy while this one has its window leaves without a window
    // or a log line, saying why on the terminal only; one while this one
    // ends waits for it.
    ProgramRun run;
    if (!run.begin())
        return -1;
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
        run.leaveEventLoop();
    }
    run.end(programLog);
    return result;
}
