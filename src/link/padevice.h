#pragma once

#include <QObject>
#include <QString>

class QIODevice;

// One instrument link: opens it, checks the instrument's identity, puts the
// instrument into remote mode, hands out the device that SCPI commands are
// written to and replies are read from, and closes it again.
class PADevice : public QObject
{
    Q_OBJECT
public:
    explicit PADevice(QObject* parent = nullptr);

    virtual bool isValidAddress(const QString& address) = 0;
    virtual bool connectTo(const QString& address) = 0;
    virtual void closeLink() = 0;
    // Asks the link to deliver more reply bytes (a socket does so by itself).
    virtual bool readAsync(qint64 size);
    // Maximum number of repeated asynchronous reads.
    virtual void setRetryCount(int count);
    // Sends out commands that the link still holds.
    virtual bool flush();
    // Throws away reply bytes not read yet.
    virtual void clearReadBuffer() = 0;
    // Both return the same device on every transport.
    virtual QIODevice* scpiDevice() = 0;
    virtual QIODevice* ioDevice() = 0;

    // The second comma-separated field of the identification reply; empty
    // when the reply holds no comma.
    QString model() const;
    // The last identification reply as read, line end included.
    QString identity() const { return m_identity; }
    // The last connectTo was given up because the program is ending (its
    // event loops end): another attempt would be given up as well.
    bool abandoned() const { return m_abandoned; }

signals:
    void connected();
    void disconnected();
    void error(QString errTxt);
    void tryAgain();
    void remoteHostClosed();

protected:
    // Sends "*IDN?" and reads one whole reply line (its first bytes within
    // a second, the rest within a second of them); empty when the write or
    // the wait fails. On a socket the window stays live meanwhile, and the
    // program's end gives the wait up (abandoned()).
    QString queryIdentity(QIODevice* device);

    QString m_identity;
    bool m_abandoned = false;
};
