/*
 * Turns instrument readings into display texts. getValueText() fetches a value with lookUp(),
 * transNumberFormat() takes one from the caller, and apart from time and math results both go
 * through format(). There max hold may swap in an older value, then a chain of tests may answer
 * with a text for a missing, overloaded or undefined value, and what is left goes to the
 * ValueFormat function for its kind of item. Settings are read through a cache, shared between
 * beginBatch() and endBatch() and otherwise local to one call. The order of the tests matters,
 * since the first match decides the text.
 */
#include "core/dataprocessor.h"

#include "core/dataframe.h"
#include "core/poweranalyzer.h"
#include "core/valueformat.h"

#include <cmath>
#include <limits>
#include <optional>

using ValueFormat::errorText;
using ValueFormat::noValueText;
using ValueFormat::overflowText;
using ValueFormat::overloadText;

namespace {

// Items 14 to 17 (power factor, phase angle, frequencies) lie between the two ranges and are not
// held, nor are the crest factors 24 and 25.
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
    // erase() already returns the next entry, so stepping again after it would skip one.
    for (auto it = map.begin(); it != map.end();) {
        if (matchesType(type, it.key()))
            it = map.erase(it);
        else
            ++it;
    }
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

// What formatting reads from the settings mirror, each value fetched at most
// once: for one value text, or for every text of a batch. Reading the mirror
// costs far more than formatting a number, and a view that asks for hundreds
// of values a frame would otherwise read the same keys hundreds of times.
struct DataProcessor::Settings
{
    // Reads nothing yet, so it may be built around a null analyzer; lookUp() and format() test the
    // pointer before they use a getter.
    explicit Settings(const PowerAnalyzer* analyzer) : pa(analyzer) {}

    // The element indexes a slot array and must be 0 to 3; format() turns other elements away
    // before anything asks for a range.
    void range(int element, double* u, double* i)
    {
        const QPair<double, double> r = once(ranges[element], [&] {
            double voltage = 0;
            double current = 0;
            pa->getRange(element, &voltage, &current);
            return qMakePair(voltage, current);
        });
        *u = r.first;
        *i = r.second;
    }
    int resolutionDigits()
    {
        return once(digits, [&] { return ValueFormat::resolutionDigits(pa->resolution()); });
    }
    qint64 maxHarmOrder()
    {
        return once(maxOrder, [&] { return qint64(pa->maxHarmOrder()); });
    }
    int wiringType()
    {
        return once(wiring, [&] { return pa->wiringType(); });
    }
    int sigmaElementCount()
    {
        return once(sigmaCount, [&] { return pa->sigmaElementCount(); });
    }
    bool maxHold()
    {
        return once(held, [&] { return pa->maxHold(); });
    }
    bool dcMode()
    {
        return once(dc, [&] { return pa->mode() == QLatin1String("DC"); });
    }
    bool autoUpdate()
    {
        return once(autoRate, [&] { return pa->isAutoUpdate(); });
    }
    unsigned updateTimeout()
    {
        return once(timeout, [&] { return unsigned(pa->updateTimeout()); });
    }
    unsigned updateRate()
    {
        return once(rate, [&] { return unsigned(pa->updateRate()); });
    }
    double crestFactor()
    {
        return once(crest, [&] { return pa->crestFactor(); });
    }
    bool scalingStatus(int element)
    {
        return once(scaling[element], [&] { return pa->scalingStatus(element); });
    }
    double sf(int element)
    {
        return once(factor[element], [&] { return pa->sf(element); });
    }

    const PowerAnalyzer* const pa;

private:
    // Runs the reader on the first call and keeps its result. A setting that changes later goes
    // unseen until the whole object is replaced, which is what settingsChanged() does.
    template <typename T, typename Read>
    static T once(std::optional<T>& slot, Read read)
    {
        if (!slot)
            slot = read();
        return *slot;
    }

    std::optional<QPair<double, double>> ranges[MapCount];
    std::optional<int> digits;
    std::optional<qint64> maxOrder;
    std::optional<int> wiring;
    std::optional<int> sigmaCount;
    std::optional<bool> held;
    std::optional<bool> dc;
    std::optional<bool> autoRate;
    std::optional<unsigned> timeout;
    std::optional<unsigned> rate;
    std::optional<double> crest;
    std::optional<bool> scaling[MapCount];
    std::optional<double> factor[MapCount];
};

DataProcessor::DataProcessor(QObject* parent) : Worker(parent) {}

// Defined here because unique_ptr needs the complete Settings type to delete it, and the header
// just declares that type.
DataProcessor::~DataProcessor() = default;

// The outermost call makes the cache. A nested call raises the depth from 1 to 2 and leaves the
// values already read in use.
void DataProcessor::beginBatch()
{
    if (m_batchDepth++ == 0)
        m_batch = std::make_unique<Settings>(m_analyzer);
}

// The cache goes when the depth falls back to 0. A call without a matching beginBatch() finds the
// depth at 0 and does nothing.
void DataProcessor::endBatch()
{
    if (m_batchDepth > 0 && --m_batchDepth == 0)
        m_batch.reset();
}

// Swaps in an empty cache but leaves the depth alone, so the running batch goes on and still ends
// at its own endBatch().
void DataProcessor::settingsChanged()
{
    if (m_batch)
        m_batch = std::make_unique<Settings>(m_analyzer);
}

bool DataProcessor::isInvalidText(const QString& text)
{
    return ValueFormat::isInvalidText(text);
}

bool DataProcessor::getValue(const PABasicItem::BasicItemInfo& item, float* value, qint64* time) const
{
    // Serves this one call outside a batch; inside one it stays empty and costs no reads.
    Settings own(m_analyzer);
    return lookUp(item, value, time, m_batch ? *m_batch : own);
}

// Picks the source by item, then by element: math comes from the frame's trailer whatever the
// element, elements up to 2 from the frame, higher ones from the delta lookup. A true result may
// still come with NaN. For math *time is not written, so a caller that reads it must initialise
// it.
bool DataProcessor::lookUp(const PABasicItem::BasicItemInfo& item, float* value, qint64* time,
                           Settings& settings) const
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
        if (!passesHarmonicTest(item, settings))
            *value = kNaN;
        return true;
    }
    // Wiring type 0 has no sum element, so elements above 2 have no value then.
    if (settings.wiringType() == 0)
        return false;
    return pa->getPowerBoardDelta(item.element, item.item, item.order, item.flag, value, time);
}

QString DataProcessor::getValueText(const PABasicItem::BasicItemInfo& item, bool isAdjustByPrecision)
{
    Settings own(m_analyzer);
    Settings& settings = m_batch ? *m_batch : own;
    float value = 0;
    qint64 time = 0;
    if (!lookUp(item, &value, &time, settings))
        return noValueText();
    const PowerAnalyzer* pa = m_analyzer;
    // Time and math are finished here without format(), so max hold and the over-range tests do
    // not touch them.
    if (item.item == PABasicItem::ItemTime) {
        if (pa->status().integStatus == IntegReset)
            return noValueText();
        return ValueFormat::timeForm(time);
    }
    if (item.item == PABasicItem::ItemMath)
        return mathText(value, settings.resolutionDigits());
    return format(item, value, isAdjustByPrecision, settings);
}

QString DataProcessor::mathText(float value, int r) const
{
    // The status is asked before the number, so a flagged result shows its status text whatever
    // value came with it.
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

// Items 36 to 55 pass when the record carries their order; other items pass untested. With a
// harmonicCount of 52 the highest order is 50 unless the item's flag is set, and a smaller
// maxHarmOrder() lowers it further.
bool DataProcessor::passesHarmonicTest(const PABasicItem::BasicItemInfo& item, Settings& settings) const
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
    if (!item.flag && (n > settings.maxHarmOrder() || n > h - 2))
        return false;
    // Items 43 and 44 have no value at order 1, with or without the flag.
    if (n == 1 && (k == 43 || k == 44))
        return false;
    // Without the flag, order h - 1 was refused above, so this concerns flagged items: with a
    // count of 52 and order 51, item 36 passes and item 41 does not.
    if (n == h - 1 && ((k >= 41 && k <= 44) || (k >= 50 && k <= 52)))
        return false;
    return true;
}

// Raises the flags but never lowers them, which lets format() call it for several members and
// learn whether one of them is over. A missing record leaves them as they are. The 750 V range is
// over above 825 V (1.1 * 750), a 300 V range above 420 V (1.4 * 300).
void DataProcessor::overRange(int element, Settings& settings, bool* uOver, bool* iOver) const
{
    const MeasurementRecord* rec = m_analyzer->record(element);
    if (!rec)
        return;
    double u = 0;
    double i = 0;
    settings.range(element, &u, &i);
    const double currentLimit = 1.4 * i;
    // The 750 V range tolerates less overload than the others.
    const bool is750 = std::fabs(u - 750.0) <= 1e-12 * 750.0;
    const double voltageLimit = (is750 ? 1.1 : 1.4) * u;
    if (std::fabs(rec->uRms) > voltageLimit)
        *uOver = true;
    if (std::fabs(rec->iRms) > currentLimit)
        *iOver = true;
}

// True when voltage or current lies below a share of its range that grows with the crest factor;
// one of the two is enough. A factor of 3 gives 0.003, so the limits are 0.9 V on a 300 V range
// and 0.015 A on a 5 A range.
bool DataProcessor::isSmallSignal(int element, Settings& settings) const
{
    const MeasurementRecord* rec = m_analyzer->record(element);
    if (!rec)
        return false;
    double u = 0;
    double i = 0;
    settings.range(element, &u, &i);
    const double t = std::fabs(settings.crestFactor() * 0.001);
    return t * u > rec->uRms || t * i > rec->iRms;
}

// Gives rangeForm() its range: voltage times current for power items and harmonics 38 to 40, else
// the voltage or the current range. For one element on 300 V and 5 A the product is 1500, or 3000
// with scaling on and a factor of 2.
double DataProcessor::itemRange(int element, int item, Settings& settings) const
{
    double u = 0;
    double i = 0;
    if (PABasicItem::isPowerItem(item) || (item >= 38 && item <= 40)) {
        if (element < 3) {
            settings.range(element, &u, &i);
            double range = u * i;
            if (settings.scalingStatus(element))
                range *= settings.sf(element);
            return range;
        }
        // The sum element's power range is the largest of its members'.
        const int members = settings.wiringType() == 1 ? 2 : 3;
        // Element 0's scaling switch decides for the whole group, while each member brings its own
        // factor.
        const bool scaled = settings.scalingStatus(0);
        double largest = 0;
        for (int e = 0; e < members; ++e) {
            settings.range(e, &u, &i);
            double range = u * i;
            if (scaled)
                range *= settings.sf(e);
            if (e == 0 || range > largest)
                largest = range;
        }
        return largest;
    }
    settings.range(element, &u, &i);
    if (PABasicItem::isVoltageItem(item) || item == 36)
        return u;
    // format() gets here with current items and harmonic 37.
    return i;
}

QString DataProcessor::transNumberFormat(PABasicItem::BasicItemInfo itemInfo, float val,
                                         bool isAdjustByPrecision)
{
    Settings own(m_analyzer);
    return format(itemInfo, val, isAdjustByPrecision, m_batch ? *m_batch : own);
}

// Max hold comes first, so a reading enters the held map even when a later test answers with an
// overload or no-value text.
QString DataProcessor::format(const PABasicItem::BasicItemInfo& itemInfo, float val, bool isAdjustByPrecision,
                              Settings& settings)
{
    const PowerAnalyzer* pa = m_analyzer;
    const int e = itemInfo.element;
    const int k = itemInfo.item;
    // Only elements 0 to 2 and the sum element have records and held values.
    if (!pa || e < 0 || e >= MapCount)
        return noValueText();
    const int r = settings.resolutionDigits();
    double v = val;

    // With -5 held, a reading of 3 shows -5, while -7 replaces it and is shown itself. Equal
    // magnitudes keep the held value, and a NaN shows the held value if there is one.
    if (isHeldItem(k)) {
        if (settings.maxHold()) {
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

    // The sum element shows no frequencies, peaks, crest factors or items 42 to 62, while
    // harmonics 36 to 40 and power factor 41 go on to the next test.
    if (e >= 3 && ((k >= 16 && k <= 25) || (k >= 42 && k <= 62)))
        return noValueText();
    // Repeated after lookUp() because transNumberFormat() brings a value that was not looked up,
    // and because the answer here is a text instead of NaN.
    if (!passesHarmonicTest(itemInfo, settings))
        return noValueText();

    bool uOver = false;
    bool iOver = false;
    // One overloaded member marks the sum. The count is capped at 3 because the members are
    // elements 0 to 2.
    if (e == 3) {
        const int members = qMin(settings.sigmaElementCount(), 3);
        for (int m = 0; m < members; ++m)
            overRange(m, settings, &uOver, &iOver);
    } else {
        overRange(e, settings, &uOver, &iOver);
    }
    // Power depends on both inputs, so either one over its limit hides it: item 11 as overload,
    // items 12 to 15 as overflow.
    if (uOver || iOver) {
        if (k == 11)
            return overloadText();
        if (k >= 12 && k <= 15)
            return overflowText();
    }
    // Voltage alone hides the voltage items and crest factor 24, so current readings still show;
    // the next block mirrors this for current. Peaks 18 to 23 are in none of these lists.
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
    // If an input is also over range, the overflow text above has already won.
    if ((k == 14 || k == 15) && settings.dcMode())
        return errorText();

    switch (k) {
    case 14:
    case 41:
        return ValueFormat::powerFactorForm(v, r, isSmallSignal(e, settings));
    case 15:
    case 42:
    case 43:
    case 44: {
        double pf = std::numeric_limits<double>::quiet_NaN();
        bool smallSignal = false;
        // The phase form also takes the power factor of the same order: item 14 for 15, item 41
        // for 42. It stays NaN when the lookup fails, and for items 43 and 44.
        if (k == 15 || k == 42) {
            float f = 0;
            qint64 t = 0;
            const PABasicItem::BasicItemInfo pfItem(e, k == 15 ? 14 : 41, itemInfo.order, itemInfo.flag);
            if (lookUp(pfItem, &f, &t, settings))
                pf = f;
            smallSignal = isSmallSignal(e, settings);
        }
        return ValueFormat::phaseForm(v, r, k, e == 3, pf, smallSignal);
    }
    case 16:
    case 17: {
        // The timeout counts with automatic update and the rate without it, so the other one is
        // passed as 0 and not read. An unmeasurable frequency becomes NaN and goes on to the
        // specialText() check.
        const bool autoUpdate = settings.autoUpdate();
        const unsigned timeout = autoUpdate ? settings.updateTimeout() : 0;
        const unsigned rate = autoUpdate ? 0 : settings.updateRate();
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
    // Like the integration items above, these leave before the specialText() check, so their own
    // form has to deal with NaN and infinity.
    if (PABasicItem::isDistortionItem(k))
        return ValueFormat::distortionForm(v, r);

    const QString special = ValueFormat::specialText(v, r);
    if (!special.isNull())
        return special;

    // Delta items belong to none of these groups and end in plainFormat().
    if (PABasicItem::isVoltageItem(k) || PABasicItem::isCurrentItem(k) || PABasicItem::isPowerItem(k) ||
        (k >= 36 && k <= 40)) {
        if (isAdjustByPrecision)
            return ValueFormat::precisionForm(v, r);
        return ValueFormat::rangeForm(v, itemRange(e, k, settings), r);
    }
    if (k == 24 || k == 25)
        return ValueFormat::crestFactorForm(v, r);
    return ValueFormat::plainFormat(v, r);
}

// Asks the analyzer and not a batch's cache, so a clear follows the current state. A missing
// analyzer counts as off.
bool DataProcessor::maxHoldOn() const
{
    return m_analyzer && m_analyzer->maxHold();
}

// Switching on needs no work, as format() fills the maps from the values it meets.
void DataProcessor::onMaxHoldEnabled(bool maxhold)
{
    if (maxhold)
        return;
    for (QMap<int, float>& held : m_maxHold)
        held.clear();
}

// Does nothing while max hold is off; format() empties the maps itself when it next meets a held
// item in that state.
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

// Drops items 1 to 13 for every element and keeps the held peaks 18 to 23.
void DataProcessor::clearMaxHoldByAverage()
{
    if (!maxHoldOn())
        return;
    for (QMap<int, float>& held : m_maxHold) {
        for (int item = 1; item <= 13; ++item)
            held.remove(item);
    }
}

// Elements outside 0 to 2, the sum element included, are ignored because the ratio arrays have
// three entries. The three slots below follow the same rule.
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
