/*
 * Shows the System worker's data on stacked pages and sends the user's choices back through its
 * setters. Each initialized signal of the worker leads to a full refresh from its getters; clicks
 * and finished name edits go the other way. m_pcStorage mirrors the worker's store mode and
 * decides, together with automatic naming, which file controls are usable. A factory reset keeps a
 * busy dialog open until the worker reports initFinished.
 */
#include "setup/system/systemwidget.h"

#include "controls/busydialog.h"
#include "controls/custommessagebox.h"
#include "controls/dpiscale.h"
#include "controls/filedialog.h"
#include "controls/languagechange.h"
#include "controls/mylineedit.h"
#include "controls/shownrefresh.h"
#include "controls/textfit.h"
#include "setup/system/system.h"

#include "ui_systemwidget.h"

#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QRegExp>
#include <QRegExpValidator>
#include <QStyle>

namespace {

const QChar kSigma(0x03a3);

// A style sheet rule that depends on a dynamic property is not applied again when the property
// changes; removing and reapplying the style forces it.
void repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

SystemWidget::SystemWidget(QWidget* parent) : QWidget(parent), ui(new Ui::SystemWidget)
{
    ui->setupUi(this);
    // Must exist before setWorker, which ties it to the worker's initialized signal.
    m_shownRefresh = new ShownRefresh(this, [this] { initWidgetsFromWorker(); });
    ui->stackedWidget->setCurrentWidget(ui->pageInfo);

    // No name may carry a character that a file name cannot hold.
    m_nameValidator =
        new QRegExpValidator(QRegExp(QStringLiteral("[^\\\\/:*?\"<>|]{0,100}"), Qt::CaseSensitive), this);
    // The pattern allows up to 100 characters and also none at all, so an empty name passes the
    // validator and commitName has to deal with it.
    ui->fileName->setValidator(m_nameValidator);
    ui->imageName->setValidator(m_nameValidator);
    ui->fileName->installEventFilter(this);
    ui->imageName->installEventFilter(this);

    ui->menuBtn0->setFocusPolicy(Qt::NoFocus);
    ui->fileBtn->setFocusPolicy(Qt::NoFocus);
    ui->imageBtn->setFocusPolicy(Qt::NoFocus);

    // In these lists index i is the column of the i-th element. The refresh checks its index
    // against the first list only, so all of them must keep the same length.
    m_elementLabels = {ui->eleLab1, ui->eleLab2, ui->eleLab3};
    m_typeLabels = {ui->typeLabel0, ui->typeLabel1, ui->typeLabel2};
    m_dateLabels = {ui->dateLabel0, ui->dateLabel1, ui->dateLabel2};
    m_stateLabels = {ui->sysLabel0, ui->sysLabel1, ui->sysLabel2};
    m_rangeLabels = {ui->rangeLabel0, ui->rangeLabel1, ui->rangeLabel2};

    const QList<QWidget*> scaled = {
        ui->menuBtn0,          ui->menuBtn1,     ui->widgetF262_0,   ui->widgetF262_1,  ui->resolutionBtn0,
        ui->resolutionBtn1,    ui->crestBtn0,    ui->crestBtn1,      ui->crestBtn2,     ui->savePcBtn,
        ui->saveInstrumentBtn, ui->fileSwitch,   ui->imageSwitch,    ui->fileName,      ui->filePath,
        ui->imageName,         ui->imagePath,    ui->fileBtn,        ui->imageBtn,      ui->initBtn,
        ui->fileBox,           ui->imageBox,     ui->initBox};
    for (QWidget* w : scaled)
        adjustWidgetSize(w, ScaleBoth);
    // A label without the "split" property yields an invalid value that reads as false, so
    // ordinary labels are scaled and only marked ones keep their size.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (!label->property("split").toBool())
            adjustWidgetSize(label, ScaleBoth);
    }
    fitTextWidths(this);

    ui->crestBtn2->hide();

    // The string form selects the button overload of the signal. Names are matched at run time, so
    // renaming the slot would still compile but break the connection.
    connect(ui->buttonGroup, SIGNAL(buttonClicked(QAbstractButton*)), this,
            SLOT(onResItemClicked(QAbstractButton*)));
    connect(ui->buttonGroup_2, SIGNAL(buttonClicked(QAbstractButton*)), this,
            SLOT(onCrestItemClicked(QAbstractButton*)));
    connect(ui->fileBtn, &QPushButton::clicked, this, &SystemWidget::onFileBtnClicked);
    connect(ui->imageBtn, &QPushButton::clicked, this, &SystemWidget::onImageBtnClicked);
    connect(ui->initBtn, &QPushButton::clicked, this, &SystemWidget::onInitBtnClicked);

    // These numbers are the page order in the form; reordering the pages there would swap what the
    // menu buttons open.
    connect(ui->menuBtn0, &QPushButton::clicked, this, [this] { ui->stackedWidget->setCurrentIndex(0); });
    connect(ui->menuBtn1, &QPushButton::clicked, this, [this] { ui->stackedWidget->setCurrentIndex(1); });
    connect(ui->fiveToZeroSwitch, &QPushButton::clicked, this, [this](bool checked) {
        if (m_worker)
            m_worker->setZeroSuppression(checked);
    });
    // Store mode 0 means this computer and 1 the instrument. m_pcStorage is set before the worker
    // is called, so a storage status that arrives during the call finds both in agreement. The
    // image controls are left alone in either mode.
    connect(ui->savePcBtn, &QAbstractButton::clicked, this, [this] {
        m_pcStorage = true;
        if (m_worker)
            m_worker->setStoreMode(0);
        setFileControlsEnabled(true);
    });
    connect(ui->saveInstrumentBtn, &QAbstractButton::clicked, this, [this] {
        m_pcStorage = false;
        if (m_worker)
            m_worker->setStoreMode(1);
        setFileControlsEnabled(false);
    });
    connect(ui->fileSwitch, &QPushButton::clicked, this, [this](bool checked) {
        if (m_worker)
            m_worker->setFileAutoName(checked);
        // A name to type only without automatic names.
        ui->fileName->setEnabled(!checked && m_pcStorage && ui->fileSwitch->isEnabled());
    });
    connect(ui->imageSwitch, &QPushButton::clicked, this, [this](bool checked) {
        if (m_worker)
            m_worker->setImageAutoName(checked);
        ui->imageName->setEnabled(!checked);
    });
    // Return can trigger this twice, once through the lost focus and once from the field itself.
    // The second run changes nothing, because the worker ignores an equal name.
    connect(ui->fileName, &MyLineEdit::editingFinished, this, [this] { commitName(ui->fileName, false); });
    connect(ui->imageName, &MyLineEdit::editingFinished, this, [this] { commitName(ui->imageName, true); });
}

SystemWidget::~SystemWidget()
{
    // The dialog is created without a parent, so nothing else deletes it with this page. Deleting
    // a null pointer does nothing.
    delete m_busyDialog.data();
    delete ui;
}

BusyDialog* SystemWidget::busyDialog() const
{
    // Null except between a confirmed reset and the configuration block that ends it.
    return m_busyDialog.data();
}

void SystemWidget::setWorker(System* worker)
{
    // The old worker is cut off first, so it can no longer drive this page, and setting the same
    // worker again does not double the connections.
    if (m_worker)
        m_worker->disconnect(this);
    m_worker = worker;
    // Called before the null check so that the refresh also lets go of the old worker when there
    // is no new one.
    m_shownRefresh->follow(worker, &System::initialized);
    if (!worker)
        return;
    connect(worker, &System::storeStatusChanged, this, &SystemWidget::onStoreStatusChanged);
    connect(worker, &System::initFinished, this, &SystemWidget::onInitFinished);
}

void SystemWidget::setItemEnabled(bool enabled)
{
    // Covers just the crest factor and zero suppression; resolution and storage stay usable. The
    // refresh never changes the enabled state of these controls, so what is set here lasts.
    ui->crestBtn0->setEnabled(enabled);
    ui->crestBtn1->setEnabled(enabled);
    ui->crestBtn2->setEnabled(enabled);
    ui->fiveToZeroSwitch->setEnabled(enabled);
}

void SystemWidget::setFileControlsEnabled(bool enabled)
{
    ui->fileSwitch->setEnabled(enabled);
    ui->filePath->setEnabled(enabled);
    ui->fileBtn->setEnabled(enabled);
    // The name needs more than the others: it stays locked while names are automatic or no worker
    // is set.
    ui->fileName->setEnabled(enabled && m_worker && !m_worker->isFileAutoName());
}

// Fills the whole page from the worker. Setting a check state or a text from code emits neither
// clicked nor editingFinished, the signals the setters hang on, so a refresh sends nothing back.
void SystemWidget::initWidgetsFromWorker()
{
    if (!m_worker)
        return;
    m_elementList = m_worker->elementList();
    // The worker drops the sum sign only when it reads its cards, so a list fetched between a
    // configuration update and that step may still contain it.
    m_elementList.removeAll(QString(kSigma));
    const int n = m_elementList.size();

    ui->deviceLabel->setText(m_worker->modelText());
    ui->swVerLabel->setText(m_worker->version());
    ui->idLabel->setText(m_worker->serialNumber());
    ui->macLabel->setText(m_worker->macAddress());

    // One element hides the two extra columns. An empty list leaves their visibility as it was and
    // clears the first column's card texts.
    if (n <= 1) {
        if (n == 1) {
            ui->widgetF262_0->hide();
            ui->widgetF262_1->hide();
        }
        ui->eleLab1->setText(tr("Element %1").arg(1));
        ui->typeLabel0->setText(m_worker->cardTypeText());
        ui->dateLabel0->setText(m_worker->calibrationDateText());
        ui->sysLabel0->setText(m_worker->cardStateText());
        ui->rangeLabel0->setText(m_worker->rangeText());
    } else {
        if (n == 2) {
            ui->widgetF262_0->show();
            ui->widgetF262_1->hide();
        } else if (n == 3) {
            ui->widgetF262_0->show();
            ui->widgetF262_1->show();
        }
        const QStringList types = m_worker->cardTypeText().split(QLatin1Char(','));
        const QStringList dates = m_worker->calibrationDateText().split(QLatin1Char(','));
        const QStringList states = m_worker->cardStateText().split(QLatin1Char(','));
        const QStringList ranges = m_worker->rangeText().split(QLatin1Char(','));
        // Three columns at most, and only entries that exist.
        const int shown = qMin(qMin(types.size(), n), m_elementLabels.size());
        // The worker stops after one card on a single-card model. With two names listed there is
        // then one type entry, so min(1, 2, 3) = 1 column is filled. value() gives an empty text
        // should one of the other lists be shorter.
        for (int i = 0; i < shown; ++i) {
            m_elementLabels.at(i)->setText(tr("Element %1").arg(m_elementList.at(i).right(1)));
            m_typeLabels.at(i)->setText(types.at(i));
            m_dateLabels.at(i)->setText(dates.value(i));
            m_stateLabels.at(i)->setText(states.value(i));
            m_rangeLabels.at(i)->setText(ranges.value(i));
        }
    }

    showOptions();

    // Any resolution other than 4 selects the second button.
    if (m_worker->resolution() == 4)
        ui->resolutionBtn0->setChecked(true);
    else
        ui->resolutionBtn1->setChecked(true);
    if (int(m_worker->crestFactor()) == 6)
        ui->crestBtn1->setChecked(true);
    else
        ui->crestBtn0->setChecked(true);

    // Updated before the enable calls below, which depend on it.
    m_pcStorage = m_worker->storeMode() == 0;
    if (m_pcStorage)
        ui->savePcBtn->setChecked(true);
    else
        ui->saveInstrumentBtn->setChecked(true);
    ui->fiveToZeroSwitch->setChecked(m_worker->isZeroSuppression());

    ui->fileSwitch->setEnabled(m_pcStorage);
    ui->filePath->setEnabled(m_pcStorage);
    ui->fileBtn->setEnabled(m_pcStorage);
    ui->fileName->setEnabled(m_pcStorage && !m_worker->isFileAutoName());

    ui->fileSwitch->setChecked(m_worker->isFileAutoName());
    ui->fileName->setText(m_worker->fileName());
    ui->filePath->setText(m_worker->filePath());
    ui->imageSwitch->setChecked(m_worker->isImageAutoName());
    ui->imageName->setEnabled(!m_worker->isImageAutoName());
    ui->imageName->setText(m_worker->imageName());
    ui->imagePath->setText(m_worker->imagePath());
}

void SystemWidget::showOptions()
{
    if (!m_worker)
        return;
    const QList<QPair<QLabel*, bool>> options = {{ui->rsgp, m_worker->hasGpib()},
                                                 {ui->daLabel, m_worker->hasDa4()},
                                                 {ui->extLabel, m_worker->hasEx()},
                                                 {ui->harmLabel, m_worker->hasHa()}};
    for (const auto& option : options) {
        // The leading blanks stay outside tr(), so translations need not carry them.
        option.first->setText(option.second ? tr("Purchased") : QStringLiteral("  ") + tr("No Purchased"));
        // Restyling a label is costly and the options are re-read with every
        // configuration block: only a change of the picture restyles.
        const QVariant picture(option.second);
        if (option.first->property("bgImg") == picture)
            continue;
        // The property has to be set before restyling, because the style is worked out from its
        // current value.
        option.first->setProperty("bgImg", picture);
        repolish(option.first);
    }
}

// Leading blanks are cut and an empty result falls back to the worker's current name: "  run 1"
// becomes "run 1", while three blanks restore the old name. The field is then rewritten, so it
// shows what was stored.
void SystemWidget::commitName(QLineEdit* edit, bool image)
{
    if (!m_worker)
        return;
    QString name = edit->text();
    name.remove(QRegExp(QStringLiteral("^ +\\s*")));
    if (name.isEmpty())
        name = image ? m_worker->imageName() : m_worker->fileName();
    if (image)
        m_worker->setImageName(name);
    else
        m_worker->setFileName(name);
    edit->setText(name);
    edit->clearFocus();
}

bool SystemWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Return or Enter drops the focus, which ends the edit and leads to commitName. Returning
    // false lets the field still receive the key.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched->isWidgetType())
            static_cast<QWidget*>(watched)->clearFocus();
    }
    return false;
}

void SystemWidget::onResItemClicked(QAbstractButton* button)
{
    // The button's caption is the value, so a button reading "5" sets 5. The captions must stay
    // plain digits in every language, since other text converts to 0.
    if (m_worker)
        m_worker->setResolution(button->text().toUInt());
}

void SystemWidget::onCrestItemClicked(QAbstractButton* button)
{
    if (!m_worker)
        return;
    // The caption "6A" becomes -6.0, which the worker sends as "A6"; a caption of "3" becomes 3.0.
    m_worker->setCrestFactor(button->text() == QLatin1String("6A") ? -6.0 : double(button->text().toInt()));
}

// An empty result means "change nothing", whether no folder came back from the chooser or the
// folder turned out not to be writable. In the second case the message goes out as the worker's
// own signal, which SysSettings passes on.
QString SystemWidget::chooseFolder(const QString& start)
{
    const QString folder = FileDialog::getWritableDirectory(start);
    if (folder.isEmpty())
        return QString();
    // The folder may have changed since the chooser looked at it.
    if (!FileDialog::isWritable(folder)) {
        if (m_worker)
            emit m_worker->information(tr("Directory has no permissions to write!"));
        return QString();
    }
    return folder;
}

void SystemWidget::onFileBtnClicked()
{
    // The worker is tested after the chooser closes, since it may have been taken away in the
    // meantime. The page updates its own field because it does not listen to filePathChanged.
    const QString folder = chooseFolder(ui->filePath->text());
    if (folder.isEmpty() || !m_worker)
        return;
    m_worker->setFilePath(folder);
    ui->filePath->setText(folder);
}

void SystemWidget::onImageBtnClicked()
{
    const QString folder = chooseFolder(ui->imagePath->text());
    if (folder.isEmpty() || !m_worker)
        return;
    m_worker->setImagePath(folder);
    ui->imagePath->setText(folder);
}

void SystemWidget::onInitBtnClicked()
{
    // Only an answer of 1 goes ahead; closing the question in any other way leaves everything as
    // it is.
    if (CustomMessageBox::question(tr("Initialize"), tr("All Settings will be Initialized.Sure to execute?")) != 1)
        return;
    if (!m_worker)
        return;
    if (!m_busyDialog)
        m_busyDialog = new BusyDialog(nullptr);
    m_busyDialog->setText(tr("Initializing..."));
    // Shown before the reset begins. It stays up for at least the 5000 ms pause, because the
    // worker reports no end while its timer runs.
    m_busyDialog->show();
    m_worker->doReset();
}

void SystemWidget::onInitFinished()
{
    // Ordinary configuration blocks arrive here too, and then there is usually no dialog to close.
    if (!m_busyDialog)
        return;
    m_busyDialog->hide();
    delete m_busyDialog.data();
    m_busyDialog = nullptr;
}

void SystemWidget::onStoreStatusChanged(bool enabled)
{
    if (!m_worker)
        return;
    // The instrument may have switched the place of storage itself by starting to store, so the
    // buttons are brought into line before anything is enabled.
    const bool pc = m_worker->storeMode() == 0;
    if (pc != m_pcStorage) {
        m_pcStorage = pc;
        if (pc)
            ui->savePcBtn->setChecked(true);
        else
            ui->saveInstrumentBtn->setChecked(true);
    }
    // When storage is reset in instrument mode, only the two place buttons become usable. In PC
    // mode the file controls do as well, and the name field only with automatic names off. While
    // storage runs, all of them are locked.
    ui->fileSwitch->setEnabled(enabled && m_pcStorage);
    ui->filePath->setEnabled(enabled && m_pcStorage);
    ui->fileBtn->setEnabled(enabled && m_pcStorage);
    ui->fileName->setEnabled(enabled && m_pcStorage && !m_worker->isFileAutoName());
    ui->savePcBtn->setEnabled(enabled);
    ui->saveInstrumentBtn->setEnabled(enabled);
}

void SystemWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi writes the form's own texts over everything, so the live contents are
        // saved first and put back by position afterwards.
        const auto combos = saveComboBoxStates(this);
        const auto edits = saveLineEditStates(this);
        QList<QLabel*> filled = {ui->deviceLabel, ui->swVerLabel, ui->idLabel, ui->macLabel,
                                 ui->daLabel,     ui->extLabel,   ui->harmLabel, ui->rsgp};
        filled << m_elementLabels << m_typeLabels << m_dateLabels << m_stateLabels << m_rangeLabels;
        QStringList texts;
        for (QLabel* label : qAsConst(filled))
            texts << label->text();

        ui->retranslateUi(this);

        restoreComboBoxStates(combos);
        restoreLineEditStates(edits);
        for (int i = 0; i < filled.size(); ++i)
            filled.at(i)->setText(texts.at(i));
        // The restored headings are still in the old language. Their last character is the element
        // number, so "Element 2" is rebuilt from "2"; this works only if each translation ends
        // with the number.
        for (QLabel* label : qAsConst(m_elementLabels)) {
            if (!label->text().isEmpty())
                label->setText(tr("Element %1").arg(label->text().right(1)));
        }
        // The option labels were also restored in the old language and are written anew here.
        showOptions();
        fitTextWidths(this);
    }
    QWidget::changeEvent(event);
}
