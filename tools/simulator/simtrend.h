#pragma once

// The simulated instrument's trend display: its slow load changes, which keep
// a trend of the measured values visibly alive, and the trend display
// commands, taken over into the settings it reports.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace SimTrend {

// Slow change of the load current of element 0 to 2 at time t (seconds since
// the stream began): a factor near 1 (0.82 to 1.14), 1 at t = 0.
double loadFactor(double t, int element);
// Slow change of the supply voltage: a factor within 1 +- 0.008, 1 at t = 0.
double voltageFactor(double t);

// The trend display's keys as a freshly reset instrument reports them
// ("GUI/Trend/..." paths): T1 to T8 on their usual items of element 1,
// order 1, automatic scales, every channel on.
QMap<QString, QString> defaults();

// Takes over one "DISPlay:TRENd:..." command into the settings keys
// ("GUI/Trend/..." paths) of overrides; false for any other command (or a
// trend command the instrument would refuse: nothing is changed then).
bool applyCommand(QMap<QString, QString>& overrides, const QByteArray& command);

} // namespace SimTrend
