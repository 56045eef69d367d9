/*
 * Paints the texts of a bar graph from labels that serve as their storage and layout. The setters
 * go through setText, which ignores an unchanged text and records the box of a changed one until
 * takeChangedArea hands the record over. The event filter stops the labels from painting, and
 * paintEvent draws their texts from laid-out copies in m_drawn. Those copies share their index
 * with m_painted, so both lists are filled once in the constructor and keep their order
 * afterwards.
 */
#include "views/bar/barlabelwidget.h"

#include "ui_barlabelwidget.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

BarLabelWidget::BarLabelWidget(QWidget* parent) : QWidget(parent), ui(new Ui::BarLabelWidget)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    m_cursorRows = {ui->Yp, ui->Yx, ui->deltaY, ui->Xp, ui->Xx};
    // The labels are looked up by object name, so the form must hold rank1 to rank10, order1 to
    // order10 and value1 to value10.
    for (int k = 1; k <= 10; ++k) {
        m_ranks << findChild<QLabel*>(QStringLiteral("rank%1").arg(k));
        m_orders << findChild<QLabel*>(QStringLiteral("order%1").arg(k));
        m_values << findChild<QLabel*>(QStringLiteral("value%1").arg(k));
    }
    // The headings go in last, at index 10. Showing and hiding the table thus covers them, while
    // the row setters stop before them.
    m_ranks << ui->rank;
    m_orders << ui->order;
    m_values << ui->value;
    m_painted = allLabels();
    m_drawn.resize(m_painted.size());
    for (QLabel* l : qAsConst(m_painted))
        l->installEventFilter(this);
}

BarLabelWidget::~BarLabelWidget()
{
    delete ui;
}

QLabel* BarLabelWidget::label(const char* name) const
{
    return findChild<QLabel*>(QLatin1String(name));
}

QRegion BarLabelWidget::takeChangedArea()
{
    QRegion changed;
    changed.swap(m_changed);
    return changed;
}

void BarLabelWidget::setText(QLabel* label, const QString& text)
{
    if (label->text() == text)
        return;
    label->setText(text);
    // A label in a hidden row needs no repaint, so its box stays out. The test is relative to the
    // panel, so it does not depend on the panel itself being shown.
    if (label->isVisibleTo(this))
        m_changed += label->geometry();
}

void BarLabelWidget::setCursorRowsVisible(bool visible)
{
    for (QLabel* l : qAsConst(m_cursorRows))
        l->setVisible(visible);
}

void BarLabelWidget::setTableVisible(bool visible)
{
    for (const QList<QLabel*>* list : {&m_ranks, &m_orders, &m_values})
        for (QLabel* l : *list)
            l->setVisible(visible);
}

void BarLabelWidget::setScaleTexts(const QString& upperItem, const QString& upperValue, const QString& lowerItem,
                                   const QString& lowerValue, const QString& scale)
{
    setText(ui->upperItem, upperItem);
    setText(ui->upperValue, upperValue);
    setText(ui->lowerItem, lowerItem);
    setText(ui->lowerValue, lowerValue);
    setText(ui->scale, scale);
}

void BarLabelWidget::setOrderText(int row, const QString& text)
{
    // With the heading the list holds eleven labels, so rows 0 to 9 pass and index 10 is refused.
    if (row >= 0 && row < m_ranks.size() - 1)
        setText(m_orders.at(row), text);
}

void BarLabelWidget::setValueText(int row, const QString& text)
{
    if (row >= 0 && row < m_ranks.size() - 1)
        setText(m_values.at(row), text);
}

void BarLabelWidget::setC1OrderText(const QString& text)
{
    // changeEvent takes the number back from behind the last colon, so the text must keep that
    // form.
    setText(ui->Xp, QStringLiteral("X+") + tr("Order") + QStringLiteral(":") + text);
}

void BarLabelWidget::setC2OrderText(const QString& text)
{
    setText(ui->Xx, QStringLiteral("Xx") + tr("Order") + QStringLiteral(":") + text);
}

void BarLabelWidget::setC1ValueText(const QString& text)
{
    setText(ui->Yp, QStringLiteral("Y+:") + text);
}

void BarLabelWidget::setC2ValueText(const QString& text)
{
    setText(ui->Yx, QStringLiteral("Yx:") + text);
}

void BarLabelWidget::setDeltaText(const QString& text)
{
    setText(ui->deltaY, QString::fromUtf8("△Y:") + text);
}

QList<QLabel*> BarLabelWidget::allLabels() const
{
    QList<QLabel*> labels = m_cursorRows + m_ranks + m_orders + m_values;
    labels << ui->upperItem << ui->upperValue << ui->lowerItem << ui->lowerValue << ui->scale;
    return labels;
}

void BarLabelWidget::resizeEvent(QResizeEvent* event)
{
    // Half of a twelfth of the height is the text size in pixels. A height of 240 gives 10 pixels,
    // which at 96 dpi are 7.5 points, and a spacing of 5.
    const double pixels = (event->size().height() / 12.0) * 0.5;
    const int dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    const double points = qBound(5.0, pixels * 72.0 / dpi, 10.0);
    for (QLabel* l : allLabels()) {
        QFont f = l->font();
        if (f.pointSizeF() != points) {
            f.setPointSizeF(points);
            l->setFont(f);
        }
    }
    const int spacing = qBound(2, int(pixels * 0.5), 10);
    ui->gridLayout->setHorizontalSpacing(spacing);
    ui->gridLayout->setContentsMargins(spacing, spacing, spacing, spacing);
    QWidget::resizeEvent(event);
}

void BarLabelWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->order->setText(tr("Order"));
        ui->rank->setText(tr("Rank"));
        ui->value->setText(tr("Value"));
        // The panel keeps the order nowhere else, so it is cut from the old text: "X+Order:5"
        // yields "5", and the setter puts the newly translated word before it. A text without a
        // colon is left as it is.
        if (ui->Xp->text().contains(QLatin1Char(':')))
            setC1OrderText(ui->Xp->text().section(QLatin1Char(':'), -1));
        if (ui->Xx->text().contains(QLatin1Char(':')))
            setC2OrderText(ui->Xx->text().section(QLatin1Char(':'), -1));
    }
    QWidget::changeEvent(event);
}

bool BarLabelWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A label's own paint is left out: the panel draws its text.
    if (event->type() == QEvent::Paint && qobject_cast<QLabel*>(watched))
        return true;
    return QWidget::eventFilter(watched, event);
}

void BarLabelWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    for (int i = 0; i < m_painted.size(); ++i) {
        QLabel* label = m_painted.at(i);
        if (label->isHidden() || label->text().isEmpty())
            continue;
        // Where the label draws its text: its contents, text left-aligned
        // and centred in height.
        const QRect box = label->contentsRect().translated(label->pos());
        if (!event->region().intersects(box))
            continue;
        Drawn& drawn = m_drawn[i];
        // The layout is renewed here and not in setText, so several changes between two paints
        // cost one layout. The font is compared too, because resizeEvent changes it without
        // touching the text.
        if (drawn.text != label->text() || drawn.font != label->font()) {
            drawn.text = label->text();
            drawn.font = label->font();
            drawn.layout = QStaticText(drawn.text);
            drawn.layout.setTextFormat(Qt::PlainText);
            drawn.layout.setPerformanceHint(QStaticText::AggressiveCaching);
            // The size read next depends on the font, so the layout is prepared with it first.
            drawn.layout.prepare(QTransform(), drawn.font);
            drawn.size = drawn.layout.size();
        }
        painter.setFont(drawn.font);
        painter.setPen(QPen(label->palette().brush(label->foregroundRole()), 0));
        painter.setClipRect(label->geometry());
        const QPointF at(box.left(), box.top() + (box.height() - drawn.size.height()) / 2);
        painter.drawStaticText(at, drawn.layout);
    }
}
