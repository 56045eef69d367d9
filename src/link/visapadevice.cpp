#include "link/visapadevice.h"

#include "link/nestedwait.h"
#include "link/visaiodevice.h"

#include <QDebug>

VisaPADevice::VisaPADevice(QObject* parent) : PADevice(parent), m_device(new VisaIODevice(this))
{
    m_device->setTimeout(2000);
    connect(m_device, &VisaIODevice::error, this, [this](uint errorCode) {
        if (errorCode == 1)
            emit error(QStringLiteral("Async Read Error"));
        else if (errorCode == 2)
            emit error(QStringLiteral("Connection Error"));
    });
    connect(m_device, &VisaIODevice::closed, this, [this] {
        if (m_connected) {
            m_connected = false;
            emit disconnected();
        }
    });
    // A reply too large for the read ring was dropped: the stream engine
    // throws away what is left and asks again.
    connect(m_device, &VisaIODevice::readOverflow, this, &PADevice::tryAgain);
}

VisaPADevice::~VisaPADevice()
{
    if (m_connected) {
        m_device->write("COMM:REM 0\n");
        m_device->close();
    }
}

bool VisaPADevice::isValidAddress(const QString& address)
{
    return address.count(QLatin1Char(':')) > 2;
}

bool VisaPADevice::connectTo(const QString& address)
{
    m_abandoned = false;
    m_device->close();
    if (m_device->isOpen()) {
        // The old session closes once its running read ends (within the
        // device's timeout); wait for that rather than fail, unless the
        // program is ending.
        NestedWait wait(m_device->timeout() + 1000);
        wait.wakeOn(m_device, &VisaIODevice::closed);
        if (!wait.exec()) {
            m_abandoned = true;
            return false;
        }
    }
    m_device->setAddress(address);
    if (!m_device->open(QIODevice::ReadWrite))
        return false;
    m_identity = queryIdentity(m_device);
    if (!m_identity.contains(QLatin1Char(','))) {
        qWarning("Connect To VisaPADevbice(%s):Invalid IDN(%s)", qPrintable(address), qPrintable(m_identity));
        m_device->close();
        return false;
    }
    m_device->write("COMM:REM 1\n");
    m_connected = true;
    emit connected();
    return true;
}

void VisaPADevice::closeLink()
{
    if (!m_connected)
        return;
    m_device->write("COMM:REM 0\n");
    m_device->close();
}

bool VisaPADevice::readAsync(qint64 size)
{
    Q_UNUSED(size);
    // One read takes whatever the instrument has sent, up to the whole buffer.
    return m_device->readAsync(VisaIODevice::ReadBufferSize);
}

void VisaPADevice::setRetryCount(int count)
{
    m_device->setMaxRetries(count);
}

bool VisaPADevice::flush()
{
    return m_device->flush();
}

void VisaPADevice::clearReadBuffer()
{
    m_device->clearReadBuffer();
}

QIODevice* VisaPADevice::scpiDevice()
{
    return m_device;
}

QIODevice* VisaPADevice::ioDevice()
{
    return m_device;
}

QStringList VisaPADevice::findResources(const QString& expression)
{
    return VisaIODevice::findResources(expression);
}
