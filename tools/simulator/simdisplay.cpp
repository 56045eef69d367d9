/*
 * Turns display commands into entries of a settings map. The entry point splits a command at its
 * first blank, upper-cases the head and hands both parts to the vector or the bar table, chosen by
 * prefix. Each table compares the head with the commands it knows and stores the argument as text
 * under the matching settings key. The map is the only state, and one bar command reads back what
 * an earlier one stored there.
 */
#include "simdisplay.h"

#include <QList>

namespace {

// Without a blank the argument is empty, which the numeric commands then refuse.
QByteArray argumentOf(const QByteArray& command)
{
    const int blank = command.indexOf(' ');
    return blank < 0 ? QByteArray() : command.mid(blank + 1).trimmed();
}

QString flag(const QByteArray& arg)
{
    // Only the exact text 1 counts as on; anything else, an empty argument included, is stored as
    // false.
    return arg == "1" ? QStringLiteral("true") : QStringLiteral("false");
}

// Only checks the text. The callers store the argument as it was sent, so 1e2 stays 1e2 in the
// settings. Empty text fails the conversion and is no number.
bool isNumber(const QByteArray& arg)
{
    bool ok = false;
    arg.toDouble(&ok);
    return ok;
}

// A numeric command with a bad argument fails its whole condition, falls through to the last
// branch and returns false with the map untouched.
bool applyVector(const QByteArray& head, const QByteArray& arg, QMap<QString, QString>& o)
{
    const QString v1 = QStringLiteral("GUI/Vector/V1-");
    if (head == "DISPLAY:VECTOR:INFO")
        o.insert(QStringLiteral("GUI/Vector/IsVectorInfoOn"), flag(arg));
    else if (head == "DISPLAY:VECTOR:PLOT1TER:ITEM" && isNumber(arg))
        o.insert(v1 + QStringLiteral("GroupIndex"), QString::fromLatin1(arg));
    else if (head == "DISPLAY:VECTOR:PLOT1TER:USCALE" && isNumber(arg))
        o.insert(v1 + QStringLiteral("VoltScale"), QString::fromLatin1(arg));
    else if (head == "DISPLAY:VECTOR:PLOT1TER:ISCALE" && isNumber(arg))
        o.insert(v1 + QStringLiteral("CurrentScale"), QString::fromLatin1(arg));
    else if (head == "DISPLAY:VECTOR:PLOT1TER:LINKED")
        o.insert(v1 + QStringLiteral("IsSyncOn"), flag(arg));
    else
        return false;
    return true;
}

// Works like the vector table, with two special cases: the XPOS command is accepted without
// storing anything, and the two mode commands map one keyword to 0 and any other text to 1.
bool applyBar(const QByteArray& head, const QByteArray& arg, QMap<QString, QString>& o)
{
    const QString bar = QStringLiteral("GUI/Bar/");
    const QString b0 = QStringLiteral("GUI/Bar/B0-");
    const QString a = QString::fromLatin1(arg);
    if (head == "DISPLAY:BAR:ORDER:START" && isNumber(arg))
        o.insert(bar + QStringLiteral("StarPointsOrder"), a);
    else if (head == "DISPLAY:BAR:ORDER:END" && isNumber(arg))
        o.insert(bar + QStringLiteral("EndPointsOrder"), a);
    else if (head == "DISPLAY:BAR:MARK")
        o.insert(bar + QStringLiteral("IsCursorON"), flag(arg));
    else if (head == "DISPLAY:BAR:MARK:CONNECT")
        o.insert(bar + QStringLiteral("IsCursorConnected"), flag(arg));
    else if (head == "DISPLAY:BAR:MARK:ORDER:ONEMARK" && isNumber(arg))
        o.insert(bar + QStringLiteral("CursorOnePosition"), a);
    else if (head == "DISPLAY:BAR:MARK:ORDER:TWOMARK" && isNumber(arg))
        o.insert(bar + QStringLiteral("CursorTwoPosition"), a);
    else if (head == "DISPLAY:BAR:ITEM1:ELEMENT" && isNumber(arg))
        o.insert(b0 + QStringLiteral("ChannelIndex"), a);
    else if (head == "DISPLAY:BAR:ITEM1:FUNCTION" && isNumber(arg))
        o.insert(b0 + QStringLiteral("ObjectIndex"), a);
    else if (head == "DISPLAY:BAR:ITEM1:SORT")
        o.insert(b0 + QStringLiteral("IsTop10On"), flag(arg));
    else if (head == "DISPLAY:BAR:ITEM1:SCALEMODE")
        o.insert(b0 + QStringLiteral("ScaleMode"), arg.toUpper() == "FIX" ? QStringLiteral("0") : QStringLiteral("1"));
    else if (head == "DISPLAY:BAR:ITEM1:MANUAL:VERTICAL")
        o.insert(b0 + QStringLiteral("ShowMode"), arg.toUpper() == "LIN" ? QStringLiteral("0") : QStringLiteral("1"));
    else if (head == "DISPLAY:BAR:ITEM1:MANUAL:XPOS")
        ; // the instrument keeps no settings key for it
    else if (head == "DISPLAY:BAR:ITEM1:MANUAL:UPSCALE" && isNumber(arg)) {
        // The scale belongs to the function the first graph shows.
        const int function = o.value(b0 + QStringLiteral("ObjectIndex"), QStringLiteral("36")).toInt();
        // The key depends on command order. After ITEM1:FUNCTION 40 the scale goes to
        // I40-UpperScale, and without an earlier function command to I36-UpperScale. A later
        // function change does not move a scale already stored.
        o.insert(QStringLiteral("GUI/Bar/B0/I%1-UpperScale").arg(function), a);
    } else
        return false;
    return true;
}

} // namespace

namespace SimDisplay {

bool apply(const QByteArray& command, QMap<QString, QString>& overrides)
{
    const QByteArray c = command.trimmed();
    const int blank = c.indexOf(' ');
    // Only the head is upper-cased, so commands match in any letter case while the argument keeps
    // its own.
    const QByteArray head = (blank < 0 ? c : c.left(blank)).toUpper();
    // Both prefixes end in a colon, so other display commands are turned away before either table
    // is searched.
    if (!head.startsWith("DISPLAY:VECTOR:") && !head.startsWith("DISPLAY:BAR:"))
        return false;
    const QByteArray arg = argumentOf(c);
    return head.startsWith("DISPLAY:VECTOR:") ? applyVector(head, arg, overrides)
                                              : applyBar(head, arg, overrides);
}

} // namespace SimDisplay
