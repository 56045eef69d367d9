/*
 * Feeds hand-made events straight to Application::handlePopupEvent(), together with the record
 * from PopupTracker, and then checks both the menu's visibility and the popup the tracker names.
 * No event goes through Qt's queue, so the result depends on the handler alone. The tracker's
 * state is shared between the tests, so each must end with no popup registered.
 */
#include "support/testenv.h"

#include "controls/custommenu.h"
#include "controls/popuptracker.h"
#include "shell/application.h"

#include <QAbstractButton>
#include <QMouseEvent>

// An open menu is hidden by the application's event filter on a press
// outside it or when the program loses the focus; the menu registers itself
// where the application looks.
class TestPopupMenu : public QObject
{
    Q_OBJECT

private slots:
    void hiddenOnPressOutsideOrDeactivation_data()
    {
        QTest::addColumn<int>("eventType");
        QTest::addColumn<QPoint>("offset"); // from the menu's top-left corner
        QTest::addColumn<bool>("staysOpen");

        QTest::newRow("press on an entry") << int(QEvent::MouseButtonPress) << QPoint(30, 20) << true;
        // Holds only while the two short entries keep the menu at most 200 pixels wide; longer
        // texts could put this point inside it.
        QTest::newRow("press beyond its width") << int(QEvent::MouseButtonPress) << QPoint(200, 20) << false;
        QTest::newRow("double-click below it")
            << int(QEvent::MouseButtonDblClick) << QPoint(30, 500) << false;
        // The offset stays empty here and in the next row, as only the mouse branch reads it.
        QTest::newRow("program loses the focus") << int(QEvent::ApplicationDeactivate) << QPoint() << false;
        QTest::newRow("other events pass") << int(QEvent::KeyPress) << QPoint() << true;
    }

    void hiddenOnPressOutsideOrDeactivation()
    {
        QFETCH(int, eventType);
        QFETCH(QPoint, offset);
        QFETCH(bool, staysOpen);

        CustomMenu menu;
        menu.addItem("Copy");
        menu.addItem("Paste");
        menu.move(300, 300);
        menu.show();
        // Without a registered menu the handler would have nothing to hide, and the rows expecting
        // it to stay open would prove little.
        QCOMPARE(PopupTracker::popup(), &menu);

        const QEvent::Type type = QEvent::Type(eventType);
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            // With the menu at (300, 300), the offset (200, 20) becomes the global point (500,
            // 320).
            const QPoint global = menu.mapToGlobal(offset);
            QMouseEvent e(type, offset, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            Application::handlePopupEvent(PopupTracker::record(), &e);
        } else if (type == QEvent::KeyPress) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
            Application::handlePopupEvent(PopupTracker::record(), &e);
        } else {
            QEvent e(type);
            Application::handlePopupEvent(PopupTracker::record(), &e);
        }

        QCOMPARE(menu.isVisible(), staysOpen);
        QCOMPARE(PopupTracker::popup(), staysOpen ? &menu : nullptr);
        // Rows that leave the menu open still have it registered here; this clears the entry
        // before the local menu is destroyed.
        PopupTracker::setPopup(nullptr);
    }

    void deletedMenuIsForgotten()
    {
        auto* menu = new CustomMenu;
        menu->show();
        // The menu is deleted while still shown, without a hide() first, so its destruction alone
        // has to clear the tracker.
        delete menu;
        QVERIFY(!PopupTracker::popup());
        QEvent e(QEvent::ApplicationDeactivate);
        Application::handlePopupEvent(PopupTracker::record(), &e); // must not touch the dead menu
    }
};

TESMOND_TEST_MAIN(TestPopupMenu)
#include "tst_popupmenu.moc"
