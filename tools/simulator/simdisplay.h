#pragma once

// The instrument's own vector and bar displays: their commands change the
// display state, which the instrument reports back in its settings under
// "GUI/Vector" and "GUI/Bar".

#include <QByteArray>
#include <QMap>
#include <QString>

namespace SimDisplay {

// Takes a vector or bar display command over into the settings overrides;
// false for any other command (or one whose argument makes no sense).
bool apply(const QByteArray& command, QMap<QString, QString>& overrides);

} // namespace SimDisplay
