#pragma once

#include <QAbstractItemModel>
#include <QModelIndex>
#include <QModelIndexList>
#include <QObject>
#include <QString>


// The file manager's one interface to a file store (the instrument over
// FTP, or the computer): the item model for the views, navigation, the
// operations on entries and the questions the explorer asks about them.
// Long transfers report their end through the finished signals.
class FileModelAdapter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QAbstractItemModel* model() = 0;
    virtual QModelIndex rootIndex() = 0;
    virtual QString currentPath() = 0;
    virtual void setCurrentPath(QString path) = 0;
    virtual void cd(QModelIndex index) = 0;
    virtual void cdUp() = 0;
    virtual void rename(QString path, QString newPath) = 0;
    virtual void rename(QModelIndex index, QString newName) = 0;
    virtual void remove(QModelIndexList indexes) = 0;
    virtual void remove(QModelIndex index) = 0;
    virtual void mkdir(QString name) = 0;
    virtual void open(QModelIndex index) = 0;
    virtual void refresh() = 0;
    virtual void retranslate() = 0;
    virtual void sort(int column, Qt::SortOrder order) = 0;
    // "dir" for a folder (and for the invalid index), else the lower-case
    // suffix of the name, "file" without one, empty without a name.
    virtual QString type(QModelIndex index) = 0;
    virtual QString fileName(QModelIndex index) = 0;
    virtual QString filePath(QModelIndex index) = 0;
    // The display texts of the row's size and date columns (both models
    // lay their columns out alike: name, size, type, date).
    virtual QString size(QModelIndex index) { return columnText(index, 1); }
    virtual QString lastModified(QModelIndex index) { return columnText(index, 3); }
    // Whether `folder` (the current folder when empty) holds `name`.
    virtual bool exists(QString name, QString folder) = 0;

protected:
    QString columnText(const QModelIndex& index, int column)
    {
        return model()->index(index.row(), column, index.parent()).data(Qt::DisplayRole).toString();
    }

signals:
    // The real outcome of a copy, move, upload or download.
    void copyFinished(bool ok);
    void moveFinished(bool ok);
    void putFinished(bool ok);
    void getFinished(bool ok);
    void currentPathChanged(QString path);
    // Something the user asked for did not happen (a rename, removal, new
    // folder, copy, move, transfer or open): a translated text for the
    // user saying what failed and why. Emitted before the finished signal
    // of a failed transfer.
    void operationFailed(QString text);
    // Bytes done so far of the running copy, move or download, and the
    // total (-1 when unknown), for a progress display.
    void progress(qint64 done, qint64 total);
};
