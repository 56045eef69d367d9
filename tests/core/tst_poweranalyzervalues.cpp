/*
 * These data-driven Qt tests feed a PowerAnalyzer with settings text, a synthetic data frame or a
 * configuration block and check what it then reports. One part asks for values whose element, item
 * or order is out of range, another checks the name and frequency text of the PLL source, and the
 * last checks which actions drop a held maximum. Each row builds its own analyzer and delivers the
 * settings first, because the frame or action that follows is judged under them.
 */
#include "support/testenv.h"

#include "support/instrumentdata.h"

#include "core/poweranalyzer.h"

#include <functional>

// The analyzer's value texts and the max-hold bookkeeping it triggers in the
// formatter when settings or the configuration change.
class TestPowerAnalyzerValues : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void valueTextsNeverReadOutside_data();
    void valueTextsNeverReadOutside();
    void pllSourceInfo_data();
    void pllSourceInfo();
    void heldValuesCleared_data();
    void heldValuesCleared();
};

namespace {

using namespace InstrumentData;

using Action = std::function<void(PowerAnalyzer&)>;

// Wiring 1 on all three elements, every ratio 1.
QByteArray wiredConfig()
{
    return configBlock(0x7, 1, 1.0f);
}

} // namespace

// Lets a std::function travel through QVariant, which addColumn<Action> and QFETCH rely on. The
// macro has to stand at global scope, so it comes after the unnamed namespace closes and before
// the first use of the column.
Q_DECLARE_METATYPE(Action)

void TestPowerAnalyzerValues::init()
{
    // Qt Test calls this before every data row too, so settings stored by one row cannot leak into
    // the next.
    TestEnv::clearSettings();
}

// The first four rows use elements 0 to 3 with an order out of range and the flag set. The last
// four keep order 1 and go wrong in the element or the item instead, on both sides of the range.
void TestPowerAnalyzerValues::valueTextsNeverReadOutside_data()
{
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("order");
    QTest::addColumn<bool>("flag");

    QTest::newRow("order 102, limits lifted") << 0 << 36 << 102 << true;
    QTest::newRow("order 5000, limits lifted") << 1 << 49 << 5000 << true;
    QTest::newRow("order -3, limits lifted") << 2 << 37 << -3 << true;
    QTest::newRow("sigma order 300, limits lifted") << 3 << 38 << 300 << true;
    QTest::newRow("element 4") << 4 << 1 << 1 << false;
    QTest::newRow("element -1") << -1 << 2 << 1 << false;
    QTest::newRow("item 73") << 0 << 73 << 1 << false;
    QTest::newRow("item -1") << 1 << -1 << 1 << false;
}

void TestPowerAnalyzerValues::valueTextsNeverReadOutside()
{
    QFETCH(int, element);
    QFETCH(int, item);
    QFETCH(int, order);
    QFETCH(bool, flag);

    PowerAnalyzer pa;
    deliverSettings(pa, "[LEDKEY]\nWiringMethod=4\n");
    QByteArray frame(128548, '\0');
    // Orders 102 and 300 lie below the claimed 1000, so this count alone would not turn them away;
    // order 5000 exceeds even the claim.
    for (int e = 0; e < 4; ++e)
        put<qint32>(frame, recordBase(e) + 284, 1000); // claims far more rows than there are
    QVERIFY(pa.setData(frame));

    const PABasicItem::BasicItemInfo info(element, item, order, flag);
    // A marker the zero-filled frame would not produce: getValue() must return false and also
    // leave the caller's variable as it was.
    float value = -2.0f;
    qint64 time = 0;
    QVERIFY(!pa.getValue(info, &value, &time));
    QCOMPARE(value, -2.0f);
    QCOMPARE(pa.getValueText(info, false), QStringLiteral("------"));
    // With true as second argument the exact text is left open; it only has to be one that
    // isInvalidText() recognises.
    QVERIFY(PowerAnalyzer::isInvalidText(pa.getValueText(info, true)));
}

void TestPowerAnalyzerValues::pllSourceInfo_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("item");

    // In the valid rows an even index means voltage and an odd one current, with the element at
    // index / 2: index 3 gives element 1 and item 17. A negative element is only a marker for the
    // check below, -1 for an empty text and -2 for dashes.
    QTest::newRow("U1") << 0 << "U1" << 0 << 16;
    QTest::newRow("I2") << 3 << "I2" << 1 << 17;
    QTest::newRow("I3") << 5 << "I3" << 2 << 17;
    QTest::newRow("6: nothing") << 6 << "" << -1 << 0;
    QTest::newRow("7: dashes") << 7 << "" << -2 << 0;
    QTest::newRow("42: nothing") << 42 << "" << -1 << 0;
}

void TestPowerAnalyzerValues::pllSourceInfo()
{
    QFETCH(int, source);
    QFETCH(QString, name);
    QFETCH(int, element);
    QFETCH(int, item);

    PowerAnalyzer pa;
    deliverSettings(pa, QStringLiteral("[Element0]\nPLL\\PLLIndex=%1\n").arg(source).toLatin1());
    QByteArray frame(128548, '\0');
    // The three frequencies differ, so picking the wrong element or quantity changes the text. For
    // index 5 the expected source is the 55.0 in record 2.
    put<float>(frame, recordBase(1) + 80, 50.0f); // FreqI of element 1
    put<float>(frame, recordBase(0) + 32, 60.0f); // FreqU of element 0
    put<float>(frame, recordBase(2) + 80, 55.0f);
    QVERIFY(pa.setData(frame));

    const QPair<QString, QString> info = pa.pllSourceInfo();
    QCOMPARE(info.first, name);
    if (element >= 0)
        QCOMPARE(info.second, pa.getValueText(PABasicItem::BasicItemInfo(element, item, 1, false), false));
    else if (element == -2)
        QCOMPARE(info.second, QStringLiteral("------"));
    else
        QVERIFY(info.second.isEmpty());
    // Without this the comparison above would also pass if both sides were dashes.
    if (element >= 0)
        QVERIFY(!PowerAnalyzer::isInvalidText(info.second));
}

void TestPowerAnalyzerValues::heldValuesCleared_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("item");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("cleared");

    // All three packets switch max hold on, which heldValuesCleared() requires before it starts.
    // They differ only in what setConfig() finds active: nothing more, scaling, or an external
    // sensor on one element.
    const QByteArray plain = "[LEDKEY]\nSetupMAXHOLD=ON\nWiringMethod=1\n";
    const QByteArray scaled = "[LEDKEY]\nSetupMAXHOLD=ON\nWiringMethod=1\nSetupScales=ON\n";
    const QByteArray sensor1 =
        "[LEDKEY]\nSetupMAXHOLD=ON\nWiringMethod=1\n[Element1]\nI\\IsExtSensorOn=true\n";

    // The Action parameter converts each lambda before it is streamed; a bare lambda has its own
    // type, which has no metatype and would not match the column.
    auto row = [](const char* name, const QByteArray& packet, int element, int item, Action action,
                  bool cleared) { QTest::newRow(name) << packet << element << item << action << cleared; };
    row(
        "nothing happens", plain, 0, 1, [](PowerAnalyzer&) {}, false);
    row(
        "averaging on clears Urms", plain, 0, 1, [](PowerAnalyzer& pa) { pa.setAvgStatus(true); }, true);
    row(
        "averaging keeps U+peak", plain, 0, 18, [](PowerAnalyzer& pa) { pa.setAvgStatus(true); }, false);
    row(
        "averaging type clears sum S", plain, 3, 12, [](PowerAnalyzer& pa) { pa.setAvgType(1); }, true);
    row(
        "averaging depth of an unknown type still clears", plain, 1, 2,
        [](PowerAnalyzer& pa) { pa.setAvgDepth(3, 16); }, true);
    // The call passes 0, yet the held current belongs to element 2 and must go as well.
    row(
        "sensor off clears current", plain, 2, 2, [](PowerAnalyzer& pa) { pa.setExtSensorOn(0, false); },
        true);
    row(
        "sensor off keeps voltage", plain, 0, 1, [](PowerAnalyzer& pa) { pa.setExtSensorOn(0, false); },
        false);
    row(
        "sensor on clears nothing", plain, 0, 2, [](PowerAnalyzer& pa) { pa.setExtSensorOn(0, true); },
        false);
    row(
        "scaling off clears everything", plain, 3, 11,
        [](PowerAnalyzer& pa) { pa.setScalingStatus(1, false); }, true);
    row(
        "scaling on clears nothing", plain, 0, 11, [](PowerAnalyzer& pa) { pa.setScalingStatus(1, true); },
        false);
    row(
        "max hold off and on again", plain, 1, 13,
        [](PowerAnalyzer& pa) {
            pa.setMaxHold(false);
            pa.setMaxHold(true);
        },
        true);
    // A failing QVERIFY inside a lambda returns from the lambda only. The row is still marked as
    // failed, but heldValuesCleared() runs on.
    row(
        "config without scaling or sensor", plain, 0, 1,
        [](PowerAnalyzer& pa) { QVERIFY(pa.setConfig(wiredConfig())); }, false);
    row(
        "config under scaling clears voltage", scaled, 0, 1,
        [](PowerAnalyzer& pa) { QVERIFY(pa.setConfig(wiredConfig())); }, true);
    row(
        "config under scaling clears sum power", scaled, 3, 11,
        [](PowerAnalyzer& pa) { QVERIFY(pa.setConfig(wiredConfig())); }, true);
    row(
        "config with sensor on e1 clears its current", sensor1, 1, 2,
        [](PowerAnalyzer& pa) { QVERIFY(pa.setConfig(wiredConfig())); }, true);
    row(
        "config with sensor on e1 keeps its voltage", sensor1, 1, 1,
        [](PowerAnalyzer& pa) { QVERIFY(pa.setConfig(wiredConfig())); }, false);
    // The sum's power is dropped although only Element1 has a sensor, while the next row expects
    // element 0 to keep its current.
    row(
        "config with sensor on e1 clears the sum's power", sensor1, 3, 11,
        [](PowerAnalyzer& pa) { QVERIFY(pa.setConfig(wiredConfig())); }, true);
    row(
        "config with sensor on e1 keeps e0's current", sensor1, 0, 2,
        [](PowerAnalyzer& pa) { QVERIFY(pa.setConfig(wiredConfig())); }, false);
    // The same packet and item are cleared by a full block above, so this row shows that a
    // rejected block of 100 bytes leaves held values alone.
    row(
        "short config clears nothing", scaled, 0, 1,
        [](PowerAnalyzer& pa) { QVERIFY(!pa.setConfig(wiredConfig().left(100))); }, false);
}

void TestPowerAnalyzerValues::heldValuesCleared()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, element);
    QFETCH(int, item);
    QFETCH(Action, action);
    QFETCH(bool, cleared);

    PowerAnalyzer pa;
    deliverSettings(pa, packet);
    QVERIFY(pa.maxHold());
    const PABasicItem::BasicItemInfo info(element, item, 1, false);
    // 5.0 becomes the held maximum, so the lower 2.0 must come back as the text of 5.0. This
    // proves the hold works before the action; otherwise a cleared row could pass without anything
    // having been cleared.
    const QString high = pa.transNumberFormat(info, 5.0f, false);
    const QString held = pa.transNumberFormat(info, 2.0f, false);
    QCOMPARE(held, high);

    action(pa);
    // Rows that expect the value to be kept also rely on this call not clearing anything when max
    // hold is already on.
    pa.setMaxHold(true); // back on, should an action have switched it off
    // If the hold survived, 2.0 still reads as 5.0. If it was cleared, 2.0 is the first value of a
    // new hold and shows as itself.
    const QString after = pa.transNumberFormat(info, 2.0f, false);
    if (cleared)
        QVERIFY2(after != high, qPrintable(after));
    else
        QCOMPARE(after, high);
}

TESMOND_TEST_MAIN(TestPowerAnalyzerValues)
#include "tst_poweranalyzervalues.moc"
