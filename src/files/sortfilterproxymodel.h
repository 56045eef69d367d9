#pragma once

#include <QHash>
#include <QSortFilterProxyModel>
#include <QString>

class FileModelAdapter;

// Stands between an adapter's model and the explorer's views: keeps every
// folder, and every file whose name ends with the suffix (case-insensitive;
// an empty suffix keeps all). It asks the adapter for type and name, so it
// serves both sides. On the computer side it also orders the rows by date
// when the adapter asks for that, reading each entry's date only once.
class SortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SortFilterProxyModel(QObject* parent = nullptr);

    // Remembers the adapter (not owned) and shows its model.
    void setAdapter(FileModelAdapter* adapter);
    // Takes effect when the source model next resets or changes.
    void setSuffix(QString suffix);

    FileModelAdapter* adapter() const { return m_adapter; }
    QString suffix() const { return m_suffix; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void setTimeSort(bool byTime, Qt::SortOrder order);
    qint64 timeOf(const QModelIndex& index) const;

    QString m_suffix;
    FileModelAdapter* m_adapter = nullptr;
    // Each entry's date (ms since the epoch), by its file-system node.
    mutable QHash<const void*, qint64> m_times;
};
