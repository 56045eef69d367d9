/*
 * Drives a vector worker through its slots, its Qt properties and the program's settings store,
 * then checks the three places its effects show: emitted signals, bytes in a command buffer, and
 * stored keys. Where an instrument matters, connectAs first gives the analyzer its model, settings
 * text and installed elements, and only then does the worker get the analyzer. The frame and
 * settings tests then call onDataUpdated or onSettingsUpdated by hand, as no live connection
 * exists. Workers named "Vector" share one settings store, so it is emptied before each test.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "views/vector/vectorworker.h"

#include "vectortestsupport.h"

#include <QSettings>
#include <QSignalSpy>

using namespace VectorTest;

// The vector worker: the display commands and who gets them, fitting the
// pane settings to the instrument on the first frame, the stored form of
// the pane settings and its repairs, the instrument's mirror of the first
// pane, and the label texts.
class TestVectorWorker : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void commands_data();
    void commands();
    void firstFrameFitsElements_data();
    void firstFrameFitsElements();
    void streamForm();
    void streamReaderLimits_data();
    void streamReaderLimits();
    void storedValuesAreClampedOnRead_data();
    void storedValuesAreClampedOnRead();
    void slotsAlwaysNotifyStoredWritesOnlyOnChange();
    void mirrorOverridesFirstPane_data();
    void mirrorOverridesFirstPane();
    void labelTexts();
    void factoryReset();
};

namespace {

// Reduces a list to its element numbers, so a failed comparison concerns which elements the panes
// show and not their scales.
QList<int> elementsOf(const VectorSettings& list)
{
    QList<int> out;
    for (const VectorSetting& s : list)
        out << s.element;
    return out;
}

// The other fields keep the defaults of VectorSetting. The result is as long as the input, so
// callers that want a full set of panes pass four numbers.
VectorSettings withElements(const QList<int>& elements)
{
    VectorSettings list;
    for (int e : elements) {
        VectorSetting s;
        s.element = e;
        list << s;
    }
    return list;
}

} // namespace

// Qt Test runs this before each test function and again before each data row. Without it, a split
// count or pane list stored by one row would be loaded by a later worker of the same name.
void TestVectorWorker::init()
{
    TestEnv::clearSettings();
}

// An action is a verb and at most one argument, separated by a space. Views count from 0 here,
// while the row names count from 1, so "view 2" is 1 in the data.
void TestVectorWorker::commands_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArrayList>("expected");

    const QByteArrayList none;
    // The space at the end belongs to the expected bytes. The newline after it does not appear,
    // because CommandLog::lines() splits on it.
    QTest::newRow("element, view 1") << "Forlin" << 0 << "item 3"
                                     << QByteArrayList{"DISPlay:VECTor:PLOT1ter:ITEM 3 "};
    QTest::newRow("voltage scale one decimal")
        << "Dulmeth" << 0 << "u 1.5" << QByteArrayList{"DISPlay:VECTor:PLOT1ter:USCAle 1.5 "};
    // A whole number still goes out with one decimal: 20 becomes "20.0".
    QTest::newRow("current scale whole number")
        << "Essavar" << 0 << "i 20" << QByteArrayList{"DISPlay:VECTor:PLOT1ter:ISCAle 20.0 "};
    QTest::newRow("linked") << "Forlin" << 0 << "link 1" << QByteArrayList{"DISPlay:VECTor:PLOT1ter:LINKed 1 "};
    QTest::newRow("unlinked") << "Forlin" << 0 << "link 0" << QByteArrayList{"DISPlay:VECTor:PLOT1ter:LINKed 0 "};
    QTest::newRow("label off") << "Forlin" << 0 << "label 0" << QByteArrayList{"DISPlay:VECTor:INFO 0 "};
    // Element, scale and link commands are expected from view 0 only. The label switch is not tied
    // to a pane, so it goes out from view 2 as well.
    QTest::newRow("view 2: no element command") << "Forlin" << 1 << "item 2" << none;
    QTest::newRow("view 4: no scale command") << "Dulmeth" << 3 << "u 2" << none;
    QTest::newRow("view 3: no link command") << "Dulmeth" << 2 << "link 1" << none;
    QTest::newRow("view 3: label still goes") << "Essavar" << 2 << "label 1"
                                              << QByteArrayList{"DISPlay:VECTor:INFO 1 "};
    QTest::newRow("three-card model without mirroring") << "Corvane" << 0 << "item 1" << none;
    QTest::newRow("single-card model, label") << "Arvex" << 0 << "label 1" << none;
    QTest::newRow("single-card model, reset") << "Bristan" << 0 << "reset" << none;
    // Resetting on a mirroring model is expected to send the label's default and nothing else,
    // even though the pane settings are reset too.
    QTest::newRow("reset on a mirroring model") << "Forlin" << 2 << "reset"
                                                << QByteArrayList{"DISPlay:VECTor:INFO 1 "};
}

void TestVectorWorker::commands()
{
    QFETCH(QString, model);
    QFETCH(int, view);
    QFETCH(QString, action);
    QFETCH(QByteArrayList, expected);

    PowerAnalyzer pa;
    // Mask 7 sets bits 0 to 2, which installs three elements.
    connectAs(pa, model, 7, wiringIni(4));
    Vector worker;
    worker.setPowerAnalyzer(&pa);
    CommandLog log;
    worker.setScpiDevice(&log.buffer);
    worker.setCurrentView(view);

    // For "u 1.5" this gives "u" and "1.5". For "reset" the argument is empty and goes unused.
    const QString verb = action.section(' ', 0, 0);
    const QString arg = action.section(' ', 1, 1);
    if (verb == "item")
        worker.sendItem(arg.toInt());
    else if (verb == "u")
        worker.sendUScale(arg.toFloat());
    else if (verb == "i")
        worker.sendIScale(arg.toFloat());
    else if (verb == "link")
        worker.sendLinked(arg == "1");
    else if (verb == "label")
        worker.setLabelOn(arg == "1");
    else if (verb == "reset")
        worker.resetSettings();
    // The whole list is compared, so a surplus command fails the row just as a missing one does.
    QCOMPARE(log.lines(), expected);
    // The state changes whether or not a command went out.
    if (verb == "label")
        QCOMPARE(worker.isLabelOn(), arg == "1");
}

// An element number that the instrument cannot show falls back to 0, and the other panes keep
// theirs. With mask 3, elements 0 and 1 exist, so {3, 2, 1, 0} becomes {0, 0, 1, 0}. Number 3
// stands for the sum and survives here only with three elements in wiring 4; with three elements
// standing alone it turns into 0.
void TestVectorWorker::firstFrameFitsElements_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<int>("wiring");
    QTest::addColumn<QList<int>>("stored");
    QTest::addColumn<QList<int>>("expected");

    QTest::newRow("one element") << 1u << 4 << QList<int>{3, 2, 1, 0} << QList<int>{0, 0, 0, 0};
    QTest::newRow("two elements standing alone") << 3u << 0 << QList<int>{3, 2, 1, 0} << QList<int>{0, 0, 1, 0};
    QTest::newRow("two elements in 1P3W") << 3u << 1 << QList<int>{3, 2, 1, 0} << QList<int>{0, 0, 1, 0};
    QTest::newRow("three elements in 3P4W") << 7u << 4 << QList<int>{3, 2, 1, 0} << QList<int>{3, 2, 1, 0};
    QTest::newRow("three elements standing alone") << 7u << 0 << QList<int>{3, 2, 1, 3}
                                                   << QList<int>{0, 2, 1, 0};
}

void TestVectorWorker::firstFrameFitsElements()
{
    QFETCH(quint32, mask);
    QFETCH(int, wiring);
    QFETCH(QList<int>, stored);
    QFETCH(QList<int>, expected);

    PowerAnalyzer pa;
    connectAs(pa, "Corvane", mask, wiringIni(wiring));
    Vector worker;
    worker.setPowerAnalyzer(&pa);
    // Stored before the recording is connected, so the signal of this call does not show up among
    // the events of the first frame.
    worker.setVectorSettings(withElements(stored));
    QStringList events;
    // The recording's context: gone before what it records into.
    QObject recording;
    connect(&worker, &Vector::firstDataArrived, &recording, [&](int n) { events << QStringLiteral("first %1").arg(n); });
    connect(&worker, &Vector::wiringTypeChanged, &recording, [&](int w) { events << QStringLiteral("wiring %1").arg(w); });
    connect(&worker, &Vector::vectorSettingsChanged, &recording, [&](const VectorSettings& s) {
        events << QStringLiteral("settings %1").arg(elementsOf(s).size());
    });
    connect(&worker, &Vector::dataUpdated, &recording, [&] { events << QStringLiteral("data"); });

    worker.onDataUpdated(1);
    QCOMPARE(elementsOf(worker.vectorSettings()), expected);
    // Turns the mask into the number of its set bits for the three masks used: 1 gives 1, 3 gives
    // 2, 7 gives 3.
    const int count = mask == 1 ? 1 : mask == 3 ? 2 : 3;
    // The order is part of the check: element count and wiring are announced before the corrected
    // settings, and the data comes last, when the panes already fit.
    QCOMPARE(events, QStringList({QStringLiteral("first %1").arg(count), QStringLiteral("wiring %1").arg(wiring),
                                  "settings 4", "data"}));

    // Later frames only announce the data.
    events.clear();
    worker.setVectorSettings(withElements(stored));
    // Setting the list above emitted a signal of its own, which must not count towards the second
    // frame.
    events.clear();
    worker.onDataUpdated(2);
    QCOMPARE(events, QStringList{"data"});
    // Numbers that the first frame would have replaced now stay, which shows that the fitting
    // happens once and not on each frame.
    QCOMPARE(elementsOf(worker.vectorSettings()), stored);
}

void TestVectorWorker::streamForm()
{
    // The bytes of one entry, with the precision of the stream pinned: a
    // 32-bit int, a one-byte bool and two floats.
    VectorSetting s;
    s.element = 2;
    s.isSync = true;
    s.voltScale = 1.5f;
    s.currentScale = 20.0f;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_15);
        // By default QDataStream widens a float to an eight-byte double. Single precision gives
        // four bytes for each scale, as the expected hex text needs.
        out.setFloatingPointPrecision(QDataStream::SinglePrecision);
        out << s;
    }
    // Big-endian, field by field: element 2, sync on, 1.5 as 3fc00000 and 20.0 as 41a00000. That
    // makes 4 + 1 + 4 + 4 = 13 bytes, the entry size used for the list below.
    QCOMPARE(bytes.toHex(), QByteArray("00000002" "01" "3fc00000" "41a00000"));

    // A list is its entries without a count.
    VectorSettings list{s, VectorSetting()};
    QByteArray listBytes;
    {
        QDataStream out(&listBytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_15);
        out.setFloatingPointPrecision(QDataStream::SinglePrecision);
        out << list;
    }
    QCOMPARE(listBytes.size(), 2 * 13);
    QCOMPARE(listBytes.left(13), bytes);

    // Through the program's settings file and back, as the worker stores it.
    {
        Vector worker;
        // The object name matches the "Vector/" prefix of the stored keys, so both workers must
        // carry it to share the same values.
        worker.setObjectName("Vector");
        VectorSettings four = worker.vectorSettings();
        four[1] = s;
        // 0.3 has no exact binary form, so the exact comparison further down also shows that the
        // float comes back without rounding.
        four[3].currentScale = 0.3f;
        worker.setVectorSettings(four);
        Settings::sync();
    }
    Vector again;
    again.setObjectName("Vector");
    QCOMPARE(again.vectorSettings().size(), 4);
    QCOMPARE(again.vectorSettings().at(1), s);
    QCOMPARE(again.vectorSettings().at(3).currentScale, 0.3f);
    QCOMPARE(again.vectorSettings().at(0), VectorSetting());
}

// As entries are stored without a count, the reader goes by the bytes that are left, and it stops
// after five entries. The seven bytes added in the last row are too few for another entry, so the
// two complete ones are all that is read.
void TestVectorWorker::streamReaderLimits_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("extraBytes");
    QTest::addColumn<int>("read");

    QTest::newRow("six read as five") << 6 << 0 << 5;
    QTest::newRow("four") << 4 << 0 << 4;
    QTest::newRow("two") << 2 << 0 << 2;
    QTest::newRow("none") << 0 << 0 << 0;
    QTest::newRow("a partial entry at the end is dropped") << 2 << 7 << 2;
}

void TestVectorWorker::streamReaderLimits()
{
    QFETCH(int, written);
    QFETCH(int, extraBytes);
    QFETCH(int, read);
    QByteArray bytes;
    {
        // Writer and reader both keep the default stream settings, so they agree on the width of
        // the floats. Changing the precision on one side alone would shift the fields.
        QDataStream out(&bytes, QIODevice::WriteOnly);
        for (int k = 0; k < written; ++k) {
            VectorSetting s;
            s.element = k % 4;
            // A different scale for each entry, 1.0 to 6.0, lets the loop at the end detect lost
            // or reordered entries and not just a wrong count.
            s.voltScale = 1.0f + k;
            out << s;
        }
    }
    bytes.append(QByteArray(extraBytes, '\x01'));
    QDataStream in(bytes);
    VectorSettings list;
    in >> list;
    QCOMPARE(list.size(), read);
    for (int k = 0; k < read; ++k)
        QCOMPARE(list.at(k).voltScale, 1.0f + k);
}

// The elements column holds what was stored, bad number included, and not the final result; the
// test works out the repair itself. A split count outside 1 to 4 goes to the nearer end, so 40
// gives 4 and -3 gives 1. A view out of range becomes 0 instead, so 17 gives 0 and not 3.
void TestVectorWorker::storedValuesAreClampedOnRead_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("badElement");
    QTest::addColumn<int>("split");
    QTest::addColumn<int>("view");
    QTest::addColumn<QList<int>>("elements");
    QTest::addColumn<int>("expectedSplit");
    QTest::addColumn<int>("expectedView");

    QTest::newRow("two entries filled up to four") << 2 << 1 << 2 << 1 << QList<int>{0, 1, 0, 0} << 2 << 1;
    QTest::newRow("six entries cut to four") << 6 << 2 << 4 << 3 << QList<int>{0, 1, 2, 3} << 4 << 3;
    QTest::newRow("element out of range") << 4 << 9 << 3 << 2 << QList<int>{0, 1, 9, 3} << 3 << 2;
    QTest::newRow("negative element") << 4 << -2 << 1 << 0 << QList<int>{0, 1, -2, 3} << 1 << 0;
    QTest::newRow("split and view far out") << 4 << 2 << 40 << 17 << QList<int>{0, 1, 2, 3} << 4 << 0;
    QTest::newRow("split and view negative") << 4 << 2 << -3 << -1 << QList<int>{0, 1, 2, 3} << 1 << 0;
}

void TestVectorWorker::storedValuesAreClampedOnRead()
{
    QFETCH(int, entries);
    QFETCH(int, badElement);
    QFETCH(int, split);
    QFETCH(int, view);
    QFETCH(QList<int>, elements);
    QFETCH(int, expectedSplit);
    QFETCH(int, expectedView);

    // Qt stores a variant of a custom type through operators known to its type system, so the
    // registration comes before the first write, while this test has no worker yet.
    registerVectorSettingTypes();
    VectorSettings stored;
    for (int k = 0; k < entries; ++k) {
        VectorSetting s;
        // The bad number goes into the third entry. A row with two entries never reaches it, so
        // its badElement has no effect.
        s.element = k == 2 ? badElement : k % 4;
        stored << s;
    }
    // The keys are written directly, past the worker's setters, so that the bad values really are
    // in the store when the worker reads them.
    Settings::setValue("Vector/vectorSettings", QVariant::fromValue(stored));
    Settings::setValue("Vector/splitCount", split);
    Settings::setValue("Vector/currentView", view);
    Settings::sync();

    Vector worker;
    worker.setObjectName("Vector");
    QCOMPARE(worker.vectorSettings().size(), 4);
    QList<int> expected;
    for (int k = 0; k < 4; ++k) {
        const int e = k < elements.size() ? elements.at(k) : 0;
        // The expected repair: 9 and -2 both become 0, while 0 to 3 stay as they are.
        expected << ((e >= 0 && e <= 3) ? e : 0);
    }
    QCOMPARE(elementsOf(worker.vectorSettings()), expected);
    QCOMPARE(worker.splitCount(), expectedSplit);
    QCOMPARE(worker.currentView(), expectedView);
}

// A value can be set in two ways: through the slot, which emits even when nothing changes, or
// through the Qt property. For the split count, view and label, a property write of an equal value
// emits nothing.
void TestVectorWorker::slotsAlwaysNotifyStoredWritesOnlyOnChange()
{
    Vector worker;
    QSignalSpy split(&worker, &Vector::splitCountChanged);
    QSignalSpy view(&worker, &Vector::viewChanged);
    QSignalSpy label(&worker, &Vector::labelChanged);
    QSignalSpy settings(&worker, &Vector::vectorSettingsChanged);

    worker.setSplitCount(2);
    worker.setSplitCount(2);
    QCOMPARE(split.count(), 2);
    worker.setProperty("splitCount", 3);
    worker.setProperty("splitCount", 3);
    // Two signals from the slot calls, plus one for the property going from 2 to 3; the repeated 3
    // adds none.
    QCOMPARE(split.count(), 3);

    worker.setCurrentView(1);
    worker.setCurrentView(1);
    worker.setProperty("currentView", 1);
    QCOMPARE(view.count(), 2);

    // Writing the label switch through the meta-object sends nothing.
    PowerAnalyzer pa;
    connectAs(pa, "Forlin", 7, wiringIni(4));
    worker.setPowerAnalyzer(&pa);
    CommandLog log;
    worker.setScpiDevice(&log.buffer);
    worker.setProperty("isLabelOn", false);
    worker.setProperty("isLabelOn", false);
    // The label starts switched on, so only the first of the two writes is a change.
    QCOMPARE(label.count(), 1);
    QVERIFY(log.lines().isEmpty());

    const VectorSettings same = worker.vectorSettings();
    worker.setVectorSettings(same);
    worker.setProperty("vectorSettings", QVariant::fromValue(same));
    // The spy has listened since the start of the test and counts two after one slot call and one
    // property write of the same list. The pane list thus differs from the split count, where an
    // equal property write stays silent.
    QCOMPARE(settings.count(), 2);
}

void TestVectorWorker::mirrorOverridesFirstPane_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("element");
    QTest::addColumn<bool>("sync");
    QTest::addColumn<float>("voltScale");
    QTest::addColumn<float>("currentScale");
    QTest::addColumn<bool>("label");
    QTest::addColumn<int>("resets");

    // The label, the element and both scales differ from the values expected for missing keys, and
    // so does the sync flag, so a key that was not read shows up in the first row.
    const QByteArray keys = "[GUI]\nVector\\IsVectorInfoOn=false\nVector\\V1-GroupIndex=3\n"
                            "Vector\\V1-IsSyncOn=false\nVector\\V1-VoltScale=2.5\nVector\\V1-CurrentScale=40\n";
    QTest::newRow("mirroring model takes the keys") << "Forlin" << keys << 3 << false << 2.5f << 40.0f << false << 1;
    // Sync reads as true when its key is missing, although a plain VectorSetting has it false, as
    // the Corvane row shows. The two defaults must not be mixed up.
    QTest::newRow("missing keys read as defaults")
        << "Essavar" << QByteArray() << 0 << true << 1.0f << 1.0f << true << 1;
    QTest::newRow("element out of range falls back")
        << "Dulmeth" << QByteArray("[GUI]\nVector\\V1-GroupIndex=12\n") << 0 << true << 1.0f << 1.0f << true << 1;
    QTest::newRow("element that is no number falls back")
        << "Dulmeth" << QByteArray("[GUI]\nVector\\V1-GroupIndex=x\n") << 0 << true << 1.0f << 1.0f << true << 1;
    QTest::newRow("other model ignores the mirror") << "Corvane" << keys << 1 << false << 1.0f << 1.0f << true << 0;
}

void TestVectorWorker::mirrorOverridesFirstPane()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, ini);
    QFETCH(int, element);
    QFETCH(bool, sync);
    QFETCH(float, voltScale);
    QFETCH(float, currentScale);
    QFETCH(bool, label);
    QFETCH(int, resets);

    PowerAnalyzer pa;
    connectAs(pa, model, 7, wiringIni(4, ini));
    Vector worker;
    worker.setPowerAnalyzer(&pa);
    // The first pane starts at element 1, which none of the mirroring rows expects, so an
    // untouched pane cannot pass for a mirrored one.
    worker.setVectorSettings(withElements({1, 2, 1, 2}));
    QSignalSpy reset(&worker, &Vector::factoryResetting);
    QSignalSpy labelSpy(&worker, &Vector::labelChanged);
    QSignalSpy settingsSpy(&worker, &Vector::vectorSettingsChanged);

    worker.onSettingsUpdated();
    const VectorSetting first = worker.vectorSettings().at(0);
    QCOMPARE(first.element, element);
    QCOMPARE(first.isSync, sync);
    QCOMPARE(first.voltScale, voltScale);
    QCOMPARE(first.currentScale, currentScale);
    QCOMPARE(worker.isLabelOn(), label);
    QCOMPARE(reset.count(), resets);
    // The label signal comes once for each mirrored update, even in the rows where the label was
    // on and stays on.
    QCOMPARE(labelSpy.count(), resets);
    // The first pane changes without vectorSettingsChanged. A listener that shows the panes has to
    // react to factoryResetting instead, or it keeps the old values.
    QCOMPARE(settingsSpy.count(), 0);
    // Only the first pane is mirrored.
    QCOMPARE(elementsOf(worker.vectorSettings()).mid(1), (QList<int>{2, 1, 2}));
}

void TestVectorWorker::labelTexts()
{
    PowerAnalyzer pa;
    connectAs(pa, "Forlin", 7, wiringIni(4));
    QByteArray frame = zeroFrame();
    for (int e = 0; e < 3; ++e)
        put<qint32>(frame, recordBase(e) + 284, 52);
    // Fundamental U and I of element 1.
    put<float>(frame, recordBase(0) + 368 + 132 + 0, 230.0f);
    // The current lies 24 bytes after the voltage in the same record, the length of six floats.
    put<float>(frame, recordBase(0) + 368 + 132 + 24, 2.5f);
    QVERIFY(pa.setData(frame, 1));
    Vector worker;
    worker.setPowerAnalyzer(&pa);
    worker.onDataUpdated(1);

    const QStringList texts = worker.labelTexts();
    // Three elements with seven texts each, grouped by element: text j of element e stands at 7 *
    // e + j. Index 7 is therefore U2, and 20 = 7 * 2 + 6 is the last text of element 3.
    QCOMPARE(texts.size(), 21);
    // The analyzer formats the expected value, so the test does not repeat its number format. The
    // check for "230" then ensures that the value written into the frame is the one being read.
    const QString u1 = pa.getValueText(PABasicItem::BasicItemInfo(0, 36, 1), false);
    QVERIFY2(u1.contains("230"), qPrintable(u1));
    QCOMPARE(texts.at(0), QStringLiteral("U1(1) = ") + u1 + "V");
    QVERIFY2(texts.at(1).startsWith("I1(1) = ") && texts.at(1).endsWith("A"), qPrintable(texts.at(1)));
    QVERIFY(texts.at(7).startsWith("U2(1) = "));
    QVERIFY(texts.at(20).startsWith(QString::fromUtf8("Φ3(1) = ")));
    QVERIFY(texts.at(19).startsWith(QString::fromUtf8("λ3(1) = ")));

    // A special text stands bare, without a unit.
    frame = zeroFrame();
    QVERIFY(pa.setData(frame, 2));
    worker.onDataUpdated(2);
    const QString special = pa.getValueText(PABasicItem::BasicItemInfo(0, 36, 1), false);
    QVERIFY2(PowerAnalyzer::isInvalidText(special), qPrintable(special));
    QCOMPARE(worker.labelTexts().at(0), QStringLiteral("U1(1) = ") + special);
}

// Each value is moved off its default before the recording starts, so that the reset has something
// to undo in each of them.
void TestVectorWorker::factoryReset()
{
    Vector worker;
    worker.setObjectName("Vector");
    worker.setSplitCount(3);
    worker.setCurrentView(2);
    worker.setLabelOn(false);
    VectorSettings changed = withElements({3, 2, 1, 0});
    changed[1].voltScale = 7.0f;
    worker.setVectorSettings(changed);

    QStringList events;
    // The recording's context: gone before what it records into.
    QObject recording;
    connect(&worker, &Vector::splitCountChanged, &recording, [&](int n) { events << QStringLiteral("split %1").arg(n); });
    connect(&worker, &Vector::viewChanged, &recording, [&](int v) { events << QStringLiteral("view %1").arg(v); });
    connect(&worker, &Vector::labelChanged, &recording, [&](bool on) { events << QStringLiteral("label %1").arg(on); });
    connect(&worker, &Vector::vectorSettingsChanged, &recording, [&] { events << QStringLiteral("settings"); });
    connect(&worker, &Vector::factoryResetting, &recording, [&] { events << QStringLiteral("reset"); });
    Settings::resetAll();
    // factoryResetting comes last, so whoever reacts to it finds the split count, view, label and
    // panes already announced. The bool is formatted as a number, hence "label 1".
    QCOMPARE(events, QStringList({"split 1", "view 0", "label 1", "settings", "reset"}));
    QCOMPARE(worker.vectorSettings(), VectorSettingRules::normalized(VectorSettings()));
    // The store must hold the default too and not only the worker, or the old split count of 3
    // would return with the next start.
    QCOMPARE(Settings::value("Vector/splitCount").toInt(), 1);
}

TESMOND_TEST_MAIN(TestVectorWorker)
#include "tst_vectorworker.moc"
