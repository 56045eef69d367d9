/*
 * Holds the item catalogue: names, display names and units by item ID, tests that sort IDs into
 * groups, and the Qt registration and streaming of item descriptions. The three maps are built
 * once from fixed tables during static initialisation and are then just read. The ID ties
 * everything together, as it is the index into the name table, the key of the maps and the number
 * written to streams, so renumbering items affects all of these.
 */
#include "core/pabasicitem.h"

namespace {

// The position is the item ID: "Urms" is 1, "P" is 11, "Math" is 63. An entry added in the middle
// shifts the names of all that follow, so this order must match the enum and the numbers in the
// unit groups.
const char* const kNames[PABasicItem::ItemCount] = {
    "None",      "Urms",    "Irms",     "Umn",     "Imn",        "Udc",      "Idc",     "Uac",     "Iac",
    "Urmn",      "Irmn",    "P",        "S",       "Q",          "lamda",    "Fai",     "FreqU",   "FreqI",
    "U+peak",    "I+peak",  "U-peak",   "I-peak",  "P+peak",     "P-peak",   "CfU",     "CfI",     "Pc",
    "Time",      "WP",      "WP+",      "WP-",     "q",          "q+",       "q-",      "WS",      "WQ",
    "U(*)",      "I(*)",    "P(*)",     "S(*)",    "Q(*)",       "lamda(*)", "Fai(*)",  "FaiU(*)", "FaiI(*)",
    "Z(*)",      "Rs(*)",   "Xs(*)",    "Rp(*)",   "Xp(*)",      "Uhdf(*)",  "Ihdf(*)", "Phdf(*)", "Uthd",
    "Ithd",      "Pthd",    "K-factor", "Uthf",    "Ithf",       "Utif",     "Itif",    "hvf",     "hcf",
    "Math",      "DeltaU1", "DeltaU2",  "DeltaU3", "DeltaUSIGM", "DeltaI",   "DeltaP1", "DeltaP2", "DeltaP3",
    "DeltaPSIGM"};

QMap<int, QString> buildNames()
{
    QMap<int, QString> map;
    for (int id = 0; id < PABasicItem::ItemCount; ++id)
        map.insert(id, QString::fromLatin1(kNames[id]));
    return map;
}

// The display name spells out the Greek letters that the ASCII name writes
// in Latin letters. The replacements are applied in this order, so that
// "DeltaUSIGM" becomes "ΔUΣ".
QMap<int, QString> buildDisplayNames()
{
    const QString lambda(QChar(0x03BB));
    const QString phi(QChar(0x03C6));
    const QString delta(QChar(0x0394));
    const QString sigma(QChar(0x03A3));
    QMap<int, QString> map;
    for (int id = 0; id < PABasicItem::ItemCount; ++id) {
        QString name = QString::fromLatin1(kNames[id]);
        name.replace(QLatin1String("lamda"), lambda);
        name.replace(QLatin1String("Fai"), phi);
        name.replace(QLatin1String("Delta"), delta);
        name.replace(QLatin1String("SIGM"), sigma);
        map.insert(id, name);
    }
    return map;
}

QMap<int, QString> buildUnits()
{
    struct Group
    {
        QString unit;
        std::initializer_list<int> ids;
    };
    const Group groups[] = {
        {QStringLiteral("V"), {1, 3, 5, 7, 9, 18, 20, 36, 64, 65, 66, 67}},
        {QStringLiteral("A"), {2, 4, 6, 8, 10, 19, 21, 37, 68}},
        {QStringLiteral("W"), {11, 22, 23, 26, 38, 69, 70, 71, 72}},
        {QStringLiteral("VA"), {12, 39}},
        {QStringLiteral("var"), {13, 40}},
        {QStringLiteral("Hz"), {16, 17}},
        {QString(QChar(0x00B0)), {15, 42, 43, 44}},
        {QString(QChar(0x03A9)), {45, 46, 47, 48, 49}},
        {QStringLiteral("%"), {50, 51, 52, 53, 54, 55, 57, 58, 61, 62}},
        {QStringLiteral("Wh"), {28, 29, 30}},
        {QStringLiteral("Ah"), {31, 32, 33}},
        {QStringLiteral("VAh"), {34}},
        {QStringLiteral("varh"), {35}},
    };
    QMap<int, QString> map;
    // Every ID first gets an empty unit, so items in no group, such as the power factor (14), are
    // still present in the map.
    for (int id = 0; id < PABasicItem::ItemCount; ++id)
        map.insert(id, QString());
    for (const Group& group : groups)
        for (int id : group.ids)
            map.insert(id, group.unit);
    return map;
}

// The comma expression runs the registration during static initialisation and yields 0 for the
// constant. It may run before the maps below are built because registerMetaTypes() does not use
// them.
const int s_metaTypesRegistered = (PABasicItem::registerMetaTypes(), 0);

} // namespace

// The builders read kNames, which holds constant pointers to literals and is ready before these
// run. Static objects in other source files cannot count on the maps being filled yet.
const QMap<int, QString> PABasicItem::s_names = buildNames();
const QMap<int, QString> PABasicItem::s_displayNames = buildDisplayNames();
const QMap<int, QString> PABasicItem::s_units = buildUnits();

// An unknown ID gives an empty string, as QMap::value() returns a default; the two lookups below
// do the same.
QString PABasicItem::itemName(int id)
{
    return s_names.value(id);
}

QString PABasicItem::itemDisplayName(int id)
{
    return s_displayNames.value(id);
}

QString PABasicItem::itemUnit(int id)
{
    return s_units.value(id);
}

// Searches in ID order and compares case, so "Q" gives 13 and "q" gives 31. It expects the display
// form: "ΔUΣ" gives 67, but "DeltaUSIGM" gives 0, which is also the ID of "None".
int PABasicItem::itemFromDisplayName(const QString& text)
{
    for (auto it = s_displayNames.cbegin(); it != s_displayNames.cend(); ++it) {
        if (it.value() == text)
            return it.key();
    }
    return 0;
}

// Harmonic voltage (36) and the delta voltages are left out, so callers that want them must name
// them as well. The current and power tests draw the same line.
bool PABasicItem::isVoltageItem(int id)
{
    return id == ItemUrms || id == ItemUmn || id == ItemUdc || id == ItemUac || id == ItemUrmn ||
           id == ItemUPeakPlus || id == ItemUPeakMinus;
}

bool PABasicItem::isCurrentItem(int id)
{
    return id == ItemIrms || id == ItemImn || id == ItemIdc || id == ItemIac || id == ItemIrmn ||
           id == ItemIPeakPlus || id == ItemIPeakMinus;
}

bool PABasicItem::isPowerItem(int id)
{
    return id == ItemP || id == ItemS || id == ItemQ || id == ItemPPeakPlus || id == ItemPPeakMinus;
}

// A range test, so it relies on the integration items staying next to each other in the enum, from
// 28 to 35. Time (27) lies just outside.
bool PABasicItem::isIntegrationItem(int id)
{
    return id >= ItemWP && id <= ItemWQ;
}

// Includes the distortion items 50 to 55, so an item can pass both this test and the next.
bool PABasicItem::isHarmonicItem(int id)
{
    return id >= ItemUHarm && id <= ItemPthd;
}

bool PABasicItem::isDistortionItem(int id)
{
    return id >= ItemUhdf && id <= ItemPthd;
}

void PABasicItem::registerMetaTypes()
{
    // A local static lets this be called at any point of static initialisation and repeated
    // without registering twice.
    static bool done = false;
    if (done)
        return;
    done = true;
    qRegisterMetaType<PABasicItem::BasicItemInfo>("PABasicItem::BasicItemInfo");
    // Lets a QVariant that holds an item description be written to and read from a QDataStream,
    // using the two operators below.
    qRegisterMetaTypeStreamOperators<PABasicItem::BasicItemInfo>("PABasicItem::BasicItemInfo");
    qRegisterMetaType<QVector<PABasicItem::BasicItemInfo>>("QVector<PABasicItem::BasicItemInfo>");
    qRegisterMetaType<PABasicItem::Elements>("PABasicItem::Elements");
    qRegisterMetaType<QVector<PABasicItem::Elements>>("QVector<PABasicItem::Elements>");
}

// Field order and widths are the stored form: three 4-byte integers and a 1-byte flag, 13 bytes in
// all. The reading operator must change together with this one.
QDataStream& operator<<(QDataStream& out, const PABasicItem::BasicItemInfo& info)
{
    out << qint32(info.element) << qint32(info.item) << qint32(info.order) << info.flag;
    return out;
}

QDataStream& operator>>(QDataStream& in, PABasicItem::BasicItemInfo& info)
{
    qint32 element = 0;
    qint32 item = 0;
    qint32 order = 1;
    bool flag = false;
    in >> element >> item >> order >> flag;
    // The fields are read into locals first, so a short or damaged stream leaves info as it was
    // instead of half filled. The caller learns of the failure from the stream's status.
    if (in.status() == QDataStream::Ok) {
        info.element = element;
        info.item = item;
        info.order = order;
        info.flag = flag;
    }
    return in;
}
