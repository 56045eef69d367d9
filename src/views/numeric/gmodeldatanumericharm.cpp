/*
 * Builds the texts of the two harmonic tables from the analyzer and paints their cells. Each model
 * keeps just a page number, the analyzer pointer and, for the list, the chosen item; values are
 * fetched again whenever a view calls data(), so nothing here can go stale. The delegates ask the
 * index for its display text and hand it to Numeric::drawCell with a picture that depends on the
 * column and, in column 0, on the selection. The page setters emit no signal: after a page change
 * the view has to be repainted, or refreshTexts() called on the list model.
 */
#include "views/numeric/gmodeldatanumericharm.h"

#include "core/dataframe.h"
#include "core/poweranalyzer.h"
#include "views/numeric/numericcommon.h"

#include <QBrush>
#include <QFont>
#include <QPainter>

namespace {

// One table row: a label whose %1 takes the element number, and the item ID whose value stands
// beside it.
struct StdRow
{
    // Decoded with QString::fromUtf8 when shown, because some labels hold λ, φ or the degree sign.
    const char* label;
    int item;
};

// Row 0 is the PLL row (or Σ on the Σ page).
const StdRow kStdRows[10] = {{"", 0},
                             {"Urms%1 [V]", PABasicItem::ItemUrms},
                             {"Irms%1 [A]", PABasicItem::ItemIrms},
                             {"P%1 [W]", PABasicItem::ItemP},
                             {"S%1 [VA]", PABasicItem::ItemS},
                             {"Q%1 [var]", PABasicItem::ItemQ},
                             {"\u03bb%1", PABasicItem::ItemLamda},
                             {"\u03c6%1 [\u00b0]", PABasicItem::ItemFai},
                             {"Uthd%1 [%]", PABasicItem::ItemUthd},
                             {"Ithd%1 [%]", PABasicItem::ItemIthd}};

// Counts the harmonic orders on a page, without the Total row; both the row count and the order
// calculation depend on it.
const int kRowsPerPage = 20;

} // namespace

// --- Standard table ---------------------------------------------------------------

GmodelDataNumericHarm_StdPage::GmodelDataNumericHarm_StdPage(QObject* parent) : QAbstractTableModel(parent) {}

// Must match the length of kStdRows. The count stays 10 on the Σ page too, where the delegate
// leaves the surplus cells unpainted.
int GmodelDataNumericHarm_StdPage::rowCount(const QModelIndex&) const
{
    return 10;
}

int GmodelDataNumericHarm_StdPage::columnCount(const QModelIndex&) const
{
    return 2;
}

// With three elements, indexes 0 to 2 are element pages and 3 is the Σ page. Without an analyzer n
// is 0, so every index counts as Σ, as does the -1 that setCurrentPage(0) leaves.
bool GmodelDataNumericHarm_StdPage::isSigmaPage() const
{
    const int n = m_analyzer ? m_analyzer->elementCount() : 0;
    return m_pageIndex > n - 1 || m_pageIndex < 0;
}

// The Σ test comes first because it also covers a null analyzer and an index outside the elements;
// at() must not be reached with either.
int GmodelDataNumericHarm_StdPage::pageElement() const
{
    if (isSigmaPage())
        return PABasicItem::SigmaElement;
    return m_analyzer->elements().at(m_pageIndex);
}

QVariant GmodelDataNumericHarm_StdPage::data(const QModelIndex& index, int role) const
{
    switch (role) {
    case Qt::DisplayRole: {
        if (!m_analyzer)
            return QVariant();
        const int row = index.row();
        if (row < 0 || row >= 10)
            return QVariant();
        const bool sigma = isSigmaPage();
        if (index.column() == 0) {
            if (row == 0)
                return sigma ? Numeric::sigmaText()
                             : QStringLiteral("PLL [Hz] : %1").arg(m_analyzer->pllSourceInfo().first);
            // Elements count from 0 but are shown from 1: element 0 turns "Urms%1 [V]" into "Urms1
            // [V]". On the Σ page the empty string just removes the %1, giving "Urms [V]".
            const QString number = sigma ? QString() : QString::number(pageElement() + 1);
            return QString::fromUtf8(kStdRows[row].label).arg(number);
        }
        if (row == 0)
            return m_analyzer->pllSourceInfo().second;
        // These items are asked for with a fixed order of 1.
        return m_analyzer->getValueText(
            PABasicItem::BasicItemInfo(pageElement(), kStdRows[row].item, 1, false), false);
    }
    case Qt::FontRole:
        return QFont(Numeric::fontFamily());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
        return QBrush(Qt::white);
    default:
        return QVariant();
    }
}

GdelegateDataNumericHarm_Std::GdelegateDataNumericHarm_Std(QObject* parent) : QAbstractItemDelegate(parent) {}

// Relies on m_sigmaPage, a flag of the delegate's own. Whoever changes the model's page must also
// call setSigmaPage(), or the wrong rows are hidden.
void GdelegateDataNumericHarm_Std::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    // The Σ page shows Σ and its Urms to λ only.
    if (m_sigmaPage && (index.row() >= 7 || (index.row() == 0 && index.column() == 1)))
        return;
    static const QString selected = QStringLiteral(":/numeric/std_TitleToggleTitle.png");
    static const QString label = QStringLiteral(":/Label/pure_title_123.png");
    static const QString value = QStringLiteral(":/numeric/double_valueTitle.png");
    painter->save();
    // Insets the left and top edges by a tenth of the height, which leaves a gap between
    // neighbouring cells: a 35-pixel row gives int(3.5), so 3 pixels.
    const int f = int(0.1 * option.rect.height());
    const QRect rect = option.rect.adjusted(f, f, 0, 0);
    // Selection shows in the label column alone; a value cell looks the same whether selected or
    // not.
    if (index.column() == 0)
        Numeric::drawCell(painter, rect,
                          Numeric::picture((option.state & QStyle::State_Selected) ? selected : label),
                          Qt::white, option.font, index.data(Qt::DisplayRole).toString());
    else
        Numeric::drawCell(painter, rect, Numeric::picture(value), Qt::black, option.font,
                          index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize GdelegateDataNumericHarm_Std::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return option.rect.size();
}

// --- Harmonic lists ---------------------------------------------------------------

GmodelDataNumericHarm_Double::GmodelDataNumericHarm_Double(QObject* parent)
    : QAbstractTableModel(parent), m_itemInfo(PABasicItem::Element1, PABasicItem::ItemUHarm, 1, false)
{
}

// One Total row plus twenty orders, on every page; rows without an order return empty texts
// instead of being removed.
int GmodelDataNumericHarm_Double::rowCount(const QModelIndex&) const
{
    return kRowsPerPage + 1;
}

int GmodelDataNumericHarm_Double::columnCount(const QModelIndex&) const
{
    return 3;
}

// A negative element becomes 0 because it is later used to look up a record and values. Just the
// headers are announced here; the cells are announced by refreshTexts().
void GmodelDataNumericHarm_Double::slotSetDoubleFunc(PABasicItem::BasicItemInfo doubleFuncInfo)
{
    m_itemInfo = doubleFuncInfo;
    if (m_itemInfo.element < 0)
        m_itemInfo.element = 0;
    emit headerDataChanged(Qt::Horizontal, 0, 2);
}

// A record with harmonicCount 101 gives order 100. No analyzer, no record or a count of 0 gives
// -1, which data() shows as dashes.
int GmodelDataNumericHarm_Double::totalOrder() const
{
    if (!m_analyzer)
        return -1;
    const MeasurementRecord* record = m_analyzer->record(m_itemInfo.element);
    if (!record)
        return -1;
    // The instrument puts the total in its last harmonic row. A count that
    // names no row of the record shows no value rather than reading past it.
    const int order = record->harmonicCount - 1;
    if (order < 0 || order >= MeasurementRecord::HarmonicRows)
        return -1;
    return order;
}

// Returns 0 for items without a distortion factor. data() and headerData() both test for it, so
// the third column's header and cells go blank together.
static int distortionItem(int item)
{
    switch (item) {
    case PABasicItem::ItemUHarm:
        return PABasicItem::ItemUhdf;
    case PABasicItem::ItemIHarm:
        return PABasicItem::ItemIhdf;
    case PABasicItem::ItemPHarm:
        return PABasicItem::ItemPhdf;
    default:
        return 0;
    }
}

QVariant GmodelDataNumericHarm_Double::data(const QModelIndex& index, int role) const
{
    switch (role) {
    case Qt::DisplayRole: {
        if (!m_analyzer)
            return QVariant();
        const int row = index.row();
        const int column = index.column();
        const int element = m_itemInfo.element;
        if (row == 0) {
            if (column == 0)
                return tr("Total");
            if (column == 1) {
                const int order = totalOrder();
                if (order < 0)
                    return QStringLiteral("------");
                // The total is requested with the last field true; the rows of single orders pass
                // false.
                return m_analyzer->getValueText(
                    PABasicItem::BasicItemInfo(element, m_itemInfo.item, order, true), false);
            }
            return QString();
        }
        // Row 0 is the Total row, so row 1 of page 1 is order 1. Page 3, row 5 gives (3 - 1) * 20
        // + 5 = 45, and page 5, row 20 gives 100.
        const int order = (m_currentPage - 1) * kRowsPerPage + row;
        // Tested before the columns are told apart, so the order number disappears along with its
        // values. On page 3, row 10 is order 50 and rows 11 to 20 stay blank.
        if (Numeric::isThreeCardFamily(m_analyzer) && order > 50)
            return QString();
        if (column == 0)
            return QString::number(order);
        if (column == 1)
            return m_analyzer->getValueText(
                PABasicItem::BasicItemInfo(element, m_itemInfo.item, order, false), false);
        const int hdf = distortionItem(m_itemInfo.item);
        if (hdf == 0)
            return QString();
        return m_analyzer->getValueText(PABasicItem::BasicItemInfo(element, hdf, order, false), false);
    }
    case Qt::FontRole: {
        QFont font(Numeric::fontFamily());
        font.setWeight(QFont::Bold);
        font.setPixelSize(14);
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

// Alignment is answered for both orientations, texts for the horizontal header alone.
QVariant GmodelDataNumericHarm_Double::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QVariant();
    switch (section) {
    case 0:
        return tr("Order");
    case 1: {
        QString name = PABasicItem::itemDisplayName(m_itemInfo.item);
        // The last "(*)" in the name marks where the element goes; a name without it stays as it
        // is. For element 1 and unit V, a name of the form X(*) becomes X2(V); the Σ element puts
        // Σ in place of the 2.
        const int at = name.lastIndexOf(QLatin1String("(*)"));
        if (at >= 0) {
            const QString element = m_itemInfo.element >= PABasicItem::SigmaElement
                                        ? Numeric::sigmaText()
                                        : QString::number(m_itemInfo.element + 1);
            name.replace(at, 3, element);
        }
        return name + QLatin1Char('(') + PABasicItem::itemUnit(m_itemInfo.item) + QLatin1Char(')');
    }
    case 2:
        return distortionItem(m_itemInfo.item) ? QStringLiteral("hdf(%)") : QString();
    default:
        return QString();
    }
}

// Changes no state; it tells attached views that all headers and cells may read differently, so
// call it after the page, item or values have changed.
void GmodelDataNumericHarm_Double::refreshTexts()
{
    emit headerDataChanged(Qt::Horizontal, 0, 2);
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

GdelegateDataNumericHarm_Double::GdelegateDataNumericHarm_Double(QObject* parent)
    : QAbstractItemDelegate(parent)
{
}

void GdelegateDataNumericHarm_Double::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index) const
{
    static const QString selected = QStringLiteral(":/numeric/double_littleToggleTitle.png");
    static const QString label = QStringLiteral(":/numeric/double_littleTitle.png");
    static const QString value = QStringLiteral(":/numeric/double_valueTitle.png");
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->save();
    // One pixel off each side leaves a two-pixel gap between neighbouring cells.
    const QRect rect = option.rect.adjusted(1, 1, -1, -1);
    if (index.column() == 0)
        Numeric::drawCell(painter, rect,
                          Numeric::picture((option.state & QStyle::State_Selected) ? selected : label),
                          Qt::white, option.font, text);
    else
        Numeric::drawCell(painter, rect, Numeric::picture(value), Qt::black, option.font, text);
    painter->restore();
}

QSize GdelegateDataNumericHarm_Double::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return option.rect.size();
}
