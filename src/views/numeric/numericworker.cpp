/*
 * Holds the choices of the numeric view and announces changes to them through signals. A new
 * analyzer enters through onPASet, which moves the signal connections over to it. The first frame
 * after that, count 1 in onDataUpdated, loads the custom items, fits the harmonic choices to the
 * instrument and then tells the views about elements and wiring, in that order. Stored numbers
 * pass a range check before use, so a damaged entry falls back to a default or leaves the old
 * value.
 */
#include "views/numeric/numericworker.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "views/numeric/numericcommon.h"

#include <QCoreApplication>
#include <QDataStream>

namespace {

// Function codes of the custom page's positions 0 to 15 after a reset.
const int kCustomDefaults[NumericWorker::ItemsPerPage] = {1, 11, 2, 12, 3, 13, 4,  14,
                                                          5, 15, 6, 16, 9, 17, 10, 26};
// Function codes used for a custom item whose key is missing.
const int kFallbackFunctions[NumericWorker::ItemsPerPage] = {1,  2,  3,  4,  5,  6,  11, 12,
                                                             13, 14, 15, 16, 17, 18, 19, 20};

// Both bounds are inclusive; setDoubleChannel rejects a function code outside them.
const int kFirstHarmonicFunction = PABasicItem::ItemUHarm;   // U(*)
const int kLastHarmonicFunction = PABasicItem::ItemFaiIHarm; // φI(*)

// A stored number that picks an element, a function or an order: a missing
// key gives the default, a text that is no number reads as 0, and anything
// outside [low, high] keeps the default rather than wrapping around.
int checkedNumber(const QVariant& value, int defaultValue, int low, int high)
{
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    // Parsed as 64 bits so that a huge text fails the range test below: 4294967297 would turn into
    // 1 if it were cut to 32 bits first.
    qlonglong number = value.toLongLong(&ok);
    if (!ok)
        number = 0;
    // The 0 from an unreadable text is tested as well, so it becomes the default where low is
    // above 0.
    if (number < low || number > high)
        return defaultValue;
    return int(number);
}

// List 0 gets the voltage harmonics and any other index the current harmonics, both on the first
// element with order 1.
PABasicItem::BasicItemInfo defaultListItem(int list)
{
    return PABasicItem::BasicItemInfo(PABasicItem::Element1,
                                      list == 0 ? PABasicItem::ItemUHarm : PABasicItem::ItemIHarm, 1, false);
}

} // namespace

NumericWorker* NumericWorker::instance()
{
    static NumericWorker* worker = nullptr;
    if (!worker) {
        worker = new NumericWorker(nullptr);
        // Gone with the application object, before the program's statics
        // (its settings persistence among them) are destroyed.
        qAddPostRoutine([] {
            // The lambda can reach worker without a capture because it is static, and a capture
            // would stop it converting to the plain function pointer needed here. The pointer is
            // cleared so that a later instance() call does not return a deleted object.
            delete worker;
            worker = nullptr;
        });
    }
    return worker;
}

NumericWorker::NumericWorker(QObject* parent) : Worker(parent)
{
    // All 48 items start empty. The loop further down fills the 16 of the first page, and the
    // other 32 stay empty until loadCustomItems or resetSettings runs.
    for (PABasicItem::BasicItemInfo& item : m_item16)
        item = PABasicItem::BasicItemInfo(PABasicItem::Element1, PABasicItem::ItemNone, 1, false);
    m_doubleChannel.reserve(2);

    m_allHarmonicCount = 1;
    emit allHarmonicCountChanged(1);
    // The vector must hold exactly two entries from here on, because other methods index 0 and 1
    // without checking its size.
    m_doubleChannel << defaultListItem(0) << defaultListItem(1);
    emit doubleFuncChanged(m_doubleChannel);
    for (int k = 0; k < ItemsPerPage; ++k)
        m_item16[k] = PABasicItem::BasicItemInfo(PABasicItem::Element1, kCustomDefaults[k], 1, false);

    // The initializer of a static runs once per process, so further workers do not register the
    // types again.
    static const int typeId = [] {
        PABasicItem::registerMetaTypes();
        qRegisterMetaType<NumericWorker::NumericPage>("NumericWorker::NumericPage");
        qRegisterMetaType<DoubleChannelInfo>("DoubleChannelInfo");
        // With stream operators the two list items survive a restart in the
        // program's settings file.
        qRegisterMetaTypeStreamOperators<DoubleChannelInfo>("NumericInfo");
        // DoubleChannelInfo and NumericInfo are one C++ type. The doubleChannel property is
        // declared with the second name, so that name has to be registered too.
        return qRegisterMetaType<DoubleChannelInfo>("NumericInfo");
    }();
    Q_UNUSED(typeId);

    // Three rounds of 16 give 48 entries, so entry k equals fallbackFunction(k): entry 17 is code
    // 2.
    for (int round = 0; round < 3; ++round) {
        for (int code : kFallbackFunctions)
            m_defaultFunctions.append(static_cast<PABasicItem::BasicItems>(code));
    }
}

// Item 5 with field "func" gives "LEDUI/Item16-num5-func". Loading and resetting both build their
// keys here, so a changed format would orphan the values already stored.
QString NumericWorker::itemKey(int k, const char* field)
{
    return QStringLiteral("LEDUI/Item16-num%1-%2").arg(k).arg(QLatin1String(field));
}

int NumericWorker::customDefaultFunction(int position)
{
    return position >= 0 && position < ItemsPerPage ? kCustomDefaults[position] : 0;
}

// The 16 codes repeat on each page, so item 16 gets code 1 again. A negative k returns 0, as its
// remainder would index before the array.
int NumericWorker::fallbackFunction(int k)
{
    return k >= 0 ? kFallbackFunctions[k % ItemsPerPage] : 0;
}

bool NumericWorker::mirrors() const
{
    return Numeric::mirrorsDisplay(m_analyzer);
}

void NumericWorker::sendScpi(const QString& command)
{
    writeScpi(command);
}

void NumericWorker::setCustomPage(int page)
{
    // Pages count from 1; 48 items at 16 a page allow 1 to 3, and other numbers are ignored.
    if (page < 1 || page > ItemCount / ItemsPerPage)
        return;
    m_customPage = page;
}

bool NumericWorker::isElementAvailable(int element) const
{
    // Without an analyzer the elements 0 to 2 count as available, so choices can be made before a
    // connection.
    if (!m_analyzer)
        return element >= 0 && element < 3;
    if (element == PABasicItem::SigmaElement)
        return Numeric::isThreeCardFamily(m_analyzer) && m_analyzer->wiringType() != 0;
    return m_analyzer->elements().contains(static_cast<PABasicItem::Elements>(element));
}

int NumericWorker::availableElement(int element) const
{
    // The order of preference is the requested element, then the first installed one, then
    // Element1. Asking for Σ while the wiring type is 0 therefore gives the first installed
    // element.
    if (isElementAvailable(element))
        return element;
    if (m_analyzer && !m_analyzer->elements().isEmpty())
        return m_analyzer->elements().first();
    return PABasicItem::Element1;
}

// Checks the range but not whether the instrument has the element; onDataUpdated does that on the
// first frame and then copies the channel into list 1.
void NumericWorker::setHarmonic1Channel(int channel)
{
    if (channel < PABasicItem::Element1 || channel > PABasicItem::SigmaElement)
        return;
    m_harmonic1Channel = channel;
    emit harmonic1ChannelChanged(channel);
}

void NumericWorker::setHarmonic2Channel(int channel)
{
    if (channel < PABasicItem::Element1 || channel > PABasicItem::SigmaElement)
        return;
    m_harmonic2Channel = channel;
    emit harmonic2ChannelChanged(channel);
}

void NumericWorker::setAllHarmonicCount(int count)
{
    if (count < 1 || count > MaxOrder)
        return;
    m_allHarmonicCount = count;
    emit allHarmonicCountChanged(count);
}

// Write method of the allCount property. Unlike setAllHarmonicCount it stays silent when the value
// is unchanged, so a listener that writes the value back starts no loop.
void NumericWorker::setAllCount(int count)
{
    if (count < 1 || count > MaxOrder || count == m_allHarmonicCount)
        return;
    m_allHarmonicCount = count;
    emit allHarmonicCountChanged(count);
}

void NumericWorker::setDoubleChannel(DoubleChannelInfo doubleChannel)
{
    // Only the element and the function of each list matter; values outside
    // their ranges (a damaged settings entry) leave the list as it was.
    for (int list = 0; list < 2 && list < doubleChannel.size(); ++list) {
        const PABasicItem::BasicItemInfo& given = doubleChannel.at(list);
        PABasicItem::BasicItemInfo& item = m_doubleChannel[list];
        // Element and function are judged separately: a bad element with a good function changes
        // the function alone.
        if (given.element >= PABasicItem::Element1 && given.element <= PABasicItem::SigmaElement)
            item.element = given.element;
        if (given.item >= kFirstHarmonicFunction && given.item <= kLastHarmonicFunction)
            item.item = given.item;
        item.order = given.order;
        item.flag = given.flag;
    }
    emit doubleFuncChanged(m_doubleChannel);
}

void NumericWorker::onNumericPageChanged(NumericWorker::NumericPage page)
{
    m_numericPage = page;
    emit numericPageChanged(page);
}

void NumericWorker::onPASet()
{
    // Drops every connection from the previous analyzer to this worker, so that analyzer must
    // still exist when this runs.
    if (m_connectedAnalyzer && m_connectedAnalyzer != m_analyzer)
        disconnect(m_connectedAnalyzer, nullptr, this, nullptr);
    // A repeated call with the same analyzer must not connect again, or each status change would
    // arrive twice.
    if (m_analyzer && m_connectedAnalyzer != m_analyzer) {
        connect(m_analyzer, &PowerAnalyzer::integStatusChanged, this, &NumericWorker::onIntegStatusChanged);
        connect(m_analyzer, &PowerAnalyzer::wiringTypeChanged, this, &NumericWorker::onWiringTypeChanged);
    }
    m_connectedAnalyzer = m_analyzer;
    emit setPA(m_analyzer);
}

void NumericWorker::onIntegStatusChanged(const QString& status)
{
    if (status == QLatin1String("Running"))
        emit onIntegRunning();
}

void NumericWorker::onSettingsUpdated()
{
    if (!m_analyzer)
        return;
    emit HAStatusChanged(m_analyzer->hasHa());
    emit setPAModel(m_analyzer->model());
}

void NumericWorker::loadCustomItems()
{
    // The display-mirroring models keep the custom items in the instrument's
    // settings; the other models in the program's own file.
    const bool fromInstrument = mirrors();
    auto stored = [this, fromInstrument](int k, const char* field) {
        const QString key = itemKey(k, field);
        return fromInstrument ? m_analyzer->value(key) : Settings::value(key);
    };
    // This ItemCount is the number of function codes in PABasicItem, not the worker's own constant
    // of 48.
    const int maxFunction = PABasicItem::ItemCount - 1;
    for (int k = 0; k < ItemCount; ++k) {
        PABasicItem::BasicItemInfo& item = m_item16[k];
        item.order = checkedNumber(stored(k, "order"), 0, 0, MaxOrder);
        item.item = checkedNumber(stored(k, "func"), fallbackFunction(k), 0, maxFunction);
        // A missing channel key gives the page index as element: item 20 is on the second page and
        // gets 1.
        item.element = checkedNumber(stored(k, "channel"), k / ItemsPerPage, PABasicItem::Element1,
                                     PABasicItem::SigmaElement);
        item.flag = false;
    }
}

void NumericWorker::onDataUpdated(uint count)
{
    emit frameArrived();
    // Everything below is done once per connection, on frame 1; later frames just trigger the
    // repaint signal above.
    if (count != 1 || !m_analyzer)
        return;

    loadCustomItems();

    const int maxOrder = Numeric::maxHarmonicOrder(m_analyzer);
    // A count of 100 on an instrument that stops at order 50 becomes 50.
    if (m_allHarmonicCount > maxOrder) {
        m_allHarmonicCount = maxOrder;
        emit allHarmonicCountChanged(maxOrder);
    }

    // The stored elements of the harmonic lists may name an element this
    // instrument lacks, or Σ where the wiring forms none. The lists take
    // their elements from the checked channels.
    const int channel1 = availableElement(m_harmonic1Channel);
    if (channel1 != m_harmonic1Channel)
        setHarmonic1Channel(channel1);
    const int channel2 = availableElement(m_harmonic2Channel);
    if (channel2 != m_harmonic2Channel)
        setHarmonic2Channel(channel2);
    m_doubleChannel[0].element = m_harmonic1Channel;
    m_doubleChannel[1].element = m_harmonic2Channel;
    emit doubleFuncChanged(m_doubleChannel);

    // Sent after the items and lists are corrected, and before the wiring. The harmonics page cuts
    // its page bar to the element count on the first signal and adds the Σ page on the second, so
    // the order matters.
    emit firstDataArrived(m_analyzer->elementCount());
    emit wiringTypeChanged(m_analyzer->wiringType());
}

void NumericWorker::onWiringTypeChanged(int wiringType)
{
    if (wiringType == 0) {
        for (PABasicItem::BasicItemInfo& item : m_doubleChannel) {
            // Wiring type 0 forms no Σ, so a list showing it moves to a real element, as does one
            // whose element is not installed.
            if (item.element == PABasicItem::SigmaElement || !isElementAvailable(item.element))
                item.element = availableElement(PABasicItem::Element1);
        }
        emit doubleFuncChanged(m_doubleChannel);
        emit item16Changed(m_item16);
    }
    emit wiringTypeChanged(wiringType);
}

void NumericWorker::resetSettings()
{
    m_allHarmonicCount = 1;
    emit allHarmonicCountChanged(1);

    DoubleChannelInfo pair;
    pair << defaultListItem(0) << defaultListItem(1);
    if (mirrors()) {
        PowerAnalyzer* pa = m_analyzer ? m_analyzer : PowerAnalyzer::instance();
        // Only list 1 is sent to the instrument, its element with 2 added.
        pa->setSingleFunction(uint(pair.at(0).item));
        pa->setSingleChannel(uint(pair.at(0).element + 2));
    }
    m_doubleChannel = pair;
    emit doubleFuncChanged(m_doubleChannel);

    const bool writeOwnFile = !mirrors();
    for (int k = 0; k < ItemCount; ++k) {
        PABasicItem::BasicItemInfo& item = m_item16[k];
        // Uses the reset table, not the fallback one: item 20 gets element 1 and function 3, the
        // entry at position 4.
        item = PABasicItem::BasicItemInfo(k / ItemsPerPage, kCustomDefaults[k % ItemsPerPage], 1, false);
        // Writes the same three keys that loadCustomItems reads back for models that do not mirror
        // the display.
        if (writeOwnFile) {
            Settings::setValue(itemKey(k, "order"), item.order);
            Settings::setValue(itemKey(k, "func"), item.item);
            Settings::setValue(itemKey(k, "channel"), item.element);
        }
    }
    // Comes last, so a receiver that reads the worker finds the defaults already in place.
    emit factoryResetting();
}
