/*
 * Keeps the state of the bar view: the window of orders, the cursors, the screen split and one
 * BarItem per graph, and announces changes by signals. Single setters bring a value into range and
 * signal only a real change, while a stored item is repaired and always signalled. Loading from
 * the instrument or from the own settings writes the members directly and ends in a single reset
 * signal. The first data frame fits items and window to the device before initialized and
 * wiringChanged go out. The send functions only format commands, which are dropped unless the
 * instrument's display is mirrored; they change no state, so callers store a value separately.
 */
#include "views/bar/barworker.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"

#include <QDebug>

#include <cmath>

namespace {

// Floors of the manual scales: U to Q, λ, and the three phase functions.
double scaleFloor(int function)
{
    return function < 5 ? 1e-8 : function == 5 ? 0.001 : 0.01;
}

// What a manual scale falls back to when its stored value cannot be used.
double scaleDefault(int function)
{
    return function < 5 ? 10.0 : function == 5 ? 1.0 : 180.0;
}

// A value below the floor is replaced by the default, not raised to the floor: 0.005 for function
// 6 becomes 180, not 0.01. All functions are gone through, since an item carries a scale for each,
// not just for the one it shows.
void repairScales(Bar::BarItem& item)
{
    for (int f = 0; f < Bar::FunctionCount; ++f) {
        // Written so that a value that is not a number is repaired too.
        if (!(item.upperScale[size_t(f)] >= scaleFloor(f)) || std::isinf(item.upperScale[size_t(f)]))
            item.upperScale[size_t(f)] = scaleDefault(f);
    }
}

} // namespace

// --- BarItem ------------------------------------------------------------------------

Bar::BarItem Bar::BarItem::defaultFor(int k)
{
    BarItem item;
    // Graph k starts on function k, so the graphs differ from each other at first; a k out of
    // range gives function 0.
    item.function = (k >= 0 && k < GraphCount) ? k : 0;
    return item;
}

// Replaces only the fields that are out of range and keeps the rest. The graph index k matters for
// the function alone, whose default differs from graph to graph.
void Bar::BarItem::repair(int k)
{
    if (function < 0 || function >= FunctionCount)
        function = defaultFor(k).function;
    if (element < 0 || element > PABasicItem::SigmaElement)
        element = 0;
    if (scaleMode != 0 && scaleMode != 1)
        scaleMode = 0;
    if (vertical != 0 && vertical != 1)
        vertical = 1;
    if (xPosition != 0 && xPosition != 1)
        xPosition = 0;
    repairScales(*this);
}

// Doubles are compared exactly, and the scales of all functions count, so two items that look
// alike on screen can still be unequal.
bool Bar::BarItem::operator==(const BarItem& other) const
{
    return function == other.function && element == other.element && sort == other.sort &&
           scaleMode == other.scaleMode && vertical == other.vertical && xPosition == other.xPosition &&
           upperScale == other.upperScale;
}

// The order of the fields is the stored format and must match operator>> exactly. No version or
// count is written, so adding or moving a field would make items stored earlier read wrongly.
QDataStream& operator<<(QDataStream& out, const Bar::BarItem& item)
{
    out << item.function << item.element << item.sort << item.scaleMode << item.vertical << item.xPosition;
    for (double v : item.upperScale)
        out << v;
    return out;
}

QDataStream& operator>>(QDataStream& in, Bar::BarItem& item)
{
    in >> item.function >> item.element >> item.sort >> item.scaleMode >> item.vertical >> item.xPosition;
    for (double& v : item.upperScale)
        in >> v;
    // Only the scales are repaired here, because the default function needs the graph's index,
    // which a stream does not know. Whoever reads an item for a graph calls repair(k) afterwards.
    repairScales(item);
    return in;
}

// --- Construction and properties ----------------------------------------------------

Bar::Bar(QObject* parent) : Worker(parent)
{
    // The static makes the registration run once, however many workers are created. Both spellings
    // are registered because the meta-type system finds a type by its name as text.
    static const bool registered = [] {
        qRegisterMetaType<Bar::BarItem>("BarItem");
        qRegisterMetaTypeStreamOperators<Bar::BarItem>("BarItem");
        qRegisterMetaType<Bar::BarItem>("Bar::BarItem");
        qRegisterMetaTypeStreamOperators<Bar::BarItem>("Bar::BarItem");
        qRegisterMetaType<QVector<PABasicItem::Elements>>("QVector<PABasicItem::Elements>");
        return true;
    }();
    Q_UNUSED(registered);
    // Each graph's own signal is passed on as barItemChanged with an index from 0, so
    // barView1Changed gives 0. emitItemChanged therefore has to raise only the one signal.
    connect(this, &Bar::barView1Changed, this, [this] { emit barItemChanged(0); });
    connect(this, &Bar::barView2Changed, this, [this] { emit barItemChanged(1); });
    connect(this, &Bar::barView3Changed, this, [this] { emit barItemChanged(2); });
    connect(this, &Bar::barView4Changed, this, [this] { emit barItemChanged(3); });
    connect(this, &Bar::barView5Changed, this, [this] { emit barItemChanged(4); });
    connect(this, &Bar::barView6Changed, this, [this] { emit barItemChanged(5); });
    // The list needs its entries before loadDefaults, which assigns to them by index.
    for (int k = 0; k < GraphCount; ++k)
        m_items.append(BarItem::defaultFor(k));
    loadDefaults();
    // Connected before anyone outside can connect. Direct connections run in the order they were
    // made, so the items are already adapted when a later listener, such as the settings page,
    // reads them.
    connect(this, &Bar::wiringChanged, this, &Bar::onWiringChange);
}

void Bar::loadDefaults()
{
    setBarScreenSplit(0);
    setBarStartOrder(1);
    setBarEndOrder(10);
    setBarViewIndex(0);
    // All items are replaced before the first signal goes out, so a slot that looks at another
    // graph finds no old item there.
    for (int k = 0; k < GraphCount; ++k)
        m_items[k] = BarItem::defaultFor(k);
    for (int k = 0; k < GraphCount; ++k)
        emitItemChanged(k);
    setBarCursorSwitch(false);
    setBarC1Order(1);
    setBarC2Order(1);
    setBarCursorLinkageSwitch(false);
}

// The value is bounded before it is compared, as in the setters below, so an input out of range
// that ends on the present value raises no signal: -3 while the split is 0 does nothing.
void Bar::setBarScreenSplit(int split)
{
    split = qBound(0, split, GraphCount - 1);
    if (split == m_screenSplit)
        return;
    m_screenSplit = split;
    emit barScreenSplitChanged();
}

// Checked against fixed bounds and not against the end, so start and end can be set in either
// order. Keeping them MinWindow apart is up to the caller or to fitOrders.
void Bar::setBarStartOrder(int order)
{
    order = qBound(1, order, MaxOrder - MinWindow + 1);
    if (order == m_startOrder)
        return;
    m_startOrder = order;
    emit barStartOrderChanged();
}

void Bar::setBarEndOrder(int order)
{
    order = qBound(MinWindow, order, MaxOrder);
    if (order == m_endOrder)
        return;
    m_endOrder = order;
    emit barEndOrderChanged();
}

void Bar::setBarViewIndex(int index)
{
    // An index out of range selects the first graph instead of the nearest one.
    index = (index >= 0 && index < GraphCount) ? index : 0;
    if (index == m_viewIndex)
        return;
    m_viewIndex = index;
    emit barViewIndexChanged();
}

void Bar::setBarCursorSwitch(bool on)
{
    if (on == m_cursorSwitch)
        return;
    m_cursorSwitch = on;
    emit barCursorSwitchChanged();
}

// Bounded by the largest order, not by the present window; the settings page keeps the cursors
// inside the window.
void Bar::setBarC1Order(int order)
{
    order = qBound(1, order, MaxOrder);
    if (order == m_c1Order)
        return;
    m_c1Order = order;
    emit barC1OrderChanged();
}

void Bar::setBarC2Order(int order)
{
    order = qBound(1, order, MaxOrder);
    if (order == m_c2Order)
        return;
    m_c2Order = order;
    emit barC2OrderChanged();
}

void Bar::setBarCursorLinkageSwitch(bool on)
{
    if (on == m_cursorLinkage)
        return;
    m_cursorLinkage = on;
    emit barCursorLinkageSwitchChanged();
}

// Expects a valid index, which setBarItem checks. The signal is raised even if the item is the
// same as before.
void Bar::storeItem(int index, const BarItem& item)
{
    BarItem repaired = item;
    repaired.repair(index);
    m_items[index] = repaired;
    emitItemChanged(index);
}

void Bar::emitItemChanged(int index)
{
    switch (index) {
    case 0:
        emit barView1Changed();
        break;
    case 1:
        emit barView2Changed();
        break;
    case 2:
        emit barView3Changed();
        break;
    case 3:
        emit barView4Changed();
        break;
    case 4:
        emit barView5Changed();
        break;
    case 5:
        emit barView6Changed();
        break;
    default:
        break;
    }
}

// Reading with a bad index gives a copy of the first graph's item, whereas writing with one, in
// setBarItem, is ignored. Changing the copy has no effect until it is stored.
Bar::BarItem Bar::barItem(int index) const
{
    return (index >= 0 && index < GraphCount) ? m_items.at(index) : m_items.at(0);
}

void Bar::setCurrentBarItem(const BarItem& item)
{
    qDebug() << "set current BarItem" << m_viewIndex;
    setBarItem(m_viewIndex, item);
}

void Bar::setBarItem(int index, const BarItem& item)
{
    if (index < 0 || index >= GraphCount) {
        qDebug() << "Bar::setCurrentBarItem, index out of range:" << index;
        return;
    }
    storeItem(index, item);
}

int Bar::familyMaxOrder() const
{
    return (m_analyzer && m_analyzer->isThreeCardDevice()) ? ThreeCardMaxOrder : MaxOrder;
}

// The end is fitted first because the start's upper bound depends on it, and an end of at least
// MinWindow keeps that bound at 1 or more. With a MinWindow of 10 and a maximum of 50, a window of
// 60 to 80 becomes 41 to 50. maxOrder must not be below MinWindow. Callers that emit reset
// afterwards pass false for notify.
void Bar::fitOrders(int maxOrder, bool notify)
{
    const int oldStart = m_startOrder, oldEnd = m_endOrder, oldC1 = m_c1Order, oldC2 = m_c2Order;
    m_endOrder = qBound(MinWindow, m_endOrder, maxOrder);
    m_startOrder = qBound(1, m_startOrder, m_endOrder - MinWindow + 1);
    m_c1Order = qBound(1, m_c1Order, maxOrder);
    m_c2Order = qBound(1, m_c2Order, maxOrder);
    if (!notify)
        return;
    // The signals wait until all four values are settled, so no slot sees a new end together with
    // an old start.
    if (m_endOrder != oldEnd)
        emit barEndOrderChanged();
    if (m_startOrder != oldStart)
        emit barStartOrderChanged();
    if (m_c1Order != oldC1)
        emit barC1OrderChanged();
    if (m_c2Order != oldC2)
        emit barC2OrderChanged();
}

// --- Value lookups ------------------------------------------------------------------

bool Bar::itemValue(const PABasicItem::BasicItemInfo& item, float* value) const
{
    return m_analyzer && m_analyzer->getValue(item, value, nullptr);
}

bool Bar::isItemInvalid(const PABasicItem::BasicItemInfo& item) const
{
    // Without an analyzer every item counts as invalid.
    return !m_analyzer || PowerAnalyzer::isInvalidText(m_analyzer->getValueText(item, false));
}

QString Bar::itemValueText(const PABasicItem::BasicItemInfo& item) const
{
    if (!m_analyzer)
        return QString();
    const QString text = m_analyzer->getValueText(item, false);
    // A text that stands for an invalid value is returned without a unit.
    return PowerAnalyzer::isInvalidText(text) ? text : text + PABasicItem::itemUnit(item.item);
}

QString Bar::formatItemValue(const PABasicItem::BasicItemInfo& item, float value) const
{
    if (!m_analyzer)
        return QString();
    return m_analyzer->transNumberFormat(item, value, false) + PABasicItem::itemUnit(item.item);
}

// --- Commands -----------------------------------------------------------------------

bool Bar::mirrors() const
{
    return m_analyzer && m_analyzer->isDisplayMirroring();
}

// Callers need not ask whether the display is mirrored: without mirroring the command is silently
// dropped. The space and line feed are added here, so commands are passed without an ending.
void Bar::send(const QString& command)
{
    if (mirrors())
        writeScpi(command + QStringLiteral(" \n"));
}

// This is why the item commands all name ITEM1 and take no graph index. With another graph
// selected, a change stays in the worker.
void Bar::sendItem(const QString& command)
{
    // The instrument's display mirrors the first graph alone.
    if (m_viewIndex == 0)
        send(command);
}

void Bar::sendStartOrder(int order)
{
    send(QStringLiteral("DISPlay:BAR:ORDer:STARt %1").arg(order));
}

void Bar::sendEndOrder(int order)
{
    send(QStringLiteral("DISPlay:BAR:ORDer:END %1").arg(order));
}

void Bar::sendCursorSwitch(bool on)
{
    send(QStringLiteral("DISPlay:BAR:MARK %1").arg(on ? 1 : 0));
}

void Bar::sendCursorLinkage(bool on)
{
    send(QStringLiteral("DISPlay:BAR:MARK:CONNect %1").arg(on ? 1 : 0));
}

void Bar::sendC1Order(int order)
{
    send(QStringLiteral("DISPlay:BAR:MARK:ORDer:ONEmark %1").arg(order));
}

void Bar::sendC2Order(int order)
{
    send(QStringLiteral("DISPlay:BAR:MARK:ORDer:TWOmark %1").arg(order));
}

void Bar::sendItemElement(int element)
{
    sendItem(QStringLiteral("DISPlay:BAR:ITEM1:ELEMent %1").arg(element));
}

void Bar::sendItemFunction(int function)
{
    // The instrument numbers its functions from FirstItem and the worker from 0; onSettingsUpdated
    // subtracts the same offset when reading.
    sendItem(QStringLiteral("DISPlay:BAR:ITEM1:Function %1").arg(function + FirstItem));
}

void Bar::sendItemSort(bool on)
{
    sendItem(QStringLiteral("DISPlay:BAR:ITEM1:SORT %1").arg(on ? 1 : 0));
}

void Bar::sendItemScaleMode(int mode)
{
    sendItem(QStringLiteral("DISPlay:BAR:ITEM1:SCALemode %1").arg(mode == 0 ? "FIX" : "MANU"));
}

void Bar::sendItemVertical(int vertical)
{
    sendItem(QStringLiteral("DISPlay:BAR:ITEM1:MANUal:VERTical %1").arg(vertical == 0 ? "LIN" : "LOG"));
}

void Bar::sendItemXPosition(int position)
{
    sendItem(QStringLiteral("DISPlay:BAR:ITEM1:MANUal:XPOS %1").arg(position == 0 ? "BOTT" : "CENT"));
}

void Bar::sendItemUpperScale(double value)
{
    // Six significant digits are sent, so 1234567 goes out as 1.23457e+06.
    sendItem(QStringLiteral("DISPlay:BAR:ITEM1:MANUal:UPSCale %1").arg(QString::number(value, 'g', 6)));
}

// --- Notifications ------------------------------------------------------------------

void Bar::onPASet()
{
    // Being told of the same analyzer again must not connect a second time, or each wiring change
    // would be announced twice.
    if (!m_analyzer || m_analyzer == m_connectedAnalyzer)
        return;
    // Cuts every connection from the former analyzer to this object, so its wiring changes no
    // longer arrive here.
    if (m_connectedAnalyzer)
        disconnect(m_connectedAnalyzer, nullptr, this, nullptr);
    connect(m_analyzer, &PowerAnalyzer::wiringTypeChanged, this,
            [this] { emit wiringChanged(m_analyzer->wiringType()); });
    m_connectedAnalyzer = m_analyzer;
}

void Bar::onDataUpdated(uint count)
{
    // Counted before any signal, so slots see the new frame's number. On the first frame the items
    // and window are fitted before frameArrived lets the graphs draw.
    ++m_frames;
    if (count == 1 && m_analyzer)
        firstFrame();
    emit frameArrived();
}

void Bar::firstFrame()
{
    const int mask = m_analyzer->elementMask();
    for (BarItem& item : m_items) {
        // Bit n of the mask stands for element n: with a mask of binary 101, an item on element 1
        // goes to 0 and one on 2 stays. The sum element is left out of this test and is dealt with
        // by onWiringChange.
        if (item.element != PABasicItem::SigmaElement && !(mask & (1 << item.element)))
            item.element = 0;
    }
    // Every family gets an ordered window of at least MinWindow orders: a
    // start and end stored apart of each other would leave the graphs empty.
    fitOrders(familyMaxOrder(), true);
    // Listeners read the worker's state on this signal, so it comes after the fitting.
    // wiringChanged follows because it may reset further items.
    emit initialized(m_analyzer->elements());
    emit wiringChanged(m_analyzer->wiringType());
}

void Bar::onWiringChange(int wiringType)
{
    if (!m_analyzer)
        return;
    // The limit is the highest element an item may keep, and -1 means no restriction. A
    // single-card device has element 0 only; a three-card device without wiring keeps 0 to 2, so
    // an item on the sum element falls back to 0.
    int limit = -1;
    if (m_analyzer->isSingleCardDevice())
        limit = 0;
    else if (m_analyzer->isThreeCardDevice() && wiringType == 0)
        limit = 2;
    if (limit < 0)
        return;
    for (int k = 0; k < GraphCount; ++k) {
        if (m_items.at(k).element > limit) {
            BarItem item = m_items.at(k);
            item.element = 0;
            // Stored through setBarItem so that each graph affected gets its change signal; items
            // within the limit raise none.
            setBarItem(k, item);
        }
    }
}

void Bar::onSettingsUpdated()
{
    // The flag tells that the members hold the instrument's values. Once mirroring has ended, the
    // own settings come back a single time, and later updates do not overwrite what the user has
    // changed since.
    if (!mirrors()) {
        if (m_mirrorTaken)
            restoreOwnSettings();
        return;
    }
    // What follows is the instrument's, never written to our file: a model
    // that keeps its settings here gets ours back on its connection.
    m_mirrorTaken = true;
    const PowerAnalyzer* pa = m_analyzer;
    // Covers both a missing key and a value that is no integer, so neither turns into a 0
    // unnoticed.
    auto readInt = [pa](const QString& key, int fallback) {
        bool ok = false;
        const int v = pa->value(key, fallback).toInt(&ok);
        return ok ? v : fallback;
    };
    m_startOrder = readInt(QStringLiteral("GUI/Bar/StarPointsOrder"), 1);
    m_endOrder = readInt(QStringLiteral("GUI/Bar/EndPointsOrder"), 10);
    m_cursorSwitch = pa->value(QStringLiteral("GUI/Bar/IsCursorON"), true).toBool();
    m_c1Order = readInt(QStringLiteral("GUI/Bar/CursorOnePosition"), 1);
    m_c2Order = readInt(QStringLiteral("GUI/Bar/CursorTwoPosition"), 1);
    m_cursorLinkage = pa->value(QStringLiteral("GUI/Bar/IsCursorConnected"), true).toBool();
    // The numbers above were taken over unchecked, so this must come before anyone sees them. No
    // single signals are needed, as reset below covers everything.
    fitOrders(familyMaxOrder(), false);
    for (int k = 0; k < GraphCount; ++k) {
        BarItem& item = m_items[k];
        const QString b = QStringLiteral("GUI/Bar/B%1").arg(k);
        // The fallback is k + FirstItem, so that a missing key gives function k after the
        // subtraction, the same as defaultFor.
        item.function = readInt(b + QStringLiteral("-ObjectIndex"), k + FirstItem) - FirstItem;
        item.element = readInt(b + QStringLiteral("-ChannelIndex"), 0);
        item.sort = pa->value(b + QStringLiteral("-IsTop10On"), false).toBool();
        item.scaleMode = readInt(b + QStringLiteral("-ScaleMode"), 0);
        // Manual and automatic scaling keep the axis under separate keys with different fallbacks,
        // so the scale mode has to be read first.
        item.vertical = item.scaleMode != 0 ? readInt(b + QStringLiteral("-ShowMode"), 1)
                                            : readInt(b + QStringLiteral("-ShowMode_Auto"), 0);
        for (int f = 0; f < FunctionCount; ++f) {
            const double fallback = f < 6 ? 1.0 : 180.0;
            // A missing key gives the fallback, but text that is no number converts to 0, which
            // lies under every floor; repair then puts in scaleDefault, for function 0 a 10
            // instead of 1.
            item.upperScale[size_t(f)] =
                pa->value(b + QStringLiteral("/I%1-UpperScale").arg(f + FirstItem), fallback).toDouble();
        }
        item.repair(k);
    }
    emit reset();
}

void Bar::restoreOwnSettings()
{
    m_mirrorTaken = false;
    // The object name is the settings group, so it must be set, and unchanged, for the stored
    // values to be found.
    const QString group = objectName() + QLatin1Char('/');
    auto stored = [&group](const QString& name, const QVariant& fallback) {
        return Settings::value(group + name, fallback);
    };
    // The setters' ranges; a key never written gives the default.
    m_startOrder = qBound(1, stored(QStringLiteral("barStartOrder"), 1).toInt(), MaxOrder - MinWindow + 1);
    m_endOrder = qBound(MinWindow, stored(QStringLiteral("barEndOrder"), 10).toInt(), MaxOrder);
    m_cursorSwitch = stored(QStringLiteral("barCursorSwitch"), false).toBool();
    m_c1Order = qBound(1, stored(QStringLiteral("barC1Order"), 1).toInt(), MaxOrder);
    m_c2Order = qBound(1, stored(QStringLiteral("barC2Order"), 1).toInt(), MaxOrder);
    m_cursorLinkage = stored(QStringLiteral("barCursorLinkageSwitch"), false).toBool();
    // The bounds above hold for each value alone; this puts start and end in order and applies the
    // connected device's maximum.
    fitOrders(familyMaxOrder(), false);
    for (int k = 0; k < GraphCount; ++k) {
        const QVariant item = stored(QStringLiteral("barView%1").arg(k + 1), QVariant());
        // The keys count from 1, the graphs from 0. A key without a usable item gives the default,
        // and repair then checks the fields that operator>> leaves as read.
        m_items[k] = item.canConvert<BarItem>() ? item.value<BarItem>() : BarItem::defaultFor(k);
        m_items[k].repair(k);
    }
    emit reset();
}

void Bar::resetSettings()
{
    // The setters signal what changed, and reset then makes listeners such as the settings page
    // show everything again. No command is sent to the instrument on this path.
    loadDefaults();
    emit reset();
}
