#pragma once

#include "link/padevice.h"

#include <QAbstractSocket>
#include <QElapsedTimer>

class QTcpSocket;

// The link over TCP (port 5026). The socket is both the command device and
// the reply device.
class NetworkPADevice : public PADevice
{
    Q_OBJECT
public:
    explicit NetworkPADevice(QObject* parent = nullptr);
    ~NetworkPADevice() override;

    bool isValidAddress(const QString& address) override;
    bool connectTo(const QString& address) override;
    void closeLink() override;
    void clearReadBuffer() override;
    QIODevice* scpiDevice() override;
    QIODevice* ioDevice() override;

    bool isConnected() const { return m_connected; }

    // Test seam: the instrument always listens on 5026; tests point the
    // transport at a simulator on a free port instead.
    void setPort(quint16 port) { m_port = port; }
    // How long one attempt waits for the instrument to accept (15 s).
    void setConnectTimeout(int msec) { m_connectTimeoutMs = msec; }
    int connectTimeout() const { return m_connectTimeoutMs; }

private slots:
    void onSocketError(QAbstractSocket::SocketError code);
    void onSocketDisconnected();

private:
    QTcpSocket* m_socket;
    bool m_connected = false;
    QElapsedTimer m_elapsed;
    quint16 m_port = 5026;
    int m_connectTimeoutMs = 15000;
};
