#pragma once

// The simulated instrument's accuracy settings and analog outputs:
// averaging (switch, type, depth per type), the per-element line filter
// frequency of the display-mirroring models, the zero calibration query and
// the twelve D/A channels with their presets. Every change lands in the
// settings keys, so the next settings packet reports it.

#include <QByteArray>
#include <QMap>
#include <QString>

struct SimInputs;

namespace SimOutputs {

// Takes one command over (the text trimmed). False when the command is none
// of these. `reply` receives the text answer of a query ("*CAL?").
bool apply(const QByteArray& command, SimInputs& inputs, QMap<QString, QString>& settings, bool threeCard,
           QByteArray* reply);

} // namespace SimOutputs
