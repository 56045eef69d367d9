/*
 * Runs a Wave worker through its setters, its slots and the analyzer's signals, then compares the
 * command bytes, getters and signals that result. Where a test needs an instrument, connectAs puts
 * the analyzer into a model and settings text first, the worker is attached to it next, and a
 * QBuffer takes the place of the instrument connection. The buffer is usually attached after the
 * starting state is set up, so that setup commands don't mix with the bytes under test. The
 * automatic update state is static in Wave and outlives a single worker, which is why the fixture
 * resets it between rows.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "views/wave/wave.h"

#include "wavetestsupport.h"

#include <QSignalSpy>

#include <functional>

using namespace WaveTest;

// The wave worker: the commands its setters write, the time/div list and
// its clamp, the automatic update, what a settings packet changes, the copy
// of the traces out of a data frame, the cursors and the time texts.
class TestWaveWorker : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each data row, not just around each test function,
    // so rows can't see each other's analyzer, buffer or stored settings.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the table of the same name plus _data; renaming one without the
    // other leaves the QFETCH calls without columns.
    void commandBytes_data();
    void commandBytes();
    void timeDivListFollowsTheUpdateInterval_data();
    void timeDivListFollowsTheUpdateInterval();
    void automaticUpdateSavesAndRestoresTheTrigger();
    void settingsPacketMapping_data();
    void settingsPacketMapping();
    void settingsPacketSendsTheTimeBaseBack_data();
    void settingsPacketSendsTheTimeBaseBack();
    void dataFrameCopiesTheShownTraces_data();
    void dataFrameCopiesTheShownTraces();
    void firstFrameReportsTriggerAvailability_data();
    void firstFrameReportsTriggerAvailability();
    void triggerChangesClearTheWaveforms();
    void cursors_data();
    void cursors();
    void formatTime_data();
    void formatTime();
    void timeBaseText_data();
    void timeBaseText();
    void storedStateSurvivesRestart();
    void factoryReset();

private:
    // Created in init() and deleted in cleanup(). Workers that use it are locals of the test
    // functions, so they are gone before cleanup() deletes it.
    PowerAnalyzer* m_pa = nullptr;
    // Receives the commands a worker writes. take() must hand over the bytes and empty the buffer:
    // several tests compare it twice and expect just the newer bytes the second time.
    QBuffer m_buffer;
};

void TestWaveWorker::init()
{
    // Comes before any worker exists, so values stored by an earlier row can't become the starting
    // state of this one.
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    // QBuffer::setData() does nothing on an open buffer, so the close has to come first or the
    // bytes of the previous row would remain.
    m_buffer.close();
    m_buffer.setData(QByteArray());
    m_buffer.open(QIODevice::ReadWrite);
}

void TestWaveWorker::cleanup()
{
    // The automatic update state is shared by every worker of the process.
    Wave w;
    w.setPowerAnalyzer(m_pa);
    // Runs after a failed row too, so a test that stops with the automatic update on doesn't pass
    // that state to the next row.
    w.onUpdateTriggerMode(false);
    delete m_pa;
    m_pa = nullptr;
}

namespace {

using Action = std::function<void(Wave&)>;

// Every row: what is done to a worker connected as the model, and the bytes
// the instrument then receives.
struct CommandCase
{
    const char* name;
    // Gets the worker by reference and may make several calls; the expected bytes are the sum of
    // what they write, in call order.
    Action action;
    QByteArray mirrored; // display-mirroring model
    QByteArray plain;    // any other model
};

// Built once on the first call and kept for the process. The test table carries just an index into
// this list, so commandBytes_data() and commandBytes() must see the same order.
const QList<CommandCase>& commandCases()
{
    // Rows that repeat a call show which setters drop an unchanged value: time/div writes twice,
    // while trigger mode, trigger level, cursor position and offset write once. Mode numbers go
    // out one higher than the setter's value, so 0 becomes MODE 1. Trace numbers alternate voltage
    // and current: 0 is U1, 1 is I1, 3 is I2 and 4 is U3, which makes 6 the first invalid source.
    // Blanks before the newline and leading colons are part of the comparison.
    static const QList<CommandCase> cases{
        {"time/div, every call", [](Wave& w) { w.setWaveTimeDiv(50000); w.setWaveTimeDiv(50000); },
         ":DISPlay:WAVE:TIME 50ms\n:DISPlay:WAVE:TIME 50ms\n", ":DISPlay:WAVE:TIME 50ms\n:DISPlay:WAVE:TIME 50ms\n"},
        {"time/div 2 s", [](Wave& w) { w.setWaveTimeDiv(2000000); }, ":DISPlay:WAVE:TIME 2s\n",
         ":DISPlay:WAVE:TIME 2s\n"},
        {"trigger mode", [](Wave& w) { w.setWaveTriggerMode(0); w.setWaveTriggerMode(0); },
         ":DISPlay:WAVE:TRIGger:MODE 1\n", ":DISPlay:WAVE:TRIGger:MODE 1\n"},
        {"trigger slope", [](Wave& w) { w.setWaveTriggerSlope(3); }, ":DISPlay:WAVE:TRIGger:SLOPe 3\n",
         ":DISPlay:WAVE:TRIGger:SLOPe 3\n"},
        {"trigger source", [](Wave& w) { w.setWaveTriggerSource(3); }, ":DISPlay:WAVE:TRIGger:SOURce I2 \n",
         ":DISPlay:WAVE:TRIGger:SOURce I2 \n"},
        {"trigger source out of range", [](Wave& w) { w.setWaveTriggerSource(6); }, "", ""},
        {"trigger level", [](Wave& w) { w.setWaveTriggerLevel(-12.5f); w.setWaveTriggerLevel(-12.5f); },
         ":DISPlay:WAVE:TRIGger:LEVEl -12.5 \n", ":DISPlay:WAVE:TRIGger:LEVEl -12.5 \n"},
        {"label", [](Wave& w) { w.setWaveShowLabel(false); }, "DISPlay:WAVE:SHOW:LABel 0 \n", ""},
        {"scale", [](Wave& w) { w.setWaveShowScale(QVariant(false)); }, "DISPlay:WAVE:SHOW:SCALe 0 \n", ""},
        {"style", [](Wave& w) { w.setWaveShowStyle(0); }, "DISPlay:WAVE:SHOW:STYLe 1 \n", ""},
        {"graticule", [](Wave& w) { w.setGraticule(2); }, "DISPlay:WAVE:SHOW:BACK 3 \n", ""},
        {"screens and mapping send nothing",
         [](Wave& w) {
             w.setWaveScreens(2);
             w.setWaveMapMode(1);
             w.setWaveItemDisplay(5);
             w.setVoltScreenNum(1, 2);
         },
         "", ""},
        {"cursor switch", [](Wave& w) { w.setWaveCursorSwitch(true); }, "DISPlay:WAVE:CURsor:STATe 1 \n", ""},
        {"cursor traces", [](Wave& w) { w.setC1Wave(1); w.setC2Wave(4); },
         "DISPlay:WAVE:CURsor:C1+Item I1 \nDISPlay:WAVE:CURsor:C2xItem U3 \n", ""},
        {"cursor 1 position", [](Wave& w) { w.setPositionC1(100); },
         "DISPlay:WAVE:CURsor:C1+Pos 100 \nDISPlay:WAVE:CURsor:C2xPos 0 \n", ""},
        {"cursor 2 position, then again", [](Wave& w) { w.setPositionC2(250); w.setPositionC2(250); },
         "DISPlay:WAVE:CURsor:C1+Pos 0 \nDISPlay:WAVE:CURsor:C2xPos 250 \n", ""},
        {"linkage", [](Wave& w) { w.setLinkageState(true); }, "DISPlay:WAVE:CURsor:LINKage 1 \n", ""},
        {"zoom", [](Wave& w) { w.setZoom(1, 2.5f, true); w.setZoom(2, 10.0f, false); },
         "DISPlay:WAVE:ITEM:ZOOM U2, 2.5 \nDISPlay:WAVE:ITEM:ZOOM I3, 10.0 \n", ""},
        {"offset", [](Wave& w) { w.setPosition(0, 12.5, false); w.setPosition(0, 12.5, false); },
         "DISPlay:WAVE:ITEM:OFFSet I1, 12.50 \n", ""},
        {"trace display", [](Wave& w) { w.sendItemDisplayScpi(3, false); w.sendAllItemDisplayScpi(true); },
         "DISPlay:WAVE:ITEM I2, 0 \nDISPlay:WAVE:ITEM ALL, 1 \n", ""},
        {"view left and shown with the trigger on",
         [](Wave& w) {
             w.setWaveTriggerMode(1);
             // Writes MODE 3 but must leave the held mode alone: resetTriggerState() afterwards
             // writes MODE 2 again, which is the held 1 plus one.
             w.sendTriggerScpi();
             w.resetTriggerState();
         },
         ":DISPlay:WAVE:TRIGger:MODE 2\nDISPlay:WAVE:TRIGger:MODE 3\nDISPlay:WAVE:TRIGger:MODE 2\n",
         ":DISPlay:WAVE:TRIGger:MODE 2\nDISPlay:WAVE:TRIGger:MODE 3\nDISPlay:WAVE:TRIGger:MODE 2\n"},
        {"view left and shown with the trigger off",
         [](Wave& w) {
             // No mode is set first, so the worker is still in its starting state, and neither
             // call may write anything.
             w.sendTriggerScpi();
             w.resetTriggerState();
         },
         "", ""},
    };
    return cases;
}

} // namespace

void TestWaveWorker::commandBytes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("expected");
    // Four rows per case: two models that expect the mirrored bytes and two that expect the plain
    // ones. Where the expectation is empty, the test proves that the setter stays silent.
    for (int i = 0; i < commandCases().size(); ++i) {
        const CommandCase& c = commandCases().at(i);
        // A char literal streamed into a row is stored as a QString, so it fits the model column.
        QTest::addRow("%s, Forlin", c.name) << i << "Forlin" << c.mirrored;
        QTest::addRow("%s, Essavar", c.name) << i << "Essavar" << c.mirrored;
        QTest::addRow("%s, Arvex", c.name) << i << "Arvex" << c.plain;
        QTest::addRow("%s, Corvane", c.name) << i << "Corvane" << c.plain;
    }
}

void TestWaveWorker::commandBytes()
{
    QFETCH(int, index);
    QFETCH(QString, model);
    QFETCH(QByteArray, expected);
    connectAs(*m_pa, model, 7, settingsText());
    Wave w;
    w.setPowerAnalyzer(m_pa);
    // Attached last, so bytes from connecting or attaching the analyzer can't end up in the
    // comparison.
    w.setScpiDevice(&m_buffer);
    commandCases().at(index).action(w);
    QCOMPARE(take(m_buffer), expected);
}

// The rate is in milliseconds and the time base in microseconds. An entry is offered when ten
// divisions fit into the interval: at 500 ms the limit is 50 ms per division, at 20 s it is 2 s.
void TestWaveWorker::timeDivListFollowsTheUpdateInterval_data()
{
    QTest::addColumn<uint>("rate");
    QTest::addColumn<int>("timeDiv");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("result");
    const QStringList all{"1ms", "2ms", "5ms", "10ms", "20ms", "50ms", "100ms", "200ms", "500ms", "1s", "2s"};
    // 100 ms times ten is 1 s, longer than 500 ms, so the value falls to the largest entry
    // offered. The cast is there because mid() can return a plain QList<QString>, while the column
    // holds a QStringList.
    QTest::newRow("500 ms clamps 100 ms to 50 ms") << 500u << 100000 << QStringList(all.mid(0, 6)) << 50000;
    QTest::newRow("1000 ms keeps 100 ms") << 1000u << 100000 << QStringList(all.mid(0, 7)) << 100000;
    QTest::newRow("20 s offers all") << 20000u << 2000000 << all << 2000000;
    QTest::newRow("50 ms (automatic)") << 50u << 50000 << QStringList(all.mid(0, 3)) << 5000;
    // A tenth of 700 ms is 70 ms, which lies between two entries; the lower one, 50 ms, is taken.
    QTest::newRow("700 ms clamps to the last fitting entry") << 700u << 200000 << QStringList(all.mid(0, 6)) << 50000;
    // 3 ms times ten is 30 ms, well inside 500 ms. The clamp is an upper limit and doesn't round
    // to the table.
    QTest::newRow("a value the table lacks that fits stays") << 500u << 3000 << QStringList(all.mid(0, 6)) << 3000;
    // Nothing fits: the shortest time base stands, never 0.
    QTest::newRow("9 ms") << 9u << 50000 << QStringList() << 1000;
    QTest::newRow("0 ms") << 0u << 50000 << QStringList() << 1000;
}

void TestWaveWorker::timeDivListFollowsTheUpdateInterval()
{
    QFETCH(uint, rate);
    QFETCH(int, timeDiv);
    QFETCH(QStringList, list);
    QFETCH(int, result);
    connectAs(*m_pa, QStringLiteral("Arvex"), 1, settingsText());
    Wave w;
    w.setPowerAnalyzer(m_pa);
    // Set before the buffer and the spies exist, so neither its command nor its signal is counted
    // below.
    w.setWaveTimeDiv(timeDiv);
    w.setScpiDevice(&m_buffer);
    QSignalSpy listChanged(&w, &Wave::timeDivListChanged);
    QSignalSpy timeChanged(&w, &Wave::waveTimeDivChanged);

    // A change of the interval reaches the worker through the analyzer.
    emit m_pa->updateRateChanged(rate);
    // Checked right after the emit with no event loop in between, so the worker has to handle the
    // signal directly, not through a queued connection.
    QCOMPARE(w.timeDivList(), list);
    QCOMPARE(w.waveTimeDiv(), result);
    QCOMPARE(listChanged.count(), 1);
    // Also holds for rows where the value stays the same, such as 100 ms at 1000 ms: the change
    // signal reports the recomputation, not a difference.
    QCOMPARE(timeChanged.count(), 1);
    // The interval change is the user's: the time base goes out even unchanged.
    QCOMPARE(take(m_buffer), QByteArray(":DISPlay:WAVE:TIME ") + Wave::timeBaseText(result).toLatin1() + "\n");
}

void TestWaveWorker::automaticUpdateSavesAndRestoresTheTrigger()
{
    connectAs(*m_pa, QStringLiteral("Arvex"), 1, settingsText());
    Wave w;
    w.setPowerAnalyzer(m_pa);
    w.setScpiDevice(&m_buffer);
    w.setWaveTriggerMode(0);
    // Throws away the MODE 1 command of the line above; the later comparisons cover what follows
    // from here.
    take(m_buffer);
    QSignalSpy spy(&w, &Wave::autoUpdateRateChanged);

    emit m_pa->autoUpdateRateChanged(true);
    // The list matches an interval of 50 ms, whose tenth is 5 ms, and the time base is pulled down
    // to that value.
    QCOMPARE(w.timeDivList(), (QStringList{"1ms", "2ms", "5ms"}));
    QCOMPARE(w.waveTimeDiv(), 5000);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.last().at(0).toBool(), true);
    QVERIFY(Wave::autoUpdateOn());
    QCOMPARE(Wave::savedTriggerMode(), 0);

    // The settings page turns the trigger off meanwhile; a second report
    // only recomputes the list.
    w.setWaveTriggerMode(2);
    emit m_pa->autoUpdateRateChanged(true);
    QCOMPARE(spy.count(), 1);
    // Were the second report to save again, it would store the 2 set just before, and the user's 0
    // would be lost on switching off.
    QCOMPARE(Wave::savedTriggerMode(), 0);
    // Drops what was written while the automatic update was on, so the last comparison sees the
    // switch-off alone.
    take(m_buffer);

    emit m_pa->autoUpdateRateChanged(false);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.last().at(0).toBool(), false);
    QCOMPARE(w.waveTriggerMode(), 0);
    QVERIFY(!Wave::autoUpdateOn());
    // The restored mode is written to the instrument as well, as 0 plus one. No time base command
    // may come with it.
    QCOMPARE(take(m_buffer), QByteArray(":DISPlay:WAVE:TRIGger:MODE 1\n"));
}

void TestWaveWorker::settingsPacketMapping_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("wave");
    QTest::addColumn<QStringList>("expected");
    // Several values are converted on the way in: PeriodLength 200000 covers ten divisions and
    // gives 20000 us, TriggerPole 1 becomes slope 2, and TriggerThreshold 0.25 becomes a level of
    // 25. Offsets are kept as the fractions they are.
    const QByteArray keys = "Wave\\PeriodLength=200000\nWave\\TriggerPole=1\n"
                            "Wave\\TriggerSource=3\nWave\\TriggerThreshold=0.25\nWave\\IsTriggerType=1\n"
                            "Wave\\IsWaveInfoOn=true\nWave\\IsScalingOn=false\nWave\\WaveStyle=0\n"
                            "Wave\\BackGrooundStyle=2\nWave\\WaveSource=5\nWave\\Wave1VoltScale=2\n"
                            "Wave\\Wave2CurrentScale=4\nWave\\Wave0VoltDiff=0.25\nWave\\Wave2CurrentDiff=-0.5\n"
                            "Wave\\IsCursorOn=true\nWave\\CursorOneObject=2\nWave\\CursorTwoObject=5\n"
                            "Wave\\CursorOnePosition=100\nWave\\CursorTwoPosition=1001\n"
                            "Wave\\IsCursorConnected=true\n";
    // timeDiv slope source level mode | label scale style graticule mask zoom(U2) zoom(I3) pos(U1) pos(I3)
    // cursor c1 c2 p1 p2 link
    const QString base = "20000 2 3 25 1";
    // The display half as resetSettings() leaves it, for a model that must ignore the display keys
    // of the same packet.
    const QString stay = "1 1 1 1 63 1 1 0 0 0 0 0 0 0 0";
    QTest::newRow("Forlin reads everything")
        << "Forlin" << keys << QStringList{base, "1 0 0 2 5 2 4 0.25 -0.5 1 2 5 100 1001 1"};
    QTest::newRow("Corvane reads only time base and trigger") << "Corvane" << keys << QStringList{base, stay};

    // Each value lies outside its range: sources and cursor traces run from 0 to 5, cursor
    // positions from 0 to 1001, and a period of 5 would give 0 us per division. The text names no
    // label, graticule or mask key, and those don't keep the reset's 1, 1 and 63 but end at 0, 0
    // and 255.
    const QByteArray bad = "Wave\\PeriodLength=5\nWave\\TriggerPole=7\n"
                           "Wave\\TriggerSource=6\nWave\\IsTriggerType=3\nWave\\CursorOneObject=-1\n"
                           "Wave\\CursorTwoObject=9\nWave\\CursorOnePosition=1002\nWave\\CursorTwoPosition=-3\n";
    // Out of range: the values held before stay (0 us would be no time base).
    QTest::newRow("Forlin, out of range keeps what it had")
        << "Forlin" << bad << QStringList{"50000 1 0 0 2", "0 1 1 0 255 1 1 0 0 0 0 0 0 0 0"};
}

void TestWaveWorker::settingsPacketMapping()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, wave);
    QFETCH(QStringList, expected);
    // An interval of 20 s allows up to 2 s per division, so the clamp can't alter the time bases
    // expected here.
    connectAs(*m_pa, model, 7, settingsText(20000));
    Wave w;
    w.setPowerAnalyzer(m_pa);
    // A known state before the packet: the reset's.
    w.resetSettings();
    // Reaches the analyzer first; onSettingsUpdated() then makes the worker read it. The other
    // order would read the text from the connection.
    deliverSettings(*m_pa, settingsText(20000, wave));
    w.onSettingsUpdated();
    const QString trigger = QStringLiteral("%1 %2 %3 %4 %5")
                                .arg(w.waveTimeDiv())
                                .arg(w.waveTriggerSlope())
                                .arg(w.waveTriggerSource())
                                .arg(double(w.waveTriggerLevel()))
                                .arg(w.waveTriggerMode());
    // QString::arg() replaces the lowest numbered marker still left, so the calls must keep the
    // order of the layout comment in settingsPacketMapping_data().
    const QString display = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13 %14 %15")
                                .arg(w.waveShowLabel())
                                .arg(w.waveShowScale())
                                .arg(w.waveShowStyle())
                                .arg(w.graticule())
                                .arg(w.waveItemDisplay())
                                .arg(double(w.zoom(1, true)))
                                .arg(double(w.zoom(2, false)))
                                .arg(w.position(0, true))
                                .arg(w.position(2, false))
                                .arg(w.waveCursorSwitch())
                                .arg(w.c1Wave())
                                .arg(w.c2Wave())
                                .arg(w.positionC1())
                                .arg(w.positionC2())
                                .arg(int(w.linkageState()));
    QCOMPARE((QStringList{trigger, display}), expected);
}

// The packet's period is ten divisions long: 500000 us gives 50 ms, while 1000000 us gives 100 ms
// and is cut to 50 ms at an interval of 500 ms.
void TestWaveWorker::settingsPacketSendsTheTimeBaseBack_data()
{
    QTest::addColumn<uint>("rate");
    QTest::addColumn<int>("periodLength");
    QTest::addColumn<int>("timeDiv");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("fits: sent back unchanged")
        << 500u << 500000 << 50000 << QByteArray(":DISPlay:WAVE:TIME 50ms\n");
    QTest::newRow("too long: clamped and sent")
        << 500u << 1000000 << 50000 << QByteArray(":DISPlay:WAVE:TIME 50ms\n");
    QTest::newRow("interval of 1000 ms keeps 100 ms and sends it")
        << 1000u << 1000000 << 100000 << QByteArray(":DISPlay:WAVE:TIME 100ms\n");
    QTest::newRow("not in the table: shown and sent as it is")
        << 500u << 30000 << 3000 << QByteArray(":DISPlay:WAVE:TIME 3ms\n");
}

void TestWaveWorker::settingsPacketSendsTheTimeBaseBack()
{
    QFETCH(uint, rate);
    QFETCH(int, periodLength);
    QFETCH(int, timeDiv);
    QFETCH(QByteArray, sent);
    const QByteArray wave = "Wave\\PeriodLength=" + QByteArray::number(periodLength) + "\n";
    // The period is part of the text used for connecting, so the two calls of onSettingsUpdated()
    // below read the same settings.
    connectAs(*m_pa, QStringLiteral("Forlin"), 7, settingsText(rate, wave));
    Wave w;
    w.setPowerAnalyzer(m_pa);
    w.setScpiDevice(&m_buffer);
    QSignalSpy shown(&w, &Wave::waveTimeDivChanged);
    w.onSettingsUpdated();
    QCOMPARE(w.waveTimeDiv(), timeDiv);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(take(m_buffer), sent);
    // The next packet with the same values sends the same again.
    w.onSettingsUpdated();
    QCOMPARE(take(m_buffer), sent);
    // Signal and command both repeat for an identical packet, so neither may be suppressed by a
    // comparison with the held value.
    QCOMPARE(shown.count(), 2);
}

void TestWaveWorker::dataFrameCopiesTheShownTraces_data()
{
    QTest::addColumn<int>("mask");
    QTest::newRow("all six") << 63;
    // Bit k of the mask belongs to trace k in the order U1, I1, U2, I2, U3, I3, so 1 is U1 and 32
    // is I3.
    QTest::newRow("U1 and I3") << (1 | 32);
    QTest::newRow("none") << 0;
}

void TestWaveWorker::dataFrameCopiesTheShownTraces()
{
    QFETCH(int, mask);
    connectAs(*m_pa, QStringLiteral("Forlin"), 7, settingsText());
    Wave w;
    w.setPowerAnalyzer(m_pa);
    // Set before the frames arrive; the full scales checked at the end depend on these two zooms.
    w.setZoom(1, 2.0f, true);
    w.setZoom(2, 4.0f, false);
    // An older frame (values scaled by 100) fills every buffer first.
    w.setWaveItemDisplay(63);
    QVERIFY(m_pa->setData(waveFrame(1001, 1001, 100.0f)));
    // The counts 2 and 3 avoid the special handling of count 1, which
    // firstFrameReportsTriggerAvailability() covers.
    w.onDataUpdated(2);
    w.setWaveItemDisplay(mask);
    // The newer frame holds unscaled values and gives 600 valid points. Traces hidden by the mask
    // must still show the older frame afterwards.
    QVERIFY(m_pa->setData(waveFrame(1001, 600)));
    w.onDataUpdated(3);

    for (int k = 0; k < 6; ++k) {
        const WavePoint* points = w.traceBuffer(k);
        const bool shown = mask & (1 << k);
        const float scale = shown ? 1.0f : 100.0f;
        // The first point, the last one within the 600 valid points, and the last one copied,
        // which lies beyond them.
        for (int i : {0, 599, 1000}) {
            // For k = 2 and i = 599 this gives 30.599 if the trace is shown and 3059.9 if it still
            // holds the older frame. A point is a pair of the negative and the positive value.
            const float v = scale * (float((k + 1) * 10) + float(i) / 1000.0f);
            QCOMPARE(points[i].first, -v);
            QCOMPARE(points[i].second, v);
        }
        // Only 1001 points are copied, whatever the header says.
        QCOMPARE(points[1001].second, 0.0f);
        // Voltage and current of an element share one header: k = 4 and k = 5 both read header 2.
        // It is checked just for shown traces.
        if (shown)
            QCOMPARE(w.waveHeader(k / 2)->validPoints, 600);
    }
    // Six is one past the last trace and must give null. The cast gives both sides of QCOMPARE the
    // same type.
    QCOMPARE(w.traceBuffer(6), static_cast<const WavePoint*>(nullptr));
    // Full scales for every element, shown or not: crest x range / zoom.
    QCOMPARE(w.fullScaleU(0), 900.0);
    // Zoom 2 halves the 900 of an unzoomed voltage; for the third current, zoom 4 brings 15 down
    // to 3.75.
    QCOMPARE(w.fullScaleU(1), 450.0);
    QCOMPARE(w.fullScaleI(2), 3.75);
    QCOMPARE(w.isWaveDataValid(), 1);
}

void TestWaveWorker::firstFrameReportsTriggerAvailability_data()
{
    QTest::addColumn<quint32>("integ");
    QTest::addColumn<quint32>("store");
    QTest::addColumn<bool>("autoUpdate");
    QTest::addColumn<uint>("count");
    QTest::addColumn<QVariantList>("reported");
    // The rows for count 1 differ from this one in a single input, and any one of the three
    // changes is enough to turn the reported flag to true.
    QTest::newRow("idle instrument") << 2u << 2u << false << 1u << QVariantList{false};
    QTest::newRow("integrating") << 0u << 2u << false << 1u << QVariantList{true};
    QTest::newRow("storing") << 2u << 0u << false << 1u << QVariantList{true};
    QTest::newRow("automatic update") << 2u << 2u << true << 1u << QVariantList{true};
    // An empty list means that no signal comes at all, which is different from a signal carrying
    // false.
    QTest::newRow("a later frame") << 2u << 2u << false << 2u << QVariantList{};
}

void TestWaveWorker::firstFrameReportsTriggerAvailability()
{
    QFETCH(quint32, integ);
    QFETCH(quint32, store);
    QFETCH(bool, autoUpdate);
    QFETCH(uint, count);
    QFETCH(QVariantList, reported);
    connectAs(*m_pa, QStringLiteral("Forlin"), 7, settingsText(500, QByteArray(), autoUpdate));
    QByteArray status(StatusSize, '\0');
    // The two states sit at byte offsets 4 and 8 of the status block; the remaining bytes stay
    // zero.
    put<quint32>(status, 4, integ);
    put<quint32>(status, 8, store);
    QVERIFY(m_pa->setStatus(status));
    Wave w;
    w.setPowerAnalyzer(m_pa);
    QSignalSpy spy(&w, &Wave::firstDataFinished);
    // No data frame is delivered before this call: the report follows from the count, the status
    // and the settings.
    w.onDataUpdated(count);
    // Collects the arguments of all signals, so one too many fails as surely as a wrong value.
    QVariantList got;
    for (const QList<QVariant>& args : spy)
        got << args.at(0);
    QCOMPARE(got, reported);
}

void TestWaveWorker::triggerChangesClearTheWaveforms()
{
    connectAs(*m_pa, QStringLiteral("Forlin"), 7, settingsText());
    Wave w;
    w.setPowerAnalyzer(m_pa);
    QVERIFY(m_pa->setData(waveFrame()));
    w.onDataUpdated(2);
    // Proves that the buffer holds data; without this, the later check for zero would pass on a
    // buffer that was never filled.
    QVERIFY(w.traceBuffer(3)[10].second != 0.0f);
    QSignalSpy cleared(&w, &Wave::waveDataCleared);

    // The same level: nothing happens.
    w.setWaveTriggerLevel(0.0f);
    QCOMPARE(cleared.count(), 0);
    QVERIFY(w.traceBuffer(3)[10].second != 0.0f);

    QSignalSpy level(&w, &Wave::waveTriggerLevelChanged);
    // Runs inside the emit, so it sees the state at the moment of the announcement. A failed
    // QCOMPARE leaves just the lambda but still fails the test, and the signal count below proves
    // that the lambda's signal came.
    connect(&w, &Wave::waveTriggerLevelChanged, this, [&] {
        // Cleared before the change is announced.
        QCOMPARE(w.traceBuffer(3)[10].second, 0.0f);
        QCOMPARE(w.waveHeader(1)->validPoints, 0);
    });
    w.setWaveTriggerLevel(10.0f);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(level.count(), 1);
}

void TestWaveWorker::cursors_data()
{
    QTest::addColumn<bool>("linked");
    QTest::addColumn<int>("c1");
    QTest::addColumn<int>("c2");
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("newC1");
    QTest::addColumn<int>("newC2");
    // The distance is 300 - 100 = 200. C1 at 900 would put C2 at 1100, so C2 stops at 1001 and C1
    // is pushed back to 801: the distance wins over the requested position.
    QTest::newRow("linked, C2 held at the right edge") << true << 100 << 300 << 1 << 900 << 801 << 1001;
    // The distance is signed, here -200. C1 at 150 would put C2 at -50, so C2 stops at 0 and C1
    // ends at 200.
    QTest::newRow("linked, C2 held at the left edge") << true << 300 << 100 << 1 << 150 << 200 << 0;
    QTest::newRow("linked, C1 moves along") << true << 100 << 300 << 2 << 500 << 300 << 500;
    // C2 at 50 would need C1 at -150; C1 stops at 0, and C2 ends at 200 instead of 50.
    QTest::newRow("linked, C1 held at the left edge") << true << 100 << 300 << 2 << 50 << 0 << 200;
    QTest::newRow("unlinked, cursors cross") << false << 100 << 300 << 1 << 500 << 500 << 300;
}

void TestWaveWorker::cursors()
{
    QFETCH(bool, linked);
    QFETCH(int, c1);
    QFETCH(int, c2);
    QFETCH(int, which);
    QFETCH(int, to);
    QFETCH(int, newC1);
    QFETCH(int, newC2);
    Wave w;
    w.setWaveTimeDiv(1000); // 10 ms across the screen
    w.setPositionC1(c1);
    w.setPositionC2(c2);
    // Linked after both positions are set, so the pair's distance is the one from the row. Linked
    // earlier, placing C1 would already drag C2 along.
    w.setLinkageState(linked);
    if (which == 1)
        w.setPositionC1(to);
    else
        w.setPositionC2(to);
    QCOMPARE(w.positionC1(), newC1);
    QCOMPARE(w.positionC2(), newC2);
    // While linked, the distance from the moment of linking must survive the edges; unlinked, it
    // follows the positions and may turn negative, as in 300 - 500 = -200.
    QCOMPARE(w.cursorDistance(), linked ? c2 - c1 : newC2 - newC1);
    // A position is a share of 1001 of the screen width in microseconds: 801 gives about 8002 us,
    // or 8.0020 ms.
    QCOMPARE(w.c1TimeText(), Wave::formatTime(newC1 / 1001.0 * 10000));
    QCOMPARE(w.c2TimeText(), Wave::formatTime(newC2 / 1001.0 * 10000));
    // The difference is never negative.
    QCOMPARE(w.deltaTimeText(), Wave::formatTime(qAbs(newC2 - newC1) / 1001.0 * 10000));
}

// The number fills six characters including the point, with a minus sign on top, so the decimals
// shrink as the integer part grows: 1.5000, 20.000, 999.00.
void TestWaveWorker::formatTime_data()
{
    QTest::addColumn<double>("us");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0.0000 s";
    QTest::newRow("1500 us") << 1500.0 << "1.5000 ms";
    QTest::newRow("-1500 us") << -1500.0 << "-1.5000 ms";
    QTest::newRow("999 us") << 999.0 << "999.00 us";
    QTest::newRow("20 s") << 20000000.0 << "20.000 s";
    // Seconds are the largest unit. Five integer digits use up the width and leave the point at
    // the end.
    QTest::newRow("20000 s stays in s") << 2.0e10 << "20000. s";
    QTest::newRow("a third of a ms") << 333.333333 << "333.33 us";
}

void TestWaveWorker::formatTime()
{
    QFETCH(double, us);
    QFETCH(QString, text);
    QCOMPARE(Wave::formatTime(us), text);
}

// This text goes into the time base command, so unlike formatTime() it has no blank before the
// unit and no decimals. The unit changes at exactly 1000: 999 stays in us, 1000 is 1ms.
void TestWaveWorker::timeBaseText_data()
{
    QTest::addColumn<int>("us");
    QTest::addColumn<QString>("text");
    QTest::newRow("50 ms") << 50000 << "50ms";
    QTest::newRow("2 s") << 2000000 << "2s";
    QTest::newRow("1 ms") << 1000 << "1ms";
    QTest::newRow("999 us") << 999 << "999us";
    QTest::newRow("2000 s stays in s") << 2000000000 << "2000s";
}

void TestWaveWorker::timeBaseText()
{
    QFETCH(int, us);
    QFETCH(QString, text);
    QCOMPARE(Wave::timeBaseText(us), text);
}

// The inner block destroys the first worker before the second is made. No analyzer is attached, so
// the restored values can't come from a settings packet.
void TestWaveWorker::storedStateSurvivesRestart()
{
    {
        Wave w;
        w.setObjectName(QStringLiteral("wave"));
        w.setWaveScreens(2);
        w.setWaveTimeDiv(20000);
        w.setWaveShowStyle(0);
        w.setGraticule(2);
        w.setWaveItemDisplay(9);
        w.setPositionC2(700);
        w.setLinkageState(true);
        w.setZoom(2, 3.5f, false);
        w.setPosition(1, -40.0, true);
        w.setCurScreenNum(0, 2);
        w.setWaveTriggerSlope(2); // never kept
    }
    Settings::sync();
    Wave w;
    // Both workers get the same name, the first before its setters run and this one before its
    // getters are read.
    w.setObjectName(QStringLiteral("wave"));
    QCOMPARE(int(w.waveScreens()), 2);
    QCOMPARE(w.waveTimeDiv(), 20000);
    QCOMPARE(w.waveShowStyle(), 0);
    QCOMPARE(w.graticule(), 2);
    QCOMPARE(w.waveItemDisplay(), 9);
    QCOMPARE(w.positionC2(), 700);
    QCOMPARE(int(w.linkageState()), 1);
    QCOMPARE(double(w.zoom(2, false)), 3.5);
    // The setter takes percent and the getter returns a fraction, so -40 reads back as -0.4.
    QCOMPARE(w.position(1, true), -0.4);
    QCOMPARE(int(w.curScreenNum(0)), 2);
    QCOMPARE(w.waveTriggerSlope(), 0);
    // Follows from the restored positions, 700 for C2 less 0 for C1; the distance itself was never
    // set.
    QCOMPARE(w.cursorDistance(), 700);
}

void TestWaveWorker::factoryReset()
{
    connectAs(*m_pa, QStringLiteral("Forlin"), 7, settingsText());
    Wave w;
    w.setPowerAnalyzer(m_pa);
    w.setWaveScreens(2);
    w.setWaveTriggerMode(0);
    w.setWaveMapMode(1);
    w.setWaveItemDisplay(3);
    w.setZoom(0, 5.0f, true);
    w.setPositionC1(40);
    // Attached after the changes above, so the comparison at the end holds the reset's commands
    // alone.
    w.setScpiDevice(&m_buffer);
    QSignalSpy screens(&w, &Wave::waveScreensChanged);
    QSignalSpy mapping(&w, &Wave::waveMapModeChanged);
    w.resetSettings();
    QCOMPARE(screens.count(), 1);
    QCOMPARE(mapping.count(), 2); // the mapping mode and the display mask
    QCOMPARE(int(w.waveScreens()), 1);
    QCOMPARE(w.waveTriggerSlope(), 1);
    QCOMPARE(w.waveItemDisplay(), 63);
    QCOMPARE(double(w.zoom(0, true)), 1.0);
    QCOMPARE(w.positionC1(), 0);
    // The order counts as well as the text. U1 is the one zoom changed above and the one zoom sent
    // back. Both cursor positions go out although just C1 moved, while screens, mapping and mask
    // send nothing.
    QCOMPARE(take(m_buffer), QByteArray(":DISPlay:WAVE:TIME 50ms\n"
                                        ":DISPlay:WAVE:TRIGger:MODE 3\n"
                                        ":DISPlay:WAVE:TRIGger:SLOPe 1\n"
                                        "DISPlay:WAVE:ITEM:ZOOM U1, 1.0 \n"
                                        "DISPlay:WAVE:CURsor:C1+Pos 0 \n"
                                        "DISPlay:WAVE:CURsor:C2xPos 0 \n"));
}

// The class is declared in a .cpp file, so the moc output has to be included after it to supply
// the code behind Q_OBJECT.
TESMOND_TEST_MAIN(TestWaveWorker)
#include "tst_waveworker.moc"
