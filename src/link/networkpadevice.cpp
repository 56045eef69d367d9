#include "link/networkpadevice.h"

#include "controls/custominformationbox.h"
#include "link/abstractdevice.h"
#include "link/nestedwait.h"

#include <QDebug>
#include <QPointer>
#include <QTcpSocket>

namespace {
const int kConnectStepMs = 200;
} // namespace

NetworkPADevice::NetworkPADevice(QObject* parent) : PADevice(parent), m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &NetworkPADevice::onSocketError,
            Qt::DirectConnection);
    connect(m_socket, &QAbstractSocket::disconnected, this, &NetworkPADevice::onSocketDisconnected,
            Qt::DirectConnection);
}

NetworkPADevice::~NetworkPADevice()
{
    // Leave the instrument in local mode when the program goes away with the
    // link still open.
    if (m_connected) {
        m_socket->write("COMM:REM 0\n");
        m_socket->flush();
    }
}

bool NetworkPADevice::isValidAddress(const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        part.toInt(&ok, 10);
        if (!ok)
            return false;
    }
    return true;
}

bool NetworkPADevice::connectTo(const QString& address)
{
    m_abandoned = false;
    m_socket->abort();
    m_socket->connectToHost(address, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);

    // Wait with the event loop running (the window stays responsive), waking
    // as soon as the socket connects or fails. A refused or unreachable
    // address ends the wait at once.
    m_elapsed.start();
    while (m_socket->state() != QAbstractSocket::ConnectedState) {
        if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            qDebug() << "connect failed" << m_socket->errorString();
            return false;
        }
        const qint64 left = m_connectTimeoutMs - m_elapsed.elapsed();
        if (left <= 0) {
            qDebug() << "timeout" << m_socket->errorString();
            emit error(m_socket->errorString());
            // The attempt is over: nothing of it may report later.
            m_socket->abort();
            return false;
        }
        NestedWait wait(int(qMin<qint64>(kConnectStepMs, left)));
        wait.wakeOn(m_socket, &QAbstractSocket::connected);
        wait.wakeOn(m_socket, &QAbstractSocket::stateChanged);
        if (!wait.exec()) {
            // The program is ending: the attempt is given up, not waited
            // out, and nothing of it may report later.
            qDebug() << "connect given up: the program is ending";
            m_socket->abort();
            m_abandoned = true;
            return false;
        }
    }

    m_identity = queryIdentity(m_socket);
    if (m_abandoned) {
        qDebug() << "identification given up: the program is ending";
        m_socket->abort();
        return false;
    }
    if (!m_identity.contains(QLatin1Char(','))) {
        qWarning("Connect To NetworkPADevice(%s):Invalid IDN(%s)", qUtf8Printable(address),
                 qUtf8Printable(m_identity));
        m_socket->disconnectFromHost();
        m_socket->close();
        return false;
    }

    QString name = model().trimmed();
    name.remove(QStringLiteral("ZUB"), Qt::CaseSensitive);
    const QString dulmeth = QStringLiteral("Dulmeth");
    if (name.startsWith(dulmeth, Qt::CaseSensitive))
        name = dulmeth;
    if (!AbstractDevice::isModelSupported(name)) {
        qWarning().noquote() << QStringLiteral("The model name is not supported: ") + name;
        m_socket->disconnectFromHost();
        m_socket->close();
        return false;
    }

    m_socket->write("COMM:REM 1\n");
    m_socket->flush();
    emit connected();
    m_connected = true;
    return true;
}

void NetworkPADevice::closeLink()
{
    if (!m_connected)
        return;
    m_socket->write("COMM:REM 0\n");
    m_socket->flush();
    m_socket->disconnectFromHost();
    m_socket->abort();
    m_socket->close();
}

void NetworkPADevice::clearReadBuffer()
{
    m_socket->readAll();
}

QIODevice* NetworkPADevice::scpiDevice()
{
    return m_socket;
}

QIODevice* NetworkPADevice::ioDevice()
{
    return m_socket;
}

void NetworkPADevice::onSocketDisconnected()
{
    if (!m_connected)
        return;
    emit disconnected();
    m_connected = false;
}

void NetworkPADevice::onSocketError(QAbstractSocket::SocketError code)
{
    qDebug() << "NetworkPADevice QTcpSocket::error:" << code << ", m_connected: " << m_connected;
    emit error(m_socket->errorString());
    if (code == QAbstractSocket::RemoteHostClosedError && m_connected) {
        // Shown from the event loop once this handler (and the socket's
        // teardown around it) has returned, never inside it.
        const QString title = tr("Prompt");
        const QString text = tr("Connection disconnected");
        QMetaObject::invokeMethod(
            this, [title, text]() { CustomInformationBox::information(title, text); }, Qt::QueuedConnection);
    }
}
