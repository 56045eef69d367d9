// The trend worker's settings side: the properties and their setters, the
// channel setters with the rules that keep a channel valid for the connected
// model, wiring and options, reading the program's file and the instrument's
// mirror, the factory reset, and the instrument's trend display commands.

#include "views/trend/trend.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"

#include <cmath>
#include <iterator>

namespace {

// Holds the rules that keep the trend's settings valid and moves them between memory, the settings
// file and a display-mirroring instrument. loadSettings and readMirror assign members directly,
// and onSettingsUpdated picks between them, then refits functions and sampling. The channel
// setters change the member, store it, drop points that no longer fit, emit a signal and send a
// command; the property setters only change the member and signal, and the separate send functions
// carry those choices to the instrument. Automatic limits are merely marked as unsaved until
// writeUnsavedScales runs. All commands pass through send, which lets them out only for mirroring
// models.
const int kDefaultFunctions[Trend::ChannelCount] = {1, 2, 3, 5, 6, 11, 12, 13};

// The functions a channel may follow, in the order the lists show them; the
// last 13 need the harmonics option, except "Math", which both lists end in.
const int kHarmonicFunctions[] = {1,  2,  3,  4,  5,  6,  11, 13, 12, 14, 15, 16, 17, 18,
                                  19, 20, 21, 22, 23, 24, 25, 27, 28, 29, 30, 31, 32, 33,
                                  36, 37, 38, 41, 42, 43, 44, 50, 51, 52, 53, 54, 63};
// Counts the leading entries of the table above, 1 to 33, so the table's order matters: an item
// inserted among them needs this number raised. The basic list adds Math separately because 63
// stands at the end.
const int kBasicFunctionCount = 28;

// What the instrument's mirror keeps for the Math item.
const int kMirrorMath = 84;

QStringList namesOf(const int* ids, int count)
{
    QStringList names;
    for (int k = 0; k < count; ++k)
        names << PABasicItem::itemDisplayName(ids[k]);
    return names;
}

// A stored number that indexes something: a missing key or text that is no
// number gives the default, and so does anything outside [low, high].
int checkedIndex(const QVariant& value, int defaultValue, int low, int high)
{
    // A missing key gives an invalid QVariant, which is how the callers that pass no default of
    // their own reach defaultValue.
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    // Reading 64 bits keeps a huge number from wrapping into the range. An outlier is replaced,
    // not clamped: a cursor position of 901 becomes the default 0, not 900.
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || number < low || number > high)
        return defaultValue;
    return int(number);
}

uint checkedTimeDiv(const QVariant& value)
{
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok)
        return 3;
    // Unlike checkedIndex, this clamps: 100000 becomes 86400 and -5 becomes 1. Negative numbers
    // are raised to 0 before the cast, since as unsigned they would turn huge and end at the
    // maximum.
    return Trend::clampTimeDiv(quint64(qMax<qlonglong>(0, number)));
}

// Sets held to value; false when it holds value already.
template <typename T>
bool takes(T& held, const T& value)
{
    // Reporting an unchanged value lets the setters stay silent, so a page that writes back what
    // it was just told starts no loop of signals.
    if (held == value)
        return false;
    held = value;
    return true;
}

QString channelKey(const char* pattern, int channel)
{
    // Channels count from 0 in the keys, so T1 on screen is stored under T0, whereas commands add
    // 1.
    return QString::fromLatin1(pattern).arg(channel);
}

} // namespace

int Trend::defaultFunction(int channel)
{
    // Outside the eight channels the answer is 0, a function number the cursor checks treat as
    // nothing to read.
    return channel >= 0 && channel < ChannelCount ? kDefaultFunctions[channel] : 0;
}

const QStringList& Trend::harmonicFunctionNames()
{
    // The list is built on the first call and then kept, so the returned reference stays good and
    // later calls cost nothing.
    static const QStringList names = namesOf(kHarmonicFunctions, int(std::size(kHarmonicFunctions)));
    return names;
}

const QStringList& Trend::basicFunctionNames()
{
    // The same table serves both lists. Only its first part is taken, and Math is appended so that
    // it ends this list as well.
    static const QStringList names =
        namesOf(kHarmonicFunctions, kBasicFunctionCount) << PABasicItem::itemDisplayName(PABasicItem::ItemMath);
    return names;
}

bool Trend::mirrors() const
{
    // Until an analyzer is assigned, the shared instance answers, so send can be called before
    // onPASet.
    const PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
    return pa->isDisplayMirroring();
}

void Trend::send(const QString& command)
{
    // This is the one gate for commands. On a model that does not mirror they are dropped
    // silently, so callers need not ask for the model first.
    if (mirrors())
        writeScpi(command);
}

void Trend::sendChannelCommand(const char* what, int channel, const QString& argument)
{
    // For channel 0, UPPer and 1.5 the command reads DISPlay:TRENd:ITEM:UPPer T1, 1.5 followed by
    // a space and a line end.
    send(QStringLiteral("DISPlay:TRENd:ITEM:%1 T%2, %3 \n")
             .arg(QLatin1String(what))
             .arg(channel + 1)
             .arg(argument));
}

QString Trend::scaleText(double value)
{
    // Six significant digits go to the instrument, so 1234.567 is sent as 1234.57 while the member
    // keeps the full value.
    return QString::number(value, 'g', 6);
}

int Trend::maxHarmonicOrder() const
{
    return m_analyzer && m_analyzer->isThreeCardDevice() ? 50 : 100;
}

QList<int> Trend::elementList() const
{
    QList<int> list;
    if (!m_analyzer)
        return list;
    for (PABasicItem::Elements e : m_analyzer->elements())
        list << int(e);
    // Wiring type 0 forms no sum element. checkChannelsForModel relies on its absence here to move
    // channels away from it.
    if (m_analyzer->wiringType() != 0)
        list << int(PABasicItem::SigmaElement);
    return list;
}

// --- Reading -------------------------------------------------------------------

uint Trend::orderRule(int function, uint requested, uint current) const
{
    // These two items are held at order 1, whatever is asked for.
    if (function == PABasicItem::ItemLamdaHarm || function == PABasicItem::ItemFaiHarm)
        return 1;
    // These two refuse order 1. A request for it keeps the present order, so 5 stays 5; if the
    // present order is 1 as well, the result is 2.
    if ((function == PABasicItem::ItemFaiUHarm || function == PABasicItem::ItemFaiIHarm) && requested == 1)
        return current != 1 ? current : 2;
    return requested;
}

uint Trend::adjustOrder(uchar channel, uint order) const
{
    if (channel >= ChannelCount)
        return order;
    // Tells which order setTrendOrder would settle on, without changing the channel.
    const Channel& ch = m_channels[channel];
    return orderRule(ch.function, order, ch.order);
}

void Trend::loadSettings()
{
    // The values read here go straight into the members, with no signal and no command; a caller
    // with screens attached has to announce them itself, as onSettingsUpdated does.
    auto read = [](const char* name, const QVariant& def) {
        return Settings::value(QStringLiteral("trend/") + QLatin1String(name), def);
    };
    m_trendScreens = uchar(checkedIndex(read("trendScreens", 1), 1, 0, 4));
    m_timeDiv = checkedTimeDiv(read("timeDiv", 3));
    m_graticule = checkedIndex(read("graticule", 0), 0, 0, 2);
    m_measureItemC1 = checkedIndex(read("measureItemC1", 0), 0, 0, ChannelCount - 1);
    m_measureItemC2 = checkedIndex(read("measureItemC2", 0), 0, 0, ChannelCount - 1);
    m_positionC1 = checkedIndex(read("positionC1", 0), 0, 0, CursorPoints);
    m_positionC2 = checkedIndex(read("positionC2", 0), 0, 0, CursorPoints);
    // The default of -1 becomes all bits set, which switches every channel on.
    m_trendSource = read("trendSource", -1).toUInt();
    m_scaleValueSwitch = read("scaleValueSwitch", true).toBool();
    m_trendLabelSwitch = read("trendLabelSwitch", true).toBool();
    m_cursorState = read("cursorState", false).toBool();
    m_linkage = read("linkage", false).toBool();
    // Read as a truth value, so any stored number other than 0 selects style 1.
    m_trendStyle = read("trendStyle", 0).toBool() ? 1 : 0;

    for (int i = 0; i < ChannelCount; ++i) {
        Channel& ch = m_channels[size_t(i)];
        auto key = [i](const char* field) { return channelKey("trend/T%1-", i) + QLatin1String(field); };
        // The function is read before the order, because orderRule judges the order by it.
        ch.function = checkedIndex(Settings::value(key("FunctionIndex")), kDefaultFunctions[i], 0,
                                   PABasicItem::ItemCount - 1);
        ch.element = PABasicItem::Elements(checkedIndex(Settings::value(key("ChannelIndex")), 0,
                                                        PABasicItem::NoElement, PABasicItem::SigmaElement));
        // A missing order loads as 0, which is below the valid range; checkChannelsForModel
        // replaces it on the first frame.
        ch.order = uint(checkedIndex(Settings::value(key("OrderNum")), 0, 0, 100));
        // With 1 given as the present order, a stored 1 on an item that refuses it comes out as 2.
        ch.order = orderRule(ch.function, ch.order, 1);
        // Missing limits load as 0 and 0. An automatic channel gets usable ones when its first
        // samples are taken.
        ch.upperScale = Settings::value(key("UpperScale"), 0.0).toDouble();
        ch.lowerScale = Settings::value(key("LowerScale"), 0.0).toDouble();
        ch.scaleMode = checkedIndex(Settings::value(key("ScaleMode")), 0, 0, 1) ? Manual : Auto;
        m_maxValue[size_t(i)] = m_minValue[size_t(i)] = 0;
    }
    // The distance is signed, C2 minus C1, and must be known at once in case the cursors were
    // stored as linked.
    m_cursorDistance = m_positionC2 - m_positionC1;
}

void Trend::readMirror()
{
    // The pointer is used unchecked from here on; onSettingsUpdated calls this only when an
    // analyzer is present.
    const PowerAnalyzer* pa = m_analyzer;
    auto read = [pa](const char* name, const QVariant& def) {
        return pa->value(QStringLiteral("GUI/Trend/") + QLatin1String(name), def);
    };
    m_timeDiv = checkedTimeDiv(read("TimePerDiv", 3));
    m_trendLabelSwitch = read("IsTrendInfoOn", true).toBool();
    m_scaleValueSwitch = read("IsScalingOn", true).toBool();
    m_trendStyle = checkedIndex(read("TrendStyle", 0), 0, 0, 1);
    m_graticule = checkedIndex(read("BackGrooundStyle", 0), 0, 0, 2);
    // Going through a 64-bit number lets both -1 and 4294967295 end as all bits set.
    m_trendSource = uint(read("TrendSource", -1).toLongLong());
    for (int i = 0; i < ChannelCount; ++i) {
        Channel& ch = m_channels[size_t(i)];
        auto key = [i](const char* field) { return channelKey("GUI/Trend/T%1-", i) + QLatin1String(field); };
        int function = checkedIndex(pa->value(key("ObjectIndex"), kDefaultFunctions[i]), kDefaultFunctions[i],
                                    0, kMirrorMath);
        // The mirror's number for Math is translated before the range check, which could otherwise
        // replace it with the channel's default.
        if (function == kMirrorMath)
            function = PABasicItem::ItemMath;
        else if (function >= PABasicItem::ItemCount)
            function = kDefaultFunctions[i];
        ch.function = function;
        // The mirror counts elements from 2 (1 is "none", 5 the sum element).
        ch.element = PABasicItem::Elements(
            checkedIndex(pa->value(key("ChannelIndex"), 2), 2, 1, 5) - 2);
        // As in loadSettings, the function must already be set, and a stored order of 1 is
        // corrected where the item refuses it.
        ch.order = orderRule(function, uint(checkedIndex(pa->value(key("OrderNum"), 0), 0, 0, 100)), 1);
        ch.upperScale = pa->value(key("UpperScale"), 0.0).toDouble();
        ch.lowerScale = pa->value(key("DownScale"), 0.0).toDouble();
        ch.scaleMode = checkedIndex(pa->value(key("ScaleMode"), 0), 0, 0, 1) ? Manual : Auto;
        m_maxValue[size_t(i)] = m_minValue[size_t(i)] = 0;
    }
    m_cursorState = read("IsCursorOn", false).toBool();
    m_measureItemC1 = checkedIndex(read("CursorOneObject", 0), 0, 0, ChannelCount - 1);
    m_measureItemC2 = checkedIndex(read("CursorTwoObject", 0), 0, 0, ChannelCount - 1);
    m_positionC1 = checkedIndex(read("CursorOnePosition", 0), 0, 0, CursorPoints);
    m_positionC2 = checkedIndex(read("CursorTwoPosition", 0), 0, 0, CursorPoints);
    m_linkage = read("IsCursorConnected", false).toBool();
    m_cursorDistance = m_positionC2 - m_positionC1;
}

void Trend::onSettingsUpdated()
{
    // The channels may follow other items after the reload, so no old point may remain under the
    // new settings.
    for (int i = 0; i < ChannelCount; ++i)
        clearChannel(i);
    if (m_analyzer && mirrors()) {
        // The instrument's own trend display, never written to our file: a
        // model that keeps its settings here gets ours back.
        m_mirrorTaken = true;
        readMirror();
        // Emitted after every member has been replaced, because the reading itself signals
        // nothing.
        emit sigSettingUpdate();
    } else if (m_analyzer && m_mirrorTaken) {
        // Our file is read again only after a mirror had taken the members. Otherwise they are
        // already ours, including automatic limits not yet written, which a reload would lose.
        m_mirrorTaken = false;
        loadSettings();
        emit sigSettingUpdate();
    }
    updateFunctionLists();
    // The time per division was assigned directly, without setTimeDiv, so the averaging groups
    // have to be worked out anew.
    updateSampling();
}

void Trend::updateFunctionLists()
{
    const bool ha = m_analyzer && m_analyzer->hasHa();
    const QStringList& names = ha ? harmonicFunctionNames() : basicFunctionNames();
    emit HAOptionStateChanged(ha);
    for (int i = 0; i < ChannelCount; ++i) {
        // Function and element are copied first, because the setters and the receivers of the
        // signals below may change the channel.
        const int f = m_channels[size_t(i)].function;
        const PABasicItem::Elements e = m_channels[size_t(i)].element;
        // Without the harmonics option order 1 is asked for; orderRule still has the last word.
        if (!ha)
            setTrendOrder(uchar(i), 1);
        // The signal passes a modifiable reference, so each channel gets its own copy and the
        // shared static list stays intact.
        QStringList list = names;
        emit functionListChanged(uchar(i), list);
        if (names.contains(PABasicItem::itemDisplayName(f))) {
            setTrendFunction(uchar(i), PABasicItem::BasicItems(f));
            // setTrendFunction returns early when the function is unchanged. The explicit signal
            // makes a page select it again after its list was replaced.
            emit trendFunctionChanged(uchar(i), PABasicItem::BasicItems(f));
            setTrendElement(uchar(i), e);
            emit trendElementChanged(uchar(i), e);
        } else {
            // A function the option does not offer gives way to the channel's default, which also
            // clears its points and limits.
            setTrendFunction(uchar(i), PABasicItem::BasicItems(kDefaultFunctions[i]));
        }
    }
}

void Trend::checkChannelsForModel()
{
    if (!m_analyzer)
        return;
    const int maxOrder = maxHarmonicOrder();
    const QList<int> available = elementList();
    for (int i = 0; i < ChannelCount; ++i) {
        Channel& ch = m_channels[size_t(i)];
        // This catches the 0 of a missing setting as well as an order from a larger family, such
        // as 80 on a three-card model that ends at 50.
        if (ch.order < 1 || ch.order > uint(maxOrder)) {
            // φU(*) and φI(*) refuse order 1 and would fall back to the order
            // they have: one the family does not measure starts over at 2.
            if (ch.function == PABasicItem::ItemFaiUHarm || ch.function == PABasicItem::ItemFaiIHarm)
                ch.order = 1;
            setTrendOrder(uchar(i), 1);
        }
        // The sum element stays while the wiring forms it.
        if (!available.contains(ch.element)) {
            const int f = ch.function;
            // Items 27, 34 and 35 and those from 55 upward have no element. They get NoElement,
            // while the others move to Element1.
            const bool hasElement = (f >= 1 && f <= 26) || (f >= 28 && f <= 33) || (f >= 36 && f <= 54);
            setTrendElement(uchar(i), hasElement ? PABasicItem::Element1 : PABasicItem::NoElement);
        }
    }
    // A named copy is needed because the signal takes a modifiable reference.
    QString model = m_analyzer->model();
    emit modelChanged(model);
}

void Trend::onWiringTypeChanged(int wiring)
{
    // Only type 0 takes the sum element away. Under other wirings the channels keep what they
    // follow.
    if (wiring != 0)
        return;
    for (int i = 0; i < ChannelCount; ++i) {
        Channel& ch = m_channels[size_t(i)];
        if (ch.element != PABasicItem::SigmaElement)
            continue;
        // The steps are spelled out here because setTrendElement would also write automatic limits
        // to the file at once; this way they are only marked as unsaved.
        ch.element = PABasicItem::Element1;
        Settings::setValue(channelKey("trend/T%1-ChannelIndex", i), 0);
        clearChannel(i);
        setTrendUpperScale(uchar(i), 1.0, false);
        setTrendLowerScale(uchar(i), -1.0, false);
        emit trendElementChanged(uchar(i), PABasicItem::Element1);
        sendChannelCommand("ELEMent", i, QStringLiteral("0"));
    }
}

void Trend::resetSettings()
{
    setTrendScreens(1);
    setTimeDiv(3);
    setScaleValueSwitch(true);
    setTrendLabelSwitch(true);
    setTrendStyle(0);
    setGraticule(0);
    setTrendSource(0xFFFFFFFFu);
    for (int i = 0; i < ChannelCount; ++i) {
        // The function comes first, so that the order further down is judged by the default
        // function and not by the one being replaced.
        setTrendFunction(uchar(i), PABasicItem::BasicItems(kDefaultFunctions[i]));
        setTrendElement(uchar(i), PABasicItem::Element1);
        setTrendOrder(uchar(i), 1);
        setTrendScaleMode(uchar(i), Auto);
    }
    setCursorState(false);
    // Linkage must be off before the positions are reset, or moving C1 to 0 would drag C2 along
    // and could stop short of 0.
    setLinkage(false);
    setMeasureItemC1(0);
    setPositionC1(0);
    setMeasureItemC2(0);
    setPositionC2(0);
    // On a mirroring model the clear command also empties the instrument's own trend display.
    if (mirrors())
        clearTrend();
}

// --- Property setters ----------------------------------------------------------

void Trend::setTrendScreens(uchar screens)
{
    // Numbers above 4 are stored as 4, and 0 is accepted.
    if (takes(m_trendScreens, qMin<uchar>(screens, 4)))
        emit trendScreensChanged();
}

void Trend::setTimeDiv(uint seconds)
{
    // Zero would empty the window on every frame; the table's range also
    // keeps the window's milliseconds far from any overflow.
    if (!takes(m_timeDiv, clampTimeDiv(seconds)))
        return;
    // Clearing also renews the averaging groups, so screens that read back on timeDivChanged find
    // an empty window and the matching group size.
    clearTrend();
    emit timeDivChanged();
}

void Trend::setScaleValueSwitch(bool on)
{
    // Like the setters around it, this sends nothing; sendScaleValueSwitch has to be called as
    // well if the instrument should follow.
    if (takes(m_scaleValueSwitch, on))
        emit scaleValueSwitchChanged();
}

void Trend::setTrendLabelSwitch(bool on)
{
    if (takes(m_trendLabelSwitch, on))
        emit trendLabelSwitchChanged();
}

void Trend::setTrendStyle(int style)
{
    if (takes(m_trendStyle, style))
        emit trendStyleChanged();
}

void Trend::setGraticule(int graticule)
{
    if (takes(m_graticule, graticule))
        emit graticuleChanged();
}

void Trend::setCursorState(bool on)
{
    if (takes(m_cursorState, on))
        emit cursorStateChanged();
}

void Trend::setMeasureItemC1(int channel)
{
    // A channel out of range is ignored, not clamped. The range tests must stand before takes,
    // which stores the value as it compares.
    if (channel >= 0 && channel < ChannelCount && takes(m_measureItemC1, channel))
        emit measureItemC1Changed();
}

void Trend::setMeasureItemC2(int channel)
{
    if (channel >= 0 && channel < ChannelCount && takes(m_measureItemC2, channel))
        emit measureItemC2Changed();
}

void Trend::setPositionC1(int p)
{
    if (p == m_positionC1)
        return;
    if (!m_linkage) {
        m_positionC1 = p;
        // The distance is renewed on every free move, so switching linkage on later keeps the gap
        // the cursors have at that moment.
        m_cursorDistance = m_positionC2 - p;
        emit positionC1Changed();
        return;
    }
    const int d = m_cursorDistance;
    // The pair stops when C2 reaches an end, and the gap is kept. With a distance of 100, moving
    // C1 to 850 would put C2 at 950, so they stop at 800 and 900.
    if (p + d > CursorPoints) {
        m_positionC2 = CursorPoints;
        m_positionC1 = CursorPoints - d;
    } else if (p + d < 0) {
        m_positionC2 = 0;
        m_positionC1 = -d;
    } else {
        m_positionC1 = p;
        m_positionC2 = p + d;
    }
    // Both positions are set before either signal, so a listener reads a matching pair. The
    // signals also go out when the pair was stopped where it already stood, which lets a page put
    // a dragged cursor back.
    emit positionC2Changed();
    emit positionC1Changed();
}

void Trend::setPositionC2(int p)
{
    if (p == m_positionC2)
        return;
    if (!m_linkage) {
        m_positionC2 = p;
        m_cursorDistance = p - m_positionC1;
        emit positionC2Changed();
        return;
    }
    const int d = m_cursorDistance;
    // The mirror image of setPositionC1, with C1 the one that meets the end. It passes 900 only if
    // the distance is negative: at -100, moving C2 to 850 gives C1 900 and C2 800.
    if (p - d > CursorPoints) {
        m_positionC1 = CursorPoints;
        m_positionC2 = CursorPoints + d;
    } else if (p - d < 0) {
        // With a distance of 100, moving C2 to 50 would put C1 at -50, so C1 stops at 0 and C2 at
        // 100.
        m_positionC1 = 0;
        m_positionC2 = d;
    } else {
        m_positionC1 = p - d;
        m_positionC2 = p;
    }
    emit positionC1Changed();
    emit positionC2Changed();
}

void Trend::setLinkage(bool on)
{
    // No distance is taken here, since the position setters and both readers keep it current.
    if (takes(m_linkage, on))
        emit linkageChanged();
}

void Trend::setTrendSource(uint mask)
{
    if (!takes(m_trendSource, mask))
        return;
    // Only the low eight bits stand for channels, so 0xFFFFFF00 counts as none. With none left,
    // the cursors become invalid and the instrument's display is cleared too.
    if (!(mask & 0xFFu)) {
        clearTrend();
    } else {
        // A channel that is switched off loses its points, so switching it on again starts a new
        // curve instead of bridging the pause.
        for (int i = 0; i < ChannelCount; ++i)
            if (!(mask & (1u << i)))
                clearChannel(i);
    }
    emit trendSourceChanged();
}

// --- Channel setters -------------------------------------------------------------

void Trend::resetScales(int channel)
{
    // Passing false skips the minimum distance asked of the user, which could refuse the first
    // limit while the other still holds its old value.
    setTrendUpperScale(uchar(channel), 1.0, false);
    setTrendLowerScale(uchar(channel), -1.0, false);
    // A new function, element or order is the user's choice.
    writeUnsavedScales();
}

bool Trend::writeUnsavedScales()
{
    bool wrote = false;
    for (int i = 0; i < ChannelCount; ++i) {
        if (!m_scalesUnsaved[size_t(i)])
            continue;
        // One mark covers both limits, so they are written as a pair. Dropping it here makes a
        // second call find nothing to write.
        m_scalesUnsaved[size_t(i)] = false;
        Settings::setValue(channelKey("trend/T%1-UpperScale", i), m_channels[size_t(i)].upperScale);
        Settings::setValue(channelKey("trend/T%1-LowerScale", i), m_channels[size_t(i)].lowerScale);
        wrote = true;
    }
    return wrote;
}

void Trend::setTrendFunction(uchar channel, PABasicItem::BasicItems function)
{
    if (channel >= ChannelCount || function < 0 || function >= PABasicItem::ItemCount)
        return;
    Channel& ch = m_channels[channel];
    if (ch.function == function)
        return;
    ch.function = function;
    Settings::setValue(channelKey("trend/T%1-FunctionIndex", channel), int(function));
    // The old points measure another quantity and must not share a curve or a range with the new
    // ones.
    clearChannel(channel);
    resetScales(channel);
    // The order is checked after the function has changed: a channel at order 1 moves to 2 when
    // the new item refuses 1. This also emits trendOrderChanged if the order stays.
    setTrendOrder(channel, adjustOrder(channel, ch.order));
    emit trendFunctionChanged(channel, function);
    sendChannelCommand("FUNCtion", channel, QString::number(int(function)));
}

void Trend::setTrendElement(uchar channel, PABasicItem::Elements element)
{
    // An enum made by a cast can hold any number, so the element is checked before it is stored.
    if (channel >= ChannelCount || element < PABasicItem::NoElement || element > PABasicItem::SigmaElement)
        return;
    Channel& ch = m_channels[channel];
    if (ch.element == element)
        return;
    ch.element = element;
    Settings::setValue(channelKey("trend/T%1-ChannelIndex", channel), int(element));
    // Points of another element are a different measurement, so curve and limits start over, and
    // the signal follows once the channel is consistent again.
    clearChannel(channel);
    resetScales(channel);
    emit trendElementChanged(channel, element);
    sendChannelCommand("ELEMent", channel, QString::number(int(element)));
}

void Trend::setTrendOrder(uchar channel, uint order)
{
    if (channel >= ChannelCount)
        return;
    Channel& ch = m_channels[channel];
    // From here on order is what the rule allows, which may differ from what was asked.
    order = orderRule(ch.function, order, ch.order);
    if (order != ch.order) {
        ch.order = order;
        Settings::setValue(channelKey("trend/T%1-OrderNum", channel), order);
        // An item without a harmonic order measures the same whatever order
        // it holds: its points and its range (the user's manual one too)
        // stay.
        if (ch.function >= PABasicItem::ItemUHarm && ch.function <= PABasicItem::ItemPhdf) {
            clearChannel(channel);
            resetScales(channel);
        }
        sendChannelCommand("ORDer", channel, QString::number(order));
    }
    // Emitted even without a change, so a page whose entry was refused shows the order in force: 1
    // asked of an item that refuses it and stands at 5 brings back 5.
    emit trendOrderChanged(channel, order);
}

void Trend::setTrendScaleMode(uchar channel, Trend::ScaleMode mode)
{
    if (channel >= ChannelCount)
        return;
    Channel& ch = m_channels[channel];
    if (ch.scaleMode == mode)
        return;
    ch.scaleMode = mode;
    Settings::setValue(channelKey("trend/T%1-ScaleMode", channel), int(mode));
    const QList<double>& values = m_values[channel];
    // In manual mode new points do not update the extremes, so both are gathered afresh from the
    // points in the window.
    if (mode == Auto && !values.isEmpty()) {
        double largest = values.first(), smallest = values.first();
        for (double v : values) {
            largest = qMax(largest, v);
            smallest = qMin(smallest, v);
        }
        // The autoRange call below receives these two members as its outputs. It copies both
        // extremes before writing, so the overlap does no harm.
        m_maxValue[channel] = largest;
        m_minValue[channel] = smallest;
        // The range is written over the extremes themselves: until the next
        // rescan new points are compared with these limits.
        autoRange(channel, m_minValue[channel], m_maxValue[channel]);
        setTrendUpperScale(channel, m_maxValue[channel], false);
        setTrendLowerScale(channel, m_minValue[channel], false);
    }
    // Limits that moved while the mode was automatic are written now, so a switch to manual stores
    // the range that it freezes.
    writeUnsavedScales();
    emit trendScaleModeChanged(channel, mode);
    sendChannelCommand("MODE", channel, mode == Auto ? QStringLiteral("AUTO") : QStringLiteral("MANUal"));
}

void Trend::setTrendUpperScale(uchar channel, double value, bool fromUser)
{
    if (channel >= ChannelCount)
        return;
    Channel& ch = m_channels[channel];
    // NaN equals nothing, not even itself, so without this it would pass the comparison below and
    // be stored as a limit.
    if (std::isnan(value))
        value = 1.0;
    // The user's range must be wider than 0.5: above a lower limit of 0, 0.5 is refused and 0.6
    // taken. Ranges set by the worker are exempt, as autoRange may return one only 0.002 wide.
    if (fromUser && value <= ch.lowerScale + 0.5) {
        // Refused: the page shows the old value again, and the instrument
        // keeps the range it has.
        emit trendUpperScaleChanged(channel, ch.upperScale);
        return;
    }
    if (value == ch.upperScale)
        return;
    ch.upperScale = value;
    // The user's choice is written at once, together with limits still waiting on other channels.
    // Automatic changes only leave a mark, as they can come with every frame.
    if (fromUser || ch.scaleMode == Manual) {
        Settings::setValue(channelKey("trend/T%1-UpperScale", channel), value);
        writeUnsavedScales();
    } else {
        m_scalesUnsaved[channel] = true;
    }
    emit trendUpperScaleChanged(channel, value);
    if (ch.scaleMode == Manual)
        sendChannelCommand("UPPer", channel, scaleText(value));
}

void Trend::setTrendLowerScale(uchar channel, double value, bool fromUser)
{
    if (channel >= ChannelCount)
        return;
    Channel& ch = m_channels[channel];
    // Time has no negative side, so the usual reset to -1 becomes 0. The signal below is sent even
    // if the limit was 0 already, which returns a page showing a negative entry to 0.
    if (value < 0 && ch.function == PABasicItem::ItemTime) {
        value = 0;
        // An automatic range is the worker's own: only a manual one is
        // the instrument's to follow.
        if (ch.scaleMode == Manual)
            sendChannelCommand("LOWer", channel, scaleText(0.0));
        emit trendLowerScaleChanged(channel, 0.0);
    }
    if (std::isnan(value))
        value = -1.0;
    // The counterpart of the upper limit's rule: below an upper limit of 1, 0.5 is refused and 0.4
    // taken. The signal gives the page its old value back.
    if (fromUser && value >= ch.upperScale - 0.5) {
        emit trendLowerScaleChanged(channel, ch.lowerScale);
        return;
    }
    if (value == ch.lowerScale)
        return;
    ch.lowerScale = value;
    if (fromUser || ch.scaleMode == Manual) {
        Settings::setValue(channelKey("trend/T%1-LowerScale", channel), value);
        writeUnsavedScales();
    } else {
        // The mark is shared with the upper limit, so the next write stores both.
        m_scalesUnsaved[channel] = true;
    }
    if (ch.scaleMode == Manual)
        sendChannelCommand("LOWer", channel, scaleText(value));
    emit trendLowerScaleChanged(channel, value);
}

// --- Commands of the settings page -------------------------------------------------

void Trend::sendTimeDiv(const QString& text)
{
    // The text is passed on as it comes, with no check or conversion. Like the other send
    // functions here it changes no member, so the matching setter has to be called separately.
    send(QStringLiteral("DISPlay:TRENd:TIME %1 \n").arg(text));
}

void Trend::sendTrendLabelSwitch(bool on)
{
    send(QStringLiteral("DISPlay:TRENd:SHOW:LABel %1 \n").arg(on ? 1 : 0));
}

void Trend::sendScaleValueSwitch(bool on)
{
    send(QStringLiteral("DISPlay:TRENd:SHOW:SCALe %1 \n").arg(on ? 1 : 0));
}

void Trend::sendTrendStyle(int style)
{
    // The style travels as a word, not a number: 0 is Line and anything else Dot.
    send(QStringLiteral("DISPlay:TRENd:SHOW:STYLe %1 \n").arg(style == 0 ? QStringLiteral("Line")
                                                                          : QStringLiteral("Dot")));
}

void Trend::sendGraticule(int graticule)
{
    send(QStringLiteral("DISPlay:TRENd:SHOW:BACKground %1 \n").arg(graticule));
}

void Trend::sendCursorState(bool on)
{
    send(QStringLiteral("DISPlay:TRENd:CURsor:STATe %1 \n").arg(on ? 1 : 0));
}

void Trend::sendMeasureItemC1(int channel)
{
    // Channels count from 0 here and from 1 in the command, so channel 0 is sent as 1.
    send(QStringLiteral("DISPlay:TRENd:CURsor:C1+Item %1 \n").arg(channel + 1));
}

void Trend::sendMeasureItemC2(int channel)
{
    send(QStringLiteral("DISPlay:TRENd:CURsor:C2xItem %1 \n").arg(channel + 1));
}

void Trend::sendPositionC1(int position)
{
    // Positions are sent unchanged, without the shift by one that channels get.
    send(QStringLiteral("DISPlay:TRENd:CURsor:C1+Pos %1 \n").arg(position));
}

void Trend::sendPositionC2(int position)
{
    send(QStringLiteral("DISPlay:TRENd:CURsor:C2xPos %1 \n").arg(position));
}

void Trend::sendLinkage(bool on)
{
    send(QStringLiteral("DISPlay:TRENd:CURsor:LINKage %1 \n").arg(on ? 1 : 0));
}

void Trend::sendItemSwitch(uint channel, bool on)
{
    // Switches a single channel on the instrument only. The mask that decides what is sampled here
    // belongs to setTrendSource.
    send(QStringLiteral("DISPlay:TRENd:ITEM:SWITch T%1, %2 \n").arg(channel + 1).arg(on ? 1 : 0));
}

void Trend::sendAllItemsSwitch(bool on)
{
    // One command covers all channels, in place of eight single ones.
    send(QStringLiteral("DISPlay:TRENd:ITEM:SWITch ALL, %1 \n").arg(on ? 1 : 0));
}
