/*
 * Turns averaging, line filter and D/A channel commands into state. SimOutputs::apply upper-cases
 * the command once, then tries its heads in order. A matching branch checks the argument before it
 * writes. The line filter and the calibration count go to SimInputs, the rest to the settings map
 * as text. Some commands depend on earlier ones: the averaging depth on the type, a channel's
 * limits on its mode. A bad argument under a known head changes nothing and usually still counts
 * as handled.
 */
#include "simoutputs.h"

#include "simrange.h"

#include <QList>

namespace {

QByteArray argument(const QByteArray& command)
{
    // Cuts at the first blank, so later ones stay in the argument: ":INP:FILT:LINE:SWITCH U2, 500"
    // gives "U2, 500". The callers trim after splitting at the comma.
    const int blank = command.indexOf(' ');
    return blank < 0 ? QByteArray() : command.mid(blank + 1).trimmed();
}

// The channel number right after `head` (":AOUTPUT:NORMAL:MODE3" gives 3);
// 0 when there is none in 1 to 12.
int channelAfter(const QByteArray& upper, const QByteArray& head)
{
    // The callers have matched `head` already, and it holds no blank, so the length below cannot
    // go negative. A length of -1 takes the rest of the text.
    const int blank = upper.indexOf(' ');
    const QByteArray digits = upper.mid(head.size(), blank < 0 ? -1 : blank - head.size());
    bool ok = false;
    const int ch = digits.toInt(&ok);
    return ok && ch >= 1 && ch <= 12 ? ch : 0;
}

// Output item tokens of the command and the names the settings keep.
struct Token
{
    const char* command;
    const char* settings;
};
const Token kTokens[] = {
    {"U", "U"},       {"I", "I"},     {"P", "P"},       {"S", "VA"},      {"Q", "VAR"},
    {"LAMBDA", "PF"}, {"PHI", "DEG"}, {"FU", "UFRQ"},   {"FI", "IFRQ"},   {"UPEAK", "UP"},
    {"IPEAK", "IP"},  {"WH", "PH"},   {"WHP", "PH+"},   {"WHM", "PH-"},   {"AH", "AH"},
    {"AHP", "AH+"},   {"AHM", "AH-"}, {"MATH", "MATH"}, {"NONE", "----"},
};

QString settingsToken(const QByteArray& upperToken)
{
    // The match is exact against upper-case names. An unknown token gives a null string, which the
    // caller refuses; "NONE" gives "----" and is therefore a valid item.
    for (const Token& t : kTokens)
        if (upperToken == t.command)
            return QString::fromLatin1(t.settings);
    return QString();
}

void setItem(QMap<QString, QString>& s, int ch, const QString& token, int ele)
{
    // SimSettings::text writes its defaults under this same key spelling and "U 1" value form; the
    // two have to stay alike.
    s.insert(QStringLiteral("LEDKEY/UtiltiyDAitems%1").arg(ch), QStringLiteral("%1 %2").arg(token).arg(ele));
}

// With three cards, blocks of four channels share a function and step through elements 1 to 4:
// channel 7 gets entry 6 / 4 = 1 and element 6 % 4 + 1 = 3, so "I 3" or "PH 3". Otherwise channels
// 1 to 4 are set for element 1 and channels 5 to 12 keep their items.
void preset(QMap<QString, QString>& s, bool normal, bool threeCard)
{
    if (threeCard) {
        const char* const normalFuncs[] = {"U", "I", "P"};
        const char* const integFuncs[] = {"P", "PH", "AH"};
        for (int ch = 1; ch <= 12; ++ch)
            setItem(s, ch, QLatin1String(normal ? normalFuncs[(ch - 1) / 4] : integFuncs[(ch - 1) / 4]),
                    (ch - 1) % 4 + 1);
    } else {
        const char* const normalFuncs[] = {"U", "I", "P", "UFRQ"};
        const char* const integFuncs[] = {"P", "PH", "AH", "UFRQ"};
        for (int ch = 1; ch <= 4; ++ch)
            setItem(s, ch, QLatin1String(normal ? normalFuncs[ch - 1] : integFuncs[ch - 1]), 1);
    }
}

} // namespace

bool SimOutputs::apply(const QByteArray& command, SimInputs& inputs, QMap<QString, QString>& s,
                       bool threeCard, QByteArray* reply)
{
    // Trimming also drops a trailing blank, so a head that ends in a blank, such as
    // ":MEAS:AVER:TYP ", does not match a command without an argument.
    const QByteArray u = command.trimmed().toUpper();
    const QByteArray arg = argument(u);

    if (u == "*CAL?") {
        ++inputs.zeroRuns;
        if (reply)
            *reply = "0\n";
        return true;
    }
    // Averaging.
    if (u.startsWith(":MEAS:AVER:STAT ")) {
        s.insert(QStringLiteral("SYS/AVEG/Switch"),
                 arg == "1" || arg == "ON" ? QStringLiteral("true") : QStringLiteral("false"));
        return true;
    }
    if (u.startsWith(":MEAS:AVER:TYP ")) {
        if (arg != "LIN" && arg != "EXP")
            return true;
        s.insert(QStringLiteral("SYS/AVEG/Type"), arg == "LIN" ? QStringLiteral("1") : QStringLiteral("2"));
        return true;
    }
    if (u.startsWith(":MEAS:AVER:COUN ")) {
        bool ok = false;
        const int count = arg.toInt(&ok);
        if (!ok || count < 1)
            return true;
        // The depth goes to the type in force, so the type has to be set first: "LIN" followed by
        // a count of 16 writes LINE_Depth and leaves EXP_Depth alone. The fallback "2" equals the
        // default in SimSettings::text.
        const bool linear =
            s.value(QStringLiteral("SYS/AVEG/Type"), QStringLiteral("2")) == QLatin1String("1");
        s.insert(linear ? QStringLiteral("SYS/AVEG/LINE_Depth") : QStringLiteral("SYS/AVEG/EXP_Depth"),
                 QString::number(count));
        return true;
    }
    // The line filter frequency of one element: "U2, 500" then "I2, 500".
    if (u.startsWith(":INP:FILT:LINE:SWITCH ")) {
        const QList<QByteArray> parts = arg.split(',');
        if (parts.size() != 2 || parts[0].size() != 2)
            return true;
        const int e = parts[0].at(1) - '1';
        if (e < 0 || e > 2)
            return true;
        // The position is the stored index, with "OFF" at 0, so "500" gives 2 and switches the
        // filter on. Reordering the list would change the meaning of lineFilterIndex.
        static const QList<QByteArray> values{"OFF", "100", "500", "1000"};
        const int index = values.indexOf(parts[1].trimmed());
        if (index < 0)
            return true;
        inputs.lineFilterIndex[size_t(e)] = index;
        inputs.lineFilter[size_t(e)] = index != 0;
        return true;
    }
    // Analog outputs.
    if (u.startsWith("AOUT:CHAN")) {
        const int ch = channelAfter(u, "AOUT:CHAN");
        const QList<QByteArray> parts = arg.split(',');
        if (ch == 0 || parts.size() != 2)
            return true;
        // For example "AOUT:CHAN3 WHP,2" stores "PH+ 2" for channel 3.
        const QString token = settingsToken(parts[0].trimmed());
        bool ok = false;
        const int ele = parts[1].trimmed().toInt(&ok);
        if (token.isEmpty() || !ok || ele < 1 || ele > 4)
            return true;
        setItem(s, ch, token, ele);
        return true;
    }
    if (u.startsWith(":AOUTPUT:NORMAL:MODE")) {
        const int ch = channelAfter(u, ":AOUTPUT:NORMAL:MODE");
        // The position is the stored mode number; the limits command below relies on "COMPARE"
        // being 2.
        static const QList<QByteArray> modes{"FIXED", "MANUAL", "COMPARE"};
        const int mode = modes.indexOf(arg);
        if (ch > 0 && mode >= 0)
            s.insert(QStringLiteral("LEDKEY/UtiltiyDAChSCPIMode%1").arg(ch), QString::number(mode));
        return true;
    }
    if (u.startsWith(":AOUTPUT:NORMAL:RATE")) {
        const int ch = channelAfter(u, ":AOUTPUT:NORMAL:RATE");
        const QList<QByteArray> parts = arg.split(',');
        if (ch == 0 || parts.size() != 2)
            return true;
        bool okUp = false;
        bool okLow = false;
        const double upper = parts[0].trimmed().toDouble(&okUp);
        const double lower = parts[1].trimmed().toDouble(&okLow);
        if (!okUp || !okLow || upper < lower)
            return true;
        // The limits of the mode the channel is in.
        const bool comparator =
            s.value(QStringLiteral("LEDKEY/UtiltiyDAChSCPIMode%1").arg(ch)) == QLatin1String("2");
        // Any mode but 2, a missing one included, writes the MANUAL pair, so the mode has to be
        // set before the limits.
        const QString kind = comparator ? QStringLiteral("GONOGO") : QStringLiteral("MANUAL");
        s.insert(QStringLiteral("LEDKEY/UtilityDA%1UP%2").arg(kind).arg(ch), QString::number(upper, 'g', 7));
        s.insert(QStringLiteral("LEDKEY/UtilityDA%1LOW%2").arg(kind).arg(ch), QString::number(lower, 'g', 7));
        return true;
    }
    if (u.startsWith(":AOUTPUT:NORMAL:PRESET ")) {
        if (arg == "NORMAL" || arg == "INTEG")
            preset(s, arg == "NORMAL", threeCard);
        return true;
    }
    return false;
}
