/*
 * Table-driven checks of SimStore::apply() and SimStore::tick(), called directly without a socket
 * or a simulator object. apply() takes one command text and changes either a SimStatus or a map of
 * settings keys; tick() later reads that map to decide when a record is due and when storing ends.
 * Qt Test runs a slot ending in _data first, then the slot of the same name once per row. The
 * status, the map and the clock are locals of the tests, so no row sees what another one left
 * behind.
 */
#include "support/testenv.h"

#include "simulator/simframe.h"
#include "simulator/simstore.h"

// The simulated instrument's own storage: the storage commands taken over
// into its state and settings, and the records it counts while storing.
class TestSimStore : public QObject
{
    Q_OBJECT

private slots:
    void states_data();
    void states();
    void settingsCommands_data();
    void settingsCommands();
    void counting_data();
    void counting();
};

void TestSimStore::states_data()
{
    // In both state columns 0 is storing, 1 is stopped and 2 is reset.
    QTest::addColumn<quint32>("from"); // with 5 records stored
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<quint32>("state");
    QTest::addColumn<quint32>("count");
    using L = QList<QByteArray>;
    // A start clears the count only when it comes from reset: the 5 records drop to 0 here, while
    // a start from state 1 or 0 keeps them.
    QTest::newRow("start from reset") << 2u << L{"STOR:OPER START"} << 0u << 0u;
    QTest::newRow("stop") << 0u << L{"STOR:OPER STOP"} << 1u << 5u;
    QTest::newRow("stop while reset") << 2u << L{"STOR:OPER STOP"} << 2u << 5u;
    QTest::newRow("resume keeps the count") << 1u << L{"STOR:OPER START"} << 0u << 5u;
    QTest::newRow("start while storing") << 0u << L{"STOR:OPER START"} << 0u << 5u;
    QTest::newRow("reset clears") << 1u << L{"STOR:OPER RESET"} << 2u << 0u;
    QTest::newRow("any letter case") << 1u << L{"stor:oper reset"} << 2u << 0u;
}

void TestSimStore::states()
{
    QFETCH(quint32, from);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(quint32, state);
    QFETCH(quint32, count);
    SimStatus status;
    status.storeStatus = from;
    status.storeCount = 5;
    QMap<QString, QString> settings;
    // The operation commands must be recognised and work on the status alone, which is why the
    // settings map has to be empty afterwards.
    for (const QByteArray& c : commands)
        QVERIFY(SimStore::apply(c, status, settings));
    QCOMPARE(status.storeStatus, state);
    QCOMPARE(status.storeCount, count);
    QVERIFY(settings.isEmpty());
}

void TestSimStore::settingsCommands_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");
    auto row = [](const char* name, const QByteArray& c, const QStringList& k, const QStringList& v) {
        QTest::newRow(name) << c << k << v;
    };
    row("mode", "STORe:CONTrol:MODe 1", {"GUI/File/StoreMode"}, {"1"});
    row("count", "STORe:CONTrol:COUNt 250", {"GUI/File/StoreCount"}, {"250"});
    // Hours, minutes and seconds are stored as seconds: 1 * 3600 + 2 * 60 + 5 = 3725.
    row("stop time", "STORe:CONTrol:STop 1,2,5", {"GUI/File/StopTime"}, {"3725"});
    // The interval is written as a total and as its three parts, because tick() reads one form or
    // the other depending on its mirroring argument.
    row("interval", ":STORe:INTerval 1,2,5",
        {"GUI/File/StoreTimeGap", "SYS/StoreTimeH", "SYS/StoreTimeM", "SYS/StoreTimeS"},
        {"3725", "1", "2", "5"});
    row("save type", ":STORe:SAVETYPESTATE 0", {"SYS/SAVETYPESTATE"}, {"0"});
    // The number picks the key and the letters pick a bit of its mask: P is bit 14, so the stored
    // text is 16384.
    row("item on", "STORe:ITEM:ELEMent 2,P,1", {"Element2/Store/BaiscMask"}, {QString::number(1 << 14)});
    row("item word with lower case", "STORe:ITEM:ELEMent 1,qAN,1", {"Element1/Store/BaiscMask"},
        {QString::number(1 << 27)});
    // Bit 59 does not fit a 32-bit int, so the shift has to start from a quint64.
    row("difference of the sum", "STORe:ITEM:ELEMent 4,DPS,1", {"Element4/Store/BaiscMask"},
        {QString::number(quint64(1) << 59)});
    // All fills bits 0 to 42 for an element, but bits 0 to 59 for the sum, which has more items.
    row("all of an element", "STORe:ITEM:ELEMent 3,All,1", {"Element3/Store/BaiscMask"},
        {QString::number((quint64(1) << 43) - 1)});
    row("all of the sum", "STORe:ITEM:ELEMent 4,All,1", {"Element4/Store/BaiscMask"},
        {QString::number((quint64(1) << 60) - 1)});
    // Waveforms have a mask of their own, in which WaveI is bit 1, hence the value 2.
    row("wave", "STORe:ITEM:ELEMent 3,WaveI,1", {"Element3/Store/WaveMask"}, {"2"});
    // Refused: the settings stay as they were.
    row("unknown item", "STORe:ITEM:ELEMent 1,URMS;X,1", {}, {});
    row("element 5", "STORe:ITEM:ELEMent 5,P,1", {}, {});
    row("wave of the sum", "STORe:ITEM:ELEMent 4,WaveU,1", {}, {});
    row("bad minutes", "STORe:CONTrol:STop 1,60,0", {}, {});
    row("bad mode", "STORe:CONTrol:MODe 2", {}, {});
}

void TestSimStore::settingsCommands()
{
    QFETCH(QByteArray, command);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    SimStatus status;
    QMap<QString, QString> settings;
    // This holds for the refused rows too: true means that the text was a storage command, not
    // that its argument was accepted.
    QVERIFY(SimStore::apply(command, status, settings));
    // QMap::keys() returns ascending order, so a copy is sorted for the comparison; the unsorted
    // list still pairs each key with its value by index.
    QStringList sortedKeys = keys;
    sortedKeys.sort();
    QCOMPARE(settings.keys(), sortedKeys);
    for (int i = 0; i < keys.size(); ++i)
        QCOMPARE(settings.value(keys[i]), values[i]);
    QCOMPARE(status.storeStatus, 2u);
    // Switching an item off again clears only its bit.
    if (command.endsWith(",1") && command.contains("ITEM") && !command.contains("All") && !keys.isEmpty()) {
        // Replacing the final 1 by 0 empties a mask that held one bit, and the key must stay with
        // the text 0 instead of vanishing.
        QVERIFY(SimStore::apply(command.left(command.size() - 1) + '0', status, settings));
        QCOMPARE(settings.value(keys[0]), QStringLiteral("0"));
    }
    QVERIFY(!SimStore::apply("INTEG:STAR", status, settings));
}

void TestSimStore::counting_data()
{
    QTest::addColumn<bool>("mirroring");
    QTest::addColumn<QStringList>("settings"); // key=value
    QTest::addColumn<bool>("hold");
    QTest::addColumn<quint32>("count"); // after 10 s in frames of 0.25 s
    QTest::addColumn<quint32>("state");
    QTest::newRow("1 s, mirroring") << true << QStringList{"GUI/File/StoreTimeGap=1"} << false << 10u << 0u;
    // Without mirroring the SYS parts count: 10 s / 2 s gives 5 records, and the GUI gap of 9 must
    // be ignored.
    QTest::newRow("2 s, other model")
        << false << QStringList{"SYS/StoreTimeS=2", "GUI/File/StoreTimeGap=9"} << false << 5u << 0u;
    QTest::newRow("every frame") << true << QStringList{"GUI/File/StoreTimeGap=0"} << false << 40u << 0u;
    // Reaching the wanted count stops the storing by itself, so the state ends as 1 although no
    // stop was sent.
    QTest::newRow("count reached") << true << QStringList{"GUI/File/StoreTimeGap=1", "GUI/File/StoreCount=4"}
                                   << false << 4u << 1u;
    QTest::newRow("timer ends it") << true
                                   << QStringList{"GUI/File/StoreTimeGap=1", "GUI/File/StoreMode=1",
                                                  "GUI/File/StopTime=3"}
                                   << false << 3u << 1u;
    // Holding suppresses the records but does not end the storing: the state stays 0.
    QTest::newRow("held") << true << QStringList{"GUI/File/StoreTimeGap=1"} << true << 0u << 0u;
}

void TestSimStore::counting()
{
    QFETCH(bool, mirroring);
    QFETCH(QStringList, settings);
    QFETCH(bool, hold);
    QFETCH(quint32, count);
    QFETCH(quint32, state);
    QMap<QString, QString> keys;
    for (const QString& kv : settings)
        keys.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    SimStatus status;
    SimStore::Clock clock;
    QVERIFY(!SimStore::tick(status, keys, clock, 0.25, hold, mirroring)); // reset: nothing
    QVERIFY(SimStore::apply("STOR:OPER START", status, keys));
    // 40 frames of 0.25 s make the 10 s of the table. 0.25 is exact in binary, so adding it up
    // brings no rounding error near an interval's end.
    for (int i = 0; i < 40; ++i)
        SimStore::tick(status, keys, clock, 0.25, hold, mirroring);
    QCOMPARE(status.storeCount, count);
    QCOMPARE(status.storeStatus, state);
    // Stopped, it counts no further.
    SimStore::apply("STOR:OPER STOP", status, keys);
    const quint32 stopped = status.storeCount;
    // Hold is off here, so it must be the stop that keeps the count still. The 8 frames span 2 s,
    // long enough for another record at the intervals of 0, 1 and 2 s.
    for (int i = 0; i < 8; ++i)
        QVERIFY(!SimStore::tick(status, keys, clock, 0.25, false, mirroring));
    QCOMPARE(status.storeCount, stopped);
}

TESMOND_TEST_MAIN(TestSimStore)
#include "tst_simstore.moc"
