#pragma once

// The simulated instrument's own storage: the start, stop and reset
// commands, the control mode, count, stop time and interval it is given, the
// stored items of every element and the save type. The store state and the
// record count go out in the status record (third and fourth words); the
// settings keep what the commands set, so the next settings packet reports it.

#include <QByteArray>
#include <QMap>
#include <QString>

struct SimStatus;

namespace SimStore {

// Store states as the instrument reports them.
enum Code : quint32
{
    Storing = 0,
    Stopped = 1,
    Reset = 2
};

// Applies one storage command (the text trimmed) to the status and the
// settings keys. False when the command is none of the storage commands. A
// start is taken from reset or stopped, a stop only while storing; a reset
// always clears the count.
bool apply(const QByteArray& command, SimStatus& status, QMap<QString, QString>& settings);

// What one measurement does to the store: while storing (and not held) the
// elapsed time grows by dt seconds and a record is counted at each interval
// (each measurement when the interval is 0 or shorter than the update
// period). The store stops by itself at the count, and in timer mode at the
// stop time. True when the state or the count changed.
struct Clock
{
    double sinceRecord = 0; // seconds since the last counted record
    double elapsed = 0;     // seconds stored since the start from reset
};
bool tick(SimStatus& status, const QMap<QString, QString>& settings, Clock& clock, double dt, bool hold,
          bool mirroring);

// Settings keys the commands write.
QString basicMaskKey(int element); // element 1 to 4 (4 the sum)
QString waveMaskKey(int element);  // element 1 to 3

} // namespace SimStore
