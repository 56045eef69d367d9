// The range worker's setters: each change becomes its exact SCPI commands,
// a provisional update of the settings mirror and the worker's own copy, and
// starts the configuration timer that waits for the instrument's answer.
// Settings that other pages change too (filters, max hold) are compared with
// the mirror itself, which every side writes.
// Texts that name no entry of the current lists are refused, so nothing but
// the instrument's own words goes out.

#include "core/poweranalyzer.h"
#include "setup/range/range.h"

namespace {
// range.cpp has its own constant of this name; the two texts must stay equal, as both are compared
// with the same list entries.
const QString kAuto = QStringLiteral("Auto");

QString onOff(bool on)
{
    return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}

QString oneZero(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The instrument's wiring words by wiring type 0 to 4.
const char* const kWiringNames[] = {"P1W2", "P1W3", "P3W3", "V3A3", "P3W4"};
// Line filter values by index 1 to 3.
const char* const kLineFilterValues[] = {"100", "500", "1000"};
} // namespace

void Range::sendLine(const QString& command)
{
    // The line end is added here, so callers pass commands without one.
    writeScpi(command + QLatin1Char('\n'));
}

void Range::startConfigTimer()
{
    // Starting a running timer restarts it, so after several quick changes the full period counts
    // from the last one.
    m_configTimer.start();
}

void Range::setVolRange(const QString& shown, int element)
{
    const QString range = rangeName(shown);
    // The shown text is turned back into the instrument's name first, because the lists hold only
    // those. Since the name is in the list, indexOf() below cannot fail.
    if (!validElement(element) || !m_volRangeList.contains(range))
        return;
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const size_t e = size_t(element);
    const bool mirroring = pa->isDisplayMirroring();
    // While mirroring, the element number is filled in at once and %2 stays open. Both forms then
    // have exactly one place left, so the same arg(onOff()) call completes either: for element 0,
    // ":VOLTage:AUTO:ELEMENT1 %2" becomes ":VOLTage:AUTO:ELEMENT1 OFF".
    const QString autoForm = mirroring ? QStringLiteral(":VOLTage:AUTO:ELEMENT%1 %2").arg(element + 1)
                                       : QStringLiteral(":VOLTage:AUTO %1");
    if (range == kAuto) {
        m_autoVol[e] = true;
        m_volRangeIndex[e] = 0;
        sendLine(autoForm.arg(onOff(true)));
    } else {
        // A fixed range takes two commands: auto ranging is switched off first, then the range is
        // named.
        m_autoVol[e] = false;
        sendLine(autoForm.arg(onOff(false)));
        m_volRangeIndex[e] = m_volRangeList.indexOf(range);
        sendLine(mirroring ? QStringLiteral(":VOLTage:RANGe:ELEMent%1 %2").arg(element + 1).arg(range)
                           : QStringLiteral(":VOLTage:RANGe %1").arg(range));
    }
    pa->setVoltageAutoRange(element, m_autoVol[e]);
    const int i = m_volRangeIndex[e];
    // With "Auto" the index is 0 and this block is skipped, so the last range, its text and the
    // analyzer's index stay until a data frame reports the range in use.
    if (i > 0 && i < m_volRangeList.size()) {
        m_volRangeValue[e] = float(parseVolRange(m_volRangeList.at(i)));
        m_volRangeText[e] = m_volRangeList.at(i);
        pa->setVoltageRangeIndex(element, uint(i));
        applyRange(element, m_volRangeValue[e], m_curRangeValue[e]);
        pa->setRangeTexts(element, m_volRangeText[e], m_curRangeText[e]);
        emit volRangeUpdated(m_volRangeText[e]);
    }
    startConfigTimer();
}

// Follows setVolRange(), with a list per element and with the external sensor choosing both the
// index that is written and the form of the range command.
void Range::setCurRange(const QString& shown, int element)
{
    const QString range = rangeName(shown);
    if (range.isEmpty() || !validElement(element) || !m_curRangeLists[size_t(element)].contains(range))
        return;
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const size_t e = size_t(element);
    const QStringList& list = m_curRangeLists[e];
    const bool mirroring = pa->isDisplayMirroring();
    const QString autoForm = mirroring ? QStringLiteral(":CURRent:AUTO:ELEMent%1 %2").arg(element + 1)
                                       : QStringLiteral(":CURRent:AUTO %1");
    // Reads m_curRangeIndex when called, not when defined, so each branch has to set the index
    // before calling it. The analyzer takes the index for sensor ranges through a separate setter.
    auto writeIndex = [&] {
        if (m_extOn[e])
            pa->setCurrentRangeIndexExt(element, uint(m_curRangeIndex[e]));
        else
            pa->setCurrentRangeIndex(element, uint(m_curRangeIndex[e]));
    };
    if (range == kAuto) {
        m_curRangeIndex[e] = 0;
        m_autoCur[e] = true;
        sendLine(autoForm.arg(onOff(true)));
        writeIndex();
    } else {
        m_autoCur[e] = false;
        m_curRangeIndex[e] = list.indexOf(range);
        sendLine(autoForm.arg(onOff(false)));
        writeIndex();
        if (mirroring) {
            // With the sensor on, "50mV" for element 0 goes out as ":CURRENT:RANGE:ELEMENT1
            // EXTERNAL, 50mV"; with it off, "5A" goes out as ":CURRENT:RANGE:ELEMENT1 5A".
            sendLine(m_extOn[e] ? QStringLiteral(":CURRENT:RANGE:ELEMENT%1 EXTERNAL, %2").arg(element + 1).arg(range)
                                : QStringLiteral(":CURRENT:RANGE:ELEMENT%1 %2").arg(element + 1).arg(range));
        } else {
            sendLine(m_extOn[e] ? QStringLiteral(":CURRENT:RANGE EXTERNAL, %1").arg(range)
                                : QStringLiteral(":CURRENT:RANGE %1").arg(range));
        }
    }
    pa->setCurrentAutoRange(element, m_autoCur[e]);
    const int i = m_curRangeIndex[e];
    // Skipped for "Auto", as in setVolRange(): the held range stays until the next frame reports
    // one.
    if (i > 0 && i < list.size()) {
        m_curRangeValue[e] = float(parseCurRange(list.at(i)));
        m_curRangeText[e] = list.at(i);
        applyRange(element, m_volRangeValue[e], m_curRangeValue[e]);
        pa->setRangeTexts(element, m_volRangeText[e], m_curRangeText[e]);
        emit curRangeUpdated(m_curRangeText[e]);
    }
    startConfigTimer();
}

void Range::setExtOn(bool on, int element)
{
    // An unchanged switch sends nothing and starts no timer, and so leaves the element's current
    // range alone.
    if (!validElement(element) || m_extOn[size_t(element)] == on)
        return;
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const bool mirroring = pa->isDisplayMirroring();

    // Sensor switched: auto current range off and the first real range of
    // the element's new list (sensor ranges while the sensor is on).
    auto switchElement = [&](int n, const QString& autoCommand) {
        // The order counts: refreshCurRange() reads the list and the index back from the analyzer
        // and its device, so sensor switch and index must be written before it runs. The cleared
        // auto flag makes it take the manual branch, which does not wait for a reported index.
        const size_t e = size_t(n);
        m_extOn[e] = on;
        m_autoCur[e] = false;
        pa->setCurrentAutoRange(n, false);
        sendLine(autoCommand);
        pa->setExtSensorOn(n, on);
        m_curRangeIndex[e] = 1;
        if (on)
            pa->setCurrentRangeIndexExt(n, 1);
        else
            pa->setCurrentRangeIndex(n, 1);
        refreshCurRange(n);
    };

    if (mirroring) {
        const size_t e = size_t(element);
        switchElement(element, QStringLiteral(":CURRent:AUTO:ELEMent%1 %2").arg(element + 1).arg(onOff(false)));
        const QStringList& list = m_curRangeLists[e];
        // Entry 0 is "Auto", so the first real range is entry 1. The list is read after
        // switchElement(), which has just refreshed it for the new sensor state.
        if (list.size() > 1) {
            const QString first = list.at(1);
            sendLine(on ? QStringLiteral(":CURRENT:RANGE:ELEMENT%1 EXTERNAL, %2").arg(element + 1).arg(first)
                        : QStringLiteral(":CURRENT:RANGE:ELEMENT%1 %2").arg(element + 1).arg(first));
            m_curRangeValue[e] = float(parseCurRange(first));
        }
        emit curListChanged(element);
        emit autoCurChanged(element);
    } else {
        // One sensor setting for the whole instrument.
        for (int n = 0; n < ElementCount; ++n) {
            const size_t e = size_t(n);
            switchElement(n, QStringLiteral(":CURRent:AUTO %1").arg(onOff(false)));
            const QStringList& list = m_curRangeLists[e];
            if (list.size() > 1) {
                const QString first = list.at(1);
                sendLine(on ? QStringLiteral(":CURRENT:RANGE EXTERNAL,%1").arg(first)
                            : QStringLiteral(":CURRent:RANGe %1").arg(first));
                m_curRangeValue[e] = float(parseCurRange(first));
            }
            emit curListChanged(n);
            emit autoCurChanged(n);
        }
    }
    startConfigTimer();
}

void Range::setExtRatio(int element, float ratio)
{
    if (!validElement(element))
        return;
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const size_t e = size_t(element);
    // Zero is replaced because applyRange() divides by the ratio; 0.001 gives a factor of 1000000.
    // The replaced value is the one sent and stored, so instrument, analyzer and worker agree.
    m_extRatio[e] = ratio == 0.0f ? 0.001f : ratio;
    // arg() writes a double with six significant digits, so a float 0.1 goes out as "0.1" without
    // the tail that widening to double uncovers.
    sendLine(QStringLiteral(":CURRent:SRATio:Element%1 %2").arg(element + 1).arg(double(m_extRatio[e])));
    pa->setExtSensorRatio(element, double(m_extRatio[e]));
    // The nominal range is unchanged, but the effective one depends on the ratio while the sensor
    // is on, so it is computed again.
    applyRange(element, m_volRangeValue[e], m_curRangeValue[e]);
    startConfigTimer();
}

void Range::setVt(int element, float vt)
{
    if (!validElement(element))
        return;
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const size_t e = size_t(element);
    // A factor of 0 would turn every scaled voltage range into 0, so 0.001 takes its place. The
    // new factor reaches the effective range only while scaling is on.
    m_vt[e] = vt == 0.0f ? 0.001f : vt;
    sendLine(QStringLiteral(":SCALING:VT:ElEMENT%1 %2").arg(element + 1).arg(double(m_vt[e])));
    pa->setVt(element, double(m_vt[e]));
    applyRange(element, m_volRangeValue[e], m_curRangeValue[e]);
    startConfigTimer();
}

void Range::setCt(int element, float ct)
{
    if (!validElement(element))
        return;
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const size_t e = size_t(element);
    // Zero is replaced for the same reason as in setVt(), here for the current range.
    m_ct[e] = ct == 0.0f ? 0.001f : ct;
    sendLine(QStringLiteral(":SCALING:CT:ElEMENT%1 %2").arg(element + 1).arg(double(m_ct[e])));
    pa->setCt(element, double(m_ct[e]));
    applyRange(element, m_volRangeValue[e], m_curRangeValue[e]);
    startConfigTimer();
}

void Range::setSf(int element, float sf)
{
    if (!validElement(element))
        return;
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const size_t e = size_t(element);
    // Zero is replaced here too. No applyRange() follows, because SF does not enter the effective
    // range.
    m_sf[e] = sf == 0.0f ? 0.001f : sf;
    sendLine(QStringLiteral(":SCALING:SFACtor:ElEMENT%1 %2").arg(element + 1).arg(double(m_sf[e])));
    pa->setSf(element, double(m_sf[e]));
    startConfigTimer();
}

void Range::setScalingOn(int element, bool on)
{
    if (!validElement(element))
        return;
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    const size_t e = size_t(element);
    // While mirroring, each element has its own switch, kept by the analyzer alone. Otherwise
    // there is one state for the instrument, held in m_scalingOn and under element 0, the place
    // onSettingsUpdated() reads it from.
    if (pa->isDisplayMirroring()) {
        sendLine(QStringLiteral(":SCALing:STATe:ELEMent%1 %2").arg(element + 1).arg(oneZero(on)));
        pa->setScalingStatus(element, on);
    } else {
        m_scalingOn = on;
        pa->setScalingStatus(0, on);
        sendLine(QStringLiteral(":SCALing:STATe %1").arg(oneZero(on)));
    }
    // Runs after the new state is stored, because applyRange() looks it up. An element the
    // instrument does not have gets no range.
    if (element < pa->elementCount())
        applyRange(element, m_volRangeValue[e], m_curRangeValue[e]);
    startConfigTimer();
}

void Range::setWiring(int wiring)
{
    // The number indexes kWiringNames, which has five entries, so anything else must stop here.
    if (wiring < 0 || wiring > 4)
        return;
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    sendLine(QStringLiteral(":INPUT:WIRING %1 ").arg(QLatin1String(kWiringNames[wiring])));
    m_wiring = wiring;
    pa->setWiringType(wiring);
    // Emitted once worker and analyzer both hold the new wiring, so a slot may read either.
    emit wiringChanged();
    startConfigTimer();
}

void Range::setSyncSource(const QString& shown, int element)
{
    // The page passes the shown name; the instrument takes its own.
    const QString source = syncSourceName(shown);
    // The name is empty for an unknown text and also for any text before the first settings
    // packet, when the list has no entries yet.
    if (!validElement(element) || source.isEmpty())
        return;
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    if (pa->isDisplayMirroring()) {
        sendLine(QStringLiteral(":SOURce:SYNC:ELEMent%1 %2").arg(element + 1).arg(source));
        // While mirroring, the stored index is the position in the list: "I2" is 3 and "None" is
        // 6.
        pa->setSyncSource(element, m_syncSourceList.indexOf(source));
    } else {
        // The instrument keeps one source, under element 0.
        QString word;
        // The stored numbers are not list positions here: "None" is third in the list but is
        // stored as 6, which syncSourceNameOf() reads back as "None".
        int index = 0;
        if (source == QLatin1String("Volt")) {
            word = QStringLiteral("VOLT");
        } else if (source == QLatin1String("Curr")) {
            word = QStringLiteral("CURR");
            index = 1;
        } else if (source == QLatin1String("None")) {
            word = QStringLiteral("NONE");
            index = 6;
        } else {
            // A name such as "U1" can only come from a list built while mirroring and has no
            // command here, so nothing is sent or stored.
            return;
        }
        sendLine(QStringLiteral(":SOURce:SYNC %1").arg(word));
        pa->setSyncSource(0, index);
    }
    startConfigTimer();
}

void Range::setLineFilter(bool on, int element)
{
    if (!validElement(element) || lineFilter(element) == on)
        return;
    PowerAnalyzer* pa = mirror();
    if (pa->isDisplayMirroring()) {
        // While mirroring, voltage and current inputs have separate switches; both are sent so
        // that they stay alike. Element 0 switched on gives "U1, 1" and "I1, 1".
        sendLine(QStringLiteral(":INPUT:FILTER:LINE:SWITCH U%1, %2").arg(element + 1).arg(oneZero(on)));
        sendLine(QStringLiteral(":INPUT:FILTER:LINE:SWITCH I%1, %2").arg(element + 1).arg(oneZero(on)));
    } else {
        sendLine(QStringLiteral(":INPUT:FILTER:LINE %1").arg(oneZero(on)));
    }
    pa->setLineFilter(on, uint(element));
    startConfigTimer();
}

void Range::setLineFilterIndex(uint index, int element)
{
    // The upper bound protects kLineFilterValues, which has three entries, for index 1 to 3.
    if (!validElement(element) || index > 3 || index == lineFilterIndex(element))
        return;
    PowerAnalyzer* pa = mirror();
    // Index 0 means no filter and has no value to send, so it becomes OFF. The others are shifted
    // by one: index 2 sends "500".
    if (index == 0)
        sendLine(QStringLiteral(":INP:FILT:LINE OFF"));
    else
        sendLine(QStringLiteral(":INP:FILT:LINE:VALUE %1").arg(QLatin1String(kLineFilterValues[index - 1])));
    pa->setLineFilterIndex(index, element);
    startConfigTimer();
}

void Range::setFreqFilter(bool on, int element)
{
    if (!validElement(element) || freqFilter(element) == on)
        return;
    PowerAnalyzer* pa = mirror();
    if (pa->isDisplayMirroring()) {
        // Voltage and current inputs are switched together, as for the line filter.
        sendLine(QStringLiteral(":INP:FILT:FREQ:SWITCH U%1, %2").arg(element + 1).arg(oneZero(on)));
        sendLine(QStringLiteral(":INP:FILT:FREQ:SWITCH I%1, %2").arg(element + 1).arg(oneZero(on)));
    } else {
        sendLine(QStringLiteral(":INP:FILT:FREQ %1").arg(oneZero(on)));
    }
    pa->setFreqFilter(on, uint(element));
    startConfigTimer();
}

void Range::setMaxHold(bool on)
{
    // Max hold belongs to the whole instrument, so neither the check nor the command names an
    // element.
    if (maxHold() == on)
        return;
    PowerAnalyzer* pa = mirror();
    sendLine(QStringLiteral(":MEAS:MHOL  %1").arg(oneZero(on)));
    pa->setMaxHold(on);
    startConfigTimer();
}

// Nothing is stored, since zeroing changes no setting held here. Its end shows in the next
// configuration block, upon which onConfigUpdated() stops the timer and emits zeroFinished.
void Range::zero()
{
    PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    sendLine(QStringLiteral(":MEAS:ZERO"));
    emit pa->busy(3000);
    startConfigTimer();
}
