/*
 * Connects the accuracy page with its worker in both directions. A user's click runs a lambda that
 * calls the worker's setter, which sends the command. The worker's initialized() signal, passed on
 * by ShownRefresh, refills all controls through initWidgetsFromWorker(). The clicks are taken from
 * signals that only user actions raise, so refilling the page does not send the values back.
 * setWorker() must come before bindFilterSignals(), which does nothing until the worker has an
 * analyzer.
 */
#include "setup/system/accuratewidget.h"

#include "controls/custommessagebox.h"
#include "controls/dpiscale.h"
#include "controls/languagechange.h"
#include "controls/mycombobox.h"
#include "controls/myradiobutton.h"
#include "controls/shownrefresh.h"
#include "controls/textfit.h"
#include "core/poweranalyzer.h"
#include "setup/system/accurate.h"

#include "ui_accuratewidget.h"

#include <QButtonGroup>
#include <QEvent>

AccurateWidget::AccurateWidget(QWidget* parent) : QWidget(parent), ui(new Ui::AccurateWidget)
{
    ui->setupUi(this);
    m_shownRefresh = new ShownRefresh(this, [this] { initWidgetsFromWorker(); });

    m_menuGroup = new QButtonGroup(this);
    // The position in this list is the button's id and also the index of the page it opens in
    // stackedWidget, so the order must match the pages.
    const QList<QPushButton*> menu = {ui->menuBtn0, ui->menuBtn1, ui->menuBtn2};
    for (int id = 0; id < menu.size(); ++id) {
        m_menuGroup->addButton(menu.at(id), id);
        menu.at(id)->setFocusPolicy(Qt::NoFocus);
    }
    // The zero calibration is not offered from the menu.
    ui->menuBtn2->hide();

    // One row per element. The position in a row becomes the button id and goes unchanged to
    // setLineFilter() as the index, so button 0 has to be the "OFF" one and button 3 the one for
    // 1000.
    const QList<MyRadioButton*> filterButtons[3] = {
        {ui->lineFilterBtnElement1_0, ui->lineFilterBtnElement1_1, ui->lineFilterBtnElement1_2,
         ui->lineFilterBtnElement1_3},
        {ui->lineFilterBtnElement2_0, ui->lineFilterBtnElement2_1, ui->lineFilterBtnElement2_2,
         ui->lineFilterBtnElement2_3},
        {ui->lineFilterBtnElement3_0, ui->lineFilterBtnElement3_1, ui->lineFilterBtnElement3_2,
         ui->lineFilterBtnElement3_3},
    };
    m_lineSwitches[0] = ui->lineSwitch1;
    m_lineSwitches[1] = ui->lineSwitch2;
    m_lineSwitches[2] = ui->lineSwitch3;
    m_freqSwitches[0] = ui->freqSwitch1;
    m_freqSwitches[1] = ui->freqSwitch2;
    m_freqSwitches[2] = ui->freqSwitch3;
    for (int e = 0; e < 3; ++e) {
        m_lineFilterGroups[e] = new QButtonGroup(this);
        for (int id = 0; id < 4; ++id)
            m_lineFilterGroups[e]->addButton(filterButtons[e].at(id), id);
    }
    // The ids are the enum values themselves, 1 and 2, so a clicked id can be handed straight to
    // setAvgType().
    m_typeGroup = new QButtonGroup(this);
    m_typeGroup->addButton(ui->linerBtn, Accurate::Linear);
    m_typeGroup->addButton(ui->expBtn, Accurate::Exponential);

    QList<QWidget*> scaled = {ui->menuBtn0,
                              ui->menuBtn1,
                              ui->menuBtn2,
                              ui->label_0,
                              ui->label_1,
                              ui->label_2,
                              ui->label_3,
                              ui->label_4,
                              ui->label_5,
                              ui->labelElement1,
                              ui->labelElement2,
                              ui->labelElement3,
                              ui->lineFilterWidget1,
                              ui->lineFilterWidget2,
                              ui->lineFilterWidget3,
                              ui->avegSwitch,
                              ui->expBtn,
                              ui->linerBtn,
                              ui->countComboBox,
                              ui->zeroBtn};
    for (int e = 0; e < 3; ++e) {
        scaled << m_lineSwitches[e] << m_freqSwitches[e];
        for (QAbstractButton* b : m_lineFilterGroups[e]->buttons())
            scaled << b;
    }
    for (QWidget* w : qAsConst(scaled))
        adjustWidgetSize(w, ScaleBoth);
    fitTextWidths(this);

    connect(m_menuGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (id >= 0 && id < ui->stackedWidget->count())
            ui->stackedWidget->setCurrentIndex(id);
    });
    // The lambdas capture e by value, since they run long after the loop has ended. clicked() is
    // raised by the user but not by setChecked(), which keeps a refresh from calling the setters.
    for (int e = 0; e < 3; ++e) {
        connect(m_lineSwitches[e], &QAbstractButton::clicked, this, [this, e](bool checked) {
            if (m_worker)
                m_worker->setLineFilterOn(checked, e);
        });
        connect(m_freqSwitches[e], &QAbstractButton::clicked, this, [this, e](bool checked) {
            if (m_worker)
                m_worker->setFreqFilterOn(checked, e);
        });
        connect(m_lineFilterGroups[e], &QButtonGroup::idClicked, this, [this, e](int id) {
            if (m_worker && id >= 0)
                m_worker->setLineFilter(uint(id), e);
        });
    }
    connect(ui->avegSwitch, &QAbstractButton::clicked, this, [this](bool checked) {
        if (m_worker)
            m_worker->setAverageOn(checked);
        // The type and count controls follow the switch at once, without waiting for the next
        // settings packet.
        setAveragingControlsEnabled(checked);
        ui->avegSwitch->setChecked(checked);
    });
    connect(m_typeGroup, &QButtonGroup::idClicked, this, [this](int id) {
        if (!m_worker || id < 0)
            return;
        m_worker->setAvgType(uint(id));
        // Changing the type makes the worker take over that type's depth, so the count shown must
        // be read again after setAvgType().
        showCount(m_worker->avgCount());
    });
    // textActivated() comes only from a choice by the user, so showCount() does not trigger it.
    // Text that is not a plain decimal number is ignored.
    connect(ui->countComboBox, &QComboBox::textActivated, this, [this](const QString& text) {
        bool ok = false;
        const uint count = text.toUInt(&ok, 10);
        if (m_worker && ok)
            m_worker->setAvgCount(count);
    });
    connect(ui->zeroBtn, &QAbstractButton::clicked, this, &AccurateWidget::askZero);

    // Until the worker first fills the page, only the controls of element 0 show;
    // initWidgetsFromWorker() then decides about the other two by the model.
    ui->labelElement1->show();
    m_freqSwitches[0]->show();
    m_lineSwitches[0]->show();
    // The casts give labels and buttons one common type, which the braced list needs for the loop.
    for (QWidget* w : {static_cast<QWidget*>(ui->labelElement2), static_cast<QWidget*>(ui->freqSwitch2),
                       static_cast<QWidget*>(ui->lineSwitch2), static_cast<QWidget*>(ui->labelElement3),
                       static_cast<QWidget*>(ui->freqSwitch3), static_cast<QWidget*>(ui->lineSwitch3)})
        w->hide();
}

// Qt deletes the child widgets through their parent; the Ui struct is no QObject and has to be
// deleted by hand.
AccurateWidget::~AccurateWidget()
{
    delete ui;
}

// The old worker is cut off from the page before it is replaced, so its signals no longer arrive.
// m_worker is set before follow(), so any refill from then on reads the new worker.
void AccurateWidget::setWorker(Accurate* worker)
{
    if (m_worker)
        m_worker->disconnect(this);
    m_worker = worker;
    m_shownRefresh->follow(worker, &Accurate::initialized);
}

// Call it once for an analyzer: each call adds another set of connections. The handlers only set
// checked states, which raises no click, so a change from the range page is shown here without
// being sent again.
void AccurateWidget::bindFilterSignals()
{
    if (!m_worker || !m_worker->powerAnalyzer())
        return;
    PowerAnalyzer* pa = m_worker->powerAnalyzer();
    connect(pa, &PowerAnalyzer::lineFilterIndexChanged, this, [this](uint index, uint element) {
        // An index the page has no button for changes nothing.
        if (element > 2)
            return;
        if (QAbstractButton* b = m_lineFilterGroups[element]->button(int(index)))
            b->setChecked(true);
    });
    // The switch state arrives as a number; any value but 0 counts as on.
    connect(pa, &PowerAnalyzer::lineFilterChanged, this, [this](uint status, uint element) {
        if (element <= 2)
            m_lineSwitches[element]->setChecked(status != 0);
    });
    connect(pa, &PowerAnalyzer::freqFilterChanged, this, [this](bool status, uint element) {
        if (element <= 2)
            m_freqSwitches[element]->setChecked(status);
    });
}

void AccurateWidget::setItemEnabled(bool enabled)
{
    // The menu stays usable.
    ui->stackedWidget->setEnabled(enabled);
}

void AccurateWidget::setAveragingControlsEnabled(bool enabled)
{
    ui->expBtn->setEnabled(enabled);
    ui->linerBtn->setEnabled(enabled);
    ui->countComboBox->setEnabled(enabled);
}

// The search takes only a full match: 8 finds the entry "8" but not "80". The row is selected
// first so that index and text agree.
void AccurateWidget::showCount(uint count)
{
    const QString text = QString::number(count);
    const int row = ui->countComboBox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (row >= 0)
        ui->countComboBox->setCurrentIndex(row);
    // A count that is not in the list still shows.
    ui->countComboBox->setCurrentText(text);
}

void AccurateWidget::initWidgetsFromWorker()
{
    if (!m_worker)
        return;
    Accurate* w = m_worker;
    QWidget* filterRows[3] = {ui->lineFilterWidget1, ui->lineFilterWidget2, ui->lineFilterWidget3};
    for (int e = 0; e < 3; ++e) {
        m_lineSwitches[e]->show();
        // The rows with the four frequency buttons stay hidden; the page offers only the on/off
        // switch of each line filter.
        filterRows[e]->hide();
        m_lineSwitches[e]->setChecked(w->lineFilterOn(e));
        m_freqSwitches[e]->setChecked(w->freqFilterOn(e));
    }
    // Only the display-mirroring models filter each element on its own.
    const bool perElement = w->powerAnalyzer() && w->powerAnalyzer()->isDisplayMirroring();
    ui->labelElement2->setVisible(perElement);
    ui->freqSwitch2->setVisible(perElement);
    ui->lineSwitch2->setVisible(perElement);
    ui->labelElement3->setVisible(perElement);
    ui->freqSwitch3->setVisible(perElement);
    ui->lineSwitch3->setVisible(perElement);

    setAveragingControlsEnabled(w->averageOn());
    ui->avegSwitch->setChecked(w->averageOn());
    // Any type other than Linear shows as exponential, matching the command setAvgType() sends for
    // it.
    if (w->avgType() == Accurate::Linear)
        ui->linerBtn->setChecked(true);
    else
        ui->expBtn->setChecked(true);
    showCount(w->avgCount());
}

// The worker is tested after the question is answered: it may be deleted while the box is open,
// and the QPointer is then null.
void AccurateWidget::askZero()
{
    if (CustomMessageBox::question(tr("Zero"), tr("Do you want set to Zero?")) == 1 && m_worker)
        m_worker->execZero();
}

// retranslateUi() sets the texts of the form anew, so the state of the combo boxes is saved before
// it and put back after it. The widths are fitted last, as translated texts differ in length.
void AccurateWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        const QList<ComboBoxState> combos = saveComboBoxStates(this);
        ui->retranslateUi(this);
        restoreComboBoxStates(combos);
        fitTextWidths(this);
    }
    QWidget::changeEvent(event);
}
