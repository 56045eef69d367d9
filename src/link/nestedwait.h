#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// A wait in an event loop of its own, so that the window stays live while a
// link waits for its instrument: it ends when one of the things it waits
// for happens (wakeOn) or after its time. Anything else that ends it is the
// thread's event loops ending (QCoreApplication::exit at the program's end),
// after which every event loop returns at once: a caller that waited again
// would spin. exec() then says so, and the caller gives up what it waits
// for instead of looking again.
class NestedWait
{
public:
    explicit NestedWait(int ms)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_loop, [this] { wake(); });
        m_timer.start(ms);
    }

    template <typename Sender, typename Signal> void wakeOn(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &m_loop, [this] { wake(); });
    }

    // True when the wait ended by its time or by what it waits for; false
    // when the thread's event loops are ending.
    bool exec()
    {
        m_loop.exec();
        return m_woken;
    }

private:
    void wake()
    {
        m_woken = true;
        m_loop.quit();
    }

    QEventLoop m_loop;
    QTimer m_timer;
    bool m_woken = false;
};
