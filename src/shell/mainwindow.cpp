#include "shell/mainwindow.h"

#include "controls/cachedbackground.h"
#include "controls/custominformationbox.h"
#include "controls/custommessagebox.h"
#include "controls/dialogcloser.h"
#include "controls/dpiscale.h"
#include "controls/loaddialog.h"
#include "controls/popupplacement.h"
#include "controls/progresswidget.h"
#include "controls/splitterwidget.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "files/fileexplorer.h"
#include "files/ftp.h"
#include "shell/connectdevicebutton.h"
#include "shell/connectionwidget.h"
#include "shell/menuwidget.h"
#include "store/kvtfile.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopWidget>
#include <QLayout>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QWindow>

namespace {

// One drag at a time in the whole program.
bool g_dragging = false;
QPoint g_lastPos;
QPoint g_curPos;

constexpr Qt::WindowFlags kFramelessFlags = Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                                            Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

// What lies below the title bar, in the window's scroll area: never less
// than the form's least size, nor than its bars need for what they show
// now. The scroll area asks this hint whenever the bars' layout changes.
class ScrolledBody : public QWidget
{
public:
    explicit ScrolledBody(const QSize& least) : m_least(least) {}

    QSize minimumSizeHint() const override { return m_least.expandedTo(QWidget::minimumSizeHint()); }

private:
    const QSize m_least;
};

} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui::MainWindow)
{
    // Set while the window is still empty: changing a window's flags
    // re-applies the style sheets to every widget it holds.
    setWindowFlags(kFramelessFlags);
    ui->setupUi(this);
    // Panels whose border pictures are stretched: drawn once per size. The
    // views repaint what a frame changes themselves, so the view area too
    // may hide what lies beneath it.
    for (QWidget* panel :
         {static_cast<QWidget*>(ui->titleFrame), static_cast<QWidget*>(ui->verToolBar),
          static_cast<QWidget*>(ui->statusBar), static_cast<QWidget*>(ui->horToolBar),
          static_cast<QWidget*>(ui->mainViewFrame), static_cast<QWidget*>(ui->stackedWidget)})
        CachedBackground::install(panel);

    for (int element = 0; element < 3; ++element) {
        freqFilters.insert(element, 0);
        lineFilters.insert(element, 0);
    }

    setWindowIcon(QIcon(QStringLiteral(":/logo/logo_ketrel.ico")));
    ui->label->setText(QStringLiteral("Vantrel"));
    ui->logoBtn->setStyleSheet(
        QStringLiteral("border-image: url(%1);").arg(QStringLiteral(":/logo/logo_ketrel.ico")));
    ui->logo->setStyleSheet(
        QStringLiteral("border-image: url(%1);").arg(QStringLiteral(":/MainWindow/logo_ketrel.png")));

    // Builds the link objects and every module.
    tesmond = new Tesmond(this);
    tesmond->setObjectName(QStringLiteral("tesmond"));

    makeConverter();

    // Built in the stack that holds them: moving a built page into it
    // would apply the style sheets to all of it a second time.
    splitter = new SplitterWidget(ui->stackedWidget);
    ui->stackedWidget->addWidget(splitter);

    // The settings pop-up has no parent: it is a window of its own.
    menuWidget = new MenuWidget(nullptr);
    // Message boxes and busy panels have no parent either; they show on
    // this window.
    PopupPlacement::setMainWindow(this);

    viewGroup = new QButtonGroup(this);
    viewGroup->addButton(ui->numericBtn, 0);
    viewGroup->addButton(ui->waveBtn, 1);
    viewGroup->addButton(ui->trendBtn, 2);
    viewGroup->addButton(ui->vectorBtn, 3);
    viewGroup->addButton(ui->barBtn, 4);
    viewIds = {0, 1, 2};

    settingsGroup = new QButtonGroup(this);
    settingsGroup->addButton(ui->integSettingsBtn, 0);
    settingsGroup->addButton(ui->storeSettingsBtn, 1);
    settingsGroup->addButton(ui->measureBtn, 2);
    settingsGroup->addButton(ui->settingsBtn, 3);
    settingsGroup->addButton(ui->helpBtn, 4);

    resetStatus();

    setMaximizeProperty("restore");

    connectSignals();
    bindOprations();
    adjustSizes();

    clockTimer = startTimer(1000, Qt::CoarseTimer);
}

MainWindow::~MainWindow()
{
    // The pop-up is a window of its own, not our child.
    delete menuWidget;
    delete ui;
}

void MainWindow::connectSignals()
{
    connect(ui->btnMax, &QPushButton::clicked, this, &MainWindow::maximizeWindow);
    connect(ui->btnMin, &QPushButton::clicked, this, &MainWindow::minimizeWindow);
    connect(ui->btnExit, &QPushButton::clicked, this, &MainWindow::onExitButtonClicked);
    connect(ui->connectBtn, &QPushButton::clicked, this, &MainWindow::connectDevice);
    connect(ui->connectBtn, &ConnectDeviceButton::disconnectDevice, this, &MainWindow::disconnectDevice);
    connect(tesmond, &Tesmond::connected, this, &MainWindow::onDeviceConnected);
    connect(tesmond, &Tesmond::disconnected, this, &MainWindow::onDeviceDisconnected);
    connect(tesmond, &Tesmond::showSettingsWidget, this, &MainWindow::showSettingsWidget);
    // The workers' messages come from the link's handling of a packet: queued,
    // the box opens once that has returned and the polls go on meanwhile.
    connect(tesmond, &Worker::information, this, &MainWindow::showInformation, Qt::QueuedConnection);
    connect(ui->printScreenBtn, &QPushButton::clicked, this, &MainWindow::printScreen);
    connect(ui->fileBtn, &QPushButton::clicked, this, &MainWindow::openFileManager);
    connect(ui->combineBtn, &QPushButton::clicked, this, &MainWindow::setMultiMode);
    connect(tesmond, &Tesmond::elementChanged, this, &MainWindow::updateElement);
    connect(tesmond, &Tesmond::overPeakChanged, this, &MainWindow::updateOverPeak);
    connect(ui->startBtn, &QPushButton::clicked, tesmond, &Tesmond::setHold);
    connect(ui->singleBtn, &QPushButton::clicked, tesmond, &Tesmond::trigger);
    connect(tesmond, &Tesmond::held, this, &MainWindow::updateHold);
    // The start and reset buttons of storage and integration reach their
    // workers only through the application worker's signals.
    connect(ui->storeStartBtn, &QPushButton::clicked, tesmond, &Tesmond::setStoreRunning);
    connect(ui->storeResetBtn, &QPushButton::clicked, tesmond, &Tesmond::resetStore);
    connect(tesmond, &Tesmond::storeCountChanged, this, &MainWindow::updateStoreCount);
    connect(tesmond, &Tesmond::storeStatusChanged, this, &MainWindow::updateStoreStatus);
    connect(tesmond, &Tesmond::storeConversionChanged, this, &MainWindow::updateStoreConversion);
    connect(ui->integStartBtn, &QPushButton::clicked, tesmond, &Tesmond::setIntegRunning);
    connect(ui->integResetBtn, &QPushButton::clicked, tesmond, &Tesmond::resetInteg);
    connect(tesmond, &Tesmond::integStatusChanged, this, &MainWindow::updateIntegStatus);
    connect(tesmond, &Tesmond::integTimeChanged, this, &MainWindow::updateIntegTime);
    connect(tesmond, &Tesmond::integElapsedTimeChanged, this, &MainWindow::updateIntegElapsedTime);
    connect(tesmond, &Tesmond::upCountChanged, this, &MainWindow::updateUpCount);
    connect(tesmond, &Tesmond::upRateChanged, this, &MainWindow::updateUpRate);
    connect(tesmond, &Tesmond::modeChanged, this, &MainWindow::updateMode);
    connect(tesmond, &Tesmond::maxHoldChanged, this, &MainWindow::updateMaxHold);
    connect(tesmond, &Tesmond::lineFilterChanged, this, &MainWindow::updateLineFilter);
    connect(tesmond, &Tesmond::freqFilterChanged, this, &MainWindow::updateFreqFilter);
    connect(tesmond, &Tesmond::avgStatusChanged, this, &MainWindow::updateAvg);
    connect(tesmond, &Tesmond::scalingChanged, this, &MainWindow::updateScaling);
    connect(tesmond, &Tesmond::dataUpdated, this, &MainWindow::updateMainView);
    connect(tesmond, &Tesmond::curRangeChanged, this, &MainWindow::updateCurrent);
    connect(tesmond, &Tesmond::volRangeChanged, this, &MainWindow::updateVoltage);
    connect(tesmond, &Tesmond::initialized, this, &MainWindow::onInitialized);
    connect(tesmond, &Tesmond::statusOperated, this, &MainWindow::onShowPromtMessage);
    // Every message box, directory chooser and busy dialog closes with the
    // window's closeDialog.
    connect(this, &MainWindow::closeDialog, DialogCloser::instance(), &DialogCloser::closeDialog);
}

FileExplorer* MainWindow::fileManager()
{
    if (!fileExplorer) {
        // Built in the stack that holds it (second, after the views' grid):
        // moving a built page into it would apply the style sheets to all
        // of it a second time.
        fileExplorer = new FileExplorer(ui->stackedWidget);
        ui->stackedWidget->addWidget(fileExplorer);
        // Queued: the conversion runs its own event loop, and the file
        // manager's request must not run inside the file manager's own call
        // chain.
        connect(fileExplorer, SIGNAL(kvtToCsv(QStringList, QString, bool)), this,
                SLOT(kvtToCsv(QStringList, QString, bool)), Qt::QueuedConnection);
    }
    return fileExplorer;
}

ConnectionWidget* MainWindow::connectionDialog()
{
    if (!connectionWidget) {
        connectionWidget = new ConnectionWidget(this);
        connectionWidget->hide();
        connect(connectionWidget, &ConnectionWidget::connectTo, this, &MainWindow::onConnectRequest);
        connectionWidget->move((width() - connectionWidget->width()) / 2,
                               (height() - connectionWidget->height()) / 2);
    }
    return connectionWidget;
}

void MainWindow::bindOprations()
{
    connect(viewGroup, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
            &MainWindow::onViewButtonClicked);
    connect(settingsGroup, QOverload<int>::of(&QButtonGroup::buttonClicked), this,
            &MainWindow::onSettingsButtonClicked);
}

void MainWindow::adjustSizes()
{
    adjustWidgetSize(this, ScaleBoth);
    const QList<QWidget*> first = {ui->scalingIndicator,
                                   ui->lineFilterIndicator,
                                   ui->maxholdIndicator,
                                   ui->avgIndicator,
                                   ui->freqFilterIndicator,
                                   ui->u3OverIndicator,
                                   ui->u2OverIndicator,
                                   ui->u1OverIndicator,
                                   ui->i1OverIndicator,
                                   ui->i2OverIndicator,
                                   ui->i3OverIndicator,
                                   ui->logoBtn,
                                   ui->btnExit,
                                   ui->btnMax,
                                   ui->btnMin,
                                   ui->connectBtn,
                                   ui->fileBtn,
                                   ui->measureBtn,
                                   ui->settingsBtn,
                                   ui->printScreenBtn,
                                   ui->helpBtn,
                                   ui->dateTimeLbl,
                                   ui->numericBtn,
                                   ui->waveBtn,
                                   ui->trendBtn,
                                   ui->vectorBtn,
                                   ui->barBtn};
    for (QWidget* w : first)
        adjustWidgetSize(w, ScaleBoth);
    ui->combineBtn->setText(tr("Combine"));
    adjustWidgetSize(ui->combineBtn, ScaleBoth);
    // The side bar's least width holds its buttons, scaled, with their margins.
    adjustWidgetSize(ui->verToolBar, ScaleWidth);
    const QList<QWidget*> tools = {ui->startBtn,      ui->singleBtn,        ui->integStartBtn,
                                   ui->integResetBtn, ui->integSettingsBtn, ui->storeStartBtn,
                                   ui->storeResetBtn, ui->storeSettingsBtn, ui->numericBtn,
                                   ui->waveBtn,       ui->trendBtn,         ui->vectorBtn,
                                   ui->barBtn};
    for (QWidget* w : tools)
        adjustWidgetSize(w, ScaleBoth);
    // Scaled, a caption may be wider than its button: the button stands
    // centred over it. At 100 % each sits at its column's left, as the
    // form has it.
    if (property("adjusted").toBool()) {
        const QList<QLayout*> layouts = ui->horToolBar->findChildren<QLayout*>();
        for (QWidget* tool : tools)
            for (QLayout* l : layouts)
                if (l->setAlignment(tool, Qt::AlignHCenter))
                    break;
    }
    // What lies below the title bar sits in a scroll area: where the screen
    // is smaller than the form's size (1220 x 760 on a 1024 x 768 screen;
    // scaled, 1525 x 950 at 125 % on 1280 x 800, and at 150 % the bars alone
    // need more than that screen has) it scrolls, and the window takes the
    // screen's available area. Where the screen holds the form, the area is
    // exactly the body's size and not seen.
    QLayout* outer = ui->centralWidget->layout();
    const int at = outer ? outer->indexOf(ui->horizontalLayout_6) : -1;
    if (at >= 0) {
        m_scaledSize = size();
        // Nested, the form's inner layout has no margins; as the top layout
        // of a widget of its own it would take the style's (a band of the
        // window's black around the bars): it keeps those it had.
        const QMargins innerMargins = ui->horizontalLayout_6->contentsMargins();
        outer->removeItem(ui->horizontalLayout_6);
        // The form's least size binds what scrolls, not the window: the bars
        // keep the room they had, their labels whole. Beyond it, what the
        // bars need now (a read-out's text as it changes, the polished
        // fonts) widens the body, and so the scroll range.
        const QMargins around = outer->contentsMargins();
        auto* body = new ScrolledBody(
            ui->centralWidget->minimumSize() -
            QSize(around.left() + around.right(),
                  around.top() + around.bottom() + ui->titleFrame->minimumSizeHint().height()));
        body->setObjectName(QStringLiteral("bodyWidget"));
        body->setLayout(ui->horizontalLayout_6);
        ui->horizontalLayout_6->setContentsMargins(innerMargins);
        bodyArea = new QScrollArea(ui->centralWidget);
        bodyArea->setObjectName(QStringLiteral("bodyArea"));
        bodyArea->setFrameShape(QFrame::NoFrame);
        bodyArea->setWidgetResizable(true);
        // Seen only by its scroll bars: no Tab stop, no fill of its own
        // (the window's black shows as it did around the bars).
        bodyArea->setFocusPolicy(Qt::NoFocus);
        bodyArea->viewport()->setAutoFillBackground(false);
        bodyArea->setWidget(body);
        body->setAutoFillBackground(false);
        static_cast<QBoxLayout*>(outer)->insertWidget(at, bodyArea);
        ui->centralWidget->setMinimumSize(0, 0);
    }
    // The read-outs of the status bar are as wide as their texts: the bar
    // tells when one of its labels changes, a read-out frame when one of
    // its own does.
    for (QWidget* w : {static_cast<QWidget*>(ui->modeLbl), static_cast<QWidget*>(ui->label_Integ),
                       static_cast<QWidget*>(ui->label_Store), static_cast<QWidget*>(ui->label_update),
                       static_cast<QWidget*>(ui->label_update_2), static_cast<QWidget*>(ui->frame_IntegStatu),
                       static_cast<QWidget*>(ui->frame_StoreStatu), static_cast<QWidget*>(ui->frame_Update),
                       static_cast<QWidget*>(ui->frame_range)}) {
        m_readOuts.append({w, w->minimumWidth()});
        if (w->layout())
            w->installEventFilter(this);
    }
    ui->statusBar->installEventFilter(this);
    const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (shown)
        fitToArea(shown->availableGeometry());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest && watched->isWidgetType() &&
        (watched == ui->statusBar || ui->statusBar->isAncestorOf(static_cast<QWidget*>(watched))))
        widenReadOuts();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::widenReadOuts()
{
    // Only the widths: their heights are the form's (the bar's height is
    // fixed, and a font's line height is taller than what it draws).
    for (const auto& readOut : qAsConst(m_readOuts)) {
        const int needed = qMax(readOut.second, readOut.first->minimumSizeHint().width());
        if (readOut.first->minimumWidth() != needed)
            readOut.first->setMinimumWidth(needed);
    }
}

void MainWindow::fitToArea(const QRect& available)
{
    if (!layout() || available.isEmpty())
        return;
    fitSize(available);
    placeWithin(available);
}

void MainWindow::fitSize(const QRect& available)
{
    if (bodyArea) {
        // The form's size (scaled) where the area holds it; never less than
        // the title bar and the scroll area's least size need.
        const QSize wanted = m_scaledSize.isValid() ? m_scaledSize : size();
        const QSize fitted = wanted.boundedTo(available.size())
                                 .expandedTo(layout()->totalMinimumSize())
                                 .boundedTo(available.size());
        // The form's size (scaled) is the least one, as far as the area
        // holds it; the window may grow (maximised) and never leaves it. At
        // every scale: a size fixed by the scale would leave the window's
        // maximise button doing nothing (the window manager maximises no
        // window of a fixed size).
        setMinimumSize(fitted);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (!isMaximized() && (width() > available.width() || height() > available.height()))
            resize(size().boundedTo(available.size()).expandedTo(fitted));
    }
}

void MainWindow::placeWithin(const QRect& available)
{
    // Placed within the area, top-left corner (and so the title bar) first.
    QRect frame = frameGeometry();
    QPoint p = frame.topLeft();
    p.setX(qMax(available.left(), qMin(p.x(), available.right() + 1 - frame.width())));
    p.setY(qMax(available.top(), qMin(p.y(), available.bottom() + 1 - frame.height())));
    if (p != frame.topLeft())
        move(p);
}

void MainWindow::watchScreen(QScreen* screen)
{
    disconnect(m_areaWatch);
    m_areaWatch = screen ? connect(screen, &QScreen::availableGeometryChanged, this, &MainWindow::refitToArea)
                         : QMetaObject::Connection();
}

void MainWindow::followScreen(QScreen* screen)
{
    watchScreen(screen);
    if (screen)
        refitToArea(screen->availableGeometry());
}

void MainWindow::refitToArea(const QRect& available)
{
    if (!layout() || available.isEmpty())
        return;
    // The window's own resizes here are no restore by the user: sizing a
    // maximised window by hand drops the flag for a moment, and the pop-up
    // the user placed would be centred again.
    const QScopedValueRollback<bool> own(m_ownRefit, true);
    // A window it leaves maximised was so at its last resize: the system's
    // own resize of a maximising window may come only within the refit, and
    // the user's restore is told by the next one.
    const auto settled = qScopeGuard([this] {
        if (isMaximized())
            m_maximisedAtResize = true;
    });
    const bool maximised = isMaximized();
    fitSize(available);
    // A window dragged across screens stays under the pointer: moved now,
    // it would jump away from it.
    if (g_dragging)
        return;
    if (!maximised) {
        placeWithin(available);
        return;
    }
    // Maximised, it takes the new area, all of its frame on the screen:
    // the system need not do it, nor could it past the least size of the
    // last fit.
    const QRect whole(available.topLeft(),
                      available.size().boundedTo(maximumSize()).expandedTo(minimumSize()));
    if (geometry() != whole)
        setGeometry(whole);
    // Sized by hand (here or by the fit), a window is no longer maximised
    // for Qt and some platforms: it stays so, on the area.
    if (!isMaximized())
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::keepWithinScreen()
{
    if (isMaximized() || isMinimized() || isFullScreen() || !isVisible())
        return;
    const QScreen* shown = windowHandle() && windowHandle()->screen() ? windowHandle()->screen() : screen();
    if (!shown)
        return;
    const QRect before = geometry();
    refitToArea(shown->availableGeometry());
    // The pop-up was centred on the window as the user restored it: on it
    // still where the window had to be moved.
    if (geometry() != before && menuWidget && menuWidget->isVisible())
        menuWidget->placeOnAnchor();
}

void MainWindow::resetStatus()
{
    for (QPushButton* lamp : {ui->i1OverIndicator, ui->i2OverIndicator, ui->i3OverIndicator,
                              ui->u1OverIndicator, ui->u2OverIndicator, ui->u3OverIndicator})
        lamp->setChecked(false);
    for (QPushButton* lamp : {ui->i1OverIndicator, ui->i2OverIndicator, ui->i3OverIndicator,
                              ui->u1OverIndicator, ui->u2OverIndicator, ui->u3OverIndicator})
        lamp->hide();
    ui->modeLbl->setText(PowerAnalyzer::instance()->mode());
    for (QPushButton* lamp : {ui->maxholdIndicator, ui->lineFilterIndicator, ui->freqFilterIndicator,
                              ui->avgIndicator, ui->scalingIndicator})
        lamp->setChecked(false);

    integStatus = QStringLiteral("Reset");
    storeStatus = QStringLiteral("Reset");
    integTime = 0;
    // The worker gives back every nested disable when the link goes down.
    integSettingsHeld = false;
    storeSettingsHeld = false;

    ui->integTimeLbl->clear();
    setCaption(ui->integStatusLbl, QT_TR_NOOP("Ready"));
    ui->integStatusLbl->hide();
    setCaption(ui->storeStatusLbl, QT_TR_NOOP("Ready"));
    ui->storeStatusLbl->hide();
    ui->storeCountLbl->setText(QStringLiteral("0"));
    ui->storeCountLbl->hide();
    ui->updateCountLbl->setText(QStringLiteral("0"));
    ui->updateRateLbl->clear();
    ui->updateVol->clear();
    ui->updateCur->clear();

    ui->startBtn->setChecked(false);
    setCaption(ui->startLbl, QT_TR_NOOP("Hold"));
    ui->singleBtn->setEnabled(false);

    ui->integStartBtn->setChecked(false);
    setCaption(ui->integStartLbl, QT_TR_NOOP("Start"));
    ui->storeStartBtn->setChecked(false);
    setCaption(ui->storeStartLbl, QT_TR_NOOP("Start"));

    uncheckViewButtons(viewGroup->buttons());
    viewGroup->setExclusive(true);
    ui->combineBtn->setChecked(false);

    ui->horToolBar->setEnabled(false);

    ui->connectBtn->setConnected(false);
    ui->connectBtn->setStyleSheet(
        QStringLiteral("QPushButton:enabled{border-image: url(:/Connect/Add.png);}"));

    for (QPushButton* b : {ui->fileBtn, ui->measureBtn, ui->settingsBtn, ui->printScreenBtn})
        b->setEnabled(false);

    ui->mainViewFrame->setStyleSheet(QStringLiteral("QFrame#mainViewFrame{border-image: url(%1);}")
                                         .arg(QStringLiteral(":/boot/BG_ketrel.png")));
    ui->label_update_2->hide();
    ui->frame_range->hide();
    ui->stackedWidget->hide();
    ui->stackedWidget->setCurrentIndex(0);
}

Qt::WindowFlags MainWindow::framelessFlags()
{
    return kFramelessFlags;
}

QString MainWindow::clockText(const QDateTime& time)
{
    return time.toString(QStringLiteral(" yyyy-MM-dd \r\n hh:mm:ss "));
}

void MainWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == clockTimer)
        ui->dateTimeLbl->setText(clockText(QDateTime::currentDateTime()));
    QMainWindow::timerEvent(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    // The bars' least sizes are known only once the window is polished
    // (their labels are as wide as their texts in the fonts the style sheets
    // give): asked anew here, so that what scrolls holds them whole.
    for (QLayout* inner : findChildren<QLayout*>())
        inner->invalidate();
    // From the show on, the window follows its screen: moved to another one,
    // or that screen's area changed, it is fitted again as here.
    if (QWindow* native = windowHandle()) {
        connect(native, &QWindow::screenChanged, this, &MainWindow::followScreen, Qt::UniqueConnection);
        watchScreen(native->screen());
    }
    // Within the available area of the screen it is shown on.
    if (!isMaximized()) {
        const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
        if (shown)
            fitToArea(shown->availableGeometry());
    }
    QMainWindow::showEvent(event);
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        QLabel* const kept[] = {ui->modeLbl,       ui->integTimeLbl, ui->storeCountLbl, ui->updateCountLbl,
                                ui->updateRateLbl, ui->updateVol,    ui->updateCur};
        QStringList texts;
        for (QLabel* label : kept)
            texts << label->text();
        ui->retranslateUi(this);
        for (int i = 0; i < texts.size(); ++i)
            kept[i]->setText(texts.at(i));
        // The captions and status texts follow the instrument's state, not
        // the form.
        for (auto it = captionSources.cbegin(); it != captionSources.cend(); ++it)
            it.key()->setText(tr(it.value()));
    }
    QMainWindow::changeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    const int w = event->size().width();
    const int h = event->size().height();
    // The pop-up is centred on the window again where the user maximised or
    // restored it; a window that follows its screen's area leaves it where
    // it stands (it keeps within its own screen's area itself).
    if (!m_ownRefit) {
        const bool maximised = isMaximized();
        if (maximised != m_maximisedAtResize) {
            if (menuWidget && menuWidget->isVisible())
                menuWidget->placeOnAnchor();
            // What the system gives back on a restore is the size and place
            // the window had before it was maximised, maybe on a larger
            // screen: brought within this one's area once it has settled.
            if (!maximised)
                QMetaObject::invokeMethod(this, &MainWindow::keepWithinScreen, Qt::QueuedConnection);
        }
        m_maximisedAtResize = maximised;
    }
    if (connectionWidget)
        connectionWidget->move((w - connectionWidget->width()) / 2, (h - connectionWidget->height()) / 2);
    if (loadDialog)
        loadDialog->setGeometry(0, 0, w, h);
    if (progressWidget)
        progressWidget->setGeometry(0, 0, w, h);
}

void MainWindow::onExitButtonClicked()
{
    exitAsked = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The link is always closed first, so the instrument leaves remote
    // mode; the program ends once the worker reports it closed. The event
    // loop may end as soon as the window has closed: whatever runs in it
    // ends now, a download too (what it left on the disk goes in the
    // workers once the disk is done, without the event loop).
    const auto exitWhenClosed = [this] {
        connect(tesmond, &Tesmond::disconnected, this, &MainWindow::exitApplication, Qt::UniqueConnection);
    };
    if (exitAsked && !endingQuietly) {
        askingToExit = true;
        const bool yes =
            CustomMessageBox::question(tr("Warning"), tr("Are you sure you want to exit Vantrel?"));
        askingToExit = false;
        if (!endingQuietly) {
            if (!yes) {
                exitAsked = false;
                event->ignore();
                return;
            }
            if (!tesmond->isLinked()) {
                abandonBatch();
                abandonDownloads();
                event->accept();
                return;
            }
            exitWhenClosed();
            tesmond->closeDevice();
            event->ignore();
            return;
        }
    }
    abandonBatch();
    abandonDownloads();
    // The quiet end without a link has nothing to wait for: every event
    // loop ends now, a pop-up's or a dialog's own too, whatever is open.
    if (endingQuietly && !tesmond->isLinked()) {
        tesmond->closeDevice();
        event->accept();
        QCoreApplication::exit(0);
        return;
    }
    exitWhenClosed();
    tesmond->closeDevice();
    event->accept();
}

void MainWindow::makeConverter()
{
    KvtFile* converter = new KvtFile(this);
    kvtConverter = converter;
    // A cancel given while the conversion still opens its file would be
    // cleared when the writing starts: each record's progress repeats it.
    connect(
        converter, &KvtFile::progressChanged, this,
        [this, converter] {
            if (batchAbandoned.loadRelaxed())
                converter->cancel();
        },
        Qt::DirectConnection);
}

void MainWindow::endQuietly()
{
    // Every box goes (each answers as closed); the exit question's own
    // close then goes on as the quiet one below it. The program ends with
    // the link's close (QCoreApplication::exit leaves every event loop, a
    // parentless pop-up's or a file dialog's too), at once without a link.
    endingQuietly = true;
    DialogCloser::closeAll();
    if (!askingToExit)
        close();
}

void MainWindow::exitApplication()
{
    abandonBatch();
    abandonDownloads();
    QCoreApplication::exit(0);
}

void MainWindow::abandonDownloads()
{
    // The file manager's chain first: the session's quiet end, and its
    // close with the link, then tell it nothing.
    if (fileExplorer)
        fileExplorer->abandonDownloads();
    Ftp::abandonEveryDownload();
}

// ----- the frameless window: dragging, maximising, minimising -----

void MainWindow::setMaximizeProperty(const char* value)
{
    ui->btnMax->setProperty("maximizeProperty", QString::fromLatin1(value));
    ui->btnMax->style()->unpolish(ui->btnMax);
    ui->btnMax->style()->polish(ui->btnMax);
}

void MainWindow::maximizeWindow()
{
    if (maximizeNext) {
        showMaximized();
        setMaximizeProperty("maximize");
    } else {
        showNormal();
        setMaximizeProperty("restore");
    }
    QCoreApplication::processEvents();
    maximizeNext = !maximizeNext;
}

void MainWindow::minimizeWindow()
{
    if (windowState() != Qt::WindowMinimized)
        setWindowState(Qt::WindowMinimized);
}

bool MainWindow::onTitleFrame(const QPoint& globalPos) const
{
    return ui->titleFrame->frameGeometry().contains(globalPos - frameGeometry().topLeft());
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (onTitleFrame(event->globalPos()))
        maximizeWindow();
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onTitleFrame(event->globalPos())) {
        g_lastPos = event->globalPos();
        g_dragging = true;
    }
    event->ignore();
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        g_dragging = false;
        if (m_draggedOutOfMaximised) {
            m_draggedOutOfMaximised = false;
            QTimer::singleShot(0, this, [this] { keepWithinScreen(); });
        }
    }
    event->ignore();
}

QPoint MainWindow::clampToTaskbar(const QPoint& pos, const Taskbar& taskbar, const QSize& desktop)
{
    QPoint p = pos;
    const int th = taskbar.rect.bottom() - taskbar.rect.top();
    const int tw = taskbar.rect.right() - taskbar.rect.left();
    switch (taskbar.edge) {
    case 3:
        p.setY(qMin(p.y(), desktop.height() - th - 10));
        break;
    case 1:
        p.setY(qMax(p.y(), th + 10));
        break;
    case 0:
        p.setX(qMax(p.x(), tw));
        break;
    case 2:
        p.setX(qMin(p.x(), desktop.width() - tw));
        break;
    default:
        break;
    }
    return p;
}

MainWindow::Taskbar MainWindow::queryTaskbar(const QPoint& pos)
{
    // Without the Windows shell, the panel is the strip of the screen that
    // is not available to windows (a desktop panel or dock), if any.
    Taskbar bar;
    QScreen* screen = QGuiApplication::screenAt(pos);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return bar;
    const QRect all = screen->geometry();
    const QRect avail = screen->availableGeometry();
    // Edges are given as the Windows shell gives them: right and bottom one
    // past the last pixel.
    if (avail.bottom() < all.bottom()) {
        bar.edge = 3;
        bar.rect = QRect(QPoint(all.left(), avail.bottom() + 1), QPoint(all.right() + 1, all.bottom() + 1));
    } else if (avail.top() > all.top()) {
        bar.edge = 1;
        bar.rect = QRect(QPoint(all.left(), all.top()), QPoint(all.right() + 1, avail.top()));
    } else if (avail.left() > all.left()) {
        bar.edge = 0;
        bar.rect = QRect(QPoint(all.left(), all.top()), QPoint(avail.left(), all.bottom() + 1));
    } else if (avail.right() < all.right()) {
        bar.edge = 2;
        bar.rect = QRect(QPoint(avail.right() + 1, all.top()), QPoint(all.right() + 1, all.bottom() + 1));
    }
    return bar;
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!g_dragging) {
        event->ignore();
        return;
    }
    const QRect desktop = QApplication::desktop()->geometry();
    const int W = desktop.width();
    const int H = desktop.height();
    if (!maximizeNext) {
        // The first move of a drag out of the maximised state: restore, and
        // put the title bar under the pointer at the same share of its width.
        // Noted first: the let-go may come within the events handled here.
        m_draggedOutOfMaximised = true;
        showNormal();
        setMaximizeProperty("restore");
        QCoreApplication::processEvents();
        maximizeNext = true;
        g_curPos = event->globalPos();
        const int x = W > 0 ? qMax(0, int(qint64(W - 1304) * g_curPos.x() / W)) : 0;
        const int y = qMin(g_curPos.y() - 14, H - 15);
        move(x, y);
        return;
    }
    const Taskbar bar = queryTaskbar(event->globalPos());
    g_curPos = clampToTaskbar(event->globalPos(), bar, QSize(W, H));
    QPoint target = pos() + (g_curPos - g_lastPos);
    if (bar.edge == 0) {
        const int tw = bar.rect.right() - bar.rect.left();
        target.setX(qMax(target.x(), tw + 100 - width()));
    }
    move(target);
    g_lastPos = g_curPos;
    event->ignore();
}
