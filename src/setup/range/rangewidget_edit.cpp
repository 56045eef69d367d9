// The range page's edits: which elements an edit reaches through the wiring,
// what the page shows and locks on the way, and the question before the
// zero calibration. The worker sends the commands.

#include "controls/busydialog.h"
#include "controls/combinedwidget.h"
#include "controls/custommessagebox.h"
#include "controls/elementlineedit.h"
#include "controls/mycombobox.h"
#include "core/poweranalyzer.h"
#include "setup/range/range.h"
#include "setup/range/rangewidget.h"
#include "ui_rangewidget.h"

#include <QSettings>
#include <QTimer>

// Finds the element from the "channel" property of the control whose signal is running the slot.
// Without a sender, without a numeric property, or with a value outside 0 to 2 the result is -1,
// which the edit slots take as nothing to edit. A control wired to these slots therefore needs
// that property.
int RangeWidget::senderElement() const
{
    const QObject* from = sender();
    if (!from)
        return -1;
    bool ok = false;
    const int element = from->property("channel").toInt(&ok);
    return ok && element >= 0 && element < 3 ? element : -1;
}

// The analyzer fills the list. An element outside 0 to 2 gives an empty list, so the loops over it
// do nothing.
QList<int> RangeWidget::wiringGroup(int element) const
{
    QList<int> group;
    if (element >= 0 && element < 3)
        PowerAnalyzer::instance()->wiringGroup(element, group);
    return group;
}

// May be called repeatedly within one edit, as editNumber() does for each changed element: once
// the page is disabled, further calls do nothing.
void RangeWidget::lock()
{
    if (isEnabled())
        setCurrentWidgetEnabled(false);
}

// Belongs at the end of an edit, after the last call to the worker, because only then does
// isAwaitingConfig() tell whether any part of the edit is waiting for the instrument. With the
// worker gone nothing can be awaited, so the page opens too.
void RangeWidget::unlockIfIdle()
{
    if (!isEnabled() && (!m_worker || !m_worker->isAwaitingConfig()))
        setCurrentWidgetEnabled(true);
}

void RangeWidget::setVoltage(QString voltage)
{
    const int e = senderElement();
    if (!m_worker || e < 0)
        return;
    lock();
    for (int g : wiringGroup(e)) {
        m_worker->setVolRange(voltage, g);
        m_volCombos[g]->setCurrentText(voltage);
    }
    unlockIfIdle();
}

void RangeWidget::setCurrent(QString current)
{
    const int e = senderElement();
    if (!m_worker || e < 0)
        return;
    lock();
    for (int g : wiringGroup(e)) {
        m_worker->setCurRange(current, g);
        m_curCombos[g]->setCurrentText(current);
    }
    unlockIfIdle();
}

// Unlike the range setters, this one does not lock the page.
void RangeWidget::setSource(QString source)
{
    const int e = senderElement();
    if (!m_worker || e < 0)
        return;
    for (int g : wiringGroup(e)) {
        m_worker->setSyncSource(source, g);
        m_sourceCombos[g]->setCurrentText(source);
    }
}

// Scaling is switched off for all three elements before the new wiring goes out. Picking the
// wiring already in force returns first, so it leaves scaling as it is.
void RangeWidget::setWiring(int wiringType)
{
    if (!m_worker || wiringType == m_worker->wiring())
        return;
    for (int i = 0; i < 3; ++i) {
        if (QPushButton* s = m_scalingSwitches.value(i))
            setChecked(s, false);
        setScalingEditorsEnabled(i, false);
        m_worker->setScalingOn(i, false);
    }
    lock();
    m_worker->setWiring(wiringType);
    // With wiring 0 no settings are copied: each element keeps its own ranges, sync source and
    // sensor switch.
    if (wiringType == 0) {
        unlockIfIdle();
        return;
    }

    // Element 0's settings go to every element now wired with it.
    QString vol, cur;
    m_worker->rangeTexts(vol, cur, 0);
    // An element in auto range passes on "Auto", by the name its list
    // shows it.
    const QString autoMark = QStringLiteral("(Auto)");
    // The text read for an element in auto range ends in "(Auto)"; it is replaced as a whole by
    // the label of the "Auto" entry, so the group gets auto range and not the range momentarily in
    // use.
    if (vol.endsWith(autoMark))
        vol = Range::rangeLabel(QStringLiteral("Auto"));
    if (cur.endsWith(autoMark))
        cur = Range::rangeLabel(QStringLiteral("Auto"));
    const QString source = m_worker->syncSourceText(0);
    const bool ext = m_worker->isExtOn(0);
    for (int g : wiringGroup(0)) {
        m_worker->setExtOn(ext, g);
        setChecked(m_extSwitches[g], ext);
        m_worker->setVolRange(vol, g);
        m_worker->setCurRange(cur, g);
        m_volCombos[g]->setCurrentText(vol);
        m_curCombos[g]->setCurrentText(cur);
        m_worker->setSyncSource(source, g);
        m_sourceCombos[g]->setCurrentText(source);
        m_ratioEdits[g]->setEnabled(ext);
    }
    unlockIfIdle();
}

// The sender is checked only after locking, so the closing unlockIfIdle() has to run on every
// path, also when there is no worker or no element.
void RangeWidget::setExtOn(bool isOn)
{
    lock();
    const int e = senderElement();
    if (m_worker && e >= 0) {
        if (isMirroring()) {
            for (int g : wiringGroup(e)) {
                m_worker->setExtOn(isOn, g);
                m_ratioEdits[g]->setEnabled(isOn);
                setChecked(m_extSwitches[g], isOn);
            }
        } else {
            // One sensor switch for the whole instrument.
            m_worker->setExtOn(isOn, 0);
            for (int g = 0; g < 3; ++g)
                m_ratioEdits[g]->setEnabled(isOn);
        }
    }
    unlockIfIdle();
}

// Common path of the VT, CT, SF and ratio editors. For example, "0" typed as VT becomes 0.001 and
// is shown in every editor of the wiring group; only elements that stored another value are sent
// the new one.
void RangeWidget::editNumber(Number kind, int element)
{
    if (!m_worker || element < 0 || element > 2)
        return;
    const QMap<int, ElementLineEdit*>& edits = kind == Number::Vt   ? m_vtEdits
                                               : kind == Number::Ct ? m_ctEdits
                                               : kind == Number::Sf ? m_sfEdits
                                                                    : m_ratioEdits;
    float* stored = kind == Number::Vt ? m_vt : kind == Number::Ct ? m_ct : kind == Number::Sf ? m_sf : m_ratio;
    // toFloat() gives 0 for empty or unreadable text, so that also ends up as 0.001 and a factor
    // of zero never reaches the worker.
    float value = edits[element]->text().toFloat();
    if (value == 0.0f)
        value = 0.001f;
    for (int g : wiringGroup(element)) {
        edits[g]->setText(numberText(value));
        // The editor text is already rewritten in the page's number form at this point; an
        // unchanged value just sends nothing and does not lock.
        if (stored[g] == value)
            continue;
        stored[g] = value;
        lock();
        switch (kind) {
        case Number::Vt:
            m_worker->setVt(g, value);
            break;
        case Number::Ct:
            m_worker->setCt(g, value);
            break;
        case Number::Sf:
            m_worker->setSf(g, value);
            break;
        case Number::Ratio:
            m_worker->setExtRatio(g, value);
            break;
        }
    }
    unlockIfIdle();
}

void RangeWidget::setVt()
{
    editNumber(Number::Vt, senderElement());
}

void RangeWidget::setCt()
{
    editNumber(Number::Ct, senderElement());
}

void RangeWidget::setSf()
{
    editNumber(Number::Sf, senderElement());
}

void RangeWidget::setExtRatio()
{
    editNumber(Number::Ratio, getEditorElement(sender()));
}

// The element comes from looking the clicked button up in m_scalingSwitches, not from a property;
// any other sender gives -1 and is ignored.
void RangeWidget::setScalingOn(bool isOn)
{
    auto* clicked = qobject_cast<QPushButton*>(sender());
    const int a = clicked ? m_scalingSwitches.key(clicked, -1) : -1;
    if (!m_worker || a < 0)
        return;
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    if (QSettings* mirror = pa->settingsMirror())
        mirror->setValue(QStringLiteral("Element%1/POWER/SCalingSwitch").arg(a), isOn);
    lock();
    const int w = m_worker->wiring();
    // Decides how far the click reaches. With wiring 1 or 2, element 2 stands alone, while a click
    // on element 0 or 1 switches both. With wiring 0 each element is alone; any other wiring
    // switches all three.
    if (w == 0 || ((w == 1 || w == 2) && a == 2)) {
        setScalingEditorsEnabled(a, isOn);
        m_worker->setScalingOn(a, isOn);
        unlockIfIdle();
        return;
    }
    const int n = (w == 1 || w == 2) ? 2 : 3;
    for (int i = 0; i < n; ++i) {
        setScalingEditorsEnabled(i, isOn);
        if (QPushButton* s = m_scalingSwitches.value(i))
            setChecked(s, isOn);
        m_worker->setScalingOn(i, isOn);
    }
    unlockIfIdle();
}

void RangeWidget::onLineFilterChanged(bool isOn)
{
    const int e = senderElement();
    if (m_worker && e >= 0)
        m_worker->setLineFilter(isOn, e);
}

// A negative index means no selection and must be dropped before the cast, which would turn -1
// into a huge unsigned number. Like the filter switches, this reaches only the named element, not
// its wiring group.
void RangeWidget::onLineFilterChanged(int index)
{
    const int e = senderElement();
    if (m_worker && e >= 0 && index >= 0)
        m_worker->setLineFilterIndex(uint(index), e);
}

void RangeWidget::onFreqFilterChanged(bool isOn)
{
    const int e = senderElement();
    if (m_worker && e >= 0)
        m_worker->setFreqFilter(isOn, e);
}

void RangeWidget::onMaxHoldChanged(bool isOn)
{
    if (m_worker)
        m_worker->setMaxHold(isOn);
}

// Only the answer 1 goes on. An earlier busy dialog is closed first, since m_busyDialog is
// overwritten just after, and the timer runs before zero() is called.
void RangeWidget::onZeroBtnClicked()
{
    if (!m_worker)
        return;
    if (CustomMessageBox::question(tr("Calibration"), tr("Do you want set to calibrate?")) != 1)
        return;
    lock();
    closeBusyDialog();
    m_busyDialog = new BusyDialog(nullptr);
    m_busyDialog->setText(tr("Calibration..."));
    m_busyDialog->show();
    // The instrument may never answer: the dialog must not stay for good.
    m_zeroTimer->start();
    m_worker->zero();
    unlockIfIdle();
}
