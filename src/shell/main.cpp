#include "shell/application.h"
#include "shell/singleinstance.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Held until the process ends: a second copy finds it taken and leaves
    // without a window or a log line, saying why on the terminal only.
    SingleInstance instance(QStringLiteral("Malvorn"));
    if (!instance.acquire()) {
        std::fprintf(stderr, "tesmond: %s\n", instance.problem().toLocal8Bit().constData());
        return -1;
    }

    Application::skipUnusedOpenGl();
    int result = 0;
    {
        Application app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("PA"));
        QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
        app.init();
        result = app.exec();
        Application::closeLog();
    }
    return result;
}
