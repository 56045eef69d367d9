/*
 * Paints the rows of the detail view and the tiles of the icon view, and supplies the line edit
 * that is laid over them for a rename. Each paint() takes the icon and the name from the model,
 * the font from the view, and places them at fixed offsets inside the cell. The offsets in
 * paint(), updateEditorGeometry() and sizeHint() depend on each other, so a change to one can
 * leave the editor beside the painted name. The delegates hold no state; the tile pictures are
 * loaded once and shared.
 */
#include "files/filedelegates.h"

#include "controls/dpiscale.h"

#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>

namespace {

// The text of the light rows.
const QColor kRowText(0x33, 0x33, 0x33);

// A model that gives neither an icon nor a pixmap yields a null icon, which paints nothing, so the
// callers need no check.
QIcon decorationOf(const QModelIndex& index)
{
    const QVariant value = index.data(Qt::DecorationRole);
    if (value.canConvert<QIcon>())
        return value.value<QIcon>();
    if (value.canConvert<QPixmap>())
        return QIcon(value.value<QPixmap>());
    return QIcon();
}

QFont viewFont(const QStyleOptionViewItem& option)
{
    // The option's own font counts only when no widget came with it.
    return option.widget ? option.widget->font() : option.font;
}

} // namespace

// -------------------------------------------------------- FileTableDelegate

FileTableDelegate::FileTableDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QWidget* FileTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    // A plain line edit, whatever type the cell's data has; the parent passed in owns it.
    return new QLineEdit(parent);
}

void FileTableDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const
{
    Q_UNUSED(index);
    // Only the left edge moves: a cell at x 0 and 200 wide gives an editor at x 18 and 182 wide,
    // which covers the icon as well as the name.
    editor->setGeometry(option.rect.adjusted(18, 0, 0, 0));
}

void FileTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QRect cell = option.rect;
    QColor background;
    if (option.state & QStyle::State_Selected)
        background = QColor(238, 207, 194);
    else
        background = index.row() % 2 == 0 ? QColor(255, 255, 255) : QColor(245, 245, 245);
    painter->setPen(Qt::NoPen);
    painter->fillRect(cell, background);

    const QFont font = viewFont(option);
    painter->setFont(font);
    painter->setPen(kRowText);
    const QFontMetrics metrics(font);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (index.column() != 0) {
        const QRect area = cell.adjusted(20, 0, 0, 0);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, area.width()));
    } else {
        const float r = scaleRate();
        // A QRect made from two corners includes both, so the box is 24 wide before scaling. In a
        // cell 30 high with its top at 0 and a rate of 1 it runs from 6 to 26, which is 21 high.
        QRect icon(QPoint(cell.left() + 18, cell.top() + int(6 * r)), QPoint(cell.left() + 18 + 23, cell.bottom() - 3));
        icon.setSize(scaleSize(icon.size(), ScaleBoth));
        decorationOf(index).paint(painter, icon, Qt::AlignLeft | Qt::AlignVCenter);
        const QRect area = cell.adjusted(int(52 * r), 0, 0, 0);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(text, Qt::ElideRight, area.width()));
    }
    painter->restore();
}

// --------------------------------------------------------- FileListDelegate

namespace {

const QPixmap& tilePicture(bool selected)
{
    // Loaded at the first paint rather than at start-up, because a QPixmap needs the GUI
    // application to exist.
    static const QPixmap normal(QStringLiteral(":/FileManager/file_bg.png"));
    static const QPixmap chosen(QStringLiteral(":/FileManager/file_bg_selected.png"));
    return selected ? chosen : normal;
}

} // namespace

FileListDelegate::FileListDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QWidget* FileListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    return new QLineEdit(parent);
}

void FileListDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    Q_UNUSED(index);
    // In the 110 by 100 cell of sizeHint() this is x 7, y 66, 96 wide and 26 high: the same top
    // and bottom as the text area in paint().
    editor->setGeometry(option.rect.adjusted(7, 66, -7, -8));
}

void FileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QRect frame = option.rect.adjusted(7, 8, -7, -8);
    const QPixmap& tile = tilePicture(option.state & QStyle::State_Selected);
    if (!tile.isNull())
        painter->drawPixmap(frame, tile);
    // Leaving out the lower 13 pixels lifts the centred icon: in a frame 84 high it is centred in
    // the top 71.
    decorationOf(index).paint(painter, frame.adjusted(0, 0, 0, -13), Qt::AlignCenter, QIcon::Normal);
    const QRect textArea = frame.adjusted(2, 58, -2, 0);
    const QFont font = viewFont(option);
    painter->setFont(font);
    painter->setPen(Qt::white);
    const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                       textArea.width());
    painter->drawText(textArea, Qt::AlignHCenter | Qt::AlignVCenter, text);
    painter->restore();
}

QSize FileListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option);
    Q_UNUSED(index);
    return QSize(110, 100);
}
