// The main window at the text scale the process runs with (the test runs
// once at 96, 120 and 144 dpi, see tests/CMakeLists.txt), with the
// program's font, style sheets and translation: the texts of its top bars,
// tool bar and side bar are whole, none of their controls cover each other
// or run past their bar, and up to 125 % the window fits the available
// area of a 1280 x 800 screen (a 40 pixel task bar taken off). On every
// screen its bars reach its 1 pixel frame as at 100 %, the read-outs are
// whole as they change, the screenshot holds the whole window, and the
// window is fitted again when it goes to another screen or its screen's
// area changes.

#include "support/ftpserver.h"
#include "support/layoutcheck.h"
#include "support/programlook.h"
#include "support/screenarea.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include "controls/dpiscale.h"
#include "core/settings.h"
#include "files/fileexplorer.h"
#include "shell/application.h"
#include "shell/mainwindow.h"
#include "shell/storeconversiondialog.h"
#include "shell/winscreenshot.h"
#include "simulator/instrumentsimulator.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResource>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTranslator>
#include <QWindow>

class TestMainWindowDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(ProgramLook::apply(&m_chinese));
        const QByteArray dpi = qgetenv("QT_FONT_DPI");
        if (!dpi.isEmpty())
            QCOMPARE(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()), dpi.toInt());
    }

    void init() { WindowTest::begin(); }

    void cleanup()
    {
        QCoreApplication::removeTranslator(&m_chinese);
        WindowTest::end();
    }

    void topBarsWholeAndWindowFits_data()
    {
        QTest::addColumn<bool>("chinese");
        QTest::newRow("en") << false;
        QTest::newRow("zh") << true;
    }

    void topBarsWholeAndWindowFits()
    {
        QFETCH(bool, chinese);
        if (chinese)
            QCoreApplication::installTranslator(&m_chinese);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();

        QStringList faults;
        for (const char* bar : {"titleFrame", "statusBar", "horToolBar", "verToolBar"}) {
            auto* frame = w.findChild<QFrame*>(QLatin1String(bar));
            QVERIFY(frame);
            for (const QString& fault :
                 LayoutCheck::faults(frame, &w, w.rect()) + LayoutCheck::cutTexts(frame))
                faults << QStringLiteral("%1: %2").arg(QLatin1String(bar), fault);
        }
        // The lamps of the top bar are drawn whole in the bar.
        for (const char* lamp :
             {"u1OverIndicator", "i3OverIndicator", "avgIndicator", "freqFilterIndicator"}) {
            auto* w2 = w.findChild<QWidget*>(QLatin1String(lamp));
            QVERIFY(w2);
            if (!w2->parentWidget()->rect().contains(w2->geometry()))
                faults << QStringLiteral("%1 outside its bar").arg(QLatin1String(lamp));
        }
        if (scaleRate() < 1.3f) {
            const QSize screen(1280, 800 - 40);
            const QSize size = w.frameGeometry().size();
            if (size.width() > screen.width() || size.height() > screen.height())
                faults << QStringLiteral("window %1x%2 larger than a 1280x800 screen leaves")
                              .arg(size.width())
                              .arg(size.height());
            // What the window needs may not exceed it either.
            const QSize least = w.minimumSize().expandedTo(w.minimumSizeHint());
            if (least.width() > screen.width() || least.height() > screen.height())
                faults << QStringLiteral("window needs %1x%2").arg(least.width()).arg(least.height());
        }
        const QString grab = qEnvironmentVariable("SETUP_GRAB");
        if (!grab.isEmpty())
            w.grab().save(QStringLiteral("%1/mainwindow-%2-%3.png")
                              .arg(grab, chinese ? QStringLiteral("zh") : QStringLiteral("en"))
                              .arg(qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch())));
        faults.removeDuplicates();
        for (const QString& fault : qAsConst(faults))
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(),
                 qPrintable(QStringLiteral("%1 faults in the top bars").arg(faults.size())));
    }

    // On a 1280 x 800 and a 1920 x 1080 screen, each with a 40 pixel task
    // bar, the window lies within the available area at every text scale:
    // its title bar buttons on it, every control of its bars seen or reached
    // by scrolling.
    void windowWithinTheScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("chinese");
        for (const bool chinese : {false, true}) {
            const char* lang = chinese ? " zh" : " en";
            QTest::newRow(QByteArray(QByteArray("1280x800") + lang).constData())
                << QRect(0, 0, 1280, 760) << chinese;
            QTest::newRow(QByteArray(QByteArray("1920x1080") + lang).constData())
                << QRect(0, 0, 1920, 1040) << chinese;
            QTest::newRow(QByteArray(QByteArray("1280x800 task bar on top") + lang).constData())
                << QRect(0, 40, 1280, 760) << chinese;
            // Smaller than the form's size at 100 %.
            QTest::newRow(QByteArray(QByteArray("1024x768") + lang).constData())
                << QRect(0, 0, 1024, 728) << chinese;
        }
    }

    void windowWithinTheScreen()
    {
        QFETCH(QRect, available);
        QFETCH(bool, chinese);
        if (chinese)
            QCoreApplication::installTranslator(&m_chinese);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        // The screen the test runs on is another size: the window is fitted
        // to the area given, as on a show on that screen.
        w.fitToArea(available);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QTRY_VERIFY2(available.contains(w.frameGeometry()), qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                                                           .arg(w.frameGeometry().x())
                                                                           .arg(w.frameGeometry().y())
                                                                           .arg(w.frameGeometry().width())
                                                                           .arg(w.frameGeometry().height())));
        QStringList faults;
        for (const char* button : {"btnMin", "btnMax", "btnExit"}) {
            auto* b = w.findChild<QWidget*>(QLatin1String(button));
            QVERIFY(b);
            const QRect r(b->mapToGlobal(QPoint()), b->size());
            if (!b->isVisible() || !available.contains(r))
                faults << QStringLiteral("%1 off the screen").arg(QLatin1String(button));
        }
        const QRect shown = available.translated(-w.geometry().topLeft()) & w.rect();
        for (const char* bar : {"titleFrame", "statusBar", "horToolBar", "verToolBar"}) {
            auto* frame = w.findChild<QFrame*>(QLatin1String(bar));
            QVERIFY(frame);
            for (const QString& fault : LayoutCheck::faults(frame, &w, shown) + LayoutCheck::cutTexts(frame))
                faults << QStringLiteral("%1: %2").arg(QLatin1String(bar), fault);
        }
        faults.removeDuplicates();
        for (const QString& fault : qAsConst(faults))
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults").arg(faults.size())));
    }

    // Where the window is shown and a screen's available area; the body
    // scrolled back to its origin.
    static void showFitted(MainWindow& w, const QRect& available)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.fitToArea(available);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QTRY_VERIFY(available.contains(w.frameGeometry()));
    }

    // Whether the saved picture is the window as drawn, pixel for pixel;
    // where not, both are kept beside `folder` (-saved.png, -whole.png).
    static bool samePictures(const QImage& saved, const QImage& drawn, const QString& folder)
    {
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                differing += drawn.pixel(x, y) != saved.pixel(x, y);
        if (differing == 0)
            return true;
        qWarning() << differing << "pixels differ";
        saved.save(folder + QStringLiteral("-saved.png"));
        drawn.save(folder + QStringLiteral("-whole.png"));
        return false;
    }

    static QRect rectIn(const QWidget* w, const QWidget* window)
    {
        return QRect(w->mapTo(window, QPoint()), w->size());
    }

    void screens_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::newRow("1280x800") << QRect(0, 0, 1280, 760);
        QTest::newRow("1366x768") << QRect(0, 0, 1366, 728);
        QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1040);
        // Smaller than the form's size at 100 %.
        QTest::newRow("1024x768") << QRect(0, 0, 1024, 728);
        QTest::newRow("holds the window") << QRect(0, 0, 3000, 2000);
    }

    // The title bar, the side bar and the bars reach the window's 1 pixel
    // frame at every scale, as at 100 %: no band of the window's black
    // between them and its edges (nor around what scrolls).
    void barsReachTheWindowsFrame_data() { screens_data(); }

    void barsReachTheWindowsFrame()
    {
        QFETCH(QRect, available);
        MainWindow w;
        showFitted(w, available);
        const QStringList faults = frameFaults(w);
        for (const QString& fault : qAsConst(faults))
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // Where the title bar, the scroll area and the bars are not at the
    // window's frame, or what scrolls does not fill the area.
    static QStringList frameFaults(MainWindow& w)
    {
        auto* area = w.findChild<QScrollArea*>(QStringLiteral("bodyArea"));
        if (!area || !area->widget())
            return {QStringLiteral("no scroll area")};
        QWidget* body = area->widget();
        QStringList faults;
        auto expect = [&](const char* what, const QRect& actual, const QRect& wanted) {
            if (actual != wanted)
                faults << QStringLiteral("%1 at %2,%3 %4x%5, not %6,%7 %8x%9")
                              .arg(QLatin1String(what))
                              .arg(actual.x())
                              .arg(actual.y())
                              .arg(actual.width())
                              .arg(actual.height())
                              .arg(wanted.x())
                              .arg(wanted.y())
                              .arg(wanted.width())
                              .arg(wanted.height());
        };
        const QRect inner = w.rect().adjusted(1, 1, -1, -1);
        auto* title = w.findChild<QWidget*>(QStringLiteral("titleFrame"));
        if (!title)
            return {QStringLiteral("no title bar")};
        expect("title bar", rectIn(title, &w), QRect(inner.topLeft(), QSize(inner.width(), title->height())));
        const int below = inner.top() + title->height();
        expect("scroll area", rectIn(area, &w),
               QRect(inner.left(), below, inner.width(), inner.bottom() + 1 - below));
        // In what scrolls: the side bar at its left, top and bottom, the
        // status bar at its top, the bars and the view area at its right,
        // the view area at its bottom.
        auto edges = [&](const char* name) {
            auto* bar = w.findChild<QWidget*>(QLatin1String(name));
            return bar ? rectIn(bar, body) : QRect();
        };
        const QRect side = edges("verToolBar");
        expect("side bar", side, QRect(0, 0, side.width(), body->height()));
        const QRect status = edges("statusBar");
        expect("status bar", status, QRect(side.width(), 0, body->width() - side.width(), status.height()));
        const QRect tools = edges("horToolBar");
        expect("tool bar", tools,
               QRect(side.width(), tools.y(), body->width() - side.width(), tools.height()));
        const QRect view = edges("mainViewFrame");
        expect("view area", view,
               QRect(side.width(), view.y(), body->width() - side.width(), body->height() - view.y()));
        // What scrolls fills the area where the area holds it.
        const QSize seen = area->viewport()->size();
        if (body->width() < seen.width() || body->height() < seen.height())
            faults << QStringLiteral("body %1x%2 within an area of %3x%4")
                          .arg(body->width())
                          .arg(body->height())
                          .arg(seen.width())
                          .arg(seen.height());
        return faults;
    }

    // A window the user is dragging takes the new area's size but stays
    // where it is, under the pointer; a maximised one follows its screen's
    // area: all of its frame on the smaller screen (the area itself where
    // its size may change), whole again back on the large one. A drag that
    // ends leaves the window followed as before.
    void refitLeavesDraggedFollowsMaximised_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("dragged") << false;
        QTest::newRow("maximised") << true;
    }

    void refitLeavesDraggedFollowsMaximised()
    {
        QFETCH(bool, maximised);
        MainWindow w;
        showFitted(w, QRect(0, 0, 4000, 3000));
        const QSize whole = w.size();
        showFitted(w, QRect(0, 0, 1920, 1040));
        QScreen* screen = w.windowHandle() ? w.windowHandle()->screen() : nullptr;
        QVERIFY(screen);
        const QRect area(0, 40, 1280, 760);
        if (maximised) {
            w.showMaximized();
            QTRY_VERIFY(w.isMaximized());
            const bool resizable = w.minimumSize() != w.maximumSize();
            // The screen itself changes: the platform's maximised window
            // is its screen's area.
            for (const QRect& next : {area, QRect(0, 0, 1024, 728), QRect(0, 0, 1920, 1040)}) {
                const ScreenArea changed(QRect(0, 0, next.right() + 1, next.bottom() + 1 + 40), next);
                QVERIFY(changed.applied());
                QTRY_VERIFY2(next.contains(w.frameGeometry()),
                             qPrintable(QStringLiteral("%1,%2 %3x%4")
                                            .arg(w.frameGeometry().x())
                                            .arg(w.frameGeometry().y())
                                            .arg(w.frameGeometry().width())
                                            .arg(w.frameGeometry().height())));
                if (resizable)
                    QTRY_COMPARE(w.geometry(), next);
                else
                    QTRY_COMPARE(w.size(), whole.boundedTo(next.size()));
                QVERIFY(w.isMaximized());
            }
            return;
        }
        const QPoint start = w.pos();
        auto* title = w.findChild<QWidget*>(QStringLiteral("titleFrame"));
        QVERIFY(title);
        const QPoint at = title->mapTo(&w, title->rect().center());
        QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &press);
        emit screen->availableGeometryChanged(area);
        QTRY_COMPARE(w.size(), whole.boundedTo(area.size()));
        QCOMPARE(w.pos(), start);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &release);
        // Let go, the next change places it again.
        emit screen->availableGeometryChanged(area);
        QTRY_VERIFY(area.contains(w.frameGeometry()));
    }

    // Moved to another screen, or its screen's area changed (another
    // resolution, a task bar shown or moved), the window is fitted again as
    // at its show: the size a show in that area gives, within the area, its
    // title bar's buttons on it, the bars at its frame. Qt's offscreen
    // platform has one screen and no way to change it: the move is told by
    // the window's screenChanged with that screen (whose area is the
    // offscreen one), a change of area by the screen's signal carrying the
    // new area.
    void refitsToItsScreen_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QRect>("before");
        QTest::addColumn<QRect>("after"); // empty: the screen's own area
        QTest::newRow("area shrinks to 1024x768")
            << false << QRect(0, 0, 1920, 1040) << QRect(0, 0, 1024, 728);
        QTest::newRow("area grows to 1920x1080")
            << false << QRect(0, 0, 1024, 728) << QRect(0, 0, 1920, 1040);
        QTest::newRow("task bar moved to the top")
            << false << QRect(0, 0, 1280, 760) << QRect(0, 40, 1280, 760);
        QTest::newRow("1366x768 to 1280x800") << false << QRect(0, 0, 1366, 728) << QRect(0, 0, 1280, 760);
        QTest::newRow("to another screen, from a larger one") << true << QRect(0, 0, 1920, 1040) << QRect();
        QTest::newRow("to another screen, from a smaller one") << true << QRect(0, 0, 640, 440) << QRect();
    }

    void refitsToItsScreen()
    {
        QFETCH(bool, moved);
        QFETCH(QRect, before);
        QFETCH(QRect, after);
        MainWindow w;
        // The size a show gives where the area holds the whole window.
        showFitted(w, QRect(0, 0, 4000, 3000));
        const QSize whole = w.size();
        showFitted(w, before);
        QScreen* screen = w.windowHandle() ? w.windowHandle()->screen() : nullptr;
        QVERIFY(screen);
        if (moved) {
            after = screen->availableGeometry();
            emit w.windowHandle()->screenChanged(screen);
        } else {
            emit screen->availableGeometryChanged(after);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTRY_VERIFY2(after.contains(w.frameGeometry()),
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4 outside %5,%6 %7x%8")
                                    .arg(w.frameGeometry().x())
                                    .arg(w.frameGeometry().y())
                                    .arg(w.frameGeometry().width())
                                    .arg(w.frameGeometry().height())
                                    .arg(after.x())
                                    .arg(after.y())
                                    .arg(after.width())
                                    .arg(after.height())));
        QTRY_COMPARE(w.size(), whole.boundedTo(after.size()));
        QStringList faults = frameFaults(w);
        for (const char* button : {"btnMin", "btnMax", "btnExit"}) {
            auto* b = w.findChild<QWidget*>(QLatin1String(button));
            QVERIFY(b);
            if (!b->isVisible() || !after.contains(QRect(b->mapToGlobal(QPoint()), b->size())))
                faults << QStringLiteral("%1 off the screen").arg(QLatin1String(button));
        }
        for (const QString& fault : qAsConst(faults))
            qWarning().noquote() << fault;
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        if (!moved)
            return;
        // The screen moved to is the one followed from now on.
        const QRect later(0, 0, 1366, 728);
        emit screen->availableGeometryChanged(later);
        QTRY_COMPARE(w.size(), whole.boundedTo(later.size()));
        QVERIFY(later.contains(w.frameGeometry()));
    }

    // The read-outs of the status bar are whole with their longest values,
    // set while the window is shown, also where the body scrolls.
    void readOutsWholeAsTheyChange_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("chinese");
        for (const bool chinese : {false, true}) {
            const char* lang = chinese ? " zh" : " en";
            QTest::newRow(QByteArray(QByteArray("1280x800") + lang).constData())
                << QRect(0, 0, 1280, 760) << chinese;
            QTest::newRow(QByteArray(QByteArray("1920x1080") + lang).constData())
                << QRect(0, 0, 1920, 1040) << chinese;
        }
    }

    void readOutsWholeAsTheyChange()
    {
        QFETCH(QRect, available);
        QFETCH(bool, chinese);
        if (chinese)
            QCoreApplication::installTranslator(&m_chinese);
        MainWindow w;
        showFitted(w, available);
        const struct
        {
            const char* label;
            const char* text;
        } values[] = {{"integTimeLbl", "10000:00:00"}, {"integStatusLbl", "Running"},
                      {"storeStatusLbl", "Running"},   {"storeCountLbl", "1000000"},
                      {"updateCountLbl", "1000000"},   {"updateRateLbl", "20s"}};
        for (const auto& value : values) {
            auto* label = w.findChild<QLabel*>(QLatin1String(value.label));
            QVERIFY(label);
            label->setText(QLatin1String(value.text));
            label->show();
        }
        auto* bar = w.findChild<QFrame*>(QStringLiteral("statusBar"));
        QVERIFY(bar);
        // The bars take the new texts' room once their layouts have run.
        QTRY_VERIFY2(LayoutCheck::cutTexts(bar).isEmpty(),
                     qPrintable(LayoutCheck::cutTexts(bar).join(QStringLiteral("; "))));
        const QRect shown = available.translated(-w.geometry().topLeft()) & w.rect();
        const QStringList faults = LayoutCheck::faults(bar, &w, shown);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The store conversion dialog grows with the text scale as the window
    // does: its title, message and bar whole, each state's text; at 100 %
    // it keeps its size.
    void storeConversionDialogWhole_data()
    {
        QTest::addColumn<int>("progress");
        QTest::newRow("waiting for the first percentage") << -1;
        QTest::newRow("converting") << 40;
    }

    void storeConversionDialogWhole()
    {
        QFETCH(int, progress);
        StoreConversionDialog dialog(nullptr);
        dialog.setProgress(progress);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QStringList faults = LayoutCheck::faults(&dialog, &dialog) + LayoutCheck::cutTexts(&dialog);
        // The message wraps: all its lines within the label.
        QLabel* message = dialog.message();
        if (message->height() < message->heightForWidth(message->width()))
            faults << QStringLiteral("message %1 px high for %2 px of lines")
                          .arg(message->height())
                          .arg(message->heightForWidth(message->width()));
        // The title lies above the line under the background's title band
        // (row 30 of the picture's 202, stretched with the dialog).
        const int line = 30 * dialog.height() / 202;
        for (QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text() != dialog.windowTitle())
                continue;
            const qreal inkBottom = label->y() + LayoutCheck::textInk(label).bottom();
            if (inkBottom > line)
                faults << QStringLiteral("title's ink down to %1, the band's line at %2")
                              .arg(inkBottom)
                              .arg(line);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        if (qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch()) == 96)
            QCOMPARE(dialog.size(), QSize(527, 202));
    }

    // The screenshot holds the whole window, wherever it is taken: what the
    // window shows on a screen large enough for it at this scale, with no
    // scroll bar (a window larger than that, as it is).
    void screenshotHoldsTheWholeWindow_data() { screens_data(); }

    void screenshotHoldsTheWholeWindow()
    {
        QFETCH(QRect, available);
        const QString folder =
            TestEnv::root() + QStringLiteral("/pictures-") +
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        Settings::setValue(QStringLiteral("system/imagePath"), folder);
        MainWindow w;
        // The window's size where the area holds all of it.
        showFitted(w, QRect(0, 0, 4000, 3000));
        const QSize whole = w.size();
        showFitted(w, available);
        auto* clock = w.findChild<QLabel*>(QStringLiteral("dateTimeLbl"));
        QVERIFY(clock);
        auto* area = w.findChild<QScrollArea*>(QStringLiteral("bodyArea"));
        QVERIFY(area && area->widget());
        // Scrolled away from the origin, as the user may leave it.
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        const QSize was = w.size();
        QVERIFY(QMetaObject::invokeMethod(&w, "printScreen"));
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QImage saved(folder + QLatin1Char('/') + files.first(), "PNG");
        QVERIFY(!saved.isNull());
        QCOMPARE(w.size(), was);
        // All of the window's body: the size the window has where it is
        // not cut, also where the area holds its bars but not all of it.
        QCOMPARE(saved.size(), whole);
        // The flash over the window goes first.
        QPointer<WinScreenShot> flash = w.findChild<WinScreenShot*>();
        QTRY_VERIFY(flash.isNull());
        // The window on a screen of the picture's size: nothing scrolls.
        w.fitToArea(QRect(QPoint(0, 0), saved.size()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        QTRY_COMPARE(w.size(), saved.size());
        QTRY_VERIFY(!area->horizontalScrollBar()->isVisible() && !area->verticalScrollBar()->isVisible());
        QImage drawn = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
        saved = saved.convertToFormat(QImage::Format_RGB32);
        // The clock may have ticked in between.
        const QRect ticking(clock->mapTo(&w, QPoint()), clock->size());
        for (QImage* image : {&saved, &drawn}) {
            QPainter painter(image);
            painter.fillRect(ticking, Qt::gray);
        }
        QVERIFY2(samePictures(saved, drawn, folder), qPrintable(folder));
    }

    // Screen Shot with a view open (the numeric, the wave, four at once) on
    // a screen that does not hold the window (what lies below its title bar
    // may scroll, and is scrolled): the picture is the window as it looks,
    // unscrolled, on a screen that holds it (2560 x 1600) at the same scale,
    // pixel for pixel: no band of the window's black, nothing cut. The data
    // is held, so the views draw the same frame in both; the read-outs that
    // count the frames and the clock are left out.
    void screenshotOfAViewIsTheWholeWindow_data()
    {
        QTest::addColumn<QStringList>("views"); // more than one: the multi view
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        const QStringList multi{"numericBtn", "waveBtn", "vectorBtn", "barBtn"};
        for (const auto& screen : {QRect(0, 0, 1024, 768), QRect(0, 0, 1280, 800), QRect(0, 0, 1366, 768)}) {
            const QRect available = screen.adjusted(0, 0, 0, -40);
            const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
            QTest::newRow(qPrintable(QStringLiteral("numeric, ") + size))
                << QStringList{"numericBtn"} << screen << available;
            QTest::newRow(qPrintable(QStringLiteral("wave, ") + size))
                << QStringList{"waveBtn"} << screen << available;
            QTest::newRow(qPrintable(QStringLiteral("multi, ") + size)) << multi << screen << available;
        }
    }

    void screenshotOfAViewIsTheWholeWindow()
    {
        QFETCH(QStringList, views);
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        const QString folder = TestEnv::root() + QStringLiteral("/pictures-") +
                               QString::fromLatin1(QTest::currentDataTag())
                                   .replace(QRegularExpression(QStringLiteral("[ ,]+")), QStringLiteral("_"));
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        Settings::setValue(QStringLiteral("system/imagePath"), folder);
        InstrumentSimulator sim;
        // A harmonics model: every view's button works.
        sim.setModel(QStringLiteral("ZUBForlin"));
        QVERIFY(sim.listen());
        const ScreenArea small(screen, available);
        QVERIFY(small.applied());
        auto* w = new MainWindow;
        const auto close = qScopeGuard([&] { QVERIFY(WindowTest::closeWindow(w)); });
        w->worker()->networkDevice()->setPort(sim.port());
        w->worker()->dataUpdater()->setPollInterval(50);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_VERIFY(available.contains(w->frameGeometry()));
        QSignalSpy data(w->worker(), &Tesmond::dataUpdated);
        QCOMPARE(w->worker()->connectTo(QStringLiteral("127.0.0.1")), Tesmond::NetworkOpened);
        QTRY_VERIFY_WITH_TIMEOUT(data.count() >= 2, 10000);
        if (views.size() > 1) {
            auto* combine = w->findChild<QAbstractButton*>(QStringLiteral("combineBtn"));
            QVERIFY(combine);
            QTRY_VERIFY(combine->isEnabled());
            combine->click();
            QVERIFY(w->isMultiMode());
        }
        for (const QString& name : qAsConst(views)) {
            auto* button = w->findChild<QAbstractButton*>(name);
            QVERIFY(button);
            QTRY_VERIFY(button->isEnabled());
            if (!button->isChecked())
                button->click();
        }
        QCOMPARE(w->shownModuleNames().size(), views.size());
        // Held: every frame from now on is the last one.
        sim.setHold(true);
        data.clear();
        QTRY_VERIFY_WITH_TIMEOUT(data.count() >= 3, 10000);
        auto* area = w->findChild<QScrollArea*>(QStringLiteral("bodyArea"));
        QVERIFY(area && area->widget());
        // Scrolled away from the origin, as the user may leave it.
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        QVERIFY(QMetaObject::invokeMethod(w, "printScreen"));
        const QStringList files = QDir(folder).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QImage saved(folder + QLatin1Char('/') + files.first(), "PNG");
        QVERIFY(!saved.isNull());
        QPointer<WinScreenShot> flash = w->findChild<WinScreenShot*>();
        QTRY_VERIFY(flash.isNull());

        // The same window on a screen large enough to hold it, at the
        // picture's size: nothing scrolls.
        const ScreenArea large(QRect(0, 0, 2560, 1600));
        QVERIFY(large.applied());
        w->resize(saved.size() / w->devicePixelRatioF());
        QTRY_COMPARE(w->size() * w->devicePixelRatioF(), saved.size());
        QTRY_VERIFY(!area->horizontalScrollBar()->isVisible() && !area->verticalScrollBar()->isVisible());
        data.clear();
        QTRY_VERIFY_WITH_TIMEOUT(data.count() >= 2, 10000);
        QImage drawn = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        saved = saved.convertToFormat(QImage::Format_RGB32);
        for (const char* ticking : {"dateTimeLbl", "updateCountLbl", "updateRateLbl"}) {
            auto* label = w->findChild<QWidget*>(QLatin1String(ticking));
            QVERIFY(label);
            const QRect rect(label->mapTo(w, QPoint()) * w->devicePixelRatioF(),
                             label->size() * w->devicePixelRatioF());
            for (QImage* image : {&saved, &drawn}) {
                QPainter painter(image);
                painter.fillRect(rect, Qt::gray);
            }
        }
        QVERIFY2(samePictures(saved, drawn, folder), qPrintable(folder));
    }

    // A Screen Shot on a screen that does not hold the window leaves what
    // the user sees as it was: the file manager's list of many files
    // scrolled to its end shows the same rows, the same row selected and
    // the focus in it, the window, its body and the list their sizes, the
    // body scrolled as before.
    void screenShotLeavesTheFileManagerAsItWas_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::newRow("1024x768") << QRect(0, 0, 1024, 768) << QRect(0, 0, 1024, 768);
        QTest::newRow("1280x800, 40 px panel") << QRect(0, 0, 1280, 800) << QRect(0, 0, 1280, 760);
    }

    void screenShotLeavesTheFileManagerAsItWas()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        const QString base = TestEnv::root() + QStringLiteral("/shot-") +
                             QString::fromLatin1(QTest::currentDataTag())
                                 .replace(QRegularExpression(QStringLiteral("[ ,]+")), QStringLiteral("_"));
        QDir(base).removeRecursively();
        QVERIFY(QDir().mkpath(base + QStringLiteral("/ftp")));
        QVERIFY(QDir().mkpath(base + QStringLiteral("/pictures")));
        for (int i = 1; i <= 300; ++i) {
            QFile file(base + QStringLiteral("/ftp/Data%1.csv").arg(i, 3, 10, QLatin1Char('0')));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Settings::setValue(QStringLiteral("system/imagePath"), base + QStringLiteral("/pictures"));
        FtpServer ftp(base + QStringLiteral("/ftp"));
        QVERIFY2(ftp.start(), qPrintable(ftp.errorText()));
        Settings::setValue(QStringLiteral("ftp/port"), ftp.port());
        InstrumentSimulator sim;
        QVERIFY(sim.listen());
        const ScreenArea small(screen, available);
        QVERIFY(small.applied());
        auto* w = new MainWindow;
        const auto close = qScopeGuard([&] {
            w->worker()->closeDevice();
            QTRY_VERIFY_WITH_TIMEOUT(!w->worker()->isLinked(), 10000);
            QVERIFY(WindowTest::closeWindow(w));
        });
        w->worker()->networkDevice()->setPort(sim.port());
        w->worker()->dataUpdater()->setPollInterval(100);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_VERIFY(available.contains(w->frameGeometry()));
        QSignalSpy data(w->worker(), &Tesmond::dataUpdated);
        emit w->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
        QVERIFY(data.wait(10000));
        auto* fileBtn = w->findChild<QAbstractButton*>(QStringLiteral("fileBtn"));
        QVERIFY(fileBtn);
        QTRY_VERIFY(fileBtn->isEnabled());
        fileBtn->click();
        FileExplorer* page = w->fileManager();
        QVERIFY(page && page->isVisible());
        // The computer's side, in a folder of many files.
        QTest::mouseClick(page->findChild<QWidget*>(QStringLiteral("jumpFavoritePathButton")), Qt::LeftButton);
        QVERIFY(page->side() != FileExplorer::InstrumentSide);
        auto* pathBox = page->findChild<QLineEdit*>(QStringLiteral("inputPathLineEdit"));
        QVERIFY(pathBox);
        pathBox->selectAll();
        QTest::keyClicks(pathBox, base + QStringLiteral("/ftp"));
        QTest::keyClick(pathBox, Qt::Key_Return);
        QAbstractItemView* list = page->view();
        QTRY_VERIFY2_WITH_TIMEOUT(list->model()->rowCount(list->rootIndex()) == 300,
                                  qPrintable(QStringLiteral("%1 rows: %2")
                                                 .arg(list->model()->rowCount(list->rootIndex()))
                                                 .arg(list->model()->index(0, 0, list->rootIndex()).data().toString())),
                                  15000);
        // The file system's model sorts its rows a while after it has them
        // all: the rows are read once they stand in the name's order.
        const auto inOrder = [list] {
            QString last;
            for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r) {
                const QString name = list->model()->index(r, 0, list->rootIndex()).data().toString();
                if (name < last)
                    return false;
                last = name;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(inOrder(), 15000);

        // Scrolled to the end, its last row but one selected, as the user
        // leaves it; the body scrolled to its far corner.
        auto* area = w->findChild<QScrollArea*>(QStringLiteral("bodyArea"));
        QVERIFY(area && area->widget());
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        const QModelIndex chosen = list->model()->index(298, 0, list->rootIndex());
        // Once the list has laid out its rows for its size (300 never fit).
        QTRY_VERIFY(list->verticalScrollBar()->isVisible());
        list->scrollToBottom();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(chosen).center());
        QVERIFY(list->selectionModel()->isSelected(chosen));
        list->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QVERIFY(list->verticalScrollBar()->value() > 0);

        struct Seen
        {
            QString top, bottom;
            QStringList selected;
            QWidget* focus;
            QList<int> scrolled;
            QList<QSize> sizes;
            bool operator==(const Seen& o) const
            {
                return top == o.top && bottom == o.bottom && selected == o.selected && focus == o.focus &&
                       scrolled == o.scrolled && sizes == o.sizes;
            }
        };
        const auto seen = [&] {
            const QRect rows = list->viewport()->rect();
            Seen now;
            for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r) {
                const QModelIndex i = list->model()->index(r, 0, list->rootIndex());
                if (!list->visualRect(i).intersects(rows))
                    continue;
                if (now.top.isEmpty())
                    now.top = i.data().toString();
                now.bottom = i.data().toString();
            }
            for (const QModelIndex& i : list->selectionModel()->selectedRows(0))
                now.selected << i.data().toString();
            now.focus = QApplication::focusWidget();
            now.scrolled = {list->verticalScrollBar()->value(), list->horizontalScrollBar()->value(),
                            area->verticalScrollBar()->value(), area->horizontalScrollBar()->value()};
            now.sizes = {w->size(), area->widget()->size(), list->size(), list->viewport()->size()};
            return now;
        };
        const auto describe = [](const Seen& s) {
            QStringList sizes;
            for (const QSize& size : s.sizes)
                sizes << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            QStringList scrolled;
            for (int v : s.scrolled)
                scrolled << QString::number(v);
            return QStringLiteral("rows %1-%2, selected %3, focus %4, scrolled %5, sizes %6")
                .arg(s.top, s.bottom, s.selected.join(QLatin1Char(',')),
                     s.focus ? s.focus->objectName() : QStringLiteral("none"), scrolled.join(QLatin1Char(',')),
                     sizes.join(QLatin1Char(',')));
        };
        const Seen before = seen();
        QVERIFY2(!before.top.isEmpty() && before.bottom == list->model()->index(299, 0, list->rootIndex()).data().toString(), qPrintable(describe(before)));
        QVERIFY(QMetaObject::invokeMethod(w, "printScreen"));
        QCOMPARE(QDir(base + QStringLiteral("/pictures")).entryList(QDir::Files).size(), 1);
        QPointer<WinScreenShot> flash = w->findChild<WinScreenShot*>();
        QTRY_VERIFY(flash.isNull());
        const Seen after = seen();
        QVERIFY2(after == before,
                 qPrintable(QStringLiteral("before: %1; after: %2").arg(describe(before), describe(after))));
    }

private:
    QTranslator m_chinese;
};

TESMOND_TEST_MAIN(TestMainWindowDpi)
#include "tst_mainwindow_dpi.moc"
