/*
 * Drives the explorer's small widgets one at a time, without a file store or a server behind them.
 * Slots with a _data partner run once per row of it, taking the row's values by column name
 * through QFETCH. The other slots build their widgets, send them mouse or key events and compare
 * signal counts, texts or selections. Each slot makes its own widgets and models, so no state
 * passes from one to the next and their order does not matter.
 */
#include "support/testenv.h"

#include "controls/custommenu.h"
#include "files/explorerwidgets.h"
#include "files/filedelegates.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QRubberBand>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QVBoxLayout>

// The explorer's building blocks: the menu frame and its placement, the
// path box, the side bar entries, the name rule of the rename editors and
// the two views' mouse selection.
class TestExplorerWidgets : public QObject
{
    Q_OBJECT

    static QStandardItemModel* rows(int count, QObject* parent)
    {
        // The parent deletes the model, and the model owns its items. Every cell names its place,
        // so row 1, column 2 holds "r1c2".
        auto* model = new QStandardItemModel(count, 4, parent);
        for (int r = 0; r < count; ++r)
            for (int c = 0; c < 4; ++c)
                model->setItem(r, c, new QStandardItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
        return model;
    }

private slots:
    // The expected points rest on a menu of 134 by 250, the size menuPlacement() passes.
    // QRect::right() is left + width - 1, so a 1860 px wide area ends at 1859 and the menu's left
    // edge goes to 1859 - 134 = 1725. Downwards, 1000 + 250 = 1250 passes the bottom at 1039, so
    // the menu goes above the cursor, at 1000 - 250 = 750.
    void menuPlacement_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("expected");
        const QRect bottomPanel(0, 0, 1920, 1040); // a 40 px panel at the bottom
        const QRect rightPanel(0, 0, 1860, 1080);  // a 60 px panel on the right
        QTest::newRow("room enough") << QPoint(500, 400) << bottomPanel << QPoint(500, 400);
        QTest::newRow("near the bottom panel: opens above") << QPoint(500, 1000) << bottomPanel
                                                            << QPoint(500, 1000 - 250);
        QTest::newRow("near the right panel: ends before it") << QPoint(1800, 400) << rightPanel
                                                              << QPoint(1859 - 134, 400);
        QTest::newRow("both") << QPoint(1800, 1000) << QRect(0, 0, 1860, 1040) << QPoint(1859 - 134, 750);
        // The area starts at 60, so its right edge is 60 + 1860 - 1 = 1919. The menu ends at 1700
        // + 134 = 1834 and stays at the cursor.
        QTest::newRow("panel on the left leaves the right edge")
            << QPoint(1700, 400) << QRect(60, 0, 1860, 1080) << QPoint(1700, 400);
    }

    void menuPlacement()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QRect, available);
        QFETCH(QPoint, expected);
        // The area is passed in rather than read from a screen, so the result does not depend on
        // the display the test runs on.
        QCOMPARE(ViewFrame::menuPosition(cursor, QSize(134, 250), available), expected);
    }

    // Bit i of the word stands for entry i, and character i of the string is that entry's expected
    // state, lowest bit first. 0x2b has bits 0, 1, 3 and 5 set, which gives "11010100". Entry 4,
    // Paste, needs its bit and the clipboard mark: 0x50 has bits 4 and 6, yet without the mark
    // only entry 6 is enabled.
    void menuEntriesFollowTheWordAndTheMark_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<bool>("mark");
        QTest::addColumn<QString>("enabled"); // entries 0..7 as 0/1
        QTest::newRow("nothing") << 0 << true << "00000000";
        QTest::newRow("all, no clipboard: no paste") << 0xff << false << "11110111";
        QTest::newRow("all with clipboard") << 0xff << true << "11111111";
        QTest::newRow("mkdir and paste bit, no clipboard") << 0x50 << false << "00000010";
        QTest::newRow("mkdir and paste with clipboard") << 0x50 << true << "00001010";
        QTest::newRow("folder word") << 0x2b << true << "11010100";
    }

    void menuEntriesFollowTheWordAndTheMark()
    {
        QFETCH(int, word);
        QFETCH(bool, mark);
        QFETCH(QString, enabled);
        ViewFrame frame;
        frame.enablingWord = word;
        frame.clipboardMark = mark;
        // The word and the mark are set before the menu is shown, and the buttons are read after
        // it.
        frame.showMenu(QPoint(10, 10));
        QString got;
        for (int i = 0; i < ViewFrame::EntryCount; ++i)
            got += frame.menu()->button(i)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, enabled);
        // The menu opens even for the word 0, with all of its entries disabled.
        QVERIFY(frame.menu()->isVisible());
        frame.menu()->hide();
    }

    void menuChoicesReachTheirSignals()
    {
        ViewFrame frame;
        // The spies stand in the order of the entry ids, as the texts below do. The count check
        // relies on that, so a new entry needs its place in both lists.
        const QList<QSignalSpy*> spies = {
            new QSignalSpy(&frame, &ViewFrame::openTriggered),  new QSignalSpy(&frame, &ViewFrame::renameTriggered),
            new QSignalSpy(&frame, &ViewFrame::cutTriggered),   new QSignalSpy(&frame, &ViewFrame::copyTriggered),
            new QSignalSpy(&frame, &ViewFrame::pasteTriggered), new QSignalSpy(&frame, &ViewFrame::removeTriggered),
            new QSignalSpy(&frame, &ViewFrame::mkdirTriggered), new QSignalSpy(&frame, &ViewFrame::recoverSaveTriggered)};
        const QStringList texts = {"Open", "Rename", "Cut", "Copy", "Paste", "Remove", "Mkdir", "Format transfer"};
        frame.enablingWord = 0xff;
        frame.clipboardMark = true;
        for (int id = 0; id < ViewFrame::EntryCount; ++id) {
            QCOMPARE(frame.menu()->button(id)->text(), texts.at(id));
            // Choosing an entry closes the menu, so it is shown anew in each round.
            frame.showMenu(QPoint(10, 10));
            frame.menu()->button(id)->click();
            QVERIFY(!frame.menu()->isVisible());
            // The counts add up over the rounds: after entry 2 they must read 1, 1, 1, 0, 0, 0, 0,
            // 0. A choice that raised a second signal, or the same one twice, would fail here.
            for (int s = 0; s < spies.size(); ++s)
                QCOMPARE(spies.at(s)->count(), s <= id ? 1 : 0);
        }
        qDeleteAll(spies);
    }

    // A plain QLineEdit also reports editingFinished when it loses the focus. This box must not,
    // so the test leaves it by Tab and by setFocus() before it presses Return.
    void pathBoxFinishesOnReturnOnly()
    {
        QWidget window;
        auto* box = new LineEditInput(&window);
        auto* other = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(other);
        window.show();
        // Focus changes need a window that is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy finished(box, &LineEditInput::editingFinished);
        box->setFocus();
        QTest::keyClicks(box, QStringLiteral("/tmp"));
        QTest::keyClick(box, Qt::Key_Tab);
        other->setFocus();
        QCOMPARE(finished.count(), 0);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(finished.count(), 1);
        // The keypad's Enter is a key code of its own, apart from Return, and has to finish the
        // input too.
        QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(finished.count(), 2);
        QCOMPARE(box->text(), QStringLiteral("/tmp"));
    }

    void sideBarEntryClicksWithTheLeftButtonOnly()
    {
        FileTreeItem item(QStringLiteral("Desktop"), QStringLiteral(":/FileManager/desktop.png"));
        item.show();
        QSignalSpy clicked(&item, &FileTreeItem::clicked);
        QTest::mousePress(&item, Qt::RightButton);
        QTest::mouseRelease(&item, Qt::RightButton);
        QCOMPARE(clicked.count(), 0);
        QTest::mousePress(&item, Qt::LeftButton);
        // The selected picture is there only while the button is down; the release takes it away
        // and brings the one click.
        QVERIFY(item.textLabel()->styleSheet().contains(QStringLiteral("selected.png")));
        QTest::mouseRelease(&item, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!item.textLabel()->styleSheet().contains(QStringLiteral("selected.png")));
        QCOMPARE(item.text(), QStringLiteral("Desktop"));
    }

    // The rename editors drop nothing that is typed: the explorer judges
    // the whole name when it is committed and says what is wrong with it.
    void renameEditorsKeepWhatIsTyped_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "data.csv";
        QTest::newRow("blanks and dots") << " run 1.kvt";
        QTest::newRow("chinese") << QStringLiteral("数据.csv");
        QTest::newRow("100 characters") << QString(100, QLatin1Char('a'));
        // 146 letters and the 4 characters of ".csv" make 150, so a length limit in the editor
        // would show as a cut text.
        QTest::newRow("150 characters") << QString(146, QLatin1Char('a')) + ".csv";
        // Each character becomes a row named after itself, with a name such as "a:b" to type.
        for (const char* bad : {"/", "\\", ":", "*", "?", "\"", "<", ">", "|"})
            QTest::newRow(bad) << QStringLiteral("a%1b").arg(QLatin1String(bad));
    }

    void renameEditorsKeepWhatIsTyped()
    {
        QFETCH(QString, name);
        FileTableDelegate table;
        FileListDelegate list;
        QWidget parent;
        // The casts give both pointers one type, which the braced list needs in order to be looped
        // over.
        for (QStyledItemDelegate* delegate : {static_cast<QStyledItemDelegate*>(&table),
                                              static_cast<QStyledItemDelegate*>(&list)}) {
            // The cast yields null when the delegate makes some other kind of editor. The editors
            // belong to parent, which is declared after the delegates and so is destroyed, editors
            // included, before them.
            auto* editor = qobject_cast<QLineEdit*>(delegate->createEditor(&parent, {}, {}));
            QVERIFY(editor);
            QCOMPARE(editor->parentWidget(), &parent);
            // Key by key where the test keyboard has the keys, else as an
            // input method hands the text over.
            bool ascii = true;
            // One character from 0x80 upwards sends the whole name through insert(), as with the
            // Chinese row.
            for (const QChar c : qAsConst(name))
                ascii = ascii && c.unicode() < 0x80;
            if (ascii)
                QTest::keyClicks(editor, name);
            else
                editor->insert(name);
            QCOMPARE(editor->text(), name);
        }
    }

    void iconViewSizes()
    {
        FileListDelegate delegate;
        // The size is fixed: an invalid index gets the same answer as a real one.
        QCOMPARE(delegate.sizeHint({}, {}), QSize(110, 100));
        QStandardItemModel* model = rows(2, &delegate);
        QCOMPARE(delegate.sizeHint({}, model->index(1, 0)), QSize(110, 100));
    }

    void pressOnEmptyAreaClearsTheSelection()
    {
        TableView table;
        ListView list;
        QStandardItemModel* model = rows(3, &table);
        table.setModel(model);
        // Both views show one model, but each has a selection model of its own, so selecting in
        // one leaves the other alone.
        list.setModel(model);
        table.resize(400, 400);
        list.resize(400, 400);
        table.show();
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QSignalSpy tableChanged(&table, &TableView::selectedChanged);
        QSignalSpy listChanged(&list, &ListView::selectedChanged);

        table.selectRow(1);
        QCOMPARE(table.selectionModel()->selectedRows().size(), 1);
        // The point must lie below the last of the three rows, or the click would select a row
        // instead of clearing.
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, QPoint(50, 380));
        QVERIFY(table.selectionModel()->selectedRows().isEmpty());
        // One report for the selection and one for its clearing are the least expected; more are
        // allowed.
        QVERIFY(tableChanged.count() >= 2);

        list.setCurrentIndex(model->index(2, 0));
        QCOMPARE(list.selectionModel()->selectedIndexes().size(), 1);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(390, 390));
        QVERIFY(list.selectionModel()->selectedIndexes().isEmpty());
        QVERIFY(listChanged.count() >= 2);

        // A new model keeps reporting selection changes, once each.
        QStandardItemModel* other = rows(2, &table);
        table.setModel(other);
        // setModel() gives the view a new selection model, so the view has to connect to it again.
        // Clearing here leaves out reports from the exchange itself, and a connection made twice
        // would then count 2.
        tableChanged.clear();
        table.selectRow(0);
        QCOMPARE(tableChanged.count(), 1);
    }

    void dragFromEmptyAreaStartsAtTheFirstRowReached()
    {
        TableView table;
        table.setSelectionBehavior(QAbstractItemView::SelectRows); // as in the explorer's form
        table.setSelectionMode(QAbstractItemView::ExtendedSelection);
        QStandardItemModel* model = rows(4, &table);
        table.setModel(model);
        table.resize(400, 400);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // The points are worked out from the real row height. With h = 30 the rows end at 120, the
        // press is at 180, and the moves go to 160 (empty), 105 (row 3) and 45 (row 1).
        const int h = table.rowHeight(0);
        QWidget* vp = table.viewport();
        const QPoint empty(50, 4 * h + 60);
        QTest::mousePress(vp, Qt::LeftButton, {}, empty);
        QVERIFY(table.rubberBand() && table.rubberBand()->isVisible());
        // Moving over empty space selects nothing.
        QMouseEvent move1(QEvent::MouseMove, QPoint(60, 4 * h + 40), Qt::NoButton, Qt::LeftButton, {});
        // The move names the left button as held but not as its cause, which is how a drag looks.
        // sendEvent() returns after the view has handled it, so the selection can be checked at
        // once.
        QApplication::sendEvent(vp, &move1);
        QVERIFY(table.selectionModel()->selectedRows().isEmpty());
        // Reaching row 3 anchors there; going on up to row 1 selects 1 to 3.
        QMouseEvent move2(QEvent::MouseMove, QPoint(60, 3 * h + h / 2), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &move2);
        QMouseEvent move3(QEvent::MouseMove, QPoint(60, h + h / 2), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &move3);
        QModelIndexList selected = table.selectionModel()->selectedRows();
        // selectedRows() promises no order; sorting puts the lowest row first.
        std::sort(selected.begin(), selected.end());
        QCOMPARE(selected.size(), 3);
        QCOMPARE(selected.first().row(), 1);
        QCOMPARE(selected.last().row(), 3);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(60, h + h / 2));
        // The release hides the rubber band but keeps the object, so the pointer is still valid
        // here.
        QVERIFY(!table.rubberBand()->isVisible());
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included after it.
TESMOND_TEST_MAIN(TestExplorerWidgets)
#include "tst_explorerwidgets.moc"
