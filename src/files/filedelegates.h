#pragma once

#include <QPixmap>
#include <QRegExp>
#include <QRegExpValidator>
#include <QStyledItemDelegate>

// The name every rename editor accepts: 1 to 100 characters, none of them
// \ / : * ? " < > |.
QRegExp fileNamePattern();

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

    const QRegExpValidator* validator() const { return m_validator; }

private:
    QRegExp m_pattern;
    QRegExpValidator* m_validator;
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

    const QRegExpValidator* validator() const { return m_validator; }

private:
    QRegExp m_pattern;
    QRegExpValidator* m_validator;
};
