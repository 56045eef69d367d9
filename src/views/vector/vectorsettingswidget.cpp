/*
 * Connects the controls of the settings page to the worker, which stays the owner of the values
 * shown. A change to a pane first fetches the worker's list, edits the entry of the current pane,
 * hands the whole list back and only then sends the matching command. In the other direction the
 * worker's signals refill the controls. The two static repairs work on a worker alone and share no
 * state with the page.
 */
#include "views/vector/vectorsettingswidget.h"

#include "controls/dpiscale.h"
#include "controls/textfit.h"
#include "controls/languagechange.h"
#include "controls/mylineedit.h"
#include "controls/myradiobutton.h"
#include "views/vector/vectorworker.h"

#include "ui_vectorsettingswidget.h"

#include <QButtonGroup>
#include <QEvent>

namespace {

QString scaleText(float scale)
{
    return QString::number(double(scale), 'f', 1);
}

bool scaleInRange(float scale)
{
    // Written so that a value that is not a number is out of range too.
    return scale >= VectorSettingRules::MinScale && scale <= VectorSettingRules::MaxScale;
}

} // namespace

VectorSettingsWidget::VectorSettingsWidget(QWidget* parent)
    : QTabWidget(parent), ui(new Ui::VectorSettingsWidget), m_splitGroup(new QButtonGroup(this)),
      m_viewGroup(new QButtonGroup(this)), m_channelGroup(new QButtonGroup(this))
{
    ui->setupUi(this);
    m_settings = VectorSettingRules::normalized(VectorSettings());

    const QList<QWidget*> scaled = {ui->Single,     ui->Dual,         ui->Trisection,  ui->Quartered,
                                    ui->splitLabel, ui->isLabelOn,    ui->labelLabel,  ui->View1,
                                    ui->View2,      ui->View3,        ui->View4,       ui->Element1,
                                    ui->Element2,   ui->Element3,     ui->Wiring,      ui->elementLabel,
                                    ui->isSyncMode, ui->syncLabel,    ui->URatio,      ui->uRatioLabel,
                                    ui->IRatio,     ui->iRatioLabel};
    for (QWidget* w : scaled)
        adjustWidgetSize(w, ScaleBoth);
    fitTextWidths(this);

    m_splitGroup->setObjectName(QStringLiteral("splitGroup"));
    m_viewGroup->setObjectName(QStringLiteral("viewGroup"));
    m_channelGroup->setObjectName(QStringLiteral("channelGroup"));
    // The ids carry meaning: a split id is the pane count less one, so id 2 asks for three panes,
    // a view id is the pane's index, and a channel id is the element value stored in
    // VectorSetting, which makes Wiring 3.
    m_splitGroup->addButton(ui->Single, 0);
    m_splitGroup->addButton(ui->Dual, 1);
    m_splitGroup->addButton(ui->Trisection, 2);
    m_splitGroup->addButton(ui->Quartered, 3);
    m_viewGroup->addButton(ui->View1, 0);
    m_viewGroup->addButton(ui->View2, 1);
    m_viewGroup->addButton(ui->View3, 2);
    m_viewGroup->addButton(ui->View4, 3);
    m_channelGroup->addButton(ui->Element1, 0);
    m_channelGroup->addButton(ui->Element2, 1);
    m_channelGroup->addButton(ui->Element3, 2);
    m_channelGroup->addButton(ui->Wiring, 3);

    // idClicked and clicked come from a user's click or from click(), not from setChecked(), so
    // refilling the buttons from the worker does not send their values back to it.
    connect(m_splitGroup, &QButtonGroup::idClicked, this,
            &VectorSettingsWidget::setSplitCount);
    connect(ui->isLabelOn, &QAbstractButton::clicked, this, &VectorSettingsWidget::setLabelOn);
    connect(m_channelGroup, &QButtonGroup::idClicked, this,
            &VectorSettingsWidget::setElement);
    connect(ui->isSyncMode, &QAbstractButton::clicked, this, &VectorSettingsWidget::setSyncMode);
    connect(ui->URatio, &MyLineEdit::editingFinished, this, &VectorSettingsWidget::setURatio);
    connect(ui->IRatio, &MyLineEdit::editingFinished, this, &VectorSettingsWidget::setIRatio);
    connect(m_viewGroup, &QButtonGroup::idClicked, this,
            &VectorSettingsWidget::setCurrentView);

    for (MyLineEdit* edit : {ui->URatio, ui->IRatio}) {
        edit->setValidatorType(MyLineEdit::DoubleType);
        edit->setRange(double(VectorSettingRules::MinScale), double(VectorSettingRules::MaxScale));
        edit->setDigits(4, 1);
    }
}

VectorSettingsWidget::~VectorSettingsWidget()
{
    delete ui;
}

// Fills nothing in by itself: the controls take the worker's values at its first signal. Unique
// connections keep a second call with the same worker from running the slots twice.
void VectorSettingsWidget::setWorker(Vector* worker)
{
    m_worker = worker;
    if (!worker)
        return;
    connect(worker, &Vector::factoryResetting, this, &VectorSettingsWidget::setUIDatas, Qt::UniqueConnection);
    connect(worker, &Vector::firstDataArrived, this, &VectorSettingsWidget::onFirstDataArrived,
            Qt::UniqueConnection);
    connect(worker, &Vector::wiringTypeChanged, this, &VectorSettingsWidget::onWiringTypeChanged,
            Qt::UniqueConnection);
}

// The reference points into m_settings and holds until the list is assigned again, which the next
// call of entry() does. Without a worker it is the first pane's entry.
VectorSetting& VectorSettingsWidget::entry()
{
    // The copy follows the worker: its list may have changed meanwhile (the
    // settings file, the instrument), and handing a stale copy back would
    // undo that.
    m_settings = VectorSettingRules::normalized(m_worker ? m_worker->vectorSettings() : m_settings);
    const int view = m_worker ? m_worker->currentView() : 0;
    return m_settings[qBound(0, view, VectorSettingRules::PaneCount - 1)];
}

// Passes the whole list, so the caller needs entry() shortly before; an older copy would overwrite
// the other panes too.
void VectorSettingsWidget::handOver()
{
    if (m_worker)
        m_worker->setVectorSettings(m_settings);
}

void VectorSettingsWidget::checkButton(QButtonGroup* group, int id)
{
    if (QAbstractButton* b = group->button(id))
        b->setChecked(true);
}

// --- User changes -------------------------------------------------------------------

void VectorSettingsWidget::setSplitCount(int id)
{
    if (m_worker)
        m_worker->setSplitCount(id + 1);
}

void VectorSettingsWidget::setLabelOn(bool isLabelOn)
{
    if (m_worker)
        m_worker->setLabelOn(isLabelOn);
}

void VectorSettingsWidget::setCurrentView(int id)
{
    if (!m_worker)
        return;
    // The worker switches first because entry() picks the pane by the worker's current view; the
    // other way round the fields would show the pane just left.
    m_worker->setCurrentView(id);
    const VectorSetting& e = entry();
    checkButton(m_channelGroup, e.element);
    ui->isSyncMode->setChecked(e.isSync);
    ui->URatio->setText(scaleText(e.voltScale));
    ui->IRatio->setText(scaleText(e.currentScale));
}

void VectorSettingsWidget::setElement(int element)
{
    if (!m_worker)
        return;
    entry().element = element;
    handOver();
    m_worker->sendItem(element);
}

void VectorSettingsWidget::setURatio()
{
    if (!m_worker)
        return;
    VectorSetting& e = entry();
    const float value = ui->URatio->text().toFloat();
    // The field reports the end of an edit once more when it gives up the
    // focus: an unchanged value sends nothing again.
    if (value == e.voltScale && (!e.isSync || value == e.currentScale))
        return;
    e.voltScale = value;
    // Linked scales move together: with both at 1.0, typing 2.5 here puts 2.5 into both fields and
    // both members, while one command, the voltage one, goes out.
    if (e.isSync) {
        ui->IRatio->setText(ui->URatio->text());
        e.currentScale = e.voltScale;
    }
    // Copied before the hand-over, because a slot run by the worker's signal may reach entry() and
    // replace the list that e points into.
    const float scale = e.voltScale;
    handOver();
    m_worker->sendUScale(scale);
}

void VectorSettingsWidget::setIRatio()
{
    if (!m_worker)
        return;
    VectorSetting& e = entry();
    const float value = ui->IRatio->text().toFloat();
    // With linked scales the value must match both members to count as unchanged, so finishing an
    // edit also brings two differing scales together.
    if (value == e.currentScale && (!e.isSync || value == e.voltScale))
        return;
    e.currentScale = value;
    if (e.isSync) {
        ui->URatio->setText(ui->IRatio->text());
        e.voltScale = e.currentScale;
    }
    const float scale = e.currentScale;
    handOver();
    m_worker->sendIScale(scale);
}

void VectorSettingsWidget::setSyncMode(bool isSync)
{
    if (!m_worker)
        return;
    // Stored and handed over first: setURatio and setIRatio, started below, read the flag from the
    // worker to decide whether to set both scales.
    entry().isSync = isSync;
    handOver();
    m_worker->sendLinked(isSync);
    if (!isSync)
        return;
    // The larger scale wins.
    const VectorSetting e = entry();
    // Emitting the signal runs the slot as if the user had typed: with 5.0 and 2.0 the current
    // field gets 5.0, and setIRatio stores 5.0 for both. Equal scales need nothing. The entry is a
    // copy because those slots replace the list.
    if (e.voltScale > e.currentScale) {
        ui->IRatio->setText(scaleText(e.voltScale));
        emit ui->IRatio->editingFinished();
    } else if (e.voltScale < e.currentScale) {
        ui->URatio->setText(scaleText(e.currentScale));
        emit ui->URatio->editingFinished();
    }
}

void VectorSettingsWidget::setUIDatas()
{
    if (!m_worker)
        return;
    checkButton(m_splitGroup, m_worker->splitCount() - 1);
    ui->isLabelOn->setChecked(m_worker->isLabelOn());
    checkButton(m_viewGroup, m_worker->currentView());
    // Before entry() below, so that the fields show the repaired scales.
    repairShownPane(m_worker);
    const VectorSetting& e = entry();
    ui->isSyncMode->setChecked(e.isSync);
    checkButton(m_channelGroup, e.element);
    ui->URatio->setText(scaleText(e.voltScale));
    ui->IRatio->setText(scaleText(e.currentScale));
}

// Looks at the current pane alone, and a scale out of range goes to 1, not to the nearer limit:
// 250 becomes 1. A list that needed no repair is not handed over, because setVectorSettings
// announces every call.
void VectorSettingsWidget::repairShownPane(Vector* worker)
{
    if (!worker)
        return;
    // The worker keeps exactly four entries; a longer list would be cut here
    // and handed back.
    const VectorSettings stored = worker->vectorSettings();
    VectorSettings list = VectorSettingRules::normalized(stored);
    VectorSetting& e = list[qBound(0, worker->currentView(), VectorSettingRules::PaneCount - 1)];
    bool repaired = stored.size() != list.size();
    if (!scaleInRange(e.voltScale)) {
        e.voltScale = 1.0f;
        repaired = true;
    }
    if (!scaleInRange(e.currentScale)) {
        e.currentScale = 1.0f;
        repaired = true;
    }
    if (repaired)
        worker->setVectorSettings(list);
}

void VectorSettingsWidget::dropWiringElement(Vector* worker)
{
    if (!worker)
        return;
    const VectorSettings held = VectorSettingRules::normalized(worker->vectorSettings());
    VectorSettings list = held;
    const int view = qBound(0, worker->currentView(), VectorSettingRules::PaneCount - 1);
    // The current pane goes first and with a command; the other panes are changed in the list
    // alone. With elements 3, 3, 0, 1 and view 0 the worker gets 0, 3, 0, 1 and then 0, 0, 0, 1.
    if (list.at(view).element == VectorSettingRules::WiringElement) {
        // As a click on element 1 would.
        list[view].element = 0;
        worker->setVectorSettings(list);
        worker->sendItem(0);
    }
    for (VectorSetting& s : list) {
        if (s.element > 2)
            s.element = 0;
    }
    // Handed over only when it changes something: on a display-mirroring
    // model the first pane holds the instrument's values, which must not
    // reach the settings file as the program's own.
    if (list != held)
        worker->setVectorSettings(list);
}

// --- Instrument changes ---------------------------------------------------------------

void VectorSettingsWidget::onFirstDataArrived(int elementCount)
{
    // All three are shown first, so that buttons hidden for an earlier instrument come back; a
    // count other than 1 or 2 leaves them all visible.
    ui->Element1->show();
    ui->Element2->show();
    ui->Element3->show();
    if (elementCount == 1) {
        ui->Element2->hide();
        ui->Element3->hide();
    } else if (elementCount == 2) {
        ui->Element3->hide();
    }
    setUIDatas();
}

void VectorSettingsWidget::onWiringTypeChanged(int wiringType)
{
    if (wiringType != 0) {
        ui->Wiring->show();
        return;
    }
    ui->Wiring->hide();
    if (m_worker)
        m_settings = VectorSettingRules::normalized(m_worker->vectorSettings());
    // click() rather than setChecked(): it runs setElement(0), which stores the element and sends
    // its command for the current pane. That call also replaces m_settings, so the loop below
    // works on the newer list.
    if (ui->Wiring->isChecked())
        ui->Element1->click();
    for (int k = 0; k < VectorSettingRules::PaneCount; ++k) {
        if (m_settings[k].element > 2)
            m_settings[k].element = 0;
        handOver();
    }
}

void VectorSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        const QList<LineEditState> edits = saveLineEditStates(this);
        // Retranslating sets the form's texts again; the edit states are saved around it so that
        // typed values survive, and the widths are fitted last, to the new texts.
        ui->retranslateUi(this);
        restoreLineEditStates(edits);
        fitTextWidths(this);
    }
    QTabWidget::changeEvent(event);
}
