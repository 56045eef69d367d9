#include "controls/adaptivetableview.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

AdaptiveTableView::AdaptiveTableView(QWidget* parent) : QTableView(parent)
{
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void AdaptiveTableView::setOpaqueBackground(bool opaque)
{
    m_opaqueBackground = opaque;
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    viewport()->update();
}

void AdaptiveTableView::paintEvent(QPaintEvent* event)
{
    if (m_opaqueBackground) {
        // What Qt draws beneath the cells when it is not told they are
        // opaque: the table's own styled background, seen through the
        // viewport. The cells are painted by a painter of their own, once
        // this one has ended.
        QPainter painter(viewport());
        painter.setClipRegion(event->region());
        painter.translate(-viewport()->pos());
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    QTableView::paintEvent(event);
}

void AdaptiveTableView::fitFont()
{
    if (!model())
        return;

    const float shares = float(model()->rowCount()) + headerRows;
    // An empty table without header rows has nothing to share the height
    // between; dividing by zero would give an infinite row height.
    if (!(shares > 0.0f))
        return;
    const float slot = float(height()) / shares;

    double points = double(fontScale) * slot * 72.0 / double(logicalDpiY());
    if (points < minPointSize)
        points = minPointSize;
    if (points > maxPointSize)
        points = maxPointSize;

    QFont font;
    font.setPointSizeF(points);
    setFont(font);
    horizontalHeader()->setFont(font);
    verticalHeader()->setFont(font);

    float row = float(QFontMetrics(font, this).height()) * rowScale;
    if (noStretch == 0 && slot > row)
        row = slot;

    horizontalHeader()->setFixedHeight(int(row * headerRows));
    verticalHeader()->setDefaultSectionSize(int(row));
}

void AdaptiveTableView::resizeEvent(QResizeEvent* event)
{
    fitFont();
    QTableView::resizeEvent(event);
}
