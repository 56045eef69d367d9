/*
 * Works the vector settings page with clicks and keys and follows each change to three places: the
 * worker's settings, the commands it writes and the stored values. setUp() joins analyzer, worker
 * and page and puts a log where the instrument's connection would be, so a test clears that log
 * just before the action it measures. Storage is emptied before each test; one that needs stored
 * values has to write them before setUp(). Views and elements count from 0, and element 3 is the
 * wiring view.
 */
#include "support/testenv.h"

#include "controls/mylineedit.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "views/vector/vectorsettingswidget.h"
#include "views/vector/vectorworker.h"

#include "ui_vectorsettingswidget.h"
#include "vectortestsupport.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

using namespace VectorTest;

// The vector settings page: what each control does to the worker and which
// commands follow, the "larger scale wins" step of the synchronisation, the
// instrument's wiring and element count, and the repair of stored scales.
class TestVectorSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void splitAndLabel();
    void syncLargerScaleWins_data();
    void syncLargerScaleWins();
    void syncedRatioEditMovesBoth();
    void viewSwitchShowsThatEntry();
    void wiringZeroTakesSigmaAway_data();
    void wiringZeroTakesSigmaAway();
    void elementButtonsFollowTheInstrument_data();
    void elementButtonsFollowTheInstrument();
    void storedScaleRepairedForTheCurrentView();

private:
    // The defaults give three elements, one for each bit of the mask 7, in 3P4W wiring.
    void setUp(const QString& model = "Forlin", quint32 mask = 7, int wiring = 4);
    void typeInto(MyLineEdit* edit, const QString& text);

    PowerAnalyzer* m_pa = nullptr;
    Vector* m_worker = nullptr;
    VectorSettingsWidget* m_page = nullptr;
    CommandLog* m_log = nullptr;
};

void TestVectorSettings::init()
{
    TestEnv::clearSettings();
}

// The page goes before the worker it shows, and the worker before the analyzer and the log buffer
// it was given pointers to.
void TestVectorSettings::cleanup()
{
    delete m_page;
    m_page = nullptr;
    delete m_worker;
    m_worker = nullptr;
    delete m_pa;
    m_pa = nullptr;
    delete m_log;
    m_log = nullptr;
}

void TestVectorSettings::setUp(const QString& model, quint32 mask, int wiring)
{
    m_pa = new PowerAnalyzer;
    connectAs(*m_pa, model, mask, wiringIni(wiring));
    QVERIFY(m_pa->setData(zeroFrame(), 1));
    m_worker = new Vector;
    m_page = new VectorSettingsWidget;
    m_page->setWorker(m_worker);
    // The stored keys read by the tests, such as Vector/splitCount, start with this same name.
    m_worker->setObjectName("Vector");
    m_worker->setPowerAnalyzer(m_pa);
    m_log = new CommandLog;
    // The log is attached after the analyzer, so whatever the worker does on receiving the
    // analyzer is not recorded.
    m_worker->setScpiDevice(&m_log->buffer);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
}

// Real key strokes pass through the field's own input checks, which setting the text directly
// would bypass. The old text is selected first so that typing replaces it, and Return completes
// the edit.
void TestVectorSettings::typeInto(MyLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void TestVectorSettings::splitAndLabel()
{
    setUp();
    m_page->form()->Trisection->click();
    QCOMPARE(m_worker->splitCount(), 3);
    m_page->form()->Single->click();
    QCOMPARE(m_worker->splitCount(), 1);
    m_page->form()->isLabelOn->click();
    QCOMPARE(m_worker->isLabelOn(), false);
    // The log holds this one line although the split was changed twice: the number of panes is
    // stored but not sent.
    QCOMPARE(m_log->lines(), QByteArrayList{"DISPlay:VECTor:INFO 0 "});
    QCOMPARE(Settings::value("Vector/splitCount").toInt(), 1);
    QCOMPARE(Settings::value("Vector/isLabelOn").toBool(), false);
}

void TestVectorSettings::syncLargerScaleWins_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<float>("voltScale");
    QTest::addColumn<float>("currentScale");
    QTest::addColumn<float>("both");
    QTest::addColumn<QByteArrayList>("commands");

    // Only the scale that has to move is sent after the link command. With voltage 2.0 and current
    // 5.0 the voltage rises, so USCAle 5.0 goes out; in the next row it is the current's turn with
    // ISCAle 7.5.
    QTest::newRow("current larger, view 1") << 0 << 2.0f << 5.0f << 5.0f
                                            << QByteArrayList{"DISPlay:VECTor:PLOT1ter:LINKed 1 ",
                                                              "DISPlay:VECTor:PLOT1ter:USCAle 5.0 "};
    QTest::newRow("voltage larger, view 1") << 0 << 7.5f << 0.5f << 7.5f
                                            << QByteArrayList{"DISPlay:VECTor:PLOT1ter:LINKed 1 ",
                                                              "DISPlay:VECTor:PLOT1ter:ISCAle 7.5 "};
    // Neither scale moves, so the link command stands alone.
    QTest::newRow("equal scales") << 0 << 3.0f << 3.0f << 3.0f
                                  << QByteArrayList{"DISPlay:VECTor:PLOT1ter:LINKed 1 "};
    // The scales are still made equal in the second view, but the commands address PLOT1 only.
    QTest::newRow("view 2 sends nothing") << 1 << 2.0f << 5.0f << 5.0f << QByteArrayList();
}

void TestVectorSettings::syncLargerScaleWins()
{
    QFETCH(int, view);
    QFETCH(float, voltScale);
    QFETCH(float, currentScale);
    QFETCH(float, both);
    QFETCH(QByteArrayList, commands);
    setUp();
    VectorSettings list = m_worker->vectorSettings();
    list[view].isSync = false;
    list[view].voltScale = voltScale;
    list[view].currentScale = currentScale;
    m_worker->setVectorSettings(list);
    // The page edits the view that is selected, so the row's view is picked before the box is
    // clicked. The check after it makes sure that the click will switch syncing on, not off.
    m_page->viewGroup()->button(view)->click();
    QVERIFY(!m_page->form()->isSyncMode->isChecked());
    m_log->clear();

    m_page->form()->isSyncMode->click();
    const VectorSetting s = m_worker->vectorSettings().at(view);
    QVERIFY(s.isSync);
    QCOMPARE(s.voltScale, both);
    QCOMPARE(s.currentScale, both);
    QCOMPARE(m_page->form()->URatio->text(), QString::number(double(both), 'f', 1));
    QCOMPARE(m_page->form()->IRatio->text(), QString::number(double(both), 'f', 1));
    QCOMPARE(m_log->lines(), commands);
    // What the settings file keeps.
    QCOMPARE(Settings::value("Vector/vectorSettings").value<VectorSettings>().at(view), s);
}

void TestVectorSettings::syncedRatioEditMovesBoth()
{
    setUp();
    VectorSettings list = m_worker->vectorSettings();
    list[0].isSync = true;
    m_worker->setVectorSettings(list);
    // The worker was changed behind the page's back, so the page is told to read the values again.
    m_page->setUIDatas();
    m_log->clear();
    // Return, then the loss of the focus: one edit, one command.
    typeInto(m_page->form()->IRatio, "3");
    QCOMPARE(m_worker->vectorSettings().at(0).voltScale, 3.0f);
    QCOMPARE(m_worker->vectorSettings().at(0).currentScale, 3.0f);
    QCOMPARE(m_page->form()->URatio->text(), QStringLiteral("3.0"));
    // Both scales moved to 3.0, yet only the edited one is sent.
    QCOMPARE(m_log->lines(), QByteArrayList{"DISPlay:VECTor:PLOT1ter:ISCAle 3.0 "});

    // Nothing above 100 gets through the field.
    typeInto(m_page->form()->URatio, "500");
    // Just the upper limit is checked, because the number left behind depends on which of the
    // typed digits the field accepts.
    QVERIFY(m_worker->vectorSettings().at(0).voltScale <= 100.0f);
}

void TestVectorSettings::viewSwitchShowsThatEntry()
{
    setUp();
    VectorSettings list = m_worker->vectorSettings();
    // The members are element, sync, voltage scale and current scale: the wiring view, synced, at
    // 2.5 for both.
    list[2] = VectorSetting{3, true, 2.5f, 2.5f};
    m_worker->setVectorSettings(list);
    m_page->viewGroup()->button(2)->click();
    QCOMPARE(m_worker->currentView(), 2);
    QVERIFY(m_page->form()->Wiring->isChecked());
    QVERIFY(m_page->form()->isSyncMode->isChecked());
    QCOMPARE(m_page->form()->URatio->text(), QStringLiteral("2.5"));
    // Changes now go to entry 3 and no plotter command goes out.
    m_log->clear();
    m_page->form()->Element2->click();
    QCOMPARE(m_worker->vectorSettings().at(2).element, 1);
    QCOMPARE(m_worker->vectorSettings().at(0).element, 0);
    QVERIFY(m_log->lines().isEmpty());
}

void TestVectorSettings::wiringZeroTakesSigmaAway_data()
{
    QTest::addColumn<int>("view");
    QTest::addColumn<QByteArrayList>("commands");
    QTest::newRow("another view shows Σ") << 1 << QByteArrayList();
    QTest::newRow("the first view shows Σ") << 0 << QByteArrayList{"DISPlay:VECTor:PLOT1ter:ITEM 0 "};
}

void TestVectorSettings::wiringZeroTakesSigmaAway()
{
    QFETCH(int, view);
    QFETCH(QByteArrayList, commands);
    setUp();
    VectorSettings list = m_worker->vectorSettings();
    list[view].element = 3;
    // An entry that does not show the wiring, there to prove that only the affected one is reset
    // to element 0.
    list[3].element = 2;
    m_worker->setVectorSettings(list);
    m_worker->setCurrentView(view);
    m_page->setUIDatas();
    QVERIFY(m_page->form()->Wiring->isChecked());
    m_log->clear();

    // Emitting the worker's signal stands in for an instrument that reports wiring 0, for which
    // there is no wiring view. A command follows only when the first view had to change.
    emit m_worker->wiringTypeChanged(0);
    QVERIFY(m_page->form()->Wiring->isHidden());
    QCOMPARE(m_worker->vectorSettings().at(view).element, 0);
    QCOMPARE(m_worker->vectorSettings().at(3).element, 2);
    QCOMPARE(m_log->lines(), commands);
    emit m_worker->wiringTypeChanged(4);
    QVERIFY(!m_page->form()->Wiring->isHidden());
}

void TestVectorSettings::elementButtonsFollowTheInstrument_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QList<bool>>("shown");
    // Each bit of the mask is one element: 3 is binary 11, so the first two buttons show and the
    // third is hidden.
    QTest::newRow("one element") << 1u << QList<bool>{true, false, false};
    QTest::newRow("two elements") << 3u << QList<bool>{true, true, false};
    QTest::newRow("three elements") << 7u << QList<bool>{true, true, true};
}

void TestVectorSettings::elementButtonsFollowTheInstrument()
{
    QFETCH(quint32, mask);
    QFETCH(QList<bool>, shown);
    setUp("Corvane", mask, 1);
    m_worker->onDataUpdated(1);
    const QList<QRadioButton*> buttons{m_page->form()->Element1, m_page->form()->Element2,
                                       m_page->form()->Element3};
    for (int k = 0; k < 3; ++k)
        QCOMPARE(!buttons.at(k)->isHidden(), shown.at(k));
}

void TestVectorSettings::storedScaleRepairedForTheCurrentView()
{
    // The list type has to be registered before a QVariant holding it can be written to the
    // settings and read back.
    registerVectorSettingTypes();
    VectorSettings stored = VectorSettingRules::normalized(VectorSettings());
    stored[0].voltScale = 0.05f;
    stored[1].currentScale = 0.05f;
    Settings::setValue("Vector/vectorSettings", QVariant::fromValue(stored));
    Settings::sync();
    // Comes after the values are stored, so that the new worker finds them.
    setUp();
    m_page->setUIDatas();
    QCOMPARE(m_page->form()->URatio->text(), QStringLiteral("1.0"));
    // The stored 0.05 becomes 1.0 in the field, in the worker and in storage, so the repair
    // outlasts this worker.
    QCOMPARE(m_worker->vectorSettings().at(0).voltScale, 1.0f);
    QCOMPARE(Settings::value("Vector/vectorSettings").value<VectorSettings>().at(0).voltScale, 1.0f);
    // Another view keeps its value until it is current at a reload.
    QCOMPARE(m_worker->vectorSettings().at(1).currentScale, 0.05f);
    m_worker->setCurrentView(1);
    m_page->setUIDatas();
    QCOMPARE(m_worker->vectorSettings().at(1).currentScale, 1.0f);
}

TESMOND_TEST_MAIN(TestVectorSettings)
#include "tst_vectorsettings.moc"
