#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// The rename editors take every character typed: a name that breaks the
// naming rules is refused, with the rule, when it is committed (the file
// explorer), so that no typed character is dropped unseen.

// Draws the entries of the detail view (striped rows, icon and name in the
// first column) and opens the rename editor over the name cell.
class FileTableDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FileTableDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Draws the entries of the icon view (a tile, the icon, the name below it)
// and opens the rename editor over the name.
class FileListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit FileListDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
