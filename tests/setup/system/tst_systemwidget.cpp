/*
 * Drives the real Utility page and its worker with no instrument attached: a QBuffer stands in for
 * the link, so what a click sends is read back as bytes. Settings and configuration text goes into
 * the PowerAnalyzer, the worker is told to read it again, and the page's child widgets are then
 * looked up by object name and checked. File choosers and message boxes are answered by responders
 * instead of a user. Each test starts from the objects that init() builds, and most call
 * connectInstrument() before touching a control.
 */
#include "support/testenv.h"

#include "controls/abstractmessagebox.h"
#include "controls/busydialog.h"
#include "controls/filedialog.h"
#include "controls/mylineedit.h"
#include "core/poweranalyzer.h"
#include "setup/system/system.h"
#include "setup/system/systemwidget.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QValidator>

using namespace InstrumentData;

namespace {

QString s_pick; // the folder the chooser answers with; empty: cancel

// Plays the user in the folder chooser. It reads s_pick when the dialog asks, so a test sets
// s_pick before it clicks the button that opens one.
void respond(FileDialog* dialog)
{
    if (s_pick.isEmpty()) {
        dialog->reject();
    } else {
        dialog->setDirectory(s_pick);
        // Called by name through the meta-object, which does not apply C++ access rules, so this
        // works even where accept() is not public.
        QMetaObject::invokeMethod(dialog, "accept");
    }
}

} // namespace

// The Utility page: what it shows of the worker, what each control asks of
// the worker, and the gates on the storage preferences.
class TestSystemWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void elementColumns_data();
    void elementColumns();
    void options();
    void preferencesShown_data();
    void preferencesShown();
    void controlsSendThroughTheWorker();
    void nameEntry_data();
    void nameEntry();
    void returnEndsTheNameEntry();
    void storePlaceEnablesTheFileControls();
    void storeStatusGate();
    void settingsSwitch();
    void folderChoice();
    void initialize_data();
    void initialize();
    void languageChange();

private:
    // Returns what was written to the link since the last call and empties it, so a second call in
    // a row gives an empty array.
    QByteArray sent();
    void connectInstrument(const QString& model, quint32 mask, const QStringList& elements,
                           const QByteArray& settings = "[SYS]\nHA=1\nPRESOLUTION=5\n[GUI]\nZERO=true\n");
    // The search goes by type as well as object name: a widget of another class under the same
    // name is not found, and the result is then null. Leaving out the type is enough for checks
    // that QWidget itself offers, such as isEnabled().
    template <typename T = QWidget> T* child(const char* name) const
    {
        T* w = m_page->findChild<T*>(QLatin1String(name));
        if (!w)
            qWarning("no child %s", name);
        return w;
    }

    // Raw pointers owned by the test object: init() creates a new set and cleanup() deletes it.
    PowerAnalyzer* m_pa = nullptr;
    System* m_system = nullptr;
    SystemWidget* m_page = nullptr;
    QBuffer* m_device = nullptr;
};

// Qt Test runs this before each test function and again before each data row, so no row sees the
// state of the one before. The analyzer gets its first settings before the worker is attached to
// it, and the worker has both analyzer and link before the page takes it.
void TestSystemWidget::init()
{
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    deliverSettings(*m_pa, "[SYS]\nPRESOLUTION=5\n");
    m_system = new System;
    m_system->setObjectName(QStringLiteral("system"));
    m_system->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_system->setScpiDevice(m_device);
    m_page = new SystemWidget;
    m_page->setWorker(m_system);
    // The page has to be on screen: isVisible() is true only when all the parents are shown too,
    // and the keyboard test needs a window that can become active.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    s_pick.clear();
    FileDialog::setResponder(&respond);
    // Forgets earlier boxes, so that initialize() can expect exactly one.
    AbstractMessageBox::clearShownBoxes();
}

// The page goes before the worker it shows, and the worker before the link and the analyzer it was
// given. The responders are not members, so they are taken off by hand.
void TestSystemWidget::cleanup()
{
    FileDialog::setResponder(nullptr);
    AbstractMessageBox::clearResponder();
    delete m_page;
    delete m_system;
    delete m_device;
    delete m_pa;
}

QByteArray TestSystemWidget::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    // Clearing the array does not move the write position. Without the seek the next command would
    // land at the old offset instead of at the start.
    m_device->seek(0);
    return bytes;
}

// Brings the worker to the state of a connected instrument. Bit n of the mask stands for element
// n+1: 5 is binary 101, so elements 1 and 3 are fitted and 2 is not. onSettingsUpdated() comes
// last because it makes the worker take up the model, settings and element names set before it.
void TestSystemWidget::connectInstrument(const QString& model, quint32 mask, const QStringList& elements,
                                         const QByteArray& settings)
{
    m_pa->setModel(model);
    // A failure here returns from this helper only; the calling test is marked as failed but runs
    // on.
    QVERIFY(m_pa->setConfig(configBlock(mask)));
    deliverSettings(*m_pa, settings);
    m_system->setElementList(elements);
    m_system->onSettingsUpdated();
}

// The names decide which columns show, the mask decides ON or OFF within them. The two can
// disagree, as in the last row.
void TestSystemWidget::elementColumns_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QStringList>("elements");
    QTest::addColumn<bool>("second");
    QTest::addColumn<bool>("third");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("states");
    // The second name is the sum sign, which gets no column: heading and state stay empty and the
    // second column stays hidden.
    QTest::newRow("one element") << "Arvex" << 1u << QStringList{"Element1", QString::fromUtf8("\u03a3")} << false
                                 << false << QStringList{"Element 1", "", ""} << QStringList{"ON", "", ""};
    QTest::newRow("two elements") << "Corvane" << 3u << QStringList{"Element1", "Element2"} << true << false
                                  << QStringList{"Element 1", "Element 2", ""} << QStringList{"ON", "ON", ""};
    // Mask 5 leaves out the middle bit, so the second column is shown with its heading but reads
    // OFF.
    QTest::newRow("three, one missing") << "Forlin" << 5u << QStringList{"Element1", "Element2", "Element3"}
                                        << true << true << QStringList{"Element 1", "Element 2", "Element 3"}
                                        << QStringList{"ON", "OFF", "ON"};
}

// widgetF262_0 belongs to the second element and widgetF262_1 to the third, one less than the
// number in the heading labels.
void TestSystemWidget::elementColumns()
{
    QFETCH(QString, model);
    QFETCH(quint32, mask);
    QFETCH(QStringList, elements);
    QFETCH(bool, second);
    QFETCH(bool, third);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, states);
    connectInstrument(model, mask, elements);
    QCOMPARE(child("widgetF262_0")->isVisible(), second);
    QCOMPARE(child("widgetF262_1")->isVisible(), third);
    const char* heads[3] = {"eleLab1", "eleLab2", "eleLab3"};
    const char* state[3] = {"sysLabel0", "sysLabel1", "sysLabel2"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(child<QLabel>(heads[i])->text(), headings.at(i));
        QCOMPARE(child<QLabel>(state[i])->text(), states.at(i));
    }
    QCOMPARE(child<QLabel>("deviceLabel")->text(), m_system->modelText());
    QVERIFY(child<QLabel>("typeLabel0")->text().startsWith(QLatin1String("Power\nCard")));
}

// Each option flag shows up twice, as the label's text and as its dynamic property bgImg, so a
// change to one has to keep the other in step.
void TestSystemWidget::options()
{
    connectInstrument(QStringLiteral("Corvane"), 7u, {"Element1", "Element2", "Element3"},
                      "[SYS]\nHA=1\nDA4=0\nEX=1\nGP-IB=0\nSN=X7\nMAC=AA-BB\napp_version=3.1\n");
    QCOMPARE(child<QLabel>("harmLabel")->text(), QStringLiteral("Purchased"));
    QCOMPARE(child<QLabel>("harmLabel")->property("bgImg").toBool(), true);
    // The two leading blanks belong to the text; the translated form in languageChange() has them
    // as well.
    QCOMPARE(child<QLabel>("daLabel")->text(), QStringLiteral("  No Purchased"));
    QCOMPARE(child<QLabel>("daLabel")->property("bgImg").toBool(), false);
    QCOMPARE(child<QLabel>("extLabel")->property("bgImg").toBool(), true);
    QCOMPARE(child<QLabel>("rsgp")->property("bgImg").toBool(), false);
    QCOMPARE(child<QLabel>("idLabel")->text(), QStringLiteral("X7"));
    QCOMPARE(child<QLabel>("macLabel")->text(), QStringLiteral("AA-BB"));
    QCOMPARE(child<QLabel>("swVerLabel")->text(), QStringLiteral("3.1"));
}

void TestSystemWidget::preferencesShown_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("crest");
    QTest::addColumn<bool>("zero");
    QTest::newRow("4 digits, crest 6, zero on")
        << QByteArray("[SYS]\nPRESOLUTION=4\n[GUI]\nWave\\CrestFactor=6\nZERO=true\n") << "resolutionBtn0"
        << "crestBtn1" << true;
    // A resolution of 7 matches neither button and falls back to resolutionBtn1. The negative
    // crest factor selects crestBtn0, not the hidden crestBtn2.
    QTest::newRow("unexpected resolution, A6 crest")
        << QByteArray("[SYS]\nPRESOLUTION=7\n[GUI]\nWave\\CrestFactor=-6\nZERO=false\n") << "resolutionBtn1"
        << "crestBtn0" << false;
}

// Showing settings must not echo them: checking a button from the mirror may not send the command
// that a click on it would, hence the empty link at the end.
void TestSystemWidget::preferencesShown()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, resolution);
    QFETCH(QString, crest);
    QFETCH(bool, zero);
    connectInstrument(QStringLiteral("Arvex"), 1u, {"Element1"}, settings);
    QVERIFY(m_page->findChild<QRadioButton*>(resolution)->isChecked());
    QVERIFY(m_page->findChild<QRadioButton*>(crest)->isChecked());
    QVERIFY(!child<QRadioButton>("crestBtn2")->isChecked());
    // isVisibleTo() asks whether the button would show if the page did. Plain isVisible() would
    // also be false just because another page of the stack is in front.
    QVERIFY(!child("crestBtn2")->isVisibleTo(m_page));
    QCOMPARE(child<QPushButton>("fiveToZeroSwitch")->isChecked(), zero);
    QVERIFY(sent().isEmpty());
}

void TestSystemWidget::controlsSendThroughTheWorker()
{
    connectInstrument(QStringLiteral("Arvex"), 1u, {"Element1"});
    child<QPushButton>("menuBtn1")->click();
    QCOMPARE(child<QStackedWidget>("stackedWidget")->currentWidget(), child("pageConfig"));
    child<QRadioButton>("resolutionBtn0")->click();
    child<QRadioButton>("crestBtn1")->click();
    // The default settings have ZERO=true, so this click turns the switch off and sends 0.
    child<QPushButton>("fiveToZeroSwitch")->click();
    // Nothing was read since the first click, so one comparison covers all three commands and
    // their order.
    QCOMPARE(sent(), QByteArray("DISP:UTIL:RESO 4\nDISP:UTIL:CRES 6\n:FACTory:ZEROSUPPression 0\n"));
    child<QPushButton>("fileSwitch")->click();
    QCOMPARE(m_system->isFileAutoName(), false);
    QVERIFY(child("fileName")->isEnabled());
    child<QPushButton>("imageSwitch")->click();
    QCOMPARE(m_system->isImageAutoName(), false);
    child<QPushButton>("menuBtn0")->click();
    QCOMPARE(child<QStackedWidget>("stackedWidget")->currentWidget(), child("pageInfo"));
}

void TestSystemWidget::nameEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::newRow("leading blanks go, trailing stay") << "   Run 1  " << "Run 1  ";
    QTest::newRow("blanks only keep the old name") << "    " << "File";
    QTest::newRow("empty keeps the old name") << "" << "File";
}

// The name is put in with setText(), which neither applies the validator nor emits
// editingFinished(). The signal is therefore emitted by hand, and the validator is asked directly
// below.
void TestSystemWidget::nameEntry()
{
    QFETCH(QString, typed);
    QFETCH(QString, name);
    connectInstrument(QStringLiteral("Arvex"), 1u, {"Element1"});
    child<QPushButton>("menuBtn1")->click();
    child<QPushButton>("fileSwitch")->click();
    auto* edit = child<MyLineEdit>("fileName");
    edit->setText(typed);
    emit edit->editingFinished();
    QCOMPARE(m_system->fileName(), name);
    // The field must show the name the worker kept, not the text typed: after four blanks it reads
    // File again.
    QCOMPARE(edit->text(), name);
    // The validator keeps out what a file name cannot hold.
    int pos = 0;
    QString bad = QStringLiteral("a/b");
    QCOMPARE(edit->validator()->validate(bad, pos), QValidator::Invalid);
    // Invalid, not Intermediate, is what makes a line edit refuse the keystroke. 101 characters
    // are already too many.
    QString tooLong(101, QLatin1Char('x'));
    QCOMPARE(edit->validator()->validate(tooLong, pos), QValidator::Invalid);
}

// Uses real key events, unlike nameEntry(), because the point is that Return both hands over the
// name and gives up the focus.
void TestSystemWidget::returnEndsTheNameEntry()
{
    connectInstrument(QStringLiteral("Arvex"), 1u, {"Element1"});
    child<QPushButton>("menuBtn1")->click();
    child<QPushButton>("imageSwitch")->click();
    auto* edit = child<QLineEdit>("imageName");
    QVERIFY(edit->isEnabled());
    // A widget gets the keyboard focus only in the active window, so the window has to be
    // activated and waited for before setFocus().
    m_page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_page));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    // With the old name selected, the first key replaces it; otherwise the typed text would be
    // added to it.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("Scope"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(m_system->imageName(), QStringLiteral("Scope"));
    QVERIFY(!edit->hasFocus());
}

// Store mode 1 is the instrument and 0 the PC. The name field needs two things at once, the PC as
// store place and automatic naming off, which is why it is checked apart from the other three
// controls.
void TestSystemWidget::storePlaceEnablesTheFileControls()
{
    connectInstrument(QStringLiteral("Arvex"), 1u, {"Element1"});
    child<QPushButton>("menuBtn1")->click();
    const char* controls[] = {"fileSwitch", "filePath", "fileBtn"};
    child<QRadioButton>("saveInstrumentBtn")->click();
    QCOMPARE(m_system->storeMode(), 1u);
    for (const char* name : controls)
        QVERIFY2(!child(name)->isEnabled(), name);
    QVERIFY(!child("fileName")->isEnabled());
    child<QRadioButton>("savePcBtn")->click();
    QCOMPARE(m_system->storeMode(), 0u);
    for (const char* name : controls)
        QVERIFY2(child(name)->isEnabled(), name);
    // Automatic names are on: no name to type.
    QVERIFY(!child("fileName")->isEnabled());
    child<QPushButton>("fileSwitch")->click();
    QVERIFY(child("fileName")->isEnabled());
    // The store place and the naming are kept by the worker; changing them sends no command.
    QVERIFY(sent().isEmpty());
}

// Two conditions meet here: the storage status and the store place. The test walks through
// Running, Stoped and Reset, emitting the analyzer's signals itself, and the status texts must be
// spelled just as they are here.
void TestSystemWidget::storeStatusGate()
{
    connectInstrument(QStringLiteral("Arvex"), 1u, {"Element1"});
    emit m_pa->storeStatusChanged(QStringLiteral("Running"));
    for (const char* name : {"savePcBtn", "saveInstrumentBtn", "fileSwitch", "filePath", "fileBtn", "fileName"})
        QVERIFY2(!child(name)->isEnabled(), name);
    // Storage started on the instrument: the page follows at the next status.
    emit m_pa->instrucmentStoreStarted();
    emit m_pa->storeStatusChanged(QStringLiteral("Stoped"));
    QVERIFY(child<QRadioButton>("saveInstrumentBtn")->isChecked());
    emit m_pa->storeStatusChanged(QStringLiteral("Reset"));
    QVERIFY(child("savePcBtn")->isEnabled());
    QVERIFY(child("saveInstrumentBtn")->isEnabled());
    // Still off after Reset, because the store place has meanwhile become the instrument.
    QVERIFY(!child("fileBtn")->isEnabled());
    // A reload sets the file controls by the store mode alone.
    emit m_pa->storeStatusChanged(QStringLiteral("Running"));
    // The mode was left at the instrument, so it is set back to the PC before the reload. The file
    // button then comes on although the status is Running, while the choice of place stays locked.
    m_system->setStoreMode(0);
    m_system->onSettingsUpdated();
    QVERIFY(child("fileBtn")->isEnabled());
    QVERIFY(!child("savePcBtn")->isEnabled());
}

// setItemEnabled(false) locks the crest factor and zero controls only; resolution, initialize and
// store place have to stay usable.
void TestSystemWidget::settingsSwitch()
{
    m_page->setItemEnabled(false);
    for (const char* name : {"crestBtn0", "crestBtn1", "crestBtn2", "fiveToZeroSwitch"})
        QVERIFY2(!child(name)->isEnabled(), name);
    for (const char* name : {"resolutionBtn0", "resolutionBtn1", "initBtn", "savePcBtn"})
        QVERIFY2(child(name)->isEnabled(), name);
    m_page->setItemEnabled(true);
    QVERIFY(child("crestBtn0")->isEnabled());
}

// Both choosers are answered by respond(). The file path is checked in the worker and in the
// field, the image path in the worker.
void TestSystemWidget::folderChoice()
{
    connectInstrument(QStringLiteral("Arvex"), 1u, {"Element1"});
    child<QPushButton>("menuBtn1")->click();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    s_pick = dir.path();
    child<QPushButton>("fileBtn")->click();
    QCOMPARE(m_system->filePath(), dir.path());
    QCOMPARE(child<QLineEdit>("filePath")->text(), dir.path());
    child<QPushButton>("imageBtn")->click();
    QCOMPARE(m_system->imagePath(), dir.path());
    // Cancelled: nothing changes.
    s_pick.clear();
    const QString before = m_system->imagePath();
    // A path other than the one just picked, so that a cancelled dialog that still stored its
    // folder would be noticed. The last line makes sure that the two do differ.
    m_system->setImagePath(QStringLiteral("/tmp"));
    m_system->onSettingsUpdated();
    child<QPushButton>("imageBtn")->click();
    QCOMPARE(m_system->imagePath(), QStringLiteral("/tmp"));
    QVERIFY(before != QLatin1String("/tmp"));
}

void TestSystemWidget::initialize_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("ok") << 1;
    QTest::newRow("cancel") << 0;
}

// The file name is set to Mine first, so that a reset shows as a return to File and a cancel as no
// change. The answer has to be in place before the click that raises the box.
void TestSystemWidget::initialize()
{
    QFETCH(int, answer);
    connectInstrument(QStringLiteral("Arvex"), 1u, {"Element1"});
    m_system->setFileName(QStringLiteral("Mine"));
    AbstractMessageBox::answerAll(answer);
    QSignalSpy busy(m_pa, &PowerAnalyzer::busy);
    child<QPushButton>("initBtn")->click();
    const auto boxes = AbstractMessageBox::shownBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().title, QStringLiteral("Initialize"));
    QCOMPARE(boxes.first().text, QStringLiteral("All Settings will be Initialized.Sure to execute?"));
    if (answer != 1) {
        QVERIFY(sent().isEmpty());
        QVERIFY(!m_page->busyDialog());
        QCOMPARE(m_system->fileName(), QStringLiteral("Mine"));
        return;
    }
    QCOMPARE(sent(), QByteArray("*RST\n"));
    QCOMPARE(busy.count(), 1);
    QCOMPARE(m_system->fileName(), QStringLiteral("File"));
    QVERIFY(m_page->busyDialog());
    QVERIFY(m_page->busyDialog()->isVisible());
    QCOMPARE(m_page->busyDialog()->text(), QStringLiteral("Initializing..."));
    // A block during the reset's pause is not the end; the instrument's
    // first block after it is.
    m_system->onConfigUpdated();
    QVERIFY(m_page->busyDialog());
    // The comma expression delivers a configuration block on every poll and then looks at the
    // dialog, so the first block after the pause closes it. The extra parentheses keep the macro
    // from taking the comma as an argument separator.
    QTRY_VERIFY_WITH_TIMEOUT((m_system->onConfigUpdated(), !m_page->busyDialog()), 20000);
}

// A new language has to replace the page's own words and leave the rest alone: the serial number,
// the ON state and the text in a name field stay as they were.
void TestSystemWidget::languageChange()
{
    connectInstrument(QStringLiteral("Corvane"), 3u, {"Element1", "Element2"}, "[SYS]\nHA=1\nSN=Z9\n");
    child<QLineEdit>("imageName")->setText(QStringLiteral("kept"));
    QTranslator translator;
    QVERIFY(translator.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    // The widgets get LanguageChange as a posted event. Sending it here spares the test an event
    // loop and makes the new texts readable at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(child<QLabel>("harmLabel")->text(), QString::fromUtf8("已购买"));
    // The settings have no DA4 key, and a missing option reads as not purchased.
    QCOMPARE(child<QLabel>("daLabel")->text(), QString::fromUtf8("  未购买"));
    QCOMPARE(child<QLabel>("eleLab2")->text(), QString::fromUtf8("元件 2"));
    QCOMPARE(child<QLabel>("idLabel")->text(), QStringLiteral("Z9"));
    QCOMPARE(child<QLabel>("sysLabel1")->text(), QStringLiteral("ON"));
    QCOMPARE(child<QLineEdit>("imageName")->text(), QStringLiteral("kept"));
    QCOMPARE(child<QPushButton>("menuBtn0")->text(), QString::fromUtf8("系统信息"));
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(child<QLabel>("eleLab2")->text(), QStringLiteral("Element 2"));
    QCOMPARE(child<QLabel>("harmLabel")->text(), QStringLiteral("Purchased"));
    QVERIFY(sent().isEmpty());
}

TESMOND_TEST_MAIN(TestSystemWidget)
#include "tst_systemwidget.moc"
