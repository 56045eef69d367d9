/*
 * Keeps the state of the analog output channels, turns "index:value" texts into instrument
 * commands, and copies accepted changes into the PowerAnalyzer object. A setter parses its text,
 * compares it with the channel, sends a command, stores the value and then emits its change
 * signal; the stored value stops a bound property that sends the same text back. Function names
 * pass through one table that translates between page, command and settings wording.
 * onSettingsUpdated reads the channels back from the analyzer, and it must settle the three-card
 * flag first because channelCount depends on it. The initialized signal tells listeners to reread
 * the channels.
 */
#include "setup/system/da.h"

#include "core/poweranalyzer.h"

#include <QDebug>
#include <QHash>

#include <cmath>

namespace {

// One item in its three wordings. For example, "λ" on the page is sent as "LAMBda" and stands as
// "PF" in the settings.
struct ItemNames
{
    const char* display;
    const char* command;
    const char* mirror;
};

// Names that differ between the page, the output command and the
// instrument's settings; every other name is the same in all three.
const ItemNames kItemNames[] = {
    {"λ", "LAMBda", "PF"},   {"φ", "PHI", "DEG"},     {"S", "S", "VA"},         {"Q", "Q", "VAR"},
    {"FreqU", "FU", "UFRQ"}, {"FreqI", "FI", "IFRQ"}, {"Upeak", "UPeak", "UP"}, {"Ipeak", "IPeak", "IP"},
    {"WP", "WH", "PH"},      {"WP+", "WHP", "PH+"},   {"WP-", "WHM", "PH-"},    {"q", "AH", "AH"},
    {"q+", "AHP", "AH+"},    {"q-", "AHM", "AH-"},    {"----", "NONE", "----"},
};

// Returns nullptr for a name without a row, such as "U", which callers take to mean that the name
// is the same everywhere. The pointer refers to the static table and is not to be freed.
const ItemNames* byDisplay(const QString& name)
{
    for (const ItemNames& n : kItemNames)
        if (name == QString::fromUtf8(n.display))
            return &n;
    return nullptr;
}

const QString kMath = QStringLiteral("MATH");
const QString kNone = QStringLiteral("----");

// Indexed by the range mode number, so the order must stay 0 fixed, 1 manual, 2 comparator. The
// command word for mode 2 is "COMPARE", while the page calls it "Comparator".
const char* const kModeWords[] = {"FIXED", "MANUAL", "COMPARE"};

// "index:value" split; false when there is no colon or the index names no
// channel.
bool splitValue(const QString& value, int* index, QString* part)
{
    // "3:U" gives index 3 and part "U". Text after a second colon is dropped, and on failure both
    // outputs keep what the caller put in them.
    const QStringList parts = value.split(QLatin1Char(':'));
    if (parts.size() < 2)
        return false;
    bool ok = false;
    const int i = parts.at(0).toInt(&ok);
    if (!ok || i < 0 || i >= Da::ChannelCount)
        return false;
    *index = i;
    *part = parts.at(1);
    return true;
}

bool isElementNumber(int ele)
{
    // 1 to 3 are single elements and 4 is the sum, shown as "Σ".
    return ele >= 1 && ele <= 4;
}

} // namespace

Da::Da(QObject* parent) : Worker(parent)
{
    // m_threeCard is still false here, so only the first four channels get defaults. The others
    // keep an empty function and element 0 until settings or a reset fill them.
    initChannels();
}

QStringList Da::funcList()
{
    // Built on the first call and shared afterwards. The names are decoded as UTF-8 because of the
    // Greek letters, and the setters use this list as the set of permitted functions.
    static const QStringList names = [] {
        QStringList list;
        for (const char* n : {"U", "I", "P", "S", "Q", "λ", "φ", "FreqU", "FreqI", "Upeak", "Ipeak", "WP",
                              "WP+", "WP-", "q", "q+", "q-", "MATH", "----"})
            list << QString::fromUtf8(n);
        return list;
    }();
    return names;
}

QString Da::commandToken(const QString& func)
{
    const ItemNames* n = byDisplay(func);
    // "φ" becomes "PHI"; "U" has no table row and passes through unchanged.
    return n ? QString::fromLatin1(n->command) : func;
}

QString Da::mirrorToken(const QString& func)
{
    const ItemNames* n = byDisplay(func);
    return n ? QString::fromLatin1(n->mirror) : func;
}

QString Da::fromMirrorToken(const QString& token)
{
    // Older settings name some items by their command token.
    static const QHash<QString, QString> older = {
        {QStringLiteral("LAMBda"), QStringLiteral("PF")},
        {QStringLiteral("PHI"), QStringLiteral("DEG")},
        {QStringLiteral("FU"), QStringLiteral("UFRQ")},
        {QStringLiteral("FI"), QStringLiteral("IFRQ")},
    };
    // Two steps: an older token is first mapped to its present one, then looked up in the table.
    // "FU" becomes "UFRQ" and then "FreqU", while "AH" skips the first step and gives "q".
    const QString mirror = older.value(token, token);
    for (const ItemNames& n : kItemNames)
        if (mirror == QLatin1String(n.mirror))
            return QString::fromUtf8(n.display);
    return token;
}

QString Da::limitText(double value)
{
    // Three decimals in the mantissa, so 12345.678 becomes "1.235e+04". setLimit relies on this
    // rounding to decide which value is stored.
    return QString::number(value, 'e', 3);
}

void Da::initChannels()
{
    static const char* const threeCardFuncs[] = {"U", "I", "P"};
    static const char* const singleCardFuncs[] = {"U", "I", "P", "FreqU"};
    // Channels from this count upwards are left as they are.
    const int count = m_threeCard ? ChannelCount : 4;
    for (int i = 0; i < count; ++i) {
        DaChannel& ch = m_channels[size_t(i)];
        if (m_threeCard) {
            // Channels come in blocks of four, one function per block and one element per place in
            // it. Index 6 gives 6 / 4 = 1, "I", and 6 % 4 + 1 = 3, element 3.
            ch.func = QString::fromLatin1(threeCardFuncs[i / 4]);
            ch.ele = i % 4 + 1;
        } else {
            ch.func = QString::fromLatin1(singleCardFuncs[i]);
            ch.ele = 1;
        }
        ch.rangeMode = 0;
        ch.manualMin = ch.comparatorMin = -100.0;
        ch.manualMax = ch.comparatorMax = 100.0;
    }
}

// ---- accessors for the page -------------------------------------------------

QStringList Da::eleList() const
{
    // Works on a copy, so the installed list stays as it was given. The contains check keeps "Σ"
    // from appearing twice when that list already has it.
    const QString sigma = QString(QChar(0x03a3));
    QStringList list = m_elementList;
    if (m_threeCard) {
        if (!list.contains(sigma))
            list << sigma;
    } else {
        list.removeOne(sigma);
    }
    return list;
}

QString Da::channelFunc(int index) const
{
    return index >= 0 && index < ChannelCount ? m_channels[size_t(index)].func : QString();
}

QString Da::channelEleText(int index) const
{
    if (index < 0 || index >= ChannelCount)
        return QString();
    const int ele = m_channels[size_t(index)].ele;
    // The text has to match an entry of the element box: 2 gives "Element2" and 4 gives "Σ".
    return ele == 4 ? QString(QChar(0x03a3)) : QStringLiteral("Element%1").arg(ele);
}

int Da::channelRangeMode(int index) const
{
    return index >= 0 && index < ChannelCount ? m_channels[size_t(index)].rangeMode : 0;
}

QString Da::channelMaxText(int index, int mode) const
{
    if (index < 0 || index >= ChannelCount)
        return QString();
    const DaChannel& ch = m_channels[size_t(index)];
    // Mode 1 reads the manual limits; every other mode, including 0, reads the comparator limits.
    return limitText(mode == 1 ? ch.manualMax : ch.comparatorMax);
}

QString Da::channelMinText(int index, int mode) const
{
    if (index < 0 || index >= ChannelCount)
        return QString();
    const DaChannel& ch = m_channels[size_t(index)];
    return limitText(mode == 1 ? ch.manualMin : ch.comparatorMin);
}

// ---- setters ----------------------------------------------------------------------

bool Da::sendChannel(const QString& func, int ele, int index)
{
    // Only items of the fixed tables go out: a function read from the
    // instrument's settings may be anything, and the command has no quoting.
    if (!funcList().contains(func) || !isElementNumber(ele)) {
        qWarning() << "D/A channel" << index + 1 << "not sent: no output item" << func << ele;
        return false;
    }
    // Commands count channels from 1, the analyzer object from 0. Index 2 with "λ" and element 1
    // sends "AOUT:CHAN3 LAMBda,1", and the analyzer gets item "PF 1" at index 2.
    writeScpi(QStringLiteral("AOUT:CHAN%1 %2,%3\n").arg(index + 1).arg(commandToken(func)).arg(ele));
    if (m_analyzer)
        m_analyzer->setDaItem(index, QStringLiteral("%1 %2").arg(mirrorToken(func)).arg(ele));
    return true;
}

void Da::setDaFunc(const QString& value)
{
    int index = 0;
    QString func;
    if (!splitValue(value, &index, &func) || !funcList().contains(func))
        return;
    DaChannel& ch = m_channels[size_t(index)];
    // An unchanged function sends nothing and emits nothing, which also ends the round trip of a
    // bound property.
    if (func == ch.func)
        return;
    // The function has already passed the list check, so a refusal here comes from the channel's
    // element, for example the 0 of a channel that was not filled.
    if (!sendChannel(func, ch.ele, index)) {
        // The instrument was not told: the channel keeps its item, and the
        // page, which already shows the new one, is given the old one back.
        m_daFunc = QStringLiteral("%1:%2").arg(index).arg(ch.func);
        emit daFuncChanged();
        return;
    }
    // Property and channel are both updated before the signal, so a listener that reads either, or
    // writes the value back, meets the new state.
    m_daFunc = value;
    ch.func = func;
    emit daFuncChanged();
}

void Da::setDaEle(const QString& value)
{
    int index = 0;
    QString part;
    if (!splitValue(value, &index, &part))
        return;
    bool ok = false;
    const int ele = part.toInt(&ok);
    if (!ok || !isElementNumber(ele))
        return;
    DaChannel& ch = m_channels[size_t(index)];
    if (ele == ch.ele)
        return;
    // The element was checked above, so a refusal comes from the channel's function, such as an
    // unknown token taken over from the settings. The old element is then published again.
    if (!sendChannel(ch.func, ele, index)) {
        m_daEle = QStringLiteral("%1:%2").arg(index).arg(ch.ele);
        emit daEleChanged();
        return;
    }
    m_daEle = value;
    ch.ele = ele;
    emit daEleChanged();
}

void Da::setRangeMode(const QString& value)
{
    int index = 0;
    QString part;
    if (!splitValue(value, &index, &part))
        return;
    // Expects the untranslated names; any text other than "Fixed" and "Manual" selects the
    // comparator mode.
    const int mode = part == QLatin1String("Fixed") ? 0 : part == QLatin1String("Manual") ? 1 : 2;
    DaChannel& ch = m_channels[size_t(index)];
    if (mode == ch.rangeMode)
        return;
    // "2:Manual" stores mode 1 for index 2 and sends ":AOUTput:NORMal:MODE3 MANUAL". The limits of
    // each mode are kept apart, so switching does not change them.
    ch.rangeMode = mode;
    writeScpi(
        QStringLiteral(":AOUTput:NORMal:MODE%1 %2\n").arg(index + 1).arg(QLatin1String(kModeWords[mode])));
    m_rangeMode = value;
    emit rangeModeChanged();
    if (m_analyzer)
        m_analyzer->setDaScpiMode(index, uint(mode));
}

void Da::setDaMax(const QString& value)
{
    setLimit(value, true);
}

void Da::setDaMin(const QString& value)
{
    setLimit(value, false);
}

// Shared by both limit setters. The channel's current range mode decides which pair of limits is
// changed, so the mode has to be set before the limit; in fixed mode the text is ignored.
void Da::setLimit(const QString& value, bool upper)
{
    int index = 0;
    QString part;
    if (!splitValue(value, &index, &part))
        return;
    DaChannel& ch = m_channels[size_t(index)];
    const int mode = ch.rangeMode;
    if (mode != 1 && mode != 2)
        return;
    double& lower = mode == 1 ? ch.manualMin : ch.comparatorMin;
    double& upperLimit = mode == 1 ? ch.manualMax : ch.comparatorMax;
    // A reference into the channel: assigning to it below changes the stored limit, while lower
    // and upperLimit still name the pair for the comparison and the command.
    double& target = upper ? upperLimit : lower;
    bool ok = false;
    double v = part.toDouble(&ok);
    if (!ok)
        v = 0;
    // The text published after a change parses to exactly the stored value, so when it comes back
    // through a binding it stops here.
    if (v == target)
        return;
    // A limit is kept as its text says, so the instrument and the page see
    // the same value.
    const double r = limitText(v).toDouble();
    // "inf" and "nan" read as numbers but mean nothing to the instrument.
    const bool accepted = !part.isEmpty() && std::isfinite(r) && (upper ? r >= lower : r <= upperLimit);
    QString& property = upper ? m_daMax : m_daMin;
    if (accepted) {
        // Reached only when the limits stay in order; equal limits are accepted. The test used the
        // rounded number, so typing 1234567 is checked and stored as 1235000.
        target = r;
        property = QStringLiteral("%1:%2").arg(index).arg(limitText(r));
        // The upper limit always comes first.
        const QString command =
            upper
                ? QStringLiteral(":AOUTput:NORMal:RATE%1 %2,%3\n").arg(index + 1).arg(limitText(r)).arg(lower)
                : QStringLiteral(":AOUTput:NORMal:RATE%1 %2,%3\n")
                      .arg(index + 1)
                      .arg(upperLimit)
                      .arg(limitText(r));
        // A new upper limit of 50 at index 0 with a lower limit of -100 sends
        // ":AOUTput:NORMal:RATE1 5.000e+01,-100". Both limits travel in one command, although only
        // one has changed.
        writeScpi(command);
        if (m_analyzer) {
            if (upper)
                m_analyzer->setDaUpperLimit(index, mode, r);
            else
                m_analyzer->setDaLowerLimit(index, mode, r);
        }
    } else {
        // A refused text leaves the limit alone and sends no command. The old value is published,
        // and the signal below lets the page replace what was typed.
        property = QStringLiteral("%1:%2").arg(index).arg(limitText(target));
    }
    if (upper)
        emit daMaxChanged();
    else
        emit daMinChanged();
}

// ---- presets and framework --------------------------------------------------------

void Da::presetedFuncAndElem(bool normalIsClicked)
{
    static const char* const normal[] = {"U", "I", "P", "FreqU"};
    static const char* const integ[] = {"P", "WP", "q", "FreqU"};
    // Three-card models use only the first three names, since i / 4 stops at 2; the fourth applies
    // to single-card models.
    const char* const* preset = normalIsClicked ? normal : integ;
    if (m_threeCard) {
        for (int i = 0; i < ChannelCount; ++i) {
            // The element must be set before setDaFunc, which sends the channel's stored element
            // with the function. Index 5 in the normal preset becomes "I" on element 2.
            m_channels[size_t(i)].ele = i % 4 + 1;
            setDaFunc(QStringLiteral("%1:%2").arg(i).arg(QLatin1String(preset[i / 4])));
        }
    } else {
        for (int i = 0; i < 4; ++i) {
            // Written straight into the channel, without a command or change signal per channel;
            // the preset command below goes out for both kinds of model.
            m_channels[size_t(i)].func = QLatin1String(preset[i]);
            m_channels[size_t(i)].ele = 1;
        }
    }
    writeScpi(QStringLiteral(":AOUTPUT:NORMAL:PRESET %1\n")
                  .arg(normalIsClicked ? QStringLiteral("NORMAL") : QStringLiteral("INTEG"))
                  .toLatin1());
}

void Da::resetSettings()
{
    // The defaults are restored first, then copied into the analyzer object for the channels in
    // use. Modes 1 and 2 each have their own limit pair there. No command is written here.
    initChannels();
    if (PowerAnalyzer* pa = m_analyzer) {
        for (int i = 0; i < channelCount(); ++i) {
            const DaChannel& ch = m_channels[size_t(i)];
            pa->setDaScpiMode(i, 0);
            pa->setDaLowerLimit(i, 1, -100);
            pa->setDaLowerLimit(i, 2, -100);
            pa->setDaUpperLimit(i, 1, 100);
            pa->setDaUpperLimit(i, 2, 100);
            pa->setDaItem(i, QStringLiteral("%1 %2").arg(ch.func).arg(ch.ele));
        }
    }
    emit initialized();
}

void Da::onSettingsUpdated()
{
    if (!m_analyzer)
        return;
    PowerAnalyzer* pa = m_analyzer;
    // Must come before the loop, because channelCount returns 12 or 4 depending on this flag.
    m_threeCard = pa->isThreeCardDevice();
    for (int i = 0; i < channelCount(); ++i) {
        DaChannel& ch = m_channels[size_t(i)];
        const int mode = pa->daScpiMode(i);
        // A mode the instrument does not have leaves the channel's own.
        if (mode >= 0 && mode <= 2)
            ch.rangeMode = mode;
        ch.manualMin = pa->daLowerLimit(i, 1);
        ch.manualMax = pa->daUpperLimit(i, 1);
        ch.comparatorMin = pa->daLowerLimit(i, 2);
        ch.comparatorMax = pa->daUpperLimit(i, 2);
        const QString item = pa->daItem(i);
        // An empty item leaves function and element as they were; the mode and limits above have
        // already been taken over.
        if (item.isEmpty())
            continue;
        if (item == kMath) {
            ch.func = kMath;
            // These items carry no element of their own. Element 1 keeps the channel valid for
            // sendChannel, which refuses 0.
            ch.ele = 1;
        } else if (item.contains(QLatin1String("NONE")) || item == kNone) {
            ch.func = kNone;
            ch.ele = 1;
        } else {
            const int blank = item.indexOf(QLatin1Char(' '));
            if (blank < 0) {
                ch.func.clear();
                ch.ele = 0;
            } else {
                // "PF 2" splits at the blank into "λ" and element 2. An unknown token is kept as
                // it is, and sendChannel refuses it later.
                ch.func = fromMirrorToken(item.left(blank));
                ch.ele = item.mid(blank + 1).toInt();
            }
        }
    }
    // Emitted once after the loop, so a listener reads a complete set of channels.
    emit initialized();
}
