// Input settings of each element: ranges, automatic range, external current
// sensor, scaling factors and switch, wiring, sync source; the range indexes
// the instrument reports in the frame; and the texts that show a range.

#include "core/poweranalyzer.h"

#include <QtMath>

namespace {
// Stores the input settings of the elements under keys built from the element number, and turns
// ranges into display text. The external sensor switch decides which current range is in use: with
// it on, the index, the value written by setRange() and the unit shown follow the sensor. Scaling
// is kept per element on display-mirroring models and as one switch on the others. The reported
// range indexes come from the trailer of the frame data instead of the settings, so they can
// differ from the stored ones. Several setters also emit a signal or clear held maxima after
// storing.
const QString kSetupScales = QStringLiteral("LEDKEY/SetupScales");
const QString kWiring = QStringLiteral("LEDKEY/WiringMethod");
const QString kOn = QStringLiteral("ON");
const QString kOff = QStringLiteral("OFF");
const QString kAuto = QStringLiteral("(Auto)");

// Item types of the max-hold clearing: current items, all items.
constexpr int kCurrentItems = 1;
// Passed to clearHeld() and clearHeldAll() when scaling goes off, since scaling concerns more than
// the current items.
constexpr int kAllItems = 3;
} // namespace

int PowerAnalyzer::voltageRangeIndex(int element) const
{
    return value(elementKey("Element%1/U/RangeIndex", element), 1u).toInt();
}

void PowerAnalyzer::setVoltageRangeIndex(int element, uint index)
{
    setValue(elementKey("Element%1/U/RangeIndex", element), index);
}

// Read as a float because the setter stores one, then widened to double for the callers.
double PowerAnalyzer::voltageRangeValue(int element) const
{
    return double(value(elementKey("Element%1/U/RangeValue", element), 6.0f).toFloat());
}

void PowerAnalyzer::setVoltageRangeValue(int element, float range)
{
    setValue(elementKey("Element%1/U/RangeValue", element), range);
    // The signal carries only the range, not the element, so a receiver that needs the element has
    // to find it another way. It follows the store, so a receiver reading the setting gets the new
    // value.
    emit uRangeValueChanged(double(range));
}

bool PowerAnalyzer::isVoltageAutoRange(int element) const
{
    return value(elementKey("Element%1/U/IsAutoRange", element), false).toBool();
}

void PowerAnalyzer::setVoltageAutoRange(int element, bool on)
{
    setValue(elementKey("Element%1/U/IsAutoRange", element), on);
}

// With the external sensor on, automatic range is reported as index 0 and otherwise the sensor's
// own index is used. With the sensor off, the stored index is returned whatever the automatic
// switch says.
int PowerAnalyzer::currentRangeIndex(int element) const
{
    if (isExtSensorOn(element))
        return isCurrentAutoRange(element) ? 0 : currentRangeIndexExt(element);
    return value(elementKey("Element%1/I/RangeIndex", element), 1u).toInt();
}

void PowerAnalyzer::setCurrentRangeIndex(int element, uint index)
{
    setValue(elementKey("Element%1/I/RangeIndex", element), index);
}

// Gives the stored sensor index even in automatic range; the substitution of 0 happens only in
// currentRangeIndex().
int PowerAnalyzer::currentRangeIndexExt(int element) const
{
    return value(elementKey("Element%1/I/RangeIndexEXT", element), 1u).toInt();
}

void PowerAnalyzer::setCurrentRangeIndexExt(int element, uint index)
{
    setValue(elementKey("Element%1/I/RangeIndexEXT", element), index);
}

double PowerAnalyzer::currentRangeValue(int element) const
{
    return double(value(elementKey("Element%1/I/RangeValue", element), 0.025f).toFloat());
}

void PowerAnalyzer::setCurrentRangeValue(int element, float range)
{
    setValue(elementKey("Element%1/I/RangeValue", element), range);
    emit iRangeValueChanged(double(range));
}

// The value passes through float precision, so 0.05 comes back as about 0.0500000007. Compare it
// with a tolerance, not with an exact double.
double PowerAnalyzer::currentRangeValueExt(int element) const
{
    return double(value(elementKey("Element%1/I/RangeValueExt", element), 0.05).toFloat());
}

// Unlike setCurrentRangeValue(), this emits no signal.
void PowerAnalyzer::setCurrentRangeValueExt(int element, double range)
{
    setValue(elementKey("Element%1/I/RangeValueExt", element), range);
}

bool PowerAnalyzer::isCurrentAutoRange(int element) const
{
    return value(elementKey("Element%1/I/IsAutoRange", element), false).toBool();
}

void PowerAnalyzer::setCurrentAutoRange(int element, bool on)
{
    setValue(elementKey("Element%1/I/IsAutoRange", element), on);
}

bool PowerAnalyzer::isExtSensorOn(int element) const
{
    return value(elementKey("Element%1/I/IsExtSensorOn", element), false).toBool();
}

void PowerAnalyzer::setExtSensorOn(int element, bool on)
{
    setValue(elementKey("Element%1/I/IsExtSensorOn", element), on);
    // Switching the sensor off drops the held current maxima of all elements, though the switch
    // belongs to one. Switching it on clears nothing.
    if (!on)
        clearHeldAll(kCurrentItems);
}

double PowerAnalyzer::extSensorRatio(int element) const
{
    return double(value(elementKey("Element%1/I/ExtSensorRatio", element), 1000.0).toFloat());
}

void PowerAnalyzer::setExtSensorRatio(int element, double ratio)
{
    setValue(elementKey("Element%1/I/ExtSensorRatio", element), ratio);
}

double PowerAnalyzer::vt(int element) const
{
    return value(elementKey("Element%1/POWER/VT", element), QStringLiteral("1.000")).toDouble();
}

void PowerAnalyzer::setVt(int element, double factor)
{
    setValue(elementKey("Element%1/POWER/VT", element), factor);
}

double PowerAnalyzer::ct(int element) const
{
    return value(elementKey("Element%1/POWER/CT", element), QStringLiteral("1.000")).toDouble();
}

void PowerAnalyzer::setCt(int element, double factor)
{
    setValue(elementKey("Element%1/POWER/CT", element), factor);
}

double PowerAnalyzer::sf(int element) const
{
    return value(elementKey("Element%1/POWER/SF", element), QStringLiteral("1.000")).toDouble();
}

void PowerAnalyzer::setSf(int element, double factor)
{
    setValue(elementKey("Element%1/POWER/SF", element), factor);
}

// On models that do not mirror the display the element is ignored and the answer is the same for
// each of them. Only the exact text "ON" counts as on.
bool PowerAnalyzer::scalingStatus(int element) const
{
    if (isDisplayMirroring())
        return value(elementKey("Element%1/POWER/SCalingSwitch", element), 0).toBool();
    return value(kSetupScales, kOff).toString() == kOn;
}

void PowerAnalyzer::setScalingStatus(int element, bool on)
{
    if (isDisplayMirroring()) {
        setValue(elementKey("Element%1/POWER/SCalingSwitch", element), on);
        // Maxima held while scaling was on would not compare with unscaled readings, so they are
        // cleared, here just for the element that changed.
        if (!on)
            clearHeld(element, kAllItems);
        // The signal tells whether at least one of the three elements scales. The loop runs after
        // the store so that the new state counts: switching element 0 off while element 2 is on
        // still emits true.
        bool any = false;
        for (int e = 0; e < 3 && !any; ++e)
            any = value(elementKey("Element%1/POWER/SCalingSwitch", e), 0).toBool();
        emit scalingStatusChanged(any);
        return;
    }
    // One switch serves all elements here, so switching off clears the held values of all of them.
    setValue(kSetupScales, on ? kOn : kOff);
    if (!on)
        clearHeldAll(kAllItems);
    emit scalingStatusChanged(on);
}

// A single-element model reports 0 whatever is stored, so a wiring left in the settings has no
// effect there.
int PowerAnalyzer::wiringType() const
{
    if (isSingleElement())
        return 0;
    return value(kWiring, 0).toInt();
}

void PowerAnalyzer::setWiringType(int wiring)
{
    setValue(kWiring, wiring);
    emit wiringTypeChanged(wiring);
}

uint PowerAnalyzer::syncSource(int element) const
{
    return value(elementKey("Element%1/SYNC/SyncIndex", element), 0).toUInt();
}

void PowerAnalyzer::setSyncSource(int element, int source)
{
    setValue(elementKey("Element%1/SYNC/SyncIndex", element), source);
}

// Only the low byte of each word is the index, so 0x0203 counts as 3. With several elements the
// highest index wins: 3, 5 and 4 give 5. A single-element model uses just the first word.
uint PowerAnalyzer::voltageRangeIndexReported() const
{
    const quint32* ranges = m_data->trailer.voltageRange;
    uint index = ranges[0] & 0xFFu;
    if (!isSingleElement()) {
        for (int e = 1; e < 3; ++e)
            index = qMax(index, uint(ranges[e] & 0xFFu));
    }
    return index;
}

uint PowerAnalyzer::currentRangeIndexReported() const
{
    const quint32* ranges = m_data->trailer.currentRange;
    uint index = ranges[0] & 0xFFu;
    if (!isSingleElement()) {
        for (int e = 1; e < 3; ++e)
            index = qMax(index, uint(ranges[e] & 0xFFu));
    }
    return index;
}

// The bounds check protects the three-entry access; an element outside 0 to 2 gives 0, which by
// itself cannot be told from a reported 0.
uint PowerAnalyzer::currentRangeIndexReportedAt(int element) const
{
    if (element < 0 || element >= 3)
        return 0;
    return m_data->trailer.currentRange[element] & 0xFFu;
}

// The current range goes to the setting that matches the sensor switch, so set the switch first.
// iRangeValueChanged is emitted only on the path without the sensor.
void PowerAnalyzer::setRange(int element, double voltageRange, double currentRange)
{
    setVoltageRangeValue(element, float(voltageRange));
    if (isExtSensorOn(element))
        setCurrentRangeValueExt(element, currentRange);
    else
        setCurrentRangeValue(element, float(currentRange));
}

// One pair of texts is kept for the whole instrument, so the last call wins whichever element it
// names. The first "(Auto)" is cut out: "(Auto)6V" is kept as "6V".
void PowerAnalyzer::setRangeTexts(int element, const QString& voltageText, const QString& currentText)
{
    Q_UNUSED(element);
    auto withoutAuto = [](QString text) {
        const int at = text.indexOf(kAuto);
        if (at >= 0)
            text.remove(at, kAuto.size());
        return text;
    };
    m_voltageRangeText = withoutAuto(voltageText);
    m_currentRangeText = withoutAuto(currentText);
}

void PowerAnalyzer::rangeTexts(QString& voltageText, QString& currentText) const
{
    voltageText = m_voltageRangeText;
    currentText = m_currentRangeText;
}

QString PowerAnalyzer::voltageRangeValueText(double range)
{
    return QString::number(range, 'g', 6) + QLatin1Char('V');
}

// With the sensor on the input is a voltage, hence the unit V. Ranges below 1 are shown in
// thousandths: 0.025 gives "25mA", or "25mV" with the sensor. Six significant digits also hide
// float rounding, so 0.0500000007 shows as 50.
QString PowerAnalyzer::currentRangeValueText(double range, int element) const
{
    const QLatin1Char unit(isExtSensorOn(element) ? 'V' : 'A');
    if (range < 1)
        return QString::number(range * 1000, 'g', 6) + QLatin1Char('m') + unit;
    return QString::number(range, 'g', 6) + unit;
}

QString PowerAnalyzer::rangeText(bool voltage, double range)
{
    // Caught first, since neither NaN nor infinity can be scaled to a unit.
    if (qIsNaN(range) || qIsInf(range))
        return voltage ? QStringLiteral("----- V") : QStringLiteral("----- A");

    static const QStringList voltageUnits{QStringLiteral("uV"), QStringLiteral("mV"), QStringLiteral("V"),
                                          QStringLiteral("KV"), QStringLiteral("MV")};
    static const QStringList currentUnits{QStringLiteral("uA"), QStringLiteral("mA"), QStringLiteral("A"),
                                          QStringLiteral("KA"), QStringLiteral("MA"), QStringLiteral("GA"),
                                          QStringLiteral("TA")};
    const QStringList& units = voltage ? voltageUnits : currentUnits;

    // Starts in millionths to match the first unit of each list. For 6 V, x goes from 6000000 to
    // 6000 to 6 while i reaches 2, which is "V".
    double x = range * 1000 * 1000;
    int i = 0;
    // The bound on i keeps it inside the unit list, so a huge value stays in the last unit with a
    // large number.
    while (x / 1000 >= 1 && i < units.size() - 1) {
        x /= 1000;
        ++i;
        // The small amount is added once x drops below 1000, before the digits are cut to text. If
        // it lifts x to 1000, the loop moves on to the next unit.
        if (x < 1000)
            x += 0.00005;
    }
    QString unit = units.at(i);
    // Zero never enters the loop and would otherwise be labelled with the micro unit.
    if (range == 0)
        unit = voltage ? QStringLiteral("V") : QStringLiteral("A");
    return QStringLiteral("%1 %2").arg(fixedDigitsText(x, 4), unit);
}
