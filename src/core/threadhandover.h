#pragma once

// A call or a signal handed from one thread to another through Qt's event
// queue. The queue orders what the sender did before the post before what
// the receiver does with it, under a lock of Qt's own that a
// ThreadSanitizer build does not see. There the sender posts while it holds
// a lock of the program's own, and the receiver takes that lock before it
// runs the call (and before the call goes, when it never runs): the post
// (the call's making and Qt's event) is then seen to come before the call
// and its end. Elsewhere nothing is locked.

#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <mutex>
#include <utility>

// GCC says it builds for ThreadSanitizer with __SANITIZE_THREAD__, clang
// only through __has_feature.
#if defined(__SANITIZE_THREAD__)
#define TESMOND_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESMOND_THREAD_SANITIZER 1
#endif
#endif

namespace ThreadHandOver {
#if defined(TESMOND_THREAD_SANITIZER)
// Recursive: Qt drops a call it cannot post at once, in the posting thread.
// Never destroyed: a worker the disk gives back late may still post.
inline std::recursive_mutex& posting()
{
    static auto* mutex = new std::recursive_mutex;
    return *mutex;
}
inline void takenOver()
{
    std::lock_guard<std::recursive_mutex> lock(posting());
}
// Held while a thread emits a signal whose queued slot begins with
// takenOver().
class Posting
{
public:
    Posting() : m_lock(posting()) {}

private:
    std::lock_guard<std::recursive_mutex> m_lock;
};
#else
inline void takenOver() {}
class Posting
{
public:
    Posting() {}
};
#endif

// The call as Qt holds it. Its end takes the hand-over too, before it reads
// anything of its own: a call Qt drops unrun (its receiver goes first) ends
// in the receiver's thread. (Those moved from end in the posting thread,
// which holds the lock then.)
template <typename Call> class Delivery
{
public:
    explicit Delivery(Call call) : m_call(std::move(call)) {}
    Delivery(Delivery&&) = default;
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;
    Delivery& operator=(Delivery&&) = delete;
    ~Delivery() { takenOver(); }
    void operator()()
    {
        takenOver();
        m_call();
    }

private:
    Call m_call;
};

// Calls `call` in `receiver`'s thread, through its event queue.
template <typename Call> void post(QObject* receiver, Call call)
{
#if defined(TESMOND_THREAD_SANITIZER)
    std::lock_guard<std::recursive_mutex> lock(posting());
#endif
    QMetaObject::invokeMethod(receiver, Delivery<Call>(std::move(call)), Qt::QueuedConnection);
}

// Calls `call` in `receiver`'s thread and returns once it has run, or once
// Qt has dropped it unrun (its receiver went first): for the servers a test
// runs in a thread of their own, never for the window's thread. Qt's
// blocking call waits on a semaphore of its own, hidden from a
// ThreadSanitizer build; this end is told under the standard library's
// lock, so what the call did is seen to come before the return.
template <typename Call> void callAndWait(QObject* receiver, Call call)
{
    struct Waiter
    {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
    } waiter;
    // Tells the waiter as the call Qt holds goes, run or not; only the
    // last of its moves tells.
    class EndNotice
    {
    public:
        explicit EndNotice(Waiter* waiter) : m_waiter(waiter) {}
        EndNotice(EndNotice&& other) noexcept : m_waiter(other.m_waiter) { other.m_waiter = nullptr; }
        EndNotice(const EndNotice&) = delete;
        EndNotice& operator=(const EndNotice&) = delete;
        EndNotice& operator=(EndNotice&&) = delete;
        ~EndNotice()
        {
            if (!m_waiter)
                return;
            std::lock_guard<std::mutex> lock(m_waiter->mutex);
            m_waiter->done = true;
            m_waiter->ended.notify_one();
        }

    private:
        Waiter* m_waiter;
    };
    post(receiver, [&call, notice = EndNotice(&waiter)] { call(); });
    std::unique_lock<std::mutex> lock(waiter.mutex);
    waiter.ended.wait(lock, [&] { return waiter.done; });
}
} // namespace ThreadHandOver
