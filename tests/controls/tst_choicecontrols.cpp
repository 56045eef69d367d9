#include "support/comboclick.h"
#include "support/testenv.h"

#include "controls/combinedwidget.h"
#include "controls/dpiscale.h"
#include "controls/iconradiobutton.h"
#include "controls/mycheckbox.h"
#include "controls/mycombobox.h"
#include "controls/myradiobutton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}
// Drop-down lists roll out (about 150 ms) before they show, as on desktops
// that animate them.
void setAnimatedDropDowns(bool on)
{
    QApplication::setEffectEnabled(Qt::UI_General, on);
    QApplication::setEffectEnabled(Qt::UI_AnimateCombo, on);
}

// A data row's name, with a word for lists that roll out.
QByteArray rowName(const char* name, bool animated)
{
    return animated ? QByteArray(name) + ", animated" : QByteArray(name);
}
} // namespace

class TestChoiceControls : public QObject
{
    Q_OBJECT
private slots:
    void cleanup()
    {
        overrideScaleRate(-1.0f);
        setAnimatedDropDowns(false);
    }

    void comboBoxSetup()
    {
        MyComboBox box;
        QVERIFY(box.isEditable());
        QVERIFY(box.lineEdit()->isReadOnly());
        QCOMPARE(box.lineEdit()->alignment(), Qt::AlignCenter);
        QCOMPARE(box.focusPolicy(), Qt::NoFocus);
        QCOMPARE(box.maxVisibleItems(), 11);
    }

    void setItemsFillsSilently()
    {
        MyComboBox box;
        box.setItems({"a", "b", "c"});
        box.setCurrentIndex(2);
        QSignalSpy index(&box, QOverload<int>::of(&QComboBox::currentIndexChanged));
        QSignalSpy text(&box, &QComboBox::currentTextChanged);
        box.setItems({"x", "y"});
        QCOMPARE(itemsOf(&box), QStringList({"x", "y"}));
        QCOMPARE(box.currentIndex(), 0);
        QCOMPARE(box.currentText(), QStringLiteral("x"));
        QCOMPARE(index.count(), 0);
        QCOMPARE(text.count(), 0);
        QVERIFY(!box.signalsBlocked());
        // Items are centred in the popup.
        QCOMPARE(box.itemData(1, Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter, int(Qt::AlignHCenter));
    }

    // A list handed over again (as every configuration block does) ends
    // with those items in that order, nothing signalled, every item
    // centred, also one that was appended uncentred since. A new list makes
    // its first item current; the same list keeps the current item (and
    // shows its text again when the box showed another), so a refill with
    // unchanged settings does not move the box.
    void setItemsAgain_data()
    {
        QTest::addColumn<QStringList>("next");
        QTest::addColumn<QString>("shownBefore"); // set with setCurrentText; empty: none
        QTest::addColumn<int>("current");
        QTest::newRow("same list") << QStringList{"a", "b", "c", "d"} << "" << 2;
        QTest::newRow("same list, a text not in it shown")
            << QStringList{"a", "b", "c", "d"} << "z" << 2;
        QTest::newRow("same texts, other order") << QStringList{"a", "c", "b", "d"} << "" << 0;
        QTest::newRow("one more") << QStringList{"a", "b", "c", "d", "e"} << "" << 0;
        QTest::newRow("one fewer") << QStringList{"a", "b", "c"} << "" << 0;
        QTest::newRow("last one differs") << QStringList{"a", "b", "c", "x"} << "" << 0;
        QTest::newRow("only the case differs") << QStringList{"a", "b", "C", "d"} << "" << 0;
    }
    void setItemsAgain()
    {
        QFETCH(QStringList, next);
        QFETCH(QString, shownBefore);
        QFETCH(int, current);
        MyComboBox box;
        box.setItems({"a", "b", "c"});
        box.addItem(QStringLiteral("d"));
        box.setCurrentIndex(2);
        if (!shownBefore.isEmpty())
            box.setCurrentText(shownBefore);
        QSignalSpy index(&box, QOverload<int>::of(&QComboBox::currentIndexChanged));
        QSignalSpy text(&box, &QComboBox::currentTextChanged);
        box.setItems(next);
        QCOMPARE(itemsOf(&box), next);
        QCOMPARE(box.currentIndex(), current);
        QCOMPARE(box.currentText(), next.at(current));
        QCOMPARE(index.count(), 0);
        QCOMPARE(text.count(), 0);
        for (int i = 0; i < box.count(); ++i)
            QCOMPARE(box.itemData(i, Qt::TextAlignmentRole).toInt() & Qt::AlignHCenter, int(Qt::AlignHCenter));
    }

    // A page refills its boxes from the settings with every configuration
    // block: the two-step refill and the one-call form must end alike, from
    // whatever the box showed before, and an unchanged refill must not touch
    // the box at all.
    void setItemsWithText_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("shownBefore"); // set with setCurrentText
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("untouched");
        const QStringList abc{"a", "b", "c"};
        QTest::newRow("unchanged") << abc << "b" << abc << "b" << true;
        QTest::newRow("unchanged, first item") << abc << "a" << abc << "a" << true;
        QTest::newRow("other choice") << abc << "b" << abc << "c" << false;
        QTest::newRow("other list, same choice") << abc << "b" << QStringList{"b", "a"} << "b" << false;
        QTest::newRow("choice not in the list") << abc << "b" << abc << "z" << false;
        QTest::newRow("unknown text again") << abc << "z" << abc << "z" << true;
        QTest::newRow("first fill") << QStringList{} << "" << abc << "c" << false;
    }
    void setItemsWithText()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, shownBefore);
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        QFETCH(bool, untouched);
        MyComboBox twoSteps;
        MyComboBox oneCall;
        for (MyComboBox* box : {&twoSteps, &oneCall}) {
            box->setItems(before);
            if (!shownBefore.isEmpty())
                box->setCurrentText(shownBefore);
        }
        twoSteps.setItems(items);
        twoSteps.setCurrentText(text);
        QSignalSpy edits(oneCall.lineEdit(), &QLineEdit::textChanged);
        oneCall.setItems(items, text);
        QCOMPARE(itemsOf(&oneCall), itemsOf(&twoSteps));
        QCOMPARE(oneCall.currentIndex(), twoSteps.currentIndex());
        QCOMPARE(oneCall.currentText(), twoSteps.currentText());
        QCOMPARE(oneCall.lineEdit()->text(), twoSteps.lineEdit()->text());
        if (untouched)
            QCOMPARE(edits.count(), 0);
    }

    void setItemsWithEmptyListKeepsEverything()
    {
        MyComboBox box;
        box.setItems({"a", "b", "c"});
        box.setCurrentIndex(1);
        box.setItems({});
        QCOMPARE(itemsOf(&box), QStringList({"a", "b", "c"}));
        QCOMPARE(box.currentIndex(), 1);
    }

    void replaceItemsCountsAndSignals()
    {
        MyComboBox box;
        box.setItems({"a", "b", "c"});
        QSignalSpy index(&box, QOverload<int>::of(&QComboBox::currentIndexChanged));
        QCOMPARE(box.replaceItems(0, {"p", "q", "r", "s"}), 4);
        QCOMPARE(itemsOf(&box), QStringList({"p", "q", "r", "s"}));
        QVERIFY(index.count() > 0); // not silent, unlike setItems
    }

    void setItemHidden_data()
    {
        QTest::addColumn<QStringList>("calls"); // "+text" shows, "-text" hides
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("show twice appends once")
            << QStringList{"+d", "+d"} << QStringList{"a", "b", "c", "d"};
        QTest::newRow("hide absent does nothing") << QStringList{"-z"} << QStringList{"a", "b", "c"};
        QTest::newRow("hide present removes") << QStringList{"-b"} << QStringList{"a", "c"};
        QTest::newRow("show present does nothing") << QStringList{"+a"} << QStringList{"a", "b", "c"};
        QTest::newRow("case counts") << QStringList{"-B", "+B"} << QStringList{"a", "b", "c", "B"};
        QTest::newRow("hide then show goes to the end")
            << QStringList{"-a", "+a"} << QStringList{"b", "c", "a"};
    }
    void setItemHidden()
    {
        QFETCH(QStringList, calls);
        QFETCH(QStringList, expected);
        MyComboBox box;
        box.setItems({"a", "b", "c"});
        for (const QString& call : calls)
            box.setItemHidden(call.startsWith('-'), call.mid(1));
        QCOMPARE(itemsOf(&box), expected);
    }

    void editTextSelectsTheMatchingItem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::newRow("known") << "500HZ" << 2;
        QTest::newRow("unknown") << "42HZ" << 1;
        QTest::newRow("wrong case") << "500hz" << 1;
    }
    void editTextSelectsTheMatchingItem()
    {
        QFETCH(QString, text);
        QFETCH(int, index);
        MyComboBox box;
        box.setItems({"OFF", "100HZ", "500HZ"});
        box.setCurrentIndex(1);
        box.setEditText(text);
        QCOMPARE(box.currentIndex(), index);
    }

    // A page refills its boxes with every configuration block; while the
    // user has a box's list open, the refill waits. Closing the list without
    // a choice shows it, a choice replaces it, and the refill itself never
    // looks like a choice.
    void refillWhileTheListIsOpen_data()
    {
        QTest::addColumn<bool>("animated");        // lists roll out before they show
        QTest::addColumn<QStringList>("items");    // the refill's list
        QTest::addColumn<QString>("text");         // the refill's current item
        QTest::addColumn<QString>("chosen");       // clicked in the list (empty: Escape)
        QTest::addColumn<QStringList>("itemsAfter");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("announced"); // the click reaches the page
        const QStringList abc{"a", "b", "c"}, xy{"x", "y"};
        for (const bool animated : {false, true}) {
            const auto row = [animated](const char* name) -> QTestData& {
                return QTest::newRow(rowName(name, animated).constData()) << animated;
            };
            row("Escape shows the refill") << abc << "c" << "" << abc << "c" << false;
            row("a choice replaces the refill") << abc << "c" << "b" << abc << "b" << true;
            row("a new list, Escape") << xy << "y" << "" << xy << "y" << false;
            // The clicked item belongs to a list the program has replaced: it
            // names nothing the page offers any more.
            row("a new list, a click in the old one") << xy << "y" << "b" << xy << "y" << false;
            // Choosing the item the box showed brings nothing new: the item
            // the program set meanwhile shows, as after Escape.
            row("the shown item clicked over a refill") << abc << "c" << "a" << abc << "c" << false;
        }
    }
    void refillWhileTheListIsOpen()
    {
        QFETCH(bool, animated);
        QFETCH(QStringList, items);
        QFETCH(QString, text);
        QFETCH(QString, chosen);
        QFETCH(QStringList, itemsAfter);
        QFETCH(QString, after);
        QFETCH(bool, announced);

        setAnimatedDropDowns(animated);
        QWidget window;
        auto* box = new MyComboBox(&window);
        box->setItems({"a", "b", "c"});
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy activated(box, QOverload<int>::of(&QComboBox::activated));
        QSignalSpy changed(box, &QComboBox::currentTextChanged);

        box->showPopup();
        QAbstractItemView* list = box->view();
        // A refill while the list is still rolling out waits as well.
        QVERIFY(box->isChoosing());
        box->setItems(items, text);
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(itemsOf(box), QStringList({"a", "b", "c"}));
        box->setItems(items, text);
        box->setCurrentIndex(1);
        box->setItems(items, text);
        QCOMPARE(itemsOf(box), QStringList({"a", "b", "c"}));
        QCOMPARE(box->currentText(), QStringLiteral("a"));
        QVERIFY(list->isVisible());

        if (chosen.isEmpty()) {
            QTest::keyClick(list, Qt::Key_Escape);
        } else {
            const QRect cell = list->visualRect(box->model()->index(box->findText(chosen), 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        }
        QTRY_VERIFY(!list->isVisible() && !box->isChoosing());
        QCOMPARE(box->currentText(), after);
        QCOMPARE(itemsOf(box), itemsAfter);
        QCOMPARE(activated.count(), announced ? 1 : 0);
        if (!announced)
            QCOMPARE(changed.count(), 0);
        // Closed, the box takes the program's values at once.
        box->setCurrentIndex(0);
        QCOMPARE(box->currentIndex(), 0);
    }

    // What the program sets is held only while a list is really open: a
    // click that opens nothing (an empty box) holds nothing, and however
    // the open list goes away, the hold ends with it and what was held is
    // shown. After that the box takes the program's values at once.
    void holdEndsWithTheList_data()
    {
        QTest::addColumn<bool>("animated");     // lists roll out before they show
        QTest::addColumn<QStringList>("items"); // in the box before the click
        QTest::addColumn<QString>("then");      // what happens after the click
        for (const bool animated : {false, true}) {
            const auto row = [animated](const char* name) -> QTestData& {
                return QTest::newRow(rowName(name, animated).constData()) << animated;
            };
            // With lists that roll out, the box is emptied, disabled or
            // hidden before its list has shown.
            row("empty box clicked") << QStringList() << "nothing";
            row("emptied while open") << QStringList{"a", "b"} << "clear";
            row("disabled while open") << QStringList{"a", "b"} << "disable";
            row("hidden while open") << QStringList{"a", "b"} << "hide";
            row("popup closed behind the box's back") << QStringList{"a", "b"} << "close popup";
            row("click outside") << QStringList{"a", "b"} << "click outside";
        }
    }
    void holdEndsWithTheList()
    {
        QFETCH(bool, animated);
        QFETCH(QStringList, items);
        QFETCH(QString, then);

        setAnimatedDropDowns(animated);
        QWidget window;
        window.resize(300, 300);
        auto* box = new MyComboBox(&window);
        box->setItems(items);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QAbstractItemView* list = box->view();

        comboclick::clickArrow(box);
        // Held from the click on, whether the list shows at once or rolls
        // out first.
        QCOMPARE(box->isChoosing(), !items.isEmpty());
        if (!animated)
            QCOMPARE(list->isVisible(), !items.isEmpty());
        if (then == "clear") {
            box->clear();
        } else if (then == "disable") {
            box->setEnabled(false);
        } else if (then == "hide") {
            box->hide();
        } else if (then == "close popup") {
            QTRY_VERIFY(list->isVisible());
            QWidget* popup = list->window();
            QVERIFY(popup != &window);
            popup->close();
        } else if (then == "click outside") {
            QTRY_VERIFY(list->isVisible());
            // The open popup takes every click; one outside it closes it.
            QWidget* popup = list->window();
            const QPoint outside = window.mapToGlobal(window.rect().bottomRight() - QPoint(5, 5));
            QVERIFY(!popup->geometry().contains(outside));
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->mapFromGlobal(outside));
        }
        // While the list is open this refill waits; once it has gone, the
        // refill is shown.
        box->setItems({"x", "y", "z"});
        box->setCurrentIndex(2);
        QTRY_VERIFY(!list->isVisible() && !box->isChoosing());
        QCOMPARE(itemsOf(box), QStringList({"x", "y", "z"}));
        QCOMPARE(box->currentText(), QStringLiteral("z"));

        box->setItems({"p", "q"});
        box->setCurrentText("q");
        QCOMPARE(itemsOf(box), QStringList({"p", "q"}));
        QCOMPARE(box->currentText(), QStringLiteral("q"));
        // A box shown and enabled again opens its list and holds once more.
        box->setEnabled(true);
        box->show();
        comboclick::clickArrow(box);
        QTRY_VERIFY(list->isVisible());
        box->setCurrentIndex(0);
        QCOMPARE(box->currentText(), QStringLiteral("q"));
        QTest::keyClick(list, Qt::Key_Escape);
        QTRY_VERIFY(!list->isVisible() && !box->isChoosing());
        QCOMPARE(box->currentText(), QStringLiteral("p"));
    }

    // A box goes with its list, whose model empties as it goes: by then
    // the box's own handlers must be gone (the undefined-behaviour
    // sanitizer reports a call on the half-destroyed box otherwise).
    void destroyedWithItsList_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::addColumn<bool>("open");
        QTest::newRow("closed") << false << false;
        QTest::newRow("open") << false << true;
        QTest::newRow("rolling out") << true << true;
    }
    void destroyedWithItsList()
    {
        QFETCH(bool, animated);
        QFETCH(bool, open);
        setAnimatedDropDowns(animated);
        QWidget window;
        auto* box = new MyComboBox(&window);
        box->setItems({"a", "b", "c"});
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (open) {
            box->showPopup();
            QVERIFY(box->isChoosing());
        }
        QAbstractItemModel* model = box->model();
        QSignalSpy emptied(model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy gone(model, &QObject::destroyed);
        delete box;
        QCOMPARE(gone.count(), 1);
        // The model did empty while the box went.
        QVERIFY(emptied.count() + removed.count() > 0);
    }

    void wheelChangesNothingAndStaysInTheBox()
    {
        QScrollArea area;
        auto* content = new QWidget;
        content->setMinimumSize(200, 2000);
        auto* box = new MyComboBox(content);
        box->setItems({"a", "b", "c"});
        box->setCurrentIndex(1);
        box->move(10, 500);
        area.setWidget(content);
        area.resize(200, 300);
        area.show();
        area.verticalScrollBar()->setValue(400);
        QVERIFY(QTest::qWaitForWindowExposed(&area));

        const QPoint pos(5, 5);
        for (int delta : {-120, 120}) {
            QWheelEvent wheel(pos, box->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(box, &wheel);
            QVERIFY(wheel.isAccepted());
        }
        QCOMPARE(box->currentIndex(), 1);
        QCOMPARE(area.verticalScrollBar()->value(), 400);
    }

    void indicatorSizes_data()
    {
        QTest::addColumn<float>("rate");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("iconWidth");
        QTest::newRow("96 dpi") << 1.0f << "width: 20; height: 22;"
                                << "width: 24; height: 24;" << 24 + 18;
        QTest::newRow("144 dpi") << 1.5f << "width: 30; height: 33;"
                                 << "width: 36; height: 36;" << 36 + 27;
    }
    void indicatorSizes()
    {
        QFETCH(float, rate);
        QFETCH(QString, check);
        QFETCH(QString, radio);
        QFETCH(int, iconWidth);
        overrideScaleRate(rate);
        MyCheckBox checkBox;
        MyRadioButton radioButton;
        IconRadioButton iconButton;
        QCOMPARE(checkBox.styleSheet(), "QCheckBox::indicator {" + check + "}");
        QCOMPARE(radioButton.styleSheet(), "QRadioButton::indicator {" + radio + "}");
        QCOMPARE(iconButton.styleSheet(), "QRadioButton::indicator {" + radio + "}");
        QCOMPARE(iconButton.minimumWidth(), iconWidth);
        QCOMPARE(iconButton.maximumWidth(), iconWidth);
    }

    void iconPathProperty()
    {
        IconRadioButton button;
        QVERIFY(button.setProperty("iconPathRadio", ":/RadioButton/IconRadio/up.png"));
        QCOMPARE(button.iconLabel()->styleSheet(),
                 QStringLiteral("border-image:url(:/RadioButton/IconRadio/up.png);"));
        QCOMPARE(button.property("iconPathRadio").toString(), button.iconLabel()->styleSheet());
        QCOMPARE(button.iconLabel()->size(), QSize(18, 9));
    }

    void combinedWidgetStartsAsASwitch()
    {
        CombinedWidget widget;
        QSignalSpy onOff(&widget, QOverload<bool>::of(&CombinedWidget::lineFilterChanged));
        QSignalSpy picked(&widget, QOverload<int>::of(&CombinedWidget::lineFilterChanged));
        QVERIFY(widget.switchButton()->isVisibleTo(&widget));
        QVERIFY(!widget.switchButton()->isChecked());
        QVERIFY(!widget.comboBox()->isVisibleTo(&widget));
        QCOMPARE(widget.comboBox()->currentText(), QStringLiteral("OFF"));
        QCOMPARE(itemsOf(widget.comboBox()), QStringList({"OFF", "100HZ", "500HZ", "1000HZ"}));
        QCOMPARE(widget.size(), QSize(122, 22));
        QCOMPARE(widget.switchButton()->objectName(), QStringLiteral("combineSwitch"));

        widget.setComboVisible(true);
        QVERIFY(!widget.switchButton()->isVisibleTo(&widget));
        QVERIFY(widget.comboBox()->isVisibleTo(&widget));
        widget.setComboVisible(false);
        QVERIFY(widget.switchButton()->isVisibleTo(&widget));
        QCOMPARE(onOff.count() + picked.count(), 0);
    }

    void combinedWidgetSignals()
    {
        CombinedWidget widget;
        QSignalSpy onOff(&widget, QOverload<bool>::of(&CombinedWidget::lineFilterChanged));
        QSignalSpy picked(&widget, QOverload<int>::of(&CombinedWidget::lineFilterChanged));
        widget.switchButton()->click();
        widget.switchButton()->setChecked(false); // in code, signals unblocked
        QCOMPARE(onOff.count(), 2);
        QCOMPARE(onOff.at(0).at(0).toBool(), true);
        QCOMPARE(onOff.at(1).at(0).toBool(), false);

        // A change in code never reports a pick...
        widget.comboBox()->setCurrentIndex(2);
        QCOMPARE(picked.count(), 0);
        // ...a pick by the user does, even of the current entry.
        emit widget.comboBox()->activated(2);
        emit widget.comboBox()->activated(2);
        QCOMPARE(picked.count(), 2);
        QCOMPARE(picked.at(0).at(0).toInt(), 2);
    }
};

TESMOND_TEST_MAIN(TestChoiceControls)
#include "tst_choicecontrols.moc"
