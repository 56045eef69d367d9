#include "store/storesettingswidget.h"

#include "controls/dpiscale.h"
#include "controls/intvalidator.h"
#include "controls/textfit.h"
#include "core/poweranalyzer.h"
#include "store/store.h"

#include "ui_storesettingswidget.h"

#include <QButtonGroup>
#include <QKeyEvent>
#include <QShowEvent>

#include <iterator>

namespace {

struct Box
{
    const char* object;
    const char* item; // the name the worker knows the item by
};

// The boxes of each group, in the order their names are sent. The item name
// comes from here rather than from the box's text, so a translated text can
// never turn into a name the worker does not know.
const Box kBasic[] = {
    {"cb_Urms", "Urms"},     {"cb_Umn", "Umn"},       {"cb_Udc", "Udc"},       {"cb_UPeakP", "U+peak"},
    {"cb_UPeakN", "U-peak"}, {"cb_FU", "FreqU"},      {"cb_CfU", "CfU"},       {"cb_Irms", "Irms"},
    {"cb_Imn", "Imn"},       {"cb_Idc", "Idc"},       {"cb_IPeakP", "I+peak"}, {"cb_IPeakN", "I-peak"},
    {"cb_FI", "FreqI"},      {"cb_CfI", "CfI"},       {"cb_P", "P"},           {"cb_S", "S"},
    {"cb_Q", "Q"},           {"cb_PPeakP", "P+peak"}, {"cb_PPeakN", "P-peak"}, {"cb_Lambda", "λ"},
    {"cb_Phi", "φ"},         {"cb_Time", "Time"},     {"cb_W", "WP"},          {"cb_WP", "WP+"},
    {"cb_WN", "WP-"},        {"cb_q", "q"},           {"cb_qP", "q+"},         {"cb_qN", "q-"},
    {"cb_Math", "Math"}};

const Box kHarmonic[] = {{"cb_Urms_k", "U(*)"},    {"cb_Irms_k", "I(*)"},    {"cb_P_k", "P(*)"},
                         {"cb_S_k", "S(*)"},       {"cb_Q_k", "Q(*)"},       {"cb_Lambda_k", "λ(*)"},
                         {"cb_Phi_k", "φ(*)"},     {"cb_PhiU_k", "φU(*)"},   {"cb_PhiI_k", "φI(*)"},
                         {"cb_Uhdf_k", "Uhdf(*)"}, {"cb_Ihdf_k", "Ihdf(*)"}, {"cb_Phdf_k", "Phdf(*)"},
                         {"cb_Uthd", "Uthd"},      {"cb_Ithd", "Ithd"}};

// The first 19 are the basic items of the sum, the other 17 its differences.
const Box kSigmaBasic[] = {{"cb_Urms_S", "Urms"},     {"cb_Umn_S", "Umn"},       {"cb_Udc_S", "Udc"},
                           {"cb_Irms_S", "Irms"},     {"cb_Imn_S", "Imn"},       {"cb_Idc_S", "Idc"},
                           {"cb_P_S", "P"},           {"cb_S_S", "S"},           {"cb_Q_S", "Q"},
                           {"cb_Lambda_S", "λ"},      {"cb_Phi_S", "φ"},         {"cb_Time_S", "Time"},
                           {"cb_W_S", "WP"},          {"cb_WP_S", "WP+"},        {"cb_WN_S", "WP-"},
                           {"cb_q_S", "q"},           {"cb_qP_S", "q+"},         {"cb_qN_S", "q-"},
                           {"cb_Math_S", "Math"},     {"cb_DU1_S", "∆U1"},       {"cb_DU2_S", "∆U2"},
                           {"cb_DU3_S", "∆U3"},       {"cb_DUS_S", "∆U∑"},       {"cb_DUMN1_S", "∆Umn1"},
                           {"cb_DUMN2_S", "∆Umn2"},   {"cb_DUMN3_S", "∆Umn3"},   {"cb_DUMNS_S", "∆Umn∑"},
                           {"cb_DURMS1_S", "∆Urms1"}, {"cb_DURMS2_S", "∆Urms2"}, {"cb_DURMS3_S", "∆Urms3"},
                           {"cb_DURMSS_S", "∆Urms∑"}, {"cb_DI_S", "∆I"},         {"cb_DP1_S", "∆P1"},
                           {"cb_DP2_S", "∆P2"},       {"cb_DP3_S", "∆P3"},       {"cb_DPS_S", "∆P∑"}};
constexpr int kFirstDifference = 19;

const Box kSigmaHarmonic[] = {{"cb_Urms_k_S", "U(*)"}, {"cb_Irms_k_S", "I(*)"}, {"cb_P_k_S", "P(*)"},
                              {"cb_S_k_S", "S(*)"},    {"cb_Q_k_S", "Q(*)"},    {"cb_Lambda_k_S", "λ(*)"}};

const char kItemName[] = "storeItemName";

QString itemName(const QAbstractButton* box)
{
    return box->property(kItemName).toString();
}

} // namespace

StoreSettingsWidget::StoreSettingsWidget(QWidget* parent)
    : QTabWidget(parent), ui(new Ui::StoreSettingsWidget)
{
    ui->setupUi(this);
    buildGroups();
    ui->elementSigma->setVisible(m_wiringGroup != 0);

    ui->countEdit->setValidator(new IntValidator(0, 99999, this));
    ui->countEdit->installEventFilter(this);
    ui->intervalEdit->setMaximum(359999);
    ui->stopTimeEdit->setMaximum(36000000);
    ui->stopTimeEdit->setMinimum(1);
    showHarmonicSections();

    connect(ui->manualRadio, &QAbstractButton::clicked, this,
            [this](bool checked) { onModeClicked(0, checked); });
    connect(ui->timerRadio, &QAbstractButton::clicked, this,
            [this](bool checked) { onModeClicked(1, checked); });
    connect(ui->countEdit, &QLineEdit::editingFinished, this, &StoreSettingsWidget::onCountEdited);
    connect(ui->intervalEdit, &CustomTimeEdit::timeChanged, this, &StoreSettingsWidget::onIntervalEdited);
    connect(ui->stopTimeEdit, &CustomTimeEdit::timeChanged, this, &StoreSettingsWidget::onStopTimeEdited);
    connect(ui->buttonGroupElement, &QButtonGroup::idClicked, this, &StoreSettingsWidget::onElementClicked);
    connect(ui->buttonGroupProject, &QButtonGroup::idClicked, this, &StoreSettingsWidget::onProjectClicked);
    connect(ui->allOnButton, &QAbstractButton::clicked, this, [this] { onQuickSelection(true); });
    connect(ui->allOffButton, &QAbstractButton::clicked, this, [this] { onQuickSelection(false); });
    for (QButtonGroup* g : {m_basicGroup, m_harmonicGroup, m_sigmaBasicGroup, m_sigmaHarmonicGroup})
        connect(g, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
                &StoreSettingsWidget::onItemClicked);
    connect(m_waveGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &StoreSettingsWidget::onItemClickedExt);

    QList<QWidget*> scaled = {
        ui->label_36,       ui->label_35,     ui->label_33,       ui->label_34,      ui->label,
        ui->label_39,       ui->label_38,     ui->label_41,       ui->label_42,      ui->haTitleLbl_2,
        ui->haTitleLbl_3,   ui->label_2,      ui->manualRadio,    ui->timerRadio,    ui->countEdit,
        ui->intervalEdit,   ui->stopTimeEdit, ui->numlist,        ui->wavelist,      ui->element1,
        ui->element2,       ui->element3,     ui->elementSigma,   ui->allOnButton,   ui->allOffButton,
        ui->elementFrame_2, ui->haFrame_2,    ui->elementFrame_3, ui->haFrame_3,     ui->page_num,
        ui->page_wave,      ui->page_element, ui->page_wiring,    ui->stackedWidget, ui->stackedWidget_2};
    for (QWidget* w : qAsConst(scaled))
        adjustWidgetSize(w, ScaleBoth);
    for (QCheckBox* box : m_itemButtons)
        adjustWidgetSize(box, ScaleBoth);
    for (QCheckBox* box : m_sigmaItemButtons)
        adjustWidgetSize(box, ScaleBoth);
    fitTextWidths(this);
}

StoreSettingsWidget::~StoreSettingsWidget()
{
    delete ui;
}

void StoreSettingsWidget::buildGroups()
{
    auto fill = [this](QButtonGroup*& group, const Box* boxes, int n, QMap<QString, QCheckBox*>* map) {
        group = new QButtonGroup(this);
        group->setExclusive(false);
        for (int i = 0; i < n; ++i) {
            auto* box = findChild<QCheckBox*>(QLatin1String(boxes[i].object));
            Q_ASSERT(box);
            const QString name = QString::fromUtf8(boxes[i].item);
            box->setProperty(kItemName, name);
            group->addButton(box);
            map->insert(name, box);
        }
    };
    fill(m_basicGroup, kBasic, int(std::size(kBasic)), &m_itemButtons);
    fill(m_harmonicGroup, kHarmonic, int(std::size(kHarmonic)), &m_itemButtons);
    fill(m_sigmaBasicGroup, kSigmaBasic, int(std::size(kSigmaBasic)), &m_sigmaItemButtons);
    fill(m_sigmaHarmonicGroup, kSigmaHarmonic, int(std::size(kSigmaHarmonic)), &m_sigmaItemButtons);
    m_waveGroup = new QButtonGroup(this);
    m_waveGroup->setExclusive(false);
    m_waveGroup->addButton(ui->itemU);
    m_waveGroup->addButton(ui->itemI);

    ui->buttonGroupProject->setId(ui->numlist, 0);
    ui->buttonGroupProject->setId(ui->wavelist, 1);
    ui->buttonGroupElement->setId(ui->element1, 0);
    ui->buttonGroupElement->setId(ui->element2, 1);
    ui->buttonGroupElement->setId(ui->element3, 2);
    ui->buttonGroupElement->setId(ui->elementSigma, 3);
}

void StoreSettingsWidget::setWorker(Store* worker)
{
    if (!worker)
        return;
    m_worker = worker;
    ui->element1->setChecked(true);
    m_currentElement = -1;
    selectElement(0);
}

bool StoreSettingsWidget::isMirroring() const
{
    return m_worker && m_worker->powerAnalyzer() && m_worker->powerAnalyzer()->isDisplayMirroring();
}

bool StoreSettingsWidget::isWaveList() const
{
    return ui->wavelist->isChecked();
}

// --- Control settings ---------------------------------------------------------------

void StoreSettingsWidget::setMode(uint mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    (mode != 0 ? ui->timerRadio : ui->manualRadio)->setChecked(true);
    ui->stopTimeEdit->setEnabled(mode != 0);
    emit modeChanged();
}

void StoreSettingsWidget::setInterval(uint seconds)
{
    if (seconds == m_interval)
        return;
    m_interval = seconds;
    ui->intervalEdit->setTime(seconds);
    emit intevalChanged();
}

void StoreSettingsWidget::setMaxCount(uint count)
{
    if (count == m_maxCount)
        return;
    m_maxCount = count;
    ui->countEdit->setText(QString::number(count));
    emit maxCountChanged();
}

void StoreSettingsWidget::setStopTime(uint seconds)
{
    if (seconds == m_stopTime)
        return;
    m_stopTime = seconds;
    ui->stopTimeEdit->setTime(seconds);
    emit stopTimeChanged();
}

void StoreSettingsWidget::onModeClicked(uint mode, bool checked)
{
    if (!checked || mode == m_mode)
        return;
    m_mode = mode;
    (mode != 0 ? ui->timerRadio : ui->manualRadio)->setChecked(true);
    ui->stopTimeEdit->setEnabled(mode != 0);
    emit modeChanged();
}

void StoreSettingsWidget::onCountEdited()
{
    const QString text = ui->countEdit->text().trimmed();
    if (text.isEmpty()) {
        ui->countEdit->setText(QString::number(m_maxCount));
        return;
    }
    uint count = text.toUInt();
    if (count == 0)
        count = 1;
    setMaxCount(count);
    ui->countEdit->setText(QString::number(m_maxCount));
}

void StoreSettingsWidget::onIntervalEdited(uint seconds)
{
    bool refused = false;
    if (const PowerAnalyzer* pa = m_worker ? m_worker->powerAnalyzer() : nullptr) {
        // A store is never paced faster than the instrument updates; 0 (one
        // record per update) needs a fixed update period.
        if (pa->isAutoUpdate())
            refused = seconds == 0;
        else
            refused = seconds != 0 && quint64(seconds) * 1000 < pa->updateRate();
    }
    if (refused) {
        ui->intervalEdit->setTime(m_interval);
        return;
    }
    if (seconds == m_interval)
        return;
    m_interval = seconds;
    ui->intervalEdit->setTime(seconds);
    emit intevalChanged();
}

void StoreSettingsWidget::onStopTimeEdited(uint seconds)
{
    if (seconds == m_stopTime)
        return;
    m_stopTime = seconds;
    ui->stopTimeEdit->setTime(seconds);
    emit stopTimeChanged();
}

bool StoreSettingsWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->countEdit && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            ui->countEdit->clearFocus();
    }
    return false;
}

void StoreSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        ui->countEdit->setText(QString::number(m_maxCount));
        ui->intervalEdit->setTime(m_interval);
        ui->stopTimeEdit->setTime(m_stopTime);
        ui->manualRadio->setChecked(m_mode == 0);
        ui->timerRadio->setChecked(m_mode != 0);
        ui->stopTimeEdit->setEnabled(m_mode != 0);
        fitTextWidths(this);
    }
    QTabWidget::changeEvent(event);
}

void StoreSettingsWidget::setSettingsEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(ui->numlist), static_cast<QWidget*>(ui->wavelist),
                       static_cast<QWidget*>(ui->frame1), static_cast<QWidget*>(ui->allOnButton),
                       static_cast<QWidget*>(ui->allOffButton), static_cast<QWidget*>(ui->elementFrame_2),
                       static_cast<QWidget*>(ui->haFrame_2), static_cast<QWidget*>(ui->elementFrame_3),
                       static_cast<QWidget*>(ui->haFrame_3)})
        w->setEnabled(enabled);
}

void StoreSettingsWidget::onStatusChanged(QString status)
{
    // Locked from the start of a store until it is reset, through a stop.
    if (status == QLatin1String("Starting"))
        setSettingsEnabled(false);
    else if (status == QLatin1String("Reset"))
        setSettingsEnabled(true);
}

void StoreSettingsWidget::onStorePosChanged(uint pos)
{
    // These instruments store on their own under manual control only, with
    // neither a count nor an item choice from the program.
    if (isMirroring())
        return;
    const bool onPc = pos == 0;
    ui->timerRadio->setEnabled(onPc);
    ui->countEdit->setEnabled(onPc);
    setTabEnabled(indexOf(ui->tab2), onPc);
}

// --- Item selection -----------------------------------------------------------------

void StoreSettingsWidget::showHarmonicSections()
{
    for (QWidget* w : {static_cast<QWidget*>(ui->haTitleLbl_2), static_cast<QWidget*>(ui->haFrame_2),
                       static_cast<QWidget*>(ui->haTitleLbl_3), static_cast<QWidget*>(ui->haFrame_3),
                       static_cast<QWidget*>(ui->line_3)})
        w->setVisible(m_harmonicOn);
}

QList<QCheckBox*> StoreSettingsWidget::offeredBoxes() const
{
    QList<QCheckBox*> boxes;
    const bool sum = m_currentElement == 3;
    QList<QAbstractButton*> buttons = (sum ? m_sigmaBasicGroup : m_basicGroup)->buttons();
    if (m_harmonicOn)
        buttons += (sum ? m_sigmaHarmonicGroup : m_harmonicGroup)->buttons();
    // A box hidden on purpose (the differences of an instrument without
    // them) is not offered: "ALL ON" must not select what cannot be seen.
    for (QAbstractButton* b : qAsConst(buttons))
        if (!b->isHidden())
            boxes << static_cast<QCheckBox*>(b);
    return boxes;
}

QStringList StoreSettingsWidget::offeredItemNames()
{
    m_offeredItems.clear();
    for (const QCheckBox* box : offeredBoxes())
        m_offeredItems << itemName(box);
    return m_offeredItems;
}

void StoreSettingsWidget::setOfferedItemsChecked(bool on)
{
    m_checkedButtons.clear();
    for (QCheckBox* box : offeredBoxes()) {
        box->setChecked(on);
        if (on)
            m_checkedButtons << box;
    }
}

QStringList StoreSettingsWidget::storedItems() const
{
    QStringList names;
    for (const QCheckBox* box : m_checkedButtons)
        names << itemName(box);
    return names;
}

void StoreSettingsWidget::setStoredItems(const QStringList& names)
{
    m_storedItems = names;
    setOfferedItemsChecked(false);
    const QList<QCheckBox*> offered = offeredBoxes();
    const QMap<QString, QCheckBox*>& map = m_currentElement == 3 ? m_sigmaItemButtons : m_itemButtons;
    for (const QString& name : names) {
        QCheckBox* box = map.value(name);
        if (!box || !offered.contains(box) || m_checkedButtons.contains(box))
            continue;
        box->setChecked(true);
        m_checkedButtons << box;
    }
    setNumericQuickState();
}

void StoreSettingsWidget::setNumericQuickState()
{
    ui->allOnButton->setChecked(offeredItemNames().size() == m_checkedButtons.size());
    ui->allOffButton->setChecked(m_checkedButtons.isEmpty());
}

void StoreSettingsWidget::setWaveQuickState()
{
    const int mask = m_worker ? m_worker->waveMask(m_currentElement) : 0;
    ui->allOnButton->setChecked(mask == 3);
    ui->allOffButton->setChecked(mask == 0);
}

void StoreSettingsWidget::showWaveMask()
{
    // The sum has no waves: its mask reads 0, so both boxes show unchecked.
    const int mask = m_worker ? m_worker->waveMask(m_currentElement) : 0;
    ui->itemU->setChecked(mask & 1);
    ui->itemI->setChecked(mask & 2);
}

void StoreSettingsWidget::selectElement(int e)
{
    if (e == m_currentElement)
        return;
    m_currentElement = e;
    ui->stackedWidget_2->setCurrentWidget(e == 3 ? ui->page_wiring : ui->page_element);
    offeredItemNames();
    if (m_worker)
        setStoredItems(m_worker->storedItemNames(uint(e), m_harmonicOn));
    if (e >= 0 && e < 3)
        showWaveMask();
}

void StoreSettingsWidget::ensureInstalledElement()
{
    const bool installed = m_currentElement == 3
                               ? m_wiringGroup != 0
                               : m_currentElement >= 0 && ((m_element >> m_currentElement) & 1);
    if (installed)
        return;
    for (int i = 0; i < 3; ++i) {
        if ((m_element >> i) & 1) {
            selectElement(i);
            ui->buttonGroupElement->button(i)->setChecked(true);
        }
    }
}

void StoreSettingsWidget::setElement(uint mask)
{
    if (mask == m_element)
        return;
    m_element = mask;
    ui->element1->setVisible(mask & 1);
    ui->element2->setVisible(mask & 2);
    ui->element3->setVisible(mask & 4);
    ensureInstalledElement();
}

void StoreSettingsWidget::setWiringGroup(uint group)
{
    if (group == m_wiringGroup)
        return;
    m_wiringGroup = group;
    ui->elementSigma->setVisible(group != 0);
    ensureInstalledElement();
}

void StoreSettingsWidget::setHarmonicOn(bool on)
{
    if (on == m_harmonicOn)
        return;
    m_harmonicOn = on;
    showHarmonicSections();
}

void StoreSettingsWidget::onProjectClicked(int id)
{
    const bool numerical = id == 0;
    if (m_worker) {
        if (PowerAnalyzer* pa = m_worker->powerAnalyzer())
            pa->setSaveTypeState(numerical);
        m_worker->writeScpi(QStringLiteral(":STORe:SAVETYPESTATE %1 \n").arg(numerical ? 1 : 0));
    }
    if (numerical) {
        ui->stackedWidget->setCurrentWidget(ui->page_num);
        ui->elementSigma->setEnabled(true);
        setNumericQuickState();
        return;
    }
    ui->stackedWidget->setCurrentWidget(ui->page_wave);
    ui->elementSigma->setEnabled(false);
    if (m_currentElement == 3) {
        ui->element1->setChecked(true);
        selectElement(0);
    }
    setWaveQuickState();
}

void StoreSettingsWidget::UpdateSaveType()
{
    const bool numerical =
        !m_worker || !m_worker->powerAnalyzer() || m_worker->powerAnalyzer()->saveTypeState();
    if (numerical) {
        ui->numlist->setChecked(true);
        ui->stackedWidget->setCurrentWidget(ui->page_num);
        setNumericQuickState();
    } else {
        ui->wavelist->setChecked(true);
        ui->stackedWidget->setCurrentWidget(ui->page_wave);
        showWaveMask();
        setWaveQuickState();
    }
}

void StoreSettingsWidget::onElementClicked(int id)
{
    if (isWaveList()) {
        if (m_currentElement == 3) {
            ui->element1->setChecked(true);
            selectElement(0);
        } else {
            selectElement(id);
        }
        ui->elementSigma->setEnabled(false);
        showWaveMask();
        setWaveQuickState();
        return;
    }
    selectElement(id);
    ui->elementSigma->setEnabled(true);
    setNumericQuickState();
}

void StoreSettingsWidget::onQuickSelection(bool on)
{
    ui->allOnButton->setChecked(on);
    ui->allOffButton->setChecked(!on);
    const uint e = uint(m_currentElement);
    if (isWaveList()) {
        // The sum keeps no wave selection: nothing to switch.
        if (m_currentElement < 0 || m_currentElement > 2) {
            showWaveMask();
            setWaveQuickState();
            return;
        }
        ui->itemU->setChecked(on);
        ui->itemI->setChecked(on);
        emit setItemUIStored(QStringLiteral("U"), on, e, true);
        emit setItemUIStored(QStringLiteral("I"), on, e, true);
        return;
    }
    setOfferedItemsChecked(on);
    emit setItemsStored(offeredItemNames(), on, e, true, true);
}

void StoreSettingsWidget::onItemClicked(QAbstractButton* button)
{
    auto* box = static_cast<QCheckBox*>(button);
    const bool stored = box->isChecked();
    const QString name = itemName(box);
    if (stored) {
        if (!m_checkedButtons.contains(box))
            m_checkedButtons << box;
    } else {
        m_checkedButtons.removeAll(box);
    }
    setNumericQuickState();
    emit setItemStored(name, stored, uint(m_currentElement), true);
}

void StoreSettingsWidget::onItemClickedExt(QAbstractButton* button)
{
    if (m_currentElement < 0 || m_currentElement > 2) {
        showWaveMask();
        setWaveQuickState();
        return;
    }
    const bool u = ui->itemU->isChecked();
    const bool i = ui->itemI->isChecked();
    if (u && i) {
        ui->allOnButton->setChecked(true);
        ui->allOffButton->setChecked(false);
    } else if (u || i) {
        ui->allOnButton->setChecked(false);
        ui->allOffButton->setChecked(false);
    } else {
        ui->allOnButton->setChecked(false);
        ui->allOffButton->setChecked(true);
    }
    emit setItemUIStored(button == ui->itemU ? QStringLiteral("U") : QStringLiteral("I"), button->isChecked(),
                         uint(m_currentElement), true);
}

void StoreSettingsWidget::onStoreSettingsReset()
{
    ui->element1->setChecked(true);
    m_currentElement = -1;
    selectElement(0);
}

void StoreSettingsWidget::showEvent(QShowEvent* event)
{
    // Instruments that do not mirror their display have no difference
    // values: their boxes go, and the worker drops them from the sum.
    const bool mirroring = isMirroring();
    const QList<QAbstractButton*> sumBoxes = m_sigmaBasicGroup->buttons();
    QStringList differences;
    for (int i = kFirstDifference; i < sumBoxes.size(); ++i) {
        sumBoxes.at(i)->setVisible(mirroring);
        differences << itemName(sumBoxes.at(i));
    }
    if (!mirroring)
        emit setItemsStored(differences, false, 3, false, true);

    if (isWaveList()) {
        setWaveQuickState();
    } else if (m_worker && m_currentElement >= 0) {
        setStoredItems(m_worker->storedItemNames(uint(m_currentElement), m_harmonicOn));
    }
    // The wave boxes too, also while the numeric list is chosen: switching
    // lists shows them as they stand, and the worker's selection may have
    // been re-read from the instrument meanwhile.
    showWaveMask();
    QTabWidget::showEvent(event);
}
