/*
 * Feeds a NumericWorker with hand-made analyzer state and checks its resulting values and the
 * signals it sends. A typical test connects a PowerAnalyzer with a model, an element mask and a
 * settings text, attaches the worker, then triggers it with a frame count, an analyzer signal or a
 * direct call. Preparation comes before the recorder or spy is attached, so that only the reaction
 * under test is captured. Stored settings outlive a single worker, so they are cleared before a
 * test starts.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "views/numeric/numericworker.h"

#include "numerictestsupport.h"

#include <QSignalSpy>

using namespace NumericTest;

// The numeric worker: reloading the custom items on the first frame, keeping
// the harmonic list choices valid for the connected instrument, its setters
// and the factory reset.
class TestNumericWorker : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row too, not just once per test function, so rows cannot
    // see each other's stored keys.
    void init();

    void firstFrameReload_data();
    void firstFrameReload();
    void onlyTheFirstFrameReloads_data();
    void onlyTheFirstFrameReloads();
    void harmonicChoices_data();
    void harmonicChoices();
    void allCountLimitedOnThreeCardModels_data();
    void allCountLimitedOnThreeCardModels();
    void wiringChange_data();
    void wiringChange();
    void integrationRunning_data();
    void integrationRunning();
    void settersRefuseOutOfRange_data();
    void settersRefuseOutOfRange();
    void settersNotifyEveryCall();
    void factoryReset_data();
    void factoryReset();
    void harmonicListsSurviveRestart();
    void settingsPacketSignals();
};

namespace {

// Flattens signals of different types into one text list, so a single comparison checks their
// arguments, their order and that none is missing or extra. A QSignalSpy follows one signal only
// and could not show the order between two. The lambdas keep the recorder's address and have no
// context object, so a recorder must not be copied or moved after watch(), and the worker must not
// emit once the recorder is gone.
struct Recorder
{
    QStringList events;

    // Connections add up: a second call for the same worker would record its signals twice.
    void watch(NumericWorker& worker)
    {
        QObject::connect(&worker, &NumericWorker::allHarmonicCountChanged,
                         [this](int n) { events << QStringLiteral("allCount %1").arg(n); });
        // Writes element/item for both lists, e.g. "doubleFunc 3/36 1/37". The order of the items
        // is left out, so a change of order alone does not show here.
        QObject::connect(&worker, &NumericWorker::doubleFuncChanged, [this](const DoubleChannelInfo& d) {
            events << QStringLiteral("doubleFunc %1/%2 %3/%4")
                          .arg(d.at(0).element)
                          .arg(d.at(0).item)
                          .arg(d.at(1).element)
                          .arg(d.at(1).item);
        });
        QObject::connect(&worker, &NumericWorker::harmonic1ChannelChanged,
                         [this](int c) { events << QStringLiteral("harmonic1 %1").arg(c); });
        QObject::connect(&worker, &NumericWorker::harmonic2ChannelChanged,
                         [this](int c) { events << QStringLiteral("harmonic2 %1").arg(c); });
        QObject::connect(&worker, &NumericWorker::item16Changed,
                         [this](PABasicItem::BasicItemInfo*) { events << QStringLiteral("item16"); });
        QObject::connect(&worker, &NumericWorker::firstDataArrived,
                         [this](int n) { events << QStringLiteral("firstData %1").arg(n); });
        QObject::connect(&worker, &NumericWorker::wiringTypeChanged,
                         [this](int w) { events << QStringLiteral("wiring %1").arg(w); });
        QObject::connect(&worker, &NumericWorker::factoryResetting,
                         [this] { events << QStringLiteral("factoryResetting"); });
        QObject::connect(&worker, &NumericWorker::HAStatusChanged,
                         [this](bool on) { events << QStringLiteral("HA %1").arg(on); });
        QObject::connect(&worker, &NumericWorker::setPAModel,
                         [this](const QString& m) { events << QStringLiteral("model %1").arg(m); });
    }
};

// Gives element/function/order, e.g. "2/36/3". The flag is not part of the text and needs its own
// check.
QString itemText(const PABasicItem::BasicItemInfo& item)
{
    return QStringLiteral("%1/%2/%3").arg(item.element).arg(item.item).arg(item.order);
}

} // namespace

void TestNumericWorker::init()
{
    TestEnv::clearSettings();
}

// The ini column becomes the instrument's settings mirror, while programKeys go into the program's
// own settings. Which of the two is read depends on the model. The expected fallbacks show that
// the default element is the page, k / 16: item 47 gives 2 and item 20 gives 1.
void TestNumericWorker::firstFrameReload_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QVariantMap>("programKeys");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("expected"); // element/function/order

    // The two sources hold different values for the same item, so the result tells which one was
    // read: 2/36/3 from the mirror, 1/11/1 from the program's settings.
    const QByteArray item5 = "[LEDUI]\nItem16-num5-order=3\nItem16-num5-func=36\nItem16-num5-channel=2\n";
    QVariantMap program5;
    program5.insert(QStringLiteral("LEDUI/Item16-num5-order"), 1);
    program5.insert(QStringLiteral("LEDUI/Item16-num5-func"), 11);
    program5.insert(QStringLiteral("LEDUI/Item16-num5-channel"), 1);

    QTest::newRow("mirroring model reads the mirror") << "Dulmeth" << item5 << program5 << 5 << "2/36/3";
    QTest::newRow("mirroring model, keys missing") << "Essavar" << item5 << QVariantMap() << 20 << "1/5/0";
    QTest::newRow("other model reads its own file") << "Corvane" << item5 << program5 << 5 << "1/11/1";
    // The mirror does hold keys for item 5, yet the default 0/6/0 is expected, so there is no
    // fallback from one source to the other.
    QTest::newRow("other model ignores the mirror") << "Corvane" << item5 << QVariantMap() << 5 << "0/6/0";
    QTest::newRow("page 3 default element") << "Forlin" << QByteArray() << QVariantMap() << 47 << "2/20/0";
    QTest::newRow("out of range keeps the defaults")
        << "Dulmeth"
        << QByteArray("[LEDUI]\nItem16-num40-order=500\nItem16-num40-func=99\nItem16-num40-channel=7\n")
        << QVariantMap() << 40 << "2/13/0";
    QTest::newRow("negative numbers keep the defaults")
        << "Dulmeth"
        << QByteArray("[LEDUI]\nItem16-num1-order=-1\nItem16-num1-func=-5\nItem16-num1-channel=-1\n")
        << QVariantMap() << 1 << "0/2/0";
    // Unreadable text converts to 0, and 0 is a valid function, so it is taken as a value instead
    // of being refused like 99 or -5.
    QTest::newRow("text that is no number reads as 0")
        << "Dulmeth" << QByteArray("[LEDUI]\nItem16-num2-order=abc\nItem16-num2-func=xyz\n") << QVariantMap()
        << 2 << "0/0/0";
    // The range check covers the program's own settings as well as the mirror: element 4 lies just
    // above the highest channel, 3.
    QVariantMap badProgram;
    badProgram.insert(QStringLiteral("LEDUI/Item16-num3-channel"), 4);
    badProgram.insert(QStringLiteral("LEDUI/Item16-num3-func"), 73);
    QTest::newRow("own file out of range keeps the defaults")
        << "Arvex" << QByteArray() << badProgram << 3 << "0/4/0";
}

void TestNumericWorker::firstFrameReload()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, ini);
    QFETCH(QVariantMap, programKeys);
    QFETCH(int, k);
    QFETCH(QString, expected);

    // The keys must be stored before the frame is reported, because the worker reads them at that
    // moment.
    for (auto it = programKeys.cbegin(); it != programKeys.cend(); ++it)
        Settings::setValue(it.key(), it.value());
    PowerAnalyzer pa;
    connectAs(pa, model, 0x7, ini);
    NumericWorker worker;
    worker.setPowerAnalyzer(&pa);
    // A count of 1 is what marks the first frame and starts the reload.
    worker.onDataUpdated(1);
    QCOMPARE(itemText(worker.item16()[k]), expected);
    QCOMPARE(worker.item16()[k].flag, false);
}

// The decision rests on the count passed in, not on what the worker has seen: a fresh worker whose
// first call carries 2 must not reload.
void TestNumericWorker::onlyTheFirstFrameReloads_data()
{
    QTest::addColumn<uint>("count");
    QTest::newRow("0") << 0u;
    QTest::newRow("2") << 2u;
    QTest::newRow("300") << 300u;
}

void TestNumericWorker::onlyTheFirstFrameReloads()
{
    QFETCH(uint, count);
    PowerAnalyzer pa;
    // Both settings would leave a trace if the reload ran: item 0 would take function 63, and
    // wiring 0 forms no sum, so channel 3 would fall back.
    connectAs(pa, QStringLiteral("Dulmeth"), 0x7, "[LEDUI]\nItem16-num0-func=63\n[LEDKEY]\nWiringMethod=0\n");
    NumericWorker worker;
    worker.setPowerAnalyzer(&pa);
    worker.setHarmonic1Channel(3);
    Recorder recorder;
    recorder.watch(worker);
    worker.onDataUpdated(count);
    QVERIFY(recorder.events.isEmpty());
    QCOMPARE(worker.item16()[0].item, int(PABasicItem::ItemUrms));
    QCOMPARE(worker.harmonic1Channel(), 3);
}

// Channels 0 to 2 are elements and 3 is the sum Σ. A choice that is not available falls back to
// the lowest installed element: mask 0x6 has bits 1 and 2 set, so channel 0 becomes 1. The
// firstData number is the count of installed elements, 2 for that mask. A harmonic signal is
// expected only for a channel that changed, but doubleFunc comes in all rows, even when nothing
// fell back.
void TestNumericWorker::harmonicChoices_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<int>("wiring");
    QTest::addColumn<int>("channel1");
    QTest::addColumn<int>("channel2");
    QTest::addColumn<int>("expected1");
    QTest::addColumn<int>("expected2");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("three-card, no sum: Σ falls back")
        << "Corvane" << 0x7u << 0 << 3 << 1 << 0 << 1
        << QStringList{"harmonic1 0", "doubleFunc 0/36 1/37", "firstData 3", "wiring 0"};
    QTest::newRow("three-card, sum formed: Σ stays")
        << "Dulmeth" << 0x7u << 4 << 3 << 3 << 3 << 3
        << QStringList{"doubleFunc 3/36 3/37", "firstData 3", "wiring 4"};
    QTest::newRow("single-card never keeps Σ")
        << "Arvex" << 0x7u << 4 << 3 << 2 << 0 << 2
        << QStringList{"harmonic1 0", "doubleFunc 0/36 2/37", "firstData 3", "wiring 4"};
    QTest::newRow("one element: elements 2 and 3 fall back")
        << "Corvane" << 0x1u << 4 << 1 << 2 << 0 << 0
        << QStringList{"harmonic1 0", "harmonic2 0", "doubleFunc 0/36 0/37", "firstData 1", "wiring 4"};
    QTest::newRow("element 1 missing: first installed element")
        << "Essavar" << 0x6u << 0 << 0 << 2 << 1 << 2
        << QStringList{"harmonic1 1", "doubleFunc 1/36 2/37", "firstData 2", "wiring 0"};
}

void TestNumericWorker::harmonicChoices()
{
    QFETCH(QString, model);
    QFETCH(uint, mask);
    QFETCH(int, wiring);
    QFETCH(int, channel1);
    QFETCH(int, channel2);
    QFETCH(int, expected1);
    QFETCH(int, expected2);
    QFETCH(QStringList, events);

    PowerAnalyzer pa;
    connectAs(pa, model, mask, QStringLiteral("[LEDKEY]\nWiringMethod=%1\n").arg(wiring).toLatin1());
    NumericWorker worker;
    worker.setPowerAnalyzer(&pa);
    // Set before the recorder is attached, since these setters notify on each call and would add
    // entries of their own.
    worker.setHarmonic1Channel(channel1);
    worker.setHarmonic2Channel(channel2);
    Recorder recorder;
    recorder.watch(worker);
    worker.onDataUpdated(1);
    QCOMPARE(worker.harmonic1Channel(), expected1);
    QCOMPARE(worker.harmonic2Channel(), expected2);
    // The element in each harmonic list has to agree with the matching harmonic channel after the
    // frame.
    QCOMPARE(worker.doubleChannel().at(0).element, expected1);
    QCOMPARE(worker.doubleChannel().at(1).element, expected2);
    QCOMPARE(recorder.events, events);
}

void TestNumericWorker::allCountLimitedOnThreeCardModels_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("expected");
    QTest::newRow("single-card keeps 80") << "Bristan" << 80;
    QTest::newRow("three-card limits to 50") << "Forlin" << 50;
}

void TestNumericWorker::allCountLimitedOnThreeCardModels()
{
    QFETCH(QString, model);
    QFETCH(int, expected);
    PowerAnalyzer pa;
    connectAs(pa, model, 0x7, QByteArray());
    NumericWorker worker;
    worker.setPowerAnalyzer(&pa);
    worker.setAllHarmonicCount(80);
    // Created after the setter, so it counts only the notification caused by the limit: one when
    // 80 is cut to 50, none when 80 stays.
    QSignalSpy spy(&worker, &NumericWorker::allHarmonicCountChanged);
    worker.onDataUpdated(1);
    QCOMPARE(worker.allHarmonicCount(), expected);
    QCOMPARE(spy.count(), expected == 80 ? 0 : 1);
}

// The first list starts on Σ with wiring 4. Wiring 0 forms no sum, so that list drops to element 0
// and item16 is announced as well, both before the wiring signal. With wiring 4 the choice stays
// valid and only the wiring is passed on.
void TestNumericWorker::wiringChange_data()
{
    QTest::addColumn<int>("wiring");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("element1");
    QTest::newRow("no sum any more") << 0 << QStringList{"doubleFunc 0/36 1/37", "item16", "wiring 0"} << 0;
    QTest::newRow("sum formed") << 4 << QStringList{"wiring 4"} << 3;
}

void TestNumericWorker::wiringChange()
{
    QFETCH(int, wiring);
    QFETCH(QStringList, events);
    QFETCH(int, element1);

    PowerAnalyzer pa;
    connectAs(pa, QStringLiteral("Corvane"), 0x7, "[LEDKEY]\nWiringMethod=4\n");
    NumericWorker worker;
    worker.setPowerAnalyzer(&pa);
    worker.setDoubleChannel({PABasicItem::BasicItemInfo(3, 36), PABasicItem::BasicItemInfo(1, 37)});
    Recorder recorder;
    recorder.watch(worker);
    // No data frame is delivered here: the worker has to react to the analyzer's change by itself.
    pa.setWiringType(wiring);
    QCOMPARE(recorder.events, events);
    QCOMPARE(worker.doubleChannel().at(0).element, element1);

    // Giving the analyzer again must not double the reactions.
    worker.setPowerAnalyzer(&pa);
    // Cleared after attaching again, so that neither the first change nor the attaching is
    // counted.
    recorder.events.clear();
    pa.setWiringType(wiring);
    // The wiring value is the same as before and must still be reported. A second connection to
    // the same analyzer would make this 2.
    QCOMPARE(recorder.events.count(QStringLiteral("wiring %1").arg(wiring)), 1);
}

// The status text must match "Running" exactly, including letter case and blanks.
void TestNumericWorker::integrationRunning_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("emitted");
    QTest::newRow("Running") << "Running" << 1;
    QTest::newRow("letter case differs") << "running" << 0;
    QTest::newRow("trailing blank") << "Running " << 0;
    QTest::newRow("Stoped") << "Stoped" << 0;
}

void TestNumericWorker::integrationRunning()
{
    QFETCH(QString, status);
    QFETCH(int, emitted);
    PowerAnalyzer pa;
    NumericWorker worker;
    worker.setPowerAnalyzer(&pa);
    QSignalSpy spy(&worker, &NumericWorker::onIntegRunning);
    // Emitting the analyzer's signal directly allows texts to be tried without building a status
    // record.
    emit pa.integStatusChanged(status);
    QCOMPARE(spy.count(), emitted);
}

// The rows mark the edges of the ranges: channels 0 to 3 and harmonic counts 1 to 100.
void TestNumericWorker::settersRefuseOutOfRange_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("channel -1") << "harmonic1Channel" << -1 << false;
    QTest::newRow("channel 4") << "harmonic2Channel" << 4 << false;
    QTest::newRow("channel 3") << "harmonic1Channel" << 3 << true;
    QTest::newRow("order 0") << "allCount" << 0 << false;
    QTest::newRow("order 101") << "allCount" << 101 << false;
    QTest::newRow("order 100") << "allCount" << 100 << true;
}

// Goes through Qt's property system, so the names must be declared properties. For an unknown name
// setProperty() creates a dynamic property that just holds the value, and an accepted row would
// pass without reaching the worker.
void TestNumericWorker::settersRefuseOutOfRange()
{
    QFETCH(QString, what);
    QFETCH(int, value);
    QFETCH(bool, accepted);
    NumericWorker worker;
    const QVariant before = worker.property(what.toLatin1());
    worker.setProperty(what.toLatin1(), value);
    QCOMPARE(worker.property(what.toLatin1()).toInt(), accepted ? value : before.toInt());
}

// Direct setters notify even when the value stays the same, so 5 twice gives two signals. Writing
// through the property drops repeats, so 6 twice gives one.
void TestNumericWorker::settersNotifyEveryCall()
{
    NumericWorker worker;
    QSignalSpy count(&worker, &NumericWorker::allHarmonicCountChanged);
    worker.setAllHarmonicCount(5);
    worker.setAllHarmonicCount(5);
    QCOMPARE(count.count(), 2);
    count.clear();
    worker.setProperty("allCount", 6);
    worker.setProperty("allCount", 6);
    QCOMPARE(count.count(), 1);

    QSignalSpy channel(&worker, &NumericWorker::harmonic2ChannelChanged);
    worker.setHarmonic2Channel(2);
    worker.setHarmonic2Channel(2);
    QCOMPARE(channel.count(), 2);

    QSignalSpy lists(&worker, &NumericWorker::doubleFuncChanged);
    // A default-constructed value must still leave two usable lists, the second on the current
    // harmonics.
    worker.setDoubleChannel(DoubleChannelInfo());
    QCOMPARE(lists.count(), 1);
    QCOMPARE(worker.doubleChannel().size(), 2);
    QCOMPARE(worker.doubleChannel().at(1).item, int(PABasicItem::ItemIHarm));
}

// 144 is 48 items with three keys each: order, func and channel. A mirroring model writes none of
// them to the program's settings. An empty singleFunc means that the mirror must keep its 40.
void TestNumericWorker::factoryReset_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("programKeys");
    QTest::addColumn<QString>("singleFunc");
    QTest::newRow("display-mirroring model") << "Dulmeth" << 0 << "36";
    QTest::newRow("other model") << "Corvane" << 144 << "";
}

void TestNumericWorker::factoryReset()
{
    QFETCH(QString, model);
    QFETCH(int, programKeys);
    QFETCH(QString, singleFunc);

    // This analyzer is shared by the whole process, unlike the local ones in the other tests, so
    // its model is cleared again at the end.
    PowerAnalyzer::instance()->setModel(model);
    // The ini format stores a nested key with a backslash, which QSettings reads back as a slash:
    // GUI/Numeric/SigleFunc.
    deliverSettings(*PowerAnalyzer::instance(), "[GUI]\nNumeric\\SigleFunc=40\nNumeric\\SigleChannel=4\n");
    NumericWorker worker;
    worker.setPowerAnalyzer(PowerAnalyzer::instance());
    // Values that differ from the defaults, so that the reset has something visible to change.
    worker.setAllHarmonicCount(9);
    worker.setDoubleChannel({PABasicItem::BasicItemInfo(2, 42), PABasicItem::BasicItemInfo(1, 44)});
    worker.setHarmonic1Channel(2);
    Recorder recorder;
    recorder.watch(worker);
    worker.resetSettings();

    QCOMPARE(recorder.events, (QStringList{"allCount 1", "doubleFunc 0/36 0/37", "factoryResetting"}));
    // The reset leaves the harmonic channel alone and sends no signal for it, although the lists
    // go back to element 0.
    QCOMPARE(worker.harmonic1Channel(), 2);
    // These defaults are not those of the first-frame reload: the order is 1 instead of 0, and
    // item 1 gets function 11 where the reload falls back to 2.
    for (int k = 0; k < NumericWorker::ItemCount; ++k) {
        QCOMPARE(worker.item16()[k].element, k / 16);
        QCOMPARE(worker.item16()[k].item, NumericWorker::customDefaultFunction(k % 16));
        QCOMPARE(worker.item16()[k].order, 1);
    }
    QSettings program;
    program.beginGroup(QStringLiteral("LEDUI"));
    QCOMPARE(program.childKeys().size(), programKeys);
    if (programKeys) {
        // Item 33 is on page 33 / 16 = 2, which gives the channel, at place 33 % 16 = 1, whose
        // default function is 11.
        QCOMPARE(program.value(QStringLiteral("Item16-num33-func")).toInt(), 11);
        QCOMPARE(program.value(QStringLiteral("Item16-num33-channel")).toInt(), 2);
    }
    // Opened from the file itself, so this checks what was written, not what the analyzer holds in
    // memory.
    QSettings mirror(mirrorPath(), QSettings::IniFormat);
    QCOMPARE(mirror.value(QStringLiteral("GUI/Numeric/SigleFunc")).toString(),
             singleFunc.isEmpty() ? QStringLiteral("40") : singleFunc);
    PowerAnalyzer::instance()->setModel(QString());
}

// Ending the scope of the first worker stands for closing the program. Setting the object name is
// what ties a worker to its stored values, under keys such as NumericWorker/harmonic1Channel, so
// it comes before the setters when storing.
void TestNumericWorker::harmonicListsSurviveRestart()
{
    {
        NumericWorker worker;
        worker.setObjectName(QStringLiteral("NumericWorker"));
        worker.setDoubleChannel({PABasicItem::BasicItemInfo(2, 42), PABasicItem::BasicItemInfo(3, 38)});
        worker.setHarmonic2Channel(3);
    }
    {
        NumericWorker worker;
        // The spy has to exist before the name is set, because the values are restored, and
        // announced, during that call.
        QSignalSpy spy(&worker, &NumericWorker::doubleFuncChanged);
        worker.setObjectName(QStringLiteral("NumericWorker"));
        QVERIFY(spy.count() >= 1);
        QCOMPARE(itemText(worker.doubleChannel().at(0)), QStringLiteral("2/42/1"));
        QCOMPARE(itemText(worker.doubleChannel().at(1)), QStringLiteral("3/38/1"));
        QCOMPARE(worker.harmonic2Channel(), 3);
    }
    // A damaged entry changes nothing.
    Settings::setValue(QStringLiteral("NumericWorker/harmonic1Channel"), -7);
    NumericWorker worker;
    worker.setObjectName(QStringLiteral("NumericWorker"));
    QCOMPARE(worker.harmonic1Channel(), 0);
    // Both entries are refused as a whole: the restored lists stay as they were, and function 12
    // is not taken over without its element 9.
    worker.setDoubleChannel({PABasicItem::BasicItemInfo(9, 12), PABasicItem::BasicItemInfo(-1, 99)});
    QCOMPARE(itemText(worker.doubleChannel().at(0)), QStringLiteral("2/42/1"));
    QCOMPARE(itemText(worker.doubleChannel().at(1)), QStringLiteral("3/38/1"));
}

void TestNumericWorker::settingsPacketSignals()
{
    PowerAnalyzer pa;
    connectAs(pa, QStringLiteral("Essavar"), 0x7, "[SYS]\nHA=1\n");
    NumericWorker worker;
    worker.setPowerAnalyzer(&pa);
    Recorder recorder;
    recorder.watch(worker);
    // Called directly, without a frame, so only the HA state and then the model are announced;
    // wiring and element count are not.
    worker.onSettingsUpdated();
    QCOMPARE(recorder.events, (QStringList{"HA 1", "model Essavar"}));
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// below for its meta-object code to be built.
TESMOND_TEST_MAIN(TestNumericWorker)
#include "tst_numericworker.moc"
