// Measurement settings: measuring mode, max hold, math item, delta measuring
// mode with the reading of the delta values, harmonics, PLL source and the
// power calculation and display modes.

#include "core/poweranalyzer.h"

#include <QtMath>

#include <cstring>

namespace {
// Holds the measuring settings and reads the delta values out of the sigma record. The measuring
// mode is stored under two keys, which setMode() writes together and mode() reads in order of
// preference after normalizing. Harmonic and PLL settings are kept under element 0 alone. For a
// delta value, a table gives the byte offset for the current wiring, and delta mode 1 then
// rescales the voltages by the ratio of two readings from another record.
const QString kSetupMode = QStringLiteral("Setup/Mode");
const QString kLedMode = QStringLiteral("LEDKEY/SetupMode");
const QString kMaxHold = QStringLiteral("LEDKEY/SetupMAXHOLD");
const QString kDeltaMode = QStringLiteral("Setup/DeltaMeasureMode");
const QString kOn = QStringLiteral("ON");
const QString kOff = QStringLiteral("OFF");

// Where each delta item lies in the sigma record's delta area, by the
// wiring of the power board; -1 where that wiring does not report it.
struct DeltaPlace
{
    // Compared with the item number of the request; each item has one row in the table.
    int item;
    int wiring12; // byte offset in the sigma record under wiring 1 or 2
    int wiring3;  // under wiring 3
    int wiring4;  // under wiring 4
    int scaleBy;  // record whose Urms/Umn rescale the value in mode 1; -1: none
};

// The offsets depend on the record layout and must change with it. The same place can mean
// different items: 13836 holds ItemDeltaI under wiring 1 or 2, but ItemDeltaU2 under wiring 3 or
// 4.
constexpr DeltaPlace kDeltaPlaces[] = {
    {PABasicItem::ItemDeltaU1, 13832, 13832, 13832, 0}, {PABasicItem::ItemDeltaU2, -1, 13836, 13836, 1},
    {PABasicItem::ItemDeltaU3, -1, 13840, 13840, 2},    {PABasicItem::ItemDeltaUSIGM, -1, 13864, 13864, 3},
    {PABasicItem::ItemDeltaI, 13836, 13844, 13844, -1}, {PABasicItem::ItemDeltaP1, -1, 13848, -1, -1},
    {PABasicItem::ItemDeltaP2, -1, 13852, -1, -1},      {PABasicItem::ItemDeltaP3, -1, 13856, -1, -1},
    {PABasicItem::ItemDeltaPSIGM, -1, 13860, -1, -1},
};
} // namespace

// Case and outer spaces do not matter, and " vmean " becomes "MEAN". Unknown text gives an empty
// string, which callers treat as invalid.
QString PowerAnalyzer::normalizeMode(const QString& text)
{
    QString mode = text.trimmed().toUpper();
    if (mode == QLatin1String("VMEAN"))
        mode = QStringLiteral("MEAN");
    if (mode == QLatin1String("RMS") || mode == QLatin1String("MEAN") || mode == QLatin1String("DC") ||
        mode == QLatin1String("AC"))
        return mode;
    return QString();
}

// Setup/Mode comes first and the LEDKEY entry is used only if that is missing or unknown. The last
// return covers an unknown text in both, so callers get one of the four known modes.
QString PowerAnalyzer::mode() const
{
    QString m = normalizeMode(value(kSetupMode, QString()).toString());
    if (!m.isEmpty())
        return m;
    m = normalizeMode(value(kLedMode, QStringLiteral("RMS")).toString());
    if (!m.isEmpty())
        return m;
    return QStringLiteral("RMS");
}

void PowerAnalyzer::setMode(const QString& text)
{
    const QString m = normalizeMode(text);
    // An unknown text changes neither key and emits nothing.
    if (m.isEmpty())
        return;
    // Both keys get the normalized text, so the fallback in mode() agrees with the preferred
    // entry.
    setValue(kSetupMode, m);
    setValue(kLedMode, m);
    emit modeChanged(m);
}

bool PowerAnalyzer::maxHold() const
{
    return value(kMaxHold, kOff).toString() == kOn;
}

void PowerAnalyzer::setMaxHold(bool on)
{
    // Holding is switched before the setting is stored and the signal sent, so receivers find both
    // already updated.
    enableHeld(on);
    setValue(kMaxHold, on ? kOn : kOff);
    emit maxHoldChanged(on);
}

// Reads a different key from maxHold(); setMaxHold() does not change it.
bool PowerAnalyzer::setupMaxHold() const
{
    return value(QStringLiteral("Setup/MAXHOLD"), false).toBool();
}

bool PowerAnalyzer::setupScales() const
{
    return value(QStringLiteral("Setup/Scales"), false).toBool();
}

QString PowerAnalyzer::mathItem() const
{
    return value(QStringLiteral("LEDKEY/SetupMath"), QStringLiteral("EFFI")).toString();
}

void PowerAnalyzer::setMathItem(const QString& item)
{
    setValue(QStringLiteral("LEDKEY/SetupMath"), item);
}

// The fallback -1 becomes 4294967295 as an unsigned number, so an unset mode matches neither 0 nor
// 1.
uint PowerAnalyzer::deltaMeasureMode() const
{
    return value(kDeltaMode, -1).toUInt();
}

void PowerAnalyzer::setDeltaMeasureMode(uint mode)
{
    setValue(kDeltaMode, mode);
}

// Element 0's entry serves as the one setting for the harmonic order, with 50 as the fallback.
uint PowerAnalyzer::maxHarmOrder() const
{
    return value(elementKey("Element%1/HARM/TotalMax", 0), 50u).toUInt();
}

void PowerAnalyzer::setMaxHarmOrder(uint order)
{
    setValue(elementKey("Element%1/HARM/TotalMax", 0), order);
}

uint PowerAnalyzer::harmDenominator() const
{
    return value(elementKey("Element%1/HARM/Denominator", 0), 0).toUInt();
}

void PowerAnalyzer::setHarmDenominator(int denominator)
{
    setValue(elementKey("Element%1/HARM/Denominator", 0), denominator);
}

uint PowerAnalyzer::pllSource() const
{
    return value(elementKey("Element%1/PLL/PLLIndex", 0), 0).toUInt();
}

void PowerAnalyzer::setPllSource(int source)
{
    setValue(elementKey("Element%1/PLL/PLLIndex", 0), source);
    emit pllSourceChanged(static_cast<PaSourceIn>(source));
}

uint PowerAnalyzer::powerCalcMode() const
{
    return value(QStringLiteral("Power/POWER/PCalcMode"), 0).toUInt();
}

void PowerAnalyzer::setPowerCalcMode(int mode)
{
    setValue(QStringLiteral("Power/POWER/PCalcMode"), mode);
}

int PowerAnalyzer::powerDisplayMode() const
{
    return value(QStringLiteral("Elements/POWER/DisplayMode"), 0u).toInt();
}

void PowerAnalyzer::setPowerDisplayMode(uint mode)
{
    setValue(QStringLiteral("Elements/POWER/DisplayMode"), mode);
}

// Finds the item's row, picks the offset for the wiring, reads the float and, where needed,
// rescales it. An item without a row or a null out returns false before anything is written.
bool PowerAnalyzer::getDeltaValue(const PABasicItem::BasicItemInfo& item, float* out, bool flag) const
{
    Q_UNUSED(flag);
    const DeltaPlace* place = nullptr;
    for (const DeltaPlace& p : kDeltaPlaces) {
        if (p.item == item.item)
            place = &p;
    }
    if (!place || !out)
        return false;

    // The wiring comes from element 0 of the configuration data, not from the stored wiring
    // setting.
    const int wiring = m_config->elements[0].wiring;
    int offset = -1;
    if (wiring == 1 || wiring == 2)
        offset = place->wiring12;
    else if (wiring == 3)
        offset = place->wiring3;
    else if (wiring == 4)
        offset = place->wiring4;
    // A negative offset means that this wiring has no place for the item, and nothing is read.
    if (offset >= 0)
        readRecordFloat(&m_data->sigma, offset, out);

    // Only the voltage rows name a record to scale by; current and power rows have -1 and stay as
    // read.
    if (place->scaleBy >= 0 && value(kDeltaMode, -1).toInt() == 1) {
        const MeasurementRecord* rec = record(place->scaleBy);
        const float urms = rec->uRms;
        const float umn = rec->uMn;
        // The limits avoid dividing by a voltage near zero and leave a near-zero value alone. With
        // a value of 100, uRms 200 and uMn 180 the result is 90.
        if (qAbs(urms) > 0.00001f && qAbs(*out) > 0.00001f)
            *out = *out * umn / urms;
    }
    return true;
}
