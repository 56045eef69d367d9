/*
 * Builds a paged table of measured items, with a label column, a column for each installed element
 * and a sum column when a wiring is set. A fixed table gives the order of the items; the
 * analyzer's model and its harmonics option decide which part of it is listed. A cell request goes
 * from page and row to a position, from there to an item number, and then to a label or a value
 * text. Item number 0 stands for "no item" along the whole path and ends as an empty cell. The
 * header uses the same column rule as the cells, so the two must change together.
 */
#include "views/numeric/datanumericallmodel.h"

#include "core/pabasicitem.h"
#include "core/poweranalyzer.h"
#include "views/numeric/numericcommon.h"

#include <QBrush>
#include <QFont>
#include <QPainter>

namespace {

// The order here is the display order, and the block constants below are indexes into it.
// Inserting or moving an entry means adjusting them: the harmonic block covers indexes 29 to 42
// (items 36 to 44 and 50 to 54), and index 43 holds item 64.
const int kAllItems[DataNumericAllModel::TableSize] = {
    1,  2,  11, 12, 13, 14, 15, 16, 17, 24, 25, 3,  5,  18, 20, 4,  6,  19, 21, 22, 23, 63, 27, 28, 29, 30,
    31, 32, 33, 36, 37, 38, 39, 40, 41, 42, 43, 44, 50, 51, 52, 53, 54, 64, 65, 66, 67, 68, 69, 70, 71, 72};

const int kHarmonicBlockStart = 29; // index of U(*)
const int kHarmonicBlockSize = 14;  // U(*) to Ithd
const int kDeltaStart = 43;         // index of ΔU1

} // namespace

DataNumericAllModel::DataNumericAllModel(QObject* parent) : QAbstractTableModel(parent) {}

int DataNumericAllModel::tableItem(int index)
{
    return index >= 0 && index < TableSize ? kAllItems[index] : 0;
}

int DataNumericAllModel::rowCount(const QModelIndex&) const
{
    return RowsPerPage;
}

int DataNumericAllModel::columnCount(const QModelIndex&) const
{
    return 5;
}

bool DataNumericAllModel::mirrors() const
{
    return Numeric::mirrorsDisplay(m_analyzer);
}

// A connected analyzer decides; the model's own flag counts only while there is none.
bool DataNumericAllModel::hasHarmonics() const
{
    return m_analyzer ? m_analyzer->hasHa() : m_isHAEnabled;
}

// The display-mirroring models list the delta items too; without the
// harmonics option the harmonic block is left out.
static int listedCount(bool mirror, bool ha)
{
    if (mirror)
        return ha ? DataNumericAllModel::TableSize : DataNumericAllModel::TableSize - kHarmonicBlockSize;
    // The delta items end the table, so stopping at index 43 drops them, and stopping at 29 drops
    // the harmonic block as well.
    return ha ? kDeltaStart : kHarmonicBlockStart;
}

int DataNumericAllModel::itemCount() const
{
    return listedCount(mirrors(), hasHarmonics());
}

// Rounds up, so a partly filled last page counts while an exact multiple adds no empty one.
int DataNumericAllModel::pageCount() const
{
    const int n = itemCount();
    return n / RowsPerPage + (n % RowsPerPage ? 1 : 0);
}

int DataNumericAllModel::itemAt(int position) const
{
    if (position < 0)
        return 0;
    const bool mirror = mirrors();
    const bool ha = hasHarmonics();
    if (position >= listedCount(mirror, ha))
        return 0;
    int index = position;
    // Only this combination has a gap in the middle of the list: position 28 stays at index 28,
    // but position 29 jumps to 43, the first delta item. In the other cases the list is an
    // unbroken start of the table, and position equals index.
    if (mirror && !ha && position >= kHarmonicBlockStart)
        index += kHarmonicBlockSize;
    return tableItem(index);
}

// The order takes the place of the asterisk, so with order 5 "U(*)" reads "U(5)", followed by the
// unit in brackets if the item has one.
QString DataNumericAllModel::itemLabel(int item) const
{
    QString text = PABasicItem::itemDisplayName(item);
    const QString unit = PABasicItem::itemUnit(item);
    if (!unit.isEmpty())
        text += QStringLiteral(" [") + unit + QLatin1Char(']');
    text.replace(QLatin1Char('*'), QString::number(m_harmonicOrder));
    return text;
}

QVariant DataNumericAllModel::data(const QModelIndex& index, int role) const
{
    switch (role) {
    case Qt::DisplayRole: {
        if (!m_analyzer)
            return QVariant();
        const QVector<PABasicItem::Elements>& elements = m_analyzer->elements();
        const int n = elements.size();
        if (n <= 0)
            return QVariant();
        const int item = itemAt((m_currentPage - 1) * RowsPerPage + index.row());
        // Rows past the last item stay blank, which happens on a partly filled last page.
        if (item == 0)
            return QString();
        const int column = index.column();
        if (column == 0)
            return itemLabel(item);
        // Stays -1 for a column that has neither an element nor a sum, and such a cell is left
        // empty below. With elements 0 and 2 installed, column 2 shows element 2, and column 3
        // shows the sum if the wiring type is not 0.
        int element = -1;
        if (column <= n)
            element = elements.at(column - 1); // the installed element, not the column number
        else if (column == n + 1 && m_analyzer->wiringType() != 0)
            element = PABasicItem::SigmaElement;
        if (element < 0 || item < 1 || item > 72)
            return QString();
        return m_analyzer->getValueText(PABasicItem::BasicItemInfo(element, item, m_harmonicOrder, false),
                                        true);
    }
    case Qt::FontRole: {
        QFont font(Numeric::fontFamily());
        if (index.column() == 0)
            font.setPixelSize(15);
        return font;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        return QBrush(Qt::white);
    default:
        return QVariant();
    }
}

QVariant DataNumericAllModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (!m_analyzer)
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    const QVector<PABasicItem::Elements>& elements = m_analyzer->elements();
    const int n = elements.size();
    if (section == 0)
        return tr("Items");
    if (section >= 1 && section <= n) {
        const int element = elements.at(section - 1);
        // The arguments fill only the literal, because the call binds tighter than the plus; the
        // translated word is joined on untouched. Element 2 is headed "Element3", with its voltage
        // and current range on a second line.
        return tr("Element") + QStringLiteral("%1\n[%2 %3]")
                                   .arg(element + 1)
                                   .arg(m_analyzer->voltageRangeText(element))
                                   .arg(m_analyzer->currentRangeText(element));
    }
    if (section == n + 1 && m_analyzer->wiringType() != 0)
        return Numeric::sigmaText() + m_analyzer->wiringName();
    return QVariant();
}

// Header texts are worked out from the analyzer at each request and the model does not watch it,
// so this must be called for the view to pick up changed ranges, elements or wiring. Sections 0 to
// 4 are all five columns.
void DataNumericAllModel::refreshHeaders()
{
    emit headerDataChanged(Qt::Horizontal, 0, 4);
}

GdelegateDataNumericAll::GdelegateDataNumericAll(QObject* parent) : QAbstractItemDelegate(parent) {}

void GdelegateDataNumericAll::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    static const QString selected = QStringLiteral(":/numeric/double_littleToggleTitle.png");
    static const QString label = QStringLiteral(":/numeric/all_littleTitle.png");
    static const QString value = QStringLiteral(":/numeric/all_valueTitle.png");
    painter->save();
    const QRect rect = option.rect.adjusted(1, 1, -1, -1);
    const QString* path = &value;
    QColor pen = Qt::black;
    // Selection is tested first, so a selected label cell gets the selected picture and not the
    // label one.
    if (option.state & QStyle::State_Selected) {
        path = &selected;
        pen = Qt::white;
    } else if (index.column() == 0) {
        path = &label;
        pen = Qt::white;
    }
    Numeric::drawCell(painter, rect, Numeric::picture(*path), pen, option.font,
                      index.data(Qt::DisplayRole).toString());
    // Pairs with the save above, so pen or font changes made while drawing do not carry over into
    // the next cell.
    painter->restore();
}

QSize GdelegateDataNumericAll::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return option.rect.size();
}
