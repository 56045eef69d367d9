/*
 * Runs an Accurate worker against a PowerAnalyzer and an in-memory QBuffer that takes the place of
 * the instrument link. A test puts the analyzer into a known state, calls a setter or emits an
 * analyzer signal, then looks at three outlets: the bytes in the buffer, the values mirrored in
 * the analyzer, and the signals of both objects. Settings reach the worker in two steps, first
 * into the analyzer and then through onSettingsUpdated, which makes the worker read them again. Qt
 * Test calls init and cleanup around each test function and each data row, so no row inherits
 * objects from the one before.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "setup/system/accurate.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QSettings>
#include <QSignalSpy>

using namespace InstrumentData;

// The accuracy worker: the exact command bytes of each filter and averaging
// change by model class, what it writes into the settings mirror, the depth
// each averaging type keeps, and what settings packets, the integration
// start and the factory reset leave behind.
class TestAccurate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commands_data();
    void commands();
    void unchangedOrOutOfRangeSendsNothing_data();
    void unchangedOrOutOfRangeSendsNothing();
    void mirrorOfEachModelClass();
    void typeBringsItsOwnDepth_data();
    void typeBringsItsOwnDepth();
    void settingsPacketOnlyReReads();
    void integrationStartEndsAveraging();
    void resetWritesTheDefaultsIntoTheMirror();
    void zeroGoesToTheEngine();
    void storedUnderItsName();

private:
    QByteArray sent();
    void setModel(const QString& model);

    // Owned by the fixture through raw pointers: init creates all three and cleanup deletes them.
    // A test that replaces one must leave a valid pointer here for cleanup.
    PowerAnalyzer* m_pa = nullptr;
    Accurate* m_worker = nullptr;
    QBuffer* m_device = nullptr;
};

// Stored settings are cleared before the worker exists, because a worker can pick up values kept
// under its object name. The analyzer gets a minimal settings text before the worker is attached
// to it.
void TestAccurate::init()
{
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    deliverSettings(*m_pa, "[Setup]\nMode=RMS\n");
    m_worker = new Accurate;
    m_worker->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_worker->setScpiDevice(m_device);
}

// The worker goes first because it was handed pointers to the other two.
void TestAccurate::cleanup()
{
    delete m_worker;
    delete m_device;
    delete m_pa;
}

// Returns what was written since the last call and empties the buffer, so a test can drop setup
// traffic by ignoring the result. The copy is taken before clearing. Without the seek, the next
// write would start at the old offset instead of at the beginning.
QByteArray TestAccurate::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    m_device->seek(0);
    return bytes;
}

// The model decides the form of the commands and the mirror keys, so the worker is made to read
// again before any setter runs. That also emits initialized, so a spy counting that signal has to
// be created afterwards.
void TestAccurate::setModel(const QString& model)
{
    m_pa->setModel(model);
    m_worker->onSettingsUpdated();
}

// Elements count from zero here but channels count from one in the commands: element 1 gives U2
// and I2. For lineFilter the value is an index, not a frequency: 2 is sent as 500 and 3 as 1000.
void TestAccurate::commands_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("element");
    QTest::addColumn<QByteArray>("bytes");
    // Display-mirroring models: per element, voltage channel first.
    QTest::newRow("mirroring: line filter 500 Hz, element 2")
        << "Forlin"
        << "lineFilter" << 2 << 1
        << QByteArray(":INP:FILT:LINE:SWITCH U2, 500\n:INP:FILT:LINE:SWITCH I2, 500\n");
    // The comparison is byte for byte, so the long INPUT:FILTER spelling here and the short
    // INP:FILT spelling of other rows are both part of the expectation.
    QTest::newRow("mirroring: line filter switch on, element 1")
        << "Dulmeth"
        << "lineFilterOn" << 1 << 0
        << QByteArray(":INPUT:FILTER:LINE:SWITCH U1, 1\n:INPUT:FILTER:LINE:SWITCH I1, 1\n");
    QTest::newRow("mirroring: frequency filter on, element 3")
        << "Essavar"
        << "freqFilterOn" << 1 << 2
        << QByteArray(":INP:FILT:FREQ:SWITch U3, 1\n:INP:FILT:FREQ:SWITch I3, 1\n");
    // Other models: one command for the whole instrument.
    QTest::newRow("other: line filter 1000 Hz")
        << "Corvane"
        << "lineFilter" << 3 << 1 << QByteArray(":INP:FILT:LINE:VALUE 1000\n");
    QTest::newRow("other: line filter switch on")
        << "Arvex"
        << "lineFilterOn" << 1 << 0 << QByteArray(":INPUT:FILTER:LINE 1\n");
    // Element 2 is passed in, yet no channel appears in the expected command.
    QTest::newRow("other: frequency filter on, element 3")
        << "Bristan"
        << "freqFilterOn" << 1 << 2 << QByteArray(":INP:FILT:FREQ 1\n");
    // The averaging setters take no element; the 0 in that column is filler from here on.
    QTest::newRow("averaging on") << "Arvex"
                                  << "averageOn" << 1 << 0 << QByteArray(":MEAS:AVER:STAT 1\n");
    QTest::newRow("linear averaging") << "Forlin"
                                      << "avgType" << 1 << 0 << QByteArray(":MEAS:AVER:TYP LIN\n");
    QTest::newRow("another type is exponential") << "Forlin"
                                                 << "avgType" << 5 << 0 << QByteArray(":MEAS:AVER:TYP EXP\n");
    QTest::newRow("count 32") << "Forlin"
                              << "avgCount" << 32 << 0 << QByteArray(":MEAS:AVER:COUN 32\n");
}

// The last branch takes whatever is left as avgCount, so a new change name in the table needs a
// branch of its own.
void TestAccurate::commands()
{
    QFETCH(QString, model);
    QFETCH(QString, change);
    QFETCH(int, value);
    QFETCH(int, element);
    QFETCH(QByteArray, bytes);
    setModel(model);
    if (change == QLatin1String("lineFilter"))
        m_worker->setLineFilter(uint(value), element);
    else if (change == QLatin1String("lineFilterOn"))
        m_worker->setLineFilterOn(value != 0, element);
    else if (change == QLatin1String("freqFilterOn"))
        m_worker->setFreqFilterOn(value != 0, element);
    else if (change == QLatin1String("averageOn"))
        m_worker->setAverageOn(value != 0);
    else if (change == QLatin1String("avgType"))
        m_worker->setAvgType(uint(value));
    else
        m_worker->setAvgCount(uint(value));
    QCOMPARE(sent(), bytes);
}

// Each row must be stopped by one condition. Index 0 and a frequency filter value of 0 equal the
// fresh state, while the rows with a bad element ask for a real change, so the element is what
// stops them.
void TestAccurate::unchangedOrOutOfRangeSendsNothing_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("element");
    QTest::newRow("line filter index 4") << "lineFilter" << 4 << 0;
    QTest::newRow("line filter already off") << "lineFilter" << 0 << 1;
    QTest::newRow("line filter of element 3 (no such)") << "lineFilter" << 1 << 3;
    QTest::newRow("switch of a negative element") << "lineFilterOn" << 1 << -1;
    QTest::newRow("frequency filter already off") << "freqFilterOn" << 0 << 2;
    QTest::newRow("frequency filter of element 7") << "freqFilterOn" << 1 << 7;
}

void TestAccurate::unchangedOrOutOfRangeSendsNothing()
{
    QFETCH(QString, change);
    QFETCH(int, value);
    QFETCH(int, element);
    // A model with per-element commands, so that the element number matters.
    setModel(QStringLiteral("Forlin"));
    QSignalSpy filter(m_worker, &Accurate::lineFilterChanged);
    QSignalSpy lineOn(m_worker, &Accurate::lineFilterOnChanged);
    QSignalSpy freqOn(m_worker, &Accurate::freqFilterOnChanged);
    if (change == QLatin1String("lineFilter"))
        m_worker->setLineFilter(uint(value), element);
    else if (change == QLatin1String("lineFilterOn"))
        m_worker->setLineFilterOn(value != 0, element);
    else
        m_worker->setFreqFilterOn(value != 0, element);
    QVERIFY(sent().isEmpty());
    // Counts cannot be negative, so a sum of zero means that none of the three signals fired.
    QCOMPARE(filter.count() + lineOn.count() + freqOn.count(), 0);
}

void TestAccurate::mirrorOfEachModelClass()
{
    // Another model: one frequency filter key, and the line filter index of
    // element 0 whichever element was named.
    setModel(QStringLiteral("Corvane"));
    // Element 1 is named, but the index is read back from element 0. Setting a nonzero index also
    // turns the mirrored switch on.
    m_worker->setLineFilter(2, 1);
    QCOMPARE(m_pa->lineFilterIndex(0), 2u);
    QVERIFY(m_pa->lineFilter(0));
    sent();
    m_worker->setLineFilter(0, 1);
    // Index 0 has a command form of its own, OFF, rather than a VALUE of 0.
    QCOMPARE(sent(), QByteArray(":INP:FILT:LINE OFF\n"));
    QCOMPARE(m_pa->lineFilterIndex(0), 0u);
    // Set through element 2 and read back through 0 and 1, which shows that the key is shared.
    m_worker->setFreqFilterOn(true, 2);
    QVERIFY(m_pa->freqFilter(0));
    QVERIFY(m_pa->freqFilter(1));

    // A display-mirroring model: each element has its own keys.
    setModel(QStringLiteral("Forlin"));
    QSignalSpy indexSignal(m_pa, &PowerAnalyzer::lineFilterIndexChanged);
    m_worker->setLineFilter(3, 2);
    QCOMPARE(m_pa->lineFilterIndex(2), 3u);
    QCOMPARE(m_pa->lineFilterIndex(0), 0u);
    QCOMPARE(indexSignal.count(), 1);
    // The second signal argument is the element; the index just set is 3, so the two cannot be
    // confused.
    QCOMPARE(indexSignal.at(0).at(1).toUInt(), 2u);
    m_worker->setFreqFilterOn(true, 1);
    QVERIFY(m_pa->freqFilter(1));
    // Still off although the shared key was switched on under the previous model, so the two model
    // classes do not read the same key.
    QVERIFY(!m_pa->freqFilter(0));
}

// Here count is the depth expected after the switch, with 8 as the fallback. Type 7 must give 8,
// not the 64 or 32 stored for the two known types.
void TestAccurate::typeBringsItsOwnDepth_data()
{
    QTest::addColumn<QByteArray>("mirror");
    QTest::addColumn<uint>("type");
    QTest::addColumn<uint>("count");
    QTest::newRow("linear, key absent") << QByteArray() << 1u << 8u;
    QTest::newRow("linear 16.9 truncated") << QByteArray("LINE_Depth=16.9\n") << 1u << 16u;
    QTest::newRow("unknown type reads 8") << QByteArray("LINE_Depth=64\nEXP_Depth=32\n") << 7u << 8u;
}

void TestAccurate::typeBringsItsOwnDepth()
{
    QFETCH(QByteArray, mirror);
    QFETCH(uint, type);
    QFETCH(uint, count);
    // Starts from type 2 so that both 1 and 7 are real changes. The short row keys are expanded to
    // their full form: LINE_Depth becomes AVEG\LINE_Depth in the SYS group.
    deliverSettings(*m_pa, "[Setup]\nMode=RMS\n[SYS]\nAVEG\\Type=2\n" +
                               mirror.replace("LINE_", "AVEG\\LINE_").replace("EXP_", "AVEG\\EXP_"));
    m_worker->onSettingsUpdated();
    QList<QString> fired;
    // The recording's context: gone before what it records into.
    QObject recording;
    connect(m_worker, &Accurate::avgTypeChanged, &recording, [&] { fired << QStringLiteral("type"); });
    connect(m_worker, &Accurate::avgCountChanged, &recording, [&] { fired << QStringLiteral("count"); });
    m_worker->setAvgType(type);
    QCOMPARE(m_worker->avgCount(), count);
    // The order matters as well: type is announced before count.
    QCOMPARE(fired, (QList<QString>{"type", "count"}));
    // The count goes to the depth of the type now held.
    sent();
    // 64 differs from the 8 or 16 held by now, so a command is due.
    m_worker->setAvgCount(64);
    QCOMPARE(sent(), QByteArray(":MEAS:AVER:COUN 64\n"));
    if (type == 1)
        QCOMPARE(m_pa->avgDepth(1), 64.0);
}

void TestAccurate::settingsPacketOnlyReReads()
{
    QSignalSpy reread(m_worker, &Accurate::initialized);
    QSignalSpy averaging(m_worker, &Accurate::averageOnChanged);
    QSignalSpy type(m_worker, &Accurate::avgTypeChanged);
    // The group number is the zero-based element: Element1 is read back as element 1, and element
    // 0, which has no group, reads as off.
    deliverSettings(*m_pa, "[Setup]\nMode=RMS\n[SYS]\nAVEG\\Switch=true\nAVEG\\Type=1\nAVEG\\LINE_Depth=32\n"
                           "[Element1]\nI\\IsSwLineFilterOn=true\nU\\LineFilterIndex=2\n");
    m_worker->onSettingsUpdated();
    QCOMPARE(reread.count(), 1);
    QCOMPARE(averaging.count() + type.count(), 0);
    QVERIFY(m_worker->averageOn());
    QCOMPARE(m_worker->avgType(), 1u);
    QCOMPARE(m_worker->avgCount(), 32u);
    QVERIFY(m_worker->lineFilterOn(1));
    QCOMPARE(m_worker->lineFilter(1), 2u);
    QVERIFY(!m_worker->lineFilterOn(0));
    // Values that came from the settings are not echoed back as commands.
    QVERIFY(sent().isEmpty());
}

void TestAccurate::integrationStartEndsAveraging()
{
    QSignalSpy averaging(m_worker, &Accurate::averageOnChanged);
    QSignalSpy reread(m_worker, &Accurate::initialized);
    // With averaging already off, a start has nothing to end and stays silent.
    emit m_pa->integStatusChanged(QStringLiteral("Starting"));
    QCOMPARE(averaging.count(), 0);
    m_worker->setAverageOn(true);
    sent();
    // Drops the signal caused by the setter above, so the later count covers the integration start
    // alone.
    averaging.clear();
    emit m_pa->integStatusChanged(QStringLiteral("Running"));
    QVERIFY(m_worker->averageOn());
    emit m_pa->integStatusChanged(QStringLiteral("Starting"));
    QVERIFY(!m_worker->averageOn());
    QVERIFY(!m_pa->avgStatus());
    QCOMPARE(averaging.count(), 1);
    // One re-read over the whole test: neither the first start nor Running caused one.
    QCOMPARE(reread.count(), 1);
    QVERIFY(sent().isEmpty());
}

void TestAccurate::resetWritesTheDefaultsIntoTheMirror()
{
    setModel(QStringLiteral("Forlin"));
    // Every value is moved off its default first, otherwise the checks after the reset would pass
    // without it doing anything.
    m_worker->setLineFilter(2, 1);
    m_worker->setFreqFilterOn(true, 2);
    m_worker->setAverageOn(true);
    m_worker->setAvgType(1);
    m_worker->setAvgCount(64);
    sent();
    QSignalSpy reread(m_worker, &Accurate::initialized);
    m_worker->resetSettings();
    QCOMPARE(reread.count(), 1);
    QVERIFY(sent().isEmpty());
    QCOMPARE(m_worker->lineFilter(1), 0u);
    QVERIFY(!m_worker->freqFilterOn(2));
    QVERIFY(!m_worker->averageOn());
    QCOMPARE(m_worker->avgType(), 2u);
    QCOMPARE(m_worker->avgCount(), 8u);
    QCOMPARE(m_pa->lineFilterIndex(1), 0u);
    QVERIFY(!m_pa->freqFilter(2));
    QVERIFY(!m_pa->avgStatus());
    QCOMPARE(m_pa->avgType(), 2u);
    // The linear depth was 64 and returns to 8 even though the type is now 2, so the reset covers
    // both depths.
    QCOMPARE(m_pa->avgDepth(1), 8.0);
    QCOMPARE(m_pa->avgDepth(2), 8.0);
}

void TestAccurate::zeroGoesToTheEngine()
{
    QSignalSpy requested(m_pa, &PowerAnalyzer::zeroCalibrationRequested);
    m_worker->execZero();
    QCOMPARE(requested.count(), 1);
    // Never straight onto the link, where its answer would meet the packet
    // reader.
    QVERIFY(sent().isEmpty());
    // Without a link there is no one to ask.
    m_worker->setScpiDevice(nullptr);
    // Must be registered before the call; Qt Test fails the test if the announced warning does not
    // arrive.
    QTest::ignoreMessage(QtWarningMsg, "SCPI device is NULL, can not write scpi command!!");
    m_worker->execZero();
    QCOMPARE(requested.count(), 1);
}

void TestAccurate::storedUnderItsName()
{
    // The name is set before the values, since it is what the second worker finds them by. 32
    // differs from the default count of 8, so reading it back proves a restore.
    m_worker->setObjectName(QStringLiteral("accurate"));
    m_worker->setAvgCount(32);
    m_worker->setLineFilterOn(true, 0);
    // The buffer outlives the first worker, so its commands are dropped here to keep the last
    // check about the second one.
    sent();
    delete m_worker;
    m_worker = new Accurate;
    m_worker->setObjectName(QStringLiteral("accurate"));
    QCOMPARE(m_worker->avgCount(), 32u);
    QVERIFY(m_worker->lineFilterOn(0));
    // Restored before the worker has an analyzer or a link: nothing goes out.
    m_worker->setPowerAnalyzer(m_pa);
    m_worker->setScpiDevice(m_device);
    QVERIFY(sent().isEmpty());
}

// The moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
TESMOND_TEST_MAIN(TestAccurate)
#include "tst_accurate.moc"
