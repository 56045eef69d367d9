#pragma once

#include "link/padevice.h"

#include <QStringList>

class VisaIODevice;

// The link to an instrument on USB or GPIB (or any other VISA resource): one
// VisaIODevice, used for commands and replies alike.
class VisaPADevice : public PADevice
{
    Q_OBJECT
public:
    explicit VisaPADevice(QObject* parent = nullptr);
    ~VisaPADevice() override;

    bool isValidAddress(const QString& address) override;
    bool connectTo(const QString& address) override;
    void closeLink() override;
    bool readAsync(qint64 size) override;
    void setRetryCount(int count) override;
    bool flush() override;
    void clearReadBuffer() override;
    QIODevice* scpiDevice() override;
    QIODevice* ioDevice() override;

    // The VISA resources matching a search expression such as "/USB?*".
    static QStringList findResources(const QString& expression);

private:
    VisaIODevice* m_device;
    bool m_connected = false;
};
