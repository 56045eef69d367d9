/*
 * Checks the waveform part of the simulator's data frames and the commands that shape it. Commands
 * go through a local socket, but frames and settings are fetched by direct calls to dataFrame()
 * and settingsText(). point() turns raw bytes into one sample, and the tests build on it to find
 * peaks, zero crossings and the start of a trace. Each data row gets its own simulator from
 * init(), so time base and trigger begin at their defaults.
 */
#include "support/testenv.h"

#include "simulator/instrumentsimulator.h"

#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QtEndian>

#include <cmath>
#include <cstring>

// The simulated instrument's waveforms, read with offsets typed in from the
// wire format: three phase-shifted, slightly distorted supplies at the
// documented places, a screen span that follows the time base command, and
// traces that start at the trigger when one is set.
class TestSimWave : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void waveBlocksAtTheirOffsets();
    void timeBaseSetsTheScreenSpan_data();
    void timeBaseSetsTheScreenSpan();
    void triggerAlignsTheStart_data();
    void triggerAlignsTheStart();
    void commandsReachTheSettings_data();
    void commandsReachTheSettings();

private:
    void send(const QByteArray& command);
    // The middle of stroke i of trace k (2e voltage, 2e + 1 current).
    static float point(const QByteArray& frame, int k, int i);

    // Created in init() and deleted in cleanup(), around every row.
    InstrumentSimulator* m_sim = nullptr;
    QTcpSocket* m_socket = nullptr;
};

void TestSimWave::init()
{
    m_sim = new InstrumentSimulator;
    QVERIFY(m_sim->listen());
    m_socket = new QTcpSocket;
    m_socket->connectToHost(QHostAddress::LocalHost, m_sim->port());
    QVERIFY(m_socket->waitForConnected(3000));
}

void TestSimWave::cleanup()
{
    delete m_socket;
    delete m_sim;
}

void TestSimWave::send(const QByteArray& command)
{
    const int before = m_sim->commands().size();
    m_socket->write(command);
    QVERIFY(m_socket->waitForBytesWritten(1000));
    // Waits until as many commands are listed as the text has newlines, so that a frame fetched
    // afterwards is built with the new settings.
    QTRY_VERIFY(m_sim->commands().size() >= before + command.count('\n'));
}

float TestSimWave::point(const QByteArray& frame, int k, int i)
{
    // Each element takes 38120 bytes, with voltage strokes from byte 64 and current strokes from
    // byte 12064, 8 bytes per stroke. Trace 3, stroke 10 is therefore at 38120 + 12064 + 80 =
    // 50264.
    const int off = 38120 * (k / 2) + (k % 2 ? 12064 : 64) + 8 * i;
    float a;
    float b;
    const quint32 x = qFromLittleEndian<quint32>(frame.constData() + off);
    const quint32 y = qFromLittleEndian<quint32>(frame.constData() + off + 4);
    // Copying the bytes reinterprets them as a float without breaking the aliasing rules; a cast
    // of the value would convert the number instead.
    std::memcpy(&a, &x, 4);
    std::memcpy(&b, &y, 4);
    return (a + b) / 2;
}

namespace {

// point is passed in because it is a private member that a free function cannot name, whereas a
// test method can hand over its address.
int crossings(const QByteArray& frame, int k, float (*point)(const QByteArray&, int, int))
{
    int n = 0;
    // Counts sign changes between neighbouring points. Zero counts as positive, so a trace passing
    // exactly through zero is counted once, not twice.
    for (int i = 1; i < 1001; ++i)
        n += (point(frame, k, i - 1) < 0) != (point(frame, k, i) < 0) ? 1 : 0;
    return n;
}

} // namespace

void TestSimWave::waveBlocksAtTheirOffsets()
{
    const QByteArray f = m_sim->dataFrame();
    for (int e = 0; e < 3; ++e) {
        const int b = 38120 * e;
        QCOMPARE(qFromLittleEndian<qint32>(f.constData() + b + 4), 1);    // has waveforms
        QCOMPARE(qFromLittleEndian<qint32>(f.constData() + b + 20), 1001); // points per screen
        QCOMPARE(qFromLittleEndian<qint32>(f.constData() + b + 28), 1001); // valid points
    }
    // Each stroke goes from its lower to its upper end, and neighbouring
    // strokes meet.
    for (int i = 1; i < 1001; ++i) {
        // Only the voltage of the first element is walked here. The loop starts at 1 because it
        // also reads the stroke 8 bytes before.
        const int off = 64 + 8 * i;
        float lo, hi, prevLo, prevHi;
        std::memcpy(&lo, f.constData() + off, 4);
        std::memcpy(&hi, f.constData() + off + 4, 4);
        std::memcpy(&prevLo, f.constData() + off - 8, 4);
        std::memcpy(&prevHi, f.constData() + off - 4, 4);
        QVERIFY(lo <= hi);
        // Two strokes meet when their ranges overlap: neither may lie wholly above or below the
        // other.
        QVERIFY(lo <= prevHi && hi >= prevLo);
    }
    // 230 V and a few amperes, the three phases 120 degrees apart: the
    // voltages add up to almost nothing at every instant.
    float peakU = 0;
    float peakI = 0;
    for (int i = 0; i < 1001; ++i) {
        peakU = qMax(peakU, qAbs(point(f, 0, i)));
        peakI = qMax(peakI, qAbs(point(f, 1, i)));
        // Traces 0, 2 and 4 are the three voltages. The fundamentals cancel, so the 30 V leave
        // room for the distortion.
        const float sum = point(f, 0, i) + point(f, 2, i) + point(f, 4, i);
        QVERIFY2(qAbs(sum) < 30.0f, qPrintable(QString::number(double(sum))));
    }
    // A 230 V sine peaks at 230 * 1.414 = 325 V, in the middle of these limits.
    QVERIFY(peakU > 300 && peakU < 350);
    QVERIFY(peakI > 2 && peakI < 6);
}

void TestSimWave::timeBaseSetsTheScreenSpan_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("crossings");
    // The numbers fit a 50 Hz supply on ten divisions: 5 ms/div shows 50 ms, and two crossings per
    // 20 ms make 5.
    QTest::newRow("as it starts, 5 ms/div") << QByteArray() << 5;
    QTest::newRow("2ms") << QByteArray(":DISPlay:WAVE:TIME 2ms\n") << 2;
    QTest::newRow("20ms") << QByteArray(":DISPlay:WAVE:TIME 20ms\n") << 20;
    QTest::newRow("100ms") << QByteArray(":DISPlay:WAVE:TIME 100ms\n") << 100;
    QTest::newRow("no time base: unchanged") << QByteArray(":DISPlay:WAVE:TIME fast\n") << 5;
}

void TestSimWave::timeBaseSetsTheScreenSpan()
{
    QFETCH(QByteArray, command);
    QFETCH(int, crossings);
    if (!command.isEmpty())
        send(command);
    // The :: is needed because the fetched column hides the function of the same name.
    const int n = ::crossings(m_sim->dataFrame(), 0, &TestSimWave::point);
    // The phase at the left edge can add or drop a crossing. The integer division allows 1 up to
    // 20 crossings and 3 at 100.
    QVERIFY2(qAbs(n - crossings) <= 1 + crossings / 50, qPrintable(QString::number(n)));
}

void TestSimWave::triggerAlignsTheStart_data()
{
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<int>("trace");
    QTest::addColumn<float>("level"); // of the full scale (3 x range)
    QTest::addColumn<int>("direction");
    // Only the mode is sent, so this row also relies on the default source U1, the rising slope
    // and the zero level.
    QTest::newRow("U1 rising through zero") << QByteArray(":DISPlay:WAVE:TRIGger:MODE 1\n") << 0 << 0.0f << 1;
    QTest::newRow("I2 falling through zero")
        << QByteArray(":DISPlay:WAVE:TRIGger:MODE 2\n:DISPlay:WAVE:TRIGger:SOURce I2 \n"
                      ":DISPlay:WAVE:TRIGger:SLOPe 2\n")
        << 3 << 0.0f << -1;
    // 20 % of the 900 V full scale is 180 V, and the tolerance of 3 % makes that 153 to 207 V.
    QTest::newRow("U3 rising through 20 %")
        << QByteArray(":DISPlay:WAVE:TRIGger:MODE 1\n:DISPlay:WAVE:TRIGger:SOURce U3 \n"
                      ":DISPlay:WAVE:TRIGger:LEVEl 20 \n")
        << 4 << 0.2f << 1;
}

void TestSimWave::triggerAlignsTheStart()
{
    QFETCH(QByteArray, commands);
    QFETCH(int, trace);
    QFETCH(float, level);
    QFETCH(int, direction);
    send(commands);
    // The ranges picked for the signals: 300 V and 5 A (Forlin).
    const float fullScale = trace % 2 ? 15.0f : 900.0f;
    for (int n = 0; n < 3; ++n) {
        const QByteArray f = m_sim->dataFrame();
        const float start = point(f, trace, 0);
        QVERIFY2(qAbs(start - level * fullScale) < 0.03f * fullScale, qPrintable(QString::number(double(start))));
        // Point 10 lies 0.5 ms after the start on a 50 ms screen, early enough that the trace is
        // still moving in the trigger's direction.
        QVERIFY(direction * (point(f, trace, 10) - start) > 0);
        // 37 ms is no multiple of a 20 ms period, so a start that merely followed the clock would
        // show another phase in the next frame.
        QTest::qWait(37);
    }
}

void TestSimWave::commandsReachTheSettings_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // The setting fits the whole screen in microseconds: ten divisions of 200 ms are 2000000.
    QTest::newRow("time base") << QByteArray(":DISPlay:WAVE:TIME 200ms\n") << "GUI/Wave/PeriodLength" << "2000000";
    // Mode, slope and graticule are stored one lower than they are sent.
    QTest::newRow("trigger mode") << QByteArray(":DISPlay:WAVE:TRIGger:MODE 2\n") << "GUI/Wave/IsTriggerType" << "1";
    QTest::newRow("view left") << QByteArray(":DISPlay:WAVE:TRIGger:MODE 1\nDISPlay:WAVE:TRIGger:MODE 3\n")
                               << "GUI/Wave/IsTriggerType" << "2";
    QTest::newRow("slope") << QByteArray(":DISPlay:WAVE:TRIGger:SLOPe 3\n") << "GUI/Wave/TriggerPole" << "2";
    // Sources are numbered like the traces of point(), voltage before current for each element: I3
    // is 2 * 2 + 1 = 5.
    QTest::newRow("source") << QByteArray(":DISPlay:WAVE:TRIGger:SOURce I3 \n") << "GUI/Wave/TriggerSource" << "5";
    // Percentages are stored as fractions, so -12.5 becomes -0.125; the offset of -50 below
    // becomes -0.5 the same way.
    QTest::newRow("level") << QByteArray(":DISPlay:WAVE:TRIGger:LEVEl -12.5 \n") << "GUI/Wave/TriggerThreshold"
                           << "-0.125";
    QTest::newRow("labels") << QByteArray("DISPlay:WAVE:SHOW:LABel 1 \n") << "GUI/Wave/IsWaveInfoOn" << "true";
    QTest::newRow("graticule") << QByteArray("DISPlay:WAVE:SHOW:BACK 3 \n") << "GUI/Wave/BackGrooundStyle" << "2";
    // The element in the key counts from 0, so I2 belongs to Wave1.
    QTest::newRow("zoom") << QByteArray("DISPlay:WAVE:ITEM:ZOOM I2, 2.5 \n") << "GUI/Wave/Wave1CurrentScale"
                          << "2.5";
    QTest::newRow("offset") << QByteArray("DISPlay:WAVE:ITEM:OFFSet U3, -50.00 \n") << "GUI/Wave/Wave2VoltDiff"
                            << "-0.5";
    // One bit per trace, six in all: clearing bit 1 for I1 turns 63 into 61.
    QTest::newRow("trace off") << QByteArray("DISPlay:WAVE:ITEM I1, 0 \n") << "GUI/Wave/WaveSource" << "61";
    QTest::newRow("cursor") << QByteArray("DISPlay:WAVE:CURsor:C2xPos 700 \n") << "GUI/Wave/CursorTwoPosition"
                            << "700";
}

void TestSimWave::commandsReachTheSettings()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, key);
    QFETCH(QString, value);
    send(command);
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(m_sim->settingsText());
    // The file stays open while QSettings reads it by name, so the buffered text has to be written
    // out first.
    file.flush();
    QSettings ini(file.fileName(), QSettings::IniFormat);
    QCOMPARE(ini.value(key).toString(), value);
}

TESMOND_TEST_MAIN(TestSimWave)
#include "tst_simwave.moc"
