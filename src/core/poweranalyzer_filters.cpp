// Line and frequency filters. Display-mirroring models keep one switch per
// element under combined keys ("Elements/UI/FreqFilter0"); the others keep
// one frequency-filter switch for all elements and the line-filter switch in
// each element's group.

#include "core/poweranalyzer.h"

namespace {
const QString kFreqFilter = QStringLiteral("Elements/UI/FreqFilter");
const QString kLineFilter = QStringLiteral("Elements/UI/LineFilter");

// The combined form: base and element number with nothing between them.
QString combined(const QString& base, int element)
{
    return QStringLiteral("%1%2").arg(base).arg(element);
}

// Frequency of each line-filter index, in Hz; index 0 is "off".
double lineFilterFrequency(uint index)
{
    switch (index) {
    case 1:
        return 100.0;
    case 2:
        return 500.0;
    case 3:
        return 1000.0;
    default:
        return 0.0;
    }
}
} // namespace

QString PowerAnalyzer::lineFilterSwitchKey(int element) const
{
    if (isDisplayMirroring())
        return combined(kLineFilter, element);
    return elementKey("Element%1/I/IsSwLineFilterOn", element);
}

bool PowerAnalyzer::lineFilter(int element) const
{
    return value(lineFilterSwitchKey(element), 0).toBool();
}

void PowerAnalyzer::setLineFilter(bool on, uint element)
{
    setValue(lineFilterSwitchKey(int(element)), on);
    emit lineFilterChanged(on ? 1u : 0u, element);
}

uint PowerAnalyzer::lineFilterIndex(int element) const
{
    return value(elementKey("Element%1/U/LineFilterIndex", element), 0u).toUInt();
}

void PowerAnalyzer::setLineFilterIndex(uint index, int element)
{
    setValue(elementKey("Element%1/U/LineFilterIndex", element), index);
    if (index != 0) {
        // Only the three known indexes carry a frequency; a larger index
        // switches the filter on and leaves the stored frequency alone.
        const double frequency = lineFilterFrequency(index);
        if (frequency > 0)
            setValue(elementKey("Element%1/U/LineFilterValue", element), frequency);
        setValue(lineFilterSwitchKey(element), true);
    } else {
        setValue(lineFilterSwitchKey(element), false);
    }
    emit lineFilterChanged(index, uint(element));
    emit lineFilterIndexChanged(index, uint(element));
}

double PowerAnalyzer::lineFilterValue(int element) const
{
    return value(elementKey("Element%1/U/LineFilterValue", element), 100.0).toDouble();
}

bool PowerAnalyzer::freqFilter(int element) const
{
    if (isDisplayMirroring())
        return value(combined(kFreqFilter, element), false).toBool();
    return value(kFreqFilter, false).toBool();
}

void PowerAnalyzer::setFreqFilter(bool on, uint element)
{
    if (isDisplayMirroring())
        setValue(combined(kFreqFilter, int(element)), on);
    else
        setValue(kFreqFilter, on);
    emit freqFilterChanged(on, element);
}

bool PowerAnalyzer::isFreqFilterOn() const
{
    if (!isDisplayMirroring())
        return value(kFreqFilter, false).toBool();
    for (int e = 0; e < 3; ++e) {
        if (value(combined(kFreqFilter, e), false).toBool())
            return true;
    }
    return false;
}

bool PowerAnalyzer::isLineFilterOn() const
{
    if (!isDisplayMirroring())
        return value(kLineFilter, false).toBool();
    for (int e = 0; e < 3; ++e) {
        if (value(combined(kLineFilter, e), false).toBool())
            return true;
    }
    return false;
}
