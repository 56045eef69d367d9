/*
 * Supplies the texts and the painting for a table whose name and value cells alternate by column.
 * A cell request turns page, row and column into an index into the worker's item list, and the
 * entry found there gives the function, element and order for either text. The delegate fetches
 * that text through the display role and draws it over a picture. Setting the page, worker or
 * analyzer emits no signal, so a change shows once the view asks again.
 */
#include "views/numeric/customdatamodel.h"

#include "core/pabasicitem.h"
#include "core/poweranalyzer.h"
#include "views/numeric/numericcommon.h"
#include "views/numeric/numericworker.h"

#include <QBrush>
#include <QFont>
#include <QPainter>

namespace {

const QString kNamePicture = QStringLiteral(":/numeric/all_valueTitle.png");
const QString kSelectedNamePicture = QStringLiteral(":/numeric/double_littleToggleTitle.png");
const QString kValuePicture = QStringLiteral(":/LineEdit/LineEdit_170.png");

} // namespace

CustomDataModel::CustomDataModel(QObject* parent) : QAbstractTableModel(parent) {}

int CustomDataModel::rowCount(const QModelIndex&) const
{
    return 8;
}

int CustomDataModel::columnCount(const QModelIndex&) const
{
    return 4;
}

// The element suffix goes on before the order moves to the end: "U(*)" with element 0 and order 3
// becomes "U(*)1", then "U1", then "U1(3)". Elements count from 0 but are shown from 1.
QString CustomDataModel::nameText(int function, int element, int order) const
{
    QString text = PABasicItem::itemDisplayName(function);
    if (!text.contains(QLatin1String("Math")) && !text.contains(QLatin1String("Time"))) {
        // The delta items name their element already on the models that have them.
        const bool namesElement = function >= PABasicItem::ItemDeltaU1 &&
                                  function <= PABasicItem::ItemDeltaPSIGM &&
                                  Numeric::mirrorsDisplay(m_analyzer);
        if (!namesElement)
            text +=
                element == PABasicItem::SigmaElement ? Numeric::sigmaText() : QString::number(element + 1);
    }
    if (text.contains(QLatin1String("(*)"))) {
        text.remove(QStringLiteral("(*)"));
        text += QStringLiteral("(%1)").arg(order);
    }
    return text;
}

QString CustomDataModel::valueText(int function, int element, int order) const
{
    if (!m_analyzer)
        return QString();
    QString text =
        m_analyzer->getValueText(PABasicItem::BasicItemInfo(element, function, order, false), true);
    // An invalid text stands alone, since a unit behind it would make it look like a reading.
    if (!PowerAnalyzer::isInvalidText(text))
        text += PABasicItem::itemUnit(function);
    return text;
}

QVariant CustomDataModel::data(const QModelIndex& index, int role) const
{
    switch (role) {
    case Qt::DisplayRole: {
        NumericWorker* worker = m_worker ? m_worker : NumericWorker::instance();
        // Pages count from 1: with 16 items a page, page 2, row 3, column 2 gives 16 + 7 = 23.
        const int k =
            (m_currentPage - 1) * NumericWorker::ItemsPerPage + positionOf(index.row(), index.column());
        // The page is stored unchecked, so this test keeps the index inside the item list.
        if (k < 0 || k >= NumericWorker::ItemCount)
            return QVariant();
        const PABasicItem::BasicItemInfo& item = worker->item16()[k];
        if (index.column() % 2 == 0)
            return nameText(item.item, item.element, item.order);
        return valueText(item.item, item.element, item.order);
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
        return QBrush(Qt::white, Qt::NoBrush);
    default:
        return QVariant();
    }
}

CustomDataDelegate::CustomDataDelegate(QObject* parent) : QAbstractItemDelegate(parent) {}

// Height 50 gives 3.75, cut to 3; height 10 gives 0 and is raised to 1; height 300 gives 22 and is
// held at 20.
int CustomDataDelegate::inset(int cellHeight)
{
    return qBound(1, int(cellHeight * 0.075), 20);
}

void CustomDataDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    painter->save();
    const int m = inset(option.rect.height());
    const QRect target = option.rect.adjusted(m, m, -m, -m);
    const bool nameCell = index.column() % 2 == 0;
    // Selection changes the picture of name cells only; value cells look the same either way.
    const QString& path =
        nameCell ? ((option.state & QStyle::State_Selected) ? kSelectedNamePicture : kNamePicture)
                 : kValuePicture;
    Numeric::drawCell(painter, target, Numeric::picture(path), nameCell ? Qt::black : Qt::white, option.font,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

QSize CustomDataDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    return option.rect.size();
}
