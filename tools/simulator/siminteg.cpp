/*
 * Turns command text into changes of a status code and of a string settings map, and reads that
 * map back as a time limit and a mode. Start, stop and reset act on status.integration at once,
 * while the mode and timer commands touch only the map. limitMs and isContinuous keep no state, so
 * they answer from whatever the map holds when called. Nothing here sets TimeUp or Held; apply
 * only reacts to them.
 */
#include "siminteg.h"

#include "simframe.h"

#include <QList>

namespace SimInteg {

namespace {

const QString kMode = QStringLiteral("SYS/IntegMode");
const QString kHours = QStringLiteral("SYS/IntegTimerH");
const QString kMinutes = QStringLiteral("SYS/IntegTimerM");
const QString kSeconds = QStringLiteral("SYS/IntegTimerS");

} // namespace

bool apply(const QByteArray& c, SimStatus& status, QMap<QString, QString>& settings)
{
    quint32& code = status.integration;
    if (c == "INTEG:STAR") {
        // After TimeUp a start is dropped, and so is a stop, so a reset must come first.
        if (code == Reset || code == Stopped)
            code = Running;
    } else if (c == "INTEG:STOP") {
        if (code == Running || code == Held)
            code = Stopped;
    } else if (c == "INTEG:RESET") {
        code = Reset;
    } else if (c.startsWith("INTEG:MODE ")) {
        const QByteArray mode = c.mid(11).trimmed();
        if (mode.compare("Normal", Qt::CaseInsensitive) == 0)
            settings.insert(kMode, QStringLiteral("Normal"));
        else if (mode.compare("Continuous", Qt::CaseInsensitive) == 0)
            settings.insert(kMode, QStringLiteral("Continuous"));
    } else if (c.startsWith("INTEG:TIM ")) {
        const QList<QByteArray> hms = c.mid(10).split(',');
        if (hms.size() != 3)
            return true;
        bool ok[3];
        const uint h = hms[0].trimmed().toUInt(&ok[0]);
        const uint m = hms[1].trimmed().toUInt(&ok[1]);
        const uint s = hms[2].trimmed().toUInt(&ok[2]);
        // All three fields are checked before the first is stored, so a bad one cannot leave a
        // half-changed time. The result is still true: the command was recognised.
        if (!ok[0] || !ok[1] || !ok[2] || h > 10000 || m > 59 || s > 59)
            return true;
        settings.insert(kHours, QString::number(h));
        settings.insert(kMinutes, QString::number(m));
        settings.insert(kSeconds, QString::number(s));
    } else {
        return false;
    }
    return true;
}

double limitMs(const QMap<QString, QString>& settings)
{
    const double h = settings.value(kHours, QStringLiteral("10000")).toDouble();
    const double m = settings.value(kMinutes, QStringLiteral("0")).toDouble();
    const double s = settings.value(kSeconds, QStringLiteral("0")).toDouble();
    // The settings 1, 30 and 0 give 5400000 ms.
    return (h * 3600.0 + m * 60.0 + s) * 1000.0;
}

bool isContinuous(const QMap<QString, QString>& settings)
{
    return settings.value(kMode, QStringLiteral("Normal")) == QLatin1String("Continuous");
}

} // namespace SimInteg
