/*
 * Tests the integration worker on its own, between a PowerAnalyzer that holds the instrument's
 * data and a QBuffer that collects the commands. Input comes in two ways: data is stored in the
 * PowerAnalyzer and a slot of the worker is then called to read it, or a setter is called
 * directly. Results are read as signals caught by spies and as bytes drained from the buffer.
 * Every test gets new objects, and tests that prepare state through setters drain the buffer
 * before the step they measure, since leftover bytes would count as its result.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "setup/integ/integ.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QSignalSpy>

using namespace InstrumentData;

// The integration worker: the status the instrument's codes give, the exact
// command bytes, the start rules and the update-interval limit.
class TestInteg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void statusFollowsInstrumentCodes_data();
    void statusFollowsInstrumentCodes();
    void timeText_data();
    void timeText();
    void settersSendExactCommands_data();
    void settersSendExactCommands();
    void startStopReset_data();
    void startStopReset();
    void updateIntervalLimit_data();
    void updateIntervalLimit();
    void settingsPacketSendsNothing();
    void resetAndDisconnect();

private:
    // Feeds one status record carrying the integration code.
    void feedCode(quint32 code);
    QByteArray sent();

    Integ* m_integ = nullptr;
    QBuffer* m_device = nullptr;
    PowerAnalyzer* m_pa = nullptr;
};

void TestInteg::init()
{
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    // The packet names no timer keys, and the tests below rely on the time that goes with that:
    // 36000000 seconds, which is 10000 hours.
    deliverSettings(*m_pa, "[SYS]\nIntegMode=Normal\n");
    m_integ = new Integ;
    m_integ->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    // Opened before the worker gets it, because writes to a closed QBuffer fail and no command
    // would be recorded.
    m_device->open(QIODevice::ReadWrite);
    m_integ->setScpiDevice(m_device);
}

void TestInteg::cleanup()
{
    // The worker goes first, since it was given pointers to the other two objects.
    delete m_integ;
    delete m_device;
    delete m_pa;
}

// Works in two steps that must keep this order: the record is stored in the PowerAnalyzer, then
// the worker is told to read it. The record is zero apart from the four bytes at offset 4. A
// failed QVERIFY here records the failure but leaves only this helper, so the calling test goes
// on.
void TestInteg::feedCode(quint32 code)
{
    QByteArray record(StatusSize, '\0');
    put<quint32>(record, 4, code);
    QVERIFY(m_pa->setStatus(record));
    m_integ->onStatusUpdated();
}

// Returns what was written since the last call and empties the buffer, so each call covers just
// the steps between two calls. The copy is taken before the clear and keeps its bytes, as
// QByteArray detaches on change.
QByteArray TestInteg::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    // Clearing the array does not move the device's position. Without the seek the next command
    // would be written at the old offset, behind a gap.
    m_device->seek(0);
    return bytes;
}

// Each row gives codes in the order they arrive and the full list of texts they must cause. A
// known code other than 2 that arrives in the reset state gives "Starting" and then its own text;
// in a later state it gives its own text alone. So {0, 1, 0, 3, 2} yields "Starting" once, at the
// front, and then five texts for five codes.
void TestInteg::statusFollowsInstrumentCodes_data()
{
    QTest::addColumn<QList<quint32>>("codes");
    QTest::addColumn<QStringList>("statuses");

    QTest::newRow("running passes starting") << QList<quint32>{0} << QStringList{"Starting", "Running"};
    QTest::newRow("stopped passes starting") << QList<quint32>{1} << QStringList{"Starting", "Stoped"};
    QTest::newRow("time up passes starting") << QList<quint32>{3} << QStringList{"Starting", "TimeUp"};
    QTest::newRow("held passes starting") << QList<quint32>{4} << QStringList{"Starting", "Held"};
    // A new worker is already in the reset state, so code 2 is no change.
    QTest::newRow("reset code from reset says nothing") << QList<quint32>{2, 2} << QStringList{};
    QTest::newRow("repeated code says it once")
        << QList<quint32>{0, 0, 0} << QStringList{"Starting", "Running"};
    QTest::newRow("full cycle") << QList<quint32>{0, 1, 0, 3, 2}
                                << QStringList{"Starting", "Running", "Stoped", "Running", "TimeUp", "Reset"};
    // Unknown codes name no state: no "Starting" pass, no flap to "Reset".
    QTest::newRow("unknown code from reset") << QList<quint32>{7, 7} << QStringList{};
    // The final 0 is what proves the point: had 5 or 0xFFFFFFFF moved the state, this code would
    // announce "Running" a second time.
    QTest::newRow("unknown code while running")
        << QList<quint32>{0, 5, 0xFFFFFFFFu, 0} << QStringList{"Starting", "Running"};
    QTest::newRow("unknown code while stopped")
        << QList<quint32>{1, 9, 2} << QStringList{"Starting", "Stoped", "Reset"};
}

void TestInteg::statusFollowsInstrumentCodes()
{
    QFETCH(QList<quint32>, codes);
    QFETCH(QStringList, statuses);

    // Both spies must exist before the first code is fed, as a spy records only signals emitted
    // after it was made.
    QSignalSpy own(m_integ, &Integ::statusChanged);
    QSignalSpy shared(m_pa, &PowerAnalyzer::integStatusChanged);
    for (quint32 code : codes)
        feedCode(code);

    QStringList ownTexts, sharedTexts;
    for (const QList<QVariant>& args : own)
        ownTexts << args.at(0).toString();
    for (const QList<QVariant>& args : shared)
        sharedTexts << args.at(0).toString();
    // The worker and the PowerAnalyzer must announce the same texts in the same order, so
    // listeners of either object see the same history.
    QCOMPARE(ownTexts, statuses);
    QCOMPARE(sharedTexts, statuses);
    // Following the instrument's status must never write a command back to it.
    QVERIFY(sent().isEmpty());
}

// The text is hours, minutes and seconds without leading zeros: 3725 = 1 * 3600 + 2 * 60 + 5 gives
// "1,2,5". Hours do not wrap at 24, and parts that are zero stay in the text.
void TestInteg::timeText_data()
{
    QTest::addColumn<uint>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("longest") << 36000000u << "10000,0,0";
    QTest::newRow("mixed") << 3725u << "1,2,5";
    QTest::newRow("zero") << 0u << "0,0,0";
    QTest::newRow("seconds only") << 59u << "0,0,59";
    QTest::newRow("minute boundary") << 3599u << "0,59,59";
    QTest::newRow("one hour") << 3600u << "1,0,0";
}

void TestInteg::timeText()
{
    QFETCH(uint, seconds);
    QFETCH(QString, text);
    QCOMPARE(Integ::timeText(seconds), text);
}

// The values of a row are set one after another and the bytes are all that results. Setting a
// value the worker already holds sends nothing, which covers both a repeated 3725 and the initial
// 36000000. For the D/A time, 90061 = 25 * 3600 + 1 * 60 + 1, hence "25,1,1".
void TestInteg::settersSendExactCommands_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QList<uint>>("values");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("time") << QByteArray("integTime") << QList<uint>{3725} << QByteArray("INTEG:TIM 1,2,5\n");
    QTest::newRow("time twice sends once")
        << QByteArray("integTime") << QList<uint>{3725, 3725} << QByteArray("INTEG:TIM 1,2,5\n");
    QTest::newRow("time unchanged sends nothing")
        << QByteArray("integTime") << QList<uint>{36000000} << QByteArray();
    QTest::newRow("mode continuous") << QByteArray("mode") << QList<uint>{1}
                                     << QByteArray("INTEG:MODE Continuous\n");
    QTest::newRow("mode back to normal") << QByteArray("mode") << QList<uint>{1, 0}
                                         << QByteArray("INTEG:MODE Continuous\nINTEG:MODE Normal\n");
    QTest::newRow("d/a time") << QByteArray("daTime") << QList<uint>{90061}
                              << QByteArray("AOUT:IRTime 25,1,1\n");
}

void TestInteg::settersSendExactCommands()
{
    QFETCH(QByteArray, property);
    QFETCH(QList<uint>, values);
    QFETCH(QByteArray, bytes);

    // setProperty() returns false for a name that is not a declared property, so a misspelt row
    // fails here instead of silently creating a dynamic property.
    for (uint v : values)
        QVERIFY(m_integ->setProperty(property.constData(), v));
    QCOMPARE(sent(), bytes);
    QCOMPARE(m_integ->property(property.constData()).toUInt(), values.last());
    // A mode change reaches the PowerAnalyzer at once, as the mode's name, unlike the times
    // checked below.
    if (property == "mode")
        QCOMPARE(m_pa->integMode(), Integ::modeName(values.last()));
    // The times are the instrument's: the mirror keeps its own until the
    // next settings packet.
    if (property == "integTime")
        QCOMPARE(m_pa->integTimer(), 36000000);
}

// Mode 0 is normal and 1 is continuous. Empty startBytes covers two different outcomes: with
// refused true the worker reports an error, with refused false it ignores the start silently. A
// start is sent from the reset and stopped states, and refused only for continuous mode with time
// 0.
void TestInteg::startStopReset_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("time");
    QTest::addColumn<QList<quint32>>("codes");
    QTest::addColumn<QByteArray>("startBytes");
    QTest::addColumn<bool>("refused");

    QTest::newRow("normal, time 0, reset")
        << 0u << 0u << QList<quint32>{} << QByteArray("INTEG:STAR\n") << false;
    QTest::newRow("continuous, time 0") << 1u << 0u << QList<quint32>{} << QByteArray() << true;
    QTest::newRow("continuous with a time")
        << 1u << 60u << QList<quint32>{} << QByteArray("INTEG:STAR\n") << false;
    QTest::newRow("stopped") << 0u << 60u << QList<quint32>{1} << QByteArray("INTEG:STAR\n") << false;
    QTest::newRow("running") << 0u << 60u << QList<quint32>{0} << QByteArray() << false;
    QTest::newRow("held") << 0u << 60u << QList<quint32>{4} << QByteArray() << false;
    QTest::newRow("time up") << 0u << 60u << QList<quint32>{3} << QByteArray() << false;
}

void TestInteg::startStopReset()
{
    QFETCH(uint, mode);
    QFETCH(uint, time);
    QFETCH(QList<quint32>, codes);
    QFETCH(QByteArray, startBytes);
    QFETCH(bool, refused);

    m_integ->setMode(mode);
    m_integ->setIntegTime(time);
    for (quint32 code : codes)
        feedCode(code);
    const int statusBefore = m_integ->status();
    // Drops the mode and time commands of the preparation. The spies are made after the codes for
    // the same reason, so only the start itself is counted.
    sent();

    QSignalSpy status(m_integ, &Integ::statusChanged);
    QSignalSpy info(m_integ, &Worker::information);
    m_integ->setRunning(true);
    QCOMPARE(sent(), startBytes);
    // A refusal emits the text "Error" through statusChanged as a report only; status() keeps its
    // value, as checked below.
    QCOMPARE(status.count(), refused ? 1 : 0);
    QCOMPARE(info.count(), refused ? 1 : 0);
    if (refused) {
        QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("Error"));
        QCOMPARE(info.at(0).at(0).toString(),
                 QStringLiteral("In continuous mode, the integral time can not be 0!"));
    }
    // Only the instrument moves the status.
    QCOMPARE(m_integ->status(), statusBefore);

    // Stop and reset have no condition on the state: both commands go out in every row, also where
    // nothing was running.
    m_integ->setRunning(false);
    m_integ->reset();
    QCOMPARE(sent(), QByteArray("INTEG:STOP\nINTEG:RESET\n"));
}

// The time is in seconds and the rate in milliseconds. A non-zero time is raised to rate / 1000,
// rounded down, when it is smaller: 5500 gives 5, so 1 becomes 5, while 500 gives 0 and leaves 1
// alone. The bytes are empty in every row.
void TestInteg::updateIntervalLimit_data()
{
    QTest::addColumn<uint>("time");
    QTest::addColumn<uint>("rate");
    QTest::addColumn<uint>("expected");
    QTest::addColumn<QByteArray>("bytes");

    // The instrument raises its own time with the interval: the program
    // follows without a command.
    QTest::newRow("raised to the interval") << 1u << 2000u << 2u << QByteArray();
    QTest::newRow("odd interval rounds down") << 1u << 5500u << 5u << QByteArray();
    QTest::newRow("below one second") << 1u << 500u << 1u << QByteArray();
    QTest::newRow("equal to the interval") << 2u << 2000u << 2u << QByteArray();
    QTest::newRow("zero means no limit") << 0u << 20000u << 0u << QByteArray();
    QTest::newRow("long time") << 3600u << 20000u << 3600u << QByteArray();
}

void TestInteg::updateIntervalLimit()
{
    QFETCH(uint, time);
    QFETCH(uint, rate);
    QFETCH(uint, expected);
    QFETCH(QByteArray, bytes);

    m_integ->setIntegTime(time);
    sent();
    QSignalSpy timeSpy(m_integ, &Integ::integTimeChanged);
    QSignalSpy rateSpy(m_integ, &Integ::upRateChanged);
    // The instrument's interval arrives with a configuration block.
    deliverSettings(*m_pa, QByteArray("[SYS]\nUPDATERATE=") + QByteArray::number(rate) + "\n");
    // Reads the interval that the line above stored, so the two calls cannot change places.
    m_integ->onConfigUpdated();

    QCOMPARE(m_integ->upRate(), rate);
    QCOMPARE(m_integ->integTime(), expected);
    QCOMPARE(sent(), bytes);
    // The signal marks a change only, so a new row must not use an interval the worker already
    // holds.
    QCOMPARE(rateSpy.count(), 1);
    QCOMPARE(timeSpy.count(), expected == time ? 0 : 1);
    if (expected != time)
        QCOMPARE(timeSpy.at(0).at(0).toUInt(), expected);

    // The same interval again changes nothing.
    m_integ->onConfigUpdated();
    QCOMPARE(rateSpy.count(), 1);
    QVERIFY(sent().isEmpty());
}

void TestInteg::settingsPacketSendsNothing()
{
    // The time arrives in three keys and is joined into seconds: 1 * 3600 + 2 * 60 + 5 = 3725, and
    // 30 for the D/A time.
    deliverSettings(*m_pa, "[SYS]\nIntegMode=continuous\nIntegTimerH=1\nIntegTimerM=2\nIntegTimerS=5\n"
                           "IntegDATimeH=0\nIntegDATimeM=0\nIntegDATimeS=30\nDA4=true\n");
    QSignalSpy mode(m_integ, &Integ::modeChanged);
    QSignalSpy time(m_integ, &Integ::integTimeChanged);
    QSignalSpy da(m_integ, &Integ::daTimeChanged);
    QSignalSpy avb(m_integ, &Integ::daAvaliabled);
    m_integ->onSettingsUpdated();
    // Any mode text but "Normal" reads as Continuous.
    QCOMPARE(m_integ->mode(), 1u);
    QCOMPARE(m_integ->integTime(), 3725u);
    QCOMPARE(m_integ->daTime(), 30u);
    QCOMPARE(time.at(0).at(0).toUInt(), 3725u);
    QCOMPARE(avb.at(0).at(0).toBool(), true);
    // Announced every time, also when nothing changed; never a command.
    m_integ->onSettingsUpdated();
    QCOMPARE(mode.count(), 2);
    QCOMPARE(da.count(), 2);
    QVERIFY(sent().isEmpty());

    // This packet lacks the timer and DA4 keys. They fall back to 36000000 and false; the 3725 and
    // true of the earlier packet are not kept.
    deliverSettings(*m_pa, "[SYS]\nIntegMode=Normal\n");
    m_integ->onSettingsUpdated();
    QCOMPARE(m_integ->mode(), 0u);
    QCOMPARE(m_integ->integTime(), 36000000u);
    QCOMPARE(avb.last().at(0).toBool(), false);
}

// Separates two kinds of reset. resetSettings() restores mode and time but leaves the status
// alone, while a disconnect resets the status, and neither sends a command for it to the
// instrument in the part checked here.
void TestInteg::resetAndDisconnect()
{
    m_integ->setMode(1);
    m_integ->setIntegTime(10);
    // Puts the worker in the running state, so that the disconnect below has a change to announce.
    feedCode(0);
    sent();

    QSignalSpy status(m_integ, &Integ::statusChanged);
    m_integ->resetSettings();
    QCOMPARE(m_integ->mode(), 0u);
    QCOMPARE(m_integ->integTime(), 36000000u);
    QCOMPARE(m_pa->integMode(), QStringLiteral("Normal"));
    QVERIFY(sent().isEmpty());
    QCOMPARE(status.count(), 0);

    // The second call finds the status already reset and stays silent, hence one signal for two
    // calls.
    m_integ->onDisconected();
    m_integ->onDisconected();
    QCOMPARE(status.count(), 1);
    QCOMPARE(status.at(0).at(0).toString(), QStringLiteral("Reset"));
}

// The .moc include that follows is needed because the Q_OBJECT class is defined in this source
// file, so its meta-object code has to be compiled here too.
TESMOND_TEST_MAIN(TestInteg)
#include "tst_integ.moc"
