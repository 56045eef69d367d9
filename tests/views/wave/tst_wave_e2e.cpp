#include "support/liveinstrument.h"
#include "support/testenv.h"

#include "controls/abstractmessagebox.h"
#include "controls/mycombobox.h"
#include "core/poweranalyzer.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "views/wave/wave.h"
#include "views/wave/wavemainwidget.h"
#include "views/wave/wavemainwidgetplotter.h"
#include "views/wave/wavemodule.h"
#include "views/wave/wavesettingswidget.h"

#include "controls/mylineedit.h"
#include "simulator/instrumentsimulator.h"
#include "simulator/simlayout.h"
#include "shell/mainwindow.h"
#include "support/instrumentdata.h"
#include "support/screencheck.h"
#include "support/windowtest.h"
#include "ui_wavesettings.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>

#include <cstring>

using namespace InstrumentData;

// The wave view as the program runs it: the application worker connected
// to the simulated instrument, the view fed by the instrument's frames, and
// the time base and trigger choices arriving as their exact bytes and
// changing what the instrument sends.
class TestWaveEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tracesArriveFromTheInstrument_data();
    void tracesArriveFromTheInstrument();
    void timeBaseReachesTheInstrument();
    void triggerAlignsTheTraces();
    void hidingTheViewSwitchesTheTriggerOff();
    void instrumentChangesThenTheUsersChoice_data();
    void instrumentChangesThenTheUsersChoice();
    void windowShowsEachFrame();

private:
    bool start(const QString& model);
    // Waits until the program holds n more data frames.
    bool frames(int n);
    // Zero crossings of the middle of trace k's strokes, across the screen.
    int crossings(int k) const;
    // The wave commands the instrument received since its records were
    // cleared, joined as they came.
    QByteArray waveCommands() const;
    // A control of the page as "name" (a button, checked), "!name" (a
    // button, unchecked) or "name=text" (a combo box's current text or a
    // field's text): whether the page shows it so.
    bool shows(const QString& control) const;
    // What the user does to make the page show that: a click on the
    // button, a pick from the combo box, the text typed into the field.
    void pick(const QString& control);

    LiveInstrument* m_live = nullptr;
    InstrumentSimulator* m_sim = nullptr;
    Tesmond* m_tesmond = nullptr;
    WaveModule* m_module = nullptr;
};

void TestWaveEndToEnd::init()
{
    m_live = new LiveInstrument;
    QVERIFY(m_live->listening());
    m_sim = m_live->sim();
}

void TestWaveEndToEnd::cleanup()
{
    delete m_live;
    m_live = nullptr;
    m_sim = nullptr;
    m_tesmond = nullptr;
    m_module = nullptr;
}

bool TestWaveEndToEnd::start(const QString& model)
{
    m_sim->setModel(QStringLiteral("ZUB") + model);
    m_tesmond = m_live->tesmond();
    m_module = qobject_cast<WaveModule*>(m_tesmond->findModule(QStringLiteral("waveModule")));
    if (!m_module)
        return false;
    if (!m_live->connect())
        return false;
    // What the main window does when it shows the view.
    return LiveInstrument::showView(m_module, QSize(1017, 643));
}

bool TestWaveEndToEnd::frames(int n)
{
    return m_live->waitForFrames(n);
}

int TestWaveEndToEnd::crossings(int k) const
{
    const WavePoint* p = m_module->wave()->traceBuffer(k);
    int count = 0;
    for (int i = 1; i < 1001; ++i) {
        const float a = p[i - 1].first + p[i - 1].second;
        const float b = p[i].first + p[i].second;
        count += (a < 0) != (b < 0) ? 1 : 0;
    }
    return count;
}

QByteArray TestWaveEndToEnd::waveCommands() const
{
    QByteArray all;
    for (const QByteArray& command : m_sim->commands()) {
        if (command.contains("DISPlay:WAVE"))
            all += command;
    }
    return all;
}

void TestWaveEndToEnd::tracesArriveFromTheInstrument_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("elements");
    QTest::newRow("Forlin, three elements") << "Forlin" << 3;
    QTest::newRow("Arvex, one element") << "Arvex" << 1;
}

void TestWaveEndToEnd::tracesArriveFromTheInstrument()
{
    QFETCH(QString, model);
    QFETCH(int, elements);
    QVERIFY(start(model));
    Wave* wave = m_module->wave();
    QCOMPARE(wave->waveItemDisplay() & 63, 63);
    auto* view = qobject_cast<WaveMainWidget*>(m_module->mainWidget());
    // One screen: the traces of the installed elements.
    QCOMPARE(view->screen(0)->traceMask(), (1 << (2 * elements)) - 1);

    // Frozen: the instrument repeats its last frame, so the traces the
    // program holds can be compared with the bytes it sent.
    m_tesmond->setHold(true);
    QTRY_COMPARE(m_sim->commandCount("HOLD ON"), 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        m_sim->lastDataFrame().size() == int(sizeof(DataFrame)) &&
            std::memcmp(&PowerAnalyzer::instance()->frame(), m_sim->lastDataFrame().constData(),
                        sizeof(DataFrame)) == 0,
        5000);
    QVERIFY(frames(1));
    const QByteArray sent = m_sim->lastDataFrame();
    for (int k = 0; k < 2 * elements; ++k) {
        const int base = elementBase(k / 2) + (k % 2 ? 12064 : 64);
        QCOMPARE(std::memcmp(wave->traceBuffer(k), sent.constData() + base, 1001 * 8), 0);
        // A live sine: values on both sides of zero, within the full scale.
        float low = 0, high = 0;
        for (int i = 0; i < 1001; ++i) {
            low = qMin(low, wave->traceBuffer(k)[i].first);
            high = qMax(high, wave->traceBuffer(k)[i].second);
        }
        QVERIFY2(low < 0 && high > 0, qPrintable(Wave::traceName(k)));
        const double fs = k % 2 ? wave->fullScaleI(k / 2) : wave->fullScaleU(k / 2);
        QVERIFY2(high < fs && -low < fs, qPrintable(Wave::traceName(k)));
    }
    QCOMPARE(wave->waveHeader(0)->validPoints, 1001);
    QCOMPARE(wave->isWaveDataValid(), 1);

    // The view draws them: the trace colours are on the screen.
    const QImage image = view->grab().toImage();
    if (qEnvironmentVariableIsSet("TESMOND_WAVE_SNAPSHOT"))
        image.save(qEnvironmentVariable("TESMOND_WAVE_SNAPSHOT") + QLatin1Char('-') + model + ".png");
    for (int k = 0; k < 2 * elements; ++k) {
        const QRgb colour = WaveMainWidgetPlotter::traceColor(k).rgb();
        bool seen = false;
        for (int y = 0; y < image.height() && !seen; ++y) {
            for (int x = 0; x < image.width() && !seen; x += 3)
                seen = image.pixel(x, y) == colour;
        }
        QVERIFY2(seen, qPrintable(Wave::traceName(k)));
    }
}

void TestWaveEndToEnd::timeBaseReachesTheInstrument()
{
    QVERIFY(start(QStringLiteral("Forlin")));
    WaveSettingsWidget* page = m_module->waveSettingsWidget();
    // 5 ms/div: 50 ms, two and a half periods of 50 Hz across the screen.
    QCOMPARE(m_module->wave()->waveTimeDiv(), 5000);
    // Connecting sent the instrument's own time base back, unchanged.
    QTRY_VERIFY(waveCommands().startsWith(":DISPlay:WAVE:TIME 5ms\n"));
    QCOMPARE(waveCommands().count("TIME 5ms"), waveCommands().count("TIME"));
    QVERIFY(frames(2));
    const int before = crossings(0);
    QVERIFY2(before >= 4 && before <= 6, qPrintable(QString::number(before)));

    m_sim->clearRecords();
    MyComboBox* box = page->form()->timeDiv;
    box->setCurrentIndex(box->findText(QStringLiteral("20ms")));
    QTRY_COMPARE(waveCommands(), QByteArray(":DISPlay:WAVE:TIME 20ms\n"));
    // 200 ms: ten periods, twenty crossings.
    QVERIFY(frames(3));
    const int after = crossings(0);
    QVERIFY2(after >= 19 && after <= 21, qPrintable(QString::number(after)));
    QCOMPARE(waveCommands(), QByteArray(":DISPlay:WAVE:TIME 20ms\n"));
}

void TestWaveEndToEnd::triggerAlignsTheTraces()
{
    QVERIFY(start(QStringLiteral("Forlin")));
    WaveSettingsWidget* page = m_module->waveSettingsWidget();
    Ui::WaveSettings* f = page->form();
    m_sim->clearRecords();
    f->autoTrigger->click();
    f->triggerSource->setCurrentIndex(1); // I1
    QTRY_COMPARE(waveCommands(), QByteArray(":DISPlay:WAVE:TRIGger:MODE 1\n:DISPlay:WAVE:TRIGger:SOURce I1 \n"));
    QVERIFY(frames(2));
    // Every frame now starts where I1 rises through zero.
    for (int n = 0; n < 4; ++n) {
        QVERIFY(frames(1));
        const WavePoint* p = m_module->wave()->traceBuffer(1);
        float peak = 0;
        for (int i = 0; i < 1001; ++i)
            peak = qMax(peak, qAbs(p[i].second));
        QVERIFY(peak > 1.0f);
        QVERIFY2(qAbs(p[0].first) < 0.05f * peak, qPrintable(QString::number(double(p[0].first))));
        QVERIFY2(p[20].first > p[0].first + 0.1f * peak, "rising");
    }
}

void TestWaveEndToEnd::hidingTheViewSwitchesTheTriggerOff()
{
    QVERIFY(start(QStringLiteral("Arvex")));
    m_module->waveSettingsWidget()->form()->normalTrigger->click();
    QTRY_VERIFY(waveCommands().contains(":DISPlay:WAVE:TRIGger:MODE 2\n"));
    m_sim->clearRecords();
    emit m_module->exited();
    QTRY_COMPARE(waveCommands(), QByteArray("DISPlay:WAVE:TRIGger:MODE 3\n"));
    m_sim->clearRecords();
    emit m_module->entered();
    QTRY_COMPARE(waveCommands(), QByteArray("DISPlay:WAVE:TRIGger:MODE 2\n"));
}

bool TestWaveEndToEnd::shows(const QString& control) const
{
    WaveSettingsWidget* page = m_module->waveSettingsWidget();
    const QString name = control.section(QLatin1Char('='), 0, 0);
    if (control.contains(QLatin1Char('='))) {
        const QString text = control.section(QLatin1Char('='), 1);
        if (auto* box = page->findChild<MyComboBox*>(name))
            return box->currentText() == text;
        auto* edit = page->findChild<MyLineEdit*>(name);
        return edit && edit->text() == text;
    }
    const bool checked = !name.startsWith(QLatin1Char('!'));
    auto* button = page->findChild<QAbstractButton*>(checked ? name : name.mid(1));
    return button && button->isChecked() == checked;
}

void TestWaveEndToEnd::pick(const QString& control)
{
    WaveSettingsWidget* page = m_module->waveSettingsWidget();
    QString name = control.section(QLatin1Char('='), 0, 0);
    if (name.startsWith(QLatin1Char('!')))
        name = name.mid(1);
    auto* widget = page->findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    for (int i = 0; i < page->count(); ++i) {
        if (page->widget(i)->isAncestorOf(widget))
            page->setCurrentIndex(i);
    }
    QVERIFY2(widget->isEnabled(), qPrintable(name));
    const QString text = control.section(QLatin1Char('='), 1);
    if (auto* box = qobject_cast<MyComboBox*>(widget)) {
        const int index = box->findText(text);
        QVERIFY2(index >= 0, qPrintable(control));
        box->setCurrentIndex(index);
    } else if (auto* edit = qobject_cast<MyLineEdit*>(widget)) {
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        qobject_cast<QAbstractButton*>(widget)->click();
    }
}

void TestWaveEndToEnd::instrumentChangesThenTheUsersChoice_data()
{
    QTest::addColumn<QString>("key");        // below "GUI/Wave/"
    QTest::addColumn<QString>("before");     // what the connection starts with
    QTest::addColumn<QString>("changed");    // what the instrument changes it to
    QTest::addColumn<QString>("shown");      // how the page shows the change
    QTest::addColumn<QString>("choice");     // the user's pick of the old value
    QTest::addColumn<QByteArray>("command"); // all the instrument hears of it
    QTest::addColumn<QString>("property");   // of the worker
    QTest::addColumn<double>("value");       // that it holds afterwards

    QTest::newRow("time/div") << "PeriodLength" << "50000" << "200000" << "timeDiv=20ms" << "timeDiv=5ms"
                              << QByteArray(":DISPlay:WAVE:TIME 5ms\n") << "waveTimeDiv" << 5000.0;
    QTest::newRow("trigger mode") << "IsTriggerType" << "0" << "2" << "offTrigger" << "autoTrigger"
                                  << QByteArray(":DISPlay:WAVE:TRIGger:MODE 1\n") << "waveTriggerMode" << 0.0;
    QTest::newRow("trigger slope") << "TriggerPole" << "0" << "1" << "downSlop" << "upSlope"
                                   << QByteArray(":DISPlay:WAVE:TRIGger:SLOPe 1\n") << "waveTriggerSlope" << 1.0;
    QTest::newRow("trigger source") << "TriggerSource" << "0" << "3" << "triggerSource=I2" << "triggerSource=U1"
                                    << QByteArray(":DISPlay:WAVE:TRIGger:SOURce U1 \n") << "waveTriggerSource"
                                    << 0.0;
    QTest::newRow("trigger level") << "TriggerThreshold" << "0" << "0.25" << "triggerLevel=25.0"
                                   << "triggerLevel=0.0" << QByteArray(":DISPlay:WAVE:TRIGger:LEVEl 0 \n")
                                   << "waveTriggerLevel" << 0.0;
    QTest::newRow("wave labels") << "IsWaveInfoOn" << "true" << "false" << "!WaveLabelSwitch" << "WaveLabelSwitch"
                                 << QByteArray("DISPlay:WAVE:SHOW:LABel 1 \n") << "waveShowLabel" << 1.0;
    QTest::newRow("scale values") << "IsScalingOn" << "true" << "false" << "!ScaleValueSwitch"
                                  << "ScaleValueSwitch" << QByteArray("DISPlay:WAVE:SHOW:SCALe 1 \n")
                                  << "waveShowScale" << 1.0;
    QTest::newRow("wave style") << "WaveStyle" << "1" << "0" << "dotStyle" << "lineStyle"
                                << QByteArray("DISPlay:WAVE:SHOW:STYLe 2 \n") << "waveShowStyle" << 1.0;
    QTest::newRow("graticule") << "BackGrooundStyle" << "1" << "2" << "graticuleNoneStyle" << "graticuleGirdStyle"
                               << QByteArray("DISPlay:WAVE:SHOW:BACK 2 \n") << "graticule" << 1.0;
    QTest::newRow("trace U2") << "WaveSource" << "63" << "59" << "!itemU2" << "itemU2"
                              << QByteArray("DISPlay:WAVE:ITEM U2, 1 \n") << "waveItemDisplay" << 63.0;
    QTest::newRow("zoom of U2") << "Wave1VoltScale" << "1" << "4" << "zoomU2=4.0" << "zoomU2=1.0"
                                << QByteArray("DISPlay:WAVE:ITEM:ZOOM U2, 1.0 \n") << "zoom U2" << 1.0;
    QTest::newRow("cursors") << "IsCursorOn" << "false" << "true" << "CursorSwitch" << "!CursorSwitch"
                             << QByteArray("DISPlay:WAVE:CURsor:STATe 0 \n") << "waveCursorSwitch" << 0.0;
    QTest::newRow("C1 trace") << "CursorOneObject" << "0" << "3" << "C1Wave=I2" << "C1Wave=U1"
                              << QByteArray("DISPlay:WAVE:CURsor:C1+Item U1 \n") << "c1Wave" << 0.0;
    QTest::newRow("C2 trace") << "CursorTwoObject" << "1" << "4" << "C2Wave=U3" << "C2Wave=I1"
                              << QByteArray("DISPlay:WAVE:CURsor:C2xItem I1 \n") << "c2Wave" << 1.0;
    QTest::newRow("C1 position") << "CursorOnePosition" << "100" << "600" << "C1Position=600" << "C1Position=100"
                                 << QByteArray("DISPlay:WAVE:CURsor:C1+Pos 100 \nDISPlay:WAVE:CURsor:C2xPos 0 \n")
                                 << "positionC1" << 100.0;
    QTest::newRow("linkage") << "IsCursorConnected" << "false" << "true" << "LinkSwitch" << "!LinkSwitch"
                             << QByteArray("DISPlay:WAVE:CURsor:LINKage 0 \n") << "linkageState" << 0.0;
}

// In the middle of a connection the instrument changes a wave setting and
// sends its settings: the page shows the change and sends nothing back.
// The user then picks the old value: the instrument hears it once, and the
// program holds it.
void TestWaveEndToEnd::instrumentChangesThenTheUsersChoice()
{
    QFETCH(QString, key);
    QFETCH(QString, before);
    QFETCH(QString, changed);
    QFETCH(QString, shown);
    QFETCH(QString, choice);
    QFETCH(QByteArray, command);
    QFETCH(QString, property);
    QFETCH(double, value);

    // The trigger runs, so that its slope, source and level can be set.
    m_sim->setSettingValue(QStringLiteral("GUI/Wave/IsTriggerType"), QStringLiteral("0"));
    m_sim->setSettingValue(QStringLiteral("GUI/Wave/") + key, before);
    QVERIFY(start(QStringLiteral("Forlin")));
    WaveSettingsWidget* page = m_module->waveSettingsWidget();
    page->show();
    page->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(page));
    QVERIFY2(shows(choice), qPrintable(choice));
    QVERIFY(!shows(shown));

    m_sim->clearRecords();
    m_sim->setSettingValue(QStringLiteral("GUI/Wave/") + key, changed);
    QSignalSpy settings(m_tesmond->dataUpdater(), &DataUpdater::settingsUpdated);
    m_sim->sendRaw(InstrumentSimulator::packet(SimLayout::PacketType::Settings, m_sim->settingsText()));
    QVERIFY(settings.wait(10000));
    QVERIFY2(shows(shown), qPrintable(shown));
    QVERIFY(!shows(choice));
    // The time base the program gives back after every settings packet,
    // and nothing else of the instrument's own.
    QTRY_VERIFY(waveCommands().startsWith(":DISPlay:WAVE:TIME "));
    QVERIFY(frames(1));
    QCOMPARE(waveCommands().count("DISPlay:WAVE"), 1);
    m_sim->clearRecords();

    pick(choice);
    QTRY_COMPARE(waveCommands(), command);
    QVERIFY(shows(choice));
    Wave* wave = m_module->wave();
    if (property == QLatin1String("zoom U2"))
        QCOMPARE(double(wave->zoom(1, true)), value);
    else
        QCOMPARE(wave->property(property.toLatin1()).toDouble(), value);
    // Once: a few frames later the instrument has heard nothing more.
    QVERIFY(frames(3));
    QCOMPARE(waveCommands(), command);
}

// In the window the screens are opaque, left out of what lies under them,
// and repaint themselves for every frame; once the frames stop, what is on
// screen must be exactly a fresh paint of a screen.
void TestWaveEndToEnd::windowShowsEachFrame()
{
    WindowTest::begin();
    m_sim->setModel(QStringLiteral("ZUBForlin"));
    auto* window = new MainWindow;
    QVERIFY(WindowTest::connectedShowingView(window, m_sim->port(), "waveBtn"));
    auto* module = qobject_cast<WaveModule*>(window->worker()->findModule(QStringLiteral("waveModule")));
    QVERIFY(module);
    Wave* wave = module->wave();
    wave->setWaveScreens(2);
    wave->setWaveCursorSwitch(true);
    wave->setC1Wave(0);
    wave->setC2Wave(1);
    wave->setPositionC1(300);
    wave->setPositionC2(700);
    // The currents change from frame to frame.
    int frames = 0;
    // The recording's context: gone before what it records into.
    QObject recording;
    auto toggle = connect(window->worker(), &Tesmond::dataUpdated, &recording,
                          [&] { m_sim->setCurrentScale(++frames % 2 ? 1.3 : 1.0); });
    QTRY_VERIFY_WITH_TIMEOUT(frames >= 6, 10000);
    disconnect(toggle);
    window->worker()->dataUpdater()->setPollInterval(24 * 3600 * 1000);

    auto* view = module->waveMainWidget();
    QVERIFY(view->isVisible());
    QCOMPARE(view->shownScreenCount(), 2);
    QTRY_VERIFY(!view->readOut()->text().isEmpty());
    // The upper screen, with the cursor markers (the read-out floats over
    // the lower one, and the view's margins show what lies behind it, which
    // a grab of the view alone does not). A frame already asked for may
    // still come and be painted.
    WaveMainWidgetPlotter* screen = view->screen(0);
    QVERIFY(!screen->geometry().intersects(view->readOut()->geometry()));
    QTRY_COMPARE_WITH_TIMEOUT(ScreenCheck::pixelsDiffering(window, screen), 0, 10000);
    QVERIFY(WindowTest::closeWindow(window));
    WindowTest::end();
}

TESMOND_TEST_MAIN(TestWaveEndToEnd)
#include "tst_wave_e2e.moc"
