// The main window's side of the instrument link: the connection dialog, the
// "Connecting" overlay, the connected and idle states, and the messages.

#include "controls/custominformationbox.h"
#include "controls/custommessagebox.h"
#include "controls/loaddialog.h"
#include "controls/splitterwidget.h"
#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "files/fileexplorer.h"
#include "link/abstractdevice.h"
#include "shell/connectdevicebutton.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"
#include "shell/menuwidget.h"
#include "shell/storeconversiondialog.h"
#include "ui_mainwindow.h"

#include <QButtonGroup>
#include <QDebug>

void MainWindow::showInformation(QString info)
{
    CustomInformationBox::information(tr("Prompt"), info);
}

void MainWindow::connectDevice()
{
    if (tesmond->isLinked())
        return;
    ConnectionWidget* dialog = connectionDialog();
    if (dialog->isVisible())
        return;
    dialog->setWindowFlags(Qt::Dialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setWindowFlags(framelessFlags());
    dialog->setConnectEnabled(true);
    dialog->show();
}

void MainWindow::onConnectRequest(QString url)
{
    loadDialog = new LoadDialog(width(), height(), this, connectingTimeoutMs);
    loadDialog->show();

    // Returns only once the attempt has ended; events are processed meanwhile.
    const int result = tesmond->connectTo(url);

    const auto finishOverlay = [this] {
        if (loadDialog) {
            loadDialog->finish();
            loadDialog = nullptr;
        }
    };

    // A failed attempt leaves the window ready for the next one before the
    // box tells why: the overlay (hidden already if its own time-out came
    // first) is finished and Connect is pressable again, whatever becomes
    // of the box.
    const auto failed = [this, &finishOverlay](const QString& text) {
        finishOverlay();
        connectionDialog()->setConnectEnabled(true);
        showInformation(text);
    };

    switch (result) {
    case Tesmond::AddressInvalid:
        failed(tr("Address invalid!"));
        break;
    case Tesmond::NetworkOpened:
        // The overlay stays up until the instrument's settings arrive.
        connectionDialog()->onConnectSuceeded(url);
        loginFileManager(url);
        break;
    case Tesmond::VisaOpened:
        connectionDialog()->hide();
        break;
    case Tesmond::Abandoned:
        // The program is ending: nothing to tell.
        finishOverlay();
        break;
    default:
        qDebug() << "MainWindow::bindOprations connect error";
        failed(tr("Connection failed!"));
        break;
    }
}

void MainWindow::enableConnectedControls()
{
    ui->connectBtn->setConnected(true);
    for (QWidget* w : {static_cast<QWidget*>(ui->horToolBar), static_cast<QWidget*>(ui->measureBtn),
                       static_cast<QWidget*>(ui->settingsBtn), static_cast<QWidget*>(ui->printScreenBtn),
                       static_cast<QWidget*>(ui->fileBtn)})
        w->setEnabled(true);
    ui->integStatusLbl->show();
    ui->storeCountLbl->show();
    ui->storeStatusLbl->show();
}

void MainWindow::onDeviceConnected(QString model, QString options, uint statu, QString url)
{
    // Runs again after every settings packet: every step is safe to repeat.
    enableConnectedControls();

    PowerAnalyzer* pa = PowerAnalyzer::instance();
    if (const QSharedPointer<AbstractDevice> device = pa->device())
        ui->connectBtn->setStyleSheet(
            QStringLiteral("QPushButton{border-image: url(%1);}").arg(device->logoPath()));

    QString mode;
    if (statu == Tesmond::NetworkMode)
        mode = tr("Network");
    else
        mode = url.contains(QLatin1String("GPIB")) ? QStringLiteral("GPIB") : QStringLiteral("USB");

    const bool hasHA = options.contains(QLatin1String("HA"));
    ui->barBtn->setEnabled(hasHA);
    ui->vectorBtn->setEnabled(hasHA);
    if (!hasHA) {
        viewIds.removeAll(4);
        viewIds.removeAll(3);
        if (viewIds.isEmpty())
            viewIds.append(0);
        // A later settings packet may take the option away while a vector
        // or bar view is shown: it goes with its button.
        bool removed = false;
        for (const char* name : {ModuleName::Vector, ModuleName::Bar}) {
            if (shownModuleNames().contains(QLatin1String(name))) {
                hideModule(QLatin1String(name), true);
                removed = true;
            }
        }
        if (removed && shownModules.isEmpty()) {
            showModule(QLatin1String(ModuleName::Numeric));
            ui->numericBtn->setChecked(true);
        }
        uncheckViewButtons({ui->vectorBtn, ui->barBtn});
    }

    // A view this build has no module for stays out of reach: its click
    // would only empty the grid.
    for (int id = 0; id < 5; ++id) {
        if (!tesmond->findModule(QLatin1String(viewModuleName(id))))
            viewGroup->button(id)->setEnabled(false);
    }

    if (loadDialog) {
        loadDialog->finish();
        loadDialog = nullptr;
    }

    ui->connectBtn->setToolTip(QStringList{tr("Device:") + QLatin1Char(' ') + model,
                                           tr("Connection mode:") + QLatin1Char(' ') + mode,
                                           tr("Address:") + QLatin1Char(' ') + url}
                                   .join(QLatin1Char('\n')));

    const bool mirroring = pa->isDisplayMirroring();
    ui->label_update_2->setVisible(!mirroring);
    ui->frame_range->setVisible(!mirroring);
}

void MainWindow::disconnectDevice()
{
    if (CustomMessageBox::question(tr("Disconnect device"),
                                   tr("Do you want to disconnect from remote Power Meter?")) == 0)
        return;
    tesmond->closeDevice();
    // A dialog not built yet shows the last address when it is.
    if (connectionWidget)
        connectionWidget->restoreLastAddress();
}

void MainWindow::onDeviceDisconnected()
{
    // A conversion of the instrument's store file cannot be followed any
    // further: end its dialog and give the storage page back.
    const bool wasConverting = conversionRunning;
    endConversionDialog();
    conversionRunning = false;
    if (Module* store = tesmond->findModule(QStringLiteral("storeModule")))
        if (QWidget* settings = store->builtSettingsWidget())
            settings->setEnabled(true);

    resetStatus();

    if (menuWidget && menuWidget->isVisible())
        menuWidget->close();
    emit closeDialog();

    if (loadDialog) {
        // The link went down before the instrument's settings arrived.
        loadDialog->finish();
        loadDialog = nullptr;
        // The link's loss is reported from inside its own handling: the box
        // waits until that has returned.
        CustomInformationBox::informationLater(tr("Prompt"), tr("Connection failed!"));
    }

    if (fileExplorer)
        fileExplorer->closeFtp();
    // The conversion ends with the link, and its file is no longer in use.
    if (wasConverting)
        setStoreFileBusy(false);

    multiMode = false;
    ui->connectBtn->setToolTip(QString());

    const QList<Module*> shown = shownModules;
    shownModules.clear();
    // The views leave the grid with their modules: left behind, they would
    // fill the cells that the next link's views need.
    splitter->clear();
    for (Module* m : shown)
        emit m->exited();

    // Like every box that answers the link, shown once its handling has returned.
    if (wasConverting)
        CustomInformationBox::informationLater(
            tr("Prompt"),
            QStringLiteral("连接已断开，转存结果未确认。下位机可能仍在继续转存，请在仪器端核对。"));
}

void MainWindow::onInitialized()
{
    if (multiMode) {
        setMultiMode(false);
        viewIds = {0, 1, 2};
    }
    ui->numericBtn->click();
}

void MainWindow::onShowPromtMessage()
{
    auto* box = new CustomInformationBox(tr("Prompt"), tr("Store or Integer has been reset!"));
    connect(box, &QDialog::finished, box, &QObject::deleteLater);
    connect(this, &MainWindow::closeDialog, box, &QWidget::close);
    box->show();
}
