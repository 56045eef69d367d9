/*
 * Tests a byte queue of fixed size, first from one thread and then with a producer and a consumer
 * at once. The table-driven test interprets small step scripts and checks the fill figures after
 * each step; the others cover a refused write, looking without consuming, and a long two-thread
 * run. A write goes in whole or returns -1 and leaves the queue as it was, while a read may return
 * fewer bytes than asked, or -1 when the ring is empty.
 */
#include "support/testenv.h"

#include "link/ringbuffer.h"

#include <QThread>

#include <atomic>

class TestRingBuffer : public QObject
{
    Q_OBJECT
private slots:
    void sequence_data();
    void sequence();
    void refusedWriteKeepsQueuedBytes();
    void peekAndSearchDoNotConsume();
    void concurrentProducerAndConsumer();
};

// A sequence of operations on a ring of 8 bytes (capacity 7): "w:text" writes
// the text, "r:n" reads n bytes, "s:n" skips n, "c" clears. Each step gives
// the expected result and the text read (for reads).
void TestRingBuffer::sequence_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<int>("finalCount");

    QTest::newRow("empty ring reads nothing")
        << QStringList{"r:4", "s:1"} << QList<int>{-1, -1} << QStringList{"", ""} << 0;
    // Zero is treated differently by direction: writing nothing succeeds with 0, but reading or
    // skipping 0 bytes returns -1 even though two bytes are waiting.
    QTest::newRow("zero and negative lengths")
        << QStringList{"w:", "w:ab", "r:0", "s:0"} << QList<int>{0, 2, -1, -1} << QStringList{"", "", "", ""}
        << 2;
    QTest::newRow("fill to capacity exactly")
        << QStringList{"w:abcdefg", "w:h"} << QList<int>{7, -1} << QStringList{"", ""} << 7;
    QTest::newRow("read fewer than held")
        << QStringList{"w:abcde", "r:3", "r:9"} << QList<int>{5, 3, 2} << QStringList{"", "abc", "de"} << 0;
    // Counting slots from 0, five bytes in and out move both positions to 5, so "fgh" takes slots
    // 5 to 7 and "ijk" slots 0 to 2.
    QTest::newRow("write wraps around the end")
        << QStringList{"w:abcde", "r:5", "w:fghijk", "r:7"} << QList<int>{5, 5, 6, 6}
        << QStringList{"", "abcde", "", "fghijk"} << 0;
    // After the skip "ef" is left, and five more bytes fill the ring to 7. The first read stops
    // before the end, the second runs across it.
    QTest::newRow("read wraps around the end")
        << QStringList{"w:abcdef", "s:4", "w:ghijk", "r:3", "r:4"} << QList<int>{6, 4, 5, 3, 4}
        << QStringList{"", "", "", "efg", "hijk"} << 0;
    QTest::newRow("full after wrapping")
        << QStringList{"w:abcde", "s:5", "w:1234567", "w:x", "r:7"} << QList<int>{5, 5, 7, -1, 7}
        << QStringList{"", "", "", "", "1234567"} << 0;
    QTest::newRow("clear empties") << QStringList{"w:abc", "c", "r:3", "w:xy"} << QList<int>{3, 0, -1, 2}
                                   << QStringList{"", "", "", ""} << 2;
}

void TestRingBuffer::sequence()
{
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, results);
    QFETCH(QStringList, reads);
    QFETCH(int, finalCount);

    RingBuffer ring(8);
    QCOMPARE(ring.capacity(), 7);
    for (int i = 0; i < steps.size(); ++i) {
        const QString step = steps.at(i);
        const QString arg = step.mid(2);
        // Stays 0 for "c", which matches the result its row expects.
        int result = 0;
        QByteArray got;
        if (step.startsWith("w:")) {
            const QByteArray bytes = arg.toLatin1();
            // The warning has to be announced before the write that causes it, and only if it will
            // come, because an announced message that stays away fails the test. An empty write is
            // not refused, so it is left out.
            if (!bytes.isEmpty() && bytes.size() > ring.free())
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("RingBuffer has not enough space"));
            result = ring.write(bytes.constData(), bytes.size());
        } else if (step.startsWith("r:")) {
            // Must hold the largest read in the rows, which is 9 bytes.
            QByteArray buffer(16, '\0');
            result = ring.read(buffer.data(), arg.toInt());
            if (result > 0)
                got = buffer.left(result);
        } else if (step.startsWith("s:")) {
            result = ring.skip(arg.toInt());
        } else {
            ring.clear();
        }
        QVERIFY2(result == results.at(i),
                 qPrintable(QString("step %1 (%2): %3").arg(i).arg(step).arg(result)));
        QCOMPARE(QString::fromLatin1(got), reads.at(i));
        // Holds after every step, refused ones included: each byte of capacity is either queued or
        // free.
        QCOMPARE(ring.count() + ring.free(), ring.capacity());
        QCOMPARE(ring.isEmpty(), ring.count() == 0);
    }
    QCOMPARE(ring.count(), finalCount);
}

void TestRingBuffer::refusedWriteKeepsQueuedBytes()
{
    // The write ring of a VISA device holds 4,096 bytes: a command too large
    // for it must not throw away the commands already waiting.
    RingBuffer ring(4097);
    QCOMPARE(ring.write("COMM:REM 1\n", 11), 11);
    const QByteArray big(5000, 'x');
    // The 4,096 bytes of capacity less the 11 queued give the 4085 in the message.
    QTest::ignoreMessage(QtWarningMsg, "RingBuffer has not enough space 4085, 5000");
    QCOMPARE(ring.write(big.constData(), big.size()), -1);
    QCOMPARE(ring.count(), 11);
    char out[32] = {};
    QCOMPARE(ring.read(out, sizeof out), 11);
    QCOMPARE(QByteArray(out, 11), QByteArray("COMM:REM 1\n"));
}

void TestRingBuffer::peekAndSearchDoNotConsume()
{
    // Room for 4 bytes: "c" is left after the skip and "def" fills the ring, so it holds "cdef".
    // The positions found count from the oldest unread byte.
    RingBuffer ring(5);
    ring.write("abc", 3);
    ring.skip(2);
    ring.write("def", 3); // wraps
    QCOMPARE(ring.indexOf('c'), 0);
    QCOMPARE(ring.indexOf('e'), 2);  // behind the wrap
    QCOMPARE(ring.indexOf('a'), -1); // consumed bytes are not found
    char out[8] = {};
    QCOMPARE(ring.peek(out, 8), 4);
    QCOMPARE(QByteArray(out, 4), QByteArray("cdef"));
    QCOMPARE(ring.count(), 4);
    QCOMPARE(ring.read(out, 8), 4);
    QCOMPARE(QByteArray(out, 4), QByteArray("cdef"));
    QVERIFY(ring.isEmpty());
}

void TestRingBuffer::concurrentProducerAndConsumer()
{
    // One thread writes a counting byte pattern in uneven pieces while this
    // thread reads in other uneven pieces; every byte must arrive once, in
    // order, through many wrap-arounds of a small ring.
    RingBuffer ring(97);
    constexpr int Total = 2000000;
    std::atomic<bool> producerFailed{false};
    QThread* producer = QThread::create([&] {
        char piece[41];
        int sent = 0;
        int length = 1;
        while (sent < Total) {
            const int n = qMin(length, Total - sent);
            // The pattern repeats after 251 bytes, which is no multiple of the ring's 97, so data
            // that is one lap old does not match. Both threads cast to char alike, so its sign
            // does not matter.
            for (int i = 0; i < n; ++i)
                piece[i] = char((sent + i) % 251);
            // Only this thread writes, so the free room can only grow after this check. A write
            // that then falls short is a real failure.
            if (ring.free() < n) {
                QThread::yieldCurrentThread();
                continue;
            }
            if (ring.write(piece, n) != n) {
                producerFailed = true;
                return;
            }
            sent += n;
            // Runs through 1 to 41, the size of the piece, and starts again at 1; the reader
            // cycles up to 64, so the two keep shifting against each other.
            length = length % 41 + 1;
        }
    });
    producer->start();

    int received = 0;
    int length = 3;
    bool inOrder = true;
    char buffer[64];
    while (received < Total && inOrder) {
        const int n = ring.read(buffer, length);
        if (n < 0) {
            QThread::yieldCurrentThread();
            continue;
        }
        for (int i = 0; i < n; ++i)
            inOrder = inOrder && buffer[i] == char((received + i) % 251);
        received += n;
        length = length % 64 + 1;
    }
    // The thread uses the ring and the flag on this stack, so it must end before the checks below,
    // any of which may leave the function. A QThread must also not be deleted while it runs.
    producer->wait();
    delete producer;
    QVERIFY(!producerFailed);
    QVERIFY(inOrder);
    QCOMPARE(received, Total);
    QVERIFY(ring.isEmpty());
}

TESMOND_TEST_MAIN(TestRingBuffer)
#include "tst_ringbuffer.moc"
