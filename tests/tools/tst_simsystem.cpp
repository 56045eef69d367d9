/*
 * Sends command text over a local TCP connection to a running InstrumentSimulator and then checks
 * its settings as an INI reader would see them. send() returns once the simulator has listed the
 * new commands, and setting() parses settingsText() afresh on each call, so a test must send first
 * and look second. init() and cleanup() surround each data row, which gives every row a new
 * simulator with default settings.
 */
#include "support/testenv.h"

#include "simulator/instrumentsimulator.h"

#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryFile>

// The simulated instrument's utility preferences and display items: each
// command lands in the settings the instrument reports, an argument it
// would refuse changes nothing, and "*RST" brings the defaults back.
class TestSimSystem : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandsReachTheSettings_data();
    void commandsReachTheSettings();
    void resetBringsTheDefaults();

private:
    void send(const QByteArray& command);
    QString setting(const QString& key) const;

    // Both are owned by the fixture through plain pointers: init() creates them and cleanup()
    // deletes them.
    InstrumentSimulator* m_sim = nullptr;
    QTcpSocket* m_socket = nullptr;
};

void TestSimSystem::init()
{
    m_sim = new InstrumentSimulator;
    QVERIFY(m_sim->listen());
    m_socket = new QTcpSocket;
    m_socket->connectToHost(QHostAddress::LocalHost, m_sim->port());
    QVERIFY(m_socket->waitForConnected(3000));
}

void TestSimSystem::cleanup()
{
    // The client goes first, so the simulator still exists while the connection is closed.
    delete m_socket;
    delete m_sim;
}

void TestSimSystem::send(const QByteArray& command)
{
    // The count is taken before writing, so that commands handled early are not missed.
    const int before = m_sim->commands().size();
    m_socket->write(command);
    QVERIFY(m_socket->waitForBytesWritten(1000));
    // One command is expected per newline, so the text must end each command with one; without any
    // newline this would wait for nothing. QTRY_VERIFY runs the event loop between its checks.
    QTRY_VERIFY(m_sim->commands().size() >= before + command.count('\n'));
}

QString TestSimSystem::setting(const QString& key) const
{
    // QSettings reads INI data from a file, not from memory. The file is deleted when this object
    // goes out of scope, so the value has to be read before that.
    QTemporaryFile file;
    if (!file.open())
        return QStringLiteral("(no file)");
    file.write(m_sim->settingsText());
    // The text may still sit in the buffer of the open file; unflushed, QSettings could read a
    // shorter or empty one.
    file.flush();
    QSettings ini(file.fileName(), QSettings::IniFormat);
    // Must come before the first read, since the codec is applied when the file is parsed.
    ini.setIniCodec("UTF-8");
    return ini.value(key).toString();
}

void TestSimSystem::commandsReachTheSettings_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("resolution") << QByteArray("DISP:UTIL:RESO 4\n") << "SYS/PRESOLUTION" << "4";
    // 9 is refused, so the expected 5 is the default of the fresh simulator. The other refused
    // rows expect their defaults in the same way.
    QTest::newRow("resolution refused") << QByteArray("DISP:UTIL:RESO 9\n") << "SYS/PRESOLUTION" << "5";
    QTest::newRow("crest 6") << QByteArray("DISP:UTIL:CRES 6\n") << "GUI/Wave/CrestFactor" << "6";
    // The A is kept as a minus sign: A6 is stored as -6, plain 6 as 6.
    QTest::newRow("crest A6") << QByteArray("DISP:UTIL:CRES A6\n") << "GUI/Wave/CrestFactor" << "-6";
    QTest::newRow("zero") << QByteArray(":FACTory:ZEROSUPPression 1\n") << "GUI/ZERO" << "true";
    QTest::newRow("harmonics display") << QByteArray(":HARMONICS:DISPLAY:STATE ON\n")
                                       << "Elements/POWER/DisplayMode" << "1";
    // The item number becomes a letter in the key, ITEM2 giving B, and LAMBda is stored under the
    // name PF.
    QTest::newRow("normal item") << QByteArray(":DISPLAY:NORMAL:ITEM2 LAMBda,3\n") << "LEDKEY/FunctionB" << "PF";
    QTest::newRow("normal element") << QByteArray(":DISPLAY:NORMAL:ITEM2 LAMBda,3\n") << "LEDKEY/ElementB"
                                    << "3";
    // The LEDUI keys hold numbers instead of names, and their element counts from zero: 4 is
    // stored as 3.
    QTest::newRow("mirrored item") << QByteArray(":DISPLAY:NORMAL:ITEM4 DP2,4\n") << "LEDUI/FunctionD" << "29";
    QTest::newRow("mirrored element") << QByteArray(":DISPLAY:NORMAL:ITEM4 DP2,4\n") << "LEDUI/ElementD" << "3";
    QTest::newRow("time has no element") << QByteArray(":DISPLAY:NORMAL:ITEM1 TIME\n") << "LEDKEY/FunctionA"
                                         << "TIME";
    QTest::newRow("harmonics item") << QByteArray(":DISPlay:HARMonics:ITEM1 ORDer\n") << "LEDKEY/FunctionHrmA"
                                    << "ORDER";
    QTest::newRow("harmonics element") << QByteArray(":DISPlay:HARMonics:ITEM3 PHIU,2\n")
                                       << "LEDKEY/ElementHrmC" << "2";
    QTest::newRow("unknown function") << QByteArray(":DISPLAY:NORMAL:ITEM1 VOLTS,2\n") << "LEDKEY/FunctionA"
                                      << "V";
    QTest::newRow("element beyond the sum") << QByteArray(":DISPLAY:NORMAL:ITEM1 S,5\n") << "LEDKEY/ElementA"
                                            << "1";
    QTest::newRow("order") << QByteArray(":HARM:DISPlay:ORDer 7\n") << "GUI/Numeric/ALL-OrderIndex" << "7";
    QTest::newRow("formula") << QByteArray(":MATH DIVA\n") << "LEDKEY/SetupMath" << "A/(B*B)";
    QTest::newRow("efficiency") << QByteArray(":MATH EFFiciency\n") << "LEDKEY/SetupMath" << "EFFI";
    QTest::newRow("unknown formula") << QByteArray(":MATH POW\n") << "LEDKEY/SetupMath" << "EFFI";
}

void TestSimSystem::commandsReachTheSettings()
{
    QFETCH(QByteArray, command);
    QFETCH(QString, key);
    QFETCH(QString, value);
    send(command);
    QCOMPARE(setting(key), value);
}

void TestSimSystem::resetBringsTheDefaults()
{
    send("DISP:UTIL:RESO 4\n:DISPLAY:NORMAL:ITEM1 S,2\n:MATH ADD\n");
    // Shows that the commands took effect; otherwise the defaults below would prove nothing about
    // the reset.
    QCOMPARE(setting(QStringLiteral("LEDKEY/FunctionA")), QStringLiteral("VA"));
    send("*RST\n");
    QCOMPARE(setting(QStringLiteral("SYS/PRESOLUTION")), QStringLiteral("5"));
    QCOMPARE(setting(QStringLiteral("LEDKEY/FunctionA")), QStringLiteral("V"));
    QCOMPARE(setting(QStringLiteral("LEDKEY/ElementA")), QStringLiteral("1"));
    QCOMPARE(setting(QStringLiteral("LEDKEY/SetupMath")), QStringLiteral("EFFI"));
}

TESMOND_TEST_MAIN(TestSimSystem)
#include "tst_simsystem.moc"
