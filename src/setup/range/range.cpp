// The range worker's state: what it reads from the instrument's settings on
// every settings packet, how auto ranges follow the data frames, and the
// effective ranges it hands to the analyzer. The setters that send commands
// live in range_commands.cpp.

#include "setup/range/range.h"

#include "core/poweranalyzer.h"
#include "link/abstractdevice.h"

namespace {
// The instrument's own word, used for comparing and never translated. kAutoMark is appended to the
// text of a range chosen by auto ranging, as in "15V(Auto)".
const QString kAuto = QStringLiteral("Auto");
const QString kAutoMark = QStringLiteral("(Auto)");
} // namespace

// Start values that hold until the first settings packet. With a ratio of 1000 and factors of 1,
// applyRange() passes a range on unchanged.
Range::Range(QObject* parent) : Worker(parent)
{
    m_volRangeText.fill(QStringLiteral("10V"));
    m_curRangeText.fill(QStringLiteral("1A"));
    m_volRangeValue.fill(10.0f);
    m_curRangeValue.fill(1.0f);
    m_autoVol.fill(true);
    m_autoCur.fill(true);
    m_volRangeIndex.fill(0);
    m_curRangeIndex.fill(0);
    m_extOn.fill(false);
    m_extRatio.fill(1000.0f);
    m_vt.fill(1.0f);
    m_ct.fill(1.0f);
    m_sf.fill(1.0f);

    // One connection for the worker's life, however many settings packets
    // arrive.
    m_configTimer.setInterval(ConfigTimeoutMs);
    // Repeating, so an unanswered change times out again every period until onConfigUpdated() or
    // onDisconected() stops the timer.
    m_configTimer.setSingleShot(false);
    connect(&m_configTimer, &QTimer::timeout, this, &Range::onConfigTimeOutAction);
}

bool Range::isMirroring() const
{
    // Without an analyzer of its own the worker uses the shared instance, here and throughout the
    // class.
    const PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    return pa->isDisplayMirroring();
}

// --- Readers -----------------------------------------------------------------------

QString Range::rangeLabel(const QString& name)
{
    // Translated when asked, like the sync sources: the page shows the
    // language of the moment, the instrument is sent "Auto".
    return name == kAuto ? tr("Auto") : name;
}

QString Range::rangeName(const QString& shown)
{
    // Compared with the label in the current language, so a label kept from before a language
    // change is not recognised. The plain "Auto" passes through as it is and is right already.
    return shown == rangeLabel(kAuto) ? kAuto : shown;
}

QStringList Range::rangeLabels(const QStringList& names)
{
    QStringList shown;
    shown.reserve(names.size());
    for (const QString& name : names)
        shown << rangeLabel(name);
    return shown;
}

QStringList Range::volRangeList() const
{
    return rangeLabels(m_volRangeList);
}

QStringList Range::curRangeList(int element) const
{
    return validElement(element) ? rangeLabels(m_curRangeLists[size_t(element)]) : QStringList();
}

QString Range::syncSourceLabel(const QString& name)
{
    // Translated when asked, so the page shows them in the language of the
    // moment; "U1" ... "I3" read alike in every language.
    if (name == QLatin1String("Volt"))
        return tr("Volt");
    if (name == QLatin1String("Curr"))
        return tr("Curr");
    if (name == QLatin1String("None"))
        return tr("None");
    return name;
}

QStringList Range::syncSourceList() const
{
    QStringList shown;
    shown.reserve(m_syncSourceList.size());
    for (const QString& name : m_syncSourceList)
        shown << syncSourceLabel(name);
    return shown;
}

QString Range::syncSourceName(const QString& shown) const
{
    for (const QString& name : m_syncSourceList) {
        // The instrument's own name is accepted beside the label, so callers may pass either one.
        if (shown == syncSourceLabel(name) || shown == name)
            return name;
    }
    return QString();
}

QString Range::syncSourceText(int element) const
{
    return syncSourceLabel(syncSourceNameOf(element));
}

QString Range::syncSourceNameOf(int element) const
{
    // The list stays empty until the first settings packet, and until then no source has a name.
    if (!validElement(element) || m_syncSourceList.isEmpty())
        return QString();
    const PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const uint index = pa->syncSource(element);
    if (isMirroring()) {
        // The instrument keeps the index inside the list; anything else
        // reads as the list's last entry, "None".
        return index < uint(m_syncSourceList.size()) ? m_syncSourceList.at(int(index))
                                                     : m_syncSourceList.last();
    }
    // Outside mirroring the list is "Volt", "Curr", "None", and the index is not a position in it:
    // 1 reads "Curr", 6 to 8 read "None" and everything else reads "Volt". setSyncSource() writes
    // 0, 1 and 6 to match. The size check guards the fixed positions below.
    if (m_syncSourceList.size() < 3)
        return QString();
    if (index == 1)
        return m_syncSourceList.at(1);
    if (index >= 6 && index <= 8)
        return m_syncSourceList.at(2);
    return m_syncSourceList.at(0);
}

void Range::rangeTexts(QString& vol, QString& cur, int element) const
{
    // For an invalid element both arguments keep what the caller put in them.
    if (!validElement(element))
        return;
    vol = m_volRangeText[size_t(element)];
    cur = m_curRangeText[size_t(element)];
}

bool Range::isExtOn(int element) const
{
    return validElement(element) && m_extOn[size_t(element)];
}

float Range::extRatio(int element) const
{
    // An invalid element gets the neutral value, which changes no range: 1000 here, 1 for the
    // factors below.
    return validElement(element) ? m_extRatio[size_t(element)] : 1000.0f;
}

float Range::vt(int element) const
{
    return validElement(element) ? m_vt[size_t(element)] : 1.0f;
}

float Range::ct(int element) const
{
    return validElement(element) ? m_ct[size_t(element)] : 1.0f;
}

float Range::sf(int element) const
{
    return validElement(element) ? m_sf[size_t(element)] : 1.0f;
}

bool Range::hasEx() const
{
    const PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    return pa->hasEx();
}

// The filters and max hold are shared with the system settings pages: they
// are read where every side writes them, the analyzer's settings mirror,
// never from a copy that only this worker's settings packets refresh.
bool Range::lineFilter(int element) const
{
    return validElement(element) && mirror()->lineFilter(element);
}

uint Range::lineFilterIndex(int element) const
{
    return validElement(element) ? mirror()->lineFilterIndex(element) : 0u;
}

bool Range::freqFilter(int element) const
{
    return validElement(element) && mirror()->freqFilter(element);
}

bool Range::maxHold() const
{
    return mirror()->maxHold();
}

PowerAnalyzer* Range::mirror() const
{
    return m_analyzer ? m_analyzer : PowerAnalyzer::instance();
}

bool Range::isAutoVol(int element) const
{
    return validElement(element) && m_autoVol[size_t(element)];
}

bool Range::isAutoCur(int element) const
{
    return validElement(element) && m_autoCur[size_t(element)];
}

// --- Range texts and values -----------------------------------------------------------

double Range::parseVolRange(const QString& text)
{
    // Cuts a suffix of fixed length: "15V(Auto)" loses seven characters and "15V" one, both
    // leaving "15". Plain "Auto" is shorter than the suffix, so qMax() leaves an empty text, which
    // converts to 0. Only entries in whole-unit "V" fit this; a prefix such as "m" would stay in
    // the text and make the conversion fail.
    const int drop = text.contains(kAuto) ? QStringLiteral("V(Auto)").size() : 1;
    return text.left(qMax(0, text.size() - drop)).toDouble();
}

double Range::parseCurRange(const QString& text)
{
    // Reads the leading number and ignores the rest, so the auto mark needs no removal.
    // "500mA(Auto)" gives 500, then 0.5 through the unit check; "5A" stays 5, and an entry without
    // leading digits gives 0.
    int end = 0;
    while (end < text.size() && (text.at(end).isDigit() || text.at(end) == QLatin1Char('.')))
        ++end;
    double value = text.left(end).toDouble();
    if (text.contains(QLatin1String("mA")) || text.contains(QLatin1String("mV")))
        value /= 1000.0;
    return value;
}

// Turns a nominal range into the effective one. The arguments are the unscaled ranges, since the
// factors are applied here on each call; passing an already scaled value would scale it twice.
void Range::applyRange(int element, float voltageRange, float currentRange)
{
    if (!validElement(element))
        return;
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const size_t e = size_t(element);
    const bool mirroring = pa->isDisplayMirroring();
    // While mirroring, each element has its own scaling switch in the analyzer's settings;
    // otherwise the single m_scalingOn counts for all of them.
    const bool scaling =
        mirroring ? pa->value(QStringLiteral("Element%1/POWER/SCalingSwitch").arg(element), 0).toBool()
                  : m_scalingOn;
    // With VT 100 and CT 10, a 15 V and 5 A pair becomes 1500 V and 50 A. SF takes no part in
    // ranges.
    if (scaling) {
        voltageRange *= m_vt[e];
        currentRange *= m_ct[e];
    }
    // A sensor range is a voltage, and the ratio turns it into a current: 50 mV is 0.05, and with
    // ratio 10 the factor is 100, giving 5. The check for a positive ratio keeps the division from
    // running on zero.
    if (m_extOn[e] && m_extRatio[e] > 0.0f)
        currentRange *= 1000.0f / m_extRatio[e];
    // Auto ranges come back on every frame, mostly unchanged; each write of
    // the settings mirror goes to disk, so only a change is written.
    double held[2] = {0.0, 0.0};
    pa->getRange(element, &held[0], &held[1]);
    // Compared as float, the width in which the new values were computed.
    if (float(held[0]) == voltageRange && float(held[1]) == currentRange)
        return;
    pa->setRange(element, double(voltageRange), double(currentRange));
}

// Voltage and current texts always go out as a pair, so changing one republishes the last held
// text of the other. With everyElement set, the given element's pair is written to all elements.
void Range::publishRangeTexts(int element, bool everyElement)
{
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const size_t e = size_t(element);
    if (!everyElement) {
        pa->setRangeTexts(element, m_volRangeText[e], m_curRangeText[e]);
        return;
    }
    for (int n = 0; n < ElementCount; ++n)
        pa->setRangeTexts(n, m_volRangeText[e], m_curRangeText[e]);
}

// Brings list, value and text of one element's voltage range up to date and hands them to the
// analyzer. In auto mode the range follows the index reported with the data; otherwise it follows
// m_volRangeIndex, which the settings packets and setVolRange() keep.
void Range::refreshVolRange(int element)
{
    if (!validElement(element))
        return;
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const size_t e = size_t(element);
    if (const auto device = pa->device()) {
        const QStringList list = device->voltageRanges();
        // This runs for auto elements on every frame, so the list is announced only when it really
        // differs. Without a device the last list stays in use.
        if (list != m_volRangeList) {
            m_volRangeList = list;
            emit volListChanged(element);
        }
    }
    // Every real list holds "Auto" and at least one range.
    if (m_volRangeList.size() < 2)
        return;

    if (m_autoVol[e]) {
        // The reported index is asked for without an element number, so all auto elements read the
        // same one.
        const uint i = pa->voltageRangeIndexReported();
        // Index 0 is the "Auto" entry, no range: the last range stays, as for
        // an index past the list.
        if (i == 0 || i >= uint(m_volRangeList.size()))
            return;
        const QString& entry = m_volRangeList.at(int(i));
        m_volRangeValue[e] = float(parseVolRange(entry));
        m_volRangeText[e] = entry + kAutoMark;
        emit autoVolChanged(element);
        applyRange(element, m_volRangeValue[e], m_curRangeValue[e]);
        // Outside mirroring the auto texts are written for all elements, while mirroring keeps
        // them apart.
        publishRangeTexts(element, !pa->isDisplayMirroring());
        emit volRangeUpdated(m_volRangeText[e]);
        return;
    }

    const int i = m_volRangeIndex[e];
    // Entry 0 is "Auto" and has no value, so index 0 or one past the list falls back to entry 1,
    // the first real range.
    const QString entry = (i > 0 && i < m_volRangeList.size()) ? m_volRangeList.at(i) : m_volRangeList.at(1);
    m_volRangeText[e] = entry;
    m_volRangeValue[e] = float(parseVolRange(entry));
    applyRange(element, m_volRangeValue[e], m_curRangeValue[e]);
    publishRangeTexts(element, false);
    emit volRangeUpdated(m_volRangeText[e]);
}

// Works like refreshVolRange(), with two differences: the list belongs to the element, and outside
// mirroring the range found is applied to all elements, except for auto ranges on a three-card
// device, where each element has its own reported index.
void Range::refreshCurRange(int element)
{
    if (!validElement(element))
        return;
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const size_t e = size_t(element);
    if (const auto device = pa->device()) {
        const QStringList list = device->currentRanges(element);
        if (list != m_curRangeLists[e]) {
            m_curRangeLists[e] = list;
            emit curListChanged(element);
        }
    }
    const QStringList& list = m_curRangeLists[e];
    if (list.size() < 2)
        return;
    // Read from the analyzer on each refresh and cut to its low eight bits, so 259 would be kept
    // as 3. A setter must therefore write the analyzer's index as well as the worker's.
    m_curRangeIndex[e] = int(quint8(pa->currentRangeIndex(element)));

    if (m_autoCur[e]) {
        uint i = pa->currentRangeIndexReported();
        // An index past the list is folded back: with seven entries, 8 becomes 2. The fold can
        // still give 0, or a position past a list shorter than six entries, so the check after it
        // is needed too.
        if (i >= uint(list.size()))
            i %= 6;
        // "Auto" is no range: keep the last one.
        if (i == 0 || i >= uint(list.size()))
            return;
        const QString& entry = list.at(int(i));
        m_curRangeValue[e] = float(parseCurRange(entry));
        m_curRangeText[e] = entry + kAutoMark;
        if (pa->isThreeCardDevice()) {
            refreshAutoCurRanges();
        } else {
            // Each element gets the same nominal pair, but applyRange() scales it with that
            // element's own VT, CT and sensor ratio.
            for (int n = 0; n < ElementCount; ++n)
                applyRange(n, m_volRangeValue[e], m_curRangeValue[e]);
        }
        emit autoCurChanged(element);
        publishRangeTexts(element, false);
    } else {
        const int i = m_curRangeIndex[e];
        const QString entry = (i > 0 && i < list.size()) ? list.at(i) : list.at(1);
        m_curRangeText[e] = entry;
        m_curRangeValue[e] = float(parseCurRange(entry));
        if (pa->isDisplayMirroring()) {
            applyRange(element, m_volRangeValue[e], m_curRangeValue[e]);
        } else {
            for (int n = 0; n < ElementCount; ++n)
                applyRange(n, m_volRangeValue[e], m_curRangeValue[e]);
        }
        publishRangeTexts(element, false);
        // Emitted on every manual refresh, changed list or not, so a slot connected to it must not
        // call back into this refresh.
        emit curListChanged(element);
    }
    emit curRangeUpdated(m_curRangeText[e]);
}

// Hands each element the range of its own reported index. Only the analyzer's effective ranges
// change; the held values and texts stay, and no signal is emitted. An element with an empty list
// is skipped, because no index is below its size.
void Range::refreshAutoCurRanges()
{
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    for (int n = 0; n < ElementCount; ++n) {
        const QStringList& list = m_curRangeLists[size_t(n)];
        uint i = pa->currentRangeIndexReportedAt(n);
        if (i >= uint(list.size()))
            i %= 6;
        if (i > 0 && i < uint(list.size()))
            applyRange(n, m_volRangeValue[size_t(n)], float(parseCurRange(list.at(int(i)))));
    }
}

void Range::refreshAutoRanges()
{
    // Manual elements are left out: their range changes through settings or a setter, not with the
    // frames.
    for (int n = 0; n < ElementCount; ++n) {
        if (m_autoVol[size_t(n)])
            refreshVolRange(n);
        if (m_autoCur[size_t(n)])
            refreshCurRange(n);
    }
}

// --- Notifications ------------------------------------------------------------------

void Range::onDataUpdated(uint count)
{
    // The first frame sets up every present element, manual ones included, and only then tells the
    // page to initialise, so that it reads complete values. Later frames just follow the auto
    // ranges.
    if (count == 1) {
        PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
        // The count is capped because the arrays hold ElementCount entries, whatever the analyzer
        // reports.
        const int elements = qMin(pa->elementCount(), int(ElementCount));
        for (int n = 0; n < elements; ++n) {
            const size_t e = size_t(n);
            refreshVolRange(n);
            refreshCurRange(n);
            // Both refreshes can return early, for instance while a list is still empty; this call
            // and the two signals then still hand over the held ranges.
            applyRange(n, m_volRangeValue[e], m_curRangeValue[e]);
            emit curRangeUpdated(m_curRangeText[e]);
            emit volRangeUpdated(m_volRangeText[e]);
        }
        emit readyToInit();
        emit rangWidgetScalState();
    }
    refreshAutoRanges();
}

// Only copies settings into the worker. Range values and texts are not recomputed here; the
// refresh functions do that from the copied flags and indexes.
void Range::onSettingsUpdated()
{
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const bool ex = pa->hasEx();
    // A stored sensor switch counts only when the instrument has the sensor option.
    for (int n = 0; n < ElementCount; ++n)
        m_extOn[size_t(n)] = ex && pa->isExtSensorOn(n);
    m_wiring = pa->wiringType();
    for (int n = 0; n < ElementCount; ++n) {
        const size_t e = size_t(n);
        m_autoVol[e] = pa->isVoltageAutoRange(n);
        m_autoCur[e] = pa->isCurrentAutoRange(n);
        m_volRangeIndex[e] = pa->voltageRangeIndex(n);
        m_curRangeIndex[e] = pa->currentRangeIndex(n);
        m_extRatio[e] = float(pa->extSensorRatio(n));
        m_vt[e] = float(pa->vt(n));
        m_ct[e] = float(pa->ct(n));
        m_sf[e] = float(pa->sf(n));
    }
    m_scalingOn = pa->scalingStatus(0);
    // Rebuilt on each packet, since the names depend on mirroring. The order matters there,
    // because the stored index is a position: U1, I1, U2, I2, U3, I3, None, so 3 is "I2" and 6 is
    // "None".
    m_syncSourceList.clear();
    if (pa->isDisplayMirroring()) {
        for (int n = 1; n <= ElementCount; ++n)
            m_syncSourceList << QStringLiteral("U%1").arg(n) << QStringLiteral("I%1").arg(n);
        m_syncSourceList << QStringLiteral("None");
    } else {
        m_syncSourceList << QStringLiteral("Volt") << QStringLiteral("Curr") << QStringLiteral("None");
    }
}

void Range::onConfigUpdated()
{
    // Stopped before the signals, so a slot run directly by them already finds isAwaitingConfig()
    // false. zeroFinished follows every configuration block, not only one after zero().
    m_configTimer.stop();
    emit configUpdated();
    emit zeroFinished();
}

void Range::onConfigTimeOutAction()
{
    // The query goes through the stream engine's queue, never straight onto
    // the link while a reply of the engine may be on its way.
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    // While mirroring nothing is asked for and only the timeout is announced. The timer keeps
    // running in both cases, so isAwaitingConfig() stays true.
    if (!pa->isDisplayMirroring())
        emit pa->configRequested();
    emit configTimedOut();
}

void Range::onDisconected()
{
    // No configuration block can come on a closed link.
    m_configTimer.stop();
    emit linkLost();
}

void Range::onPASet()
{
    if (!m_analyzer)
        return;
    // UniqueConnection keeps a repeated call from connecting twice. It needs a member function as
    // the slot; with a lambda Qt could not detect the duplicate.
    connect(m_analyzer, &PowerAnalyzer::crestFactorChanged, this, &Range::onCrestFactorChanged,
            Qt::UniqueConnection);
}

void Range::onCrestFactorChanged(int crestFactor)
{
    // The value itself is not needed, since the refreshes take the lists from the device again.
    // The list signals below go out even for equal lists, so that the page reads them anew.
    Q_UNUSED(crestFactor);
    for (int n = 0; n < ElementCount; ++n) {
        refreshVolRange(n);
        refreshCurRange(n);
        emit volListChanged(n);
        emit curListChanged(n);
    }
}

// Puts the worker's copies and the analyzer's settings back to defaults side by side, so that
// neither overrides the other at the next refresh. No command is sent and the configuration timer
// is not started. Range values and texts keep their last state until a refresh.
void Range::resetSettings()
{
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const auto device = pa->device();
    if (device)
        m_volRangeList = device->voltageRanges();
    m_scalingOn = false;
    m_wiring = 0;
    pa->setWiringType(0);
    for (int n = 0; n < ElementCount; ++n) {
        const size_t e = size_t(n);
        if (device)
            m_curRangeLists[e] = device->currentRanges(n);
        // Index 0 is the "Auto" entry and goes together with the auto flags set below.
        m_volRangeIndex[e] = 0;
        pa->setVoltageRangeIndex(n, 0);
        m_curRangeIndex[e] = 0;
        pa->setCurrentRangeIndex(n, 0);
        m_autoVol[e] = true;
        pa->setVoltageAutoRange(n, true);
        m_autoCur[e] = true;
        pa->setCurrentAutoRange(n, true);
        pa->setSyncSource(n, 0);
        // These two calls take the value first and the element second, the reverse of their
        // neighbours.
        pa->setLineFilterIndex(0, n);
        pa->setFreqFilter(false, uint(n));
        pa->setScalingStatus(n, false);
        emit volListChanged(n);
        emit curListChanged(n);
    }
    for (int n = 0; n < ElementCount; ++n) {
        const size_t e = size_t(n);
        m_extOn[e] = false;
        pa->setExtSensorOn(n, false);
        m_extRatio[e] = 1000.0f;
        pa->setExtSensorRatio(n, 1000.0);
        m_vt[e] = m_ct[e] = m_sf[e] = 1.0f;
        pa->setVt(n, 1.0);
        pa->setCt(n, 1.0);
        pa->setSf(n, 1.0);
    }
    pa->setMaxHold(false);
    // Sent last, when both loops and max hold are done, so the page reads only default settings.
    emit readyToInit();
}
