/*
 * Runs the main window against an in-process instrument simulator over the loopback address and
 * checks both ends of the connection. A test seeds settings, calls open() and link() (or start()
 * for both), then acts through buttons, through the settings page reached by onPage(), or on the
 * Trend worker itself. What reached the instrument is read from the simulator's recorded commands,
 * and what the program made of it from the worker's getters. Settings meant for the first
 * connection have to be in place before open(). Commands are compared as exact text and in order,
 * so a test that expects just its own commands clears the records after linking.
 */
#include "support/testenv.h"
#include "support/windowtest.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "controls/mycombobox.h"
#include "core/tesmond.h"
#include "link/networkpadevice.h"
#include "shell/mainwindow.h"
#include "views/trend/trend.h"
#include "views/trend/trendmainwidget.h"
#include "views/trend/trendmainwidgetplotter.h"
#include "views/trend/trenditem.h"
#include "views/trend/trendmodule.h"
#include "views/trend/trendsettingswidget.h"

#include "simulator/instrumentsimulator.h"
#include "support/instrumentdata.h"
#include "ui_trenditem.h"
#include "ui_trendsettingswidget.h"

#include <QContextMenuEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <cstring>
#include <functional>

using namespace InstrumentData;

// The trend view as the program runs it: the main window linked to the
// simulated instrument, the Trend button in single and multi mode, curves
// that grow from the instrument's own frames, and the page's choices
// arriving at the instrument as exact command text.
class TestTrendEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around every data row, so no simulator, window or recorded
    // command carries over from one row to the next.
    void init();
    void cleanup();

    void trendGrowsLive_data();
    void trendGrowsLive();
    void choicesReachTheInstrument_data();
    void choicesReachTheInstrument();
    void channelsSurviveThePageAndTheLink_data();
    void channelsSurviveThePageAndTheLink();
    void instrumentChangesThenTheUsersChoice_data();
    void instrumentChangesThenTheUsersChoice();

private:
    bool start(const QString& model);
    bool open(const QString& model);
    // Also used on its own to connect again after closeDevice(), with the same window and
    // simulator still in place.
    bool link();
    bool frames(int count);
    // Right-clicks the trend view and hands the settings page it opens to
    // `act`; false when no page opened.
    bool onPage(const std::function<void(TrendSettingsWidget*)>& act);
    QPushButton* button(const char* name) const
    {
        return m_window->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    float sentUrms(int element) const;

    // Created in init() and deleted in cleanup(). m_module is borrowed from the window's worker
    // and is not deleted by the test.
    InstrumentSimulator* m_sim = nullptr;
    MainWindow* m_window = nullptr;
    TrendModule* m_module = nullptr;
};

void TestTrendEndToEnd::init()
{
    WindowTest::begin();
    m_sim = new InstrumentSimulator;
    // The simulator has to be listening before open() asks it for its port.
    QVERIFY(m_sim->listen());
}

void TestTrendEndToEnd::cleanup()
{
    // The window goes first, while the simulator it may still be linked to exists. The module
    // pointer is cleared after that because it came from the window's worker.
    QVERIFY(WindowTest::closeWindow(m_window));
    m_module = nullptr;
    delete m_sim;
    m_sim = nullptr;
    WindowTest::end();
}

bool TestTrendEndToEnd::start(const QString& model)
{
    // A failed open() stops here, so link() does not run with a window that was not exposed or a
    // module that was not found.
    return open(model) && link();
}

// Prepares everything short of connecting, so a test can look at the program or build the settings
// page before the first link. It returns false when the window is not exposed in time or the
// worker has no module of that name and type.
bool TestTrendEndToEnd::open(const QString& model)
{
    // The simulator's model is settled before the window exists and well before link(), so the
    // first connection already meets the right instrument.
    m_sim->setModel(QStringLiteral("ZUB") + model);
    m_window = new MainWindow;
    // The worker's network device has to point at the simulator's port before link(), which passes
    // on nothing but the host address.
    m_window->worker()->networkDevice()->setPort(m_sim->port());
    m_window->resize(1280, 800);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        return false;
    m_module = qobject_cast<TrendModule*>(m_window->worker()->findModule(QStringLiteral("trendModule")));
    return m_module != nullptr;
}

bool TestTrendEndToEnd::link()
{
    // The spy is set up before the connection is asked for, so an early first update cannot slip
    // past it. The dialog's signal is emitted directly, which connects without opening the dialog.
    QSignalSpy data(m_window->worker(), &Tesmond::dataUpdated);
    emit m_window->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
    if (!data.wait(8000))
        return false;
    // The first data update does not mean that the window has switched over yet, so the stacked
    // widget gets up to three more seconds to become visible. Clicks on view buttons rely on this.
    return QTest::qWaitFor(
        [this] { return m_window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"))->isVisible(); },
        3000);
}

// Counts just the updates that arrive after the call, whatever came earlier. With frames(3) three
// new ones must arrive within ten seconds, otherwise it returns false.
bool TestTrendEndToEnd::frames(int count)
{
    QSignalSpy data(m_window->worker(), &Tesmond::dataUpdated);
    return QTest::qWaitFor([&] { return data.count() >= count; }, 10000);
}

bool TestTrendEndToEnd::onPage(const std::function<void(TrendSettingsWidget*)>& act)
{
    return WindowTest::onSettingsPage<TrendSettingsWidget>(
        m_window,
        [this] {
            // The event carries the click twice, in the view's own coordinates and on the screen.
            // sendEvent() delivers it before returning, so the view has handled the right click by
            // the time this function ends.
            QWidget* view = m_module->mainWidget();
            const QPoint at = view->rect().center();
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
            QCoreApplication::sendEvent(view, &click);
        },
        QStringLiteral("Trend Settings"), act);
}

// Takes the element's value from the start of its record in the last frame the simulator sent. The
// element counts from 0. A frame shorter than FrameSize yields 0, which then fails the comparison
// with a curve near 230.
float TestTrendEndToEnd::sentUrms(int element) const
{
    const QByteArray frame = m_sim->lastDataFrame();
    float value = 0;
    // The bytes are copied because the record's offset need not be aligned for a float.
    if (frame.size() >= FrameSize)
        std::memcpy(&value, frame.constData() + recordBase(element), sizeof(value));
    return value;
}

void TestTrendEndToEnd::trendGrowsLive_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("mirroring");
    QTest::newRow("display-mirroring model") << "Forlin" << true;
    QTest::newRow("single-card model") << "Arvex" << false;
}

void TestTrendEndToEnd::trendGrowsLive()
{
    QFETCH(QString, model);
    QFETCH(bool, mirroring);

    QVERIFY(start(model));
    Trend* trend = m_module->trendWorker();
    QVERIFY(button("trendBtn")->isEnabled());
    // Drops what was sent while connecting, so the count of the display command below starts from
    // zero.
    m_sim->clearRecords();

    // Single mode: the trend view alone, and the instrument's display follows.
    button("trendBtn")->click();
    QCOMPARE(m_window->shownModuleNames(), QStringList{"trendModule"});
    // The command travels over the socket, so it is waited for. For the other model nothing is
    // asserted about the display.
    if (mirroring)
        QTRY_COMPARE(m_sim->commandCount("DISPlay:MODE trend"), 1);
    QWidget* view = m_module->mainWidget();
    QVERIFY(view->isVisible());

    // Urms of element 1 on T1 grows point by point from the instrument's
    // frames; its values move (the load drifts) and stay near 230 V.
    QCOMPARE(trend->trendFunction(0), int(PABasicItem::ItemUrms));
    // Eight points are enough to show growth and movement without filling a whole screen.
    QTRY_VERIFY_WITH_TIMEOUT(trend->values(0).size() >= 8, 10000);
    const QList<double> values = trend->values(0);
    for (double v : values)
        QVERIFY2(v > 220 && v < 240, qPrintable(QString::number(v)));
    // Another frame may have gone out since the values were copied, so the last point is held to
    // the newest frame with a tolerance of 3 and not to equality.
    QVERIFY(std::abs(values.last() - sentUrms(0)) < 3.0);
    // As a set, equal values collapse into one. More than one entry therefore proves that the
    // curve moves and does not repeat a single reading.
    QVERIFY(QSet<double>(values.begin(), values.end()).size() > 1);
    QVERIFY(trend->trendUpperScale(0) > values.last());
    QVERIFY(trend->trendLowerScale(0) < values.last());

    // The curve is on the screen, in T1's colour, ending at the right edge.
    // The later channels are drawn over T1 and may cover it wherever their
    // curves meet it: the screen shows T1 alone for the picture.
    TrendMainWidgetPlotter* screen = static_cast<TrendMainWidget*>(view)->screen(0);
    const int shownChannels = screen->channelMask();
    // Bit 0 of the mask is T1. The old mask is put back right after the grab, before a check can
    // leave the function, so the multi mode part below works with the user's channels again.
    screen->setChannelMask(1);
    const QImage image = screen->grab().toImage();
    screen->setChannelMask(shownChannels);
    image.save(TestEnv::root() + QStringLiteral("/trend-%1.png").arg(model));
    const QRgb t1 = TrendMainWidgetPlotter::channelColor(0).rgb();
    int right = 0;
    // Counts pixels of T1's colour in the rightmost tenth of the picture. In an image 1000 wide
    // that is x from 900 to 999. Going through QColor makes the pixel opaque, so its alpha does
    // not spoil the comparison. At least six matches are wanted.
    for (int y = 0; y < image.height(); ++y)
        for (int x = image.width() * 9 / 10; x < image.width(); ++x)
            right += QColor(image.pixel(x, y)).rgb() == t1;
    QVERIFY2(right > 5, qPrintable(QString::number(right)));

    // Multi mode: the remembered views come back, the trend view beside the
    // others; its button takes it out and brings it back.
    button("combineBtn")->click();
    QVERIFY(m_window->isMultiMode());
    QVERIFY(m_window->shownModuleNames().contains(QStringLiteral("trendModule")));
    QVERIFY(button("trendBtn")->isChecked());
    button("trendBtn")->click();
    QVERIFY(!m_window->shownModuleNames().contains(QStringLiteral("trendModule")));
    QVERIFY(!view->isVisible());
    button("trendBtn")->click();
    QVERIFY(m_window->shownModuleNames().contains(QStringLiteral("trendModule")));
    QVERIFY(view->isVisible());
    // Points still waiting are counted in, so handing those over does not pass for growth. With 20
    // values and 3 pending, the curve must reach 24. A curve that already holds 60 or more is
    // accepted without further growth.
    const int before = trend->values(0).size() + trend->pendingCount(0);
    QTRY_VERIFY_WITH_TIMEOUT(trend->values(0).size() > before || trend->values(0).size() >= 60, 5000);
}

void TestTrendEndToEnd::choicesReachTheInstrument_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("mirroring");
    QTest::newRow("display-mirroring model") << "Essavar" << true;
    QTest::newRow("other model") << "Corvane" << false;
}

void TestTrendEndToEnd::choicesReachTheInstrument()
{
    QFETCH(QString, model);
    QFETCH(bool, mirroring);

    QVERIFY(start(model));
    Trend* trend = m_module->trendWorker();
    TrendSettingsWidget* page = m_module->trendSettingsWidget();
    Ui::TrendSettingsWidget* ui = page->form();
    m_sim->clearRecords();

    // Setting the index from code does not emit activated(), which the user's click would, so the
    // test emits it by hand. The C2 list below needs no such signal: its index change alone
    // reaches the worker.
    const int threeMinutes = ui->TimeDiv->findText(QStringLiteral("3min"));
    ui->TimeDiv->setCurrentIndex(threeMinutes);
    emit ui->TimeDiv->activated(threeMinutes);
    ui->Dot->click();
    ui->CursorSwitch->click();
    ui->C2Trend->setCurrentIndex(5);
    page->items().at(2)->form()->DisplayItem->click();
    // Picked as the user picks it: the entry becomes current, then the box
    // reports the activation.
    MyComboBox* function = page->items().at(1)->form()->FunctionItem;
    const int math = function->findText(QStringLiteral("Math"));
    function->setCurrentIndex(math);
    emit function->activated(math);
    trend->setTrendScaleMode(0, Trend::Manual);
    trend->setTrendUpperScale(0, 250.5, true);
    // The worker has taken the choices over before any answer from the instrument: 3min is 180
    // seconds, and 0xFB is eight set bits without bit 2, which is T3. The mask is cut to eight
    // bits because there are eight channels.
    QCOMPARE(trend->timeDiv(), 180u);
    QCOMPARE(trend->trendStyle(), 1);
    QVERIFY(trend->cursorState());
    QCOMPARE(trend->measureItemC2(), 5);
    QCOMPARE(trend->trendSource() & 0xFFu, 0xFBu);

    // Channels and cursor items count from 1 in the commands and from 0 in the program, so entry 5
    // of the C2 list goes out as 6 and row 1 as T2. The order is that of the actions above, with
    // the time change preceded by a clear.
    const QList<QByteArray> expected{"DISPlay:TRENd:CLEAr \n",
                                     "DISPlay:TRENd:TIME 3min \n",
                                     "DISPlay:TRENd:SHOW:STYLe Dot \n",
                                     "DISPlay:TRENd:CURsor:STATe 1 \n",
                                     "DISPlay:TRENd:CURsor:C2xItem 6 \n",
                                     "DISPlay:TRENd:ITEM:SWITch T3, 0 \n",
                                     // Math has no element: the row takes "-----" at once.
                                     "DISPlay:TRENd:ITEM:ELEMent T2, -1 \n",
                                     "DISPlay:TRENd:ITEM:FUNCtion T2, 63 \n",
                                     "DISPlay:TRENd:ITEM:MODE T1, MANUal \n",
                                     "DISPlay:TRENd:ITEM:UPPer T1, 250.5 \n"};
    // Absence cannot be waited for, so the commands get 300 ms to arrive before the test states
    // that none did. The rest concerns settings the instrument took over, so this row ends here.
    if (!mirroring) {
        QTest::qWait(300);
        QVERIFY(!m_sim->receivedBytes().contains("DISPlay:TRENd"));
        return;
    }
    // The last command is the one to wait for: the bytes arrive in the order they were sent, so
    // the earlier ones are there too.
    QTRY_VERIFY(m_sim->receivedBytes().contains(expected.last()));
    // In this order, whatever polls went out between them.
    QList<QByteArray> trendCommands;
    for (const QByteArray& command : m_sim->commands())
        if (command.startsWith("DISPlay:TRENd"))
            trendCommands << command.trimmed();
    QList<QByteArray> wanted;
    // Two checks complement each other. The raw bytes must hold each line with its blank and
    // newline, and the trimmed list must match as a whole, so an extra, repeated or misplaced
    // trend command fails.
    for (const QByteArray& line : expected) {
        wanted << line.trimmed();
        QVERIFY2(m_sim->receivedBytes().contains(line), line.constData());
    }
    QCOMPARE(trendCommands, wanted);

    // The instrument took them over: its next settings report them, and the
    // worker reads them back from the mirror as they were set.
    const QByteArray settings = m_sim->settingsText();
    QVERIFY(settings.contains("TimePerDiv=180"));
    // The instrument's keys count channels from 0, so T1 here is the channel named T2 in the
    // commands. It reports Math as 84 although the command said 63. After reconnecting,
    // trendFunction(1) has to come out as ItemMath again.
    QVERIFY(settings.contains("T1-ObjectIndex=84"));
    QVERIFY(settings.contains("CursorTwoObject=5"));
    // A new connection brings the instrument's settings.
    trend->setTimeDiv(9);
    m_window->worker()->closeDevice();
    QTRY_VERIFY(!m_window->worker()->isLinked());
    // Made after the old link is down and before the new one is asked for, so the update it waits
    // for belongs to the new connection.
    QSignalSpy data(m_window->worker(), &Tesmond::dataUpdated);
    emit m_window->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
    QVERIFY(data.wait(8000));
    QCOMPARE(trend->timeDiv(), 180u);
    QCOMPARE(trend->trendFunction(1), int(PABasicItem::ItemMath));
    QCOMPARE(trend->trendSource() & 0xFFu, 0xFBu);
    QCOMPARE(trend->trendUpperScale(0), 250.5);
    QCOMPARE(trend->trendScaleMode(0), Trend::Manual);
}

// Two kinds of model times two moments of building the page. The models differ in where the
// channel setup lives, the page's moment in whether its rows exist before the first settings
// arrive.
void TestTrendEndToEnd::channelsSurviveThePageAndTheLink_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("mirroring");
    QTest::addColumn<bool>("pageFirst");
    QTest::newRow("display-mirroring model, page built before connecting") << "Forlin" << true << true;
    QTest::newRow("display-mirroring model, page built on the first right click") << "Forlin" << true << false;
    QTest::newRow("other model, page built before connecting") << "Corvane" << false << true;
    QTest::newRow("other model, page built on the first right click") << "Corvane" << false << false;
}

// T1 to T3 on element 2, element 3 and the sum element with manual ranges:
// neither building the page (before the link or late) nor connecting and
// reconnecting moves them, and the instrument hears nothing of it.
void TestTrendEndToEnd::channelsSurviveThePageAndTheLink()
{
    QFETCH(QString, model);
    QFETCH(bool, mirroring);
    QFETCH(bool, pageFirst);

    // Elements as the program counts them, from 0: 1 is Element2, 2 is Element3 and 3 is the sum.
    // The ranges differ per channel, so values landing in the wrong row are noticed.
    const int elements[] = {1, 2, 3};
    const double uppers[] = {300, 20, 5000};
    const double lowers[] = {100, -20, 1000};
    const QStringList names{"Element2", "Element3", QString::fromUtf8("Σ")};
    for (int k = 0; k < 3; ++k) {
        if (mirroring) {
            auto key = [k](const char* field) { return QStringLiteral("GUI/Trend/T%1-").arg(k) + field; };
            // The instrument numbers the same elements two higher: Element2, which is 1 in the
            // program, is stored as 3, and the sum as 5. Its lower end is called DownScale where
            // the program's own key says LowerScale.
            m_sim->setSettingValue(key("ChannelIndex"), QString::number(elements[k] + 2));
            m_sim->setSettingValue(key("ScaleMode"), QStringLiteral("1"));
            m_sim->setSettingValue(key("UpperScale"), QString::number(uppers[k]));
            m_sim->setSettingValue(key("DownScale"), QString::number(lowers[k]));
        } else {
            // As a user leaves them who set the channels up before ever
            // connecting: no order stored.
            auto key = [k](const char* field) { return QStringLiteral("trend/T%1-").arg(k) + field; };
            Settings::setValue(key("ChannelIndex"), elements[k]);
            Settings::setValue(key("ScaleMode"), 1);
            Settings::setValue(key("UpperScale"), uppers[k]);
            Settings::setValue(key("LowerScale"), lowers[k]);
        }
    }
    QVERIFY(open(model));
    Trend* trend = m_module->trendWorker();
    // Asking for the page is what builds it. Without this call, the right click in checkPage() is
    // the first to need it.
    if (pageFirst)
        QVERIFY(m_module->trendSettingsWidget());

    // A failing check leaves just this lambda. The failure is recorded and the test function
    // carries on. The text names the moment and the channel, such as "connected T2".
    auto check = [&](const char* when) {
        for (int k = 0; k < 3; ++k) {
            const QByteArray what = QByteArray(when) + " T" + QByteArray::number(k + 1);
            QVERIFY2(trend->trendElement(uchar(k)) == elements[k], what.constData());
            QVERIFY2(trend->trendScaleMode(uchar(k)) == Trend::Manual, what.constData());
            QVERIFY2(trend->trendUpperScale(uchar(k)) == uppers[k], what.constData());
            QVERIFY2(trend->trendLowerScale(uchar(k)) == lowers[k], what.constData());
            if (!mirroring) {
                auto key = [k](const char* field) { return QStringLiteral("trend/T%1-").arg(k) + field; };
                QVERIFY2(Settings::value(key("ChannelIndex")).toInt() == elements[k], what.constData());
                QVERIFY2(Settings::value(key("UpperScale")).toDouble() == uppers[k], what.constData());
                QVERIFY2(Settings::value(key("LowerScale")).toDouble() == lowers[k], what.constData());
            }
        }
    };
    auto checkPage = [&](const char* when) {
        // The rows are judged into a flag and the verdict falls after onPage() has returned, so a
        // mismatch does not leave the callback halfway. Fields show three decimals: 300 is
        // expected as "300.000" and -20 as "-20.000".
        bool shown = true;
        QVERIFY(onPage([&](TrendSettingsWidget* page) {
            for (int k = 0; k < 3; ++k) {
                Ui::TrendItem* row = page->items().at(k)->form();
                shown = shown && row->ElementItem->currentText() == names[k] &&
                        row->ScalingManual->isChecked() &&
                        row->UpperScale->text() == QString::number(uppers[k], 'f', 3) &&
                        row->LowerScale->text() == QString::number(lowers[k], 'f', 3);
            }
        }));
        QVERIFY2(shown, when);
        // Looks at the worker once more, since opening the page is one of the things that must not
        // move the channels.
        check(when);
    };

    // Before the first connection a display-mirroring model's channels are
    // not known yet; the other models' are the program's own.
    if (pageFirst && !mirroring)
        checkPage("before connecting");
    QVERIFY(link());
    QVERIFY(frames(3));
    button("trendBtn")->click();
    check("connected");
    checkPage("connected");

    m_window->worker()->closeDevice();
    QTRY_VERIFY(!m_window->worker()->isLinked());
    QVERIFY(link());
    QVERIFY(frames(3));
    check("reconnected");
    checkPage("reconnected");

    // The records are not cleared in this test, so this covers both connections and each opening
    // of the page.
    for (const QByteArray& command : m_sim->commands())
        QVERIFY2(!command.startsWith("DISPlay:TRENd"), command.constData());
}

void TestTrendEndToEnd::instrumentChangesThenTheUsersChoice_data()
{
    QTest::addColumn<QString>("key");      // below "GUI/Trend/"
    QTest::addColumn<QString>("before");   // what the program takes over first
    QTest::addColumn<QString>("changed");  // what the instrument changes it to
    // Written as "box:entry" for a list, as the object name for a button, or as "T1 on" and "T1
    // auto" for the controls in the first channel row. The last entry of the commands column is
    // the one the test waits for.
    QTest::addColumn<QString>("control");  // what the user picks to go back
    QTest::addColumn<QString>("property"); // of the worker, or "T1 mode", "T1 on"
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArrayList>("commands");

    QTest::newRow("time/div") << "TimePerDiv" << "180" << "36" << "TimeDiv:3min" << "timeDiv" << QVariant(180u)
                              << QByteArrayList{"DISPlay:TRENd:CLEAr", "DISPlay:TRENd:TIME 3min"};
    QTest::newRow("graticule") << "BackGrooundStyle" << "0" << "2" << "RadioButGrid" << "graticule" << QVariant(0)
                               << QByteArrayList{"DISPlay:TRENd:SHOW:BACKground 0"};
    QTest::newRow("style") << "TrendStyle" << "0" << "1" << "Line" << "trendStyle" << QVariant(0)
                           << QByteArrayList{"DISPlay:TRENd:SHOW:STYLe Line"};
    QTest::newRow("scale values") << "IsScalingOn" << "true" << "false" << "ScaleValueSwitch"
                                  << "scaleValueSwitch" << QVariant(true)
                                  << QByteArrayList{"DISPlay:TRENd:SHOW:SCALe 1"};
    QTest::newRow("labels") << "IsTrendInfoOn" << "true" << "false" << "WaveLabelSwitch" << "trendLabelSwitch"
                            << QVariant(true) << QByteArrayList{"DISPlay:TRENd:SHOW:LABel 1"};
    QTest::newRow("cursors") << "IsCursorOn" << "false" << "true" << "CursorSwitch" << "cursorState"
                             << QVariant(false) << QByteArrayList{"DISPlay:TRENd:CURsor:STATe 0"};
    QTest::newRow("linkage") << "IsCursorConnected" << "false" << "true" << "LinkageSwitch" << "linkage"
                             << QVariant(false) << QByteArrayList{"DISPlay:TRENd:CURsor:LINKage 0"};
    QTest::newRow("C1 channel") << "CursorOneObject" << "0" << "3" << "C1Trend:T1" << "measureItemC1"
                                << QVariant(0) << QByteArrayList{"DISPlay:TRENd:CURsor:C1+Item 1"};
    // As a bit mask -1 has every channel on, and 254 is 0xFE, which clears bit 0 and so switches
    // T1 off alone.
    QTest::newRow("T1 switch") << "TrendSource" << "-1" << "254" << "T1 on" << "T1 on" << QVariant(true)
                               << QByteArrayList{"DISPlay:TRENd:ITEM:SWITch T1, 1"};
    // The key counts from 0, so T0 is the channel the command calls T1.
    QTest::newRow("T1 scaling") << "T0-ScaleMode" << "0" << "1" << "T1 auto" << "T1 mode" << QVariant(0)
                                << QByteArrayList{"DISPlay:TRENd:ITEM:MODE T1, AUTO"};
}

// The instrument of a display-mirroring model changes a trend setting
// between two connections; the user then picks what it was before: the
// instrument hears it once, and the program takes it.
void TestTrendEndToEnd::instrumentChangesThenTheUsersChoice()
{
    QFETCH(QString, key);
    QFETCH(QString, before);
    QFETCH(QString, changed);
    QFETCH(QString, control);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(QByteArrayList, commands);

    // Set before start(), so the first connection already brings this value.
    m_sim->setSettingValue(QStringLiteral("GUI/Trend/") + key, before);
    QVERIFY(start(QStringLiteral("Forlin")));
    Trend* trend = m_module->trendWorker();
    button("trendBtn")->click();
    // Opens the page once with nothing to do, so that it exists and has shown the first value. The
    // later check then concerns a page that must follow a change.
    QVERIFY(onPage([](TrendSettingsWidget*) {}));

    m_window->worker()->closeDevice();
    QTRY_VERIFY(!m_window->worker()->isLinked());
    m_sim->setSettingValue(QStringLiteral("GUI/Trend/") + key, changed);
    QVERIFY(link());
    QVERIFY(frames(2));
    // Cleared after the second link, so the list compared below holds what followed the user's
    // choice and nothing from connecting.
    m_sim->clearRecords();

    QVERIFY(onPage([&](TrendSettingsWidget* page) {
        Ui::TrendSettingsWidget* ui = page->form();
        Ui::TrendItem* t1 = page->items().at(0)->form();
        // "TimeDiv:3min" splits into the object name "TimeDiv" and the entry "3min". The second
        // part runs to the end of the text, so an entry could hold a colon itself.
        if (control.contains(QLatin1Char(':'))) {
            auto* box = page->findChild<MyComboBox*>(control.section(QLatin1Char(':'), 0, 0));
            const int index = box->findText(control.section(QLatin1Char(':'), 1));
            box->setCurrentIndex(index);
            emit box->activated(index);
        } else if (control == QLatin1String("T1 on")) {
            // The click toggles, so it switches T1 on only if the row took over the instrument's
            // off state. A failure here leaves the callback without a click.
            QVERIFY(!t1->DisplayItem->isChecked());
            t1->DisplayItem->click();
        } else if (control == QLatin1String("T1 auto")) {
            QVERIFY(t1->ScalingManual->isChecked());
            t1->ScalingAuto->click();
        } else {
            auto* button = page->findChild<QAbstractButton*>(control);
            QVERIFY(button);
            // A click flips a switch, so it has to stand opposite to the wanted value first. Radio
            // buttons are left out: a click selects them, and the value in their rows is a number,
            // not a state.
            if (button->isCheckable() && !qobject_cast<QRadioButton*>(button))
                QVERIFY2(button->isChecked() != value.toBool(), "the switch shows the instrument's state");
            button->click();
        }
        Q_UNUSED(ui);
    }));
    // Once the last command has arrived, the earlier ones of the same choice have too, so the
    // whole list can be compared without further waiting.
    QTRY_COMPARE(m_sim->commandCount(commands.last()), 1);
    QList<QByteArray> trendCommands;
    for (const QByteArray& command : m_sim->commands())
        if (command.startsWith("DISPlay:TRENd"))
            trendCommands << command.trimmed();
    QCOMPARE(trendCommands, commands);
    // Switch and scaling belong to a single channel and are read through the worker's getters. The
    // other rows name a property of the worker.
    if (property == QLatin1String("T1 on"))
        QCOMPARE(bool(trend->trendSource() & 1u), value.toBool());
    else if (property == QLatin1String("T1 mode"))
        QCOMPARE(int(trend->trendScaleMode(0)), value.toInt());
    else
        QCOMPARE(trend->property(property.toLatin1()), value);
}

TESMOND_TEST_MAIN(TestTrendEndToEnd)
#include "tst_trend_e2e.moc"
