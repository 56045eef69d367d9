#include "support/testenv.h"

#include "shell/frametitlebar.h"
#include "shell/menuwidget.h"
#include "shell/winscreenshot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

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
        QCOMPARE(page->parentWidget(), dialog.contentFrame());
        QCOMPARE(dialog.windowTitle(), QString("Range"));
        QCOMPARE(dialog.titleBar()->titleLabel->text(), QString("Range"));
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
