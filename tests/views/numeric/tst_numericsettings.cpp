/*
 * Qt Test cases that drive the numeric settings page through a real analyzer object and worker,
 * with a QBuffer taking the place of the instrument link. Each test builds a Fixture from a model
 * name, an element mask and ini text, and nearly all of them then deliver a first frame so that
 * the element lists exist. The test next operates widgets of the form or changes the wiring, and
 * compares three results: the exact bytes written to the buffer, the state held by the worker, and
 * the values stored in the settings. Emptying the buffer before the step under test is what ties
 * the compared bytes to that step.
 */
#include "support/testenv.h"

#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "views/numeric/numericsettingswidget.h"
#include "views/numeric/numericworker.h"

#include "numerictestsupport.h"
#include "ui_numericsettingswidget.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QRadioButton>
#include <QStackedWidget>

using namespace NumericTest;

// The numeric settings page and its custom item editor: element lists built
// from the installed elements, the Σ and phase rules, and the exact commands
// that make a display-mirroring instrument follow.
class TestNumericSettings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before each data row, so settings
    // written by one row cannot satisfy the comparisons of the next.
    void init();

    // Qt Test pairs a slot with its data by the _data suffix: the data slot fills the table, then
    // the test slot runs once per row.
    void pageCommands_data();
    void pageCommands();
    void allItemsOrder_data();
    void allItemsOrder();
    void firstFrameBuildsLists_data();
    void firstFrameBuildsLists();
    void listsStoreElementNumbers();
    void harmonicListCommands_data();
    void harmonicListCommands();
    void sigmaAndPhaseRules();
    void wiringAddsAndRemovesSigma();
    void mirroredChoiceIsChecked_data();
    void mirroredChoiceIsChecked();
    void orderRangesByFamily_data();
    void orderRangesByFamily();
    void itemEditor_data();
    void itemEditor();
    void itemEditorElementAndOrder();
    void itemEditorWaitsForFirstFrame();
    void functionButtonLayout();
    void pageFitsItsHeight_data();
    void pageFitsItsHeight();
    void languageChangeKeepsChoices();
};

namespace {

// The list entry for the sum over the elements. The worker stores it as element 3, one past the
// zero-based elements 0 to 2.
QString sigma()
{
    return QString::fromUtf8("\u03a3");
}

// Reads the entries in display order, so comparing the result checks their order and any
// duplicates as well as their presence.
QStringList entries(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

// A settings page on a connected analyzer, with its commands in a buffer.
struct Fixture
{
    // Members are destroyed in reverse order, so the page goes before the worker and the analyzer
    // it works with.
    PowerAnalyzer pa;
    NumericWorker worker;
    QBuffer buffer;
    NumericSettingsWidget page;
    // Borrowed from the page in the constructor and not deleted here.
    Ui::NumericSettingsWidget* ui;

    // Bit n of the mask installs element n + 1: 0x5 gives elements 1 and 3, 0x6 gives elements 2
    // and 3. The ini text sets the stored state the test starts from, such as the wiring.
    Fixture(const QString& model, quint32 mask, const QByteArray& ini)
    {
        connectAs(pa, model, mask, ini);
        buffer.open(QIODevice::ReadWrite);
        worker.setScpiDevice(&buffer);
        worker.setPowerAnalyzer(&pa);
        page.setWorker(&worker);
        // The first connection lets the page react to the worker's first frame, the second passes
        // wiring changes on to the lists.
        QObject::connect(&worker, &NumericWorker::firstDataArrived, &page,
                         &NumericSettingsWidget::onFirstDataArrived);
        QObject::connect(&worker, &NumericWorker::wiringTypeChanged, &page,
                         &NumericSettingsWidget::onWiringChanged);
        ui = page.form();
        page.setUIDatas();
        page.onSetPAModel(pa.model());
    }
    // Delivers one frame and throws away whatever construction and that frame wrote, so the next
    // take() returns only what the test itself causes. A test that wants to see the first frame's
    // commands must call onDataUpdated() directly.
    void firstFrame()
    {
        worker.onDataUpdated(1);
        take();
    }
    // Returns everything written since the last call and leaves the buffer empty, so two calls in
    // a row give the commands once and then nothing.
    QByteArray take()
    {
        // The copy must be made before the clear; implicit sharing keeps its bytes intact when the
        // buffer's own array is emptied.
        const QByteArray bytes = buffer.data();
        buffer.buffer().clear();
        // Clearing the array does not move the device position. Without the seek the next command
        // would be written at the old offset, behind a gap, and no comparison would match.
        buffer.seek(0);
        return bytes;
    }
};

} // namespace

void TestNumericSettings::init()
{
    TestEnv::clearSettings();
}

// The page number is used for the radio button, the stacked widget and the worker alike: 0 custom,
// 1 all items, 2 harmonic. The space before the newline belongs to the expected command, as bytes
// are compared exactly.
void TestNumericSettings::pageCommands_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("page");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("custom, mirroring") << "Dulmeth" << 0 << QByteArray("DISPlay:MODE numeric \n");
    QTest::newRow("all, mirroring") << "Essavar" << 1 << QByteArray("DISPlay:MODE allItem \n");
    QTest::newRow("harmonic, mirroring") << "Forlin" << 2 << QByteArray("DISPlay:MODE HARMonic \n");
    QTest::newRow("all, other model") << "Corvane" << 1 << QByteArray();
    QTest::newRow("harmonic, other model") << "Bristan" << 2 << QByteArray();
}

void TestNumericSettings::pageCommands()
{
    QFETCH(QString, model);
    QFETCH(int, page);
    QFETCH(QByteArray, expected);
    Fixture f(model, 0x7, "[LEDKEY]\nWiringMethod=4\n");
    f.firstFrame();
    QRadioButton* radios[] = {f.ui->radioCustom, f.ui->radioAll, f.ui->radioHarmonic};
    // Created after the first frame, so page changes during start-up are not counted.
    QSignalSpy spy(&f.worker, &NumericWorker::numericPageChanged);
    // In the custom row this button is already checked by the first frame. Clicking it again emits
    // clicked() but not toggled(), so a page that listened to toggled() alone would fail that row.
    radios[page]->click();
    QCOMPARE(f.take(), expected);
    QCOMPARE(f.ui->stackedWidget->currentIndex(), page);
    QCOMPARE(int(f.worker.numericPage()), page);
    QCOMPARE(spy.count(), 1);
}

// Unlike the page commands, the order command is expected from a model that does not mirror the
// display too. An empty field must send nothing and leave the order at 1.
void TestNumericSettings::allItemsOrder_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("order");
    QTest::newRow("mirroring") << "Dulmeth"
                               << "20" << QByteArray("DISPlay:NUMeric:ALLItem:ORDer 20\n") << 20;
    QTest::newRow("other model too") << "Arvex"
                                     << "20" << QByteArray("DISPlay:NUMeric:ALLItem:ORDer 20\n") << 20;
    QTest::newRow("empty field") << "Arvex"
                                 << "" << QByteArray() << 1;
}

void TestNumericSettings::allItemsOrder()
{
    QFETCH(QString, model);
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QFETCH(int, order);
    Fixture f(model, 0x7, QByteArray());
    f.firstFrame();
    f.ui->harmonicAllsetting->setText(text);
    // setText() does not emit editingFinished, so the test does. This also reaches the handler
    // with an empty text, which it has to cope with by itself.
    emit f.ui->harmonicAllsetting->editingFinished();
    QCOMPARE(f.take(), expected);
    QCOMPARE(f.worker.allHarmonicCount(), order);
}

// Wiring 0 gives no Σ, while 2 and 4 add it behind the elements. Mask 0x5 is binary 101, so the
// list skips Element2. The mirroring row expects the mode command twice from a single first frame.
void TestNumericSettings::firstFrameBuildsLists_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<int>("wiring");
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QByteArray>("commands");
    QTest::newRow("three elements, sum")
        << "Dulmeth" << 0x7u << 4 << QStringList{"Element1", "Element2", "Element3", sigma()}
        << QByteArray("DISPlay:MODE numeric \nDISPlay:MODE numeric \n");
    QTest::newRow("three elements, no sum")
        << "Corvane" << 0x7u << 0 << QStringList{"Element1", "Element2", "Element3"} << QByteArray();
    QTest::newRow("elements 1 and 3")
        << "Corvane" << 0x5u << 2 << QStringList{"Element1", "Element3", sigma()} << QByteArray();
    QTest::newRow("one element") << "Arvex" << 0x1u << 0 << QStringList{"Element1"} << QByteArray();
}

void TestNumericSettings::firstFrameBuildsLists()
{
    QFETCH(QString, model);
    QFETCH(uint, mask);
    QFETCH(int, wiring);
    QFETCH(QStringList, list);
    QFETCH(QByteArray, commands);
    Fixture f(model, mask, QStringLiteral("[LEDKEY]\nWiringMethod=%1\n").arg(wiring).toLatin1());
    // Drops what construction wrote. firstFrame() is not used here because it would also swallow
    // the commands this test compares.
    f.take();
    f.worker.onDataUpdated(1);
    QCOMPARE(f.take(), commands);
    QCOMPARE(entries(f.ui->customChannel), list);
    QCOMPARE(entries(f.ui->harmonic1), list);
    QCOMPARE(entries(f.ui->harmonic2), list);
    // The page's own flag has to agree with the lists, since it is a separate record of whether Σ
    // is offered.
    QCOMPARE(f.page.isSigmaListed(), list.contains(sigma()));
    QVERIFY(f.ui->radioCustom->isChecked());
    // A second first frame builds the same lists again.
    f.worker.onDataUpdated(1);
    QCOMPARE(entries(f.ui->harmonic2), list);
}

void TestNumericSettings::listsStoreElementNumbers()
{
    // Elements 2 and 3 installed: entry 1 is element 3, never element 2.
    Fixture f(QStringLiteral("Corvane"), 0x6, "[LEDKEY]\nWiringMethod=0\n");
    f.firstFrame();
    QCOMPARE(entries(f.ui->harmonic1), (QStringList{"Element2", "Element3"}));
    // The worker counts elements from 0, so Element2 is 1 and Element3 is 2. Storing the list
    // index instead would give 0 and 1 here.
    QCOMPARE(f.worker.harmonic1Channel(), 1);
    f.ui->harmonic1->setCurrentIndex(1);
    QCOMPARE(f.worker.harmonic1Channel(), 2);
    QCOMPARE(f.worker.doubleChannel().at(0).element, 2);
    // A combo box reports a change only when the index differs, so going to entry 0 first makes
    // the next call a real change whatever was selected before.
    f.ui->harmonic2->setCurrentIndex(0);
    f.ui->harmonic2->setCurrentIndex(1);
    QCOMPARE(f.worker.harmonic2Channel(), 2);
}

// One choice appears in three numberings: Element3 is 2 in the worker, 3 in the command and 4 in
// the mirrored key, and Σ is 3, 4 and 5. The half of the pair that was not chosen is sent as -1.
// Only list 1 on a mirroring model is expected to send anything.
void TestNumericSettings::harmonicListCommands_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("element"); // empty: choose a function instead
    QTest::addColumn<int>("function");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("mirrorKey");
    QTest::addColumn<int>("mirrorValue");
    QTest::newRow("list 1 Element3") << "Dulmeth" << 0 << "Element3" << 0
                                     << QByteArray(":DISPlay:HARMonics:SINGLE1 -1,3\n") << "SigleChannel"
                                     << 4;
    QTest::newRow("list 1 sum") << "Forlin" << 0 << sigma() << 0
                                << QByteArray(":DISPlay:HARMonics:SINGLE1 -1,4\n") << "SigleChannel" << 5;
    QTest::newRow("list 2 Element3") << "Dulmeth" << 1 << "Element3" << 0 << QByteArray() << "" << 0;
    QTest::newRow("other model") << "Corvane" << 0 << "Element3" << 0 << QByteArray() << "" << 0;
    QTest::newRow("list 1 phi(*)") << "Essavar" << 0 << "" << 42
                                   << QByteArray(":DISPlay:HARMonics:SINGLE1 42,-1\n") << "SigleFunc" << 42;
    QTest::newRow("list 2 phi(*)") << "Essavar" << 1 << "" << 42 << QByteArray() << "" << 0;
}

void TestNumericSettings::harmonicListCommands()
{
    QFETCH(QString, model);
    QFETCH(int, list);
    QFETCH(QString, element);
    QFETCH(int, function);
    QFETCH(QByteArray, expected);
    QFETCH(QString, mirrorKey);
    QFETCH(int, mirrorValue);
    Fixture f(model, 0x7, "[LEDKEY]\nWiringMethod=4\n");
    f.firstFrame();
    MyComboBox* box = list == 0 ? f.ui->harmonic1 : f.ui->harmonic2;
    if (!element.isEmpty()) {
        box->setCurrentIndex(box->findText(element));
        // The rows use only Element3 and Σ, so two outcomes suffice. A row with another element
        // would need its own expected number here.
        QCOMPARE(f.worker.doubleChannel().at(list).element, element == sigma() ? 3 : 2);
    } else {
        // Button ids start at 0 for function 36, so function 42 is button 6.
        f.page.doubleFuncGroup(list)->button(function - 36)->click();
        QCOMPARE(f.worker.doubleChannel().at(list).item, function);
    }
    QCOMPARE(f.take(), expected);
    // Rows without a key skip this comparison, so they prove that no command is sent but say
    // nothing about the mirror.
    if (!mirrorKey.isEmpty())
        QCOMPARE(f.pa.value(QStringLiteral("GUI/Numeric/") + mirrorKey).toInt(), mirrorValue);
}

// Buttons 6 to 8, functions 42 to 44, are the phase functions, which have no sum. The rule works
// both ways: a phase function takes Σ out of its own list, and choosing Σ makes its list leave the
// phase function.
void TestNumericSettings::sigmaAndPhaseRules()
{
    Fixture f(QStringLiteral("Corvane"), 0x7, "[LEDKEY]\nWiringMethod=4\n");
    f.firstFrame();
    QButtonGroup* funcs1 = f.page.doubleFuncGroup(0);
    funcs1->button(7)->click(); // φU(*)
    QVERIFY(!entries(f.ui->harmonic1).contains(sigma()));
    QVERIFY(entries(f.ui->harmonic2).contains(sigma()));
    QVERIFY(entries(f.ui->customChannel).contains(sigma()));
    funcs1->button(1)->click(); // I(*)
    // Σ has to return at the end of the list, behind the elements, and not merely somewhere in it.
    QCOMPARE(entries(f.ui->harmonic1).last(), sigma());

    // Σ for a list on φ(*): the list falls back to U(*) and its phase
    // buttons are disabled. (Σ comes back to the list with a wiring change.)
    QButtonGroup* funcs2 = f.page.doubleFuncGroup(1);
    funcs2->button(6)->click();
    QCOMPARE(f.worker.doubleChannel().at(1).item, 42);
    QVERIFY(!entries(f.ui->harmonic2).contains(sigma()));
    // Going to wiring 0 and back to 4 puts Σ into list 2 while its function is still 42. That is
    // the conflicting state which the selection of Σ below has to resolve, by going to button 0,
    // function 36.
    f.pa.setWiringType(0);
    f.pa.setWiringType(4);
    QVERIFY(entries(f.ui->harmonic2).contains(sigma()));
    f.ui->harmonic2->setCurrentIndex(f.ui->harmonic2->findText(sigma()));
    QCOMPARE(funcs2->checkedId(), 0);
    QCOMPARE(f.worker.doubleChannel().at(1).item, 36);
    QCOMPARE(f.worker.doubleChannel().at(1).element, 3);
    for (int id = 6; id <= 8; ++id)
        QVERIFY(!funcs2->button(id)->isEnabled());
    // Leaving Σ for a single element must enable the phase buttons again.
    f.ui->harmonic2->setCurrentIndex(0);
    QVERIFY(funcs2->button(8)->isEnabled());
}

void TestNumericSettings::wiringAddsAndRemovesSigma()
{
    Fixture f(QStringLiteral("Dulmeth"), 0x7, "[LEDKEY]\nWiringMethod=4\n");
    f.firstFrame();
    f.ui->harmonic1->setCurrentIndex(f.ui->harmonic1->findText(sigma()));
    QCOMPARE(f.worker.harmonic1Channel(), 3);
    // Removes the command caused by selecting Σ, so the next comparison sees only the one caused
    // by the wiring change.
    f.take();
    f.pa.setWiringType(0);
    // Removing the selected entry must move the list, the channel and the stored pair to the first
    // element together, and tell the instrument once. Element 0 in the worker is 1 in the command.
    QCOMPARE(f.ui->harmonic1->currentText(), QStringLiteral("Element1"));
    QCOMPARE(f.worker.harmonic1Channel(), 0);
    QCOMPARE(f.worker.doubleChannel().at(0).element, 0);
    QCOMPARE(f.take(), QByteArray(":DISPlay:HARMonics:SINGLE1 -1,1\n"));
    for (const QComboBox* box : {f.ui->customChannel, f.ui->harmonic1, f.ui->harmonic2})
        QVERIFY(!entries(box).contains(sigma()));
    QVERIFY(!f.page.isSigmaListed());

    // Σ comes back once to every list, also while list 1 hides it for a
    // phase function.
    f.pa.setWiringType(4);
    // Counts instead of testing for presence, because adding Σ to a list that already has it would
    // go unnoticed otherwise.
    QCOMPARE(entries(f.ui->harmonic2).count(sigma()), 1);
    f.page.doubleFuncGroup(0)->button(8)->click();
    // Changes from one wiring with a sum to another. The two other lists must not gain a second Σ,
    // and list 1 must stay without it while button 8 is a phase function.
    f.pa.setWiringType(2);
    QCOMPARE(entries(f.ui->harmonic2).count(sigma()), 1);
    QCOMPARE(entries(f.ui->customChannel).count(sigma()), 1);
    QCOMPARE(entries(f.ui->harmonic1).count(sigma()), 0);
}

// The mirrored channel is the worker's element plus 2, so 4 means element 2. With elements 2 and 3
// installed, channel 0 falls back to element 1, the first one installed, and so does 5, the sum,
// which wiring 0 does not offer. Functions outside 36 to 44, here 99 and 30, become 36, while 44
// is kept.
void TestNumericSettings::mirroredChoiceIsChecked_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("element");
    QTest::addColumn<int>("function");
    QTest::newRow("valid choice") << QByteArray("[GUI]\nNumeric\\SigleChannel=4\nNumeric\\SigleFunc=38\n")
                                  << 2 << 38;
    QTest::newRow("channel below range")
        << QByteArray("[GUI]\nNumeric\\SigleChannel=0\nNumeric\\SigleFunc=99\n") << 1 << 36;
    QTest::newRow("element not installed")
        << QByteArray("[GUI]\nNumeric\\SigleChannel=3\nNumeric\\SigleFunc=44\n") << 1 << 44;
    QTest::newRow("sum without wiring")
        << QByteArray("[GUI]\nNumeric\\SigleChannel=5\nNumeric\\SigleFunc=30\n") << 1 << 36;
}

void TestNumericSettings::mirroredChoiceIsChecked()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, element);
    QFETCH(int, function);
    // Elements 2 and 3 installed, no sum.
    Fixture f(QStringLiteral("Dulmeth"), 0x6, ini + "[LEDKEY]\nWiringMethod=0\n");
    f.firstFrame();
    QCOMPARE(f.worker.harmonic1Channel(), element);
    // The stored pair and the checked button are compared with the harmonic page open, the channel
    // already before that.
    f.ui->radioHarmonic->click();
    QCOMPARE(f.worker.doubleChannel().at(0).element, element);
    QCOMPARE(f.worker.doubleChannel().at(0).item, function);
    QCOMPARE(f.page.doubleFuncGroup(0)->checkedId(), function - 36);
}

// The model decides both the highest harmonic order, 100 or 50, and whether the element lists can
// be used at all. The mask is the same in both rows, so it cannot be the cause of the difference.
void TestNumericSettings::orderRangesByFamily_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("listsEnabled");
    QTest::newRow("single-card") << "Bristan" << 100 << false;
    QTest::newRow("three-card") << "Essavar" << 50 << true;
}

void TestNumericSettings::orderRangesByFamily()
{
    QFETCH(QString, model);
    QFETCH(int, top);
    QFETCH(bool, listsEnabled);
    Fixture f(model, 0x7, QByteArray());
    f.firstFrame();
    QCOMPARE(f.page.property("model").toString(), model);
    for (MyLineEdit* edit : {f.ui->harmonicAllsetting, f.ui->custom_Order}) {
        const auto* validator = qobject_cast<const QIntValidator*>(edit->ownValidator());
        // QVERIFY leaves the test on failure, so the pointer is not dereferenced when the field
        // has no integer validator.
        QVERIFY(validator);
        QCOMPARE(validator->bottom(), 1);
        QCOMPARE(validator->top(), top);
    }
    QCOMPARE(f.ui->harmonic1->isEnabled(), listsEnabled);
    QCOMPARE(f.ui->customChannel->isEnabled(), listsEnabled);
}

// Elements are zero-based in the item and one-based in the command, so element 3 is sent as 4. The
// delta function forces Σ and locks the element list, and of these rows only the harmonic item
// enables the order field. The mirror is written in every row, the program file only in the rows
// that send no command.
void TestNumericSettings::itemEditor_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("element"); // element of item 21 afterwards
    QTest::addColumn<bool>("channelEnabled");
    QTest::addColumn<bool>("orderEnabled");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("mirrorFunc");  // key written in the mirror ("" none)
    QTest::addColumn<QString>("programFunc"); // key written in the program file ("" none)
    QTest::newRow("delta on a mirroring model")
        << "Dulmeth" << 69 << 3 << false << false
        << QByteArray(":DISPlay:NUMeric:16ITem:ITEM 21,DeltaP1,4,1\n") << "69"
        << "";
    QTest::newRow("harmonic item") << "Forlin" << 37 << 1 << true << true
                                   << QByteArray(":DISPlay:NUMeric:16ITem:ITEM 21,I(*),2,1\n") << "37"
                                   << "";
    QTest::newRow("Math on a three-card model")
        << "Corvane" << 63 << 1 << false << false << QByteArray() << "63"
        << "63";
    QTest::newRow("Uthd") << "Corvane" << 53 << 1 << true << false << QByteArray() << "53"
                          << "53";
}

void TestNumericSettings::itemEditor()
{
    QFETCH(QString, model);
    QFETCH(int, function);
    QFETCH(int, element);
    QFETCH(bool, channelEnabled);
    QFETCH(bool, orderEnabled);
    QFETCH(QByteArray, command);
    QFETCH(QString, mirrorFunc);
    QFETCH(QString, programFunc);
    Fixture f(model, 0x7, "[LEDKEY]\nWiringMethod=4\n[SYS]\nHA=1\n");
    f.firstFrame();
    // The arguments are element, function and order. Writing the item directly sends nothing;
    // custom page 2 with index 5 then loads this item 21 into the editor.
    f.worker.item16()[21] = PABasicItem::BasicItemInfo(1, 1, 1);
    f.worker.setCustomPage(2);
    f.page.setItem16Index(5);
    QCOMPARE(f.ui->customChannel->currentText(), QStringLiteral("Element2"));
    QVERIFY(f.page.functionButton(1)->isChecked());
    f.page.functionButton(function)->click();
    QCOMPARE(f.worker.item16()[21].item, function);
    QCOMPARE(f.worker.item16()[21].element, element);
    QCOMPARE(f.ui->customChannel->isEnabled(), channelEnabled);
    QCOMPARE(f.ui->custom_Order->isEnabled(), orderEnabled);
    // Also proves that loading the item into the editor sent nothing, as the buffer was last
    // emptied by the first frame.
    QCOMPARE(f.take(), command);
    // An empty expected text means that the key must be absent or empty in that store, so a write
    // to the wrong store fails the row.
    QCOMPARE(f.pa.value(QStringLiteral("LEDUI/Item16-num21-func")).toString(), mirrorFunc);
    QCOMPARE(Settings::value(QStringLiteral("LEDUI/Item16-num21-func")).toString(), programFunc);
    if (element == 3)
        QCOMPARE(f.ui->customChannel->currentText(), sigma());
    // Urms gives the element list back.
    f.page.functionButton(1)->click();
    QVERIFY(f.ui->customChannel->isEnabled());
}

// With elements 1 and 3 installed, Element3 is entry 1 of the list, element 2 in the item and 3 in
// the command. Unlike the mirrored harmonic channel, the mirrored item channel holds the
// zero-based number without an offset.
void TestNumericSettings::itemEditorElementAndOrder()
{
    Fixture f(QStringLiteral("Essavar"), 0x5, "[LEDKEY]\nWiringMethod=0\n[SYS]\nHA=1\n");
    f.firstFrame();
    f.worker.item16()[3] = PABasicItem::BasicItemInfo(0, 36, 1);
    f.page.setItem16Index(3);
    const int at = f.ui->customChannel->findText(QStringLiteral("Element3"));
    QCOMPARE(at, 1);
    // A combo box emits textActivated only when the user picks an entry, so the test emits it.
    // This also lets the test pass names that the list does not contain.
    emit f.ui->customChannel->textActivated(QStringLiteral("Element3"));
    QCOMPARE(f.worker.item16()[3].element, 2);
    QCOMPARE(f.take(), QByteArray(":DISPlay:NUMeric:16ITem:ITEM 3,U(*),3,1\n"));
    QCOMPARE(f.pa.value(QStringLiteral("LEDUI/Item16-num3-channel")).toInt(), 2);
    // Elements the instrument lacks are neither stored nor sent.
    emit f.ui->customChannel->textActivated(QStringLiteral("Element2"));
    emit f.ui->customChannel->textActivated(sigma());
    QCOMPARE(f.worker.item16()[3].element, 2);
    QCOMPARE(f.take(), QByteArray());

    f.ui->custom_Order->setText(QStringLiteral("13"));
    emit f.ui->custom_Order->editingFinished();
    QCOMPARE(f.worker.item16()[3].order, 13);
    // The command repeats the function and the element, so it also shows that changing the order
    // left both untouched.
    QCOMPARE(f.take(), QByteArray(":DISPlay:NUMeric:16ITem:ITEM 3,U(*),3,13\n"));
    QCOMPARE(f.pa.value(QStringLiteral("LEDUI/Item16-num3-order")).toInt(), 13);
}

// Before the first frame a choice must be ignored: Element2 would be stored as 1, but the item
// keeps 0 and nothing is sent.
void TestNumericSettings::itemEditorWaitsForFirstFrame()
{
    Fixture f(QStringLiteral("Dulmeth"), 0x7, "[LEDKEY]\nWiringMethod=4\n");
    f.take();
    f.page.setItem16Index(0);
    emit f.ui->customChannel->textActivated(QStringLiteral("Element2"));
    QCOMPARE(f.worker.item16()[0].element, 0);
    QCOMPARE(f.take(), QByteArray());
}

// Buttons are placed in a grid of 6 columns, 80 pixels apart, with rows 28 pixels apart from
// origin 20, 10. Function 35 has index 34, which is 5 * 6 + 4 and so lies at 340, 150. Hidden
// buttons take no cell: without harmonics function 53 moves up into the cell that function 36
// would have.
void TestNumericSettings::functionButtonLayout()
{
    for (bool ha : {false, true}) {
        Fixture f(QStringLiteral("Corvane"), 0x7, ha ? "[SYS]\nHA=1\n" : "[SYS]\nHA=0\n");
        f.firstFrame();
        QAbstractButton* wq = f.page.functionButton(35);
        QAbstractButton* uthd = f.page.functionButton(53);
        QAbstractButton* u = f.page.functionButton(36);
        QCOMPARE(wq->text(), QStringLiteral("WQ"));
        // The page is not shown in this test, so isVisible() would be false for every button;
        // isVisibleTo() tells whether a button would appear along with the page.
        QCOMPARE(u->isVisibleTo(&f.page), ha);
        QAbstractButton* afterWq = ha ? u : uthd;
        // Index 34 sits in row 5, column 4; the next button in column 5.
        QCOMPARE(wq->geometry().topLeft(), QPoint(20 + 4 * 80, 10 + 5 * 28));
        QCOMPARE(afterWq->geometry().topLeft(), QPoint(20 + 5 * 80, 10 + 5 * 28));
        // Delta buttons only on the display-mirroring models.
        QVERIFY(!f.page.functionButton(64)->isVisibleTo(&f.page));
    }
}

void TestNumericSettings::pageFitsItsHeight_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("mirroring, harmonics: every button") << "Forlin" << QByteArray("[SYS]\nHA=1\n");
    QTest::newRow("three-card, harmonics") << "Corvane" << QByteArray("[SYS]\nHA=1\n");
    QTest::newRow("single-card, no harmonics") << "Arvex" << QByteArray("[SYS]\nHA=0\n");
}

// The pop-up gives the page 680 x 460 pixels: the editor with its function
// buttons and the order row below them must fit whole.
void TestNumericSettings::pageFitsItsHeight()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, ini);
    Fixture f(model, 0x7, ini);
    f.firstFrame();
    QVERIFY2(f.page.sizeHint().height() <= 460, qPrintable(QString::number(f.page.sizeHint().height())));
    QVERIFY2(f.page.sizeHint().width() <= 680, qPrintable(QString::number(f.page.sizeHint().width())));
    f.page.resize(680, 460);
    f.page.show();
    // Geometry is read only after the window is exposed, when the layouts have been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&f.page));
    // A minimum height above 460 would have made the window taller than requested, which this
    // catches.
    QCOMPARE(f.page.height(), 460);
    QVERIFY(f.ui->page_Custom->sizeHint().height() <= f.ui->stackedWidget->height());

    const QRect pageRect = f.page.rect();
    for (QWidget* w : {static_cast<QWidget*>(f.ui->customChannel), static_cast<QWidget*>(f.ui->custom_Order),
                       static_cast<QWidget*>(f.ui->custom_HarLabel)}) {
        // Widgets sit in nested containers, so their corners are mapped to page coordinates before
        // they are compared with the page's rectangle.
        const QRect r(w->mapTo(&f.page, QPoint(0, 0)), w->size());
        QVERIFY2(pageRect.contains(r), qPrintable(w->objectName()));
        // A widget can lie inside the page and still be squashed; the exact height rules that out.
        QCOMPARE(w->height(), 19);
    }
    QWidget* viewport = f.ui->scrollArea->viewport();
    int shown = 0;
    for (int item = 1; item <= 72; ++item) {
        QAbstractButton* button = f.page.functionButton(item);
        if (!button->isVisibleTo(&f.page))
            continue;
        ++shown;
        // Mapping to the viewport instead of the scrolled content means a button passes only if it
        // is seen whole without scrolling.
        const QRect r(button->mapTo(viewport, QPoint(0, 0)), button->size());
        QVERIFY2(viewport->rect().contains(r), qPrintable(button->text()));
    }
    // Without a lower bound the loop would also pass if hardly any button were shown.
    QVERIFY(shown >= 46);
}

// A language change has to renew texts without acting like a choice by the user: the selection
// stays, no channel signal is emitted and nothing is sent.
void TestNumericSettings::languageChangeKeepsChoices()
{
    Fixture f(QStringLiteral("Dulmeth"), 0x7, "[LEDKEY]\nWiringMethod=4\n");
    f.firstFrame();
    f.ui->harmonic2->setCurrentIndex(2);
    // A marker text: if the language change reset the labels of this group, the marker would be
    // gone.
    f.page.doubleFuncGroup(0)->button(5)->setText(QStringLiteral("custom"));
    f.take();
    QSignalSpy spy(&f.worker, &NumericWorker::harmonic2ChannelChanged);
    QEvent event(QEvent::LanguageChange);
    // sendEvent() delivers the event before it returns, so the results can be compared at once.
    QCoreApplication::sendEvent(&f.page, &event);
    QCOMPARE(f.ui->harmonic2->currentText(), QStringLiteral("Element3"));
    QCOMPARE(entries(f.ui->harmonic1), (QStringList{"Element1", "Element2", "Element3", sigma()}));
    QCOMPARE(f.page.doubleFuncGroup(0)->button(5)->text(), QStringLiteral("custom"));
    QCOMPARE(f.page.functionButton(14)->text(), QString::fromUtf8("\u03bb"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(f.take(), QByteArray());
}

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
TESMOND_TEST_MAIN(TestNumericSettings)
#include "tst_numericsettings.moc"
