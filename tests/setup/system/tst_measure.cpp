/*
 * Runs the measure worker between an analyzer mirror, a buffer in place of the device and a fake
 * stream engine. A mode change takes a path of its own: the worker numbers the request and hands
 * it to the engine through the analyzer's signals, and the shown mode moves only when an answer
 * with a valid id comes back. The other settings are written straight to the device and copied
 * into the mirror. The tests follow a request through confirmation, refusal, time-out and
 * cancellation, and check that packets and resets write no commands. Request numbers are shared by
 * the whole process, so the order of the tests matters.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "link/dataupdater.h"
#include "setup/system/measure.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTimer>

using namespace InstrumentData;

namespace {

// The stream engine's side of the mode protocol as the worker sees it: it
// records every request and cancellation and answers when told to.
struct FakeEngine : QObject
{
    // Using this object as the context ends both connections when it is destroyed, so no lambda
    // runs on a dead engine.
    explicit FakeEngine(PowerAnalyzer* pa) : pa(pa)
    {
        connect(pa, &PowerAnalyzer::modeChangeRequested, this,
                [this](const QString& mode, qulonglong id) { requests << qMakePair(mode, quint64(id)); });
        connect(pa, &PowerAnalyzer::modeChangeCancelled, this,
                [this](qulonglong id) { cancelled << quint64(id); });
    }
    // The reply travels through the analyzer's own signal, the way the worker hears it. Tests read
    // the new state right after this call.
    void answer(quint64 id, const QString& mode) { emit pa->modeChangeFinished(id, mode); }
    // 0 stands for no request yet, which cannot clash with a real id because numbering starts at
    // 1.
    quint64 lastId() const { return requests.isEmpty() ? 0 : requests.last().second; }

    PowerAnalyzer* pa;
    QList<QPair<QString, quint64>> requests;
    QList<quint64> cancelled;
};

} // namespace

// The measure worker: the mode request protocol (numbering, answers,
// time-outs, cancellation), the exact command bytes of the other settings,
// and what a settings packet and a factory reset leave behind.
class TestMeasure : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstRequestCarriesIdOne();
    void requestsAreNormalisedOrRefused_data();
    void requestsAreNormalisedOrRefused();
    void answersToARequest_data();
    void answersToARequest();
    void timeoutThenLateAnswer_data();
    void timeoutThenLateAnswer();
    void engineWithoutDeviceAnswersAtOnce();
    void answersComeFromTheCurrentAnalyzerOnly();
    void commandBytes_data();
    void commandBytes();
    void milliseconds_data();
    void milliseconds();
    void settingsPacketIsReadWithoutCommands_data();
    void settingsPacketIsReadWithoutCommands();
    void resetSendsNothing();
    void pllSourcesOfTheInstalledElements_data();
    void pllSourcesOfTheInstalledElements();

private:
    QByteArray sent();
    QStringList messages(QSignalSpy& spy) const;

    // The test owns these four. The worker and the engine merely refer to the analyzer and the
    // device.
    PowerAnalyzer* m_pa = nullptr;
    Measure* m_measure = nullptr;
    QBuffer* m_device = nullptr;
    FakeEngine* m_engine = nullptr;
};

void TestMeasure::init()
{
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    // The mirror holds RMS before the worker is attached, which makes RMS the starting mode of
    // each test here.
    deliverSettings(*m_pa, "[Setup]\nMode=RMS\n");
    m_engine = new FakeEngine(m_pa);
    m_measure = new Measure;
    m_measure->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_measure->setScpiDevice(m_device);
}

void TestMeasure::cleanup()
{
    // The worker and the engine go before the device and the analyzer that they point to.
    delete m_measure;
    delete m_engine;
    delete m_device;
    delete m_pa;
}

// Reading also empties the buffer, and the seek puts the next command at offset 0 so that it can
// be compared byte for byte.
QByteArray TestMeasure::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    m_device->seek(0);
    return bytes;
}

// Collects the first argument of each recorded signal in order. An empty list means that the
// worker said nothing.
QStringList TestMeasure::messages(QSignalSpy& spy) const
{
    QStringList list;
    for (const QList<QVariant>& args : spy)
        list << args.at(0).toString();
    return list;
}

// Qt Test runs the slots in the order of their declaration, so this one has to stay first among
// them. A request made by an earlier test would already have taken number 1.
void TestMeasure::firstRequestCarriesIdOne()
{
    // The counter is process-wide: this runs first in the process.
    m_measure->setVoltCurMode(QStringLiteral("DC"));
    QCOMPARE(m_engine->lastId(), quint64(1));
    // The answer closes the request. Without it the worker would still be waiting and would refuse
    // MEAN further down.
    m_engine->answer(1, QStringLiteral("DC"));
    // Another worker, as after a reconnection, takes the next number.
    Measure other;
    other.setPowerAnalyzer(m_pa);
    other.setScpiDevice(m_device);
    other.setVoltCurMode(QStringLiteral("AC"));
    QCOMPARE(m_engine->lastId(), quint64(2));
    // The other worker took number 2, so this one goes on with 3 although it is just its second
    // request.
    m_measure->setVoltCurMode(QStringLiteral("MEAN"));
    QCOMPARE(m_engine->lastId(), quint64(3));
    QCOMPARE(m_measure->requestId(), quint64(3));
}

// sentModes lists what reaches the engine after trimming, upper-casing and the VMEAN alias. An
// empty list means that the request was refused, and only the missing connection gives the user a
// message.
void TestMeasure::requestsAreNormalisedOrRefused_data()
{
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("sentModes");
    QTest::addColumn<QString>("message");

    QTest::newRow("lower case with a blank") << QStringList{"dc "} << true << QStringList{"DC"} << QString();
    QTest::newRow("vmean is mean") << QStringList{"VMEAN"} << true << QStringList{"MEAN"} << QString();
    QTest::newRow("no such mode") << QStringList{"PEAK"} << true << QStringList{} << QString();
    QTest::newRow("empty") << QStringList{""} << true << QStringList{} << QString();
    QTest::newRow("the current mode") << QStringList{"rms"} << true << QStringList{} << QString();
    QTest::newRow("second while pending")
        << QStringList{"AC", "DC"} << true << QStringList{"AC"} << QString();
    QTest::newRow("disconnected") << QStringList{"DC"} << false << QStringList{}
                                  << "Connect to the instrument before changing measurement mode.";
}

void TestMeasure::requestsAreNormalisedOrRefused()
{
    QFETCH(QStringList, requests);
    QFETCH(bool, connected);
    QFETCH(QStringList, sentModes);
    QFETCH(QString, message);

    // The device is taken away before the spies exist, so signals from that step are not counted.
    if (!connected)
        m_measure->setScpiDevice(nullptr);
    QSignalSpy changed(m_measure, &Measure::voltCurModeChanged);
    QSignalSpy pending(m_measure, &Measure::voltCurModePendingChanged);
    QSignalSpy info(m_measure, &Worker::information);
    for (const QString& r : requests)
        m_measure->setVoltCurMode(r);

    QStringList modes;
    for (const auto& r : m_engine->requests)
        modes << r.first;
    QCOMPARE(modes, sentModes);
    // Every request, taken or not, makes the page show the mode again.
    QCOMPARE(changed.count(), requests.size());
    // At most one request gets through per row, so the size of sentModes is also the number of
    // pending changes.
    QCOMPARE(pending.count(), sentModes.size());
    QCOMPARE(m_measure->isVoltCurModePending(), !sentModes.isEmpty());
    // value(0) gives an empty string for an empty list, which is what the worker reports when
    // nothing is pending.
    QCOMPARE(m_measure->pendingMode(), sentModes.value(0));
    // The shown mode waits for the engine's answer and does not follow the request.
    QCOMPARE(m_measure->voltCurMode(), QStringLiteral("RMS"));
    QCOMPARE(messages(info), message.isEmpty() ? QStringList() : QStringList{message});
    // The worker writes no mode command itself: the request leaves through the analyzer, not
    // through the device.
    QVERIFY(sent().isEmpty());
    if (!sentModes.isEmpty())
        QVERIFY(m_measure->findChild<QTimer*>(QStringLiteral("measureModeConfirmationTimer"))->isActive());
}

// "taken" says whether the answer closes the request. A wrong id leaves it open, while an
// unreadable answer closes it and keeps the old mode.
void TestMeasure::answersToARequest_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("idShift"); // added to the request's id
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("message");

    QTest::newRow("confirmed") << "DC" << 0 << true << "DC" << QString();
    QTest::newRow("confirmed in lower case") << "dc" << 0 << true << "DC" << QString();
    // A valid mode is adopted even if it is not the one asked for, because it is what the
    // instrument reports. The message names both.
    QTest::newRow("another mode")
        << "AC" << 0 << true << "AC"
        << "Measurement mode was not confirmed. Requested: DC; instrument: AC. Check SCPIProcess and reset "
           "storage/integration.";
    QTest::newRow("empty answer")
        << "" << 0 << true << "RMS"
        << "Measurement mode was not confirmed. Requested: DC; instrument: unknown. Check SCPIProcess and "
           "reset storage/integration.";
    QTest::newRow("garbage answer")
        << "PEAK" << 0 << true << "RMS"
        << "Measurement mode was not confirmed. Requested: DC; instrument: unknown. Check SCPIProcess and "
           "reset storage/integration.";
    QTest::newRow("stale id") << "DC" << -1 << false << "RMS" << QString();
    QTest::newRow("later id") << "DC" << 1 << false << "RMS" << QString();
}

void TestMeasure::answersToARequest()
{
    QFETCH(QString, answer);
    QFETCH(int, idShift);
    QFETCH(bool, taken);
    QFETCH(QString, mode);
    QFETCH(QString, message);

    m_measure->setVoltCurMode(QStringLiteral("DC"));
    const quint64 id = m_engine->lastId();
    QSignalSpy pending(m_measure, &Measure::voltCurModePendingChanged);
    QSignalSpy info(m_measure, &Worker::information);
    QSignalSpy analyzerMode(m_pa, &PowerAnalyzer::modeChanged);
    // The shift goes through a signed 64-bit value, so -1 becomes the largest unsigned number and
    // the sum wraps round: id 5 gives 4, the number before.
    m_engine->answer(id + quint64(qint64(idShift)), answer);
    // Id 0 never names a request, even while one is pending.
    m_engine->answer(0, QStringLiteral("AC"));

    QCOMPARE(m_measure->voltCurMode(), mode);
    QCOMPARE(m_measure->isVoltCurModePending(), !taken);
    QCOMPARE(pending.count(), taken ? 1 : 0);
    // An answer that is taken makes the mirror announce its mode once, even when an empty answer
    // leaves it at RMS.
    QCOMPARE(analyzerMode.count(), taken ? 1 : 0);
    if (taken)
        QCOMPARE(m_pa->mode(), mode);
    // The message comes from the event loop, not from inside the answer.
    QCOMPARE(info.count(), 0);
    // Lets the event loop run, so that a queued message can arrive before the list is compared.
    QTest::qWait(20);
    QCOMPARE(messages(info), message.isEmpty() ? QStringList() : QStringList{message});
    // An answered request is closed, not cancelled, and an answer with a wrong id does not cancel
    // the open one either.
    QVERIFY(m_engine->cancelled.isEmpty());
}

// "between" is what happens after the time-out and before the late answer. It decides whether the
// worker still accepts the id it gave up on.
void TestMeasure::timeoutThenLateAnswer_data()
{
    QTest::addColumn<QString>("between"); // "", "reset", "disconnect"
    QTest::addColumn<QString>("late");
    QTest::addColumn<QString>("mode");

    QTest::newRow("late answer adopted silently") << ""
                                                  << "DC"
                                                  << "DC";
    QTest::newRow("late empty answer changes nothing") << ""
                                                       << ""
                                                       << "RMS";
    QTest::newRow("after a reset it is ignored") << "reset"
                                                 << "DC"
                                                 << "RMS";
    QTest::newRow("after a disconnect it is ignored") << "disconnect"
                                                      << "DC"
                                                      << "RMS";
}

void TestMeasure::timeoutThenLateAnswer()
{
    QFETCH(QString, between);
    QFETCH(QString, late);
    QFETCH(QString, mode);

    auto* timer = m_measure->findChild<QTimer*>(QStringLiteral("measureModeConfirmationTimer"));
    QVERIFY(timer);
    QVERIFY(timer->isSingleShot());
    QCOMPARE(timer->interval(), 10000);
    // Nothing pending: a time-out says nothing.
    QSignalSpy info(m_measure, &Worker::information);
    // Called directly with no request open, the slot must do nothing.
    m_measure->onModeConfirmationTimeout();
    QCOMPARE(info.count(), 0);

    // Shortened before the request starts the timer, so the test waits 50 ms instead of ten
    // seconds.
    timer->setInterval(50);
    m_measure->setVoltCurMode(QStringLiteral("DC"));
    const quint64 id = m_engine->lastId();
    QSignalSpy pending(m_measure, &Measure::voltCurModePendingChanged);
    QTRY_COMPARE(pending.count(), 1);
    QCOMPARE(pending.at(0).at(0).toBool(), false);
    // A time-out also tells the engine to drop the request, by the same id.
    QCOMPARE(m_engine->cancelled, QList<quint64>{id});
    QCOMPARE(messages(info), QStringList{"Measurement mode confirmation timed out. Check the connection and "
                                         "SCPIProcess on the instrument."});

    if (between == QLatin1String("reset"))
        m_measure->resetSettings();
    else if (between == QLatin1String("disconnect"))
        m_measure->setScpiDevice(nullptr);
    // The device is put back in both cases. The late answer is thus ignored because the worker has
    // forgotten the id, not because a device is missing.
    if (!between.isEmpty())
        m_measure->setScpiDevice(m_device);
    m_engine->answer(id, late);
    QTest::qWait(20);
    QCOMPARE(m_measure->voltCurMode(), mode);
    // Both counts stay at one: a late answer brings no second message and does not change the
    // pending state again, even when its mode is adopted.
    QCOMPARE(info.count(), 1);
    QCOMPARE(pending.count(), 1);
}

// The fake engine from init() still listens and records here, but it never answers by itself, so
// the reply comes from the real one.
void TestMeasure::engineWithoutDeviceAnswersAtOnce()
{
    // The real engine with no link finishes the request inside the emission.
    DataUpdater engine;
    engine.setPowerAnalyzer(m_pa);
    QSignalSpy pending(m_measure, &Measure::voltCurModePendingChanged);
    QSignalSpy info(m_measure, &Worker::information);
    m_measure->setVoltCurMode(QStringLiteral("AC"));
    // One change to pending and one back, both before setVoltCurMode() returns. The worker
    // therefore has to have its id and state in place before it emits the request.
    QCOMPARE(pending.count(), 2);
    QVERIFY(!m_measure->isVoltCurModePending());
    // The timer must not be left running after such an immediate answer, or it would later report
    // a time-out for a finished request.
    QVERIFY(!m_measure->findChild<QTimer*>(QStringLiteral("measureModeConfirmationTimer"))->isActive());
    QCOMPARE(m_measure->voltCurMode(), QStringLiteral("RMS"));
    QTRY_COMPARE(info.count(), 1);
    QVERIFY(info.at(0).at(0).toString().contains(QStringLiteral("instrument: unknown")));

    // A lost link cancels a pending request without a word.
    QSignalSpy cancelled(m_pa, &PowerAnalyzer::modeChangeCancelled);
    m_engine->requests.clear();
    // With the real engine detached, nothing answers the next request and it stays pending until
    // the link is taken away.
    engine.setPowerAnalyzer(nullptr);
    m_measure->setVoltCurMode(QStringLiteral("DC"));
    const quint64 id = m_engine->lastId();
    QVERIFY(m_measure->isVoltCurModePending());
    m_measure->setScpiDevice(nullptr);
    QVERIFY(!m_measure->isVoltCurModePending());
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(cancelled.at(0).at(0).toULongLong(), id);
    // 0 means that no request is open, and the cancelled id has been passed on before.
    QCOMPARE(m_measure->requestId(), quint64(0));
    QTest::qWait(20);
    // Still the one message from the first half of the test, so the cancellation was silent.
    QCOMPARE(info.count(), 1);
}

void TestMeasure::answersComeFromTheCurrentAnalyzerOnly()
{
    PowerAnalyzer other;
    FakeEngine otherEngine(&other);
    m_measure->setPowerAnalyzer(&other);
    // Setting the same analyzer again must not connect a second time, or one answer would be
    // handled twice.
    m_measure->setPowerAnalyzer(&other);
    m_measure->setVoltCurMode(QStringLiteral("DC"));
    QVERIFY(m_engine->requests.isEmpty());
    const quint64 id = otherEngine.lastId();
    QSignalSpy pending(m_measure, &Measure::voltCurModePendingChanged);
    // The analyzer the worker left behind is no longer heard.
    m_engine->answer(id, QStringLiteral("DC"));
    QVERIFY(m_measure->isVoltCurModePending());
    // Connected once only: one answer, one change.
    otherEngine.answer(id, QStringLiteral("DC"));
    QCOMPARE(pending.count(), 1);
    QCOMPARE(m_measure->voltCurMode(), QStringLiteral("DC"));
    // The other analyzer and its engine are locals, so the worker is moved back before they are
    // destroyed.
    m_measure->setPowerAnalyzer(m_pa);
}

// Each row sets a property to its values in turn and expects exactly these bytes. Empty bytes mean
// that the setter sent nothing.
void TestMeasure::commandBytes_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("thd csa") << QByteArray("thdFormula") << QVariantList{"CSA"}
                             << QByteArray(":INP:THD:FORM CSA\n");
    // IEC is what the worker starts with, so setting it again is no change and sends nothing.
    QTest::newRow("thd unchanged") << QByteArray("thdFormula") << QVariantList{"IEC"} << QByteArray();
    // The value is an index into U1, I1, U2, I2, U3, I3, so 3 selects I2 and 6 is the first one
    // past the end.
    QTest::newRow("pll source") << QByteArray("pllSource") << QVariantList{3u}
                                << QByteArray(":HARM:PLLS I2\n");
    QTest::newRow("pll source beyond the table")
        << QByteArray("pllSource") << QVariantList{6u} << QByteArray();
    QTest::newRow("rate") << QByteArray("updateRate") << QVariantList{"250ms"} << QByteArray(":RATE 250ms\n");
    // Auto has no rate of its own. The command carries the time-out instead, which is 1 s at the
    // start.
    QTest::newRow("rate auto") << QByteArray("updateRate") << QVariantList{"Auto"}
                               << QByteArray(":RATE:AUTO:TIM 1s\n");
    QTest::newRow("rate AUTO") << QByteArray("updateRate") << QVariantList{"AUTO"}
                               << QByteArray(":RATE:AUTO:TIM 1s\n");
    // Choosing a time-out also turns automatic updating on, as the mirror check in commandBytes()
    // confirms.
    QTest::newRow("time-out then auto")
        << QByteArray("upRateTimeout") << QVariantList{"5s"} << QByteArray(":RATE:AUTO:TIM 5s\n");
    QTest::newRow("order") << QByteArray("maxOrder") << QVariantList{40u} << QByteArray(":HARM:ORD 1,40\n");
    // Unlike the THD formula, max hold is sent again even if the value is the same. The two blanks
    // are part of the expected bytes.
    QTest::newRow("max hold on twice") << QByteArray("maxHoldOn") << QVariantList{true, true}
                                       << QByteArray(":MEAS:MHOL  1\n:MEAS:MHOL  1\n");
    QTest::newRow("max hold off") << QByteArray("maxHoldOn") << QVariantList{false}
                                  << QByteArray(":MEAS:MHOL  0\n");
}

void TestMeasure::commandBytes()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariantList, values);
    QFETCH(QByteArray, bytes);

    for (const QVariant& v : values)
        m_measure->setProperty(property.constData(), v);
    QCOMPARE(sent(), bytes);
    // A row without bytes has no new value to look for in the mirror.
    if (bytes.isEmpty())
        return;
    // The mirror takes the value provisionally.
    if (property == "thdFormula")
        QCOMPARE(m_pa->harmDenominator(), 0u);
    else if (property == "pllSource")
        QCOMPARE(m_pa->pllSource(), 3u);
    else if (property == "updateRate")
        QCOMPARE(m_pa->isAutoUpdate(), values.first().toString() != QLatin1String("250ms"));
    else if (property == "upRateTimeout")
        QVERIFY(m_pa->isAutoUpdate() && m_pa->updateTimeout() == 5000);
    else if (property == "maxOrder")
        QCOMPARE(m_pa->maxHarmOrder(), 40u);
    else if (property == "maxHoldOn")
        QCOMPARE(m_pa->maxHold(), values.last().toBool());
    // Just the fixed rate has a number to compare; the Auto rows have been checked through
    // isAutoUpdate().
    if (property == "updateRate" && values.first() == QLatin1String("250ms"))
        QCOMPARE(m_pa->updateRate(), 250u);
}

// "back" is not always the text that went in: units come out in lower case, and whole seconds are
// used from 1000 ms up. 1500 ms is divided down to "1s", and texts without a number give 0.
void TestMeasure::milliseconds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("ms");
    QTest::addColumn<QString>("back");
    QTest::newRow("50ms") << "50ms" << 50u << "50ms";
    QTest::newRow("upper case MS") << "250MS" << 250u << "250ms";
    QTest::newRow("seconds") << "20s" << 20000u << "20s";
    QTest::newRow("upper case S") << "5S" << 5000u << "5s";
    QTest::newRow("bare number is seconds") << "2" << 2000u << "2s";
    QTest::newRow("auto") << "Auto" << 0u << "0ms";
    QTest::newRow("not a number") << "xs" << 0u << "0ms";
    QTest::newRow("1000 ms") << "1000ms" << 1000u << "1s";
    QTest::newRow("1500 ms rounds down") << "1500ms" << 1500u << "1s";
}

void TestMeasure::milliseconds()
{
    QFETCH(QString, text);
    QFETCH(uint, ms);
    QFETCH(QString, back);
    QCOMPARE(Measure::toMilliseconds(text), ms);
    QCOMPARE(Measure::formatMilliseconds(ms), back);
}

// Rows leave keys out on purpose to show the value read in their place.
void TestMeasure::settingsPacketIsReadWithoutCommands_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("expected"); // mode, rate, timeout, thd, pll, order, maxhold, ha

    QTest::newRow("auto rate")
        << "Forlin"
        << QByteArray(
               "[Setup]\nMode=AC\n[SYS]\nAUTOUPDATE=true\nUPDATERATE=250\nUPDATE_TIMEOUT=5000\nHA=true\n"
               "[Element0]\nHARM\\Denominator=1\nPLL\\PLLIndex=2\nHARM\\TotalMax=40\n"
               "[LEDKEY]\nSetupMAXHOLD=ON\n")
        << QStringList{"AC", "Auto", "5s", "IEC", "2", "40", "1", "1"};
    // The mode comes from the SetupMode key of [LEDKEY] here, and VMEAN is again read as MEAN.
    QTest::newRow("fixed rate")
        << "Arvex"
        << QByteArray(
               "[LEDKEY]\nSetupMode=VMEAN\n[SYS]\nAUTOUPDATE=false\nUPDATERATE=250\nUPDATE_TIMEOUT=20000\n")
        << QStringList{"MEAN", "250ms", "20s", "CSA", "0", "50", "0", "0"};
    // A packet without the denominator key is read as CSA, although a reset writes 1, the value
    // for IEC.
    QTest::newRow("defaults") << "Arvex" << QByteArray("[SYS]\n")
                              << QStringList{"RMS", "500ms", "1s", "CSA", "0", "50", "0", "0"};
}

void TestMeasure::settingsPacketIsReadWithoutCommands()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, expected);

    m_pa->setModel(model);
    deliverSettings(*m_pa, ini);
    QSignalSpy initialized(m_measure, &Measure::initialized);
    QSignalSpy changed(m_measure, &Measure::voltCurModeChanged);
    // One call refreshes the page through a single initialized signal. The mode's own change
    // signal stays silent, even though the mode may be new.
    m_measure->onSettingsUpdated();
    QCOMPARE(initialized.count(), 1);
    QCOMPARE(changed.count(), 0);
    // Everything is turned into text so that one comparison covers the whole state. The two flags
    // become "0" or "1".
    const QStringList got = {m_measure->voltCurMode(),
                             m_measure->updateRate(),
                             m_measure->upRateTimeout(),
                             m_measure->thdFormula(),
                             QString::number(m_measure->pllSource()),
                             QString::number(m_measure->maxOrder()),
                             QString::number(int(m_measure->maxHoldOn())),
                             QString::number(int(m_measure->hasHa()))};
    QCOMPARE(got, expected);
    QCOMPARE(m_measure->threeCard(), model == QLatin1String("Forlin"));
    QVERIFY(sent().isEmpty());

    // While a request is pending the mode stays as it is shown.
    const QString before = m_measure->voltCurMode();
    // The request has to differ from the shown mode, or it would be refused and nothing would be
    // pending.
    m_measure->setVoltCurMode(before == QLatin1String("DC") ? QStringLiteral("AC") : QStringLiteral("DC"));
    deliverSettings(*m_pa, "[Setup]\nMode=RMS\n");
    m_measure->onSettingsUpdated();
    // In the "auto rate" row AC is shown and DC is pending when the packet reports RMS, and AC
    // must remain.
    QCOMPARE(m_measure->voltCurMode(), before);
}

void TestMeasure::resetSendsNothing()
{
    m_pa->setModel(QStringLiteral("Forlin"));
    // The packet sets values away from the defaults, so the checks below can tell a real reset
    // from an untouched worker.
    deliverSettings(*m_pa, "[Setup]\nMode=DC\n[SYS]\nHA=true\nAUTOUPDATE=true\n[LEDKEY]\nSetupMAXHOLD=ON\n");
    m_measure->onSettingsUpdated();
    QVERIFY(m_measure->threeCard());
    // The reset thus meets an open request and has to cancel it.
    m_measure->setVoltCurMode(QStringLiteral("AC"));
    const quint64 id = m_engine->lastId();

    QSignalSpy initialized(m_measure, &Measure::initialized);
    m_measure->resetSettings();
    QCOMPARE(m_engine->cancelled, QList<quint64>{id});
    QVERIFY(!m_measure->isVoltCurModePending());
    QCOMPARE(m_measure->requestId(), quint64(0));
    // The default order depends on the flags as they stood before the call. They were still set
    // here, which gives 50, and the same call clears them afterwards.
    QCOMPARE(m_measure->maxOrder(), 50u);
    QVERIFY(!m_measure->threeCard());
    QVERIFY(!m_measure->hasHa());
    QCOMPARE(m_measure->voltCurMode(), QStringLiteral("RMS"));
    QCOMPARE(m_measure->updateRate(), QStringLiteral("500ms"));
    QCOMPARE(initialized.count(), 1);
    // The reset is about the program's own state, so even the cancelled mode change leaves no
    // command behind.
    QVERIFY(sent().isEmpty());
    // The defaults went into the mirror.
    QCOMPARE(m_pa->mode(), QStringLiteral("RMS"));
    QCOMPARE(m_pa->harmDenominator(), 1u);
    QVERIFY(!m_pa->isAutoUpdate());
    QCOMPARE(m_pa->updateRate(), 500u);
    QCOMPARE(m_pa->updateTimeout(), 1000u);
    QCOMPARE(m_pa->maxHarmOrder(), 50u);
    QVERIFY(!m_pa->maxHold());
    // A second reset on the cleared flags gives the single-card order.
    m_measure->resetSettings();
    // Now the flags were already clear when the order was chosen. Clearing them before that choice
    // would make the first reset give 100 as well.
    QCOMPARE(m_measure->maxOrder(), 100u);
}

// Each element adds its voltage and then its current. Σ adds nothing, and the numbers come from
// the element names, not from their places: Element3 gives U3 and I3 even as the second entry.
void TestMeasure::pllSourcesOfTheInstalledElements_data()
{
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<QStringList>("sources");
    QTest::newRow("three") << QStringList{"Element1", "Element2", "Element3"}
                           << QStringList{"U1", "I1", "U2", "I2", "U3", "I3"};
    QTest::newRow("one with sum") << QStringList{"Element1", QString::fromUtf8("\u03a3")}
                                  << QStringList{"U1", "I1"};
    QTest::newRow("gap") << QStringList{"Element1", "Element3"} << QStringList{"U1", "I1", "U3", "I3"};
    QTest::newRow("none") << QStringList{} << QStringList{};
}

void TestMeasure::pllSourcesOfTheInstalledElements()
{
    QFETCH(QStringList, elements);
    QFETCH(QStringList, sources);
    // The sources are derived from this list alone; neither a model nor a packet is delivered
    // first.
    m_measure->setElementList(elements);
    QCOMPARE(m_measure->pllSourceList(), sources);
}

// The test class is declared in a .cpp file, so its generated meta-object code is included right
// below.
TESMOND_TEST_MAIN(TestMeasure)
#include "tst_measure.moc"
