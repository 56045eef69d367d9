/*
 * Turns one command text into entries of the settings map that the caller owns. The text is split
 * at its first blank into an upper-cased head and an argument, and the head picks the branch;
 * display items go on to a keyword table and math names to a formula list. Nothing is remembered
 * between calls, so the map is the only result. The return value tells whether the head was
 * recognised, not whether anything was stored: a refused argument leaves the map as it was and
 * still gives true.
 */
#include "simsystem.h"

#include <QList>
#include <QPair>

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Display-item keywords (upper case, as the commands may spell them in any
// case) with the token the settings keep and the position in the list of
// functions the display-mirroring models keep; an empty token: the settings
// have none for it.
struct Function
{
    const char* keyword;
    const char* token;
    // -1 marks an item without a position in that list; applyItem then leaves the LEDUI function
    // key untouched.
    int index;
};

const Function kFunctions[] = {
    {"U", "V", 0},          {"I", "A", 1},          {"P", "W", 2},          {"S", "VA", 3},
    {"Q", "var", 4},        {"TIME", "TIME", 5},    {"LAMBDA", "PF", 6},    {"PHI", "Phi", 7},
    {"UPPEAK", "Vpk+", 8},  {"UMPEAK", "Vpk-", 9},  {"IPPEAK", "Apk+", 10}, {"IMPEAK", "Apk-", 11},
    {"PPPEAK", "Wpk+", 12}, {"PMPEAK", "Wpk-", 13}, {"WH", "Wh", 14},       {"WHP", "Wh+", 15},
    {"WHM", "Wh-", 16},     {"AH", "Ah", 17},       {"AHP", "Ah+", 18},     {"AHM", "Ah-", 19},
    {"MATH", "MATH", 20},   {"FU", "VHz", 21},      {"FI", "AHz", 22},      {"DU1", "", 23},
    {"DU2", "", 24},        {"DU3", "", 25},        {"DUS", "", 26},        {"DI", "", 27},
    {"DP1", "", 28},        {"DP2", "", 29},        {"DP3", "", 30},        {"DPS", "", 31},
    {"UTHD", "THD_V%", -1}, {"ITHD", "THD_A%", -1}, {"ORDER", "ORDER", -1}, {"UHDF", "VPerct", -1},
    {"IHDF", "APerct", -1}, {"PHDF", "WPerct", -1}, {"PHIU", "VPhi", -1},   {"PHII", "APhi", -1},
};

// Searches the table in order and returns a pointer into it, which stays valid for the whole run.
// An empty or unknown keyword gives null, so callers must test the result.
const Function* function(const QByteArray& keyword)
{
    const QByteArray k = keyword.trimmed().toUpper();
    for (const Function& f : kFunctions)
        if (k == f.keyword)
            return &f;
    return nullptr;
}

// MATH keywords with the formula the settings keep.
const QList<QPair<QByteArray, QString>>& formulas()
{
    // Built on the first call and shared afterwards. The names must be upper case because apply
    // compares them with an upper-cased argument.
    static const QList<QPair<QByteArray, QString>> list = {
        {"EFFICIENCY", u("EFFI")},
        {"CFU1", u("CF U1")},
        {"CFU2", u("CF U2")},
        {"CFU3", u("CF U3")},
        {"CFI1", u("CF I1")},
        {"CFI2", u("CF I2")},
        {"CFI3", u("CF I3")},
        {"ADD", u("A+B")},
        {"SUB", u("A-B")},
        {"MUL", u("A*B")},
        {"DIV", u("A/B")},
        {"DIVB", u("(A*A)/B")},
        {"DIVA", u("A/(B*B)")},
        {"AVW1", u("AV P1")},
        {"AVW2", u("AV P2")},
        {"AVW3", u("AV P3")},
        {"AVW4", u("AV P4")},
        {"EFFI_INVERTER", u("Effi_Inverter")},
        {"EFFI_RECTIFIER", u("Effi_Rectifier")},
    };
    return list;
}

// Both limits are inclusive. The target is written even on failure (0 when the text is no number),
// so use it only after a true result.
bool isCount(const QByteArray& arg, int low, int high, int* value)
{
    bool ok = false;
    *value = arg.trimmed().toInt(&ok);
    return ok && *value >= low && *value <= high;
}

// ":DISPLAY:NORMAL:ITEMn kw[,e]" and ":DISPLAY:HARMONICS:ITEMn kw[,e]".
void applyItem(const QByteArray& head, const QByteArray& arg, bool harmonics, QMap<QString, QString>& o)
{
    // Only the last character counts: ITEM3 gives 2 and the letter C. A non-digit converts to 0,
    // becomes -1 and is refused below.
    const int item = head.right(1).toInt() - 1;
    if (item < 0 || item > 3)
        return;
    const QList<QByteArray> parts = arg.split(',');
    const Function* f = function(parts.value(0));
    if (!f)
        return;
    int element = 0;
    // Checked before the first insert, so a bad element refuses the whole command. Without an
    // element the value stays 0 and the stored element is kept.
    if (parts.size() > 1 && !isCount(parts.at(1), 1, 4, &element))
        return;
    const QString letter(QChar('A' + item));
    const QString token = QString::fromLatin1(f->token);
    // Harmonics mode has its own LEDKEY keys and writes no LEDUI key, so the table position plays
    // no part here.
    if (harmonics) {
        if (!token.isEmpty())
            o.insert(QStringLiteral("LEDKEY/FunctionHrm") + letter, token);
        if (element > 0)
            o.insert(QStringLiteral("LEDKEY/ElementHrm") + letter, QString::number(element));
        return;
    }
    // ITEM1 with "U,2" stores V in LEDKEY/FunctionA, 0 in LEDUI/FunctionA, 2 in LEDKEY/ElementA
    // and 1 in LEDUI/ElementA. DU1 has no token and sets only the LEDUI function; UTHD has no
    // position and sets only the LEDKEY one.
    if (!token.isEmpty())
        o.insert(QStringLiteral("LEDKEY/Function") + letter, token);
    if (f->index >= 0)
        o.insert(QStringLiteral("LEDUI/Function") + letter, QString::number(f->index));
    if (element > 0) {
        o.insert(QStringLiteral("LEDKEY/Element") + letter, QString::number(element));
        // The LEDUI keys count elements from 0, the LEDKEY ones from 1.
        o.insert(QStringLiteral("LEDUI/Element") + letter, QString::number(element - 1));
    }
}

} // namespace

namespace SimSystem {

bool apply(const QByteArray& command, QMap<QString, QString>& o)
{
    const QByteArray c = command.trimmed();
    const int blank = c.indexOf(' ');
    const QByteArray head = (blank < 0 ? c : c.left(blank)).toUpper();
    // The argument keeps its case and inner blanks; branches that ignore case convert it
    // themselves.
    const QByteArray arg = blank < 0 ? QByteArray() : c.mid(blank + 1).trimmed();
    int n = 0;
    if (head == "DISP:UTIL:RESO") {
        if (isCount(arg, 4, 5, &n))
            o.insert(QStringLiteral("SYS/PRESOLUTION"), QString::number(n));
    } else if (head == "DISP:UTIL:CRES") {
        const QByteArray a = arg.toUpper();
        if (a == "3" || a == "6")
            o.insert(QStringLiteral("GUI/Wave/CrestFactor"), QString::fromLatin1(a));
        else if (a == "A6")
            o.insert(QStringLiteral("GUI/Wave/CrestFactor"), QStringLiteral("-6"));
    } else if (head == ":FACTORY:ZEROSUPPRESSION") {
        if (arg == "0" || arg == "1")
            o.insert(QStringLiteral("GUI/ZERO"), arg == "1" ? QStringLiteral("true") : QStringLiteral("false"));
    } else if (head == ":HARMONICS:DISPLAY:STATE") {
        const QByteArray a = arg.toUpper();
        if (a == "ON" || a == "OFF")
            o.insert(QStringLiteral("Elements/POWER/DisplayMode"), a == "ON" ? QStringLiteral("1") : QStringLiteral("0"));
    } else if (head.startsWith(":DISPLAY:NORMAL:ITEM")) {
        // Matched by prefix, since the item number is still attached to the head.
        applyItem(head, arg, false, o);
    } else if (head.startsWith(":DISPLAY:HARMONICS:ITEM")) {
        applyItem(head, arg, true, o);
    } else if (head == ":HARM:DISPLAY:ORDER") {
        if (isCount(arg, 1, 100, &n))
            o.insert(QStringLiteral("GUI/Numeric/ALL-OrderIndex"), QString::number(n));
    } else if (head == ":MATH") {
        const QByteArray a = arg.toUpper();
        // An unknown name runs through the list without storing anything, and the command still
        // counts as handled.
        for (const auto& f : formulas()) {
            if (a == f.first) {
                o.insert(QStringLiteral("LEDKEY/SetupMath"), f.second);
                break;
            }
        }
    } else {
        return false;
    }
    return true;
}

} // namespace SimSystem
