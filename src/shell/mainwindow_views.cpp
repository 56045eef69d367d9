// The main window's view grid and settings pop-up: single and multi mode,
// showing and hiding the view modules, the setup pages, and the display
// commands that keep a display-mirroring instrument's own screen in step.

#include "controls/splitterwidget.h"
#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "shell/freedmemory.h"
#include "shell/mainwindow.h"
#include "shell/menuwidget.h"
#include "ui_mainwindow.h"
#include "views/numeric/numericworker.h"

#include <QButtonGroup>
#include <QDebug>
#include <QIcon>
#include <QPointer>

namespace {

const char* settingsModuleName(int id)
{
    switch (id) {
    case 0:
        return ModuleName::Integ;
    case 1:
        return ModuleName::Store;
    case 2:
        return ModuleName::Range;
    case 3:
        return ModuleName::SysSettings;
    case 4:
        return ModuleName::Help;
    case 5:
        return "measureModule"; // no button of its own
    default:
        return "";
    }
}

// The command that turns the instrument's display to the given view word.
QString displayModeLine(const QString& word)
{
    return QStringLiteral("DISPlay:MODE ") + word + QStringLiteral(" \n");
}

// The instrument's display-mode word of the numeric view's current page.
QString numericDisplayWord(const NumericWorker* worker)
{
    switch (worker ? worker->numericPage() : NumericWorker::CustomPage) {
    case NumericWorker::AllItemPage:
        return QStringLiteral("allItem");
    case NumericWorker::HarmonicPage:
        return QStringLiteral("HARMonic");
    case NumericWorker::CustomPage:
    default:
        return QStringLiteral("numeric");
    }
}

} // namespace

const char* MainWindow::viewModuleName(int id)
{
    switch (id) {
    case 0:
        return ModuleName::Numeric;
    case 1:
        return ModuleName::Wave;
    case 2:
        return ModuleName::Trend;
    case 3:
        return ModuleName::Vector;
    case 4:
        return ModuleName::Bar;
    default:
        return "";
    }
}

void MainWindow::uncheckViewButtons(const QList<QAbstractButton*>& buttons)
{
    // An exclusive group keeps one button checked: lift it for the moment.
    const bool exclusive = viewGroup->exclusive();
    viewGroup->setExclusive(false);
    for (QAbstractButton* b : buttons)
        b->setChecked(false);
    viewGroup->setExclusive(exclusive);
}

void MainWindow::checkShownViewButtons()
{
    const bool exclusive = viewGroup->exclusive();
    viewGroup->setExclusive(false);
    for (QAbstractButton* b : viewGroup->buttons()) {
        Module* m = tesmond->findModule(QLatin1String(viewModuleName(viewGroup->id(b))));
        b->setChecked(m && shownModules.contains(m));
    }
    viewGroup->setExclusive(exclusive);
}

QStringList MainWindow::shownModuleNames() const
{
    QStringList names;
    for (const Module* m : shownModules)
        names << m->objectName();
    return names;
}

bool MainWindow::showModule(const QString& name)
{
    Module* module = tesmond->findModule(name);
    if (!module) {
        qWarning() << "No such module:" << name;
        return false;
    }
    QWidget* main = module->mainWidget();
    if (!main) {
        if (QWidget* settings = module->settingsWidget())
            return showSettingsWidget(settings);
        return false;
    }
    if (shownModules.contains(module))
        return true;

    const QVariant index = module->property("mainViewIndex");
    const int order = index.isValid() ? index.toInt() : -1;
    if (!multiMode)
        splitter->clear();
    ui->stackedWidget->setCurrentIndex(0);
    const bool ok = splitter->addWidget(main, order);
    if (ok) {
        shownModules.append(module);
        emit module->entered();
    }
    return ok;
}

void MainWindow::removeFromGrid(Module* module)
{
    if (QWidget* main = module->mainWidget()) {
        splitter->removeWidget(main);
        shownModules.removeAll(module);
        emit module->exited();
        // A hidden view lets its screen-sized pictures go; the C library
        // would keep their memory.
        FreedMemory::giveBack();
    }
}

bool MainWindow::hideModule(const QString& name, bool force)
{
    // The last view is never removed by the user.
    if (!force && splitter->widgets().size() <= 1)
        return false;
    Module* module = tesmond->findModule(name);
    if (!module) {
        qWarning() << "No such module:" << name;
        return true;
    }
    removeFromGrid(module);
    return true;
}

void MainWindow::sendNumericDisplayMode()
{
    NumericWorker* worker = NumericWorker::instance();
    if (worker)
        worker->sendScpi(displayModeLine(numericDisplayWord(worker)));
}

void MainWindow::onViewButtonClicked(int id)
{
    const QString name = QLatin1String(viewModuleName(id));
    QAbstractButton* button = viewGroup->button(id);
    const bool fromFileManager = ui->stackedWidget->currentIndex() != 0;
    ui->stackedWidget->setCurrentIndex(0);

    if (multiMode && fromFileManager) {
        // The click brings back the views that were shown, lit again; it
        // does not add or remove one of them.
        checkShownViewButtons();
        return;
    }
    if (multiMode) {
        // The group is not exclusive here: the click has toggled the button.
        if (button->isChecked()) {
            const bool ok = showModule(name);
            button->setChecked(ok);
            if (ok)
                viewIds.append(id);
            else
                showInformation(tr("Can not show more than 4 views!"));
        } else {
            const bool ok = hideModule(name, false);
            if (!ok)
                button->setChecked(true);
            else
                viewIds.removeAll(id);
        }
        return;
    }

    const QList<Module*> shown = shownModules;
    for (Module* m : shown) {
        if (m->objectName() != name)
            hideModule(m->objectName(), true);
    }
    showModule(name);

    if (!PowerAnalyzer::instance()->isDisplayMirroring())
        return;
    QString line;
    if (id == 0) {
        // The numeric page's line goes out through the numeric worker and
        // once more directly: the instrument expects it twice.
        sendNumericDisplayMode();
        line = displayModeLine(numericDisplayWord(NumericWorker::instance()));
    } else {
        line = displayModeLine(QString(name).remove(QStringLiteral("Module")));
    }
    tesmond->writeScpi(line.toLatin1());
}

void MainWindow::setMultiMode(bool mutiMode)
{
    if (mutiMode == multiMode)
        return;
    multiMode = mutiMode;
    viewGroup->setExclusive(!mutiMode);

    while (!shownModules.isEmpty())
        removeFromGrid(shownModules.first());

    uncheckViewButtons(viewGroup->buttons());

    if (mutiMode) {
        const QList<int> ids = viewIds;
        for (int id : ids) {
            const bool ok = showModule(QLatin1String(viewModuleName(id)));
            if (QAbstractButton* b = viewGroup->button(id))
                b->setChecked(ok);
        }
    } else {
        showModule(QLatin1String(ModuleName::Numeric));
        ui->numericBtn->setChecked(true);
        sendNumericDisplayMode();
        ui->combineBtn->setChecked(false);
    }
}

void MainWindow::onSettingsButtonClicked(int id)
{
    showModule(QLatin1String(settingsModuleName(id)));
}

bool MainWindow::showSettingsWidget(QWidget* widget)
{
    if (!widget || (menuWidget && menuWidget->isVisible()))
        return false;

    delete menuWidget;
    menuWidget = new MenuWidget(nullptr);
    menuWidget->setAnchor(this);
    menuWidget->setWindowTitle(widget->windowTitle());
    menuWidget->setWindowIcon(QIcon(QStringLiteral(":/logo/logo_ketrel.ico")));
    menuWidget->setTitleText(widget->windowTitle());
    menuWidget->setWidget(widget);
    menuWidget->setFocusPolicy(Qt::StrongFocus);
    menuWidget->setFocus(Qt::OtherFocusReason);

    // Data, status and even a link loss are handled while the page is open.
    QPointer<MenuWidget> popup = menuWidget;
    popup->exec();
    if (popup) {
        popup->removeWidget(widget);
        popup->releaseWindow();
    }
    widget->setParent(this);
    widget->hide();
    // What the page's pop-up used while it was open (its pictures, the
    // temporary work of the styled page shown) is over: the C library would
    // keep it resident for the rest of the run.
    FreedMemory::giveBack();
    return true;
}

void MainWindow::updateMainView(int count)
{
    if (count == 1) {
        // The first frame of a link: the numeric view, whatever was pressed.
        ui->numericBtn->click();
        ui->stackedWidget->show();
    }
    // A few frames into a link, what connecting used and freed (the dialog's
    // work, the overlay, the view area's start-up picture) is handed back.
    constexpr int kSettledFrames = 10;
    if (count == kSettledFrames)
        FreedMemory::giveBack();
    // The views repaint what each frame changes themselves.
}
