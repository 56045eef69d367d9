// What the file explorer does to files: the clipboard and its transfer
// chains, removal, rename, new folder, open, the format transfer, the keys
// of both views and the enabling of the context menu.

#include "files/fileexplorer.h"
#include "ui_fileexplorer.h"

#include "controls/busydialog.h"
#include "controls/custominformationbox.h"
#include "controls/custommessagebox.h"
#include "controls/dialogcloser.h"
#include "controls/filedialog.h"
#include "files/ftpfilemodeladapter.h"
#include "files/localfilemodeladapter.h"
#include "files/sortfilterproxymodel.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

namespace {

enum MenuBit
{
    OpenBit = 0x01,
    RenameBit = 0x02,
    CutBit = 0x04,
    CopyBit = 0x08,
    PasteBit = 0x10,
    RemoveBit = 0x20,
    MkdirBit = 0x40,
    FormatBit = 0x80
};

QString entryName(const QString& path)
{
    return path.split(QLatin1Char('/')).last();
}

// At most this many failure texts go into one message.
const int kMaxFailureLines = 8;

// The longest name an entry may be given.
const int kMaxNameLength = 100;

} // namespace

// -------------------------------------------------------------- clipboard

bool FileExplorer::doCopy()
{
    clipboard.clear();
    clipboardKinds.clear();
    const QModelIndexList rows = selectedRows();
    if (rows.isEmpty())
        return false;
    for (const QModelIndex& row : rows) {
        clipboard.append(currentAdapter->filePath(toSource(row)));
        clipboardKinds.append(currentAdapter == ftpAdapter ? ftpAdapter->kindOf(toSource(row)) : Ftp::AnyKind);
    }
    clipboardOperation = 1;
    clipboardSource = currentAdapter == ftpAdapter ? 2 : 1;
    ui->viewFrame->clipboardMark = true;
    return true;
}

void FileExplorer::doCut()
{
    if (doCopy())
        clipboardOperation = 2;
}

bool FileExplorer::canPaste() const
{
    if (atTop())
        return false;
    const bool computer = currentSide != InstrumentSide;
    if (clipboardSource == 1)
        return clipboardOperation == 1 || (clipboardOperation == 2 && computer);
    if (clipboardSource == 2)
        return clipboardOperation == 1 && computer;
    return false;
}

void FileExplorer::doPaste()
{
    if (clipboardOperation == 0)
        return;
    if (runningChain != Chain::None) {
        qDebug() << "FileExplorer::paste(): a transfer is running";
        return;
    }
    const QModelIndexList rows = selectedRows();
    QString target;
    // A selected folder receives the paste; a selected file never does, so
    // a paste never writes over it.
    if (!rows.isEmpty() && currentAdapter->type(toSource(rows.first())) == QLatin1String("dir"))
        target = currentAdapter->filePath(toSource(rows.first()));
    else
        target = currentAdapter->currentPath();
    pasteTarget = target;
    pasteIndex = 0;
    fetchedCount = 0;
    if (pasteTarget.isEmpty())
        return;
    transferQueue = clipboard;
    transferKinds = clipboardKinds;

    if (currentSide != InstrumentSide) {
        Chain chain = Chain::None;
        bool started = false;
        if (!transferQueue.isEmpty()) {
            if (clipboardSource == 1 && clipboardOperation == 1) {
                chain = Chain::Copy;
                started = copyOne(transferQueue.first(), pasteTarget);
            } else if (clipboardSource == 2 && clipboardOperation == 1) {
                chain = Chain::Download;
                started = downloadOne(transferQueue.first(), pasteTarget, transferKinds.value(0, Ftp::AnyKind));
            } else if (clipboardSource == 1 && clipboardOperation == 2) {
                chain = Chain::Move;
                started = moveOne(transferQueue.first(), pasteTarget);
            }
        }
        if (started) {
            runningChain = chain;
            showBusy();
        } else if (chain == Chain::Download) {
            endDownloads(stepDeclined, false);
            showFailures();
        }
    } else if (clipboardSource == 1 && clipboardOperation == 1) {
        // Nothing goes onto the instrument from the computer.
        CustomInformationBox::information(tr("Error"), tr("Prohibit uploading of external files to the device."));
        return;
    }

    if (clipboardOperation == 2) {
        ui->viewFrame->clipboardMark = false;
        clipboardSource = 0;
        clipboardOperation = 0;
    }
}

bool FileExplorer::askReplace(const QString& path, const QString& folder)
{
    const QString name = entryName(path);
    if (!localAdapter->exists(name, folder))
        return true;
    return CustomMessageBox::question(tr("Warning"), name + tr(" already exists, do you want to replace it?")) == 1;
}

bool FileExplorer::copyOne(const QString& path, const QString& folder)
{
    if (path.isEmpty() || !askReplace(path, folder))
        return false;
    return localAdapter->copy(path, folder);
}

bool FileExplorer::downloadOne(const QString& path, const QString& folder, Ftp::EntryKind kind)
{
    stepDeclined = false;
    if (path.isEmpty())
        return false;
    // Whether the name is taken is for the download's worker to find: the
    // folder may be on a disk that holds every call.
    return ftpAdapter->get(path, folder, kind, true);
}

void FileExplorer::onReplaceQuestion(const QString& name)
{
    // Only the running download chain's own download asks.
    if (runningChain != Chain::Download) {
        ftpAdapter->answerReplace(false);
        return;
    }
    const int serial = chainSerial;
    const bool replace =
        CustomMessageBox::question(tr("Warning"), name + tr(" already exists, do you want to replace it?")) == 1;
    // The chain may have ended while the question was open (its session
    // closed): the answer goes nowhere then.
    if (serial != chainSerial)
        return;
    stepDeclined = !replace;
    ftpAdapter->answerReplace(replace);
}

bool FileExplorer::moveOne(const QString& path, const QString& folder)
{
    if (path.isEmpty() || !askReplace(path, folder))
        return false;
    return localAdapter->move(path, folder);
}

void FileExplorer::onCopyFinished()
{
    advanceChain(Chain::Copy, true);
}

void FileExplorer::onMoveFinished()
{
    advanceChain(Chain::Move, true);
}

void FileExplorer::onDownloadFinished(bool ok)
{
    // The report comes from inside the FTP client, and the next step may
    // ask a question or show the failures in a nested event loop, in which
    // the session may close and free the client: the step waits until the
    // client's call has returned. A report of a chain ended meanwhile (its
    // session closed) is dropped.
    const int chain = chainSerial;
    QTimer::singleShot(0, this, [this, ok, chain] {
        if (chain == chainSerial)
            advanceChain(Chain::Download, ok);
    });
}

void FileExplorer::advanceChain(Chain chain, bool ok)
{
    // Ends of transfers this explorer did not start are not ours to chain.
    if (runningChain != chain)
        return;
    if (chain == Chain::Download && ok)
        ++fetchedCount;
    ++pasteIndex;
    const int serial = chainSerial;
    // A "no" to the replace question ends the download it asked for.
    bool declined = chain == Chain::Download && !ok && stepDeclined;
    if ((chain != Chain::Download || ok) && !chainCancelled) {
        if (pasteIndex < transferQueue.size()) {
            const QString next = transferQueue.at(pasteIndex);
            bool started = false;
            if (chain == Chain::Copy)
                started = copyOne(next, pasteTarget);
            else if (chain == Chain::Move)
                started = moveOne(next, pasteTarget);
            else
                started = downloadOne(next, pasteTarget, transferKinds.value(pasteIndex, Ftp::AnyKind));
            // Also when the chain was ended meanwhile: its session closed
            // while the replace question was open.
            if (started || serial != chainSerial)
                return;
            if (chain == Chain::Download)
                declined = stepDeclined;
            else
                qDebug() << (chain == Chain::Copy ? "Copy" : "Move") << transferQueue << "error at" << pasteIndex;
        }
    }
    const bool cancelled = chainCancelled;
    runningChain = Chain::None;
    ++chainSerial;
    chainCancelled = false;
    hideBusy();
    if (chain == Chain::Download)
        endDownloads(declined, cancelled);
    showFailures();
}

void FileExplorer::endDownloads(bool declined, bool cancelled)
{
    // The files fetched are the first ones of the queue, in order.
    QStringList missed;
    for (const QString& path : transferQueue.mid(fetchedCount))
        missed.append(entryName(path));
    // A "no" to the replace question stops the chain as the user wanted;
    // any other early end is told, naming what did not come.
    if (!declined && !missed.isEmpty())
        failures.append(tr("Not downloaded: %1").arg(missed.join(QStringLiteral(", "))));
    if (!formatTransferPending)
        return;
    formatTransferPending = false;
    if (missed.isEmpty() && !cancelled) {
        QStringList copies;
        for (const QString& path : qAsConst(transferQueue))
            copies.append(pasteTarget + QLatin1Char('/') + entryName(path));
        qDebug() << "Save As:" << copies;
        emit kvtToCsv(copies, formatTarget, true);
        return;
    }
    // Stopped or cut short: nothing is converted, and the copies and their
    // folder go.
    if (!downloadFolder.isEmpty())
        QDir(downloadFolder).removeRecursively();
    if (!declined)
        failures.append(tr("Nothing was converted."));
}

void FileExplorer::showBusy(const char* text)
{
    busySource = text;
    busyPercent = -1;
    if (!busyDialog) {
        busyDialog = new BusyDialog(nullptr);
        connect(busyDialog, &BusyDialog::cancelRequested, this, &FileExplorer::onBusyCancelled);
        // The lost link closes the panel: a page held while a download
        // cancels is the user's again then, as it is once the panel goes.
        connect(DialogCloser::instance(), &DialogCloser::closeDialog, this, [this] { setEnabled(true); });
    }
    chainCancelled = false;
    sayBusy();
    // Every chain can be stopped: its running step ends as a failure and
    // no further step starts.
    busyDialog->setCancellable(true);
    busyDialog->setCancelText(QString());
    if (!busyDialog->isVisible())
        busyDialog->setWindowModality(Qt::ApplicationModal);
    busyDialog->show();
}

void FileExplorer::onBusyCancelled()
{
    if (runningChain == Chain::None)
        return;
    if (runningChain == Chain::Download && chainCancelled) {
        // The user stops waiting: the folders still there are named.
        ftpAdapter->stopWaitingForGet();
        return;
    }
    chainCancelled = true;
    if (runningChain == Chain::Download) {
        // The download takes away what it made while the disk answers,
        // however slowly: the panel says so until it is done. Meanwhile
        // the program is the user's (the main window, its close too); only
        // the file manager's own acts wait, and the user may stop waiting.
        busySource = QT_TR_NOOP("Cancelling...");
        busyPercent = -1;
        sayBusy();
        busyDialog->hide();
        busyDialog->setWindowModality(Qt::NonModal);
        // Kept above the main window, which the user may now click: a
        // panel behind it would hide its words and its button.
        busyDialog->winId();
        if (QWindow* const owner = window()->windowHandle())
            busyDialog->windowHandle()->setTransientParent(owner);
        setEnabled(false);
        busyDialog->setCancellable(true);
        busyDialog->setCancelText(tr("Stop waiting"));
        // The button stands where Cancel stood: the second click of a
        // double click on Cancel is no "Stop waiting".
        busyDialog->cancelButton()->setEnabled(false);
        QTimer::singleShot(2 * QApplication::doubleClickInterval(), busyDialog, [this] {
            if (runningChain == Chain::Download && chainCancelled && busyDialog->isCancellable())
                busyDialog->cancelButton()->setEnabled(true);
        });
        busyDialog->show();
        ftpAdapter->cancelGet();
    } else if (runningChain == Chain::Trash && trashAdapter)
        trashAdapter->cancelJob();
    else
        localAdapter->cancelJob();
}

void FileExplorer::onTrashFinished(bool ok)
{
    if (runningChain != Chain::Trash)
        return;
    qDebug() << "FileExplorer: moved to the trash, ok:" << ok;
    runningChain = Chain::None;
    ++chainSerial;
    chainCancelled = false;
    trashAdapter = nullptr;
    hideBusy();
    showFailures();
}

void FileExplorer::hideBusy()
{
    setEnabled(true);
    if (busyDialog)
        busyDialog->hide();
}

void FileExplorer::onProgress(qint64 done, qint64 total)
{
    if (!busyDialog || !busyDialog->isVisible() || total <= 0 || chainCancelled)
        return;
    // The panel's text changes with the percent only: a fast download
    // brings news of every write, and the window's thread reads the network
    // too.
    const int percent = int(qBound<qint64>(0, done * 100 / total, 100));
    if (percent == busyPercent)
        return;
    busyPercent = percent;
    sayBusy();
}

void FileExplorer::sayBusy()
{
    if (!busyDialog)
        return;
    QString text = busySource ? tr(busySource) : tr("Copying...");
    if (busyPercent >= 0)
        text += QStringLiteral(" %1%").arg(busyPercent);
    busyDialog->setText(text);
}

// --------------------------------------------------------------- failures

void FileExplorer::onOperationFailed(const QString& text)
{
    failures.append(text);
    // Inside a chain the failures are told together at its end; otherwise
    // once the adapter's own call has returned.
    if (runningChain == Chain::None && !failuresQueued) {
        failuresQueued = true;
        QTimer::singleShot(0, this, &FileExplorer::showFailures);
    }
}

void FileExplorer::showFailures()
{
    failuresQueued = false;
    if (failures.isEmpty() || runningChain != Chain::None)
        return;
    QStringList lines = failures.mid(0, kMaxFailureLines);
    if (failures.size() > kMaxFailureLines)
        lines.append(tr("... and %1 more.").arg(failures.size() - kMaxFailureLines));
    failures.clear();
    CustomInformationBox::information(tr("Error"), lines.join(QLatin1Char('\n')));
}

// --------------------------------------------------- remove, rename, mkdir

void FileExplorer::doRemove()
{
    // The running transfer may be writing or reading what is selected: no
    // removal starts beside it, and the user is told why.
    if (runningChain != Chain::None) {
        CustomInformationBox::information(tr("Error"), tr("Can not delete while a transfer is running."));
        return;
    }
    const QModelIndexList rows = selectedRows();
    if (rows.isEmpty())
        return;
    // The roots hold only what the instrument and the computer are made of:
    // the menu offers no removal there, and the key does none either.
    if (atTop())
        return;
    // The question runs an event loop in which the listing may change:
    // take what is selected now, in a form that stays true.
    QList<QPersistentModelIndex> sources;
    QStringList paths;
    for (const QModelIndex& row : rows) {
        const QModelIndex source = toSource(row);
        sources.append(source);
        paths.append(currentAdapter->filePath(source));
    }
    const QString question = currentSide == InstrumentSide
                                 ? tr("Are you sure you want to delete this file?")
                                 : tr("Are you sure you want to move the selected items to the trash?");
    if (CustomMessageBox::question(tr("Warning"), question) != 1) {
        qDebug() << "FileExplorer::remove(): user canceled!";
        return;
    }
    QModelIndexList removal;
    for (int i = 0; i < sources.size(); ++i) {
        const QModelIndex source = sources.at(i);
        const QString path = paths.at(i);
        // An entry that went away meanwhile, or whose row now holds another
        // entry, is left alone.
        if (!source.isValid() || currentAdapter->filePath(source) != path)
            continue;
        if (busyFiles.contains(path)) {
            CustomInformationBox::information(tr("Error"),
                                              tr("Can not delete \"") + entryName(path) + tr("\", file is in use!"));
            continue;
        }
        removal.append(source);
        purgeHistory({currentSide, path});
    }
    updateNavigation();
    currentView->clearSelection();
    if (removal.isEmpty())
        return;
    // The trash runs in the worker thread, with its progress and Cancel on
    // the busy panel.
    if (auto* local = qobject_cast<LocalFileModelAdapter*>(currentAdapter)) {
        trashAdapter = local;
        runningChain = Chain::Trash;
        showBusy(QT_TR_NOOP("Moving to the trash..."));
    }
    currentAdapter->remove(removal);
}

void FileExplorer::doRename()
{
    if (editing)
        return;
    const QModelIndexList rows = selectedRows();
    if (rows.size() != 1)
        return;
    const QModelIndex index = rows.first().sibling(rows.first().row(), 0);
    renamePath = currentAdapter->filePath(toSource(index));
    // The instrument's store folder and the roots of the computer's drives
    // keep their names.
    if (renamePath == QLatin1String("/FileSave") || renamePath.endsWith(QLatin1String(":/")) ||
        renamePath == QLatin1String("/"))
        return;
    currentView->openPersistentEditor(index);
    editing = true;
    editIndex = index;
    if (auto* editor = qobject_cast<QLineEdit*>(currentView->indexWidget(index))) {
        editor->setFocus(Qt::OtherFocusReason);
        editor->selectAll();
    }
}

void FileExplorer::closeEditor(QAbstractItemView* view)
{
    if (view && editIndex.isValid())
        view->closePersistentEditor(editIndex);
    editIndex = QPersistentModelIndex();
}

void FileExplorer::endEdit(bool commit)
{
    if (!editing)
        return;
    QString text;
    if (auto* editor = qobject_cast<QLineEdit*>(editIndex.isValid() ? currentView->indexWidget(editIndex) : nullptr))
        text = editor->text();
    editing = false;
    closeEditor(currentView);
    currentView->setFocus(Qt::OtherFocusReason);
    if (commit)
        commitRename(text);
}

void FileExplorer::finishEditing()
{
    endEdit(true);
}

QString FileExplorer::nameProblem(const QString& name)
{
    // The editor takes whatever is typed, so that nothing the user typed
    // goes missing unseen; a name that breaks a rule is refused here, with
    // the rule.
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]"));
    if (name.contains(forbidden))
        return tr("A name cannot contain any of the characters \\ / : * ? \" < > |.");
    if (name.size() > kMaxNameLength)
        return tr("A name cannot be longer than 100 characters.");
    if (name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.')))
        return tr("A name cannot begin or end with a dot.");
    return QString();
}

void FileExplorer::commitRename(const QString& text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return;
    const int slash = renamePath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    const QString newPath = renamePath.left(slash + 1) + name;
    if (name == entryName(renamePath))
        return;
    const QString problem = nameProblem(name);
    if (!problem.isEmpty()) {
        CustomInformationBox::information(tr("Error"), problem);
        return;
    }
    if (currentAdapter->exists(name, QString())) {
        CustomInformationBox::information(tr("Error"), tr("The name is invalid. Please enter it again!"));
        return;
    }
    if (busyFiles.contains(renamePath)) {
        CustomInformationBox::information(tr("Error"), tr("Can not rename \"") + entryName(renamePath) +
                                                           tr("\", file is in use!"));
        return;
    }
    currentAdapter->rename(renamePath, newPath);
    purgeHistory({currentSide, renamePath});
    updateNavigation();
    renamePath.clear();
}

void FileExplorer::onViewSelectionChanged(QAbstractItemView* sender)
{
    updateDetails();
    if (editing) {
        editing = false;
        closeEditor(sender);
    }
}

void FileExplorer::doMkdir()
{
    QString name = tr("new Folder");
    for (int n = 1; currentAdapter->exists(name, QString()); ++n)
        name = tr("new Folder(%1)").arg(n);
    currentAdapter->mkdir(name);
}

void FileExplorer::doOpen()
{
    const QModelIndexList rows = selectedRows();
    if (rows.size() == 1)
        currentAdapter->open(toSource(rows.first()));
}

// -------------------------------------------------------- format transfer

bool FileExplorer::isConvertible(const QModelIndex& index) const
{
    const QModelIndex source = toSource(index);
    return currentAdapter->type(source) == QLatin1String("kvt") &&
           !busyFiles.contains(currentAdapter->filePath(source));
}

bool FileExplorer::allConvertible(const QModelIndexList& rows) const
{
    for (const QModelIndex& row : rows)
        if (!isConvertible(row))
            return false;
    return true;
}

void FileExplorer::doSaveAs()
{
    const QModelIndexList rows = selectedRows();
    if (rows.isEmpty()) {
        qDebug() << "QModelIndexList indexes isEmpty";
        return;
    }
    if (runningChain != Chain::None || !allConvertible(rows))
        return;
    // Taken before the dialog, whose event loop may see the listing change.
    QStringList paths;
    for (const QModelIndex& row : rows)
        paths.append(currentAdapter->filePath(toSource(row)));
    const int side = currentSide;
    const QString target =
        FileDialog::getWritableDirectory(QStandardPaths::writableLocation(QStandardPaths::HomeLocation));
    qDebug() << "FileDialog::getDirectory targetPath:" << target;
    if (target.isEmpty() || side != currentSide)
        return;

    if (currentSide != InstrumentSide) {
        emit kvtToCsv(paths, target, false);
        return;
    }
    // The copies to convert go into a folder of their own, so a file of the
    // same name in the target is never replaced, nor deleted with the
    // copies after their conversion.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/tesmond-kvt-XXXXXX"));
    folder.setAutoRemove(false);
    if (!folder.isValid()) {
        CustomInformationBox::information(tr("Error"), tr("Could not create a folder for the downloaded files."));
        return;
    }
    downloadFolder = folder.path();
    transferQueue = paths;
    // Only files are converted.
    transferKinds.clear();
    for (int i = 0; i < paths.size(); ++i)
        transferKinds.append(Ftp::FileKind);
    pasteIndex = 0;
    fetchedCount = 0;
    pasteTarget = downloadFolder;
    formatTarget = target;
    formatTransferPending = true;
    if (downloadOne(paths.first(), pasteTarget, Ftp::FileKind)) {
        runningChain = Chain::Download;
        showBusy();
    } else {
        endDownloads(stepDeclined, false);
        showFailures();
    }
}

// ------------------------------------------------------- keys and the menu

bool FileExplorer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return handleKey(static_cast<QKeyEvent*>(event));
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            updateMenuFlags();
        return false;
    case QEvent::ContextMenu:
        // Where the platform opens the menu on the press, the word must be
        // ready before the release.
        updateMenuFlags();
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

bool FileExplorer::handleKey(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool computer = currentSide != InstrumentSide;
    switch (event->key()) {
    case Qt::Key_C:
        if (!ctrl)
            return false;
        doCopy();
        return true;
    case Qt::Key_V:
        if (!ctrl)
            return false;
        if (canPaste())
            doPaste();
        else
            CustomInformationBox::information(QString(), tr("This cannot be done in the current state!"));
        return true;
    case Qt::Key_X:
        if (!ctrl)
            return false;
        if (computer) {
            if (doCopy())
                clipboardOperation = 2;
        } else {
            CustomInformationBox::information(QString(), tr("This operation is not allowed in the current directory!"));
        }
        return true;
    case Qt::Key_N:
        if (!ctrl || !shift)
            return false;
        if (atTop())
            CustomInformationBox::information(QString(), tr("This operation is not allowed in the current directory!"));
        else
            doMkdir();
        return true;
    case Qt::Key_Escape:
        endEdit(false);
        return true;
    case Qt::Key_Backspace:
        currentAdapter->cdUp();
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (editing)
            finishEditing();
        else
            doOpen();
        return true;
    case Qt::Key_Delete:
        doRemove();
        return true;
    case Qt::Key_F2:
        doRename();
        return true;
    case Qt::Key_F5:
        currentAdapter->refresh();
        return true;
    default:
        return false;
    }
}

void FileExplorer::updateMenuFlags()
{
    const QModelIndexList rows = selectedRows();
    const bool top = atTop();
    const bool computer = currentSide != InstrumentSide;
    int word = 0;
    if (rows.isEmpty()) {
        if (!top)
            word = MkdirBit | (canPaste() ? PasteBit : 0);
    } else if (top) {
        word = OpenBit;
    } else if (rows.size() == 1) {
        if (currentAdapter->type(toSource(rows.first())) == QLatin1String("dir")) {
            word = OpenBit | RenameBit | CopyBit | RemoveBit;
            if (canPaste())
                word |= PasteBit;
            if (computer)
                word |= CutBit;
        } else {
            word = RenameBit | CopyBit | RemoveBit;
            if (computer)
                word |= OpenBit | CutBit;
            if (isConvertible(rows.first()))
                word |= FormatBit;
        }
    } else {
        word = CopyBit | RemoveBit;
        if (computer)
            word |= CutBit;
        if (allConvertible(rows))
            word |= FormatBit;
    }
    ui->viewFrame->enablingWord = word;
}
