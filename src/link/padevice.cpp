#include "link/padevice.h"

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
    if (!device->waitForBytesWritten(1000) || !device->waitForReadyRead(1000))
        return QString();
    // The first bytes may be only part of the line: keep waiting, within the
    // same second, until the line is whole.
    QElapsedTimer elapsed;
    elapsed.start();
    while (!device->canReadLine()) {
        const qint64 left = 1000 - elapsed.elapsed();
        if (left <= 0 || !device->waitForReadyRead(int(left)))
            break;
    }
    return QString::fromUtf8(device->readLine());
}
