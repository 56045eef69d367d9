/*
 * Turns measured frames into rows of a log on the PC, or commands a store running on the
 * instrument, and keeps the settings and item selection. For the PC, start() checks the settings
 * and beginLog() follows; rows come straight from onDataUpdated() or by way of the interval timer.
 * For the instrument, start(), stop() and reset() send a command, and m_status follows later in
 * onStatusUpdated(). m_status is 0 for reset, 1 for paused and 2 for running; an open log at
 * status 0 is still starting. Item choices live in a bit mask and in the record's slots, which
 * setItemFlag() changes together.
 */
#include "store/store.h"
#include "store/storelog.h"

#include "controls/custominformationbox.h"
#include "controls/custommessagebox.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"

#include <QDebug>

namespace {

// An item's place in kItems is its number and also its bit in a selection mask. Moving or
// inserting a row would change what saved masks mean and break the ranges 0 to 28, 29 to 40, 41 to
// 42 and 43 to 59 used below.
struct Item
{
    // UTF-8 text, since some names hold signs such as λ or ∑; it has to be read with
    // QString::fromUtf8, as a Latin-1 reading would garble them and the lookup by name would miss.
    const char* name;
    const char* token;
    // A pattern for QString::arg: items 29 to 40 have two place marks, items 43 to 59 have none
    // and the others have one.
    const char* column;
};

// The storable items, by store item number.
const Item kItems[60] = {
    {"Urms", "URMS", "Urms-%1[V]"},          {"Umn", "UMN", "Umn-%1[V]"},
    {"Udc", "UDC", "Udc-%1[V]"},             {"U+peak", "UPEAKP", "U+peak-%1[V]"},
    {"U-peak", "UPEAKN", "U-peak-%1[V]"},    {"FreqU", "FREQU", "FreqU-%1[Hz]"},
    {"CfU", "CFU", "CfU-%1"},                {"Irms", "IRMS", "Irms-%1[A]"},
    {"Imn", "IMN", "Imn-%1[A]"},             {"Idc", "IDC", "Idc-%1[A]"},
    {"I+peak", "IPEAKP", "I+peak-%1[A]"},    {"I-peak", "IPEAKN", "I-peak-%1[A]"},
    {"FreqI", "FREQI", "FreqI-%1[Hz]"},      {"CfI", "CFI", "CfI-%1"},
    {"P", "P", "P-%1[W]"},                   {"S", "S", "S-%1[VA]"},
    {"Q", "Q", "Q-%1[var]"},                 {"P+peak", "PPEAKP", "P+peak-%1[W]"},
    {"P-peak", "PPEAKN", "P-peak-%1[W]"},    {"λ", "LAMDA", "Lambda-%1"},
    {"φ", "PHI", "Phi-%1[deg]"},             {"Time", "TIME", "Time-%1"},
    {"WP", "WP", "WP-%1[Wh]"},               {"WP+", "WPP", "WP+-%1[Wh]"},
    {"WP-", "WPN", "WP--%1[Wh]"},            {"q", "qA", "q-%1[Ah]"},
    {"q+", "qAP", "q+-%1[Ah]"},              {"q-", "qAN", "q--%1[Ah]"},
    {"Math", "Math", "Math-%1"},             {"U(*)", "U(*)", "U(%1)-%2[V]"},
    {"I(*)", "I(*)", "I(%1)-%2[A]"},         {"P(*)", "P(*)", "P(%1)-%2[W]"},
    {"S(*)", "S(*)", "S(%1)-%2[VA]"},        {"Q(*)", "Q(*)", "Q(%1)-%2[var]"},
    {"λ(*)", "LAMDA(*)", "Lambda(%1)-%2"},   {"φ(*)", "Phi(*)", "Phi(%1)-%2[deg]"},
    {"φU(*)", "PhiU(*)", "PhiU(%1)-%2[deg]"}, {"φI(*)", "PhiI(*)", "PhiI(%1)-%2[deg]"},
    {"Uhdf(*)", "Uhdf(*)", "Uhdf(%1)-%2"},   {"Ihdf(*)", "Ihdf(*)", "Ihdf(%1)-%2"},
    {"Phdf(*)", "Phdf(*)", "Phdf(%1)-%2"},   {"Uthd", "Uthd", "Uthd-%1[%]"},
    {"Ithd", "Ithd", "Ithd-%1[%]"},          {"∆U1", "DU1", "DeltaU1"},
    {"∆U2", "DU2", "DeltaU2"},               {"∆U3", "DU3", "DeltaU3"},
    {"∆U∑", "DUS", "DeltaUSigma"},           {"∆Urms1", "DURMS1", "DeltaUrms1"},
    {"∆Urms2", "DURMS2", "DeltaUrms2"},      {"∆Urms3", "DURMS3", "DeltaUrms3"},
    {"∆Urms∑", "DURMSS", "DeltaUrmsSigma"},  {"∆Umn1", "DUMN1", "DeltaUmn1"},
    {"∆Umn2", "DUMN2", "DeltaUmn2"},         {"∆Umn3", "DUMN3", "DeltaUmn3"},
    {"∆Umn∑", "DUMNS", "DeltaUmnSigma"},     {"∆I", "DI", "DeltaI"},
    {"∆P1", "DP1", "DeltaP1"},               {"∆P2", "DP2", "DeltaP2"},
    {"∆P3", "DP3", "DeltaP3"},               {"∆P∑", "DPS", "DeltaPSigma"}};

// The hash is built from kItems on the first call and kept for the life of the process, so a
// lookup by name needs no walk through the table.
const QHash<QString, int>& itemIndex()
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < 60; ++i)
            h.insert(QString::fromUtf8(kItems[i].name), i);
        return h;
    }();
    return index;
}

// Splits seconds into hours, minutes and seconds as comma-separated command arguments: 3725 gives
// "1,2,5". Hours are not wrapped at 24.
QString hms(uint t)
{
    return QStringLiteral("%1,%2,%3").arg(t / 3600).arg(t % 3600 / 60).arg(t % 60);
}

} // namespace

Store::Store(QObject* parent)
    : Worker(parent)
{
    m_basicMask = {{0, 0, 0, 0}};
    // Qt's default coarse timer may be off by up to 5 percent of the interval, which would show in
    // the spacing of the rows.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Store::onStoreIntervalTimeOut);
}

Store::~Store()
{
    // A log still starting is called off and leaves no file; one that is running or paused is
    // closed and keeps its rows.
    closeLog(isLogStarting());
}

QString Store::itemNameOf(int index)
{
    return index >= 0 && index < 60 ? QString::fromUtf8(kItems[index].name) : QString();
}

QString Store::itemToken(const QString& name)
{
    // "U" and "I" are the waves, which have no row in kItems, so they are answered before the
    // lookup. A name unknown to both gives a null string.
    if (name == QLatin1String("U"))
        return QStringLiteral("WaveU");
    if (name == QLatin1String("I"))
        return QStringLiteral("WaveI");
    const int i = itemIndex().value(name, -1);
    return i < 0 ? QString() : QString::fromUtf8(kItems[i].token);
}

QString Store::columnFormat(int index)
{
    return index >= 0 && index < 60 ? QString::fromUtf8(kItems[index].column) : QString();
}

bool Store::isMirroring() const
{
    // True implies that m_analyzer is set, which is why callers use the pointer without a check of
    // their own after this test.
    return m_analyzer && m_analyzer->isDisplayMirroring();
}

bool Store::isInstrumentStore()
{
    // Asked again at each call, so the answer can change while a PC log is open; resetStore()
    // therefore looks at isLogOpen() as well.
    return Settings::value(QStringLiteral("system/storeMode"), 0).toBool();
}

QString Store::statusName(uint status)
{
    switch (status) {
    case 1:
        return QStringLiteral("Stoped");
    case 2:
        return QStringLiteral("Running");
    default:
        return QStringLiteral("Reset");
    }
}

// --- Properties -------------------------------------------------------------------

void Store::setMode(uint mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
    if (isMirroring()) {
        m_analyzer->setStoreMode(mode);
        writeScpi(QStringLiteral("STORe:CONTrol:MODe %1\n").arg(mode));
    }
}

void Store::setMaxCount(uint count)
{
    if (count == m_maxCount)
        return;
    m_maxCount = count;
    emit maxCountChanged();
    if (isMirroring()) {
        m_analyzer->setStoreCount(count);
        writeScpi(QStringLiteral("STORe:CONTrol:COUNt %1\n").arg(count));
    }
}

void Store::setStopTime(uint seconds)
{
    if (seconds == m_stopTime)
        return;
    m_stopTime = seconds;
    emit stopTimeChanged();
    if (isMirroring()) {
        m_analyzer->setStopTime(seconds);
        writeScpi(QStringLiteral("STORe:CONTrol:STop %1\n").arg(hms(seconds)));
    }
}

// Unlike the setters above, this one sends its command on the caller's flag alone, whether or not
// the display is mirrored. The flag hides the inherited method of the same name, hence the
// Worker:: in the call.
void Store::setInterval(uint seconds, bool writeScpi)
{
    if (seconds == m_interval)
        return;
    m_interval = seconds;
    if (m_analyzer)
        m_analyzer->setStoreInterval(seconds);
    if (writeScpi)
        Worker::writeScpi(QStringLiteral(":STORe:INTerval %1\n").arg(hms(seconds)));
    emit intervalChanged();
}

void Store::setElement(uint mask)
{
    if (mask == m_element)
        return;
    m_element = mask;
    emit elementChanged();
}

void Store::setWiringGroup(uint group)
{
    if (group == m_wiringGroup)
        return;
    m_wiringGroup = group;
    emit wiringGroupChanged();
}

void Store::setFileNameCount(uint count)
{
    if (count == m_fileNameCount)
        return;
    m_fileNameCount = count;
    emit fileNameCountChanged();
}

void Store::setHarmonicOn(bool on)
{
    if (on == m_harmonicOn)
        return;
    m_harmonicOn = on;
    emit harmonicOnChanged();
}

// --- Notifications ----------------------------------------------------------------

void Store::onPASet()
{
    if (!m_analyzer)
        return;
    // Made once, with the worker as context: a second analyzer hand-over
    // neither doubles them nor leaves them pointing at a gone worker.
    disconnect(m_analyzer, nullptr, this, nullptr);
    connect(m_analyzer, &PowerAnalyzer::updateRateChanged, this, [this](uint ms) {
        // An interval shorter than the new update period is raised to it in whole seconds: at 5000
        // ms an interval of 2 becomes 5. An interval of 0 means a row for each update and stays.
        if (m_interval != 0 && ms / 1000 > m_interval) {
            m_interval = ms / 1000;
            m_analyzer->setStoreInterval(m_interval);
            emit intervalChanged();
        }
    });
    connect(m_analyzer, &PowerAnalyzer::autoUpdateRateChanged, this, [this](bool on) {
        if (on && m_interval == 0) {
            // Whole seconds again, so an update rate below 1000 ms gives 0 and the interval
            // remains "each update".
            const uint v = m_analyzer->updateRate() / 1000;
            if (v != m_interval) {
                m_interval = v;
                m_analyzer->setStoreInterval(v);
                emit intervalChanged();
            }
        }
    });
    connect(m_analyzer, &PowerAnalyzer::storeModeChanged, this, [this] {
        if (isInstrumentStore()) {
            // An instrument store goes back to mode 0, in which the row count alone ends a store
            // and the stop time plays no part.
            setMode(0);
            emit storePosChanged(1);
        } else {
            emit storePosChanged(0);
        }
    });
    connect(m_analyzer, &PowerAnalyzer::held, this, [this](bool on) { m_holdOn = on; });
}

void Store::onConfigUpdated()
{
    if (!m_analyzer)
        return;
    // With automatic updating there is no fixed rate to ask for, so 1000 ms is taken as the period
    // for the interval checks and the row times.
    m_updatePeriod = m_analyzer->isAutoUpdate() ? 1000 : m_analyzer->updateRate();
    setElement(uint(m_analyzer->elementMask()));
    // A negative wiring type becomes 0, meaning no sum element. Cast straight to uint it would be
    // a large non-zero number, and noItemSelected() would count the sum as present.
    setWiringGroup(uint(qMax(0, m_analyzer->wiringType())));
}

void Store::onSettingsUpdated()
{
    if (!m_analyzer)
        return;
    m_connected = true;
    // Assigned directly here and below, not through the setters: these values come from the
    // analyzer, and with mirroring on a setter would send them back as commands.
    m_interval = m_analyzer->storeInterval();
    setHarmonicOn(m_analyzer->hasHa());
    m_hasEx = m_analyzer->hasEx();
    if (isMirroring()) {
        m_maxCount = m_analyzer->storeCount();
        m_stopTime = m_analyzer->stopTime();
        m_mode = m_analyzer->storeMode();
        emit maxCountChanged();
        emit stopTimeChanged();
        emit modeChanged();
    }
    loadSelection();
    emit intervalChanged();
    emit storePosChanged(isInstrumentStore() ? 1 : 0);
}

void Store::onDataUpdated(uint count)
{
    if (!m_analyzer)
        return;
    // The values are copied before anything is stored, so a row written further down holds this
    // frame and not the one before.
    for (uint e = 0; e < 3; ++e)
        copyElementValues(e);
    copySumValues();
    ++m_updateCount;
    if (m_updateCount <= 10)
        qDebug() << "Store::onDataUpdated count=" << m_updateCount;
    const bool onPc = !isInstrumentStore();
    // Rows come straight from the frames when the interval is 0 or equals the update period, for
    // example 1 s and 1000 ms. Longer intervals are left to the timer. The frame counter was
    // raised just above, so the first frame after the start is stamped one period after it.
    if ((m_interval == 0 || quint64(m_interval) * 1000 == m_updatePeriod) && m_status == 2 && onPc)
        store(rowTime(m_startTime.addMSecs(qint64(m_updatePeriod) * qint64(m_updateCount)), m_updatePeriod));
    // Set by the timer when the interval is no whole multiple of the update period. It is cleared
    // before the status test, so a request is used up by the next frame even when no row is
    // written. The stamp drops fractions of a second, which is why the slack is one period plus
    // 1000 ms.
    if (m_waitForStore) {
        m_waitForStore = false;
        // A record asked for before a pause is not written after it.
        if (m_status == 2)
            store(rowTime(m_startTime.addSecs(qint64(quint64(m_updatePeriod) * m_updateCount / 1000)),
                          qint64(m_updatePeriod) + 1000));
    }
    if (count == 1)
        emit UpdateSaveType();
}

QDateTime Store::rowTime(const QDateTime& nominal, qint64 slackMs) const
{
    // A row is stamped on the instrument's own timeline, the start plus one
    // update period per frame, as long as that agrees with the frame's
    // arrival: never after it, and no more than `slackMs` before it. Frames
    // that come faster or slower than the update rate says (a rate faster
    // than the poll leaves updates unseen) get the time they arrived.
    const QDateTime arrived = QDateTime::currentDateTime();
    // With a start at 12:00:00, a period of 500 ms and frame 4, the nominal time is 12:00:02.0.
    // Arriving at 02.3 the row keeps 02.0; arriving at 02.6 it is more than 500 ms late and gets
    // 02.6.
    if (nominal > arrived || nominal < arrived.addMSecs(-slackMs))
        return arrived;
    return nominal;
}

void Store::onStoreIntervalTimeOut()
{
    const quint64 ms = quint64(m_interval) * 1000;
    // When the interval is a whole multiple of the period, as with 2000 and 500 ms, the values at
    // hand are stored at once. With 1000 and 300 ms the remainder is 100, so the row waits for the
    // next frame. The test for 0 has to come before the remainder, which would otherwise divide by
    // zero.
    if (m_interval == 0 || (m_updatePeriod != 0 && ms % m_updatePeriod == 0)) {
        store(QDateTime::currentDateTime());
        return;
    }
    // Sets the frame counter to the frames that fit in one interval: 1000 / 300 gives 3, the next
    // frame makes it 4, and 4 * 300 ms cut to whole seconds stamps the row 1 s after the start.
    // Clearing the flag leaves later timeouts to the running count.
    if (ms > m_updatePeriod && m_firstTimeout && m_updatePeriod != 0) {
        m_updateCount = ms / m_updatePeriod;
        qDebug() << "m_updateCount=" << m_updateCount;
        m_firstTimeout = false;
    }
    m_waitForStore = true;
}

void Store::onStatusUpdated()
{
    if (!m_analyzer)
        return;
    const StatusRecord& st = m_analyzer->status();
    const quint32 s = st.storeStatus;
    const quint32 n = st.storeCount;
    const quint32 x = st.storeException;
    const bool wasConverting = m_converting;
    m_converting = x == 2;
    const bool onInstrument = isInstrumentStore();
    // The extra call when wasConverting is set lets listeners hear of the end of a conversion too,
    // also when the store is on the PC.
    if (onInstrument || m_converting || wasConverting)
        emit conversionChanged(m_converting, m_analyzer->storeConversionProgress());
    // While a log on the PC is open the instrument's own store states say
    // nothing about it: they neither start, stop nor reset it. With the PC
    // idle, a store started on the instrument itself is followed.
    if (!onInstrument && (s == 2 || isLogOpen()))
        return;
    qDebug() << "store status updated" << s;
    if (x == 1)
        emit information(tr("Insufficient space in the instrument, storage stoped!"));
    else if (x == 3)
        emit information(tr("UnKnown error from instrucment!"));
    // Leaving the reset state, "Starting" is announced first, so listeners see the same sequence
    // as for a PC log.
    if (s != 2 && m_status == 0) {
        emit m_analyzer->storeStatusChanged(QStringLiteral("Starting"));
        emit m_analyzer->instrucmentStoreStarted();
        emit statusChanged(QStringLiteral("Starting"));
    }
    if (s == 2) {
        // The instrument has confirmed the reset, so start() and reset() are let through again.
        m_instrumentResetPending = false;
        setStatus(0);
        emit countChanged(0);
        return;
    }
    // The instrument counts its states the other way round: its 0 is running (2 here), 1 is
    // stopped in both, and 2 is reset (0 here).
    if (s == 0) {
        setStatus(2);
        emit countChanged(n);
    } else if (s == 1) {
        setStatus(1);
        emit countChanged(n);
    } else {
        qDebug() << "store status: " << s;
    }
}

void Store::setStatus(uint status)
{
    if (status == m_status)
        return;
    // Set before the signals go out, so a slot that calls status() or isLogStarting() gets the new
    // state. An unchanged status sends no signal at all.
    m_status = status;
    const QString name = statusName(status);
    qDebug() << "Store:" << name;
    emit statusChanged(name);
    if (m_analyzer)
        emit m_analyzer->storeStatusChanged(name);
}

// --- Commands ---------------------------------------------------------------------

void Store::setRunning(bool run)
{
    if (run)
        start();
    else
        stop();
}

void Store::failStart(const QString& text)
{
    // Only announces the error. m_status keeps its value, so after a refused start the user can
    // correct the settings and start again.
    emit statusChanged(QStringLiteral("Error"));
    emit information(text);
}

void Store::start()
{
    const bool onInstrument = isInstrumentStore();
    // A conversion blocks both kinds of store, while a reset not yet confirmed blocks only the
    // instrument's.
    if (m_converting || (onInstrument && m_instrumentResetPending)) {
        qDebug() << "Instrument store is finalizing";
        return;
    }
    // No configuration has given an update period yet. Going on would make the step below 0 for an
    // interval of 0, and the row count would divide by it.
    if (m_updatePeriod == 0) {
        emit statusChanged(QStringLiteral("Error"));
        return;
    }
    qDebug() << "Start store:" << (onInstrument ? "Instrument" : "PC");
    if (onInstrument) {
        // m_status is not touched here; it changes when the instrument reports its new state to
        // onStatusUpdated().
        writeScpi(QByteArrayLiteral("STOR:OPER START\n"));
        return;
    }
    const quint64 ms = quint64(m_interval) * 1000;
    // A paused log is still open, so a start only resumes it and skips the checks and beginLog().
    // The timer is needed only for intervals longer than the update period; otherwise the frames
    // themselves bring the rows.
    if (m_status == 1) {
        if (ms > m_updatePeriod)
            m_timer.start(int(ms));
        setStatus(2);
        return;
    }
    // A start while the log begins: the one on its way is the start.
    if (m_status == 2 || isLogStarting())
        return;
    if (m_mode == 1 && m_stopTime < m_interval) {
        failStart(tr("Stop time cannot be less than storage interval. Please resetting!"));
        return;
    }
    if (m_interval != 0 && ms < m_updatePeriod) {
        failStart(tr("Storage interval cannot be less than update rate. Please resetting!"));
        return;
    }
    const quint64 step = m_interval != 0 ? ms : m_updatePeriod;
    // In the timed mode the rows that fit in the stop time are counted, with m_maxCount as the
    // ceiling: 60 s at an interval of 5 s gives 12 rows, and at interval 0 with a 500 ms period
    // 120. The 64-bit product matters, as seconds times 1000 overflows 32 bits above 4294967 s.
    m_stopCount = m_mode == 0 ? m_maxCount : uint(qMin<quint64>(m_maxCount, quint64(m_stopTime) * 1000 / step));
    qDebug() << "Store stop count:" << m_stopCount;
    if (noItemSelected()) {
        failStart(tr("A measurable item is required to be selected. Please resetting!"));
        return;
    }
    // The folder, its room, the file's name, the file and its head are the
    // log's writer's, on its own thread: a share far away or one that does
    // not answer holds no frame of the window. The storage is "Starting"
    // until the writer tells the file is there (then "Running") or why it
    // is not (then "Error", with the reason, and back to "Reset").
    emit statusChanged(QStringLiteral("Starting"));
    if (m_analyzer)
        emit m_analyzer->storeStatusChanged(QStringLiteral("Starting"));
    beginLog();
}

void Store::stop()
{
    qDebug() << "Stop store";
    // Stopped before the log's file is there: the start is called off, as
    // by a reset (nothing was written to ask about).
    if (isLogStarting()) {
        resetStore();
        return;
    }
    // Only a running store can be paused, so a second stop has no effect. The PC log stays open
    // for start() to resume; closing it is left to resetStore().
    if (m_status != 2)
        return;
    if (isInstrumentStore()) {
        writeScpi(QByteArrayLiteral("STOR:OPER STOP\n"));
        return;
    }
    qDebug() << "stop  m_timer stop";
    m_timer.stop();
    // A record the timer asked for is not written while paused.
    m_waitForStore = false;
    setStatus(1);
}

void Store::reset()
{
    qDebug() << "Reset store";
    const bool onInstrument = isInstrumentStore();
    // With nothing stored there is nothing to lose, so the user is not asked; a log still starting
    // is simply called off.
    if (!onInstrument && m_status == 0) {
        if (isLogStarting())
            resetStore();
        return;
    }
    if (onInstrument && m_instrumentResetPending)
        return;
    if (!onInstrument && m_needDoReset) {
        resetStore();
        return;
    }
    if (CustomMessageBox::question(tr("Warning"), tr("Storage will be stopped, determined to perform it?")) != 1)
        return;
    if (onInstrument) {
        // Blocks further starts and resets of the instrument store until it reports the reset
        // state or resetStore() runs.
        m_instrumentResetPending = true;
        writeScpi(QByteArrayLiteral("STOR:OPER RESET\n"));
    } else {
        resetStore();
    }
}

void Store::resetStore()
{
    m_instrumentResetPending = false;
    // Has to be read before setStatus(0). Afterwards every open log has status 0 and would pass
    // for a starting one, and closeLog() would then treat a finished log as called off and leave
    // no file.
    const bool starting = isLogStarting();
    setStatus(0);
    // The second test covers a PC log that is still open after the setting was switched to the
    // instrument.
    if (!isInstrumentStore() || isLogOpen()) {
        m_timer.stop();
        qDebug() << "resetStore m_timer stop";
        // The writer writes the rows handed to it, looks at the file once
        // more and closes it, off this thread; what it finds it tells. One
        // still beginning makes no file, or removes the one it made.
        closeLog(starting);
    }
    // The "Starting" told is taken back.
    if (starting)
        announceReset();
    qDebug() << "resetStore m_waitForStore = false";
    m_waitForStore = false;
}

void Store::onDisconected()
{
    m_connected = false;
    // Also drops a pending instrument reset, whose confirmation can no longer arrive over the lost
    // connection.
    resetStore();
}

void Store::resetSettings()
{
    setMode(0);
    if (m_interval != 0) {
        m_interval = 0;
        if (m_analyzer)
            m_analyzer->setStoreInterval(0);
        emit intervalChanged();
    }
    setMaxCount(ResetMaxCount);
    setStopTime(DefaultStopTime);
    setFileNameCount(1);
    // The same items as DefaultBasicMask and DefaultSumMask select: bits 0, 5, 7, 12, 14, 15, 16,
    // 19 and 20 for an element, and those without the frequencies (5 and 12) for the sum. A change
    // to one form needs the same change in the other.
    static const char* const basic[] = {"Urms", "FreqU", "Irms", "FreqI", "P", "S", "Q", "λ", "φ"};
    static const char* const sum[] = {"Urms", "Irms", "P", "S", "Q", "λ", "φ"};
    for (uint e = 0; e < 4; ++e) {
        StoreElementRecord& r = m_records[e];
        m_basicMask[e] = 0;
        for (auto& s : r.items)
            s.stored = false;
        for (auto& h : r.harmonics)
            h.stored = false;
        for (auto& t : r.thd)
            t.stored = false;
        QStringList names;
        if (e < 3)
            for (const char* n : basic)
                names << QString::fromUtf8(n);
        else
            for (const char* n : sum)
                names << QString::fromUtf8(n);
        setItemsStored(names, true, e, false, true);
    }
    resetStore();
    emit settingsReset();
}

// --- Item selection ----------------------------------------------------------------

bool Store::setItemFlag(const QString& itemName, bool stored, uint e)
{
    // An unknown name or an element above 3 changes nothing and returns false, which keeps callers
    // from sending a command for it.
    const int i = itemIndex().value(itemName, -1);
    if (i < 0 || e > 3)
        return false;
    // The cast to quint64 is needed because item numbers reach 59, and shifting a plain int that
    // far is undefined.
    if (stored)
        m_basicMask[e] |= quint64(1) << i;
    else
        m_basicMask[e] &= ~(quint64(1) << i);
    saveBasicMask(e);
    StoreElementRecord& r = m_records[e];
    // Maps the item number to its slot. The difference items follow directly on the basic ones, so
    // item 43 goes to slot 29 and item 59 to slot 45, the last.
    if (i <= 28)
        r.items[size_t(i)].stored = stored;
    else if (i <= 40)
        r.harmonics[size_t(i - 29)].stored = stored;
    else if (i <= 42)
        r.thd[size_t(i - 41)].stored = stored;
    else
        r.items[size_t(i - 43 + 29)].stored = stored;
    return true;
}

void Store::saveBasicMask(uint e)
{
    // Saved as decimal text, which loadSelection() reads back with toULongLong(). Both must use
    // this exact key, spelling included, or saved selections are lost.
    Settings::setValue(QStringLiteral("Element%1/Store/BaiscMask").arg(e), QString::number(m_basicMask[e]));
}

void Store::setItemStored(QString itemName, bool stored, uint e, bool writeScpi)
{
    if (!setItemFlag(itemName, stored, e))
        return;
    if (isMirroring() && writeScpi)
        Worker::writeScpi(
            QStringLiteral("STORe:ITEM:ELEMent %1,%2,%3 \n").arg(e + 1).arg(itemToken(itemName)).arg(stored ? 1 : 0));
}

void Store::setItemsStored(QStringList items, bool stored, uint e, bool isAll, bool writeScpi)
{
    const bool send = isMirroring() && writeScpi;
    for (const QString& name : qAsConst(items)) {
        if (!setItemFlag(name, stored, e))
            continue;
        if (send && !isAll)
            Worker::writeScpi(
                QStringLiteral("STORe:ITEM:ELEMent %1,%2,%3 \n").arg(e + 1).arg(itemToken(name)).arg(stored ? 1 : 0));
    }
    // A change of all items goes out as one command in place of one for each name; the flags were
    // still set one by one above.
    if (send && isAll)
        Worker::writeScpi(QStringLiteral("STORe:ITEM:ELEMent %1,All,%2 \n").arg(e + 1).arg(stored ? 1 : 0));
}

void Store::setItemUIStored(QString itemName, bool stored, uint e, bool writeScpi)
{
    // Only elements 1 to 3 have waves: anything else would write past the
    // wave masks.
    if (e > 2)
        return;
    // Bit 1 is the voltage wave and bit 2 the current wave; a name other than "U" counts as the
    // current.
    const int bit = itemName == QLatin1String("U") ? 1 : 2;
    if (stored)
        m_waveMask[e] |= bit;
    else
        m_waveMask[e] &= ~bit;
    if (isMirroring() && writeScpi)
        Worker::writeScpi(
            QStringLiteral("STORe:ITEM:ELEMent %1,%2,%3 \n").arg(e + 1).arg(itemToken(itemName)).arg(stored ? 1 : 0));
    Settings::setValue(QStringLiteral("Element%1/Store/WaveMask").arg(e), m_waveMask[e]);
}

void Store::loadSelection()
{
    const bool mirroring = isMirroring();
    for (uint e = 0; e < 4; ++e) {
        // Read whole into a local first, because setItemFlag() rewrites the same settings key
        // after each item and would leave only part of the selection there.
        const quint64 mask =
            mirroring ? m_analyzer->storeBasicMask(int(e))
                      : Settings::value(QStringLiteral("Element%1/Store/BaiscMask").arg(e),
                                        QString::number(e < 3 ? DefaultBasicMask : DefaultSumMask))
                            .toULongLong();
        const int last = mirroring && e == 3 ? 59 : 42;
        QStringList on, off;
        for (int i = 0; i <= last; ++i)
            ((mask >> i) & 1 ? on : off) << itemNameOf(i);
        // With mirroring the instrument's selection replaces the local one: the mask starts empty
        // and the items not chosen are switched off too. No commands are sent, since the
        // instrument already has this selection.
        m_basicMask[e] = mirroring ? 0 : m_basicMask[e];
        setItemsStored(on, true, e, false, false);
        if (mirroring)
            setItemsStored(off, false, e, false, false);
    }
    for (uint e = 0; e < 3; ++e) {
        const int mask = mirroring ? int(m_analyzer->storeWaveMask(int(e)))
                                   : Settings::value(QStringLiteral("Element%1/Store/WaveMask").arg(e), 3).toInt();
        setItemUIStored(QStringLiteral("U"), mask & 1, e, false);
        setItemUIStored(QStringLiteral("I"), mask & 2, e, false);
    }
}

QStringList Store::storedItemNames(uint e, bool withHarmonics) const
{
    QStringList names;
    if (e > 3)
        return names;
    const quint64 mask = m_basicMask[e];
    auto take = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            if ((mask >> i) & 1)
                names << itemNameOf(i);
    };
    // The difference items come before the harmonic ones despite their higher numbers, the same
    // order as basicItems() followed by harmonicItems().
    take(0, 28);
    if (e == 3)
        take(43, 59);
    if (withHarmonics)
        take(29, 42);
    return names;
}

QList<int> Store::basicItems(const StoreElementRecord& r, bool isSum) const
{
    QList<int> items;
    for (int i = 0; i <= 28; ++i)
        if (r.items[size_t(i)].stored)
            items << i;
    if (isSum)
        for (int i = 43; i <= 59; ++i)
            if (r.items[size_t(i - 43 + 29)].stored)
                items << i;
    return items;
}

QList<int> Store::harmonicItems(const StoreElementRecord& r) const
{
    QList<int> items;
    for (int i = 29; i <= 40; ++i)
        if (r.harmonics[size_t(i - 29)].stored)
            items << i;
    for (int i = 41; i <= 42; ++i)
        if (r.thd[size_t(i - 41)].stored)
            items << i;
    return items;
}

int Store::columnCount(const StoreElementRecord& r, bool isSum) const
{
    // Counts items, not orders: a harmonic item adds 1 however many orders it has, and it is
    // counted even while m_harmonicOn is off.
    return basicItems(r, isSum).size() + harmonicItems(r).size();
}

bool Store::noItemSelected() const
{
    for (uint e = 0; e < 4; ++e) {
        // Choices of an element that is not in use do not count: a mask of 5 means elements 1 and
        // 3, and the sum needs a non-zero wiring group. Waves alone are not enough for a start
        // either, as they are not looked at here.
        const bool present = e < 3 ? (m_element >> e) & 1 : m_wiringGroup != 0;
        if (!present)
            continue;
        if (!basicItems(m_records[e], e == 3).isEmpty())
            return false;
        if (m_harmonicOn && !harmonicItems(m_records[e]).isEmpty())
            return false;
    }
    return true;
}
