// The range page: its columns, how it is filled from the worker, how it
// follows the worker and the analyzer, enabling and language change. The
// editing slots live in rangewidget_edit.cpp.

#include "setup/range/rangewidget.h"

#include "controls/busydialog.h"
#include "controls/combinedwidget.h"
#include "controls/dpiscale.h"
#include "controls/elementlineedit.h"
#include "controls/languagechange.h"
#include "controls/mycombobox.h"
#include "controls/textfit.h"
#include "core/poweranalyzer.h"
#include "setup/range/range.h"
#include "ui_rangewidget.h"

#include <QEvent>
#include <QSignalBlocker>
#include <QTimer>

// Accepts at most four digits with an optional point, such as "1234", "123.4", "12.34", "1.234" or
// "0.123"; "12.345" and "12345" do not match. Unfinished input ("", ".", "0.", "12.") matches too,
// so that a value can be typed character by character. An accepted text is therefore not always a
// number.
const QString RangeWidget::NumberPattern = QStringLiteral(
    "^[1-9]\\d{0,3}$|^[1-9]\\d{0,2}\\.\\d$|^[1-9]\\d\\.\\d{0,2}$|^[1-9]\\d{2}\\.\\d{0,1}$|^[1-9]\\.\\d{0,3}$|"
    "^[0]\\.\\d{0,2}[0-9]$|^[0]$|^[0]{0,1}\\.[0]{0,2}$|^$");

// Sorts the form's widgets by element, index 0 to 2, so that the rest of the class can loop over
// columns. Nothing reaches the instrument yet: setWorker makes the connections and cfgInit brings
// the values.
RangeWidget::RangeWidget(QWidget* parent) : QFrame(parent), ui(new Ui::Range)
{
    ui->setupUi(this);
    // All factors stay at 1 until cfgInit copies the worker's values.
    for (int e = 0; e < 3; ++e)
        m_vt[e] = m_ct[e] = m_sf[e] = m_ratio[e] = 1.0f;
    // Without a focus policy a click on this button leaves the focus in the field being edited.
    ui->zero->setFocusPolicy(Qt::NoFocus);

    // Limits the wait for the zero answer. If the time runs out, release closes the busy dialog
    // and unlocks the page; closeBusyDialog stops the timer when the answer comes first.
    m_zeroTimer = new QTimer(this);
    m_zeroTimer->setSingleShot(true);
    m_zeroTimer->setInterval(ZeroTimeoutMs);
    connect(m_zeroTimer, &QTimer::timeout, this, &RangeWidget::release);

    // One row per element, matched to the fields by position. Neighbouring fields share a type
    // (vol and cur, ct and vt), so two swapped entries would still compile and bind the wrong
    // controls.
    const struct
    {
        MyComboBox *vol, *cur, *source, *wiring;
        CombinedWidget* line;
        QPushButton *freq, *ext;
        ElementLineEdit *ct, *vt, *sf, *ratio;
        QLabel* title;
    } columns[3] = {
        {ui->vol1, ui->cur1, ui->source1, ui->wiring1, ui->lineFilter1, ui->freqFilter1, ui->extSwitch1, ui->ct1,
         ui->vt1, ui->sf1, ui->ratio1, ui->labelElement1},
        {ui->vol2, ui->cur2, ui->source2, ui->wiring2, ui->lineFilter2, ui->freqFilter2, ui->extSwitch2, ui->ct2,
         ui->vt2, ui->sf2, ui->ratio2, ui->labelElement2},
        {ui->vol3, ui->cur3, ui->source3, ui->wiring3, ui->lineFilter3, ui->freqFilter3, ui->extSwitch3, ui->ct3,
         ui->vt3, ui->sf3, ui->ratio3, ui->labelElement3},
    };
    for (int e = 0; e < 3; ++e) {
        const auto& c = columns[e];
        const QList<QWidget*> widgets{c.ct, c.vt, c.vol, c.cur, c.freq, c.line,
                                      c.sf, c.ratio, c.wiring, c.title, c.source, c.ext};
        for (QWidget* w : widgets) {
            // The element index counts from 0: the widgets of the third column carry 2.
            w->setProperty("channel", e);
            m_elementWidgets[e].append(w);
        }
        m_ctEdits.insert(e, c.ct);
        m_vtEdits.insert(e, c.vt);
        m_volCombos.insert(e, c.vol);
        m_curCombos.insert(e, c.cur);
        m_freqFilters.insert(e, c.freq);
        m_lineFilters.insert(e, c.line);
        m_sfEdits.insert(e, c.sf);
        m_ratioEdits.insert(e, c.ratio);
        m_wiringCombos.insert(e, c.wiring);
        m_titleLabels.insert(e, c.title);
        m_sourceCombos.insert(e, c.source);
        m_extSwitches.insert(e, c.ext);
    }
    // The titles are joined before the widths are fitted, so the fit measures the final text.
    tidyElementTitles();
    fitTextWidths(this);
}

RangeWidget::~RangeWidget()
{
    // No dialog may be open, and deleting a null pointer does nothing. The ui object is a plain
    // struct outside Qt's parent ownership, so it needs its own delete.
    delete m_busyDialog;
    delete ui;
}

// simplified() turns line breaks and tabs into single blanks, then the blanks go: "Element 1"
// becomes "Element1". It has to run again after each retranslateUi, which writes the titles anew.
void RangeWidget::tidyElementTitles()
{
    // A translation with blanks still reads as one word.
    for (QLabel* label : qAsConst(m_titleLabels)) {
        label->setWordWrap(false);
        label->setText(label->text().simplified().remove(QLatin1Char(' ')));
    }
}

bool RangeWidget::isMirroring() const
{
    return PowerAnalyzer::instance()->isDisplayMirroring();
}

// Formats a value to about four digits by giving the decimals whatever the whole part leaves over:
// 12.5 has two whole digits and becomes "12.50", 100 becomes "100.0", 0.5 becomes "0.500". The
// leading zero counts as a digit, so 0.00001 shows as "0.000".
QString RangeWidget::numberText(float value)
{
    const double v = double(value);
    const QString general = QStringLiteral("%1").arg(v);
    int n = general.indexOf(QLatin1Char('.'));
    // Exponent forms ("1e+07") and long whole numbers count their whole
    // digits; the decimals never go below zero.
    if (general.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        n = QString::number(v, 'f', 0).size();
    else if (n < 0)
        n = general.size();
    return QString::number(v, 'f', qMax(0, 4 - n));
}

void RangeWidget::setChecked(QPushButton* button, bool on)
{
    // Showing a state is no edit: nothing may go back to the instrument.
    const QSignalBlocker blocker(button);
    button->setChecked(on);
}

// --- Worker ----------------------------------------------------------------------

void RangeWidget::setWorker(Range* worker)
{
    // Only the first worker is taken. A second pass would double the connections, and each edit
    // would then be handled twice.
    if (!worker || m_worker)
        return;
    m_worker = worker;
    for (int e = 0; e < 3; ++e) {
        // The edit keeps its element index, which getEditorElement reads back, so one slot can
        // serve all three columns.
        for (ElementLineEdit* edit : {m_vtEdits[e], m_ctEdits[e], m_sfEdits[e], m_ratioEdits[e]}) {
            edit->setElement(e);
            edit->setRegExp(NumberPattern);
        }
    }

    for (int e = 0; e < 3; ++e) {
        // Qt emits textActivated and activated for a choice made by the user, not for
        // setCurrentText or setCurrentIndex, so refilling a box does not call these slots.
        connect(m_volCombos[e], &QComboBox::textActivated, this,
                &RangeWidget::setVoltage);
        connect(m_curCombos[e], &QComboBox::textActivated, this,
                &RangeWidget::setCurrent);
        connect(m_wiringCombos[e], QOverload<int>::of(&QComboBox::activated), this, &RangeWidget::setWiring);
        connect(m_sourceCombos[e], &QComboBox::textActivated, this,
                &RangeWidget::setSource);
        connect(m_lineFilters[e], QOverload<bool>::of(&CombinedWidget::lineFilterChanged), this,
                QOverload<bool>::of(&RangeWidget::onLineFilterChanged));
        // Clicks only: a state shown from elsewhere is not sent back.
        connect(m_freqFilters[e], &QPushButton::clicked, this, &RangeWidget::onFreqFilterChanged);
        connect(m_ratioEdits[e], &MyLineEdit::editingFinished, this, &RangeWidget::setExtRatio);
        connect(m_vtEdits[e], &MyLineEdit::editingFinished, this, &RangeWidget::setVt);
        connect(m_ctEdits[e], &MyLineEdit::editingFinished, this, &RangeWidget::setCt);
        connect(m_sfEdits[e], &MyLineEdit::editingFinished, this, &RangeWidget::setSf);
        connect(m_extSwitches[e], &QPushButton::clicked, this, &RangeWidget::setExtOn);
    }
    for (QPushButton* s : {ui->scalingSwitch1, ui->scalingSwitch2, ui->scalingSwitch3})
        connect(s, &QPushButton::clicked, this, &RangeWidget::setScalingOn);
    connect(ui->maxHold, &QPushButton::clicked, this, &RangeWidget::onMaxHoldChanged);
    connect(ui->zero, &QPushButton::clicked, this, &RangeWidget::onZeroBtnClicked);

    connect(worker, &Range::volListChanged, this, &RangeWidget::updateVolList);
    connect(worker, &Range::curListChanged, this, &RangeWidget::updateCurList);
    // This covers fills that come while the page exists. For a page built later, RangeModule
    // remembers that the signal came and calls cfgInit itself.
    connect(worker, &Range::readyToInit, this, &RangeWidget::cfgInit);
    connect(worker, &Range::autoVolChanged, this, &RangeWidget::syncAutoVol);
    connect(worker, &Range::autoCurChanged, this, &RangeWidget::syncAutoCur);
    connect(worker, &Range::configUpdated, this, &RangeWidget::onConfigUpdated);
    connect(worker, &Range::zeroFinished, this, &RangeWidget::onZeroFinished);
    // Never left locked: the link went down or no answer came in time.
    connect(worker, &Range::linkLost, this, &RangeWidget::release);
    connect(worker, &Range::configTimedOut, this, &RangeWidget::release);
}

// Fills the whole page from the worker: visible columns first, then sizes, then values, and last
// the unlock. It runs at every readyToInit, so the steps that may happen only once, scaling the
// widgets and connecting the analyzer, have their own guards.
void RangeWidget::cfgInit()
{
    if (!m_worker)
        return;
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    const bool mirroring = pa->isDisplayMirroring();

    for (int e = 0; e < 3; ++e) {
        m_lineFilters[e]->setComboVisible(false);
        setChecked(m_lineFilters[e]->switchButton(), m_worker->lineFilter(e));
        setChecked(m_freqFilters[e], m_worker->freqFilter(e));
    }
    setChecked(ui->maxHold, m_worker->maxHold());

    const float scale = scaleRate();
    if (pa->elementCount() == 1) {
        for (QWidget* w : qAsConst(m_elementWidgets[0]))
            w->show();
        for (int e = 1; e < 3; ++e)
            for (QWidget* w : qAsConst(m_elementWidgets[e]))
                w->hide();
        ui->scalingSwitch2->hide();
        ui->scalingSwitch3->hide();
        m_wiringCombos[0]->hide();
        ui->label_14->hide();
        setFixedWidth(int(300 * scale));
    } else {
        for (int e = 0; e < 3; ++e)
            for (QWidget* w : qAsConst(m_elementWidgets[e]))
                w->show();
        // Every fill shows all three switches here. On models without display mirroring,
        // updateScalState hides the second and third again, so the order of the two calls decides
        // what is seen.
        for (QPushButton* s : {ui->scalingSwitch1, ui->scalingSwitch2, ui->scalingSwitch3})
            s->show();
        // Without mirroring, the second and third columns keep only their CT, VT, SF and ratio
        // fields; the titles hidden here are shown again below.
        if (!mirroring) {
            for (int e = 1; e < 3; ++e) {
                for (QWidget* w : {static_cast<QWidget*>(m_lineFilters[e]), static_cast<QWidget*>(m_freqFilters[e]),
                                   static_cast<QWidget*>(m_volCombos[e]), static_cast<QWidget*>(m_curCombos[e]),
                                   static_cast<QWidget*>(m_wiringCombos[e]), static_cast<QWidget*>(m_titleLabels[e]),
                                   static_cast<QWidget*>(m_sourceCombos[e]), static_cast<QWidget*>(m_extSwitches[e])})
                    w->hide();
            }
        }
        m_wiringCombos[0]->show();
        // This label is in no element list, so the loops above would not bring it back after a
        // fill for a single element had hidden it.
        ui->label_14->show();
        m_titleLabels[1]->show();
        m_titleLabels[2]->show();
        // Computed from a constant, so repeated fills give the same width: at a scale of 1.5 it is
        // 795.
        setFixedWidth(int(530 * scale));
    }

    setFixedHeight(int(525 * scale));
    // An unset property reads as false, so the first fill scales the widgets and later fills skip
    // it.
    if (!property("adjusted").toBool()) {
        QList<QWidget*> sized{ui->widget, ui->zero, ui->maxHold};
        for (int e = 0; e < 3; ++e) {
            sized += m_elementWidgets[e];
            // The switch and the box inside a line filter are not in the element list, which holds
            // only the combined widget, so they are added by hand.
            sized << m_lineFilters[e]->switchButton() << m_lineFilters[e]->comboBox();
        }
        sized << ui->scalingSwitch1 << ui->scalingSwitch2 << ui->scalingSwitch3;
        for (QLabel* label : {ui->label, ui->label_14, ui->label_3, ui->label_11, ui->label_7, ui->label_6,
                              ui->label_5, ui->label_4, ui->extSwitchLabel, ui->extRatioLabel, ui->extSwitchLabel_4,
                              ui->extSwitchLabel_5, ui->extSwitchLabel_2, ui->label_10, ui->extSwitchLabel_6})
            sized << label;
        for (QWidget* w : qAsConst(sized))
            adjustWidgetSize(w, ScaleBoth);
        setProperty("adjusted", true);
    }

    for (int e = 0; e < 3; ++e)
        setChecked(m_extSwitches[e], m_worker->isExtOn(e));
    // The wiring is one setting for the instrument, shown in the first column only. The loops
    // above may have shown the other two boxes, so this has to come after them.
    m_wiringCombos[1]->hide();
    m_wiringCombos[2]->hide();

    // The map is empty until the first fill, which is why updateScalState looks switches up with
    // value() and checks for null.
    m_scalingSwitches.clear();
    m_scalingSwitches.insert(0, ui->scalingSwitch1);
    m_scalingSwitches.insert(1, ui->scalingSwitch2);
    m_scalingSwitches.insert(2, ui->scalingSwitch3);

    ui->extRatioLabel->setVisible(m_worker->hasEx());
    {
        const QSignalBlocker blocker(m_wiringCombos[0]);
        m_wiringCombos[0]->setCurrentIndex(m_worker->wiring());
    }

    for (int e = 0; e < 3; ++e) {
        QString vol, cur;
        m_worker->rangeTexts(vol, cur, e);
        // The entries go in before the text, since the text belongs to the new list. In auto range
        // it can be one that is no entry, such as "15V(Auto)".
        m_volCombos[e]->setItems(m_worker->volRangeList());
        m_volCombos[e]->setCurrentText(vol);
        m_curCombos[e]->setItems(m_worker->curRangeList(e));
        m_curCombos[e]->setCurrentText(cur);
        {
            MyComboBox* source = m_sourceCombos[e];
            const QSignalBlocker blocker(source);
            source->setItems(m_worker->syncSourceList(), m_worker->syncSourceText(e));
        }
        for (QWidget* box : {m_volCombos[e], m_curCombos[e], m_sourceCombos[e]})
            fitTextWidth(box);
        // The full values are kept beside the fields, whose text is rounded: 1.23456 is shown as
        // "1.235".
        m_vt[e] = m_worker->vt(e);
        m_ct[e] = m_worker->ct(e);
        m_sf[e] = m_worker->sf(e);
        m_ratio[e] = m_worker->extRatio(e);
        m_ctEdits[e]->setText(numberText(m_ct[e]));
        m_vtEdits[e]->setText(numberText(m_vt[e]));
        m_sfEdits[e]->setText(numberText(m_sf[e]));
        m_ratioEdits[e]->setText(numberText(m_ratio[e]));
        setScalingEditorsEnabled(e, m_worker->isScalingOn());
        // The ratio follows its own element's external switch, while CT, VT and SF follow the
        // common scaling state.
        m_ratioEdits[e]->setEnabled(m_worker->isExtOn(e));
    }

    // Connected once only: connections to lambdas are never recognised as duplicates, so each
    // further fill would add another set. A scaling state reported before the first fill does not
    // reach the page this way; RangeModule notes it and replays it.
    if (!m_analyzerConnected) {
        m_analyzerConnected = true;
        connect(pa, &PowerAnalyzer::freqFilterChanged, this,
                [this](bool on, uint element) { syncFreqFilterSwitch(on, int(element)); });
        // One number carries both facts: 0 is off, and any other value is on and also the index of
        // the box entry. A status of 2 checks the switch and selects entry 2.
        connect(pa, &PowerAnalyzer::lineFilterChanged, this, [this](uint status, uint element) {
            syncLineFilterSwitch(status != 0, int(element));
            syncLineFilterIndex(status, int(element));
        });
        connect(pa, &PowerAnalyzer::maxHoldChanged, this, &RangeWidget::syncMaxHoldSwitch);
        connect(m_worker, &Range::rangWidgetScalState, this, &RangeWidget::updateScalState);
    }

    // A fresh state from the instrument: whatever waited is over.
    release();
}

void RangeWidget::relabel(MyComboBox* box, const QStringList& shown)
{
    // The same entries in the same order, only named anew: a list of
    // another length is not this box's list (the next refill brings it).
    if (!box || box->count() != shown.size())
        return;
    const QSignalBlocker blocker(box);
    const int index = box->currentIndex();
    // In auto range the box shows the range the instrument is on
    // ("15V(Auto)"), which is no entry of the list: that stays as it is.
    const QString text = box->currentText();
    // Has to be worked out before setItems replaces the entries. A box that is not editable always
    // shows one of its items, so only an editable one can hold a text of its own.
    const bool ownText = box->isEditable() && index >= 0 && text != box->itemText(index);
    box->setItems(shown);
    // The lengths are equal, so the old index is still valid; -1 stays "nothing selected".
    box->setCurrentIndex(index);
    if (ownText)
        box->setEditText(text);
}

void RangeWidget::setScalingEditorsEnabled(int element, bool enabled)
{
    m_ctEdits[element]->setEnabled(enabled);
    m_vtEdits[element]->setEnabled(enabled);
    m_sfEdits[element]->setEnabled(enabled);
}

// --- Following the worker and the analyzer --------------------------------------

void RangeWidget::updateVolList(int elementId)
{
    // The contains check matters because operator[] on an unknown element would insert a null
    // pointer and return it.
    if (!m_worker || !m_volCombos.contains(elementId))
        return;
    QString vol, cur;
    // rangeTexts delivers both texts at once; only the voltage is used here.
    m_worker->rangeTexts(vol, cur, elementId);
    m_volCombos[elementId]->setItems(m_worker->volRangeList());
    m_volCombos[elementId]->setCurrentText(vol);
    fitTextWidth(m_volCombos[elementId]);
}

void RangeWidget::updateCurList(int elementId)
{
    if (!m_worker || !m_curCombos.contains(elementId))
        return;
    QString vol, cur;
    m_worker->rangeTexts(vol, cur, elementId);
    // The current ranges are asked for per element, while the voltage list is the same for all.
    m_curCombos[elementId]->setItems(m_worker->curRangeList(elementId));
    m_curCombos[elementId]->setCurrentText(cur);
    fitTextWidth(m_curCombos[elementId]);
}

// Changes only the shown text and leaves the entries alone, unlike updateVolList, which also
// refills the list.
void RangeWidget::syncAutoVol(int elementId)
{
    if (!m_worker || !m_volCombos.contains(elementId))
        return;
    QString vol, cur;
    m_worker->rangeTexts(vol, cur, elementId);
    m_volCombos[elementId]->setCurrentText(vol);
}

void RangeWidget::syncAutoCur(int elementId)
{
    if (!m_worker || !m_curCombos.contains(elementId))
        return;
    QString vol, cur;
    m_worker->rangeTexts(vol, cur, elementId);
    m_curCombos[elementId]->setCurrentText(cur);
}

void RangeWidget::syncLineFilterSwitch(bool isOn, int elementId)
{
    if (m_lineFilters.contains(elementId))
        setChecked(m_lineFilters[elementId]->switchButton(), isOn);
}

void RangeWidget::syncLineFilterIndex(uint index, int elementId)
{
    if (!m_lineFilters.contains(elementId))
        return;
    MyComboBox* combo = m_lineFilters[elementId]->comboBox();
    // A status beyond the list leaves the selection as it was: with three entries, 5 is ignored.
    if (index < uint(combo->count())) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(int(index));
    }
}

void RangeWidget::syncFreqFilterSwitch(bool isOn, int elementId)
{
    if (m_freqFilters.contains(elementId))
        setChecked(m_freqFilters[elementId], isOn);
}

void RangeWidget::syncMaxHoldSwitch(bool isOn)
{
    setChecked(ui->maxHold, isOn);
}

// Sets the switches and the CT, VT and SF fields from the analyzer's state. Without mirroring, the
// one status read for element 0 is applied to all three columns, so their fields are enabled or
// disabled together.
void RangeWidget::updateScalState()
{
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    const bool mirroring = pa->isDisplayMirroring();
    for (int e = 0; e < 3; ++e) {
        // The models without display mirroring keep one scaling switch for
        // the instrument; their per-element key is not theirs to report.
        const bool on =
            mirroring ? pa->value(QStringLiteral("Element%1/POWER/SCalingSwitch").arg(e), false).toBool()
                      : pa->scalingStatus(0);
        if (QPushButton* s = m_scalingSwitches.value(e))
            setChecked(s, on);
        setScalingEditorsEnabled(e, on);
    }
    if (!mirroring) {
        ui->scalingSwitch2->hide();
        ui->scalingSwitch3->hide();
    }
}

void RangeWidget::onConfigUpdated()
{
    // The focus goes back only to the field that had it when the page was
    // locked: an instrument may send its configuration with every answer,
    // and the field the user is typing into now keeps the focus.
    const bool locked = !isEnabled();
    // Enabling comes before setFocus, since a disabled widget cannot take the focus, and after the
    // locked state has been read, which it would overwrite.
    setEnabled(true);
    if (locked && m_focusWidget)
        m_focusWidget->setFocus(Qt::OtherFocusReason);
    // Dropped even when the focus was not moved, so that a later release cannot pull it back to an
    // old field.
    m_focusWidget = nullptr;
}

void RangeWidget::closeBusyDialog()
{
    // The timer stops even when no dialog is open, so a late timeout cannot release the page
    // during a later wait.
    m_zeroTimer->stop();
    if (!m_busyDialog)
        return;
    m_busyDialog->hide();
    delete m_busyDialog;
    // Cleared so that the next call returns early and the destructor does not delete the dialog
    // twice.
    m_busyDialog = nullptr;
}

void RangeWidget::onZeroFinished()
{
    // Closes the dialog only; a locked page stays locked until onConfigUpdated or release.
    closeBusyDialog();
}

// The common way out of any wait: zero timeout, lost link, missing configuration answer or a fresh
// fill. It may be called when nothing is pending, and then has no effect.
void RangeWidget::release()
{
    closeBusyDialog();
    if (!isEnabled())
        setCurrentWidgetEnabled(true);
}

// Works on the single controls, not on the page. Qt remembers a child disabled explicitly, so
// locking and unlocking the page does not undo this. The scaling fields, the scaling switches and
// max hold are left alone.
void RangeWidget::setRangeSettingEnabled(bool state)
{
    for (int e = 0; e < 3; ++e) {
        m_volCombos[e]->setEnabled(state);
        m_wiringCombos[e]->setEnabled(state);
        m_curCombos[e]->setEnabled(state);
        m_lineFilters[e]->setEnabled(state);
        m_freqFilters[e]->setEnabled(state);
        m_sourceCombos[e]->setEnabled(state);
        m_extSwitches[e]->setEnabled(state);
    }
    ui->zero->setEnabled(state);
}

void RangeWidget::setCurrentWidgetEnabled(bool enable)
{
    // Read before disabling, because a disabled widget loses the focus.
    if (!enable)
        m_focusWidget = focusWidget();
    setEnabled(enable);
    if (enable && m_focusWidget) {
        m_focusWidget->setFocus(Qt::OtherFocusReason);
        m_focusWidget = nullptr;
    }
}

// Returns -1 for a null pointer or any object that is not an ElementLineEdit, so the result must
// be checked before it is used as an index.
int RangeWidget::getEditorElement(QObject* editor)
{
    auto* edit = qobject_cast<ElementLineEdit*>(editor);
    return edit ? edit->element() : -1;
}

void RangeWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi can rewrite the boxes' entries, so their state is saved before it and put
        // back after.
        const auto combos = saveComboBoxStates(this);
        ui->retranslateUi(this);
        tidyElementTitles();
        restoreComboBoxStates(combos);
        // The sync sources and the ranges' "Auto" are shown by name in the
        // new language (the instrument is sent its own names whatever the
        // language); each range box keeps its item.
        for (int e = 0; m_worker && e < 3; ++e) {
            MyComboBox* source = m_sourceCombos.value(e);
            if (!source)
                continue;
            const QSignalBlocker blocker(source);
            source->setItems(m_worker->syncSourceList(), m_worker->syncSourceText(e));
            relabel(m_volCombos.value(e), m_worker->volRangeList());
            relabel(m_curCombos.value(e), m_worker->curRangeList(e));
        }
        // Comes last, when all texts are in the new language, as their widths may differ.
        fitTextWidths(this);
    }
    QFrame::changeEvent(event);
}
