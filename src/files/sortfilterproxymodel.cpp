/*
 * Filters an adapter's rows by suffix and, for the computer side, can order them by date.
 * setAdapter makes all the connections and runs again by itself when the adapter exchanges its
 * model. Dates are cached under raw node pointers, so the cache must be emptied or trimmed
 * whenever the source's rows change or go.
 */
#include "files/sortfilterproxymodel.h"

#include "files/filemodeladapter.h"
#include "files/localfilemodeladapter.h"

#include <QDateTime>
#include <QFileSystemModel>

SortFilterProxyModel::SortFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void SortFilterProxyModel::setAdapter(FileModelAdapter* adapter)
{
    // After modelReplaced the adapter is the same object as before; without this its signals would
    // be connected a second time.
    if (m_adapter)
        disconnect(m_adapter, nullptr, this, nullptr);
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    m_adapter = adapter;
    // The keys are nodes of the previous model and mean nothing in the next one.
    m_times.clear();
    auto* local = qobject_cast<LocalFileModelAdapter*>(adapter);
    if (local) {
        // Connected before the source model is set, so that these run
        // before the proxy's own handlers: a changed row is sorted again
        // there, and must be sorted by its new date. A date read once may
        // also belong to another entry once rows go: the node may be reused.
        QAbstractItemModel* source = local->model();
        const auto forget = [this] { m_times.clear(); };
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, forget);
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, forget);
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) {
                    // All columns of a row share one node, so column 0 finds the entry whichever
                    // columns changed. A change of rows 4 to 6 drops three dates and keeps the
                    // rest.
                    for (int row = from.row(); row <= to.row(); ++row)
                        m_times.remove(from.sibling(row, 0).internalPointer());
                });
        connect(local, &LocalFileModelAdapter::timeSortChanged, this, &SortFilterProxyModel::setTimeSort);
        connect(local, &LocalFileModelAdapter::modelReplaced, this, [this, local] { setAdapter(local); });
    }
    setSourceModel(adapter ? adapter->model() : nullptr);
    // A new model starts with the order the adapter still remembers. Without a computer-side
    // adapter the proxy falls back to the source order.
    setTimeSort(local && local->sortsByTime(), local ? local->timeOrder() : Qt::AscendingOrder);
}

void SortFilterProxyModel::setTimeSort(bool byTime, Qt::SortOrder order)
{
    // -1: the source model's own order.
    sort(byTime ? 3 : -1, order);
}

// Sorting 1000 rows takes roughly 10,000 comparisons with two dates each, but the cache limits the
// reads from the model to one per entry.
qint64 SortFilterProxyModel::timeOf(const QModelIndex& index) const
{
    const void* node = index.internalPointer();
    const auto known = m_times.constFind(node);
    if (known != m_times.cend())
        return *known;
    // The unchecked cast relies on lessThan, which calls this only after testing the type of the
    // source model.
    const auto* files = static_cast<const QFileSystemModel*>(sourceModel());
    const qint64 time = files->lastModified(index).toMSecsSinceEpoch();
    m_times.insert(node, time);
    return time;
}

bool SortFilterProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    // Other models may use column 3 for something else, so they get the base comparison.
    if (left.column() == 3 && qobject_cast<const QFileSystemModel*>(sourceModel()))
        return timeOf(left) < timeOf(right);
    return QSortFilterProxyModel::lessThan(left, right);
}

void SortFilterProxyModel::setSuffix(QString suffix)
{
    m_suffix = suffix;
}

bool SortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // Without an adapter there is no one to ask for type or name, so nothing is filtered.
    if (!m_adapter || !sourceModel())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (m_adapter->type(index) == QLatin1String("dir"))
        return true;
    // With the suffix ".csv", "run.CSV" stays and "run.csv.bak" goes.
    return m_adapter->fileName(index).endsWith(m_suffix, Qt::CaseInsensitive);
}
