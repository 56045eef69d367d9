#pragma once

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class ConnectionWidget;
class LoadDialog;
class MenuWidget;
class QButtonGroup;
class SplitterWidget;
class Tesmond;

namespace Ui {
class MainWindow;
}

// The program's one top-level window: frameless, built from its form, with
// the tool bars, the status bar, the clock, the connection dialog and the
// view area. It moves, maximises and minimises itself, and asks before the
// exit button ends the program.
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

    ConnectionWidget* connectionDialog() const { return connectionWidget; }
    bool isMaximizeNext() const { return maximizeNext; }
    Tesmond* worker() const { return tesmond; }

signals:
    void closeDialog();

public slots:
    void showInformation(QString info);

private slots:
    void connectDevice();
    void maximizeWindow();
    void minimizeWindow();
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

private:
    void connectSignals();
    void bindOprations();
    void adjustSizes();
    void resetStatus();
    bool onTitleFrame(const QPoint& globalPos) const;
    void setMaximizeProperty(const char* value);

    Ui::MainWindow* ui;
    QButtonGroup* viewGroup = nullptr;
    QButtonGroup* settingsGroup = nullptr;
    SplitterWidget* splitter = nullptr;
    MenuWidget* menuWidget = nullptr;
    ConnectionWidget* connectionWidget = nullptr;
    LoadDialog* loadDialog = nullptr;
    bool maximizeNext = true;
    bool multiMode = false;
    QList<int> viewIds;
    Tesmond* tesmond = nullptr;
    bool exitAsked = false;
    QString integStatus = QStringLiteral("Reset");
    QString storeStatus = QStringLiteral("Reset");
    uint integTime = 0;
    QMap<int, int> lineFilters;
    QMap<int, int> freqFilters;
    int clockTimer = 0;
};
