/*
 * Drives a shown bar settings page with clicks and keystrokes, then compares the worker's values,
 * the page's fields and the commands written to a log. Test bodies call setUp, which joins an
 * analyzer, a worker, the page and the log, delivers one data frame and empties the log, so what
 * is logged later comes from the test's own steps. Tests that preset the worker directly emit its
 * reset signal before typing, so that the page starts from those values. The fixture's objects are
 * raw pointers shared by all tests, and cleanup frees them after each data row.
 */
#include "support/testenv.h"

#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "views/bar/barsettingswidget.h"
#include "views/bar/barworker.h"

#include "bartestsupport.h"
#include "ui_barsettingswidget.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

using namespace BarTest;

// The bar settings page: the order window and its limits, the cursors and
// their linkage, the item of the graph being edited with the fall-back of φ
// from Σ, the visibility of the scale widgets, and the commands that follow.
class TestBarSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void orderWindow_data();
    void orderWindow();
    void endOrderPullsCursorsIn();
    void cursorLinkage_data();
    void cursorLinkage();
    void phaseFunctionLeavesSigma();
    void scaleWidgetsVisibility();
    void upperScale();
    void viewSwitchShowsThatItem();
    void splitAndSwitches();
    void wiringAndElements();
    void languageChangeKeepsTheEdit();

private:
    // Called from the test bodies and not from init, because the model, the mask and the wiring
    // differ between tests. Each mask bit stands for one element: 7 gives three, 3 gives elements
    // 1 and 2.
    void setUp(const QString& model = "Forlin", quint32 mask = 7, int wiring = 4);
    static void typeInto(MyLineEdit* edit, const QString& text);

    // Owned by the fixture. They start null, and cleanup sets them back to null, so cleanup may
    // also run after a test that never reached setUp.
    PowerAnalyzer* m_pa = nullptr;
    Bar* m_bar = nullptr;
    BarSettingsWidget* m_page = nullptr;
    CommandLog* m_log = nullptr;
};

// Runs before each data row, so that nothing a former row stored under the worker's keys is read
// back by the next worker.
void TestBarSettings::init()
{
    TestEnv::clearSettings();
}

void TestBarSettings::cleanup()
{
    // Users go before what they use: the page holds the worker, and the worker holds the analyzer
    // and the log's buffer.
    delete m_page;
    m_page = nullptr;
    delete m_bar;
    m_bar = nullptr;
    delete m_pa;
    m_pa = nullptr;
    delete m_log;
    m_log = nullptr;
}

// The order counts: the page gets its worker before the analyzer and the first frame arrive, so it
// is there to hear the signals these set off.
void TestBarSettings::setUp(const QString& model, quint32 mask, int wiring)
{
    m_pa = new PowerAnalyzer;
    connectAs(*m_pa, model, mask, wiringIni(wiring));
    m_bar = new Bar;
    // The object name is the prefix of the worker's settings keys, as in "bar/barScreenSplit".
    m_bar->setObjectName("bar");
    m_page = new BarSettingsWidget;
    m_page->setWorker(m_bar);
    m_bar->setPowerAnalyzer(m_pa);
    m_log = new CommandLog;
    m_bar->setScpiDevice(&m_log->buffer);
    m_bar->onDataUpdated(1);
    m_page->show();
    // Key input and the isVisible checks need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    m_log->clear();
}

// Edits as a user would: the keys pass through the field's own input checks, which setText would
// bypass, and Return commits. Without selectAll, typing 9 into a field showing 20 would add to the
// old text.
void TestBarSettings::typeInto(MyLineEdit* edit, const QString& text)
{
    edit->window()->activateWindow();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

// end0 is the end order before typing; start and end are what must stand afterwards. The window
// spans at least ten orders, so end must be at least start + 9: with start 1, end 9 is refused and
// 10 is accepted; with end 50, start 42 would need 51 and is refused, while 41 just fits.
void TestBarSettings::orderWindow_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("end0");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<QByteArrayList>("commands");

    QTest::newRow("three-card: end 60 refused by the field")
        << "Forlin" << 10 << "end" << "60" << 1 << 10 << QByteArrayList();
    QTest::newRow("three-card: end 9 refused") << "Forlin" << 20 << "end" << "9" << 1 << 20 << QByteArrayList();
    QTest::newRow("three-card: end 10 accepted from 20")
        << "Forlin" << 20 << "end" << "10" << 1 << 10 << QByteArrayList{"DISPlay:BAR:ORDer:END 10 "};
    QTest::newRow("single-card: start 42 of 1..50 refused")
        << "Arvex" << 50 << "start" << "42" << 1 << 50 << QByteArrayList();
    QTest::newRow("single-card: start 41 accepted") << "Arvex" << 50 << "start" << "41" << 41 << 50
                                                    << QByteArrayList();
    // Both cursors stand at 1 by default, so a window starting at 41 pushes them up to 41, and
    // each move sends its own command after that of the start order.
    QTest::newRow("mirroring: start 41 accepted and sent")
        << "Dulmeth" << 50 << "start" << "41" << 41 << 50
        << QByteArrayList{"DISPlay:BAR:ORDer:STARt 41 ", "DISPlay:BAR:MARK:ORDer:ONEmark 41 ",
                          "DISPlay:BAR:MARK:ORDer:TWOmark 41 "};
}

void TestBarSettings::orderWindow()
{
    QFETCH(QString, model);
    QFETCH(int, end0);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(QByteArrayList, commands);
    setUp(model);
    m_bar->setBarEndOrder(end0);
    // The end was set on the worker behind the page's back, so the page is told to reload before
    // the typing starts.
    emit m_bar->reset();
    m_log->clear();
    MyLineEdit* edit = field == "end" ? m_page->form()->endOrder : m_page->form()->startOrder;
    typeInto(edit, typed);
    QCOMPARE(m_bar->barStartOrder(), start);
    QCOMPARE(m_bar->barEndOrder(), end);
    // A refused entry must also vanish from the field: after typing 60, the end field shows 10
    // again.
    QCOMPARE(m_page->form()->startOrder->text(), QString::number(start));
    QCOMPARE(m_page->form()->endOrder->text(), QString::number(end));
    QCOMPARE(m_log->lines(), commands);
}

// In the window 1 to 20 with cursors at 3 and 15, an end of 12 leaves C1 alone and moves C2 to 12.
// The window's command goes first, then one for the moved cursor alone.
void TestBarSettings::endOrderPullsCursorsIn()
{
    setUp();
    m_bar->setBarEndOrder(20);
    m_bar->setBarC1Order(3);
    m_bar->setBarC2Order(15);
    emit m_bar->reset();
    m_log->clear();
    typeInto(m_page->form()->endOrder, "12");
    QCOMPARE(m_bar->barC1Order(), 3);
    QCOMPARE(m_bar->barC2Order(), 12);
    QCOMPARE(m_page->form()->cursorC2OrderEdit->text(), QStringLiteral("12"));
    QCOMPARE(m_log->lines(), (QByteArrayList{"DISPlay:BAR:ORDer:END 12 ", "DISPlay:BAR:MARK:ORDer:TWOmark 12 "}));
    // Both cursor fields now take 1 to 12 only.
    typeInto(m_page->form()->cursorC1OrderEdit, "13");
    // Checks the limit alone; which value remains after the refused 13 is left open.
    QVERIFY(m_bar->barC1Order() <= 12);
}

// Each row starts with C1 at 2 and C2 at 7 in the window 1 to 20. Linked cursors keep their
// distance of 5, and a move that would push the partner outside is refused as a whole: C1 at 16
// would need C2 at 21, C2 at 4 would need C1 at -1.
void TestBarSettings::cursorLinkage_data()
{
    QTest::addColumn<bool>("linkage");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("c1");
    QTest::addColumn<int>("c2");
    QTest::addColumn<QByteArrayList>("commands");
    // Both cursors move, yet a command is sent just for the one typed.
    QTest::newRow("linked: C1 10 moves C2 to 15") << true << "c1" << "10" << 10 << 15
                                                  << QByteArrayList{"DISPlay:BAR:MARK:ORDer:ONEmark 10 "};
    QTest::newRow("linked: C1 16 refused") << true << "c1" << "16" << 2 << 7 << QByteArrayList();
    QTest::newRow("linked: C2 4 moves C1 below the window, refused")
        << true << "c2" << "4" << 2 << 7 << QByteArrayList();
    QTest::newRow("linked: C2 12 moves C1 to 7") << true << "c2" << "12" << 7 << 12
                                                 << QByteArrayList{"DISPlay:BAR:MARK:ORDer:TWOmark 12 "};
    // Without linkage C1 may pass C2, and C2 stays at 7.
    QTest::newRow("free: C1 16") << false << "c1" << "16" << 16 << 7
                                 << QByteArrayList{"DISPlay:BAR:MARK:ORDer:ONEmark 16 "};
}

void TestBarSettings::cursorLinkage()
{
    QFETCH(bool, linkage);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, c1);
    QFETCH(int, c2);
    QFETCH(QByteArrayList, commands);
    setUp();
    m_bar->setBarEndOrder(20);
    m_bar->setBarC1Order(2);
    m_bar->setBarC2Order(7);
    m_bar->setBarCursorLinkageSwitch(linkage);
    emit m_bar->reset();
    m_log->clear();
    typeInto(field == "c1" ? m_page->form()->cursorC1OrderEdit : m_page->form()->cursorC2OrderEdit, typed);
    QCOMPARE(m_bar->barC1Order(), c1);
    QCOMPARE(m_bar->barC2Order(), c2);
    QCOMPARE(m_page->form()->cursorC1OrderEdit->text(), QString::number(c1));
    QCOMPARE(m_page->form()->cursorC2OrderEdit->text(), QString::number(c2));
    QCOMPARE(m_log->lines(), commands);
}

// Element 3 stands for Σ, which φ does not offer, so choosing φ has to move the item to element 0.
// The test emits activated itself because a combo box sends that signal for a user's choice and
// not for setCurrentIndex.
void TestBarSettings::phaseFunctionLeavesSigma()
{
    setUp();
    m_page->form()->itemWiring->click();
    QCOMPARE(m_bar->barItem(0).element, 3);
    m_log->clear();
    // The user picks "φ".
    emit m_page->form()->itemFunction->activated(6);
    QCOMPARE(m_bar->barItem(0).function, 6);
    QCOMPARE(m_bar->barItem(0).element, 0);
    QVERIFY(!m_page->form()->itemWiring->isEnabled());
    QVERIFY(m_page->form()->itemElement1->isChecked());
    // The function travels as item ID 42, not as combo index 6, and goes out before the element.
    QCOMPARE(m_log->lines(), (QByteArrayList{"DISPlay:BAR:ITEM1:Function 42 ", "DISPlay:BAR:ITEM1:ELEMent 0 "}));
    emit m_page->form()->itemFunction->activated(1);
    QVERIFY(m_page->form()->itemWiring->isEnabled());
}

void TestBarSettings::scaleWidgetsVisibility()
{
    setUp();
    Ui::BarSettingsWidget* f = m_page->form();
    // isVisible is true only if all parents are visible too, so the tab with the scale widgets
    // must be in front.
    m_page->setCurrentIndex(1);
    f->itemManual->click();
    QVERIFY(f->verticalWidget->isVisible());
    QVERIFY(f->upperScaleWidget->isVisible());
    QVERIFY(!f->xPositonWidget->isVisible()); // Log
    f->itemLinear->click();
    QVERIFY(f->xPositonWidget->isVisible());
    f->itemAuto->click();
    QVERIFY(!f->verticalWidget->isVisible());
    QVERIFY(!f->xPositonWidget->isVisible());
    QVERIFY(!f->upperScaleWidget->isVisible());
    // Going back to auto changes the mode alone; the linear axis chosen before is kept as vertical
    // 0.
    const Bar::BarItem item = m_bar->barItem(0);
    QCOMPARE(item.scaleMode, 0);
    QCOMPARE(item.vertical, 0);
}

void TestBarSettings::upperScale()
{
    setUp();
    Ui::BarSettingsWidget* f = m_page->form();
    m_page->setCurrentIndex(1);
    f->itemManual->click();
    m_log->clear();
    // The same 1500 appears in two forms: with an exponent in the field, as a plain number in the
    // command. Each function has its own upper scale, so the later switch to λ shows 1.000 and not
    // 1500.
    typeInto(f->itemUpperScale, "1500");
    QCOMPARE(m_bar->barItem(0).upperScale[0], 1500.0);
    QCOMPARE(f->itemUpperScale->text(), QStringLiteral("1.5000e+03"));
    QCOMPARE(m_log->lines(), QByteArrayList{"DISPlay:BAR:ITEM1:MANUal:UPSCale 1500 "});
    // λ's field takes 0.001 to 1 with three decimals.
    emit f->itemFunction->activated(5);
    QCOMPARE(f->itemUpperScale->text(), QStringLiteral("1.000"));
}

void TestBarSettings::viewSwitchShowsThatItem()
{
    setUp();
    // The item is changed on the worker while the page still shows graph 0; the click on button 3
    // must load it into the widgets.
    Bar::BarItem item = m_bar->barItem(3);
    item.function = 4;
    item.element = 2;
    item.sort = true;
    m_bar->setBarItem(3, item);
    m_page->group("viewGroup")->button(3)->click();
    QCOMPARE(m_bar->barViewIndex(), 3);
    QCOMPARE(m_page->form()->itemFunction->currentIndex(), 4);
    QVERIFY(m_page->form()->itemElement3->isChecked());
    QVERIFY(m_page->form()->itemSort->isChecked());
    // Item commands go out for the first graph only.
    m_log->clear();
    m_page->form()->itemSort->click();
    // The click turns the loaded sort flag off, which proves that edits go to the graph now shown.
    QCOMPARE(m_bar->barItem(3).sort, false);
    QVERIFY(m_log->lines().isEmpty());
}

void TestBarSettings::splitAndSwitches()
{
    setUp();
    m_page->form()->split_fifth->click();
    QCOMPARE(m_bar->barScreenSplit(), 4);
    QCOMPARE(Settings::value("bar/barScreenSplit").toInt(), 4);
    m_page->form()->cursorSwitch->click();
    m_page->form()->cursorLinkageSwitch->click();
    QVERIFY(m_bar->barCursorSwitch());
    QVERIFY(m_bar->barCursorLinkageSwitch());
    // The split is stored but sends nothing, so just the two cursor commands are logged.
    QCOMPARE(m_log->lines(), (QByteArrayList{"DISPlay:BAR:MARK 1 ", "DISPlay:BAR:MARK:CONNect 1 "}));
}

void TestBarSettings::wiringAndElements()
{
    // isHidden is used here, not isVisible, as it tells whether the button itself was hidden,
    // whichever tab is in front.
    setUp("Corvane", 3, 1);
    QVERIFY(!m_page->form()->itemElement1->isHidden());
    QVERIFY(!m_page->form()->itemElement2->isHidden());
    QVERIFY(m_page->form()->itemElement3->isHidden());
    QVERIFY(!m_page->form()->itemWiring->isHidden());
    m_page->form()->itemWiring->click();
    // With wiring 0 there is no Σ, so the item just placed on it falls back to element 0 and the Σ
    // button goes away.
    m_pa->setWiringType(0);
    QVERIFY(m_page->form()->itemWiring->isHidden());
    QCOMPARE(m_bar->barItem(0).element, 0);
    QVERIFY(m_page->form()->itemElement1->isChecked());
}

void TestBarSettings::languageChangeKeepsTheEdit()
{
    setUp();
    // Neither setCurrentIndex nor setText counts as a user's committed entry, so the worker still
    // has start order 1. The language change must keep both pending values and must not commit
    // them.
    m_page->form()->itemFunction->setCurrentIndex(3);
    m_page->form()->startOrder->setText("7");
    m_page->form()->startOrder->setCursorPosition(1);
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(m_page, &change);
    QCOMPARE(m_page->form()->startOrder->text(), QStringLiteral("7"));
    QCOMPARE(m_page->form()->itemFunction->currentIndex(), 3);
    QCOMPARE(m_bar->barStartOrder(), 1);
    QVERIFY(m_log->lines().isEmpty());
}

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it, or
// its meta-object would be undefined at link time.
TESMOND_TEST_MAIN(TestBarSettings)
#include "tst_barsettings.moc"
