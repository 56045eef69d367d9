/*
 * Drives a Com_TabBar through short scripts of clicks and calls, then checks the pages it signals,
 * the page left checked and the page count. Each paging row gets a fresh bar: run() plays the
 * script and collects the signals, and checkedPage() reads the final state from the buttons. A
 * second data-driven test walks the layout to check button order and fillers for three placements.
 * Pages count from 1.
 */
#include "support/testenv.h"

#include "controls/com_tabbar.h"

#include <QLayout>
#include <QPushButton>

namespace {
// Runs actions on the bar: "n" Next, "p" Prev, "s<k>" slotSetCurrentPage(k),
// "c<k>" a click on page button k, "+" addPage, "-" removePage. Returns the
// pages reported.
QList<int> run(Com_TabBar& bar, const QStringList& actions)
{
    // Attached after the bar is built, so anything signalled during construction is not part of
    // the result.
    QSignalSpy spy(&bar, &Com_TabBar::sigPageIndexChanged);
    for (const QString& action : actions) {
        // A "c<k>" action dereferences the button it looks up, so k must be an existing page,
        // whereas "s<k>" may go out of range. An action that matches no branch is skipped
        // silently.
        if (action == "n")
            bar.nextButton()->click();
        else if (action == "p")
            bar.prevButton()->click();
        else if (action.startsWith('s'))
            bar.slotSetCurrentPage(action.mid(1).toInt());
        else if (action.startsWith('c'))
            bar.pageButton(action.mid(1).toInt())->click();
        else if (action == "+")
            bar.addPage();
        else if (action == "-")
            bar.removePage();
    }
    QList<int> pages;
    for (const QList<QVariant>& args : spy)
        pages << args.at(0).toInt();
    return pages;
}

// Lowest checked page, or 0 when none is checked, which includes a bar without pages, where the
// loop never runs.
int checkedPage(const Com_TabBar& bar)
{
    for (int page = 1; page <= bar.pageCount(); ++page)
        if (bar.pageButton(page)->isChecked())
            return page;
    return 0;
}
} // namespace

class TestComTabBar : public QObject
{
    Q_OBJECT
private slots:
    void paging_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QList<int>>("reported");
        QTest::addColumn<int>("checked");
        QTest::addColumn<int>("count");
        using L = QList<int>;
        QTest::newRow("next wraps") << 3 << QStringList{"n", "n", "n"} << L{2, 3, 1} << 1 << 3;
        QTest::newRow("prev wraps") << 3 << QStringList{"p"} << L{3} << 3 << 3;
        QTest::newRow("set outside ignored") << 3 << QStringList{"s0", "s4"} << L{} << 1 << 3;
        QTest::newRow("set page 2") << 3 << QStringList{"s2"} << L{2} << 2 << 3;
        QTest::newRow("set then next") << 3 << QStringList{"s3", "n"} << L{3, 1} << 1 << 3;
        QTest::newRow("click checked again") << 3 << QStringList{"c1", "c1"} << L{1, 1} << 1 << 3;
        QTest::newRow("click then prev") << 5 << QStringList{"c4", "p"} << L{4, 3} << 3 << 5;
        QTest::newRow("add page") << 3 << QStringList{"s2", "+"} << L{2, 1} << 1 << 4;
        // The first page added to an empty bar arrives unchecked and unreported; it takes a paging
        // step, as in the next row, to select it.
        QTest::newRow("add to empty") << 0 << QStringList{"+"} << L{} << 0 << 1;
        QTest::newRow("add to empty, then next") << 0 << QStringList{"+", "n"} << L{1} << 1 << 1;
        QTest::newRow("remove page") << 2 << QStringList{"s2", "-", "n"} << L{2, 1, 1} << 1 << 1;
        QTest::newRow("empty ignores paging") << 0 << QStringList{"n", "p", "s1"} << L{} << 0 << 0;
        QTest::newRow("remove on empty") << 0 << QStringList{"-", "-"} << L{} << 0 << 0;
        // Removing the only page still reports 1, though no button is left to check; Next and Prev
        // are then silent.
        QTest::newRow("remove the last page") << 1 << QStringList{"-", "n", "p"} << L{1} << 0 << 0;
        // One page grows to three with a report of 1 per add, s3 reports 3, the removal goes back
        // to 1 and reports it, and Next reaches page 2 of the 2 left.
        QTest::newRow("grow and shrink")
            << 1 << QStringList{"+", "+", "s3", "-", "n"} << L{1, 1, 3, 1, 2} << 2 << 2;
    }
    void paging()
    {
        QFETCH(int, pages);
        QFETCH(QStringList, actions);
        QFETCH(QList<int>, reported);
        QFETCH(int, checked);
        QFETCH(int, count);
        Com_TabBar bar(pages, 1);
        QCOMPARE(run(bar, actions), reported);
        QCOMPARE(checkedPage(bar), checked);
        QCOMPARE(bar.pageCount(), count);
    }

    void buttonsInOrder_data()
    {
        QTest::addColumn<int>("placement");
        QTest::addColumn<bool>("fillerAbove");
        QTest::addColumn<bool>("fillerBelow");
        QTest::newRow("top") << 0 << false << true;
        QTest::newRow("centred") << 1 << true << true;
        QTest::newRow("bottom") << 2 << true << false;
    }
    void buttonsInOrder()
    {
        QFETCH(int, placement);
        QFETCH(bool, fillerAbove);
        QFETCH(bool, fillerBelow);
        Com_TabBar bar(3, placement);
        // Added after construction, so the expected order also proves that a new page goes in
        // before Next and before a filler at the bottom.
        bar.addPage();
        QLayout* layout = bar.layout();
        QStringList order;
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (item->spacerItem())
                order << "~";
            else if (auto* button = qobject_cast<QPushButton*>(item->widget()))
                order << button->objectName() + "/" + button->text();
        }
        QStringList expected{"PrevButton/", "NumButton/1", "NumButton/2",
                             "NumButton/3", "NumButton/4", "NextButton/"};
        if (fillerAbove)
            expected.prepend("~");
        if (fillerBelow)
            expected.append("~");
        QCOMPARE(order, expected);
        QCOMPARE(checkedPage(bar), 1);
        QCOMPARE(bar.focusPolicy(), Qt::NoFocus);
        QCOMPARE(bar.pageButton(4)->focusPolicy(), Qt::NoFocus);
        QCOMPARE(bar.pageButton(4)->minimumSize(), QSize(26, 30));
        QCOMPARE(bar.prevButton()->maximumWidth(), 26);
        QCOMPARE(bar.nextButton()->minimumHeight(), 30);
    }
};

TESMOND_TEST_MAIN(TestComTabBar)
#include "tst_com_tabbar.moc"
