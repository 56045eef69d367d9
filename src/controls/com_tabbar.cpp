/*
 * Keeps a column of exclusive page buttons between Prev and Next and reports the chosen page by
 * signal. The current page is held as an index from 0, while button labels and the signal count
 * from 1. A click on a number, real or made by click(), is reported by slotPageTabTrigger(); Prev
 * and Next check the button and emit themselves.
 */
#include "controls/com_tabbar.h"

#include "controls/dpiscale.h"

#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Placement 0 puts a filler only below the buttons, 2 only above, and other values on both sides,
// which centres them. A negative page count becomes 0.
Com_TabBar::Com_TabBar(int pageCount, int placement, QWidget* parent)
    : QWidget(parent), m_pageCount(pageCount < 0 ? 0 : pageCount), m_currentIndex(0),
      m_layout(new QVBoxLayout(this)), m_nextButton(new QPushButton(this)),
      m_prevButton(new QPushButton(this)), m_placement(placement)
{
    m_prevButton->setObjectName(QStringLiteral("PrevButton"));
    m_nextButton->setObjectName(QStringLiteral("NextButton"));
    m_prevButton->setFocusPolicy(Qt::NoFocus);
    m_nextButton->setFocusPolicy(Qt::NoFocus);

    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // Must be worked out before the first createPageButton(), which reads both minimums.
    const QSize minimum = scaleSize(QSize(26, 30), ScaleBoth);
    m_minWidth = minimum.width();
    m_minHeight = minimum.height();
    for (QPushButton* button : {m_prevButton, m_nextButton}) {
        button->setMinimumHeight(m_minHeight);
        button->setMaximumWidth(m_minWidth);
    }
    setFocusPolicy(Qt::NoFocus);

    // Each end gets a filler of its own: a layout item belongs to one place.
    if (m_placement != 0)
        m_layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_layout->addWidget(m_prevButton);
    for (int i = 1; i <= m_pageCount; ++i) {
        QPushButton* button = createPageButton(i);
        // setChecked() does not emit clicked, so the initial page is not reported.
        button->setChecked(i - 1 == m_currentIndex);
        m_layout->addWidget(button);
    }
    m_layout->addWidget(m_nextButton);
    if (m_placement != 2)
        m_layout->addItem(new QSpacerItem(1, 1, QSizePolicy::Minimum, QSizePolicy::Expanding));

    connect(m_nextButton, &QPushButton::clicked, this, &Com_TabBar::slotPageNext);
    connect(m_prevButton, &QPushButton::clicked, this, &Com_TabBar::slotPagePrev);
}

Com_TabBar::~Com_TabBar() = default; // the buttons and the layout are children

QPushButton* Com_TabBar::pageButton(int page) const
{
    return page >= 1 && page <= m_pageButtons.size() ? m_pageButtons.at(page - 1) : nullptr;
}

QPushButton* Com_TabBar::createPageButton(int number)
{
    auto* button = new QPushButton(QStringLiteral("%1").arg(number), this);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setObjectName(QStringLiteral("NumButton"));
    button->setStyleSheet(QStringLiteral("color:#ffffff"));
    button->setMinimumHeight(m_minHeight);
    button->setMinimumWidth(m_minWidth);
    connect(button, &QPushButton::clicked, this, &Com_TabBar::slotPageTabTrigger);
    m_pageButtons.append(button);
    return button;
}

void Com_TabBar::slotSetCurrentPage(int page)
{
    if (page < 1 || page > m_pageCount)
        return;
    m_currentIndex = page - 1;
    // click() reaches slotPageTabTrigger(), which emits the signal; emitting here too would report
    // the page twice.
    m_pageButtons.at(m_currentIndex)->click();
}

void Com_TabBar::slotPageNext()
{
    if (m_pageCount <= 0)
        return;
    // With three pages, index 2 gives 3 >= 3 and wraps to 0, reported as page 1.
    m_currentIndex = m_currentIndex + 1 >= m_pageCount ? 0 : m_currentIndex + 1;
    m_pageButtons.at(m_currentIndex)->setChecked(true);
    emit sigPageIndexChanged(m_currentIndex + 1);
}

void Com_TabBar::slotPagePrev()
{
    if (m_pageCount <= 0)
        return;
    m_currentIndex = m_currentIndex - 1 < 0 ? m_pageCount - 1 : m_currentIndex - 1;
    m_pageButtons.at(m_currentIndex)->setChecked(true);
    emit sigPageIndexChanged(m_currentIndex + 1);
}

void Com_TabBar::slotPageTabTrigger()
{
    // sender() is null when the slot is called directly and not through a signal; nothing changes
    // then.
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    // The label is the page number, so it must stay a plain number.
    m_currentIndex = button->text().toInt() - 1;
    emit sigPageIndexChanged(m_currentIndex + 1);
}

void Com_TabBar::addPage()
{
    QPushButton* button = createPageButton(m_pageButtons.size() + 1);
    // Next's position is looked up because a filler at the top shifts it by one.
    m_layout->insertWidget(m_layout->indexOf(m_nextButton), button);
    if (m_pageCount > 0) {
        m_currentIndex = 0;
        m_pageButtons.first()->click();
    }
    // Raised after the click, so a directly connected receiver still reads the old pageCount().
    ++m_pageCount;
    m_currentIndex = 0;
}

void Com_TabBar::removePage()
{
    if (m_pageButtons.isEmpty())
        return;
    // Done while the last button still exists, so the selection has left it before it is deleted,
    // unless it is the only page.
    m_pageButtons.first()->click();
    QPushButton* last = m_pageButtons.takeLast();
    last->disconnect();
    // Deleting the button also takes it out of the layout.
    delete last;
    --m_pageCount;
}
