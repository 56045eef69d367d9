/*
 * Calls the SimTrend functions directly: the load and voltage factors as functions of time, and
 * applyCommand(), which turns one command into a key of an override map. The last test instead
 * asks an InstrumentSimulator for its settings text, with no connection opened, and reads the
 * trend defaults from it. Those defaults explain some command results, because a command that
 * changes one bit starts from the default mask when the map has no entry yet.
 */
#include "support/testenv.h"

#include "simulator/instrumentsimulator.h"
#include "simulator/simtrend.h"

#include <QSettings>
#include <QTemporaryFile>

#include <cstring>

// The simulated instrument's trend side: the slow load changes that keep a
// trend alive, and the trend display commands taken over into the settings
// it reports.
class TestSimTrend : public QObject
{
    Q_OBJECT

private slots:
    void loadDriftsSlowly();
    void commandsChangeTheSettings_data();
    void commandsChangeTheSettings();
    void refusedCommandsChangeNothing_data();
    void refusedCommandsChangeNothing();
    void reportedSettingsCarryTheTrendKeys();
};

namespace {

// Reads one key of an INI text the way the program does.
QString iniValue(const QByteArray& text, const QString& key)
{
    // The name stays valid after close(), which also writes out the buffer, and the file is
    // removed when the function returns. A failed open gives a text that matches no expected
    // value.
    QTemporaryFile file;
    if (!file.open())
        return QStringLiteral("<no file>");
    file.write(text);
    file.close();
    return QSettings(file.fileName(), QSettings::IniFormat).value(key).toString();
}

} // namespace

void TestSimTrend::loadDriftsSlowly()
{
    for (int e = 0; e < 3; ++e) {
        QCOMPARE(SimTrend::loadFactor(0.0, e), 1.0);
        // Both start outside the range of the factor, so the first sample replaces them.
        double low = 10, high = 0;
        // Ten minutes in steps of one second, enough for the swing between low and high to show.
        for (int t = 0; t < 600; ++t) {
            const double f = SimTrend::loadFactor(t, e);
            low = qMin(low, f);
            high = qMax(high, f);
            // Slow: within a second it moves by less than 2 %.
            QVERIFY(std::abs(SimTrend::loadFactor(t + 1, e) - f) < 0.02);
        }
        // Visible, and the currents stay in their ranges.
        QVERIFY2(high - low > 0.1, qPrintable(QString::number(high - low)));
        QVERIFY(low > 0.8 && high < 1.15);
    }
    QCOMPARE(SimTrend::voltageFactor(0.0), 1.0);
    // After 15 s the voltage is up by 0.8 %, for example 230 V becomes 231.84 V.
    QVERIFY(std::abs(SimTrend::voltageFactor(15.0) - 1.008) < 1e-9);
}

void TestSimTrend::commandsChangeTheSettings_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    // The time is stored in seconds: 3min is 3 * 60 = 180. The commands end in a space and a
    // newline, which must not get into the value.
    QTest::newRow("time/div") << QByteArray("DISPlay:TRENd:TIME 3min \n") << "TimePerDiv" << "180";
    QTest::newRow("label off") << QByteArray("DISPlay:TRENd:SHOW:LABel 0 \n") << "IsTrendInfoOn" << "false";
    QTest::newRow("scale on") << QByteArray("DISPlay:TRENd:SHOW:SCALe 1 \n") << "IsScalingOn" << "true";
    QTest::newRow("dots") << QByteArray("DISPlay:TRENd:SHOW:STYLe Dot \n") << "TrendStyle" << "1";
    QTest::newRow("graticule") << QByteArray("DISPlay:TRENd:SHOW:BACKground 2 \n") << "BackGrooundStyle" << "2";
    QTest::newRow("cursor on") << QByteArray("DISPlay:TRENd:CURsor:STATe 1 \n") << "IsCursorOn" << "true";
    // Cursor items count from 1 in the command and from 0 in the setting, so 4 becomes 3; the
    // position below is taken over unchanged.
    QTest::newRow("C1 item") << QByteArray("DISPlay:TRENd:CURsor:C1+Item 4 \n") << "CursorOneObject" << "3";
    QTest::newRow("C2 position") << QByteArray("DISPlay:TRENd:CURsor:C2xPos 900 \n") << "CursorTwoPosition"
                                 << "900";
    QTest::newRow("linkage") << QByteArray("DISPlay:TRENd:CURsor:LINKage 1 \n") << "IsCursorConnected"
                             << "true";
    // TrendSource has one bit per channel. The default -1 has all bits set, and clearing bit 2 for
    // T3 gives -1 - 4 = -5.
    QTest::newRow("T3 off") << QByteArray("DISPlay:TRENd:ITEM:SWITch T3, 0 \n") << "TrendSource" << "-5";
    QTest::newRow("all off") << QByteArray("DISPlay:TRENd:ITEM:SWITch ALL, 0 \n") << "TrendSource" << "0";
    // Channels T1 to T8 use the keys T0 to T7. The function number is translated rather than
    // copied: 63 becomes 84.
    QTest::newRow("Math is 84") << QByteArray("DISPlay:TRENd:ITEM:FUNCtion T2, 63 \n") << "T1-ObjectIndex"
                                << "84";
    QTest::newRow("sum element is 5") << QByteArray("DISPlay:TRENd:ITEM:ELEMent T8, 3 \n") << "T7-ChannelIndex"
                                      << "5";
    // An element of -1 is not stored as it stands; the setting gets 1.
    QTest::newRow("no element is 1") << QByteArray("DISPlay:TRENd:ITEM:ELEMent T1, -1 \n") << "T0-ChannelIndex"
                                     << "1";
    QTest::newRow("order") << QByteArray("DISPlay:TRENd:ITEM:ORDer T5, 7 \n") << "T4-OrderNum" << "7";
    QTest::newRow("manual") << QByteArray("DISPlay:TRENd:ITEM:MODE T1, MANUal \n") << "T0-ScaleMode" << "1";
    QTest::newRow("upper") << QByteArray("DISPlay:TRENd:ITEM:UPPer T1, 230.1 \n") << "T0-UpperScale" << "230.1";
    // The limit keeps its exponent form, so the comparison is with the text 1e-05.
    QTest::newRow("lower") << QByteArray("DISPlay:TRENd:ITEM:LOWer T1, 1e-05 \n") << "T0-DownScale" << "1e-05";
}

void TestSimTrend::commandsChangeTheSettings()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QMap<QString, QString> overrides;
    QVERIFY(SimTrend::applyCommand(overrides, command));
    // applyCommand() stores the full key, while the table gives only the part after this group.
    QCOMPARE(overrides.value(QStringLiteral("GUI/Trend/") + key), value);
}

void TestSimTrend::refusedCommandsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("not a trend command") << QByteArray("DISPlay:MODE trend \n");
    QTest::newRow("unknown time") << QByteArray("DISPlay:TRENd:TIME 2min \n");
    QTest::newRow("channel 9") << QByteArray("DISPlay:TRENd:ITEM:ORDer T9, 3 \n");
    // Items start at 1, so 0 has no place in the setting, which is one lower.
    QTest::newRow("cursor item 0") << QByteArray("DISPlay:TRENd:CURsor:C1+Item 0 \n");
    QTest::newRow("function 99") << QByteArray("DISPlay:TRENd:ITEM:FUNCtion T1, 99 \n");
    QTest::newRow("no value") << QByteArray("DISPlay:TRENd:ITEM:UPPer T1 \n");
}

void TestSimTrend::refusedCommandsChangeNothing()
{
    QFETCH(QByteArray, command);
    QMap<QString, QString> overrides;
    // Here false covers a bad argument as well as a foreign command, unlike SimStore::apply(),
    // which returns true for a storage command it refuses.
    QVERIFY(!SimTrend::applyCommand(overrides, command));
    QVERIFY(overrides.isEmpty());
}

void TestSimTrend::reportedSettingsCarryTheTrendKeys()
{
    InstrumentSimulator sim;
    const QByteArray text = sim.settingsText();
    QCOMPARE(iniValue(text, QStringLiteral("GUI/Trend/T0-ObjectIndex")), QStringLiteral("1"));
    QCOMPARE(iniValue(text, QStringLiteral("GUI/Trend/T7-ObjectIndex")), QStringLiteral("13"));
    QCOMPARE(iniValue(text, QStringLiteral("GUI/Trend/T3-OrderNum")), QStringLiteral("1"));
    // Key T3 belongs to the fourth channel, T4, as the keys count from 0.
    QCOMPARE(iniValue(text, QStringLiteral("GUI/Trend/T3-ChannelIndex")), QStringLiteral("2"));
    // As a signed number -1 has all bits set, so every channel starts switched on.
    QCOMPARE(iniValue(text, QStringLiteral("GUI/Trend/TrendSource")), QStringLiteral("-1"));
}

TESMOND_TEST_MAIN(TestSimTrend)
#include "tst_simtrend.moc"
