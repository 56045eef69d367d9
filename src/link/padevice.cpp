#include "link/padevice.h"

#include "link/nestedwait.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QIODevice>
#include <QStringList>

PADevice::PADevice(QObject* parent) : QObject(parent) {}

bool PADevice::readAsync(qint64 size)
{
    Q_UNUSED(size);
    return true;
}

void PADevice::setRetryCount(int count)
{
    Q_UNUSED(count);
}

bool PADevice::flush()
{
    return true;
}

QString PADevice::model() const
{
    const QStringList fields = m_identity.split(QLatin1Char(','));
    return fields.size() > 1 ? fields.at(1) : QString();
}

QString PADevice::queryIdentity(QIODevice* device)
{
    if (!device)
        return QString();
    if (device->write("*IDN?\n") == -1)
        return QString();
    auto* socket = qobject_cast<QAbstractSocket*>(device);
    if (!socket) {
        // A VISA session reads in its own call; it has no event to wait on.
        if (!device->waitForBytesWritten(1000) || !device->waitForReadyRead(1000))
            return QString();
        QElapsedTimer elapsed;
        elapsed.start();
        while (!device->canReadLine()) {
            const qint64 left = 1000 - elapsed.elapsed();
            if (left <= 0 || !device->waitForReadyRead(int(left)))
                break;
        }
        return QString::fromUtf8(device->readLine());
    }
    // The window stays live meanwhile, as while connecting: the first bytes
    // within a second, and the line whole within a second of them.
    QElapsedTimer elapsed;
    elapsed.start();
    bool heard = socket->bytesAvailable() > 0;
    while (!socket->canReadLine() && socket->state() == QAbstractSocket::ConnectedState) {
        const qint64 left = 1000 - elapsed.elapsed();
        if (left <= 0)
            break;
        NestedWait wait(static_cast<int>(left));
        wait.wakeOn(socket, &QIODevice::readyRead);
        wait.wakeOn(socket, &QAbstractSocket::stateChanged);
        if (!wait.exec()) {
            // The program is ending: the attempt is given up, not waited
            // out.
            m_abandoned = true;
            return QString();
        }
        if (!heard && socket->bytesAvailable() > 0) {
            heard = true;
            elapsed.start();
        }
    }
    return QString::fromUtf8(socket->readLine());
}
