// The analyzer's side of the value formatter: value lookup and formatting go
// through it, and the max-hold bookkeeping that settings changes and new
// configuration blocks trigger.

#include "core/dataprocessor.h"
#include "core/poweranalyzer.h"
#include "core/valueformat.h"

namespace {

constexpr DataProcessor::ItemType kVoltage = DataProcessor::VoltageItems;
constexpr DataProcessor::ItemType kCurrent = DataProcessor::CurrentItems;
constexpr DataProcessor::ItemType kPower = DataProcessor::PowerItems;

} // namespace

bool PowerAnalyzer::getValue(const PABasicItem::BasicItemInfo& item, float* value, qint64* time) const
{
    return m_dataProcessor->getValue(item, value, time);
}

QString PowerAnalyzer::getValueText(const PABasicItem::BasicItemInfo& item, bool isAdjustByPrecision) const
{
    return m_dataProcessor->getValueText(item, isAdjustByPrecision);
}

QString PowerAnalyzer::transNumberFormat(const PABasicItem::BasicItemInfo& item, float value,
                                         bool isAdjustByPrecision) const
{
    return m_dataProcessor->transNumberFormat(item, value, isAdjustByPrecision);
}

// A null analyzer leaves m_processor null, and both ends of the batch then do nothing. Otherwise
// the batch opened here is closed by the destructor, so it lasts as long as the enclosing scope
// and the data processor must still exist when that scope ends.
PowerAnalyzer::ValueBatch::ValueBatch(const PowerAnalyzer* analyzer)
    : m_processor(analyzer ? analyzer->m_dataProcessor : nullptr)
{
    if (m_processor)
        m_processor->beginBatch();
}

PowerAnalyzer::ValueBatch::~ValueBatch()
{
    if (m_processor)
        m_processor->endBatch();
}

// Sources 0 to 5 alternate voltage and current over three elements: source 3 gives the name "I2",
// the zero-based element 3 / 2 = 1 and, being odd, ItemFreqI. Source 7 has no name but shows the
// no-value text; 6 and anything above 7 give two empty strings.
QPair<QString, QString> PowerAnalyzer::pllSourceInfo() const
{
    static const char* const names[6] = {"U1", "I1", "U2", "I2", "U3", "I3"};
    const uint source = pllSource();
    if (source < 6) {
        const int item = source % 2 == 0 ? PABasicItem::ItemFreqU : PABasicItem::ItemFreqI;
        const PABasicItem::BasicItemInfo info(int(source / 2), item, 1, false);
        return qMakePair(QString::fromLatin1(names[source]), getValueText(info, false));
    }
    if (source == 7)
        return qMakePair(QString(), ValueFormat::noValueText());
    return qMakePair(QString(), QString());
}

void PowerAnalyzer::clearHeldByAverage()
{
    m_dataProcessor->clearMaxHoldByAverage();
}

void PowerAnalyzer::enableHeld(bool on)
{
    m_dataProcessor->onMaxHoldEnabled(on);
}

// The int is cast to the enum unchecked, so the caller must pass a value that ItemType defines.
void PowerAnalyzer::clearHeld(int element, int itemType)
{
    m_dataProcessor->clearMaxHold(element, DataProcessor::ItemType(itemType));
}

void PowerAnalyzer::clearHeldAll(int itemType)
{
    m_dataProcessor->clearMaxHoldAll(DataProcessor::ItemType(itemType));
}

// A new configuration block may carry new ratios; values held under the old
// ones mean nothing any more.
void PowerAnalyzer::clearHeldOnConfig(int element)
{
    // The index is used as it comes: element must be a valid zero-based position in the
    // configuration.
    const ElementConfig& config = m_config->elements[element];
    // The four ratios are handed over whether or not scaling or the external sensor is on; the
    // tests further down decide only about the extra clearing.
    m_dataProcessor->onCtChanged(element, double(config.ct));
    m_dataProcessor->onSfChanged(element, double(config.sf));
    m_dataProcessor->onVtChanged(element, double(config.vt));
    m_dataProcessor->onExtRatioChanged(element, double(config.extSensorRatio));

    // For a sigma member each clear is repeated on the sigma element, so that no sigma value held
    // under the old ratios stays behind.
    const bool member = isSigmaMember(element);
    auto clear = [&](DataProcessor::ItemType type) {
        m_dataProcessor->clearMaxHold(element, type);
        if (member)
            m_dataProcessor->clearMaxHold(PABasicItem::SigmaElement, type);
    };
    // While mirroring, the element's own scaling status counts; otherwise the status of index 0
    // decides for whichever element was configured.
    if (scalingStatus(isDisplayMirroring() ? element : 0)) {
        clear(kVoltage);
        clear(kCurrent);
        clear(kPower);
    }
    // The external sensor ratio concerns current and power, so held voltages are left alone here.
    if (isExtSensorOn(element)) {
        clear(kCurrent);
        clear(kPower);
    }
}
