/*
 * Checks how a PowerAnalyzer reads and writes the INI file that mirrors the instrument's settings.
 * A typical test builds its own analyzer, picks a model where the keys depend on it, delivers a
 * settings packet as INI text, then compares getters, emitted signals and the raw text in the
 * file. Until the first packet arrives the accessors return defaults and writes leave no trace in
 * the file, so the order of setModel, deliverSettings and the setters matters. One table-driven
 * test takes the plain accessors through that whole cycle, and the remaining tests cover rules
 * that a single key and value cannot express.
 */
#include "support/testenv.h"

#include "support/instrumentdata.h"

#include "core/poweranalyzer.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <functional>

// The instrument settings mirror and its typed accessors.
class TestPowerAnalyzerMirror : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this slot before each test function and again before each data row, so no row
    // sees the file another one left behind.
    void init();

    // Qt Test pairs a slot with the one of the same name plus _data, which fills the table.
    // Renaming only one of the two leaves the test without its rows.
    void accessors_data();
    void accessors();
    void staleFileIsNotReadAtStart();
    void packetReplacesWrittenValues();
    void genericValue();
    void updateRateAndTimeout();
    void crestFactor_data();
    void crestFactor();
    void averaging();
    void appVersion_data();
    void appVersion();
    void options();
    void currentRangeIndexFollowsSensor_data();
    void currentRangeIndexFollowsSensor();
    void setRange();
    void rangeTextPair();
    void currentRangeValueText();
    void scaling();
    void lineFilterIndex_data();
    void lineFilterIndex();
    void freqFilter();
    void mode_data();
    void mode();
    void setMode();
    void maxHold();
    void modelDependentKeysAfterDisconnect();
    void displayItems();
    void daLimits();
    void storeInterval();
    void integrationTimers();
};

namespace {

using namespace InstrumentData;

using Getter = std::function<QVariant(const PowerAnalyzer&)>;
using Setter = std::function<void(PowerAnalyzer&, const QVariant&)>;

// The text stored in the file under a key, read by a separate reader.
QString storedText(const QString& key)
{
    // An absent key reads as an empty string, which setRange() uses to show that a key was not
    // written.
    QSettings file(mirrorPath(), QSettings::IniFormat);
    return file.value(key).toString();
}

// Compares what a getter or signal delivered with the value in the table, although their types
// often differ: uint against int, float against double, enum against int. The first argument is
// taken by value because an enum is replaced by its number.
bool sameValue(QVariant a, const QVariant& b)
{
    // QVariant does not turn a registered enum into a number in a uniform way, so its storage is
    // read directly as an int. This holds only for enums that are the size of an int.
    if (QMetaType::typeFlags(a.userType()) & QMetaType::IsEnumeration)
        a = QVariant(*static_cast<const int*>(a.constData()));
    // Numbers match within 1e-6, scaled up for expected values above 1: for 600 the margin is
    // 0.0006. That absorbs the rounding of values that passed through float, such as 0.025. If
    // either side is a string the texts are compared instead, so "5" and "5.0" differ.
    bool okA = false;
    bool okB = false;
    const double da = a.toDouble(&okA);
    const double db = b.toDouble(&okB);
    if (okA && okB && a.type() != QVariant::String && b.type() != QVariant::String)
        return qAbs(da - db) <= 1e-6 * qMax(1.0, qAbs(db));
    return a.toString() == b.toString();
}

} // namespace

// QFETCH and addColumn need these types known to the meta-type system. The macro specialises a Qt
// template and therefore has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Getter)
Q_DECLARE_METATYPE(Setter)

void TestPowerAnalyzerMirror::init()
{
    TestEnv::clearSettings();
}

// One row per accessor pair: how to read and write it, its key, its default, a value to write, the
// text expected in the file and the signal expected. A new plain accessor needs only a row here.
void TestPowerAnalyzerMirror::accessors_data()
{
    // The column order is the order in which the row lambda streams its values. Names and types
    // must also match the QFETCH lines in accessors().
    QTest::addColumn<Getter>("get");
    QTest::addColumn<Setter>("set");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("defaultValue");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariantList>("signalArgs");
    QTest::addColumn<QVariantList>("argsWithoutMirror");

    const QByteArray none;
    // The optional parameters come last. A row without a signal leaves it empty, and accessors()
    // then sets up no spy and makes no statement about signals.
    auto row = [](const char* name, Getter g, Setter s, const QString& key, QVariant def, QVariant written,
                  const QString& stored, QByteArray signal = QByteArray(), QVariantList args = QVariantList(),
                  const QString& model = QString(), QVariantList argsWithoutMirror = QVariantList()) {
        // An empty list means that the signal carries the same arguments before the first packet
        // as after it, which holds for all rows but one.
        if (argsWithoutMirror.isEmpty())
            argsWithoutMirror = args;
        QTest::newRow(name) << g << s << model << key << def << written << stored << signal << args
                            << argsWithoutMirror;
    };
// The lambdas capture nothing, so each row is independent of the others. fromValue keeps the
// getter's own return type, which is how enums reach sameValue() undamaged. Commas are fine in
// expr as long as they stand inside the call's parentheses.
#define GET(expr) [](const PowerAnalyzer& pa) { return QVariant::fromValue(pa.expr); }
#define SET(expr) [](PowerAnalyzer& pa, const QVariant& v) { pa.expr; }

    // Instrument-wide settings.
    row("updateRate", GET(updateRate()), SET(setUpdateRate(v.toUInt())), "SYS/UPDATERATE", 500u, 1000u,
        "1000", SIGNAL(updateRateChanged(uint)), {1000u});
    row("updateTimeout", GET(updateTimeout()), SET(setUpdateTimeout(v.toUInt())), "SYS/UPDATE_TIMEOUT", 1000u,
        2000u, "2000");
    // The accessor works with uint while the signal is declared with int. The text given to SIGNAL
    // has to follow the declaration or the spy cannot connect.
    row("resolution", GET(resolution()), SET(setResolution(v.toUInt())), "SYS/PRESOLUTION", 4u, 5u, "5",
        SIGNAL(resolutionChanged(int)), {5});
    row("avgStatus", GET(avgStatus()), SET(setAvgStatus(v.toBool())), "SYS/AVEG/Switch", false, true, "true",
        SIGNAL(avgStatusChanged(bool)), {true});
    row("avgType", GET(avgType()), SET(setAvgType(v.toUInt())), "SYS/AVEG/Type", 2u, 1u, "1");
    // The first argument selects the averaging type and with it the key: 1 uses LINE_Depth and 2
    // uses EXP_Depth. averaging() covers the other values.
    row("avgDepth line", GET(avgDepth(1)), SET(setAvgDepth(1, v.toDouble())), "SYS/AVEG/LINE_Depth", 8.0,
        16.0, "16");
    row("avgDepth exp", GET(avgDepth(2)), SET(setAvgDepth(2, v.toDouble())), "SYS/AVEG/EXP_Depth", 8.0, 64.0,
        "64");
    row("zero", GET(isZero()), SET(setZero(v.toBool())), "GUI/ZERO", false, true, "true");
    row("crestFactor", GET(crestFactor()), SET(setCrestFactor(v.toDouble())), "GUI/Wave/CrestFactor", 3.0,
        6.0, "6", SIGNAL(crestFactorChanged(int)), {6});

    // Element inputs.
    row("voltageRangeIndex e2", GET(voltageRangeIndex(2)), SET(setVoltageRangeIndex(2, v.toUInt())),
        "Element2/U/RangeIndex", 1, 4, "4");
    row("voltageRangeValue e0", GET(voltageRangeValue(0)), SET(setVoltageRangeValue(0, v.toFloat())),
        "Element0/U/RangeValue", 6.0, 600.0, "600", SIGNAL(uRangeValueChanged(double)), {600.0});
    row("voltageAutoRange e2", GET(isVoltageAutoRange(2)), SET(setVoltageAutoRange(2, v.toBool())),
        "Element2/U/IsAutoRange", false, true, "true");
    // With no sensor flag in the file the getter reads the plain RangeIndex.
    // currentRangeIndexFollowsSensor() covers the cases where the sensor changes the answer.
    row("currentRangeIndex e1", GET(currentRangeIndex(1)), SET(setCurrentRangeIndex(1, v.toUInt())),
        "Element1/I/RangeIndex", 1, 3, "3");
    row("currentRangeIndexExt e0", GET(currentRangeIndexExt(0)), SET(setCurrentRangeIndexExt(0, v.toUInt())),
        "Element0/I/RangeIndexEXT", 1, 2, "2");
    row("currentRangeValue e1", GET(currentRangeValue(1)), SET(setCurrentRangeValue(1, v.toFloat())),
        "Element1/I/RangeValue", 0.025, 5.0, "5", SIGNAL(iRangeValueChanged(double)), {5.0});
    row("currentRangeValueExt e1", GET(currentRangeValueExt(1)),
        SET(setCurrentRangeValueExt(1, v.toDouble())), "Element1/I/RangeValueExt", 0.05, 2.5, "2.5");
    row("currentAutoRange e1", GET(isCurrentAutoRange(1)), SET(setCurrentAutoRange(1, v.toBool())),
        "Element1/I/IsAutoRange", false, true, "true");
    row("extSensorOn e0", GET(isExtSensorOn(0)), SET(setExtSensorOn(0, v.toBool())),
        "Element0/I/IsExtSensorOn", false, true, "true");
    row("extSensorRatio e2", GET(extSensorRatio(2)), SET(setExtSensorRatio(2, v.toDouble())),
        "Element2/I/ExtSensorRatio", 1000.0, 10.0, "10");
    row("vt e0", GET(vt(0)), SET(setVt(0, v.toDouble())), "Element0/POWER/VT", 1.0, 2.5, "2.5");
    row("ct e1", GET(ct(1)), SET(setCt(1, v.toDouble())), "Element1/POWER/CT", 1.0, 10.0, "10");
    row("sf e2", GET(sf(2)), SET(setSf(2, v.toDouble())), "Element2/POWER/SF", 1.0, 0.5, "0.5");
    // These models share one switch, so the element number does not appear in the key, and the
    // stored text is "ON" rather than "true".
    row("scaling, other models", GET(scalingStatus(1)), SET(setScalingStatus(1, v.toBool())),
        "LEDKEY/SetupScales", false, true, "ON", SIGNAL(scalingStatusChanged(bool)), {true});
    // The one row with different arguments before the first packet. The signal reports whether any
    // element's switch is on as read back from the mirror, so with no mirror it says false even
    // though true was just passed.
    row("scaling, display-mirroring", GET(scalingStatus(1)), SET(setScalingStatus(1, v.toBool())),
        "Element1/POWER/SCalingSwitch", false, true, "true", SIGNAL(scalingStatusChanged(bool)), {true},
        "Forlin", {false});
    row("wiringType", GET(wiringType()), SET(setWiringType(v.toInt())), "LEDKEY/WiringMethod", 0, 3, "3",
        SIGNAL(wiringTypeChanged(int)), {3});
    row("syncSource e1", GET(syncSource(1)), SET(setSyncSource(1, v.toInt())), "Element1/SYNC/SyncIndex", 0u,
        2u, "2");

    // Filters.
    row("lineFilter, other models", GET(lineFilter(2)), SET(setLineFilter(v.toBool(), 2)),
        "Element2/I/IsSwLineFilterOn", false, true, "true", SIGNAL(lineFilterChanged(uint, uint)), {1u, 2u});
    row("lineFilter, display-mirroring", GET(lineFilter(2)), SET(setLineFilter(v.toBool(), 2)),
        "Elements/UI/LineFilter2", false, true, "true", SIGNAL(lineFilterChanged(uint, uint)), {1u, 2u},
        "Dulmeth");
    // Reads element 0 after writing element 2. Both must meet at the same key, because these
    // models keep one switch for all elements; the signal still names element 2.
    row("freqFilter, other models", GET(freqFilter(0)), SET(setFreqFilter(v.toBool(), 2)),
        "Elements/UI/FreqFilter", false, true, "true", SIGNAL(freqFilterChanged(bool, uint)), {true, 2u});
    // Here the element number is appended to the key, so the getter has to ask for the element
    // that was written.
    row("freqFilter, display-mirroring", GET(freqFilter(2)), SET(setFreqFilter(v.toBool(), 2)),
        "Elements/UI/FreqFilter2", false, true, "true", SIGNAL(freqFilterChanged(bool, uint)), {true, 2u},
        "Essavar");

    // Measurement.
    row("maxHold", GET(maxHold()), SET(setMaxHold(v.toBool())), "LEDKEY/SetupMAXHOLD", false, true, "ON",
        SIGNAL(maxHoldChanged(bool)), {true});
    row("mathItem", GET(mathItem()), SET(setMathItem(v.toString())), "LEDKEY/SetupMath", "EFFI", "A+B",
        "A+B");
    row("deltaMeasureMode", GET(deltaMeasureMode()), SET(setDeltaMeasureMode(v.toUInt())),
        "Setup/DeltaMeasureMode", 4294967295u, 1u, "1");
    row("maxHarmOrder", GET(maxHarmOrder()), SET(setMaxHarmOrder(v.toUInt())), "Element0/HARM/TotalMax", 50u,
        40u, "40");
    row("harmDenominator", GET(harmDenominator()), SET(setHarmDenominator(v.toInt())),
        "Element0/HARM/Denominator", 0u, 1u, "1");
    // The signal's argument is an enum; sameValue() reduces it to its number before comparing it
    // with 3.
    row("pllSource", GET(pllSource()), SET(setPllSource(v.toInt())), "Element0/PLL/PLLIndex", 0u, 3u, "3",
        SIGNAL(pllSourceChanged(PowerAnalyzer::PaSourceIn)), {3});
    row("powerCalcMode", GET(powerCalcMode()), SET(setPowerCalcMode(v.toInt())), "Power/POWER/PCalcMode", 0u,
        2u, "2");
    row("powerDisplayMode", GET(powerDisplayMode()), SET(setPowerDisplayMode(v.toUInt())),
        "Elements/POWER/DisplayMode", 0, 1, "1");

    // The instrument's display, numeric view, D/A.
    row("ledFunction D harmonic", GET(ledFunction(3, 1)), SET(setLedFunction(3, 1, v.toString())),
        "LEDKEY/FunctionHrmD", "THD_A%", "V", "V");
    row("ledFunction D normal", GET(ledFunction(3, 0)), SET(setLedFunction(3, 0, v.toString())),
        "LEDKEY/FunctionD", "PF", "VA", "VA");
    row("ledFunction A page 2", GET(ledFunction(0, 2)), SET(setLedFunction(0, 2, v.toString())),
        "LEDKEY/FunctionA", "V", "W", "W");
    row("ledElement B", GET(ledElement(1)), SET(setLedElement(1, v.toUInt())), "LEDKEY/ElementB", 1, 3, "3");
    row("ledElementHrm C", GET(ledElementHrm(2)), SET(setLedElementHrm(2, v.toUInt())), "LEDKEY/ElementHrmC",
        1, 2, "2");
    row("ledUiElementA", GET(ledUiElementA()), SET(setLedUiElementA(v.toUInt())), "LEDUI/ElementA", 0u, 2u,
        "2");
    row("ledUiElementD", GET(ledUiElementD()), SET(setLedUiElementD(v.toUInt())), "LEDUI/ElementD", 0u, 1u,
        "1");
    row("ledUiFunctionB", GET(ledUiFunctionB()), SET(setLedUiFunctionB(v.toUInt())), "LEDUI/FunctionB", 0u,
        7u, "7");
    row("ledUiFunctionC", GET(ledUiFunctionC()), SET(setLedUiFunctionC(v.toUInt())), "LEDUI/FunctionC", 0u,
        9u, "9");
    row("doublePageNum", GET(doublePageNum()), SET(setDoublePageNum(v.toUInt())), "GUI/Numeric/DoublePagenum",
        1u, 3u, "3");
    row("stdPageNum", GET(stdPageNum()), SET(setStdPageNum(v.toUInt())), "GUI/Numeric/StdPagenum", 1u, 2u,
        "2");
    // Key texts are compared letter for letter with what the accessor writes, so their spelling
    // here has to change together with the accessor's and with existing files.
    row("singleChannel", GET(singleChannel()), SET(setSingleChannel(v.toUInt())), "GUI/Numeric/SigleChannel",
        2u, 0u, "0");
    row("singleFunction", GET(singleFunction()), SET(setSingleFunction(v.toUInt())), "GUI/Numeric/SigleFunc",
        36u, 37u, "37");
    row("allOrderIndex", GET(allOrderIndex()), SET(setAllOrderIndex(v.toUInt())),
        "GUI/Numeric/ALL-OrderIndex", 1, 4, "4");
    // Channels count from 0 in the code and from 1 in the key, so channel 1 is stored under the
    // suffix 2. The same shift applies to the D/A rows that follow.
    row("daItem ch1", GET(daItem(1)), SET(setDaItem(1, v.toString())), "LEDKEY/UtiltiyDAitems2", "U 1", "I 2",
        "I 2");
    row("daScpiMode ch0", GET(daScpiMode(0)), SET(setDaScpiMode(0, v.toUInt())),
        "LEDKEY/UtiltiyDAChSCPIMode1", 0, 1, "1");
    // The second argument is the mode: 1 leads to the MANUAL keys and 2 to the GONOGO keys.
    row("daUpperLimit manual ch1", GET(daUpperLimit(1, 1)), SET(setDaUpperLimit(1, 1, v.toDouble())),
        "LEDKEY/UtilityDAMANUALUP2", 100.0, 50.0, "50");
    row("daLowerLimit go/no-go ch2", GET(daLowerLimit(2, 2)), SET(setDaLowerLimit(2, 2, v.toDouble())),
        "LEDKEY/UtilityDAGONOGOLOW3", -100.0, -20.0, "-20");

    // Storage, integration, wave trigger.
    row("storeCount", GET(storeCount()), SET(setStoreCount(v.toUInt())), "GUI/File/StoreCount", 0u, 100u,
        "100");
    row("storeMode", GET(storeMode()), SET(setStoreMode(v.toUInt())), "GUI/File/StoreMode", 0u, 1u, "1");
    row("stopTime", GET(stopTime()), SET(setStopTime(v.toUInt())), "GUI/File/StopTime", 0u, 60u, "60");
    row("storeInterval display-mirroring", GET(storeInterval()), SET(setStoreInterval(v.toUInt())),
        "GUI/File/StoreTimeGap", 0u, 3725u, "3725", none, {}, "Forlin");
    // The store masks use element numbers from 1 in the key, unlike the other Element keys:
    // element 0 is stored under Element1. The value 0x1234567890 does not fit into 32 bits, so a
    // narrowing on the way would show in the stored text 78187493520.
    row("storeBasicMask e0", GET(storeBasicMask(0)), SET(setStoreBasicMask(0, v.toULongLong())),
        "Element1/Store/BaiscMask", quint64(0), quint64(0x1234567890ULL), "78187493520");
    row("storeWaveMask e2", GET(storeWaveMask(2)), SET(setStoreWaveMask(2, v.toULongLong())),
        "Element3/Store/WaveMask", quint64(0), quint64(3), "3");
    row("integMode", GET(integMode()), SET(setIntegMode(v.toString())), "SYS/IntegMode", "Normal",
        "Continuous", "Continuous");
    row("triggerThreshold", GET(triggerThreshold()), SET(setTriggerThreshold(v.toDouble())),
        "GUI/Wave/TriggerThreshold", 0.0, 1.5, "1.5");
    row("triggerType", GET(triggerType()), SET(setTriggerType(v.toInt())), "GUI/Wave/IsTriggerType", 2u, 1u,
        "1");
    row("periodLength", GET(periodLength()), SET(setPeriodLength(v.toInt())), "GUI/Wave/PeriodLength", 50000u,
        20000u, "20000");
    row("triggerPole", GET(triggerPole()), SET(setTriggerPole(v.toInt())), "GUI/Wave/TriggerPole", 0u, 1u,
        "1");
    row("triggerSource", GET(triggerSource()), SET(setTriggerSource(v.toInt())), "GUI/Wave/TriggerSource", 0u,
        4u, "4");
#undef GET
#undef SET
}

// Takes one accessor pair through three stages: before any packet, after a packet that lacks the
// key, and with the key put into the file from outside. The last stage shows that the getter does
// not merely return what the setter remembered.
void TestPowerAnalyzerMirror::accessors()
{
    QFETCH(Getter, get);
    QFETCH(Setter, set);
    QFETCH(QString, model);
    QFETCH(QString, key);
    QFETCH(QVariant, defaultValue);
    QFETCH(QVariant, written);
    QFETCH(QString, stored);
    QFETCH(QByteArray, signal);
    QFETCH(QVariantList, signalArgs);
    QFETCH(QVariantList, argsWithoutMirror);

    PowerAnalyzer pa;
    pa.setModel(model);

    // Expects exactly one emission since the last check and removes it, so the same spy can be
    // used again for the next stage. A failing QCOMPARE leaves only this lambda; the test
    // continues but is still recorded as failed.
    auto checkSignal = [&](QSignalSpy* spy, const QVariantList& expected) {
        if (!spy)
            return;
        QCOMPARE(spy->count(), 1);
        const QVariantList args = spy->takeFirst();
        QCOMPARE(args.size(), expected.size());
        for (int i = 0; i < args.size(); ++i)
            QVERIFY2(sameValue(args.at(i), expected.at(i)),
                     qPrintable(args.at(i).toString() + " != " + expected.at(i).toString()));
    };

    // Before the first settings packet: the default, nothing written, the
    // signal still emitted.
    QScopedPointer<QSignalSpy> spy(signal.isEmpty() ? nullptr : new QSignalSpy(&pa, signal.constData()));
    QVERIFY2(sameValue(get(pa), defaultValue), qPrintable(get(pa).toString()));
    set(pa, written);
    checkSignal(spy.data(), argsWithoutMirror);
    // A write without a mirror must not be remembered either: the getter still gives the default,
    // and no file has been created.
    QVERIFY2(sameValue(get(pa), defaultValue), qPrintable(get(pa).toString()));
    QVERIFY(!QFile::exists(mirrorPath()));

    // After the first (empty) packet: still the default for an absent key,
    // then the written value, in the file under the key.
    deliverSettings(pa, "[SYS]\nSN=1\n");
    // The packet held only SN, so the mirror now exists but the key does not. The earlier write
    // must not surface here.
    QVERIFY2(sameValue(get(pa), defaultValue), qPrintable(get(pa).toString()));
    set(pa, written);
    // The count is again one, which also means that delivering the packet did not emit this
    // signal.
    checkSignal(spy.data(), signalArgs);
    // Compares the text in the file exactly. For large numbers this is the strict check, since
    // sameValue() allows a margin that grows with the value.
    QCOMPARE(storedText(key), stored);
    QVERIFY2(sameValue(get(pa), written), qPrintable(get(pa).toString()));

    // The getter reads the key the instrument writes.
    pa.setValue(key, QVariant());
    // Takes the key out of the file itself, whatever the empty QVariant left there. Otherwise the
    // default expected below could not appear.
    QSettings(mirrorPath(), QSettings::IniFormat).remove(key);
    deliverSettings(pa, QByteArray());
    QVERIFY2(sameValue(get(pa), defaultValue), qPrintable(get(pa).toString()));
    {
        // The inner scope matters: QSettings writes its changes out at the latest in its
        // destructor, so the file is complete before the analyzer reads it again.
        QSettings file(mirrorPath(), QSettings::IniFormat);
        file.setValue(key, stored);
    }
    // The file was changed behind the analyzer's back and not by a packet, so the reload has to be
    // asked for.
    pa.reloadSettings();
    // The getter now starts from the text form, such as "ON" or "78187493520", and must arrive at
    // the same value that the setter was given.
    QVERIFY2(sameValue(get(pa), written), qPrintable(get(pa).toString()));
}

// A mirror left by an earlier session may describe another state of the instrument, so it must not
// count until a packet has arrived. The file is written before the analyzer is constructed to play
// that part.
void TestPowerAnalyzerMirror::staleFileIsNotReadAtStart()
{
    QVERIFY(writeMirror("[SYS]\nUPDATERATE=2000\n[Setup]\nMode=DC\n"));
    PowerAnalyzer pa;
    QCOMPARE(pa.updateRate(), 500u);
    QCOMPARE(pa.mode(), QStringLiteral("RMS"));
    // The fallback 7 differs from both the file's 2000 and the accessor's default 500, so the
    // result shows which source was used.
    QCOMPARE(pa.value("SYS/UPDATERATE", 7).toInt(), 7);
    pa.setValue("SYS/UPDATERATE", 100);
    // The write of 100 had no mirror to go to, and the old file keeps its 2000.
    QCOMPARE(QSettings(mirrorPath(), QSettings::IniFormat).value("SYS/UPDATERATE").toInt(), 2000);
}

// The newest source wins, in both directions: a local write of 1000 replaces the packet's 200, and
// the next packet's 5000 replaces the local write.
void TestPowerAnalyzerMirror::packetReplacesWrittenValues()
{
    PowerAnalyzer pa;
    deliverSettings(pa, "[SYS]\nUPDATERATE=200\n");
    QCOMPARE(pa.updateRate(), 200u);
    pa.setUpdateRate(1000);
    QCOMPARE(pa.updateRate(), 1000u);
    deliverSettings(pa, "[SYS]\nUPDATERATE=5000\nPRESOLUTION=5\n");
    QCOMPARE(pa.updateRate(), 5000u);
    QCOMPARE(pa.resolution(), 5u);
    QVERIFY(pa.settingsMirror() != nullptr);
}

// value() and setValue() follow the same rule as the typed accessors, except that the caller
// supplies the default.
void TestPowerAnalyzerMirror::genericValue()
{
    PowerAnalyzer pa;
    QCOMPARE(pa.value("GUI/Trend/TimePerDiv", 3).toInt(), 3);
    pa.setValue("GUI/Trend/TimePerDiv", 9);
    QCOMPARE(pa.value("GUI/Trend/TimePerDiv", 3).toInt(), 3);
    // In an INI file the section is the first part of the key and a backslash separates the rest,
    // so this line is read as GUI/Trend/TimePerDiv.
    deliverSettings(pa, "[GUI]\nTrend\\TimePerDiv=5\n");
    QCOMPARE(pa.value("GUI/Trend/TimePerDiv", 3).toInt(), 5);
    pa.setValue("GUI/Trend/TimePerDiv", 9);
    QCOMPARE(pa.value("GUI/Trend/TimePerDiv", 3).toInt(), 9);
    QCOMPARE(storedText("GUI/Trend/TimePerDiv"), QStringLiteral("9"));
    // An empty key names nothing and gives the caller's fallback.
    QCOMPARE(pa.value(QString(), 4).toInt(), 4);
}

// Shows how rate, timeout and the automatic mode affect each other. One list collects three
// signals, so their order is checked as well as their content.
void TestPowerAnalyzerMirror::updateRateAndTimeout()
{
    PowerAnalyzer pa;
    deliverSettings(pa, "[SYS]\nUPDATERATE=200\nAUTOUPDATE=true\n");
    QStringList order;
    // The recording's context: gone before what it records into.
    QObject recording;
    connect(&pa, &PowerAnalyzer::updateRateChanged, &recording,
            [&](uint ms) { order << QStringLiteral("rate %1").arg(ms); });
    // QString::arg turns a bool into 1 or 0, which is why the expected texts say "auto 0" and
    // "auto 1".
    connect(&pa, &PowerAnalyzer::autoUpdateRateChanged, &recording,
            [&](bool on) { order << QStringLiteral("auto %1").arg(on); });
    connect(&pa, &PowerAnalyzer::timeoutChanged, &recording,
            [&](uint ms) { order << QStringLiteral("timeout %1").arg(ms); });

    // Choosing a fixed rate ends the automatic mode, and the rate is announced before the mode.
    pa.setUpdateRate(1000);
    QCOMPARE(order, (QStringList{"rate 1000", "auto 0"}));
    QCOMPARE(pa.updateRate(), 1000u);
    QVERIFY(!pa.isAutoUpdate());

    order.clear();
    // Turns the automatic mode on and announces that before the timeout. The fixed rate of 1000
    // stays stored.
    pa.setAutoUpdateTimeout(2000);
    QCOMPARE(order, (QStringList{"auto 1", "timeout 2000"}));
    QVERIFY(pa.isAutoUpdate());
    QCOMPARE(pa.updateTimeout(), 2000u);
    QCOMPARE(pa.updateRate(), 1000u);

    order.clear();
    // The plain timeout setter emits none of the three signals and leaves the automatic mode
    // alone.
    pa.setUpdateTimeout(5000);
    QVERIFY(order.isEmpty());
    QVERIFY(pa.isAutoUpdate());
}

// Only 6 is read as 6. Other numbers and text that is not a number end up at 3.
void TestPowerAnalyzerMirror::crestFactor_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<double>("expected");
    QTest::newRow("6") << QByteArray("6") << 6.0;
    QTest::newRow("3") << QByteArray("3") << 3.0;
    QTest::newRow("4") << QByteArray("4") << 3.0;
    QTest::newRow("3.5") << QByteArray("3.5") << 3.0;
    QTest::newRow("garbage") << QByteArray("abc") << 3.0;
}

void TestPowerAnalyzerMirror::crestFactor()
{
    QFETCH(QByteArray, stored);
    QFETCH(double, expected);
    PowerAnalyzer pa;
    deliverSettings(pa, "[GUI]\nWave\\CrestFactor=" + stored + "\n");
    QCOMPARE(pa.crestFactor(), expected);

    QSignalSpy spy(&pa, &PowerAnalyzer::crestFactorChanged);
    // The signal carries an int: 6.9 is cut to 6 rather than rounded to 7, and NaN, which has no
    // integer counterpart, goes out as 0.
    pa.setCrestFactor(6.9);
    pa.setCrestFactor(qQNaN());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toInt(), 6);
    QCOMPARE(spy.at(1).at(0).toInt(), 0);
}

// Only types 1 and 2 have a depth of their own. Others read the default 8, and a write for type 3
// must not spill into either of the two stored depths.
void TestPowerAnalyzerMirror::averaging()
{
    PowerAnalyzer pa;
    deliverSettings(pa, "[SYS]\nAVEG\\LINE_Depth=16\nAVEG\\EXP_Depth=32\n");
    QCOMPARE(pa.avgDepth(1), 16.0);
    QCOMPARE(pa.avgDepth(2), 32.0);
    QCOMPARE(pa.avgDepth(0), 8.0);
    QCOMPARE(pa.avgDepth(3), 8.0);
    pa.setAvgDepth(3, 99);
    QCOMPARE(pa.avgDepth(1), 16.0);
    QCOMPARE(pa.avgDepth(2), 32.0);
}

// Lines before the first section header belong to the general section, which QSettings addresses
// without a prefix. The SYS entry has priority over it, but the word Unknown there counts as no
// entry, so the last row falls back to 2.1.
void TestPowerAnalyzerMirror::appVersion_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("version");
    QTest::newRow("both absent") << QByteArray("[SYS]\nSN=1\n") << "Unknown";
    QTest::newRow("general section only") << QByteArray("app_version=2.1\n[SYS]\nSN=1\n") << "2.1";
    QTest::newRow("SYS wins") << QByteArray("app_version=2.1\n[SYS]\napp_version=3.0\n") << "3.0";
    QTest::newRow("SYS says Unknown") << QByteArray("app_version=2.1\n[SYS]\napp_version=Unknown\n") << "2.1";
}

void TestPowerAnalyzerMirror::appVersion()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, version);
    PowerAnalyzer pa;
    QCOMPARE(pa.appVersion(), QStringLiteral("Unknown"));
    deliverSettings(pa, packet);
    QCOMPARE(pa.appVersion(), version);
}

// An option counts as present for both 1 and true, and as missing for 0 or for an absent key such
// as the RS232 one. Before the first packet no option is present.
void TestPowerAnalyzerMirror::options()
{
    PowerAnalyzer pa;
    QVERIFY(!pa.hasHa());
    deliverSettings(pa, "[SYS]\nDA4=1\nEX=true\nGP-IB=0\nHA=1\nSN=A123\nMAC=00:11\n");
    QVERIFY(pa.hasDa4());
    QVERIFY(pa.hasEx());
    QVERIFY(!pa.hasGpib());
    QVERIFY(pa.hasHa());
    QVERIFY(!pa.hasRs232());
    QCOMPARE(pa.serialNumber(), QStringLiteral("A123"));
    QCOMPARE(pa.macAddress(), QStringLiteral("00:11"));
}

// With the sensor off the plain index 4 is returned, auto range or not. With it on, a fixed range
// gives the separate index 7 and auto range gives 0.
void TestPowerAnalyzerMirror::currentRangeIndexFollowsSensor_data()
{
    QTest::addColumn<bool>("ext");
    QTest::addColumn<bool>("autoRange");
    QTest::addColumn<int>("index");
    QTest::newRow("sensor on, auto") << true << true << 0;
    QTest::newRow("sensor on, fixed") << true << false << 7;
    QTest::newRow("sensor off, auto") << false << true << 4;
    QTest::newRow("sensor off, fixed") << false << false << 4;
}

void TestPowerAnalyzerMirror::currentRangeIndexFollowsSensor()
{
    QFETCH(bool, ext);
    QFETCH(bool, autoRange);
    QFETCH(int, index);
    PowerAnalyzer pa;
    deliverSettings(pa, QStringLiteral("[Element1]\nI\\RangeIndex=4\nI\\RangeIndexEXT=7\nI\\IsExtSensorOn=%1\n"
                                     "I\\IsAutoRange=%2\n")
                          .arg(ext)
                          .arg(autoRange)
                          .toLatin1());
    QCOMPARE(pa.currentRangeIndex(1), index);
    // Element 0 has no entries in the packet and keeps the default 1, so element 1's sensor does
    // not affect it.
    QCOMPARE(pa.currentRangeIndex(0), 1);
}

// setRange() takes the element, the voltage range and the current range. Where the current goes
// depends on the element's sensor flag, so the flag must be in the mirror first.
void TestPowerAnalyzerMirror::setRange()
{
    PowerAnalyzer pa;
    deliverSettings(pa, "[Element1]\nI\\IsExtSensorOn=true\n");
    QSignalSpy u(&pa, &PowerAnalyzer::uRangeValueChanged);
    QSignalSpy i(&pa, &PowerAnalyzer::iRangeValueChanged);
    pa.setRange(1, 600, 5);
    QCOMPARE(u.count(), 1);
    QCOMPARE(u.at(0).at(0).toDouble(), 600.0);
    // With the sensor on, the 5 goes to RangeValueExt, the current signal stays silent and the
    // plain RangeValue key is not created.
    QCOMPARE(i.count(), 0);
    QCOMPARE(storedText("Element1/I/RangeValueExt"), QStringLiteral("5"));
    QCOMPARE(storedText("Element1/I/RangeValue"), QString());

    // Element 0 has no sensor flag, so the same call stores 2 as the plain current range and emits
    // the signal.
    pa.setRange(0, 300, 2);
    QCOMPARE(i.count(), 1);
    QCOMPARE(storedText("Element0/I/RangeValue"), QStringLiteral("2"));
}

void TestPowerAnalyzerMirror::rangeTextPair()
{
    PowerAnalyzer pa;
    // The variables start with content so that the check shows rangeTexts() overwriting them even
    // when no texts have been set.
    QString u = "x";
    QString i = "x";
    pa.rangeTexts(u, i);
    QVERIFY(u.isEmpty() && i.isEmpty());
    pa.setRangeTexts(0, "100V(Auto)", "5A(Auto)");
    pa.rangeTexts(u, i);
    QCOMPARE(u, QStringLiteral("100V"));
    QCOMPARE(i, QStringLiteral("5A"));
    // Only the first "(Auto)" is removed, so the one at the end survives. The pair is shared by
    // the elements: what element 0 set before is replaced by element 2's texts.
    pa.setRangeTexts(2, "(Auto)60V(Auto)", "1A");
    pa.rangeTexts(u, i);
    QCOMPARE(u, QStringLiteral("60V(Auto)"));
    QCOMPARE(i, QStringLiteral("1A"));
}

// Values below 1 are shown in thousandths, so 0.5 becomes 500m. The unit follows the element's
// sensor: V for element 2, which has one, and A for element 0. Voltage ranges are not shortened,
// 1500 stays 1500V.
void TestPowerAnalyzerMirror::currentRangeValueText()
{
    PowerAnalyzer pa;
    deliverSettings(pa, "[Element2]\nI\\IsExtSensorOn=1\n");
    QCOMPARE(pa.currentRangeValueText(0.5, 0), QStringLiteral("500mA"));
    QCOMPARE(pa.currentRangeValueText(0.5, 2), QStringLiteral("500mV"));
    QCOMPARE(pa.currentRangeValueText(5, 0), QStringLiteral("5A"));
    QCOMPARE(PowerAnalyzer::voltageRangeValueText(1500), QStringLiteral("1500V"));
}

void TestPowerAnalyzerMirror::scaling()
{
    // Display-mirroring: one switch per element, the signal tells whether any is on.
    PowerAnalyzer pa;
    pa.setModel("Forlin");
    deliverSettings(pa, "[Element0]\nPOWER\\SCalingSwitch=1\n");
    QSignalSpy spy(&pa, &PowerAnalyzer::scalingStatusChanged);
    // Switches element 1 off while element 0 is still on, so the signal must say true: it reports
    // the whole set, not the value just passed. Only when element 0 goes off as well does it say
    // false.
    pa.setScalingStatus(1, false);
    QCOMPARE(spy.takeFirst().at(0).toBool(), true);
    QVERIFY(pa.scalingStatus(0));
    QVERIFY(!pa.scalingStatus(1));
    pa.setScalingStatus(0, false);
    QCOMPARE(spy.takeFirst().at(0).toBool(), false);

    // Other models: one switch for all elements, only "ON" counts.
    pa.setModel("Corvane");
    // Lower-case "on" does not match, although the same word would read as on to a person.
    deliverSettings(pa, "[LEDKEY]\nSetupScales=on\n");
    QVERIFY(!pa.scalingStatus(0));
    // (A packet of another length: the settings cache notices a rewrite by
    // size and time stamp, and two packets within the same millisecond
    // would otherwise look alike.)
    deliverSettings(pa, "[LEDKEY]\nSetupScales=ON\nWiringMethod=0\n");
    for (int e = 0; e < 3; ++e)
        QVERIFY(pa.scalingStatus(e));
    // Any element number reaches the common switch: element 2 turns it off, and element 0 then
    // reads it as off.
    pa.setScalingStatus(2, false);
    QCOMPARE(storedText("LEDKEY/SetupScales"), QStringLiteral("OFF"));
    QVERIFY(!pa.scalingStatus(0));

    // Without a mirror the display-mirroring form reads nothing and emits false.
    PowerAnalyzer fresh;
    fresh.setModel("Forlin");
    QSignalSpy freshSpy(&fresh, &PowerAnalyzer::scalingStatusChanged);
    fresh.setScalingStatus(0, true);
    QCOMPARE(freshSpy.takeFirst().at(0).toBool(), false);
}

// An index stands for a switch state and a frequency: 0 is off, and 1, 2 and 3 are on with 100,
// 500 and 1000 Hz. The test starts with 250 in the file, a value none of these gives, so an
// untouched frequency can be told from a written one.
void TestPowerAnalyzerMirror::lineFilterIndex_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<uint>("index");
    QTest::addColumn<QString>("switchKey");
    QTest::addColumn<QString>("switchText");
    QTest::addColumn<QString>("frequency");

    QTest::newRow("mirroring, 500 Hz") << "Dulmeth" << 2u << "Elements/UI/LineFilter1"
                                       << "true"
                                       << "500";
    QTest::newRow("mirroring, 100 Hz") << "Dulmeth" << 1u << "Elements/UI/LineFilter1"
                                       << "true"
                                       << "100";
    QTest::newRow("other, 1000 Hz") << "Corvane" << 3u << "Element1/I/IsSwLineFilterOn"
                                    << "true"
                                    << "1000";
    QTest::newRow("other, off keeps frequency") << "Corvane" << 0u << "Element1/I/IsSwLineFilterOn"
                                                << "false"
                                                << "250";
    QTest::newRow("no model, off") << "" << 0u << "Element1/I/IsSwLineFilterOn"
                                   << "false"
                                   << "250";
    // An index outside the table still switches the filter on, because only 0 means off, but it
    // has no frequency to store.
    QTest::newRow("unknown index keeps frequency") << "Forlin" << 9u << "Elements/UI/LineFilter1"
                                                   << "true"
                                                   << "250";
}

void TestPowerAnalyzerMirror::lineFilterIndex()
{
    QFETCH(QString, model);
    QFETCH(uint, index);
    QFETCH(QString, switchKey);
    QFETCH(QString, switchText);
    QFETCH(QString, frequency);

    PowerAnalyzer pa;
    pa.setModel(model);
    QStringList order;
    // The recording's context: gone before what it records into.
    QObject recording;
    // Through the index setter this signal carries the index itself, for example "filter 2 1", and
    // not just 0 or 1.
    connect(&pa, &PowerAnalyzer::lineFilterChanged, &recording,
            [&](uint s, uint e) { order << QStringLiteral("filter %1 %2").arg(s).arg(e); });
    connect(&pa, &PowerAnalyzer::lineFilterIndexChanged, &recording,
            [&](uint i, uint e) { order << QStringLiteral("index %1 %2").arg(i).arg(e); });

    // Before the first packet nothing is written but both signals go out.
    pa.setLineFilterIndex(index, 1);
    const QStringList expected{QStringLiteral("filter %1 1").arg(index),
                               QStringLiteral("index %1 1").arg(index)};
    QCOMPARE(order, expected);

    deliverSettings(pa, "[Element1]\nU\\LineFilterValue=250\n");
    order.clear();
    pa.setLineFilterIndex(index, 1);
    QCOMPARE(order, expected);
    // The index is stored as given, even the unknown 9. The switch and the frequency are separate
    // keys derived from it.
    QCOMPARE(storedText("Element1/U/LineFilterIndex"), QString::number(index));
    QCOMPARE(storedText(switchKey), switchText);
    QCOMPARE(storedText("Element1/U/LineFilterValue"), frequency);
    QCOMPARE(pa.lineFilter(1), switchText == "true");
    QCOMPARE(pa.lineFilterIndex(1), index);
    // Element 0 has no frequency in the file and reads the default, so writing element 1 did not
    // reach it.
    QCOMPARE(pa.lineFilterValue(0), 100.0);
}

void TestPowerAnalyzerMirror::freqFilter()
{
    PowerAnalyzer pa;
    pa.setModel("Essavar");
    // The packet sets only the keys without an element number. A display-mirroring model does not
    // look at those, so both filters read as off.
    deliverSettings(pa, "[Elements]\nUI\\FreqFilter=true\nUI\\LineFilter=true\n");
    QVERIFY(!pa.isFreqFilterOn());
    QVERIFY(!pa.isLineFilterOn());
    // One element is enough for the overall state to be on: element 2 for the frequency filter,
    // element 1 for the line filter.
    pa.setFreqFilter(true, 2);
    pa.setLineFilter(true, 1);
    QVERIFY(pa.isFreqFilterOn());
    QVERIFY(pa.isLineFilterOn());
    QVERIFY(!pa.freqFilter(0));
    QVERIFY(pa.freqFilter(2));

    // Other models: one switch for every element.
    pa.setModel("Arvex");
    // The mirror survives the change of model without a new packet; what changes is which of its
    // keys are read.
    QVERIFY(pa.isFreqFilterOn());
    QVERIFY(pa.isLineFilterOn());
    pa.setFreqFilter(false, 1);
    for (int e = 0; e < 3; ++e)
        QVERIFY(!pa.freqFilter(e));
    // The write for the common switch leaves the element key from the earlier model as it was.
    QCOMPARE(storedText("Elements/UI/FreqFilter2"), QStringLiteral("true"));
}

// Reading a mode drops surrounding blanks, ignores case and turns VMEAN into MEAN. Setup/Mode is
// tried first, then LEDKEY/SetupMode, and RMS is the last resort. The quotes in the second row
// keep the blanks, which an INI reader would otherwise strip.
void TestPowerAnalyzerMirror::mode_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QString>("mode");
    QTest::newRow("nothing") << QByteArray("[SYS]\nSN=1\n") << "RMS";
    QTest::newRow("vmean with blanks") << QByteArray("[Setup]\nMode=\" vmean \"\n") << "MEAN";
    QTest::newRow("fallback") << QByteArray("[Setup]\nMode=XYZ\n[LEDKEY]\nSetupMode=dc\n") << "DC";
    QTest::newRow("both unusable") << QByteArray("[Setup]\nMode=XYZ\n[LEDKEY]\nSetupMode=peak\n") << "RMS";
    QTest::newRow("ac") << QByteArray("[Setup]\nMode=ac\n") << "AC";
}

void TestPowerAnalyzerMirror::mode()
{
    QFETCH(QByteArray, packet);
    QFETCH(QString, mode);
    PowerAnalyzer pa;
    QCOMPARE(pa.mode(), QStringLiteral("RMS"));
    deliverSettings(pa, packet);
    QCOMPARE(pa.mode(), mode);
}

void TestPowerAnalyzerMirror::setMode()
{
    PowerAnalyzer pa;
    deliverSettings(pa, "[Setup]\nMode=RMS\n");
    QSignalSpy spy(&pa, &PowerAnalyzer::modeChanged);
    // An unknown mode is refused without a signal, and the stored RMS stays.
    pa.setMode("peak");
    QCOMPARE(spy.count(), 0);
    QCOMPARE(storedText("Setup/Mode"), QStringLiteral("RMS"));
    pa.setMode("ac");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("AC"));
    // The normalised form is stored, not the "ac" that was passed, and it goes to both keys that
    // mode() reads, so the fallback cannot disagree with the first choice.
    QCOMPARE(storedText("Setup/Mode"), QStringLiteral("AC"));
    QCOMPARE(storedText("LEDKEY/SetupMode"), QStringLiteral("AC"));
    QCOMPARE(PowerAnalyzer::normalizeMode(" Vmean"), QStringLiteral("MEAN"));
}

// Two keys with different rules: maxHold() accepts only the exact text ON, so "on" counts as off,
// while setupMaxHold() reads its own key as an ordinary bool.
void TestPowerAnalyzerMirror::maxHold()
{
    PowerAnalyzer pa;
    deliverSettings(pa, "[LEDKEY]\nSetupMAXHOLD=on\n[Setup]\nMAXHOLD=1\nScales=true\n");
    QVERIFY(!pa.maxHold());
    QVERIFY(pa.setupMaxHold());
    QVERIFY(pa.setupScales());
    pa.setMaxHold(false);
    QCOMPARE(storedText("LEDKEY/SetupMAXHOLD"), QStringLiteral("OFF"));
}

// The packet gives the two key families different answers, so the result tells which one was read:
// 30 from the single gap key, or 2 minutes, 120 seconds, from the SYS keys.
void TestPowerAnalyzerMirror::modelDependentKeysAfterDisconnect()
{
    PowerAnalyzer pa;
    pa.setModel("Forlin");
    deliverSettings(pa, "[Elements]\nUI\\FreqFilter0=true\nUI\\FreqFilter=false\n"
                      "[GUI]\nFile\\StoreTimeGap=30\n[SYS]\nStoreTimeM=2\n");
    QVERIFY(pa.freqFilter(0));
    QCOMPARE(pa.storeInterval(), 30u);
    // Clearing the model stands for the disconnect. The mirror stays readable, but the accessors
    // move to the keys of the other models.
    pa.setModel(QString());
    QVERIFY(pa.settingsMirror() != nullptr);
    QVERIFY(!pa.freqFilter(0));
    QCOMPARE(pa.storeInterval(), 120u);
}

void TestPowerAnalyzerMirror::displayItems()
{
    PowerAnalyzer pa;
    // The first row holds the defaults of the normal page and the second those of the harmonic
    // page. A page number such as 5 is treated like the normal page.
    const QString defaults[2][4] = {{"V", "A", "W", "PF"}, {"ORDER", "A", "A", "THD_A%"}};
    for (int letter = 0; letter < 4; ++letter) {
        QCOMPARE(pa.ledFunction(letter, 0), defaults[0][letter]);
        QCOMPARE(pa.ledFunction(letter, 1), defaults[1][letter]);
        QCOMPARE(pa.ledFunction(letter, 5), defaults[0][letter]);
    }
    deliverSettings(pa, "[LEDKEY]\nFunctionA=W\n");
    // A letter index outside A to D names no display area: default, no write.
    QCOMPARE(pa.ledFunction(4, 0), QString());
    QCOMPARE(pa.ledElement(-1), 1);
    // A mirror exists at this point, so it is the range check on the letter that stops these
    // writes, not the lack of a file. The key list confirms that only the packet's entry is there.
    pa.setLedFunction(7, 0, "X");
    pa.setLedElement(4, 3);
    QCOMPARE(QSettings(mirrorPath(), QSettings::IniFormat).allKeys(), QStringList{"LEDKEY/FunctionA"});
}

// Mode 0 reads the same GONOGO keys as mode 2, and mode 1 reads the MANUAL keys. The limits
// default to 100 and -100.
void TestPowerAnalyzerMirror::daLimits()
{
    PowerAnalyzer pa;
    deliverSettings(pa, "[LEDKEY]\nUtilityDAGONOGOUP3=70\n");
    QCOMPARE(pa.daUpperLimit(2, 0), 70.0);
    QCOMPARE(pa.daUpperLimit(2, 2), 70.0);
    QCOMPARE(pa.daUpperLimit(2, 1), 100.0);
    QCOMPARE(pa.daLowerLimit(0, 1), -100.0);
    // Mode 0 can be read but not written: the 5 is dropped and the shared GONOGO limit stays at
    // 70.
    pa.setDaUpperLimit(2, 0, 5);
    QCOMPARE(pa.daUpperLimit(2, 0), 70.0);

    // The arguments are channel, mode, lower and upper limit, in that order. Channel 1 ends up
    // under the suffix 2.
    pa.setDaLimits(1, 1, -50, 50);
    QCOMPARE(storedText("LEDKEY/UtilityDAMANUALLOW2"), QStringLiteral("-50"));
    QCOMPARE(storedText("LEDKEY/UtilityDAMANUALUP2"), QStringLiteral("50"));
    QCOMPARE(pa.daLowerLimit(1, 1), -50.0);
    QCOMPARE(pa.daUpperLimit(1, 1), 50.0);
}

// The interval is in seconds, but its storage depends on the model: three keys for hours, minutes
// and seconds, or one key with the total.
void TestPowerAnalyzerMirror::storeInterval()
{
    PowerAnalyzer pa;
    QCOMPARE(pa.storeInterval(), 0u);
    deliverSettings(pa, "[SYS]\nStoreTimeH=1\nStoreTimeM=90\nStoreTimeS=0\n");
    // The parts are added up without a limit on the minutes: 1 * 3600 + 90 * 60 + 0 = 9000.
    QCOMPARE(pa.storeInterval(), 9000u);
    // Writing splits the total into normal parts: 3725 is 1 hour, 2 minutes and 5 seconds, and
    // reading them gives 3725 again.
    pa.setStoreInterval(3725);
    QCOMPARE(storedText("SYS/StoreTimeH"), QStringLiteral("1"));
    QCOMPARE(storedText("SYS/StoreTimeM"), QStringLiteral("2"));
    QCOMPARE(storedText("SYS/StoreTimeS"), QStringLiteral("5"));
    QCOMPARE(pa.storeInterval(), 3725u);

    // With a display-mirroring model only the single key is written. The three older keys keep
    // their values and no longer take part in reading.
    pa.setModel("Dulmeth");
    pa.setStoreInterval(60);
    QCOMPARE(storedText("GUI/File/StoreTimeGap"), QStringLiteral("60"));
    QCOMPARE(storedText("SYS/StoreTimeM"), QStringLiteral("2"));
    QCOMPARE(pa.storeInterval(), 60u);
}

void TestPowerAnalyzerMirror::integrationTimers()
{
    PowerAnalyzer pa;
    QCOMPARE(pa.integTimer(), 36000000);
    QCOMPARE(pa.integDaTime(), 36000000);
    deliverSettings(pa,
                  "[SYS]\nIntegTimerH=1\nIntegTimerM=2\nIntegTimerS=3\nIntegDATimeH=0\nIntegDATimeS=10\n");
    // The parts combine to 1 * 3600 + 2 * 60 + 3 = 3723. The D/A time has no minutes key in the
    // packet, and the missing part counts as 0, which leaves 10.
    QCOMPARE(pa.integTimer(), 3723);
    QCOMPARE(pa.integDaTime(), 10);
}

// The class is declared in a .cpp file, so the code moc generates for it has to be included here,
// after the class definition; without it the program does not link.
TESMOND_TEST_MAIN(TestPowerAnalyzerMirror)
#include "tst_poweranalyzermirror.moc"
