#include "support/testenv.h"

#include "core/threadhandover.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// A call handed to another thread and waited for: the waiter comes back
// once the call has run, and also once Qt has dropped it unrun (its
// receiver deleted first). A waiter left hanging there would hold a test's
// server, and the test with it, until its time limit.
class TestThreadHandOver : public QObject
{
    Q_OBJECT
private slots:
    void callAndWaitComesBack_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("the call runs") << false;
        QTest::newRow("Qt drops the call unrun") << true;
    }

    void callAndWaitComesBack()
    {
        QFETCH(bool, dropped);
        QThread thread;
        QObject receiver;
        receiver.moveToThread(&thread);
        // Where the call is to be dropped, the receiver's thread never runs:
        // the call waits in its queue until it is taken out unrun (as a
        // receiver's end takes it).
        if (!dropped)
            thread.start();

        // Shared with the waiting thread, which may outlive a failed check.
        struct State
        {
            std::atomic<bool> ran{false};
            std::atomic<bool> back{false};
        };
        auto state = std::make_shared<State>();
        QObject* to = &receiver;
        std::thread waiter([state, to] {
            ThreadHandOver::callAndWait(to, [state] { state->ran = true; });
            state->back = true;
        });
        const auto cleanUp = qScopeGuard([&] {
            thread.quit();
            thread.wait();
            if (state->back)
                waiter.join();
            else
                waiter.detach();
        });
        QElapsedTimer waited;
        waited.start();
        while (!state->back && waited.elapsed() < 20000) {
            if (dropped)
                QCoreApplication::removePostedEvents(&receiver, QEvent::MetaCall);
            QTest::qWait(10);
        }
        QVERIFY2(state->back, "the waiter did not come back");
        QCOMPARE(bool(state->ran), !dropped);
    }
};

TESMOND_TEST_MAIN(TestThreadHandOver)
#include "tst_threadhandover.moc"
