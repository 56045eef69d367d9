/*
 * Turns refresh requests for a hidden page into one flag, which the page's next show event clears
 * with a single run.
 */
#include "controls/shownrefresh.h"

#include <QEvent>
#include <QWidget>

ShownRefresh::ShownRefresh(QWidget* page, std::function<void()> refresh)
    : QObject(page), m_page(page), m_refresh(std::move(refresh))
{
    page->installEventFilter(this);
}

void ShownRefresh::request()
{
    if (!m_page->isVisible() && m_page->window()->isVisible()) {
        m_pending = true;
        return;
    }
    m_pending = false;
    m_refresh();
}

bool ShownRefresh::eventFilter(QObject* watched, QEvent* event)
{
    // The show event comes before the page's first paint.
    if (watched == m_page && event->type() == QEvent::Show && m_pending) {
        // Cleared before the callback, so that a request made from inside it is not wiped
        // afterwards.
        m_pending = false;
        m_refresh();
    }
    return QObject::eventFilter(watched, event);
}
