/*
 * Exercises the bar worker without its page: tests call its setters and send methods or feed it
 * settings, a frame or a wiring, then check the resulting values, signals and command bytes. Most
 * of them are table-driven, with several results joined into one string so that a failure shows
 * the whole state. Settings are the shared state between tests and are cleared before each row.
 * Signal spies are attached after the preparation, so they count just the step under test.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "views/bar/barworker.h"

#include "bartestsupport.h"

#include <QSignalSpy>

using namespace BarTest;

// The bar worker: its display commands and who gets them, the stored form of
// a graph's item with its repairs, the clamps of everything read back from
// the settings file or the instrument, the first frame and the wiring.
class TestBarWorker : public QObject
{
    Q_OBJECT

private slots:
    // Workers named "bar" share one set of keys, so values left by an earlier row would otherwise
    // turn up as stored ones.
    void init();

    void commands_data();
    void commands();
    void streamForm();
    void streamRepairs_data();
    void streamRepairs();
    void storedValuesAreClampedOnRead();
    void mirrorSettings_data();
    void mirrorSettings();
    void firstFrame_data();
    void firstFrame();
    void wiringChange_data();
    void wiringChange();
    void setBarItemOutOfRange();
    void factoryReset();
};

void TestBarWorker::init()
{
    TestEnv::clearSettings();
}

// An action is a verb and one argument, and view is counted from 0, so "view 3" in a row's name is
// index 2. Order and cursor commands go out from whichever view is current; item commands name
// ITEM1 and go out for view 0 alone. Forlin, Dulmeth and Essavar are sent commands, Corvane and
// Arvex are not.
void TestBarWorker::commands_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("expected"); // empty: nothing sent

    QTest::newRow("start order") << "Forlin" << 0 << "start 5" << QByteArray("DISPlay:BAR:ORDer:STARt 5 ");
    QTest::newRow("end order, view 3") << "Forlin" << 2 << "end 40" << QByteArray("DISPlay:BAR:ORDer:END 40 ");
    QTest::newRow("cursor on") << "Dulmeth" << 0 << "mark 1" << QByteArray("DISPlay:BAR:MARK 1 ");
    QTest::newRow("linkage off") << "Dulmeth" << 4 << "connect 0" << QByteArray("DISPlay:BAR:MARK:CONNect 0 ");
    QTest::newRow("C1") << "Essavar" << 1 << "c1 7" << QByteArray("DISPlay:BAR:MARK:ORDer:ONEmark 7 ");
    QTest::newRow("C2") << "Essavar" << 0 << "c2 9" << QByteArray("DISPlay:BAR:MARK:ORDer:TWOmark 9 ");
    QTest::newRow("element") << "Forlin" << 0 << "element 3" << QByteArray("DISPlay:BAR:ITEM1:ELEMent 3 ");
    // The instrument gets an item ID in place of the function's index. Index 6 becomes 42, and in
    // the mirrored settings below ID 38 is read as index 2; both are the index plus 36.
    QTest::newRow("function as item ID") << "Forlin" << 0 << "function 6"
                                         << QByteArray("DISPlay:BAR:ITEM1:Function 42 ");
    QTest::newRow("sort") << "Forlin" << 0 << "sort 1" << QByteArray("DISPlay:BAR:ITEM1:SORT 1 ");
    QTest::newRow("scale mode auto") << "Forlin" << 0 << "scalemode 0" << QByteArray("DISPlay:BAR:ITEM1:SCALemode FIX ");
    QTest::newRow("scale mode manual") << "Forlin" << 0 << "scalemode 1"
                                       << QByteArray("DISPlay:BAR:ITEM1:SCALemode MANU ");
    QTest::newRow("vertical linear") << "Forlin" << 0 << "vertical 0"
                                     << QByteArray("DISPlay:BAR:ITEM1:MANUal:VERTical LIN ");
    QTest::newRow("vertical log") << "Forlin" << 0 << "vertical 1"
                                  << QByteArray("DISPlay:BAR:ITEM1:MANUal:VERTical LOG ");
    QTest::newRow("x position bottom") << "Forlin" << 0 << "xpos 0" << QByteArray("DISPlay:BAR:ITEM1:MANUal:XPOS BOTT ");
    QTest::newRow("x position centre") << "Forlin" << 0 << "xpos 1" << QByteArray("DISPlay:BAR:ITEM1:MANUal:XPOS CENT ");
    // The number is sent in its shortest plain form: 10 without decimals, 0.5 with one, 1500
    // without an exponent.
    QTest::newRow("upper scale 10") << "Forlin" << 0 << "upscale 10" << QByteArray("DISPlay:BAR:ITEM1:MANUal:UPSCale 10 ");
    QTest::newRow("upper scale 0.5") << "Forlin" << 0 << "upscale 0.5"
                                     << QByteArray("DISPlay:BAR:ITEM1:MANUal:UPSCale 0.5 ");
    QTest::newRow("upper scale 1500") << "Forlin" << 0 << "upscale 1500"
                                      << QByteArray("DISPlay:BAR:ITEM1:MANUal:UPSCale 1500 ");
    QTest::newRow("item command, view 3") << "Forlin" << 2 << "sort 1" << QByteArray();
    QTest::newRow("item command, view 6") << "Dulmeth" << 5 << "element 1" << QByteArray();
    QTest::newRow("three-card model without mirroring") << "Corvane" << 0 << "start 5" << QByteArray();
    QTest::newRow("single-card model") << "Arvex" << 0 << "element 0" << QByteArray();
}

// Calls the send method the verb names and compares the whole log, so a second, unwanted command
// fails the row just as a missing one does.
void TestBarWorker::commands()
{
    QFETCH(QString, model);
    QFETCH(int, view);
    QFETCH(QString, action);
    QFETCH(QByteArray, expected);
    PowerAnalyzer pa;
    connectAs(pa, model, 7, wiringIni(4));
    Bar bar;
    bar.setPowerAnalyzer(&pa);
    // The view is chosen before the log is attached, so nothing this step might send can be
    // recorded.
    bar.setBarViewIndex(view);
    CommandLog log;
    bar.setScpiDevice(&log.buffer);
    const QString verb = action.section(' ', 0, 0);
    const QString arg = action.section(' ', 1, 1);
    // For "0.5" toInt gives 0, which is why the upper scale is read from arg as a double instead.
    const int n = arg.toInt();
    if (verb == "start")
        bar.sendStartOrder(n);
    else if (verb == "end")
        bar.sendEndOrder(n);
    else if (verb == "mark")
        bar.sendCursorSwitch(n);
    else if (verb == "connect")
        bar.sendCursorLinkage(n);
    else if (verb == "c1")
        bar.sendC1Order(n);
    else if (verb == "c2")
        bar.sendC2Order(n);
    else if (verb == "element")
        bar.sendItemElement(n);
    else if (verb == "function")
        bar.sendItemFunction(n);
    else if (verb == "sort")
        bar.sendItemSort(n);
    else if (verb == "scalemode")
        bar.sendItemScaleMode(n);
    else if (verb == "vertical")
        bar.sendItemVertical(n);
    else if (verb == "xpos")
        bar.sendItemXPosition(n);
    else if (verb == "upscale")
        bar.sendItemUpperScale(arg.toDouble());
    QCOMPARE(log.lines(), expected.isEmpty() ? QByteArrayList() : QByteArrayList{expected});
}

// Pins down the byte layout first and then a round trip through the settings file. Settings files
// already written depend on this layout, so a new, dropped or reordered field makes them
// unreadable.
void TestBarWorker::streamForm()
{
    Bar::BarItem item = Bar::BarItem::defaultFor(2);
    item.element = 3;
    item.sort = true;
    // Mode, vertical and x position get 1, 0, 1, so that swapping two neighbours in the stream
    // would change the bytes.
    item.scaleMode = 1;
    item.vertical = 0;
    item.xPosition = 1;
    item.upperScale[0] = 1500.0;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // Writer and reader must use the same stream version, as the bytes themselves do not carry
        // it.
        out.setVersion(QDataStream::Qt_5_15);
        out << item;
    }
    // Five 32-bit ints around a one-byte bool, then nine doubles.
    QCOMPARE(bytes.size(), 4 + 4 + 1 + 4 + 4 + 4 + 9 * 8);
    // The first 21 bytes, big-endian: function 2, element 3, sort as a single byte 01, then mode
    // 1, vertical 0 and x position 1.
    QCOMPARE(bytes.left(21).toHex(), QByteArray("00000002" "00000003" "01" "00000001" "00000000" "00000001"));
    // The upper scales follow from offset 21. 1500 is 1.46484375 × 2^10, so the exponent field is
    // 1023 + 10 = 0x409 and the fraction starts with 0x77.
    QCOMPARE(bytes.mid(21, 8).toHex(), QByteArray("4097700000000000")); // 1500.0
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_15);
    Bar::BarItem back;
    in >> back;
    QVERIFY(back == item);

    // Through the program's settings file, as the worker keeps it.
    {
        // The writing worker lives in its own block, so it is gone before the second one reads the
        // values back.
        Bar bar;
        bar.setObjectName("bar");
        bar.setBarItem(4, item);
        bar.setBarEndOrder(30);
        Settings::sync();
    }
    Bar again;
    // The name has to be set before the first read, because the keys are built from it.
    again.setObjectName("bar");
    QVERIFY(again.barItem(4) == item);
    QCOMPARE(again.barEndOrder(), 30);
    // A graph that was not set reads as its own default.
    QVERIFY(again.barItem(0) == Bar::BarItem::defaultFor(0));
}

// Too small an upper scale is replaced by the function's default and not raised to the limit: 10
// for U, P and Q, 1 for λ, 180 for the angles. The limit itself is valid, so 1e-8 stays for P
// while 5e-9 becomes 10 for Q.
void TestBarWorker::streamRepairs_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("loaded");
    QTest::newRow("U of 0 becomes 10") << 0 << 0.0 << 10.0;
    QTest::newRow("Q below 1e-8 becomes 10") << 4 << 5e-9 << 10.0;
    QTest::newRow("P of 1e-8 stays") << 2 << 1e-8 << 1e-8;
    QTest::newRow("λ 0.0005 becomes 1") << 5 << 0.0005 << 1.0;
    QTest::newRow("λ 0.5 stays") << 5 << 0.5 << 0.5;
    QTest::newRow("φ 0 becomes 180") << 6 << 0.0 << 180.0;
    QTest::newRow("φI 0.005 becomes 180") << 8 << 0.005 << 180.0;
    // Comparisons with NaN are false, so a plain "value < limit" test would let it through; this
    // row guards the repair against being written that way.
    QTest::newRow("not a number is repaired") << 1 << std::nan("") << 10.0;
}

void TestBarWorker::streamRepairs()
{
    QFETCH(int, function);
    QFETCH(double, stored);
    QFETCH(double, loaded);
    Bar::BarItem item;
    // The function's number is also the index of its upper scale, so one slot is spoiled and the
    // same one is checked.
    item.upperScale[size_t(function)] = stored;
    QByteArray bytes;
    {
        // No version is set on either stream; both use the same default, which is enough for a
        // round trip in memory.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << item;
    }
    QDataStream in(bytes);
    Bar::BarItem back;
    in >> back;
    QCOMPARE(back.upperScale[size_t(function)], loaded);
}

void TestBarWorker::storedValuesAreClampedOnRead()
{
    // A settings file edited by hand: indices and orders far out of range.
    Bar::BarItem wild;
    wild.function = 42;
    wild.element = -7;
    wild.scaleMode = 5;
    wild.vertical = 9;
    wild.xPosition = -1;
    {
        Bar writer; // registers the type for the file
        Q_UNUSED(writer);
    }
    // Keys count graphs from 1 and indices from 0, so barView3 is the item read by barItem(2).
    Settings::setValue("bar/barView3", QVariant::fromValue(wild));
    Settings::setValue("bar/barScreenSplit", 17);
    Settings::setValue("bar/barViewIndex", -4);
    Settings::setValue("bar/barStartOrder", 100000);
    Settings::setValue("bar/barEndOrder", 2000000000);
    Settings::setValue("bar/barC1Order", -3);
    Settings::setValue("bar/barC2Order", 5000);
    Settings::sync();

    Bar bar;
    bar.setObjectName("bar");
    const Bar::BarItem item = bar.barItem(2);
    // Item fields out of range fall back to a default and not to the nearest limit: function 42
    // becomes 2, the default of graph index 2, and vertical 9 becomes 1.
    QCOMPARE(item.function, 2);
    QCOMPARE(item.element, 0);
    QCOMPARE(item.scaleMode, 0);
    QCOMPARE(item.vertical, 1);
    QCOMPARE(item.xPosition, 0);
    // Plain numbers go to the nearest limit instead: split 17 to 5, view -4 to 0, end order
    // 2000000000 to 100.
    QCOMPARE(bar.barScreenSplit(), 5);
    QCOMPARE(bar.barViewIndex(), 0);
    QCOMPARE(bar.barEndOrder(), 100);
    // The window keeps its ten orders after clamping: with the end at 100, the start may be 91 at
    // most.
    QVERIFY(bar.barStartOrder() <= bar.barEndOrder() - 9);
    QCOMPARE(bar.barC1Order(), 1);
    QCOMPARE(bar.barC2Order(), 100);
}

// Each row is a settings text from the instrument and the state the worker must take from it;
// resets tells whether it was taken at all.
void TestBarWorker::mirrorSettings_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("expected"); // start end cursor c1 c2 linkage | graph 1: function element sort mode vertical
    QTest::addColumn<int>("resets");

    // Manual scale (mode 1) takes the vertical from ShowMode, here 0; ShowMode_Auto is set to 1 so
    // that reading the wrong key would show.
    const QByteArray keys = "[GUI]\nBar\\StarPointsOrder=3\nBar\\EndPointsOrder=30\nBar\\IsCursorON=false\n"
                            "Bar\\CursorOnePosition=4\nBar\\CursorTwoPosition=9\nBar\\IsCursorConnected=false\n"
                            "Bar\\B0-ObjectIndex=38\nBar\\B0-ChannelIndex=2\nBar\\B0-IsTop10On=true\n"
                            "Bar\\B0-ScaleMode=1\nBar\\B0-ShowMode=0\nBar\\B0-ShowMode_Auto=1\n";
    QTest::newRow("mirroring model takes the keys") << "Forlin" << keys << "3 30 0 4 9 0 | 2 2 1 1 0" << 1;
    // The reverse case: in auto mode ShowMode_Auto gives 0 and the 1 in ShowMode is ignored.
    QTest::newRow("auto scale reads the auto vertical key")
        << "Dulmeth" << QByteArray("[GUI]\nBar\\B0-ScaleMode=0\nBar\\B0-ShowMode=1\nBar\\B0-ShowMode_Auto=0\n")
        << "1 10 1 1 1 1 | 0 0 0 0 0" << 1;
    // Defaults for missing keys differ from the worker's own: cursor and linkage read as on and
    // vertical as 0, while the untouched worker in the Corvane row has them off and vertical 1.
    QTest::newRow("missing keys read as defaults") << "Essavar" << QByteArray() << "1 10 1 1 1 1 | 0 0 0 0 0" << 1;
    // End 900 is cut to 50 first, then start 70 to 50 - 9 = 41. C1 goes from -5 to 1, while the
    // unknown function 99 and channel 8 become 0.
    QTest::newRow("out-of-range numbers are clamped")
        << "Essavar"
        << QByteArray("[GUI]\nBar\\StarPointsOrder=70\nBar\\EndPointsOrder=900\nBar\\CursorOnePosition=-5\n"
                      "Bar\\B0-ObjectIndex=99\nBar\\B0-ChannelIndex=8\n")
        << "41 50 1 1 1 1 | 0 0 0 0 0" << 1;
    QTest::newRow("other model ignores the mirror") << "Corvane" << keys << "1 10 0 1 1 0 | 0 0 0 0 1" << 0;
}

void TestBarWorker::mirrorSettings()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, ini);
    QFETCH(QString, expected);
    QFETCH(int, resets);
    PowerAnalyzer pa;
    connectAs(pa, model, 7, wiringIni(4, ini));
    Bar bar;
    bar.setPowerAnalyzer(&pa);
    QSignalSpy reset(&bar, &Bar::reset);
    QSignalSpy start(&bar, &Bar::barStartOrderChanged);
    bar.onSettingsUpdated();
    const Bar::BarItem item = bar.barItem(0);
    const QString got = QStringLiteral("%1 %2 %3 %4 %5 %6 | %7 %8 %9 %10 %11")
                            .arg(bar.barStartOrder())
                            .arg(bar.barEndOrder())
                            .arg(int(bar.barCursorSwitch()))
                            .arg(bar.barC1Order())
                            .arg(bar.barC2Order())
                            .arg(int(bar.barCursorLinkageSwitch()))
                            .arg(item.function)
                            .arg(item.element)
                            .arg(int(item.sort))
                            .arg(item.scaleMode)
                            .arg(item.vertical);
    QCOMPARE(got, expected);
    // Listeners learn of the whole mirrored state through a single reset, not through a signal for
    // each value.
    QCOMPARE(reset.count(), resets);
    QCOMPARE(start.count(), 0); // taken without notify: not written to the settings file
}

// Each row stores a window, cursors at 70 and 90, and item k on element k. A three-card model ends
// at order 50, so 45 to 80 becomes 41 to 50 with two signals.
void TestBarWorker::firstFrame_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<int>("storedStart");
    QTest::addColumn<int>("storedEnd");
    QTest::addColumn<QString>("expected"); // start end c1 c2 | elements of graphs 1..4
    QTest::addColumn<int>("notified");     // start and end notify signals
    QTest::newRow("three-card model clamps the window")
        << "Corvane" << 7u << 45 << 80 << "41 50 50 50 | 0 1 2 3" << 2;
    // Here the cursors stay as stored, even C2 at 90, which lies beyond the window's end of 80.
    QTest::newRow("single-card model keeps it") << "Arvex" << 1u << 45 << 80 << "45 80 70 90 | 0 0 0 0" << 0;
    // Mask 5 has bits 0 and 2 set, so element index 1 is absent and the second item moves to 0. Σ,
    // index 3, stays.
    QTest::newRow("element not installed moves to element 1")
        << "Dulmeth" << 5u << 45 << 80 << "41 50 50 50 | 0 0 2 3" << 2;
    // A start stored above the end: the window is put in order, ten orders
    // wide, on either family.
    QTest::newRow("single-card model orders an inverted window")
        << "Arvex" << 1u << 50 << 20 << "11 20 70 90 | 0 0 0 0" << 1;
    // The end of 20 is kept and the start becomes 20 - 9 = 11, hence one signal. The cursors are
    // held to the model's limit of 50, not to the window.
    QTest::newRow("three-card model orders an inverted window")
        << "Corvane" << 7u << 50 << 20 << "11 20 50 50 | 0 1 2 3" << 1;
}

void TestBarWorker::firstFrame()
{
    QFETCH(QString, model);
    QFETCH(quint32, mask);
    QFETCH(int, storedStart);
    QFETCH(int, storedEnd);
    QFETCH(QString, expected);
    QFETCH(int, notified);
    PowerAnalyzer pa;
    connectAs(pa, model, mask, wiringIni(4));
    Bar bar;
    bar.setBarEndOrder(storedEnd);
    bar.setBarStartOrder(storedStart);
    bar.setBarC1Order(70);
    bar.setBarC2Order(90);
    for (int k = 0; k < 4; ++k) {
        Bar::BarItem item = bar.barItem(k);
        item.element = k;
        bar.setBarItem(k, item);
    }
    bar.setPowerAnalyzer(&pa);
    // Attached after the stored values and the analyzer are in place, so the spies count what the
    // first frame changes and nothing earlier.
    QSignalSpy start(&bar, &Bar::barStartOrderChanged);
    QSignalSpy end(&bar, &Bar::barEndOrderChanged);
    QSignalSpy items(&bar, &Bar::barItemChanged);
    QStringList events;
    // The recording's context: gone before what it records into.
    QObject recording;
    connect(&bar, &Bar::initialized, &recording, [&](const QVector<PABasicItem::Elements>& e) {
        events << QStringLiteral("initialized %1").arg(e.size());
    });
    connect(&bar, &Bar::wiringChanged, &recording, [&](int w) { events << QStringLiteral("wiring %1").arg(w); });
    bar.onDataUpdated(1);
    QStringList elements;
    for (int k = 0; k < 4; ++k)
        elements << QString::number(bar.barItem(k).element);
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 | ").arg(bar.barStartOrder()).arg(bar.barEndOrder()).arg(bar.barC1Order()).arg(bar.barC2Order()) +
                 elements.join(' '),
             expected);
    QCOMPARE(start.count() + end.count(), notified);
    // Exactly these two events, in this order: listeners learn which elements exist before they
    // are told the wiring.
    QCOMPARE(events.size(), 2);
    QVERIFY(events.at(0).startsWith("initialized"));
    QCOMPARE(events.at(1), QStringLiteral("wiring 4"));
    // Moving an item to an installed element on the first frame is silent;
    // the single-card model's wiring handler moves its Σ-free items loudly.
    if (model != "Arvex")
        QCOMPARE(items.count(), 0);
}

// Item k starts on element k. Without Σ just the last item has to move; on the single-card model
// items 1 to 3 move and item 0 is already there, which makes three signals.
void TestBarWorker::wiringChange_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("wiring");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("notified");
    QTest::newRow("three-card, standing alone: Σ goes") << "Corvane" << 0 << "0 1 2 0" << 1;
    QTest::newRow("three-card, 3P4W: nothing") << "Forlin" << 4 << "0 1 2 3" << 0;
    QTest::newRow("single-card: everything to element 1") << "Bristan" << 4 << "0 0 0 0" << 3;
}

void TestBarWorker::wiringChange()
{
    QFETCH(QString, model);
    QFETCH(int, wiring);
    QFETCH(QString, expected);
    QFETCH(int, notified);
    PowerAnalyzer pa;
    connectAs(pa, model, 7, wiringIni(4));
    Bar bar;
    bar.setPowerAnalyzer(&pa);
    for (int k = 0; k < 4; ++k) {
        Bar::BarItem item = bar.barItem(k);
        item.element = k;
        bar.setBarItem(k, item);
    }
    QSignalSpy items(&bar, &Bar::barItemChanged);
    // No data frame is delivered here, so the worker must follow the analyzer's wiring through the
    // link made by setPowerAnalyzer.
    pa.setWiringType(wiring);
    QStringList elements;
    for (int k = 0; k < 4; ++k)
        elements << QString::number(bar.barItem(k).element);
    QCOMPARE(elements.join(' '), expected);
    QCOMPARE(items.count(), notified);
}

// There are six graphs, so 6 is the first index outside. Function 8 is no graph's default, so a
// write to a wrong item would be noticed in the loop.
void TestBarWorker::setBarItemOutOfRange()
{
    Bar bar;
    QSignalSpy items(&bar, &Bar::barItemChanged);
    Bar::BarItem item;
    item.function = 8;
    // Has to be set up before the call. It also makes the message a requirement: the test fails if
    // this exact text is not printed.
    QTest::ignoreMessage(QtDebugMsg, "Bar::setCurrentBarItem, index out of range: 6");
    bar.setBarItem(6, item);
    QCOMPARE(items.count(), 0);
    for (int k = 0; k < 6; ++k)
        QVERIFY(bar.barItem(k) == Bar::BarItem::defaultFor(k));
}

// Resets through Settings and not through the worker, so a living worker must drop its changed
// values by itself.
void TestBarWorker::factoryReset()
{
    Bar bar;
    bar.setObjectName("bar");
    bar.setBarEndOrder(40);
    bar.setBarCursorSwitch(true);
    Bar::BarItem item = bar.barItem(1);
    item.function = 7;
    bar.setBarItem(1, item);
    QSignalSpy reset(&bar, &Bar::reset);
    QSignalSpy items(&bar, &Bar::barItemChanged);
    Settings::resetAll();
    QCOMPARE(reset.count(), 1);
    // All six items are announced, although just one had been changed.
    QCOMPARE(items.count(), 6);
    QCOMPARE(bar.barEndOrder(), 10);
    QCOMPARE(bar.barCursorSwitch(), false);
    QCOMPARE(bar.barItem(1).function, 1);
    // The stored value is checked as well as the one in memory, since a leftover 40 would return
    // with the next worker.
    QCOMPARE(Settings::value("bar/barEndOrder").toInt(), 10);
}

TESMOND_TEST_MAIN(TestBarWorker)
#include "tst_barworker.moc"
