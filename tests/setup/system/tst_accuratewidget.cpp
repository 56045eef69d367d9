/*
 * Tests the accuracy page with its worker but without the main window or a connection. The worker
 * writes its commands to a memory buffer, and the analyzer object holds the instrument's state.
 * deliver pushes settings through analyzer and worker to the page; a click goes the other way, and
 * sent returns the bytes it caused and empties the buffer. Each comparison of sent therefore
 * covers the time since the one before, so the order of calls within a test matters.
 */
#include "support/testenv.h"

#include "controls/abstractmessagebox.h"
#include "controls/mycombobox.h"
#include "core/poweranalyzer.h"
#include "setup/system/accurate.h"
#include "setup/system/accuratewidget.h"
#include "support/instrumentdata.h"

#include <QBuffer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTranslator>

using namespace InstrumentData;

// The accuracy page: which element rows it shows per model class, what each
// control makes the worker send, the count shown for each type, and the
// analyzer's filter changes it follows.
class TestAccurateWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void elementRowsByModel_data();
    void elementRowsByModel();
    void switchesCallTheWorker();
    void averagingControls();
    void countNotInTheList();
    void followsTheAnalyzerAfterBinding();
    void zeroAsksFirst_data();
    void zeroAsksFirst();
    void settingsSwitchLeavesTheMenu();
    void languageChangeKeepsTheCount();

private:
    QByteArray sent();
    void deliver(const QString& model, const QByteArray& settings = QByteArray());
    template <typename T = QWidget> T* child(const char* name) const
    {
        return m_page->findChild<T*>(QLatin1String(name));
    }

    PowerAnalyzer* m_pa = nullptr;
    Accurate* m_worker = nullptr;
    AccurateWidget* m_page = nullptr;
    QBuffer* m_device = nullptr;
};

// The worker gets its analyzer and device before the page is bound to it. The page is shown
// because isVisible is false for the children of a hidden parent, and the row tests depend on it.
void TestAccurateWidget::init()
{
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    m_worker = new Accurate;
    m_worker->setPowerAnalyzer(m_pa);
    m_device = new QBuffer;
    m_device->open(QIODevice::ReadWrite);
    m_worker->setScpiDevice(m_device);
    m_page = new AccurateWidget;
    m_page->setWorker(m_worker);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

// The page goes first, then the worker, then what the worker uses. The message box answer is
// static and would otherwise carry over into the next test.
void TestAccurateWidget::cleanup()
{
    delete m_page;
    delete m_worker;
    delete m_device;
    delete m_pa;
    AbstractMessageBox::clearResponder();
}

QByteArray TestAccurateWidget::sent()
{
    const QByteArray bytes = m_device->data();
    m_device->buffer().clear();
    // Without the seek the next write would start at the old position, past the end of the emptied
    // buffer.
    m_device->seek(0);
    return bytes;
}

// The given settings follow a [Setup] section, so they need a section header of their own. The
// worker is told of them by a direct call. The buffer is left as it is, which lets a test check
// that delivering sends nothing.
void TestAccurateWidget::deliver(const QString& model, const QByteArray& settings)
{
    m_pa->setModel(model);
    deliverSettings(*m_pa, "[Setup]\nMode=RMS\n" + settings);
    m_worker->onSettingsUpdated();
}

void TestAccurateWidget::elementRowsByModel_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("threeRows");
    QTest::newRow("display-mirroring") << "Forlin" << true;
    // The rows follow mirroring and not the number of cards: this three-card model still shows
    // element 1 alone.
    QTest::newRow("three-card, not mirroring") << "Corvane" << false;
    QTest::newRow("single-card") << "Arvex" << false;
}

void TestAccurateWidget::elementRowsByModel()
{
    QFETCH(QString, model);
    QFETCH(bool, threeRows);
    // Before the first settings packet: element 1 only, with its filter row.
    QVERIFY(child("lineFilterWidget1")->isVisible());
    QVERIFY(!child("labelElement2")->isVisible());
    QVERIFY(!child("menuBtn2")->isVisible());
    deliver(model);
    QVERIFY(child("labelElement1")->isVisible());
    QVERIFY(child("lineSwitch1")->isVisible());
    QVERIFY(child("freqSwitch1")->isVisible());
    for (const char* name :
         {"labelElement2", "freqSwitch2", "lineSwitch2", "labelElement3", "freqSwitch3", "lineSwitch3"})
        QCOMPARE(child(name)->isVisible(), threeRows);
    // The line filter is offered as on and off only.
    for (const char* name : {"lineFilterWidget1", "lineFilterWidget2", "lineFilterWidget3"})
        QVERIFY2(!child(name)->isVisible(), name);
}

void TestAccurateWidget::switchesCallTheWorker()
{
    // The key counts elements from 0 and the page from 1, so LineFilter1 is lineSwitch2.
    deliver(QStringLiteral("Dulmeth"), "[Elements]\nUI\\LineFilter1=true\n");
    QVERIFY(child<QPushButton>("lineSwitch2")->isChecked());
    // Showing delivered settings must not send them back.
    QVERIFY(sent().isEmpty());
    child<QPushButton>("freqSwitch3")->click();
    // One click switches both the voltage and the current input of the element, so two commands go
    // out.
    QCOMPARE(sent(), QByteArray(":INP:FILT:FREQ:SWITch U3, 1\n:INP:FILT:FREQ:SWITch I3, 1\n"));
    QVERIFY(m_worker->freqFilterOn(2));
    child<QPushButton>("lineSwitch2")->click();
    QCOMPARE(sent(), QByteArray(":INPUT:FILTER:LINE:SWITCH U2, 0\n:INPUT:FILTER:LINE:SWITCH I2, 0\n"));
    // A hidden frequency button row still works for the worker.
    child<QAbstractButton>("lineFilterBtnElement1_2")->click();
    // click() acts on a hidden button as long as it is enabled. Button 2 of element 1 sends 500
    // where the switch sends 0 or 1.
    QCOMPARE(sent(), QByteArray(":INP:FILT:LINE:SWITCH U1, 500\n:INP:FILT:LINE:SWITCH I1, 500\n"));
}

void TestAccurateWidget::averagingControls()
{
    // Type 2 is exponential, so the count shows EXP_Depth, 16, and not LINE_Depth, 64. No key
    // turns averaging on, so the controls start disabled.
    deliver(QStringLiteral("Forlin"), "[SYS]\nAVEG\\Type=2\nAVEG\\EXP_Depth=16\nAVEG\\LINE_Depth=64\n");
    auto* averaging = child<QPushButton>("avegSwitch");
    auto* count = child<MyComboBox>("countComboBox");
    QVERIFY(!count->isEnabled());
    QVERIFY(!child("linerBtn")->isEnabled());
    QCOMPARE(count->currentText(), QStringLiteral("16"));
    averaging->click();
    QVERIFY(averaging->isChecked());
    QVERIFY(count->isEnabled());
    QVERIFY(child("expBtn")->isEnabled());
    QCOMPARE(sent(), QByteArray(":MEAS:AVER:STAT 1\n"));
    // The linear type shows the depth the instrument keeps for it.
    child<QAbstractButton>("linerBtn")->click();
    // Only the type is sent: the change of the shown count from 16 to 64 causes no count command.
    QCOMPARE(sent(), QByteArray(":MEAS:AVER:TYP LIN\n"));
    QCOMPARE(count->currentText(), QStringLiteral("64"));
    count->setCurrentIndex(0);
    emit count->textActivated(QStringLiteral("8"));
    QCOMPARE(sent(), QByteArray(":MEAS:AVER:COUN 8\n"));
    averaging->click();
    QVERIFY(!count->isEnabled());
    QVERIFY(!child("linerBtn")->isEnabled());
}

void TestAccurateWidget::countNotInTheList()
{
    deliver(QStringLiteral("Forlin"), "[SYS]\nAVEG\\Type=2\nAVEG\\EXP_Depth=2\n");
    auto* count = child<MyComboBox>("countComboBox");
    QCOMPARE(count->currentText(), QStringLiteral("2"));
    // A depth of 2 is shown as the box's text but not added to the list, so the four choices stay
    // as they are.
    QCOMPARE(count->count(), 4);
    QCOMPARE(count->findText(QStringLiteral("2")), -1);
}

void TestAccurateWidget::followsTheAnalyzerAfterBinding()
{
    deliver(QStringLiteral("Forlin"));
    auto* line1 = child<QPushButton>("lineSwitch1");
    m_pa->setLineFilter(true, 0);
    QVERIFY(!line1->isChecked());
    m_page->bindFilterSignals();
    // The filter is already on from the first call; the same call repeated after the binding has
    // to leave the button checked.
    m_pa->setLineFilter(true, 0);
    QVERIFY(line1->isChecked());
    m_pa->setFreqFilter(true, 2);
    QVERIFY(child<QPushButton>("freqSwitch3")->isChecked());
    // The arguments are the index, then the element counted from 0: this is button 3 of element 2.
    // Choosing an index also turns on that element's line switch.
    m_pa->setLineFilterIndex(3, 1);
    QVERIFY(child<QAbstractButton>("lineFilterBtnElement2_3")->isChecked());
    QVERIFY(child<QPushButton>("lineSwitch2")->isChecked());
    // Elements and indexes the page has no control for change nothing.
    emit m_pa->lineFilterChanged(1, 3);
    // Emitted directly, so the out-of-range values reach the page without passing through the
    // analyzer's setters.
    emit m_pa->lineFilterIndexChanged(9, 0);
    emit m_pa->freqFilterChanged(true, 7);
    QVERIFY(child<QAbstractButton>("lineFilterBtnElement1_0")->isChecked());
    QVERIFY(sent().isEmpty());
}

void TestAccurateWidget::zeroAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("requests");
    QTest::newRow("Ok") << 1 << 1;
    QTest::newRow("Cancel") << 0 << 0;
}

void TestAccurateWidget::zeroAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(int, requests);
    AbstractMessageBox::clearShownBoxes();
    AbstractMessageBox::answerAll(answer);
    // Confirming ends in a signal of the analyzer and not in a command from the worker, so sent
    // stays empty for both answers.
    QSignalSpy requested(m_pa, &PowerAnalyzer::zeroCalibrationRequested);
    child<QPushButton>("zeroBtn")->click();
    QCOMPARE(requested.count(), requests);
    QCOMPARE(AbstractMessageBox::shownBoxes().size(), 1);
    QCOMPARE(AbstractMessageBox::shownBoxes().first().title, QStringLiteral("Zero"));
    QCOMPARE(AbstractMessageBox::shownBoxes().first().text, QStringLiteral("Do you want set to Zero?"));
    QVERIFY(sent().isEmpty());
}

void TestAccurateWidget::settingsSwitchLeavesTheMenu()
{
    // Only the stack of pages is disabled. The menu beside it still changes pages, so settings can
    // be looked at while they cannot be changed.
    m_page->setItemEnabled(false);
    QVERIFY(!child("stackedWidget")->isEnabled());
    QVERIFY(child("menuBtn1")->isEnabled());
    child<QPushButton>("menuBtn1")->click();
    QCOMPARE(child<QStackedWidget>("stackedWidget")->currentWidget(), child("pageAveg"));
    m_page->setItemEnabled(true);
    QVERIFY(child("stackedWidget")->isEnabled());
}

void TestAccurateWidget::languageChangeKeepsTheCount()
{
    deliver(QStringLiteral("Forlin"), "[SYS]\nAVEG\\Type=2\nAVEG\\EXP_Depth=32\n");
    QTranslator translator;
    QVERIFY(translator.load(TestEnv::binaryDir() + QStringLiteral("/resources/qm/zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    // Qt queues the language change for the widgets; delivering it here puts the new texts in
    // place before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(child<MyComboBox>("countComboBox")->currentText(), QStringLiteral("32"));
    QCOMPARE(child<QPushButton>("menuBtn0")->text(), QString::fromUtf8("滤波器"));
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCOMPARE(child<MyComboBox>("countComboBox")->currentText(), QStringLiteral("32"));
    QCOMPARE(child<QPushButton>("menuBtn0")->text(), QStringLiteral("Filter"));
}

TESMOND_TEST_MAIN(TestAccurateWidget)
#include "tst_accuratewidget.moc"
