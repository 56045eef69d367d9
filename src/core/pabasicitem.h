#pragma once

#include <QDataStream>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

// Catalogue of the measured functions the instrument reports. Every item has
// a fixed ID (0 to 72), an ASCII name, a display name with Greek letters and
// a unit. Everything here is static; the class is never instantiated.
class PABasicItem : public QObject
{
    Q_OBJECT

public:
    // Element index as used throughout the program.
    enum Elements
    {
        NoElement = -1,
        Element1 = 0,
        Element2 = 1,
        Element3 = 2,
        SigmaElement = 3 // the sum element
    };
    Q_ENUM(Elements)

    // Item IDs. Items 36 to 52 depend on the harmonic order.
    enum BasicItems
    {
        ItemNone = 0,
        ItemUrms = 1,
        ItemIrms = 2,
        ItemUmn = 3,
        ItemImn = 4,
        ItemUdc = 5,
        ItemIdc = 6,
        ItemUac = 7,
        ItemIac = 8,
        ItemUrmn = 9,
        ItemIrmn = 10,
        ItemP = 11,
        ItemS = 12,
        ItemQ = 13,
        ItemLamda = 14,
        ItemFai = 15,
        ItemFreqU = 16,
        ItemFreqI = 17,
        ItemUPeakPlus = 18,
        ItemIPeakPlus = 19,
        ItemUPeakMinus = 20,
        ItemIPeakMinus = 21,
        ItemPPeakPlus = 22,
        ItemPPeakMinus = 23,
        ItemCfU = 24,
        ItemCfI = 25,
        ItemPc = 26,
        ItemTime = 27,
        ItemWP = 28,
        ItemWPPlus = 29,
        ItemWPMinus = 30,
        ItemCharge = 31,
        ItemChargePlus = 32,
        ItemChargeMinus = 33,
        ItemWS = 34,
        ItemWQ = 35,
        ItemUHarm = 36,
        ItemIHarm = 37,
        ItemPHarm = 38,
        ItemSHarm = 39,
        ItemQHarm = 40,
        ItemLamdaHarm = 41,
        ItemFaiHarm = 42,
        ItemFaiUHarm = 43,
        ItemFaiIHarm = 44,
        ItemZHarm = 45,
        ItemRsHarm = 46,
        ItemXsHarm = 47,
        ItemRpHarm = 48,
        ItemXpHarm = 49,
        ItemUhdf = 50,
        ItemIhdf = 51,
        ItemPhdf = 52,
        ItemUthd = 53,
        ItemIthd = 54,
        ItemPthd = 55,
        ItemKFactor = 56,
        ItemUthf = 57,
        ItemIthf = 58,
        ItemUtif = 59,
        ItemItif = 60,
        ItemHvf = 61,
        ItemHcf = 62,
        ItemMath = 63,
        ItemDeltaU1 = 64,
        ItemDeltaU2 = 65,
        ItemDeltaU3 = 66,
        ItemDeltaUSIGM = 67,
        ItemDeltaI = 68,
        ItemDeltaP1 = 69,
        ItemDeltaP2 = 70,
        ItemDeltaP3 = 71,
        ItemDeltaPSIGM = 72,
        ItemCount = 73
    };
    Q_ENUM(BasicItems)

    // One displayed item: which element, which function, which harmonic
    // order; the flag lifts the harmonic-order limits of the validity test.
    struct BasicItemInfo
    {
        qint32 element = Element1;
        qint32 item = ItemNone;
        qint32 order = 1;
        bool flag = false;

        BasicItemInfo() = default;
        BasicItemInfo(qint32 element_, qint32 item_, qint32 order_ = 1, bool flag_ = false)
            : element(element_), item(item_), order(order_), flag(flag_)
        {
        }

        bool operator==(const BasicItemInfo& other) const
        {
            return element == other.element && item == other.item && order == other.order &&
                   flag == other.flag;
        }
        bool operator!=(const BasicItemInfo& other) const { return !(*this == other); }
    };

    static QString itemName(int id);
    static QString itemDisplayName(int id);
    static QString itemUnit(int id);
    static int itemFromDisplayName(const QString& text);

    static bool isVoltageItem(int id);
    static bool isCurrentItem(int id);
    static bool isPowerItem(int id);
    static bool isIntegrationItem(int id);
    static bool isHarmonicItem(int id);
    static bool isDistortionItem(int id);

    // Registers BasicItemInfo (and its list type) with the meta-type system
    // and its stream operators; idempotent. Runs once before main as well.
    static void registerMetaTypes();

private:
    explicit PABasicItem(QObject* parent = nullptr) : QObject(parent) {}

    static const QMap<int, QString> s_names;
    static const QMap<int, QString> s_displayNames;
    static const QMap<int, QString> s_units;
};

Q_DECLARE_METATYPE(PABasicItem::BasicItemInfo)

QDataStream& operator<<(QDataStream& out, const PABasicItem::BasicItemInfo& info);
QDataStream& operator>>(QDataStream& in, PABasicItem::BasicItemInfo& info);
