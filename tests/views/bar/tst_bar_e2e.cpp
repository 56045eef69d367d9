#include "support/testenv.h"

#include "controls/abstractmessagebox.h"
#include "core/module.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "shell/mainwindow.h"
#include "views/bar/barlabelwidget.h"
#include "views/bar/barmainwidget.h"
#include "views/bar/barmodule.h"
#include "views/bar/barplotter.h"
#include "views/bar/barsettingswidget.h"
#include "views/bar/barworker.h"

#include "simulator/instrumentsimulator.h"
#include "support/instrumentdata.h"
#include "support/liveinstrument.h"
#include "support/screencheck.h"
#include "support/windowtest.h"
#include "ui_barsettingswidget.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>

#include <cstring>

// The bar view as the program runs it: the application worker connected to
// the simulated instrument, the graphs drawing the harmonics it sent, the
// first graph's choices reaching the instrument's display, and the main
// window's Vector and Bar buttons with a harmonics instrument.
class TestBarEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void harmonicsOfTheInstrument();
    void choicesReachTheInstrument();
    void viewButtonsWithHarmonics();
    void windowShowsEachFrame();

private:
    bool start(const QString& model);
    float sent(int offset) const;

    LiveInstrument* m_live = nullptr;
    InstrumentSimulator* m_sim = nullptr;
    Tesmond* m_tesmond = nullptr;
    BarModule* m_module = nullptr;
};

void TestBarEndToEnd::init()
{
    m_live = new LiveInstrument;
    QVERIFY(m_live->listening());
    m_sim = m_live->sim();
}

void TestBarEndToEnd::cleanup()
{
    delete m_live;
    m_live = nullptr;
    m_sim = nullptr;
    m_tesmond = nullptr;
    m_module = nullptr;
}

bool TestBarEndToEnd::start(const QString& model)
{
    m_sim->setModel(QStringLiteral("ZUB") + model);
    m_tesmond = m_live->tesmond();
    m_module = qobject_cast<BarModule*>(m_tesmond->findModule(QStringLiteral("barModule")));
    if (!m_module || m_module->property("mainViewIndex").toInt() != 4)
        return false;
    if (!m_live->connect())
        return false;
    return LiveInstrument::showView(m_module, QSize(1000, 640));
}

float TestBarEndToEnd::sent(int offset) const
{
    return m_live->sentFloat(offset);
}

void TestBarEndToEnd::harmonicsOfTheInstrument()
{
    QVERIFY(start("Corvane"));
    Bar* bar = m_module->bar();
    bar->setBarScreenSplit(5);
    bar->setBarStartOrder(1);
    bar->setBarEndOrder(50);
    bar->setBarCursorSwitch(true);
    bar->setBarC1Order(3);
    bar->setBarC2Order(5);
    Bar::BarItem item = bar->barItem(1);
    item.sort = true;
    bar->setBarItem(1, item);
    m_sim->setHold(true);
    QSignalSpy data(m_tesmond, &Tesmond::dataUpdated);
    QVERIFY(data.wait(3000));
    QVERIFY(data.wait(3000));

    BarPlotter* voltage = m_module->barMainWidget()->plotters().at(0);
    BarPlotter* current = m_module->barMainWidget()->plotters().at(1);
    voltage->refresh();
    current->refresh();
    // Element 1's voltage harmonics as the instrument sent them (harmonic
    // row n at 368 + 132 n of the record), largest first: the fundamental,
    // then the odd orders falling off.
    const int record = 24064;
    const float u1 = sent(record + 368 + 132), u3 = sent(record + 368 + 132 * 3),
                u5 = sent(record + 368 + 132 * 5);
    QVERIFY2(u1 > 200 && u3 > u5 && u5 > 0, qPrintable(QStringLiteral("%1 %2 %3").arg(u1).arg(u3).arg(u5)));
    QCOMPARE(voltage->orderList().size(), 50);
    QCOMPARE(voltage->orderList().at(0).first, 1);
    QCOMPARE(voltage->orderList().at(0).second, double(u1));
    QCOMPARE(voltage->orderList().at(1).first, 3);
    QCOMPARE(voltage->scale().upper, 1000.0);
    QCOMPARE(voltage->bars().size(), 50);
    QVERIFY(voltage->bars().at(0).rect.height() > voltage->bars().at(2).rect.height());
    QVERIFY(voltage->c1Marker() != QPoint() && voltage->c2Marker() != QPoint());
    QCOMPARE(voltage->labels()->label("scale")->text(), QStringLiteral("(Log Scale) 1~50"));
    QVERIFY(voltage->labels()->label("Yp")->text().startsWith("Y+:"));
    QVERIFY(!voltage->labels()->label("deltaY")->text().contains("---"));
    // The current graph's table: the fundamental first, then the third.
    QCOMPARE(current->labels()->label("order1")->text(), QStringLiteral("1"));
    QCOMPARE(current->labels()->label("order2")->text(), QStringLiteral("3"));
    QVERIFY(current->labels()->label("value1")->text().endsWith("A"));
    if (qEnvironmentVariableIsSet("BAR_GRAB"))
        m_module->mainWidget()->grab().save(qEnvironmentVariable("BAR_GRAB"));
}

void TestBarEndToEnd::choicesReachTheInstrument()
{
    QVERIFY(start("Forlin"));
    BarSettingsWidget* page = m_module->barSettingsWidget();
    page->show();
    m_sim->clearRecords();
    // The instrument's settings said whether its cursors show; the click turns them over.
    const bool cursorsOn = !page->form()->cursorSwitch->isChecked();
    QCOMPARE(m_module->bar()->barCursorSwitch(), !cursorsOn);
    page->form()->itemWiring->click();
    page->form()->cursorSwitch->click();
    auto barCommands = [this] {
        QList<QByteArray> list;
        for (const QByteArray& c : m_sim->commands()) {
            if (c.startsWith("DISPlay:BAR"))
                list << c;
        }
        return list;
    };
    const QByteArray mark = cursorsOn ? "DISPlay:BAR:MARK 1 \n" : "DISPlay:BAR:MARK 0 \n";
    QTRY_COMPARE(barCommands(), (QList<QByteArray>{"DISPlay:BAR:ITEM1:ELEMent 3 \n", mark}));
    const QByteArray settings = m_sim->settingsText();
    QVERIFY(settings.contains("B0-ChannelIndex=3"));
    QVERIFY(settings.contains(cursorsOn ? "IsCursorON=true" : "IsCursorON=false"));
}

void TestBarEndToEnd::viewButtonsWithHarmonics()
{
    WindowTest::begin();
    m_sim->setModel(QStringLiteral("ZUBForlin"));
    auto* window = new MainWindow;
    window->worker()->networkDevice()->setPort(m_sim->port());
    window->worker()->dataUpdater()->setPollInterval(50);
    window->show();
    QSignalSpy data(window->worker(), &Tesmond::dataUpdated);
    QVERIFY(window->worker()->connectTo(QStringLiteral("127.0.0.1")) == Tesmond::NetworkOpened);
    QTRY_VERIFY_WITH_TIMEOUT(data.count() >= 2, 10000);
    auto* vectorBtn = window->findChild<QAbstractButton*>("vectorBtn");
    auto* barBtn = window->findChild<QAbstractButton*>("barBtn");
    QTRY_VERIFY(vectorBtn->isEnabled());
    QVERIFY(barBtn->isEnabled());
    // Single mode: one view at a time.
    barBtn->click();
    QCOMPARE(window->shownModuleNames(), QStringList{"barModule"});
    vectorBtn->click();
    QCOMPARE(window->shownModuleNames(), QStringList{"vectorModule"});
    // Multi mode: both beside the numeric view (the remembered views that
    // fill the grid leave first).
    QVERIFY(QMetaObject::invokeMethod(window, "setMultiMode", Q_ARG(bool, true)));
    for (const char* name : {"waveBtn", "trendBtn"}) {
        auto* b = window->findChild<QAbstractButton*>(name);
        if (b->isChecked())
            b->click();
    }
    if (!window->shownModuleNames().contains("vectorModule"))
        vectorBtn->click();
    if (!window->shownModuleNames().contains("barModule"))
        barBtn->click();
    QVERIFY(window->shownModuleNames().contains("vectorModule"));
    QVERIFY(window->shownModuleNames().contains("barModule"));
    window->worker()->closeDevice();
    delete window;
    WindowTest::end();
}

// In the window the graphs are left out of its repaint on every frame and
// repaint only what each frame changed; once the frames stop, what is on
// screen must be exactly a fresh paint of the whole view.
void TestBarEndToEnd::windowShowsEachFrame()
{
    WindowTest::begin();
    m_sim->setModel(QStringLiteral("ZUBCorvane"));
    auto* window = new MainWindow;
    QVERIFY(WindowTest::connectedShowingView(window, m_sim->port(), "barBtn"));
    auto* module = qobject_cast<BarModule*>(window->worker()->findModule(QStringLiteral("barModule")));
    QVERIFY(module);
    Bar* bar = module->bar();
    bar->setBarScreenSplit(5);
    bar->setBarEndOrder(50);
    bar->setBarCursorSwitch(true);
    for (int k = 0; k < Bar::GraphCount; ++k) {
        Bar::BarItem item = bar->barItem(k);
        item.sort = true;
        bar->setBarItem(k, item);
    }
    // The currents, and with them the powers, change from frame to frame.
    int frames = 0;
    // The recording's context: gone before what it records into.
    QObject recording;
    auto toggle = connect(window->worker(), &Tesmond::dataUpdated, &recording,
                          [&] { m_sim->setCurrentScale(++frames % 2 ? 1.3 : 1.0); });
    QTRY_VERIFY_WITH_TIMEOUT(frames >= 6, 10000);
    disconnect(toggle);
    // The frame asked for before the last change may still carry the one
    // before it; the frame after that carries the last, and every later
    // one the same values. Its repaint is the last that changes the screen.
    QSignalSpy after(window->worker(), &Tesmond::dataUpdated);
    QTRY_VERIFY_WITH_TIMEOUT(after.size() >= 2, 20000);

    QWidget* view = module->mainWidget();
    QVERIFY(view->isVisible());
    // Once that repaint reached the screen, nothing changes it any more: a
    // part it left out stays wrong.
    QTRY_COMPARE_WITH_TIMEOUT(ScreenCheck::pixelsDiffering(window, view), 0, 5000);
    QVERIFY(WindowTest::closeWindow(window));
    WindowTest::end();
}

TESMOND_TEST_MAIN(TestBarEndToEnd)
#include "tst_bar_e2e.moc"
