#pragma once

#include "link/ringbuffer.h"
#include "link/visa/visa.h"

#include <QIODevice>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <memory>

class QThread;

// Performs the blocking VISA read of one device in a thread of its own and
// reports the result back.
class VisaAsyncControl : public QObject
{
    Q_OBJECT
public:
    VisaAsyncControl();
    ~VisaAsyncControl() override;

    void setSession(visa::ViSession session) { m_session = session; }
    QThread* readerThread() const { return m_thread; }

signals:
    void readFinished(int status, uint rdCont);

public slots:
    void startRead(char* buf, uint rdSize);

private:
    std::atomic<visa::ViSession> m_session{0};
    QThread* m_thread;
};

// One VISA instrument session as a QIODevice. Commands pass through a small
// write ring and leave with viWrite; replies come from a blocking viRead in the
// reader thread, are moved into a large read ring in the owner's thread and
// announced with readyRead.
class VisaIODevice : public QIODevice
{
    Q_OBJECT
public:
    static constexpr int ReadBufferSize = 0x500000;
    static constexpr int WriteStageSize = 4096;

    explicit VisaIODevice(QObject* parent = nullptr);
    ~VisaIODevice() override;

    QString address() const { return m_address; }
    void setAddress(const QString& address) { m_address = address; }
    int timeout() const { return m_timeout; }
    void setTimeout(int msecs) { m_timeout = msecs; }
    int maxRetries() const { return m_maxRetries; }
    void setMaxRetries(int count) { m_maxRetries = count; }
    uint errorCode() const { return m_errorCode; }

    bool open(OpenMode mode) override;
    void close() override;
    qint64 bytesAvailable() const override;
    bool canReadLine() const override;
    bool waitForReadyRead(int msecs) override;
    bool waitForBytesWritten(int msecs) override;

    bool readAsync(qint64 size);
    bool flush();
    void clearReadBuffer() { m_readRing.clear(); }

    static QStringList findResources(const QString& expression);

signals:
    void error(uint errorCode);
    void closed();
    // A reply did not fit into the read ring; the bytes were dropped and the
    // reader should start over.
    void readOverflow();
    void emitError(uint errorCode, QPrivateSignal);
    void toReadData(char* buf, uint rdSize, QPrivateSignal);

protected slots:
    void onAsyncReadFinished(int status, uint rdCount);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    static visa::ViStatus exceptionHandler(visa::ViSession session, visa::ViEventType eventType,
                                           visa::ViEvent context, visa::ViAddr userHandle);
    void onError(uint code);
    void closingStep();
    int writeOut();

    QString m_address;
    visa::ViSession m_resourceManager = 0;
    visa::ViSession m_instrument = 0;
    uint m_errorCode = 0;
    int m_maxRetries = 0;
    int m_retryCount = 0;
    bool m_closePending = false;
    bool m_flushPending = false; // a flush asked for while a read was under way
    int m_timeout = 5000;
    QMutex m_busy;
    uint m_pending = 0;
    std::unique_ptr<char[]> m_readBuffer;
    std::unique_ptr<char[]> m_writeStage;
    mutable RingBuffer m_readRing;
    RingBuffer m_writeRing;
    VisaAsyncControl* m_asyncControl;
    QMetaObject::Connection m_startReadConnection;
    QMetaObject::Connection m_finishedConnection;
};
