// The main window against instruments that send the records of a new
// connection in different orders: the data frame ahead of the configuration
// block and the status record, or the status after the frame. Whatever the
// order, every view and the range page are set up for the instrument that is
// connected, the wave trigger is usable, and the element choices the
// instrument reports survive.

#include "support/testenv.h"
#include "support/windowtest.h"

#include "support/instrumentdata.h"

#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "link/abstractdevice.h"
#include "shell/mainwindow.h"
#include "controls/com_tabbar.h"
#include "simulator/instrumentsimulator.h"
#include "views/bar/barmodule.h"
#include "views/bar/barworker.h"
#include "views/numeric/numericmainwidget.h"
#include "views/numeric/numericmodule.h"
#include "views/numeric/winnumeric_itemharmonicdouble.h"
#include "views/trend/trend.h"
#include "views/trend/trendmodule.h"
#include "views/vector/vectormodule.h"
#include "views/vector/vectorworker.h"
#include "views/wave/wavemainwidget.h"
#include "views/wave/wavemainwidgetplotter.h"
#include "views/wave/wavemodule.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QResource>
#include <QSignalSpy>

namespace {

QStringList items(const QComboBox* box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

Module* module(MainWindow* w, const char* name)
{
    return w->worker()->findModule(QString::fromLatin1(name) + QStringLiteral("Module"));
}

// Connects the window through its connection dialog and waits for `frames`
// data frames handed to the views.
bool connectWindow(MainWindow* w, int frames)
{
    QSignalSpy data(w->worker(), &Tesmond::dataUpdated);
    emit w->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
    return QTest::qWaitFor([&] { return data.count() >= frames; }, 10000);
}

} // namespace

class TestMainWindowRecordOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(QResource::registerResource(TestEnv::binaryDir() + QStringLiteral("/qrc/remote.rcc")));
    }
    void init()
    {
        WindowTest::begin();
        // As at program start: nothing received from any instrument yet.
        PowerAnalyzer* pa = PowerAnalyzer::instance();
        QVERIFY(pa->setConfig(QByteArray(InstrumentData::ConfigSize, '\0')));
        QVERIFY(pa->setStatus(QByteArray(InstrumentData::StatusSize, '\0')));
    }
    void cleanup() { WindowTest::end(); }

    void everyViewFitsTheConnectedInstrument_data();
    void everyViewFitsTheConnectedInstrument();
};

void TestMainWindowRecordOrder::everyViewFitsTheConnectedInstrument_data()
{
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<bool>("frameFirst");
    QTest::addColumn<bool>("afterThreeElements"); // a three-element instrument was connected before
    QTest::addColumn<bool>("held");               // the instrument holds its display
    QTest::addColumn<int>("elements");
    QTest::addColumn<QStringList>("channels"); // element choices of the numeric and trend pages

    const QStringList three{"Element1", "Element2", "Element3", QString::fromUtf8("Σ")};
    const QStringList one{"Element1"};
    QTest::newRow("single packets: configuration, status, frames") << false << false << false << false << 3 << three;
    QTest::newRow("bundle: configuration, frame, status") << true << false << false << false << 3 << three;
    QTest::newRow("bundle: frame, configuration, status") << true << true << false << false << 3 << three;
    QTest::newRow("frame first after a three-element instrument") << true << true << true << false << 1 << one;
    QTest::newRow("frame first, held, after a three-element instrument")
        << true << true << true << true << 1 << one;
}

void TestMainWindowRecordOrder::everyViewFitsTheConnectedInstrument()
{
    QFETCH(bool, bundle);
    QFETCH(bool, frameFirst);
    QFETCH(bool, afterThreeElements);
    QFETCH(bool, held);
    QFETCH(int, elements);
    QFETCH(QStringList, channels);

    InstrumentSimulator sim;
    sim.setModel(QStringLiteral("ZUBForlin"));
    // The instrument's bar, vector and trend displays show element 3.
    sim.setSettingValue(QStringLiteral("GUI/Bar/B0-ChannelIndex"), QStringLiteral("2"));
    sim.setSettingValue(QStringLiteral("GUI/Vector/V1-GroupIndex"), QStringLiteral("2"));
    sim.setSettingValue(QStringLiteral("GUI/Trend/T0-ChannelIndex"), QStringLiteral("4"));
    QVERIFY(sim.listen());
    auto* w = new MainWindow;
    QVERIFY(WindowTest::showAimedAt(w, sim.port(), 50));

    if (afterThreeElements) {
        // Pages built while the first instrument is connected.
        QVERIFY(connectWindow(w, 3));
        for (const char* name : {"numeric", "wave", "trend", "range"})
            QVERIFY(module(w, name)->settingsWidget());
        w->worker()->closeDevice();
        QTRY_VERIFY(!w->worker()->isLinked());
    }
    sim.setElementCount(elements);
    sim.setBundleMode(bundle);
    sim.setFrameFirst(frameFirst);
    sim.setHold(held);
    QVERIFY(connectWindow(w, 3));

    QStringList wrong;
    auto expect = [&wrong](bool ok, const QString& what) {
        if (!ok)
            wrong << what;
    };

    // Numeric: the harmonic page's element buttons and the custom items'
    // element choice.
    auto* numericModule = qobject_cast<NumericModule*>(module(w, "numeric"));
    const int harmonicPages = numericModule->numericMainWidget()->harmonicPage()->stdBar()->pageCount();
    expect(harmonicPages == channels.size(),
           QStringLiteral("numeric view: %1 harmonic pages").arg(harmonicPages));
    auto* customChannel = numericModule->settingsWidget()->findChild<QComboBox*>("customChannel");
    expect(customChannel && items(customChannel) == channels,
           QStringLiteral("numeric page: elements %1").arg(customChannel ? items(customChannel).join('|') : ""));

    // Wave: every trace of the installed elements on the screen, the trigger
    // usable (the instrument neither integrates nor stores), and the trigger
    // source among the installed elements' traces.
    auto* waveModule = qobject_cast<WaveModule*>(module(w, "wave"));
    w->findChild<QAbstractButton*>(QStringLiteral("waveBtn"))->click();
    const auto screens = waveModule->waveMainWidget()->findChildren<WaveMainWidgetPlotter*>();
    const int traces = (1 << (2 * elements)) - 1;
    expect(!screens.isEmpty() && screens.first()->isVisible() && screens.first()->traceMask() == traces,
           QStringLiteral("wave view: traces %1").arg(screens.isEmpty() ? -1 : screens.first()->traceMask()));
    QWidget* wavePage = waveModule->settingsWidget();
    for (const char* name : {"autoTrigger", "normalTrigger", "offTrigger"}) {
        auto* button = wavePage->findChild<QAbstractButton*>(QLatin1String(name));
        expect(button && button->isEnabled(), QStringLiteral("wave page: %1 disabled").arg(name));
    }
    auto* source = wavePage->findChild<QComboBox*>(QStringLiteral("triggerSource"));
    expect(source && source->count() == 2 * elements,
           QStringLiteral("wave page: trigger sources %1").arg(source ? items(source).join('|') : ""));

    // Trend: the channels' element choices, and the first channel on the
    // element the instrument's display shows, element 1 when it lacks that.
    const int shownElement = elements == 3 ? 2 : 0;
    Trend* trend = qobject_cast<TrendModule*>(module(w, "trend"))->trendWorker();
    expect(trend->channel(0).element == shownElement,
           QStringLiteral("trend: channel 1 on element index %1").arg(int(trend->channel(0).element)));
    const auto trendBoxes =
        module(w, "trend")->settingsWidget()->findChildren<QComboBox*>(QStringLiteral("ElementItem"));
    expect(!trendBoxes.isEmpty(), QStringLiteral("trend page: no element choices"));
    for (QComboBox* box : trendBoxes) {
        if (items(box) != channels) {
            wrong << QStringLiteral("trend page: elements %1").arg(items(box).join('|'));
            break;
        }
    }

    // Vector and bar: the element the instrument's display shows, kept when
    // the instrument has it, element 1 otherwise.
    Vector* vector = qobject_cast<VectorModule*>(module(w, "vector"))->vectorWorker();
    expect(vector->setting(0).element == shownElement,
           QStringLiteral("vector: pane 1 on element index %1").arg(vector->setting(0).element));
    Bar* bar = qobject_cast<BarModule*>(module(w, "bar"))->bar();
    expect(bar->barItem(0).element == shownElement,
           QStringLiteral("bar: graph 1 on element index %1").arg(bar->barItem(0).element));

    // Range page: the connected model's ranges in every installed element's
    // boxes.
    const QSharedPointer<AbstractDevice> device = PowerAnalyzer::instance()->device();
    QVERIFY(device);
    QWidget* rangePage = module(w, "range")->settingsWidget();
    for (int e = 0; e < elements; ++e) {
        auto* vol = rangePage->findChild<QComboBox*>(QStringLiteral("vol%1").arg(e + 1));
        auto* cur = rangePage->findChild<QComboBox*>(QStringLiteral("cur%1").arg(e + 1));
        expect(vol && items(vol) == device->voltageRanges(),
               QStringLiteral("range page: vol%1 %2").arg(e + 1).arg(vol ? items(vol).join('|') : ""));
        expect(cur && items(cur) == device->currentRanges(e),
               QStringLiteral("range page: cur%1 %2").arg(e + 1).arg(cur ? items(cur).join('|') : ""));
    }

    // And the views go on with live data.
    QSignalSpy data(w->worker(), &Tesmond::dataUpdated);
    QVERIFY(data.wait(5000));
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    QVERIFY(WindowTest::closeWindow(w));
}

TESMOND_TEST_MAIN(TestMainWindowRecordOrder)
#include "tst_mainwindow_recordorder_e2e.moc"
