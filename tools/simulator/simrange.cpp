/*
 * Keeps the input settings in SimInputs and reports them as settings keys. SimRange::apply tries
 * the command heads in order, lets targets() pick the elements where a head can name one, and
 * writes the state by element index 0 to 2. addSettings goes the other way and fills in the keys
 * that are still absent. The line filter has two fields, a switch and a frequency index, which
 * SimOutputs::apply also writes.
 */
#include "simrange.h"

#include <QList>

namespace {

// Sensor ranges in volts, after the "Auto" entry (crest factor 3).
const QList<QByteArray> kSensorRanges{"50MV", "100MV", "200MV", "500MV", "1V", "2V", "2.5V", "5V", "10V"};
// Runs parallel to kSensorRanges, entry for entry. The state holds the position plus one, as 0 is
// "Auto": "500MV" is at 3, is stored as 4 and reads back as 0.5.
const double kSensorVolts[] = {0.05, 0.1, 0.2, 0.5, 1, 2, 2.5, 5, 10};
// The position is the stored sync index, from U1 = 0 to NONE = 6; the common form in apply uses 0,
// 1 and 6 directly.
const QList<QByteArray> kSyncNames{"U1", "I1", "U2", "I2", "U3", "I3", "NONE"};
const QList<QByteArray> kLineValues{"100", "500", "1000"};

// The element a per-element command names right after `head` ("...ELEMENT2"
// gives 1), or every element for the common form.
QList<int> targets(const QByteArray& upper, const QByteArray& head)
{
    // The size test keeps at() inside the text when the command ends with the head.
    if (upper.startsWith(head) && upper.size() > head.size()) {
        const char digit = upper.at(head.size());
        if (digit >= '1' && digit <= '3')
            return {digit - '1'};
    }
    return {0, 1, 2};
}

QByteArray argument(const QByteArray& command)
{
    const int blank = command.indexOf(' ');
    return blank < 0 ? QByteArray() : command.mid(blank + 1).trimmed();
}

QString b(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

bool SimRange::apply(SimInputs& in, const QByteArray& command)
{
    const QByteArray u = command.trimmed().toUpper();
    const QByteArray arg = argument(u);

    if (u == ":MEAS:ZERO") {
        ++in.zeroRuns;
        return true;
    }
    if (u.startsWith(":CURRENT:RANGE")) {
        const QList<int> elements = targets(u, ":CURRENT:RANGE:ELEMENT");
        const int external = u.indexOf("EXTERNAL");
        if (external < 0) {
            for (int e : elements)
                in.extOn[size_t(e)] = false;
            return false;
        }
        // Without a comma after EXTERNAL, indexOf gives -1 and the whole command is taken, which
        // matches no range and is refused. The check comes before the loop, so a refused range
        // leaves the sensor switch as it was.
        const QByteArray range = u.mid(u.indexOf(',', external) + 1).trimmed();
        const int index = kSensorRanges.indexOf(range);
        if (index < 0)
            return true; // refused, as the instrument refuses an unknown range
        for (int e : elements) {
            in.extOn[size_t(e)] = true;
            in.extRange[size_t(e)] = index + 1;
        }
        return true;
    }
    if (u.startsWith(":CURRENT:SRATIO:ELEMENT")) {
        bool ok = false;
        const float ratio = arg.toFloat(&ok);
        // A ratio that does not parse, or is zero or negative, leaves the old one in place.
        if (ok && ratio > 0)
            for (int e : targets(u, ":CURRENT:SRATIO:ELEMENT"))
                in.extRatio[size_t(e)] = ratio;
        return true;
    }
    if (u.startsWith(":SOURCE:SYNC")) {
        const int index = kSyncNames.indexOf(arg);
        if (u.startsWith(":SOURCE:SYNC:ELEMENT")) {
            if (index >= 0)
                for (int e : targets(u, ":SOURCE:SYNC:ELEMENT"))
                    in.syncIndex[size_t(e)] = index;
        } else if (arg == "VOLT" || arg == "CURR" || arg == "NONE") {
            // The common form writes the first element's index alone: VOLT is U1 (0), CURR is I1
            // (1) and NONE is 6.
            in.syncIndex[0] = arg == "VOLT" ? 0 : arg == "CURR" ? 1 : 6;
        }
        return true;
    }
    if (u.startsWith(":INPUT:FILTER:LINE:SWITCH") || u.startsWith(":INP:FILT:FREQ:SWITCH")) {
        // "U2, 1" and "I2, 1": the element's filter follows the last one.
        const QList<QByteArray> parts = arg.split(',');
        if (parts.size() != 2 || parts[0].size() != 2)
            return true;
        const int e = parts[0].at(1) - '1';
        if (e < 0 || e > 2)
            return true;
        const bool on = parts[1].trimmed() == "1";
        // The two heads accepted above differ here: ":INP:FILT:FREQ" has a colon where ":INPUT"
        // has its U, so it goes to the frequency filter. The frequency index stays untouched in
        // both cases.
        if (u.startsWith(":INPUT"))
            in.lineFilter[size_t(e)] = on;
        else
            in.freqFilter[size_t(e)] = on;
        return true;
    }
    if (u.startsWith(":INPUT:FILTER:LINE ")) {
        in.lineFilter.fill(arg == "1");
        return true;
    }
    if (u.startsWith(":INP:FILT:FREQ ")) {
        in.freqFilter.fill(arg == "1");
        return true;
    }
    if (u == ":INP:FILT:LINE OFF") {
        // Index and switch change together, so that the reported frequency index and the on state
        // agree.
        in.lineFilterIndex.fill(0);
        in.lineFilter.fill(false);
        return true;
    }
    if (u.startsWith(":INP:FILT:LINE:VALUE")) {
        const int index = kLineValues.indexOf(arg);
        if (index >= 0) {
            // Index 0 means off, hence the plus one: "500" is at position 1 and is stored as 2.
            in.lineFilterIndex.fill(index + 1);
            in.lineFilter.fill(true);
        }
        return true;
    }
    return false;
}

void SimRange::addSettings(const SimInputs& in, QMap<QString, QString>& keys)
{
    // An entry already in `keys` wins over the state, so whatever is to take precedence has to be
    // in the map before this call.
    auto add = [&keys](const QString& path, const QString& value) {
        if (!keys.contains(path))
            keys.insert(path, value);
    };
    // An index of 0 still reports "100", the same pair SimSettings::text starts with. The mask
    // with 3 at the lookup keeps the index inside these four entries.
    static const char* const lineValues[] = {"100", "100", "500", "1000"};
    for (int e = 0; e < 3; ++e) {
        const size_t i = size_t(e);
        const QString g = QStringLiteral("Element%1/").arg(e);
        add(g + QStringLiteral("I/IsExtSensorOn"), b(in.extOn[i]));
        add(g + QStringLiteral("I/RangeIndexEXT"), QString::number(in.extRange[i]));
        // Bounding to 1 to 9 keeps the lookup inside kSensorVolts: 4 reads entry 3, or 0.5, while
        // "Auto" (0) reports the lowest range, 0.05.
        const int k = qBound(1, in.extRange[i], 9) - 1;
        add(g + QStringLiteral("I/RangeValueExt"), QString::number(kSensorVolts[k], 'g', 7));
        add(g + QStringLiteral("I/ExtSensorRatio"), QString::number(double(in.extRatio[i]), 'g', 7));
        add(g + QStringLiteral("SYNC/SyncIndex"), QString::number(in.syncIndex[i]));
        add(g + QStringLiteral("I/IsSwLineFilterOn"), b(in.lineFilter[i]));
        add(g + QStringLiteral("U/LineFilterIndex"), QString::number(in.lineFilterIndex[i]));
        add(g + QStringLiteral("U/LineFilterValue"), QLatin1String(lineValues[in.lineFilterIndex[i] & 3]));
        // The same switch is reported under the element's own section as well, and both come from
        // one field.
        add(QStringLiteral("Elements/UI/LineFilter%1").arg(e), b(in.lineFilter[i]));
        add(QStringLiteral("Elements/UI/FreqFilter%1").arg(e), b(in.freqFilter[i]));
    }
    // The common key follows the first element.
    add(QStringLiteral("Elements/UI/FreqFilter"), b(in.freqFilter[0]));
}
