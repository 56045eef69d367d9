/*
 * Keeps pane settings usable and stores them. The stream operators write a list as bare entries
 * one after another and read it back up to the end of the stream; normalized then brings any list
 * to one valid entry per pane. Registering the types lets QVariant save and load them through
 * these operators.
 */
#include "views/vector/vectorsetting.h"

#include <QtGlobal>

#include <cmath>

namespace VectorSettingRules {

VectorSettings normalized(const VectorSettings& list)
{
    VectorSettings result = list.mid(0, PaneCount);
    while (result.size() < PaneCount)
        result.append(VectorSetting());
    for (VectorSetting& s : result) {
        if (s.element < 0 || s.element > WiringElement)
            s.element = 0;
    }
    return result;
}

// Zero, negative, NaN and infinite scales count as 1, so callers can divide by the result.
double effectiveScale(float scale)
{
    return (std::isfinite(scale) && scale > 0.0f) ? double(scale) : 1.0;
}

} // namespace VectorSettingRules

// The order of the fields is the stored format and must match the reading operator.
QDataStream& operator<<(QDataStream& out, const VectorSetting& setting)
{
    out << setting.element << setting.isSync << setting.voltScale << setting.currentScale;
    return out;
}

QDataStream& operator>>(QDataStream& in, VectorSetting& setting)
{
    in >> setting.element >> setting.isSync >> setting.voltScale >> setting.currentScale;
    return in;
}

QDataStream& operator<<(QDataStream& out, const VectorSettings& list)
{
    for (const VectorSetting& s : list)
        out << s;
    return out;
}

// No count is stored, so the list must be the last thing in its stream. Reading stops one entry
// past PaneCount, which bounds the list however long the data is.
QDataStream& operator>>(QDataStream& in, VectorSettings& list)
{
    list.clear();
    while (!in.atEnd()) {
        VectorSetting s;
        in >> s;
        if (in.status() != QDataStream::Ok)
            break;
        list.append(s);
        if (list.size() > VectorSettingRules::PaneCount)
            break;
    }
    // A short tail is no error of the list: what was whole stays.
    if (in.status() == QDataStream::ReadPastEnd)
        in.resetStatus();
    return in;
}

void registerVectorSettingTypes()
{
    static const bool done = [] {
        qRegisterMetaType<VectorSetting>("VectorSetting");
        qRegisterMetaTypeStreamOperators<VectorSetting>("VectorSetting");
        qRegisterMetaType<VectorSettings>("VectorSettings");
        qRegisterMetaTypeStreamOperators<VectorSettings>("VectorSettings");
        return true;
    }();
    Q_UNUSED(done);
}
