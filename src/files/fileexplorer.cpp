/*
 * Runs the explorer: one table view and one list view show the computer's folders, the computer's
 * root or the instrument's files. Each of these sides has an adapter and a proxy, and setSide()
 * makes one such pair current. A path request goes to the current adapter, and the change comes
 * back through onCurrentPathChanged(), which moves the views' root and brings the history, the
 * path box and the details up to date. The views speak in proxy indexes, the adapters in source
 * indexes, with toSource() between them. Work done in several steps runs as a chain, and
 * chainSerial tells late events from current ones.
 */
#include "files/fileexplorer.h"
#include "ui_fileexplorer.h"

#include "controls/busydialog.h"
#include "controls/custominformationbox.h"
#include "controls/custommenu.h"
#include "controls/custommessagebox.h"
#include "controls/dpiscale.h"
#include "controls/filedialog.h"
#include "files/filedelegates.h"
#include "files/ftpfilemodel.h"
#include "files/ftpfilemodeladapter.h"
#include "files/localfilemodeladapter.h"
#include "files/sortfilterproxymodel.h"

#include <QAbstractButton>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Kept untranslated and passed through tr() when used, so that setSortTexts() can translate them
// again. The position of a text is also the column number handed to the adapters' sort().
const char* const kSortTexts[] = {QT_TRANSLATE_NOOP("FileExplorer", "Name"), QT_TRANSLATE_NOOP("FileExplorer", "Size"),
                                  QT_TRANSLATE_NOOP("FileExplorer", "Type"), QT_TRANSLATE_NOOP("FileExplorer", "Time")};

// onFilterMenuActionClicked() cuts the suffix out of the text itself, so an entry has to be one
// character followed by the suffix with its dot.
const char* const kFilters[] = {
    QT_TRANSLATE_NOOP("FileExplorer", "*.*"),   QT_TRANSLATE_NOOP("FileExplorer", "*.KVT"),
    QT_TRANSLATE_NOOP("FileExplorer", "*.CSV"), QT_TRANSLATE_NOOP("FileExplorer", "*.BMP"),
    QT_TRANSLATE_NOOP("FileExplorer", "*.PNG"), QT_TRANSLATE_NOOP("FileExplorer", "*.JPG"),
    QT_TRANSLATE_NOOP("FileExplorer", "*.TXT"), QT_TRANSLATE_NOOP("FileExplorer", "*.MAT"),
    QT_TRANSLATE_NOOP("FileExplorer", "*.INI")};

QString detailText(const QString& label, const QString& value)
{
    // Escaping makes a file name such as "<b>" appear as typed instead of as markup. The arg()
    // with two values replaces both in one pass, so a "%2" inside the first value is left alone.
    return QStringLiteral("<font color = #faad5b>%1  </font><font color = white>%2</font>")
        .arg(label.toHtmlEscaped(), value.toHtmlEscaped());
}

} // namespace

FileExplorer::FileExplorer(QWidget* parent)
    : QWidget(parent),
      ui(new Ui::FileExplorer),
      ftpAdapter(new FtpFileModelAdapter(this)),
      localAdapter(new LocalFileModelAdapter(this)),
      rootAdapter(new LocalFileModelAdapter(this)),
      localProxy(new SortFilterProxyModel(this)),
      rootProxy(new SortFilterProxyModel(this)),
      ftpProxy(new SortFilterProxyModel(this)),
      tableDelegate(new FileTableDelegate(this)),
      listDelegate(new FileListDelegate(this))
{
    // Besides building the form this connects the on_<object>_<signal> slots by name, which is why
    // they have no connect() below. Renaming a widget in the form or such a slot cuts the
    // connection without a compile error.
    ui->setupUi(this);

    for (const char* text : kSortTexts)
        ui->sortMenu->addItem(tr(text));
    connect(ui->sortMenu, qOverload<int>(&CustomMenuButton::activated), this, &FileExplorer::onSortMenuActionClicked);
    for (const char* text : kFilters)
        ui->filterMenu->addItem(tr(text));
    connect(ui->filterMenu, qOverload<const QString&>(&CustomMenuButton::activated), this,
            &FileExplorer::onFilterMenuActionClicked);
    setSortPicture();

    setSideBarTexts();

    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(ui->tableView),
                                    static_cast<QAbstractItemView*>(ui->listView)}) {
        // Key events arrive at the view and mouse events at its viewport, so the filter has to sit
        // on both.
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }
    ui->tableView->setItemDelegate(tableDelegate);
    ui->listView->setItemDelegate(listDelegate);
    localProxy->setAdapter(localAdapter);
    rootProxy->setAdapter(rootAdapter);
    ftpProxy->setAdapter(ftpAdapter);
    ui->tableView->show();
    ui->listView->hide();
    // Has to be set before setSide() below, which reaches updateSessionNotice() and uses
    // currentView without a check.
    currentView = ui->tableView;

    adjustWidgetSize(ui->frame_3, ScaleWidth);
    for (QWidget* w : {static_cast<QWidget*>(ui->backButton), static_cast<QWidget*>(ui->forwardButton),
                       static_cast<QWidget*>(ui->sortMenu), static_cast<QWidget*>(ui->filterMenu),
                       static_cast<QWidget*>(ui->viewButton), static_cast<QWidget*>(ui->refreshButton)})
        adjustWidgetSize(w, ScaleBoth);
    for (QWidget* w : {static_cast<QWidget*>(ui->inputPathLineEdit), static_cast<QWidget*>(ui->commentDetails),
                       static_cast<QWidget*>(ui->lastmodifiedDetails), static_cast<QWidget*>(ui->sizeDetails),
                       static_cast<QWidget*>(ui->nameDetails)})
        adjustWidgetSize(w, ScaleHeight);
    const float rate = scaleRate();
    for (QFrame* frame : {ui->computerFrame, ui->instrumentFrame}) {
        const QMargins m = frame->layout()->contentsMargins();
        // The conversion to int drops the fraction: a margin of 9 at a rate of 1.5 becomes 13.
        frame->layout()->setContentsMargins(int(m.left() * rate), int(m.top() * rate), int(m.right() * rate),
                                            int(m.bottom() * rate));
    }
    QHeaderView* header = ui->tableView->horizontalHeader();
    header->setMinimumHeight(scaleSize(QSize(header->width(), header->height()), ScaleBoth).height());

    ViewFrame* frame = ui->viewFrame;
    connect(frame, &ViewFrame::openTriggered, this, &FileExplorer::doOpen);
    connect(frame, &ViewFrame::renameTriggered, this, &FileExplorer::doRename);
    connect(frame, &ViewFrame::cutTriggered, this, &FileExplorer::doCut);
    connect(frame, &ViewFrame::copyTriggered, this, &FileExplorer::doCopy);
    connect(frame, &ViewFrame::pasteTriggered, this, &FileExplorer::doPaste);
    connect(frame, &ViewFrame::removeTriggered, this, &FileExplorer::doRemove);
    connect(frame, &ViewFrame::mkdirTriggered, this, &FileExplorer::doMkdir);
    connect(frame, &ViewFrame::recoverSaveTriggered, this, &FileExplorer::doSaveAs);
    connect(localAdapter, &FileModelAdapter::copyFinished, this, &FileExplorer::onCopyFinished);
    connect(localAdapter, &FileModelAdapter::moveFinished, this, &FileExplorer::onMoveFinished);
    connect(ftpAdapter, &FileModelAdapter::getFinished, this, [this](bool ok) { onDownloadFinished(ok); });
    // The question opens a nested event loop: it waits until the session's
    // call has returned, and goes with a chain ended meanwhile.
    connect(ftpAdapter, &FtpFileModelAdapter::replaceQuestion, this, [this](const QString& name) {
        // Copied when the question arrives. If abandonDownloads() raises the serial from 4 to 5
        // before the timer fires, the comparison fails and the question is never put.
        const int chain = chainSerial;
        QTimer::singleShot(0, this, [this, name, chain] {
            if (chain == chainSerial)
                onReplaceQuestion(name);
        });
    });
    for (QStyledItemDelegate* delegate : {static_cast<QStyledItemDelegate*>(tableDelegate),
                                          static_cast<QStyledItemDelegate*>(listDelegate)}) {
        // Both delegates are connected, since either view may hold the editor. Return and Escape
        // close an editor with a hint of their own; a loss of focus comes with NoHint.
        connect(delegate, &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
                    // The editor lost its focus: that commits the new name.
                    if (hint != QAbstractItemDelegate::NoHint || !editing)
                        return;
                    // The text is read before the editor is closed, because the widget may not
                    // outlast the closing.
                    auto* line = qobject_cast<QLineEdit*>(editor);
                    const QString text = line ? line->text() : QString();
                    // Cleared before the closing, so that a further closeEditor signal raised by
                    // it returns at the check above and the name is not committed twice.
                    editing = false;
                    closeEditor(currentView);
                    commitRename(text);
                });
    }
    connect(ui->tableView, &TableView::selectedChanged, this, [this] { onViewSelectionChanged(ui->tableView); });
    connect(ui->listView, &ListView::selectedChanged, this, [this] { onViewSelectionChanged(ui->listView); });
    connectAdapter(ftpAdapter);
    connect(ftpAdapter, &FtpFileModelAdapter::sessionProblem, this, [this](const QString& text) {
        // Stored first, because updateSessionNotice() reads the member. An empty text means that
        // the problem is over and brings the view back.
        sessionProblem = text;
        // The details of a row that is no longer shown go with it.
        if (!text.isEmpty() && currentSide == InstrumentSide)
            clearDetails();
        updateSessionNotice();
    });
    connectAdapter(localAdapter);
    connectAdapter(rootAdapter);

    const Qt::SortOrder order = sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder;
    localAdapter->sort(sortColumn, order);
    rootAdapter->sort(sortColumn, order);
    ftpAdapter->sort(sortColumn, order);

    // Only shows where the adapter stands now: setSide() asks for no path, so it adds nothing to
    // the history by itself.
    setSide(InstrumentSide);
    // Gives on_jumpComputerPathButton_clicked() a time to measure from; a click in the first
    // second after this is ignored too.
    computerClickTimer.start();
}

FileExplorer::~FileExplorer()
{
    // The dialog may never have been created; deleting a null pointer does nothing.
    delete busyDialog;
    delete ui;
}

// Has to be called for each adapter that is created, also for the ones recreateRootAdapter() makes
// later. The cast gives null for the instrument's adapter, which therefore gets no trash
// connection.
void FileExplorer::connectAdapter(FileModelAdapter* adapter)
{
    connect(adapter, &FileModelAdapter::operationFailed, this, &FileExplorer::onOperationFailed);
    connect(adapter, &FileModelAdapter::progress, this, &FileExplorer::onProgress);
    if (auto* local = qobject_cast<LocalFileModelAdapter*>(adapter))
        connect(local, &LocalFileModelAdapter::removeFinished, this, &FileExplorer::onTrashFinished);
}

// Puts the notice in the place of the view while the instrument's side has a problem to report. It
// works on currentView, so it has to run again after each change of the side, the view or the
// text.
void FileExplorer::updateSessionNotice()
{
    const bool shown = currentSide == InstrumentSide && !sessionProblem.isEmpty();
    // The label is made on first need; until then there is nothing to hide, and the block below is
    // skipped.
    if (shown && !sessionNotice) {
        sessionNotice = new QLabel(ui->viewFrame);
        sessionNotice->setObjectName(QStringLiteral("sessionNotice"));
        sessionNotice->setAlignment(Qt::AlignCenter);
        sessionNotice->setWordWrap(true);
        sessionNotice->setStyleSheet(QStringLiteral("color: white;"));
        ui->viewFrame->layout()->addWidget(sessionNotice);
    }
    if (sessionNotice) {
        sessionNotice->setText(sessionProblem);
        sessionNotice->setVisible(shown);
    }
    currentView->setVisible(!shown);
}

// ------------------------------------------------------------ public calls

void FileExplorer::initFtp(QString host, quint16 port, QString user, QString password)
{
    ftpAdapter->init(host, port, user, password);
    // Only the host is logged; keep the user name and the password out of this line.
    qDebug() << "Init ftp:" << host;
}

void FileExplorer::closeFtp()
{
    ftpAdapter->close();
    qDebug() << "Close ftp";
    // A download chain cut off with its session ends as a failure. One
    // whose file is still in the disk's hands is reported by the session
    // once the disk is done; nothing more reports any other.
    if (runningChain == Chain::Download && !ftpAdapter->ftpModel()->isEndingADownload())
        advanceChain(Chain::Download, false);
}

// Ends a download chain silently: advanceChain() is not called, and the failures gathered so far
// are dropped. Chains of another kind are left running.
void FileExplorer::abandonDownloads()
{
    if (runningChain != Chain::Download)
        return;
    runningChain = Chain::None;
    // Makes a replace question that is still waiting in the event loop out of date.
    ++chainSerial;
    chainCancelled = false;
    formatTransferPending = false;
    failures.clear();
    hideBusy();
}

void FileExplorer::refresh()
{
    if (currentAdapter)
        currentAdapter->refresh();
}

Ftp* FileExplorer::ftpSession() const
{
    return ftpAdapter->ftpModel()->session();
}

int FileExplorer::menuWord() const
{
    return ui->viewFrame->enablingWord;
}

// ------------------------------------------------------------------ sides

void FileExplorer::setSide(int side)
{
    // RootSide goes on even when it is already current, because recreateRootAdapter() may have put
    // in a new adapter that the views and the path connection do not know yet.
    if (side == currentSide && side != RootSide)
        return;
    currentSide = side;
    if (currentAdapter && side != RootSide)
        disconnect(currentAdapter, &FileModelAdapter::currentPathChanged, this, &FileExplorer::onCurrentPathChanged);
    if (side == ComputerSide) {
        currentAdapter = localAdapter;
        currentProxy = localProxy;
    } else if (side == RootSide) {
        currentAdapter = rootAdapter;
        currentProxy = rootProxy;
    } else {
        currentAdapter = ftpAdapter;
        currentProxy = ftpProxy;
    }
    // Setting another model resets a view's root index and selection model, so the root can only
    // be set after this.
    ui->tableView->setModel(currentProxy);
    ui->listView->setModel(currentProxy);
    // Until the adapter reports a new path the views show where it is now,
    // and the path box says so.
    const QModelIndex root = currentProxy->mapFromSource(currentAdapter->rootIndex());
    ui->tableView->setRootIndex(root);
    ui->listView->setRootIndex(root);
    setPathText(currentAdapter->currentPath());
    connect(currentAdapter, &FileModelAdapter::currentPathChanged, this, &FileExplorer::onCurrentPathChanged);
    updateSessionNotice();
}

// Side 0 stands for the current side. An empty path means the computer's root and overrides the
// side given: goTo("", ComputerSide) ends on RootSide with a new adapter. The history is not
// touched here but when the adapter reports the new path.
void FileExplorer::goTo(QString path, int side)
{
    if (side == 0)
        side = currentSide;
    if (path.isEmpty()) {
        recreateRootAdapter();
        side = RootSide;
    }
    setSide(side);
    currentAdapter->setCurrentPath(path);
}

void FileExplorer::recreateRootAdapter()
{
    // setSide() does not cut this connection when it moves to RootSide. Left in place, a late path
    // report from the adapter being left would be read against the new current one.
    if (currentAdapter)
        disconnect(currentAdapter, &FileModelAdapter::currentPathChanged, this, &FileExplorer::onCurrentPathChanged);
    LocalFileModelAdapter* old = rootAdapter;
    rootAdapter = new LocalFileModelAdapter(this);
    // A new adapter knows nothing of the user's choice, so the stored column and direction are
    // handed to it.
    rootAdapter->sort(sortColumn, sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    connectAdapter(rootAdapter);
    rootProxy->setAdapter(rootAdapter);
    // Without this currentAdapter would point at an object about to be deleted.
    if (currentAdapter == old)
        currentAdapter = rootAdapter;
    // Its model may still be painted from within this event: let it go
    // once control is back in the event loop.
    old->disconnect(this);
    old->deleteLater();
}

// The one place where a finished path change reaches the explorer, whether it began with a double
// click, a button, the path box or the history. The history is updated before updateNavigation(),
// which derives the buttons from it.
void FileExplorer::onCurrentPathChanged(QString path)
{
    const QModelIndex root = currentProxy->mapFromSource(currentAdapter->rootIndex());
    ui->tableView->setRootIndex(root);
    ui->listView->setRootIndex(root);
    pushHistory({currentSide, path});
    currentView->clearSelection();
    setPathText(path);
    updateNavigation();
    updateDetails();
}

// ---------------------------------------------------------------- history

void FileExplorer::pushHistory(const HistoryEntry& entry)
{
    if (history.isEmpty()) {
        historyIndex = 0;
        history.append(entry);
        return;
    }
    // The back and forward buttons move historyIndex before they ask for the path, so the report
    // that follows equals the entry already there. With A, B, C and a step back to B, this return
    // keeps C for the forward button.
    if (historyIndex >= 0 && historyIndex < history.size() && history.at(historyIndex) == entry)
        return;
    // A new path drops what lay ahead: at A in the list A, B, C, going to D leaves A, D with the
    // index at 1.
    while (history.size() > historyIndex + 1)
        history.removeLast();
    ++historyIndex;
    history.append(entry);
}

void FileExplorer::purgeHistory(const HistoryEntry& entry)
{
    // Kept as a value, because the removals below shift the positions and the index no longer
    // tells which entry was shown.
    const HistoryEntry shown = historyIndex >= 0 && historyIndex < history.size() ? history.at(historyIndex)
                                                                                   : HistoryEntry();
    // The entry itself and everything below it; a sibling whose name only
    // begins with the same letters stays.
    QList<HistoryEntry> gone;
    // The matches are gathered first, since removing them inside this loop would upset its
    // iterators. A path that already ends in a slash, such as "/", serves as the prefix unchanged;
    // "//" would match nothing below it.
    for (const HistoryEntry& h : qAsConst(history)) {
        if (h.side == entry.side &&
            (h.path == entry.path || h.path.startsWith(entry.path.endsWith(QLatin1Char('/'))
                                                           ? entry.path
                                                           : entry.path + QLatin1Char('/'))))
            gone.append(h);
    }
    for (const HistoryEntry& h : qAsConst(gone))
        history.removeAll(h);
    historyIndex = history.indexOf(shown);
    // When the shown entry itself was removed the last one left takes its place. An emptied
    // history gives -1, and pushHistory() then starts again at 0.
    if (historyIndex < 0)
        historyIndex = history.size() - 1;
}

void FileExplorer::on_backButton_clicked()
{
    if (history.isEmpty() || historyIndex <= 0)
        return;
    // Moved before goTo(), so that pushHistory() recognises the reported path as the current
    // entry.
    --historyIndex;
    const HistoryEntry entry = history.at(historyIndex);
    goTo(entry.path, entry.side);
}

void FileExplorer::on_forwardButton_clicked()
{
    if (historyIndex >= history.size() - 1)
        return;
    ++historyIndex;
    const HistoryEntry entry = history.at(historyIndex);
    goTo(entry.path, entry.side);
}

// ----------------------------------------------------- path box and panes

void FileExplorer::setPathText(const QString& path)
{
    if (path.isEmpty() && currentSide != InstrumentSide)
        ui->inputPathLineEdit->setText(tr("Computer"));
    else
        ui->inputPathLineEdit->setText(path);
}

void FileExplorer::updateNavigation()
{
    if (history.size() > 1) {
        ui->backButton->setEnabled(historyIndex > 0);
        ui->forwardButton->setEnabled(historyIndex < history.size() - 1);
    } else {
        ui->backButton->setEnabled(false);
        ui->forwardButton->setEnabled(false);
    }
    ui->inputPathLineEdit->setEnabled(currentSide != InstrumentSide);
}

void FileExplorer::clearDetails()
{
    ui->nameDetails->clear();
    ui->sizeDetails->clear();
    ui->lastmodifiedDetails->clear();
    ui->commentDetails->clear();
}

// No selected row empties the four fields, one row fills them from the adapter, and several show
// only their number.
void FileExplorer::updateDetails()
{
    const QModelIndexList rows = selectedRows();
    if (rows.isEmpty()) {
        clearDetails();
        return;
    }
    if (rows.size() == 1) {
        const QModelIndex index = toSource(rows.first());
        ui->nameDetails->setText(detailText(tr("Name"), currentAdapter->fileName(index)));
        ui->sizeDetails->setText(detailText(tr("Size"), currentAdapter->size(index)));
        ui->lastmodifiedDetails->setText(detailText(tr("Last Modified"), currentAdapter->lastModified(index)));
        ui->commentDetails->setText(detailText(tr("Comment"), QString()));
        return;
    }
    ui->nameDetails->setText(
        QStringLiteral("<font color = white>%1 %2</font>").arg(rows.size()).arg(tr("items selected")));
    ui->sizeDetails->clear();
    ui->lastmodifiedDetails->clear();
    ui->commentDetails->clear();
}

// One index for each selected row, in column 0 and in the proxy's terms; it has to pass toSource()
// before an adapter is asked about it. A view without a selection model gives an empty list.
QModelIndexList FileExplorer::selectedRows() const
{
    if (!currentView || !currentView->selectionModel())
        return {};
    return currentView->selectionModel()->selectedRows(0);
}

QModelIndex FileExplorer::toSource(const QModelIndex& proxyIndex) const
{
    return currentProxy->mapToSource(proxyIndex);
}

// The computer's root has an empty path and the instrument's root is "/"; both count as the top.
bool FileExplorer::atTop() const
{
    const QString path = currentAdapter->currentPath();
    return path.isEmpty() || path == QLatin1String("/");
}

// -------------------------------------------------------- tool row, side bar

void FileExplorer::on_viewButton_clicked(bool checked)
{
    QAbstractItemView* shown = checked ? static_cast<QAbstractItemView*>(ui->listView)
                                       : static_cast<QAbstractItemView*>(ui->tableView);
    QAbstractItemView* hidden = checked ? static_cast<QAbstractItemView*>(ui->tableView)
                                        : static_cast<QAbstractItemView*>(ui->listView);
    // Done while currentView still names the view that holds the editor.
    if (editing)
        closeEditor(currentView);
    editing = false;
    hidden->hide();
    shown->show();
    currentView = shown;
    // show() above has made the view visible even if the session has a problem; this hides it
    // again in favour of the notice.
    updateSessionNotice();
    updateDetails();
}

void FileExplorer::on_refreshButton_clicked()
{
    // At the computer's root a refresh means building the list anew, so it takes the way of the
    // side bar's button, including its limit of one second.
    if (ui->inputPathLineEdit->text() == tr("Computer") && currentSide != InstrumentSide) {
        on_jumpComputerPathButton_clicked();
        return;
    }
    currentAdapter->refresh();
}

void FileExplorer::on_tableView_doubleClicked(QModelIndex index)
{
    currentAdapter->open(toSource(index));
}

void FileExplorer::on_listView_doubleClicked(QModelIndex index)
{
    currentAdapter->open(toSource(index));
}

void FileExplorer::jumpToComputerFolder(QStandardPaths::StandardLocation location)
{
    // Without such a folder the computer's root is shown instead.
    const QString path = QStandardPaths::writableLocation(location);
    int side = ComputerSide;
    if (path.isEmpty()) {
        recreateRootAdapter();
        side = RootSide;
    }
    setSide(side);
    currentAdapter->setCurrentPath(path);
    clearDetails();
}

void FileExplorer::on_jumpDesktopPathButton_clicked()
{
    jumpToComputerFolder(QStandardPaths::DesktopLocation);
}

void FileExplorer::on_jumpComputerPathButton_clicked()
{
    // A fresh drive list at most once a second.
    if (computerClickTimer.elapsed() < 1000)
        return;
    // Restarted by accepted clicks only. After one at 0 ms, a click at 400 ms is ignored without
    // prolonging the wait, and one at 1100 ms works.
    computerClickTimer.restart();
    recreateRootAdapter();
    setSide(RootSide);
    currentAdapter->setCurrentPath(QString());
    clearDetails();
}

void FileExplorer::on_jumpFavoritePathButton_clicked()
{
    jumpToComputerFolder(QStandardPaths::HomeLocation);
}

void FileExplorer::on_jumpRootPathButton_clicked()
{
    setSide(InstrumentSide);
    currentAdapter->setCurrentPath(QStringLiteral("/"));
    clearDetails();
}

void FileExplorer::on_inputPathLineEdit_editingFinished()
{
    if (currentSide == InstrumentSide)
        return;
    const QString text = ui->inputPathLineEdit->text();
    // Tested before the folder check, so the word leads to the computer's root even if a folder of
    // that name exists in the working directory, against which QFileInfo resolves relative text.
    if (text == tr("Computer")) {
        goTo(QString(), currentSide);
    } else if (QFileInfo(text).isDir()) {
        goTo(text, currentSide);
    } else {
        CustomInformationBox::information(
            tr("Error"), tr("Could not find \"%1\".Please check the spelling and try again.").arg(text));
    }
}

void FileExplorer::setSortPicture()
{
    ui->sortMenu->setStyleSheet(
        sortAscending
            ? QStringLiteral("CustomMenuButton{border-image: url(:/FileManager/sort_asc.png);}"
                             "CustomMenuButton:pressed{border-image: url(:/FileManager/sort_asc_selected.png);}")
            : QStringLiteral("CustomMenuButton{border-image: url(:/FileManager/sort_desc.png);}"
                             "CustomMenuButton:pressed{border-image: url(:/FileManager/sort_desc_selected.png);}"));
}

void FileExplorer::onSortMenuActionClicked(int index)
{
    // Every choice turns the order round, whichever column it names.
    sortAscending = !sortAscending;
    sortColumn = index;
    const Qt::SortOrder order = sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder;
    localAdapter->sort(index, order);
    ftpAdapter->sort(index, order);
    setSortPicture();
    currentView->clearSelection();
}

void FileExplorer::onFilterMenuActionClicked(QString text)
{
    // "*.*" becomes an empty suffix, and "*.CSV" becomes ".CSV".
    const QString suffix = text == QLatin1String("*.*") ? QString() : text.mid(1);
    // All three proxies get the suffix, so the choice in the menu still holds after a change of
    // side.
    for (SortFilterProxyModel* proxy : {localProxy, rootProxy, ftpProxy})
        proxy->setSuffix(suffix);
    currentAdapter->refresh();
    currentView->clearSelection();
}

void FileExplorer::setSideBarTexts()
{
    ui->jumpDesktopPathButton->setText(tr("Desktop"));
    ui->jumpDesktopPathButton->setIcon(QStringLiteral(":/FileManager/desktop.png"));
    ui->jumpComputerPathButton->setText(tr("Disk"));
    ui->jumpComputerPathButton->setIcon(QStringLiteral(":/FileManager/disk.png"));
    ui->jumpFavoritePathButton->setText(tr("Favorites"));
    ui->jumpFavoritePathButton->setIcon(QStringLiteral(":/FileManager/favorites.png"));
    ui->jumpRootPathButton->setText(tr("Save"));
    ui->jumpRootPathButton->setIcon(QStringLiteral(":/FileManager/save.png"));
}

// These entries were added in code, so retranslateUi() does not reach them. The bound of 4 is the
// length of kSortTexts and has to change with it; an entry without a button is skipped.
void FileExplorer::setSortTexts()
{
    for (int i = 0; i < 4; ++i)
        if (QAbstractButton* b = ui->sortMenu->menu()->button(i))
            b->setText(tr(kSortTexts[i]));
}

void FileExplorer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing asks for the folder again, so changes made while the explorer was hidden
    // appear.
    refresh();
}

void FileExplorer::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // Runs first, because it writes the form's own texts; the texts set in code follow and have
    // the last word.
    ui->retranslateUi(this);
    setSideBarTexts();
    setSortTexts();
    localAdapter->retranslate();
    rootAdapter->retranslate();
    ftpAdapter->retranslate();
    // Writes the word for the computer's root in the new language. With the old word left in the
    // box, the comparisons with tr("Computer") would fail.
    setPathText(currentAdapter->currentPath());
    updateDetails();
    if (busyDialog && busyDialog->isVisible()) {
        sayBusy();
        // A download already cancelled but still running has its own text on the button, which has
        // to be set again in the new language.
        if (runningChain == Chain::Download && chainCancelled)
            busyDialog->setCancelText(tr("Stop waiting"));
    }
}
