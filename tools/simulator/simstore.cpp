/*
 * Simulates storing of measured records. apply() takes the store commands: some move the status
 * between Reset, Storing and Stopped, the others write their configuration into the settings map.
 * tick() reads that same map at each time step, counts records and stops when a limit is reached,
 * so a changed setting takes effect at the next tick. The caller holds the status, the map and the
 * clock.
 */
#include "simstore.h"

#include "simframe.h"

#include <QList>

namespace SimStore {

namespace {

// SimSettings::text writes its defaults under these same paths; apply() and tick() share them.
const QString kMode = QStringLiteral("GUI/File/StoreMode");
const QString kCount = QStringLiteral("GUI/File/StoreCount");
const QString kStop = QStringLiteral("GUI/File/StopTime");
const QString kGap = QStringLiteral("GUI/File/StoreTimeGap");
const QString kHours = QStringLiteral("SYS/StoreTimeH");
const QString kMinutes = QStringLiteral("SYS/StoreTimeM");
const QString kSeconds = QStringLiteral("SYS/StoreTimeS");
const QString kSaveType = QStringLiteral("SYS/SAVETYPESTATE");

// The item words of the item command, by bit of the element's mask.
const char* const kTokens[] = {
    "URMS",    "UMN",    "UDC",   "UPEAKP", "UPEAKN",   "FREQU",  "CFU",     "IRMS",    "IMN",     "IDC",
    "IPEAKP",  "IPEAKN", "FREQI", "CFI",    "P",        "S",      "Q",       "PPEAKP",  "PPEAKN",  "LAMDA",
    "PHI",     "TIME",   "WP",    "WPP",    "WPN",      "qA",     "qAP",     "qAN",     "Math",    "U(*)",
    "I(*)",    "P(*)",   "S(*)",  "Q(*)",   "LAMDA(*)", "Phi(*)", "PhiU(*)", "PhiI(*)", "Uhdf(*)", "Ihdf(*)",
    "Phdf(*)", "Uthd",   "Ithd",  "DU1",    "DU2",      "DU3",    "DUS",     "DURMS1",  "DURMS2",  "DURMS3",
    "DURMSS",  "DUMN1",  "DUMN2", "DUMN3",  "DUMNS",    "DI",     "DP1",     "DP2",     "DP3",     "DPS"};
// A token's position is its bit number, so inserting one in the middle would shift the meaning of
// stored masks. The 60 entries fit a 64-bit mask.
constexpr int kTokenCount = int(sizeof(kTokens) / sizeof(kTokens[0]));

// "h,m,s" in seconds; -1 when malformed.
qint64 seconds(const QByteArray& text)
{
    const QList<QByteArray> hms = text.split(',');
    if (hms.size() != 3)
        return -1;
    bool ok[3];
    const qint64 h = hms[0].trimmed().toLongLong(&ok[0]);
    const qint64 m = hms[1].trimmed().toLongLong(&ok[1]);
    const qint64 s = hms[2].trimmed().toLongLong(&ok[2]);
    // Hours have no upper limit, minutes and seconds stop at 59. "1,30,0" gives 5400; "0,0,0" is
    // valid and gives 0, which is why failure is -1.
    if (!ok[0] || !ok[1] || !ok[2] || h < 0 || m < 0 || m > 59 || s < 0 || s > 59)
        return -1;
    return h * 3600 + m * 60 + s;
}

// The argument after a command head, matched without regard to case.
bool head(const QByteArray& c, const char* h, QByteArray* arg)
{
    // `h` has to be upper case, since only the command is converted. The argument is cut from the
    // original text because item tokens such as "qA" and "Math" are compared with their case.
    const QByteArray prefix(h);
    if (!c.toUpper().startsWith(prefix))
        return false;
    *arg = c.mid(prefix.size()).trimmed();
    return true;
}

// Changes one item of an element's mask, or all of them: "1,P,1" sets bit 14, turning a mask of 7
// into 16391. Element 4 is the sum. Malformed input leaves the map untouched.
void itemCommand(const QByteArray& arg, QMap<QString, QString>& settings)
{
    const QList<QByteArray> parts = arg.split(',');
    if (parts.size() != 3)
        return;
    bool ok = false;
    const int e = parts[0].trimmed().toInt(&ok);
    const QByteArray token = parts[1].trimmed();
    const QByteArray v = parts[2].trimmed();
    if (!ok || e < 1 || e > 4 || (v != "0" && v != "1"))
        return;
    const bool on = v == "1";
    // Waveforms have a mask of their own with two bits, 1 for WaveU and 2 for WaveI, and none for
    // the sum.
    if (token == "WaveU" || token == "WaveI") {
        if (e > 3)
            return;
        const QString key = waveMaskKey(e);
        quint64 mask = settings.value(key, QStringLiteral("0")).toULongLong();
        const quint64 bit = token == "WaveU" ? 1 : 2;
        mask = on ? mask | bit : mask & ~bit;
        settings.insert(key, QString::number(mask));
        return;
    }
    const QString key = basicMaskKey(e);
    quint64 mask = settings.value(key, QStringLiteral("0")).toULongLong();
    if (token == "All") {
        // The sum has the differences on top of the items of an element.
        const int last = e == 4 ? kTokenCount - 1 : 42;
        // For elements 1 to 3 this sets bits 0 to 42, ending at "Ithd"; the sum gets all 60.
        // Switching "All" off clears the whole mask.
        const quint64 all = (quint64(1) << (last + 1)) - 1;
        mask = on ? all : 0;
    } else {
        int bit = -1;
        for (int i = 0; i < kTokenCount; ++i)
            if (token == kTokens[i])
                bit = i;
        if (bit < 0)
            return;
        mask = on ? mask | (quint64(1) << bit) : mask & ~(quint64(1) << bit);
    }
    settings.insert(key, QString::number(mask));
}

} // namespace

QString basicMaskKey(int element)
{
    return QStringLiteral("Element%1/Store/BaiscMask").arg(element);
}

QString waveMaskKey(int element)
{
    return QStringLiteral("Element%1/Store/WaveMask").arg(element);
}

bool apply(const QByteArray& c, SimStatus& status, QMap<QString, QString>& settings)
{
    QByteArray arg;
    quint32& state = status.storeStatus;
    const QByteArray u = c.toUpper();
    if (u == "STOR:OPER START") {
        // Starting after a stop goes on with the old count; starting after a reset begins at 0.
        // While storing, the command has no effect.
        if (state == Reset || state == Stopped) {
            if (state == Reset)
                status.storeCount = 0;
            state = Storing;
        }
    } else if (u == "STOR:OPER STOP") {
        if (state == Storing)
            state = Stopped;
    } else if (u == "STOR:OPER RESET") {
        // The clock is out of reach here; tick() clears it when it next sees the Reset status.
        state = Reset;
        status.storeCount = 0;
    } else if (head(c, "STORE:CONTROL:MODE ", &arg)) {
        if (arg == "0" || arg == "1")
            settings.insert(kMode, QString::fromLatin1(arg));
    } else if (head(c, "STORE:CONTROL:COUNT ", &arg)) {
        bool ok = false;
        const uint n = arg.toUInt(&ok);
        if (ok)
            settings.insert(kCount, QString::number(n));
    } else if (head(c, "STORE:CONTROL:STOP ", &arg)) {
        const qint64 s = seconds(arg);
        if (s >= 0)
            settings.insert(kStop, QString::number(s));
    } else if (head(c, ":STORE:INTERVAL ", &arg)) {
        const qint64 s = seconds(arg);
        if (s >= 0) {
            // Both forms of the interval are kept in step for tick(): "1,2,5" gives a gap of 3725
            // and 1, 2 and 5 in the three fields.
            settings.insert(kGap, QString::number(s));
            settings.insert(kHours, QString::number(s / 3600));
            settings.insert(kMinutes, QString::number(s % 3600 / 60));
            settings.insert(kSeconds, QString::number(s % 60));
        }
    } else if (head(c, "STORE:ITEM:ELEMENT ", &arg)) {
        itemCommand(arg, settings);
    } else if (head(c, ":STORE:SAVETYPESTATE ", &arg)) {
        if (arg == "0" || arg == "1")
            settings.insert(kSaveType, QString::fromLatin1(arg));
    } else {
        return false;
    }
    return true;
}

bool tick(SimStatus& status, const QMap<QString, QString>& settings, Clock& clock, double dt, bool hold,
          bool mirroring)
{
    if (status.storeStatus == Reset) {
        clock = Clock();
        return false;
    }
    // Time spent on hold or stopped is not added to the clock, so it does not count towards the
    // stop time.
    if (status.storeStatus != Storing || hold)
        return false;
    const double interval = mirroring ? settings.value(kGap, QStringLiteral("1")).toDouble()
                                      : settings.value(kHours, QStringLiteral("0")).toDouble() * 3600 +
                                            settings.value(kMinutes, QStringLiteral("0")).toDouble() * 60 +
                                            settings.value(kSeconds, QStringLiteral("1")).toDouble();
    clock.elapsed += dt;
    clock.sinceRecord += dt;
    bool changed = false;
    // The margin absorbs rounding: ten steps of 0.1 add up to just under 1. The first record is
    // taken at once, and an interval of zero gives one at every tick.
    if (clock.sinceRecord + 1e-6 >= interval || interval <= 0 || status.storeCount == 0) {
        // Carries the excess over so that the average rate holds: 1.2 s at an interval of 1 s
        // leaves 0.2 s. A call adds one record at most.
        clock.sinceRecord = interval > 0 && clock.sinceRecord >= interval ? clock.sinceRecord - interval : 0;
        ++status.storeCount;
        changed = true;
    }
    const uint count = settings.value(kCount, QStringLiteral("0")).toUInt();
    const bool timer = settings.value(kMode, QStringLiteral("0")) == QLatin1String("1");
    const double stop = settings.value(kStop, QStringLiteral("0")).toDouble();
    // The count limit applies in both modes, with 0 meaning no limit; the time limit needs mode
    // "1" and a stop time above 0. Checking after the increment stops a limit of 5 at exactly five
    // records when storing starts from a reset.
    if ((count > 0 && status.storeCount >= count) || (timer && stop > 0 && clock.elapsed >= stop)) {
        status.storeStatus = Stopped;
        changed = true;
    }
    return changed;
}

} // namespace SimStore
