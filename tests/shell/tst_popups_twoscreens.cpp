#include "support/lookcheck.h"
#include "support/xeventsseen.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include "shell/mainwindow.h"

#include <QAbstractNativeEventFilter>
#include <QProcess>
#include <QScreen>

#include <xcb/xcb.h>

// Pop-ups on a display of two X screens, each a screen of its own to Qt: a
// change of one screen's available area is no business of a pop-up on the
// other. The area is changed as a panel or window manager changes it, by
// another X client setting the screen's work area (_NET_WORKAREA on its root
// window); Qt reads it back as the screen's available area.
class TestPopupsTwoScreens : public QObject
{
    Q_OBJECT

    // Sets (or, with an empty `area`, removes) the work area of X screen
    // `number` of this display; empty when done, else why not.
    static QString setWorkArea(int number, const QRect& area)
    {
        const QString display = qEnvironmentVariable("DISPLAY").section(QLatin1Char('.'), 0, 0) +
                                QStringLiteral(".%1").arg(number);
        QStringList args{QStringLiteral("-display"), display, QStringLiteral("-root")};
        if (area.isEmpty())
            args << QStringLiteral("-remove") << QStringLiteral("_NET_WORKAREA");
        else
            args << QStringLiteral("-format") << QStringLiteral("_NET_WORKAREA") << QStringLiteral("32c")
                 << QStringLiteral("-set") << QStringLiteral("_NET_WORKAREA")
                 << QStringLiteral("%1, %2, %3, %4")
                        .arg(area.x())
                        .arg(area.y())
                        .arg(area.width())
                        .arg(area.height());
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), args);
        if (!xprop.waitForFinished(30000))
            return QStringLiteral("xprop: %1 (is the package x11-utils installed?)").arg(xprop.errorString());
        if (xprop.exitStatus() != QProcess::NormalExit || xprop.exitCode() != 0)
            return QStringLiteral("xprop: %1").arg(QString::fromLocal8Bit(xprop.readAllStandardError()));
        return QString();
    }

    static QString describe(const QRect& r)
    {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }

private slots:
    void initTestCase()
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen(), screens.first());
        for (QScreen* screen : screens)
            QCOMPARE(screen->availableGeometry(), QRect(0, 0, 1280, 800));
    }

    // A pop-up the user left hanging off the right and bottom of its screen
    // stays there when a panel appears on the other screen; a panel on its
    // own screen brings it in, no further than needed. The framed Help page
    // and the directory chooser alike.
    void popupFollowsOnlyItsOwnScreen_data()
    {
        QTest::addColumn<bool>("fileDialog");
        // The X screen whose work area changes: 1 the other one, 0 the
        // pop-up's own.
        QTest::addColumn<int>("changed");
        for (const bool file : {false, true}) {
            const QString kind = file ? QStringLiteral("file dialog") : QStringLiteral("Help");
            QTest::newRow(qPrintable(kind + QStringLiteral(", panel on the other screen"))) << file << 1;
            QTest::newRow(qPrintable(kind + QStringLiteral(", panel on its own screen"))) << file << 0;
        }
    }

    void popupFollowsOnlyItsOwnScreen()
    {
        QFETCH(bool, fileDialog);
        QFETCH(int, changed);
        WindowTest::begin(-1);
        QScreen* own = QGuiApplication::screens().at(0);
        QScreen* screen = QGuiApplication::screens().at(changed);
        const QRect full(0, 0, 1280, 800);
        const QRect panelled(0, 0, 1280, 760);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowHandle()->screen(), own);

        QStringList faults;
        int looked = 0;
        const auto follow = [&](QWidget* popup) {
            if (popup->windowHandle()->screen() != own) {
                faults << QStringLiteral("pop-up not on the first screen");
                return;
            }
            // 200 px off the right, 100 px off the bottom.
            const QSize size = popup->frameGeometry().size();
            const QPoint placed(full.right() + 1 - size.width() + 200,
                                full.bottom() + 1 - size.height() + 100);
            // Not before the server has it there: a report of an earlier
            // place still on its way would move the pop-up back for a moment.
            PlaceReported reported(popup->winId(), placed);
            popup->move(placed);
            if (!QTest::qWaitFor([&] { return reported.seen() && popup->frameGeometry().topLeft() == placed; },
                                 10000)) {
                faults << QStringLiteral("not moved to the place");
                return;
            }
            // Queued after the pop-ups' own follower of the screen: once it
            // has run, they have had their turn.
            bool followed = false;
            QObject turn;
            QObject::connect(
                screen, &QScreen::availableGeometryChanged, &turn, [&] { followed = true; },
                Qt::QueuedConnection);
            const QString set = setWorkArea(changed, panelled);
            if (!set.isEmpty()) {
                faults << set;
                return;
            }
            if (!QTest::qWaitFor([&] { return followed; }, 10000)) {
                faults << QStringLiteral("the screen's area did not change: %1")
                              .arg(describe(screen->availableGeometry()));
                return;
            }
            const QRect area = own->availableGeometry();
            const QRect other = QGuiApplication::screens().at(1)->availableGeometry();
            if (area != (changed == 0 ? panelled : full) || other != (changed == 1 ? panelled : full))
                faults << QStringLiteral("areas %1 and %2").arg(describe(area), describe(other));
            // Its own screen's panel brings it wholly inside, above the
            // panel; the other screen's leaves it where it is.
            const QPoint wanted =
                changed == 0 ? QPoint(full.right() + 1 - size.width(), panelled.bottom() + 1 - size.height())
                             : placed;
            const QRect shown = popup->frameGeometry();
            if (shown.topLeft() != wanted)
                faults << QStringLiteral("%1 from %2 on %3, not at %4,%5")
                              .arg(describe(shown), describe(QRect(placed, size)), describe(area))
                              .arg(wanted.x())
                              .arg(wanted.y());
            ++looked;
        };
        const QString opened = WindowTest::withMovablePopup(&w, fileDialog, follow);
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        // The screen's area as before, for the next row.
        const QString removed = setWorkArea(changed, QRect());
        QVERIFY2(removed.isEmpty(), qPrintable(removed));
        QTRY_COMPARE(screen->availableGeometry(), full);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QCOMPARE(looked, 1);
        WindowTest::end();
    }
};

// Its own display of two X screens, started before the application object.
TESMOND_OWN_DISPLAY_TEST_MAIN(TestPopupsTwoScreens, LookCheck::VirtualScreen, 1280, 800, 2)
#include "tst_popups_twoscreens.moc"
