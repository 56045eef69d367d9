#pragma once

#include "files/filemodeladapter.h"

class LocalFileModel;

// The computer side: the computer file model, starting at the computer root
// (the empty path), plus copying and moving of files and folders. Every
// outcome it reports is the real one.
class LocalFileModelAdapter : public FileModelAdapter
{
    Q_OBJECT
public:
    explicit LocalFileModelAdapter(QObject* parent = nullptr);

    QAbstractItemModel* model() override;
    QModelIndex rootIndex() override;
    QString currentPath() override;
    void setCurrentPath(QString path) override;
    void cd(QModelIndex index) override;
    void cdUp() override;
    void rename(QString path, QString newPath) override;
    void rename(QModelIndex index, QString newName) override;
    void remove(QModelIndexList indexes) override;
    void remove(QModelIndex index) override;
    void mkdir(QString name) override;
    // Enters a folder; hands a file to the desktop's program for it, but
    // never starts a program or a desktop entry.
    void open(QModelIndex index) override;
    void refresh() override;
    void retranslate() override;
    // Sorting by date is left to the filter proxy (SortFilterProxyModel),
    // which reads each date once: the file-system model's own date order
    // converts two dates to local time at every comparison and freezes the
    // window for seconds in a big folder. The model keeps name order then.
    void sort(int column, Qt::SortOrder order) override;
    bool sortsByTime() const { return m_timeSort; }
    Qt::SortOrder timeOrder() const { return m_timeOrder; }
    QString type(QModelIndex index) override;
    QString fileName(QModelIndex index) override;
    QString filePath(QModelIndex index) override;
    bool exists(QString name, QString folder) override;

    // Starts copying (moving) the file or folder `path` into `folder`;
    // false for an empty argument. The end comes as copyFinished
    // (moveFinished) with the real outcome.
    bool copy(QString path, QString folder);
    bool move(QString path, QString folder);
    // Stops the running copy or move at its next block (it ends as
    // copyFinished or moveFinished with its failure), or the trash at its
    // next entry.
    void cancelJob();

    LocalFileModel* localModel() const { return m_model; }

    // Test seam: what `open` hands a file to (the desktop by default).
    static void setOpener(bool (*opener)(const QUrl&));

signals:
    // Whether the proxy is to order the rows by date (and how).
    void timeSortChanged(bool byTime, Qt::SortOrder order);
    // The end of a `remove` (the entries went to the trash in the worker
    // thread), after any failure as operationFailed.
    void removeFinished(bool ok);
    // `model` () is a new one (showing the same folder): whoever shows the
    // old one takes the new one.
    void modelReplaced();

private:
    void attach(LocalFileModel* model);
    void onRemoveFinished(bool ok);

    LocalFileModel* m_model;
    int m_sortColumn = 0;
    bool m_timeSort = false;
    Qt::SortOrder m_timeOrder = Qt::AscendingOrder;
};
