#pragma once

// The instrument's utility preferences (resolution, crest factor, zero
// suppression) and its own display: the four display items in normal and
// harmonics mode, the display mode, the harmonic order shown and the MATH
// formula. Each command changes the state the instrument reports back in its
// next settings packet.

#include <QByteArray>
#include <QMap>
#include <QString>

namespace SimSystem {

// Takes one such command (the text trimmed) over into the settings
// overrides; false for any other command. A command whose argument the
// instrument would refuse changes nothing but is still taken as handled.
bool apply(const QByteArray& command, QMap<QString, QString>& overrides);

} // namespace SimSystem
