#pragma once

#include <QAtomicInt>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPair>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class ConnectionWidget;
class KvtFile;
class ProgressWidget;
class StoreConversionDialog;
class FileExplorer;
class LoadDialog;
class MenuWidget;
class QScreen;
class QScrollArea;
class QLabel;
class Module;
class QAbstractButton;
class QButtonGroup;
class SplitterWidget;
class Tesmond;

namespace Ui {
class MainWindow;
}

// The program's one top-level window: frameless, built from its form, with
// the tool bars, the status bar, the clock, the connection dialog and the
// view area. It connects through the connection dialog, shows the views in
// its grid and the setup pages in a pop-up, mirrors the instrument's state
// in its lamps and bars, saves screenshots, moves, maximises and minimises
// itself, and asks before the exit button ends the program.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Where the taskbar (or panel) sits and how large it is; edge as the
    // Windows shell reports it: 0 left, 1 top, 2 right, 3 bottom, -1 none.
    struct Taskbar
    {
        int edge = -1;
        QRect rect;
    };
    // The pointer position used for a drag step, kept clear of the taskbar
    // on a desktop of the given size.
    static QPoint clampToTaskbar(const QPoint& pos, const Taskbar& taskbar, const QSize& desktop);
    // The panel of the screen under `pos`, found from the part of the screen
    // that is not available to windows.
    static Taskbar queryTaskbar(const QPoint& pos);

    // The clock text for a moment: " yyyy-MM-dd " and " hh:mm:ss " on two
    // lines separated by CR LF.
    static QString clockText(const QDateTime& time);
    // The window flags of the frameless main window, shared by the dialogs
    // it keeps as children.
    static Qt::WindowFlags framelessFlags();

    // The connection dialog, built when first asked for (it searches the
    // VISA interfaces as it is built).
    ConnectionWidget* connectionDialog();
    bool isMaximizeNext() const { return maximizeNext; }
    Tesmond* worker() const { return tesmond; }
    bool isMultiMode() const { return multiMode; }
    // The views remembered for multi mode, by view id.
    QList<int> rememberedViews() const { return viewIds; }
    // Object names of the modules shown in the view grid, in showing order.
    QStringList shownModuleNames() const;
    // The pop-up of the settings page shown last (null before the first).
    MenuWidget* settingsPopup() const { return menuWidget; }
    // The full path of the next screenshot with the given suffix.
    QString imageFilePath(const QString& suffix) const;
    // The picture the screenshot saves: the whole window, with all of what
    // lies below the title bar also where that scrolls.
    QPixmap wholePicture();
    bool isStoreConversionRunning() const { return conversionRunning; }
    StoreConversionDialog* storeConversionDialog() const { return conversionDialog; }
    KvtFile* converter() const { return kvtConverter; }
    // Waits for the conversion threads a "No" or a close left to end on
    // their own (a look at a share that holds): at the program's end, once
    // the windows are gone.
    static void waitForConversions();
    // The CSV files that conversions left to end on their own still look
    // at or write.
    // `writing`: those of them left while writing their CSV.
    static QStringList conversionsLeft(QStringList* writing = nullptr);
    // The overlay of a running batch conversion (null when none runs).
    ProgressWidget* conversionProgress() const { return progressWidget; }
    // The file manager page, built when first asked for: on the first
    // network link (its FTP login) or the first opening.
    FileExplorer* fileManager();
    // How long the "Connecting" overlay waits at most (30 s); for tests.
    void setConnectingTimeout(int msec) { connectingTimeoutMs = msec; }

signals:
    void closeDialog();

public slots:
    // Ends the program as a close of the window does, without a question
    // or a box: a signal from outside (logout, shutdown, kill) asks it.
    void endQuietly();
    void showInformation(QString info);
    // Converts stored-data files to CSV files in targetPath; removeSourceFile
    // deletes the listed files afterwards (temporary downloads).
    void kvtToCsv(QStringList kvtList, QString targetPath, bool removeSourceFile);
    bool kvtToCsv(QString kvtFile, QString targetPath, bool removeSourceFile);
    // Shows the file manager page; refused on a USB or GPIB link.
    void openFileManager();
    // Sizes and places the window within `available` (its screen's area
    // free of task bars, taken on every show): at a large text scale what
    // lies below the title bar scrolls where the area cannot hold it, the
    // title bar with its buttons stays in the area.
    void fitToArea(const QRect& available);

private slots:
    void connectDevice();
    void disconnectDevice();
    void onDeviceConnected(QString model, QString options, uint statu, QString url);
    void onDeviceDisconnected();
    void maximizeWindow();
    void minimizeWindow();
    void setMultiMode(bool mutiMode);
    void printScreen();
    void updateElement(uint elementMask);
    void updateOverPeak(int element, bool isIOverPeak, bool isUOverPeak);
    void updateMode(QString mode);
    void updateScaling(bool scaleOn);
    void updateAvg(bool avgOn);
    void updateLineFilter(bool lineFilterOn, int elementId);
    void updateFreqFilter(bool freqFilterOn, int elementId);
    void updateMaxHold(bool maxHold);
    void updateUpRate(QString rate);
    void updateUpCount(int count);
    void updateHold(bool hold);
    void updateIntegStatus(QString status);
    void updateIntegTime(uint integTime);
    void updateIntegElapsedTime(uint elapsedTime);
    void updateStoreStatus(QString status);
    void updateStoreCount(uint count);
    void updateStoreConversion(bool converting, int progress);
    void updateMainView(int count);
    void updateVoltage(QString vol);
    void updateCurrent(QString cur);
    void onInitialized();
    void onShowPromtMessage();
    void onExitButtonClicked();
    void exitApplication();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectSignals();
    // Widens the status bar's captions and read-outs to what their texts
    // need now, never below the form's least widths.
    void widenReadOuts();
    void bindOprations();
    void adjustSizes();
    void resetStatus();
    void enableConnectedControls();
    void onConnectRequest(QString url);
    // Logs the file manager into the instrument's FTP server with the
    // account of the program settings.
    void loginFileManager(const QString& host);
    void onViewButtonClicked(int id);
    void onSettingsButtonClicked(int id);
    // The module of a view button, by its id 0 to 4.
    static const char* viewModuleName(int id);
    bool showModule(const QString& name);
    // Unchecks the given view buttons whatever the group's exclusivity.
    void uncheckViewButtons(const QList<QAbstractButton*>& buttons);
    // Lights exactly the buttons of the views in the view area.
    void checkShownViewButtons();
    bool hideModule(const QString& name, bool force);
    void removeFromGrid(Module* module);
    bool showSettingsWidget(QWidget* widget);
    void sendNumericDisplayMode();
    void showIntegTime(uint seconds);
    void holdSettingsDisable(bool& held, bool hold);
    // Shows the translation of `source` and remembers the source, so that a
    // language change translates the caption again instead of restoring the
    // form's text.
    void setCaption(QLabel* label, const char* source);
    bool onTitleFrame(const QPoint& globalPos) const;
    // Follows the screen the window is on and its area (from the show on,
    // when the window has its native window).
    void watchScreen(QScreen* screen);
    // The window went to another screen: the fit of its show is done again
    // for that screen's area, and that area is followed from now on. (It and
    // the next are connected by function, not slots: the window's
    // meta-object stays as it is.)
    void followScreen(QScreen* screen);
    // The followed screen's area changed (resolution, a task bar shown,
    // moved or hidden): the fit is done again; a maximised window takes
    // the whole new area.
    void refitToArea(const QRect& available);
    void fitSize(const QRect& available);
    void placeWithin(const QRect& available);
    // A window the user restored lies within its screen's area, its title
    // bar and buttons on it, whatever size and place the system gave back.
    void keepWithinScreen();
    bool convertKvtFile(const QString& kvtFile, const QString& csvFile);
    // Ends a running batch conversion for good because the window goes or
    // the program ends: its conversion is cancelled, no further file starts
    // and no box tells the end.
    void abandonBatch();
    // A converter of its own for the window, the one it had being left to
    // a conversion its disk holds.
    void makeConverter();
    // Every download ends without a word: the program is ending.
    void abandonDownloads();
    // Marks the instrument's store file in use (appends one entry) or frees
    // it (removes every entry), then refreshes the file manager.
    void setStoreFileBusy(bool busy);
    // Whether storage goes to the instrument ("system/storeMode").
    static bool storesOnInstrument();
    void endConversionDialog();
    void setMaximizeProperty(const char* value);

    Ui::MainWindow* ui;
    QButtonGroup* viewGroup = nullptr;
    QButtonGroup* settingsGroup = nullptr;
    SplitterWidget* splitter = nullptr;
    MenuWidget* menuWidget = nullptr;
    // Holds all below the title bar and scrolls it where the screen is too
    // small for the form's size.
    QScrollArea* bodyArea = nullptr;
    // The form's size (scaled), which the window takes where the screen
    // holds it.
    QSize m_scaledSize;
    // The followed screen's area signal, one at a time: the window's screen
    // of the moment (watchScreen).
    QMetaObject::Connection m_areaWatch;
    // The status bar's captions and read-out frames, with the form's least
    // width of each: the form sets it explicitly, which would otherwise
    // hide from the layouts what their texts need (a long integration
    // time, a larger text scale, another language).
    QList<QPair<QWidget*, int>> m_readOuts;
    ConnectionWidget* connectionWidget = nullptr;
    FileExplorer* fileExplorer = nullptr;
    LoadDialog* loadDialog = nullptr;
    int connectingTimeoutMs = 30000;
    bool maximizeNext = true;
    // Whether the window was maximised at its last resize.
    bool m_maximisedAtResize = false;
    // The window is being fitted to its screen by itself (refitToArea).
    bool m_ownRefit = false;
    // A drag that took the window out of its maximised state: once let go,
    // the window is brought within its screen (it came back at its earlier
    // size under the pointer, which may leave its foot or its buttons off
    // the screen).
    bool m_draggedOutOfMaximised = false;
    bool multiMode = false;
    QList<int> viewIds;
    Tesmond* tesmond = nullptr;
    QList<Module*> shownModules;
    bool exitAsked = false;
    // The exit question is up (its nested loop runs), and an end from
    // outside was asked: its answer then no longer counts.
    bool askingToExit = false;
    bool endingQuietly = false;
    QString integStatus = QStringLiteral("Reset");
    QString storeStatus = QStringLiteral("Reset");
    uint integTime = 0;
    QMap<int, int> lineFilters;
    QMap<int, int> freqFilters;
    // Whether a "Starting" of integration or storage holds one of the
    // worker's nested settings disables, so that exactly one is given back.
    bool integSettingsHeld = false;
    bool storeSettingsHeld = false;
    int clockTimer = 0;
    QHash<QLabel*, const char*> captionSources;
    KvtFile* kvtConverter = nullptr;
    ProgressWidget* progressWidget = nullptr;
    QString lastConversionError;
    // What the batch's conversions that put their CSV in place tell besides.
    QStringList conversionWarnings;
    // The user kept an existing CSV file: the batch stops, but nothing failed.
    bool conversionDeclined = false;
    // Set in the GUI thread, read on the conversion's thread.
    QAtomicInt batchAbandoned;
    StoreConversionDialog* conversionDialog = nullptr;
    bool conversionRunning = false;
};
