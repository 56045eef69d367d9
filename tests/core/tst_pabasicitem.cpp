/*
 * Checks the static lookups that map a numeric item id to its name, display name, unit and
 * categories, and the way back from a display name to an id. Expected values are written out row
 * by row, and Qt Test feeds each row to the test function whose name the _data function shares.
 * The last two tests cover BasicItemInfo, the small record that carries an item id with an order
 * and a flag, in its byte form and inside containers and variants.
 */
#include "support/testenv.h"

#include "core/pabasicitem.h"

#include <QBuffer>
#include <QDataStream>
#include <QVariant>

class TestPABasicItem : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void outsideTheTableIsEmpty();
    void fromDisplayName_data();
    void fromDisplayName();
    void categories_data();
    void categories();
    void streamForm();
    void streamRoundTripAndVariant();
};

// The rows are samples from ids 0 to 72, the first and last of the table. An empty unit is an
// expected value and not a gap: the lookup has to return an empty string there.
void TestPABasicItem::names_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("unit");

    // Id 0 is a real entry with the name "None", unlike ids outside the table, which give an empty
    // name.
    QTest::newRow("none") << 0 << "None"
                          << "None"
                          << "";
    QTest::newRow("Urms") << 1 << "Urms"
                          << "Urms"
                          << "V";
    QTest::newRow("Irms") << 2 << "Irms"
                          << "Irms"
                          << "A";
    QTest::newRow("S") << 12 << "S"
                       << "S"
                       << "VA";
    QTest::newRow("Q") << 13 << "Q"
                       << "Q"
                       << "var";
    QTest::newRow("lambda") << 14 << "lamda" << QString::fromUtf8("λ") << "";
    QTest::newRow("phi") << 15 << "Fai" << QString::fromUtf8("φ") << QString::fromUtf8("°");
    QTest::newRow("FreqI") << 17 << "FreqI"
                           << "FreqI"
                           << "Hz";
    QTest::newRow("U+peak") << 18 << "U+peak"
                            << "U+peak"
                            << "V";
    QTest::newRow("I-peak") << 21 << "I-peak"
                            << "I-peak"
                            << "A";
    QTest::newRow("P-peak") << 23 << "P-peak"
                            << "P-peak"
                            << "W";
    QTest::newRow("CfU") << 24 << "CfU"
                         << "CfU"
                         << "";
    QTest::newRow("Time") << 27 << "Time"
                          << "Time"
                          << "";
    QTest::newRow("WP-") << 30 << "WP-"
                         << "WP-"
                         << "Wh";
    QTest::newRow("q+") << 32 << "q+"
                        << "q+"
                        << "Ah";
    QTest::newRow("WS") << 34 << "WS"
                        << "WS"
                        << "VAh";
    QTest::newRow("WQ") << 35 << "WQ"
                        << "WQ"
                        << "varh";
    QTest::newRow("U(*)") << 36 << "U(*)"
                          << "U(*)"
                          << "V";
    QTest::newRow("S(*)") << 39 << "S(*)"
                          << "S(*)"
                          << "VA";
    QTest::newRow("lamda(*)") << 41 << "lamda(*)" << QString::fromUtf8("λ(*)") << "";
    QTest::newRow("Fai(*)") << 42 << "Fai(*)" << QString::fromUtf8("φ(*)") << QString::fromUtf8("°");
    QTest::newRow("FaiU(*)") << 43 << "FaiU(*)" << QString::fromUtf8("φU(*)") << QString::fromUtf8("°");
    QTest::newRow("FaiI(*)") << 44 << "FaiI(*)" << QString::fromUtf8("φI(*)") << QString::fromUtf8("°");
    QTest::newRow("Z(*)") << 45 << "Z(*)"
                          << "Z(*)" << QString::fromUtf8("Ω");
    QTest::newRow("Xp(*)") << 49 << "Xp(*)"
                           << "Xp(*)" << QString::fromUtf8("Ω");
    QTest::newRow("Phdf(*)") << 52 << "Phdf(*)"
                             << "Phdf(*)"
                             << "%";
    QTest::newRow("K-factor") << 56 << "K-factor"
                              << "K-factor"
                              << "";
    QTest::newRow("Utif") << 59 << "Utif"
                          << "Utif"
                          << "";
    QTest::newRow("hcf") << 62 << "hcf"
                         << "hcf"
                         << "%";
    QTest::newRow("Math") << 63 << "Math"
                          << "Math"
                          << "";
    QTest::newRow("DeltaU1") << 64 << "DeltaU1" << QString::fromUtf8("ΔU1") << "V";
    QTest::newRow("DeltaUSIGM") << 67 << "DeltaUSIGM" << QString::fromUtf8("ΔUΣ") << "V";
    QTest::newRow("DeltaI") << 68 << "DeltaI" << QString::fromUtf8("ΔI") << "A";
    QTest::newRow("DeltaP3") << 71 << "DeltaP3" << QString::fromUtf8("ΔP3") << "W";
    QTest::newRow("DeltaPSIGM") << 72 << "DeltaPSIGM" << QString::fromUtf8("ΔPΣ") << "W";
}

void TestPABasicItem::names()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QFETCH(QString, display);
    QFETCH(QString, unit);
    QCOMPARE(PABasicItem::itemName(id), name);
    QCOMPARE(PABasicItem::itemDisplayName(id), display);
    QCOMPARE(PABasicItem::itemUnit(id), unit);
}

void TestPABasicItem::outsideTheTableIsEmpty()
{
    // -1 and 73 lie directly on either side of the valid ids 0 to 72, and 1000 is far beyond.
    for (int id : {-1, 73, 1000}) {
        QVERIFY(PABasicItem::itemName(id).isEmpty());
        QVERIFY(PABasicItem::itemDisplayName(id).isEmpty());
        QVERIFY(PABasicItem::itemUnit(id).isEmpty());
    }
    // Exactly fifteen display names differ from their ASCII names.
    int greek = 0;
    // Every id below ItemCount must have a name. Counting the differing names also guards ids that
    // names_data does not list: its rows show eleven of the fifteen, namely 14, 15, 41 to 44, 64,
    // 67, 68, 71 and 72.
    for (int id = 0; id < PABasicItem::ItemCount; ++id) {
        QVERIFY(!PABasicItem::itemName(id).isEmpty());
        if (PABasicItem::itemName(id) != PABasicItem::itemDisplayName(id))
            ++greek;
    }
    QCOMPARE(greek, 15);
}

// 0 is both the id of "None" and the answer for a text that matches no display name, so the result
// alone does not tell the two apart. The match is exact, case included, and an ASCII name counts
// only where it is also the display name, as for Urms.
void TestPABasicItem::fromDisplayName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("id");
    QTest::newRow("phi(*)") << QString::fromUtf8("φ(*)") << 42;
    QTest::newRow("ASCII form is not a display name") << "Fai(*)" << 0;
    QTest::newRow("Urms") << "Urms" << 1;
    QTest::newRow("case-sensitive") << "urms" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("delta sigma") << QString::fromUtf8("ΔPΣ") << 72;
}

void TestPABasicItem::fromDisplayName()
{
    QFETCH(QString, text);
    QFETCH(int, id);
    QCOMPARE(PABasicItem::itemFromDisplayName(text), id);
}

// Each flags string has six places, one per predicate; a dot expects false and anything else true,
// the letters being there for the reader only.
void TestPABasicItem::categories_data()
{
    QTest::addColumn<int>("id");
    // voltage, current, power, integration, harmonic, distortion
    QTest::addColumn<QString>("flags");
    QTest::newRow("Urms") << 1 << "V.....";
    QTest::newRow("U-peak") << 20 << "V.....";
    QTest::newRow("Irmn") << 10 << ".I....";
    QTest::newRow("I+peak") << 19 << ".I....";
    QTest::newRow("P") << 11 << "..P...";
    QTest::newRow("Q") << 13 << "..P...";
    QTest::newRow("lambda is no power item") << 14 << "......";
    QTest::newRow("P-peak") << 23 << "..P...";
    QTest::newRow("Pc") << 26 << "......";
    QTest::newRow("Time") << 27 << "......";
    QTest::newRow("WP") << 28 << "...W..";
    QTest::newRow("WQ") << 35 << "...W..";
    QTest::newRow("U(*)") << 36 << "....H.";
    // Categories can overlap: this distortion item is harmonic as well, so both places are set.
    QTest::newRow("Uhdf(*)") << 50 << "....HD";
    QTest::newRow("Uthd") << 53 << "....HD";
    QTest::newRow("Pthd") << 55 << "....HD";
    QTest::newRow("K-factor") << 56 << "......";
    QTest::newRow("DeltaU1") << 64 << "......";
    QTest::newRow("none") << 0 << "......";
}

// Checking all six predicates for every row also catches a category that wrongly claims an item.
void TestPABasicItem::categories()
{
    QFETCH(int, id);
    QFETCH(QString, flags);
    QCOMPARE(PABasicItem::isVoltageItem(id), flags.at(0) != '.');
    QCOMPARE(PABasicItem::isCurrentItem(id), flags.at(1) != '.');
    QCOMPARE(PABasicItem::isPowerItem(id), flags.at(2) != '.');
    QCOMPARE(PABasicItem::isIntegrationItem(id), flags.at(3) != '.');
    QCOMPARE(PABasicItem::isHarmonicItem(id), flags.at(4) != '.');
    QCOMPARE(PABasicItem::isDistortionItem(id), flags.at(5) != '.');
}

void TestPABasicItem::streamForm()
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // The record is written as three 32-bit integers in QDataStream's big-endian default and
        // one byte for the flag: 3, 11 (0x0b), 1 and 01, which makes 13 bytes in all.
        out << PABasicItem::BasicItemInfo(3, 11, 1, true);
    }
    QCOMPARE(bytes.toHex(), QByteArray("000000030000000b0000000101"));

    PABasicItem::BasicItemInfo def;
    QCOMPARE(def.order, 1);
    QCOMPARE(def.flag, false);
}

void TestPABasicItem::streamRoundTripAndVariant()
{
    const QVector<PABasicItem::BasicItemInfo> items{{0, 1, 1, false}, {2, 37, 5, true}, {3, 72, 1, false}};
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        // QVector's stream operator writes the length and then calls the record's own operator for
        // each element; the closing brace ends the writer before the bytes are read.
        out << items;
    }
    QVector<PABasicItem::BasicItemInfo> back;
    QDataStream in(bytes);
    in >> back;
    QCOMPARE(back, items);

    // A truncated stream leaves the target untouched.
    PABasicItem::BasicItemInfo target(1, 2, 3, false);
    // Seven bytes hold the first integer, 3, and three bytes of the second. A reader that filled
    // the fields one by one would have changed the first field from 1 to 3 before running out.
    QDataStream shortIn(QByteArray::fromHex("00000003000000"));
    shortIn >> target;
    QCOMPARE(target, PABasicItem::BasicItemInfo(1, 2, 3, false));

    // The type is known to the meta-type system by its name, with stream
    // operators, so it can travel in a QVariant and in queued signals.
    const int id = QMetaType::type("PABasicItem::BasicItemInfo");
    QVERIFY(id != QMetaType::UnknownType);
    // qMetaTypeId would register the type by itself, so it has to run after the lookup by name, or
    // a missing registration would stay hidden.
    QCOMPARE(id, qMetaTypeId<PABasicItem::BasicItemInfo>());
    QVariant v = QVariant::fromValue(PABasicItem::BasicItemInfo(2, 37, 5, true));
    QByteArray vbytes;
    {
        QDataStream out(&vbytes, QIODevice::WriteOnly);
        // A QVariant saves a custom type through the stream operators registered for it and stores
        // the type's name, by which the reader finds it again.
        out << v;
    }
    QVariant vback;
    QDataStream vin(vbytes);
    vin >> vback;
    QCOMPARE(vback.value<PABasicItem::BasicItemInfo>(), PABasicItem::BasicItemInfo(2, 37, 5, true));
}

TESMOND_TEST_MAIN(TestPABasicItem)
#include "tst_pabasicitem.moc"
