/*
 * Checks the trend settings page and its channel rows together with a real Trend worker, without a
 * main window or a network. Page builds the module on a fixture, plays settings and one data frame
 * into it, and leaves an empty command buffer. Tests then either change the worker and look at the
 * page, or operate the controls and look at the worker, the stored settings and the exact command
 * lines. Some tests detach the worker with setWorker(nullptr) to see what a row does by itself.
 * Stored settings are shared by the whole program, so they are cleared before each test.
 */
#include "support/testenv.h"

#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "views/trend/trend.h"
#include "views/trend/trenditem.h"
#include "views/trend/trendmodule.h"
#include "views/trend/trendsettingswidget.h"

#include "trendtestsupport.h"
#include "ui_trenditem.h"
#include "ui_trendsettingswidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QSignalSpy>

using namespace TrendTest;

// The channel row and the settings page, wired to a worker as the module
// wires them: the row's element groups and its report sequence, the page's
// switches, lists and commands, and the property bindings both ways.
class TestTrendSettings : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every data row, not once per test function.
    void init();

    void rowElementGroups_data();
    void rowElementGroups();
    void rowReportSequence_data();
    void rowReportSequence();
    void rowOrderFollowsTheFunction();
    void rowOrderRangeAndMissingElement();
    void rowScaleFieldsFollowTheWorker();
    void sameElementGroup_data();
    void sameElementGroup();

    void timeDivChoices();
    void timeDivIndexFollowsTheWorker();
    void channelSwitches_data();
    void channelSwitches();
    void orderRangeByFamily_data();
    void orderRangeByFamily();
    void harmonicsOptionHidesOrder();
    void scaleFieldsShowTheWorkersValues();
    void hiddenPageTakesTheScalesWhenShown();
    void repeatedChoicesSendAgain();
    void workerCursorChoiceReachesThePage();
    void rowChoicesReachTheWorker();

    void bindingRoundTrips_data();
    void bindingRoundTrips();
    void pageShowsStoredValuesAtOnce();
    void mirrorValuesStayWithTheWorker();
    void factoryBuildsTheModule();
};

namespace {

QStringList entries(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// The user's pick of an entry: it becomes current, then the box reports
// the activation, as a click in its list does.
void pick(QComboBox* box, const QString& text)
{
    // The check leaves just this helper. When the entry is missing the test is marked as failed,
    // but the caller goes on, so later failures may be mere consequences.
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// Cuts the buffer into commands and gives each its newline back, so expectations can be written as
// the exact text sent, with the blank before the newline. An empty buffer gives an empty list.
QList<QByteArray> lines(const QByteArray& bytes)
{
    QList<QByteArray> list;
    for (const QByteArray& line : bytes.split('\n'))
        if (!line.isEmpty())
            list << line + '\n';
    return list;
}

// The trend module on a connected analyzer, commands in a buffer, the first
// frame delivered (the page knows the model's elements).
struct Page
{
    // The order of these members matters. They are initialised from top to bottom, and each
    // pointer is fetched from the one before it. On destruction the module goes before the
    // fixture, whose buffer and analyzer the worker still points to.
    Fixture f;
    TrendModule module;
    Trend* trend;
    TrendSettingsWidget* page;
    Ui::TrendSettingsWidget* ui;

    // The page is built before the worker has a device or an analyzer, so it has to pick up the
    // model, the settings and the elements from the updates played in afterwards.
    explicit Page(const QString& model = QStringLiteral("Forlin"),
                  const QByteArray& ini = "[SYS]\nUPDATERATE=500\nHA=1\n[LEDKEY]\nWiringMethod=4\n")
        : f(model, ini), trend(module.trendWorker()), page(module.trendSettingsWidget()), ui(page->form())
    {
        trend->setScpiDevice(&f.buffer);
        trend->setPowerAnalyzer(&f.pa);
        // Settings come before the first frame, as they do on a connection. The final take()
        // throws away whatever the set-up sent, so a test's first take() returns its own commands.
        trend->onSettingsUpdated();
        f.pa.setData(f.frame, 1);
        trend->onDataUpdated(1);
        f.take();
    }
    TrendItem* row(int k) const { return page->items().at(k); }
    // Typing needs the page on screen: a field keeps the text it had when
    // it got the focus to fall back on.
    bool showTab(int tab)
    {
        page->show();
        page->setCurrentIndex(tab);
        return QTest::qWaitForWindowExposed(page);
    }
    static void type(MyLineEdit* field, const QString& text)
    {
        // Keys go to the field only once it has the focus, so that is waited for. Selecting the
        // old text makes the typing replace it, and Return commits the entry.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    Ui::TrendItem* rowUi(int k) const { return row(k)->form(); }
};

} // namespace

void TestTrendSettings::init()
{
    // The worker stores its values and a new module reads them at once. Without clearing, the
    // choices of one test would be the starting point of the next.
    TestEnv::clearSettings();
}

void TestTrendSettings::rowElementGroups_data()
{
    // Functions fall into three groups: those that offer the elements and the sum, those that
    // offer the elements alone, and those that have no element and show a disabled "-----".
    QTest::addColumn<int>("function");
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<bool>("enabled");

    const QString sigma = QString::fromUtf8("Σ");
    QTest::newRow("P: every element and the sum")
        << 11 << QStringList{"Element1", "Element2", "Element3", sigma} << true;
    QTest::newRow("U+peak: without the sum") << 18 << QStringList{"Element1", "Element2", "Element3"} << true;
    QTest::newRow("φ(*): without the sum") << 42 << QStringList{"Element1", "Element2", "Element3"} << true;
    QTest::newRow("Uthd: without the sum") << 53 << QStringList{"Element1", "Element2", "Element3"} << true;
    QTest::newRow("Time: none") << 27 << QStringList{"-----"} << false;
    QTest::newRow("Math: none") << 63 << QStringList{"-----"} << false;
}

void TestTrendSettings::rowElementGroups()
{
    QFETCH(int, function);
    QFETCH(QStringList, elements);
    QFETCH(bool, enabled);

    Page p;
    // The expected lists depend on the model having three elements and a sum, so that is made
    // certain first. Row 5 stands for any row here and is channel T6.
    QCOMPARE(p.page->elements(), (QList<int>{0, 1, 2, 3}));
    p.trend->setTrendFunction(5, PABasicItem::BasicItems(function));
    QCOMPARE(entries(p.rowUi(5)->ElementItem), elements);
    QCOMPARE(p.rowUi(5)->ElementItem->isEnabled(), enabled);
    if (function == 27 || function == 63) {
        // Order forced to 1 while the row is on.
        QCOMPARE(p.row(5)->order(), 1);
        QVERIFY(!p.rowUi(5)->Order->isEnabled());
    }
}

void TestTrendSettings::rowReportSequence_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("shownElement");
    QTest::addColumn<int>("to");
    // False sets the function on the worker, as the instrument or stored settings would. True
    // picks it in the row's list. The same change appears in both ways, because a pick may move
    // the element and being told may not.
    QTest::addColumn<bool>("byUser");
    QTest::addColumn<QString>("afterwards");
    QTest::addColumn<int>("elementReports");

    const QString sigma = QString::fromUtf8("Σ");
    QTest::newRow("told Irms after Urms: the entries stay") << 1 << "Element2" << 2 << false << "Element2" << 0;
    QTest::newRow("told FreqU on the sum: the channel's element stays")
        << 1 << sigma << 16 << false << sigma << 0;
    QTest::newRow("told FreqU on Element2") << 1 << "Element2" << 16 << false << "Element2" << 0;
    QTest::newRow("told Time on Element2") << 1 << "Element2" << 27 << false << "-----" << 0;
    QTest::newRow("picked Irms after Urms") << 1 << "Element2" << 2 << true << "Element2" << 0;
    QTest::newRow("picked FreqU on the sum: the first element") << 1 << sigma << 16 << true << "Element1" << 1;
    QTest::newRow("picked FreqU on Element2") << 1 << "Element2" << 16 << true << "Element2" << 0;
    QTest::newRow("picked Time on Element2: none") << 1 << "Element2" << 27 << true << "-----" << 1;
}

// A rebuilt element list never changes the channel: only the user's pick of
// a function that does not offer the channel's element moves it, once.
void TestTrendSettings::rowReportSequence()
{
    QFETCH(int, from);
    QFETCH(QString, shownElement);
    QFETCH(int, to);
    QFETCH(bool, byUser);
    QFETCH(QString, afterwards);
    QFETCH(int, elementReports);

    Page p;
    TrendItem* row = p.row(0);
    // Looks the element's number up by its shown text: "Element2" gives 1 and the sum gives 3.
    const int element = TrendItem::elementNames().key(shownElement);
    // The function goes first, so that its element list is there when the element is set. The text
    // shown is then checked to make sure that the row really starts where the data says.
    p.trend->setTrendFunction(0, PABasicItem::BasicItems(from));
    p.trend->setTrendElement(0, PABasicItem::Elements(element));
    QCOMPARE(p.rowUi(0)->ElementItem->currentText(), shownElement);
    p.f.take();
    QSignalSpy reports(row, &TrendItem::trendItemChanged);
    if (byUser)
        pick(p.rowUi(0)->FunctionItem, PABasicItem::itemDisplayName(to));
    else
        p.trend->setTrendFunction(0, PABasicItem::BasicItems(to));
    QCOMPARE(p.trend->trendFunction(0), to);
    QCOMPARE(p.rowUi(0)->ElementItem->currentText(), afterwards);
    int elements = 0;
    // Picking a function produces a report of its own, so just the reports named "ElementItem" are
    // counted.
    for (const QList<QVariant>& r : reports)
        if (r.at(0).toByteArray() == "ElementItem")
            ++elements;
    QCOMPARE(elements, elementReports);
    // What the row shows and what the channel holds can differ. Told Time on Element2, the row
    // shows "-----" while the worker keeps element 1. Picked by the user, "-----" becomes the
    // channel's element as well.
    QCOMPARE(p.trend->trendElement(0), elementReports ? TrendItem::elementNames().key(afterwards) : element);
    int elementCommands = 0;
    // One element report means one element command. If the channel is left alone, the instrument
    // must not hear of an element either.
    for (const QByteArray& line : lines(p.f.take()))
        elementCommands += line.startsWith("DISPlay:TRENd:ITEM:ELEMent");
    QCOMPARE(elementCommands, elementReports);
}

void TestTrendSettings::rowOrderFollowsTheFunction()
{
    Page p;
    TrendItem* row = p.row(1);
    // A harmonics function is needed first, because the order field is enabled only for functions
    // that have an order.
    p.trend->setTrendFunction(1, PABasicItem::ItemUHarm);
    p.trend->setTrendOrder(1, 5);
    QVERIFY(p.rowUi(1)->Order->isEnabled());
    // The user's pick of an item without an order takes the order to 1.
    QSignalSpy reports(row, &TrendItem::trendItemChanged);
    pick(p.rowUi(1)->FunctionItem, QStringLiteral("Urms"));
    QCOMPARE(row->order(), 1);
    QCOMPARE(p.trend->trendOrder(1), 1u);
    QVERIFY(!p.rowUi(1)->Order->isEnabled());
    QVERIFY(reports.contains(QList<QVariant>{QByteArray("Order")}));

    // Told such an item, the row shows 1 and leaves the channel as it is.
    p.page->setWorker(nullptr);
    row->setFunction(36);
    row->setOrder(5);
    reports.clear();
    row->setFunction(1);
    QCOMPARE(row->order(), 1);
    QVERIFY(!reports.contains(QList<QVariant>{QByteArray("Order")}));

    // Switched off first, the order stays.
    row->setFunction(36);
    row->setOrder(5);
    // Compare with the case above: the same change from 36 to 1 resets the order to 1 in a row
    // that is on, and leaves 5 in a row that is off.
    row->setChecked(false);
    reports.clear();
    row->setFunction(1);
    QCOMPARE(row->order(), 5);
    QVERIFY(!reports.contains(QList<QVariant>{QByteArray("Order")}));
}

void TestTrendSettings::rowOrderRangeAndMissingElement()
{
    Page p;
    QVERIFY(p.showTab(1));
    // Without a worker, nothing but the row itself decides on ranges and reports here.
    p.page->setWorker(nullptr);
    TrendItem* row = p.row(2);
    row->setFunction(36);
    row->setOrder(80);
    QSignalSpy reports(row, &TrendItem::trendItemChanged);
    // An order outside the new range falls to its lower end, not to the nearest limit: 80 in a
    // range of 1 to 50 becomes 1. The row does this silently, so narrowing the range is not taken
    // for a user's choice.
    row->setOrderRange(1, 50);
    QCOMPARE(row->order(), 1);
    QCOMPARE(reports.count(), 0);
    // Typing 80 is refused and the field goes back.
    MyLineEdit* order = p.rowUi(2)->Order;
    Page::type(order, "80");
    QCOMPARE(row->order(), 1);

    // An element the row does not offer is still the channel's: shown as
    // it is, read back as it is, and not reported.
    row->setFunction(18); // no sum
    // Clears what the change of function may have reported, so the count below concerns
    // setElement() alone.
    reports.clear();
    row->setElement(3);
    QCOMPARE(p.rowUi(2)->ElementItem->currentText(), QString::fromUtf8("Σ"));
    QCOMPARE(row->element(), 3);
    QCOMPARE(reports.count(), 0);
}

void TestTrendSettings::rowScaleFieldsFollowTheWorker()
{
    Page p;
    p.page->setWorker(nullptr);
    TrendItem* row = p.row(3);
    QSignalSpy reports(row, &TrendItem::trendItemChanged);
    // The click is just a request. The row reports it and shows manual, but the range fields stay
    // disabled until the worker confirms with setScaleMode(1). With no worker attached, that
    // second step is made by hand.
    p.rowUi(3)->ScalingManual->click();
    QCOMPARE(reports.count(), 1);
    QCOMPARE(reports.first().at(0).toByteArray(), QByteArray("Scaling"));
    QCOMPARE(row->scaleMode(), 1);
    QVERIFY(!p.rowUi(3)->UpperScale->isEnabled());
    row->setScaleMode(1);
    QVERIFY(p.rowUi(3)->UpperScale->isEnabled());
    QVERIFY(p.rowUi(3)->LowerScale->isEnabled());
    // An unknown mode is ignored and the row stays on manual.
    row->setScaleMode(7);
    QCOMPARE(row->scaleMode(), 1);
}

void TestTrendSettings::sameElementGroup_data()
{
    QTest::addColumn<int>("newId");
    QTest::addColumn<int>("oldId");
    QTest::addColumn<bool>("same");
    QTest::newRow("equal") << 27 << 27 << true;
    // The question behind this is whether a row may keep its element list when the function
    // changes. Urms and FreqU must differ because FreqU does not offer the sum, and Time must
    // differ from Urms because it has no element.
    QTest::newRow("Urms, Irms") << 1 << 2 << true;
    QTest::newRow("Time and Urms") << 27 << 1 << false;
    QTest::newRow("WP and P") << 28 << 11 << true;
    QTest::newRow("FreqU, CfI") << 16 << 25 << true;
    QTest::newRow("φ(*) and φU(*) rebuild") << 42 << 43 << false;
    QTest::newRow("Uthd, Ithd") << 53 << 54 << true;
    QTest::newRow("Urms, FreqU") << 1 << 16 << false;
}

void TestTrendSettings::sameElementGroup()
{
    QFETCH(int, newId);
    QFETCH(int, oldId);
    QFETCH(bool, same);
    QCOMPARE(TrendItem::isSameElementGroup(newId, oldId), same);
}

void TestTrendSettings::timeDivChoices()
{
    Page p;
    QCOMPARE(entries(p.ui->TimeDiv).size(), 14);
    pick(p.ui->TimeDiv, QStringLiteral("3min"));
    QCOMPARE(p.trend->timeDiv(), 180u);
    // The clear goes out before the new time.
    QCOMPARE(lines(p.f.take()),
             (QList<QByteArray>{"DISPlay:TRENd:CLEAr \n", "DISPlay:TRENd:TIME 3min \n"}));

    QCOMPARE(TrendSettingsWidget::timeDivText(86400), QStringLiteral("1day"));
    QCOMPARE(TrendSettingsWidget::timeDivSeconds("6h"), 21600u);
    // Unknown times fall back to one second in both directions. The expected message has to be
    // announced before the call that prints it, and QtTest fails the test if it does not come.
    QTest::ignoreMessage(QtDebugMsg, "5  can't be found!");
    QCOMPARE(TrendSettingsWidget::timeDivText(5), QStringLiteral("1s"));
    QTest::ignoreMessage(QtDebugMsg, "\"2min\"  can't be found!");
    QCOMPARE(TrendSettingsWidget::timeDivSeconds("2min"), 1u);
}

void TestTrendSettings::timeDivIndexFollowsTheWorker()
{
    Page p;
    // With no stored settings the worker starts at 3 seconds. The steps below rely on it.
    QCOMPARE(p.ui->TimeDiv->currentText(), QStringLiteral("3s"));
    // The worker moves to 1 h: the box shows it at its index, so choosing
    // 3 s again is a change the worker hears of.
    p.trend->setTimeDiv(3600);
    QCOMPARE(p.ui->TimeDiv->currentText(), QStringLiteral("1h"));
    QCOMPARE(p.ui->TimeDiv->currentIndex(), 9);
    p.f.take();
    pick(p.ui->TimeDiv, QStringLiteral("3s"));
    QCOMPARE(p.trend->timeDiv(), 3u);
    QVERIFY(lines(p.f.take()).contains("DISPlay:TRENd:TIME 3s \n"));

    // A time the list lacks (5 s from the instrument) stands on no entry:
    // "3s", where the box stood, is a pick like any other.
    QTest::ignoreMessage(QtDebugMsg, "5  can't be found!");
    // The box does not use the "1s" that timeDivText() falls back to. It goes to index -1, because
    // an entry that looked chosen would show a time the worker does not have.
    p.trend->setTimeDiv(5);
    QCOMPARE(p.ui->TimeDiv->currentIndex(), -1);
    p.f.take();
    pick(p.ui->TimeDiv, QStringLiteral("3s"));
    QCOMPARE(p.trend->timeDiv(), 3u);
    QCOMPARE(p.page->timeDiv(), 3u);
    QCOMPARE(lines(p.f.take()), (QList<QByteArray>{"DISPlay:TRENd:CLEAr \n", "DISPlay:TRENd:TIME 3s \n"}));
}

void TestTrendSettings::channelSwitches_data()
{
    QTest::addColumn<uint>("before");
    // A row's number counts from 1, so "T3" clicks row 2, which is bit 2 of the source mask.
    QTest::addColumn<QString>("action"); // "T<n>" toggles a row, "on"/"off" the all boxes
    QTest::addColumn<uint>("after");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<bool>("allOn");
    QTest::addColumn<bool>("allOff");
    QTest::addColumn<int>("sourceSignals");

    // Clearing bit 2 of 0xFFFFFFFF gives 0xFFFFFFFB. The bits above the eight channels stay as
    // they were.
    QTest::newRow("uncheck T3 with all on")
        << 0xFFFFFFFFu << "T3" << 0xFFFFFFFBu
        << QList<QByteArray>{"DISPlay:TRENd:ITEM:SWITch T3, 0 \n"} << false << false << 1;
    // The channels that were on are switched off one by one, followed by the clear and the command
    // for ALL. The source still changes in a single signal, from 0x3 to 0.
    QTest::newRow("ALL OFF with T1 and T2 on")
        << 0x3u << "off" << 0u
        << QList<QByteArray>{"DISPlay:TRENd:ITEM:SWITch T1, 0 \n", "DISPlay:TRENd:ITEM:SWITch T2, 0 \n",
                             "DISPlay:TRENd:CLEAr \n", "DISPlay:TRENd:ITEM:SWITch ALL, 0 \n"}
        << false << true << 1;
    // Nothing changes, so there is no signal, yet the command goes out: clicking the box is a
    // choice the instrument hears about regardless.
    QTest::newRow("ALL ON with all on") << 0xFFFFFFFFu << "on" << 0xFFFFFFFFu
                                        << QList<QByteArray>{"DISPlay:TRENd:ITEM:SWITch ALL, 1 \n"} << true
                                        << false << 0;
    // 0x7F with bit 7 added is 0xFF. The ALL ON box is checked although the upper bits are clear,
    // so it goes by the eight channels.
    QTest::newRow("check T8 as the last one")
        << 0x7Fu << "T8" << 0xFFu << QList<QByteArray>{"DISPlay:TRENd:ITEM:SWITch T8, 1 \n"} << true << false << 1;
}

void TestTrendSettings::channelSwitches()
{
    QFETCH(uint, before);
    QFETCH(QString, action);
    QFETCH(uint, after);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(bool, allOn);
    QFETCH(bool, allOff);
    QFETCH(int, sourceSignals);

    Page p;
    p.trend->setTrendSource(before);
    QCOMPARE(p.page->trendSource(), before);
    p.f.take();
    // Set up after the starting mask is in place, so it counts the signals of the action alone.
    QSignalSpy source(p.page, &TrendSettingsWidget::trendSourceChanged);
    if (action == "on")
        p.ui->checkbox_all_on->click();
    else if (action == "off")
        p.ui->checkbox_all_off->click();
    else
        p.rowUi(action.mid(1).toInt() - 1)->DisplayItem->click();
    // Page, worker, commands, both boxes and the eight rows are compared, because one click has to
    // leave them agreeing with each other.
    QCOMPARE(p.page->trendSource(), after);
    QCOMPARE(p.trend->trendSource(), after);
    QCOMPARE(lines(p.f.take()), commands);
    QCOMPARE(p.ui->checkbox_all_on->isChecked(), allOn);
    QCOMPARE(p.ui->checkbox_all_off->isChecked(), allOff);
    QCOMPARE(source.count(), sourceSignals);
    for (int k = 0; k < 8; ++k)
        QCOMPARE(p.row(k)->isChecked(), bool(after & (1u << k)));
}

void TestTrendSettings::orderRangeByFamily_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("top");
    QTest::newRow("single-card: 100") << "Arvex" << 100;
    QTest::newRow("three-card: 50") << "Forlin" << 50;
}

void TestTrendSettings::orderRangeByFamily()
{
    QFETCH(QString, model);
    QFETCH(int, top);

    Page p(model);
    QVERIFY(p.showTab(1));
    const QVariant range = QVariant::fromValue(top);
    MyLineEdit* order = p.rowUi(0)->Order;
    p.trend->setTrendFunction(0, PABasicItem::ItemUHarm);
    QVERIFY(order->isEnabled());
    // The top of the range is accepted and one more is refused, which leaves the worker at the old
    // order. For the three-card model that means 50 is taken and 51 is not.
    Page::type(order, QString::number(top));
    QCOMPARE(p.trend->trendOrder(0), uint(top));
    Page::type(order, QString::number(top + 1));
    QCOMPARE(p.trend->trendOrder(0), uint(top));
    Q_UNUSED(range);
}

void TestTrendSettings::harmonicsOptionHidesOrder()
{
    Page p(QStringLiteral("Dulmeth"), "[SYS]\nUPDATERATE=500\nHA=0\n");
    p.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.page));
    // A widget on a tab that is not current counts as invisible anyway. The row tab has to be on
    // screen, otherwise the checks would pass without showing anything.
    p.page->setCurrentIndex(1);
    QVERIFY(!p.ui->OrderLabel->isVisible());
    for (int k = 0; k < 8; ++k)
        QVERIFY(!p.rowUi(k)->Order->isVisible());
    // Without the harmonics option, the function list is down to 29 entries.
    QCOMPARE(entries(p.rowUi(0)->FunctionItem).size(), 29);
}

void TestTrendSettings::scaleFieldsShowTheWorkersValues()
{
    Page p;
    QVERIFY(p.showTab(1));
    p.trend->setTrendFunction(2, PABasicItem::ItemTime);
    p.trend->setTrendScaleMode(2, Trend::Manual);
    // The page's slots are called directly, so the worker's own range stays out of it. For a time
    // channel the lower field shows 0 in place of -5, while the upper field shows the value as
    // given.
    p.page->onTrendLowerScaleChanged(2, -5);
    QCOMPARE(p.rowUi(2)->LowerScale->text(), QStringLiteral("0.000"));
    p.page->onTrendUpperScaleChanged(2, -5);
    QCOMPARE(p.rowUi(2)->UpperScale->text(), QStringLiteral("-5.000"));

    // A value typed by the user and refused comes back as the old one.
    QVERIFY(p.showTab(1));
    p.trend->setTrendScaleMode(1, Trend::Manual);
    p.trend->setTrendLowerScale(1, 0.0, false);
    p.trend->setTrendUpperScale(1, 100.0, false);
    MyLineEdit* upper = p.rowUi(1)->UpperScale;
    QVERIFY(upper->isEnabled());
    p.f.take();
    // 0.2 lies above the lower end of 0 and is refused all the same, so being the larger number is
    // not enough. The field returns to 100.000 and no command is sent.
    Page::type(upper, "0.2");
    QCOMPARE(p.trend->trendUpperScale(1), 100.0);
    QCOMPARE(upper->text(), QStringLiteral("100.000"));
    QCOMPARE(lines(p.f.take()), QList<QByteArray>());
    Page::type(upper, "230.1");
    QCOMPARE(p.trend->trendUpperScale(1), 230.1);
    QVERIFY(lines(p.f.take()).contains("DISPlay:TRENd:ITEM:UPPer T2, 230.1 \n"));
}

void TestTrendSettings::hiddenPageTakesTheScalesWhenShown()
{
    // An automatic range moves with the data while the page is closed; opened
    // again, the page shows where the ranges are now, a time channel's from
    // zero.
    Page p;
    p.trend->setTrendFunction(2, PABasicItem::ItemTime);
    // Shown once before it is hidden, so the fields already hold values and the second showing has
    // to replace them.
    QVERIFY(p.showTab(1));
    p.page->hide();
    p.trend->setTrendUpperScale(1, 321.5, false);
    p.trend->setTrendLowerScale(1, -12.25, false);
    // The worker may hold -5 for the time channel. It is the page that shows such a lower end as
    // zero.
    p.trend->setTrendLowerScale(2, -5, false);
    p.trend->setTrendUpperScale(2, 40, false);
    QVERIFY(p.showTab(1));
    QCOMPARE(p.rowUi(1)->UpperScale->text(), QStringLiteral("321.500"));
    QCOMPARE(p.rowUi(1)->LowerScale->text(), QStringLiteral("-12.250"));
    QCOMPARE(p.rowUi(2)->UpperScale->text(), QStringLiteral("40.000"));
    QCOMPARE(p.rowUi(2)->LowerScale->text(), QStringLiteral("0.000"));
    // Shown, the fields follow at once.
    p.trend->setTrendUpperScale(1, 400, false);
    QCOMPARE(p.rowUi(1)->UpperScale->text(), QStringLiteral("400.000"));
}

void TestTrendSettings::repeatedChoicesSendAgain()
{
    Page p;
    // Commands follow the click and not the change: the second click on Dot alters nothing and is
    // sent again.
    p.ui->Dot->click();
    p.ui->Dot->click();
    QCOMPARE(p.trend->trendStyle(), 1);
    QCOMPARE(lines(p.f.take()), (QList<QByteArray>{"DISPlay:TRENd:SHOW:STYLe Dot \n",
                                                   "DISPlay:TRENd:SHOW:STYLe Dot \n"}));
    QSignalSpy graticule(p.trend, &Trend::graticuleChanged);
    // The grid is already the current graticule, so the worker has no change to signal, but the
    // instrument still gets the command.
    p.ui->RadioButGrid->click();
    QCOMPARE(graticule.count(), 0);
    QCOMPARE(lines(p.f.take()), QList<QByteArray>{"DISPlay:TRENd:SHOW:BACKground 0 \n"});
    // The screen split sends nothing.
    p.ui->Trisection->click();
    QCOMPARE(p.trend->trendScreens(), uchar(3));
    QCOMPARE(lines(p.f.take()), QList<QByteArray>());
    // Clear empties the channels and tells the instrument.
    p.ui->ClearTrend->click();
    QCOMPARE(lines(p.f.take()), QList<QByteArray>{"DISPlay:TRENd:CLEAr \n"});
}

void TestTrendSettings::workerCursorChoiceReachesThePage()
{
    Page p;
    // Channel 3 counted from 0 is T4 in the list and 4 in the command. This time the choice starts
    // at the worker, and it is both shown and sent.
    p.trend->setMeasureItemC1(3);
    QCOMPARE(p.ui->C1Trend->currentText(), QStringLiteral("T4"));
    QCOMPARE(lines(p.f.take()), QList<QByteArray>{"DISPlay:TRENd:CURsor:C1+Item 4 \n"});
    // Positions typed on the page move the linked pair in the worker.
    QVERIFY(p.showTab(2));
    p.trend->setPositionC2(100);
    p.trend->setLinkage(true);
    p.f.take();
    MyLineEdit* c1 = p.ui->C1Position;
    // The linked cursors keep their distance of 100. C2 ends at 900 and C1 is taken back from 850
    // to 800 to stay 100 below it. The command still carries the 850 that was typed.
    Page::type(c1, "850");
    QCOMPARE(p.trend->positionC1(), 800);
    QCOMPARE(p.trend->positionC2(), 900);
    QCOMPARE(p.ui->C2Position->text(), QStringLiteral("900"));
    QVERIFY(lines(p.f.take()).contains("DISPlay:TRENd:CURsor:C1+Pos 850 \n"));
}

void TestTrendSettings::rowChoicesReachTheWorker()
{
    Page p;
    TrendItem* row = p.row(4);
    Ui::TrendItem* ui = p.rowUi(4);
    // P is picked first because it offers the sum, which the next pick needs.
    pick(ui->FunctionItem, QStringLiteral("P"));
    QCOMPARE(p.trend->trendFunction(4), 11);
    pick(ui->ElementItem, QString::fromUtf8("Σ"));
    QCOMPARE(p.trend->trendElement(4), 3);
    ui->ScalingManual->click();
    QCOMPARE(p.trend->trendScaleMode(4), Trend::Manual);
    // The range fields open up through the worker's answer to the click, as the row does not
    // enable them by itself.
    QVERIFY(ui->UpperScale->isEnabled());
    const QList<QByteArray> sent = lines(p.f.take());
    QVERIFY(sent.contains("DISPlay:TRENd:ITEM:FUNCtion T5, 11 \n"));
    QVERIFY(sent.contains("DISPlay:TRENd:ITEM:ELEMent T5, 3 \n"));
    QVERIFY(sent.contains("DISPlay:TRENd:ITEM:MODE T5, MANUal \n"));
    QCOMPARE(row->function(), 11);
    // Stored under the channel's program keys (T5 is T4).
    QCOMPARE(Settings::value(QStringLiteral("trend/T4-FunctionIndex")).toInt(), 11);
    QCOMPARE(Settings::value(QStringLiteral("trend/T4-ScaleMode")).toInt(), 1);
}

void TestTrendSettings::bindingRoundTrips_data()
{
    // The two values of a row differ, so the step from the page is a real change and cannot pass
    // on what the worker's step left behind.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("fromWorker");
    QTest::addColumn<QVariant>("fromPage");

    QTest::newRow("trendScreens") << QByteArray("trendScreens") << QVariant::fromValue(uchar(2))
                                  << QVariant::fromValue(uchar(4));
    QTest::newRow("timeDiv") << QByteArray("timeDiv") << QVariant(9u) << QVariant(3600u);
    QTest::newRow("scaleValueSwitch") << QByteArray("scaleValueSwitch") << QVariant(false) << QVariant(true);
    QTest::newRow("trendLabelSwitch") << QByteArray("trendLabelSwitch") << QVariant(false) << QVariant(true);
    QTest::newRow("trendStyle") << QByteArray("trendStyle") << QVariant(1) << QVariant(0);
    QTest::newRow("graticule") << QByteArray("graticule") << QVariant(2) << QVariant(1);
    QTest::newRow("cursorState") << QByteArray("cursorState") << QVariant(true) << QVariant(false);
    QTest::newRow("measureItemC1") << QByteArray("measureItemC1") << QVariant(5) << QVariant(2);
    QTest::newRow("measureItemC2") << QByteArray("measureItemC2") << QVariant(7) << QVariant(1);
    QTest::newRow("positionC1") << QByteArray("positionC1") << QVariant(450) << QVariant(12);
    QTest::newRow("positionC2") << QByteArray("positionC2") << QVariant(900) << QVariant(33);
    QTest::newRow("linkage") << QByteArray("linkage") << QVariant(true) << QVariant(false);
    QTest::newRow("trendSource") << QByteArray("trendSource") << QVariant(0x0Fu) << QVariant(0xF0u);
}

void TestTrendSettings::bindingRoundTrips()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, fromWorker);
    QFETCH(QVariant, fromPage);

    Page p;
    // setProperty() returns false for a name that is not a declared property, so a misspelt or
    // removed one fails here and at the page below.
    QVERIFY(p.trend->setProperty(property, fromWorker));
    QCOMPARE(p.page->property(property), p.trend->property(property));
    // The second comparison allows for a property that holds the same number in another integer
    // type.
    QVERIFY(p.page->property(property) == fromWorker ||
            p.page->property(property).toUInt() == fromWorker.toUInt());
    QVERIFY(p.page->setProperty(property, fromPage));
    QCOMPARE(p.trend->property(property), p.page->property(property));
    // The worker's value is stored under "trend/<property>".
    Settings::sync();
    QCOMPARE(Settings::value(QStringLiteral("trend/") + QLatin1String(property)).toString(),
             p.trend->property(property).toString());
}

void TestTrendSettings::pageShowsStoredValuesAtOnce()
{
    // Written before the module exists, because its construction is what reads them. No Page is
    // used here: there is no device, analyzer or data frame, and the stored values must show
    // without them.
    Settings::setValue(QStringLiteral("trend/timeDiv"), 900);
    Settings::setValue(QStringLiteral("trend/graticule"), 1);
    Settings::setValue(QStringLiteral("trend/trendSource"), 0x21);
    Settings::setValue(QStringLiteral("trend/measureItemC2"), 6);
    TrendModule module;
    TrendSettingsWidget* page = module.trendSettingsWidget();
    QCOMPARE(page->timeDiv(), 900u);
    QCOMPARE(page->form()->TimeDiv->currentText(), QStringLiteral("15min"));
    QCOMPARE(page->graticule(), 1);
    QVERIFY(page->form()->RadioButScale->isChecked());
    // 0x21 has bits 0 and 5 set, so T1 and T6 are on. Row 5 is checked and its neighbour, row 4,
    // is not.
    QCOMPARE(page->trendSource(), 0x21u);
    QVERIFY(page->items().at(5)->isChecked());
    QVERIFY(!page->items().at(4)->isChecked());
    QCOMPARE(page->form()->C2Trend->currentText(), QStringLiteral("T7"));
}

void TestTrendSettings::mirrorValuesStayWithTheWorker()
{
    Page p;
    // The settings text is put into the analyzer first. onSettingsUpdated() then makes the worker
    // read it.
    deliverSettings(p.f.pa, "[SYS]\nUPDATERATE=500\nHA=1\n[GUI]\nTrend\\TimePerDiv=3600\nTrend\\IsCursorOn=true\n");
    p.trend->onSettingsUpdated();
    QCOMPARE(p.trend->timeDiv(), 3600u);
    QVERIFY(p.trend->cursorState());
    // Read without notify signals: the program's file keeps its own, while
    // the page takes the instrument's over and sends nothing back.
    QCOMPARE(p.page->timeDiv(), 3600u);
    QVERIFY(p.page->cursorState());
    // The 3 is also the fallback for a missing key. The check therefore holds whether the file has
    // the old value or none, and fails once the instrument's 3600 is written to it.
    QCOMPARE(Settings::value(QStringLiteral("trend/timeDiv"), 3).toUInt(), 3u);
    QCOMPARE(lines(p.f.take()), QList<QByteArray>());
    p.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(p.page));
    QCOMPARE(p.ui->TimeDiv->currentText(), QStringLiteral("1h"));
    QVERIFY(p.ui->CursorSwitch->isChecked());
}

void TestTrendSettings::factoryBuildsTheModule()
{
    // Made by name as the program makes it and without a parent, so the test deletes it at the
    // end.
    Module* module = Tesmond::createModule("trendModule");
    QVERIFY(qobject_cast<TrendModule*>(module));
    QCOMPARE(module->objectName(), QStringLiteral("trendModule"));
    QCOMPARE(module->property("mainViewIndex").toInt(), 2);
    QCOMPARE(module->worker()->objectName(), QStringLiteral("trend"));
    QVERIFY(module->mainWidget());
    QVERIFY(module->settingsWidget());
    QCOMPARE(module->settingsWidget()->windowTitle(), QStringLiteral("Trend Settings"));
    // The thirteen properties of bindingRoundTrips(), once in each direction, make 26. A property
    // added to the page and the worker changes this number.
    QCOMPARE(module->bindings().size(), 26);
    QSignalSpy request(module, SIGNAL(showSettingsWidget(QWidget*)));
    // The view asks for its settings page and the module has to pass the request on. The call is
    // direct, so the signal is there without waiting.
    QMetaObject::invokeMethod(module->mainWidget(), "showSettingsWidget");
    QCOMPARE(request.count(), 1);
    delete module;
}

TESMOND_TEST_MAIN(TestTrendSettings)
#include "tst_trendsettings.moc"
