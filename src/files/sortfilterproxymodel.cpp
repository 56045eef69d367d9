#include "files/sortfilterproxymodel.h"

#include "files/filemodeladapter.h"

SortFilterProxyModel::SortFilterProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void SortFilterProxyModel::setAdapter(FileModelAdapter* adapter)
{
    m_adapter = adapter;
    setSourceModel(adapter ? adapter->model() : nullptr);
}

void SortFilterProxyModel::setSuffix(QString suffix)
{
    m_suffix = suffix;
}

bool SortFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!m_adapter || !sourceModel())
        return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (m_adapter->type(index) == QLatin1String("dir"))
        return true;
    return m_adapter->fileName(index).endsWith(m_suffix, Qt::CaseInsensitive);
}
