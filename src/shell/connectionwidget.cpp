/*
 * Lets the user pick an instrument by IP address, GPIB or USB and hands the choice out through
 * connectTo(); making the link is left to the receiver of that signal. The addresses live in
 * history, which historyView mirrors row for row and which is saved whenever it changes. The
 * constructor loads that list and runs the first GPIB and USB searches. When told of a success,
 * the page hides and moves the address to the front, so the next show offers it first.
 */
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
#include <QScrollBar>
#include <QSet>

namespace {

const QString kHistoryKey = QStringLiteral("IP/address");
// Height of a history row; rows below kEagerRows get their widget at once.
constexpr int kRowHeight = 24;
constexpr int kEagerRows = 40;

ConnectionWidget::ResourceSearch& searchOverride()
{
    static ConnectionWidget::ResourceSearch search;
    return search;
}

// Text shown for a resource name: the GPIB primary address, or the USB
// serial number; other forms are shown whole.
QString shownText(const QString& resource, bool gpib)
{
    // "GPIB0::12::INSTR" has three parts and shows as "12". "USB0::0x1::0x2::ABC123::INSTR" has
    // five and shows as "ABC123"; with an interface number before INSTR it has six and is shown
    // whole.
    const QStringList parts = resource.split(QStringLiteral("::"), Qt::KeepEmptyParts);
    if (gpib)
        return parts.size() >= 3 ? parts.at(1) : resource;
    return parts.size() == 5 ? parts.at(3) : resource;
}

} // namespace

// The search is held in a function's static variable, so it serves every instance. The constructor
// already searches, so a replacement set afterwards counts only from the next refresh. An empty
// one brings back the VISA lookup.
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
    // The on_..._clicked slots have no connect() here: setupUi() ties them to the buttons by
    // object name, so renaming a button in the form cuts its slot off.
    ui->setupUi(this);

    // Four numbers of 0 to 255 joined by dots. Leading zeros pass up to three digits ("010"),
    // while 256 fits none of the alternatives.
    auto* ipValidator = new QRegExpValidator(
        QRegExp(QStringLiteral("^((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)$"),
                Qt::CaseSensitive),
        this);
    // Accepts 1 to 30; 0 and 31 are refused.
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
    // The model goes first: setView() would otherwise try to give the list the box's old model,
    // and a QListWidget does not accept a foreign one. Sharing it also makes a list row and a box
    // index the same number.
    ui->IP_comboBox->setModel(historyView->model());
    ui->IP_comboBox->setView(historyView);
    historyView->installEventFilter(this);
    connect(historyView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ConnectionWidget::ensureVisibleRowWidgets);
    ui->usb_comboBox->setFocusPolicy(Qt::StrongFocus);
    ui->gpib_comboBox->setFocusPolicy(Qt::StrongFocus);

    // One pass over the stored history: its order kept, repeats dropped
    // (the first occurrence keeps its place), the setting rewritten once.
    const QStringList stored = Settings::value(kHistoryKey).toStringList();
    QSet<QString> seen;
    seen.reserve(stored.size());
    for (const QString& address : stored) {
        if (seen.contains(address))
            continue;
        seen.insert(address);
        history.append(address);
    }
    Settings::setValue(kHistoryKey, history);
    for (int row = 0; row < history.size(); ++row)
        insertRow(row, history.at(row));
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
    // The page is looked up at the moment of removal because taking one tab out shifts the numbers
    // of those behind it.
    if (!plugins.contains(QStringLiteral("USBDevice.dll")))
        ui->connectdevWidget->removeTab(ui->connectdevWidget->indexOf(ui->ubs));
    if (!plugins.contains(QStringLiteral("GPIBDevice.dll")))
        ui->connectdevWidget->removeTab(ui->connectdevWidget->indexOf(ui->gpib));
}

ConnectionWidget::~ConnectionWidget()
{
    delete ui;
}

// Addresses are unique in the history, so the first match is the only one; -1 means the address is
// not there.
int ConnectionWidget::rowOf(const QString& text) const
{
    // The rows are the history, in its order.
    return history.indexOf(text);
}

void ConnectionWidget::insertRow(int row, const QString& text)
{
    auto* item = new QListWidgetItem;
    item->setSizeHint(QSize(100, kRowHeight));
    // The address is kept as data and not as the item's text; ensureRowWidget() reads it back when
    // the row gets its widget, perhaps much later.
    item->setData(Qt::UserRole, text);
    historyView->insertItem(row, item);
    // A row's widget (its text and delete button) costs a style sheet and a
    // layout: the first rows get theirs now, the others when scrolled into
    // view, so that a long history does not slow the start.
    if (row < kEagerRows)
        ensureRowWidget(row);
}

void ConnectionWidget::ensureRowWidget(int row)
{
    // item() gives null for a row outside the list, and a row that has its widget is left alone,
    // so this may be called again on every scroll step.
    QListWidgetItem* item = historyView->item(row);
    if (!item || historyView->itemWidget(item))
        return;
    auto* rowWidget = new LoginComboBoxItem(this);
    rowWidget->setItemContent(item->data(Qt::UserRole).toString());
    historyView->setItemWidget(item, rowWidget);
    connect(rowWidget, &LoginComboBoxItem::listItemClicked, this, &ConnectionWidget::onRowClicked);
    connect(rowWidget, &LoginComboBoxItem::removeItemClicked, this, &ConnectionWidget::removeItem);
}

void ConnectionWidget::ensureVisibleRowWidgets()
{
    if (historyView->count() == 0)
        return;
    const QRect area = historyView->viewport()->rect();
    // indexAt() gives row -1 where there is no item, hence the lower bound of 0. The two extra
    // rows cover those cut off at the edges: with row 50 on top and 240 pixels of height, rows 50
    // to 62 are filled.
    const int first = qMax(0, historyView->indexAt(area.topLeft()).row());
    const int last = qMin(historyView->count() - 1, first + area.height() / kRowHeight + 2);
    for (int row = first; row <= last; ++row)
        ensureRowWidget(row);
}

bool ConnectionWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Opening or resizing the list can uncover rows without any scrolling, so the scroll bar's
    // signal alone would leave them blank. The event still goes on to the base class.
    if (watched == historyView && (event->type() == QEvent::Show || event->type() == QEvent::Resize))
        ensureVisibleRowWidgets();
    return QWidget::eventFilter(watched, event);
}

void ConnectionWidget::addItemWidget(QString text)
{
    // A known address is taken out first, which keeps the list free of repeats: adding C to A, B,
    // C gives C, A, B. View and history must both change at the front, or rowOf() would point at
    // the wrong row.
    if (history.contains(text))
        removeItem(text);
    history.prepend(text);
    Settings::setValue(kHistoryKey, history);
    insertRow(0, text);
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
    // The removal may have been asked for by this very widget's removeItemClicked, so it has to
    // outlive the signal and is deleted only from the event loop.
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

// Unlike showEvent(), this empties the field when there is no history.
void ConnectionWidget::restoreLastAddress()
{
    ui->IP_comboBox->setEditText(historyView->count() > 0 ? history.value(0) : QString());
}

// Counterpart of on_btnNetConnect_clicked(), which switches the button off. onConnectSuceeded()
// does not switch it on again, so the owner has to call this with true once an attempt is over,
// whatever its result.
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
    // The box shows only a shortened name, so the full resource name is taken from the list at the
    // same index. Without a valid index, the shown text is sent instead.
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
    // Both lists grow together, one entry per accepted name, so that an index in the box also
    // finds the full name. A name skipped in only one of them would make the connect button open
    // another device.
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
    // With the list open, Enter only copies the highlighted address into the field and does not
    // connect. The current row is -1 when nothing is highlighted.
    if (historyView->isVisible()) {
        const int row = historyView->currentRow();
        if (row >= 0 && row < history.size())
            ui->IP_comboBox->setEditText(history.at(row));
        return;
    }
    // As the button: not while an attempt runs.
    if (ui->btnNetConnect->isEnabled())
        on_btnNetConnect_clicked();
}

void ConnectionWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show puts the front address back, replacing text typed earlier but not used.
    if (!history.isEmpty())
        ui->IP_comboBox->setEditText(history.first());
}

void ConnectionWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Qt sends this when a translator is installed or removed, so the form's texts follow a
    // language switch while the page exists.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
