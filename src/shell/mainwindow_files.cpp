// The main window's side of the file manager: the FTP login on a network
// link and the file manager page.

#include "controls/custominformationbox.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "files/fileexplorer.h"
#include "shell/mainwindow.h"
#include "ui_mainwindow.h"

#include <QButtonGroup>

void MainWindow::loginFileManager(const QString& host)
{
    // The instrument's server listens on 21; the setting lets a test or a
    // stand-in server on an unprivileged port take its place.
    bool ok = false;
    const uint port = Settings::value(QStringLiteral("ftp/port"), 21).toUInt(&ok);
    fileManager()->initFtp(host, ok && port > 0 && port <= 65535 ? quint16(port) : quint16(21),
                          Settings::value(QStringLiteral("ftp/user"), QStringLiteral("ftp-user")).toString(),
                          Settings::value(QStringLiteral("ftp/password"), QStringLiteral("kev-rumbol")).toString());
}

void MainWindow::openFileManager()
{
    // The instrument's files are reached over FTP, which a USB or GPIB link
    // does not carry.
    if (tesmond->connectionMode() == Tesmond::VisaMode) {
        CustomInformationBox::information(tr("Prompt"), tr("File Manager is not available in USB/GPIB mode!"));
        return;
    }
    ui->stackedWidget->setCurrentWidget(fileManager());
    ui->stackedWidget->show();
    // No view is in sight: none of their buttons stays lit.
    uncheckViewButtons(viewGroup->buttons());
}
