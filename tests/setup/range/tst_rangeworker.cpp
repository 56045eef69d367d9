/*
 * Drives the Range worker and compares exact bytes, texts and signals with tables of expected
 * values. Each test that needs a worker builds its own Fixture, connects it as a named model with
 * seeded settings, calls the worker and then reads the result back from the worker, from the
 * PowerAnalyzer beside it (f.pa) or from the captured bytes in f.sent(). The table-driven tests
 * come in pairs: the _data slot declares typed columns and fills rows, and the slot of the same
 * name fetches them by column name. Setters that send something start the worker's configuration
 * timer, which several tests use as a second witness.
 */
#include "support/testenv.h"

#include "rangetestsupport.h"

#include <QSignalSpy>

using namespace RangeTest;

// The range worker: the exact commands of every setter on both model
// families, what it refuses, the effective ranges it hands on, how auto
// ranges follow the data frames and when it asks for the configuration.
class TestRangeWorker : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before each test function and again before each data row, so no row may
    // count on settings left by an earlier one.
    void init();

    // Qt Test finds a table by name: the slot's name plus _data. Renaming one slot of a pair alone
    // cuts the test off from its rows.
    void commands_data();
    void commands();
    void parseRanges_data();
    void parseRanges();
    void effectiveRange_data();
    void effectiveRange();
    void autoRangeFollowsFrames_data();
    void autoRangeFollowsFrames();
    void fixedRangeIndex_data();
    void fixedRangeIndex();
    void syncSourceText_data();
    void syncSourceText();
    void externalSensorSwitchesList();
    void setterUpdatesMirrorAndTexts();
    void configTimer_data();
    void configTimer();
    void configTimerStopsOnAnswerAndLinkLoss();
    void firstFrameAnnouncesReadiness();
    void resetSendsNothing();
    void zeroAnnouncesBusy();
};

void TestRangeWorker::init()
{
    TestEnv::clearSettings();
}

namespace {

// One model from each family. The range commands for kMirroring name an element, as in ELEMENT2;
// those for kOther carry no element at all, so one command covers the whole instrument.
const QString kMirroring = QStringLiteral("Forlin");
const QString kOther = QStringLiteral("Corvane");

// One setter call, named as in the table below.
void call(Range& w, const QString& op, int element, const QString& arg)
{
    if (op == QLatin1String("vol"))
        w.setVolRange(arg, element);
    else if (op == QLatin1String("cur"))
        w.setCurRange(arg, element);
    else if (op == QLatin1String("ext"))
        w.setExtOn(arg == QLatin1String("1"), element);
    else if (op == QLatin1String("ratio"))
        w.setExtRatio(element, arg.toFloat());
    else if (op == QLatin1String("vt"))
        w.setVt(element, arg.toFloat());
    else if (op == QLatin1String("ct"))
        w.setCt(element, arg.toFloat());
    else if (op == QLatin1String("sf"))
        w.setSf(element, arg.toFloat());
    else if (op == QLatin1String("scaling"))
        w.setScalingOn(element, arg == QLatin1String("1"));
    else if (op == QLatin1String("wiring"))
        w.setWiring(arg.toInt());
    else if (op == QLatin1String("sync"))
        w.setSyncSource(arg, element);
    else if (op == QLatin1String("line"))
        w.setLineFilter(arg == QLatin1String("1"), element);
    else if (op == QLatin1String("lineIndex"))
        w.setLineFilterIndex(arg.toUInt(), element);
    else if (op == QLatin1String("freq"))
        w.setFreqFilter(arg == QLatin1String("1"), element);
    else if (op == QLatin1String("maxHold"))
        w.setMaxHold(arg == QLatin1String("1"));
    else if (op == QLatin1String("zero"))
        w.zero();
    else
        QFAIL(qPrintable(QStringLiteral("unknown operation %1").arg(op)));
}

// SYS/EX=1 is present in both cases, so the "off" rows exercise the element switches and not a
// missing option. Without that key an element's switch has no effect, as the row "sensor without
// EX option: off" in effectiveRange_data() shows.
QStringList sensor(bool on)
{
    const QString v = on ? QStringLiteral("true") : QStringLiteral("false");
    return {QStringLiteral("SYS/EX=1"), QStringLiteral("Element0/I/IsExtSensorOn=") + v,
            QStringLiteral("Element1/I/IsExtSensorOn=") + v, QStringLiteral("Element2/I/IsExtSensorOn=") + v};
}

} // namespace

// Rows must stream their values in the order and with the types of these columns. A bare string
// literal is stored as a QString, which is why the expected bytes are wrapped in QByteArray.
// Elements count from 0 here and from 1 in the commands, so element 1 appears as ELEMENT2. The
// comparison is byte for byte: the mixed case, the blank before the newline after P3W4 and the two
// blanks in ":MEAS:MHOL  1" are all part of the expectation.
void TestRangeWorker::commands_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("sensorOn");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("op");
    QTest::addColumn<int>("element");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QByteArray>("expected");

    const QStringList none;
    const QByteArray nothing;
#define row(name) QTest::newRow(name)

    // Ranges.
    row("vol fixed, mirroring") << kMirroring << false << none << "vol" << 1 << "300V"
                                << QByteArray(":VOLTage:AUTO:ELEMENT2 OFF\n:VOLTage:RANGe:ELEMent2 300V\n");
    row("vol fixed, other") << kOther << false << none << "vol" << 1 << "300V"
                            << QByteArray(":VOLTage:AUTO OFF\n:VOLTage:RANGe 300V\n");
    row("vol auto, mirroring") << kMirroring << false << none << "vol" << 0 << "Auto"
                               << QByteArray(":VOLTage:AUTO:ELEMENT1 ON\n");
    row("vol auto, other") << kOther << false << none << "vol" << 0 << "Auto" << QByteArray(":VOLTage:AUTO ON\n");
    // The text has to be an entry of the range list, not merely something that can be parsed.
    // "300V(Auto)" would parse to 300, yet it sends nothing, and a text with a line break must not
    // reach the command line as a second command.
    row("vol not in list") << kOther << false << none << "vol" << 0 << "999V" << nothing;
    row("vol with (Auto) mark") << kOther << false << none << "vol" << 0 << "300V(Auto)" << nothing;
    row("vol injected line") << kMirroring << false << none << "vol" << 0 << "300V\n*RST" << nothing;
    row("cur fixed, mirroring, sensor off")
        << kMirroring << false << none << "cur" << 1 << "500mA"
        << QByteArray(":CURRent:AUTO:ELEMent2 OFF\n:CURRENT:RANGE:ELEMENT2 500mA\n");
    row("cur fixed, other, sensor off") << kOther << false << none << "cur" << 1 << "500mA"
                                        << QByteArray(":CURRent:AUTO OFF\n:CURRENT:RANGE 500mA\n");
    // With the sensor on, the same setter draws on the sensor's own list, whose entries are
    // voltages, and puts EXTERNAL before the range. The reverse is refused: "50mV" with the sensor
    // off sends nothing.
    row("cur fixed, mirroring, sensor on")
        << kMirroring << true << none << "cur" << 0 << "50mV"
        << QByteArray(":CURRent:AUTO:ELEMent1 OFF\n:CURRENT:RANGE:ELEMENT1 EXTERNAL, 50mV\n");
    row("cur fixed, other, sensor on") << kOther << true << none << "cur" << 2 << "2.5V"
                                       << QByteArray(":CURRent:AUTO OFF\n:CURRENT:RANGE EXTERNAL, 2.5V\n");
    row("cur auto, mirroring") << kMirroring << false << none << "cur" << 2 << "Auto"
                               << QByteArray(":CURRent:AUTO:ELEMent3 ON\n");
    row("cur auto, other, sensor on") << kOther << true << none << "cur" << 0 << "Auto"
                                      << QByteArray(":CURRent:AUTO ON\n");
    row("cur empty") << kOther << false << none << "cur" << 0 << "" << nothing;
    row("cur sensor range while sensor off") << kOther << false << none << "cur" << 0 << "50mV" << nothing;
    // Elements run from 0 to 2, so 3 is the first index past the end.
    row("cur element out of range") << kMirroring << false << none << "cur" << 3 << "1A" << nothing;

    // External sensor.
    row("ext on, mirroring") << kMirroring << false << none << "ext" << 2 << "1"
                             << QByteArray(":CURRent:AUTO:ELEMent3 OFF\n:CURRENT:RANGE:ELEMENT3 EXTERNAL, 50mV\n");
    row("ext off, mirroring") << kMirroring << true << none << "ext" << 0 << "0"
                              << QByteArray(":CURRent:AUTO:ELEMent1 OFF\n:CURRENT:RANGE:ELEMENT1 500mA\n");
    // The call names element 1, but the setting holds for the whole instrument here, so the same
    // pair of commands goes out three times, once for each element. The bytes differ from those of
    // setCurRange(): there is no blank after "EXTERNAL," in this case.
    row("ext on, other: every element")
        << kOther << false << none << "ext" << 1 << "1"
        << QByteArray(":CURRent:AUTO OFF\n:CURRENT:RANGE EXTERNAL,50mV\n"
                      ":CURRent:AUTO OFF\n:CURRENT:RANGE EXTERNAL,50mV\n"
                      ":CURRent:AUTO OFF\n:CURRENT:RANGE EXTERNAL,50mV\n");
    row("ext off, other: every element") << kOther << true << none << "ext" << 0 << "0"
                                         << QByteArray(":CURRent:AUTO OFF\n:CURRent:RANGe 500mA\n"
                                                       ":CURRent:AUTO OFF\n:CURRent:RANGe 500mA\n"
                                                       ":CURRent:AUTO OFF\n:CURRent:RANGe 500mA\n");
    row("ext already on") << kMirroring << true << none << "ext" << 1 << "1" << nothing;

    // Ratios: six significant digits, zero sent as 0.001, per element on
    // every model.
    row("ratio zero") << kOther << false << none << "ratio" << 0 << "0"
                      << QByteArray(":CURRent:SRATio:Element1 0.001\n");
    row("ratio 1000") << kMirroring << false << none << "ratio" << 1 << "1000"
                      << QByteArray(":CURRent:SRATio:Element2 1000\n");
    row("vt, other") << kOther << false << none << "vt" << 2 << "1.5" << QByteArray(":SCALING:VT:ElEMENT3 1.5\n");
    row("vt, mirroring") << kMirroring << false << none << "vt" << 2 << "1.5"
                         << QByteArray(":SCALING:VT:ElEMENT3 1.5\n");
    row("ct") << kMirroring << false << none << "ct" << 0 << "9999" << QByteArray(":SCALING:CT:ElEMENT1 9999\n");
    row("sf") << kOther << false << none << "sf" << 1 << "0.001" << QByteArray(":SCALING:SFACtor:ElEMENT2 0.001\n");
    // The text passes through a float before it is printed with six significant digits, so
    // 123.456789 goes out as 123.457.
    row("sf six digits") << kOther << false << none << "sf" << 1 << "123.456789"
                         << QByteArray(":SCALING:SFACtor:ElEMENT2 123.457\n");

    // Scaling state and wiring.
    row("scaling on, mirroring") << kMirroring << false << none << "scaling" << 1 << "1"
                                 << QByteArray(":SCALing:STATe:ELEMent2 1\n");
    row("scaling off, other") << kOther << false << none << "scaling" << 2 << "0"
                              << QByteArray(":SCALing:STATe 0\n");
    // Unlike the filters and max hold further down, wiring is sent even when the seeded value is
    // the same: the setting is 4 already and P3W4 still goes out. The argument is an index from 0
    // to 4, so both 5 and -1 send nothing.
    row("wiring 3P4W, also when set") << kOther << false << QStringList{"LEDKEY/WiringMethod=4"} << "wiring" << 0
                                      << "4" << QByteArray(":INPUT:WIRING P3W4 \n");
    row("wiring 1P2W") << kMirroring << false << none << "wiring" << 0 << "0"
                       << QByteArray(":INPUT:WIRING P1W2 \n");
    row("wiring 3V3A") << kMirroring << false << none << "wiring" << 0 << "3"
                       << QByteArray(":INPUT:WIRING V3A3 \n");
    row("wiring outside the table") << kMirroring << false << none << "wiring" << 0 << "5" << nothing;
    row("wiring negative") << kMirroring << false << none << "wiring" << 0 << "-1" << nothing;

    // Sync source: only entries of the model's list.
    row("sync, mirroring") << kMirroring << false << none << "sync" << 1 << "I2"
                           << QByteArray(":SOURce:SYNC:ELEMent2 I2\n");
    row("sync None, mirroring") << kMirroring << false << none << "sync" << 0 << "None"
                                << QByteArray(":SOURce:SYNC:ELEMent1 None\n");
    // This family sends the entry in upper case, but the check against the list is case-sensitive:
    // "Curr" goes out as CURR, while "curr" below is refused. The mirroring model sends its entry
    // unchanged, as in "None".
    row("sync Curr, other") << kOther << false << none << "sync" << 0 << "Curr" << QByteArray(":SOURce:SYNC CURR\n");
    row("sync None, other") << kOther << false << none << "sync" << 2 << "None" << QByteArray(":SOURce:SYNC NONE\n");
    row("sync other model's word") << kOther << false << none << "sync" << 0 << "U1" << nothing;
    row("sync wrong case") << kOther << false << none << "sync" << 0 << "curr" << nothing;
    row("sync Volt on mirroring") << kMirroring << false << none << "sync" << 0 << "Volt" << nothing;

    // Filters and max hold: nothing for a value already held.
    row("line filter on, mirroring")
        << kMirroring << false << none << "line" << 1 << "1"
        << QByteArray(":INPUT:FILTER:LINE:SWITCH U2, 1\n:INPUT:FILTER:LINE:SWITCH I2, 1\n");
    row("line filter on, other") << kOther << false << none << "line" << 0 << "1"
                                 << QByteArray(":INPUT:FILTER:LINE 1\n");
    row("line filter already off") << kOther << false << none << "line" << 0 << "0" << nothing;
    // The index selects a value: 2 sends 500 and 3 sends 1000, while 0 sends OFF in place of a
    // number. The index starts at 0, so the row for index 0 has to seed 1 first, or there would be
    // no change to send. Index 4 is past the end.
    row("line filter index 2") << kOther << false << none << "lineIndex" << 0 << "2"
                               << QByteArray(":INP:FILT:LINE:VALUE 500\n");
    row("line filter index 3") << kMirroring << false << none << "lineIndex" << 2 << "3"
                               << QByteArray(":INP:FILT:LINE:VALUE 1000\n");
    row("line filter index 0") << kOther << false << QStringList{"Element0/U/LineFilterIndex=1"} << "lineIndex" << 0
                               << "0" << QByteArray(":INP:FILT:LINE OFF\n");
    row("line filter index unchanged") << kOther << false << none << "lineIndex" << 0 << "0" << nothing;
    row("line filter index 4") << kOther << false << none << "lineIndex" << 0 << "4" << nothing;
    row("freq filter on, mirroring")
        << kMirroring << false << none << "freq" << 0 << "1"
        << QByteArray(":INP:FILT:FREQ:SWITCH U1, 1\n:INP:FILT:FREQ:SWITCH I1, 1\n");
    // Seeded as on, because switching off a filter that is already off sends nothing.
    row("freq filter off, other") << kOther << false << QStringList{"Elements/UI/FreqFilter=true"} << "freq" << 2
                                  << "0" << QByteArray(":INP:FILT:FREQ 0\n");
    row("max hold on") << kOther << false << none << "maxHold" << 0 << "1" << QByteArray(":MEAS:MHOL  1\n");
    row("max hold already on") << kMirroring << false << QStringList{"LEDKEY/SetupMAXHOLD=ON"} << "maxHold" << 0
                               << "1" << nothing;
    row("zero") << kMirroring << false << none << "zero" << 0 << "" << QByteArray(":MEAS:ZERO\n");
#undef row
}

// Runs one row: connect, one setter call, then compare everything that was sent. As nothing is
// cleared in between, the rows that expect no bytes also require that connecting by itself sends
// nothing.
void TestRangeWorker::commands()
{
    QFETCH(QString, model);
    QFETCH(bool, sensorOn);
    QFETCH(QStringList, settings);
    QFETCH(QString, op);
    QFETCH(int, element);
    QFETCH(QString, arg);
    QFETCH(QByteArray, expected);

    Fixture f;
    f.connectAs(model, sensor(sensorOn) + settings);
    call(f.worker, op, element, arg);
    QCOMPARE(f.sent(), expected);
    // A setter that sent something waits for the instrument's answer; one
    // that sent nothing leaves the timer alone.
    QCOMPARE(f.worker.configTimer()->isActive(), !expected.isEmpty());
}

// Results are in whole volts or amperes, so "500mA" gives 0.5. The current parser also has to read
// voltages, because the sensor's ranges are given in volts: "50mV" gives 0.05. The "(Auto)" mark
// is ignored. "Auto" alone and an empty text give 0, which stands for no range.
void TestRangeWorker::parseRanges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("voltage");
    QTest::addColumn<double>("value");

    QTest::newRow("15V") << "15V" << true << 15.0;
    QTest::newRow("15V(Auto)") << "15V(Auto)" << true << 15.0;
    QTest::newRow("7.5V") << "7.5V" << true << 7.5;
    QTest::newRow("1500V(Auto)") << "1500V(Auto)" << true << 1500.0;
    QTest::newRow("500mA") << "500mA" << false << 0.5;
    QTest::newRow("5A") << "5A" << false << 5.0;
    QTest::newRow("50mV") << "50mV" << false << 0.05;
    QTest::newRow("1.25V") << "1.25V" << false << 1.25;
    QTest::newRow("2.5V(Auto)") << "2.5V(Auto)" << false << 2.5;
    QTest::newRow("200mA(Auto)") << "200mA(Auto)" << false << 0.2;
    QTest::newRow("Auto current") << "Auto" << false << 0.0;
    QTest::newRow("empty current") << "" << false << 0.0;
}

void TestRangeWorker::parseRanges()
{
    QFETCH(QString, text);
    QFETCH(bool, voltage);
    QFETCH(double, value);
    QCOMPARE(voltage ? Range::parseVolRange(text) : Range::parseCurRange(text), value);
}

// All rows put 15 V and 0.5 A into element 1. With scaling on, VT=2 gives 15 × 2 = 30 and CT=3
// gives 0.5 × 3 = 1.5. With the sensor on as well and its ratio at 10, the current rises a further
// hundredfold, from 1.5 to 150. With scaling off, the ratios are stored but have no effect.
void TestRangeWorker::effectiveRange_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<double>("current");

    const QStringList ratios{"Element1/POWER/VT=2", "Element1/POWER/CT=3", "Element1/I/ExtSensorRatio=10"};
    QTest::newRow("plain") << kOther << ratios << 15.0 << 0.5;
    QTest::newRow("scaling, other") << kOther << ratios + QStringList{"LEDKEY/SetupScales=ON"} << 30.0 << 1.5;
    QTest::newRow("scaling and sensor, other")
        << kOther
        << ratios + QStringList{"LEDKEY/SetupScales=ON", "SYS/EX=1", "Element1/I/IsExtSensorOn=true"} << 30.0
        << 150.0;
    QTest::newRow("sensor without EX option: off")
        << kOther << ratios + QStringList{"LEDKEY/SetupScales=ON", "Element1/I/IsExtSensorOn=true"} << 30.0 << 1.5;
    QTest::newRow("mirroring ignores the common switch")
        << kMirroring << ratios + QStringList{"LEDKEY/SetupScales=ON"} << 15.0 << 0.5;
    QTest::newRow("mirroring, element's own switch")
        << kMirroring << ratios + QStringList{"Element1/POWER/SCalingSwitch=true"} << 30.0 << 1.5;
    QTest::newRow("mirroring, another element's switch")
        << kMirroring << ratios + QStringList{"Element0/POWER/SCalingSwitch=true"} << 15.0 << 0.5;
}

void TestRangeWorker::effectiveRange()
{
    QFETCH(QString, model);
    QFETCH(QStringList, settings);
    QFETCH(double, voltage);
    QFETCH(double, current);

    Fixture f;
    f.connectAs(model, settings);
    f.worker.applyRange(1, 15.0f, 0.5f);
    double v = 0, c = 0;
    f.pa.getRange(1, &v, &c);
    // Both sides are reduced to float, since the ranges went in as floats; a difference in the
    // last digits of a double doesn't fail the row.
    QCOMPARE(float(v), float(voltage));
    QCOMPARE(float(c), float(current));
}

void TestRangeWorker::autoRangeFollowsFrames_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<quint32>("volIndex");
    QTest::addColumn<quint32>("curIndex");
    QTest::addColumn<QString>("volText");
    QTest::addColumn<QString>("curText");

    // Dulmeth: voltages Auto + 7 entries, currents Auto, 100mA, 200mA, ...
    QTest::newRow("inside both lists") << "Dulmeth" << 3u << 2u << "60V(Auto)" << "200mA(Auto)";
    // Index 6 is the last current entry and is used as it stands. Taken modulo 6 it would be 0 and
    // leave 1A(Auto) in place, so the modulo must apply only to indexes past the end of the list:
    // 8 gives 2, which is 200mA, and 12 gives 0, which keeps the old range.
    QTest::newRow("last entries") << "Dulmeth" << 7u << 6u << "1500V(Auto)" << "5A(Auto)";
    QTest::newRow("voltage past the list keeps the range; current modulo 6")
        << "Dulmeth" << 9u << 8u << "150V(Auto)" << "200mA(Auto)";
    QTest::newRow("index 0 is no range: both kept") << "Dulmeth" << 0u << 0u << "150V(Auto)" << "1A(Auto)";
    QTest::newRow("current modulo 6 landing on 0 is kept") << "Dulmeth" << 2u << 12u << "30V(Auto)" << "1A(Auto)";
}

// Starts from a known range, feeds a second frame and checks the texts, the signals and the
// analyzer's numbers for element 0. The starting range matters because several rows expect it to
// survive an index that can't be used.
void TestRangeWorker::autoRangeFollowsFrames()
{
    QFETCH(QString, model);
    QFETCH(quint32, volIndex);
    QFETCH(quint32, curIndex);
    QFETCH(QString, volText);
    QFETCH(QString, curText);

    Fixture f;
    // First frame: 150V and 1A chosen by the instrument.
    f.connectAs(model, {"Element0/U/IsAutoRange=true", "Element0/I/IsAutoRange=true"}, 0x7,
                frameReporting(4, 4, 4, 4, 4, 4));
    QString vol, cur;
    f.worker.rangeTexts(vol, cur, 0);
    QCOMPARE(vol, QStringLiteral("150V(Auto)"));
    QCOMPARE(cur, QStringLiteral("1A(Auto)"));

    // The spies are created after the first frame, so they count only what the second one causes.
    QSignalSpy autoVol(&f.worker, &Range::autoVolChanged);
    QSignalSpy volUpdated(&f.worker, &Range::volRangeUpdated);
    // onDataUpdated() is handed only a number, not the frame, so the new data must be in the
    // analyzer before the call. The number is 2 because 1 would count as the start of a new
    // connection, see firstFrameAnnouncesReadiness().
    f.pa.setData(frameReporting(volIndex, 0, 0, curIndex, 0, 0));
    f.worker.onDataUpdated(2);
    f.worker.rangeTexts(vol, cur, 0);
    QCOMPARE(vol, volText);
    QCOMPARE(cur, curText);
    // The signals must report a change, not each frame: a range that stays at 150V(Auto) gives no
    // signal at all.
    const bool volumeMoved = volText != QLatin1String("150V(Auto)");
    QCOMPARE(autoVol.count(), volumeMoved ? 1 : 0);
    QCOMPARE(volUpdated.count(), volumeMoved ? 1 : 0);
    // The analyzer gets the range without the mark and never a zero range.
    double v = 0, c = 0;
    f.pa.getRange(0, &v, &c);
    QCOMPARE(float(v), float(Range::parseVolRange(volText)));
    QCOMPARE(float(c), float(Range::parseCurRange(curText)));
    QVERIFY(v > 0 && c > 0);
}

void TestRangeWorker::fixedRangeIndex_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("volText");

    // Corvane voltages: Auto, 15V, 30V, 60V, 150V, 300V, 600V, 1000V.
    QTest::newRow("inside") << "5" << "300V";
    // Entry 0 is "Auto", which can't be the range of an element set to a fixed one, so it gives
    // the first real range. The list ends at index 7, so 8 is the first index past it and falls
    // back in the same way.
    QTest::newRow("0 selects the first range") << "0" << "15V";
    QTest::newRow("past the list selects the first range") << "8" << "15V";
    QTest::newRow("negative selects the first range") << "-3" << "15V";
}

void TestRangeWorker::fixedRangeIndex()
{
    QFETCH(QString, index);
    QFETCH(QString, volText);
    Fixture f;
    f.connectAs(kOther, {"Element2/U/RangeIndex=" + index});
    QString vol, cur;
    f.worker.rangeTexts(vol, cur, 2);
    QCOMPARE(vol, volText);
}

// On the mirroring model the index points straight into the seven entries: 3 is I2, 6 is None, and
// 40, past the end, is None too. The other family's list has three entries but its index doesn't
// run through them in order: 6 and 7 both mean None, while 3 and 9 read as Volt.
void TestRangeWorker::syncSourceText_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");

    QTest::newRow("other 0") << kOther << 0 << "Volt";
    QTest::newRow("other 1") << kOther << 1 << "Curr";
    QTest::newRow("other 3") << kOther << 3 << "Volt";
    QTest::newRow("other 6") << kOther << 6 << "None";
    QTest::newRow("other 7") << kOther << 7 << "None";
    QTest::newRow("other 9") << kOther << 9 << "Volt";
    QTest::newRow("mirroring 3") << kMirroring << 3 << "I2";
    QTest::newRow("mirroring 6") << kMirroring << 6 << "None";
    QTest::newRow("mirroring past the list") << kMirroring << 40 << "None";
}

void TestRangeWorker::syncSourceText()
{
    QFETCH(QString, model);
    QFETCH(int, index);
    QFETCH(QString, text);
    Fixture f;
    f.connectAs(model, {QStringLiteral("Element1/SYNC/SyncIndex=%1").arg(index)});
    QCOMPARE(f.worker.syncSourceText(1), text);
    const QStringList expectedList = model == kMirroring
                                         ? QStringList{"U1", "I1", "U2", "I2", "U3", "I3", "None"}
                                         : QStringList{"Volt", "Curr", "None"};
    QCOMPARE(f.worker.syncSourceList(), expectedList);
}

void TestRangeWorker::externalSensorSwitchesList()
{
    Fixture f;
    // Element 1 starts with auto ranging on, so that switching the sensor has something to turn
    // off and autoCurChanged has a reason to come.
    f.connectAs(kMirroring, sensor(false) + QStringList{"Element1/I/IsAutoRange=true"});
    QSignalSpy lists(&f.worker, &Range::curListChanged);
    QSignalSpy autoCur(&f.worker, &Range::autoCurChanged);
    // One call has to move everything together: the list, the range text, the auto flag and the
    // analyzer's copies. Entry 0 of the list is "Auto", so the first real range is at index 1,
    // both in value(1) and in the analyzer's index for the sensor.
    f.worker.setExtOn(true, 1);
    // The sensor list, fixed at its first real range, and the page told so.
    QCOMPARE(f.worker.curRangeList(1).value(1), QStringLiteral("50mV"));
    QString vol, cur;
    f.worker.rangeTexts(vol, cur, 1);
    QCOMPARE(cur, QStringLiteral("50mV"));
    QVERIFY(!f.worker.isAutoCur(1));
    QVERIFY(lists.contains(QVariantList{1}));
    QCOMPARE(autoCur.count(), 1);
    QVERIFY(f.pa.isExtSensorOn(1));
    QCOMPARE(f.pa.currentRangeIndexExt(1), 1);
    QVERIFY(!f.pa.isCurrentAutoRange(1));
    // Only element 1 on a display-mirroring model.
    QCOMPARE(f.worker.curRangeList(0).value(1), QStringLiteral("500mA"));
}

void TestRangeWorker::setterUpdatesMirrorAndTexts()
{
    Fixture f;
    f.connectAs(kOther, {});
    QSignalSpy volUpdated(&f.worker, &Range::volRangeUpdated);
    QSignalSpy curUpdated(&f.worker, &Range::curRangeUpdated);
    f.worker.setVolRange(QStringLiteral("600V"), 0);
    f.worker.setCurRange(QStringLiteral("2A"), 0);
    // takeFirst() also removes the emission from the spy. The later check that "Auto" announces no
    // new range relies on this: the count is back at 0 before that call.
    QCOMPARE(volUpdated.takeFirst().at(0).toString(), QStringLiteral("600V"));
    QCOMPARE(curUpdated.takeFirst().at(0).toString(), QStringLiteral("2A"));
    // The indexes count "Auto" as 0: 600V is entry 6 of this model's voltages and 2A is entry 3 of
    // its currents.
    QCOMPARE(f.pa.voltageRangeIndex(0), 6);
    QCOMPARE(f.pa.currentRangeIndex(0), 3);
    double v = 0, c = 0;
    f.pa.getRange(0, &v, &c);
    QCOMPARE(v, 600.0);
    QCOMPARE(c, 2.0);
    QString vt, ct;
    f.pa.rangeTexts(vt, ct);
    QCOMPARE(vt, QStringLiteral("600V"));
    QCOMPARE(ct, QStringLiteral("2A"));

    // "Auto" keeps the text until the instrument reports its choice.
    f.worker.setVolRange(QStringLiteral("Auto"), 0);
    QCOMPARE(volUpdated.count(), 0);
    QVERIFY(f.pa.isVoltageAutoRange(0));
    QString vol, cur;
    f.worker.rangeTexts(vol, cur, 0);
    QCOMPARE(vol, QStringLiteral("600V"));

    // Set through element 2 and read from element 0, because this family has one sync source for
    // the whole instrument. The stored index is 6, the same value that syncSourceText() reads back
    // as None.
    f.worker.setSyncSource(QStringLiteral("None"), 2);
    QCOMPARE(f.pa.syncSource(0), 6u);
    f.worker.setWiring(2);
    QCOMPARE(f.pa.wiringType(), 2);
    QCOMPARE(f.worker.wiring(), 2);
    // A zero ratio is replaced before it is stored, not only in the command, so the worker and the
    // analyzer both hold 0.001.
    f.worker.setCt(1, 0.0f);
    QCOMPARE(f.worker.ct(1), 0.001f);
    QCOMPARE(float(f.pa.ct(1)), 0.001f);
}

// The requests column is the number of queries expected for each time-out. The timer runs on both
// families, but only the other family's time-out leads to a query.
void TestRangeWorker::configTimer_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("requests");
    QTest::newRow("other model asks") << kOther << 1;
    QTest::newRow("display-mirroring model waits") << kMirroring << 0;
}

void TestRangeWorker::configTimer()
{
    QFETCH(QString, model);
    QFETCH(int, requests);
    Fixture f;
    f.connectAs(model, {});
    QSignalSpy asked(&f.pa, &PowerAnalyzer::configRequested);
    QSignalSpy timedOut(&f.worker, &Range::configTimedOut);
    // The short interval keeps the test quick; the 2000 in wait() is only an upper limit, as the
    // call returns once the signal comes. The interval is set before setVt(), which starts the
    // timer.
    f.worker.configTimer()->setInterval(100);
    f.worker.setVt(0, 2.0f);
    // Drops the ratio command, so the check of sent bytes below sees only what the time-outs
    // cause.
    f.clearSent();
    // More settings packets while waiting add no second query per time-out.
    f.worker.onSettingsUpdated();
    f.worker.onSettingsUpdated();
    QVERIFY(timedOut.wait(2000));
    QCOMPARE(asked.count(), requests);
    QCOMPARE(timedOut.count(), 1);
    // The query is the stream engine's to send: nothing on the command line.
    QCOMPARE(f.sent(), QByteArray());
    // It keeps asking until a configuration block comes.
    QVERIFY(timedOut.wait(2000));
    QCOMPARE(asked.count(), 2 * requests);
}

void TestRangeWorker::configTimerStopsOnAnswerAndLinkLoss()
{
    Fixture f;
    f.connectAs(kOther, {});
    QSignalSpy configUpdated(&f.worker, &Range::configUpdated);
    QSignalSpy zeroFinished(&f.worker, &Range::zeroFinished);
    QSignalSpy linkLost(&f.worker, &Range::linkLost);
    f.worker.setMaxHold(true);
    QVERIFY(f.worker.configTimer()->isActive());
    f.worker.onConfigUpdated();
    QVERIFY(!f.worker.configTimer()->isActive());
    QCOMPARE(configUpdated.count(), 1);
    // The answer to a plain setter also ends a zero: onConfigUpdated() emits zeroFinished whether
    // or not zero() was called before it.
    QCOMPARE(zeroFinished.count(), 1);

    // Has to be the opposite of the value set above. Setting max hold to the value it already has
    // sends nothing and would not start the timer again.
    f.worker.setMaxHold(false);
    QVERIFY(f.worker.configTimer()->isActive());
    f.worker.onDisconected();
    QVERIFY(!f.worker.configTimer()->isActive());
    QCOMPARE(linkLost.count(), 1);
}

void TestRangeWorker::firstFrameAnnouncesReadiness()
{
    Fixture f;
    // The spies must exist before connectAs(), because connecting already delivers the first frame
    // and with it the announcement.
    QSignalSpy ready(&f.worker, &Range::readyToInit);
    QSignalSpy scal(&f.worker, &Range::rangWidgetScalState);
    f.connectAs(kMirroring, {});
    QCOMPARE(ready.count(), 1);
    QCOMPARE(scal.count(), 1);
    f.worker.onDataUpdated(2);
    f.worker.onDataUpdated(3);
    QCOMPARE(ready.count(), 1);
    // A new connection starts counting at 1 again.
    f.worker.onDataUpdated(1);
    QCOMPARE(ready.count(), 2);
    QCOMPARE(f.worker.volRangeList().value(0), QStringLiteral("Auto"));
    QCOMPARE(f.worker.volRangeList().size(), 8);
}

void TestRangeWorker::resetSendsNothing()
{
    Fixture f;
    f.connectAs(kOther, {"LEDKEY/WiringMethod=4", "Element0/POWER/VT=5", "SYS/EX=1",
                         "Element0/I/IsExtSensorOn=true"});
    // Confirms that the seeded values were really loaded; otherwise the checks after the reset
    // would pass on plain defaults.
    QCOMPARE(f.worker.vt(0), 5.0f);
    QVERIFY(f.worker.isExtOn(0));
    QStringList events;
    // The recording's context: gone before what it records into.
    QObject recording;
    connect(&f.worker, &Range::volListChanged, &recording, [&](int e) { events << QStringLiteral("vol %1").arg(e); });
    connect(&f.worker, &Range::curListChanged, &recording, [&](int e) { events << QStringLiteral("cur %1").arg(e); });
    connect(&f.worker, &Range::readyToInit, &recording, [&] { events << QStringLiteral("ready"); });
    f.worker.resetSettings();
    // The order is part of the contract: for each element first the voltage list, then the current
    // list, and readiness only once all the lists are in place.
    QCOMPARE(events, QStringList({"vol 0", "cur 0", "vol 1", "cur 1", "vol 2", "cur 2", "ready"}));
    QCOMPARE(f.sent(), QByteArray());
    QVERIFY(!f.worker.configTimer()->isActive());
    // The defaults after a reset are a ratio of 1, wiring 0, auto ranging on and the sensor off,
    // and the analyzer has to follow along with the worker.
    QCOMPARE(f.worker.vt(0), 1.0f);
    QVERIFY(!f.worker.isExtOn(0));
    QCOMPARE(f.worker.wiring(), 0);
    QCOMPARE(f.pa.wiringType(), 0);
    QVERIFY(f.pa.isVoltageAutoRange(2));
    QVERIFY(!f.pa.isExtSensorOn(0));
}

void TestRangeWorker::zeroAnnouncesBusy()
{
    Fixture f;
    f.connectAs(kOther, {});
    // The spy sits on the analyzer: the call goes to the worker, but the busy signal is emitted by
    // f.pa.
    QSignalSpy busy(&f.pa, &PowerAnalyzer::busy);
    f.worker.zero();
    QCOMPARE(busy.count(), 1);
    QCOMPARE(busy.at(0).at(0).toInt(), 3000);
}

// The class carries Q_OBJECT in a source file, so the generated .moc has to be included here,
// after the class. Without it the program wouldn't link, and Qt Test would have no list of slots
// to run.
TESMOND_TEST_MAIN(TestRangeWorker)
#include "tst_rangeworker.moc"
