/*
 * Checks how widgets are placed, hidden and released by a single cell, a row of two, the
 * four-place view grid and the three-row bar panes. Expectations are read back through widgets(),
 * isHidden() and the nearest FocusFrame above a widget, whose size and position stand for its
 * cell. Tests that measure geometry call settle() first, because sizes are only final once pending
 * layout work is done. The containers reparent what they are given, so the tests empty them and
 * unparent the borrowed widgets at the end.
 */
#include "support/testenv.h"

#include "controls/barsplitterwidget.h"
#include "controls/focusframe.h"
#include "controls/spliterrowwidget.h"
#include "controls/splitterwidget.h"

#include <QLayout>
#include <memory>

// The view grid and the bar panes: which widget lands in which cell, and the
// sizes the grid gives its cells.
class TestSplitterGrid : public QObject
{
    Q_OBJECT

private:
    static FocusFrame* cellOf(QWidget* w)
    {
        // Starts at the parent, so a widget that is itself a FocusFrame is not taken for its own
        // cell. Null input and a widget outside a cell both give null.
        for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
            if (auto* cell = qobject_cast<FocusFrame*>(p))
                return cell;
        return nullptr;
    }

    static void settle(QWidget* top)
    {
        // Only the top layout is activated directly. Layouts further down react to posted events,
        // and handling those can post new ones, hence several passes.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            if (top->layout())
                top->layout()->activate();
            QCoreApplication::processEvents();
        }
    }

private slots:
    void focusFrameContent()
    {
        QWidget top;
        auto* frame = new FocusFrame(&top);
        // A new widget counts as hidden until it is shown. Showing the window shows its children
        // too; without it the isHidden() check below would prove nothing.
        top.show();
        frame->setWidget(nullptr);
        QVERIFY(frame->isHidden());
        QVERIFY(!frame->widget());

        auto* w = new QWidget;
        QWidget other;
        frame->setWidget(w);
        QVERIFY(!frame->isHidden());
        QCOMPARE(cellOf(w), frame);

        // Removing a widget the frame does not hold must leave its content alone.
        frame->removeWidget(&other);
        QCOMPARE(frame->widget(), w);
        QVERIFY(!frame->isHidden());

        frame->clear();
        QVERIFY(frame->isHidden());
        QVERIFY(w->isHidden());
        QVERIFY(!frame->widget());
        // Taken out, not deleted: it still lives below the cell.
        QCOMPARE(cellOf(w), frame);
        // Destroying a child takes it off its parent's list, so the frame does not delete it again
        // when top goes.
        delete w;
    }

    void viewGrid_data()
    {
        // orderIds in the order the widgets are added; expected display
        // order (indices into the added list); expected cell size per
        // displayed widget, for a 1000 x 600 grid.
        QTest::addColumn<QList<int>>("orderIds");
        QTest::addColumn<QList<int>>("displayOrder");
        QTest::addColumn<QList<QSize>>("cellSizes");

        QTest::newRow("one view fills the grid")
            << QList<int>{2} << QList<int>{0} << QList<QSize>{{1000, 600}};
        // Two views stack instead of sharing a row: full width each, and (600 - 4) / 2 = 298 high,
        // 4 pixels going to the gap.
        QTest::newRow("two views one a row")
            << QList<int>{3, 1} << QList<int>{1, 0} << QList<QSize>{{1000, 298}, {1000, 298}};
        // Sorted by id, 0, 4, 1 becomes 0, 1, 4, which are added indices 0, 2, 1. The first two
        // share the top row at (1000 - 4) / 2 = 498 each; the third has the lower row to itself.
        QTest::newRow("numeric, bar, wave") << QList<int>{0, 4, 1} << QList<int>{0, 2, 1}
                                            << QList<QSize>{{498, 298}, {498, 298}, {1000, 298}};
        QTest::newRow("four quarters") << QList<int>{4, 3, 2, 1} << QList<int>{3, 2, 1, 0}
                                       << QList<QSize>{{498, 298}, {498, 298}, {498, 298}, {498, 298}};
        QTest::newRow("equal orderId goes behind") << QList<int>{1, 1, 0} << QList<int>{2, 0, 1}
                                                   << QList<QSize>{{498, 298}, {498, 298}, {1000, 298}};
    }

    void viewGrid()
    {
        QFETCH(QList<int>, orderIds);
        QFETCH(QList<int>, displayOrder);
        QFETCH(QList<QSize>, cellSizes);

        SplitterWidget grid;
        grid.resize(1000, 600);
        grid.show();
        // Declared after the grid, so if a failed check returns early the views are destroyed
        // first and the grid cannot delete them as its children.
        std::vector<std::unique_ptr<QWidget>> views;
        for (int id : orderIds) {
            views.emplace_back(new QWidget);
            QVERIFY(grid.addWidget(views.back().get(), id));
        }
        settle(&grid);

        QList<QWidget*> expected;
        for (int i : displayOrder)
            expected.append(views.at(i).get());
        QCOMPARE(grid.widgets(), expected);

        for (int i = 0; i < expected.size(); ++i) {
            FocusFrame* cell = cellOf(expected.at(i));
            QVERIFY(cell);
            QVERIFY(expected.at(i)->isVisible());
            QCOMPARE(cell->size(), cellSizes.at(i));
        }

        // Reading order: top row left to right, then the bottom row.
        for (int i = 1; i < expected.size(); ++i) {
            // Mapped to the grid, because positions relative to different parents could not be
            // compared.
            const QPoint prev = cellOf(expected.at(i - 1))->mapTo(&grid, QPoint());
            const QPoint cur = cellOf(expected.at(i))->mapTo(&grid, QPoint());
            QVERIFY2(cur.y() > prev.y() || (cur.y() == prev.y() && cur.x() > prev.x()),
                     qPrintable(QString("widget %1 out of order").arg(i)));
        }

        // Views are lent, never deleted: let them go before the grid dies.
        grid.clear();
        for (auto& v : views) {
            QVERIFY(v->isHidden());
            v->setParent(nullptr);
        }
    }

    void viewGridResizes()
    {
        SplitterWidget grid;
        grid.resize(1000, 600);
        grid.show();
        QWidget a, b, c;
        grid.addWidget(&a, 0);
        grid.addWidget(&b, 1);
        grid.addWidget(&c, 2);
        grid.resize(800, 500);
        settle(&grid);
        // The cells follow the new size: (800 - 4) / 2 = 398 and (500 - 4) / 2 = 248, while the
        // lone third view spans all 800.
        QCOMPARE(cellOf(&a)->size(), QSize(398, 248));
        QCOMPARE(cellOf(&c)->size(), QSize(800, 248));
        grid.clear();
        for (QWidget* w : {&a, &b, &c})
            w->setParent(nullptr);
    }

    void viewGridLimits()
    {
        SplitterWidget grid;
        grid.resize(1000, 600);
        grid.show();
        QWidget v[5];
        QVERIFY(!grid.addWidget(nullptr, 0));
        for (int i = 0; i < 3; ++i)
            QVERIFY(grid.addWidget(&v[i], i));

        // Shown already, room left: true, nothing changes, not even its id.
        QVERIFY(grid.addWidget(&v[0], 9));
        // The id is kept as a dynamic property on the widget; the repeated call with 9 must not
        // overwrite the 0.
        QCOMPARE(v[0].property("orderId").toInt(), 0);
        QCOMPARE(grid.widgets(), (QList<QWidget*>{&v[0], &v[1], &v[2]}));

        QVERIFY(grid.addWidget(&v[3], 3));
        const QList<QWidget*> four{&v[0], &v[1], &v[2], &v[3]};
        // With four shown the grid refuses every add, even of a widget it already shows, and a
        // refused widget gets no orderId.
        QVERIFY(!grid.addWidget(&v[4], 0));
        QVERIFY(!grid.addWidget(&v[0], 0));
        QCOMPARE(grid.widgets(), four);
        QVERIFY(v[4].property("orderId").isNull());

        // Not shown: true, nothing changes.
        QVERIFY(grid.removeWidget(&v[4]));
        QCOMPARE(grid.widgets(), four);

        // The rest close up: v[2] moves from the lower row into the upper one, and v[3], now alone
        // below, widens from 498 to 1000.
        QVERIFY(grid.removeWidget(&v[1]));
        settle(&grid);
        QVERIFY(v[1].isHidden());
        QCOMPARE(grid.widgets(), (QList<QWidget*>{&v[0], &v[2], &v[3]}));
        QCOMPARE(cellOf(&v[2])->size(), QSize(498, 298));
        QCOMPARE(cellOf(&v[3])->size(), QSize(1000, 298));

        grid.clear();
        QVERIFY(grid.widgets().isEmpty());
        for (QWidget& w : v)
            w.setParent(nullptr);
    }

    void rowOfTwo()
    {
        SpliterRowWidget row;
        QWidget a, b, c;
        QVERIFY(row.isHidden());
        row.addWidget(&a);
        // A duplicate is ignored and does not use up the second place, as b still fits below.
        row.addWidget(&a);
        QCOMPARE(row.widgets(), (QList<QWidget*>{&a}));
        QVERIFY(!row.isHidden());
        row.addWidget(&b);
        row.addWidget(&c);
        QCOMPARE(row.widgets(), (QList<QWidget*>{&a, &b}));
        // The third widget was turned away without being put into a cell.
        QVERIFY(!cellOf(&c));

        FocusFrame* second = cellOf(&b);
        row.removeWidget(&a);
        QCOMPARE(cellOf(&b), second); // the other widget keeps its cell
        QVERIFY(!row.isHidden());
        row.removeWidget(&b);
        QVERIFY(row.isHidden());

        row.addWidget(&a);
        row.clear();
        QVERIFY(row.isHidden());
        QVERIFY(row.widgets().isEmpty());
        for (QWidget* w : {&a, &b, &c})
            w->setParent(nullptr);
    }

    // Up to three panes get a row each; from four on, rows are filled in pairs from the top, so
    // five gives 2, 2, 1.
    void barPanes_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("perRow"); // panes held by each row

        QTest::newRow("1") << 1 << QList<int>{1, 0, 0};
        QTest::newRow("2") << 2 << QList<int>{1, 1, 0};
        QTest::newRow("3") << 3 << QList<int>{1, 1, 1};
        QTest::newRow("4") << 4 << QList<int>{2, 2, 0};
        QTest::newRow("5") << 5 << QList<int>{2, 2, 1};
        QTest::newRow("6") << 6 << QList<int>{2, 2, 2};
        QTest::newRow("0 clears") << 0 << QList<int>{0, 0, 0};
    }

    void barPanes()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, perRow);

        BarSplitterWidget bars;
        QWidget panes[7];
        for (QWidget& p : panes)
            bars.addWidget(&p); // the seventh is ignored
        // Filling all six places first means the next call must also take panes out: for a count
        // of 2 the rows go from 2, 2, 2 to 1, 1, 0.
        bars.arrange(6);
        bars.arrange(count);

        // Runs on across the rows, so panes must appear in the order added: for five, rows hold 0
        // and 1, then 2 and 3, then 4.
        int next = 0;
        for (int r = 0; r < 3; ++r) {
            const QList<QWidget*> held = bars.rows().at(r)->widgets();
            QCOMPARE(held.size(), perRow.at(r));
            QCOMPARE(bars.rows().at(r)->isHidden(), perRow.at(r) == 0);
            for (QWidget* w : held)
                QCOMPARE(w, &panes[next++]);
        }
        for (int i = count; i < 7; ++i)
            QVERIFY(panes[i].isHidden());

        for (auto* row : bars.rows())
            row->clear();
        for (QWidget& p : panes)
            p.setParent(nullptr);
    }

    void barPanesBeyondHeld()
    {
        BarSplitterWidget bars;
        QWidget panes[3];
        for (QWidget& p : panes)
            bars.addWidget(&p);
        bars.arrange(3);
        // If obeyed, this would pair the panes up as 2, 2, 0; the one-per-row layout of the call
        // before must stay.
        bars.arrange(4); // more than held: nothing happens
        for (int r = 0; r < 3; ++r)
            QCOMPARE(bars.rows().at(r)->widgets(), QList<QWidget*>{&panes[r]});
        for (auto* row : bars.rows())
            row->clear();
        for (QWidget& p : panes)
            p.setParent(nullptr);
    }
};

TESMOND_TEST_MAIN(TestSplitterGrid)
#include "tst_splittergrid.moc"
