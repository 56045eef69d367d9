// Storage, integration and wave trigger settings.

#include "core/poweranalyzer.h"

namespace {
const QString kStoreGap = QStringLiteral("GUI/File/StoreTimeGap");
const QString kStoreH = QStringLiteral("SYS/StoreTimeH");
const QString kStoreM = QStringLiteral("SYS/StoreTimeM");
const QString kStoreS = QStringLiteral("SYS/StoreTimeS");
} // namespace

// While mirroring, one key holds the whole interval in seconds. Otherwise it is put together from
// three keys: 1 h, 2 min and 5 s give 3600 + 120 + 5 = 3725. A missing part counts as 0.
uint PowerAnalyzer::storeInterval() const
{
    if (isDisplayMirroring())
        return value(kStoreGap, 0u).toUInt();
    return value(kStoreH, 0u).toUInt() * 3600 + value(kStoreM, 0u).toUInt() * 60 +
           value(kStoreS, 0u).toUInt();
}

// Must choose between the two key forms by the same test as storeInterval(), or a value just set
// would not be read back.
void PowerAnalyzer::setStoreInterval(uint seconds)
{
    if (isDisplayMirroring()) {
        setValue(kStoreGap, seconds);
        return;
    }
    // 3725 s splits into h = 1, then 125 s remain, which give m = 2 and s = 5. Hours are not
    // wrapped into days: 90000 s is stored as 25 h.
    const uint h = seconds / 3600;
    const uint m = (seconds - h * 3600) / 60;
    const uint s = (seconds - h * 3600) % 60;
    setValue(kStoreH, h);
    setValue(kStoreM, m);
    setValue(kStoreS, s);
}

uint PowerAnalyzer::storeCount() const
{
    return value(QStringLiteral("GUI/File/StoreCount"), 0u).toUInt();
}

void PowerAnalyzer::setStoreCount(uint count)
{
    setValue(QStringLiteral("GUI/File/StoreCount"), count);
}

uint PowerAnalyzer::storeMode() const
{
    return value(QStringLiteral("GUI/File/StoreMode"), 0u).toUInt();
}

void PowerAnalyzer::setStoreMode(uint mode)
{
    setValue(QStringLiteral("GUI/File/StoreMode"), mode);
}

uint PowerAnalyzer::stopTime() const
{
    return value(QStringLiteral("GUI/File/StopTime"), 0u).toUInt();
}

void PowerAnalyzer::setStopTime(uint time)
{
    setValue(QStringLiteral("GUI/File/StopTime"), time);
}

// A missing key counts as on, and so does any number other than 0; the setter writes 1 or 0.
bool PowerAnalyzer::saveTypeState() const
{
    return value(QStringLiteral("SYS/SAVETYPESTATE"), 1).toInt() != 0;
}

void PowerAnalyzer::setSaveTypeState(bool state)
{
    setValue(QStringLiteral("SYS/SAVETYPESTATE"), state ? 1 : 0);
}

// The element is zero-based here but counted from 1 in the key, so element 0 reads
// "Element1/Store/BaiscMask". Getter and setter must spell the key alike, and changing it would
// lose the masks already stored. With no key the mask is 0.
quint64 PowerAnalyzer::storeBasicMask(int element) const
{
    return value(elementKey("Element%1/Store/BaiscMask", element + 1), quint64(0)).toULongLong();
}

void PowerAnalyzer::setStoreBasicMask(int element, quint64 mask)
{
    setValue(elementKey("Element%1/Store/BaiscMask", element + 1), mask);
}

// Same element numbering as the basic mask, under a key of its own, so the two masks change
// independently.
quint64 PowerAnalyzer::storeWaveMask(int element) const
{
    return value(elementKey("Element%1/Store/WaveMask", element + 1), quint64(0)).toULongLong();
}

void PowerAnalyzer::setStoreWaveMask(int element, quint64 mask)
{
    setValue(elementKey("Element%1/Store/WaveMask", element + 1), mask);
}

QString PowerAnalyzer::integMode() const
{
    return value(QStringLiteral("SYS/IntegMode"), QStringLiteral("Normal")).toString();
}

void PowerAnalyzer::setIntegMode(const QString& mode)
{
    setValue(QStringLiteral("SYS/IntegMode"), mode);
}

// The default sits in the hours alone: with none of the three keys present the result is 10000 *
// 3600 = 36000000 s. If only the hours are missing, stored minutes and seconds are added to that,
// so 30 min gives 36001800 s.
int PowerAnalyzer::integTimer() const
{
    return value(QStringLiteral("SYS/IntegTimerH"), 10000).toInt() * 3600 +
           value(QStringLiteral("SYS/IntegTimerM"), 0).toInt() * 60 +
           value(QStringLiteral("SYS/IntegTimerS"), 0).toInt();
}

// Put together like integTimer(), with the same default of 10000 hours, but from separate keys.
int PowerAnalyzer::integDaTime() const
{
    return value(QStringLiteral("SYS/IntegDATimeH"), 10000).toInt() * 3600 +
           value(QStringLiteral("SYS/IntegDATimeM"), 0).toInt() * 60 +
           value(QStringLiteral("SYS/IntegDATimeS"), 0).toInt();
}

double PowerAnalyzer::triggerThreshold() const
{
    return value(QStringLiteral("GUI/Wave/TriggerThreshold"), 0.0).toDouble();
}

void PowerAnalyzer::setTriggerThreshold(double threshold)
{
    setValue(QStringLiteral("GUI/Wave/TriggerThreshold"), threshold);
}

uint PowerAnalyzer::triggerType() const
{
    return value(QStringLiteral("GUI/Wave/IsTriggerType"), 2).toUInt();
}

// Stored as given, like the other wave trigger settings below: no range is checked here, so the
// caller has to pass a usable value.
void PowerAnalyzer::setTriggerType(int type)
{
    setValue(QStringLiteral("GUI/Wave/IsTriggerType"), type);
}

uint PowerAnalyzer::periodLength() const
{
    return value(QStringLiteral("GUI/Wave/PeriodLength"), 50000).toUInt();
}

void PowerAnalyzer::setPeriodLength(int length)
{
    setValue(QStringLiteral("GUI/Wave/PeriodLength"), length);
}

uint PowerAnalyzer::triggerPole() const
{
    return value(QStringLiteral("GUI/Wave/TriggerPole"), 0).toUInt();
}

void PowerAnalyzer::setTriggerPole(int pole)
{
    setValue(QStringLiteral("GUI/Wave/TriggerPole"), pole);
}

uint PowerAnalyzer::triggerSource() const
{
    return value(QStringLiteral("GUI/Wave/TriggerSource"), 0).toUInt();
}

void PowerAnalyzer::setTriggerSource(int source)
{
    setValue(QStringLiteral("GUI/Wave/TriggerSource"), source);
}
