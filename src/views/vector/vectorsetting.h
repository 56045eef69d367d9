#pragma once

#include <QDataStream>
#include <QMetaType>
#include <QVector>

// What one phasor pane shows: an element (0 to 2) or the whole wiring (3),
// and the magnification of its voltage and current vectors.
struct VectorSetting
{
    qint32 element = 0;
    bool isSync = false;
    float voltScale = 1.0f;
    float currentScale = 1.0f;

    bool operator==(const VectorSetting& other) const
    {
        return element == other.element && isSync == other.isSync && voltScale == other.voltScale &&
               currentScale == other.currentScale;
    }
    bool operator!=(const VectorSetting& other) const { return !(*this == other); }
};

// One entry per pane; the program always keeps exactly four.
typedef QVector<VectorSetting> VectorSettings;

namespace VectorSettingRules {

constexpr int PaneCount = 4;
constexpr int WiringElement = 3;
constexpr float MinScale = 0.1f;
constexpr float MaxScale = 100.0f;

// Four entries whatever came in: missing ones default, extra ones dropped,
// an element outside 0 to 3 falls back to element 1 (0).
VectorSettings normalized(const VectorSettings& list);

// The scale a pane draws with: one that is not a finite number above 0
// counts as 1.
double effectiveScale(float scale);

} // namespace VectorSettingRules

// Stream form: element, isSync, voltScale, currentScale with the stream's own
// operators; a list is its entries back to back without a count.
QDataStream& operator<<(QDataStream& out, const VectorSetting& setting);
QDataStream& operator>>(QDataStream& in, VectorSetting& setting);
QDataStream& operator<<(QDataStream& out, const VectorSettings& list);
// Reads entries up to the end of the stream, at most five; a trailing partial
// entry is not added.
QDataStream& operator>>(QDataStream& in, VectorSettings& list);

// Registers "VectorSetting" and "VectorSettings" with their stream operators.
void registerVectorSettingTypes();

Q_DECLARE_METATYPE(VectorSetting)
Q_DECLARE_METATYPE(VectorSettings)
