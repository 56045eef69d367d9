#include "shell/connectionwidget.h"

#include "controls/dpiscale.h"
#include "core/settings.h"
#include "link/visapadevice.h"
#include "shell/logincomboboxitem.h"
#include "ui_connectionwidget.h"

#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QRegExpValidator>

namespace {

const QString kHistoryKey = QStringLiteral("IP/address");

ConnectionWidget::ResourceSearch& searchOverride()
{
    static ConnectionWidget::ResourceSearch search;
    return search;
}

// Text shown for a resource name: the GPIB primary address, or the USB
// serial number; other forms are shown whole.
QString shownText(const QString& resource, bool gpib)
{
    const QStringList parts = resource.split(QStringLiteral("::"), Qt::KeepEmptyParts);
    if (gpib)
        return parts.size() >= 3 ? parts.at(1) : resource;
    return parts.size() == 5 ? parts.at(3) : resource;
}

} // namespace

void ConnectionWidget::setResourceSearch(ResourceSearch search)
{
    searchOverride() = std::move(search);
}

QStringList ConnectionWidget::search(const QString& expression) const
{
    if (searchOverride())
        return searchOverride()(expression);
    return VisaPADevice::findResources(expression);
}

ConnectionWidget::ConnectionWidget(QWidget* parent) : QWidget(parent), ui(new Ui::ConnectionWidget)
{
    ui->setupUi(this);

    auto* ipValidator = new QRegExpValidator(
        QRegExp(QStringLiteral("^((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)$"),
                Qt::CaseSensitive),
        this);
    auto* gpibValidator =
        new QRegExpValidator(QRegExp(QStringLiteral("[1-2][0-9]?|[3][0]|[1-9]"), Qt::CaseSensitive), this);
    auto* usbValidator =
        new QRegExpValidator(QRegExp(QStringLiteral("[A-Za-z0-9]{9}"), Qt::CaseSensitive), this);
    ui->IP_comboBox->setValidator(ipValidator);
    ui->gpib_comboBox->setValidator(gpibValidator);
    ui->usb_comboBox->setValidator(usbValidator);
    for (QComboBox* box :
         {static_cast<QComboBox*>(ui->gpib_comboBox), static_cast<QComboBox*>(ui->usb_comboBox)}) {
        if (QLineEdit* edit = box->lineEdit()) {
            edit->setReadOnly(true);
            edit->setAlignment(Qt::AlignCenter);
        }
    }

    connect(ui->btnConnectExit, &QPushButton::clicked, this, &ConnectionWidget::slotCloseWindow);

    historyView = new QListWidget(this);
    ui->IP_comboBox->setModel(historyView->model());
    ui->IP_comboBox->setView(historyView);
    ui->usb_comboBox->setFocusPolicy(Qt::StrongFocus);
    ui->gpib_comboBox->setFocusPolicy(Qt::StrongFocus);

    // Re-adding from the oldest keeps the stored order and drops repeats
    // (the first occurrence keeps its place); the setting is rewritten so.
    const QStringList stored = Settings::value(kHistoryKey).toStringList();
    for (int i = stored.size() - 1; i >= 0; --i)
        addItemWidget(stored.at(i));
    if (!history.isEmpty())
        ui->IP_comboBox->setEditText(history.first());

    refreshGpibResources();
    refreshUsbResources();

    adjustWidgetSize(this, ScaleBoth);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->btnConnectExit, ui->ipLabel, ui->IP_comboBox, ui->btnNetConnect,
                                         ui->gpibLabel, ui->gpib_comboBox, ui->btnGpibConnect, ui->usbLabel,
                                         ui->usb_comboBox, ui->btnUsbConnect, ui->gpibUpdate, ui->usbUpdate})
        adjustWidgetSize(w, ScaleBoth);

    ui->connectdevWidget->setCurrentIndex(0);

    // The USB and GPIB tabs appear only where their interface is installed;
    // the files are never loaded, only their presence counts.
    const QStringList plugins =
        QDir(QStringLiteral("./plugins")).entryList({QStringLiteral("*.dll")}, QDir::Files, QDir::Unsorted);
    if (!plugins.contains(QStringLiteral("USBDevice.dll")))
        ui->connectdevWidget->removeTab(ui->connectdevWidget->indexOf(ui->ubs));
    if (!plugins.contains(QStringLiteral("GPIBDevice.dll")))
        ui->connectdevWidget->removeTab(ui->connectdevWidget->indexOf(ui->gpib));
}

ConnectionWidget::~ConnectionWidget()
{
    delete ui;
}

int ConnectionWidget::rowOf(const QString& text) const
{
    for (int row = 0; row < historyView->count(); ++row) {
        auto* item = qobject_cast<LoginComboBoxItem*>(historyView->itemWidget(historyView->item(row)));
        if (item && item->itemContent() == text)
            return row;
    }
    return -1;
}

void ConnectionWidget::addItemWidget(QString text)
{
    if (history.contains(text))
        removeItem(text);
    history.prepend(text);
    Settings::setValue(kHistoryKey, history);

    auto* row = new LoginComboBoxItem(this);
    row->setItemContent(text);
    auto* item = new QListWidgetItem;
    item->setSizeHint(QSize(100, 24));
    historyView->insertItem(0, item);
    historyView->setItemWidget(item, row);
    connect(row, &LoginComboBoxItem::listItemClicked, this, &ConnectionWidget::onRowClicked);
    connect(row, &LoginComboBoxItem::removeItemClicked, this, &ConnectionWidget::removeItem);
}

void ConnectionWidget::removeItem(QString ipAddr)
{
    const int row = rowOf(ipAddr);
    if (row < 0)
        return;
    QListWidgetItem* item = historyView->item(row);
    QWidget* rowWidget = historyView->itemWidget(item);
    historyView->removeItemWidget(item);
    delete historyView->takeItem(row);
    if (rowWidget)
        rowWidget->deleteLater();
    history.removeOne(ipAddr);
    Settings::setValue(kHistoryKey, history);
}

void ConnectionWidget::onRowClicked(const QString& text)
{
    const int row = rowOf(text);
    if (row >= 0)
        ui->IP_comboBox->setCurrentIndex(row);
    // The rows carry no text of their own: selecting one alone would empty
    // the field.
    ui->IP_comboBox->setEditText(text);
    ui->IP_comboBox->hidePopup();
}

void ConnectionWidget::restoreLastAddress()
{
    ui->IP_comboBox->setEditText(historyView->count() > 0 ? history.value(0) : QString());
}

void ConnectionWidget::setConnectEnabled(bool enabled)
{
    ui->btnNetConnect->setEnabled(enabled);
}

void ConnectionWidget::onConnectSuceeded(QString ipAddr)
{
    hide();
    addItemWidget(ipAddr);
}

void ConnectionWidget::slotCloseWindow()
{
    hide();
}

void ConnectionWidget::on_btnNetConnect_clicked()
{
    ui->btnNetConnect->setEnabled(false);
    emit connectTo(ui->IP_comboBox->currentText());
}

void ConnectionWidget::on_btnUsbConnect_clicked()
{
    const int index = ui->usb_comboBox->currentIndex();
    emit connectTo(index >= 0 && index < usbResources.size() ? usbResources.at(index)
                                                             : ui->usb_comboBox->currentText());
}

void ConnectionWidget::on_btnGpibConnect_clicked()
{
    const int index = ui->gpib_comboBox->currentIndex();
    emit connectTo(index >= 0 && index < gpibResources.size() ? gpibResources.at(index)
                                                              : ui->gpib_comboBox->currentText());
}

void ConnectionWidget::on_usbUpdate_clicked()
{
    refreshUsbResources();
}

void ConnectionWidget::on_gpibUpdate_clicked()
{
    refreshGpibResources();
}

void ConnectionWidget::refreshGpibResources()
{
    gpibResources.clear();
    QStringList shown;
    for (const QString& name : search(QStringLiteral("/GPIB?*"))) {
        if (!name.contains(QStringLiteral("INSTR")))
            continue;
        shown << shownText(name, true);
        gpibResources << name;
    }
    ui->gpib_comboBox->clear();
    ui->gpib_comboBox->setItems(shown);
}

void ConnectionWidget::refreshUsbResources()
{
    usbResources.clear();
    QStringList shown;
    for (const QString& name : search(QStringLiteral("/USB?*"))) {
        if (!name.contains(QStringLiteral("INSTR")))
            continue;
        shown << shownText(name, false);
        usbResources << name;
    }
    ui->usb_comboBox->clear();
    ui->usb_comboBox->setItems(shown);
}

void ConnectionWidget::keyPressEvent(QKeyEvent* event)
{
    // Every key stops here; only Enter and Return do something.
    event->accept();
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    if (historyView->isVisible()) {
        const int row = historyView->currentRow();
        if (row >= 0 && row < history.size())
            ui->IP_comboBox->setEditText(history.at(row));
        return;
    }
    on_btnNetConnect_clicked();
}

void ConnectionWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!history.isEmpty())
        ui->IP_comboBox->setEditText(history.first());
}

void ConnectionWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
