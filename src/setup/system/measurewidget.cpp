/*
 * Connects the controls of the measuring page to a Measure worker in both directions. User actions
 * go out through signals that fire only on user input, while values from the worker are set in
 * ways that do not raise those signals, so refilling the page sends nothing back.
 * initWidgetsFromWorker() does the full refill, run through ShownRefresh after the worker's
 * initialized(); the mode and max hold also have direct links of their own. List choices are
 * turned into untranslated names before they reach the worker.
 */
#include "setup/system/measurewidget.h"

#include "controls/dpiscale.h"
#include "controls/languagechange.h"
#include "controls/mycombobox.h"
#include "controls/mylineedit.h"
#include "controls/shownrefresh.h"
#include "controls/textfit.h"
#include "core/poweranalyzer.h"
#include "setup/system/measure.h"

#include "ui_measurewidget.h"

#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>

namespace {

// The rows of the mode box in the form must stand in this order, since a chosen row is looked up
// here and the worker's mode is turned back into a row the same way.
const QStringList& modeList()
{
    static const QStringList modes = {QStringLiteral("RMS"), QStringLiteral("MEAN"), QStringLiteral("DC"),
                                      QStringLiteral("AC")};
    return modes;
}

// The lists' texts are translatable: choices travel by position, so a
// translated text never reaches the instrument.
void selectRow(MyComboBox* box, int row)
{
    // A name that indexOf() or findText() does not find arrives as -1 and leaves the box as it is.
    if (row < 0 || row >= box->count())
        return;
    // The former blocking state is put back rather than simply switched off, so a caller that had
    // already blocked the box keeps it blocked.
    const bool blocked = box->blockSignals(true);
    box->setCurrentIndex(row);
    box->blockSignals(blocked);
}

} // namespace

MeasureWidget::MeasureWidget(QWidget* parent) : QWidget(parent), ui(new Ui::MeasureWidget)
{
    ui->setupUi(this);
    m_shownRefresh = new ShownRefresh(this, [this] { initWidgetsFromWorker(); });
    ui->maxOrderEdit->installEventFilter(this);
    ui->maxOrderEdit->setValidatorType(MyLineEdit::IntType);

    m_tabGroup = new QButtonGroup(this);
    const QList<QPushButton*> tabs = {ui->menuBtn0, ui->menuBtn1, ui->menuBtn2, ui->menuBtn3};
    // The ids double as page positions in the stacked widget: changeTab() uses them unchanged as
    // the index.
    for (int id = 0; id < tabs.size(); ++id) {
        m_tabGroup->addButton(tabs.at(id), id);
        tabs.at(id)->setFocusPolicy(Qt::NoFocus);
    }
    const QList<QWidget*> scaled = {
        ui->menuBtn0,    ui->menuBtn1,     ui->menuBtn2,       ui->menuBtn3,        ui->modeLabel,
        ui->updateLabel, ui->timeoutLabel, ui->maxHoldLabel,   ui->pllLabel,        ui->maxOrderLabel,
        ui->thdLabel,    ui->modeComboBox, ui->updateComboBox, ui->timeoutComboBox, ui->maxHoldBtn,
        ui->pllComboBox, ui->maxOrderEdit, ui->iecRadio,       ui->csaRadio};
    for (QWidget* w : scaled)
        adjustWidgetSize(w, ScaleBoth);
    fitTextWidths(this);

    connect(m_tabGroup, &QButtonGroup::idClicked, this, &MeasureWidget::changeTab);
    // activated() fires for a choice by the user and not for setCurrentIndex(), so showing the
    // worker's mode does not request it again.
    connect(ui->modeComboBox, QOverload<int>::of(&QComboBox::activated), this, [this](int row) {
        if (m_worker)
            m_worker->setVoltCurMode(modeList().value(row));
    });
    connect(ui->updateComboBox, QOverload<int>::of(&QComboBox::activated), this,
            [this](int row) { onUpdateRateChosen(Measure::updateRateList().value(row)); });
    connect(ui->timeoutComboBox, QOverload<int>::of(&QComboBox::activated), this, [this](int row) {
        if (m_worker)
            m_worker->setUpRateTimeout(Measure::upRateTimeoutList().value(row));
    });
    connect(ui->maxHoldBtn, &QAbstractButton::clicked, this, [this](bool checked) {
        if (m_worker)
            m_worker->setMaxHoldOn(checked);
    });
    connect(ui->pllComboBox, QOverload<int>::of(&QComboBox::activated), this, [this](int row) {
        if (!m_worker)
            return;
        // The row names the source; with a gap among the installed elements
        // its position is not the source's number.
        const QString name = ui->pllComboBox->itemText(row);
        // Runs until the first empty name, at index 6. With elements 1 and 3 installed, row 2
        // reads "U3" and the loop finds source 4.
        for (uint index = 0; !Measure::pllSourceName(index).isEmpty(); ++index) {
            if (Measure::pllSourceName(index) == name) {
                m_worker->setPllSource(index);
                return;
            }
        }
    });
    // A line edit reports this on Enter and again when it loses focus; the second report sends
    // nothing, because setMaxOrder() ignores an unchanged order.
    connect(ui->maxOrderEdit, &MyLineEdit::editingFinished, this, &MeasureWidget::onMaxOrderEdited);
    connect(ui->buttonGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &MeasureWidget::onTHDItemClicked);
}

MeasureWidget::~MeasureWidget()
{
    delete ui;
}

void MeasureWidget::setWorker(Measure* worker)
{
    if (m_worker)
        m_worker->disconnect(this);
    m_worker = worker;
    m_shownRefresh->follow(worker, &Measure::initialized);
    if (!worker)
        return;
    connect(worker, &Measure::voltCurModeChanged, this, &MeasureWidget::showWorkerMode);
    connect(worker, &Measure::voltCurModePendingChanged, ui->modeComboBox,
            [this](bool pending) { ui->modeComboBox->setEnabled(!pending); });
    // The signal tells only of changes from now on, so a request that is already open has to be
    // read here.
    ui->modeComboBox->setEnabled(!worker->isVoltCurModePending());
}

// Also called when a choice was refused or not confirmed: the box then still shows the user's row
// and is set back to the mode the worker holds.
void MeasureWidget::showWorkerMode()
{
    if (m_worker)
        selectRow(ui->modeComboBox, modeList().indexOf(m_worker->voltCurMode()));
}

void MeasureWidget::followMaxHold()
{
    if (!m_worker || !m_worker->powerAnalyzer())
        return;
    // setChecked() does not raise clicked(), so a state coming from the analyzer is not sent to
    // the instrument again.
    connect(m_worker->powerAnalyzer(), &PowerAnalyzer::maxHoldChanged, ui->maxHoldBtn,
            [this](bool on) { ui->maxHoldBtn->setChecked(on); });
}

void MeasureWidget::setItemEnabled(bool enabled)
{
    // Max hold stays usable while the settings pages are switched off.
    for (QWidget* page : {ui->pageMode, ui->pageUpdate, ui->pageHarmonic})
        page->setEnabled(enabled);
}

void MeasureWidget::initWidgetsFromWorker()
{
    if (!m_worker)
        return;
    Measure* w = m_worker;
    // The lists are filled before any row is selected, because the PLL choices depend on the
    // worker's installed elements and the rows below are positions in these lists.
    ui->updateComboBox->setItems(Measure::updateRateList());
    ui->timeoutComboBox->setItems(Measure::upRateTimeoutList());
    ui->pllComboBox->setItems(w->pllSourceList());
    for (QWidget* box : {ui->updateComboBox, ui->timeoutComboBox, ui->pllComboBox})
        fitTextWidth(box);

    selectRow(ui->modeComboBox, modeList().indexOf(w->voltCurMode()));
    selectRow(ui->updateComboBox, Measure::updateRateList().indexOf(w->updateRate()));
    // The time-out applies to the automatic rate only. The comparison is exact, so it needs the
    // worker's spelling "Auto".
    ui->timeoutComboBox->setEnabled(w->updateRate() == QLatin1String("Auto"));
    selectRow(ui->timeoutComboBox, Measure::upRateTimeoutList().indexOf(w->upRateTimeout()));
    ui->maxHoldBtn->setChecked(w->maxHoldOn());

    // Found by text, because the source number is not the row: with elements 1 and 3 installed,
    // source 4 ("U3") stands in row 2.
    selectRow(ui->pllComboBox, ui->pllComboBox->findText(Measure::pllSourceName(w->pllSource())));

    if (w->thdFormula() == QLatin1String("IEC"))
        ui->iecRadio->setChecked(true);
    else if (w->thdFormula() == QLatin1String("CSA"))
        ui->csaRadio->setChecked(true);

    ui->maxOrderEdit->setRange(0, w->threeCard() ? 50 : 100);
    // Kept as the last accepted order, which onMaxOrderEdited() shows again after an unusable
    // entry.
    m_maxOrder = w->maxOrder();
    ui->maxOrderEdit->setText(QString::number(m_maxOrder));

    // The Harmonics page comes and goes with the instrument's option.
    const int harmonicIndex = ui->stackedWidget->indexOf(ui->pageHarmonic);
    // removeWidget() does not delete the page, so the same one can be added again later. It then
    // goes to the end of the stack, the position that the fourth button's id 3 stands for.
    if (harmonicIndex >= 0 && !w->hasHa()) {
        ui->stackedWidget->removeWidget(ui->pageHarmonic);
        if (ui->menuBtn3->isChecked()) {
            // setChecked() does not raise idClicked(), so changeTab() is not called and the page
            // has to be switched by hand.
            ui->menuBtn2->setChecked(true);
            ui->stackedWidget->setCurrentWidget(ui->pageMaxHold);
        }
        ui->menuBtn3->hide();
    } else if (harmonicIndex < 0 && w->hasHa()) {
        ui->stackedWidget->addWidget(ui->pageHarmonic);
        ui->menuBtn3->show();
    }
}

void MeasureWidget::onUpdateRateChosen(const QString& rate)
{
    if (!m_worker)
        return;
    m_worker->setUpdateRate(rate);
    // The page does not listen to updateRateChanged(), so the time-out box is enabled or disabled
    // here.
    ui->timeoutComboBox->setEnabled(rate == QLatin1String("Auto"));
}

void MeasureWidget::onMaxOrderEdited()
{
    bool ok = false;
    const QString text = ui->maxOrderEdit->text().trimmed();
    const uint order = text.toUInt(&ok, 10);
    // An empty text, "abc", "-5" and "0" are all turned down, and the field goes back to the last
    // accepted order.
    if (!text.isEmpty() && ok && order != 0) {
        m_maxOrder = order;
        if (m_worker)
            m_worker->setMaxOrder(order);
    } else {
        ui->maxOrderEdit->setText(QString::number(m_maxOrder));
    }
}

void MeasureWidget::onTHDItemClicked(QAbstractButton* button)
{
    button->setChecked(true);
    if (m_worker)
        m_worker->setThdFormula(button == ui->csaRadio ? QStringLiteral("CSA") : QStringLiteral("IEC"));
}

void MeasureWidget::changeTab(int tabIndex)
{
    // With the Harmonics page taken out the stack is one shorter, and an id past its end is
    // ignored.
    if (tabIndex >= 0 && tabIndex < ui->stackedWidget->count())
        ui->stackedWidget->setCurrentIndex(tabIndex);
}

// Releasing Enter takes the focus from the order field. The event is not swallowed here; it goes
// on to the base class.
bool MeasureWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched->isWidgetType())
            static_cast<QWidget*>(watched)->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void MeasureWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Saved before and restored after retranslateUi(), which writes the form's texts anew; the
        // widths are fitted last because they depend on the new texts.
        const QList<ComboBoxState> combos = saveComboBoxStates(this);
        ui->retranslateUi(this);
        restoreComboBoxStates(combos);
        fitTextWidths(this);
    }
    QWidget::changeEvent(event);
}
