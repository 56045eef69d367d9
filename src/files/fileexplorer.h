#pragma once

#include "files/ftp.h"

#include <QElapsedTimer>
#include <QList>
#include <QModelIndex>
#include <QModelIndexList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QWidget>

class BusyDialog;
class FileListDelegate;
class FileModelAdapter;
class FileTableDelegate;
class Ftp;
class FtpFileModelAdapter;
class LocalFileModelAdapter;
class QAbstractItemView;
class QLabel;
class SortFilterProxyModel;

namespace Ui {
class FileExplorer;
}

// The file manager page: the instrument's files (over FTP) or the
// computer's, one side at a time, in a detail or icon view, with a side bar,
// history, path box, sorting, filtering and a details pane; copy, cut,
// paste, download, rename, remove, new folder and format transfer through
// the context menu and the keys. Transfers run one way: the instrument's
// files are downloaded, nothing is ever uploaded.
class FileExplorer : public QWidget
{
    Q_OBJECT

public:
    // Sides: 1 computer folders, 2 the instrument, 3 the computer root (and
    // wherever the user goes from there).
    enum Side
    {
        ComputerSide = 1,
        InstrumentSide = 2,
        RootSide = 3
    };

    // One step of the navigation history.
    struct HistoryEntry
    {
        int side = 0;
        QString path;
        bool operator==(const HistoryEntry& other) const { return side == other.side && path == other.path; }
    };

    explicit FileExplorer(QWidget* parent = nullptr);
    ~FileExplorer() override;

    // Starts a new FTP session to the instrument (connection and login);
    // a session still open is closed first.
    void initFtp(QString host, quint16 port, QString user, QString password);
    // Closes the instrument side's session.
    void closeFtp();
    // The program is ending: a download chain stops without a word (the
    // session's download is abandoned with it), and nothing of it is told
    // later, also when the session closes.
    void abandonDownloads();
    // Lists the side shown now again.
    void refresh();

    // Absolute instrument paths in use (the store file while the instrument
    // stores or converts it): they are never removed, renamed or converted.
    // The main window keeps the list; the explorer only reads it.
    QStringList busyFiles;

    // What tests and the main window look at.
    Ftp* ftpSession() const;
    int side() const { return currentSide; }
    FileModelAdapter* adapter() const { return currentAdapter; }
    SortFilterProxyModel* proxy() const { return currentProxy; }
    QAbstractItemView* view() const { return currentView; }
    FtpFileModelAdapter* instrumentAdapter() const { return ftpAdapter; }
    LocalFileModelAdapter* computerAdapter() const { return localAdapter; }
    QList<HistoryEntry> historyEntries() const { return history; }
    int historyPosition() const { return historyIndex; }
    QStringList clipboardPaths() const { return clipboard; }
    int clipboardOp() const { return clipboardOperation; }
    bool isEditing() const { return editing; }
    BusyDialog* busy() const { return busyDialog; }
    // The word the context menu was last enabled from.
    int menuWord() const;
    // The folder the last instrument-side format transfer downloaded into.
    QString lastDownloadFolder() const { return downloadFolder; }

signals:
    // KVT files to convert into CSV files in targetPath; removeSourceFile:
    // the listed files are temporary copies to delete afterwards.
    void kvtToCsv(QStringList kvtList, QString targetPath, bool removeSourceFile = false);

public slots:
    void doOpen();
    void doRename();
    void doCut();
    bool doCopy();
    void doPaste();
    void doRemove();
    void doMkdir();
    void doSaveAs();

private slots:
    void onCurrentPathChanged(QString path);
    void on_tableView_doubleClicked(QModelIndex index);
    void on_forwardButton_clicked();
    void on_backButton_clicked();
    void on_viewButton_clicked(bool checked);
    void on_refreshButton_clicked();
    void on_listView_doubleClicked(QModelIndex index);
    void on_jumpDesktopPathButton_clicked();
    void on_jumpComputerPathButton_clicked();
    void on_jumpFavoritePathButton_clicked();
    void on_jumpRootPathButton_clicked();
    void on_inputPathLineEdit_editingFinished();
    void onSortMenuActionClicked(int index);
    void onFilterMenuActionClicked(QString text);
    void onCopyFinished();
    void onMoveFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class Chain
    {
        None,
        Copy,
        Move,
        Download,
        Trash
    };

    void setSide(int side);
    void goTo(QString path, int side);
    void recreateRootAdapter();
    // Shows a folder of the computer, such as the desktop or the home folder.
    void jumpToComputerFolder(QStandardPaths::StandardLocation location);
    void pushHistory(const HistoryEntry& entry);
    void purgeHistory(const HistoryEntry& entry);
    void setPathText(const QString& path);
    void updateNavigation();
    void updateDetails();
    void clearDetails();
    QModelIndexList selectedRows() const;
    QModelIndex toSource(const QModelIndex& proxyIndex) const;
    bool atTop() const;
    void setSideBarTexts();
    void setSortTexts();
    void setSortPicture();

    bool copyOne(const QString& path, const QString& folder);
    bool downloadOne(const QString& path, const QString& folder, Ftp::EntryKind kind);
    bool moveOne(const QString& path, const QString& folder);
    bool askReplace(const QString& path, const QString& folder);
    // The running download found its name taken in the computer's folder.
    void onReplaceQuestion(const QString& name);
    bool canPaste() const;
    bool isConvertible(const QModelIndex& index) const;
    bool allConvertible(const QModelIndexList& rows) const;
    // Shows the busy panel with `text`, untranslated ("Copying..." when
    // null).
    void showBusy(const char* text = nullptr);
    // Says on the busy panel what the running chain does, in the language
    // now in use.
    void sayBusy();
    void onTrashFinished(bool ok);
    void hideBusy();
    // The user asked the running chain to stop.
    void onBusyCancelled();
    void onDownloadFinished(bool ok);
    void advanceChain(Chain chain, bool ok);
    // The end of a download chain: what was not fetched is told (unless
    // the user declined to replace it), and a format transfer converts
    // only when every file came and no Cancel was pressed.
    void endDownloads(bool declined, bool cancelled);
    void commitRename(const QString& text);
    // Why a new name cannot be given (a translated text), empty when it can.
    static QString nameProblem(const QString& name);
    void onViewSelectionChanged(QAbstractItemView* sender);
    void finishEditing();
    void closeEditor(QAbstractItemView* view);
    void endEdit(bool commit);
    bool handleKey(QKeyEvent* event);
    void updateMenuFlags();
    void onOperationFailed(const QString& text);
    void onProgress(qint64 done, qint64 total);
    void showFailures();
    void connectAdapter(FileModelAdapter* adapter);
    // Shows the instrument side's session problem in place of its files
    // while that side is shown; the views otherwise.
    void updateSessionNotice();

    Ui::FileExplorer* ui;
    QAbstractItemView* currentView = nullptr;
    BusyDialog* busyDialog = nullptr;
    FileModelAdapter* currentAdapter = nullptr;
    FtpFileModelAdapter* ftpAdapter;
    LocalFileModelAdapter* localAdapter;
    LocalFileModelAdapter* rootAdapter;
    SortFilterProxyModel* currentProxy = nullptr;
    SortFilterProxyModel* localProxy;
    SortFilterProxyModel* rootProxy;
    SortFilterProxyModel* ftpProxy;
    FileTableDelegate* tableDelegate;
    FileListDelegate* listDelegate;
    QList<HistoryEntry> history;
    int historyIndex = 0;
    int currentSide = 0;
    bool sortAscending = true;
    int sortColumn = 0;

    int clipboardOperation = 0; // 0 none, 1 copy, 2 cut
    int clipboardSource = 0;    // 0 none, 1 computer, 2 instrument
    QStringList clipboard;
    // The kind of each entry of the clipboard, for the instrument's names a
    // server lists both as a folder and as a file.
    QList<Ftp::EntryKind> clipboardKinds;
    int pasteIndex = 0;
    // Files of the running download chain fetched whole so far.
    int fetchedCount = 0;
    // The last download step did not start because the user declined to
    // replace the file.
    bool stepDeclined = false;
    QString pasteTarget;
    bool formatTransferPending = false;
    QPersistentModelIndex editIndex;
    bool editing = false;
    QString renamePath;
    QElapsedTimer computerClickTimer;

    Chain runningChain = Chain::None;
    // What the busy panel says: its text (untranslated; "Copying..." when
    // null) and the percentage done (none below 0).
    const char* busySource = nullptr;
    int busyPercent = -1;
    // The computer side whose entries go to the trash now.
    QPointer<LocalFileModelAdapter> trashAdapter;
    // The user cancelled the running chain: it ends at its next report.
    bool chainCancelled = false;
    // Counts the chains ended, so that a report queued for one that ended
    // meanwhile is dropped.
    int chainSerial = 0;
    // The paths of the running chain: the clipboard's at a paste, the
    // files to convert at a format transfer (which leaves the clipboard as
    // it was).
    QStringList transferQueue;
    QList<Ftp::EntryKind> transferKinds;
    // Where the CSV files of an instrument-side format transfer go.
    QString formatTarget;
    // Texts of failures reported while a chain runs, shown at its end.
    QStringList failures;
    bool failuresQueued = false;
    // The temporary folder of the running instrument-side format transfer.
    QString downloadFolder;
    // Why the instrument's files cannot be shown; empty when they can.
    QString sessionProblem;
    QLabel* sessionNotice = nullptr;
};
