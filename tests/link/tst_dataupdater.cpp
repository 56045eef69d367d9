/*
 * Runs a DataUpdater over a TCP connection to an InstrumentSimulator and judges it from two sides:
 * the commands the simulator received and the signals the engine emitted. A test that concerns the
 * opening exchange sets up the simulator before it starts the engine; the others wait for a first
 * frame through dataCount() and then change the simulator's behaviour. Signals are kept as text in
 * m_events, so their order can be compared. The settings file and the PowerAnalyzer singleton are
 * shared by the tests, and the timed checks count on a poll period of 300 ms.
 */
#include "support/testenv.h"

#include "support/instrumentdata.h"

#include "core/poweranalyzer.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "simulator/instrumentsimulator.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

QByteArray mirrorText()
{
    QFile file(InstrumentData::mirrorPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Fault = InstrumentSimulator::Fault;

} // namespace

// The engine against the simulated instrument on a loopback port.
class TestDataUpdater : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sessionCommandOrder();
    void writeScpiWithoutTransport();
    void pollsDoNotPileUpWhileReplyAwaited();
    void idleLinkDoesNotSpin();
    void invalidHeaderRepeatsLastQuery_data();
    void invalidHeaderRepeatsLastQuery();
    void faultyRepliesAreSurvived_data();
    void faultyRepliesAreSurvived();
    void compressedStream();
    void bundleRecordsInOrder();
    void headerOnlyTimeoutEndsLink();
    void watchdogExpires();
    void modeChange_data();
    void modeChange();
    void newerModeRequestFinishesOlder();
    void cancelledModeRequestNeverSent();
    void pauseAndResume();
    void conversionProgress();
    void failedProgressReplyEndsLink();
    void closeReleasesRemoteMode();
    void timerDefaults();
    void pollPeriodIsKept();
    void hostileSettingsValueStaysText();

private:
    void startEngine();
    // Records of the signals in the order they came.
    QStringList m_events;
    // Raw pointers made in init() and deleted in cleanup(), so each test and each data row has its
    // own three objects.
    InstrumentSimulator* m_sim = nullptr;
    NetworkPADevice* m_device = nullptr;
    DataUpdater* m_engine = nullptr;
};

void TestDataUpdater::init()
{
    TestEnv::clearSettings();
    m_events.clear();
    m_sim = new InstrumentSimulator;
    QVERIFY(m_sim->listen());
    m_sim->setModel(QStringLiteral("ZUBForlin"));
    m_device = new NetworkPADevice;
    m_device->setPort(m_sim->port());
    m_engine = new DataUpdater;
    m_engine->setPowerAnalyzer(PowerAnalyzer::instance());
    // These connections stay for the whole test, so a test can look back at what came before a
    // point, and they end when cleanup() deletes the engine.
    connect(m_engine, &DataUpdater::settingsUpdated, this, [this]() { m_events << "settings"; });
    connect(m_engine, &DataUpdater::configUpdated, this, [this]() { m_events << "config"; });
    connect(m_engine, &DataUpdater::dataUpdated, this,
            [this](uint n) { m_events << QStringLiteral("data%1").arg(n); });
    connect(m_engine, &DataUpdater::statusUpdated, this, [this]() { m_events << "status"; });
    connect(m_engine, &DataUpdater::statusOperate, this, [this]() { m_events << "operate"; });
    connect(m_engine, &DataUpdater::timeout, this, [this]() { m_events << "timeout"; });
}

// The order matters: the engine stops and goes before the device it was started with, and the
// simulator goes last so the link still has its peer while it closes.
void TestDataUpdater::cleanup()
{
    m_engine->stop();
    delete m_engine;
    m_device->closeLink();
    delete m_device;
    delete m_sim;
}

void TestDataUpdater::startEngine()
{
    QVERIFY(m_device->connectTo(QStringLiteral("127.0.0.1")));
    m_engine->start(m_device);
}

void TestDataUpdater::sessionCommandOrder()
{
    startEngine();
    QTRY_VERIFY(m_engine->dataCount() >= 2);
    const QList<QByteArray> commands = m_sim->commands();
    QVERIFY(commands.size() >= 6);
    // The first two commands come from the device inside connectTo(), the other three from the
    // engine, which asks for the settings before the first frame.
    QCOMPARE(commands.mid(0, 5), (QList<QByteArray>{"*IDN?\n", "COMM:REM 1\n", "START:SYNC:DATA\n",
                                                    "SYNC:SETTINGS?\n", "SYNC:ALL?\n"}));
    // The settings came first and were written over the mirror unchanged.
    QCOMPARE(m_events.first(), QStringLiteral("settings"));
    QCOMPARE(mirrorText(), m_sim->settingsText());
    QVERIFY(m_events.contains(QStringLiteral("data1")));
    QVERIFY(m_events.contains(QStringLiteral("data2")));
}

void TestDataUpdater::writeScpiWithoutTransport()
{
    QTest::ignoreMessage(QtWarningMsg, "DataUpdater::writeScpi(*TRG\n), invalid PADevice");
    QCOMPARE(m_engine->writeScpi("*TRG\n"), qint64(-1));
}

void TestDataUpdater::pollsDoNotPileUpWhileReplyAwaited()
{
    startEngine();
    QTRY_VERIFY(m_engine->dataCount() >= 1);
    const int before = m_sim->commandCount("SYNC:ALL?");
    m_sim->setSilent(true);
    // About six ticks pass; one query goes out and the rest wait for its reply.
    QTest::qWait(1800);
    QCOMPARE(m_sim->commandCount("SYNC:ALL?"), before + 1);
}

void TestDataUpdater::idleLinkDoesNotSpin()
{
    startEngine();
    QTRY_VERIFY(m_engine->dataCount() >= 1);
    m_sim->setSilent(true);
    // Longer than one 300 ms tick, so the unanswered query is already out and the spy counts
    // nothing but waiting. The 1500 ms after it hold about five ticks, which leaves room below the
    // limit of 8.
    QTest::qWait(350);
    QSignalSpy runs(m_engine, &DataUpdater::processNextTask);
    QTest::qWait(1500);
    // One scheduler run per tick at most, not one per event-loop pass.
    QVERIFY2(runs.count() <= 8, qPrintable(QString::number(runs.count())));
}

void TestDataUpdater::invalidHeaderRepeatsLastQuery_data()
{
    QTest::addColumn<bool>("onSettings");
    QTest::newRow("after SYNC:SETTINGS?") << true;
    QTest::newRow("after SYNC:ALL?") << false;
}

void TestDataUpdater::invalidHeaderRepeatsLastQuery()
{
    QFETCH(bool, onSettings);
    // Injected before the start, the bad header hits the first framed reply, the settings; the
    // other row waits for a frame first so that it hits a SYNC:ALL? reply.
    if (onSettings)
        m_sim->injectFault(Fault::BadMagic);
    startEngine();
    if (!onSettings) {
        QTRY_VERIFY(m_engine->dataCount() >= 1);
        m_sim->injectFault(Fault::BadMagic);
        const uint count = m_engine->dataCount();
        // Two more frames show that the engine got past the bad reply; a settings count still at 1
        // shows it repeated SYNC:ALL? and did not start the session over.
        QTRY_VERIFY(m_engine->dataCount() >= count + 2);
        QCOMPARE(m_sim->commandCount("SYNC:SETTINGS?"), 1);
    } else {
        QTRY_VERIFY(m_events.contains(QStringLiteral("settings")));
        QCOMPARE(m_sim->commandCount("SYNC:SETTINGS?"), 2);
        QTRY_VERIFY(m_engine->dataCount() >= 1);
    }
}

void TestDataUpdater::faultyRepliesAreSurvived_data()
{
    QTest::addColumn<int>("fault");
    QTest::newRow("split writes") << int(Fault::SplitWrites);
    QTest::newRow("two packets in one write") << int(Fault::TwoPackets);
    QTest::newRow("oversized length") << int(Fault::OversizedLength);
    QTest::newRow("inflates too large") << int(Fault::OversizedInflate);
    QTest::newRow("bad zlib") << int(Fault::BadZlib);
    QTest::newRow("unknown type") << int(Fault::UnknownType);
    QTest::newRow("short frame") << int(Fault::ShortFrame);
    QTest::newRow("truncated bundle") << int(Fault::TruncatedBundle);
    QTest::newRow("header only -1") << int(Fault::HeaderOnlyNone);
    QTest::newRow("header only 4") << int(Fault::HeaderOnlyIdle);
}

void TestDataUpdater::faultyRepliesAreSurvived()
{
    QFETCH(int, fault);
    startEngine();
    QTRY_VERIFY(m_engine->dataCount() >= 1);
    const uint before = m_engine->dataCount();
    m_sim->injectFault(Fault(fault), 2);
    // Whatever came, frames keep coming afterwards and the link stays up.
    QTRY_VERIFY_WITH_TIMEOUT(m_engine->dataCount() >= before + 3, 8000);
    QVERIFY(!m_events.contains(QStringLiteral("timeout")));
    // Every frame counted was announced once, in order.
    QStringList data = m_events.filter(QRegularExpression(QStringLiteral("^data")));
    // Index 0 pairs with data1, so a lost frame (data1, data3) or a doubled one (data1, data1)
    // fails at index 1.
    for (int i = 0; i < data.size(); ++i)
        QCOMPARE(data.at(i), QStringLiteral("data%1").arg(i + 1));
}

void TestDataUpdater::compressedStream()
{
    // Set before the start so the settings reply is compressed too; the mirror must still match
    // the plain text.
    m_sim->setCompression(true);
    startEngine();
    QTRY_VERIFY(m_engine->dataCount() >= 2);
    QCOMPARE(mirrorText(), m_sim->settingsText());
    QCOMPARE(m_events.first(), QStringLiteral("settings"));
}

void TestDataUpdater::bundleRecordsInOrder()
{
    m_sim->setBundleMode(true);
    // The expected events follow the records by position: 1 gives config, each 0 a data frame, 3
    // status. The 7 in the middle leaves no event between data1 and data2, and the records after
    // it are still read.
    m_sim->setBundleRecords({1, 0, 7, 0, 3});
    startEngine();
    // Four frames mean a second bundle has been read, so the first one's closing status is already
    // recorded.
    QTRY_VERIFY(m_engine->dataCount() >= 4);
    const int first = m_events.indexOf(QStringLiteral("config"));
    QVERIFY(first > 0);
    QCOMPARE(m_events.mid(first, 4), (QStringList{"config", "data1", "data2", "status"}));
}

void TestDataUpdater::headerOnlyTimeoutEndsLink()
{
    startEngine();
    QTRY_VERIFY(m_engine->dataCount() >= 1);
    // The engine runs with its default watchdog of 20 s, far beyond the 5 s QTRY_VERIFY waits, so
    // the timeout seen here comes from the reply itself.
    m_sim->injectFault(Fault::HeaderOnlyTimeout);
    QTRY_VERIFY(m_events.contains(QStringLiteral("timeout")));
}

void TestDataUpdater::watchdogExpires()
{
    // Two poll periods. The bounds at the end follow from it: 570 is 600 less the 5 % by which a
    // coarse Qt timer may be early, and 800 lies below 900, the next poll tick, so an expiry
    // tested only at polls would come too late.
    m_engine->setWatchdogInterval(600);
    QElapsedTimer sinceLastPacket;
    qint64 silentFor = -1;
    // The recording's context: gone before what it records into.
    QObject recording;
    connect(m_engine, &DataUpdater::dataUpdated, &recording, [&sinceLastPacket] { sinceLastPacket.start(); });
    connect(m_engine, &DataUpdater::timeout, &recording,
            [&sinceLastPacket, &silentFor] { silentFor = sinceLastPacket.elapsed(); });
    startEngine();
    QTRY_VERIFY(m_engine->dataCount() >= 1);
    QVERIFY(!m_events.contains(QStringLiteral("timeout")));
    m_sim->setSilent(true);
    QTRY_VERIFY_WITH_TIMEOUT(m_events.contains(QStringLiteral("timeout")), 3000);
    QCOMPARE(m_events.count(QStringLiteral("timeout")), 1);
    // The link ends the set time after the last packet, not a poll or two
    // later and not sooner.
    QVERIFY2(silentFor >= 570 && silentFor < 800, qPrintable(QString::number(silentFor)));
}

void TestDataUpdater::modeChange_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("forced");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("answer");
    QTest::newRow("confirmed") << "DC"
                               << "" << QByteArray(":INP:MODE DC\n") << "DC";
    QTest::newRow("lower-case vmean") << "vmean"
                                      << "" << QByteArray(":INP:MODE MEAN\n") << "MEAN";
    // The answer is the mode the instrument reports afterwards, so asking for AC with RMS forced
    // ends in RMS.
    QTest::newRow("instrument chose another") << "AC"
                                              << "RMS" << QByteArray(":INP:MODE AC\n") << "RMS";
    // A mode that has no command sends nothing, yet the request still has to finish, with an empty
    // answer.
    QTest::newRow("no such mode") << "X"
                                  << "" << QByteArray() << "";
}

void TestDataUpdater::modeChange()
{
    QFETCH(QString, asked);
    QFETCH(QString, forced);
    QFETCH(QByteArray, sent);
    QFETCH(QString, answer);
    m_sim->setMode(QStringLiteral("RMS"));
    m_sim->setForcedMode(forced);
    startEngine();
    QTRY_VERIFY(m_engine->dataCount() >= 1);
    const QByteArray mirrorBefore = mirrorText();
    const int settingsBefore = m_events.count(QStringLiteral("settings"));
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    QSignalSpy finished(pa, &PowerAnalyzer::modeChangeFinished);
    emit pa->modeChangeRequested(asked, 41);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toULongLong(), 41ull);
    QCOMPARE(finished.at(0).at(1).toString(), answer);
    const QList<QByteArray> commands = m_sim->commands();
    if (sent.isEmpty()) {
        QVERIFY(m_sim->commandCount(":INP:MODE") == 0);
        for (const QByteArray& c : commands)
            QVERIFY(!c.startsWith(":INP:MODE"));
    } else {
        const int at = commands.indexOf(sent);
        QVERIFY(at > 0);
        // The settings query follows directly: no SYNC:ALL? may slip between the change and its
        // read-back. value() yields an empty array if nothing was sent after it, which fails the
        // comparison.
        QCOMPARE(commands.value(at + 1), QByteArray("SYNC:SETTINGS?\n"));
    }
    // The answer is not stored: the mirror keeps its content, no settings signal.
    QCOMPARE(m_events.count(QStringLiteral("settings")), settingsBefore);
    QCOMPARE(mirrorText(), mirrorBefore);
    // Polling goes on.
    const uint count = m_engine->dataCount();
    QTRY_VERIFY(m_engine->dataCount() > count);
}

void TestDataUpdater::newerModeRequestFinishesOlder()
{
    startEngine();
    QTRY_VERIFY(m_engine->dataCount() >= 1);
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    QSignalSpy finished(pa, &PowerAnalyzer::modeChangeFinished);
    // Both requests are made without a turn of the event loop between them, so the first is still
    // unsent when the second replaces it.
    emit pa->modeChangeRequested(QStringLiteral("DC"), 1);
    emit pa->modeChangeRequested(QStringLiteral("AC"), 2);
    // Request 1 finishes inside the second emit, hence no wait here; its empty answer means it was
    // not carried out.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toULongLong(), 1ull);
    QCOMPARE(finished.at(0).at(1).toString(), QString());
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(finished.at(1).at(0).toULongLong(), 2ull);
    QCOMPARE(finished.at(1).at(1).toString(), QStringLiteral("AC"));
    QCOMPARE(m_sim->commandCount(":INP:MODE DC"), 0);
    QCOMPARE(m_sim->commandCount(":INP:MODE AC"), 1);
}

void TestDataUpdater::cancelledModeRequestNeverSent()
{
    startEngine();
    QTRY_VERIFY(m_engine->dataCount() >= 1);
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    QSignalSpy finished(pa, &PowerAnalyzer::modeChangeFinished);
    m_engine->pause();
    QTest::qWait(400); // the reply under way is handled, then nothing goes out
    emit pa->modeChangeRequested(QStringLiteral("DC"), 5);
    emit pa->modeChangeCancelled(5);
    m_engine->resume();
    const uint count = m_engine->dataCount();
    QTRY_VERIFY(m_engine->dataCount() >= count + 2);
    QCOMPARE(m_sim->commandCount(":INP:MODE DC"), 0);
    // A cancelled request ends silently, unlike a replaced one, which is reported with an empty
    // answer.
    QCOMPARE(finished.count(), 0);
}

void TestDataUpdater::pauseAndResume()
{
    startEngine();
    QTRY_VERIFY(m_engine->dataCount() >= 2);
    m_engine->pause();
    QVERIFY(m_engine->isPaused());
    QTest::qWait(300); // a reply under way is still handled
    // Baselines are taken after the last reply has settled; the 900 ms that follow span three poll
    // periods.
    const int sent = m_sim->commandCount("SYNC:ALL?");
    const uint count = m_engine->dataCount();
    QTest::qWait(900);
    QCOMPARE(m_sim->commandCount("SYNC:ALL?"), sent);
    QCOMPARE(m_engine->dataCount(), count);

    // Two resumes leave one timer and one chain of commands.
    m_engine->resume();
    m_engine->resume();
    QVERIFY(!m_engine->isPaused());
    QTRY_VERIFY(m_sim->commandCount("SYNC:ALL?") > sent);
    const int start = m_sim->commandCount("SYNC:ALL?");
    QTest::qWait(1500);
    // 1500 ms hold about five polls. A second timer left by the extra resume would double that to
    // ten, outside the limits of 3 and 7.
    const int polls = m_sim->commandCount("SYNC:ALL?") - start;
    QVERIFY2(polls >= 3 && polls <= 7, qPrintable(QString::number(polls)));
}

void TestDataUpdater::conversionProgress()
{
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    m_sim->setStoreException(2);
    m_sim->setConversionProgress(35);
    startEngine();
    // Two status records in a row report conversion, then the line is read.
    QTRY_COMPARE(pa->storeConversionProgress(), 35);
    QVERIFY(m_sim->commandCount("STOR:CONV:PROG?") >= 1);
    m_sim->setStoreException(0);
    QTRY_COMPARE(pa->storeConversionProgress(), -1);
    // Once no conversion runs, the progress query is no longer sent.
    const uint count = m_engine->dataCount();
    // Two frames let a progress query already under way finish before the baseline is taken; the
    // three after it must add none.
    QTRY_VERIFY(m_engine->dataCount() >= count + 2);
    const int asked = m_sim->commandCount("STOR:CONV:PROG?");
    const uint later = m_engine->dataCount();
    QTRY_VERIFY(m_engine->dataCount() >= later + 3);
    QCOMPARE(m_sim->commandCount("STOR:CONV:PROG?"), asked);
}

void TestDataUpdater::failedProgressReplyEndsLink()
{
    m_sim->setStoreException(2);
    // Starts with a digit but is no number, so a lenient parse that stops after the 4 would
    // wrongly accept it.
    m_sim->setProgressReply(QByteArray("4a\n"));
    startEngine();
    QTRY_VERIFY(m_events.contains(QStringLiteral("timeout")));
    QVERIFY(m_engine->isPaused());
}

// The program's timing: a poll every 300 ms and a link ended after 20 s
// without a packet. Tests shorten both through the seams; here the defaults
// themselves are held.
void TestDataUpdater::timerDefaults()
{
    DataUpdater fresh;
    QCOMPARE(fresh.pollInterval(), 300);
    QCOMPARE(fresh.watchdogInterval(), 20000);
}

// The poll period over many polls at the program's own interval, counted
// where the queries arrive: the instrument.
void TestDataUpdater::pollPeriodIsKept()
{
    startEngine();
    const auto polls = [this] { return m_sim->commandCount("SYNC:ALL?"); };
    QTRY_VERIFY_WITH_TIMEOUT(polls() >= 2, 5000);
    QElapsedTimer clock;
    clock.start();
    const int first = polls();
    constexpr int counted = 20;
    while (polls() < first + counted && clock.elapsed() < 15000)
        QTest::qWait(2);
    QCOMPARE(polls(), first + counted);
    // Averaging over 20 polls spreads the error at the ends: 9 ms of mean is 180 ms in total, so
    // the run has to take 5820 to 6180 ms.
    const double mean = double(clock.elapsed()) / counted;
    QVERIFY2(qAbs(mean - 300.0) <= 9.0, qPrintable(QStringLiteral("mean period %1 ms").arg(mean)));
}

// A value that QSettings would decode as a serialized list of 2^31 entries
// (its read throws and ends the program) reaches the mirror as plain text;
// the rest of the text is written as sent. The mirror and its folder are
// owner-only.
void TestDataUpdater::hostileSettingsValueStaysText()
{
    // The backslashes are doubled so that the text holds the escapes as an INI file spells them,
    // not the bytes they stand for.
    const QByteArray hostile = "@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xff)";
    m_sim->setSettingValue(QStringLiteral("Setup/Hostile"), QString::fromLatin1(hostile));
    QVERIFY(m_sim->settingsText().contains("Hostile=" + hostile));
    startEngine();
    QTRY_VERIFY(m_engine->dataCount() >= 1);
    QByteArray expected = m_sim->settingsText();
    // QSettings reads a leading @@ as a literal @, so doubling it is the one change expected in
    // the whole text.
    expected.replace("Hostile=@", "Hostile=@@");
    QCOMPARE(mirrorText(), expected);
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    QCOMPARE(pa->mode(), m_sim->mode());
    // Read back, the escapes are decoded to the characters themselves and @@ to a single @.
    // QStringLiteral takes its length from the array, so the embedded zeros don't cut the text
    // short.
    QCOMPARE(pa->value(QStringLiteral("Setup/Hostile")).toString(),
             QStringLiteral("@Variant(\0\0\0\t\x7f\xff\xff\xff)"));
    const QFileInfo mirror(InstrumentData::mirrorPath());
    // Six bits for group and others; masking with them leaves the owner's bits out of the
    // comparison.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(mirror.permissions() & others, QFileDevice::Permissions());
    QCOMPARE(QFileInfo(mirror.absolutePath()).permissions() & others, QFileDevice::Permissions());
}

void TestDataUpdater::closeReleasesRemoteMode()
{
    startEngine();
    QTRY_VERIFY(m_engine->dataCount() >= 1);
    // stop() comes first so that no poll can follow the release and become the last command.
    m_engine->stop();
    m_device->closeLink();
    QTRY_COMPARE(m_sim->commands().last(), QByteArray("COMM:REM 0\n"));
    QTRY_VERIFY(!m_sim->isRemote());
    // A stopped engine sends nothing more.
    const int total = m_sim->commands().size();
    QTest::qWait(700);
    QCOMPARE(m_sim->commands().size(), total);
}

TESMOND_TEST_MAIN(TestDataUpdater)
#include "tst_dataupdater.moc"
