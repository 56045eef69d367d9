#include "support/testenv.h"

#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "core/tesmond.h"
#include "views/wave/wave.h"
#include "views/wave/wavemainwidget.h"
#include "views/wave/wavemainwidgetplotter.h"
#include "views/wave/wavemodule.h"
#include "views/wave/wavesettingswidget.h"

#include "ui_wavesettings.h"
#include "wavetestsupport.h"

#include <QContextMenuEvent>
#include <QSignalSpy>

using namespace WaveTest;

// The wave module: what it builds, how it wires worker, page and main
// widget, and the trigger commands of showing and hiding the view.
class TestWaveModule : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void factoryBuildsIt();
    void workerCarriesItsStoredState();
    void enteredAndExitedCommands_data();
    void enteredAndExitedCommands();
    void wiring();
};

void TestWaveModule::init()
{
    TestEnv::clearSettings();
}

void TestWaveModule::factoryBuildsIt()
{
    Tesmond tesmond;
    auto* module = qobject_cast<WaveModule*>(tesmond.findModule(QStringLiteral("waveModule")));
    QVERIFY(module);
    QCOMPARE(module->property("mainViewIndex").toInt(), 1);
    QVERIFY(qobject_cast<WaveMainWidget*>(module->mainWidget()));
    QVERIFY(qobject_cast<WaveSettingsWidget*>(module->settingsWidget()));
    QCOMPARE(module->worker(), static_cast<Worker*>(module->wave()));
    QCOMPARE(module->wave()->objectName(), QStringLiteral("wave"));
    // The application worker has handed over the analyzer.
    QCOMPARE(module->wave()->powerAnalyzer(), PowerAnalyzer::instance());
}

void TestWaveModule::workerCarriesItsStoredState()
{
    Settings::setValue(QStringLiteral("wave/waveScreens"), 2);
    Settings::setValue(QStringLiteral("wave/waveTriggerMode"), 1);
    Settings::setValue(QStringLiteral("wave/waveItemDisplay"), 200);
    Settings::setValue(QStringLiteral("wave/WaveStyle"), 0);
    Settings::setValue(QStringLiteral("Wave/graticule"), 2);
    WaveModule module;
    QCOMPARE(int(module.wave()->waveScreens()), 2);
    QCOMPARE(module.wave()->waveTriggerMode(), 1);
    // Read at construction with its limit, then applied by the persistence
    // as it is stored.
    QCOMPARE(module.wave()->waveItemDisplay(), 200);
    QCOMPARE(module.wave()->waveShowStyle(), 0);
    QCOMPARE(module.wave()->graticule(), 2);
    // The page shows the form until the first data frame.
    QCOMPARE(module.waveSettingsWidget()->form()->screenSplitGroup->checkedId(), 1);
}

void TestWaveModule::enteredAndExitedCommands_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<QByteArray>("hidden");
    QTest::newRow("auto") << 0 << QByteArray("DISPlay:WAVE:TRIGger:MODE 1\n")
                          << QByteArray("DISPlay:WAVE:TRIGger:MODE 3\n");
    QTest::newRow("normal") << 1 << QByteArray("DISPlay:WAVE:TRIGger:MODE 2\n")
                            << QByteArray("DISPlay:WAVE:TRIGger:MODE 3\n");
    QTest::newRow("off") << 2 << QByteArray() << QByteArray();
}

void TestWaveModule::enteredAndExitedCommands()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, shown);
    QFETCH(QByteArray, hidden);
    PowerAnalyzer pa;
    connectAs(pa, QStringLiteral("Arvex"), 1, settingsText());
    WaveModule module;
    module.wave()->setPowerAnalyzer(&pa);
    module.wave()->setWaveTriggerMode(mode);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    module.wave()->setScpiDevice(&buffer);
    emit module.entered();
    QCOMPARE(take(buffer), shown);
    emit module.exited();
    QCOMPARE(take(buffer), hidden);
    // Hiding does not change the mode the view comes back with.
    QCOMPARE(module.wave()->waveTriggerMode(), mode);
}

void TestWaveModule::wiring()
{
    PowerAnalyzer pa;
    connectAs(pa, QStringLiteral("Forlin"), 7, settingsText());
    WaveModule module;
    Wave* wave = module.wave();
    wave->setPowerAnalyzer(&pa);
    WaveMainWidget* view = module.waveMainWidget();
    WaveSettingsWidget* page = module.waveSettingsWidget();

    // A right click on the view asks for the settings page.
    QSignalSpy settings(&module, QOverload<QWidget*>::of(&Module::showSettingsWidget));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5));
    QApplication::sendEvent(view, &event);
    QCOMPARE(settings.count(), 1);
    QCOMPARE(settings.at(0).at(0).value<QWidget*>(), static_cast<QWidget*>(page));

    // Worker changes reach the page; before the first frame the view does
    // not follow them.
    wave->setWaveScreens(2);
    QCOMPARE(page->form()->screenSplitGroup->checkedId(), 2);
    QCOMPARE(view->shownScreenCount(), 1);

    // The first frame lays the view out and connects it.
    QVERIFY(pa.setData(waveFrame()));
    wave->onDataUpdated(1);
    QCOMPARE(view->shownScreenCount(), 2);
    QCOMPARE(view->screen(0)->traceMask(), 1 | 4 | 16);
    wave->setWaveScreens(1);
    QCOMPARE(view->shownScreenCount(), 1);
    QCOMPARE(view->screen(0)->traceMask(), 63);

    // The module's enable switch reaches the page.
    emit module.settingsEnabled(false);
    QVERIFY(!page->form()->timeDiv->isEnabled());
    QVERIFY(page->settingsDisabled());
    emit module.settingsEnabled(true);
    QVERIFY(page->form()->timeDiv->isEnabled());
}

TESMOND_TEST_MAIN(TestWaveModule)
#include "tst_wavemodule.moc"
