#pragma once

// The simulated instrument's integration: the start, stop and reset
// commands, the mode and time it is given, and the end of the integration
// time (time up in Normal mode, a new period in Continuous mode). The status
// code goes out in the status record (second word), the elapsed time in
// every measurement record of the data frame.

#include <QByteArray>
#include <QMap>
#include <QString>

struct SimStatus;

namespace SimInteg {

// Status codes as the instrument reports them.
enum Code : quint32
{
    Running = 0,
    Stopped = 1,
    Reset = 2,
    TimeUp = 3,
    Held = 4
};

// Applies one integration command ("INTEG:STAR", "INTEG:STOP",
// "INTEG:RESET", "INTEG:MODE m", "INTEG:TIM h,m,s"; the text trimmed) to the
// status and the settings keys. False when the command is none of these. A
// start is taken only from reset or stopped, a stop only while running or
// held, as the instrument does; anything else leaves the state alone.
bool apply(const QByteArray& command, SimStatus& status, QMap<QString, QString>& settings);

// The integration time in milliseconds that the settings keys hold (the
// instrument's default 10000 h when absent); 0 means no limit.
double limitMs(const QMap<QString, QString>& settings);
bool isContinuous(const QMap<QString, QString>& settings);

} // namespace SimInteg
