#pragma once

#include "controls/popuptracker.h"

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QSplashScreen>
#include <QString>

#include <functional>
#include <memory>

class MainWindow;
class QTranslator;

// The program's application object: start-up (log, resource bundle,
// translation in the saved language, splash screen, font, style sheets, main
// window), the log's message handler, the open pop-up menu and the Chinese
// translation switch.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* instance();

    // The start-up sequence; always true.
    bool init();
    // Run by init() once the log is open, before the first window (the
    // splash) shows.
    std::function<void()> beforeWindows;
    // Closes the main window as the user's close does (the event loop ends
    // once the link is closed); ends the event loop when there is none.
    void closeMainWindow();

    // Installs or removes the Simplified Chinese translation.
    void setTranslatorInstalled(bool install);
    // The language the user chose on the help page, kept as "UI/Language":
    // 1 Simplified Chinese, 0 English (also for anything else stored).
    static int savedLanguage();
    static QString languageKey();
    bool isTranslatorInstalled() const { return translatorInstalled; }

    bool notify(QObject* receiver, QEvent* event) override;

    // Qt's message handler: one line per message in the log file, from any
    // thread; rotates the log past 10,000,000 bytes.
    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    // Flushes, closes and forgets the log file; later messages are dropped.
    static void closeLog();

    // Reads the three style sheets and applies them to the whole program.
    void loadStyleSheets();

    // Before the application object exists: keeps the X11 platform plugin
    // from loading an OpenGL stack, which the program never draws with
    // (tens of megabytes and a good part of the start-up). A choice the
    // user made in the environment (QT_XCB_GL_INTEGRATION) stands.
    static void skipUnusedOpenGl();

    // The font of the whole program.
    static QFont programFont();
    static QString windowIconPath();
    static QString splashImagePath();

    // --- parts of the start-up, usable on their own ---

    // The program's settings file ("PA/Tesmond.ini" in the user's settings
    // folder) and the log beside it ("Tesmond.log").
    static QString settingsFilePath();
    static QString logFilePath();
    // Creates the settings file when missing and makes it readable and
    // writable by its owner only.
    static void protectSettingsFile();
    // Opens the log for appending (owner-only permissions) and makes it the
    // handler's file; false when it cannot be opened.
    static bool openLog(const QString& path);
    // The log line of one message, built in one pass: text inside the
    // message is never read as a place marker.
    static QString formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& message,
                                 const QDateTime& time);
    // Size past which the log is moved aside to ".bak".
    static constexpr qint64 logSizeLimit = 10000000;
    // A text that must never reach the log file (the FTP password): the
    // handler writes "******" in its place.
    static void addLogSecret(const QString& secret);
    // Registers "qrc/remote.rcc" from the program's folder, else from the
    // working folder; returns the file that was registered, or an empty
    // string.
    static QString registerBundle(const QString& programDir);
    // The three style sheets, concatenated as Latin-1 up to a NUL byte.
    static QString styleSheetText();
    // The start banner with the build stamp and the launch time.
    static QString startBanner(const QDateTime& launch);
    // Hides the pop-up and clears the pointer when the event is a press or
    // double-click outside it, or the program losing the focus. Never
    // consumes the event.
    static void handlePopupEvent(QPointer<QWidget>& popup, QEvent* event);

    // The pop-up menu open now, or null; written by the pop-up when it shows
    // (through the controls' tracker, whose record this is). notify() reads
    // it for every event, those that building the splash screen sends
    // included.
    QPointer<QWidget>& popupWidget = PopupTracker::record();
    // Only while the main window is being built: its picture and its
    // window's pixels are not kept for the rest of the run.
    std::unique_ptr<QSplashScreen> splash;
    QTranslator* translator = nullptr;
    bool translatorInstalled = false;
    MainWindow* mainWindow = nullptr;
};
