/*
 * Checks entry menus, alone and opened from a button, by choosing entries and comparing the
 * signals, visibility, geometry and painted text that follow. A Recorder joins the two activated
 * overloads into one list, so the comparisons also fix that the index comes before the text. Entry
 * ids count from 0 in the order of addItem(). PopupTracker holds the current popup outside the
 * menus themselves, so the first test resets it between two shows.
 */
#include "support/testenv.h"

#include "controls/custommenu.h"
#include "controls/custommenubutton.h"
#include "controls/popuptracker.h"

#include <QAbstractButton>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>

// The button menus: what a choice reports, and in which order.
class TestCustomMenu : public QObject
{
    Q_OBJECT

private:
    // Both activated signals in one list, in the order they came.
    struct Recorder
    {
        QStringList events;
        // The lambdas hold a pointer to this Recorder and the connections have no context object,
        // so the Recorder must stay alive and in place for as long as the menu can emit.
        void attach(CustomMenu* menu)
        {
            QObject::connect(menu, QOverload<int>::of(&CustomMenu::activated),
                             [this](int i) { events << QString("index %1").arg(i); });
            QObject::connect(menu, QOverload<const QString&>::of(&CustomMenu::activated),
                             [this](const QString& t) { events << "text " + t; });
        }
        void attach(CustomMenuButton* button)
        {
            QObject::connect(button, QOverload<int>::of(&CustomMenuButton::activated),
                             [this](int i) { events << QString("index %1").arg(i); });
            QObject::connect(button, QOverload<const QString&>::of(&CustomMenuButton::activated),
                             [this](const QString& t) { events << "text " + t; });
        }
    };

    // Renders the button into an image and returns the highest gray value, 0 to 255. This measures
    // the text only as long as the text is brighter than everything else painted on the button.
    static int brightestText(QAbstractButton* b)
    {
        const QImage img = b->grab().toImage();
        int best = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                best = qMax(best, qGray(img.pixel(x, y)));
        return best;
    }

private slots:
    void clickReportsAndHides()
    {
        CustomMenu menu;
        for (const char* t : {"Name", "Size", "Date", "Type"})
            menu.addItem(QString::fromLatin1(t));
        Recorder rec;
        rec.attach(&menu);
        menu.show();
        QCOMPARE(PopupTracker::popup(), &menu);

        menu.button(2)->click();
        QVERIFY(menu.isHidden());
        QCOMPARE(rec.events, (QStringList{"index 2", "text Date"}));
        QCOMPARE(menu.currentIndex(), 2);

        // Cleared so that the check after the second show cannot pass on a pointer left from the
        // first one.
        PopupTracker::setPopup(nullptr);
        menu.show();
        // focusWidget() names the child that last took focus inside the menu, so this does not
        // depend on the window being active.
        QCOMPARE(menu.focusWidget(), menu.button(2));
        QCOMPARE(PopupTracker::popup(), &menu);
    }

    void setCurrentIndex_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("currentIndex");

        QTest::newRow("existing entry") << 1 << QStringList{"index 1", "text B"} << 1;
        QTest::newRow("no such entry") << 7 << QStringList{} << 0;
        QTest::newRow("negative id") << -1 << QStringList{} << 0;
    }

    void setCurrentIndex()
    {
        QFETCH(int, id);
        QFETCH(QStringList, events);
        QFETCH(int, currentIndex);

        CustomMenu menu;
        menu.addItem("A");
        menu.addItem("B");
        // Done before the recorder is attached, so it leaves no events; 0 is the index that a
        // rejected id must leave in place.
        menu.setCurrentIndex(0);
        Recorder rec;
        rec.attach(&menu);
        menu.setCurrentIndex(id);
        QCOMPARE(rec.events, events);
        QCOMPARE(menu.currentIndex(), currentIndex);
        QVERIFY(menu.isHidden()); // neither shown nor hidden by it
    }

    void clearRestartsIds()
    {
        CustomMenu menu;
        menu.addItem("A");
        menu.addItem("B");
        menu.addItem("C");
        menu.button(2)->click();
        menu.clear();
        QVERIFY(!menu.button(0));
        // Needs the buttons gone as soon as clear() returns: with deleteLater() they would still
        // be found, as no event loop runs in between.
        QVERIFY(menu.findChildren<QPushButton*>().isEmpty());
        menu.addItem("D");
        QCOMPARE(menu.button(0)->text(), QString("D"));
        QCOMPARE(menu.currentIndex(), 2);
        // The old index names nothing: a show focuses nothing and is harmless.
        menu.show();
        menu.hide();
    }

    void buttonHeightAndEnabling()
    {
        CustomMenu menu;
        menu.addItem("A");
        QCOMPARE(menu.button(0)->height(), 19);
        menu.setButtonHeight(30);
        menu.addItem("B");
        QCOMPARE(menu.button(0)->maximumHeight(), 30);
        QCOMPARE(menu.button(1)->maximumHeight(), 30);
        menu.setItemEnabled(1, false);
        menu.setItemEnabled(5, false);
        QVERIFY(menu.button(0)->isEnabled());
        QVERIFY(!menu.button(1)->isEnabled());
    }

    void disabledEntryText_data()
    {
        QTest::addColumn<bool>("focusStyle");
        QTest::addColumn<bool>("whiteText");
        QTest::newRow("hover style greys it") << false << false;
        QTest::newRow("focus style keeps white") << true << true;
    }

    void disabledEntryText()
    {
        QFETCH(bool, focusStyle);
        QFETCH(bool, whiteText);
        CustomMenu menu(nullptr, focusStyle);
        menu.addItem("MMMMMMMM");
        menu.setItemEnabled(0, false);
        menu.show();
        // Background #363636 (gray 54); grey text #444444 (68); white 255.
        const int brightest = brightestText(menu.button(0));
        if (whiteText)
            QVERIFY2(brightest > 200, qPrintable(QString::number(brightest)));
        else
            QVERIFY2(brightest < 100, qPrintable(QString::number(brightest)));
    }

    void buttonOpensMenuBelowItself()
    {
        CustomMenuButton button;
        // The position checks below need the client area to start exactly where move() puts the
        // button, hence no window frame.
        button.setWindowFlag(Qt::FramelessWindowHint);
        button.setFixedSize(80, 30);
        button.move(100, 200);
        button.show();
        QCOMPARE(button.mapToGlobal(QPoint(0, 0)), QPoint(100, 200));
        button.addItem("First");
        button.addItem("Second");
        button.click();
        QVERIFY(button.menu()->isVisible());
        // With the button at (100, 200) and 30 high, the menu starts 7 pixels to the left and 4
        // above the lower edge: 100 - 7 = 93 and 200 + 30 - 4 = 226.
        QCOMPARE(button.menu()->pos(), QPoint(93, 226));
        QCOMPARE(PopupTracker::popup(), button.menu());

        Recorder rec;
        rec.attach(&button);
        button.menu()->button(1)->click();
        QVERIFY(button.menu()->isHidden());
        QCOMPARE(rec.events, (QStringList{"index 1", "text Second"}));

        rec.events.clear();
        // Choosing through the button reports the same pair of signals while its menu stays
        // closed.
        button.setCurrentIndex(0);
        QCOMPARE(rec.events, (QStringList{"index 0", "text First"}));
    }
};

TESMOND_TEST_MAIN(TestCustomMenu)
#include "tst_custommenu.moc"
