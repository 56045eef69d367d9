/*
 * Tests the display worker without its page: choices go in as text such as "1:I", and the results
 * are read from a QBuffer that takes the commands, from the analyzer's mirror keys and from the
 * worker's getters. Normal and harmonics mode keep separate functions and elements for the four
 * items A to D, so most checks name both an item and a mode. init() connects a Corvane, and tests
 * that need another model connect again through connectModel(). Since a mode change sends a
 * command of its own, tests empty the link with sent() before the step they measure.
 */
#include "support/testenv.h"

#include "core/poweranalyzer.h"
#include "setup/system/uidisplay.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QSignalSpy>

using namespace InstrumentData;

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// The instrument display worker: the commands and mirror writes of each
// change, what it refuses to send, and how a settings update and a factory
// reset read and restore the display.
class TestUiDisplay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void functionChoice_data();
    void functionChoice();
    void elementChoice_data();
    void elementChoice();
    void refusedCommands_data();
    void refusedCommands();
    void displayMode();
    void harmonicOrder();
    void mathFormula_data();
    void mathFormula();
    void settingsUpdate();
    void withoutHarmonicsTheModeIsNormal();
    void formulaFromTheMirror_data();
    void formulaFromTheMirror();
    void tokens_data();
    void tokens();
    void elementItems_data();
    void elementItems();
    void formulaLists();
    void ledUiKeys();
    void resetSettings_data();
    void resetSettings();

private:
    // Returns and removes what the worker has written, so each check sees only the commands since
    // the one before.
    QByteArray sent();
    // Harmonics are on by default, because without them the worker falls back to normal mode and
    // the harmonics cases could not run.
    void connectModel(const QString& model, const QByteArray& settings = "[SYS]\nHA=true\n");

    PowerAnalyzer* m_pa = nullptr;
    UiDisplay* m_ui = nullptr;
    QBuffer* m_device = nullptr;
};

// Leaves each test with the same starting point: normal mode, functions U, I, P and λ, and element
// 1 for all four items.
void TestUiDisplay::init()
{
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    m_ui = new UiDisplay;
    m_ui->setObjectName(QStringLiteral("uiDisplay"));
    m_ui->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_ui->setScpiDevice(m_device);
    connectModel(QStringLiteral("Corvane"));
}

// The worker is deleted before the link and the analyzer it was given.
void TestUiDisplay::cleanup()
{
    delete m_ui;
    delete m_device;
    delete m_pa;
}

QByteArray TestUiDisplay::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    // The write position survives the clearing, so it is set back or the next command would not
    // start at offset 0.
    m_device->seek(0);
    return bytes;
}

// The model comes first, since the formulas and elements read by onSettingsUpdated() depend on it.
// That call also emits initialized(), so a test that counts the signal has to allow for it.
void TestUiDisplay::connectModel(const QString& model, const QByteArray& settings)
{
    m_pa->setModel(model);
    deliverSettings(*m_pa, settings);
    m_ui->onSettingsUpdated();
}

// The text is item:function with the item counted from 0, while the command counts from 1 and the
// mirror key uses a letter. "0:S" thus becomes ITEM1 and FunctionA. The mirror holds a token in
// place of the name, here VA for S, and harmonics mode has its own command and its own Hrm keys.
void TestUiDisplay::functionChoice_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("token");
    // Item A is U from the start, so nothing is sent or signalled. The key and token of this row
    // are not looked at.
    QTest::newRow("same function") << 0u << "0:U" << QByteArray() << "LEDKEY/FunctionA" << "V";
    QTest::newRow("S on A") << 0u << "0:S" << QByteArray(":DISPLAY:NORMAL:ITEM1 S,1\n") << "LEDKEY/FunctionA"
                            << "VA";
    QTest::newRow("time has no element") << 0u << "0:Time" << QByteArray(":DISPLAY:NORMAL:ITEM1 TIME\n")
                                         << "LEDKEY/FunctionA" << "TIME";
    QTest::newRow("math has no element") << 0u << "2:MATH" << QByteArray(":DISPLAY:NORMAL:ITEM3 MATH\n")
                                         << "LEDKEY/FunctionC" << "MATH";
    QTest::newRow("lambda keyword") << 0u << u8("1:λ") << QByteArray(":DISPLAY:NORMAL:ITEM2 LAMBda,1\n")
                                    << "LEDKEY/FunctionB" << "PF";
    QTest::newRow("peak keyword") << 0u << "2:I-peak" << QByteArray(":DISPLAY:NORMAL:ITEM3 IMPeak,1\n")
                                  << "LEDKEY/FunctionC" << "Apk-";
    QTest::newRow("harmonics U on A") << 1u << "0:U" << QByteArray(":DISPlay:HARMonics:ITEM1 U,1\n")
                                      << "LEDKEY/FunctionHrmA" << "V";
    QTest::newRow("harmonics phase keyword") << 1u << u8("1:φU") << QByteArray(":DISPlay:HARMonics:ITEM2 PHIU,1\n")
                                             << "LEDKEY/FunctionHrmB" << "VPhi";
    // The command carries the delta as DP1, but there is no token for it, so the mirror gets V,
    // which reads back as U.
    QTest::newRow("a delta is sent, kept as U") << 0u << u8("3:ΔP1") << QByteArray(":DISPLAY:NORMAL:ITEM4 DP1,1\n")
                                                << "LEDKEY/FunctionD" << "V";
}

void TestUiDisplay::functionChoice()
{
    QFETCH(uint, mode);
    QFETCH(QString, text);
    QFETCH(QByteArray, command);
    QFETCH(QString, key);
    QFETCH(QString, token);
    m_ui->setUiDisplayMode(mode);
    // Drops the command that switching to harmonics has just sent, so that only the function's own
    // command is compared.
    sent();
    QSignalSpy spy(m_ui, &UiDisplay::uiFuncChanged);
    m_ui->setUiFunc(text);
    QCOMPARE(sent(), command);
    QCOMPARE(spy.count(), command.isEmpty() ? 0 : 1);
    if (!command.isEmpty())
        QCOMPARE(m_pa->value(key).toString(), token);
    // The property reads as empty even after an accepted choice; itemFunction() is the way to ask
    // for one.
    QCOMPARE(m_ui->uiFunc(), QString());
}

// The text is item:element, with the element counted from 1 and 4 meaning the sum. The command
// repeats the item's current function, because function and element travel together.
void TestUiDisplay::elementChoice_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("commands");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("element");
    // The same choice twice yields one command: the second finds the element already set. Ithd
    // appears without being chosen because it is what item D starts with in harmonics mode.
    QTest::newRow("harmonics D on the sum")
        << 1u << QStringList{"3:4", "3:4"} << QByteArray(":DISPlay:HARMonics:ITEM4 Ithd,4\n")
        << "LEDKEY/ElementHrmD" << 4;
    QTest::newRow("normal B on element 2") << 0u << QStringList{"1:2"}
                                           << QByteArray(":DISPLAY:NORMAL:ITEM2 I,2\n") << "LEDKEY/ElementB" << 2;
    QTest::newRow("normal D keeps its keyword") << 0u << QStringList{"3:3"}
                                                << QByteArray(":DISPLAY:NORMAL:ITEM4 LAMBda,3\n")
                                                << "LEDKEY/ElementD" << 3;
    QTest::newRow("the same element") << 0u << QStringList{"0:1"} << QByteArray() << "LEDKEY/ElementA" << 1;
}

void TestUiDisplay::elementChoice()
{
    QFETCH(uint, mode);
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, commands);
    QFETCH(QString, key);
    QFETCH(int, element);
    m_ui->setUiDisplayMode(mode);
    sent();
    QSignalSpy spy(m_ui, &UiDisplay::uiEleChanged);
    for (const QString& text : texts)
        m_ui->setUiEle(text);
    QCOMPARE(sent(), commands);
    // No signal comes even for an accepted element, unlike uiFuncChanged() for a function.
    QCOMPARE(spy.count(), 0);
    // The default of 1 covers the row in which nothing was written to the mirror.
    QCOMPARE(m_pa->value(key, 1).toInt(), element);
    const int item = texts.first().left(1).toInt();
    QCOMPARE(m_ui->itemElement(item, int(mode)), element);
}

// Each row feeds one malformed text to the function setter and one to the element setter. A valid
// start is not enough: "0:2;*RST" is refused whole and not cut down to element 2, since the text
// ends up in a command line.
void TestUiDisplay::refusedCommands_data()
{
    QTest::addColumn<QString>("func");
    QTest::addColumn<QString>("ele");
    QTest::newRow("no colon") << "0S" << "04";
    QTest::newRow("item beyond D") << "4:S" << "4:2";
    QTest::newRow("negative item") << "-1:S" << "-1:2";
    QTest::newRow("item no number") << "A:S" << "A:2";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("command injection") << "0:S;*RST" << "0:2;*RST";
    QTest::newRow("line break") << "0:S\n*RST" << "0:2\n*RST";
    QTest::newRow("a comma") << "0:S,3" << "0:2,3";
    // Elements count from 1, so 0 is as wrong as 5 in the next row, where 4 is the highest.
    QTest::newRow("unknown function / element 0") << "0:Volts" << "0:0";
    QTest::newRow("element beyond the sum") << "1:lower" << "1:5";
}

void TestUiDisplay::refusedCommands()
{
    QFETCH(QString, func);
    QFETCH(QString, ele);
    // Only the presence of the key is compared, not its value: a refused text must not create it.
    const QByteArray mirrorBefore = QByteArray::number(m_pa->value(QStringLiteral("LEDKEY/FunctionA")).isValid());
    QSignalSpy spy(m_ui, &UiDisplay::uiFuncChanged);
    m_ui->setUiFunc(func);
    m_ui->setUiEle(ele);
    QVERIFY(sent().isEmpty());
    QCOMPARE(spy.count(), 0);
    for (int item = 0; item < 4; ++item) {
        QCOMPARE(m_ui->itemElement(item, 0), 1);
        // The starting functions of normal mode, one for each item.
        QCOMPARE(m_ui->itemFunction(item, 0), (QStringList{"U", "I", "P", u8("λ")}).at(item));
    }
    QCOMPARE(QByteArray::number(m_pa->value(QStringLiteral("LEDKEY/FunctionA")).isValid()), mirrorBefore);
}

// Mode 1 turns the harmonics display on and mode 0 turns it off. Both the link and the mirror have
// to follow.
void TestUiDisplay::displayMode()
{
    QSignalSpy spy(m_ui, &UiDisplay::uiDisplayModeChanged);
    m_ui->setUiDisplayMode(1);
    QCOMPARE(sent(), QByteArray(":HARMONICS:DISPLAY:STATE ON\n"));
    QCOMPARE(m_pa->powerDisplayMode(), 1);
    // Repeating the current mode and asking for a mode that does not exist are both ignored, which
    // is why two signals are expected from four calls.
    m_ui->setUiDisplayMode(1);
    m_ui->setUiDisplayMode(2);
    QVERIFY(sent().isEmpty());
    m_ui->setUiDisplayMode(0);
    QCOMPARE(sent(), QByteArray(":HARMONICS:DISPLAY:STATE OFF\n"));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(m_pa->powerDisplayMode(), 0);
}

// Setting the same order again is dropped, so two calls give one command and one signal.
void TestUiDisplay::harmonicOrder()
{
    QSignalSpy spy(m_ui, &UiDisplay::uiOrderChanged);
    m_ui->setUiOrder(7);
    m_ui->setUiOrder(7);
    QCOMPARE(sent(), QByteArray(":HARM:DISPlay:ORDer 7\n"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m_pa->allOrderIndex(), 7);
}

// The same formula can have a command on one group of models and none on another. An empty command
// means silence on the link, not a refusal: the worker and the mirror still take the text.
void TestUiDisplay::mathFormula_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("single card A+B") << "Arvex" << "A+B" << QByteArray(":MATH ADD\n");
    QTest::newRow("three card efficiency") << "Corvane" << "EFFI" << QByteArray();
    QTest::newRow("three card CF I3") << "Corvane" << "CF I3" << QByteArray(":MATH CFI3\n");
    QTest::newRow("mirroring A/(B*B)") << "Forlin" << "A/(B*B)" << QByteArray(":MATH DIVA\n");
    QTest::newRow("mirroring has no CF U1") << "Forlin" << "CF U1" << QByteArray();
    QTest::newRow("mirroring inverter") << "Essavar" << "Effi_Inverter" << QByteArray(":MATH Effi_Inverter\n");
    QTest::newRow("not a formula") << "Corvane" << "A;*RST" << QByteArray();
}

void TestUiDisplay::mathFormula()
{
    QFETCH(QString, model);
    QFETCH(QString, formula);
    QFETCH(QByteArray, command);
    connectModel(model);
    sent();
    m_ui->setUiMathFormula(formula);
    QCOMPARE(sent(), command);
    // Written to the mirror in every case.
    QCOMPARE(m_pa->mathItem(), formula);
    QCOMPARE(m_ui->uiMathFormula(), formula);
    // A second call with the same formula finds nothing to change. This matters for the rows that
    // do send a command the first time.
    m_ui->setUiMathFormula(formula);
    QVERIFY(sent().isEmpty());
}

// Reads a whole mirror at once, with good, unknown and missing entries mixed. Reading is not
// choosing: the mode goes from 0 to 1 without uiDisplayModeChanged(), no command is sent, and
// initialized() alone reports the update.
void TestUiDisplay::settingsUpdate()
{
    // Both spies are made after the connection in init(), so they count the update below only.
    QSignalSpy initialized(m_ui, &UiDisplay::initialized);
    QSignalSpy changed(m_ui, &UiDisplay::uiDisplayModeChanged);
    connectModel(QStringLiteral("Corvane"),
                 "[SYS]\nHA=true\n[Elements]\nPOWER\\DisplayMode=1\n[GUI]\nNumeric\\ALL-OrderIndex=9\n"
                 "[LEDKEY]\nFunctionA=Wh\nFunctionHrmB=VPerct\nElementC=3\nElementHrmD=4\nFunctionD=nonsense\n"
                 "ElementA=77\n");
    QCOMPARE(initialized.count(), 1);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_ui->uiDisplayMode(), 1u);
    QCOMPARE(m_ui->uiOrder(), 9u);
    QCOMPARE(m_ui->itemFunction(0, 0), QStringLiteral("WP"));
    QCOMPARE(m_ui->itemFunction(1, 1), QStringLiteral("Uhdf"));
    // An unknown token reads as U, not as λ, which item D has when its key is missing.
    QCOMPARE(m_ui->itemFunction(3, 0), QStringLiteral("U"));
    // The settings have no FunctionHrmA, so this is the starting function of item A in harmonics
    // mode.
    QCOMPARE(m_ui->itemFunction(0, 1), QStringLiteral("Order"));
    QCOMPARE(m_ui->itemElement(2, 0), 3);
    QCOMPARE(m_ui->itemElement(3, 1), 4);
    // An element the display does not have reads as the first.
    QCOMPARE(m_ui->itemElement(0, 0), 1);
    QVERIFY(sent().isEmpty());
}

// The mirror asks for mode 1, but the harmonics option is off. The worker takes mode 0 and also
// corrects the mirror, without a command to the instrument.
void TestUiDisplay::withoutHarmonicsTheModeIsNormal()
{
    connectModel(QStringLiteral("Corvane"), "[SYS]\nHA=false\n[Elements]\nPOWER\\DisplayMode=1\n");
    QCOMPARE(m_ui->uiDisplayMode(), 0u);
    QCOMPARE(m_pa->powerDisplayMode(), 0);
    QVERIFY(!m_ui->hasHa());
    QVERIFY(sent().isEmpty());
}

// How a stored formula is read depends on the model. Single card models fall back to CF U1 when
// the text is not one of theirs or is missing, three card models bring it to upper case, so "cf
// i2" gives CF I2, and mirroring models take it as it stands.
void TestUiDisplay::formulaFromTheMirror_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("mirror");
    QTest::addColumn<QString>("formula");
    QTest::newRow("single card efficiency") << "Arvex" << QByteArray("EFFI") << "CF U1";
    QTest::newRow("single card missing key") << "Bristan" << QByteArray() << "CF U1";
    QTest::newRow("three card lower case") << "Corvane" << QByteArray("effi") << "EFFI";
    QTest::newRow("three card other") << "Corvane" << QByteArray("cf i2") << "CF I2";
    QTest::newRow("mirroring unchanged") << "Forlin" << QByteArray("Effi_Rectifier") << "Effi_Rectifier";
}

void TestUiDisplay::formulaFromTheMirror()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, mirror);
    QByteArray settings = "[SYS]\nHA=true\n";
    // Without a value the whole section is left out, which tests a missing key and not an empty
    // one.
    if (!mirror.isEmpty())
        settings += "[LEDKEY]\nSetupMath=" + mirror + "\n";
    connectModel(model, settings);
    QTEST(m_ui->uiMathFormula(), "formula");
}

// Going to a token and back loses whatever has no token: Volts and the deltas become V and return
// as U.
void TestUiDisplay::tokens_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("back");
    QTest::newRow("Ithd") << "Ithd" << "THD_A%" << "Ithd";
    QTest::newRow("MATH") << "MATH" << "MATH" << "MATH";
    QTest::newRow("phase") << u8("φI") << "APhi" << u8("φI");
    QTest::newRow("unknown name") << "Volts" << "V" << "U";
    QTest::newRow("delta") << u8("ΔUΣ") << "V" << "U";
}

// convertFunction() is static and works in both directions, so no model or settings play a part.
// An unknown token falls back to U just as an unknown name does.
void TestUiDisplay::tokens()
{
    QFETCH(QString, name);
    QFETCH(QString, token);
    QFETCH(QString, back);
    const QString t = UiDisplay::convertFunction(name, UiDisplay::ToToken);
    QCOMPARE(t, token);
    QCOMPARE(UiDisplay::convertFunction(t, UiDisplay::ToDisplayName), back);
    QCOMPARE(UiDisplay::convertFunction(QStringLiteral("nothing"), UiDisplay::ToDisplayName), QStringLiteral("U"));
}

// Whether the sum belongs in the list is up to the model, not the caller: it is removed on a
// single card, added on three cards, and not doubled where the names already have it.
void TestUiDisplay::elementItems_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("items");
    const QString sigma = u8("Σ");
    QTest::newRow("single card drops the sum") << "Arvex" << QStringList{"Element1", sigma}
                                               << QStringList{"Element1"};
    QTest::newRow("three card adds it") << "Corvane" << QStringList{"Element1", "Element2", "Element3"}
                                        << QStringList{"Element1", "Element2", "Element3", sigma};
    QTest::newRow("kept once") << "Forlin" << QStringList{"Element1", sigma} << QStringList{"Element1", sigma};
}

void TestUiDisplay::elementItems()
{
    QFETCH(QString, model);
    QFETCH(QStringList, names);
    // Connected before the names are set, because the items depend on the model.
    connectModel(model);
    m_ui->setElementList(names);
    QTEST(m_ui->elementItems(), "items");
}

// The first entries matter as well as the sizes: CF U1 and EFFI are also what resetSettings()
// expects the property to hold on the single and three card models.
void TestUiDisplay::formulaLists()
{
    connectModel(QStringLiteral("Arvex"));
    QCOMPARE(m_ui->mathFormulaList().size(), 9);
    QCOMPARE(m_ui->mathFormulaList().first(), QStringLiteral("CF U1"));
    connectModel(QStringLiteral("Corvane"));
    QCOMPARE(m_ui->mathFormulaList().size(), 17);
    QCOMPARE(m_ui->mathFormulaList().first(), QStringLiteral("EFFI"));
    connectModel(QStringLiteral("Dulmeth"));
    QCOMPARE(m_ui->mathFormulaList().size(), 12);
    QCOMPARE(m_ui->mathFormulaList().first(), QStringLiteral("Effi_Inverter"));
    // The arguments are the item and whether harmonics mode is meant. Only item A offers Order
    // there, and an item past D gives an empty list.
    QCOMPARE(UiDisplay::itemFunctionList(0, true), (QStringList{"U", "I", "P", "Order"}));
    QCOMPARE(UiDisplay::itemFunctionList(2, true), (QStringList{"U", "I", "P"}));
    QCOMPARE(UiDisplay::itemFunctionList(2, false).last(), QStringLiteral("MATH"));
    QCOMPARE(UiDisplay::itemFunctionList(4, false), QStringList());
    QCOMPARE(UiDisplay::allFunctionList().size(), 32);
}

// The LEDUI keys hold numbers, not tokens. Elements count from 0 there and from 1 in
// itemElement(), so ElementC=2 reads as element 3, while 9 is out of range and reads as the first.
// Function 40 lies beyond the 32 names of allFunctionList(), so the number is not a position in
// that list.
void TestUiDisplay::ledUiKeys()
{
    connectModel(QStringLiteral("Forlin"), "[SYS]\nHA=true\n[LEDUI]\nFunctionA=40\nFunctionB=6\nElementC=2\n"
                                           "ElementD=9\n");
    m_ui->loadLedUiItems();
    QCOMPARE(m_ui->itemFunction(0, 0), u8("ΔPΣ"));
    QCOMPARE(m_ui->itemFunction(1, 0), u8("λ"));
    QCOMPARE(m_ui->itemElement(2, 0), 3);
    QCOMPARE(m_ui->itemElement(3, 0), 1);
    // The setter takes the stored number, 0 to 3. The 4 is therefore refused and the key still
    // reads 0, while the 3 below is kept.
    m_ui->setLedUiElement(1, 4);
    QCOMPARE(m_pa->ledUiElementB(), 0u);
    m_ui->setLedUiElement(1, 3);
    QCOMPARE(m_pa->ledUiElementB(), 3u);
    // A negative item is treated as item A and not ignored.
    m_ui->setLedUiElement(-5, 2);
    QCOMPARE(m_pa->ledUiElementA(), 2u);
    m_ui->setLedUiFunction(3, u8("ΔU2"));
    QCOMPARE(m_pa->ledUiFunctionD(), 24u);
    // Order has no number among these keys, so the value from the line before stays.
    m_ui->setLedUiFunction(3, QStringLiteral("Order"));
    QCOMPARE(m_pa->ledUiFunctionD(), 24u);
    QVERIFY(sent().isEmpty());
}

void TestUiDisplay::resetSettings_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("mirror");
    QTest::newRow("single card") << "Arvex" << "CF U1" << "CF U1";
    QTest::newRow("three card") << "Corvane" << "EFFI" << "EFFI";
    // Here the property and the mirror are expected to differ, so the two columns cannot be merged
    // into one.
    QTest::newRow("mirroring") << "Forlin" << "EFFI" << "Effi_Inverter";
}

// Moves mode, function, element and order away from their starting values first, so that the reset
// has something to undo. The reset restores the worker and the mirror and sends nothing itself.
void TestUiDisplay::resetSettings()
{
    QFETCH(QString, model);
    connectModel(model, "[SYS]\nHA=true\n[LEDUI]\nFunctionA=7\n");
    m_ui->setUiDisplayMode(1);
    // In mode 1 these two calls change the harmonics set, which is why the checks below ask for
    // item 1 in mode 1.
    m_ui->setUiFunc(QStringLiteral("1:Uhdf"));
    m_ui->setUiEle(QStringLiteral("1:3"));
    m_ui->setUiOrder(12);
    sent();
    // Made after connectModel(), which emits the same signal.
    QSignalSpy initialized(m_ui, &UiDisplay::initialized);
    m_ui->resetSettings();
    QCOMPARE(initialized.count(), 1);
    QVERIFY(sent().isEmpty());
    QCOMPARE(m_ui->uiDisplayMode(), 0u);
    QCOMPARE(m_ui->uiOrder(), 1u);
    QTEST(m_ui->uiMathFormula(), "property");
    QTEST(m_pa->mathItem(), "mirror");
    QCOMPARE(m_ui->itemFunction(1, 1), QStringLiteral("I"));
    QCOMPARE(m_ui->itemElement(1, 1), 1);
    QCOMPARE(m_pa->powerDisplayMode(), 0);
    // The mirror holds tokens again: A stands for the function I, and PF below for λ.
    QCOMPARE(m_pa->ledFunction(1, 1), QStringLiteral("A"));
    QCOMPARE(m_pa->ledFunction(3, 0), QStringLiteral("PF"));
    QCOMPARE(m_pa->ledElementHrm(1), 1);
    QCOMPARE(m_pa->allOrderIndex(), 1);
    // The display-mirroring keys are the instrument's own.
    QCOMPARE(m_pa->ledUiFunctionA(), 7u);
}

TESMOND_TEST_MAIN(TestUiDisplay)
#include "tst_uidisplay.moc"
