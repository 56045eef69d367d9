/*
 * Checks the phasor panes on prepared frames, with no instrument connected. setUp() builds the
 * chain from analyzer to worker to main widget, fills a frame with known phasors and announces it,
 * and the tests then read strokes, label texts or grid positions from the panes. Apart from
 * gridAndScales(), which makes a pane of its own, each test has to call setUp() before it uses the
 * members. The numbers put into the frame there are the source of most expected values further
 * down.
 */
#include "support/screencheck.h"
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "views/vector/vectormainwidget.h"
#include "views/vector/vectorplotter.h"
#include "views/vector/vectorworker.h"

#include "vectortestsupport.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>

#include <limits>

using namespace VectorTest;

// The phasor panes: their geometry, which vectors they draw for an element
// or the wiring, which labels show for each wiring, the label texts, the
// font fitting and the arrangement of one to four panes.
class TestVectorPlotter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void gridAndScales();
    void vectorsByView_data();
    void vectorsByView();
    void hugeOrBrokenValuesStayBounded();
    void hiddenViewLooksTheSameWhenShown();
    void labelVisibilityByWiring_data();
    void labelVisibilityByWiring();
    void labelsOffStayOff();
    void labelTexts();
    void fontFitting_data();
    void fontFitting();
    void arrange_data();
    void arrange();
    void rightClickAsksForSettings();

private:
    // A worker and a main widget on an analyzer with a frame holding
    // phasors of every element and of the sum.
    void setUp(int wiring, const QList<int>& elements, float voltScale = 1.0f, float currentScale = 1.0f);

    PowerAnalyzer* m_pa = nullptr;
    Vector* m_worker = nullptr;
    VectorMainWidget* m_main = nullptr;
};

namespace {

// Lists what a pane would show, whether or not the pane itself is on the screen, because
// isVisibleTo() looks no further up than the pane. The label_E labels are skipped and their boxes
// listed instead. The result is sorted, so expected lists must be sorted too.
QStringList shownLabels(VectorPlotter* p)
{
    QStringList names;
    for (QLabel* l : p->findChildren<QLabel*>()) {
        if (l->isVisibleTo(p) && !l->objectName().startsWith("label_E"))
            names << l->objectName();
    }
    for (const char* box : {"Element1Box", "Element2Box", "Element3Box"}) {
        if (p->box(box)->isVisibleTo(p))
            names << QString::fromLatin1(box);
    }
    names.sort();
    return names;
}

} // namespace

// Settings are kept in storage between workers, so they are cleared to give each test the same
// start.
void TestVectorPlotter::init()
{
    TestEnv::clearSettings();
}

// Users go before what they use: the main widget holds the worker, and the worker holds the
// analyzer. After gridAndScales() all three are null, which delete accepts.
void TestVectorPlotter::cleanup()
{
    delete m_main;
    m_main = nullptr;
    delete m_worker;
    m_worker = nullptr;
    delete m_pa;
    m_pa = nullptr;
}

// The element list has one entry for each pane, counted from 0, with 3 for the wiring view; the
// two scales apply to every entry. When it returns, four panes are visible and have been given the
// frame.
void TestVectorPlotter::setUp(int wiring, const QList<int>& elements, float voltScale, float currentScale)
{
    m_pa = new PowerAnalyzer;
    connectAs(*m_pa, "Corvane", 7, wiringIni(wiring, "[GUI]\nWave\\CrestFactor=3\n"));
    QByteArray frame = zeroFrame();
    // Each element gets the voltage (1, 0) and a current (0.5, -0.25) that is drawn dotted. Area 3
    // holds the six phasors of the wiring view: voltages 1, 2 and 3 along x, currents 0.5, 1.5 and
    // 2.5 along y. For e = 1 that is (2, 0) and (0, 1.5).
    for (int e = 0; e < 3; ++e) {
        putVector(frame, e, 0, 1.0f, 0.0f);
        putVector(frame, e, 1, 0.5f, -0.25f, 1);
        putVector(frame, 3, e, 1.0f + e, 0.0f);
        putVector(frame, 3, 3 + e, 0.0f, 0.5f + e);
    }
    // These four values come back in labelTexts(): the NaN and 0.125 as the two unbalance texts,
    // -120 as the angle from U1 to U2, and 30.5 as element 2's angle between voltage and current.
    put<float>(frame, vectorAreaBase(3) + 48, std::numeric_limits<float>::quiet_NaN());
    put<float>(frame, vectorAreaBase(3) + 52, 0.125f);
    put<float>(frame, vectorAreaBase(3) + 92, -120.0f);
    put<float>(frame, vectorAreaBase(1) + 100, 30.5f);
    QVERIFY(m_pa->setData(frame, 1));
    m_worker = new Vector;
    m_main = new VectorMainWidget;
    m_main->setWorker(m_worker);
    m_worker->setPowerAnalyzer(m_pa);
    VectorSettings list;
    for (int e : elements) {
        VectorSetting s;
        s.element = e;
        s.voltScale = voltScale;
        s.currentScale = currentScale;
        list << s;
    }
    m_worker->setVectorSettings(list);
    // Panes that are hidden are not filled, so all four are opened before the update below.
    m_worker->setSplitCount(4);
    m_main->resize(800, 600);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    // The frame was set before the worker knew the analyzer, so its arrival is announced by hand.
    m_worker->onDataUpdated(1);
}

void TestVectorPlotter::gridAndScales()
{
    // Both results fit an eighth of the shorter side, cut to a whole number: 300 / 8 = 37.5 gives
    // 37, and 80 / 8 gives 10.
    QCOMPARE(VectorPlotter::gridUnit(QSize(400, 300)), 37);
    QCOMPARE(VectorPlotter::gridUnit(QSize(100, 80)), 10);
    // 1.5 * 37 is 55.5. The wiring view (true) cuts it to 55, an element view keeps the fraction,
    // and this is why the two views can differ by a pixel.
    QCOMPARE(VectorPlotter::vectorScale(true, 1.5f, 37), 55.0);
    QCOMPARE(VectorPlotter::vectorScale(false, 1.5f, 37), 55.5);
    // A scale that is not a usable number draws at 1.
    QCOMPARE(VectorPlotter::vectorScale(false, std::numeric_limits<float>::quiet_NaN(), 37), 37.0);
    QCOMPARE(VectorPlotter::vectorScale(true, -2.0f, 37), 37.0);

    // The grid of a 400 x 300 pane: circles of 37, 74 and 111 around (200, 150),
    // axes 129 long (up, and 120° either side).
    VectorPlotter pane(nullptr, 0);
    // Without this the labels' minimum size could keep the pane from becoming 400 x 300, and the
    // pixel positions below would not hold.
    pane.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    pane.setMinimumSize(0, 0);
    pane.resize(400, 300);
    pane.setAutoFillBackground(true);
    QPalette black = pane.palette();
    black.setColor(QPalette::Window, Qt::black);
    pane.setPalette(black);
    // Hides every child widget so that label text cannot be taken for a grid line.
    for (QWidget* box : pane.findChildren<QWidget*>())
        box->hide();
    const QImage image = pane.grab().toImage();
    if (qEnvironmentVariableIsSet("VECTOR_GRAB"))
        image.save(qEnvironmentVariable("VECTOR_GRAB"));
    // Looks at the 3 x 3 pixels around a point, which allows for one pixel of rounding. A grey
    // above 60 counts, so softened line edges are found on the black ground.
    auto whiteNear = [&](int x, int y) {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (qGray(image.pixel(x + dx, y + dy)) > 60)
                    return true;
        return false;
    };
    // Each circle is looked for where it crosses the centre's height; a hit on either side is
    // enough.
    for (int r : {37, 74, 111}) {
        QVERIFY2(whiteNear(200 + r, 150) || whiteNear(200 - r, 150), qPrintable(QString::number(r)));
    }
    QCOMPARE(image.size(), QSize(400, 300));
    // 100 and 126 above the centre lie clear of the circles at 74 and 111, so only the upward axis
    // can light them. 134 is past its end at 129.
    QVERIFY(whiteNear(200, 150 - 100) && whiteNear(200, 150 - 126));
    QVERIFY(!whiteNear(200, 150 - 134));
    // Lower right axis at 120°: (sin 120°, cos 120°) times 100 from the centre.
    QVERIFY(whiteNear(200 + 87, 150 + 50));
}

void TestVectorPlotter::vectorsByView_data()
{
    QTest::addColumn<int>("wiring");
    QTest::addColumn<int>("element");
    QTest::addColumn<QStringList>("expected"); // colour and line of each vector

    // An element view draws 1.0 as 55.5 pixels: the voltage ends at 55, and the current (0.5,
    // -0.25) at 27.75 and 13.875, cut to 27 and 13. Its negative y points down the screen.
    QTest::newRow("element 2: its voltage and current")
        << 4 << 1
        << QStringList{"#ab539b 0,0-55,0", "#71c7d5 0,0-27,13 dotted"};
    QTest::newRow("wiring 1P3W: U3 and I3 left out")
        << 1 << 3
        << QStringList{"#efea3a 0,0-55,0", "#ab539b 0,0-110,0", "#6ab82d 0,0-0,-27", "#71c7d5 0,0-0,-82"};
    // At 55 pixels for 1.0, the voltages 1, 2 and 3 end at 55, 110 and 165. The currents 0.5, 1.5
    // and 2.5 give 27.5, 82.5 and 137.5, cut to 27, 82 and 137 and pointing up.
    QTest::newRow("wiring 3P4W: all six")
        << 4 << 3
        << QStringList{"#efea3a 0,0-55,0",  "#ab539b 0,0-110,0", "#e71f19 0,0-165,0",
                       "#6ab82d 0,0-0,-27", "#71c7d5 0,0-0,-82", "#eb5f1a 0,0-0,-137"};
}

void TestVectorPlotter::vectorsByView()
{
    QFETCH(int, wiring);
    QFETCH(int, element);
    QFETCH(QStringList, expected);
    setUp(wiring, {element, 0, 0, 0}, 1.5f, 1.5f);
    VectorPlotter* pane = m_main->plotters().at(0);
    pane->resize(400, 300); // unit 37: 55.5 per grid circle, 55 in the wiring view
    QStringList drawn;
    // Each stroke is written out as text, so one list comparison covers colour, end points,
    // dotting and drawing order, and a mismatch can be read in the output.
    for (const VectorPlotter::Stroke& s : pane->strokes()) {
        drawn << QStringLiteral("%1 %2,%3-%4,%5%6")
                     .arg(s.color.name())
                     .arg(s.line.x1())
                     .arg(s.line.y1())
                     .arg(s.line.x2())
                     .arg(s.line.y2())
                     .arg(s.dotted ? " dotted" : "");
    }
    QCOMPARE(drawn, expected);
}

// The panes let their grid pictures go while the view is hidden (another
// view shown) and draw them again when it shows: the same pixels.
void TestVectorPlotter::hiddenViewLooksTheSameWhenShown()
{
    setUp(1, {0, 1, 2, 0});
    QVERIFY(ScreenCheck::sameWhenShownAgain(m_main));
}

// Turning a float outside the range of int into an int is undefined in C++, so end points must be
// limited before they become a QPoint. Here 3.0e38 meets a scale of 1.0e30, whose product no float
// can hold, and the current scale is infinite.
void TestVectorPlotter::hugeOrBrokenValuesStayBounded()
{
    setUp(4, {3, 0, 0, 0}, 1.0e30f, std::numeric_limits<float>::infinity());
    QByteArray frame = zeroFrame();
    putVector(frame, 3, 0, std::numeric_limits<float>::quiet_NaN(), 1.0f);
    putVector(frame, 3, 1, 3.0e38f, -3.0e38f);
    QVERIFY(m_pa->setData(frame, 2));
    VectorPlotter* pane = m_main->plotters().at(0);
    const QList<VectorPlotter::Stroke> strokes = pane->strokes();
    QCOMPARE(strokes.size(), 5); // the one that is not a number is left out
    for (const VectorPlotter::Stroke& s : strokes) {
        QVERIFY(qAbs(s.line.x2()) <= 1000000);
        QVERIFY(qAbs(s.line.y2()) <= 1000000);
    }
    pane->grab(); // paints without trouble
}

void TestVectorPlotter::labelVisibilityByWiring_data()
{
    QTest::addColumn<int>("wiring");
    QTest::addColumn<int>("element");
    QTest::addColumn<QStringList>("shown");

    const QStringList all{"label_Pll",  "label_U1",  "label_U1I1", "label_U1I2",   "label_U1I3",
                          "label_U1U2", "label_U1U3", "label_Unb",  "label_UnbZero", "label_Wiring"};
    // Builds the list for a wiring view by taking labels away from the full set and adding the
    // boxes. label_Range is put in for every wiring, and the sorting matches shownLabels().
    auto without = [&](const QStringList& gone, const QStringList& extra) {
        QStringList s = all;
        for (const QString& g : gone)
            s.removeAll(g);
        s << extra << "label_Range";
        s.sort();
        return s;
    };
    // An element view uses the first box whatever the element is; only the angle label changes
    // with it, label_U1I1 for element 1 and label_U1I3 for element 3.
    QTest::newRow("element 1") << 4 << 0
                               << QStringList{"Element1Box", "label_Pll", "label_Range", "label_U1I1", "label_Wiring"};
    QTest::newRow("element 3") << 4 << 2
                               << QStringList{"Element1Box", "label_Pll", "label_Range", "label_U1I3", "label_Wiring"};
    // With two elements in use, the third box goes, and so do the angles to U3 and I3 and both
    // unbalance labels.
    QTest::newRow("wiring 1P3W")
        << 1 << 3
        << without({"label_U1", "label_U1U3", "label_U1I3", "label_Unb", "label_UnbZero"},
                   {"Element1Box", "Element2Box"});
    QTest::newRow("wiring 3P3W")
        << 2 << 3
        << without({"label_U1", "label_U1U3", "label_U1I3", "label_Unb", "label_UnbZero"},
                   {"Element1Box", "Element2Box"});
    QTest::newRow("wiring 3V3A") << 3 << 3
                                 << without({"label_U1", "label_UnbZero"},
                                            {"Element1Box", "Element2Box", "Element3Box"});
    QTest::newRow("wiring 3P4W") << 4 << 3
                                 << without({"label_U1"}, {"Element1Box", "Element2Box", "Element3Box"});
    QTest::newRow("no wiring view when standing alone") << 0 << 3 << QStringList{"label_Range"};
}

void TestVectorPlotter::labelVisibilityByWiring()
{
    QFETCH(int, wiring);
    QFETCH(int, element);
    QFETCH(QStringList, shown);
    setUp(wiring, {element, 0, 0, 0});
    // The first frame on a 1P2W instrument turns the wiring view to element 1;
    // ask for it again to see what the pane does with it.
    VectorSettings list = m_worker->vectorSettings();
    list[0].element = element;
    m_worker->setVectorSettings(list);
    QCOMPARE(shownLabels(m_main->plotters().at(0)), shown);
}

void TestVectorPlotter::labelsOffStayOff()
{
    setUp(4, {3, 0, 1, 2});
    m_worker->setLabelOn(false);
    VectorPlotter* pane = m_main->plotters().at(0);
    QCOMPARE(shownLabels(pane), QStringList{"label_Range"});
    // Setting the list again, a change of wiring and setElement() each touch what the pane shows;
    // none of them may bring a label back while labels are off. The range label is not covered by
    // the switch.
    m_worker->setVectorSettings(m_worker->vectorSettings());
    pane->onWiringChanged(4);
    pane->setElement();
    QCOMPARE(shownLabels(pane), QStringList{"label_Range"});
    // The texts are still filled.
    m_worker->onDataUpdated(3);
    QVERIFY(pane->label("label_E1_0")->text().startsWith("U1(1) = "));
    // Switching on again restores the boxes for the pane's present view, the third one included,
    // as this is 3P4W.
    m_worker->setLabelOn(true);
    QVERIFY(pane->box("Element3Box")->isVisibleTo(pane));
}

void TestVectorPlotter::labelTexts()
{
    setUp(4, {3, 1, 0, 0});
    m_worker->onDataUpdated(2);
    VectorPlotter* wiringPane = m_main->plotters().at(0);
    VectorPlotter* elementPane = m_main->plotters().at(1);
    QCOMPARE(wiringPane->label("label_Wiring")->text(), QStringLiteral("Wiring = 3P4W"));
    QCOMPARE(wiringPane->label("label_U1U2")->text(), QString::fromUtf8("φU1_U2 = -120.00°"));
    // A value that is not a number is written as nan and without the percent sign, while 0.125 in
    // the next check is rounded to two places.
    QCOMPARE(wiringPane->label("label_Unb")->text(), QStringLiteral("Unb(-)1 = nan"));
    QCOMPARE(wiringPane->label("label_UnbZero")->text(), QStringLiteral("Unb(0)1 = 0.13%"));
    QVERIFY(wiringPane->label("label_E3_0")->text().startsWith("U3(1) = "));
    // Label colours match the strokes: #71c7d5 is the second current and #ab539b the second
    // voltage in vectorsByView().
    QCOMPARE(wiringPane->label("label_E2_1")->styleSheet(), QStringLiteral("color:#71C7D5"));
    QVERIFY(wiringPane->label("label_Pll")->text().startsWith("PLL:U1 = "));

    QCOMPARE(elementPane->label("label_Wiring")->text(), QStringLiteral("Element2"));
    QCOMPARE(elementPane->label("label_U1I2")->text(), QString::fromUtf8("φU2_I2 = 30.50°"));
    // The first box carries element 2's values here, so its text and colour follow the element and
    // not the object name.
    QVERIFY(elementPane->label("label_E1_0")->text().startsWith("U2(1) = "));
    QCOMPARE(elementPane->label("label_E1_0")->styleSheet(), QStringLiteral("color:#AB539B"));
    // One grid circle stands for the range times the crest factor.
    const QString range = elementPane->label("label_Range")->text();
    // Comparing the two results with != demands exactly one separator: a comma when both ranges
    // share a line, or a line break when they stand on two.
    QVERIFY2(range.contains(',') != range.contains('\n'), qPrintable(range));

    // Hidden panes are left alone.
    m_worker->setSplitCount(1);
    const QString before = elementPane->label("label_Wiring")->text();
    VectorSettings list = m_worker->vectorSettings();
    list[1].element = 2;
    m_worker->setVectorSettings(list);
    m_worker->onDataUpdated(3);
    QCOMPARE(elementPane->label("label_Wiring")->text(), before);
}

void TestVectorPlotter::fontFitting_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("margin");
    QTest::addColumn<bool>("twoLines");
    // 10.5 pixels at 96 dpi are 10.5 * 72 / 96 = 7.875 points, which is why fontFitting() skips
    // screens of another density.
    QTest::newRow("tall pane") << QSize(300, 600) << 10.5 * 72 / 96 << 5 << true;
    QTest::newRow("tiny pane") << QSize(100, 80) << 5.5 << 1 << false;
    QTest::newRow("huge pane") << QSize(2000, 1500) << 10.0 << 10 << false;
}

void TestVectorPlotter::fontFitting()
{
    QFETCH(QSize, size);
    QFETCH(double, points);
    QFETCH(int, margin);
    QFETCH(bool, twoLines);
    setUp(4, {0, 0, 0, 0});
    VectorPlotter* pane = m_main->plotters().at(0);
    if (pane->logicalDpiY() != 96)
        QSKIP("the expected sizes are for a 96 dpi screen");
    // The pane on its own, free of the labels' minimum size.
    pane->setParent(nullptr);
    pane->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    pane->setMinimumSize(0, 0);
    pane->resize(size);
    pane->show();
    // A top-level window may get its size from the window system a little later, so the size is
    // polled before the fonts are compared.
    QTRY_COMPARE(pane->size(), size);
    QCOMPARE(pane->label("label_E1_3")->font().pointSizeF(), points);
    QCOMPARE(pane->label("label_Range")->font().pointSizeF(), points);
    QCOMPARE(pane->layout()->contentsMargins().left(), margin);
    QCOMPARE(pane->layout()->contentsMargins().bottom(), margin);
    // The line break is part of the range text, so the label is filled again at the new size
    // before it is checked.
    m_worker->onDataUpdated(2);
    QCOMPARE(pane->label("label_Range")->text().contains('\n'), twoLines);
    // setParent(nullptr) took the pane away from m_main, so cleanup() would no longer delete it
    // along with the main widget.
    delete pane;
}

void TestVectorPlotter::arrange_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<QPoint>>("cells"); // (column, row) of each shown pane
    QTest::newRow("one") << 1 << QList<QPoint>{{0, 0}};
    QTest::newRow("two side by side") << 2 << QList<QPoint>{{0, 0}, {1, 0}};
    QTest::newRow("three in one row") << 3 << QList<QPoint>{{0, 0}, {1, 0}, {2, 0}};
    QTest::newRow("four as a grid") << 4 << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    QTest::newRow("more than four shows four") << 9 << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    QTest::newRow("none shows one") << 0 << QList<QPoint>{{0, 0}};
}

void TestVectorPlotter::arrange()
{
    QFETCH(int, count);
    QFETCH(QList<QPoint>, cells);
    setUp(4, {0, 1, 2, 3});
    // Starting from four panes makes the second call take the surplus ones out of the grid, where
    // indexOf() then gives -1, and not merely leave them unadded.
    m_main->arrange(4);
    m_main->arrange(count);
    QGridLayout* grid = m_main->gridLayout();
    for (int i = 0; i < 4; ++i) {
        VectorPlotter* pane = m_main->plotters().at(i);
        const int at = grid->indexOf(pane);
        QCOMPARE(pane->isVisibleTo(m_main), i < cells.size());
        if (i >= cells.size()) {
            QCOMPARE(at, -1);
            continue;
        }
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
        // The grid reports row before column, but the expected points hold the column as x: the
        // third of four panes is at row 1, column 0, which is (0, 1).
        QCOMPARE(QPoint(column, row), cells.at(i));
    }
}

void TestVectorPlotter::rightClickAsksForSettings()
{
    setUp(4, {0, 0, 0, 0});
    QSignalSpy spy(m_main, &VectorMainWidget::showSettingsWidget);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10));
    // sendEvent() delivers before it returns, so the signal can be counted at once. The event goes
    // to a pane, the signal comes from the main widget.
    QApplication::sendEvent(m_main->plotters().at(0), &event);
    QCOMPARE(spy.count(), 1);
}

TESMOND_TEST_MAIN(TestVectorPlotter)
#include "tst_vectorplotter.moc"
