#pragma once

#include <QAbstractItemView>
#include <QStringList>

// The rows a list or table view shows under its root, by their first
// column's text, as the file pages' tests look for files.
namespace ViewRows {

inline QModelIndex named(const QAbstractItemView* view, const QString& name)
{
    const QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < model->rowCount(root); ++r) {
        const QModelIndex i = model->index(r, 0, root);
        if (i.data().toString() == name)
            return i;
    }
    return {};
}

inline QStringList names(const QAbstractItemView* view)
{
    QStringList list;
    const QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < model->rowCount(root); ++r)
        list << model->index(r, 0, root).data().toString();
    return list;
}

} // namespace ViewRows
