#include "core/dataprocessor.h"

#include "core/dataframe.h"
#include "core/poweranalyzer.h"
#include "core/valueformat.h"

#include <cmath>
#include <limits>

using ValueFormat::errorText;
using ValueFormat::noValueText;
using ValueFormat::overflowText;
using ValueFormat::overloadText;

namespace {

bool isHeldItem(int item)
{
    return (item >= 1 && item <= 13) || (item >= 18 && item <= 23);
}

bool matchesType(int type, int item)
{
    switch (type) {
    case DataProcessor::VoltageItems:
        return PABasicItem::isVoltageItem(item);
    case DataProcessor::CurrentItems:
        return PABasicItem::isCurrentItem(item);
    case DataProcessor::PowerItems:
        return PABasicItem::isPowerItem(item);
    default:
        return true;
    }
}

void removeItems(QMap<int, float>& map, int type)
{
    for (auto it = map.begin(); it != map.end();) {
        if (matchesType(type, it.key()))
            it = map.erase(it);
        else
            ++it;
    }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

// The ranges of the elements that one formatting call needs, read from the
// settings mirror at most once per element.
struct DataProcessor::Ranges
{
    explicit Ranges(const PowerAnalyzer* analyzer) : pa(analyzer) {}

    void get(int element, double* u, double* i)
    {
        if (!have[element]) {
            voltage[element] = 0;
            current[element] = 0;
            pa->getRange(element, &voltage[element], &current[element]);
            have[element] = true;
        }
        *u = voltage[element];
        *i = current[element];
    }

    const PowerAnalyzer* pa;
    double voltage[MapCount];
    double current[MapCount];
    bool have[MapCount] = {};
};

DataProcessor::DataProcessor(QObject* parent) : Worker(parent) {}

bool DataProcessor::isInvalidText(const QString& text)
{
    return ValueFormat::isInvalidText(text);
}

bool DataProcessor::getValue(const PABasicItem::BasicItemInfo& item, float* value, qint64* time) const
{
    const PowerAnalyzer* pa = m_analyzer;
    if (!pa || !value)
        return false;
    if (item.item == PABasicItem::ItemMath) {
        *value = pa->frame().trailer.mathValue;
        return true;
    }
    if (item.element <= 2) {
        if (!pa->getFrameValue(item.element, item.item, item.order, item.flag, value, time))
            return false;
        if (!passesHarmonicTest(item))
            *value = kNaN;
        return true;
    }
    if (pa->wiringType() == 0)
        return false;
    return pa->getPowerBoardDelta(item.element, item.item, item.order, item.flag, value, time);
}

QString DataProcessor::getValueText(const PABasicItem::BasicItemInfo& item, bool isAdjustByPrecision)
{
    float value = 0;
    qint64 time = 0;
    if (!getValue(item, &value, &time))
        return noValueText();
    const PowerAnalyzer* pa = m_analyzer;
    if (item.item == PABasicItem::ItemTime) {
        if (pa->status().integStatus == IntegReset)
            return noValueText();
        return ValueFormat::timeForm(time);
    }
    if (item.item == PABasicItem::ItemMath)
        return mathText(value, ValueFormat::resolutionDigits(pa->resolution()));
    return transNumberFormat(item, value, isAdjustByPrecision);
}

QString DataProcessor::mathText(float value, int r) const
{
    switch (m_analyzer->frame().trailer.mathStatus) {
    case MathError:
        return errorText();
    case MathNoValue:
        return noValueText();
    case MathOverflow:
        return overflowText();
    case MathOverload:
        return overloadText();
    default:
        break;
    }
    const QString special = ValueFormat::specialText(value, r);
    if (!special.isNull())
        return special;
    return ValueFormat::plainFormat(value, r);
}

bool DataProcessor::passesHarmonicTest(const PABasicItem::BasicItemInfo& item) const
{
    const int k = item.item;
    if (k < 36 || k > 55)
        return true;
    const MeasurementRecord* rec = m_analyzer->record(item.element);
    if (!rec)
        return false;
    // 64-bit so that a garbage count cannot overflow.
    const qint64 h = rec->harmonicCount;
    const qint64 n = item.order;
    if (h - 2 <= 0)
        return false;
    if (!item.flag && (n > qint64(m_analyzer->maxHarmOrder()) || n > h - 2))
        return false;
    if (n == 1 && (k == 43 || k == 44))
        return false;
    if (n == h - 1 && ((k >= 41 && k <= 44) || (k >= 50 && k <= 52)))
        return false;
    return true;
}

void DataProcessor::overRange(int element, Ranges& ranges, bool* uOver, bool* iOver) const
{
    const MeasurementRecord* rec = m_analyzer->record(element);
    if (!rec)
        return;
    double u = 0;
    double i = 0;
    ranges.get(element, &u, &i);
    const double currentLimit = 1.4 * i;
    // The 750 V range tolerates less overload than the others.
    const bool is750 = std::fabs(u - 750.0) <= 1e-12 * 750.0;
    const double voltageLimit = (is750 ? 1.1 : 1.4) * u;
    if (std::fabs(rec->uRms) > voltageLimit)
        *uOver = true;
    if (std::fabs(rec->iRms) > currentLimit)
        *iOver = true;
}

bool DataProcessor::isSmallSignal(int element, Ranges& ranges) const
{
    const MeasurementRecord* rec = m_analyzer->record(element);
    if (!rec)
        return false;
    double u = 0;
    double i = 0;
    ranges.get(element, &u, &i);
    const double t = std::fabs(m_analyzer->crestFactor() * 0.001);
    return t * u > rec->uRms || t * i > rec->iRms;
}

double DataProcessor::itemRange(int element, int item, Ranges& ranges) const
{
    const PowerAnalyzer* pa = m_analyzer;
    double u = 0;
    double i = 0;
    if (PABasicItem::isPowerItem(item) || (item >= 38 && item <= 40)) {
        if (element < 3) {
            ranges.get(element, &u, &i);
            double range = u * i;
            if (pa->scalingStatus(element))
                range *= pa->sf(element);
            return range;
        }
        // The sum element's power range is the largest of its members'.
        const int members = pa->wiringType() == 1 ? 2 : 3;
        const bool scaled = pa->scalingStatus(0);
        double largest = 0;
        for (int e = 0; e < members; ++e) {
            ranges.get(e, &u, &i);
            double range = u * i;
            if (scaled)
                range *= pa->sf(e);
            if (e == 0 || range > largest)
                largest = range;
        }
        return largest;
    }
    ranges.get(element, &u, &i);
    if (PABasicItem::isVoltageItem(item) || item == 36)
        return u;
    return i;
}

QString DataProcessor::transNumberFormat(PABasicItem::BasicItemInfo itemInfo, float val,
                                         bool isAdjustByPrecision)
{
    const PowerAnalyzer* pa = m_analyzer;
    const int e = itemInfo.element;
    const int k = itemInfo.item;
    // Only elements 0 to 2 and the sum element have records and held values.
    if (!pa || e < 0 || e >= MapCount)
        return noValueText();
    const int r = ValueFormat::resolutionDigits(pa->resolution());
    double v = val;

    if (isHeldItem(k)) {
        if (pa->maxHold()) {
            QMap<int, float>& held = m_maxHold[e];
            auto it = held.find(k);
            // Only a real number can be a maximum: a NaN or infinity would
            // stick in the map and hide every later value.
            const bool finite = std::isfinite(val);
            if (it == held.end()) {
                if (finite)
                    held.insert(k, val);
            } else if (finite && std::fabs(val) > std::fabs(it.value())) {
                it.value() = val;
            } else {
                v = it.value();
            }
        } else if (!m_maxHold[0].isEmpty() || !m_maxHold[1].isEmpty() || !m_maxHold[2].isEmpty() ||
                   !m_maxHold[3].isEmpty()) {
            // Max hold went off without our setter (the instrument's own
            // settings said so): old maxima must not come back with it.
            for (QMap<int, float>& held : m_maxHold)
                held.clear();
        }
    }

    if (e >= 3 && ((k >= 16 && k <= 25) || (k >= 42 && k <= 62)))
        return noValueText();
    if (!passesHarmonicTest(itemInfo))
        return noValueText();

    Ranges ranges(pa);
    bool uOver = false;
    bool iOver = false;
    if (e == 3) {
        const int members = qMin(pa->sigmaElementCount(), 3);
        for (int m = 0; m < members; ++m)
            overRange(m, ranges, &uOver, &iOver);
    } else {
        overRange(e, ranges, &uOver, &iOver);
    }
    if (uOver || iOver) {
        if (k == 11)
            return overloadText();
        if (k >= 12 && k <= 15)
            return overflowText();
    }
    if (uOver) {
        if (k == 1 || k == 3 || k == 5 || k == 7 || k == 9)
            return overloadText();
        if (k == 24)
            return overflowText();
    }
    if (iOver) {
        if (k == 2 || k == 4 || k == 6 || k == 8 || k == 10)
            return overloadText();
        if (k == 25)
            return overflowText();
    }
    if ((k == 14 || k == 15) && pa->mode() == QLatin1String("DC"))
        return errorText();

    switch (k) {
    case 14:
    case 41:
        return ValueFormat::powerFactorForm(v, r, isSmallSignal(e, ranges));
    case 15:
    case 42:
    case 43:
    case 44: {
        double pf = std::numeric_limits<double>::quiet_NaN();
        bool smallSignal = false;
        if (k == 15 || k == 42) {
            float f = 0;
            qint64 t = 0;
            const PABasicItem::BasicItemInfo pfItem(e, k == 15 ? 14 : 41, itemInfo.order, itemInfo.flag);
            if (getValue(pfItem, &f, &t))
                pf = f;
            smallSignal = isSmallSignal(e, ranges);
        }
        return ValueFormat::phaseForm(v, r, k, e == 3, pf, smallSignal);
    }
    case 16:
    case 17: {
        const bool autoUpdate = pa->isAutoUpdate();
        const unsigned timeout = autoUpdate ? pa->updateTimeout() : 0;
        const unsigned rate = autoUpdate ? 0 : pa->updateRate();
        if (ValueFormat::isFrequencyUnmeasurable(v, r, autoUpdate, timeout, rate))
            v = std::numeric_limits<double>::quiet_NaN();
        break;
    }
    default:
        break;
    }

    if (PABasicItem::isIntegrationItem(k)) {
        if (pa->status().integStatus == IntegReset)
            return noValueText();
        return ValueFormat::integrationForm(v);
    }
    if (PABasicItem::isDistortionItem(k))
        return ValueFormat::distortionForm(v, r);

    const QString special = ValueFormat::specialText(v, r);
    if (!special.isNull())
        return special;

    if (PABasicItem::isVoltageItem(k) || PABasicItem::isCurrentItem(k) || PABasicItem::isPowerItem(k) ||
        (k >= 36 && k <= 40)) {
        if (isAdjustByPrecision)
            return ValueFormat::precisionForm(v, r);
        return ValueFormat::rangeForm(v, itemRange(e, k, ranges), r);
    }
    if (k == 24 || k == 25)
        return ValueFormat::crestFactorForm(v, r);
    return ValueFormat::plainFormat(v, r);
}

bool DataProcessor::maxHoldOn() const
{
    return m_analyzer && m_analyzer->maxHold();
}

void DataProcessor::onMaxHoldEnabled(bool maxhold)
{
    if (maxhold)
        return;
    for (QMap<int, float>& held : m_maxHold)
        held.clear();
}

void DataProcessor::clearMaxHold(int element, DataProcessor::ItemType type)
{
    if (element < 0 || element >= MapCount || !maxHoldOn())
        return;
    removeItems(m_maxHold[element], type);
}

void DataProcessor::clearMaxHoldAll(DataProcessor::ItemType type)
{
    if (!maxHoldOn())
        return;
    for (QMap<int, float>& held : m_maxHold)
        removeItems(held, type);
}

void DataProcessor::clearMaxHoldWiring(DataProcessor::ItemType type)
{
    clearMaxHold(3, type);
}

void DataProcessor::clearMaxHoldByAverage()
{
    if (!maxHoldOn())
        return;
    for (QMap<int, float>& held : m_maxHold) {
        for (int item = 1; item <= 13; ++item)
            held.remove(item);
    }
}

void DataProcessor::onVtChanged(int element, double vt)
{
    if (element >= 0 && element < 3)
        m_vt[element] = vt;
}

void DataProcessor::onCtChanged(int element, double ct)
{
    if (element >= 0 && element < 3)
        m_ct[element] = ct;
}

void DataProcessor::onSfChanged(int element, double sf)
{
    if (element >= 0 && element < 3)
        m_sf[element] = sf;
}

void DataProcessor::onExtRatioChanged(int element, double extRatio)
{
    if (element >= 0 && element < 3)
        m_extRatio[element] = extRatio;
}
