#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Runs a page's refresh at once while the page is on screen, and otherwise
// once, when the page is next shown: a page hidden in a window on screen (a
// tab in the background, the page of a closed pop-up kept by the main
// window) does no work for data it cannot show, however often its worker
// reports new settings. A page whose window is not on screen yet is being
// prepared and is refreshed at once.
class ShownRefresh : public QObject
{
    Q_OBJECT
public:
    ShownRefresh(QWidget* page, std::function<void()> refresh);

    // True while a refresh waits for the page to be shown.
    bool isPending() const { return m_pending; }

    // Requests a refresh on each `signal` of `source` from now on, in place
    // of the source followed so far; a null source is followed by none.
    template <typename Source, typename Signal> void follow(Source* source, Signal signal)
    {
        disconnect(m_follow);
        m_follow = source ? connect(source, signal, this, &ShownRefresh::request) : QMetaObject::Connection();
    }

public slots:
    void request();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_page;
    std::function<void()> m_refresh;
    bool m_pending = false;
    QMetaObject::Connection m_follow;
};
