/*
 * Drives the main window the way a user or the platform would: it clicks buttons found by object
 * name, sends language and mouse events straight to the window, then reads labels, properties,
 * position and window state back. Tests that need a window build their own on the stack, so it is
 * gone before cleanup() runs and no state passes from one test to the next through it. Message
 * boxes get their answer before the click that may raise them, and the list of shown boxes is
 * checked afterwards. The clock format and the taskbar rule are static functions, checked with
 * fixed values and no window.
 */
#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/abstractmessagebox.h"
#include "controls/splitterwidget.h"
#include "shell/connectdevicebutton.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"

#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QPushButton>
#include <QStackedWidget>

// The main window built offscreen: its form, idle state, clock, exit
// question, language change and frameless window handling.
class TestMainWindow : public QObject
{
    Q_OBJECT

    template <typename T = QWidget> static T* child(QWidget& w, const char* name)
    {
        // Null when no descendant has both this object name and type T. Callers use the result
        // unchecked, so a renamed widget crashes them; namedChildrenExist() is the test that
        // reports such a name.
        return w.findChild<T*>(QString::fromLatin1(name));
    }

private slots:
    // QtTest runs this before every test function and again before every data row, so each row
    // starts from a fresh setup.
    void init() { WindowTest::begin(-1); }

    // Runs after a failed test too, so the next one does not inherit its setup.
    void cleanup() { WindowTest::end(); }

    // One row per widget, named after the object name, so a failure says at once which widget is
    // missing. The class may be a base class of the real one.
    void namedChildrenExist_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        const char* const widgets[][2] = {{"titleFrame", "QFrame"},
                                          {"logoBtn", "QPushButton"},
                                          {"label", "QLabel"},
                                          {"btnMin", "QPushButton"},
                                          {"btnMax", "QPushButton"},
                                          {"btnExit", "QPushButton"},
                                          {"verToolBar", "QFrame"},
                                          {"connectBtn", "ConnectDeviceButton"},
                                          {"measureBtn", "QPushButton"},
                                          {"settingsBtn", "QPushButton"},
                                          {"fileBtn", "QPushButton"},
                                          {"printScreenBtn", "QPushButton"},
                                          {"helpBtn", "QPushButton"},
                                          {"dateTimeLbl", "QLabel"},
                                          {"logo", "QPushButton"},
                                          {"statusBar", "QFrame"},
                                          {"label_Peak", "QLabel"},
                                          {"u1OverIndicator", "QPushButton"},
                                          {"i3OverIndicator", "QPushButton"},
                                          {"modeLbl", "QLabel"},
                                          {"scalingIndicator", "QPushButton"},
                                          {"freqFilterIndicator", "QPushButton"},
                                          {"frame_IntegStatu", "QFrame"},
                                          {"integStatusLbl", "QLabel"},
                                          {"integTimeLbl", "QLabel"},
                                          {"frame_StoreStatu", "QFrame"},
                                          {"storeCountLbl", "QLabel"},
                                          {"frame_Update", "QFrame"},
                                          {"updateRateLbl", "QLabel"},
                                          {"frame_range", "QFrame"},
                                          {"updateVol", "QLabel"},
                                          {"updateCur", "QLabel"},
                                          {"horToolBar", "QFrame"},
                                          {"startBtn", "QPushButton"},
                                          {"singleBtn", "QPushButton"},
                                          {"integWidget", "QWidget"},
                                          {"integStartBtn", "QPushButton"},
                                          {"integResetBtn", "QPushButton"},
                                          {"integSettingsBtn", "QPushButton"},
                                          {"storeWidget", "QWidget"},
                                          {"storeStartBtn", "QPushButton"},
                                          {"storeResetBtn", "QPushButton"},
                                          {"storeSettingsBtn", "QPushButton"},
                                          {"numericBtn", "QPushButton"},
                                          {"waveBtn", "QPushButton"},
                                          {"trendBtn", "QPushButton"},
                                          {"vectorBtn", "QPushButton"},
                                          {"barBtn", "QPushButton"},
                                          {"combineBtn", "QPushButton"},
                                          {"mainViewFrame", "QFrame"},
                                          {"stackedWidget", "QStackedWidget"}};
        for (const auto& w : widgets)
            QTest::newRow(w[0]) << QString::fromLatin1(w[0]) << QString::fromLatin1(w[1]);
    }

    void namedChildrenExist()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        // A new window for each row; it is never shown, since findChild() needs only the object
        // tree.
        MainWindow w;
        QWidget* found = w.findChild<QWidget*>(name);
        QVERIFY2(found, qPrintable(name));
        // inherits() also accepts subclasses, so a QPushButton row still passes for a class
        // derived from it. On failure the message is the class actually found.
        QVERIFY2(found->inherits(className.toLatin1().constData()), found->metaObject()->className());
    }

    void buildsTheIdleFramelessWindow()
    {
        MainWindow w;
        QCOMPARE(w.objectName(), QStringLiteral("MainWindow"));
        // The form's least size, where the screen holds it (the offscreen
        // one, 800 x 600, does not: what lies below the title bar scrolls).
        const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
        // boundedTo() takes the smaller value per dimension: 1220 x 760 on an 800 x 600 screen
        // gives 800 x 600.
        QCOMPARE(w.minimumSize(), QSize(1220, 760).boundedTo(screen));
        // An area larger than the form in both directions, so the minimum must go back to the full
        // 1220 x 760 after having been cut to the screen.
        w.fitToArea(QRect(0, 0, 1280, 800));
        QCOMPARE(w.minimumSize(), QSize(1220, 760));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(w.windowTitle(), QStringLiteral("Vantrel"));
        QCOMPARE(child<QLabel>(w, "label")->text(), QStringLiteral("Vantrel"));
        QCOMPARE(child(w, "btnMax")->property("maximizeProperty").toString(), QStringLiteral("restore"));
        // isEnabled() is also false when only a parent is disabled, so this and the loop below
        // check what the user can use, not each widget's own flag. The help button must work
        // without a link, which needs its parents enabled as well.
        QVERIFY(!child(w, "horToolBar")->isEnabled());
        for (const char* name : {"fileBtn", "measureBtn", "settingsBtn", "printScreenBtn", "singleBtn"})
            QVERIFY2(!child(w, name)->isEnabled(), name);
        QVERIFY(child(w, "helpBtn")->isEnabled());
        auto* stack = child<QStackedWidget>(w, "stackedWidget");
        // The window is never shown here, so isVisible() would be false for every child.
        // isHidden() tells whether the widget itself was hidden. The stack's first page must exist
        // already although the stack is hidden.
        QVERIFY(stack->isHidden());
        QVERIFY(qobject_cast<SplitterWidget*>(stack->widget(0)));
        QVERIFY(child(w, "u1OverIndicator")->isHidden());
        QCOMPARE(child<QLabel>(w, "updateCountLbl")->text(), QStringLiteral("0"));
        // Nothing has opened the dialog, yet asking for it must give one, and asking must not show
        // it.
        QVERIFY(w.connectionDialog() && w.connectionDialog()->isHidden());
        QVERIFY(child<ConnectDeviceButton>(w, "connectBtn")->closeButton->isHidden());
    }

    void clockText()
    {
        // Single digits are padded with zeros (7:5:3 becomes 07:05:03), each line has a space on
        // both sides, and the line break is CR LF.
        QCOMPARE(MainWindow::clockText(QDateTime(QDate(2024, 2, 9), QTime(7, 5, 3))),
                 QStringLiteral(" 2024-02-09 \r\n 07:05:03 "));
        MainWindow w;
        auto* clock = child<QLabel>(w, "dateTimeLbl");
        // The form's placeholder stays until the clock first runs. It has no leading space and
        // uses slashes, so it cannot match the pattern below; a match therefore proves that the
        // clock has written the label.
        QCOMPARE(clock->text(), QStringLiteral("1991/1/1"));
        const QRegularExpression form(QStringLiteral("^ \\d{4}-\\d\\d-\\d\\d \r\n \\d\\d:\\d\\d:\\d\\d $"));
        // The macro keeps the event loop running while it waits, without which no timer could
        // fire.
        QTRY_VERIFY_WITH_TIMEOUT(form.match(clock->text()).hasMatch(), 3000);
    }

    void exitQuestion_data()
    {
        QTest::addColumn<bool>("byExitButton");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::newRow("exit button, yes") << true << 1 << true << true;
        QTest::newRow("exit button, no") << true << 0 << true << false;
        // The prepared answer is 0, "no": if this close did ask, the window would stay open, so
        // the row would fail on both expectations.
        QTest::newRow("other close asks nothing") << false << 0 << false << true;
    }

    void exitQuestion()
    {
        QFETCH(bool, byExitButton);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        // Must come before the click, because the shown boxes are read directly after it with no
        // user to answer them.
        AbstractMessageBox::answerAll(answer);
        MainWindow w;
        w.show();
        if (byExitButton)
            child<QPushButton>(w, "btnExit")->click();
        else
            w.close();
        const auto boxes = AbstractMessageBox::shownBoxes();
        QCOMPARE(!boxes.isEmpty(), asked);
        if (asked) {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes.first().title, QStringLiteral("Warning"));
            QCOMPARE(boxes.first().text, QStringLiteral("Are you sure you want to exit Vantrel?"));
            QVERIFY(boxes.first().question);
        }
        // Closing shows only as the window no longer being visible; the object itself lives until
        // the end of the test.
        QCOMPARE(w.isVisible(), !closed);
        if (!closed) {
            // Declined: the next exit asks again.
            child<QPushButton>(w, "btnExit")->click();
            // The list keeps earlier boxes, so two means the first question plus exactly one new
            // one.
            QCOMPARE(AbstractMessageBox::shownBoxes().size(), 2);
        }
    }

    void languageChangeKeepsTheReadOuts()
    {
        MainWindow w;
        const char* const kept[] = {"modeLbl",       "integTimeLbl", "storeCountLbl", "updateCountLbl",
                                    "updateRateLbl", "updateVol",    "updateCur"};
        // Each label gets its own text, such as "v-modeLbl", so values put back into the wrong
        // label would fail as well.
        for (const char* name : kept)
            child<QLabel>(w, name)->setText(QStringLiteral("v-") + QLatin1String(name));
        // The clock is not among the kept labels: this text must be replaced by the form's
        // placeholder.
        child<QLabel>(w, "dateTimeLbl")->setText(QStringLiteral("clock"));
        QEvent change(QEvent::LanguageChange);
        // sendEvent() delivers before it returns, and no event loop runs until the checks are
        // done. The clock timer thus cannot overwrite the placeholder expected at the end.
        QCoreApplication::sendEvent(&w, &change);
        for (const char* name : kept)
            QCOMPARE(child<QLabel>(w, name)->text(), QStringLiteral("v-") + QLatin1String(name));
        QCOMPARE(child<QLabel>(w, "integStatusLbl")->text(), QStringLiteral("Ready"));
        QCOMPARE(child<QLabel>(w, "storeStatusLbl")->text(), QStringLiteral("Ready"));
        QCOMPARE(child<QLabel>(w, "startLbl")->text(), QStringLiteral("Hold"));
        QCOMPARE(child<QLabel>(w, "dateTimeLbl")->text(), QStringLiteral("1991/1/1"));
    }

    void maximiseTogglesTheButtonImages()
    {
        MainWindow w;
        w.show();
        auto* max = child<QPushButton>(w, "btnMax");
        max->click();
        // The flag and the button's image property must change together: false goes with
        // "maximize", true with "restore". Two clicks lead back to the starting pair.
        QVERIFY(!w.isMaximizeNext());
        QCOMPARE(max->property("maximizeProperty").toString(), QStringLiteral("maximize"));
        max->click();
        QVERIFY(w.isMaximizeNext());
        QCOMPARE(max->property("maximizeProperty").toString(), QStringLiteral("restore"));
        child<QPushButton>(w, "btnMin")->click();
        // Window states are flags that can combine, so this exact comparison also fails if a
        // maximised flag is left set beside the minimised one.
        QCOMPARE(w.windowState(), Qt::WindowMinimized);
        child<QPushButton>(w, "btnMin")->click(); // already minimised: no change
        QCOMPARE(w.windowState(), Qt::WindowMinimized);
    }

    void dragOnlyFromTheTitleFrame()
    {
        MainWindow w;
        w.move(100, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Read back instead of assuming (100, 100), as the platform may place the window
        // elsewhere; later positions are compared with this one.
        const QPoint start = w.pos();
        QWidget* central = w.centralWidget();
        // A press below the title frame starts no drag.
        const QPoint body(600, 400);
        QMouseEvent press(QEvent::MouseButtonPress, body, w.mapToGlobal(body), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // The events go to the window itself, not to the child under the pointer, so the window
        // has to decide from the position whether a drag begins.
        QCoreApplication::sendEvent(&w, &press);
        // A move has no button of its own; the held left button is given in the buttons argument.
        QMouseEvent move(QEvent::MouseMove, body + QPoint(30, 30), w.mapToGlobal(body + QPoint(30, 30)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &move);
        QCOMPARE(w.pos(), start);
        // Ends the first gesture, so the press on the title starts from a clean state.
        QMouseEvent release(QEvent::MouseButtonRelease, body, w.mapToGlobal(body), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &release);
        // A press on the title frame drags the window by the pointer's travel.
        const QPoint title = central->mapTo(&w, child(w, "titleFrame")->geometry().center());
        QMouseEvent press2(QEvent::MouseButtonPress, title, w.mapToGlobal(title), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &press2);
        // The global position is worked out before the window moves. From (100, 100), a travel of
        // (40, 20) must put the window at (140, 120).
        QMouseEvent move2(QEvent::MouseMove, title + QPoint(40, 20), w.mapToGlobal(title) + QPoint(40, 20),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &move2);
        QCOMPARE(w.pos(), start + QPoint(40, 20));
        QCoreApplication::sendEvent(&w, &release);
    }

    void taskbarKeepsThePointerClear_data()
    {
        // Edges as the rows use them: 0 left, 1 top, 2 right, 3 bottom, -1 no bar.
        QTest::addColumn<int>("edge");
        QTest::addColumn<QRect>("bar");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<QPoint>("used");
        // Built from two corner points, so the bar's top is 1040. A pointer at y 1060 moves to
        // 1030, 10 above the bar, while one at y 500 is left alone.
        const QRect bottom(QPoint(0, 1040), QPoint(1920, 1080));
        QTest::newRow("bottom, clear") << 3 << bottom << QPoint(500, 500) << QPoint(500, 500);
        QTest::newRow("bottom, over the bar") << 3 << bottom << QPoint(500, 1060) << QPoint(500, 1030);
        // The same gap of 10 applies below a top bar: its lower edge is 40, so y 20 becomes 50.
        QTest::newRow("top") << 1 << QRect(QPoint(0, 0), QPoint(1920, 40)) << QPoint(500, 20)
                             << QPoint(500, 50);
        // Side bars have no gap: x 10 moves to the bar's inner edge at 60, and in the right-hand
        // row x 1900 moves to 1860. The y value stays.
        QTest::newRow("left") << 0 << QRect(QPoint(0, 0), QPoint(60, 1080)) << QPoint(10, 300)
                              << QPoint(60, 300);
        QTest::newRow("right") << 2 << QRect(QPoint(1860, 0), QPoint(1920, 1080)) << QPoint(1900, 300)
                               << QPoint(1860, 300);
        QTest::newRow("no bar") << -1 << QRect() << QPoint(1900, 1079) << QPoint(1900, 1079);
    }

    void taskbarKeepsThePointerClear()
    {
        QFETCH(int, edge);
        QFETCH(QRect, bar);
        QFETCH(QPoint, pos);
        QFETCH(QPoint, used);
        MainWindow::Taskbar taskbar;
        taskbar.edge = edge;
        taskbar.rect = bar;
        // The size passed is the 1920 x 1080 area that the bars in the rows are laid out for.
        QCOMPARE(MainWindow::clampToTaskbar(pos, taskbar, QSize(1920, 1080)), used);
    }

    void resizeKeepsTheDialogCentred()
    {
        MainWindow w;
        w.show();
        w.resize(1400, 900);
        // Lets events still queued after the resize be handled before positions are read.
        QCoreApplication::processEvents();
        ConnectionWidget* dialog = w.connectionDialog();
        // Uses the window's real size, not 1400 x 900, in case the platform grants another.
        // Integer division drops an odd pixel, so the window's own centring has to round the same
        // way.
        QCOMPARE(dialog->pos(),
                 QPoint((w.width() - dialog->width()) / 2, (w.height() - dialog->height()) / 2));
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file, not
// in a header.
TESMOND_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
