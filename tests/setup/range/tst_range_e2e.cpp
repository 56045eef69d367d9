#include "support/fieldedit.h"
#include "support/liveinstrument.h"
#include "support/testenv.h"

#include "controls/abstractmessagebox.h"
#include "controls/combinedwidget.h"
#include "controls/elementlineedit.h"
#include "controls/mycombobox.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "setup/range/range.h"
#include "setup/range/rangemodule.h"
#include "setup/range/rangewidget.h"
#include "setup/system/settingsmodule.h"
#include "setup/system/syssettingswidget.h"

#include "simulator/instrumentsimulator.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>

// The range page as the program runs it against the simulated instrument:
// a change made on the page reaches the instrument as its commands, the
// instrument confirms it, and after a new connection the instrument's own
// settings bring it back onto the page.
class TestRangeEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rangeChangeComesBack_data();
    void rangeChangeComesBack();
    void inputSettingsComeBack();
    void zeroPausesTheStream();
    void configurationQueryGoesThroughTheEngine();
    void switchesSharedWithOtherPages_data();
    void switchesSharedWithOtherPages();
    void fieldTypedAfterAnEditKeepsTheFocus();

private:
    bool start(const QString& model, const QStringList& options = {QStringLiteral("HA")});
    bool reconnect();
    bool waitForFrames(int count);
    template <typename T> T* child(const QString& name) const
    {
        return m_module->rangeWidget()->findChild<T*>(name);
    }

    LiveInstrument* m_live = nullptr;
    InstrumentSimulator* m_sim = nullptr;
    Tesmond* m_tesmond = nullptr;
    RangeModule* m_module = nullptr;
};

void TestRangeEndToEnd::init()
{
    m_live = new LiveInstrument;
    QVERIFY(m_live->listening());
    m_sim = m_live->sim();
}

void TestRangeEndToEnd::cleanup()
{
    delete m_live;
    m_live = nullptr;
    m_sim = nullptr;
    m_tesmond = nullptr;
    m_module = nullptr;
}

bool TestRangeEndToEnd::waitForFrames(int count)
{
    return m_live->waitForFrames(count);
}

bool TestRangeEndToEnd::start(const QString& model, const QStringList& options)
{
    m_sim->setModel(QStringLiteral("ZUB") + model);
    m_sim->setOptions(options);
    m_tesmond = m_live->tesmond();
    m_module = qobject_cast<RangeModule*>(m_tesmond->findModule(QStringLiteral("rangeModule")));
    if (!m_module)
        return false;
    return m_live->connect();
}

bool TestRangeEndToEnd::reconnect()
{
    return m_live->connect();
}

void TestRangeEndToEnd::rangeChangeComesBack_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("range");
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<QString>("settingKey");
    QTest::addColumn<QString>("settingValue");

    // Three elements wired 3P4W: one edit reaches all of them.
    QTest::newRow("display-mirroring model, column 2")
        << "Forlin" << 1 << "600V"
        << QByteArrayList{":VOLTage:AUTO:ELEMENT1 OFF", ":VOLTage:RANGe:ELEMent1 600V", ":VOLTage:AUTO:ELEMENT2 OFF",
                          ":VOLTage:RANGe:ELEMent2 600V", ":VOLTage:AUTO:ELEMENT3 OFF",
                          ":VOLTage:RANGe:ELEMent3 600V"}
        << "Element2/U/RangeIndex"
        << "6";
    QTest::newRow("other model, column 1")
        << "Corvane" << 0 << "60V"
        << QByteArrayList{":VOLTage:AUTO OFF", ":VOLTage:RANGe 60V", ":VOLTage:AUTO OFF",
                          ":VOLTage:RANGe 60V", ":VOLTage:AUTO OFF", ":VOLTage:RANGe 60V"}
        << "Element0/U/RangeIndex"
        << "3";
}

void TestRangeEndToEnd::rangeChangeComesBack()
{
    QFETCH(QString, model);
    QFETCH(int, column);
    QFETCH(QString, range);
    QFETCH(QByteArrayList, commands);
    QFETCH(QString, settingKey);
    QFETCH(QString, settingValue);

    QVERIFY(start(model));
    RangeWidget* page = m_module->rangeWidget();
    const QString col = QString::number(column + 1);
    auto* combo = child<MyComboBox>("vol" + col);
    QVERIFY(combo);
    QVERIFY(combo->findText(range) > 0);
    m_sim->clearRecords();
    emit combo->textActivated(range);
    QVERIFY(!page->isEnabled());
    // The instrument confirms with a configuration block: the page unlocks.
    QTRY_VERIFY_WITH_TIMEOUT(page->isEnabled(), 5000);
    QList<QByteArray> received;
    for (const QByteArray& c : m_sim->commands())
        if (c.startsWith(":VOLT"))
            received << c.trimmed();
    QCOMPARE(received, commands);

    // The instrument keeps it: its settings report it ...
    const QByteArray settings = m_sim->settingsText();
    const int slash = settingKey.indexOf('/');
    const QByteArray section = '[' + settingKey.left(slash).toLatin1() + "]\n";
    const QByteArray key = settingKey.mid(slash + 1).replace('/', '\\').toLatin1() + '=' + settingValue.toLatin1();
    const int at = settings.indexOf(section);
    QVERIFY(at >= 0);
    const int next = settings.indexOf("\n[", at + 1);
    QVERIFY2(settings.mid(at, next < 0 ? -1 : next - at).contains("\n" + key + "\n"), key.constData());

    // ... and a new connection brings it back onto the page.
    page->findChild<MyComboBox*>("vol" + col)->setItems({QStringLiteral("stale")});
    QVERIFY(reconnect());
    QCOMPARE(combo->currentText(), range);
    QString vol, cur;
    m_module->rangeWorker()->rangeTexts(vol, cur, column);
    QCOMPARE(vol, range);
    double v = 0, c = 0;
    PowerAnalyzer::instance()->getRange(column, &v, &c);
    QCOMPARE(v, Range::parseVolRange(range));
}

// An edit left by a click into the next field locks the page until the
// instrument confirms it, and the focus then goes back to that field. An
// instrument that sends its configuration with every answer must not pull
// the focus back there again while the user types somewhere else.
void TestRangeEndToEnd::fieldTypedAfterAnEditKeepsTheFocus()
{
    m_sim->setConfigAlways(true);
    QVERIFY(start(QStringLiteral("Forlin")));
    RangeWidget* page = m_module->rangeWidget();
    page->show();
    QApplication::setActiveWindow(page);
    QVERIFY(QTest::qWaitForWindowActive(page));
    child<QPushButton>("scalingSwitch1")->click();
    QTRY_VERIFY(page->isEnabled());
    auto* ct = child<ElementLineEdit>("ct1");
    auto* sf = child<ElementLineEdit>("sf1");
    auto* vt = child<ElementLineEdit>("vt1");
    QTRY_VERIFY(ct->isEnabled() && sf->isEnabled() && vt->isEnabled());

    QVERIFY(fieldedit::retype(ct, QStringLiteral("25")));
    QTest::mouseClick(sf, Qt::LeftButton);
    QTRY_VERIFY(page->isEnabled() && sf->hasFocus());

    m_sim->clearRecords();
    QVERIFY(fieldedit::clickInto(vt));
    QSignalSpy blocks(m_tesmond->dataUpdater(), &DataUpdater::configUpdated);
    QTest::keyClick(vt, Qt::Key_Backspace);
    QTest::keyClicks(vt, QStringLiteral("7"));
    QTRY_VERIFY_WITH_TIMEOUT(blocks.count() >= 3, 10000);
    QVERIFY(vt->hasFocus());
    QCOMPARE(vt->text(), QStringLiteral("7"));
    QVERIFY(fieldedit::leave(vt, fieldedit::ClickElsewhere, ct));
    QTRY_COMPARE(m_sim->commandCount(":SCALING:VT:ElEMENT1 7"), 1);
    page->hide();
}

void TestRangeEndToEnd::inputSettingsComeBack()
{
    QVERIFY(start(QStringLiteral("Forlin"), {QStringLiteral("HA"), QStringLiteral("EX")}));
    RangeWidget* page = m_module->rangeWidget();

    child<QPushButton>("extSwitch1")->click();
    QTRY_VERIFY_WITH_TIMEOUT(page->isEnabled(), 5000);
    QVERIFY(m_sim->commandCount(":CURRENT:RANGE:ELEMENT1 EXTERNAL, 50mV") == 1);
    QCOMPARE(child<MyComboBox>("cur3")->currentText(), QStringLiteral("50mV"));

    auto* ratio = child<ElementLineEdit>("ratio2");
    ratio->setText(QStringLiteral("10"));
    emit ratio->editingFinished();
    QTRY_VERIFY_WITH_TIMEOUT(page->isEnabled(), 5000);
    emit child<MyComboBox>("source3")->textActivated(QStringLiteral("I2"));
    child<CombinedWidget>("lineFilter2")->switchButton()->click();
    child<QPushButton>("freqFilter3")->click();
    child<QPushButton>("maxHold")->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->commandCount(":MEAS:MHOL  1"), 1, 5000);

    // Everything is forgotten on the page, then comes back from the
    // instrument's settings after a new connection.
    QVERIFY(reconnect());
    for (const char* name : {"extSwitch1", "extSwitch2", "extSwitch3", "maxHold", "freqFilter3"})
        QVERIFY2(child<QPushButton>(name)->isChecked(), name);
    QVERIFY(!child<QPushButton>("freqFilter1")->isChecked());
    QVERIFY(child<CombinedWidget>("lineFilter2")->switchButton()->isChecked());
    QVERIFY(!child<CombinedWidget>("lineFilter1")->switchButton()->isChecked());
    QCOMPARE(child<MyComboBox>("cur1")->currentText(), QStringLiteral("50mV"));
    QCOMPARE(child<MyComboBox>("cur1")->itemText(1), QStringLiteral("50mV"));
    QCOMPARE(child<QLineEdit>("ratio1")->text(), QStringLiteral("10.00"));
    QCOMPARE(child<QLineEdit>("ratio3")->text(), QStringLiteral("10.00"));
    QCOMPARE(child<MyComboBox>("source3")->currentText(), QStringLiteral("I2"));
    QCOMPARE(child<MyComboBox>("source1")->currentText(), QStringLiteral("I2"));
    QVERIFY(child<QWidget>("ratio1")->isEnabled());
    // The effective range: 50 mV through a 10 mV/A sensor is 5 A.
    double v = 0, c = 0;
    PowerAnalyzer::instance()->getRange(0, &v, &c);
    QCOMPARE(float(c), 5.0f);
}

void TestRangeEndToEnd::zeroPausesTheStream()
{
    QVERIFY(start(QStringLiteral("Corvane")));
    RangeWidget* page = m_module->rangeWidget();
    QElapsedTimer clock;
    clock.start();
    child<QPushButton>("zero")->click();
    QVERIFY(m_tesmond->dataUpdater()->isPaused());
    QVERIFY(page->busyDialog());
    // Timeouts are only bounds for a machine under heavy load.
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->commandCount(":MEAS:ZERO"), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_tesmond->dataUpdater()->isPaused(), 15000);
    // The three-second resume runs on a coarse timer, which may fire up to
    // 5% early.
    QVERIFY2(clock.elapsed() >= 2850, qPrintable(QString::number(clock.elapsed())));
    // The configuration block after the pause ends the wait.
    QTRY_VERIFY_WITH_TIMEOUT(!page->busyDialog(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(page->isEnabled(), 10000);
    QVERIFY(waitForFrames(2));
}

void TestRangeEndToEnd::configurationQueryGoesThroughTheEngine()
{
    QVERIFY(start(QStringLiteral("Corvane")));
    Range* worker = m_module->rangeWorker();
    QSignalSpy configUpdated(worker, &Range::configUpdated);
    m_sim->clearRecords();
    // A change the instrument has not confirmed yet.
    worker->configTimer()->setInterval(150);
    worker->configTimer()->start();
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->commandCount("SYNC:CONF?") >= 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!worker->configTimer()->isActive(), 5000);
    QVERIFY(configUpdated.count() >= 1);
    // The stream goes on.
    QVERIFY(waitForFrames(2));

    // The link down: the timer does not ask on a closed link.
    worker->configTimer()->start();
    m_tesmond->closeDevice();
    QVERIFY(!worker->configTimer()->isActive());
}

void TestRangeEndToEnd::switchesSharedWithOtherPages_data()
{
    QTest::addColumn<QString>("elsewhere"); // the switch on the system settings pages
    QTest::addColumn<QString>("here");      // the same switch on the range page
    QTest::addColumn<bool>("rangeFirst");   // which page switches it on
    QTest::addColumn<QByteArrayList>("off"); // what the other page's "off" sends

    QTest::newRow("max hold on in Measure, off on the range page")
        << "maxHoldBtn" << "maxHold" << false << QByteArrayList{":MEAS:MHOL  0"};
    QTest::newRow("max hold on on the range page, off in Measure")
        << "maxHoldBtn" << "maxHold" << true << QByteArrayList{":MEAS:MHOL  0"};
    QTest::newRow("line filter on in Accuracy, off on the range page")
        << "lineSwitch2" << "lineFilter2" << false
        << QByteArrayList{":INPUT:FILTER:LINE:SWITCH U2, 0", ":INPUT:FILTER:LINE:SWITCH I2, 0"};
    QTest::newRow("line filter on on the range page, off in Accuracy")
        << "lineSwitch2" << "lineFilter2" << true
        << QByteArrayList{":INPUT:FILTER:LINE:SWITCH U2, 0", ":INPUT:FILTER:LINE:SWITCH I2, 0"};
    QTest::newRow("frequency filter on in Accuracy, off on the range page")
        << "freqSwitch3" << "freqFilter3" << false
        << QByteArrayList{":INP:FILT:FREQ:SWITCH U3, 0", ":INP:FILT:FREQ:SWITCH I3, 0"};
    QTest::newRow("frequency filter on on the range page, off in Accuracy")
        << "freqSwitch3" << "freqFilter3" << true
        << QByteArrayList{":INP:FILT:FREQ:SWITch U3, 0", ":INP:FILT:FREQ:SWITch I3, 0"};
}

// A switch that two pages share, turned on on one page, is turned off on
// the other: the instrument hears it once, and the program follows.
void TestRangeEndToEnd::switchesSharedWithOtherPages()
{
    QFETCH(QString, elsewhere);
    QFETCH(QString, here);
    QFETCH(bool, rangeFirst);
    QFETCH(QByteArrayList, off);

    QVERIFY(start(QStringLiteral("Forlin")));
    RangeWidget* page = m_module->rangeWidget();
    auto* settings = qobject_cast<SettingsModule*>(m_tesmond->findModule(QStringLiteral("sysSettingsModule")));
    QVERIFY(settings);
    SysSettingsWidget* system = settings->sysSettingsWidget();
    auto* other = system->findChild<QAbstractButton*>(elsewhere);
    QVERIFY(other);
    QAbstractButton* mine = child<QAbstractButton>(here);
    if (auto* combined = child<CombinedWidget>(here))
        mine = combined->switchButton();
    QVERIFY(mine);
    QVERIFY(!mine->isChecked() && !other->isChecked());

    QAbstractButton* first = rangeFirst ? mine : other;
    QAbstractButton* second = rangeFirst ? other : mine;
    first->click();
    QTRY_VERIFY_WITH_TIMEOUT(page->isEnabled(), 10000);
    QVERIFY(first->isChecked());
    QVERIFY(second->isChecked());
    m_sim->clearRecords();

    second->click();
    QVERIFY(!second->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(page->isEnabled(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->commandCount(off.last()), 1, 10000);
    for (const QByteArray& command : off)
        QCOMPARE(m_sim->commandCount(command), 1);
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    Range* range = m_module->rangeWorker();
    if (here == QLatin1String("maxHold")) {
        QVERIFY(!pa->maxHold());
        QVERIFY(!range->maxHold());
    } else if (here == QLatin1String("lineFilter2")) {
        QVERIFY(!pa->lineFilter(1));
        QVERIFY(!range->lineFilter(1));
    } else {
        QVERIFY(!pa->freqFilter(2));
        QVERIFY(!range->freqFilter(2));
    }
    QVERIFY(!first->isChecked());
    // The instrument keeps it: a new connection brings it back off.
    QVERIFY(reconnect());
    QVERIFY(!mine->isChecked());
    QVERIFY(!other->isChecked());
}

TESMOND_TEST_MAIN(TestRangeEndToEnd)
#include "tst_range_e2e.moc"
