/*
 * Holds the page's values and keeps them in step with its controls. A value arrives either through
 * a property setter or from the user through a click or edit slot; both paths store it, refresh
 * the control and emit the notify signal, and both drop a value equal to the held one. That check
 * ends the echo when a bound property or a control reports the same value back. Separately, status
 * and option slots lock the page or hide the D/A controls without touching the values.
 */
#include "setup/integ/integsettingswidget.h"

#include "controls/dpiscale.h"
#include "controls/textfit.h"
#include "setup/integ/integ.h"

#include "ui_integsettingswidget.h"

#include <QEvent>

IntegSettingsWidget::IntegSettingsWidget(QWidget* parent) : QWidget(parent), ui(new Ui::IntegSettingsWidget)
{
    ui->setupUi(this);
    for (CustomTimeEdit* edit : {ui->integTimeEdit, ui->daTimeEdit}) {
        edit->setMaximum(Integ::MaxTime);
        edit->setMinimum(0);
        edit->setTime(Integ::MaxTime);
    }
    for (QWidget* w : {static_cast<QWidget*>(ui->label), static_cast<QWidget*>(ui->label_2),
                       static_cast<QWidget*>(ui->daLabel), static_cast<QWidget*>(ui->radioNormal),
                       static_cast<QWidget*>(ui->radioContinuous), static_cast<QWidget*>(ui->integTimeEdit),
                       static_cast<QWidget*>(ui->daTimeEdit)})
        adjustWidgetSize(w, ScaleBoth);
    fitTextWidths(this);

    // Connected only after the fields got their start times, so filling them in does not run the
    // edit slots and emits no change.
    connect(ui->radioNormal, &QAbstractButton::clicked, this,
            [this](bool checked) { onModeClicked(Integ::Normal, checked); });
    connect(ui->radioContinuous, &QAbstractButton::clicked, this,
            [this](bool checked) { onModeClicked(Integ::Continuous, checked); });
    connect(ui->integTimeEdit, &CustomTimeEdit::timeChanged, this, &IntegSettingsWidget::onIntegTimeEdited);
    connect(ui->daTimeEdit, &CustomTimeEdit::timeChanged, this, &IntegSettingsWidget::onDaTimeEdited);
}

IntegSettingsWidget::~IntegSettingsWidget()
{
    // The Ui object is a plain struct without a parent; the widgets it points to belong to this
    // page.
    delete ui;
}

void IntegSettingsWidget::showMode()
{
    // Any mode other than Normal shows as Continuous. setChecked() emits no clicked(), so this
    // does not re-enter onModeClicked().
    ui->radioNormal->setChecked(m_mode == Integ::Normal);
    ui->radioContinuous->setChecked(m_mode != Integ::Normal);
}

void IntegSettingsWidget::setMode(uint mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    showMode();
    emit modeChanged();
}

void IntegSettingsWidget::setIntegTime(uint seconds)
{
    if (seconds == m_integTime)
        return;
    m_integTime = seconds;
    ui->integTimeEdit->setTime(seconds);
    emit integTimeChanged();
}

void IntegSettingsWidget::setDaTime(uint seconds)
{
    if (seconds == m_daTime)
        return;
    m_daTime = seconds;
    ui->daTimeEdit->setTime(seconds);
    emit daTimeChanged();
}

void IntegSettingsWidget::setUpRate(uint ms)
{
    // Integer division: 2500 ms is kept as 2, and 500 ms as 0, with which onIntegTimeEdited()
    // refuses nothing.
    m_upRate = ms / 1000;
}

void IntegSettingsWidget::onModeClicked(uint mode, bool checked)
{
    if (!checked || mode == m_mode)
        return;
    m_mode = mode;
    showMode();
    emit modeChanged();
}

void IntegSettingsWidget::onIntegTimeEdited(uint seconds)
{
    // No integration shorter than one update interval; 0 means no limit.
    if (seconds != 0 && seconds < m_upRate) {
        // With m_upRate 5, an entry of 3 is replaced by the held time and nothing is emitted,
        // while 0 and 5 pass.
        ui->integTimeEdit->setTime(m_integTime);
        return;
    }
    if (seconds == m_integTime)
        return;
    m_integTime = seconds;
    ui->integTimeEdit->setTime(seconds);
    emit integTimeChanged();
}

void IntegSettingsWidget::onDaTimeEdited(uint seconds)
{
    if (seconds == m_daTime)
        return;
    m_daTime = seconds;
    ui->daTimeEdit->setTime(seconds);
    emit daTimeChanged();
}

void IntegSettingsWidget::setSettingsEnabled(bool enable)
{
    setEnabled(enable);
}

void IntegSettingsWidget::onStatusChanged(QString status)
{
    // Locked while integration is under way, from its start to its reset.
    if (status == QLatin1String("Starting"))
        setEnabled(false);
    else if (status == QLatin1String("Reset"))
        setEnabled(true);
}

void IntegSettingsWidget::onDaAvaliabled(bool avb)
{
    ui->daLabel->setVisible(avb);
    ui->daTimeEdit->setVisible(avb);
    ui->label_4->setVisible(avb);
}

void IntegSettingsWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi() sets the texts anew, so the widths have to be fitted after it.
        ui->retranslateUi(this);
        fitTextWidths(this);
    }
    QWidget::changeEvent(event);
}
