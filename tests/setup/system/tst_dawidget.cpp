/*
 * Drives a real settings module against an in-memory device and checks both ends of the path: what
 * the boxes on the page show and the exact bytes written for the instrument. init() builds a new
 * analyzer mirror, module and buffer for each test. deliver() then feeds in a model, an element
 * list and a settings packet, choose() plays a user's pick, and sent() reads and empties the
 * buffer, so a comparison covers just the bytes since the previous call. Rows count from 0 in
 * widget names and "row:value" strings, while commands and settings keys count channels from 1.
 */
#include "support/testenv.h"

#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "core/poweranalyzer.h"
#include "setup/system/da.h"
#include "setup/system/dawidget.h"
#include "setup/system/settingsmodule.h"
#include "setup/system/syssettings.h"
#include "setup/system/syssettingswidget.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>

using namespace InstrumentData;

// The D/A page bound to its worker as the module binds them: rows per
// family, the element box rules, range modes with their limits, limits
// typed by the user, the presets, and a language change.
class TestDaWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsByFamily_data();
    void rowsByFamily();
    void functionDecidesTheElementBox();
    void sumElementIsNumberFour();
    void rangeModeShowsItsLimits();
    void typedLimits();
    void refreshReplacesTypedText();
    void normalPresetOnThreeCards();
    void rowsOutsideTheTableAreLeftAlone();
    void languageChangeKeepsTheRows();

private:
    QByteArray sent();
    void deliver(const QString& model, const QStringList& elements,
                 const QByteArray& settings = QByteArray());
    void choose(const char* box, const QString& text);
    // The name has to match the widget's object name exactly, and findChild() gives null if the
    // type differs too. The default QWidget is enough for checks of the visible and enabled state.
    template <typename T = QWidget> T* child(const char* name) const
    {
        return m_page->findChild<T*>(QLatin1String(name));
    }

    // The analyzer, the module and the device belong to the test and are deleted in cleanup(). The
    // worker and the page are borrowed from the module and die with it.
    PowerAnalyzer* m_pa = nullptr;
    SettingsModule* m_module = nullptr;
    Da* m_da = nullptr;
    DaWidget* m_page = nullptr;
    QBuffer* m_device = nullptr;
};

void TestDaWidget::init()
{
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    m_module = new SettingsModule;
    m_module->sysSettings()->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_module->sysSettings()->setScpiDevice(m_device);
    m_da = m_module->sysSettings()->da();
    m_page = m_module->sysSettingsWidget()->daWidget();
    SysSettingsWidget* tabs = m_module->sysSettingsWidget();
    // isVisible() is false for a widget on a tab that is not current or in a window that is not
    // shown, so the page has to be in front before the rows are checked.
    tabs->setCurrentWidget(m_page);
    tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(tabs));
}

void TestDaWidget::cleanup()
{
    // The module goes first, while the device and the analyzer it was given still exist.
    delete m_module;
    delete m_device;
    delete m_pa;
}

// The copy keeps its bytes when the buffer is cleared. Without the seek the next write would start
// at the old offset and leave a gap in front of the new command.
QByteArray TestDaWidget::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    m_device->seek(0);
    return bytes;
}

// The extra settings follow the [Setup] section, so keys of another section must bring their own
// header, such as "[LEDKEY]".
void TestDaWidget::deliver(const QString& model, const QStringList& elements, const QByteArray& settings)
{
    m_pa->setModel(model);
    deliverSettings(*m_pa, "[Setup]\nMode=RMS\n" + settings);
    m_da->setElementList(elements);
    // The refresh reads what was put in place above, so it comes after the model, the packet and
    // the elements. Whatever it writes is then dropped by sent(), and the test starts with an
    // empty buffer.
    m_da->onSettingsUpdated();
    sent();
}

void TestDaWidget::choose(const char* box, const QString& text)
{
    auto* b = child<MyComboBox>(box);
    QVERIFY2(b, box);
    // Setting the text from code does not count as a user's choice, so textActivated is emitted by
    // hand afterwards.
    b->setCurrentText(text);
    emit b->textActivated(text);
}

void TestDaWidget::rowsByFamily_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("threeCard");
    QTest::addColumn<QString>("header");
    QTest::newRow("single-card") << "Arvex" << false << "Element";
    QTest::newRow("three-card") << "Corvane" << true << QString::fromUtf8("Element/Σ");
}

void TestDaWidget::rowsByFamily()
{
    QFETCH(QString, model);
    QFETCH(bool, threeCard);
    QFETCH(QString, header);
    // Before the first refresh every row is there.
    QVERIFY(child("widgetF262")->isVisible());
    // Both families get the same two entries. The three-card box offers both, the single-card box
    // just one, hence 2 and 1 below.
    deliver(model, {"Element1", QString::fromUtf8("Σ")});
    QCOMPARE(child("widgetF262")->isVisible(), threeCard);
    QCOMPARE(child<QLabel>("label_14")->text(), header);
    for (const char* name : {"elem00", "elem01", "elem02", "elem03"})
        QCOMPARE(child(name)->isEnabled(), threeCard);
    QCOMPARE(child<MyComboBox>("func00")->count(), 19);
    QCOMPARE(child<MyComboBox>("elem00")->count(), threeCard ? 2 : 1);
    // The packet has no D/A keys, so the row falls back to Fixed, which shows dashes for its
    // limits and locks them.
    QCOMPARE(child<MyComboBox>("rangeMode00")->currentText(), QStringLiteral("Fixed"));
    QCOMPARE(child<MyLineEdit>("daMax00")->text(), QStringLiteral("----"));
    QVERIFY(!child("daMin00")->isEnabled());
}

// MATH and "----" take no element, so the box is disabled, yet the command still carries element
// number 1. Row 5 is CHAN6 on the wire.
void TestDaWidget::functionDecidesTheElementBox()
{
    deliver(QStringLiteral("Forlin"), {"Element1", "Element2", "Element3"});
    choose("func05", QStringLiteral("MATH"));
    QVERIFY(!child("elem05")->isEnabled());
    QCOMPARE(sent(), QByteArray("AOUT:CHAN6 MATH,1\n"));
    choose("func05", QStringLiteral("----"));
    QVERIFY(!child("elem05")->isEnabled());
    QCOMPARE(sent(), QByteArray("AOUT:CHAN6 NONE,1\n"));
    // The empty function has two spellings: NONE in the command and "----" in the mirror.
    QCOMPARE(m_pa->daItem(5), QStringLiteral("---- 1"));
    choose("func05", QStringLiteral("U"));
    QVERIFY(child("elem05")->isEnabled());
    QCOMPARE(sent(), QByteArray("AOUT:CHAN6 U,1\n"));
    QCOMPARE(m_da->daFunc(), QStringLiteral("5:U"));
    QCOMPARE(m_page->daFunc(), QStringLiteral("5:U"));
}

// Σ goes out as 4, the number after the three elements. The delivered list does not name it, yet
// the box can show it.
void TestDaWidget::sumElementIsNumberFour()
{
    deliver(QStringLiteral("Forlin"), {"Element1", "Element2", "Element3"});
    choose("elem01", QString::fromUtf8("Σ"));
    QCOMPARE(m_da->daEle(), QStringLiteral("1:4"));
    QCOMPARE(sent(), QByteArray("AOUT:CHAN2 U,4\n"));
    QCOMPARE(child<MyComboBox>("elem01")->currentText(), QString::fromUtf8("Σ"));
}

// Manual and Comparator keep separate limits. The packet sets the upper Manual limit (250) and the
// lower Comparator limit (-0.5) of channel 3, which is row 2; the other two stay at their defaults
// of -100 and 100.
void TestDaWidget::rangeModeShowsItsLimits()
{
    deliver(QStringLiteral("Forlin"), {"Element1"},
            "[LEDKEY]\nUtilityDAMANUALUP3=250\nUtilityDAGONOGOLOW3=-0.5\n");
    choose("rangeMode02", QStringLiteral("Manual"));
    QCOMPARE(sent(), QByteArray(":AOUTput:NORMal:MODE3 MANUAL\n"));
    QVERIFY(child("daMax02")->isEnabled());
    QCOMPARE(child<MyLineEdit>("daMax02")->text(), QStringLiteral("2.500e+02"));
    QCOMPARE(child<MyLineEdit>("daMin02")->text(), QStringLiteral("-1.000e+02"));
    choose("rangeMode02", QStringLiteral("Comparator"));
    QCOMPARE(sent(), QByteArray(":AOUTput:NORMal:MODE3 COMPARE\n"));
    QCOMPARE(child<MyLineEdit>("daMax02")->text(), QStringLiteral("1.000e+02"));
    QCOMPARE(child<MyLineEdit>("daMin02")->text(), QStringLiteral("-5.000e-01"));
    // Going back to Fixed hides the limits again and leaves mode 0 in the mirror.
    choose("rangeMode02", QStringLiteral("Fixed"));
    QCOMPARE(child<MyLineEdit>("daMin02")->text(), QStringLiteral("----"));
    QVERIFY(!child("daMax02")->isEnabled());
    QCOMPARE(m_pa->daScpiMode(2), 0);
}

void TestDaWidget::typedLimits()
{
    deliver(QStringLiteral("Forlin"), {"Element1"});
    choose("rangeMode00", QStringLiteral("Manual"));
    sent();
    auto* max = child<MyLineEdit>("daMax00");
    max->setFocus();
    max->selectAll();
    // The keys replace the selected text, and Return commits it. The command carries both limits,
    // the typed one in its formatted form and the untouched one as -100.
    QTest::keyClicks(max, QStringLiteral("50"));
    QTest::keyClick(max, Qt::Key_Return);
    QCOMPARE(max->text(), QStringLiteral("5.000e+01"));
    QCOMPARE(sent(), QByteArray(":AOUTput:NORMal:RATE1 5.000e+01,-100\n"));
    // Above the upper limit: the old lower limit comes back.
    auto* min = child<MyLineEdit>("daMin00");
    min->setFocus();
    min->selectAll();
    // 60 is above the upper limit of 50 set just before, so nothing is sent and both the box and
    // the worker keep -100.
    QTest::keyClicks(min, QStringLiteral("60"));
    QTest::keyClick(min, Qt::Key_Return);
    QVERIFY(sent().isEmpty());
    QCOMPARE(min->text(), QStringLiteral("-1.000e+02"));
    QCOMPARE(m_da->channelMinText(0, 1), QStringLiteral("-1.000e+02"));
}

// Text put in by setText() is not committed, so the next refresh overwrites 12 with the limit of
// the stored mode. Value 1 of the mode key stands for Manual.
void TestDaWidget::refreshReplacesTypedText()
{
    deliver(QStringLiteral("Forlin"), {"Element1"}, "[LEDKEY]\nUtiltiyDAChSCPIMode1=1\n");
    auto* max = child<MyLineEdit>("daMax00");
    max->setText(QStringLiteral("12"));
    m_da->onSettingsUpdated();
    QCOMPARE(max->text(), QStringLiteral("1.000e+02"));
    QCOMPARE(child<MyComboBox>("rangeMode00")->currentText(), QStringLiteral("Manual"));
    // After a refresh the same mode as before is shown again when chosen.
    choose("rangeMode00", QStringLiteral("Manual"));
    QVERIFY(sent().isEmpty());
}

void TestDaWidget::normalPresetOnThreeCards()
{
    // The normal preset already, but for channel 1 (MATH) and channel 6 (λ).
    QByteArray items = "[LEDKEY]\n";
    for (int ch = 1; ch <= 12; ++ch) {
        // The element number cycles through 1 to 4, so channel 6 is stored as "PF 2": (6 - 1) % 4
        // + 1 = 2. MATH is stored without a number.
        const char* func = ch == 1 ? "MATH" : ch == 6 ? "PF" : ch <= 4 ? "U" : ch <= 8 ? "I" : "P";
        items += "UtiltiyDAitems" + QByteArray::number(ch) + "=" + func;
        if (ch != 1)
            items += " " + QByteArray::number((ch - 1) % 4 + 1);
        items += "\n";
    }
    deliver(QStringLiteral("Essavar"), {"Element1", "Element2", "Element3"}, items);
    QVERIFY(!child("elem00")->isEnabled());
    QSignalSpy preset(m_page, &DaWidget::presetBtnClicked);
    child<QPushButton>("norBtn")->click();
    QCOMPARE(preset.count(), 1);
    QVERIFY(preset.at(0).at(0).toBool());
    // Just the two channels that differ from the preset are sent one by one, followed by the
    // preset command itself.
    QCOMPARE(sent(), QByteArray("AOUT:CHAN1 U,1\nAOUT:CHAN6 I,2\n:AOUTPUT:NORMAL:PRESET NORMAL\n"));
    const QString sigma = QString::fromUtf8("Σ");
    const QStringList eles{"Element1", "Element2", "Element3", sigma};
    for (int row = 0; row < 12; ++row) {
        const QByteArray n = QByteArray::number(row).rightJustified(2, '0');
        QCOMPARE(child<MyComboBox>(("func" + n).constData())->currentText(),
                 QStringList({"U", "I", "P"}).at(row / 4));
        QCOMPARE(child<MyComboBox>(("elem" + n).constData())->currentText(), eles.at(row % 4));
        QVERIFY(child(("elem" + n).constData())->isEnabled());
    }
}

// Row 12 is the first past the table, "I" has no row at all, and -1 and 40 lie outside it. Each is
// dropped without a signal, a changed box or a command.
void TestDaWidget::rowsOutsideTheTableAreLeftAlone()
{
    deliver(QStringLiteral("Forlin"), {"Element1"});
    const QString before = child<MyComboBox>("func00")->currentText();
    QSignalSpy func(m_page, &DaWidget::daFuncChanged);
    QSignalSpy max(m_page, &DaWidget::daMaxChanged);
    m_page->setDaFunc(QStringLiteral("12:I"));
    m_page->setDaFunc(QStringLiteral("I"));
    m_page->setDaMax(QStringLiteral("-1:5"));
    m_page->setRangeMode(QStringLiteral("40:Manual"));
    QCOMPARE(func.count() + max.count(), 0);
    QCOMPARE(child<MyComboBox>("func00")->currentText(), before);
    QVERIFY(sent().isEmpty());
}

void TestDaWidget::languageChangeKeepsTheRows()
{
    deliver(QStringLiteral("Forlin"), {"Element1", "Element2"}, "[LEDKEY]\nUtiltiyDAChSCPIMode2=2\n");
    choose("func03", QString::fromUtf8("λ"));
    QTranslator translator;
    QVERIFY(translator.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    // Widgets receive the language change as a posted event, so it is flushed before the texts are
    // compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(child<QLabel>("label_14")->text(), QString::fromUtf8("元件/Σ"));
    QCOMPARE(child<QPushButton>("norBtn")->text(), QString::fromUtf8("常规"));
    QCOMPARE(child<MyComboBox>("func03")->currentText(), QString::fromUtf8("λ"));
    // The range mode keeps its meaning, now in Chinese.
    QCOMPARE(child<MyComboBox>("rangeMode01")->currentText(), QString::fromUtf8("比较器"));
    QCOMPARE(child<MyLineEdit>("daMax01")->text(), QStringLiteral("1.000e+02"));
    QCOMPARE(child<MyLineEdit>("daMax00")->text(), QStringLiteral("----"));
    // Taking the translator out again checks the way back to English before the local object ends.
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(child<QLabel>("label_14")->text(), QString::fromUtf8("Element/Σ"));
    QCOMPARE(child<MyComboBox>("func03")->currentText(), QString::fromUtf8("λ"));
    QCOMPARE(child<MyComboBox>("rangeMode01")->currentText(), QStringLiteral("Comparator"));
}

TESMOND_TEST_MAIN(TestDaWidget)
#include "tst_dawidget.moc"
