/*
 * Drives the wave settings page from both of its sides: through its controls, checking what the
 * worker holds and which bytes reach the link, and through the worker, checking what the controls
 * then show. Each data row gets a new PowerAnalyzer and WaveModule from init(), with a QBuffer in
 * place of the instrument connection. Most tests first call connectAndShow(), which makes the page
 * look as it does after the first data; the others look at the untouched form, the static tables
 * or the pictures. Commands are compared as whole byte strings taken from m_buffer, so the buffer
 * has to be emptied before the action under test.
 */
#include "support/testenv.h"

#include "controls/iconradiobutton.h"
#include "controls/mycheckbox.h"
#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "core/poweranalyzer.h"
#include "views/wave/wave.h"
#include "views/wave/wavemodule.h"
#include "views/wave/wavesettingswidget.h"

#include "ui_wavesettings.h"
#include "wavetestsupport.h"

#include <QButtonGroup>
#include <QLabel>
#include <QResource>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>

using namespace WaveTest;

// The wave settings page: its defaults before the first data, the set-up
// for the connected instrument, the trigger availability, and what each
// control sends to the worker (and so to the instrument).
class TestWaveSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formDefaults();
    void setUpForTheInstrument_data();
    void setUpForTheInstrument();
    void triggerAvailability_data();
    void triggerAvailability();
    void timeDivList_data();
    void timeDivList();
    void displayMask_data();
    void displayMask();
    void entriesReachTheWorker_data();
    void entriesReachTheWorker();
    void mappingCombos();
    void controlsSendTheirCommands_data();
    void controlsSendTheirCommands();
    void tables_data();
    void tables();
    void languageChangeKeepsTheLists();
    void slopePicturesCanBeToldApart();

private:
    Ui::WaveSettings* form() const { return m_page->form(); }
    // Bit n of mask stands for element n + 1, so 7 is three elements and 1 is the first one alone.
    void connectAndShow(const QString& model, quint32 mask, bool available = true);
    // Types text into a field and ends the edit as the user does.
    static void enter(MyLineEdit* edit, const QString& text);

    // Owned by the test together with m_module; both live for one data row.
    PowerAnalyzer* m_pa = nullptr;
    WaveModule* m_module = nullptr;
    // Borrowed from m_module, like m_page: both pointers are invalid from cleanup() until the next
    // init().
    Wave* m_wave = nullptr;
    WaveSettingsWidget* m_page = nullptr;
    // A member of the test object, so it outlives the rows and has to be reset in init().
    QBuffer m_buffer;
};

// Qt Test runs this before every test function and again before every data row, so no row sees
// what another one changed. The settings have to be cleared before the module is constructed,
// because the worker reads its stored values then.
void TestWaveSettings::init()
{
    TestEnv::clearSettings();
    m_pa = new PowerAnalyzer;
    // The page as the module wires it to its worker.
    m_module = new WaveModule;
    m_wave = m_module->wave();
    // The module stands alone here, without the application worker that would hand over the
    // analyzer, so the test does it.
    m_wave->setPowerAnalyzer(m_pa);
    m_page = m_module->waveSettingsWidget();
    // QBuffer::setData() does nothing while the buffer is open, so without closing it first the
    // bytes of the previous row would stay.
    m_buffer.close();
    m_buffer.setData(QByteArray());
    m_buffer.open(QIODevice::ReadWrite);
}

// Runs after each row, also when the row failed. The module goes before the analyzer, since its
// worker was given a pointer to that analyzer in init().
void TestWaveSettings::cleanup()
{
    m_wave->onUpdateTriggerMode(false);
    delete m_module;
    delete m_pa;
}

// Brings the page to the state after a connection. The order matters: the analyzer gets its model
// and element mask before the worker announces the first data, as the page sets itself up from
// them.
void TestWaveSettings::connectAndShow(const QString& model, quint32 mask, bool available)
{
    connectAs(*m_pa, model, mask, settingsText(500));
    m_wave->setScpiDevice(&m_buffer);
    // Emitting the worker's own signal sets the page up without a data frame. Its argument has the
    // opposite sense of available, hence the negation.
    emit m_wave->firstDataFinished(!available);
    // Without a shown page isVisible() would be false for each control and no field could take the
    // focus.
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    // Drops whatever the set-up sent, so that a test compares only the commands of its own
    // actions.
    take(m_buffer);
}

void TestWaveSettings::enter(MyLineEdit* edit, const QString& text)
{
    // The text as it stands when the user leaves the field.
    edit->setFocus();
    // The window system may grant the focus later, so this polls instead of checking once.
    QTRY_VERIFY(edit->hasFocus());
    // Put in as the user's text: the field holds a value the program sets
    // while it has the focus.
    static_cast<QLineEdit*>(edit)->setText(text);
    // Losing the focus is what ends the edit; the callers check the field and the worker directly
    // afterwards.
    edit->clearFocus();
}

// Leaves out connectAndShow() on purpose, as these are the values of the bare form. Some differ
// once the page shows the worker: All ON and the scale values are then checked and the wave style
// is 1, see setUpForTheInstrument().
void TestWaveSettings::formDefaults()
{
    Ui::WaveSettings* f = form();
    QCOMPARE(m_page->windowTitle(), QStringLiteral("Wave Settings"));
    QCOMPARE(m_page->count(), 3);
    QCOMPARE(m_page->currentIndex(), 0);
    QCOMPARE(f->screenSplitGroup->checkedId(), 1);
    // The whole table; an update interval of 500 ms cuts the list to 6 entries, see timeDivList().
    QCOMPARE(f->timeDiv->count(), 11);
    QCOMPARE(f->timeDiv->currentText(), QStringLiteral("1ms"));
    QCOMPARE(f->triggerModeGroup->checkedId(), 0);
    QCOMPARE(f->triggerSlopeGroup->checkedId(), 1);
    QCOMPARE(f->triggerSource->currentText(), QStringLiteral("U1"));
    QCOMPARE(f->triggerLevel->text(), QStringLiteral("0.0"));
    QVERIFY(!f->WaveLabelSwitch->isChecked());
    QVERIFY(!f->ScaleValueSwitch->isChecked());
    QCOMPARE(f->waveStyleGroup->checkedId(), 0);
    QCOMPARE(f->graticuleGroup->checkedId(), 0);
    QCOMPARE(f->mapModeGroup->checkedId(), 0);
    QVERIFY(f->mapU1->isEnabled());
    QVERIFY(!f->allOn->isChecked() && !f->allOff->isChecked());
    // All ON and All OFF must both be able to be off, as with only U1 and U2 displayed. An
    // exclusive group would not let its checked button be unchecked.
    QVERIFY(!f->allSwitchGroup->exclusive());
    for (MyCheckBox* box : {f->itemU1, f->itemI1, f->itemU2, f->itemI2, f->itemU3, f->itemI3})
        QVERIFY(!box->isChecked());
    QCOMPARE(f->zoomI2->text(), QStringLiteral("1.0"));
    QCOMPARE(f->posU3->text(), QStringLiteral("0.00"));
    QVERIFY(!f->CursorSwitch->isChecked());
    QCOMPARE(f->C1Wave->currentText(), QStringLiteral("U1"));
    QCOMPARE(f->C2Position->text(), QStringLiteral("0"));
    QVERIFY(!f->LinkSwitch->isChecked());
    QCOMPARE(f->upSlope->iconPathRadio().contains(QLatin1String(":/RadioButton/IconRadio/up.png")), true);
    QVERIFY(m_page->property("adjusted").toBool());
}

// The number of traces follows the element mask, two for each element. The model matters
// separately: the last row has all six traces but no mapping for elements 2 and 3.
void TestWaveSettings::setUpForTheInstrument_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QStringList>("traces");
    QTest::addColumn<bool>("mappingOfElements23");
    QTest::addColumn<bool>("allButtons");
    QTest::newRow("three elements") << "Forlin" << 7u << QStringList{"U1", "I1", "U2", "I2", "U3", "I3"} << true
                                    << true;
    QTest::newRow("one element") << "Arvex" << 1u << QStringList{"U1", "I1"} << true << false;
    QTest::newRow("Y9 hides the mapping of elements 2 and 3")
        << "Y9" << 7u << QStringList{"U1", "I1", "U2", "I2", "U3", "I3"} << false << true;
}

void TestWaveSettings::setUpForTheInstrument()
{
    QFETCH(QString, model);
    QFETCH(quint32, mask);
    QFETCH(QStringList, traces);
    QFETCH(bool, mappingOfElements23);
    QFETCH(bool, allButtons);
    connectAndShow(model, mask);
    Ui::WaveSettings* f = form();
    // The trigger source and the cursor lists offer just the traces of the installed elements, in
    // the order U1, I1, U2 and so on.
    for (MyComboBox* box : {f->triggerSource, f->C1Wave, f->C2Wave}) {
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, traces);
    }
    // A control on a tab that is not current counts as not visible, so each group is checked with
    // its own tab in front.
    m_page->setCurrentIndex(1);
    const QList<MyCheckBox*> boxes{f->itemU1, f->itemI1, f->itemU2, f->itemI2, f->itemU3, f->itemI3};
    const QList<MyLineEdit*> zooms{f->zoomU1, f->zoomI1, f->zoomU2, f->zoomI2, f->zoomU3, f->zoomI3};
    // Box and field k belong to trace k. With one element traces has 2 entries, so only k = 0 and
    // 1 (U1 and I1) are expected to be visible.
    for (int k = 0; k < 6; ++k) {
        QCOMPARE(boxes[k]->isVisible(), k < traces.size());
        QCOMPARE(zooms[k]->isVisible(), k < traces.size());
    }
    // With a single element there are just two boxes, and the group with its dividing line is
    // hidden.
    QCOMPARE(f->widget->isVisible(), allButtons);
    QCOMPARE(f->dividingLine4_2->isVisible(), allButtons);
    m_page->setCurrentIndex(0);
    QVERIFY(f->mapI1->isVisible());
    QCOMPARE(f->mapU2->isVisible(), mappingOfElements23);
    QCOMPARE(f->MapI3Label->isVisible(), mappingOfElements23);
    // The controls now show the worker: display of all traces.
    QVERIFY(f->allOn->isChecked());
    QVERIFY(f->ScaleValueSwitch->isChecked());
    QCOMPARE(f->waveStyleGroup->checkedId(), 1);
}

// Mode 0 is auto, 1 normal and 2 off. The mode buttons depend on what is allowed, while slope,
// source and level also need a mode other than 2. Either restriction forces the mode to 2,
// whatever was picked before.
void TestWaveSettings::triggerAvailability_data()
{
    QTest::addColumn<bool>("autoUpdate");
    QTest::addColumn<bool>("settingsEnabled");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("modeButtons");
    QTest::addColumn<bool>("details"); // slope, source, level
    QTest::addColumn<int>("finalMode");
    QTest::newRow("auto mode") << false << true << 0 << true << true << 0;
    QTest::newRow("normal mode") << false << true << 1 << true << true << 1;
    QTest::newRow("off") << false << true << 2 << true << false << 2;
    QTest::newRow("automatic update turns the trigger off") << true << true << 0 << false << false << 2;
    QTest::newRow("settings disabled turn the trigger off") << false << false << 1 << false << false << 2;
    QTest::newRow("both") << true << false << 0 << false << false << 2;
}

void TestWaveSettings::triggerAvailability()
{
    QFETCH(bool, autoUpdate);
    QFETCH(bool, settingsEnabled);
    QFETCH(int, mode);
    QFETCH(bool, modeButtons);
    QFETCH(bool, details);
    QFETCH(int, finalMode);
    connectAndShow(QStringLiteral("Forlin"), 7);
    Ui::WaveSettings* f = form();
    // Picks the mode while nothing restricts it yet, so that a forced change to 2 shows up below.
    f->triggerModeGroup->button(mode)->click();
    QCOMPARE(m_wave->waveTriggerMode(), mode);
    // Sent as the worker's signal, so the connection made by the module is tested too. True means
    // that automatic update is on and the trigger not available; the false passed further down
    // lifts that again.
    if (autoUpdate)
        emit m_wave->autoUpdateRateChanged(true);
    if (!settingsEnabled)
        m_page->onWaveEnabledChanged(false);
    // Worker and buttons have to agree: if only the buttons moved to off, the instrument would
    // keep its trigger.
    QCOMPARE(m_wave->waveTriggerMode(), finalMode);
    QCOMPARE(f->triggerModeGroup->checkedId(), finalMode);
    for (QAbstractButton* b : f->triggerModeGroup->buttons())
        QCOMPARE(b->isEnabled(), modeButtons);
    // The time base is locked only with the settings as a whole; automatic update alone leaves it
    // usable.
    QCOMPARE(f->timeDiv->isEnabled(), settingsEnabled);
    for (QWidget* w : {static_cast<QWidget*>(f->upSlope), static_cast<QWidget*>(f->downSlop),
                       static_cast<QWidget*>(f->upDownSlop), static_cast<QWidget*>(f->triggerSource),
                       static_cast<QWidget*>(f->triggerLevel)})
        QCOMPARE(w->isEnabled(), details);

    // Everything allowed again: the mode buttons come back, the mode stays
    // until the user picks one, the details follow the checked mode.
    if (autoUpdate)
        m_page->onTriggerEnabledChanged(false);
    m_page->onWaveEnabledChanged(true);
    for (QAbstractButton* b : f->triggerModeGroup->buttons())
        QVERIFY(b->isEnabled());
    QCOMPARE(m_wave->waveTriggerMode(), finalMode);
    // A trigger that was forced off stays off after the release, so its details stay disabled
    // until a mode is picked.
    QCOMPARE(f->triggerSource->isEnabled(), finalMode != 2);
    f->autoTrigger->click();
    QVERIFY(f->triggerLevel->isEnabled());
}

// The list depends on the update interval. In the first two rows the last entry is a tenth of it:
// 500 ms ends at 50 ms, the sixth entry, and 20 s reaches 2 s, the eleventh. Time bases are in
// microseconds, intervals in milliseconds.
void TestWaveSettings::timeDivList_data()
{
    QTest::addColumn<uint>("rate");
    QTest::addColumn<int>("timeDiv");
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("index");
    QTest::newRow("500 ms, 50 ms/div") << 500u << 50000 << 6 << "50ms" << 5;
    QTest::newRow("20 s, 2 s/div") << 20000u << 2000000 << 11 << "2s" << 10;
    // A time base the table lacks is shown as it is, no entry selected.
    QTest::newRow("500 ms, 3 ms/div") << 500u << 3000 << 6 << "3ms" << -1;
}

void TestWaveSettings::timeDivList()
{
    QFETCH(uint, rate);
    QFETCH(int, timeDiv);
    QFETCH(int, items);
    QFETCH(QString, shown);
    QFETCH(int, index);
    connectAndShow(QStringLiteral("Forlin"), 7);
    m_wave->setWaveTimeDiv(timeDiv);
    m_wave->onUpdateRateChanged(rate);
    // Setting the time base and the interval has sent commands of its own, which must not count in
    // the comparison below.
    take(m_buffer);
    Ui::WaveSettings* f = form();
    QCOMPARE(f->timeDiv->count(), items);
    QCOMPARE(f->timeDiv->currentText(), shown);
    // With index -1 the combo box has no selected entry, yet currentText() still has to give the
    // worker's value.
    QCOMPARE(f->timeDiv->currentIndex(), index);
    QCOMPARE(m_wave->waveTimeDiv(), timeDiv);
    // The page shows the worker's value without sending it back: a change
    // of the interval sends the time base once.
    m_wave->onUpdateRateChanged(rate);
    QCOMPARE(take(m_buffer), QByteArray(":DISPlay:WAVE:TIME ") + Wave::timeBaseText(timeDiv).toLatin1() + "\n");
    QCOMPARE(m_wave->waveTimeDiv(), timeDiv);

    // A pick of the user goes out as the table's canonical text.
    f->timeDiv->setCurrentIndex(2);
    // Index 2 is 5ms, or 5000 microseconds, in the short list as well as in the full one, so the
    // same check fits each row.
    QCOMPARE(m_wave->waveTimeDiv(), 5000);
    QCOMPARE(take(m_buffer), QByteArray(":DISPlay:WAVE:TIME 5ms\n"));
}

// Bit k of the mask is trace k in the order U1, I1, U2, I2, U3, I3: 5 is 1 + 4, thus U1 and U2,
// and 63 is all six.
void TestWaveSettings::displayMask_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("allOn");
    QTest::addColumn<bool>("allOff");
    QTest::newRow("none") << 0 << false << true;
    QTest::newRow("all") << 63 << true << false;
    QTest::newRow("U1 and U2") << 5 << false << false;
}

void TestWaveSettings::displayMask()
{
    QFETCH(int, mask);
    QFETCH(bool, allOn);
    QFETCH(bool, allOff);
    connectAndShow(QStringLiteral("Forlin"), 7);
    Ui::WaveSettings* f = form();
    // The worker starts with all traces on, so setting 63 straight away would change nothing.
    // Going to a different mask first makes the second call a real change in each row.
    m_wave->setWaveItemDisplay(mask == 63 ? 0 : 63);
    m_wave->setWaveItemDisplay(mask);
    QCOMPARE(f->allOn->isChecked(), allOn);
    QCOMPARE(f->allOff->isChecked(), allOff);
    const QList<MyCheckBox*> boxes{f->itemU1, f->itemI1, f->itemU2, f->itemI2, f->itemU3, f->itemI3};
    for (int k = 0; k < 6; ++k)
        QCOMPARE(boxes[k]->isChecked(), bool(mask & (1 << k)));
}

// The first word of value chooses which worker getter is read back. Positions are typed in percent
// and kept as a fraction, so 12.5 becomes 0.125. A refused entry leaves the worker alone and the
// field returns to its former value, here the default.
void TestWaveSettings::entriesReachTheWorker_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("value");
    QTest::newRow("position of I1") << "posI1" << "12.5" << "12.50" << "position 0 I 0.125";
    QTest::newRow("position beyond 100 % refused") << "posI1" << "150" << "0.00" << "position 0 I 0";
    QTest::newRow("position, no number refused") << "posI1" << "-" << "0.00" << "position 0 I 0";
    QTest::newRow("zoom 100") << "zoomU2" << "100" << "100.0" << "zoom 1 U 100";
    QTest::newRow("zoom 0 refused") << "zoomU2" << "0" << "1.0" << "zoom 1 U 1";
    QTest::newRow("level -99.9") << "triggerLevel" << "-99.9" << "-99.9" << "level -99.9";
    // These two rows mark the upper limit of the cursor: 1001 is still taken and 1002 is not.
    QTest::newRow("cursor 1 at 1001") << "C1Position" << "1001" << "1001" << "c1 1001";
    QTest::newRow("cursor 1 at 1002 refused") << "C1Position" << "1002" << "0" << "c1 0";
}

void TestWaveSettings::entriesReachTheWorker()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, value);
    connectAndShow(QStringLiteral("Forlin"), 7);
    // The field must be on the current tab, or it could not take the focus in enter(). The names
    // tell the tab: pos and zoom are on the second, a capital C on the third, and triggerLevel on
    // the first.
    m_page->setCurrentIndex(field.startsWith(QLatin1String("pos")) || field.startsWith(QLatin1String("zoom")) ? 1
                            : field.startsWith(QLatin1Char('C'))                                           ? 2
                                                                                                           : 0);
    // The level is there to edit while a trigger is set.
    form()->autoTrigger->click();
    // The field column holds the object name given in the form, so renaming a control there breaks
    // the lookup.
    auto* edit = m_page->findChild<MyLineEdit*>(field);
    QVERIFY(edit);
    enter(edit, typed);
    QCOMPARE(edit->text(), shown);
    // The getters below take an element index from 0 and true for voltage: position(0, false) is
    // I1 and zoom(1, true) is U2.
    const QString what = value.section(' ', 0, 0);
    QString got;
    if (what == QLatin1String("position"))
        got = QStringLiteral("position 0 I %1").arg(m_wave->position(0, false));
    else if (what == QLatin1String("zoom"))
        got = QStringLiteral("zoom 1 U %1").arg(double(m_wave->zoom(1, true)));
    else if (what == QLatin1String("level"))
        got = QStringLiteral("level %1").arg(double(m_wave->waveTriggerLevel()));
    else
        got = QStringLiteral("c1 %1").arg(m_wave->positionC1());
    QCOMPARE(got, value);
}

void TestWaveSettings::mappingCombos()
{
    connectAndShow(QStringLiteral("Forlin"), 7);
    Ui::WaveSettings* f = form();
    // The bare form has these boxes enabled; connecting applies the worker's automatic mapping,
    // which locks them.
    QVERIFY(!f->mapU1->isEnabled());
    f->mapDefine->click();
    QCOMPARE(m_wave->waveMapMode(), 1);
    for (MyComboBox* box : {f->mapU1, f->mapI1, f->mapU2, f->mapI2, f->mapU3, f->mapI3})
        QVERIFY(box->isEnabled());
    // Index n of a mapping box means screen n + 1, so index 1 sends I2 to screen 2. U2 has to stay
    // on screen 1, which shows that voltage and current are kept apart.
    f->mapI2->setCurrentIndex(1);
    QCOMPARE(int(m_wave->curScreenNum(1)), 2);
    QCOMPARE(int(m_wave->voltScreenNum(1)), 1);

    // A number that comes from the worker is selected, not only shown, so
    // picking the other one afterwards reaches the worker.
    m_wave->setVoltScreenNum(2, 2);
    QCOMPARE(f->mapU3->currentIndex(), 1);
    // A combo box reports only a change of its index. Had the worker's 2 been shown as text with
    // index 0 kept, this pick would go unnoticed.
    f->mapU3->setCurrentIndex(0);
    QCOMPARE(int(m_wave->voltScreenNum(2)), 1);

    f->mapAuto->click();
    QCOMPARE(m_wave->waveMapMode(), 0);
    QVERIFY(!f->mapI3->isEnabled());
}

// An empty sent expects that nothing at all goes out, as for the dual screen. The mask is the
// display mask after the click, 63 where the control has nothing to do with it.
void TestWaveSettings::controlsSendTheirCommands_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("mask");
    // Bit 3 is I2, so 63 without 8 leaves 55.
    QTest::newRow("uncheck I2") << "itemI2" << QByteArray("DISPlay:WAVE:ITEM I2, 0 \n") << (63 & ~8);
    // All traces are on already, yet the click must send the command again and leave the button
    // checked.
    QTest::newRow("All ON again") << "allOn" << QByteArray("DISPlay:WAVE:ITEM ALL, 1 \n") << 63;
    QTest::newRow("All OFF") << "allOff" << QByteArray("DISPlay:WAVE:ITEM ALL, 0 \n") << 0;
    QTest::newRow("dual screen") << "dualScreen" << QByteArray() << 63;
    QTest::newRow("trigger auto") << "autoTrigger" << QByteArray(":DISPlay:WAVE:TRIGger:MODE 1\n") << 63;
    QTest::newRow("grid") << "graticuleGirdStyle" << QByteArray() << 63;
    QTest::newRow("no graticule") << "graticuleNoneStyle" << QByteArray("DISPlay:WAVE:SHOW:BACK 3 \n") << 63;
    QTest::newRow("dots") << "dotStyle" << QByteArray("DISPlay:WAVE:SHOW:STYLe 1 \n") << 63;
    QTest::newRow("cursor on") << "CursorSwitch" << QByteArray("DISPlay:WAVE:CURsor:STATe 1 \n") << 63;
    QTest::newRow("labels off") << "WaveLabelSwitch" << QByteArray("DISPlay:WAVE:SHOW:LABel 0 \n") << 63;
}

void TestWaveSettings::controlsSendTheirCommands()
{
    QFETCH(QString, control);
    QFETCH(QByteArray, sent);
    QFETCH(int, mask);
    connectAndShow(QStringLiteral("Forlin"), 7);
    // A mouse click needs a visible target, so the tab that contains the control is looked up and
    // brought to the front.
    for (const QString& tab : {QStringLiteral("tab_4"), QStringLiteral("tab_5"), QStringLiteral("tab_6")}) {
        QWidget* page = m_page->findChild<QWidget*>(tab);
        if (page->findChild<QAbstractButton*>(control))
            m_page->setCurrentWidget(page);
    }
    auto* button = m_page->findChild<QAbstractButton*>(control);
    QVERIFY(button);
    // The display switches start from the worker's state: labels shown.
    if (control == QLatin1String("WaveLabelSwitch"))
        QVERIFY(button->isChecked());
    // mouseClick() aims at the centre unless told otherwise. A check box or radio button wider
    // than its label reacts only over its indicator and text, so the point lies 8 pixels from the
    // left edge.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    QCOMPARE(take(m_buffer), sent);
    QCOMPARE(m_wave->waveItemDisplay(), mask);
    if (control == QLatin1String("dualScreen"))
        QCOMPARE(int(m_wave->waveScreens()), 2);
    // Clicking a checked button would normally uncheck it; All ON and All OFF have to show the
    // state that was asked for.
    if (control.startsWith(QLatin1String("all")))
        QVERIFY(button->isChecked());
}

// Text the table lacks, the empty text included, falls back to 1000 microseconds, so converting
// back gives 1ms and not the original text.
void TestWaveSettings::tables_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("us");
    QTest::addColumn<QString>("back");
    QTest::newRow("1ms") << "1ms" << 1000 << "1ms";
    QTest::newRow("500ms") << "500ms" << 500000 << "500ms";
    QTest::newRow("2s") << "2s" << 2000000 << "2s";
    QTest::newRow("unknown text") << "3ms" << 1000 << "1ms";
    QTest::newRow("empty text") << "" << 1000 << "1ms";
}

void TestWaveSettings::tables()
{
    QFETCH(QString, text);
    QFETCH(int, us);
    QFETCH(QString, back);
    QCOMPARE(WaveSettingsWidget::timeDivMicroseconds(text), us);
    QCOMPARE(WaveSettingsWidget::timeDivText(us), back);
    QCOMPARE(WaveSettingsWidget::timeDivTable().size(), 11);
    // The index matches the bit in the display mask: I2 is trace 3, bit value 8. Names are
    // case-sensitive, and one that is not found gives 0.
    QCOMPARE(WaveSettingsWidget::traceIndexOf(QStringLiteral("I2")), 3);
    QCOMPARE(WaveSettingsWidget::traceIndexOf(QStringLiteral("i2")), 0);
}

// A change of language must not bring back the lists of the form or send anything. One element and
// a 500 ms interval make the lists shorter than the form's, so a reset would show in the counts.
void TestWaveSettings::languageChangeKeepsTheLists()
{
    connectAndShow(QStringLiteral("Arvex"), 1);
    m_wave->onUpdateRateChanged(500);
    Ui::WaveSettings* f = form();
    // Picks the second entry, because a selection lost to the first one would otherwise not be
    // noticed.
    f->C2Wave->setCurrentIndex(1);
    take(m_buffer);
    // Created after the pick above, so it counts only changes caused by the language event.
    QSignalSpy anything(m_wave, &Wave::c2WaveChanged);
    QEvent change(QEvent::LanguageChange);
    // sendEvent() delivers the event before it returns, so the results can be checked at once.
    QApplication::sendEvent(m_page, &change);
    QCOMPARE(f->C2Wave->count(), 2);
    QCOMPARE(f->C2Wave->currentText(), QStringLiteral("I1"));
    QCOMPARE(f->timeDiv->count(), 6);
    QCOMPARE(f->triggerSource->count(), 2);
    QCOMPARE(anything.count(), 0);
    QCOMPARE(take(m_buffer), QByteArray());
}

// The three slope pictures are drawn for the size the buttons show them at,
// each shows a step across most of its height, and no two are alike.
void TestWaveSettings::slopePicturesCanBeToldApart()
{
    // The pictures are in a resource bundle beside the test program, not inside it; it has to be
    // registered before the :/ paths can be loaded.
    const QString bundle = TestEnv::binaryDir() + QStringLiteral("/qrc/remote.rcc");
    QVERIFY(QResource::registerResource(bundle));
    const QList<QPair<IconRadioButton*, QString>> buttons = {
        {form()->upSlope, QStringLiteral(":/RadioButton/IconRadio/up.png")},
        {form()->downSlop, QStringLiteral(":/RadioButton/IconRadio/down.png")},
        {form()->upDownSlop, QStringLiteral(":/RadioButton/IconRadio/upAdown.png")}};
    QList<QImage> shown;
    for (const auto& b : buttons) {
        QLabel* icon = b.first->iconLabel();
        const QImage picture = QImage(b.second).convertToFormat(QImage::Format_ARGB32);
        // Equal sizes mean the label shows the picture without scaling, which would blur a drawing
        // this small.
        QCOMPARE(picture.size(), icon->size());
        // Rows that hold a solid pixel of the step or its arrow.
        int inkRows = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Faint pixels from smoothed edges do not count, only those with an alpha of at
                // least 200 out of 255. The break makes a row count once, however many such pixels
                // it has.
                if (qAlpha(picture.pixel(x, y)) >= 200) {
                    ++inkRows;
                    break;
                }
            }
        }
        // Integer arithmetic: a picture 20 pixels high needs at least 40 / 3 = 13 such rows.
        QVERIFY2(inkRows >= picture.height() * 2 / 3, qPrintable(b.second));
        shown << picture;
    }
    // All three were converted to the same format, so the comparison is about size and pixels, not
    // about how the files were stored.
    QVERIFY(shown.at(0) != shown.at(1));
    QVERIFY(shown.at(1) != shown.at(2));
    QVERIFY(shown.at(0) != shown.at(2));
    QResource::unregisterResource(bundle);
}

TESMOND_TEST_MAIN(TestWaveSettings)
#include "tst_wavesettings.moc"
