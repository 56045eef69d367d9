#include "support/testenv.h"

#include "controls/adaptivetableview.h"
#include "controls/com_tabbar.h"
#include "core/poweranalyzer.h"
#include "views/numeric/customdatamodel.h"
#include "views/numeric/datanumericallmodel.h"
#include "views/numeric/gmodeldatanumericharm.h"
#include "views/numeric/numericcustomtable.h"
#include "views/numeric/numericworker.h"
#include "views/numeric/winnumeric_itemall.h"
#include "views/numeric/winnumeric_itemharmonicdouble.h"

#include "numerictestsupport.h"

#include <QBuffer>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>

using namespace NumericTest;

// The three numeric pages: their texts from the analyzer and the worker,
// their page bars and the page commands they send to the instrument.
class TestNumericPages : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void customNameTexts_data();
    void customNameTexts();
    void customPagesShowTheirItems();
    void customValueCarriesUnit();
    void customPress_data();
    void customPress();
    void customSectionSizes_data();
    void customSectionSizes();
    void customCellInset_data();
    void customCellInset();
    void customPageCommand_data();
    void customPageCommand();

    void allItemsVisibleList_data();
    void allItemsVisibleList();
    void allItemsColumns_data();
    void allItemsColumns();
    void allItemsLabels_data();
    void allItemsLabels();
    void allItemsPageCommand_data();
    void allItemsPageCommand();
    void allItemsOptionArrivesOnLastPage();

    void harmonicListPages_data();
    void harmonicListPages();
    void standardPages();
    void harmonicListHeaders_data();
    void harmonicListHeaders();
    void totalRowOrder_data();
    void totalRowOrder();
    void listsPageAndScrollTogether();
    void standardPageSignalOnlyWhenVisible();
};

namespace {

// A worker whose commands land in a buffer.
struct Commands
{
    NumericWorker worker;
    QBuffer buffer;
    Commands()
    {
        buffer.open(QIODevice::ReadWrite);
        worker.setScpiDevice(&buffer);
    }
    QByteArray take()
    {
        const QByteArray bytes = buffer.data();
        buffer.buffer().clear();
        buffer.seek(0);
        return bytes;
    }
};

QString text(const QAbstractItemModel* model, int row, int column)
{
    return model->data(model->index(row, column), Qt::DisplayRole).toString();
}

QString header(const QAbstractItemModel* model, int section)
{
    return model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

void TestNumericPages::init()
{
    TestEnv::clearSettings();
}

// --- Custom page ---------------------------------------------------------------------

void TestNumericPages::customNameTexts_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("expected");
    QTest::newRow("harmonic item") << "Corvane" << 36 << 2 << 13 << "U3(13)";
    QTest::newRow("power on element 1") << "Corvane" << 11 << 0 << 1 << "P1";
    QTest::newRow("power on sum") << "Dulmeth" << 11 << 3 << 1 << QString::fromUtf8("P\u03a3");
    QTest::newRow("Math has no element") << "Dulmeth" << 63 << 1 << 1 << "Math";
    QTest::newRow("Time has no element") << "Corvane" << 27 << 2 << 1 << "Time";
    QTest::newRow("delta on a mirroring model") << "Forlin" << 64 << 0 << 1 << QString::fromUtf8("\u0394U1");
    QTest::newRow("delta on another model") << "Corvane" << 64 << 0 << 1 << QString::fromUtf8("\u0394U11");
    QTest::newRow("phase harmonic on sum")
        << "Essavar" << 43 << 3 << 7 << QString::fromUtf8("\u03c6U\u03a3(7)");
}

void TestNumericPages::customNameTexts()
{
    QFETCH(QString, model);
    QFETCH(int, function);
    QFETCH(int, element);
    QFETCH(int, order);
    QFETCH(QString, expected);
    PowerAnalyzer pa;
    pa.setModel(model);
    NumericWorker worker;
    worker.item16()[0] = PABasicItem::BasicItemInfo(element, function, order);
    CustomDataModel data;
    data.setWorker(&worker);
    data.setPowerAnalyzer(&pa);
    QCOMPARE(text(&data, 0, 0), expected);
}

void TestNumericPages::customPagesShowTheirItems()
{
    PowerAnalyzer pa;
    NumericWorker worker;
    worker.item16()[33] = PABasicItem::BasicItemInfo(1, PABasicItem::ItemCfU);
    worker.item16()[16 + 7] = PABasicItem::BasicItemInfo(2, PABasicItem::ItemIdc);
    CustomDataModel data;
    data.setWorker(&worker);
    data.setPowerAnalyzer(&pa);
    data.setCurPage(3);
    QCOMPARE(text(&data, 0, 2), QStringLiteral("CfU2"));
    data.setCurPage(2);
    QCOMPARE(text(&data, 3, 2), QStringLiteral("Idc3"));
}

void TestNumericPages::customValueCarriesUnit()
{
    PowerAnalyzer pa;
    connectAs(pa, QStringLiteral("Corvane"), 0x7, QByteArray());
    QByteArray frame = zeroFrame();
    put<float>(frame, recordBase(1) + 224, 12.5f); // WP of element 2
    pa.setData(frame);
    NumericWorker worker;
    worker.item16()[0] = PABasicItem::BasicItemInfo(1, PABasicItem::ItemWP);
    worker.item16()[1] = PABasicItem::BasicItemInfo(0, PABasicItem::ItemNone);
    CustomDataModel data;
    data.setWorker(&worker);
    data.setPowerAnalyzer(&pa);
    const QString value = pa.getValueText(worker.item16()[0], true);
    QVERIFY(!PowerAnalyzer::isInvalidText(value));
    QCOMPARE(text(&data, 0, 1), value + QStringLiteral("Wh"));
    // A special text stands alone.
    const QString none = text(&data, 0, 3);
    QVERIFY(PowerAnalyzer::isInvalidText(none));
}

void TestNumericPages::customPress_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("position");
    QTest::newRow("row 3 left value") << 3 << 1 << 6;
    QTest::newRow("row 3 right name") << 3 << 2 << 7;
    QTest::newRow("row 7 right value") << 7 << 3 << 15;
    QTest::newRow("row 0 left name") << 0 << 0 << 0;
}

void TestNumericPages::customPress()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, position);
    NumericWorker worker;
    NumericCustomTable page;
    page.setWorker(&worker);
    QSignalSpy spy(&page, &NumericCustomTable::item16IndexChanged);
    page.setItem16Index(page.model()->index(row, column));
    page.setItem16Index(QModelIndex());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), position);
}

void TestNumericPages::customSectionSizes_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("rowHeight");
    QTest::newRow("1050 x 425") << QSize(1050, 425) << 50;
    QTest::newRow("form size 1017 x 643") << QSize(1017, 643) << 77;
    QTest::newRow("small 640 x 300") << QSize(640, 300) << 34;
}

void TestNumericPages::customSectionSizes()
{
    QFETCH(QSize, size);
    QFETCH(int, rowHeight);
    NumericWorker worker;
    NumericCustomTable page;
    page.setWorker(&worker);
    page.resize(size);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.grab();
    AdaptiveTableView* view = page.tableView();
    QCOMPARE(view->verticalHeader()->defaultSectionSize(), rowHeight);
    // Value columns are 130 pixels wider than name columns.
    QCOMPARE(view->columnWidth(1) - view->columnWidth(0), 130);
    QCOMPARE(view->columnWidth(2), view->columnWidth(0));
    QCOMPARE(view->columnWidth(3), view->columnWidth(1));
    // Every column is whole inside the table, and together they fill it.
    const int viewport = view->viewport()->width();
    for (int c = 0; c < 4; ++c) {
        const int right = view->columnViewportPosition(c) + view->columnWidth(c);
        QVERIFY2(right <= viewport,
                 qPrintable(QStringLiteral("column %1 ends at %2 of %3").arg(c).arg(right).arg(viewport)));
    }
    const int total = view->columnViewportPosition(3) + view->columnWidth(3);
    QVERIFY2(total > viewport - 4, qPrintable(QStringLiteral("%1 of %2").arg(total).arg(viewport)));
}

void TestNumericPages::customCellInset_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("inset");
    QTest::newRow("10") << 10 << 1;
    QTest::newRow("100") << 100 << 7;
    QTest::newRow("400") << 400 << 20;
}

void TestNumericPages::customCellInset()
{
    QFETCH(int, height);
    QFETCH(int, inset);
    QCOMPARE(CustomDataDelegate::inset(height), inset);
}

void TestNumericPages::customPageCommand_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("mirroring model") << "Dulmeth" << QByteArray(":DISPlay:NUMeric:CUSTom:PAGE 2;");
    QTest::newRow("other model") << "Corvane" << QByteArray();
    QTest::newRow("not connected") << "" << QByteArray();
}

void TestNumericPages::customPageCommand()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, expected);
    PowerAnalyzer pa;
    pa.setModel(model);
    Commands commands;
    NumericCustomTable page;
    page.setWorker(&commands.worker);
    page.setPowerAnalyzer(&pa);
    page.tabBar()->slotSetCurrentPage(2);
    QCOMPARE(commands.take(), expected);
    QCOMPARE(commands.worker.customPage(), 2);
    QCOMPARE(page.model()->curPage(), 2);
    // Selecting the page again repeats the command for the page shown.
    page.refreshPage();
    QCOMPARE(commands.take(), expected);
}

// --- All-items page -------------------------------------------------------------------

void TestNumericPages::allItemsVisibleList_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("ha");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("page");
    QTest::addColumn<QList<int>>("items");
    QTest::newRow("mirroring, option")
        << "Dulmeth" << true << 52 << 7 << 7 << QList<int>{69, 70, 71, 72, 0, 0, 0, 0};
    QTest::newRow("mirroring, no option, page 4")
        << "Essavar" << false << 38 << 5 << 4 << QList<int>{29, 30, 31, 32, 33, 64, 65, 66};
    QTest::newRow("mirroring, no option, page 5")
        << "Forlin" << false << 38 << 5 << 5 << QList<int>{67, 68, 69, 70, 71, 72, 0, 0};
    QTest::newRow("other, option") << "Corvane" << true << 43 << 6 << 6
                                   << QList<int>{52, 53, 54, 0, 0, 0, 0, 0};
    QTest::newRow("other, no option")
        << "Arvex" << false << 29 << 4 << 4 << QList<int>{29, 30, 31, 32, 33, 0, 0, 0};
}

void TestNumericPages::allItemsVisibleList()
{
    QFETCH(QString, model);
    QFETCH(bool, ha);
    QFETCH(int, count);
    QFETCH(int, pages);
    QFETCH(int, page);
    QFETCH(QList<int>, items);
    PowerAnalyzer pa;
    connectAs(pa, model, 0x7, ha ? "[SYS]\nHA=1\n" : "[SYS]\nHA=0\n");
    NumericWorker worker;
    WinNumeric_itemAll widget;
    widget.setWorker(&worker);
    widget.setPowerAnalyzer(&pa);
    widget.onHAAvaliable(ha);
    QCOMPARE(widget.model()->itemCount(), count);
    QCOMPARE(widget.tabBar()->pageCount(), pages);
    widget.setCurrentPage(page);
    QList<int> shown;
    QStringList labels;
    for (int row = 0; row < 8; ++row) {
        shown << widget.model()->itemAt((page - 1) * 8 + row);
        labels << text(widget.model(), row, 0);
    }
    QCOMPARE(shown, items);
    for (int row = 0; row < 8; ++row)
        QCOMPARE(labels.at(row).isEmpty(), items.at(row) == 0);
    // Harmonic items show only with the option.
    for (int p = 0; p < count; ++p) {
        const int item = widget.model()->itemAt(p);
        QVERIFY(ha || !(item >= 36 && item <= 54));
    }
}

void TestNumericPages::allItemsColumns_data()
{
    QTest::addColumn<uint>("mask");
    QTest::addColumn<int>("wiring");
    QTest::addColumn<QStringList>("headers"); // first line of each header, "-" for none
    QTest::newRow("three elements, no sum")
        << 0x7u << 0 << QStringList{"Items", "Element1", "Element2", "Element3", "-"};
    QTest::newRow("three elements, 3P4W")
        << 0x7u << 4
        << QStringList{"Items", "Element1", "Element2", "Element3", QString::fromUtf8("\u03a33P4W")};
    QTest::newRow("one element") << 0x1u << 0 << QStringList{"Items", "Element1", "-", "-", "-"};
    QTest::newRow("elements 1 and 3")
        << 0x5u << 2 << QStringList{"Items", "Element1", "Element3", QString::fromUtf8("\u03a33P3W"), "-"};
}

void TestNumericPages::allItemsColumns()
{
    QFETCH(uint, mask);
    QFETCH(int, wiring);
    QFETCH(QStringList, headers);
    PowerAnalyzer pa;
    connectAs(pa, QStringLiteral("Corvane"), mask,
              QStringLiteral("[LEDKEY]\nWiringMethod=%1\n").arg(wiring).toLatin1());
    QByteArray frame = zeroFrame();
    for (int e = 0; e < 4; ++e)
        put<float>(frame, recordBase(e), 100.0f + e); // Urms
    pa.setData(frame);
    DataNumericAllModel model;
    model.setPowerAnalyzer(&pa);
    for (int section = 0; section < 5; ++section) {
        const QString h = header(&model, section).section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(h.isEmpty() ? QStringLiteral("-") : h, headers.at(section));
        // Each column shows the element its header names.
        const QString value = text(&model, 0, section);
        if (section == 0 || headers.at(section) == QLatin1String("-")) {
            QVERIFY(section == 0 || value.isEmpty());
            continue;
        }
        const int element = headers.at(section).startsWith(QLatin1String("Element"))
                                ? headers.at(section).mid(7).toInt() - 1
                                : 3;
        QCOMPARE(value, pa.getValueText(PABasicItem::BasicItemInfo(element, 1, 1, false), true));
    }
}

void TestNumericPages::allItemsLabels_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("label");
    QTest::newRow("Urms") << 1 << 1 << "Urms [V]";
    QTest::newRow("U(*) order 3") << 36 << 3 << "U(3) [V]";
    QTest::newRow("lambda(*) order 7") << 41 << 7 << QString::fromUtf8("\u03bb(7)");
    QTest::newRow("CfU") << 24 << 1 << "CfU";
}

void TestNumericPages::allItemsLabels()
{
    QFETCH(int, item);
    QFETCH(int, order);
    QFETCH(QString, label);
    DataNumericAllModel model;
    model.slotSetHarmonicCount(order);
    QCOMPARE(model.itemLabel(item), label);
}

void TestNumericPages::allItemsPageCommand_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("mirroring model") << "Forlin" << QByteArray(":DISPlay:NUMeric:ALLITEM:PAGE 3;");
    QTest::newRow("other model") << "Bristan" << QByteArray();
}

void TestNumericPages::allItemsPageCommand()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, expected);
    PowerAnalyzer pa;
    connectAs(pa, model, 0x7, "[SYS]\nHA=1\n");
    Commands commands;
    WinNumeric_itemAll widget;
    widget.setWorker(&commands.worker);
    widget.setPowerAnalyzer(&pa);
    widget.setCurrentPage(3);
    QCOMPARE(commands.take(), expected);
    QCOMPARE(widget.currentPage(), 3);
    widget.tableView()->selectRow(5);
    widget.refreshPage();
    QCOMPARE(commands.take(), expected);
    QCOMPARE(widget.tableView()->selectionModel()->selectedRows().value(0).row(), 0);
    widget.showLastPage();
    QCOMPARE(widget.currentPage(), widget.tabBar()->pageCount());
}

void TestNumericPages::allItemsOptionArrivesOnLastPage()
{
    PowerAnalyzer pa;
    connectAs(pa, QStringLiteral("Dulmeth"), 0x7, "[SYS]\nHA=0\n");
    NumericWorker worker;
    WinNumeric_itemAll widget;
    widget.setWorker(&worker);
    widget.setPowerAnalyzer(&pa);
    widget.onHAAvaliable(false);
    widget.setCurrentPage(5);
    QCOMPARE(widget.model()->currentPage(), 5);
    deliverSettings(pa, "[SYS]\nHA=1\n");
    widget.onHAAvaliable(true);
    QCOMPARE(widget.tabBar()->pageCount(), 7);
    QCOMPARE(widget.model()->currentPage(), 1);
}

// --- Harmonic page --------------------------------------------------------------------

void TestNumericPages::harmonicListPages_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("lastOrder");
    QTest::newRow("three-card") << "Corvane" << 3 << 50;
    QTest::newRow("single-card") << "Arvex" << 5 << 100;
}

void TestNumericPages::harmonicListPages()
{
    QFETCH(QString, model);
    QFETCH(int, pages);
    QFETCH(int, lastOrder);
    PowerAnalyzer pa;
    connectAs(pa, model, 0x7, QByteArray());
    QByteArray frame = zeroFrame();
    put<qint32>(frame, recordBase(0) + 284, 51);
    pa.setData(frame);
    WinNumeric_itemHarmonicDouble page;
    page.setPowerAnalyzer(&pa);
    page.onFirstDataArrived(3);
    QCOMPARE(page.doubleBar()->pageCount(), pages);
    page.doubleBar()->slotSetCurrentPage(pages);
    const GmodelDataNumericHarm_Double* list = page.doubleModel(0);
    QCOMPARE(text(list, 1, 0), QString::number((pages - 1) * 20 + 1));
    const int lastRow = lastOrder - (pages - 1) * 20;
    QCOMPARE(text(list, lastRow, 0), QString::number(lastOrder));
    if (lastRow < 20) {
        QCOMPARE(text(list, lastRow + 1, 0), QString());
        QCOMPARE(text(list, 20, 1), QString());
    }
    QCOMPARE(text(list, 0, 0), QStringLiteral("Total"));
    QVERIFY(!text(list, 0, 1).isEmpty());
}

void TestNumericPages::standardPages()
{
    PowerAnalyzer pa;
    connectAs(pa, QStringLiteral("Corvane"), 0x7, "[LEDKEY]\nWiringMethod=4\n");
    WinNumeric_itemHarmonicDouble page;
    page.setPowerAnalyzer(&pa);
    page.onFirstDataArrived(3);
    page.onWiringChanged(4);
    QCOMPARE(page.stdBar()->pageCount(), 4);
    page.stdBar()->slotSetCurrentPage(4);
    QVERIFY(page.stdDelegate()->sigmaPage());
    QCOMPARE(text(page.stdModel(), 0, 0), QString::fromUtf8("\u03a3"));
    QCOMPARE(text(page.stdModel(), 1, 0), QStringLiteral("Urms [V]"));
    QCOMPARE(text(page.stdModel(), 6, 0), QString::fromUtf8("\u03bb"));
    QCOMPARE(text(page.stdModel(), 1, 1),
             pa.getValueText(PABasicItem::BasicItemInfo(3, PABasicItem::ItemUrms, 1, false), false));
    page.stdBar()->slotSetCurrentPage(2);
    QVERIFY(!page.stdDelegate()->sigmaPage());
    QCOMPARE(text(page.stdModel(), 0, 0), QStringLiteral("PLL [Hz] : U1"));
    QCOMPARE(text(page.stdModel(), 2, 0), QStringLiteral("Irms2 [A]"));
    page.onWiringChanged(0);
    QCOMPARE(page.stdBar()->pageCount(), 3);

    // One element, no sum: one page, no Σ page.
    PowerAnalyzer single;
    connectAs(single, QStringLiteral("Corvane"), 0x1, "[LEDKEY]\nWiringMethod=0\n");
    WinNumeric_itemHarmonicDouble one;
    one.setPowerAnalyzer(&single);
    one.onFirstDataArrived(1);
    one.onWiringChanged(0);
    QCOMPARE(one.stdBar()->pageCount(), 1);
    QCOMPARE(text(one.stdModel(), 1, 0), QStringLiteral("Urms1 [V]"));

    // Installed elements 2 and 3: the first page is element 2.
    PowerAnalyzer gap;
    connectAs(gap, QStringLiteral("Corvane"), 0x6, "[LEDKEY]\nWiringMethod=0\n");
    WinNumeric_itemHarmonicDouble two;
    two.setPowerAnalyzer(&gap);
    two.onFirstDataArrived(2);
    two.stdBar()->slotSetCurrentPage(1);
    QCOMPARE(text(two.stdModel(), 1, 0), QStringLiteral("Urms2 [V]"));
}

void TestNumericPages::harmonicListHeaders_data()
{
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<bool>("hasHdf");
    QTest::newRow("U(*) element 2") << 1 << 36 << QStringList{"Order", "U2(V)", "hdf(%)"} << true;
    QTest::newRow("phiU(*) sum") << 3 << 43
                                 << QStringList{"Order", QString::fromUtf8("\u03c6U\u03a3(\u00b0)"), ""}
                                 << false;
    QTest::newRow("lambda(*) element 1")
        << 0 << 41 << QStringList{"Order", QString::fromUtf8("\u03bb1()"), ""} << false;
}

void TestNumericPages::harmonicListHeaders()
{
    QFETCH(int, element);
    QFETCH(int, item);
    QFETCH(QStringList, headers);
    QFETCH(bool, hasHdf);
    PowerAnalyzer pa;
    connectAs(pa, QStringLiteral("Arvex"), 0x7, QByteArray());
    GmodelDataNumericHarm_Double list;
    list.setPowerAnalyzer(&pa);
    list.slotSetDoubleFunc(PABasicItem::BasicItemInfo(element, item));
    for (int section = 0; section < 3; ++section)
        QCOMPARE(header(&list, section), headers.at(section));
    list.slotSetDoublePage(2);
    QCOMPARE(text(&list, 5, 0), QStringLiteral("25"));
    QCOMPARE(text(&list, 5, 1), pa.getValueText(PABasicItem::BasicItemInfo(element, item, 25, false), false));
    QCOMPARE(text(&list, 5, 2).isEmpty(), !hasHdf);
    // A negative element shows element 1.
    list.slotSetDoubleFunc(PABasicItem::BasicItemInfo(-1, 36));
    QCOMPARE(list.itemInfo().element, 0);
}

void TestNumericPages::totalRowOrder_data()
{
    QTest::addColumn<int>("element");
    QTest::addColumn<qint32>("rows");
    QTest::addColumn<int>("order"); // -1: no value
    QTest::newRow("51 rows: order 50") << 0 << 51 << 50;
    QTest::newRow("sum record") << 3 << 21 << 20;
    QTest::newRow("no rows") << 1 << 0 << -1;
    QTest::newRow("negative count") << 2 << -5 << -1;
    QTest::newRow("more rows than the record holds") << 0 << 200 << -1;
    QTest::newRow("all rows") << 0 << 102 << 101;
}

void TestNumericPages::totalRowOrder()
{
    QFETCH(int, element);
    QFETCH(qint32, rows);
    QFETCH(int, order);
    PowerAnalyzer pa;
    connectAs(pa, QStringLiteral("Corvane"), 0x7, QByteArray());
    QByteArray frame = zeroFrame();
    put<qint32>(frame, recordBase(element) + 284, rows);
    pa.setData(frame);
    GmodelDataNumericHarm_Double list;
    list.setPowerAnalyzer(&pa);
    list.slotSetDoubleFunc(PABasicItem::BasicItemInfo(element, PABasicItem::ItemIHarm));
    QCOMPARE(list.totalOrder(), order);
    const QString expected =
        order < 0 ? QStringLiteral("------")
                  : pa.getValueText(PABasicItem::BasicItemInfo(element, PABasicItem::ItemIHarm, order, true),
                                    false);
    QCOMPARE(text(&list, 0, 1), expected);
}

void TestNumericPages::listsPageAndScrollTogether()
{
    PowerAnalyzer pa;
    connectAs(pa, QStringLiteral("Arvex"), 0x7, QByteArray());
    WinNumeric_itemHarmonicDouble page;
    page.setPowerAnalyzer(&pa);
    page.onDoubleFuncChanged({PABasicItem::BasicItemInfo(0, 38), PABasicItem::BasicItemInfo(2, 39)});
    QCOMPARE(page.doubleModel(0)->itemInfo().item, 38);
    QCOMPARE(page.doubleModel(1)->itemInfo().element, 2);
    page.doubleBar()->slotSetCurrentPage(4);
    QCOMPARE(page.doubleModel(0)->currentPage(), 4);
    QCOMPARE(page.doubleModel(1)->currentPage(), 4);
    // A vector with one item leaves the second list alone.
    page.onDoubleFuncChanged({PABasicItem::BasicItemInfo(1, 40)});
    QCOMPARE(page.doubleModel(1)->itemInfo().item, 39);

    page.resize(900, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QScrollBar* right = page.doubleView(1)->verticalScrollBar();
    QVERIFY(right->maximum() > 0);
    right->setValue(right->maximum());
    QCOMPARE(page.doubleView(0)->verticalScrollBar()->value(), right->maximum());
}

void TestNumericPages::standardPageSignalOnlyWhenVisible()
{
    PowerAnalyzer pa;
    connectAs(pa, QStringLiteral("Dulmeth"), 0x7, "[LEDKEY]\nWiringMethod=4\n");
    WinNumeric_itemHarmonicDouble page;
    page.setPowerAnalyzer(&pa);
    page.onFirstDataArrived(3);
    QSignalSpy spy(&page, &WinNumeric_itemHarmonicDouble::setHarmStdPageChanged);
    page.stdBar()->slotSetCurrentPage(2);
    QCOMPARE(spy.count(), 0);
    page.show();
    page.stdBar()->slotSetCurrentPage(3);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 3);
}

TESMOND_TEST_MAIN(TestNumericPages)
#include "tst_numericpages.moc"
