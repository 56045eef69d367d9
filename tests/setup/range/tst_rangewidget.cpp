/*
 * Drives the range page through a real Range worker and the process-wide analyzer, with a QBuffer
 * in place of the instrument, so commands can be compared byte for byte. The usual path is open(),
 * which builds fixture and page and loads the settings, then a widget signal or click, then a look
 * at the buffer and the widgets. What the connection itself wrote is cleared beforehand, so sent()
 * holds what came after the last clear. The instrument's answers are played by calling the
 * worker's slots directly.
 */
#include "support/testenv.h"

#include "controls/abstractmessagebox.h"
#include "controls/busydialog.h"
#include "controls/combinedwidget.h"
#include "controls/dpiscale.h"
#include "controls/elementlineedit.h"
#include "controls/mycombobox.h"
#include "setup/range/rangewidget.h"

#include "rangetestsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QRegExpValidator>
#include <QSignalSpy>
#include <QTranslator>

using namespace RangeTest;

// The range page: which columns and rows show for the connected instrument,
// how one edit reaches the elements of its wiring group with the exact
// commands, when the page locks and unlocks, the number form and input
// check, the zero calibration's question and busy dialog, and that states
// shown from elsewhere are never sent back.
class TestRangeWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void columnsByInstrument_data();
    void columnsByInstrument();
    void mirroringModelAfterAnotherShowsEveryColumn();
    void fillsFromWorker();
    void wiringGroupFanOut_data();
    void wiringGroupFanOut();
    void wiringChange_data();
    void wiringChange();
    void numberEditors_data();
    void numberEditors();
    void numberEditorsReachTheGroup();
    void numberForm_data();
    void numberForm();
    void inputPattern_data();
    void inputPattern();
    void lockedUntilAnswered_data();
    void lockedUntilAnswered();
    void refusedEditDoesNotLock();
    void scalingSwitchGroups_data();
    void scalingSwitchGroups();
    void scalingStateOfCommonSwitch();
    void zero_data();
    void zero();
    void zeroDialogNeverStays_data();
    void zeroDialogNeverStays();
    void statesFromElsewhereAreNotSentBack();
    void rangeSettingEnabled();
    void languageChangeKeepsLists();
    void syncSourcesInTheLanguage_data();
    void syncSourcesInTheLanguage();
    void rangeAutoInTheLanguage_data();
    void rangeAutoInTheLanguage();
    void autoRangeReadOutKeptOverASwitch_data();
    void autoRangeReadOutKeptOverASwitch();

private:
    // The page bound to the fixture's worker, filled from the first frame.
    void open(const QString& model, const QStringList& settings, quint32 mask = 0x7);
    // Looks a widget up by object name and type; a base type such as QWidget or QLineEdit finds
    // derived widgets too. A wrong name or type gives null, and since callers mostly use the
    // result at once, the warning is what names the culprit before a crash.
    template <typename T> T* child(const QString& name) const
    {
        T* w = m_page->findChild<T*>(name);
        if (!w)
            qWarning("no child %s", qPrintable(name));
        return w;
    }

    // Both objects are created by open() and deleted by cleanup(), so a test or data row calls
    // open() once; a second call would lose the first pair.
    Fixture* m_fixture = nullptr;
    RangeWidget* m_page = nullptr;
    // Qt does not take ownership of an installed translator, so it is a member that outlives the
    // test function and is taken out again in cleanup().
    QTranslator m_chinese;
};

// Runs once, before a page is built, so that the widths 300 and 530 and the height 525 in
// columnsByInstrument compare as plain pixels.
void TestRangeWidget::initTestCase()
{
    // The page's fixed sizes as on a 96 dpi screen.
    overrideScaleRate(1.0f);
}

// Qt Test calls init() and cleanup() around every data row, not just around every test function,
// so rows do not see each other's page or settings.
void TestRangeWidget::init()
{
    TestEnv::clearSettings();
}

// Runs after a failed test too. Removing a translator that was not installed does no harm. The
// page goes before the fixture because it is bound to the fixture's worker, and the responder is
// cleared because the one in zero() refers to local variables that are gone by now.
void TestRangeWidget::cleanup()
{
    QCoreApplication::removeTranslator(&m_chinese);
    delete m_page;
    m_page = nullptr;
    delete m_fixture;
    m_fixture = nullptr;
    AbstractMessageBox::clearResponder();
}

// The page gets its worker before the fixture connects, so it is already listening when the
// settings and the first frame arrive. With the fixture's default frame, elements 0 to 2 report
// voltage and current range index 1.
void TestRangeWidget::open(const QString& model, const QStringList& settings, quint32 mask)
{
    m_fixture = new Fixture;
    m_page = new RangeWidget;
    m_page->setWorker(&m_fixture->worker);
    m_fixture->connectAs(model, settings, mask);
}

void TestRangeWidget::columnsByInstrument_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<bool>("ex");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("column2Ranges");
    QTest::addColumn<bool>("column2Ratios");
    QTest::addColumn<bool>("column2Title");
    QTest::addColumn<bool>("scalingSwitch2");
    QTest::addColumn<bool>("wiringRow");

    // The mask has one bit per installed element: 0x1 is element 0 alone, 0x7 is elements 0 to 2.
    // With one element the page is narrower and has neither further columns nor a wiring row.
    QTest::newRow("one element") << "Arvex" << 0x1u << true << 300 << false << false << false << false << false;
    // This model has one range, source and scaling switch for the whole instrument, yet ratios per
    // element: columns 2 and 3 keep their title and number fields while the range boxes and the
    // switch show in column 1 alone.
    QTest::newRow("three elements, not mirroring")
        << "Corvane" << 0x7u << true << 530 << false << true << true << false << true;
    QTest::newRow("three elements, mirroring") << "Forlin" << 0x7u << true << 530 << true << true << true << true
                                               << true;
    QTest::newRow("mirroring without EX") << "Dulmeth" << 0x7u << false << 530 << true << true << true << true
                                          << true;
}

void TestRangeWidget::columnsByInstrument()
{
    QFETCH(QString, model);
    QFETCH(quint32, mask);
    QFETCH(bool, ex);
    QFETCH(int, width);
    QFETCH(bool, column2Ranges);
    QFETCH(bool, column2Ratios);
    QFETCH(bool, column2Title);
    QFETCH(bool, scalingSwitch2);
    QFETCH(bool, wiringRow);

    open(model, {ex ? "SYS/EX=1" : "SYS/EX=0"}, mask);
    QCOMPARE(m_page->width(), width);
    QCOMPARE(m_page->height(), 525);
    // The page is not shown in this test, so isVisible() would be false for its children.
    // isVisibleTo(m_page) tells whether a child would appear once the page does.
    QCOMPARE(child<QWidget>("vol2")->isVisibleTo(m_page), column2Ranges);
    QCOMPARE(child<QWidget>("source3")->isVisibleTo(m_page), column2Ranges);
    QCOMPARE(child<QWidget>("extSwitch2")->isVisibleTo(m_page), column2Ranges);
    QCOMPARE(child<QWidget>("vt2")->isVisibleTo(m_page), column2Ratios);
    QCOMPARE(child<QWidget>("ratio3")->isVisibleTo(m_page), column2Ratios);
    QCOMPARE(child<QWidget>("labelElement2")->isVisibleTo(m_page), column2Title);
    QCOMPARE(child<QWidget>("scalingSwitch2")->isVisibleTo(m_page), scalingSwitch2);
    QCOMPARE(child<QWidget>("label_14")->isVisibleTo(m_page), wiringRow);
    QCOMPARE(child<QWidget>("wiring1")->isVisibleTo(m_page), wiringRow);
    // Only column 1 of the wiring row is ever shown.
    QVERIFY(!child<QWidget>("wiring2")->isVisibleTo(m_page));
    QVERIFY(!child<QWidget>("wiring3")->isVisibleTo(m_page));
    // The ratio row label follows the EX option; the editors stay.
    QCOMPARE(child<QWidget>("extRatioLabel")->isVisibleTo(m_page), ex);
    QVERIFY(child<QWidget>("ratio1")->isVisibleTo(m_page));
    QVERIFY(child<QWidget>("vol1")->isVisibleTo(m_page));
}

void TestRangeWidget::mirroringModelAfterAnotherShowsEveryColumn()
{
    open(QStringLiteral("Corvane"), {});
    // First make sure the widgets are hidden, otherwise finding them visible after the change of
    // model would prove nothing.
    QVERIFY(!child<QWidget>("scalingSwitch3")->isVisibleTo(m_page));
    QVERIFY(!child<QWidget>("cur3")->isVisibleTo(m_page));
    // A second connection on the same page: new model, its settings, then frame 1 as the first
    // frame. Widgets hidden for the first model have to be shown again, since the page is not
    // rebuilt.
    m_fixture->pa.setModel(QStringLiteral("Essavar"));
    m_fixture->worker.onSettingsUpdated();
    m_fixture->worker.onDataUpdated(1);
    for (const char* name : {"scalingSwitch1", "scalingSwitch2", "scalingSwitch3", "cur3", "vol2", "source3"})
        QVERIFY2(child<QWidget>(name)->isVisibleTo(m_page), name);
}

void TestRangeWidget::fillsFromWorker()
{
    // Elements count from 0 in the settings and from 1 in the widget names: Element1 fills vol2,
    // and FreqFilter1 checks freqFilter2. A range index is the position in the box, where item 0
    // is "Auto", so U/RangeIndex=5 selects item 5, "300V".
    open(QStringLiteral("Forlin"),
         {"SYS/EX=1", "Element0/U/RangeIndex=5", "Element1/U/IsAutoRange=true", "Element2/I/IsExtSensorOn=true",
          "Element2/I/RangeIndexEXT=3", "Element1/SYNC/SyncIndex=3", "Element0/POWER/VT=5",
          "Element0/POWER/CT=12.5", "Element1/POWER/SF=0.001", "Element2/I/ExtSensorRatio=1000",
          "LEDKEY/WiringMethod=2", "LEDKEY/SetupMAXHOLD=ON", "Elements/UI/FreqFilter1=true"});
    auto* vol1 = child<MyComboBox>("vol1");
    QCOMPARE(vol1->count(), 8);
    QCOMPARE(vol1->itemText(0), QStringLiteral("Auto"));
    QCOMPARE(vol1->currentText(), QStringLiteral("300V"));
    // An element in auto range shows the range the instrument reports, not a list entry. The frame
    // reports index 1, and item 1 of the voltage list is 15V, hence "15V(Auto)".
    QCOMPARE(child<MyComboBox>("vol2")->currentText(), QStringLiteral("15V(Auto)"));
    // With the external sensor on, the box lists sensor voltages and follows RangeIndexEXT: the
    // list starts with 50mV at item 1, and index 3 gives 200mV.
    QCOMPARE(child<MyComboBox>("cur3")->currentText(), QStringLiteral("200mV"));
    QCOMPARE(child<MyComboBox>("cur3")->itemText(1), QStringLiteral("50mV"));
    // Sync indices count from 0 through U1, I1, U2, I2, U3, I3 and None, so 3 is "I2" and the box
    // has 7 items.
    QCOMPARE(child<MyComboBox>("source2")->currentText(), QStringLiteral("I2"));
    QCOMPARE(child<MyComboBox>("source2")->count(), 7);
    QCOMPARE(child<MyComboBox>("wiring1")->currentIndex(), 2);
    QCOMPARE(child<QLineEdit>("vt1")->text(), QStringLiteral("5.000"));
    QCOMPARE(child<QLineEdit>("ct1")->text(), QStringLiteral("12.50"));
    QCOMPARE(child<QLineEdit>("sf2")->text(), QStringLiteral("0.001"));
    QCOMPARE(child<QLineEdit>("ratio3")->text(), QStringLiteral("1000"));
    QVERIFY(child<QPushButton>("extSwitch3")->isChecked());
    QVERIFY(!child<QPushButton>("extSwitch1")->isChecked());
    // A ratio can be edited only while its element's external sensor is on, and VT only while
    // scaling is on. The stored values are shown in either case.
    QVERIFY(child<QWidget>("ratio3")->isEnabled());
    QVERIFY(!child<QWidget>("ratio1")->isEnabled());
    QVERIFY(!child<QWidget>("vt1")->isEnabled()); // scaling off
    QVERIFY(child<QPushButton>("maxHold")->isChecked());
    QVERIFY(child<QPushButton>("freqFilter2")->isChecked());
    QVERIFY(!child<QPushButton>("freqFilter1")->isChecked());
    QVERIFY(child<CombinedWidget>("lineFilter1")->switchButton()->isVisibleTo(m_page));
    QVERIFY(!child<CombinedWidget>("lineFilter1")->comboBox()->isVisibleTo(m_page));
    // Filling the page sent nothing.
    QCOMPARE(m_fixture->sent(), QByteArray());
}

void TestRangeWidget::wiringGroupFanOut_data()
{
    QTest::addColumn<int>("wiring");
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<int>>("reached");

    // The groups these rows expect: 1P2W leaves every element on its own, 1P3W joins elements 0
    // and 1, 3P3W leaves element 2 alone, and 3V3A and 3P4W join all three. The edit may start in
    // any column of the group.
    QTest::newRow("1P2W, column 2") << 0 << 1 << QList<int>{1};
    QTest::newRow("1P3W, column 1") << 1 << 0 << QList<int>{0, 1};
    QTest::newRow("1P3W, column 2") << 1 << 1 << QList<int>{0, 1};
    QTest::newRow("3P3W, column 3") << 2 << 2 << QList<int>{2};
    QTest::newRow("3V3A, column 3") << 3 << 2 << QList<int>{0, 1, 2};
    QTest::newRow("3P4W, column 2") << 4 << 1 << QList<int>{0, 1, 2};
    // Index 7 names no wiring, so no element is reached: nothing is sent and no box changes, not
    // even the edited one.
    QTest::newRow("wiring outside the table") << 7 << 0 << QList<int>{};
}

void TestRangeWidget::wiringGroupFanOut()
{
    QFETCH(int, wiring);
    QFETCH(int, column);
    QFETCH(QList<int>, reached);

    open(QStringLiteral("Forlin"), {QStringLiteral("LEDKEY/WiringMethod=%1").arg(wiring)});
    const QString col = QString::number(column + 1);

    // The expected bytes run through the group in element order, whichever column was edited. For
    // 1P3W with an edit in column 2, element 1's two voltage lines come first, then element 2's.
    // Choosing a fixed range switches auto off before it sets the range.
    QByteArray vol, cur, source;
    for (int e : reached) {
        vol += QStringLiteral(":VOLTage:AUTO:ELEMENT%1 OFF\n:VOLTage:RANGe:ELEMent%1 600V\n").arg(e + 1).toLatin1();
        cur += QStringLiteral(":CURRent:AUTO:ELEMent%1 OFF\n:CURRENT:RANGE:ELEMENT%1 2A\n").arg(e + 1).toLatin1();
        source += QStringLiteral(":SOURce:SYNC:ELEMent%1 U3\n").arg(e + 1).toLatin1();
    }
    // textActivated is what Qt emits for a choice made by the user; setting the text from code
    // does not emit it, so the test emits it by hand.
    emit child<MyComboBox>("vol" + col)->textActivated(QStringLiteral("600V"));
    QCOMPARE(m_fixture->sent(), vol);
    m_fixture->clearSent();
    emit child<MyComboBox>("cur" + col)->textActivated(QStringLiteral("2A"));
    QCOMPARE(m_fixture->sent(), cur);
    m_fixture->clearSent();
    emit child<MyComboBox>("source" + col)->textActivated(QStringLiteral("U3"));
    QCOMPARE(m_fixture->sent(), source);

    for (int e = 0; e < 3; ++e) {
        const QString n = QString::number(e + 1);
        // Emitting the signal does not alter the box itself. A box shows 600V only if the page put
        // it there, so this checks the edited column in the same way as the others.
        QCOMPARE(child<MyComboBox>("vol" + n)->currentText() == QLatin1String("600V"), reached.contains(e));
        QCOMPARE(child<MyComboBox>("cur" + n)->currentText() == QLatin1String("2A"), reached.contains(e));
        QCOMPARE(child<MyComboBox>("source" + n)->currentText() == QLatin1String("U3"), reached.contains(e));
    }
}

void TestRangeWidget::wiringChange_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QByteArray>("expected");

    // A change of wiring switches scaling off for all three elements first, whichever of them had
    // it on and whichever the new wiring joins.
    const QByteArray scalingOff(":SCALing:STATe:ELEMent1 0\n:SCALing:STATe:ELEMent2 0\n:SCALing:STATe:ELEMent3 0\n");
    // The commands that give one element the settings of column 1: voltage, current, then sync
    // source. Auto sends ON and no range; a fixed range sends OFF and then the range. Here e
    // counts from 1, as the instrument does.
    auto copy = [](int e, const char* vol, const char* cur) {
        QByteArray out;
        if (QByteArray(vol) == "Auto")
            out += QStringLiteral(":VOLTage:AUTO:ELEMENT%1 ON\n").arg(e).toLatin1();
        else
            out += QStringLiteral(":VOLTage:AUTO:ELEMENT%1 OFF\n:VOLTage:RANGe:ELEMent%1 %2\n").arg(e).arg(vol).toLatin1();
        out += QStringLiteral(":CURRent:AUTO:ELEMent%1 OFF\n:CURRENT:RANGE:ELEMENT%1 %2\n").arg(e).arg(cur).toLatin1();
        out += QStringLiteral(":SOURce:SYNC:ELEMent%1 I1\n").arg(e).toLatin1();
        return out;
    };
    // Column 1 as the copies must show it: voltage index 5 is 300V, current index 4 is 5A, and
    // sync index 1 is I1.
    const QStringList fixed{"Element0/U/RangeIndex=5", "Element0/I/RangeIndex=4", "Element0/SYNC/SyncIndex=1"};
    QTest::newRow("to 3P4W copies column 1 to all")
        << 0 << 4 << fixed
        << scalingOff + ":INPUT:WIRING P3W4 \n" + copy(1, "300V", "5A") + copy(2, "300V", "5A") +
               copy(3, "300V", "5A");
    // 3P3W joins columns 1 and 2, so column 3 gets no copy. Column 1 is sent its own values again
    // along with column 2.
    QTest::newRow("to 3P3W copies column 1 to column 2")
        << 0 << 2 << fixed << scalingOff + ":INPUT:WIRING P3W3 \n" + copy(1, "300V", "5A") + copy(2, "300V", "5A");
    QTest::newRow("column 1 in auto voltage range sends Auto")
        << 0 << 3 << fixed + QStringList{"Element0/U/IsAutoRange=true"}
        << scalingOff + ":INPUT:WIRING V3A3 \n" + copy(1, "Auto", "5A") + copy(2, "Auto", "5A") +
               copy(3, "Auto", "5A");
    // In 1P2W every element stands alone, so there is nothing to copy after the scaling and wiring
    // commands.
    QTest::newRow("to 1P2W only scaling off and the wiring")
        << 4 << 0 << fixed << scalingOff + ":INPUT:WIRING P1W2 \n";
    QTest::newRow("the wiring already set sends nothing") << 4 << 4 << fixed << QByteArray();
}

void TestRangeWidget::wiringChange()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QStringList, settings);
    QFETCH(QByteArray, expected);

    // Scaling is on for elements 0 and 1 beforehand, so that the test can see the change of wiring
    // switch it off.
    open(QStringLiteral("Forlin"), settings + QStringList{QStringLiteral("LEDKEY/WiringMethod=%1").arg(from),
                                                          "Element0/POWER/SCalingSwitch=true",
                                                          "Element1/POWER/SCalingSwitch=true"});
    m_fixture->worker.onDataUpdated(2);
    QVERIFY(child<QPushButton>("scalingSwitch1")->isChecked());
    emit child<MyComboBox>("wiring1")->activated(to);
    QCOMPARE(m_fixture->sent(), expected);
    // Choosing the wiring that is already set must not cost the user the scaling state, and must
    // not lock the page, since no answer would come to unlock it.
    if (from == to) {
        QVERIFY(m_page->isEnabled());
        QVERIFY(child<QPushButton>("scalingSwitch1")->isChecked());
        return;
    }
    QVERIFY(!child<QPushButton>("scalingSwitch1")->isChecked());
    // The page is locked at this point, which makes isEnabled() false for all its children.
    // isEnabledTo(m_page) leaves the page's own state out and shows that the field is disabled
    // because scaling is off.
    QVERIFY(!child<QWidget>("vt2")->isEnabledTo(m_page));
    QVERIFY(!m_page->isEnabled());
}

void TestRangeWidget::numberEditors_data()
{
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QByteArray>("expected");

    // Zero is no usable ratio: 0, 0.00 and an emptied field all become 0.001, both on the page and
    // in the command.
    QTest::newRow("VT 0") << "vt1" << "0" << "0.001" << QByteArray(":SCALING:VT:ElEMENT1 0.001\n");
    QTest::newRow("VT 0.00") << "vt1" << "0.00" << "0.001" << QByteArray(":SCALING:VT:ElEMENT1 0.001\n");
    QTest::newRow("VT cleared") << "vt1" << "" << "0.001" << QByteArray(":SCALING:VT:ElEMENT1 0.001\n");
    // The field pads the value to four digits, "12.50", while the command carries the plain
    // number, 12.5.
    QTest::newRow("CT 12.5") << "ct2" << "12.5" << "12.50" << QByteArray(":SCALING:CT:ElEMENT2 12.5\n");
    QTest::newRow("SF 9999") << "sf3" << "9999" << "9999" << QByteArray(":SCALING:SFACtor:ElEMENT3 9999\n");
    QTest::newRow("ratio 2.5") << "ratio1" << "2.5" << "2.500" << QByteArray(":CURRent:SRATio:Element1 2.5\n");
    // VT is 1 when the settings say nothing about it. Typing 1 again puts the text into its usual
    // form, sends nothing and leaves the page unlocked.
    QTest::newRow("unchanged value") << "vt2" << "1" << "1.000" << QByteArray();
}

void TestRangeWidget::numberEditors()
{
    QFETCH(QString, editor);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QFETCH(QByteArray, expected);

    // In 1P2W an edit stays in its own column, so a changed value gives exactly one command line.
    open(QStringLiteral("Forlin"), {"LEDKEY/WiringMethod=0"});
    auto* edit = child<ElementLineEdit>(editor);
    edit->setText(text);
    // setText() neither emits editingFinished nor consults the validator, so the signal that ends
    // a user's edit is emitted by hand.
    emit edit->editingFinished();
    QCOMPARE(edit->text(), shown);
    QCOMPARE(m_fixture->sent(), expected);
    // The page locks exactly when a command went out, because only then is there an answer to wait
    // for.
    QCOMPARE(m_page->isEnabled(), expected.isEmpty());
}

void TestRangeWidget::numberEditorsReachTheGroup()
{
    // Element 0 already holds 2: elements 1 and 2 still get it.
    open(QStringLiteral("Forlin"), {"LEDKEY/WiringMethod=4", "Element0/POWER/VT=2"});
    auto* edit = child<ElementLineEdit>("vt2");
    edit->setText(QStringLiteral("2"));
    emit edit->editingFinished();
    // Whether a value is new is decided for each element of the group, not for the field that was
    // edited: three elements are reached and two commands sent.
    QCOMPARE(m_fixture->sent(), QByteArray(":SCALING:VT:ElEMENT2 2\n:SCALING:VT:ElEMENT3 2\n"));
    for (const char* name : {"vt1", "vt2", "vt3"})
        QCOMPARE(child<QLineEdit>(name)->text(), QStringLiteral("2.000"));
}

void TestRangeWidget::numberForm_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("text");
    // Values show four digits where they can: the decimals are 4 less the digits before the point.
    // 12.5 has two before the point and gets two after it, 123.4 gets one, 1000 none.
    QTest::newRow("5") << 5.0f << "5.000";
    QTest::newRow("12.5") << 12.5f << "12.50";
    QTest::newRow("123.4") << 123.4f << "123.4";
    QTest::newRow("1000") << 1000.0f << "1000";
    QTest::newRow("0.001") << 0.001f << "0.001";
    QTest::newRow("9999") << 9999.0f << "9999";
    // From the instrument, past what the editors accept: never negative
    // decimals, never an exponent.
    QTest::newRow("123456") << 123456.0f << "123456";
    QTest::newRow("1e7") << 1.0e7f << "10000000";
    // Three decimals are the most there are, so a value below 0.0005 rounds to "0.000".
    QTest::newRow("0.0001") << 0.0001f << "0.000";
}

void TestRangeWidget::numberForm()
{
    QFETCH(float, value);
    QFETCH(QString, text);
    // numberText is static and needs neither page nor fixture.
    QCOMPARE(RangeWidget::numberText(value), text);
}

void TestRangeWidget::inputPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    // Accepted are up to four digits in total, without a leading zero before another digit: 1.234,
    // 12.34 and 123.4. The empty text and a lone point count as well. QLineEdit emits
    // editingFinished only for acceptable input, so an emptied field could not turn into 0.001
    // otherwise.
    for (const char* t : {"1", "9999", "10", "999", "0", "0.5", "0.05", "0.125", "1.5", "1.234", "12.34", "123.4",
                          "1.", "0.", ".", ".0", "0.00", "", "100.5"})
        QTest::newRow(t[0] ? t : "empty") << QString::fromLatin1(t) << true;
    // 12.345 and 1000.5 have five digits, 0.1234 has four decimals, and 01 has a leading zero. A
    // sign, an exponent, a space and a comma are refused too.
    for (const char* t : {"10000", "0.1234", "1.2345", "12.345", "123.45", "1000.5", "-1", "1e3", "01", "00",
                          "0.0000", "abc", " 1", "1,5"})
        QTest::newRow(t) << QString::fromLatin1(t) << false;
}

void TestRangeWidget::inputPattern()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    open(QStringLiteral("Corvane"), {});
    for (const char* name : {"vt1", "ct2", "sf3", "ratio1"}) {
        const QValidator* validator = child<ElementLineEdit>(name)->validator();
        QVERIFY(validator);
        // validate() takes the text and the cursor position by reference and may change them, so
        // every editor gets a fresh copy.
        QString probe = text;
        int pos = 0;
        // Only Acceptable counts as accepted; a text the validator calls Intermediate is treated
        // like an invalid one.
        QCOMPARE(validator->validate(probe, pos) == QValidator::Acceptable, accepted);
    }
}

void TestRangeWidget::lockedUntilAnswered_data()
{
    QTest::addColumn<QString>("how");
    // Each row is one event that has to end the wait after an edit. Without the last three, a page
    // whose answer got lost would stay locked.
    QTest::newRow("configuration block") << "config";
    QTest::newRow("configuration time-out") << "timeout";
    QTest::newRow("link lost") << "link";
    QTest::newRow("worker ready again") << "ready";
}

void TestRangeWidget::lockedUntilAnswered()
{
    QFETCH(QString, how);
    open(QStringLiteral("Corvane"), {});
    m_page->show();
    auto* vt = child<QLineEdit>("vt1");
    // Any edit that sends a command would do here; it puts the page into the locked state that the
    // rest of the test starts from.
    emit child<MyComboBox>("vol1")->textActivated(QStringLiteral("60V"));
    QVERIFY(!m_page->isEnabled());
    // A data frame is no answer.
    m_fixture->worker.onDataUpdated(2);
    QVERIFY(!m_page->isEnabled());
    if (how == QLatin1String("config")) {
        m_fixture->worker.onConfigUpdated();
    } else if (how == QLatin1String("timeout")) {
        // The worker's own wait for a configuration block is cut to 20 ms; when it runs out
        // without an answer, the page has to unlock all the same.
        m_fixture->worker.configTimer()->setInterval(20);
        m_fixture->worker.configTimer()->start();
        QTRY_VERIFY(m_page->isEnabled());
    } else if (how == QLatin1String("link")) {
        m_fixture->worker.onDisconected();
    } else {
        // Frame number 1 marks the start of a connection and unlocks the page, unlike frame 2
        // above, which is just another frame of the running stream.
        m_fixture->worker.onDataUpdated(1);
    }
    QVERIFY(m_page->isEnabled());
    QVERIFY(vt);
}

void TestRangeWidget::refusedEditDoesNotLock()
{
    // A text that is no entry of the list and a wiring outside the table
    // send nothing: the page does not wait for an answer.
    open(QStringLiteral("Forlin"), {"LEDKEY/WiringMethod=9"});
    // 600V is an entry of the list, so here it is wiring 9, which reaches no element, that keeps
    // the edit from being sent.
    emit child<MyComboBox>("vol1")->textActivated(QStringLiteral("600V"));
    QVERIFY(m_page->isEnabled());
    emit child<MyComboBox>("cur2")->textActivated(QStringLiteral("1234A"));
    QVERIFY(m_page->isEnabled());
    QCOMPARE(m_fixture->sent(), QByteArray());
}

void TestRangeWidget::scalingSwitchGroups_data()
{
    QTest::addColumn<int>("wiring");
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<int>>("reached");
    // The scaling switch follows the same groups as the range boxes in wiringGroupFanOut.
    QTest::newRow("1P2W") << 0 << 1 << QList<int>{1};
    QTest::newRow("1P3W column 1") << 1 << 0 << QList<int>{0, 1};
    QTest::newRow("3P3W column 3") << 2 << 2 << QList<int>{2};
    QTest::newRow("3P4W column 3") << 4 << 2 << QList<int>{0, 1, 2};
}

void TestRangeWidget::scalingSwitchGroups()
{
    QFETCH(int, wiring);
    QFETCH(int, column);
    QFETCH(QList<int>, reached);
    open(QStringLiteral("Forlin"), {QStringLiteral("LEDKEY/WiringMethod=%1").arg(wiring)});
    auto* s = child<QPushButton>(QStringLiteral("scalingSwitch%1").arg(column + 1));
    // click() toggles the button as a user would. Scaling is off at the start, so the click means
    // "on" and the commands carry 1.
    s->click();
    QByteArray expected;
    for (int e : reached)
        expected += QStringLiteral(":SCALing:STATe:ELEMent%1 1\n").arg(e + 1).toLatin1();
    QCOMPARE(m_fixture->sent(), expected);
    // The new state has to agree in three places: the switches on the page, the number fields they
    // release, and the analyzer. Elements outside the group stay off in all three.
    for (int e = 0; e < 3; ++e) {
        const QString n = QString::number(e + 1);
        QCOMPARE(child<QPushButton>("scalingSwitch" + n)->isChecked(), reached.contains(e));
        // isEnabledTo(m_page) asks about the field itself, whether or not the page is locked while
        // it waits for the instrument.
        QCOMPARE(child<QWidget>("ct" + n)->isEnabledTo(m_page), reached.contains(e));
        QCOMPARE(m_fixture->pa.scalingStatus(e), reached.contains(e));
    }
}

void TestRangeWidget::scalingStateOfCommonSwitch()
{
    // A model with one scaling switch reports it as the common key.
    open(QStringLiteral("Corvane"), {"LEDKEY/SetupScales=ON"});
    QVERIFY(child<QPushButton>("scalingSwitch1")->isChecked());
    QVERIFY(child<QWidget>("vt1")->isEnabled());
    // The single switch stands for the whole instrument, so it releases the number fields of
    // column 3 too, although no switch shows in that column.
    QVERIFY(child<QWidget>("sf3")->isEnabled());
    QVERIFY(!child<QWidget>("scalingSwitch2")->isVisibleTo(m_page));
}

void TestRangeWidget::zero_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("cancel") << 0;
    QTest::newRow("ok") << 1;
}

void TestRangeWidget::zero()
{
    QFETCH(int, answer);
    open(QStringLiteral("Corvane"), {});
    QSignalSpy busy(&m_fixture->pa, &PowerAnalyzer::busy);
    QString title, text;
    // The responder has to be in place before the click, because the question is asked and
    // answered inside click(). It keeps the texts in local variables, as the box may be gone when
    // click() returns.
    AbstractMessageBox::setResponder([&](AbstractMessageBox* box) {
        title = box->title();
        text = box->text();
        if (answer == 1)
            box->confirmButton()->click();
        else
            box->cancelButton()->click();
    });
    child<QPushButton>("zero")->click();
    QCOMPARE(title, QStringLiteral("Calibration"));
    QCOMPARE(text, QStringLiteral("Do you want set to calibrate?"));
    // Cancel has to leave everything as it was: no command, no lock, no busy dialog, and no busy
    // signal that would pause the data stream.
    if (answer == 0) {
        QCOMPARE(m_fixture->sent(), QByteArray());
        QVERIFY(m_page->isEnabled());
        QVERIFY(!m_page->busyDialog());
        QCOMPARE(busy.count(), 0);
        return;
    }
    QCOMPARE(m_fixture->sent(), QByteArray(":MEAS:ZERO\n"));
    QCOMPARE(busy.count(), 1);
    // The analyzer announces how long the instrument will be busy: 3000 ms, the three seconds of
    // the pause.
    QCOMPARE(busy.at(0).at(0).toInt(), 3000);
    QVERIFY(!m_page->isEnabled());
    // A QPointer turns null when its object is deleted, so the test can tell a deleted dialog from
    // one that is merely hidden.
    QPointer<BusyDialog> dialog = m_page->busyDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->text(), QStringLiteral("Calibration..."));
    // The configuration block ends the calibration. No event loop runs between this call and the
    // next check, so the dialog has to be deleted right here and not by a deferred delete.
    m_fixture->worker.onConfigUpdated();
    QVERIFY(dialog.isNull());
    QVERIFY(m_page->isEnabled());
}

void TestRangeWidget::zeroDialogNeverStays_data()
{
    QTest::addColumn<QString>("how");
    // Two ways in which the configuration block that normally closes the dialog does not come.
    QTest::newRow("link lost") << "link";
    QTest::newRow("time-out") << "timeout";
}

void TestRangeWidget::zeroDialogNeverStays()
{
    QFETCH(QString, how);
    open(QStringLiteral("Forlin"), {});
    AbstractMessageBox::answerAll(1);
    // The limit on the wait is shortened before the click, so that the time-out row is over after
    // about 50 ms.
    m_page->zeroTimer()->setInterval(50);
    child<QPushButton>("zero")->click();
    QPointer<BusyDialog> dialog = m_page->busyDialog();
    QVERIFY(dialog);
    // Losing the link has to remove the dialog within the call itself. The time-out needs a
    // running event loop, which QTRY_VERIFY provides while it waits.
    if (how == QLatin1String("link"))
        m_fixture->worker.onDisconected();
    else
        QTRY_VERIFY(dialog.isNull());
    QVERIFY(dialog.isNull());
    QVERIFY(m_page->isEnabled());
}

void TestRangeWidget::statesFromElsewhereAreNotSentBack()
{
    open(QStringLiteral("Forlin"), {});
    // Another page switches max hold and the filters through the analyzer.
    m_fixture->pa.setMaxHold(true);
    // The analyzer counts elements from 0 and the widgets from 1, so element 1 is freqFilter2 and
    // element 2 is lineFilter3.
    m_fixture->pa.setFreqFilter(true, 1);
    m_fixture->pa.setLineFilter(true, 2);
    QVERIFY(child<QPushButton>("maxHold")->isChecked());
    QVERIFY(child<QPushButton>("freqFilter2")->isChecked());
    QVERIFY(child<CombinedWidget>("lineFilter3")->switchButton()->isChecked());
    // The page checks its buttons to match the analyzer. If it took that for a click, the command
    // would go out a second time from here.
    QCOMPARE(m_fixture->sent(), QByteArray());
    QVERIFY(m_page->isEnabled());

    // The user's own clicks go out, without locking the page.
    child<QPushButton>("freqFilter1")->click();
    child<CombinedWidget>("lineFilter1")->switchButton()->click();
    // One click on a filter sends two commands, one for the voltage channel and one for the
    // current channel of the element.
    QCOMPARE(m_fixture->sent(), QByteArray(":INP:FILT:FREQ:SWITCH U1, 1\n:INP:FILT:FREQ:SWITCH I1, 1\n"
                                           ":INPUT:FILTER:LINE:SWITCH U1, 1\n:INPUT:FILTER:LINE:SWITCH I1, 1\n"));
    QVERIFY(m_page->isEnabled());
}

void TestRangeWidget::rangeSettingEnabled()
{
    // Scaling is on for element 0; otherwise vt1 would be disabled anyway and could not show that
    // it is exempt from the range lock.
    open(QStringLiteral("Forlin"), {"Element0/POWER/SCalingSwitch=true"});
    m_fixture->worker.onDataUpdated(2);
    m_page->setRangeSettingEnabled(false);
    // These go together: ranges, wiring, filters, sync source, external sensor and zero. Scaling
    // and max hold, checked below, stay open to the user.
    for (const char* name : {"vol1", "cur2", "wiring1", "lineFilter3", "freqFilter1", "source2", "extSwitch3", "zero"})
        QVERIFY2(!child<QWidget>(name)->isEnabled(), name);
    for (const char* name : {"scalingSwitch1", "vt1", "maxHold"})
        QVERIFY2(child<QWidget>(name)->isEnabled(), name);
    m_page->setRangeSettingEnabled(true);
    QVERIFY(child<QWidget>("vol1")->isEnabled());
}

void TestRangeWidget::languageChangeKeepsLists()
{
    open(QStringLiteral("Forlin"), {"Element0/U/RangeIndex=6"});
    // Refilling a box for a new language must not look like a choice by the user, or the page
    // would send it to the instrument.
    QSignalSpy activated(child<MyComboBox>("vol1"), &QComboBox::textActivated);
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers the event before it returns, so the checks can follow directly. No
    // translator is installed: this is about the lists and the selection surviving the refill.
    QCoreApplication::sendEvent(m_page, &change);
    auto* vol1 = child<MyComboBox>("vol1");
    QCOMPARE(vol1->count(), 8);
    // Item 7 is the last of the 8, so the list has been filled completely and in the same order.
    QCOMPARE(vol1->itemText(7), QStringLiteral("1500V"));
    QCOMPARE(vol1->currentText(), QStringLiteral("600V"));
    QCOMPARE(child<MyComboBox>("source1")->itemText(0), QStringLiteral("U1"));
    QCOMPARE(activated.count(), 0);
    QCOMPARE(child<QLabel>("labelElement2")->text(), QStringLiteral("Element2"));
    QCOMPARE(m_fixture->sent(), QByteArray());
}

// The sync sources are shown in the window's language, from the start or
// after a switch, while the instrument is sent its own names and the
// settings keep their indices.
void TestRangeWidget::syncSourcesInTheLanguage_data()
{
    QTest::addColumn<QString>("language"); // "en", "zh" from the start, "to zh" switched after
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("syncIndex");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<uint>("storedIndex");

    // Just Volt, Curr and None have translations. The channel names U1 to I3 are the same in both
    // languages.
    const QString volt = QString::fromUtf8("电压"), curr = QString::fromUtf8("电流"), none = QString::fromUtf8("无");
    const QStringList channels{"U1", "I1", "U2", "I2", "U3", "I3"};
    // This model's list has three items, but the stored index of None is 6, as on the mirroring
    // models. Position and index differ there: picking item 2 stores 6.
    QTest::newRow("English") << "en" << "Corvane" << 1 << QStringList{"Volt", "Curr", "None"} << "Curr" << "None"
                             << QByteArray(":SOURce:SYNC NONE\n") << 6u;
    QTest::newRow("Chinese") << "zh" << "Corvane" << 1 << QStringList{volt, curr, none} << curr << none
                             << QByteArray(":SOURce:SYNC NONE\n") << 6u;
    // The opposite way: stored index 6 has to be shown as item 2, and picking the translated
    // "Volt" has to store 0 and send VOLT.
    QTest::newRow("Chinese, Volt") << "zh" << "Corvane" << 6 << QStringList{volt, curr, none} << none << volt
                                   << QByteArray(":SOURce:SYNC VOLT\n") << 0u;
    QTest::newRow("switched to Chinese") << "to zh" << "Corvane" << 0 << QStringList{volt, curr, none} << volt
                                         << curr << QByteArray(":SOURce:SYNC CURR\n") << 1u;
    // On a mirroring model the seven items stand in the order of their indices, so 6 is None and
    // U2 is 2. The command names the element.
    QTest::newRow("English, mirroring") << "en" << "Forlin" << 6 << channels + QStringList{"None"} << "None"
                                        << "U2" << QByteArray(":SOURce:SYNC:ELEMent1 U2\n") << 2u;
    // The spelling sent depends on the model: "None" here, "NONE" on the model with a common sync
    // source.
    QTest::newRow("Chinese, mirroring") << "zh" << "Forlin" << 3 << channels + QStringList{none} << "I2" << none
                                        << QByteArray(":SOURce:SYNC:ELEMent1 None\n") << 6u;
}

void TestRangeWidget::syncSourcesInTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, model);
    QFETCH(int, syncIndex);
    QFETCH(QStringList, items);
    QFETCH(QString, shown);
    QFETCH(QString, pick);
    QFETCH(QByteArray, sent);
    QFETCH(uint, storedIndex);

    // Loading does not change any text yet; the translation takes effect with installTranslator().
    QVERIFY(m_chinese.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
    // Installed before open(), so the page is built in Chinese. The "to zh" rows build it in
    // English and switch below, which tests the retranslation instead.
    if (language == QLatin1String("zh"))
        QCoreApplication::installTranslator(&m_chinese);
    open(model, {QStringLiteral("Element0/SYNC/SyncIndex=%1").arg(syncIndex)});
    if (language == QLatin1String("to zh")) {
        QCoreApplication::installTranslator(&m_chinese);
        // The event is sent to the page directly, because the page is not shown and no event loop
        // runs here to bring it.
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(m_page, &change);
    }
    auto* source1 = child<MyComboBox>("source1");
    QStringList shownItems;
    for (int i = 0; i < source1->count(); ++i)
        shownItems << source1->itemText(i);
    QCOMPARE(shownItems, items);
    QCOMPARE(source1->currentText(), shown);
    QCOMPARE(m_fixture->sent(), QByteArray());

    // A real choice changes the box first and signals afterwards. setCurrentText() does the first
    // without emitting textActivated, so the signal follows by hand.
    source1->setCurrentText(pick);
    emit source1->textActivated(pick);
    QCOMPARE(m_fixture->sent(), sent);
    // The stored index has to be the one the instrument uses, not the position in the box: None is
    // 6 even in a list of three.
    QCOMPARE(m_fixture->pa.syncSource(0), storedIndex);
    QCOMPARE(source1->currentText(), pick);
}

// The ranges' "Auto" is shown in the window's language, also after a switch
// while the page shows (the box keeps its item), while the instrument is
// sent its own commands, by choice or by a wiring change that copies an
// element in auto range.
void TestRangeWidget::rangeAutoInTheLanguage_data()
{
    QTest::addColumn<QString>("language"); // "en", "zh" from the start, "to zh" switched while shown
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("shownAuto");
    QTest::addColumn<QString>("action"); // "pick": choose "Auto"; "wiring": 1P2W to 1P3W
    QTest::addColumn<QByteArray>("sent");

    const QString zhAuto = QString::fromUtf8("自动");
    const QStringList fixed{"Element0/U/RangeIndex=5", "Element0/I/RangeIndex=4"};
    // Voltage in auto range and current fixed, so that the copy made by the wiring change has to
    // handle both kinds in one go.
    const QStringList autoVol{"Element0/U/IsAutoRange=true", "Element0/I/RangeIndex=4"};
    QTest::newRow("English, voltage") << "en" << "Forlin" << "vol1" << fixed << "Auto" << "pick"
                                      << QByteArray(":VOLTage:AUTO:ELEMENT1 ON\n");
    QTest::newRow("Chinese, voltage") << "zh" << "Forlin" << "vol1" << fixed << zhAuto << "pick"
                                      << QByteArray(":VOLTage:AUTO:ELEMENT1 ON\n");
    QTest::newRow("switched, voltage") << "to zh" << "Forlin" << "vol1" << fixed << zhAuto << "pick"
                                       << QByteArray(":VOLTage:AUTO:ELEMENT1 ON\n");
    QTest::newRow("switched, voltage, not mirroring")
        << "to zh" << "Corvane" << "vol1" << fixed << zhAuto << "pick" << QByteArray(":VOLTage:AUTO ON\n");
    QTest::newRow("switched, current") << "to zh" << "Forlin" << "cur1" << fixed << zhAuto << "pick"
                                       << QByteArray(":CURRent:AUTO:ELEMent1 ON\n");
    QTest::newRow("switched, current, not mirroring")
        << "to zh" << "Corvane" << "cur1" << fixed << zhAuto << "pick" << QByteArray(":CURRent:AUTO ON\n");
    // From 1P2W to 1P3W, index 1, elements 1 and 2 are joined and both get column 1's settings:
    // voltage ON without a range, current index 4 as 5A, and source U1. The box looked at is vol2,
    // which receives the copy.
    QTest::newRow("switched in auto range, wiring copies it")
        << "to zh" << "Forlin" << "vol2" << autoVol << zhAuto << "wiring"
        << QByteArray(":SCALing:STATe:ELEMent1 0\n:SCALing:STATe:ELEMent2 0\n:SCALing:STATe:ELEMent3 0\n"
                      ":INPUT:WIRING P1W3 \n:VOLTage:AUTO:ELEMENT1 ON\n:CURRent:AUTO:ELEMent1 OFF\n"
                      ":CURRENT:RANGE:ELEMENT1 5A\n:SOURce:SYNC:ELEMent1 U1\n:VOLTage:AUTO:ELEMENT2 ON\n"
                      ":CURRent:AUTO:ELEMent2 OFF\n:CURRENT:RANGE:ELEMENT2 5A\n:SOURce:SYNC:ELEMent2 U1\n");
}

void TestRangeWidget::rangeAutoInTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, model);
    QFETCH(QString, box);
    QFETCH(QStringList, settings);
    QFETCH(QString, shownAuto);
    QFETCH(QString, action);
    QFETCH(QByteArray, sent);

    QVERIFY(m_chinese.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
    if (language == QLatin1String("zh"))
        QCoreApplication::installTranslator(&m_chinese);
    // In 1P2W a pick reaches element 1 alone, so the "pick" rows expect a single command.
    open(model, settings + QStringList{QStringLiteral("LEDKEY/WiringMethod=0")});
    auto* combo = child<MyComboBox>(box);
    QVERIFY(combo);
    // Remembered before the switch of language: renaming the first item must neither add nor drop
    // items, nor move the selection.
    const int count = combo->count();
    const int item = combo->currentIndex();
    if (language == QLatin1String("to zh")) {
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page));
        // The switch reaches the shown page as the program's does: through
        // the application's language change event.
        QCoreApplication::installTranslator(&m_chinese);
        // The event reaches the page through the event loop, so the test waits until a label has
        // changed. From then on the page has been retranslated and the checks below mean
        // something.
        QTRY_COMPARE(child<QLabel>("label_3")->text(), QString::fromUtf8("电压量程"));
    }
    QCOMPARE(combo->itemText(0), shownAuto);
    QCOMPARE(combo->count(), count);
    QCOMPARE(combo->currentIndex(), item);
    // Only the word for auto is translated; the ranges keep their number and unit.
    QVERIFY(combo->itemText(1).endsWith(QLatin1Char('V')) || combo->itemText(1).endsWith(QLatin1Char('A')));
    QCOMPARE(m_fixture->sent(), QByteArray());

    if (action == QLatin1String("pick")) {
        combo->setCurrentIndex(0);
        // The signal carries the text as the box shows it, the translated word in the Chinese
        // rows. The page has to recognise it as auto, although the command is the same in both
        // languages.
        emit combo->textActivated(combo->itemText(0));
    } else {
        emit child<MyComboBox>("wiring1")->activated(1);
    }
    QCOMPARE(m_fixture->sent(), sent);
    // After the pick or the copy the box shows the plain word for auto, without a range in front
    // of it.
    QCOMPARE(combo->currentText(), shownAuto);
}

// An element in auto range shows the range the instrument is on
// ("15V(Auto)"), no entry of the list: a language switch names the list
// anew and keeps what the box shows, without a word to the instrument.
void TestRangeWidget::autoRangeReadOutKeptOverASwitch_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("settings");
    // Voltage and current boxes are filled separately, and the models differ in their commands and
    // columns, so the rows cover both boxes and both kinds of model.
    QTest::newRow("Forlin, voltage") << "Forlin" << "vol1"
                                     << QStringList{"Element0/U/IsAutoRange=true", "Element0/I/RangeIndex=4"};
    QTest::newRow("Forlin, current") << "Forlin" << "cur1"
                                     << QStringList{"Element0/U/RangeIndex=5", "Element0/I/IsAutoRange=true"};
    QTest::newRow("Corvane, voltage") << "Corvane" << "vol1"
                                      << QStringList{"Element0/U/IsAutoRange=true", "Element0/I/RangeIndex=4"};
}

void TestRangeWidget::autoRangeReadOutKeptOverASwitch()
{
    QFETCH(QString, model);
    QFETCH(QString, box);
    QFETCH(QStringList, settings);
    QVERIFY(m_chinese.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
    open(model, settings + QStringList{QStringLiteral("LEDKEY/WiringMethod=0")});
    auto* combo = child<MyComboBox>(box);
    QVERIFY(combo);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    const QString before = combo->currentText();
    // A guard: if the box showed a plain list entry here, the comparison after the switch would
    // say nothing about read-outs.
    QVERIFY2(before.endsWith(QLatin1String("(Auto)")), qPrintable(before));
    QCoreApplication::installTranslator(&m_chinese);
    QTRY_COMPARE(child<QLabel>("label_3")->text(), QString::fromUtf8("电压量程"));
    // The text stays exactly as it was, with the English "(Auto)", because no new frame arrives in
    // this test to write the read-out again. Refilling the list must not replace it with a list
    // entry.
    QCOMPARE(combo->currentText(), before);
    QCOMPARE(m_fixture->sent(), QByteArray());
}

TESMOND_TEST_MAIN(TestRangeWidget)
#include "tst_rangewidget.moc"
