/*
 * Computes slowly varying load and voltage factors from time alone, and translates trend commands
 * into settings keys. applyCommand strips the common prefix, handles the display-wide options
 * itself and passes the per-channel ones to applyItemCommand. Both write straight into the
 * caller's map and check the argument before inserting, so a false result means the map is
 * unchanged. The only state is that map: the channel mask is read back from it, changed and stored
 * again.
 */
#include "simtrend.h"

#include <QList>

#include <cmath>

namespace SimTrend {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The text is compared exactly as written here, case included; the seconds are what the settings
// store.
const struct
{
    const char* text;
    int seconds;
} kTimeDivs[] = {{"1s", 1},       {"3s", 3},       {"9s", 9},       {"18s", 18},     {"36s", 36},
                 {"90s", 90},     {"3min", 180},   {"6min", 360},   {"15min", 900},  {"30min", 1800},
                 {"1h", 3600},    {"3h", 10800},   {"6h", 21600},   {"12h", 43200},  {"1day", 86400}};

// Anything other than "1" counts as off, so a malformed argument is not refused but stored as
// false.
QString flag(const QByteArray& arg)
{
    return arg.trimmed() == "1" ? QStringLiteral("true") : QStringLiteral("false");
}

// Writes 0 to the target when the text is no number, so the result must be tested before the value
// is used.
bool toInt(const QByteArray& text, int* value)
{
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}

QString key(const char* name)
{
    return QStringLiteral("GUI/Trend/") + QLatin1String(name);
}

// The channel counts from 0 in the key, while commands count from T1: T1 is stored under
// "GUI/Trend/T0-".
QString channelKey(int channel, const char* field)
{
    return QStringLiteral("GUI/Trend/T%1-").arg(channel) + QLatin1String(field);
}

// "SWITch", "FUNCtion", ... with the arguments "Tn, value" (or "ALL, b").
bool applyItemCommand(QMap<QString, QString>& overrides, const QByteArray& what, const QByteArray& arg)
{
    const QList<QByteArray> parts = arg.split(',');
    if (parts.size() != 2)
        return false;
    const QByteArray target = parts[0].trimmed().toUpper();
    const QByteArray value = parts[1].trimmed();
    int n = 0;
    if (what == "SWITCH") {
        bool ok = false;
        // One bit per channel, stored as a signed decimal. The default -1 has every bit set, and
        // an unreadable entry is treated the same way.
        uint mask = overrides.value(key("TrendSource"), QStringLiteral("-1")).toInt(&ok);
        if (!ok)
            mask = 0xFFFFFFFFu;
        const bool on = value == "1";
        if (target == "ALL") {
            mask = on ? 0xFFFFFFFFu : 0u;
        } else if (target.startsWith('T') && toInt(target.mid(1), &n) && n >= 1 && n <= 8) {
            // Switching T3 off while the mask is -1 clears bit 2 and stores -5.
            mask = on ? (mask | (1u << (n - 1))) : (mask & ~(1u << (n - 1)));
        } else {
            return false;
        }
        // Stored through int so that the next toInt can read it back; the unsigned text of a full
        // mask would exceed the int range and fail.
        overrides.insert(key("TrendSource"), QString::number(int(mask)));
        return true;
    }
    // The remaining commands need one channel, T1 to T8; ALL is accepted by SWITCH alone.
    if (!target.startsWith('T') || !toInt(target.mid(1), &n) || n < 1 || n > 8)
        return false;
    const int channel = n - 1;
    int number = 0;
    bool ok = false;
    // The flag set here belongs to the real number and guards UPPER and LOWER; the whole-number
    // commands convert the text again with toInt.
    const double real = value.toDouble(&ok);
    // Each condition includes the range check, so a value out of range matches no branch and ends
    // in the final false. Number 63 is the one exception to storing the number as given: it
    // becomes 84.
    if (what == "FUNCTION" && toInt(value, &number) && number >= 0 && number <= 72)
        overrides.insert(channelKey(channel, "ObjectIndex"), QString::number(number == 63 ? 84 : number));
    else if (what == "ELEMENT" && toInt(value, &number) && number >= -1 && number <= 3)
        overrides.insert(channelKey(channel, "ChannelIndex"), QString::number(number + 2));
    else if (what == "ORDER" && toInt(value, &number) && number >= 0 && number <= 100)
        overrides.insert(channelKey(channel, "OrderNum"), QString::number(number));
    else if (what == "MODE" && (value.toUpper() == "AUTO" || value.toUpper() == "MANUAL"))
        overrides.insert(channelKey(channel, "ScaleMode"),
                         value.toUpper() == "AUTO" ? QStringLiteral("0") : QStringLiteral("1"));
    else if (what == "UPPER" && ok)
        overrides.insert(channelKey(channel, "UpperScale"), QString::number(real, 'g', 10));
    else if (what == "LOWER" && ok)
        overrides.insert(channelKey(channel, "DownScale"), QString::number(real, 'g', 10));
    else
        return false;
    return true;
}

} // namespace

// Returns a new map on each call. The values use the stored form, not the command form:
// ChannelIndex 2 is what ELEMENT 0 writes, and TrendSource -1 has all channels on.
QMap<QString, QString> defaults()
{
    static const int functions[8] = {1, 2, 3, 5, 6, 11, 12, 13};
    QMap<QString, QString> keys;
    keys.insert(key("TimePerDiv"), QStringLiteral("3"));
    keys.insert(key("IsTrendInfoOn"), QStringLiteral("true"));
    keys.insert(key("IsScalingOn"), QStringLiteral("true"));
    keys.insert(key("TrendStyle"), QStringLiteral("0"));
    keys.insert(key("BackGrooundStyle"), QStringLiteral("0"));
    keys.insert(key("TrendSource"), QStringLiteral("-1"));
    keys.insert(key("IsCursorOn"), QStringLiteral("false"));
    keys.insert(key("CursorOneObject"), QStringLiteral("0"));
    keys.insert(key("CursorTwoObject"), QStringLiteral("0"));
    keys.insert(key("CursorOnePosition"), QStringLiteral("0"));
    keys.insert(key("CursorTwoPosition"), QStringLiteral("0"));
    keys.insert(key("IsCursorConnected"), QStringLiteral("false"));
    for (int k = 0; k < 8; ++k) {
        keys.insert(channelKey(k, "ObjectIndex"), QString::number(functions[k]));
        keys.insert(channelKey(k, "ChannelIndex"), QStringLiteral("2"));
        keys.insert(channelKey(k, "OrderNum"), QStringLiteral("1"));
        keys.insert(channelKey(k, "UpperScale"), QStringLiteral("1"));
        keys.insert(channelKey(k, "DownScale"), QStringLiteral("-1"));
        keys.insert(channelKey(k, "ScaleMode"), QStringLiteral("0"));
    }
    return keys;
}

// The last term subtracts the second swing's value at t = 0, which the phase shift makes non-zero
// for elements 1 and 2. Without it these elements would not start at exactly 1.
double loadFactor(double t, int element)
{
    // Two slow swings of different periods, out of step between elements.
    return 1.0 + 0.10 * std::sin(kTwoPi * t / 90.0) + 0.04 * std::sin(kTwoPi * t / 23.0 + 0.7 * element) -
           0.04 * std::sin(0.7 * element);
}

double voltageFactor(double t)
{
    return 1.0 + 0.008 * std::sin(kTwoPi * t / 60.0);
}

bool applyCommand(QMap<QString, QString>& overrides, const QByteArray& command)
{
    // Keeps the original case for the argument, because the time texts such as "3min" are compared
    // exactly; only the command part is upper-cased.
    const QByteArray c = command.trimmed();
    static const QByteArray head = "DISPLAY:TREND:";
    if (!c.toUpper().startsWith(head))
        return false;
    const int blank = c.indexOf(' ');
    const QByteArray what = (blank < 0 ? c : c.left(blank)).mid(head.size()).toUpper();
    const QByteArray arg = blank < 0 ? QByteArray() : c.mid(blank + 1).trimmed();
    int n = 0;

    // Accepted without touching the settings, as no key belongs to it.
    if (what == "CLEAR")
        return true;
    if (what == "TIME") {
        for (const auto& entry : kTimeDivs) {
            if (arg == entry.text) {
                overrides.insert(key("TimePerDiv"), QString::number(entry.seconds));
                return true;
            }
        }
        return false;
    }
    // Number checks are part of the conditions, so "CURSOR:C1+ITEM 9" falls through to the final
    // false. Cursor items are stored from 0: item 8 becomes 7, while positions are stored
    // unchanged.
    if (what == "SHOW:LABEL")
        overrides.insert(key("IsTrendInfoOn"), flag(arg));
    else if (what == "SHOW:SCALE")
        overrides.insert(key("IsScalingOn"), flag(arg));
    else if (what == "SHOW:STYLE")
        overrides.insert(key("TrendStyle"), arg.toUpper() == "LINE" ? QStringLiteral("0") : QStringLiteral("1"));
    else if (what == "SHOW:BACKGROUND" && toInt(arg, &n) && n >= 0 && n <= 2)
        overrides.insert(key("BackGrooundStyle"), QString::number(n));
    else if (what == "CURSOR:STATE")
        overrides.insert(key("IsCursorOn"), flag(arg));
    else if (what == "CURSOR:LINKAGE")
        overrides.insert(key("IsCursorConnected"), flag(arg));
    else if ((what == "CURSOR:C1+ITEM" || what == "CURSOR:C2XITEM") && toInt(arg, &n) && n >= 1 && n <= 8)
        overrides.insert(key(what == "CURSOR:C1+ITEM" ? "CursorOneObject" : "CursorTwoObject"),
                         QString::number(n - 1));
    else if ((what == "CURSOR:C1+POS" || what == "CURSOR:C2XPOS") && toInt(arg, &n) && n >= 0 && n <= 900)
        overrides.insert(key(what == "CURSOR:C1+POS" ? "CursorOnePosition" : "CursorTwoPosition"),
                         QString::number(n));
    else if (what.startsWith("ITEM:"))
        return applyItemCommand(overrides, what.mid(5), arg);
    else
        return false;
    return true;
}

} // namespace SimTrend
