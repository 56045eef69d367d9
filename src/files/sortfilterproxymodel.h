#pragma once

#include <QSortFilterProxyModel>
#include <QString>

class FileModelAdapter;

// Stands between an adapter's model and the explorer's views: keeps every
// folder, and every file whose name ends with the suffix (case-insensitive;
// an empty suffix keeps all). It asks the adapter for type and name, so it
// serves both sides.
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

private:
    QString m_suffix;
    FileModelAdapter* m_adapter = nullptr;
};
