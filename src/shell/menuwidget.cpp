#include "shell/menuwidget.h"

#include "controls/dpiscale.h"
#include "controls/popupplacement.h"
#include "shell/frametitlebar.h"
#include "ui_menuwidget.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <qdrawutil.h>

namespace {

// The size a page needs to show all of itself as its layout wants it.
QSize wholeSize(const QWidget* page)
{
    return page->sizeHint()
        .expandedTo(page->minimumSizeHint())
        .expandedTo(page->minimumSize())
        .boundedTo(page->maximumSize());
}

} // namespace

MenuWidget::MenuWidget(QWidget* parent) : QDialog(parent), ui(new Ui::CommonMenuWidget)
{
    ui->setupUi(this);
    // As large as its page wants (see fitToScreen), not the form's size.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Its size is fitToScreen's alone, set once per fit: a least size the
    // layout would set on its own would hold the dialog at the last fit's
    // size, or take it through that on the way to the next.
    ui->verticalLayout->setSizeConstraint(QLayout::SetNoConstraint);
    setObjectName(QStringLiteral("menuwidget"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    m_titleBar = new FrameTitleBar(this);
    m_contentLayout = new QHBoxLayout;
    m_outerLayout = new QHBoxLayout;
    m_contentFrame = new QFrame;
    m_contentFrame->setLayout(m_contentLayout);
    // The page scrolls where the screen is too small for it (a large text
    // scale); otherwise the area is exactly the page's size and not seen.
    m_scrollArea = new QScrollArea;
    m_scrollArea->setObjectName(QStringLiteral("menuScrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // The area shows the dialog's own picture behind the page, as the frame
    // does: its viewport fills nothing. No style sheet does that here: one
    // without a selector reaches every widget of the page and wins over the
    // program's sheets, and one on the area makes the style take over the
    // viewport's filling (and give it back, light grey, on a new polish).
    // Set before the area is first polished, so no style records it; its
    // palette stays as it is, since the page inherits it.
    QWidget* port = m_scrollArea->viewport();
    port->setAutoFillBackground(false);
    // Not a stop of its own for Tab: the user sees no scroll area, only the
    // page's controls (scrolled into view when Tab reaches them).
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    // Whichever way the focus reaches a control of the page (a part of the
    // page with its own Tab handling, a click on a half-shown one), the
    // control is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        QWidget* page = m_scrollArea->widget();
        if (now && page && page->isAncestorOf(now))
            m_scrollArea->ensureWidgetVisible(now, 0, 0);
    });
    m_contentLayout->addWidget(m_scrollArea);
    // A page without a layout of its own tells of its new size there.
    m_scrollArea->viewport()->installEventFilter(this);
    m_outerLayout->addWidget(m_contentFrame);

    ui->verticalLayout->addWidget(m_titleBar);
    ui->verticalLayout->addSpacing(10);
    ui->verticalLayout->addLayout(m_outerLayout);

    const float rate = scaleRate();
    const int top = rate > 1.0f ? 4 : (rate == 1.0f ? 10 : 20);
    setContentsMargins(0, top, 0, 0);
    adjustSize();
}

MenuWidget::~MenuWidget()
{
    delete ui;
}

void MenuWidget::setWidget(QWidget* widget)
{
    if (!widget)
        return;

    setTitleText(widget->windowTitle());
    // The page retitles itself on a language change; the dialog follows.
    connect(widget, &QWidget::windowTitleChanged, this, &MenuWidget::setTitleText);

    if (qobject_cast<QTabWidget*>(widget)) {
        m_contentFrame->setStyleSheet(
            QStringLiteral("QFrame{background-color: rgba(0,0,0,0); border-radius: 0px;}"));
        m_contentLayout->setContentsMargins(0, 0, 0, 0);
    } else {
        m_contentFrame->setStyleSheet(
            QStringLiteral("QFrame{background-color: rgb(185, 212, 223); border-radius: 4px;}"));
        m_contentLayout->setContentsMargins(15, 15, 15, 15);
    }
    m_outerLayout->setContentsMargins(10, 0, 10, 10);

    adjustWidgetSize(widget, ScaleBoth);
    adjustWidgetSize(m_titleBar, ScaleBoth);

    // The scroll area would have the page fill its background with the
    // window colour (light grey over the dialog's picture): it keeps its own.
    const bool filled = widget->autoFillBackground();
    m_scrollArea->setWidget(widget);
    widget->setAutoFillBackground(filled);
    widget->installEventFilter(this);
    // A page hidden when its last pop-up closed would count for nothing in
    // the size taken here: the dialog would be placed with the size of its
    // title bar and grow off the window once shown.
    widget->show();
    fitToScreen();
}

void MenuWidget::fitToScreen()
{
    QWidget* page = m_scrollArea->widget();
    if (!page)
        return;
    // The page has its whole preferred size, each of its rows as its layout
    // wants it, wherever the screen has room for that; where it has not,
    // the page keeps that size and scrolls (squeezed, its rows would run
    // into each other).
    const QSize whole = wholeSize(page);
    m_pageSize = whole;
    page->resize(whole);
    // The nested layouts keep the sizes of the last fit until told.
    const auto relayout = [this] {
        m_contentFrame->updateGeometry();
        for (QLayout* nested : {static_cast<QLayout*>(m_contentLayout), static_cast<QLayout*>(m_outerLayout),
                                static_cast<QLayout*>(ui->verticalLayout)})
            nested->invalidate();
    };
    // What the dialog needs around the page (title bar, frame, margins),
    // counted around the scroll area's size of the last fit: given the whole
    // page's size on the way, a shown dialog's area would scroll its page
    // back to the top. The first fit has no size to count around yet.
    if (m_scrollArea->minimumSize().isEmpty())
        m_scrollArea->setFixedSize(whole);
    relayout();
    const QSize around = ui->verticalLayout->totalMinimumSize() - m_scrollArea->minimumSize();
    // Shown, the area of its own screen; before that, of the one it opens on.
    const QRect area = PopupPlacement::availableArea(isVisible() || !m_anchor ? this : m_anchor.data());
    const QSize room = area.size() - around;
    QSize shown = whole;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollArea);
    if (shown.height() > room.height())
        shown = QSize(shown.width() + bar, room.height());
    if (shown.width() > room.width())
        shown = QSize(room.width(), qMin(shown.height() + bar, room.height()));
    shown = shown.expandedTo(QSize(1, 1));
    if (m_scrollArea->minimumSize() != shown) {
        m_scrollArea->setFixedSize(shown);
        relayout();
    }
    // Whichever control has the focus stays in view in the new size.
    if (QWidget* focused = focusWidget(); focused && page->isAncestorOf(focused))
        m_scrollArea->ensureWidgetVisible(focused, 0, 0);
    // Just what the title bar, frame and page need, on every screen: what a
    // window is first given (its preferred height, up to two thirds of its
    // screen) would cut the page or, on a tall screen, spread an empty band
    // above and below it. Set at once, where it is to stand: a shown dialog
    // passes through no other size or place.
    const QSize size = minimumSizeHint();
    QRect frame = frameGeometry();
    const QMargins edges(geometry().left() - frame.left(), geometry().top() - frame.top(),
                         frame.right() - geometry().right(), frame.bottom() - geometry().bottom());
    frame.setSize(size.grownBy(edges));
    // Where it stands, as far as the area lets it (a page grown while shown
    // stays on the screen).
    frame.moveTopLeft(PopupPlacement::keptWithin(frame, area));
    const QRect target = frame.marginsRemoved(edges);
    if (isVisible() && target != geometry())
        setGeometry(target);
    else if (!isVisible())
        resize(size);
}

bool MenuWidget::event(QEvent* event)
{
    if (event->type() == PopupPlacement::areaChangeEvent()) {
        event->accept();
        // Where it stands, as far as the new area lets it: one the user
        // placed (or is dragging) and that still fits stays there.
        fitToScreen();
        return true;
    }
    return QDialog::event(event);
}

bool MenuWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A page that grows or shrinks while shown (a language change, another
    // tab) takes the dialog along, within the screen.
    if (event->type() == QEvent::LayoutRequest && m_scrollArea->widget() &&
        (watched == m_scrollArea->widget() || watched == m_scrollArea->viewport())) {
        if (wholeSize(m_scrollArea->widget()) != m_pageSize)
            fitToScreen();
    }
    return QDialog::eventFilter(watched, event);
}

void MenuWidget::setAnchor(QWidget* anchor)
{
    m_anchor = anchor;
    fitToScreen();
}

void MenuWidget::placeOnAnchor()
{
    PopupPlacement::centreOn(this, m_anchor);
}

void MenuWidget::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shown, the page is polished (its style sheets' fonts and margins): the
    // size it asks for may have changed since it was set, and the dialog is
    // centred with the size it shows.
    if (m_scrollArea->widget() && wholeSize(m_scrollArea->widget()) != m_pageSize)
        fitToScreen();
    // Centred on the main window every time, wherever it was shown before.
    placeOnAnchor();
}

void MenuWidget::setTitleText(const QString& text)
{
    setWindowTitle(text);
    m_titleBar->titleLabel->setText(text);
}

void MenuWidget::removeWidget(QWidget* widget)
{
    if (widget && m_scrollArea->widget() == widget) {
        // The page goes back to its owner as it came: shown in no frame.
        widget->removeEventFilter(this);
        m_scrollArea->takeWidget();
        return;
    }
    ui->verticalLayout->removeWidget(widget);
}

void MenuWidget::releaseWindow()
{
    if (!isVisible())
        destroy();
}

void MenuWidget::paintEvent(QPaintEvent* event)
{
    const QPixmap picture(QStringLiteral(":/background/BG.png"));
    if (!picture.isNull()) {
        QPainter painter(this);
        const QMargins margins(12, int(38 * scaleRate()), 12, 12);
        // At a large text scale the top margin may pass the picture's own
        // height: its middle would then not be drawn at all and the page
        // would lie on the dialog's empty (see-through) pixels. The
        // picture's margins stay within it.
        QMargins source = margins;
        source.setTop(qMax(0, qMin(source.top(), picture.height() - source.bottom() - 1)));
        qDrawBorderPixmap(&painter, rect(), margins, picture, picture.rect(), source,
                          QTileRules(Qt::StretchTile));
    }
    QDialog::paintEvent(event);
}
