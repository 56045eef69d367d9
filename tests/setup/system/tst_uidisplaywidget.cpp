/*
 * Drives the display page of the settings window through its named child widgets and checks the
 * bytes that reach an in-memory device. Each test gets a fresh analyzer, settings module and
 * buffer from init(), then calls connectModel() to play an instrument connecting with a given
 * model, element mask and settings text. User actions go through clicks and pick(), instrument
 * replies through deliverSettings() followed by onSettingsUpdated(). sent() returns the commands
 * written since its last call and empties the buffer, so a test must drain it before an action
 * whose output it compares exactly. Many tests end on an empty sent(), because showing a value
 * that came from the instrument must not send it back.
 */
#include "support/testenv.h"

#include "controls/mycombobox.h"
#include "core/poweranalyzer.h"
#include "setup/system/settingsmodule.h"
#include "setup/system/syssettings.h"
#include "setup/system/syssettingswidget.h"
#include "setup/system/uidisplay.h"
#include "setup/system/uidisplaywidget.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QValidator>

using namespace InstrumentData;

namespace {

// For texts with characters outside ASCII, such as λ, Σ and Δ, decoded as UTF-8. The parentheses
// matter: written directly before a quote, u8 would be the literal prefix and not this function.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

QStringList items(QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

} // namespace

// The UI Display page inside the system settings module: the page and the
// worker bound both ways, so each user action is checked down to the
// command the instrument receives.
class TestUiDisplayWidget : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each test function and around each row of a
    // data-driven one, so no model or settings carry over between rows.
    void init();
    void cleanup();

    void modeButtons();
    void orderFunctionOnItemA();
    void elementChoiceOnThreeCards();
    void singleCardPage();
    void withoutHarmonics();
    void deltaOnAMirroringModel_data();
    void deltaOnAMirroringModel();
    void mirroringModelShowsOnlyMath();
    void laterModelHasTheDisplaySectionBack_data();
    void laterModelHasTheDisplaySectionBack();
    void orderEntry_data();
    void orderEntry();
    void formulaChoice();
    void languageChangeKeepsTheLists();
    void factoryResetOnAMirroringModel();
    void settingsSwitch();

private:
    QByteArray sent();
    // The mask has one bit per element: 7 gives three, 3 gives two, 1 gives one. The default
    // settings text switches the harmonics option on and leaves the items to their defaults.
    void connectModel(const QString& model, quint32 mask, const QByteArray& settings = "[SYS]\nHA=true\n");
    // Finds a widget by object name and type; a mismatch in either gives null, and the tests use
    // the result unchecked. A widget renamed in the page has to be renamed here too.
    template <typename T = QWidget> T* child(const char* name) const
    {
        return m_page->findChild<T*>(QLatin1String(name));
    }
    MyComboBox* box(const char* name) const { return child<MyComboBox>(name); }
    // As the user picks an entry from the list.
    void pick(MyComboBox* box, const QString& text);

    PowerAnalyzer* m_pa = nullptr;
    SettingsModule* m_module = nullptr;
    // The worker and the page are borrowed from m_module and go away with it; cleanup() deletes
    // only the module, the device and the analyzer.
    UiDisplay* m_worker = nullptr;
    UiDisplayWidget* m_page = nullptr;
    QBuffer* m_device = nullptr;
};

// The stored settings are cleared before any object is built, so nothing from an earlier test can
// be picked up during construction.
void TestUiDisplayWidget::init()
{
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    m_module = new SettingsModule;
    m_worker = m_module->sysSettings()->uiDisplay();
    m_page = m_module->sysSettingsWidget()->uiDisplayWidget();
    m_module->sysSettings()->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_module->sysSettings()->setScpiDevice(m_device);
}

// The module goes first because it was handed pointers to the device and the analyzer, which
// therefore stay valid while it is being destroyed.
void TestUiDisplayWidget::cleanup()
{
    delete m_module;
    delete m_device;
    delete m_pa;
}

QByteArray TestUiDisplayWidget::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    // Clearing the bytes does not move the write position. Without the seek the next command would
    // land at the old offset, behind filler bytes, and exact comparisons would fail.
    m_device->seek(0);
    return bytes;
}

// Follows the order of a connection: model, element configuration, settings, then the notice that
// makes the page refresh. A failed QVERIFY here returns from this helper only; the test is marked
// failed, but its remaining lines still run.
void TestUiDisplayWidget::connectModel(const QString& model, quint32 mask, const QByteArray& settings)
{
    m_pa->setModel(model);
    QVERIFY(m_pa->setConfig(configBlock(mask)));
    deliverSettings(*m_pa, settings);
    m_module->sysSettings()->onConfigUpdated();
}

void TestUiDisplayWidget::pick(MyComboBox* box, const QString& text)
{
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->setCurrentIndex(index);
    // Setting the index in code does not emit textActivated, which Qt keeps for choices made by
    // the user, so it is emitted by hand.
    emit box->textActivated(text);
}

void TestUiDisplayWidget::modeButtons()
{
    connectModel(QStringLiteral("Corvane"), 7);
    QVERIFY(sent().isEmpty());
    QCOMPARE(items(box("func0")), (QStringList{"U", "I", "P", "S", "Q", "Time"}));
    child<QRadioButton>("harmBtn")->click();
    QCOMPARE(m_page->uiDisplayMode(), 1u);
    QCOMPARE(items(box("func0")), (QStringList{"U", "I", "P", "Order"}));
    QCOMPARE(box("func0")->currentText(), QStringLiteral("Order"));
    QCOMPARE(box("func3")->currentText(), QStringLiteral("Ithd"));
    QCOMPARE(sent(), QByteArray(":HARMONICS:DISPLAY:STATE ON\n"));
    child<QRadioButton>("normalBtn")->click();
    QCOMPARE(sent(), QByteArray(":HARMONICS:DISPLAY:STATE OFF\n"));
    QCOMPARE(box("func3")->currentText(), u8("λ"));
}

void TestUiDisplayWidget::orderFunctionOnItemA()
{
    connectModel(QStringLiteral("Corvane"), 7, "[SYS]\nHA=true\n[LEDKEY]\nFunctionHrmA=V\n");
    child<QRadioButton>("harmBtn")->click();
    // Drops the command that the switch to harmonic mode has just sent, so the next comparison
    // sees only the item command.
    sent();
    QVERIFY(!child("orderEdit")->isEnabled());
    QVERIFY(box("elem0")->isEnabled());
    pick(box("func0"), QStringLiteral("Order"));
    QVERIFY(child("orderEdit")->isEnabled());
    QVERIFY(!box("elem0")->isEnabled());
    // The order applies to no single element, so this command ends without an element number,
    // while the one for U below ends in ",1".
    QCOMPARE(sent(), QByteArray(":DISPlay:HARMonics:ITEM1 ORDer\n"));
    pick(box("func0"), QStringLiteral("U"));
    QVERIFY(!child("orderEdit")->isEnabled());
    QVERIFY(box("elem0")->isEnabled());
    QCOMPARE(sent(), QByteArray(":DISPlay:HARMonics:ITEM1 U,1\n"));
    // The echo through the binding leaves the command property empty.
    QCOMPARE(m_page->uiFunc(), QString());
}

void TestUiDisplayWidget::elementChoiceOnThreeCards()
{
    connectModel(QStringLiteral("Corvane"), 7);
    QCOMPARE(items(box("elem1")), (QStringList{"Element1", "Element2", "Element3", u8("Σ")}));
    QCOMPARE(child<QLabel>("label_4")->text(), u8("Element/Σ"));
    QSignalSpy ele(m_page, &UiDisplayWidget::uiEleChanged);
    pick(box("elem1"), u8("Σ"));
    // The property holds the item counted from 0 and the element counted from 1, while the command
    // counts items from 1: the second box with Σ gives "1:4" and then "ITEM2 I,4".
    QCOMPARE(m_page->uiEle(), QStringLiteral("1:4"));
    QCOMPARE(sent(), QByteArray(":DISPLAY:NORMAL:ITEM2 I,4\n"));
    pick(box("elem1"), QStringLiteral("Element2"));
    QCOMPARE(m_page->uiEle(), QStringLiteral("1:2"));
    QCOMPARE(sent(), QByteArray(":DISPLAY:NORMAL:ITEM2 I,2\n"));
    QCOMPARE(ele.count(), 2);
    // The next settings packet shows the instrument's own choice.
    deliverSettings(*m_pa, "[SYS]\nHA=true\n[LEDKEY]\nElementB=3\nFunctionC=MATH\n");
    m_module->sysSettings()->onSettingsUpdated();
    QCOMPARE(box("elem1")->currentText(), QStringLiteral("Element3"));
    QCOMPARE(box("func2")->currentText(), QStringLiteral("MATH"));
    QVERIFY(!box("elem2")->isEnabled());
    QVERIFY(sent().isEmpty());
}

void TestUiDisplayWidget::singleCardPage()
{
    // The stored element 3 does not exist on a one-element instrument, so the page has to fall
    // back to Element1.
    connectModel(QStringLiteral("Arvex"), 1, "[SYS]\nHA=true\n[LEDKEY]\nElementB=3\n");
    QCOMPARE(child<QLabel>("label_4")->text(), QStringLiteral("Element"));
    for (const char* name : {"elem0", "elem1", "elem2", "elem3"}) {
        QCOMPARE(box(name)->currentText(), QStringLiteral("Element1"));
        QVERIFY2(!box(name)->isEnabled(), name);
        QCOMPARE(items(box(name)), QStringList{"Element1"});
    }
    QCOMPARE(items(child<MyComboBox>("mathComboBox")).size(), 9);
    // The order field takes 1 to 100 here.
    QLineEdit* order = child<QLineEdit>("orderEdit");
    // validate() takes both the text and the position by non-const reference, hence the named
    // variables.
    int pos = 0;
    QString text = QStringLiteral("100");
    QCOMPARE(order->validator()->validate(text, pos), QValidator::Acceptable);
    text = QStringLiteral("1000");
    QVERIFY(order->validator()->validate(text, pos) != QValidator::Acceptable);
}

void TestUiDisplayWidget::withoutHarmonics()
{
    // The stored display mode asks for harmonics, but the option is off, so the page must stay in
    // normal mode.
    connectModel(QStringLiteral("Corvane"), 7, "[SYS]\nHA=false\n[Elements]\nPOWER\\DisplayMode=1\n");
    // The window is never shown in this test, so isVisible() would be false for every widget;
    // isVisibleTo() tells whether a widget would show along with the page.
    for (const char* name : {"label_2", "normalBtn", "harmBtn", "orderEdit", "label_5"})
        QVERIFY2(!child(name)->isVisibleTo(m_page), name);
    QVERIFY(child("func0")->isVisibleTo(m_page));
    QVERIFY(child<QRadioButton>("normalBtn")->isChecked());
    QCOMPARE(m_page->uiDisplayMode(), 0u);
    QVERIFY(sent().isEmpty());
}

void TestUiDisplayWidget::deltaOnAMirroringModel_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::newRow("three elements") << 7u;
    // The sum is the third entry here, not the fourth.
    QTest::newRow("two elements") << 3u;
}

void TestUiDisplayWidget::deltaOnAMirroringModel()
{
    QFETCH(quint32, mask);
    connectModel(QStringLiteral("Forlin"), mask);
    QCOMPARE(items(box("func2")).size(), 32);
    QSignalSpy ele(m_page, &UiDisplayWidget::uiEleChanged);
    QSignalSpy func(m_page, &UiDisplayWidget::uiFuncChanged);
    pick(box("func2"), u8("ΔU1"));
    QCOMPARE(m_pa->ledUiFunctionC(), 23u);
    QCOMPARE(ele.count(), 1);
    // The sum is number 4 in the property and the command even with two elements, where it stands
    // third in the list.
    QCOMPARE(m_page->uiEle(), QStringLiteral("2:4"));
    QVERIFY(func.count() >= 1);
    QCOMPARE(box("elem2")->currentText(), u8("Σ"));
    // The element goes first, with the item's previous function.
    QCOMPARE(sent(), QByteArray(":DISPLAY:NORMAL:ITEM3 U,4\n:DISPLAY:NORMAL:ITEM3 DU1,4\n"));
    pick(box("elem3"), QStringLiteral("Element2"));
    // The mirrored element counts from 0, so Element2 is stored as 1.
    QCOMPARE(m_pa->ledUiElementD(), 1u);
}

void TestUiDisplayWidget::mirroringModelShowsOnlyMath()
{
    // These keys count from 0: ElementB=2 shows Element3, whereas under [LEDKEY] it takes
    // ElementB=3 to show the same entry.
    connectModel(QStringLiteral("Dulmeth"), 7, "[SYS]\nHA=true\n[LEDUI]\nFunctionA=5\nElementB=2\n");
    // The items come from the display-mirroring keys.
    QCOMPARE(box("func0")->currentText(), QStringLiteral("Time"));
    QVERIFY(!box("elem0")->isEnabled());
    QCOMPARE(box("elem1")->currentText(), QStringLiteral("Element3"));
    // The section still counts as visible before the window opens; it is hidden only by the time
    // the page is on screen, so both states are checked.
    QVERIFY(child("widget_2")->isVisibleTo(m_page));
    // Makes the page the current one, since isVisible() is true only for widgets actually on
    // screen.
    m_module->sysSettingsWidget()->setCurrentWidget(m_page);
    m_page->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page->window()));
    QVERIFY(!child("harmBtn")->isVisibleTo(m_page));
    QVERIFY(!child("widget_2")->isVisible());
    QVERIFY(child("mathComboBox")->isVisible());
    QVERIFY(sent().isEmpty());
}

void TestUiDisplayWidget::laterModelHasTheDisplaySectionBack_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("reopened"); // the page closed while the next model connects
    QTest::newRow("Corvane, page open") << "Corvane" << false;
    QTest::newRow("Corvane, page opened again") << "Corvane" << true;
    QTest::newRow("Arvex, page opened again") << "Arvex" << true;
}

void TestUiDisplayWidget::laterModelHasTheDisplaySectionBack()
{
    QFETCH(QString, model);
    QFETCH(bool, reopened);
    connectModel(QStringLiteral("Dulmeth"), 7);
    m_module->sysSettingsWidget()->setCurrentWidget(m_page);
    m_page->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page->window()));
    QVERIFY(!child("widget_2")->isVisible());

    if (reopened)
        m_page->window()->hide();
    connectModel(model, model == QLatin1String("Arvex") ? 1 : 7);
    if (reopened) {
        m_page->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page->window()));
    }
    for (const char* name :
         {"widget_2", "normalBtn", "harmBtn", "func0", "func1", "func2", "func3", "orderEdit"})
        QVERIFY2(child(name)->isVisible(), name);
    QVERIFY(sent().isEmpty());
}

void TestUiDisplayWidget::orderEntry_data()
{
    // A refused entry goes back to the order in force before it, here 1, and sends nothing.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("zero restores") << "0" << "1" << QByteArray();
    QTest::newRow("empty restores") << "" << "1" << QByteArray();
    QTest::newRow("seven") << "7" << "7" << QByteArray(":HARM:DISPlay:ORDer 7\n");
    QTest::newRow("fifty") << "50" << "50" << QByteArray(":HARM:DISPlay:ORDer 50\n");
    // The field lets two digits through; the three-card order ends at 50.
    QTest::newRow("beyond the highest order restores") << "51" << "1" << QByteArray();
}

void TestUiDisplayWidget::orderEntry()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QByteArray, command);
    connectModel(QStringLiteral("Corvane"), 7);
    m_module->sysSettingsWidget()->setCurrentWidget(m_page);
    m_page->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page->window()));
    // A field gets keyboard focus only in an active window, and the test depends on Enter taking
    // that focus away again.
    m_page->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page->window()));
    child<QRadioButton>("harmBtn")->click();
    sent();
    auto* order = child<QLineEdit>("orderEdit");
    QVERIFY(order->isEnabled());
    order->setFocus();
    QTRY_VERIFY(order->hasFocus());
    order->setText(typed);
    QTest::keyClick(order, Qt::Key_Enter);
    QTRY_VERIFY(!order->hasFocus());
    QCOMPARE(order->text(), shown);
    QCOMPARE(sent(), command);
    // The worker must hold the same order as the field, also after a refused entry.
    QCOMPARE(m_worker->uiOrder(), shown.toUInt());
}

void TestUiDisplayWidget::formulaChoice()
{
    // The lower-case name from the settings must still find its list entry, "CF I2".
    connectModel(QStringLiteral("Corvane"), 7, "[SYS]\nHA=true\n[LEDKEY]\nSetupMath=cf i2\n");
    auto* math = box("mathComboBox");
    QCOMPARE(items(math).size(), 17);
    QCOMPARE(math->currentText(), QStringLiteral("CF I2"));
    QVERIFY(sent().isEmpty());
    // Changing the index is enough to send the formula; unlike the item boxes, this one needs no
    // textActivated.
    math->setCurrentIndex(math->findText(QStringLiteral("A/(B*B)")));
    QCOMPARE(sent(), QByteArray(":MATH DIVA\n"));
    QCOMPARE(m_pa->mathItem(), QStringLiteral("A/(B*B)"));
    // A formula the list lacks shows in the field; the entry stays, and so
    // does the list's current item.
    deliverSettings(*m_pa, "[SYS]\nHA=true\n[LEDKEY]\nSetupMath=Nonsense\n");
    m_module->sysSettings()->onSettingsUpdated();
    QCOMPARE(math->currentText(), QStringLiteral("NONSENSE"));
    QCOMPARE(math->currentIndex(), math->findText(QStringLiteral("A/(B*B)")));
    QVERIFY(sent().isEmpty());
}

void TestUiDisplayWidget::languageChangeKeepsTheLists()
{
    connectModel(QStringLiteral("Corvane"), 7, "[SYS]\nHA=true\n[LEDKEY]\nSetupMath=AV P3\nFunctionC=Wh\n");
    const QStringList formulas = items(box("mathComboBox"));
    const QStringList funcs = items(box("func2"));
    QTranslator translator;
    QVERIFY(translator.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    // Delivers the pending language events at once, as no event loop runs here to do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(child<QLabel>("label_0")->text(), QString::fromUtf8("显示设置"));
    QCOMPARE(items(box("mathComboBox")), formulas);
    QCOMPARE(box("mathComboBox")->currentText(), QStringLiteral("AV P3"));
    QCOMPARE(items(box("func2")), funcs);
    // The stored name Wh is listed as WP, and the translation must not disturb that match.
    QCOMPARE(box("func2")->currentText(), QStringLiteral("WP"));
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(child<QLabel>("label_4")->text(), u8("Element/Σ"));
    QVERIFY(sent().isEmpty());
}

void TestUiDisplayWidget::factoryResetOnAMirroringModel()
{
    connectModel(QStringLiteral("Forlin"), 7, "[SYS]\nHA=true\n[LEDKEY]\nSetupMath=A+B\n");
    QCOMPARE(box("mathComboBox")->currentText(), QStringLiteral("A+B"));
    m_worker->resetSettings();
    // The worker holds the formula's short name, while the list and the analyzer use the displayed
    // one.
    QCOMPARE(m_worker->uiMathFormula(), QStringLiteral("EFFI"));
    QCOMPARE(box("mathComboBox")->currentText(), QStringLiteral("Effi_Inverter"));
    QCOMPARE(m_pa->mathItem(), QStringLiteral("Effi_Inverter"));
}

void TestUiDisplayWidget::settingsSwitch()
{
    connectModel(QStringLiteral("Corvane"), 7);
    // The module's signal is emitted directly, standing in for whatever locks the settings.
    emit m_module->settingsEnabled(false);
    QVERIFY(!box("mathComboBox")->isEnabled());
    emit m_module->settingsEnabled(true);
    // Only while item C shows the MATH result.
    QVERIFY(!box("mathComboBox")->isEnabled());
    pick(box("func2"), QStringLiteral("MATH"));
    emit m_module->settingsEnabled(true);
    QVERIFY(box("mathComboBox")->isEnabled());
    // The settings delivered with this model name no function for item C, yet the formula box
    // comes back on with the switch.
    connectModel(QStringLiteral("Forlin"), 7);
    emit m_module->settingsEnabled(false);
    QVERIFY(!box("mathComboBox")->isEnabled());
    emit m_module->settingsEnabled(true);
    QVERIFY(box("mathComboBox")->isEnabled());
}

TESMOND_TEST_MAIN(TestUiDisplayWidget)
#include "tst_uidisplaywidget.moc"
