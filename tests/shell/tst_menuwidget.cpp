#include "support/testenv.h"

#include "support/screenarea.h"
#include "support/windowtest.h"

#include "controls/abstractmessagebox.h"
#include "controls/popupplacement.h"
#include "core/module.h"
#include "core/tesmond.h"
#include "shell/frametitlebar.h"
#include "shell/mainwindow.h"
#include "shell/menuwidget.h"
#include "shell/winscreenshot.h"

#include <QContextMenuEvent>
#include <QScreen>
#include <QTimer>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>
#include <vector>

Q_DECLARE_METATYPE(QMargins)

// The framed pop-up: where dragging may take it, how it frames a page, and
// the screenshot flash.
class TestMenuWidget : public QObject
{
    Q_OBJECT

private:
    static TaskbarPlace bar(TaskbarPlace::Edge edge, const QRect& rect)
    {
        TaskbarPlace t;
        t.edge = edge;
        t.rect = rect;
        return t;
    }

    static void mouse(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons)
    {
        const QPoint local = w->mapFromGlobal(global);
        QMouseEvent e(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }

    // Where a pop-up of `size` must stand for a window whose frame is
    // `window`: centred on it, or as close to that as the area allows; one
    // larger than the area starts at its top-left corner.
    static QPoint expectedPlace(const QSize& size, const QRect& window, const QRect& area)
    {
        const auto axis = [](int centre, int length, int low, int high) {
            if (length > high - low + 1)
                return low;
            return qBound(low, centre - length / 2, high + 1 - length);
        };
        return QPoint(axis(window.center().x(), size.width(), area.left(), area.right()),
                      axis(window.center().y(), size.height(), area.top(), area.bottom()));
    }

    // Where a shown pop-up whose frame is `frame` must stand once the area
    // is `area`: where it is, as far as the area lets it (moved no further
    // than brings it in); one larger than the area starts at its top-left
    // corner.
    static QPoint keptPlace(const QRect& frame, const QRect& area)
    {
        const auto axis = [](int at, int length, int low, int high) {
            if (length > high - low + 1)
                return low;
            return qBound(low, at, high + 1 - length);
        };
        return QPoint(axis(frame.x(), frame.width(), area.left(), area.right()),
                      axis(frame.y(), frame.height(), area.top(), area.bottom()));
    }

    static QString describe(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

    // Shows the main window with its centre at `centre` (in eighths of the
    // screen's available area), `larger` than its smallest size.
    static bool placeWindow(MainWindow& w, const QPoint& centre, const QSize& larger)
    {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return false;
        const QSize size = w.minimumSize().expandedTo(w.minimumSizeHint()) + larger;
        w.resize(size);
        if (!QTest::qWaitFor([&] { return w.size() == size; }, 10000))
            return false;
        const QPoint middle(area.x() + area.width() * centre.x() / 8,
                            area.y() + area.height() * centre.y() / 8);
        w.move(middle - QPoint(w.frameGeometry().width() / 2, w.frameGeometry().height() / 2));
        return QTest::qWaitFor([&] { return (w.frameGeometry().center() - middle).manhattanLength() <= 2; },
                               10000);
    }

private slots:
    void taskbarFromScreen_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<int>("edge");
        QTest::addColumn<QRect>("rect");
        const QRect full(0, 0, 1920, 1080);
        QTest::newRow("none") << full << int(TaskbarPlace::None) << QRect();
        QTest::newRow("bottom") << QRect(0, 0, 1920, 1040) << int(TaskbarPlace::Bottom)
                                << QRect(0, 1040, 1920, 40);
        QTest::newRow("top") << QRect(0, 40, 1920, 1040) << int(TaskbarPlace::Top) << QRect(0, 0, 1920, 40);
        QTest::newRow("left") << QRect(60, 0, 1860, 1080) << int(TaskbarPlace::Left) << QRect(0, 0, 60, 1080);
        QTest::newRow("right") << QRect(0, 0, 1860, 1080) << int(TaskbarPlace::Right)
                               << QRect(1860, 0, 60, 1080);
    }

    void taskbarFromScreen()
    {
        QFETCH(QRect, available);
        QFETCH(int, edge);
        QFETCH(QRect, rect);
        const TaskbarPlace t = TaskbarPlace::fromScreen(QRect(0, 0, 1920, 1080), available);
        QCOMPARE(int(t.edge), edge);
        QCOMPARE(t.rect, rect);
    }

    void dragStep_data()
    {
        QTest::addColumn<int>("edge");
        QTest::addColumn<QRect>("taskbar");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("windowPos");
        QTest::addColumn<QPoint>("lastPos");
        QTest::addColumn<QPoint>("expectedPos");
        QTest::addColumn<QPoint>("expectedLast");

        // A 1920 x 1080 desktop and an 800 px wide title bar.
        const QRect bottom(0, 1040, 1920, 40), top(0, 0, 1920, 40), left(0, 0, 60, 1080),
            right(1860, 0, 60, 1080);
        QTest::newRow("no taskbar: follows the cursor")
            << int(TaskbarPlace::None) << QRect() << QPoint(560, 1075) << QPoint(100, 1000)
            << QPoint(500, 1000) << QPoint(160, 1075) << QPoint(560, 1075);
        QTest::newRow("bottom: free move")
            << int(TaskbarPlace::Bottom) << bottom << QPoint(520, 610) << QPoint(100, 500) << QPoint(500, 600)
            << QPoint(120, 510) << QPoint(520, 610);
        QTest::newRow("bottom: cursor and top edge held up")
            << int(TaskbarPlace::Bottom) << bottom << QPoint(500, 1070) << QPoint(100, 1000)
            << QPoint(500, 1000) << QPoint(100, 1014) << QPoint(500, 1040);
        QTest::newRow("top: cursor held below")
            << int(TaskbarPlace::Top) << top << QPoint(500, 10) << QPoint(100, 100) << QPoint(500, 100)
            << QPoint(100, 40) << QPoint(500, 40);
        QTest::newRow("top: not below the desktop")
            << int(TaskbarPlace::Top) << top << QPoint(500, 520) << QPoint(100, 1070) << QPoint(500, 500)
            << QPoint(100, 1064) << QPoint(500, 520);
        QTest::newRow("left: 15 px of the bar stay visible")
            << int(TaskbarPlace::Left) << left << QPoint(30, 500) << QPoint(-800, 300) << QPoint(100, 500)
            << QPoint(-725, 300) << QPoint(60, 500);
        QTest::newRow("right: 20 px left of the taskbar")
            << int(TaskbarPlace::Right) << right << QPoint(1900, 500) << QPoint(1860, 300)
            << QPoint(1830, 500) << QPoint(1840, 300) << QPoint(1840, 500);
    }

    void dragStep()
    {
        QFETCH(int, edge);
        QFETCH(QRect, taskbar);
        QFETCH(QPoint, cursor);
        QFETCH(QPoint, windowPos);
        QFETCH(QPoint, lastPos);
        QFETCH(QPoint, expectedPos);
        QFETCH(QPoint, expectedLast);

        QPoint nextLast;
        const QPoint pos =
            FrameTitleBar::dragStep(cursor, windowPos, lastPos, bar(TaskbarPlace::Edge(edge), taskbar),
                                    QSize(1920, 1080), 800, &nextLast);
        QCOMPARE(pos, expectedPos);
        QCOMPARE(nextLast, expectedLast);
    }

    void dragsTheDialog()
    {
        MenuWidget dialog;
        dialog.move(100, 100);
        dialog.show();
        FrameTitleBar* bar = dialog.titleBar();
        QVERIFY(bar->isVisible());
        const QPoint start = dialog.pos();
        const QPoint grab = bar->mapToGlobal(QPoint(40, 10));
        mouse(bar, QEvent::MouseButtonPress, grab, Qt::LeftButton);
        mouse(bar, QEvent::MouseMove, grab + QPoint(30, 20), Qt::LeftButton);
        mouse(bar, QEvent::MouseMove, grab + QPoint(50, 25), Qt::LeftButton);
        QCOMPARE(dialog.pos(), start + QPoint(50, 25));
        mouse(bar, QEvent::MouseButtonRelease, grab + QPoint(50, 25), Qt::NoButton);
        mouse(bar, QEvent::MouseMove, grab + QPoint(90, 90), Qt::NoButton);
        QCOMPARE(dialog.pos(), start + QPoint(50, 25));
    }

    void framesThePage_data()
    {
        QTest::addColumn<bool>("tabs");
        QTest::addColumn<QString>("style");
        QTest::addColumn<QMargins>("margins");
        QTest::newRow("tab widget") << true << "QFrame{background-color: rgba(0,0,0,0); border-radius: 0px;}"
                                    << QMargins(0, 0, 0, 0);
        QTest::newRow("plain page") << false
                                    << "QFrame{background-color: rgb(185, 212, 223); border-radius: 4px;}"
                                    << QMargins(15, 15, 15, 15);
    }

    void framesThePage()
    {
        QFETCH(bool, tabs);
        QFETCH(QString, style);
        QFETCH(QMargins, margins);

        MenuWidget dialog;
        QWidget* page = tabs ? new QTabWidget : new QWidget;
        page->setWindowTitle("Range");
        dialog.setWidget(page);
        QCOMPARE(dialog.contentFrame()->styleSheet(), style);
        QCOMPARE(dialog.contentLayout()->contentsMargins(), margins);
        QCOMPARE(dialog.outerLayout()->contentsMargins(), QMargins(10, 0, 10, 10));
        QVERIFY(dialog.contentFrame()->isAncestorOf(page));
        QCOMPARE(dialog.windowTitle(), QString("Range"));
        QCOMPARE(dialog.titleBar()->titleLabel->text(), QString("Range"));
    }

    // The dialog takes its page's size while the screen's available area
    // holds it, and scrolls a page larger than that; a page that grows
    // while shown takes the dialog along, within the area.
    void fitsThePageWithinTheScreen_data()
    {
        QTest::addColumn<QSize>("pageSize");
        QTest::addColumn<QSize>("grownSize");
        QTest::addColumn<bool>("scrolls");
        // The offscreen screen is 800 x 600: three times the height and
        // twice the width it leaves a page cross it.
        QTest::newRow("small page") << QSize(300, 200) << QSize(400, 300) << false;
        QTest::newRow("page taller than the screen") << QSize(500, 1800) << QSize(600, 1900) << true;
        QTest::newRow("page grows past the screen") << QSize(400, 300) << QSize(1600, 1800) << true;
    }

    void fitsThePageWithinTheScreen()
    {
        QFETCH(QSize, pageSize);
        QFETCH(QSize, grownSize);
        QFETCH(bool, scrolls);
        MenuWidget dialog;
        auto* page = new QWidget;
        page->setMinimumSize(pageSize);
        dialog.setWidget(page);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect available = PopupPlacement::availableArea(&dialog);
        auto seenWhole = [&] {
            return available.contains(dialog.frameGeometry()) && page->width() >= page->minimumWidth() &&
                   page->height() >= page->minimumHeight();
        };
        QTRY_VERIFY(seenWhole());
        if (pageSize.height() < available.height())
            QCOMPARE(dialog.scrollArea()->viewport()->size(), page->size());

        page->setMinimumSize(grownSize);
        QWidget* port = dialog.scrollArea()->viewport();
        // Settled: seen whole, scrolling only where the page is larger than
        // the room, and showing all of a page that fits.
        auto settled = [&] {
            const QSize shown = port->size();
            const bool cut = shown.width() < grownSize.width() || shown.height() < grownSize.height();
            return seenWhole() && page->size() == grownSize && cut == scrolls &&
                   (scrolls || shown == grownSize);
        };
        QTRY_VERIFY(settled());
        // What lies beyond the viewport is reached by scrolling.
        QCOMPARE(dialog.scrollArea()->verticalScrollBar()->maximum(),
                 qMax(0, grownSize.height() - port->height()));
        QCOMPARE(dialog.scrollArea()->horizontalScrollBar()->maximum(),
                 qMax(0, grownSize.width() - port->width()));
    }

    // A page has its whole preferred size, whatever the form's own size
    // (541 high): where the screen's available area has room for it, the
    // dialog shows all of it; where it has not, the dialog lies within the
    // area and the page, still whole, scrolls. Its width is the one it asks
    // for.
    void givesThePageItsPreferredSize_data()
    {
        QTest::addColumn<QSize>("least");
        QTest::addColumn<QSize>("preferred");
        QTest::addColumn<QRect>("screen"); // empty: the offscreen 800 x 600
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("fits") << QSize(200, 100) << QSize(300, 200) << QRect() << false;
        QTest::newRow("wants more than the form") << QSize(200, 100) << QSize(300, 480) << QRect() << false;
        QTest::newRow("wants more than the screen") << QSize(200, 100) << QSize(300, 1000) << QRect() << true;
        QTest::newRow("needs more") << QSize(200, 450) << QSize(300, 1000) << QRect() << true;
        QTest::newRow("wide") << QSize(200, 100) << QSize(700, 200) << QRect() << false;
        // A screen with room to spare for what the page would like.
        QTest::newRow("wants more, 1920x1080")
            << QSize(200, 100) << QSize(300, 900) << QRect(0, 0, 1920, 1080) << false;
        QTest::newRow("needs more, 1920x1080")
            << QSize(200, 450) << QSize(300, 900) << QRect(0, 0, 1920, 1080) << false;
    }

    void givesThePageItsPreferredSize()
    {
        QFETCH(QSize, least);
        QFETCH(QSize, preferred);
        QFETCH(QRect, screen);
        QFETCH(bool, scrolls);
        const ScreenArea area(screen.isValid() ? screen : QGuiApplication::primaryScreen()->geometry());
        QVERIFY(area.applied());
        MenuWidget dialog;
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addItem(new QSpacerItem(preferred.width(), preferred.height(), QSizePolicy::Preferred,
                                        QSizePolicy::Preferred));
        page->setMinimumSize(least);
        dialog.setWidget(page);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* port = dialog.scrollArea()->viewport();
        QTRY_COMPARE(page->size(), preferred);
        QTRY_VERIFY(PopupPlacement::availableArea(&dialog).contains(dialog.frameGeometry()));
        if (scrolls)
            QCOMPARE(dialog.scrollArea()->verticalScrollBar()->maximum(),
                     preferred.height() - port->height());
        else
            QCOMPARE(port->size(), preferred);
        // Whatever the screen leaves room for, the dialog is just what its
        // title bar, frame and page need: no empty band above or below the
        // page.
        QCOMPARE(dialog.size(), dialog.minimumSizeHint());
    }

    void placement_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("topLeft");
        const QRect screen(0, 0, 1000, 800);
        QTest::newRow("centred") << QSize(200, 100) << QRect(100, 100, 600, 400) << screen
                                 << QPoint(300, 250);
        QTest::newRow("kept off the right and bottom edges")
            << QSize(200, 100) << QRect(700, 500, 600, 400) << screen << QPoint(800, 650);
        QTest::newRow("kept off the left and top edges")
            << QSize(200, 100) << QRect(-300, -200, 400, 300) << screen << QPoint(0, 0);
        QTest::newRow("larger than the area: title bar in it")
            << QSize(1200, 900) << QRect(0, 0, 1000, 800) << screen << QPoint(0, 0);
        QTest::newRow("second screen") << QSize(200, 100) << QRect(3000, 900, 400, 300)
                                       << QRect(1920, 0, 1280, 1024) << QPoint(3000, 924);
    }

    void placement()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, anchor);
        QFETCH(QRect, available);
        QFETCH(QPoint, topLeft);
        QCOMPARE(PopupPlacement::centred(size, anchor, available), topLeft);
    }

    // The settings pop-up opens centred on the main window and inside the
    // screen's available area, and stays inside when its page grows while
    // it is shown (longer texts after a language change).
    void settingsPopupIsCentredAndStaysOnScreen_data()
    {
        QTest::addColumn<QPoint>("offset"); // of the main window's centre from the area's
        QTest::newRow("window in the middle") << QPoint(0, 0);
        QTest::newRow("window off to the bottom right") << QPoint(10000, 10000);
        QTest::newRow("window off to the top left") << QPoint(-10000, -10000);
    }

    void settingsPopupIsCentredAndStaysOnScreen()
    {
        QFETCH(QPoint, offset);
        WindowTest::begin();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        MainWindow w;
        w.resize(qMin(w.width(), area.width()), qMin(w.height(), area.height()));
        w.show();
        w.move(area.center() + offset - QPoint(w.width() / 2, w.height() / 2));
        auto* page = new QWidget;
        page->setWindowTitle(QStringLiteral("Range"));
        page->setMinimumSize(area.width() / 4, area.height() / 4);
        QRect first, grown;
        // The turn's context: where no pop-up waits for it, the turn must not
        // come once what it reaches has gone.
        QObject firstTurn;
        QTimer::singleShot(0, &firstTurn, [&] {
            MenuWidget* popup = w.settingsPopup();
            if (!popup)
                return;
            first = popup->frameGeometry();
            page->setMinimumSize(area.width() * 3 / 4, area.height() * 3 / 4);
            QTest::qWait(50);
            grown = popup->frameGeometry();
            popup->reject();
        });
        emit w.worker()->showSettingsWidget(page);
        QVERIFY(!first.isEmpty());
        QVERIFY2(area.contains(first), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                      .arg(first.x())
                                                      .arg(first.y())
                                                      .arg(first.width())
                                                      .arg(first.height())));
        if (offset.isNull())
            QVERIFY((first.center() - w.frameGeometry().center()).manhattanLength() <= 2);
        QVERIFY(grown.width() >= area.width() * 3 / 4);
        QVERIFY2(area.contains(grown), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                      .arg(grown.x())
                                                      .arg(grown.y())
                                                      .arg(grown.width())
                                                      .arg(grown.height())));
        WindowTest::end();
    }

    // Every pop-up, opened again and again, is centred on the main window
    // (where the screen leaves room for that) and inside the screen, wherever
    // the window stands and whatever its size. A view's settings open from a
    // right click on the view, the others as the window's buttons ask.
    void everyPopupIsCentredEachTimeItOpens_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("view");
        // The main window's centre, in eighths of the screen's area, and how
        // much larger than its smallest size it is.
        QTest::addColumn<QPoint>("centre");
        QTest::addColumn<QSize>("larger");
        const struct
        {
            const char* name;
            bool view;
        } modules[] = {{ModuleName::Numeric, true},      {ModuleName::Wave, true},
                       {ModuleName::Trend, true},        {ModuleName::Vector, true},
                       {ModuleName::Bar, true},          {ModuleName::Integ, false},
                       {ModuleName::Store, false},       {ModuleName::Range, false},
                       {ModuleName::SysSettings, false}, {ModuleName::Help, false}};
        for (const auto& m : modules) {
            QTest::addRow("%s, window up left", m.name) << m.name << m.view << QPoint(3, 3) << QSize(0, 0);
            QTest::addRow("%s, larger window down right", m.name)
                << m.name << m.view << QPoint(5, 5) << QSize(200, 120);
        }
    }

    void everyPopupIsCentredEachTimeItOpens()
    {
        QFETCH(QString, module);
        QFETCH(bool, view);
        QFETCH(QPoint, centre);
        QFETCH(QSize, larger);
        WindowTest::begin();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        MainWindow w;
        QVERIFY(placeWindow(w, centre, larger));
        Module* m = w.worker()->findModule(module);
        QVERIFY(m);
        QWidget* page = m->settingsWidget();
        QVERIFY(page);

        for (int opening = 1; opening <= 3; ++opening) {
            QRect shown;
            // The turn's context: where no pop-up waits for it, the turn must not
            // come once what it reaches has gone.
            QObject firstTurn;
            QTimer::singleShot(0, &firstTurn, [&] {
                MenuWidget* popup = w.settingsPopup();
                if (!popup || !QTest::qWaitForWindowExposed(popup))
                    return;
                // Whatever the page's layout still had to settle.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                shown = popup->frameGeometry();
                popup->titleBar()->closeButton->click();
            });
            if (view) {
                QWidget* main = m->mainWidget();
                QVERIFY(main);
                QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                        main->mapToGlobal(QPoint(5, 5)));
                QCoreApplication::sendEvent(main, &click);
            } else {
                emit w.worker()->showSettingsWidget(page);
            }
            const QString where = QStringLiteral("opening %1: %2 for the window at %3 on %4")
                                      .arg(opening)
                                      .arg(describe(shown), describe(w.frameGeometry()), describe(area));
            QVERIFY2(!shown.isEmpty(), qPrintable(where));
            QVERIFY2(
                (shown.topLeft() - expectedPlace(shown.size(), w.frameGeometry(), area)).manhattanLength() <=
                    2,
                qPrintable(where));
            QVERIFY(!w.settingsPopup()->isVisible());
        }
        WindowTest::end();
    }

    // The exit question shows on the window too.
    void exitQuestionIsCentredOnTheWindow_data()
    {
        QTest::addColumn<QPoint>("centre");
        QTest::addColumn<QSize>("larger");
        QTest::newRow("window up left") << QPoint(3, 3) << QSize(0, 0);
        QTest::newRow("larger window down right") << QPoint(5, 5) << QSize(200, 120);
    }

    void exitQuestionIsCentredOnTheWindow()
    {
        QFETCH(QPoint, centre);
        QFETCH(QSize, larger);
        WindowTest::begin(-1);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        MainWindow w;
        QVERIFY(placeWindow(w, centre, larger));
        QRect shown;
        QString text;
        AbstractMessageBox::setResponder([&](AbstractMessageBox* box) {
            if (QTest::qWaitForWindowExposed(box)) {
                shown = box->frameGeometry();
                text = box->text();
            }
            box->reject();
        });
        QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("btnExit")), Qt::LeftButton);
        QCOMPARE(text, QStringLiteral("Are you sure you want to exit Vantrel?"));
        const QString where =
            describe(shown) + QStringLiteral(" for the window at ") + describe(w.frameGeometry());
        QVERIFY2((shown.topLeft() - expectedPlace(shown.size(), w.frameGeometry(), area)).manhattanLength() <=
                     2,
                 qPrintable(where));
        QVERIFY(w.isVisible());
        WindowTest::end();
    }

    // A pop-up open while the screen's available area changes (another
    // resolution, a panel shown) follows it, as the window does: after each
    // change it lies within the new area, moved no further than that needs,
    // and a page the area has no room for scrolls.
    void openPopupFollowsTheScreen_data()
    {
        QTest::addColumn<bool>("box");
        QTest::newRow("settings pop-up") << false;
        QTest::newRow("exit question") << true;
    }

    void openPopupFollowsTheScreen()
    {
        QFETCH(bool, box);
        WindowTest::begin(-1);
        const auto panelled = [](int width, int height) {
            return std::make_pair(QRect(0, 0, width, height), QRect(0, 0, width, height - 40));
        };
        const auto large = panelled(1920, 1080);
        const ScreenArea start(large.first, large.second);
        QVERIFY(start.applied());
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.move(large.second.center() - QPoint(w.frameGeometry().width() / 2, w.frameGeometry().height() / 2));
        QTRY_VERIFY(large.second.contains(w.frameGeometry()));
        // Taller than the smaller screens leave room for.
        auto* page = new QWidget;
        page->setWindowTitle(QStringLiteral("Range"));
        page->setMinimumSize(600, 900);

        QStringList faults;
        int looked = 0;
        const auto follow = [&](QWidget* popup) {
            for (const auto& screen : {panelled(1280, 800), panelled(1024, 768)}) {
                const QRect before = popup->frameGeometry();
                const ScreenArea changed(screen.first, screen.second);
                if (!changed.applied()) {
                    faults << QStringLiteral("screen not changed");
                    return;
                }
                const QRect area = screen.second;
                const auto placed = [&] {
                    const QRect shown = popup->frameGeometry();
                    return area.contains(w.frameGeometry()) && area.contains(shown) &&
                           shown.topLeft() == keptPlace(QRect(before.topLeft(), shown.size()), area);
                };
                if (!QTest::qWaitFor(placed, 10000)) {
                    faults << QStringLiteral("%1 for the window at %2 on %3")
                                  .arg(describe(popup->frameGeometry()), describe(w.frameGeometry()),
                                       describe(area));
                    continue;
                }
                ++looked;
                auto* menu = qobject_cast<MenuWidget*>(popup);
                if (!menu)
                    continue;
                // All of the page within reach: what the pop-up cannot show
                // is scrolled to.
                QScrollBar* bar = menu->scrollArea()->verticalScrollBar();
                const int hidden = page->height() - menu->scrollArea()->viewport()->height();
                if (page->height() < page->minimumHeight() || hidden <= 0 || bar->maximum() != hidden)
                    faults << QStringLiteral("page %1 high, %2 of it hidden, scrolls by %3 on %4")
                                  .arg(page->height())
                                  .arg(hidden)
                                  .arg(bar->maximum())
                                  .arg(describe(area));
            }
        };
        if (box) {
            QString text;
            AbstractMessageBox::setResponder([&](AbstractMessageBox* question) {
                if (QTest::qWaitForWindowExposed(question)) {
                    text = question->text();
                    follow(question);
                }
                question->reject();
            });
            QTest::mouseClick(w.findChild<QPushButton*>(QStringLiteral("btnExit")), Qt::LeftButton);
            QCOMPARE(text, QStringLiteral("Are you sure you want to exit Vantrel?"));
            delete page;
        } else {
            QObject firstTurn;
            QTimer::singleShot(0, &firstTurn, [&] {
                MenuWidget* popup = w.settingsPopup();
                if (popup && QTest::qWaitForWindowExposed(popup))
                    follow(popup);
                if (popup)
                    popup->reject();
            });
            emit w.worker()->showSettingsWidget(page);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QCOMPARE(looked, 2);
        WindowTest::end();
    }

    // A pop-up the user moved stays where it is across changes of the
    // screen's available area while all of it is still within the area: a
    // panel appearing at the bottom and going again, and the screen's signal
    // with its area as it was. One that a smaller screen leaves partly off
    // the area is moved only as far as brings it in. The framed Help page
    // and the directory chooser alike; the window the user has not moved.
    // (A change on another screen: tst_popups_twoscreens, on two X screens.)
    void placedPopupStaysWhereItFits_data()
    {
        QTest::addColumn<bool>("fileDialog");
        QTest::addColumn<QPoint>("placed");
        // One change after another: the screen and its available area; an
        // empty screen is the screen's signal with its area as it was.
        QTest::addColumn<QList<QPair<QRect, QRect>>>("changes");
        const QRect large(0, 0, 1920, 1080);
        const QList<QPair<QRect, QRect>> panel{{large, QRect(0, 0, 1920, 1040)}, {large, large}};
        const QList<QPair<QRect, QRect>> unchanged{{QRect(), QRect()}, {QRect(), QRect()}};
        const QList<QPair<QRect, QRect>> shrunk{{QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 728)}};
        for (const bool file : {false, true}) {
            const QString kind = file ? QStringLiteral("file dialog") : QStringLiteral("Help");
            const QPoint placed = file ? QPoint(1201, 520) : QPoint(924, 388);
            QTest::newRow(qPrintable(kind + QStringLiteral(", panel appears and goes")))
                << file << placed << panel;
            QTest::newRow(qPrintable(kind + QStringLiteral(", area signalled as it was")))
                << file << placed << unchanged;
            QTest::newRow(qPrintable(kind + QStringLiteral(", off a shrunken screen")))
                << file << placed << shrunk;
            QTest::newRow(qPrintable(kind + QStringLiteral(", top left, off a shrunken screen")))
                << file << QPoint(-300, -200) << shrunk;
        }
    }

    void placedPopupStaysWhereItFits()
    {
        QFETCH(bool, fileDialog);
        QFETCH(QPoint, placed);
        using Changes = QList<QPair<QRect, QRect>>;
        QFETCH(Changes, changes);
        WindowTest::begin(-1);
        const ScreenArea start(QRect(0, 0, 1920, 1080));
        QVERIFY(start.applied());
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        struct Counter : QObject
        {
            int refits = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                refits += event->type() == PopupPlacement::areaChangeEvent();
                return false;
            }
        } counter;
        QStringList faults;
        int looked = 0;
        const auto follow = [&](QWidget* popup) {
            popup->move(placed);
            if (!QTest::qWaitFor([&] { return popup->frameGeometry().topLeft() == placed; }, 10000)) {
                faults << QStringLiteral("not moved to the place");
                return;
            }
            popup->installEventFilter(&counter);
            QScreen* screen = QGuiApplication::primaryScreen();
            std::vector<std::unique_ptr<ScreenArea>> kept;
            for (const auto& change : changes) {
                const QRect before = popup->frameGeometry();
                const int refits = counter.refits;
                if (change.first.isEmpty()) {
                    emit screen->availableGeometryChanged(screen->availableGeometry());
                } else {
                    kept.push_back(std::make_unique<ScreenArea>(change.first, change.second));
                    if (!kept.back()->applied()) {
                        faults << QStringLiteral("screen not changed");
                        break;
                    }
                }
                const QRect area = screen->availableGeometry();
                if (!QTest::qWaitFor([&] { return counter.refits > refits; }, 10000)) {
                    faults << QStringLiteral("no refit");
                    break;
                }
                QCoreApplication::processEvents();
                const QRect shown = popup->frameGeometry();
                const QPoint wanted = keptPlace(QRect(before.topLeft(), shown.size()), area);
                if (shown.topLeft() != wanted || !area.contains(shown))
                    faults << QStringLiteral("%1 from %2 on %3, not at %4,%5")
                                  .arg(describe(shown), describe(before), describe(area))
                                  .arg(wanted.x())
                                  .arg(wanted.y());
                ++looked;
            }
            popup->removeEventFilter(&counter);
            // Back as it was, newest first.
            while (!kept.empty())
                kept.pop_back();
        };
        const QString opened = WindowTest::withMovablePopup(&w, fileDialog, follow);
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QCOMPARE(looked, changes.size());
        WindowTest::end();
    }

    // A change of the screen's available area, however small, leaves a
    // scrolled page where the user scrolled it, and the pop-up passes
    // through no other size or place on the way to its new one: at most one
    // resize and one move per change.
    void scrolledPopupKeepsItsPlace_data()
    {
        // From a 1280x800 screen with 1280x760 of it available.
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        const QRect same(0, 0, 1280, 800);
        QTest::newRow("1 px less") << same << QRect(0, 0, 1280, 759);
        QTest::newRow("1 px more") << same << QRect(0, 0, 1280, 761);
        QTest::newRow("much less") << same << QRect(0, 0, 1280, 600);
        QTest::newRow("unchanged height") << same << QRect(0, 0, 1200, 760);
        QTest::newRow("smaller screen") << QRect(0, 0, 1024, 768) << QRect(0, 0, 1024, 728);
    }

    void scrolledPopupKeepsItsPlace()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        WindowTest::begin(-1);
        const ScreenArea start(QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 760));
        QVERIFY(start.applied());
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* page = new QWidget;
        page->setWindowTitle(QStringLiteral("Range"));
        page->setMinimumSize(600, 900);
        // What the pop-up goes through once the area has changed.
        struct Counter : QObject
        {
            int refits = 0, moves = 0, resizes = 0;
            bool eventFilter(QObject*, QEvent* event) override
            {
                refits += event->type() == PopupPlacement::areaChangeEvent();
                // What the refit does: before it, the window system may
                // have moved the window already.
                moves += refits && event->type() == QEvent::Move;
                resizes += refits && event->type() == QEvent::Resize;
                return false;
            }
        } counter;
        QString fault = QStringLiteral("no pop-up");
        QObject firstTurn;
        QTimer::singleShot(0, &firstTurn, [&] {
            MenuWidget* popup = w.settingsPopup();
            if (!popup || !QTest::qWaitForWindowExposed(popup))
                return;
            QScrollBar* bar = popup->scrollArea()->verticalScrollBar();
            bar->setValue(bar->maximum() - 10);
            const int scrolled = bar->value();
            popup->installEventFilter(&counter);
            {
                const QRect before = popup->frameGeometry();
                const ScreenArea changed(screen, available);
                const auto placed = [&] {
                    const QRect shown = popup->frameGeometry();
                    return counter.refits == 1 && available.contains(shown) &&
                           shown.topLeft() == keptPlace(QRect(before.topLeft(), shown.size()), available);
                };
                const bool settled = QTest::qWaitFor(placed, 10000);
                // Any later geometry event counts too.
                QCoreApplication::processEvents();
                fault = QStringLiteral("settled %1; scrolled to %2, now at %3 of %4; moves %5, resizes %6")
                            .arg(settled)
                            .arg(scrolled)
                            .arg(bar->value())
                            .arg(bar->maximum())
                            .arg(counter.moves)
                            .arg(counter.resizes);
                if (settled && bar->value() == scrolled && counter.moves <= 1 && counter.resizes <= 1)
                    fault.clear();
            }
            popup->removeEventFilter(&counter);
            popup->reject();
        });
        emit w.worker()->showSettingsWidget(page);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        WindowTest::end();
    }

    // The frame's scroll area changes nothing of how the page's controls are
    // drawn: a button, a disabled field and an unchecked radio button look as
    // they do right in a frame styled as the dialog's, also after the frame's style is polished
    // anew (a second page); and the area behind the page fills nothing, so
    // the dialog's picture shows through.
    void pageDrawnAsItsOwn_data()
    {
        QTest::addColumn<bool>("tabs");
        QTest::newRow("tab widget") << true;
        QTest::newRow("plain page") << false;
    }

    void pageDrawnAsItsOwn()
    {
        QFETCH(bool, tabs);
        auto fill = [](QWidget* page) {
            auto* layout = new QVBoxLayout(page);
            auto* button = new QPushButton(QStringLiteral("Execute"));
            button->setObjectName(QStringLiteral("button"));
            // Not a dialog's default button: drawn alike in both.
            button->setAutoDefault(false);
            button->setFocusPolicy(Qt::NoFocus);
            auto* field = new QLineEdit(QStringLiteral("1.000"));
            field->setObjectName(QStringLiteral("field"));
            field->setEnabled(false);
            auto* radio = new QRadioButton(QStringLiteral("Continuous"));
            radio->setObjectName(QStringLiteral("radio"));
            for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(field),
                               static_cast<QWidget*>(radio)}) {
                w->setFixedSize(120, 30);
                layout->addWidget(w);
            }
        };
        MenuWidget dialog;
        QWidget* page = tabs ? static_cast<QWidget*>(new QTabWidget) : new QWidget;
        QWidget* holder = page;
        if (auto* tabWidget = qobject_cast<QTabWidget*>(page)) {
            holder = new QWidget;
            tabWidget->addTab(holder, QStringLiteral("Tab"));
        }
        fill(holder);
        dialog.setWidget(page);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A second page polishes the frame anew.
        dialog.setWidget(page);
        QCoreApplication::processEvents();
        // The same controls right in a frame styled as the dialog's.
        QFrame alone;
        alone.setStyleSheet(dialog.contentFrame()->styleSheet());
        fill(&alone);
        alone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&alone));
        for (const char* name : {"button", "field", "radio"}) {
            auto* framed = holder->findChild<QWidget*>(QLatin1String(name));
            auto* own = alone.findChild<QWidget*>(QLatin1String(name));
            QVERIFY(framed && own);
            QVERIFY2(framed->grab().toImage() == own->grab().toImage(), name);
        }
        QWidget* port = dialog.scrollArea()->viewport();
        QVERIFY(!port->autoFillBackground());
        QVERIFY(!port->testAttribute(Qt::WA_StyledBackground));
        QVERIFY(!dialog.scrollArea()->autoFillBackground());
        QVERIFY(!page->autoFillBackground());
    }

    void followsThePageTitle()
    {
        MenuWidget dialog;
        QWidget page;
        page.setWindowTitle("Help");
        dialog.setWidget(&page);
        page.setWindowTitle("帮助");
        QCOMPARE(dialog.windowTitle(), QString("帮助"));
        QCOMPARE(dialog.titleBar()->titleLabel->text(), QString("帮助"));
        page.setParent(nullptr); // the main window takes its page back
    }

    // A closed pop-up lets its window go; shown again it has a new one and
    // shows its page as before.
    void closedDialogLetsItsWindowGo()
    {
        MenuWidget dialog;
        QWidget page;
        page.setWindowTitle("Range");
        page.setMinimumSize(200, 120);
        dialog.setWidget(&page);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.releaseWindow(); // shown: kept
        QVERIFY(dialog.windowHandle());
        dialog.titleBar()->closeButton->click();
        QVERIFY(dialog.isHidden());
        dialog.releaseWindow();
        QVERIFY(!dialog.windowHandle());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(page.isVisible());
        QCOMPARE(dialog.windowTitle(), QString("Range"));
        page.setParent(nullptr); // the main window takes its page back
    }

    void nullPageAndClosing()
    {
        MenuWidget dialog;
        dialog.setWindowTitle("kept");
        dialog.setWidget(nullptr);
        QCOMPARE(dialog.windowTitle(), QString("kept"));
        dialog.show();
        dialog.titleBar()->closeButton->click();
        QVERIFY(dialog.isHidden());
    }

    void screenshotFlash()
    {
        QWidget window;
        window.resize(640, 480);
        window.show();
        QPointer<WinScreenShot> flash = new WinScreenShot(&window);
        flash->setGeometry(0, 0, window.width(), window.height());
        flash->raise();
        flash->show();
        QVERIFY(!flash->isWindow());
        QVERIFY(flash->autoFillBackground());
        QVERIFY(flash->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!flash, 2000);
        QVERIFY(window.findChildren<WinScreenShot*>().isEmpty());
    }
};

TESMOND_TEST_MAIN(TestMenuWidget)
#include "tst_menuwidget.moc"
