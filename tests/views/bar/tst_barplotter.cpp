#include "support/testenv.h"
#include "support/screencheck.h"

#include "controls/barsplitterwidget.h"
#include "controls/spliterrowwidget.h"
#include "core/poweranalyzer.h"
#include "views/bar/barlabelwidget.h"
#include "views/bar/barmainwidget.h"
#include "views/bar/barplotter.h"
#include "views/bar/barworker.h"

#include "bartestsupport.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTranslator>

#include <cmath>

using namespace BarTest;

namespace {

// Steps of a live graph between two looks at the screen.
enum Step
{
    NewValues,     // every order but the first changes by about a third
    NewDecade,     // the largest value rises past its decade: new scale
    FewerOrders,   // the frame holds ten harmonic rows: orders above lose their values
    OrderWindow,   // orders 2 to 12
    CursorsMoved,  // orders 5 and 18
    LinearScale,   // manual linear scale up to 300
    HideRows,      // table and cursor rows hidden
    ShowRows,      // and shown again
    Resize,        // the view resized
    Language,      // the table headers translated
    WhileHidden,   // the frame arrives while the view is hidden, then it shows
    FourGraphs,    // the view splits into four graphs
    OneGraph       // and back into one
};

// Renames the table headers, as a new language does.
class HeaderTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (qstrcmp(context, "BarLabelWidget") != 0)
            return QString();
        if (qstrcmp(source, "Order") == 0)
            return QStringLiteral("Harmonic order");
        if (qstrcmp(source, "Rank") == 0)
            return QStringLiteral("No.");
        return QString();
    }
};

// What a widget's paints covered while it was watched.
class PaintedArea : public QObject
{
public:
    QRegion area;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            area += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

} // namespace

// The bar graphs: scales and their texts, value to height, the bars and
// cursor markers a window of harmonic values draws, the table of the
// largest orders, the read-out font and the arrangement of the graphs.
class TestBarPlotter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void scales_data();
    void scales();
    void scaleTexts_data();
    void scaleTexts();
    void valueToHeight_data();
    void valueToHeight();
    void itemNames();
    void barsOfAWindow();
    void negativeValueOnLinearBottom();
    void tableAndCursors();
    void emptyWindow();
    void newFramePaintsOnce();
    void hiddenViewLooksTheSameWhenShown();
    void repaintShowsTheWholeChange_data();
    void repaintShowsTheWholeChange();
    void readOutFont_data();
    void readOutFont();
    void readOutLooksAsItsLabels_data();
    void readOutLooksAsItsLabels();
    void arrangement_data();
    void arrangement();
    void rightClickAsksForSettings();

private:
    void setUp(const QList<float>& u, const QString& model = "Corvane");

    PowerAnalyzer* m_pa = nullptr;
    Bar* m_bar = nullptr;
    BarMainWidget* m_main = nullptr;
};

void TestBarPlotter::init()
{
    TestEnv::clearSettings();
}

void TestBarPlotter::cleanup()
{
    delete m_main;
    m_main = nullptr;
    delete m_bar;
    m_bar = nullptr;
    delete m_pa;
    m_pa = nullptr;
}

// The graphs let their grid pictures go while the view is hidden (another
// view shown) and draw them again when it shows: the same pixels.
void TestBarPlotter::hiddenViewLooksTheSameWhenShown()
{
    setUp({230.0f, 0.5f, 9.0f, 0.25f, 4.0f, 0.125f, 2.0f});
    m_main->resize(800, 500);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    QVERIFY(ScreenCheck::sameWhenShownAgain(m_main));
}

void TestBarPlotter::setUp(const QList<float>& u, const QString& model)
{
    m_pa = new PowerAnalyzer;
    connectAs(*m_pa, model, 7, wiringIni(4, "[Element0]\nHARM\\TotalMax=50\n"));
    QVERIFY(m_pa->setData(harmonicFrame(u), 1));
    m_bar = new Bar;
    m_bar->setPowerAnalyzer(m_pa);
    m_main = new BarMainWidget;
    m_main->setWorker(m_bar);
    m_bar->onDataUpdated(1);
}

void TestBarPlotter::scales_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("vertical");
    QTest::addColumn<int>("xPosition");
    QTest::addColumn<int>("item");
    QTest::addColumn<double>("manual");
    QTest::addColumn<double>("largest");
    QTest::addColumn<double>("upper");
    QTest::addColumn<double>("lower");
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<bool>("middle");

    QTest::newRow("auto U, 230") << 0 << 1 << 0 << 36 << 10.0 << 230.0 << 1000.0 << 0.001 << true << false;
    QTest::newRow("auto U, exactly 1000") << 0 << 1 << 0 << 36 << 10.0 << 1000.0 << 1000.0 << 0.001 << true << false;
    QTest::newRow("auto Q, nothing") << 0 << 0 << 0 << 40 << 10.0 << 0.0 << 1e-9 << 1e-15 << true << false;
    QTest::newRow("auto P, 1e12") << 0 << 1 << 0 << 38 << 10.0 << 1e12 << 1e12 << 1e6 << true << false;
    QTest::newRow("auto λ, 0.5") << 0 << 1 << 0 << 41 << 10.0 << 0.5 << 0.55 << -0.55 << false << true;
    QTest::newRow("auto φ, nothing") << 0 << 1 << 0 << 42 << 10.0 << 0.0 << 1.0 << -1.0 << false << true;
    QTest::newRow("manual log 1500") << 1 << 1 << 0 << 36 << 1500.0 << 0.0 << 10000.0 << 0.01 << true << false;
    QTest::newRow("manual log 0.1") << 1 << 1 << 1 << 37 << 0.1 << 0.0 << 0.1 << 1e-7 << true << false;
    QTest::newRow("manual linear bottom") << 1 << 0 << 0 << 36 << 10.0 << 0.0 << 10.0 << 0.0 << false << false;
    QTest::newRow("manual linear centre") << 1 << 0 << 1 << 43 << 90.0 << 0.0 << 90.0 << -90.0 << false << true;
}

void TestBarPlotter::scales()
{
    QFETCH(int, mode);
    QFETCH(int, vertical);
    QFETCH(int, xPosition);
    QFETCH(int, item);
    QFETCH(double, manual);
    QFETCH(double, largest);
    QFETCH(double, upper);
    QFETCH(double, lower);
    QFETCH(bool, logarithmic);
    QFETCH(bool, middle);
    const BarPlotter::Scale s = BarPlotter::computeScale(mode, vertical, xPosition, item, manual, largest);
    // Powers of ten exactly, not by repeated multiplication.
    QCOMPARE(s.upper, upper);
    QVERIFY2(std::fabs(s.lower - lower) <= 1e-12 * std::fabs(upper), qPrintable(QString::number(s.lower, 'g', 17)));
    QCOMPARE(s.logarithmic, logarithmic);
    QCOMPARE(s.middleBaseline, middle);
    if (logarithmic)
        QVERIFY(std::fabs(s.logRange - 6.0) < 1e-9);
}

void TestBarPlotter::scaleTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("text");
    QTest::newRow("1000 V") << 1000.0 << 36 << "1.000KV";
    QTest::newRow("0.001 V") << 0.001 << 36 << "1.000mV";
    QTest::newRow("-0.0123 A") << -0.0123 << 37 << "-12.300mA";
    QTest::newRow("2e12 W") << 2e12 << 38 << "2.000TW";
    QTest::newRow("3e-6 var") << 3e-6 << 40 << QString::fromUtf8("3.000μvar");
    QTest::newRow("1e-15 VA") << 1e-15 << 39 << "1.000fVA";
    QTest::newRow("below femto: no prefix") << 1e-18 << 36 << "0.000V";
    QTest::newRow("phase, two decimals") << -180.0 << 42 << QString::fromUtf8("-180.00°");
    QTest::newRow("λ has no unit") << 0.55 << 41 << "550.000m";
}

void TestBarPlotter::scaleTexts()
{
    QFETCH(double, value);
    QFETCH(int, item);
    QFETCH(QString, text);
    QCOMPARE(BarPlotter::scaleText(value, item), text);
}

void TestBarPlotter::valueToHeight_data()
{
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("height");
    // Log scale 1e-3 .. 1e3 on 600 pixels: 100 pixels a decade.
    QTest::newRow("log 1") << true << 1.0 << 300.0;
    QTest::newRow("log 100") << true << 100.0 << 500.0;
    QTest::newRow("log -100 negated") << true << -100.0 << -500.0;
    QTest::newRow("log below lower") << true << 0.0005 << 0.0;
    QTest::newRow("log zero") << true << 0.0 << 0.0;
    QTest::newRow("log not a number") << true << std::nan("") << 0.0;
    // Linear scale, upper 10, 600 pixels.
    QTest::newRow("linear 5") << false << 5.0 << 300.0;
    QTest::newRow("linear -5") << false << -5.0 << -300.0;
    QTest::newRow("linear tiny") << false << 1e-16 << 0.0;
}

void TestBarPlotter::valueToHeight()
{
    QFETCH(bool, logarithmic);
    QFETCH(double, value);
    QFETCH(double, height);
    const BarPlotter::Scale s = logarithmic ? BarPlotter::computeScale(0, 1, 0, 36, 0, 230.0)
                                            : BarPlotter::computeScale(1, 0, 0, 36, 10.0, 0);
    QVERIFY(std::fabs(BarPlotter::valueToHeight(s, value, 600) - height) < 1e-6);
}

void TestBarPlotter::itemNames()
{
    QCOMPARE(BarPlotter::itemName(0, 0, "x"), QStringLiteral("U1"));
    QCOMPARE(BarPlotter::itemName(2, 3, "x"), QString::fromUtf8("PΣ"));
    QCOMPARE(BarPlotter::itemName(7, 1, "x"), QString::fromUtf8("φU2"));
    QCOMPARE(BarPlotter::itemName(9, 1, "keep"), QStringLiteral("keep"));
    QCOMPARE(BarPlotter::itemName(1, 4, "x"), QStringLiteral("I"));
}

void TestBarPlotter::barsOfAWindow()
{
    // Orders 1 to 50 of U1: 230 V at the fundamental, decaying odd orders.
    QList<float> u;
    for (int n = 1; n <= 50; ++n)
        u << (n == 1 ? 230.0f : n % 2 ? 230.0f * 0.05f / n : 0.0f);
    setUp(u);
    m_bar->setBarEndOrder(50);
    BarPlotter* pane = m_main->plotters().at(0);
    pane->resize(500, 400);
    pane->refresh();
    const QVector<BarPlotter::BarRect> bars = pane->bars();
    QCOMPARE(bars.size(), 50);
    // Slot 10 pixels, bars 3 wide, left edges at 3, 13, 23...
    QCOMPARE(bars.at(0).rect.left(), 3);
    QCOMPARE(bars.at(1).rect.left(), 13);
    QCOMPARE(bars.at(2).rect.left(), 23);
    QCOMPARE(bars.at(0).rect.width(), 3);
    // Log scale 1e-3 .. 1e3: 230 V rises log10(230e3) / 6 of the pane from 3 above the bottom.
    QCOMPARE(bars.at(0).rect.bottom(), 400 - 3 - 1);
    QCOMPARE(bars.at(0).rect.height(), int(std::log10(230.0 / 0.001) * 400 / 6));
    QVERIFY(!bars.at(0).red);
    QCOMPARE(bars.at(1).rect.height(), 0); // even orders hold 0: no bar
    QCOMPARE(pane->labels()->label("scale")->text(), QStringLiteral("(Log Scale) 1~50"));
    QCOMPARE(pane->labels()->label("upperValue")->text(), QStringLiteral("1.000KV"));
    QCOMPARE(pane->labels()->label("lowerValue")->text(), QStringLiteral("1.000mV"));
    QCOMPARE(pane->labels()->label("upperItem")->text(), QStringLiteral("U1"));
}

void TestBarPlotter::negativeValueOnLinearBottom()
{
    setUp({-5.0f, 2.0f});
    Bar::BarItem item = m_bar->barItem(0);
    item.scaleMode = 1;
    item.vertical = 0;
    item.xPosition = 0;
    item.upperScale[0] = 10.0;
    m_bar->setBarItem(0, item);
    BarPlotter* pane = m_main->plotters().at(0);
    pane->resize(500, 400);
    pane->refresh();
    const QVector<BarPlotter::BarRect> bars = pane->bars();
    // Half the pane high, red, rising from 3 pixels above the bottom.
    QCOMPARE(bars.at(0).order, 1);
    QVERIFY(bars.at(0).red);
    QCOMPARE(bars.at(0).rect.height(), 200);
    QCOMPARE(bars.at(0).rect.bottom(), 400 - 3 - 1);
    QVERIFY(!bars.at(1).red);
    QCOMPARE(bars.at(1).rect.height(), 80);
    QCOMPARE(pane->labels()->label("scale")->text(), QStringLiteral("(Linear Scale) 1~10"));

    // The same item centred: positive up from the middle, negative down, all green.
    item.xPosition = 1;
    m_bar->setBarItem(0, item);
    pane->refresh();
    const QVector<BarPlotter::BarRect> centred = pane->bars();
    QVERIFY(!centred.at(0).red);
    QCOMPARE(centred.at(0).rect.top(), 200);
    QCOMPARE(centred.at(0).rect.height(), 100);
    QCOMPARE(centred.at(1).rect.bottom(), 199);
}

void TestBarPlotter::tableAndCursors()
{
    setUp({230.0f, 0.5f, 9.0f, 0.25f, 4.0f, 0.125f, 2.0f});
    Bar::BarItem item = m_bar->barItem(0);
    item.sort = true;
    m_bar->setBarItem(0, item);
    m_bar->setBarCursorSwitch(true);
    m_bar->setBarC1Order(3);
    m_bar->setBarC2Order(45); // outside the window 1..10
    BarPlotter* pane = m_main->plotters().at(0);
    pane->resize(500, 400);
    pane->refresh();
    BarLabelWidget* labels = pane->labels();
    QVERIFY(!labels->label("order1")->isHidden());
    QVERIFY(!labels->label("Yp")->isHidden());
    QCOMPARE(labels->label("order1")->text(), QStringLiteral("1"));
    QCOMPARE(labels->label("order2")->text(), QStringLiteral("3"));
    QCOMPARE(labels->label("order3")->text(), QStringLiteral("5"));
    QVERIFY(labels->label("value2")->text().startsWith("9."));
    // Orders 8 to 10 hold 0: valid values, at the end of the list.
    QCOMPARE(pane->orderList().size(), 10);
    QCOMPARE(labels->label("Xp")->text(), QStringLiteral("X+Order:3"));
    QCOMPARE(labels->label("Xx")->text(), QStringLiteral("XxOrder:45"));
    QVERIFY(labels->label("Yp")->text().startsWith("Y+:9."));
    QVERIFY(labels->label("Yp")->text().endsWith("V"));
    pane->bars();
    QVERIFY(pane->c1Marker() != QPoint());
    QCOMPARE(pane->c2Marker(), QPoint()); // outside the window: no marker
    // The table hides with the sort switch.
    item.sort = false;
    m_bar->setBarItem(0, item);
    QVERIFY(labels->label("order1")->isHidden());
    m_bar->setBarCursorSwitch(false);
    QVERIFY(labels->label("Yp")->isHidden());
}

void TestBarPlotter::emptyWindow()
{
    setUp({}, "Corvane");
    // A frame without harmonic rows: every order invalid.
    QVERIFY(m_pa->setData(zeroFrame(), 2));
    m_bar->onDataUpdated(2);
    BarPlotter* pane = m_main->plotters().at(0);
    pane->resize(500, 400);
    pane->refresh();
    QCOMPARE(pane->bars().size(), 0);
    QCOMPARE(pane->scale().upper, 1e-9);
    for (int r = 1; r <= 10; ++r)
        QCOMPARE(pane->labels()->label(QStringLiteral("order%1").arg(r).toLatin1())->text(), QStringLiteral("------"));
    QCOMPARE(pane->labels()->label("deltaY")->text(), QString::fromUtf8("△Y:------"));
    pane->grab();
}

// A new frame while the graphs are shown is painted in one pass: the
// read-out texts change with the frame, not during the paint, where each
// changed label would ask for a second paint of the graph under it.
void TestBarPlotter::newFramePaintsOnce()
{
    setUp({230.0f, 0.5f, 9.0f, 0.25f, 4.0f, 0.125f, 2.0f});
    Bar::BarItem item = m_bar->barItem(0);
    item.sort = true;
    m_bar->setBarItem(0, item);
    m_bar->setBarCursorSwitch(true);
    m_main->resize(800, 500);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    QTest::qWait(50);

    struct PaintCount : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } count;
    BarPlotter* pane = m_main->plotters().at(0);
    pane->installEventFilter(&count);
    QVERIFY(m_pa->setData(harmonicFrame({231.0f, 0.6f, 9.5f, 0.3f, 4.5f, 0.2f, 2.5f}), 2));
    m_bar->onDataUpdated(2);
    m_main->update(); // as the window asks with every frame
    QTest::qWait(100);
    QCOMPARE(count.paints, 1);
    QVERIFY(pane->labels()->label("value2")->text().startsWith("9.5"));
}

void TestBarPlotter::repaintShowsTheWholeChange_data()
{
    QTest::addColumn<QList<int>>("steps");
    QTest::newRow("new values") << QList<int>{NewValues, NewValues};
    QTest::newRow("largest value past its decade") << QList<int>{NewDecade, NewValues};
    QTest::newRow("orders lose their values") << QList<int>{FewerOrders, NewValues};
    QTest::newRow("order window") << QList<int>{OrderWindow, NewValues};
    QTest::newRow("cursors moved") << QList<int>{CursorsMoved, NewValues};
    QTest::newRow("linear scale") << QList<int>{LinearScale, NewValues, NewValues};
    QTest::newRow("rows hidden and shown") << QList<int>{HideRows, NewValues, ShowRows, NewValues};
    QTest::newRow("resized") << QList<int>{Resize, NewValues};
    QTest::newRow("new language") << QList<int>{Language, NewValues};
    QTest::newRow("frame while hidden") << QList<int>{WhileHidden, NewValues};
    QTest::newRow("graphs added and taken away") << QList<int>{FourGraphs, NewValues, OneGraph, NewValues};
}

// The graph repaints only what a frame or setting changed; after each step
// what is on screen must be exactly what a paint of the whole view gives:
// no bar, marker or text left over from before.
void TestBarPlotter::repaintShowsTheWholeChange()
{
    QFETCH(QList<int>, steps);
    // Decaying odd orders, plus large ones at 17 to 20 whose bars rise
    // under the table at the top right.
    auto frame = [](double factor, float first) {
        QList<float> u;
        for (int n = 1; n <= 20; ++n) {
            const double v = n == 1 ? first : n >= 17 ? 100.0 + 10 * (n - 17) : n % 2 ? 30.0 / n : 0.02 * n;
            u << float(n == 1 ? v : v * factor);
        }
        return u;
    };
    setUp(frame(1.0, 230.0f));
    m_bar->setBarStartOrder(1);
    m_bar->setBarEndOrder(20);
    m_bar->setBarCursorSwitch(true);
    m_bar->setBarC1Order(3);
    m_bar->setBarC2Order(17);
    Bar::BarItem item = m_bar->barItem(0);
    item.sort = true;
    m_bar->setBarItem(0, item);
    m_main->resize(800, 500);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    BarPlotter* pane = m_main->plotters().at(0);
    BarLabelWidget* labels = pane->labels();
    HeaderTranslator translator;

    auto settle = [] {
        for (int k = 0; k < 3; ++k) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    };
    settle();
    quint64 number = 1;
    double factor = 1.0;
    float first = 230.0f;
    int rows = 52;
    for (int step : steps) {
        PaintedArea painted;
        labels->installEventFilter(&painted);
        switch (step) {
        case NewValues:
            factor = factor == 1.0 ? 1.3 : 1.0;
            break;
        case NewDecade:
            first = 2300.0f;
            break;
        case FewerOrders:
            rows = 10;
            break;
        case OrderWindow:
            m_bar->setBarStartOrder(2);
            m_bar->setBarEndOrder(12);
            break;
        case CursorsMoved:
            m_bar->setBarC1Order(5);
            m_bar->setBarC2Order(18);
            break;
        case LinearScale:
            item.scaleMode = 1;
            item.vertical = 0;
            item.upperScale[0] = 300.0;
            m_bar->setBarItem(0, item);
            break;
        case HideRows:
        case ShowRows:
            item.sort = step == ShowRows;
            m_bar->setBarItem(0, item);
            m_bar->setBarCursorSwitch(step == ShowRows);
            break;
        case Resize:
            m_main->resize(640, 420);
            break;
        case Language:
            QVERIFY(QCoreApplication::installTranslator(&translator));
            break;
        case WhileHidden:
            m_main->hide();
            factor = 1.6;
            break;
        case FourGraphs:
        case OneGraph:
            m_bar->setBarScreenSplit(step == FourGraphs ? 3 : 0);
            break;
        }
        // A frame follows every step, as it does live within 300 ms.
        ++number;
        QVERIFY(m_pa->setData(harmonicFrame(frame(factor, first), rows), number));
        m_bar->onDataUpdated(int(number));
        m_main->update(); // as the window asks with every frame
        if (step == WhileHidden) {
            m_main->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_main));
        }
        settle();
        labels->removeEventFilter(&painted);

        const int differing = ScreenCheck::pixelsDiffering(m_main, m_main);
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("step %1: %2 pixels differ").arg(step).arg(differing)));

        if (step == NewValues && steps.first() == NewValues) {
            // New values alone: the changed texts are drawn again, a text
            // that stayed and lies over no changed bar is not.
            QVERIFY(painted.area.intersects(labels->label("value2")->geometry()));
            QVERIFY(!painted.area.intersects(labels->label("upperItem")->geometry()));
            QVERIFY(!painted.area.intersects(labels->label("rank")->geometry()));
        }
    }
    QCoreApplication::removeTranslator(&translator);
}

void TestBarPlotter::readOutFont_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("points");
    QTest::addColumn<int>("spacing");
    QTest::newRow("240 high") << 240 << 7.5 << 5;
    QTest::newRow("60 high") << 60 << 5.0 << 2;
    QTest::newRow("900 high") << 900 << 10.0 << 10;
}

void TestBarPlotter::readOutFont()
{
    QFETCH(int, height);
    QFETCH(double, points);
    QFETCH(int, spacing);
    BarLabelWidget panel;
    if (panel.logicalDpiY() != 96)
        QSKIP("the expected sizes are for a 96 dpi screen");
    panel.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    panel.setMinimumSize(0, 0);
    panel.resize(500, height);
    panel.show();
    QTRY_COMPARE(panel.height(), height);
    QCOMPARE(panel.label("value7")->font().pointSizeF(), points);
    QCOMPARE(panel.label("scale")->font().pointSizeF(), points);
    auto* grid = panel.findChild<QGridLayout*>();
    QCOMPARE(grid->horizontalSpacing(), spacing);
    QCOMPARE(grid->contentsMargins().left(), spacing);
}

void TestBarPlotter::readOutLooksAsItsLabels_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("rowsShown");
    QTest::newRow("small, everything shown") << 150 << true;
    QTest::newRow("large, table and cursors hidden") << 700 << false;
}

// The panel draws its labels' texts itself; what the user sees must be
// what the labels would paint: same places, fonts, colour and clipping.
// The texts change once after the first paint, as with a new frame.
void TestBarPlotter::readOutLooksAsItsLabels()
{
    QFETCH(int, height);
    QFETCH(bool, rowsShown);
    BarLabelWidget panel;
    panel.layout()->setSizeConstraint(QLayout::SetNoConstraint);
    panel.setMinimumSize(0, 0);
    panel.resize(420, height);
    panel.setCursorRowsVisible(rowsShown);
    panel.setTableVisible(rowsShown);
    auto fill = [&](const QString& value) {
        panel.setScaleTexts(QStringLiteral("U1"), QStringLiteral("1.000KV"), QStringLiteral("U1"),
                            QStringLiteral("1.000mV"), QStringLiteral("(Log Scale) 1~100"));
        for (int row = 0; row < 10; ++row) {
            panel.setOrderText(row, QString::number(2 * row + 1));
            panel.setValueText(row, value.arg(row) + QString::fromUtf8("μV"));
        }
        panel.setC1OrderText(QStringLiteral("3"));
        panel.setC2OrderText(QStringLiteral("45"));
        panel.setC1ValueText(value.arg(1));
        panel.setC2ValueText(QStringLiteral("------"));
        panel.setDeltaText(value.arg(7) + QString::fromUtf8("°"));
    };
    fill(QStringLiteral("12.34%1"));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.grab();
    fill(QStringLiteral("-0.0%1"));
    QCoreApplication::processEvents();
    const QImage painted = panel.grab().toImage();

    // The labels paint themselves, the panel nothing.
    class NoPaint : public QObject
    {
    public:
        bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Paint; }
    } noPaint;
    for (QLabel* label : panel.findChildren<QLabel*>())
        label->removeEventFilter(&panel);
    panel.installEventFilter(&noPaint);
    const QImage own = panel.grab().toImage();
    QCOMPARE(painted.size(), own.size());
    int differing = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            differing += painted.pixel(x, y) != own.pixel(x, y);
    QCOMPARE(differing, 0);
    // And they did draw something.
    QVERIFY(own != QImage(own.size(), own.format()));
}

void TestBarPlotter::arrangement_data()
{
    QTest::addColumn<int>("split");
    QTest::addColumn<QList<int>>("rows"); // panes per row
    QTest::newRow("one") << 0 << QList<int>{1, 0, 0};
    QTest::newRow("three, one a row") << 2 << QList<int>{1, 1, 1};
    QTest::newRow("four, two a row") << 3 << QList<int>{2, 2, 0};
    QTest::newRow("six") << 5 << QList<int>{2, 2, 2};
    QTest::newRow("stored 9 shows six") << 9 << QList<int>{2, 2, 2};
}

void TestBarPlotter::arrangement()
{
    QFETCH(int, split);
    QFETCH(QList<int>, rows);
    setUp({230.0f});
    m_bar->setBarScreenSplit(split);
    m_main->resize(800, 600);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    QList<int> counts;
    for (SpliterRowWidget* row : m_main->splitter()->rows()) {
        int shown = 0;
        for (BarPlotter* p : m_main->plotters())
            shown += row->isAncestorOf(p) && p->isVisible();
        counts << shown;
    }
    QCOMPARE(counts, rows);
}

void TestBarPlotter::rightClickAsksForSettings()
{
    setUp({230.0f});
    m_main->show();
    QSignalSpy spy(m_main, &BarMainWidget::showSettingsWidget);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10));
    QApplication::sendEvent(m_main->plotters().at(0)->labels()->label("scale"), &event);
    QCOMPARE(spy.count(), 1);
}

TESMOND_TEST_MAIN(TestBarPlotter)
#include "tst_barplotter.moc"
