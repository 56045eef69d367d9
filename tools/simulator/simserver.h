#pragma once

// The socket side of the simulator; lives in the simulator's own thread.

#include "instrumentsimulator.h"
#include "simframe.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

class QTcpServer;
class QTcpSocket;
class QTimer;

class SimServer : public QObject
{
    Q_OBJECT

public:
    explicit SimServer(InstrumentSimulator* owner);

public slots:
    bool listenOn(const QString& address, quint16 port);
    quint16 serverPort() const;
    void shutdown();
    void teardown();
    void dropClients();
    void writeRaw(const QByteArray& bytes);

signals:
    void commandReceived(const QByteArray& command);
    void clientConnected();
    void clientDisconnected();
    void packetSent(int type, int bytes);

private:
    struct Connection
    {
        QByteArray input;
        int recorded = 0; // bytes at the start of input already in the record
        QList<QByteArray> output; // chunks waiting for the trickle timer
        QTimer* trickle = nullptr;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void onDisconnected(QTcpSocket* socket);
    // Records the command (`unrecorded`: its bytes not yet in the bytes
    // received), takes it over and answers it.
    void handle(QTcpSocket* socket, const QByteArray& command, const QByteArray& unrecorded);
    void answerPacket(QTcpSocket* socket, const QByteArray& query);
    QByteArray normalReply(const QByteArray& query, int* type);
    QByteArray pollReply(int* type);
    QByteArray frame();
    void send(QTcpSocket* socket, const QByteArray& bytes, bool split);
    void trickle(QTcpSocket* socket);
    QByteArray wrap(int type, const QByteArray& payload);

    InstrumentSimulator* m_owner;
    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, Connection> m_connections;
    SimFrameBuilder m_frames;
    QElapsedTimer m_clock;
    quint32 m_sequence = 0;
};
