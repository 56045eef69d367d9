#pragma once

// Seed inputs for the fuzz targets: one valid example of every packet type
// and of the other replies, as the simulated instrument would send them.

#include <QString>
#include <QStringList>

namespace SimCorpus {

// Writes packet streams into packetDir and settings texts into settingsDir
// (either may be empty to skip it); returns the files written, or an empty
// list when a folder could not be written. Each packet file begins with one
// byte that the packet fuzz target reads as its reading pattern (bits 0-2:
// how the stream is cut into reads, bit 3: a mode change is waiting); the
// stream follows it.
QStringList write(const QString& packetDir, const QString& settingsDir);

} // namespace SimCorpus
