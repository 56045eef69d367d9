/*
 * Joins the form's controls to the wave worker in both directions. Handlers wired in
 * connectUiSignals() check an edit and pass it to a worker setter, while the on...Changed() slots
 * read the worker's getters and set the controls. Six traces share one index k throughout, in the
 * order U1, I1, U2, I2, U3, I3, so k / 2 is the element and an even k means voltage. The first
 * data starts the set-up: lists and visible rows are fitted to the instrument, the values are
 * shown, and the trigger controls are locked or released last. Button groups, item boxes and text
 * fields report only what the user does, but switches and combo boxes also signal changes made by
 * code, which is why some refreshes block signals.
 */
#include "views/wave/wavesettingswidget.h"

#include "controls/dpiscale.h"
#include "controls/iconradiobutton.h"
#include "controls/languagechange.h"
#include "controls/mycheckbox.h"
#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "controls/textfit.h"
#include "core/poweranalyzer.h"
#include "ui_wavesettings.h"
#include "views/wave/wave.h"

#include <QButtonGroup>
#include <QEvent>
#include <QSignalBlocker>

#include <vector>

namespace {

// The position in this array is the trace index: it numbers the bits of the display mask, the
// entries of the per-trace lists and the items of the trace combo boxes. Reordering it would break
// all of these together.
const char* const kTraceNames[6] = {"U1", "I1", "U2", "I2", "U3", "I3"};

} // namespace

WaveSettingsWidget::WaveSettingsWidget(QWidget* parent) : QTabWidget(parent), ui(new Ui::WaveSettings)
{
    ui->setupUi(this);

    // The ids given here are the very numbers passed to the worker's setters and compared with its
    // getters. Without them QButtonGroup hands out negative ids of its own, which the range checks
    // in the click handlers would reject.
    auto ids = [](QButtonGroup* group, std::initializer_list<std::pair<QAbstractButton*, int>> buttons) {
        for (const auto& b : buttons)
            group->setId(b.first, b.second);
    };
    ids(ui->screenSplitGroup, {{ui->singleScreen, 1}, {ui->dualScreen, 2}});
    // Id 2, the trigger switched off, is also what onTriggerModeChanged() and
    // updateTriggerControls() test for when they disable slope, source and level.
    ids(ui->triggerModeGroup, {{ui->autoTrigger, 0}, {ui->normalTrigger, 1}, {ui->offTrigger, 2}});
    ids(ui->triggerSlopeGroup, {{ui->upSlope, 1}, {ui->downSlop, 2}, {ui->upDownSlop, 3}});
    ids(ui->waveStyleGroup, {{ui->lineStyle, 1}, {ui->dotStyle, 0}});
    ids(ui->graticuleGroup, {{ui->graticuleGirdStyle, 1}, {ui->graticuleScaleStyle, 0}, {ui->graticuleNoneStyle, 2}});
    ids(ui->mapModeGroup, {{ui->mapAuto, 0}, {ui->mapDefine, 1}});
    ids(ui->allSwitchGroup, {{ui->allOn, 0}, {ui->allOff, 1}});
    // Both buttons must be able to stand unchecked, since a mask such as 5 is neither all on nor
    // all off. An exclusive group would refuse to uncheck its current button.
    ui->allSwitchGroup->setExclusive(false);

    ui->triggerLevel->setValidatorType(MyLineEdit::DoubleType);
    ui->triggerLevel->setRange(-99.9, 99.9);
    ui->triggerLevel->setDigits(3, 1);
    for (MyLineEdit* edit : {ui->C1Position, ui->C2Position}) {
        edit->setValidatorType(MyLineEdit::IntType);
        edit->setRange(0, 1001);
    }
    ui->upSlope->setIconPathRadio(QStringLiteral(":/RadioButton/IconRadio/up.png"));
    ui->downSlop->setIconPathRadio(QStringLiteral(":/RadioButton/IconRadio/down.png"));
    ui->upDownSlop->setIconPathRadio(QStringLiteral(":/RadioButton/IconRadio/upAdown.png"));

    // These lists follow the order of kTraceNames, so one k reaches every control of a trace: k =
    // 3 is I2, element 1, current. They have to be filled before connectUiSignals(), which indexes
    // them while connecting.
    m_mapCombos = {ui->mapU1, ui->mapI1, ui->mapU2, ui->mapI2, ui->mapU3, ui->mapI3};
    m_itemBoxes = {ui->itemU1, ui->itemI1, ui->itemU2, ui->itemI2, ui->itemU3, ui->itemI3};
    m_xLabels = {ui->x1, ui->x2, ui->x3, ui->x4, ui->x5, ui->x6};
    m_zoomEdits = {ui->zoomU1, ui->zoomI1, ui->zoomU2, ui->zoomI2, ui->zoomU3, ui->zoomI3};
    m_positionEdits = {ui->posU1, ui->posI1, ui->posU2, ui->posI2, ui->posU3, ui->posI3};
    m_percentLabels = {ui->percent1, ui->percent2, ui->percent3, ui->percent4, ui->percent5, ui->percent6};

    for (MyLineEdit* edit : m_zoomEdits) {
        edit->setValidatorType(MyLineEdit::DoubleType);
        edit->setRange(0.1, 100.0);
        edit->setDigits(4, 1);
    }
    for (MyLineEdit* edit : m_positionEdits) {
        edit->setValidatorType(MyLineEdit::DoubleType);
        edit->setRange(-100.0, 100.0);
        edit->setDigits(5, 2);
    }
    m_settingsDisabled = false;
    connectUiSignals();
    adjustChildSizes();
    fitTextWidths(this);
}

WaveSettingsWidget::~WaveSettingsWidget()
{
    // Frees only the form's table of pointers. The widgets themselves are children of this page
    // and are destroyed by the base class afterwards.
    delete ui;
}

void WaveSettingsWidget::setWorker(Wave* worker)
{
    // Held through a QPointer, which turns null when the worker is destroyed; hence the check for
    // a worker in the handlers and slots, which also covers the time before this call.
    m_worker = worker;
    if (!worker)
        return;
    // Nothing is shown yet at this point. The page takes its values when the first data arrives,
    // or on an explicit call of one of the slots.
    connect(worker, &Wave::firstDataFinished, this, &WaveSettingsWidget::onFirstDataFinished);
    connect(worker, &Wave::autoUpdateRateChanged, this, &WaveSettingsWidget::onTriggerEnabledChanged);
}

// --- Tables ------------------------------------------------------------------------

const QMap<QString, int>& WaveSettingsWidget::timeDivTable()
{
    // Built on the first call and shared from then on. QMap sorts by the text, not by the
    // duration, so "100ms" and "10ms" come before "1ms": iterating over it does not give a usable
    // list of rising time bases.
    static const QMap<QString, int> table{
        {QStringLiteral("1ms"), 1000},     {QStringLiteral("2ms"), 2000},     {QStringLiteral("5ms"), 5000},
        {QStringLiteral("10ms"), 10000},   {QStringLiteral("20ms"), 20000},   {QStringLiteral("50ms"), 50000},
        {QStringLiteral("100ms"), 100000}, {QStringLiteral("200ms"), 200000}, {QStringLiteral("500ms"), 500000},
        {QStringLiteral("1s"), 1000000},   {QStringLiteral("2s"), 2000000}};
    return table;
}

int WaveSettingsWidget::timeDivMicroseconds(const QString& text)
{
    // Text outside the table yields 1000, the same as "1ms", so a caller can't tell the two apart.
    // Code that must notice an unknown text looks into the table itself.
    return timeDivTable().value(text, 1000);
}

QString WaveSettingsWidget::timeDivText(int us)
{
    // Searches the table by value; a number that is not in it gives an empty text, replaced here
    // by "1ms". For example 20000 gives "20ms" and 3000 gives "1ms".
    const QString text = timeDivTable().key(us);
    return text.isEmpty() ? QStringLiteral("1ms") : text;
}

int WaveSettingsWidget::traceIndexOf(const QString& text)
{
    for (int k = 0; k < 6; ++k) {
        if (text == QLatin1String(kTraceNames[k]))
            return k;
    }
    return 0;
}

// --- User edits --------------------------------------------------------------------

void WaveSettingsWidget::connectUiSignals()
{
    using Group = QButtonGroup;
    // idClicked comes only from a user's click, not from setChecked(), so checkGroupButton() can
    // show the worker's value without triggering this handler. The same holds for the other button
    // groups below.
    connect(ui->screenSplitGroup, &Group::idClicked, this, [this](int id) {
        if (m_worker && (id == 1 || id == 2))
            m_worker->setWaveScreens(uchar(id));
    });
    connect(ui->timeDiv, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        // Only a time base of the table reaches the instrument; no selection
        // (a value the list lacks) sends nothing.
        if (!m_worker || index < 0)
            return;
        // The fallback is -1 and not the 1000 of timeDivMicroseconds(), which would send an
        // unknown text to the worker as a real 1 ms.
        const int us = timeDivTable().value(ui->timeDiv->itemText(index), -1);
        if (us > 0)
            m_worker->setWaveTimeDiv(us);
    });
    connect(ui->triggerModeGroup, &Group::idClicked, this, [this](int id) {
        if (!m_worker || id < 0 || id > 2)
            return;
        m_worker->setWaveTriggerMode(id);
        // The clicked button is already checked when this runs, so checkedId() gives the new mode.
        // The argument can be true because a mode button takes clicks only while it is enabled.
        updateTriggerControls(true);
    });
    connect(ui->triggerSlopeGroup, &Group::idClicked, this, [this](int id) {
        if (m_worker && id >= 1 && id <= 3)
            m_worker->setWaveTriggerSlope(id);
    });
    connect(ui->triggerSource, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (m_worker)
            m_worker->setWaveTriggerSource(traceIndexOf(ui->triggerSource->itemText(index)));
    });
    // A field reports the end of an edit also when it merely loses the
    // focus, with whatever text it holds: only a value its validator accepts
    // goes on, anything else gives way to the worker's value again.
    connect(ui->triggerLevel, &MyLineEdit::editingFinished, this, [this] {
        if (!m_worker)
            return;
        if (ui->triggerLevel->hasAcceptableInput())
            m_worker->setWaveTriggerLevel(ui->triggerLevel->text().toFloat());
        else
            onTriggerLevelChanged();
    });
    connect(ui->WaveLabelSwitch, &QPushButton::toggled, this, [this](bool on) {
        if (m_worker)
            m_worker->setWaveShowLabel(on);
    });
    connect(ui->ScaleValueSwitch, &QPushButton::toggled, this, [this](bool on) {
        if (m_worker)
            m_worker->setWaveShowScale(QVariant(on));
    });
    connect(ui->waveStyleGroup, &Group::idClicked, this, [this](int id) {
        if (m_worker && (id == 0 || id == 1))
            m_worker->setWaveShowStyle(id);
    });
    connect(ui->graticuleGroup, &Group::idClicked, this, [this](int id) {
        if (m_worker && id >= 0 && id <= 2)
            m_worker->setGraticule(id);
    });
    connect(ui->mapModeGroup, &Group::idClicked, this, [this](int id) {
        if (!m_worker || (id != 0 && id != 1))
            return;
        // The mode decides whether the six mapping combo boxes can be used, so they are updated at
        // once.
        m_worker->setWaveMapMode(id);
        updateMapComboEnabled();
    });
    for (int k = 0; k < 6; ++k) {
        MyComboBox* combo = m_mapCombos[k];
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this, k, combo](int index) {
            if (!m_worker || index < 0)
                return;
            // The item's text is the screen number itself. With k = 3 and the item "2" this calls
            // setCurScreenNum(1, 2): the current of the second element goes to screen 2.
            const uchar e = uchar(k / 2);
            const uchar screen = uchar(combo->itemText(index).toInt());
            if (k % 2)
                m_worker->setCurScreenNum(e, screen);
            else
                m_worker->setVoltScreenNum(e, screen);
        });
    }
    connect(ui->allOn, &QAbstractButton::clicked, this, [this] {
        if (!m_worker)
            return;
        // 63 has bits 0 to 5 set, one for each of the six traces.
        m_worker->setWaveItemDisplay(63);
        m_worker->sendAllItemDisplayScpi(true);
        // In a group that is not exclusive, a click on a button already checked unchecks it.
        // Setting it again keeps it lit, and setChecked() emits no clicked signal, so this handler
        // does not run twice.
        ui->allOn->setChecked(true);
    });
    connect(ui->allOff, &QAbstractButton::clicked, this, [this] {
        if (!m_worker)
            return;
        m_worker->setWaveItemDisplay(0);
        m_worker->sendAllItemDisplayScpi(false);
        ui->allOff->setChecked(true);
    });
    for (int k = 0; k < 6; ++k) {
        // Connected to clicked and not to toggled, so the setChecked() calls in
        // onDisplayItemChanged() send no commands.
        connect(m_itemBoxes[k], &QAbstractButton::clicked, this, [this, k](bool checked) {
            if (!m_worker)
                return;
            m_worker->sendItemDisplayScpi(k, checked);
            const int mask = m_worker->waveItemDisplay();
            // Changes this trace's bit alone and keeps the other five. Unchecking U2 (k = 2) with
            // the mask at 63 gives 63 & ~4 = 59; checking it again gives 59 | 4 = 63.
            m_worker->setWaveItemDisplay(checked ? (mask | (1 << k)) : (mask & ~(1 << k)));
        });
        connect(m_zoomEdits[k], &MyLineEdit::editingFinished, this, [this, k] {
            if (!m_worker)
                return;
            if (m_zoomEdits[k]->hasAcceptableInput())
                m_worker->setZoom(k / 2, m_zoomEdits[k]->text().toFloat(), k % 2 == 0);
            else
                onZoomChanged();
        });
        connect(m_positionEdits[k], &MyLineEdit::editingFinished, this, [this, k] {
            if (!m_worker)
                return;
            if (m_positionEdits[k]->hasAcceptableInput())
                m_worker->setPosition(uchar(k / 2), double(m_positionEdits[k]->text().toFloat()), k % 2 == 0);
            else
                onPositionChanged();
        });
    }
    connect(ui->CursorSwitch, &QPushButton::toggled, this, [this](bool on) {
        if (m_worker)
            m_worker->setWaveCursorSwitch(on);
    });
    connect(ui->C1Wave, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (m_worker)
            m_worker->setC1Wave(traceIndexOf(ui->C1Wave->itemText(index)));
    });
    connect(ui->C1Position, &MyLineEdit::editingFinished, this, [this] {
        if (!m_worker)
            return;
        if (ui->C1Position->hasAcceptableInput())
            m_worker->setPositionC1(ui->C1Position->text().toInt());
        else
            onC1PositionChanged();
    });
    connect(ui->C2Wave, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (m_worker)
            m_worker->setC2Wave(traceIndexOf(ui->C2Wave->itemText(index)));
    });
    connect(ui->C2Position, &MyLineEdit::editingFinished, this, [this] {
        if (!m_worker)
            return;
        if (ui->C2Position->hasAcceptableInput())
            m_worker->setPositionC2(ui->C2Position->text().toInt());
        else
            onC2PositionChanged();
    });
    connect(ui->LinkSwitch, &QPushButton::toggled, this, [this](bool on) {
        if (m_worker)
            m_worker->setLinkageState(on);
    });
}

void WaveSettingsWidget::adjustChildSizes()
{
    // The search is recursive and so also finds the inner widgets that controls build for
    // themselves. The filter below keeps to named widgets of the listed control classes and three
    // frames picked by name.
    const QList<QWidget*> children = findChildren<QWidget*>();
    for (QWidget* w : children) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) ||
            name.startsWith(QLatin1String("dividingLine")))
            continue;
        const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w);
        const bool frame = name == QLatin1String("frame") || name == QLatin1String("frame_2") ||
                           name == QLatin1String("frame_3");
        // The picture label inside an icon radio button goes with its button.
        if ((control && !qobject_cast<IconRadioButton*>(w->parentWidget())) || frame)
            adjustWidgetSize(w, ScaleBoth);
    }
    setProperty("adjusted", true);
}

// --- Worker to page ----------------------------------------------------------------

void WaveSettingsWidget::checkGroupButton(QButtonGroup* group, int id)
{
    // An id without a button leaves the selection as it is.
    if (QAbstractButton* b = group->button(id))
        b->setChecked(true);
}

void WaveSettingsWidget::onSplitScreenChanged()
{
    if (!m_worker)
        return;
    const int screens = m_worker->waveScreens();
    // Any count of 2 or more shows as dual, and anything lower, 0 included, as single.
    checkGroupButton(ui->screenSplitGroup, screens >= 2 ? 2 : 1);
}

void WaveSettingsWidget::onTimeDivChanged()
{
    if (!m_worker)
        return;
    const int us = m_worker->waveTimeDiv();
    const QString text = timeDivTable().key(us);
    if (text.isEmpty()) {
        // A time base of the instrument's own that the table lacks: shown as
        // it is, never sent back as something else.
        const QSignalBlocker block(ui->timeDiv);
        // The selection is dropped first because that also empties the edit text of an editable
        // combo box; the other way round the time base would be wiped again.
        ui->timeDiv->setCurrentIndex(-1);
        ui->timeDiv->setEditText(Wave::timeBaseText(us));
        return;
    }
    // The worker holds this value already, and its setter sends the time
    // base on every call: showing it must not send it back.
    const QSignalBlocker block(ui->timeDiv);
    // findText() gives -1 when the time base is in the table but not in the list the combo box
    // currently holds, and then nothing is selected.
    ui->timeDiv->setCurrentIndex(ui->timeDiv->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void WaveSettingsWidget::onTriggerModeChanged()
{
    if (!m_worker)
        return;
    int mode = m_worker->waveTriggerMode();
    // A mode outside 0 to 2 is shown as off, which also disables the slope, source and level
    // below.
    if (mode < 0 || mode > 2)
        mode = 2;
    checkGroupButton(ui->triggerModeGroup, mode);
    // Looks at the mode and m_settingsDisabled but knows nothing of a lock by the automatic
    // update. Callers that must respect that lock call updateTriggerControls() after this slot.
    const bool on = !m_settingsDisabled && ui->triggerModeGroup->checkedId() != 2;
    for (QWidget* w : {static_cast<QWidget*>(ui->upSlope), static_cast<QWidget*>(ui->downSlop),
                       static_cast<QWidget*>(ui->upDownSlop), static_cast<QWidget*>(ui->triggerSource),
                       static_cast<QWidget*>(ui->triggerLevel)})
        w->setEnabled(on);
}

void WaveSettingsWidget::onSlopeTypeChanged()
{
    if (!m_worker)
        return;
    int slope = m_worker->waveTriggerSlope();
    if (slope < 1 || slope > 3)
        slope = 1;
    checkGroupButton(ui->triggerSlopeGroup, slope);
}

void WaveSettingsWidget::onTriggerSourceChanged()
{
    if (m_worker)
        ui->triggerSource->setCurrentIndex(m_worker->waveTriggerSource());
}

void WaveSettingsWidget::onTriggerLevelChanged()
{
    // setText() does not emit editingFinished, so the value shown here is not sent back. The zoom,
    // offset and cursor position fields behave alike.
    if (m_worker)
        ui->triggerLevel->setText(QString::number(double(m_worker->waveTriggerLevel()), 'f', 1));
}

void WaveSettingsWidget::onWaveLabelStateChanged()
{
    // toggled is emitted only when the state really changes, so showing an equal value is silent.
    // A differing one reaches the worker's setter unless signals are blocked, as onSettingsTaken()
    // does.
    if (m_worker)
        ui->WaveLabelSwitch->setChecked(m_worker->waveShowLabel());
}

void WaveSettingsWidget::onScaleValueStateChanged()
{
    if (m_worker)
        ui->ScaleValueSwitch->setChecked(m_worker->waveShowScale());
}

void WaveSettingsWidget::onWaveStyleChanged()
{
    if (!m_worker)
        return;
    const int style = m_worker->waveShowStyle();
    checkGroupButton(ui->waveStyleGroup, (style == 0 || style == 1) ? style : 0);
}

void WaveSettingsWidget::onGraticuleChanged()
{
    if (!m_worker)
        return;
    const int graticule = m_worker->graticule();
    checkGroupButton(ui->graticuleGroup, (graticule >= 0 && graticule <= 2) ? graticule : 0);
}

void WaveSettingsWidget::onWaveMapModeChanged()
{
    if (!m_worker)
        return;
    const int mode = m_worker->waveMapMode();
    checkGroupButton(ui->mapModeGroup, (mode == 0 || mode == 1) ? mode : 0);
    updateMapComboEnabled();
}

void WaveSettingsWidget::onWaveMapChanged()
{
    if (!m_worker)
        return;
    for (int e = 0; e < 3; ++e) {
        // Selected, not only shown: a later pick of the other number must
        // change the selection to reach the worker.
        m_mapCombos[2 * e]->selectItemByText(QString::number(m_worker->voltScreenNum(uchar(e))));
        m_mapCombos[2 * e + 1]->selectItemByText(QString::number(m_worker->curScreenNum(uchar(e))));
    }
}

void WaveSettingsWidget::onDisplayItemChanged()
{
    if (!m_worker)
        return;
    const int mask = m_worker->waveItemDisplay();
    // A mask of 5, binary 000101, checks U1 and U2 and leaves both all-switches below unchecked.
    for (int k = 0; k < 6; ++k)
        m_itemBoxes[k]->setChecked(mask & (1 << k));
    ui->allOff->setChecked(mask == 0);
    ui->allOn->setChecked(mask == 63);
}

void WaveSettingsWidget::onZoomChanged()
{
    if (!m_worker)
        return;
    for (int k = 0; k < 6; ++k)
        m_zoomEdits[k]->setText(QString::number(double(m_worker->zoom(k / 2, k % 2 == 0)), 'f', 1));
}

void WaveSettingsWidget::onPositionChanged()
{
    if (!m_worker)
        return;
    // The worker's offset is a fraction and the field shows percent: 0.25 becomes "25.00".
    for (int k = 0; k < 6; ++k)
        m_positionEdits[k]->setText(QString::number(m_worker->position(uchar(k / 2), k % 2 == 0) * 100, 'f', 2));
}

void WaveSettingsWidget::onCursorStateChanged()
{
    if (m_worker)
        ui->CursorSwitch->setChecked(m_worker->waveCursorSwitch());
}

void WaveSettingsWidget::onC1WaveChanged()
{
    if (m_worker)
        ui->C1Wave->setCurrentIndex(m_worker->c1Wave());
}

void WaveSettingsWidget::onC1PositionChanged()
{
    if (m_worker)
        ui->C1Position->setText(QString::number(m_worker->positionC1()));
}

void WaveSettingsWidget::onC2WaveChanged()
{
    if (m_worker)
        ui->C2Wave->setCurrentIndex(m_worker->c2Wave());
}

void WaveSettingsWidget::onC2PositionChanged()
{
    if (m_worker)
        ui->C2Position->setText(QString::number(m_worker->positionC2()));
}

void WaveSettingsWidget::onLinkChanged()
{
    if (m_worker)
        ui->LinkSwitch->setChecked(m_worker->linkageState());
}

void WaveSettingsWidget::onTimeDivListChanged()
{
    if (!m_worker)
        return;
    // A new list does not keep a selection that matches the worker, so the time base is selected
    // again afterwards, or shown as free text if the table lacks it.
    ui->timeDiv->setItems(m_worker->timeDivList());
    onTimeDivChanged();
}

// --- Availability ------------------------------------------------------------------

void WaveSettingsWidget::updateTriggerControls(bool allowed)
{
    // Three conditions must hold together: the caller allows it, the wave settings are not
    // disabled, and the mode is not off. The mode is read from the buttons, so they must show the
    // current one before this call.
    const bool on = allowed && !m_settingsDisabled && ui->triggerModeGroup->checkedId() != 2;
    for (QWidget* w : {static_cast<QWidget*>(ui->upSlope), static_cast<QWidget*>(ui->downSlop),
                       static_cast<QWidget*>(ui->upDownSlop), static_cast<QWidget*>(ui->triggerSource),
                       static_cast<QWidget*>(ui->triggerLevel)})
        w->setEnabled(on);
}

void WaveSettingsWidget::updateMapComboEnabled()
{
    // With no button checked checkedId() is -1, and the combo boxes are disabled just as in
    // automatic mapping.
    const bool define = ui->mapModeGroup->checkedId() == 1;
    for (MyComboBox* combo : m_mapCombos)
        combo->setEnabled(define);
}

// The argument tells whether the automatic update is on, not the trigger: true locks the mode
// buttons and switches the trigger off, false releases them. Releasing does not bring back the
// mode chosen earlier, since nothing here remembers it.
void WaveSettingsWidget::onTriggerEnabledChanged(bool isEnabled)
{
    for (QAbstractButton* b : ui->triggerModeGroup->buttons())
        b->setEnabled(!isEnabled);
    if (isEnabled && m_worker)
        m_worker->setWaveTriggerMode(Wave::TriggerOff);
    updateTriggerControls(!isEnabled);
}

void WaveSettingsWidget::onWaveEnabledChanged(bool isEnabled)
{
    // Stored before anything else because both onTriggerModeChanged() and updateTriggerControls()
    // read it, and the mode may change a few lines further down.
    m_settingsDisabled = !isEnabled;
    ui->timeDiv->setEnabled(isEnabled);
    for (QAbstractButton* b : ui->triggerModeGroup->buttons())
        b->setEnabled(isEnabled);
    if (!isEnabled && m_worker)
        m_worker->setWaveTriggerMode(Wave::TriggerOff);
    updateTriggerControls(isEnabled);
}

void WaveSettingsWidget::onFirstDataFinished(bool state)
{
    // The order matters. The trace lists must be filled before the refresh can select an item in
    // them, and the trigger lock comes last because the refresh enables slope, source and level by
    // the mode alone.
    initElementControls();
    refreshFromWorker();
    onTriggerEnabledChanged(state);
}

void WaveSettingsWidget::onSettingsTaken()
{
    if (!m_worker)
        return;
    // A control left showing an older value would turn the user's pick of
    // that value into no change at all, or into the opposite command: every
    // control shows what the worker now holds. Controls whose change
    // signals reach the worker stay quiet meanwhile, so nothing of the
    // instrument's own goes back to it.
    std::vector<QSignalBlocker> blockers;
    // These controls signal changes made by code as well. Button groups, item boxes and text
    // fields need no blocking because they report only user actions, and onTimeDivChanged() blocks
    // its own combo box.
    for (QObject* control : {static_cast<QObject*>(ui->triggerSource), static_cast<QObject*>(ui->C1Wave),
                             static_cast<QObject*>(ui->C2Wave), static_cast<QObject*>(ui->WaveLabelSwitch),
                             static_cast<QObject*>(ui->ScaleValueSwitch), static_cast<QObject*>(ui->CursorSwitch),
                             static_cast<QObject*>(ui->LinkSwitch)})
        blockers.emplace_back(control);
    // The blockers live in the vector until the function returns, so signals stay off for the
    // whole refresh and are restored together at the end.
    for (MyComboBox* combo : m_mapCombos)
        blockers.emplace_back(combo);
    refreshFromWorker();
    // Showing the mode enables the slope, source and level by the mode
    // alone; whether the trigger may be set at all still holds, and the mode
    // buttons are enabled exactly while it may.
    updateTriggerControls(ui->autoTrigger->isEnabledTo(this));
}

// --- Set-up for the connected instrument --------------------------------------------

void WaveSettingsWidget::initElementControls()
{
    if (!m_worker)
        return;
    PowerAnalyzer* pa = m_worker->powerAnalyzer();
    // Limited to 3 because the form has rows for three elements; without an analyzer it is 0 and
    // no trace is offered. With n = 2 the lists hold U1, I1, U2 and I2, and the rows k = 0 to 3
    // are shown.
    const int n = pa ? qBound(0, pa->elementCount(), 3) : 0;
    QStringList traces;
    for (int k = 0; k < 2 * n; ++k)
        traces << QLatin1String(kTraceNames[k]);
    ui->triggerSource->setItems(traces);
    ui->C1Wave->setItems(traces);
    ui->C2Wave->setItems(traces);
    for (int k = 0; k < 6; ++k) {
        const bool shown = k < 2 * n;
        for (QWidget* w : {static_cast<QWidget*>(m_itemBoxes[k]), static_cast<QWidget*>(m_xLabels[k]),
                           static_cast<QWidget*>(m_zoomEdits[k]), static_cast<QWidget*>(m_positionEdits[k]),
                           static_cast<QWidget*>(m_percentLabels[k])})
            w->setVisible(shown);
    }
    // Without an analyzer this is false, so the mapping controls of the second and third element
    // stay visible.
    const bool single = pa && pa->isSingleElement();
    for (QWidget* w : {static_cast<QWidget*>(ui->MapU2Label), static_cast<QWidget*>(ui->mapU2),
                       static_cast<QWidget*>(ui->MapI2Label), static_cast<QWidget*>(ui->mapI2),
                       static_cast<QWidget*>(ui->MapU3Label), static_cast<QWidget*>(ui->mapU3),
                       static_cast<QWidget*>(ui->MapI3Label), static_cast<QWidget*>(ui->mapI3)})
        w->setVisible(!single);
    ui->widget->setVisible(n != 1);
    ui->dividingLine4_2->setVisible(n != 1);
}

// Pulls each value from the worker anew, so it can be repeated at will. It ends with the trigger
// controls enabled by the mode alone, and its callers follow it with the call that applies the
// lock.
void WaveSettingsWidget::refreshFromWorker()
{
    if (!m_worker)
        return;
    onSplitScreenChanged();
    onTimeDivChanged();
    onTriggerModeChanged();
    onSlopeTypeChanged();
    onTriggerSourceChanged();
    onTriggerLevelChanged();
    onWaveLabelStateChanged();
    onScaleValueStateChanged();
    onWaveStyleChanged();
    onGraticuleChanged();
    onWaveMapModeChanged();
    updateMapComboEnabled();
    onWaveMapChanged();
    onDisplayItemChanged();
    onZoomChanged();
    onPositionChanged();
    onCursorStateChanged();
    onC1WaveChanged();
    onC1PositionChanged();
    onC2WaveChanged();
    onC2PositionChanged();
    onLinkChanged();
}

void WaveSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi() writes the form's texts again, those of combo box items included, so the
        // combo boxes' states are saved before it and put back after it. The widths are fitted
        // last, to the texts of the new language.
        const QList<ComboBoxState> combos = saveComboBoxStates(this);
        ui->retranslateUi(this);
        restoreComboBoxStates(combos);
        fitTextWidths(this);
    }
    QTabWidget::changeEvent(event);
}
