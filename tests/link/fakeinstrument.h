#pragma once

// A scripted instrument on a local TCP port, run in a thread of its own so
// that it answers while the test's thread blocks in a synchronous wait. It
// answers "*IDN?" with a given line, records every byte it receives, sends
// bytes on request and can drop the connection.

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

class FakeInstrument
{
public:
    explicit FakeInstrument(const QByteArray& identity) : m_identity(identity)
    {
        m_thread = std::thread([this] { run(); });
        while (m_port == 0 && !m_failed)
            QThread::msleep(5);
    }
    ~FakeInstrument()
    {
        m_stop = true;
        m_thread.join();
    }

    quint16 port() const { return m_port; }
    QString resource() const { return QStringLiteral("TCPIP0::127.0.0.1::%1::SOCKET").arg(m_port); }

    QByteArray received()
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    // Waits (serving the caller's events) until the received bytes end with
    // the text, or the time has passed.
    bool waitForReceived(const QByteArray& tail, int msecs = 3000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < msecs) {
            if (received().endsWith(tail))
                return true;
            QTest::qWait(10);
        }
        return received().endsWith(tail);
    }
    void send(const QByteArray& bytes)
    {
        QMutexLocker lock(&m_mutex);
        m_outgoing += bytes;
    }
    void dropConnection() { m_drop = true; }
    int connections() const { return m_connections; }

private:
    void run()
    {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost)) {
            m_failed = true;
            return;
        }
        m_port = server.serverPort();
        QTcpSocket* socket = nullptr;
        QByteArray pending;
        while (!m_stop) {
            if (!socket) {
                if (server.waitForNewConnection(20)) {
                    socket = server.nextPendingConnection();
                    ++m_connections;
                }
                continue;
            }
            if (m_drop) {
                m_drop = false;
                socket->abort();
                delete socket;
                socket = nullptr;
                continue;
            }
            socket->waitForReadyRead(10);
            const QByteArray bytes = socket->readAll();
            QByteArray out;
            {
                QMutexLocker lock(&m_mutex);
                m_received += bytes;
                out.swap(m_outgoing);
            }
            pending += bytes;
            int end;
            while ((end = pending.indexOf('\n')) >= 0) {
                if (pending.left(end) == "*IDN?" && !m_identity.isEmpty())
                    out += m_identity;
                pending.remove(0, end + 1);
            }
            if (!out.isEmpty()) {
                socket->write(out);
                socket->waitForBytesWritten(1000);
            }
            if (socket->state() != QAbstractSocket::ConnectedState) {
                delete socket;
                socket = nullptr;
            }
        }
        delete socket;
    }

    const QByteArray m_identity;
    std::thread m_thread;
    std::atomic<quint16> m_port{0};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_drop{false};
    std::atomic<int> m_connections{0};
    QMutex m_mutex;
    QByteArray m_received;
    QByteArray m_outgoing;
};
