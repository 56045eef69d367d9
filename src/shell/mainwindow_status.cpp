// The main window's lamps and read-outs of the instrument's state, the hold
// button, and the integration and storage bars.

#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "files/fileexplorer.h"
#include "shell/mainwindow.h"
#include "ui_mainwindow.h"

namespace {

// True when at least one of elements 0 to 2 has a non-zero entry. Both filter lamps take their
// state from this, so one element switching its filter off does not darken a lamp that another
// element still needs.
bool anyElementOn(const QMap<int, int>& states)
{
    for (int element = 0; element < 3; ++element) {
        // value() gives 0 for an element that has not reported yet, so a missing entry counts as
        // off and nothing is inserted into the map.
        if (states.value(element) != 0)
            return true;
    }
    return false;
}

} // namespace

// Bit n of the mask stands for element n: a mask of 5 (binary 101) shows the lamp pairs of
// elements 0 and 2. A clear bit leaves its pair as it is; nothing is hidden here.
void MainWindow::updateElement(uint elementMask)
{
    QPushButton* const current[] = {ui->i1OverIndicator, ui->i2OverIndicator, ui->i3OverIndicator};
    QPushButton* const voltage[] = {ui->u1OverIndicator, ui->u2OverIndicator, ui->u3OverIndicator};
    for (int element = 0; element < 3; ++element) {
        if (elementMask & (1u << element)) {
            current[element]->show();
            voltage[element]->show();
        }
    }
}

void MainWindow::updateOverPeak(int element, bool isIOverPeak, bool isUOverPeak)
{
    // The index goes straight into the three-entry arrays below, so anything outside 0 to 2 must
    // be turned away first.
    if (element < 0 || element > 2)
        return;
    QPushButton* const current[] = {ui->i1OverIndicator, ui->i2OverIndicator, ui->i3OverIndicator};
    QPushButton* const voltage[] = {ui->u1OverIndicator, ui->u2OverIndicator, ui->u3OverIndicator};
    // The worker sends the voltage state second and the current state third.
    current[element]->setChecked(isUOverPeak);
    voltage[element]->setChecked(isIOverPeak);
}

void MainWindow::updateMode(QString mode)
{
    ui->modeLbl->setText(mode);
}

void MainWindow::updateScaling(bool scaleOn)
{
    ui->scalingIndicator->setChecked(scaleOn);
}

void MainWindow::updateAvg(bool avgOn)
{
    ui->avgIndicator->setChecked(avgOn);
}

void MainWindow::updateMaxHold(bool maxHold)
{
    ui->maxholdIndicator->setChecked(maxHold);
}

void MainWindow::updateLineFilter(bool lineFilterOn, int elementId)
{
    // The element's state is stored before the lamp is worked out, because the lamp shows all
    // three elements together and not just the one that reported.
    lineFilters[elementId] = lineFilterOn;
    ui->lineFilterIndicator->setChecked(anyElementOn(lineFilters));
}

void MainWindow::updateFreqFilter(bool freqFilterOn, int elementId)
{
    freqFilters[elementId] = freqFilterOn;
    ui->freqFilterIndicator->setChecked(anyElementOn(freqFilters));
}

void MainWindow::updateUpRate(QString rate)
{
    if (ui->updateRateLbl->text() != rate)
        ui->updateRateLbl->setText(rate);
    // Integration and storage need a fixed update rate. Decided by the
    // instrument's setting, never by the shown text, which is translated.
    PowerAnalyzer* pa = tesmond->powerAnalyzer();
    // With no analyzer the rate counts as not automatic, which leaves both bars enabled.
    const bool automatic = pa && pa->isAutoUpdate();
    ui->integWidget->setEnabled(!automatic);
    ui->storeWidget->setEnabled(!automatic);
}

void MainWindow::updateUpCount(int count)
{
    ui->updateCountLbl->setText(QString::number(count));
}

void MainWindow::updateVoltage(QString vol)
{
    ui->updateVol->setText(vol);
}

void MainWindow::updateCurrent(QString cur)
{
    ui->updateCur->setText(cur);
}

// The source must be the untranslated text, marked with QT_TR_NOOP at the caller: tr() looks it up
// here, and captionSources keeps it by label, a later caption replacing the earlier one.
void MainWindow::setCaption(QLabel* label, const char* source)
{
    captionSources.insert(label, source);
    label->setText(tr(source));
}

void MainWindow::updateHold(bool hold)
{
    // The caption names what a press will do next, not the present state: while held it offers
    // "Start". A single measurement can be asked for only while held.
    setCaption(ui->startLbl, hold ? QT_TR_NOOP("Start") : QT_TR_NOOP("Hold"));
    ui->startBtn->setChecked(hold);
    ui->singleBtn->setEnabled(hold);
}

void MainWindow::showIntegTime(uint seconds)
{
    // 3725 seconds reads 01:02:05. Hours are not wrapped at 24 or cut at two digits, so 360000
    // seconds reads 100:00:00.
    ui->integTimeLbl->setText(
        QString::asprintf("%02u:%02u:%02u", seconds / 3600, (seconds / 60) % 60, seconds % 60));
}

void MainWindow::updateIntegTime(uint time)
{
    // The set time is kept even while running, when the label belongs to the elapsed time;
    // "TimeUp" and "Reset" show it again from here.
    integTime = time;
    if (integStatus != QLatin1String("Running"))
        showIntegTime(integTime);
}

void MainWindow::updateIntegElapsedTime(uint elapsedTime)
{
    if (integStatus == QLatin1String("Running"))
        showIntegTime(elapsedTime);
}

// The flag is passed by reference because integration and storage each have their own: one bar
// giving back its disable does not give back the other's.
void MainWindow::holdSettingsDisable(bool& held, bool hold)
{
    // One nested disable per bar at most: a repeated "Starting" takes no
    // second one, and a failed start gives its one back.
    if (held == hold)
        return;
    held = hold;
    tesmond->setSettingsEnabled(!hold);
}

void MainWindow::updateIntegStatus(QString status)
{
    // The old status has to be read before it is overwritten: "Error" gives the settings back only
    // when it follows "Starting". After any other status they stay held until "Reset".
    const QString previous = integStatus;
    integStatus = status;
    if (status == QLatin1String("Error")) {
        ui->integStartBtn->setChecked(false);
        // A start that failed gives back the disable its "Starting" took.
        if (previous == QLatin1String("Starting"))
            holdSettingsDisable(integSettingsHeld, false);
    } else if (status == QLatin1String("Starting")) {
        holdSettingsDisable(integSettingsHeld, true);
    } else if (status == QLatin1String("Running")) {
        ui->integStartBtn->setChecked(true);
        ui->integResetBtn->setEnabled(false);
        setCaption(ui->integStartLbl, QT_TR_NOOP("Pause"));
        setCaption(ui->integStatusLbl, QT_TR_NOOP("Start"));
        // Shows 00:00:00 until the next elapsed time arrives, in place of the set time shown
        // before.
        showIntegTime(0);
        // Integration values are read on the numeric view: bring it up.
        if (!multiMode) {
            // A copy is walked because hideModule can change shownModules during the loop.
            const QList<Module*> shown = shownModules;
            for (Module* m : shown) {
                if (m->objectName() != QLatin1String(ModuleName::Numeric))
                    hideModule(m->objectName(), true);
            }
        }
        if (showModule(QLatin1String(ModuleName::Numeric))) {
            ui->numericBtn->setChecked(true);
            // View id 0 is the numeric view; the check keeps it from being listed twice.
            if (multiMode && !viewIds.contains(0))
                viewIds.append(0);
        } else {
            setMultiMode(false);
        }
    } else if (status == QLatin1String("Stoped")) {
        // A pause keeps the settings held, as the integration can still go on from here; only
        // "Reset" releases them.
        ui->integStartBtn->setChecked(false);
        ui->integResetBtn->setEnabled(true);
        setCaption(ui->integStartLbl, QT_TR_NOOP("Start"));
        setCaption(ui->integStatusLbl, QT_TR_NOOP("Pause"));
    } else if (status == QLatin1String("Held")) {
        ui->integStartBtn->setChecked(false);
        // Start stays disabled after "Held" or "TimeUp" until "Reset" enables it again, so the
        // user has to reset before the next integration.
        ui->integStartBtn->setEnabled(false);
        ui->integResetBtn->setEnabled(true);
        setCaption(ui->integStatusLbl, QT_TR_NOOP("Pause"));
    } else if (status == QLatin1String("TimeUp")) {
        ui->integStartBtn->setChecked(false);
        ui->integStartBtn->setEnabled(false);
        ui->integResetBtn->setEnabled(true);
        setCaption(ui->integStatusLbl, QT_TR_NOOP("Time up"));
        showIntegTime(integTime);
    } else if (status == QLatin1String("Reset")) {
        ui->integStartBtn->setEnabled(true);
        ui->integStartBtn->setChecked(false);
        ui->integResetBtn->setEnabled(false);
        setCaption(ui->integStartLbl, QT_TR_NOOP("Start"));
        setCaption(ui->integStatusLbl, QT_TR_NOOP("Ready"));
        showIntegTime(integTime);
        holdSettingsDisable(integSettingsHeld, false);
    }
}

// Follows the same pattern as updateIntegStatus, with its own flag for the held settings, and also
// guards the instrument's store file. A status that matches no branch is remembered but changes no
// control.
void MainWindow::updateStoreStatus(QString status)
{
    const QString previous = storeStatus;
    storeStatus = status;
    if (status == QLatin1String("Error")) {
        ui->storeStartBtn->setChecked(false);
        if (previous == QLatin1String("Starting"))
            holdSettingsDisable(storeSettingsHeld, false);
    } else if (status == QLatin1String("Starting")) {
        holdSettingsDisable(storeSettingsHeld, true);
        // A log on a share far away may take seconds to begin: the read-out
        // says so, rather than still "Ready".
        setCaption(ui->storeStatusLbl, QT_TR_NOOP("Starting"));
        // Storing on the instrument writes its store file: the file manager
        // must leave it alone until the storage is reset.
        if (storesOnInstrument())
            setStoreFileBusy(true);
        else if (fileExplorer)
            fileExplorer->refresh();
    } else if (status == QLatin1String("Running")) {
        ui->storeStartBtn->setChecked(true);
        // Unlike integration, storage can be reset while it is running.
        ui->storeResetBtn->setEnabled(true);
        setCaption(ui->storeStartLbl, QT_TR_NOOP("Pause"));
        setCaption(ui->storeStatusLbl, QT_TR_NOOP("Start"));
    } else if (status == QLatin1String("Stoped")) {
        ui->storeStartBtn->setChecked(false);
        ui->storeResetBtn->setEnabled(true);
        setCaption(ui->storeStartLbl, QT_TR_NOOP("Start"));
        setCaption(ui->storeStatusLbl, QT_TR_NOOP("Pause"));
    } else if (status == QLatin1String("Reset")) {
        ui->storeStartBtn->setChecked(false);
        ui->storeResetBtn->setEnabled(false);
        setCaption(ui->storeStartLbl, QT_TR_NOOP("Start"));
        setCaption(ui->storeStatusLbl, QT_TR_NOOP("Ready"));
        ui->storeCountLbl->clear();
        // Gives back the disable taken at "Starting". If a failed start has already done so, the
        // flag is clear and this does nothing.
        holdSettingsDisable(storeSettingsHeld, false);
        // A running conversion still uses the store file, so a reset must not free it then; on a
        // lost link onDeviceDisconnected frees it instead.
        if (storesOnInstrument() && !conversionRunning)
            setStoreFileBusy(false);
    }
}

void MainWindow::updateStoreCount(uint count)
{
    ui->storeCountLbl->setText(QStringLiteral("%1").arg(count));
}
