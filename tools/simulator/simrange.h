#pragma once

// The input settings the simulated instrument keeps beyond its ranges and
// scaling ratios: the external current sensor (switch, range, ratio), the
// sync source, the line and frequency filters and the zero calibrations
// run. Commands change them; every settings packet reports them.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <array>

struct SimInputs
{
    std::array<bool, 3> extOn{{false, false, false}};
    std::array<int, 3> extRange{{1, 1, 1}}; // index in the sensor list, "Auto" being 0
    std::array<float, 3> extRatio{{1000, 1000, 1000}};
    std::array<int, 3> syncIndex{{0, 0, 0}};
    std::array<bool, 3> lineFilter{{false, false, false}};
    std::array<int, 3> lineFilterIndex{{0, 0, 0}}; // 0 off, 1 100 Hz, 2 500 Hz, 3 1000 Hz
    std::array<bool, 3> freqFilter{{false, false, false}};
    int zeroRuns = 0;
};

namespace SimRange {

// Takes one command over into the state. True when the command is one of
// these settings and fully handled; a plain current range command only
// switches the sensor off and is left (false) to the range handling.
bool apply(SimInputs& inputs, const QByteArray& command);

// The settings keys ("Section/Key" paths) that report the state, added to
// `keys` without replacing an entry already there.
void addSettings(const SimInputs& inputs, QMap<QString, QString>& keys);

} // namespace SimRange
