/*
 * Checks that the table derives its font size and row height from its own height, and that
 * switching to an opaque background changes no pixels. The fitting tests show a view at a given
 * height, let its events run and compare fonts and headers with values worked out by hand. By
 * those values a row's share is the height divided by model rows plus header rows, and the font
 * gets 0.3 points per pixel of that share, held between 8 and 60.
 */
#include "support/paintcounter.h"
#include "support/testenv.h"

#include "controls/adaptivetableview.h"

#include <QHeaderView>
#include <QImage>
#include <QStandardItemModel>
#include <QVBoxLayout>

// The worked numbers assume a 96 dpi screen; the offscreen platform reports
// 100 unless told otherwise before the application object exists.
static const bool kAt96Dpi = qputenv("QT_FONT_DPI", "96");

// The table's font and rows follow its height so that its rows always fill it.
class TestAdaptiveTableView : public QObject
{
    Q_OBJECT

private:
    // Measures the default font at a given size, for rows whose height depends on the installed
    // font and so has no fixed number. The result fits the view only while the view keeps the
    // default font family.
    static int lineHeight(double points)
    {
        QFont f;
        f.setPointSizeF(points);
        return QFontMetrics(f).height();
    }

private slots:
    void fitsFontToHeight_data()
    {
        // qputenv returns false on failure; the point sizes below would then belong to another
        // dpi, so no rows are added.
        QVERIFY(kAt96Dpi);
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("height");
        QTest::addColumn<float>("headerRows");
        QTest::addColumn<int>("noStretch");
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("rowHeight"); // -1: twice the font's line height
        QTest::addColumn<int>("headerHeight");

        QTest::newRow("8 rows in 400 px") << 8 << 400 << 0.0f << 0 << 15.0 << 50 << 0;
        // 490 px shared by 8 + 1.8 rows is 50 px each, so the font is 50 * 0.3 = 15 points and the
        // header 1.8 * 50 = 90 px.
        QTest::newRow("header takes 1.8 rows") << 8 << 490 << 1.8f << 0 << 15.0 << 50 << 90;
        // The share is 80 / 8 = 10 px, which would mean 3 points; the font stops at 8 and the rows
        // take twice its line height, more than their share.
        QTest::newRow("tiny view: smallest font") << 8 << 80 << 0.0f << 0 << 8.0 << -1 << 0;
        QTest::newRow("huge view: largest font, rows still fill")
            << 2 << 2000 << 0.0f << 0 << 60.0 << 1000 << 0;
        QTest::newRow("no stretch keeps font rows") << 8 << 400 << 0.0f << 1 << 15.0 << -1 << 0;
        QTest::newRow("fractional size") << 10 << 400 << 0.0f << 0 << 12.0 << 40 << 0;
        // Without data rows the 2 header rows still divide the height: 200 / 2 = 100 px, so 30
        // points.
        QTest::newRow("header only, no rows") << 0 << 200 << 2.0f << 0 << 30.0 << 100 << 200;
    }

    void fitsFontToHeight()
    {
        QFETCH(int, rows);
        QFETCH(int, height);
        QFETCH(float, headerRows);
        QFETCH(int, noStretch);
        QFETCH(double, points);
        QFETCH(int, rowHeight);
        QFETCH(int, headerHeight);

        QStandardItemModel model(rows, 3);
        AdaptiveTableView view;
        view.setModel(&model);
        view.headerRows = headerRows;
        view.noStretch = noStretch;
        view.resize(300, height);
        view.show(); // the resize event does the fitting
        QCoreApplication::processEvents();
        // The expected values hold for this height alone, so a window given another one fails here
        // and not as a wrong font.
        QCOMPARE(view.height(), height);

        // 1.8f has no exact binary value, so the computed size may miss 15 by a tiny amount.
        QVERIFY(qAbs(view.font().pointSizeF() - points) < 1e-4);
        QCOMPARE(view.verticalHeader()->font(), view.font());
        QCOMPARE(view.horizontalHeader()->font(), view.font());
        const int expectedRow = rowHeight < 0 ? lineHeight(points) * 2 : rowHeight;
        QCOMPARE(view.verticalHeader()->defaultSectionSize(), expectedRow);
        QCOMPARE(view.horizontalHeader()->maximumHeight(), headerHeight);
        QCOMPARE(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    }

    // 400 / 8 = 50 px gives 15 points at first; 320 / 8 = 40 px must then give 12. A fit made only
    // on the first show would stay at 15.
    void refitsOnResize()
    {
        QStandardItemModel model(8, 2);
        AdaptiveTableView view;
        view.setModel(&model);
        view.resize(300, 400);
        view.show();
        QCoreApplication::processEvents();
        view.resize(300, 320);
        QTRY_VERIFY(qAbs(view.font().pointSizeF() - 12.0) < 1e-4);
        QCOMPARE(view.verticalHeader()->defaultSectionSize(), 40);
    }

    void keepsFontWithoutRowsToShare_data()
    {
        QTest::addColumn<bool>("withModel");
        QTest::newRow("no model") << false;
        QTest::newRow("empty model, no header rows") << true;
    }

    // With neither model rows nor header rows there is nothing to divide the height by, so the
    // font and the row height must stay as they were set.
    void keepsFontWithoutRowsToShare()
    {
        QFETCH(bool, withModel);
        QStandardItemModel model(0, 2);
        AdaptiveTableView view;
        if (withModel)
            view.setModel(&model);
        QFont before = view.font();
        before.setPointSizeF(11.5);
        view.setFont(before);
        // Read after setFont, so a section size that follows the header's font is already
        // included.
        const int section = view.verticalHeader()->defaultSectionSize();
        view.resize(300, 400);
        view.show();
        QCoreApplication::processEvents();
        view.fitFont();
        QCOMPARE(view.font().pointSizeF(), 11.5);
        QCOMPARE(view.verticalHeader()->defaultSectionSize(), section);
    }

    // A table with an opaque style sheet background over a parent that
    // paints something else: the table paints its background itself and a
    // repaint of its cells leaves the parent alone, with the same pixels.
    void opaqueBackgroundKeepsPixelsAndSparesTheParent()
    {
        QWidget parent;
        parent.setStyleSheet(QStringLiteral("QWidget#parent { background-color: #c03030; }"));
        parent.setObjectName(QStringLiteral("parent"));
        parent.setAttribute(Qt::WA_StyledBackground);
        auto* layout = new QVBoxLayout(&parent);
        // The margins leave a rim of the parent showing, so the compared pictures also cover what
        // lies outside the table.
        layout->setContentsMargins(12, 8, 10, 8);
        QStandardItemModel model(4, 3);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 3; ++column)
                model.setItem(row, column, new QStandardItem(QStringLiteral("%1.%2").arg(row).arg(column)));
        auto* view = new AdaptiveTableView(&parent);
        view->setStyleSheet(QStringLiteral("QTableView { background-color: #b9d4df; border: 0px; }"));
        view->setShowGrid(false);
        view->setModel(&model);
        // Cells that leave the background showing between them.
        view->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view->horizontalHeader()->setDefaultSectionSize(40);
        layout->addWidget(view);
        parent.resize(300, 240);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));

        const QImage before = parent.grab().toImage();
        view->setOpaqueBackground(true);
        QVERIFY(view->hasOpaqueBackground());
        const QImage after = parent.grab().toImage();
        QCOMPARE(after, before);

        // The counters come after the grabs, which paint the parent too. Paints still due must run
        // out before the count is zeroed, or they would pass for an effect of the cell change.
        PaintCounter parentPaints(&parent), cellPaints(view->viewport());
        QVERIFY(cellPaints.waitForQuiet());
        parentPaints.count = 0;
        model.item(1, 1)->setText(QStringLiteral("new"));
        view->viewport()->update();
        // A parent count of zero means something only once the cells have been repainted, hence
        // this wait first.
        QTRY_VERIFY(cellPaints.count > 0);
        QCOMPARE(parentPaints.count, 0);
    }
};

TESMOND_TEST_MAIN(TestAdaptiveTableView)
#include "tst_adaptivetableview.moc"
