/*
 * Keeps the latest frame, configuration block and status record from the instrument as raw copies
 * and turns them into single values, ranges and wiring facts. Incoming payloads are size-checked
 * and copied over buffers that stay at one address, and a new configuration also refreshes the
 * element list. A value lookup goes from an element and item ID to a record, then through fixed
 * byte offsets to a float, with the measuring mode and power calculation mode steering the choice.
 * Ranges and wiring come from the settings accessors instead of the frame. The shared instance is
 * created on first use and deleted by a routine run when the application object goes.
 */
#include "core/poweranalyzer.h"

#include "core/dataprocessor.h"
#include "core/valueformat.h"
#include "link/abstractdevice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaEnum>
#include <QSettings>
#include <QtMath>

#include <cstring>
#include <memory>

namespace {

// Offsets inside a measurement record, per item, for the items that are read
// at a fixed place. -1: not a fixed-place item.
constexpr int kRecordOffset[PABasicItem::ItemCount] = {
    -1,                                                                  // 0 None
    0,                                                                   // 1 Urms (or Uac in AC mode)
    48,                                                                  // 2 Irms (or Iac in AC mode)
    8,                                                                   // 3 Umn
    56,                                                                  // 4 Imn
    12,                                                                  // 5 Udc
    60,                                                                  // 6 Idc
    16,                                                                  // 7 Uac
    64,                                                                  // 8 Iac
    4,                                                                   // 9 Urmn
    52,                                                                  // 10 Irmn
    -1,                                                                  // 11 P (power group)
    -1,                                                                  // 12 S
    -1,                                                                  // 13 Q
    -1,                                                                  // 14 lambda
    -1,                                                                  // 15 phi
    32,                                                                  // 16 FreqU
    80,                                                                  // 17 FreqI
    24,                                                                  // 18 U+peak
    72,                                                                  // 19 I+peak
    28,                                                                  // 20 U-peak
    76,                                                                  // 21 I-peak
    -1,                                                                  // 22 P+peak (power group)
    -1,                                                                  // 23 P-peak
    36,                                                                  // 24 CfU
    84,                                                                  // 25 CfI
    -1,                                                                  // 26 Pc (power group)
    216,                                                                 // 27 Time (64-bit)
    224,                                                                 // 28 WP
    228,                                                                 // 29 WP+
    232,                                                                 // 30 WP-
    244,                                                                 // 31 q
    248,                                                                 // 32 q+
    252,                                                                 // 33 q-
    236,                                                                 // 34 WS
    240,                                                                 // 35 WQ
    -1,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, // 36-52 harmonic rows
    292,                                                                 // 53 Uthd
    316,                                                                 // 54 Ithd
    340,                                                                 // 55 Pthd
    344,                                                                 // 56 K-factor
    296,                                                                 // 57 Uthf
    320,                                                                 // 58 Ithf
    300,                                                                 // 59 Utif
    324,                                                                 // 60 Itif
    304,                                                                 // 61 hvf
    328,                                                                 // 62 hcf
    -1,  -1, -1, -1, -1, -1, -1, -1, -1, -1                              // 63 Math, 64-72 deltas
};

// Offsets inside a power group.
int powerGroupOffset(int item)
{
    // The record stores Q before S and phi before lambda, while the item IDs run S, Q, lambda,
    // phi, so an offset cannot be computed from the ID. The result -1 tells readItem that the item
    // belongs to no power group and that it must try the harmonic rows next.
    switch (item) {
    case PABasicItem::ItemP:
        return 0;
    case PABasicItem::ItemQ:
        return 4;
    case PABasicItem::ItemS:
        return 8;
    case PABasicItem::ItemFai:
        return 12;
    case PABasicItem::ItemLamda:
        return 16;
    case PABasicItem::ItemPc:
        return 20;
    case PABasicItem::ItemPPeakPlus:
        return 24;
    case PABasicItem::ItemPPeakMinus:
        return 28;
    default:
        return -1;
    }
}

// The groups lie back to back, one for each power calculation mode from 0 to 2. They end at 96 + 3
// * 40 = 216, exactly where the integration time starts, so these three constants and the offset
// table must change together.
constexpr int kPowerGroupStart = 96;
constexpr int kPowerGroupSize = 40;
constexpr int kPowerGroups = 3;
// Row n starts at 368 + 132 * n, with row 0 for order 0. The current harmonic of order 3, for
// example, lies at 368 + 396 + 24 = 788.
constexpr int kHarmonicStart = 368;
constexpr int kHarmonicRowSize = 132;

// Set by instance() and cleared by the destructor, so a deleted analyzer is not handed out again.
PowerAnalyzer* s_instance = nullptr;

} // namespace

// Creation on first use has no lock, which is enough because the class belongs to the GUI thread.
PowerAnalyzer* PowerAnalyzer::instance()
{
    if (!s_instance) {
        s_instance = new PowerAnalyzer();
        // Released when the application object goes, at program exit.
        qAddPostRoutine([] { delete s_instance; });
    }
    return s_instance;
}

// The buffers must exist before the element pointers are taken, since those point into them. The
// pointers are set just once here, so the rest of the class may overwrite the buffers' contents
// but must not replace the buffers.
PowerAnalyzer::PowerAnalyzer(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<PaSourceIn>("PowerAnalyzer::PaSourceIn");
    PABasicItem::registerMetaTypes();
    m_dataProcessor = new DataProcessor(this);

    // The buffers start zeroed: the update counter reads 0 before the first
    // frame, and nothing read before the first frame is left to chance.
    m_data = new DataFrame();
    std::memset(static_cast<void*>(m_data), 0, sizeof(DataFrame));
    m_config = new ConfigBlock();
    std::memset(static_cast<void*>(m_config), 0, sizeof(ConfigBlock));

    for (int e = 0; e < DataFrame::ElementCount; ++e) {
        m_elementData[e] = reinterpret_cast<const char*>(&m_data->elements[e]);
        m_elementConfig[e] = &m_config->elements[e];
    }
    // The sum has a bare measurement record, whereas indexes 0 to 2 point to whole element blocks.
    // There is no matching configuration pointer, because the configuration array ends at element
    // 2.
    m_elementData[3] = reinterpret_cast<const char*>(&m_data->sigma);
    m_dataProcessor->setPowerAnalyzer(this);
}

PowerAnalyzer::~PowerAnalyzer()
{
    // The constructor is public, so an analyzer other than the shared one can exist; its end must
    // not clear the shared pointer. Clearing it also makes a later run of the exit routine
    // harmless, as deleting null does nothing.
    if (s_instance == this)
        s_instance = nullptr;
    delete m_settings;
    delete m_data;
    delete m_config;
}

// --- Model -----------------------------------------------------------------------

void PowerAnalyzer::setModel(const QString& text)
{
    // The raw text loses only its outer white space and stays available through rawModel(). The
    // cuts below apply to m_model alone, which the model tests and the device lookup use.
    m_rawModel = text.trimmed();
    m_model = m_rawModel;
    m_model.remove(QStringLiteral("ZUB"));
    // A text that merely begins with this name is cut down to it, so variants with a suffix still
    // match one enum key in the exact comparison below.
    if (m_model.startsWith(QLatin1String("Dulmeth")))
        m_model = QStringLiteral("Dulmeth");
    // The model decides how some settings read (wiring, scaling).
    m_dataProcessor->settingsChanged();
    // The device object of the model whose name the text is, exactly; none
    // for any other text.
    m_device.reset();
    // The enum's key names serve as the table of known models, so a new model needs an enum entry
    // spelled exactly like the shortened text. Upper and lower case count.
    const QMetaEnum models = QMetaEnum::fromType<AbstractDevice::Model>();
    const QByteArray name = m_model.toLatin1();
    for (int i = 0; i < models.keyCount(); ++i) {
        if (name == models.key(i)) {
            m_device = AbstractDevice::create(static_cast<AbstractDevice::Model>(models.value(i)));
            break;
        }
    }
}

// Hands out a shared pointer, so a caller that keeps it holds the old device object alive even
// after setModel has dropped or replaced it.
QSharedPointer<AbstractDevice> PowerAnalyzer::device() const
{
    return m_device;
}

// The class is tested by name through Qt's meta-object, which also accepts classes derived from
// it. With no device object the answer is false, so for an unknown model both this and
// isThreeCardDevice() are false.
bool PowerAnalyzer::isSingleCardDevice() const
{
    return m_device && m_device->inherits("SingleCardDevice");
}

bool PowerAnalyzer::isThreeCardDevice() const
{
    return m_device && m_device->inherits("ThreeCardDevice");
}

// Works on the shortened model text and not on the device object, so it can be true even when no
// device was created.
bool PowerAnalyzer::isDisplayMirroring() const
{
    return m_model.contains(QLatin1String("Dulmeth")) || m_model.contains(QLatin1String("Essavar")) ||
           m_model.contains(QLatin1String("Forlin"));
}

bool PowerAnalyzer::isSingleElement() const
{
    return m_model == QLatin1String("Y9");
}

int PowerAnalyzer::maxVoltage() const
{
    return isDisplayMirroring() ? 1500 : 1000;
}

// --- Elements ---------------------------------------------------------------------

void PowerAnalyzer::updateElements()
{
    // The list and the mask are rebuilt together from the configuration block. Only the bits of
    // existing elements are taken over: a block mask of 5 (binary 101) gives the list 0, 2 and the
    // mask 5, and higher bits are dropped.
    m_elements.clear();
    m_elementMask = 0;
    for (int e = 0; e < DataFrame::ElementCount; ++e) {
        if (m_config->elementMask & (1u << e)) {
            m_elements.append(static_cast<PABasicItem::Elements>(e));
            m_elementMask |= 1 << e;
        }
    }
}

// --- Structures -------------------------------------------------------------------

bool PowerAnalyzer::setData(const QByteArray& frame, uint count)
{
    Q_UNUSED(count);
    // The size of the structure is cast to int so that both sides of the comparison are signed.
    // The check comes before the copy, so a short frame leaves the previous one whole.
    if (frame.size() < int(sizeof(DataFrame))) {
        qWarning() << "Data frame too short:" << frame.size() << "bytes";
        return false;
    }
    // Copying into the existing buffer, instead of allocating a new one, keeps m_elementData and
    // every pointer from record() and elementBlock() valid. Their contents do change here, so a
    // caller that needs values from one frame must copy them before the next.
    std::memcpy(static_cast<void*>(m_data), frame.constData(), sizeof(DataFrame));
    return true;
}

bool PowerAnalyzer::setConfig(const QByteArray& block)
{
    if (block.size() < int(sizeof(ConfigBlock))) {
        qWarning() << "Configuration block too short:" << block.size() << "bytes";
        return false;
    }
    // The copy comes first because updateElements() reads the element mask from this buffer. Run
    // earlier, it would rebuild the list from the previous block.
    std::memcpy(static_cast<void*>(m_config), block.constData(), sizeof(ConfigBlock));
    for (int e = 0; e < DataFrame::ElementCount; ++e)
        clearHeldOnConfig(e);
    updateElements();
    return true;
}

// The status record is a plain member and is replaced as a whole. Only the low byte of the hold
// word goes to the log; the stored record keeps all its bits.
bool PowerAnalyzer::setStatus(const QByteArray& record)
{
    if (record.size() < int(sizeof(StatusRecord))) {
        qWarning() << "Status record too short:" << record.size() << "bytes";
        return false;
    }
    std::memcpy(&m_status, record.constData(), sizeof(StatusRecord));
    qDebug() << "Hold:" << (m_status.hold & 0xFFu) << ",Integ Status:" << m_status.integStatus
             << ",Store Status:" << m_status.storeStatus << ",Store Exception:" << m_status.storeException
             << ",Store Count:" << m_status.storeCount;
    return true;
}

// The pointer leads into the frame buffer and stays valid as long as the analyzer, but its values
// change with the next setData().
const MeasurementRecord* PowerAnalyzer::record(int element) const
{
    if (element >= 0 && element < DataFrame::ElementCount)
        return &m_data->elements[element].record;
    if (element == PABasicItem::SigmaElement)
        return &m_data->sigma;
    return nullptr;
}

const ElementBlock* PowerAnalyzer::elementBlock(int element) const
{
    if (element >= 0 && element < DataFrame::ElementCount)
        return &m_data->elements[element];
    return nullptr;
}

// The phasor area starts at a different distance in an element record than in the sum record,
// hence the two offsets. The caller gets its own copy, which later frames do not alter.
bool PowerAnalyzer::vectorArea(int element, VectorArea* area) const
{
    if (!area)
        return false;
    const char* start = nullptr;
    if (element >= 0 && element < DataFrame::ElementCount)
        start = reinterpret_cast<const char*>(&m_data->elements[element].record) +
                VectorArea::ElementRecordOffset;
    else if (element == PABasicItem::SigmaElement)
        start = reinterpret_cast<const char*>(&m_data->sigma) + VectorArea::SigmaRecordOffset;
    else
        return false;
    std::memcpy(area, start, sizeof(VectorArea));
    return true;
}

const ElementConfig* PowerAnalyzer::elementConfig(int element) const
{
    if (element >= 0 && element < DataFrame::ElementCount)
        return &m_config->elements[element];
    return nullptr;
}

// --- Value lookup -----------------------------------------------------------------

int PowerAnalyzer::harmonicRowOffset(int item)
{
    // Offsets within one harmonic row: voltage from 0, current from 24, power from 48 and
    // impedance from 72. The last value ends at byte 92, inside the 132-byte row. The result -1
    // marks an item that has no place in the rows.
    switch (item) {
    case PABasicItem::ItemUHarm:
        return 0;
    case PABasicItem::ItemFaiUHarm:
        return 4;
    case PABasicItem::ItemUhdf:
        return 8;
    case PABasicItem::ItemIHarm:
        return 24;
    case PABasicItem::ItemFaiIHarm:
        return 28;
    case PABasicItem::ItemIhdf:
        return 32;
    case PABasicItem::ItemPHarm:
        return 48;
    case PABasicItem::ItemQHarm:
        return 52;
    case PABasicItem::ItemSHarm:
        return 56;
    case PABasicItem::ItemLamdaHarm:
        return 60;
    case PABasicItem::ItemFaiHarm:
        return 64;
    case PABasicItem::ItemPhdf:
        return 68;
    case PABasicItem::ItemZHarm:
        return 72;
    case PABasicItem::ItemRsHarm:
        return 76;
    case PABasicItem::ItemXsHarm:
        return 80;
    case PABasicItem::ItemRpHarm:
        return 84;
    case PABasicItem::ItemXpHarm:
        return 88;
    default:
        return -1;
    }
}

// The last byte must also lie inside the record, so an offset that fits but whose float would run
// over the end is refused. On failure the output is left untouched. Copying the bytes avoids any
// demand on the alignment of the offset.
bool PowerAnalyzer::readRecordFloat(const MeasurementRecord* rec, int offset, float* value) const
{
    if (!rec || offset < 0 || offset + int(sizeof(float)) > int(sizeof(MeasurementRecord)))
        return false;
    std::memcpy(value, reinterpret_cast<const char*>(rec) + offset, sizeof(float));
    return true;
}

// Reads one item of a record. Fails for an item without a place in the
// record, for a harmonic order outside the record's rows and for a power
// calculation mode that names no power group.
bool PowerAnalyzer::readItem(const MeasurementRecord* rec, int item, int order, float* value,
                             qint64* time) const
{
    // The ID is checked first because it later indexes the offset table directly. The steps then
    // go from special cases to power groups, harmonic rows and fixed places, and the first that
    // knows the item decides.
    if (!rec || item < 0 || item >= PABasicItem::ItemCount)
        return false;

    // The time is a 64-bit number and leaves through its own output, because a float holds whole
    // numbers exactly only up to 16777216. In this case the float output is not written although
    // the call succeeds.
    if (item == PABasicItem::ItemTime) {
        if (!time)
            return false;
        *time = rec->integTime();
        return true;
    }
    // Urms and Irms are picked by measuring mode: in AC mode the same item ID yields the AC value.
    // They return before the offset table is consulted, so the table's entries do not take part in
    // that choice.
    if (item == PABasicItem::ItemUrms) {
        *value = modeValue(rec->uRms, rec->uAc);
        return true;
    }
    if (item == PABasicItem::ItemIrms) {
        *value = modeValue(rec->iRms, rec->iAc);
        return true;
    }

    const int groupOffset = powerGroupOffset(item);
    if (groupOffset >= 0) {
        // The calculation mode serves as the group index. With mode 1, S is read at 96 + 40 * 1 +
        // 8 = 144. The mode is compared while still unsigned, so a huge value is refused before it
        // is cast to int.
        const uint group = powerCalcMode();
        if (group >= uint(kPowerGroups))
            return false;
        return readRecordFloat(rec, kPowerGroupStart + kPowerGroupSize * int(group) + groupOffset, value);
    }

    const int rowOffset = harmonicRowOffset(item);
    if (rowOffset >= 0) {
        // The order is used as the row index without a shift, so valid orders run from 0 to
        // HarmonicRows - 1. Other items ignore the order altogether.
        if (order < 0 || order >= MeasurementRecord::HarmonicRows)
            return false;
        return readRecordFloat(rec, kHarmonicStart + kHarmonicRowSize * order + rowOffset, value);
    }

    // ItemNone, Math and the delta items end here with -1 and fail, since the record holds no
    // value for them.
    const int offset = kRecordOffset[item];
    if (offset < 0)
        return false;
    return readRecordFloat(rec, offset, value);
}

// Reads elements 0 to 2 only; the sum goes through getPowerBoardDelta() instead. A false result
// leaves both outputs as they were.
bool PowerAnalyzer::getFrameValue(int element, int item, int order, bool flag, float* value,
                                  qint64* time) const
{
    Q_UNUSED(flag);
    if (!value)
        return false;
    if (item == PABasicItem::ItemTime && !time)
        return false;
    // The frame trailer carries one math value for the whole frame, so it is answered before the
    // element check and is the same for any element index.
    if (item == PABasicItem::ItemMath) {
        *value = m_data->trailer.mathValue;
        return true;
    }
    if (element < 0 || element >= DataFrame::ElementCount)
        return false;
    return readItem(&m_data->elements[element].record, item, order, value, time);
}

// Serves only the sum element. It reads some items straight from the sum record, passes the delta
// items to getDeltaValue() and refuses the rest.
bool PowerAnalyzer::getPowerBoardDelta(int element, int item, int order, bool flag, float* value,
                                       qint64* time) const
{
    if (element != PABasicItem::SigmaElement || !value)
        return false;
    if (item == PABasicItem::ItemTime && !time)
        return false;

    // These ID ranges are 1 to 21, 24 to 44 and 50 to 52. They leave out the power peaks (22, 23),
    // the impedance items (45 to 49) and the distortion factors from 53 up. The time (27) lies
    // inside the second range, which is why its output pointer is checked beforehand.
    const bool fromRecord = (item >= PABasicItem::ItemUrms && item <= PABasicItem::ItemIPeakMinus) ||
                            (item >= PABasicItem::ItemCfU && item <= PABasicItem::ItemFaiIHarm) ||
                            (item >= PABasicItem::ItemUhdf && item <= PABasicItem::ItemPhdf);
    if (fromRecord)
        return readItem(&m_data->sigma, item, order, value, time);

    if (item >= PABasicItem::ItemDeltaU1 && item <= PABasicItem::ItemDeltaPSIGM) {
        // The result goes into a local first, so a failed calculation cannot leave a half-made
        // number in the caller's output.
        float delta = 0.0f;
        if (!getDeltaValue(PABasicItem::BasicItemInfo(element, item, order, flag), &delta)) {
            qDebug() << "getPowerBoardDelta failed";
            return false;
        }
        *value = delta;
        return true;
    }
    return false;
}

bool PowerAnalyzer::isInvalidText(const QString& text)
{
    return ValueFormat::isInvalidText(text);
}

float PowerAnalyzer::modeValue(float rms, float ac) const
{
    return mode() == QLatin1String("AC") ? ac : rms;
}

// Each element takes three status bits, starting at bit 7. The voltage flags are therefore bits 7,
// 10 and 13, and the current flags read by isIOverPeak() follow directly at 8, 11 and 14. An index
// outside 0 to 2, the sum included, reports false.
bool PowerAnalyzer::isUOverPeak(int element) const
{
    if (element < 0 || element >= DataFrame::ElementCount)
        return false;
    return (m_data->trailer.statusBits >> (7 + 3 * element)) & 1u;
}

bool PowerAnalyzer::isIOverPeak(int element) const
{
    if (element < 0 || element >= DataFrame::ElementCount)
        return false;
    return (m_data->trailer.statusBits >> (8 + 3 * element)) & 1u;
}

// The result 0 can mean either a stored zero or an index without a configuration. A caller that
// must tell them apart has to ask elementConfig() itself. The two getters that follow work the
// same way.
uint PowerAnalyzer::cardTime(int element) const
{
    const ElementConfig* config = elementConfig(element);
    return config ? config->cardTime : 0;
}

uint PowerAnalyzer::currentInputType(int element) const
{
    const ElementConfig* config = elementConfig(element);
    return config ? config->currentInputType : 0;
}

uint PowerAnalyzer::extSensorOption(int element) const
{
    const ElementConfig* config = elementConfig(element);
    return config ? config->extSensorOption : 0;
}

// --- Ranges -----------------------------------------------------------------------

void PowerAnalyzer::getRange(int element, double* voltageRange, double* currentRange) const
{
    // The outputs stay untouched when a pointer is null or the index is unknown, so callers must
    // set them beforehand, as the range text methods do with 0.
    if (!voltageRange || !currentRange)
        return;
    if (element == PABasicItem::SigmaElement) {
        getSigmaRange(voltageRange, currentRange);
        return;
    }
    if (element < 0 || element >= DataFrame::ElementCount)
        return;
    *voltageRange = voltageRangeValue(element);
    *currentRange = isExtSensorOn(element) ? currentRangeValueExt(element) : currentRangeValue(element);
}

// getRange() hands the sum over to this method, which calls it back for elements 0 to 2 only, so
// the two cannot call each other without end. The largest voltage and current are found separately
// and may come from different elements. With voltage ranges 300, 600 and 1000, wiring 1 gives 600
// and the others 1000.
void PowerAnalyzer::getSigmaRange(double* voltageRange, double* currentRange) const
{
    if (!voltageRange || !currentRange)
        return;
    double u[3] = {0, 0, 0};
    double i[3] = {0, 0, 0};
    for (int e = 0; e < 3; ++e)
        getRange(e, &u[e], &i[e]);
    // Wiring 1 sums elements 0 and 1; every other wiring (including none)
    // takes the largest of all three, so the result is always defined.
    const int members = wiringType() == 1 ? 2 : 3;
    double maxU = u[0];
    double maxI = i[0];
    for (int e = 1; e < members; ++e) {
        maxU = qMax(maxU, u[e]);
        maxI = qMax(maxI, i[e]);
    }
    *voltageRange = maxU;
    *currentRange = maxI;
}

// With scaling on, the range is divided by the element's voltage factor before it becomes text:
// 1000 with a factor of 10 is shown as the text for 100. A factor of zero or less is skipped,
// which avoids a division by zero.
QString PowerAnalyzer::voltageRangeText(int element) const
{
    double u = 0;
    double i = 0;
    getRange(element, &u, &i);
    if (scalingStatus(element)) {
        const double factor = vt(element);
        if (factor > 0)
            u /= factor;
    }
    return voltageRangeValueText(u);
}

QString PowerAnalyzer::currentRangeText(int element) const
{
    double u = 0;
    double i = 0;
    getRange(element, &u, &i);
    if (scalingStatus(element)) {
        const double factor = ct(element);
        if (factor > 0)
            i /= factor;
    }
    // Dividing by 1000 / ratio is the same as multiplying by ratio / 1000: a value of 5 with a
    // ratio of 10 becomes 0.05. This comes on top of the scaling division, so with both switched
    // on the value is converted twice.
    if (isExtSensorOn(element)) {
        const double ratio = extSensorRatio(element);
        if (ratio > 0)
            i /= 1000.0 / ratio;
    }
    return currentRangeValueText(i, element);
}

// --- Wiring -----------------------------------------------------------------------

QString PowerAnalyzer::wiringName() const
{
    switch (wiringType()) {
    case 1:
        return QStringLiteral("1P3W");
    case 2:
        return QStringLiteral("3P3W");
    case 3:
        return QStringLiteral("3V3A");
    case 4:
        return QStringLiteral("3P4W");
    case 5:
        return QStringLiteral("1P2W");
    default:
        return QStringLiteral("None");
    }
}

// The list is emptied first, so nothing from an earlier call remains. Wirings 1 and 2 join
// elements 0 and 1 and leave any other index on its own; wirings 3 and 4 return all three
// whichever element is asked for.
void PowerAnalyzer::wiringGroup(int element, QList<int>& group) const
{
    group.clear();
    switch (wiringType()) {
    case 0:
        group << element;
        break;
    case 1:
    case 2:
        if (element == 0 || element == 1)
            group << 0 << 1;
        else
            group << element;
        break;
    case 3:
    case 4:
        group << 0 << 1 << 2;
        break;
    default:
        break;
    }
}

// Uses the same limits as isSigmaMember(): nothing up to 0, the pair for 1 and 2, all three above.
// A change to the wiring numbers has to be made in both.
int PowerAnalyzer::sigmaElementCount() const
{
    const int wiring = wiringType();
    if (wiring <= 0)
        return 0;
    if (wiring <= 2)
        return 2;
    return 3;
}

bool PowerAnalyzer::isSigmaMember(int element) const
{
    const int wiring = wiringType();
    if (wiring <= 0)
        return false;
    if (wiring <= 2)
        return element == 0 || element == 1;
    return true;
}

// --- Other ------------------------------------------------------------------------

QString PowerAnalyzer::fixedDigitsText(double value, int digits)
{
    // The first pass only finds where the point falls. With 12.345 and 5 digits it gives
    // "12.3450", so the point is at index 2.
    QString t = QString::number(value, 'f', qMax(0, digits - 1));
    const int c = t.indexOf(QLatin1Char('.'));
    // With more than one digit before the point, the number is formatted again with fewer
    // decimals, so that the last kept digit is rounded and not just cut off. For 1234.56 and 5
    // digits, one decimal remains and the text is "1234.6".
    if (c > 1 && c <= digits - 1)
        t = QString::number(value, 'f', digits - c);
    if (!t.contains(QLatin1Char('.')))
        t = QStringLiteral("%1%2").arg(value, 0, 'g').arg(QLatin1String(".000000000"));
    else
        t = QStringLiteral("%1%2").arg(t, QLatin1String("000000000"));
    // The added zeros make the text long enough for the cut, and the extra character makes room
    // for the point. A value of 1.5 with 5 digits becomes "1.5000". A minus sign also takes up a
    // character, so a negative number shows one digit less.
    return t.left(digits + 1);
}
