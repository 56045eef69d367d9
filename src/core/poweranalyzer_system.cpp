// Instrument-wide settings: update rate, averaging, resolution, installed
// options, identity, zero switch and crest factor.

#include "core/poweranalyzer.h"

#include <QtMath>

namespace {
const QString kUpdateRate = QStringLiteral("SYS/UPDATERATE");
const QString kAutoUpdate = QStringLiteral("SYS/AUTOUPDATE");
const QString kUpdateTimeout = QStringLiteral("SYS/UPDATE_TIMEOUT");
const QString kResolution = QStringLiteral("SYS/PRESOLUTION");
const QString kAvgSwitch = QStringLiteral("SYS/AVEG/Switch");
const QString kAvgType = QStringLiteral("SYS/AVEG/Type");
const QString kAvgLineDepth = QStringLiteral("SYS/AVEG/LINE_Depth");
const QString kAvgExpDepth = QStringLiteral("SYS/AVEG/EXP_Depth");
const QString kZero = QStringLiteral("GUI/ZERO");
const QString kCrestFactor = QStringLiteral("GUI/Wave/CrestFactor");
// Serves both as the default and as the mark by which appVersion() sees that a key is missing.
const QString kUnknown = QStringLiteral("Unknown");

// Types 1 and 2 each keep their own depth, so switching the type does not overwrite the other one.
// Any other type gives an empty key, which the callers must test for.
QString avgDepthKey(uint type)
{
    if (type == 1)
        return kAvgLineDepth;
    if (type == 2)
        return kAvgExpDepth;
    return QString();
}
} // namespace

uint PowerAnalyzer::updateRate() const
{
    return value(kUpdateRate, 500u).toUInt();
}

// Choosing a fixed rate also ends automatic updating. Both values are written before the first
// signal, so a slot that reads the settings back sees the new state. The signals go out even when
// nothing changed.
void PowerAnalyzer::setUpdateRate(uint ms)
{
    setValue(kUpdateRate, ms);
    setValue(kAutoUpdate, false);
    emit updateRateChanged(ms);
    emit autoUpdateRateChanged(false);
}

bool PowerAnalyzer::isAutoUpdate() const
{
    return value(kAutoUpdate, false).toBool();
}

uint PowerAnalyzer::updateTimeout() const
{
    return value(kUpdateTimeout, 1000u).toUInt();
}

// Leaves the automatic mode as it is and emits nothing, unlike setAutoUpdateTimeout().
void PowerAnalyzer::setUpdateTimeout(uint ms)
{
    setValue(kUpdateTimeout, ms);
}

// The counterpart of setUpdateRate(): it turns automatic updating on and, here too, stores both
// values before it emits.
void PowerAnalyzer::setAutoUpdateTimeout(uint ms)
{
    setValue(kAutoUpdate, true);
    setValue(kUpdateTimeout, ms);
    emit autoUpdateRateChanged(true);
    emit timeoutChanged(ms);
}

uint PowerAnalyzer::resolution() const
{
    return value(kResolution, 4u).toUInt();
}

void PowerAnalyzer::setResolution(uint digits)
{
    setValue(kResolution, digits);
    emit resolutionChanged(int(digits));
}

bool PowerAnalyzer::avgStatus() const
{
    return value(kAvgSwitch, false).toBool();
}

// Maxima held under the previous averaging are dropped before the switch is written, even if the
// switch already had this value.
void PowerAnalyzer::setAvgStatus(bool on)
{
    clearHeldByAverage();
    setValue(kAvgSwitch, on);
    emit avgStatusChanged(on);
}

uint PowerAnalyzer::avgType() const
{
    return value(kAvgType, 2).toUInt();
}

void PowerAnalyzer::setAvgType(uint type)
{
    clearHeldByAverage();
    setValue(kAvgType, type);
}

// A type without a depth key answers 8, the same as a key that is missing. The stored number
// passes through float, so it comes back with single precision: 0.1 reads as about 0.100000001.
double PowerAnalyzer::avgDepth(uint type) const
{
    const QString key = avgDepthKey(type);
    if (key.isEmpty())
        return 8.0;
    return double(value(key, 8.0).toFloat());
}

// For a type without a key nothing is stored, but the held maxima are cleared all the same.
void PowerAnalyzer::setAvgDepth(uint type, double depth)
{
    clearHeldByAverage();
    const QString key = avgDepthKey(type);
    if (!key.isEmpty())
        setValue(key, depth);
}

// This and the option getters below rely on QVariant's text conversion: an empty text, "0" and
// "false" mean not installed, any other text means installed.
bool PowerAnalyzer::hasDa4() const
{
    return value(QStringLiteral("SYS/DA4"), 0).toBool();
}

bool PowerAnalyzer::hasEx() const
{
    return value(QStringLiteral("SYS/EX"), 0).toBool();
}

bool PowerAnalyzer::hasGpib() const
{
    return value(QStringLiteral("SYS/GP-IB"), 0).toBool();
}

bool PowerAnalyzer::hasHa() const
{
    return value(QStringLiteral("SYS/HA"), 0).toBool();
}

bool PowerAnalyzer::hasRs232() const
{
    return value(QStringLiteral("SYS/RS-232"), 0).toBool();
}

QString PowerAnalyzer::serialNumber() const
{
    return value(QStringLiteral("SYS/SN"), QString()).toString();
}

QString PowerAnalyzer::macAddress() const
{
    return value(QStringLiteral("SYS/MAC"), QString()).toString();
}

// The key in the SYS group is tried first, then the one without a group. If neither exists the
// answer is "Unknown".
QString PowerAnalyzer::appVersion() const
{
    const QString version = value(QStringLiteral("SYS/app_version"), kUnknown).toString();
    if (version == kUnknown)
        return value(QStringLiteral("app_version"), kUnknown).toString();
    return version;
}

bool PowerAnalyzer::isZero() const
{
    return value(kZero, false).toBool();
}

void PowerAnalyzer::setZero(bool on)
{
    setValue(kZero, on);
}

// Only exactly 3 or 6 is passed on; anything else that is stored, NaN included, reads as 3.
double PowerAnalyzer::crestFactor() const
{
    const double crest = value(kCrestFactor, 3.0).toDouble();
    return (crest == 3.0 || crest == 6.0) ? crest : 3.0;
}

// The range test must come before the cast, because converting a double that int cannot hold is
// undefined in C++.
void PowerAnalyzer::setCrestFactor(double crest)
{
    setValue(kCrestFactor, crest);
    // Truncated to an integer; a value that no int holds gives 0.
    const int truncated = (qIsFinite(crest) && qAbs(crest) < 2147483647.0) ? int(crest) : 0;
    emit crestFactorChanged(truncated);
}
