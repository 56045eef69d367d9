/*
 * Carries commands and replies over one VISA session while keeping asynchronous reads off the
 * owner's thread. readAsync takes m_busy and posts a request to the reader thread;
 * onAsyncReadFinished, back in the owner's thread, releases m_busy, moves the bytes into the read
 * ring and signals them. Code that finds m_busy taken does not wait: written bytes stay in the
 * write ring, flush leaves a flag, and close is completed when the read ends. The session handles
 * are set from open until closingStep.
 */
#include "link/visaiodevice.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QThread>

#include <climits>

using namespace visa;

// ---- VisaAsyncControl ----------------------------------------------------

VisaAsyncControl::VisaAsyncControl() : m_thread(new QThread)
{
    // From here on startRead, reached through a signal from the owner's thread, runs in m_thread,
    // so viRead blocks that thread alone.
    moveToThread(m_thread);
    // The QThread object itself stays in the creating thread, so its deletion waits for that
    // thread's event loop. The pointer is thus still usable while ~VisaIODevice waits for the
    // reader to end.
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    m_thread->start(QThread::InheritPriority);
}

VisaAsyncControl::~VisaAsyncControl()
{
    m_thread->quit();
}

// Blocks until viRead returns, then again in the emit until the owner's slot has returned. So buf
// is not refilled while its bytes are being copied out.
void VisaAsyncControl::startRead(char* buf, uint rdSize)
{
    ViUInt32 count = 0;
    const ViStatus status = viRead(m_session, reinterpret_cast<unsigned char*>(buf), rdSize, &count);
    emit readFinished(status, count);
}

// ---- VisaIODevice --------------------------------------------------------

VisaIODevice::VisaIODevice(QObject* parent)
    : QIODevice(parent), m_readBuffer(new char[ReadBufferSize]), m_writeStage(new char[WriteStageSize]),
      m_readRing(ReadBufferSize + 1), m_writeRing(WriteStageSize + 1), m_asyncControl(new VisaAsyncControl)
{
    // Queued calls store their arguments, so char* must be a registered type before toReadData can
    // carry the buffer to the reader thread.
    qRegisterMetaType<char*>("char*");
    // emitError comes from VISA's event thread; the queued connection makes onError, and with it
    // the write to m_errorCode, run in this object's thread.
    connect(this, &VisaIODevice::emitError, this, &VisaIODevice::onError, Qt::QueuedConnection);
}

VisaIODevice::~VisaIODevice()
{
    // A read may still be under way in the reader thread: its result must not
    // come back to this object, and its buffer must outlive it. Closing the
    // session ends the read; then the reader thread is waited for.
    disconnect(m_finishedConnection);
    disconnect(m_startReadConnection);
    if (isOpen())
        closingStep();
    QThread* reader = m_asyncControl->readerThread();
    reader->quit();
    // A result posted just before the disconnection holds the reader thread
    // until its event is gone.
    while (!reader->wait(20))
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    delete m_asyncControl; // its thread has ended, nothing runs in it any more
    // Leaves the mutex unlocked whatever its state: tryLock takes it if free and fails if a read
    // whose result was discarded still holds it, so unlock meets a locked mutex either way.
    m_busy.tryLock();
    m_busy.unlock();
}

// Needs an address set beforehand. An open device answers true without touching its session,
// unless a close is pending. When a VISA open call fails, the handles are back at 0 before it
// returns false.
bool VisaIODevice::open(OpenMode mode)
{
    if (isOpen()) {
        if (m_closePending) {
            // The session is about to close when the running read ends.
            qWarning("VisaIODevice::open(), VisaIODevice is closing!!");
            return false;
        }
        return true;
    }
    if (m_address.isEmpty()) {
        qWarning("You MUST specify VISA address to open an VISA device.");
        return false;
    }
    m_retryCount = 0;
    m_closePending = false;
    // An error code set by onError lasts until here, so reopening is what allows reads and writes
    // again after a lost connection.
    m_errorCode = 0;
    m_pending = 0;
    m_readRing.clear();
    m_writeRing.clear();
    m_busy.tryLock();
    m_busy.unlock();

    if (viOpenDefaultRM(&m_resourceManager) < 0) {
        qCritical("Error Initializing VISA!");
        m_resourceManager = 0;
        return false;
    }
    const QByteArray name = m_address.toLatin1();
    const ViStatus status = viOpen(m_resourceManager, name.constData(), VI_NULL, 0, &m_instrument);
    if (status < 0) {
        qCritical("Failed to open VISA device: %s, %X", name.constData(), uint(status));
        viClose(m_resourceManager);
        m_resourceManager = 0;
        m_instrument = 0;
        return false;
    }
    viSetAttribute(m_instrument, VI_ATTR_TMO_VALUE, ViAttrState(m_timeout));
    // The handler has to be installed before its event is enabled. It is a static function, so
    // this object travels along as the user handle.
    viInstallHandler(m_instrument, VI_EVENT_EXCEPTION, &VisaIODevice::exceptionHandler, this);
    viEnableEvent(m_instrument, VI_EVENT_EXCEPTION, VI_HNDLR, VI_NULL);

    m_asyncControl->setSession(m_instrument);
    m_startReadConnection =
        connect(this, &VisaIODevice::toReadData, m_asyncControl, &VisaAsyncControl::startRead);
    // Blocking keeps the reader thread still until the slot has emptied m_readBuffer. It also
    // means the owner must not simply wait for that thread, which is why the destructor removes
    // posted calls while waiting.
    m_finishedConnection = connect(m_asyncControl, &VisaAsyncControl::readFinished, this,
                                   &VisaIODevice::onAsyncReadFinished, Qt::BlockingQueuedConnection);
    return QIODevice::open(mode | QIODevice::Unbuffered);
}

// May return with the device still open: during a read it only sets m_closePending, and
// onAsyncReadFinished does the closing. Callers that need the end of the session wait for
// closed().
void VisaIODevice::close()
{
    if (!isOpen())
        return;
    if (!m_busy.tryLock()) {
        m_closePending = true;
        qDebug("VisaIODevice::close(), Device busy, closing...");
        return;
    }
    m_busy.unlock();
    closingStep();
}

// The order matters: the shorter timeout limits the last write, the instrument closes before the
// resource manager it was opened from, and closed() comes last so that a listener finds the device
// ready to be opened again.
void VisaIODevice::closingStep()
{
    viSetAttribute(m_instrument, VI_ATTR_TMO_VALUE, 1000);
    if (m_errorCode == 0)
        writeOut(); // a last "COMM:REM 0" still leaves
    disconnect(m_startReadConnection);
    disconnect(m_finishedConnection);
    m_asyncControl->setSession(0);
    viClose(m_instrument);
    viClose(m_resourceManager);
    m_instrument = 0;
    m_resourceManager = 0;
    m_closePending = false;
    m_flushPending = false;
    QIODevice::close();
    qDebug("VisaIODevice::closed()");
    emit closed();
}

qint64 VisaIODevice::bytesAvailable() const
{
    if (!isOpen())
        return 0;
    return m_readRing.count() + QIODevice::bytesAvailable();
}

bool VisaIODevice::canReadLine() const
{
    // The replies sit in the read ring, not in QIODevice's own buffer.
    return isOpen() && (m_readRing.indexOf('\n') >= 0 || QIODevice::canReadLine());
}

qint64 VisaIODevice::readData(char* data, qint64 maxSize)
{
    // The ring counts in int, so a larger request is capped rather than narrowed to a wrong or
    // negative size.
    return m_readRing.read(data, int(qMin<qint64>(maxSize, INT_MAX)));
}

// True means that the read was requested, not that data has come; the outcome arrives later
// through signals. A size of 100 asks for 100 bytes, while -1, 0 or 0x500000 ask for 5242879.
bool VisaIODevice::readAsync(qint64 size)
{
    if (!isOpen()) {
        qWarning("VisaIODevice::readAsync(), VisaIODevice is not open!!");
        return false;
    }
    if (m_errorCode != 0) {
        qWarning("VisaIODevice::readAsync(), VisaIODevice is error!!");
        return false;
    }
    if (m_closePending)
        return false; // no new read on a session that closes when this one ends
    // Any size outside the buffer (including "as much as there is", -1) asks
    // for the largest read.
    const uint readSize = (size <= 0 || size >= ReadBufferSize) ? uint(ReadBufferSize - 1) : uint(size);
    if (!m_busy.tryLock()) {
        qDebug("VisaIODevice::readAsync(): Device busy, will try again later!");
        return false;
    }
    // m_busy stays locked on return; onAsyncReadFinished unlocks it, in the same thread, when the
    // result is in.
    emit toReadData(m_readBuffer.get(), readSize, QPrivateSignal());
    return true;
}

void VisaIODevice::onAsyncReadFinished(int status, uint rdCount)
{
    // Released first, because the postponed flush, a retry and any slot that starts a new read
    // must all take it again.
    m_busy.unlock();
    if (!isOpen()) {
        qWarning("VisaIODevice::onAsyncReadFinished(), VisaIODevice is not open!!");
        return;
    }
    // Done before readyRead, since a slot may start the next read and occupy the session again.
    if (m_flushPending) {
        // A flush asked for during the read goes out now that the session is free.
        m_flushPending = false;
        if (m_busy.tryLock()) {
            writeOut();
            m_busy.unlock();
        }
    }
    // Bytes that came with an error status still count as a reply: a timeout after 512 bytes
    // delivers those 512 and resets the retry count.
    if (status >= 0 || rdCount > 0) {
        if (status < 0)
            qWarning("VisaIODevice::onAsyncReadFinished() error:%X, returned %d byte(s), retrying...",
                     uint(status), int(rdCount));
        m_pending = rdCount;
        bool taken = true;
        if (m_pending != 0) {
            taken = m_readRing.write(m_readBuffer.get(), int(m_pending)) >= 0;
            m_pending = 0;
        }
        m_retryCount = 0;
        if (taken)
            emit readyRead();
        else
            emit readOverflow();
    } else {
        // Asking for the resource name tests whether the session still exists; if that fails, the
        // read is not repeated.
        char name[VI_FIND_BUFLEN] = {};
        if (m_closePending) {
            // The owner is closing the device: a failed read is neither
            // repeated nor reported.
        } else if (viGetAttribute(m_instrument, VI_ATTR_RSRC_NAME, name) < 0) {
            qWarning("VisaIODevice::onAsyncReadFinished() VisaIODevice not exist!");
        } else if (m_retryCount < m_maxRetries) {
            // Counts failures in a row. With m_maxRetries at 2, the first and second failure each
            // start another read and the third emits error(1). That signal bypasses onError, so
            // m_errorCode stays 0 and new reads are still accepted.
            ++m_retryCount;
            qWarning("VisaIODevice::onAsyncReadFinished() error:%X, retrying(%d)...", uint(status),
                     m_retryCount);
            readAsync(ReadBufferSize);
        } else {
            qWarning("VisaIODevice::onAsyncReadFinished() error:%X, will not retry!", uint(status));
            emit error(1);
        }
    }
    // Comes last so that a close() called by a slot above is honoured too; isOpen() is asked again
    // because such a slot may already have closed the device.
    if (m_closePending && isOpen())
        closingStep();
}

qint64 VisaIODevice::writeData(const char* data, qint64 size)
{
    if (m_errorCode != 0) {
        qWarning("VisaIODevice::writeData(), VisaIODevice is error!!");
        return -1;
    }
    int result = size > INT_MAX ? -1 : m_writeRing.write(data, int(size));
    if (result < 0) {
        // Refused whole; the commands queued before it stay queued.
        QThread::msleep(1);
        return -1;
    }
    // With a read under way the bytes stay queued until a later write finds the session free, a
    // flush runs or the device closes. Commands queued together then leave in one viWrite.
    if (m_busy.tryLock()) {
        result = writeOut();
        m_busy.unlock();
    } else {
        qDebug("VisaIODevice::writeData(), Device busy, %dB data buffered, will be written later!", result);
    }
    QThread::msleep(1);
    return result;
}

// Returns -1 on failure, 0 if nothing was written and 1 otherwise. An empty ring returns before
// the 40 ms sleep, which holds up the calling thread. The bytes leave the ring before viWrite, so
// a later call does not repeat a failed write.
int VisaIODevice::writeOut()
{
    if (m_writeRing.isEmpty())
        return 0;
    QThread::msleep(40);
    const int n = m_writeRing.read(m_writeStage.get(), WriteStageSize);
    ViUInt32 written = 0;
    const ViStatus status = viWrite(m_instrument, reinterpret_cast<const unsigned char*>(m_writeStage.get()),
                                    ViUInt32(n), &written);
    if (status < 0) {
        qWarning().noquote() << "Failed to flush VISA device:" << m_address << ",bytes written:" << written;
        return -1;
    }
    return written > 0 ? 1 : 0;
}

bool VisaIODevice::flush()
{
    if (!isOpen()) {
        qWarning("VisaIODevice::flush(), VisaIODevice is not open!!");
        return false;
    }
    if (!m_busy.tryLock()) {
        // Waiting here would block the thread that has to take the running
        // read's result: the bytes leave as soon as that read has ended.
        m_flushPending = true;
        qDebug("VisaIODevice::flush(), Device busy, will flush when the read ends");
        return true;
    }
    const int result = writeOut();
    m_busy.unlock();
    return result >= 0;
}

// Reads in the calling thread and leaves the reply in the read ring without emitting readyRead. A
// successful read of no bytes also gives true; a reply the ring refuses gives false.
bool VisaIODevice::waitForReadyRead(int msecs)
{
    if (!isOpen()) {
        qWarning("VisaIODevice::waitForReadyRead(), VisaIODevice is not open!!");
        return false;
    }
    if (m_errorCode != 0) {
        qWarning("VisaIODevice::waitForReadyRead(), VisaIODevice is error!!");
        return false;
    }
    // The reader thread owns the read buffer while a read is under way.
    if (!m_busy.tryLock()) {
        qWarning("VisaIODevice::waitForReadyRead(), Device busy!!");
        return false;
    }
    // Changed only once m_busy is held, and restored before it is released, so an asynchronous
    // read does not run with this timeout. A negative msecs waits without limit.
    viSetAttribute(m_instrument, VI_ATTR_TMO_VALUE,
                   msecs < 0 ? ViAttrState(VI_TMO_INFINITE) : ViAttrState(msecs));
    ViUInt32 count = 0;
    const ViStatus status = viRead(m_instrument, reinterpret_cast<unsigned char*>(m_readBuffer.get()),
                                   ReadBufferSize - 1, &count);
    bool result = false;
    if (status >= 0) {
        result = true;
        if (count > 0)
            result = m_readRing.write(m_readBuffer.get(), int(count)) >= 0;
    }
    viSetAttribute(m_instrument, VI_ATTR_TMO_VALUE, ViAttrState(m_timeout));
    m_busy.unlock();
    return result;
}

bool VisaIODevice::waitForBytesWritten(int msecs)
{
    if (!isOpen()) {
        qWarning("VisaIODevice::waitForBytesWritten(), VisaIODevice is not open!!");
        return false;
    }
    if (m_errorCode != 0) {
        qWarning("VisaIODevice::waitForBytesWritten(), VisaIODevice is error!!");
        return false;
    }
    viSetAttribute(m_instrument, VI_ATTR_TMO_VALUE,
                   msecs < 0 ? ViAttrState(VI_TMO_INFINITE) : ViAttrState(msecs));
    const bool result = flush();
    viSetAttribute(m_instrument, VI_ATTR_TMO_VALUE, ViAttrState(m_timeout));
    return result;
}

// Keeps the code as well as reporting it: while it is not 0, reads, writes and waits are refused
// and closingStep skips its last write.
void VisaIODevice::onError(uint code)
{
    m_errorCode = code;
    emit error(code);
}

ViStatus VisaIODevice::exceptionHandler(ViSession session, ViEventType eventType, ViEvent context,
                                        ViAddr userHandle)
{
    // Runs in the VISA layer's event thread: touches no member, only emits a
    // queued signal.
    if (eventType != VI_EVENT_EXCEPTION)
        return VI_SUCCESS;
    char operation[VI_FIND_BUFLEN] = {};
    ViStatus status = VI_SUCCESS;
    viGetAttribute(context, VI_ATTR_OPER_NAME, operation);
    viGetAttribute(context, VI_ATTR_STATUS, &status);
    qWarning("EXCEPTION Operation:%s, status:%X", operation, uint(status));
    char name[VI_FIND_BUFLEN] = {};
    const bool gone = viGetAttribute(session, VI_ATTR_RSRC_NAME, name) < 0;
    // Other exceptions, such as a plain timeout on a session that still knows its resource, are
    // logged and go no further.
    if (status == VI_ERROR_CONN_LOST || gone) {
        qWarning("VISA device connection lost!!");
        // Stops further exception events on this session, so one lost connection is not reported
        // again by each call that fails after it.
        viDisableEvent(session, VI_EVENT_EXCEPTION, VI_HNDLR);
        emit static_cast<VisaIODevice*>(userHandle)->emitError(2, QPrivateSignal());
    }
    return VI_SUCCESS;
}

QStringList VisaIODevice::findResources(const QString& expression)
{
    ViSession rm = 0;
    if (viOpenDefaultRM(&rm) < 0) {
        qWarning("Error Initializing VISA!");
        return QStringList();
    }
    const QString format = QStringLiteral("yyyy-MM-dd-hh-mm-ss zzzz");
    qDebug().noquote() << expression << "StartFind Time=" << QDateTime::currentDateTime().toString(format);
    char description[1000] = {};
    ViFindList list = 0;
    ViUInt32 count = 0;
    const ViStatus status = viFindRsrc(rm, expression.toLatin1().constData(), &list, &count, description);
    qDebug().noquote() << "Find finish Time=" << QDateTime::currentDateTime().toString(format);
    if (status < 0) {
        qWarning("Error Find VISA device!");
        viClose(rm);
        return QStringList();
    }
    QStringList names;
    // viFindRsrc has already filled in the first match, so viFindNext runs one time fewer than
    // count: for 3 matches it is called at i = 0 and 1.
    for (ViUInt32 i = 0; i < count; ++i) {
        names.append(QString::fromLatin1(description));
        if (i + 1 < count && viFindNext(list, description) < 0)
            break;
    }
    viClose(rm);
    return names;
}
