/*
 * Tests the D/A worker alone: its setters are called with texts, the bytes it writes are caught in
 * a memory buffer, and the analyzer holds the mirror of the instrument's settings. Setter and
 * property texts have the form channel:value with channels counted from 0, while commands and
 * settings keys count from 1. useModel loads a model with its settings and empties the buffer. The
 * tests then compare what has to agree: the bytes sent, the mirror, and the worker's own channel
 * state.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "setup/system/da.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QSignalSpy>

using namespace InstrumentData;

// The D/A worker: the item names in their three vocabularies, the limits
// with their text format and argument order, the presets per family, what
// it reads from the settings mirror, and what it refuses to send.
class TestDa : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void itemTokens_data();
    void itemTokens();
    void sameItemSendsNothing();
    void refusedItems_data();
    void refusedItems();
    void rangeModes_data();
    void rangeModes();
    void limits();
    void limitEdges_data();
    void limitEdges();
    void mirrorItems_data();
    void mirrorItems();
    void presets_data();
    void presets();
    void resetWritesTheMirror_data();
    void resetWritesTheMirror();
    void elementList_data();
    void elementList();

private:
    QByteArray sent();
    void useModel(const QString& model, const QByteArray& settings = QByteArray());

    PowerAnalyzer* m_pa = nullptr;
    Da* m_da = nullptr;
    QBuffer* m_device = nullptr;
};

// Starts each test on a three-card model with default settings. useModel comes last because it
// needs worker, analyzer and device in place.
void TestDa::init()
{
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    m_da = new Da;
    m_da->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_da->setScpiDevice(m_device);
    useModel(QStringLiteral("Forlin"));
}

void TestDa::cleanup()
{
    delete m_da;
    delete m_device;
    delete m_pa;
}

QByteArray TestDa::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    m_device->seek(0);
    return bytes;
}

// Ends with sent() to drop anything written while loading, so a test sees only the bytes of its
// own calls. The settings need their own section header, as they follow [Setup].
void TestDa::useModel(const QString& model, const QByteArray& settings)
{
    m_pa->setModel(model);
    deliverSettings(*m_pa, "[Setup]\nMode=RMS\n" + settings);
    m_da->onSettingsUpdated();
    sent();
}

void TestDa::itemTokens_data()
{
    QTest::addColumn<QString>("func");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("mirror");
    // display is what the user sees, command is what is sent, and mirror is what the settings
    // hold. Display names may have Greek letters, hence UTF-8 for them alone.
    const auto row = [](const char* display, const char* command, const char* mirror) {
        QTest::newRow(display) << QString::fromUtf8(display) << QString::fromLatin1(command)
                               << QString::fromLatin1(mirror);
    };
    // One function can have three names: λ is sent as LAMBda and stored as PF, and WP is sent as
    // WH and stored as PH. Others, such as I, are the same everywhere.
    row("λ", "LAMBda", "PF");
    row("φ", "PHI", "DEG");
    row("S", "S", "VA");
    row("Q", "Q", "VAR");
    row("FreqU", "FU", "UFRQ");
    row("FreqI", "FI", "IFRQ");
    row("Upeak", "UPeak", "UP");
    row("Ipeak", "IPeak", "IP");
    row("WP", "WH", "PH");
    row("WP+", "WHP", "PH+");
    row("WP-", "WHM", "PH-");
    row("q", "AH", "AH");
    row("q+", "AHP", "AH+");
    row("q-", "AHM", "AH-");
    row("----", "NONE", "----");
    row("I", "I", "I");
    row("MATH", "MATH", "MATH");
}

void TestDa::itemTokens()
{
    QFETCH(QString, func);
    QFETCH(QString, command);
    QFETCH(QString, mirror);
    // Channel 3 holds the instrument's default "U 1".
    QSignalSpy changed(m_da, &Da::daFuncChanged);
    // Index 2 gives CHAN3, and the element already held goes along: 2:λ sends AOUT:CHAN3 LAMBda,1
    // and stores PF 1.
    m_da->setDaFunc(QStringLiteral("2:") + func);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(QString::fromLatin1(sent()), QStringLiteral("AOUT:CHAN3 %1,1\n").arg(command));
    QCOMPARE(m_pa->daItem(2), QStringLiteral("%1 1").arg(mirror));
    QCOMPARE(m_da->daFunc(), QStringLiteral("2:") + func);
    // What the mirror holds reads back as the same item.
    m_da->onSettingsUpdated();
    // This value comes from the mirror's name, so it proves the way back, for example from PF to
    // λ.
    QCOMPARE(m_da->channelFunc(2), func);
}

void TestDa::sameItemSendsNothing()
{
    m_da->setDaFunc(QStringLiteral("2:λ"));
    sent();
    QSignalSpy func(m_da, &Da::daFuncChanged);
    QSignalSpy ele(m_da, &Da::daEleChanged);
    // Both calls repeat what the channel holds, λ and element 1, so neither bytes nor signals may
    // follow. The new element further down is sent together with the function held.
    m_da->setDaFunc(QStringLiteral("2:λ"));
    m_da->setDaEle(QStringLiteral("2:1"));
    QVERIFY(sent().isEmpty());
    QCOMPARE(func.count() + ele.count(), 0);
    m_da->setDaEle(QStringLiteral("2:4"));
    QCOMPARE(sent(), QByteArray("AOUT:CHAN3 LAMBda,4\n"));
    QCOMPARE(m_pa->daItem(2), QStringLiteral("PF 4"));
}

// An empty mirror column means the default item. The property column names the setter under test,
// and value is the text it is given.
void TestDa::refusedItems_data()
{
    QTest::addColumn<QByteArray>("mirror");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    // The user's own value must be an entry of the tables and a channel.
    QTest::newRow("function with a separator") << QByteArray() << "daFunc"
                                               << "0:U;*RST";
    QTest::newRow("function with a line feed") << QByteArray() << "daFunc"
                                               << "0:U\n*RST";
    QTest::newRow("unknown function") << QByteArray() << "daFunc"
                                      << "0:Voltage";
    QTest::newRow("element 5") << QByteArray() << "daEle"
                               << "0:5";
    QTest::newRow("element 0") << QByteArray() << "daEle"
                               << "0:0";
    QTest::newRow("element not a number") << QByteArray() << "daEle"
                                          << "0:2,3";
    // There are twelve channels with indexes 0 to 11, so 12 is the first one past the end.
    QTest::newRow("channel 12") << QByteArray() << "daFunc"
                                << "12:I";
    QTest::newRow("negative channel") << QByteArray() << "daEle"
                                      << "-1:2";
    QTest::newRow("no colon") << QByteArray() << "daFunc"
                              << "I";
    QTest::newRow("range mode of channel 13") << QByteArray() << "rangeMode"
                                              << "13:Manual";
    QTest::newRow("limit of channel 99") << QByteArray() << "daMax"
                                         << "99:5";
    // A function read from the mirror that no table knows is never sent,
    // whatever the user changes beside it.
    QTest::newRow("mirror function with a separator")
        << QByteArray("[LEDKEY]\nUtiltiyDAitems1=\"U;*RST 1\"\n") << "daEle"
        << "0:2";
    // Only the function is changed here, but a command carries both parts, so the stored element 9
    // blocks it.
    QTest::newRow("mirror element 9") << QByteArray("[LEDKEY]\nUtiltiyDAitems1=UP 9\n") << "daFunc"
                                      << "0:I";
}

void TestDa::refusedItems()
{
    QFETCH(QByteArray, mirror);
    QFETCH(QString, property);
    QFETCH(QString, value);
    useModel(QStringLiteral("Forlin"), mirror);
    const QString before = m_pa->daItem(0);
    const QString func = m_da->channelFunc(0), ele = m_da->channelEleText(0);
    // setProperty returns true when the property exists and takes the type; it does not tell
    // whether the worker accepted the text.
    QVERIFY(m_da->setProperty(property.toLatin1().constData(), value));
    QVERIFY(sent().isEmpty());
    QCOMPARE(m_pa->daItem(0), before);
    // Nothing sent, nothing kept: the channel and the page keep the old item.
    QCOMPARE(m_da->channelFunc(0), func);
    QCOMPARE(m_da->channelEleText(0), ele);
    QVERIFY(m_da->property(property.toLatin1().constData()).toString() != value);
    // All channels are checked, so a mode meant for channel 13 cannot have landed on another one.
    for (int i = 0; i < Da::ChannelCount; ++i)
        QVERIFY(m_da->channelRangeMode(i) == 0);
}

void TestDa::rangeModes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("mode");
    QTest::newRow("Comparator") << "Comparator" << QByteArray(":AOUTput:NORMal:MODE6 COMPARE\n") << 2;
    // Text that is neither Fixed nor Manual counts as Comparator, mode 2.
    QTest::newRow("any other text") << "Vergleich" << QByteArray(":AOUTput:NORMal:MODE6 COMPARE\n") << 2;
    QTest::newRow("Manual") << "Manual" << QByteArray(":AOUTput:NORMal:MODE6 MANUAL\n") << 1;
    QTest::newRow("Fixed, as held") << "Fixed" << QByteArray() << 0;
}

void TestDa::rangeModes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(int, mode);
    m_da->setRangeMode(QStringLiteral("5:") + text);
    QCOMPARE(sent(), bytes);
    QCOMPARE(m_da->channelRangeMode(5), mode);
    QCOMPARE(m_pa->daScpiMode(5), mode);
}

void TestDa::limits()
{
    // Limits are not taken in fixed mode, so the channel has to leave it first.
    m_da->setRangeMode(QStringLiteral("0:Manual"));
    sent();
    QSignalSpy max(m_da, &Da::daMaxChanged);
    m_da->setDaMax(QStringLiteral("0:50"));
    // The changed limit is written with three decimals and an exponent, the other one as a plain
    // number: 50 gives 5.000e+01 beside -100.
    QCOMPARE(sent(), QByteArray(":AOUTput:NORMal:RATE1 5.000e+01,-100\n"));
    QCOMPARE(m_da->daMax(), QStringLiteral("0:5.000e+01"));
    QCOMPARE(m_pa->daUpperLimit(0, 1), 50.0);
    // Below the lower limit: refused, the old limit comes back.
    m_da->setDaMax(QStringLiteral("0:-200"));
    QVERIFY(sent().isEmpty());
    QCOMPARE(m_da->daMax(), QStringLiteral("0:5.000e+01"));
    // The signal comes for the refused value as well, with the old limit, so that a page still
    // showing -200 can be corrected.
    QCOMPARE(max.count(), 2);
    // The upper limit comes first, in general notation.
    m_da->setDaMin(QStringLiteral("0:-50"));
    QCOMPARE(sent(), QByteArray(":AOUTput:NORMal:RATE1 50,-5.000e+01\n"));
    QCOMPARE(m_da->channelMinText(0, 1), QStringLiteral("-5.000e+01"));
    // Each mode has its own pair.
    QCOMPARE(m_da->channelMaxText(0, 2), QStringLiteral("1.000e+02"));
    m_da->setRangeMode(QStringLiteral("0:Comparator"));
    sent();
    m_da->setDaMin(QStringLiteral("0:-20"));
    // Comparator mode still has its own upper limit of 100; the 50 set in manual mode plays no
    // part.
    QCOMPARE(sent(), QByteArray(":AOUTput:NORMal:RATE1 100,-2.000e+01\n"));
    QCOMPARE(m_pa->daLowerLimit(0, 2), -20.0);
    QCOMPARE(m_pa->daLowerLimit(0, 1), -50.0);
}

void TestDa::limitEdges_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("property");
    // An upper limit equal to the lower one is accepted, while the -200 in limits() lies below it
    // and is refused.
    QTest::newRow("equal to the lower limit")
        << "Manual"
        << "-100" << QByteArray(":AOUTput:NORMal:RATE1 -1.000e+02,-100\n") << "0:-1.000e+02";
    // 12.3456 is 1.23456e+01, and with three decimals that becomes 1.235e+01.
    QTest::newRow("rounded to four digits")
        << "Manual"
        << "12.3456" << QByteArray(":AOUTput:NORMal:RATE1 1.235e+01,-100\n") << "0:1.235e+01";
    // Nothing is sent, but the property takes the limit still in force, 100.
    QTest::newRow("empty value") << "Manual"
                                 << "" << QByteArray() << "0:1.000e+02";
    QTest::newRow("not a number reads 0")
        << "Comparator"
        << "abc" << QByteArray(":AOUTput:NORMal:RATE1 0.000e+00,-100\n") << "0:0.000e+00";
    QTest::newRow("infinity") << "Manual"
                              << "inf" << QByteArray() << "0:1.000e+02";
    // Fixed mode has no limits to set: no bytes, no signal, and the property stays empty.
    QTest::newRow("fixed mode") << "Fixed"
                                << "50" << QByteArray() << "";
}

void TestDa::limitEdges()
{
    QFETCH(QString, mode);
    QFETCH(QString, value);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, property);
    m_da->setRangeMode(QStringLiteral("0:") + mode);
    sent();
    QSignalSpy max(m_da, &Da::daMaxChanged);
    m_da->setDaMax(QStringLiteral("0:") + value);
    QCOMPARE(sent(), bytes);
    QCOMPARE(m_da->daMax(), property);
    QCOMPARE(max.count(), property.isEmpty() ? 0 : 1);
}

void TestDa::mirrorItems_data()
{
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QString>("func");
    QTest::addColumn<int>("ele");
    // The mirror may hold a command name as well as its own: FU and UFRQ both read as FreqU.
    QTest::newRow("command token FU") << QByteArray("FU 2") << "FreqU" << 2;
    QTest::newRow("mirror token UFRQ") << QByteArray("UFRQ 2") << "FreqU" << 2;
    QTest::newRow("LAMBda") << QByteArray("LAMBda 1") << QString::fromUtf8("λ") << 1;
    QTest::newRow("PHI") << QByteArray("PHI 3") << QString::fromUtf8("φ") << 3;
    // WH is kept as it is, although it is the command name of WP; PH 1 would read as WP.
    QTest::newRow("WH stays") << QByteArray("WH 1") << "WH" << 1;
    QTest::newRow("MATH") << QByteArray("MATH") << "MATH" << 1;
    // NONE drops its element, so the 3 becomes 1, while "---- 3" keeps it.
    QTest::newRow("NONE") << QByteArray("NONE 3") << "----" << 1;
    QTest::newRow("dashes alone") << QByteArray("----") << "----" << 1;
    QTest::newRow("dashes with element") << QByteArray("---- 3") << "----" << 3;
    // Names like this one need a blank and an element. Without them the function is empty and the
    // element is 0, shown as Element0.
    QTest::newRow("no blank") << QByteArray("PH") << "" << 0;
    QTest::newRow("empty keeps the channel") << QByteArray("\"\"") << "U" << 1;
}

void TestDa::mirrorItems()
{
    QFETCH(QByteArray, item);
    QFETCH(QString, func);
    QFETCH(int, ele);
    QSignalSpy reread(m_da, &Da::initialized);
    // Key number 1 belongs to channel index 0. Mode 7 goes along in each row and has to be
    // ignored.
    useModel(QStringLiteral("Forlin"), "[LEDKEY]\nUtiltiyDAitems1=" + item + "\nUtiltiyDAChSCPIMode1=7\n");
    QCOMPARE(reread.count(), 1);
    QCOMPARE(m_da->channelFunc(0), func);
    QCOMPARE(m_da->channelEleText(0),
             ele == 4 ? QString::fromUtf8("Σ") : QStringLiteral("Element%1").arg(ele));
    // A mode the instrument does not have leaves the channel's own.
    QCOMPARE(m_da->channelRangeMode(0), 0);
    QVERIFY(sent().isEmpty());
}

void TestDa::presets_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("normal");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("funcs");
    QTest::addColumn<QStringList>("eles");
    const QString sigma = QString::fromUtf8("Σ");
    // The element runs through 1, 2, 3 and Σ in each group of four channels that share a function.
    const QStringList threeEles{"Element1", "Element2", "Element3", sigma,      "Element1", "Element2",
                                "Element3", sigma,      "Element1", "Element2", "Element3", sigma};
    // The default functions are already the normal preset: only the preset
    // command goes out.
    QTest::newRow("three-card normal")
        << "Forlin" << true << QByteArray(":AOUTPUT:NORMAL:PRESET NORMAL\n")
        << QStringList{"U", "U", "U", "U", "I", "I", "I", "I", "P", "P", "P", "P"} << threeEles;
    QTest::newRow("three-card integration")
        << "Corvane" << false
        << QByteArray("AOUT:CHAN1 P,1\nAOUT:CHAN2 P,2\nAOUT:CHAN3 P,3\nAOUT:CHAN4 P,4\n"
                      "AOUT:CHAN5 WH,1\nAOUT:CHAN6 WH,2\nAOUT:CHAN7 WH,3\nAOUT:CHAN8 WH,4\n"
                      "AOUT:CHAN9 AH,1\nAOUT:CHAN10 AH,2\nAOUT:CHAN11 AH,3\nAOUT:CHAN12 AH,4\n"
                      ":AOUTPUT:NORMAL:PRESET INTEG\n")
        << QStringList{"P", "P", "P", "P", "WP", "WP", "WP", "WP", "q", "q", "q", "q"} << threeEles;
    QTest::newRow("single-card normal")
        << "Arvex" << true << QByteArray(":AOUTPUT:NORMAL:PRESET NORMAL\n")
        << QStringList{"U", "I", "P", "FreqU"} << QStringList{"Element1", "Element1", "Element1", "Element1"};
    QTest::newRow("single-card integration")
        << "Bristan" << false << QByteArray(":AOUTPUT:NORMAL:PRESET INTEG\n")
        << QStringList{"P", "WP", "q", "FreqU"}
        << QStringList{"Element1", "Element1", "Element1", "Element1"};
}

void TestDa::presets()
{
    QFETCH(QString, model);
    QFETCH(bool, normal);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, funcs);
    QFETCH(QStringList, eles);
    // The instrument's defaults: "U 1" on every channel.
    useModel(model);
    // Puts the family's default items in place. The three-card integration row depends on this, as
    // its bytes list the channels that differ from the defaults.
    m_da->resetSettings();
    sent();
    m_da->presetedFuncAndElem(normal);
    QCOMPARE(sent(), bytes);
    for (int i = 0; i < funcs.size(); ++i) {
        QCOMPARE(m_da->channelFunc(i), funcs.at(i));
        QCOMPARE(m_da->channelEleText(i), eles.at(i));
    }
}

void TestDa::resetWritesTheMirror_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("three-card") << "Essavar" << QStringList{"U 1", "U 2", "U 3", "U 4", "I 1", "I 2",
                                                            "I 3", "I 4", "P 1", "P 2", "P 3", "P 4"};
    QTest::newRow("single-card") << "Arvex" << QStringList{"U 1", "I 1", "P 1", "FreqU 1"};
}

void TestDa::resetWritesTheMirror()
{
    QFETCH(QString, model);
    QFETCH(QStringList, items);
    // Starts away from the defaults in item, mode and limit, so the checks cannot pass on
    // untouched values.
    useModel(model, "[LEDKEY]\nUtiltiyDAitems5=PF 2\nUtiltiyDAChSCPIMode1=2\nUtilityDAGONOGOUP1=7\n");
    QSignalSpy reread(m_da, &Da::initialized);
    m_da->resetSettings();
    // The reset announces the new channel state with initialized, as a settings packet does, and
    // sends no command itself.
    QCOMPARE(reread.count(), 1);
    QVERIFY(sent().isEmpty());
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(m_pa->daItem(i), items.at(i));
    QCOMPARE(m_pa->daScpiMode(0), 0);
    QCOMPARE(m_pa->daUpperLimit(0, 2), 100.0);
    // A single-card reset leaves channel 5 alone.
    if (items.size() == 4)
        QCOMPARE(m_pa->daItem(4), QStringLiteral("PF 2"));
}

void TestDa::elementList_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("offered");
    const QString sigma = QString::fromUtf8("Σ");
    QTest::newRow("three-card appends the sum once")
        << "Forlin" << QStringList{"Element1", "Element2", "Element3"}
        << QStringList{"Element1", "Element2", "Element3", sigma};
    QTest::newRow("three-card with the sum already")
        << "Dulmeth" << QStringList{"Element1", sigma} << QStringList{"Element1", sigma};
    QTest::newRow("single-card drops the sum")
        << "Arvex" << QStringList{"Element1", sigma} << QStringList{"Element1"};
}

void TestDa::elementList()
{
    QFETCH(QString, model);
    QFETCH(QStringList, given);
    QFETCH(QStringList, offered);
    useModel(model);
    m_da->setElementList(given);
    QCOMPARE(m_da->eleList(), offered);
    // Read twice on purpose: reading the list must not append the sum again.
    QCOMPARE(m_da->eleList(), offered);
}

TESMOND_TEST_MAIN(TestDa)
#include "tst_da.moc"
