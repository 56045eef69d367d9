/*
 * Checks the lookup tables that translate display item names between the instrument's spelling and
 * the program's, and the lists of choices built on them. The tests are driven by data rows and
 * need neither a worker nor a device. Unknown names and positions outside a table are part of the
 * contract: each has a fixed result that is checked here.
 */
#include "support/testenv.h"

#include "setup/system/displayitems.h"

#include <QtTest>

// The tables of the instrument's display items: conversions both ways with
// their fall-backs, the stored positions of the normal functions, and the
// choices per item and mode.
class TestDisplayItems : public QObject
{
    Q_OBJECT

private slots:
    void conversions_data();
    void conversions();
    void everyRowConvertsBothWays();
    void storedPositions_data();
    void storedPositions();
    void choices_data();
    void choices();
};

// backAgain is false where the result is a fall-back: "Watts" gives "U", but "U" cannot lead back
// to "Watts".
void TestDisplayItems::conversions_data()
{
    QTest::addColumn<QString>("instrument");
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("backAgain");
    QTest::newRow("THD_A%") << "THD_A%"
                            << "Ithd" << true;
    QTest::newRow("PF") << "PF" << QString::fromUtf8("λ") << true;
    QTest::newRow("VPhi") << "VPhi" << QString::fromUtf8("φU") << true;
    QTest::newRow("MATH is the same") << "MATH"
                                      << "MATH" << true;
    QTest::newRow("unknown instrument name") << "Watts"
                                             << "U" << false;
    QTest::newRow("case matters") << "thd_a%"
                                  << "U" << false;
    QTest::newRow("empty") << ""
                           << "U" << false;
}

void TestDisplayItems::conversions()
{
    QFETCH(QString, instrument);
    QFETCH(QString, program);
    QFETCH(bool, backAgain);
    QCOMPARE(DisplayItems::toProgramName(instrument), program);
    if (backAgain)
        QCOMPARE(DisplayItems::toInstrumentName(program), instrument);
}

// The two lists are parallel, so a name and its counterpart share a row, and adding to one means
// adding to the other at the same place. Names must also be unique within a list, or the lookup of
// a later duplicate would give the wrong row.
void TestDisplayItems::everyRowConvertsBothWays()
{
    const QStringList& program = DisplayItems::programNames();
    const QStringList& instrument = DisplayItems::instrumentNames();
    QCOMPARE(program.size(), 31);
    QCOMPARE(instrument.size(), 31);
    for (int row = 0; row < program.size(); ++row) {
        QCOMPARE(DisplayItems::toInstrumentName(program.at(row)), instrument.at(row));
        QCOMPARE(DisplayItems::toProgramName(instrument.at(row)), program.at(row));
    }
    // The fall-back to the instrument's side is "V", while the other direction falls back to "U".
    QCOMPARE(DisplayItems::toInstrumentName(QStringLiteral("Nothing")), QStringLiteral("V"));
}

// Stored positions run from 0 to 31. Values outside are clamped to the nearer end, so 40 reads as
// 31 and -1 as 0.
void TestDisplayItems::storedPositions_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << 0 << "U";
    QTest::newRow("MATH") << 20 << "MATH";
    QTest::newRow("FreqU") << 21 << "FreqU";
    QTest::newRow("last") << 31 << QString::fromUtf8("ΔPΣ");
    QTest::newRow("beyond selects the last") << 40 << QString::fromUtf8("ΔPΣ");
    QTest::newRow("negative selects the first") << -1 << "U";
}

void TestDisplayItems::storedPositions()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(DisplayItems::allFunctionList().size(), 32);
    QCOMPARE(DisplayItems::functionAt(index), name);
    // A clamped position does not come back: 40 gives the last name, whose own index is 31.
    if (index >= 0 && index < 32)
        QCOMPARE(DisplayItems::functionIndex(name), index);
    // "Ithd" is a valid program name in the conversion table but not a normal function, so it has
    // no position.
    QCOMPARE(DisplayItems::functionIndex(QStringLiteral("Ithd")), -1);
}

// Items run from 0 to 3, with separate lists for the normal and harmonics modes. The positions
// just past either end give an empty list.
void TestDisplayItems::choices_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<bool>("harmonics");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("A normal") << 0 << false << QStringList{"U", "I", "P", "S", "Q", "Time"};
    QTest::newRow("B normal") << 1 << false
                              << QStringList{"U", "I", "P", QString::fromUtf8("λ"), QString::fromUtf8("φ")};
    QTest::newRow("C harmonics: the basic items only") << 2 << true << QStringList{"U", "I", "P"};
    QTest::newRow("D harmonics") << 3 << true << QStringList{"U",     "I",     "P",    QString::fromUtf8("λ"),
                                                             "FreqU", "FreqI", "Uthd", "Ithd"};
    QTest::newRow("no item 4") << 4 << false << QStringList();
    QTest::newRow("no item -1") << -1 << true << QStringList();
}

void TestDisplayItems::choices()
{
    QFETCH(int, item);
    QFETCH(bool, harmonics);
    QFETCH(QStringList, names);
    QStringList copy = DisplayItems::itemFunctionList(item, harmonics);
    QCOMPARE(copy, names);
    // A copy: changing it leaves the table alone.
    copy << QStringLiteral("X");
    QCOMPARE(DisplayItems::itemFunctionList(item, harmonics), names);
    if (item == 2 && !harmonics)
        QCOMPARE(copy.size(), 17);
}

TESMOND_TEST_MAIN(TestDisplayItems)
#include "tst_displayitems.moc"
