/*
 * Implements VISA-style calls on top of the Linux usbtmc driver and plain TCP sockets. Sessions,
 * search lists and event contexts are objects in one process-wide table, and callers hold only
 * numeric handles. A call looks its handle up, keeps a shared pointer while it works, and so
 * survives a close from another thread. When a read or write finds the peer gone, the session is
 * marked lost and an event is queued; a separate thread then calls the session's handler. A
 * resource manager must be opened first, and closing it closes the sessions and lists opened under
 * it.
 */
#include "link/visa/builtinvisa.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace visa {

namespace {

using Clock = std::chrono::steady_clock;

// Applies to each address a host name resolves to, so a host with several dead addresses can take
// a multiple of this.
constexpr int ConnectTimeoutMs = 5000;
// Used by a new session until VI_ATTR_TMO_VALUE is set on it.
constexpr ViUInt32 DefaultTimeoutMs = 2000;

// Base of everything a handle can stand for. The kind is fixed at construction and is what makes
// the static casts to the derived types valid, so each derived type must pass its own kind.
struct Object
{
    enum Kind
    {
        Manager,
        Instrument,
        FindList,
        EventContext
    };
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
    ViSession manager = 0; // the resource manager a session or list belongs to
};

// The result of one search: names is filled before the list enters the table, and next is the
// index that findNext hands out next.
struct FindListObject : Object
{
    FindListObject() : Object(FindList) {}
    QStringList names;
    int next = 0;
};

// Describes one exception to a handler, which reads it through getAttribute. It exists only while
// the handler runs; its manager stays 0, so closing a resource manager does not remove it.
struct EventObject : Object
{
    EventObject() : Object(EventContext) {}
    std::string operation;
    ViStatus status = VI_SUCCESS;
};

// An open session. It owns its descriptor from construction on, and calls in progress share
// ownership with the table, so the object can outlive its handle.
struct InstrumentObject : Object
{
    enum Transport
    {
        Socket,
        Usbtmc
    };
    InstrumentObject(Transport t, int descriptor, const std::string& resource)
        : Object(Instrument), transport(t), fd(descriptor), name(resource)
    {
        // Closing the session writes to this eventfd, which ends a poll in readSocket or
        // writeSocket at once. Nobody reads it back, so it stays signalled for every later poll as
        // well.
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~InstrumentObject() override
    {
        // Only the last holder closes the descriptors, so that a read still
        // blocked in another thread never sees its descriptor reused.
        if (fd >= 0)
            ::close(fd);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    const Transport transport;
    const int fd;
    int wakeFd = -1;
    const std::string name;
    // Atomic because one thread may change it while another is transferring; the socket transfers
    // read it once at their start, so a change takes effect with the next call.
    std::atomic<ViUInt32> timeout{DefaultTimeoutMs};
    // Set once and never cleared: reads and writes on the session then fail with
    // VI_ERROR_CONN_LOST, and only a newly opened session can talk to the instrument again.
    std::atomic<bool> lost{false};
    // Set after the handle has left the table, for calls that still hold the object.
    std::atomic<bool> closed{false};
    // Guarded by the table's mutex.
    ViHndlr handler = nullptr;
    ViAddr userHandle = nullptr;
    bool exceptionsEnabled = false;
};

// Holds the session's handle and not a pointer, so a queued event does not keep descriptors open;
// the session is looked up again at delivery.
struct PendingEvent
{
    ViSession session;
    std::string operation;
    ViStatus status;
};

// The handle table and the event queue, each with a mutex of its own. No method takes one of these
// locks while holding the other, and handlers run with neither held, so a handler may call back
// into the table. Keep it that way: nesting the locks would open the door to a deadlock.
class Layer
{
public:
    Layer() = default;
    // Drops undelivered events and waits for the event thread, including a handler it is just
    // running. The lock must be released before the join, because the thread needs it to see
    // stopping.
    ~Layer()
    {
        {
            std::lock_guard<std::mutex> lock(eventMutex);
            stopping = true;
            events.clear();
        }
        eventCv.notify_all();
        if (eventThread.joinable())
            eventThread.join();
    }

    ViObject add(std::shared_ptr<Object> object)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Handle 0 is never given out, since it means "no manager" and "nothing dispatching".
        // After the counter wraps, handles still in use are passed over.
        while (nextHandle == 0 || objects.count(nextHandle))
            ++nextHandle;
        const ViObject handle = nextHandle++;
        objects[handle] = std::move(object);
        return handle;
    }

    std::shared_ptr<Object> find(ViObject handle)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = objects.find(handle);
        return it == objects.end() ? nullptr : it->second;
    }

    // Returns null for an unknown handle and for one of another kind alike. T must be the type
    // that belongs to kind, as the cast itself checks nothing.
    template <class T> std::shared_ptr<T> find(ViObject handle, Object::Kind kind)
    {
        auto object = find(handle);
        if (!object || object->kind != kind)
            return nullptr;
        return std::static_pointer_cast<T>(object);
    }

    // Removes the handle first, then wakes blocked transfers, then settles the events. Returns
    // false for an unknown handle, which includes a second close. The descriptors close when the
    // last shared pointer goes, either at the end of this method or later in a call still in
    // progress.
    bool close(ViObject handle)
    {
        std::vector<std::shared_ptr<Object>> removed; // released outside the lock
        std::vector<ViSession> instruments;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = objects.find(handle);
            if (it == objects.end())
                return false;
            if (it->second->kind == Object::Manager) {
                // A manager takes its sessions and search lists with it. Only sessions are noted
                // in instruments, since only they can have events.
                for (auto child = objects.begin(); child != objects.end();) {
                    if (child->second->manager == handle) {
                        if (child->second->kind == Object::Instrument)
                            instruments.push_back(child->first);
                        removed.push_back(child->second);
                        child = objects.erase(child);
                    } else {
                        ++child;
                    }
                }
                it = objects.find(handle);
            } else if (it->second->kind == Object::Instrument) {
                instruments.push_back(handle);
            }
            removed.push_back(it->second);
            objects.erase(it);
        }
        for (const auto& object : removed) {
            if (object->kind != Object::Instrument)
                continue;
            auto instrument = std::static_pointer_cast<InstrumentObject>(object);
            // The flag must be set before the wake-up is written: a woken poll checks it to tell a
            // close from arriving data.
            instrument->closed = true;
            const std::uint64_t one = 1;
            if (instrument->wakeFd >= 0)
                (void)!::write(instrument->wakeFd, &one, sizeof one);
        }
        // Done without the table lock, because this can wait for a running handler, and the event
        // thread needs that lock to finish its delivery.
        for (ViSession session : instruments)
            forgetEvents(session);
        return true;
    }

    // Handler, user handle and enabled flag of a session, read together.
    bool handlerOf(ViSession session, ViHndlr* handler, ViAddr* userHandle)
    {
        // Copying all three under one lock prevents pairing a new handler with an old user handle.
        // False also covers a session closed since its event was queued.
        std::lock_guard<std::mutex> lock(mutex);
        auto it = objects.find(session);
        if (it == objects.end() || it->second->kind != Object::Instrument)
            return false;
        auto* instrument = static_cast<InstrumentObject*>(it->second.get());
        if (!instrument->exceptionsEnabled || !instrument->handler)
            return false;
        *handler = instrument->handler;
        *userHandle = instrument->userHandle;
        return true;
    }

    void setHandler(InstrumentObject* instrument, ViHndlr handler, ViAddr userHandle)
    {
        std::lock_guard<std::mutex> lock(mutex);
        instrument->handler = handler;
        instrument->userHandle = userHandle;
    }

    void setExceptionsEnabled(InstrumentObject* instrument, bool enabled)
    {
        std::lock_guard<std::mutex> lock(mutex);
        instrument->exceptionsEnabled = enabled;
    }

    // Marks the session lost once and queues its exception event.
    void raiseConnectionLost(ViSession session, InstrumentObject* instrument, const char* operation)
    {
        // The exchange lets just the first of several failing calls go on, so a session queues at
        // most one event. A failure caused by closing the session queues none.
        if (instrument->lost.exchange(true) || instrument->closed)
            return;
        {
            std::lock_guard<std::mutex> lock(eventMutex);
            if (stopping)
                return;
            events.push_back(PendingEvent{session, operation, VI_ERROR_CONN_LOST});
            // The thread is started by the first loss, so a program that never loses a link never
            // has it. Testing and starting under eventMutex keeps two losses from starting two
            // threads.
            if (!eventThread.joinable())
                eventThread = std::thread([this] { runEvents(); });
        }
        eventCv.notify_all();
    }

    // Drops the queued events of a closed session and waits until a handler
    // running for it has returned, so that its user handle may go away.
    void forgetEvents(ViSession session)
    {
        std::unique_lock<std::mutex> lock(eventMutex);
        events.erase(std::remove_if(events.begin(), events.end(),
                                    [session](const PendingEvent& e) { return e.session == session; }),
                     events.end());
        // A handler may close its own session. Waiting here would then wait for the handler that
        // is making this call, so the event thread returns at once.
        if (std::this_thread::get_id() == eventThreadId)
            return;
        // runEvents sets dispatching back to 0 and notifies after each handler. Sessions other
        // than the one being dispatched do not wait.
        eventCv.wait(lock, [&] { return dispatching != session; });
    }

    QString deviceDir = QStringLiteral("/dev");
    QString sysfsDir = QStringLiteral("/sys/class/usbmisc");
    std::mutex pathMutex;

private:
    // The event thread's loop. It sleeps until an event or the shutdown arrives, takes one event
    // and delivers it with the queue unlocked. Events are therefore delivered one at a time, in
    // the order they were queued.
    void runEvents()
    {
        std::unique_lock<std::mutex> lock(eventMutex);
        eventThreadId = std::this_thread::get_id();
        for (;;) {
            eventCv.wait(lock, [this] { return stopping || !events.empty(); });
            if (stopping)
                return;
            PendingEvent event = events.front();
            events.pop_front();
            // Must be set before the lock is released; otherwise forgetEvents could find neither a
            // queued nor a running event and return while the handler is about to start.
            dispatching = event.session;
            lock.unlock();

            ViHndlr handler = nullptr;
            ViAddr userHandle = nullptr;
            // The handler is looked up only now, so an event is dropped when its session was
            // closed or its events were disabled meanwhile.
            if (handlerOf(event.session, &handler, &userHandle)) {
                auto context = std::make_shared<EventObject>();
                context->operation = event.operation;
                context->status = event.status;
                const ViEvent contextHandle = add(context);
                handler(event.session, VI_EVENT_EXCEPTION, contextHandle, userHandle);
                // The context handle ends here; a handler must fetch the operation and status
                // before it returns.
                close(contextHandle);
            }

            lock.lock();
            dispatching = 0;
            // Wakes everyone, because closers waiting in forgetEvents share this condition
            // variable with the event thread.
            eventCv.notify_all();
        }
    }

    // Guards objects, nextHandle and the handler fields of the sessions.
    std::mutex mutex;
    std::map<ViObject, std::shared_ptr<Object>> objects;
    ViObject nextHandle = 1;

    // Guards the queue, dispatching, stopping and the event thread's members.
    std::mutex eventMutex;
    std::condition_variable eventCv;
    std::deque<PendingEvent> events;
    ViSession dispatching = 0;
    bool stopping = false;
    std::thread eventThread;
    std::thread::id eventThreadId;
};

// Created on first use, which C++ guarantees to happen once even with several threads; destroyed
// at program exit, where the destructor joins the event thread.
Layer& layer()
{
    static Layer instance;
    return instance;
}

// Gives the time left in the form poll expects: -1 waits without limit, 0 only looks. Fractions of
// a millisecond are cut off, and long times are capped at the largest int.
int remainingMs(Clock::time_point deadline, ViUInt32 timeout)
{
    if (timeout == VI_TMO_INFINITE)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(std::min<long long>(left, 0x7FFFFFFF)) : 0;
}

// Calls fix the deadline once and derive each wait from it, so repeated or interrupted polls do
// not stretch the timeout.
Clock::time_point deadlineAfter(ViUInt32 timeout)
{
    if (timeout == VI_TMO_INFINITE)
        return Clock::time_point::max();
    return Clock::now() + std::chrono::milliseconds(timeout);
}

// ---- usbtmc --------------------------------------------------------------

struct UsbDevice
{
    QString file;     // the device file's path
    QString resource; // USB0::0xVVVV::0xPPPP::serial[::interface]::INSTR
    uint vendor = 0;
    uint product = 0;
    QString serial;
    uint interfaceNumber = 0;
};

// Empty when the file cannot be opened. Trimming removes the line feed that ends sysfs values,
// which would otherwise spoil the number parsing and the serial.
QString readSysfsText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readAll()).trimmed();
}

// Lists the usbtmc devices in numeric order and builds each one's resource name from sysfs. Both
// the search and openUsb use it, so a name that was found can be matched again when it is opened.
QList<UsbDevice> usbDevices()
{
    QString deviceDir, sysfsDir;
    {
        // The paths are copied so that the lock is not held during the file system work.
        std::lock_guard<std::mutex> lock(layer().pathMutex);
        deviceDir = layer().deviceDir;
        sysfsDir = layer().sysfsDir;
    }
    QDir dir(deviceDir);
    // QDir::System is needed to list device nodes, which are not regular files. The wildcard also
    // lets names such as "usbtmc_x" through; the expression below drops them.
    QStringList names = dir.entryList({QStringLiteral("usbtmc*")}, QDir::Files | QDir::System);
    static const QRegularExpression digits(QStringLiteral("^usbtmc(\\d+)$"));
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& n) { return !digits.match(n).hasMatch(); }),
                names.end());
    // Compares the numbers, because as text "usbtmc10" would come before "usbtmc2".
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return digits.match(a).captured(1).toInt() < digits.match(b).captured(1).toInt();
    });

    QList<UsbDevice> devices;
    for (const QString& name : qAsConst(names)) {
        UsbDevice device;
        device.file = dir.filePath(name);
        // The class entry's "device" is the USB interface; its parent is the
        // USB device with the identifiers.
        const QString interfaceDir =
            QFileInfo(sysfsDir + '/' + name + QStringLiteral("/device")).canonicalFilePath();
        bool haveIds = false;
        if (!interfaceDir.isEmpty()) {
            // The class entry is a symbolic link; only in its resolved path is the parent
            // directory the USB device.
            const QString usbDir = QFileInfo(interfaceDir).absolutePath();
            bool okVendor = false, okProduct = false;
            device.vendor = readSysfsText(usbDir + QStringLiteral("/idVendor")).toUInt(&okVendor, 16);
            device.product = readSysfsText(usbDir + QStringLiteral("/idProduct")).toUInt(&okProduct, 16);
            device.serial = readSysfsText(usbDir + QStringLiteral("/serial"));
            device.interfaceNumber =
                readSysfsText(interfaceDir + QStringLiteral("/bInterfaceNumber")).toUInt(nullptr, 16);
            haveIds = okVendor && okProduct;
        }
        // Without both identifiers the device is still listed, with zeros: usbtmc0 without a
        // serial becomes USB0::0x0000::0x0000::usbtmc0::INSTR.
        if (!haveIds) {
            device.vendor = device.product = 0;
            device.interfaceNumber = 0;
        }
        // A colon in the serial would break the "::" separated name, which openUsb could then not
        // take apart; the device file's name stands in for it.
        if (device.serial.isEmpty() || device.serial.contains(QLatin1Char(':')))
            device.serial = name;
        // The identifiers in upper-case hexadecimal; the serial keeps its case.
        device.resource =
            QStringLiteral("USB0::0x%1::0x%2::%3")
                .arg(QString::number(device.vendor, 16).toUpper().rightJustified(4, '0'),
                     QString::number(device.product, 16).toUpper().rightJustified(4, '0'), device.serial);
        // Interface 0 is left out of the name, and openUsb reads a missing number as 0, so both
        // sides agree.
        if (device.interfaceNumber != 0)
            device.resource += QStringLiteral("::%1").arg(device.interfaceNumber);
        device.resource += QStringLiteral("::INSTR");
        devices.append(device);
    }
    return devices;
}

// Takes hexadecimal with a 0x prefix and decimal without: "0x1234" and "4660" give the same
// number.
uint parseNumber(const QString& text, bool* ok)
{
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return text.mid(2).toUInt(ok, 16);
    return text.toUInt(ok, 10);
}

// The kernel driver enforces the timeout for USB transfers, so it must be told after opening and
// after each change. Only the driver's value is adjusted: a session set to 50 ms still reports 50
// while the driver uses 100.
void applyUsbTimeout(InstrumentObject& instrument)
{
    __u32 timeout = instrument.timeout;
    if (timeout == VI_TMO_INFINITE)
        timeout = 0x7FFFFFFF;
    else if (timeout < 100)
        timeout = 100; // the driver's smallest timeout
    (void)::ioctl(instrument.fd, USBTMC_IOCTL_SET_TIMEOUT, &timeout);
}

// Finds the device by its identifiers in a fresh listing, so the resource name keeps working when
// the device file's number changes. The identifiers compare as numbers, the serial by exact case.
// On success the caller owns *fd.
ViStatus openUsb(const QString& name, int* fd)
{
    static const QRegularExpression form(
        QStringLiteral("^USB\\d*::([^:]+)::([^:]+)::([^:]+)(?:::(\\d+))?(?:::INSTR)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(name);
    if (!m.hasMatch())
        return VI_ERROR_INV_RSRC_NAME;
    bool okVendor = false, okProduct = false;
    const uint vendor = parseNumber(m.captured(1), &okVendor);
    const uint product = parseNumber(m.captured(2), &okProduct);
    // An absent group is an empty string, which converts to 0, the interface that names leave out.
    const uint interfaceNumber = m.captured(4).toUInt();
    if (!okVendor || !okProduct)
        return VI_ERROR_INV_RSRC_NAME;
    const QList<UsbDevice> devices = usbDevices();
    for (const UsbDevice& device : devices) {
        if (device.vendor != vendor || device.product != product || device.serial != m.captured(3) ||
            device.interfaceNumber != interfaceNumber)
            continue;
        *fd = ::open(QFile::encodeName(device.file).constData(), O_RDWR | O_CLOEXEC);
        return *fd >= 0 ? VI_SUCCESS : VI_ERROR_RSRC_NFOUND;
    }
    return VI_ERROR_RSRC_NFOUND;
}

// Tells errors that end the session from those after which it can be used again; the latter are
// reported as VI_ERROR_IO without marking it lost.
bool deviceGone(int error)
{
    return error == ENODEV || error == ENXIO || error == ESHUTDOWN || error == EPIPE;
}

// ---- TCP sockets ---------------------------------------------------------

ViStatus openSocket(const QString& name, int* fd)
{
    static const QRegularExpression form(QStringLiteral("^TCPIP\\d*::([^:]+)::(\\d+)::SOCKET$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(name);
    if (!m.hasMatch())
        return VI_ERROR_INV_RSRC_NAME;
    const QByteArray host = m.captured(1).toLatin1();
    const QByteArray port = m.captured(2).toLatin1();

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), port.constData(), &hints, &found) != 0 || !found)
        return VI_ERROR_RSRC_NFOUND;

    ViStatus status = VI_ERROR_RSRC_NFOUND;
    // Tries the resolved addresses in order and keeps the first that connects; sockets that fail
    // are closed before the next try.
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0)
            continue;
        int done = ::connect(s, a->ai_addr, a->ai_addrlen);
        // A non-blocking connect normally reports EINPROGRESS. Becoming writable only means that
        // the attempt has ended; SO_ERROR tells whether it succeeded.
        if (done != 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            if (::poll(&p, 1, ConnectTimeoutMs) == 1 &&
                ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                done = 0;
        }
        if (done == 0) {
            // TCP_NODELAY sends short commands at once instead of holding them back to be merged
            // with later data.
            const int on = 1;
            ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            *fd = s;
            status = VI_SUCCESS;
            break;
        }
        ::close(s);
    }
    ::freeaddrinfo(found);
    return status;
}

// Waits for the first bytes and returns with what has arrived, so a success may bring fewer than
// count bytes. count must not be 0, or the loop could never gather anything to return.
ViStatus readSocket(ViSession session, InstrumentObject& instrument, unsigned char* buffer, ViUInt32 count,
                    ViUInt32* returned)
{
    const ViUInt32 timeout = instrument.timeout;
    const Clock::time_point deadline = deadlineAfter(timeout);
    ViUInt32 total = 0;
    for (;;) {
        if (instrument.closed)
            return VI_ERROR_INV_OBJECT;
        // poll ignores a negative descriptor, so a session whose eventfd could not be created
        // still works, only without the early wake-up.
        pollfd p[2] = {{instrument.fd, POLLIN, 0}, {instrument.wakeFd, POLLIN, 0}};
        const int ready = ::poll(p, 2, remainingMs(deadline, timeout));
        if (ready < 0 && errno == EINTR)
            continue;
        // Checked before the result of poll is used, because the wake-up counts as ready too.
        if (instrument.closed)
            return VI_ERROR_INV_OBJECT;
        if (ready == 0)
            return VI_ERROR_TMO;
        if (ready < 0)
            return VI_ERROR_SYSTEM_ERROR;
        // Take everything that is there now, up to the caller's room.
        bool peerGone = false;
        while (total < count) {
            const ssize_t n = ::recv(instrument.fd, buffer + total, count - total, MSG_DONTWAIT);
            if (n > 0) {
                total += ViUInt32(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // Reached when recv returns 0, meaning the peer closed its side, or on an error other
            // than an interruption or an empty buffer.
            peerGone = true;
            break;
        }
        *returned = total;
        if (total > 0)
            return VI_SUCCESS; // a loss right behind the data shows on the next call
        if (peerGone) {
            layer().raiseConnectionLost(session, &instrument, "viRead");
            return VI_ERROR_CONN_LOST;
        }
    }
}

// Unlike the read, this goes on until everything is sent or the deadline passes. *returned is
// updated after every piece, so after a timeout the caller knows how much went out.
ViStatus writeSocket(ViSession session, InstrumentObject& instrument, const unsigned char* buffer,
                     ViUInt32 count, ViUInt32* returned)
{
    const ViUInt32 timeout = instrument.timeout;
    const Clock::time_point deadline = deadlineAfter(timeout);
    ViUInt32 sent = 0;
    while (sent < count) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // would by default end the process.
        const ssize_t n = ::send(instrument.fd, buffer + sent, count - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += ViUInt32(n);
            *returned = sent;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p[2] = {{instrument.fd, POLLOUT, 0}, {instrument.wakeFd, POLLIN, 0}};
            const int ready = ::poll(p, 2, remainingMs(deadline, timeout));
            if (instrument.closed)
                return VI_ERROR_INV_OBJECT;
            if (ready == 0)
                return VI_ERROR_TMO;
            continue;
        }
        layer().raiseConnectionLost(session, &instrument, "viWrite");
        return VI_ERROR_CONN_LOST;
    }
    return VI_SUCCESS;
}

// description must have room for VI_FIND_BUFLEN bytes. Longer names are cut to leave space for the
// terminating zero.
void copyName(const QString& name, char* description)
{
    const QByteArray bytes = name.toLatin1().left(VI_FIND_BUFLEN - 1);
    std::memcpy(description, bytes.constData(), size_t(bytes.size()));
    description[bytes.size()] = '\0';
}

} // namespace

// ---- the calls -----------------------------------------------------------

ViStatus BuiltinVisa::openDefaultRM(ViSession* rm)
{
    if (!rm)
        return VI_ERROR_SYSTEM_ERROR;
    *rm = layer().add(std::make_shared<Object>(Object::Manager));
    return VI_SUCCESS;
}

// Collects the matching names once; findNext then walks that fixed list, so devices plugged in
// later do not appear in it. When nothing matches, no list is created and there is nothing to
// close.
ViStatus BuiltinVisa::findRsrc(ViSession rm, const char* expression, ViFindList* list, ViUInt32* count,
                               char* description)
{
    auto manager = layer().find(rm);
    if (!manager || manager->kind != Object::Manager)
        return VI_ERROR_INV_OBJECT;
    if (count)
        *count = 0;
    if (description)
        description[0] = '\0';
    const QString pattern = QString::fromLatin1(expression ? expression : "");
    auto found = std::make_shared<FindListObject>();
    found->manager = rm;
    // GPIB has no built-in backend and sockets cannot be discovered, so the
    // search lists the usbtmc instruments alone.
    const QStringList names = usbResources();
    for (const QString& name : names)
        if (matchesExpression(pattern, name))
            found->names.append(name);
    if (found->names.isEmpty())
        return VI_ERROR_RSRC_NFOUND;
    if (count)
        *count = ViUInt32(found->names.size());
    if (description)
        copyName(found->names.at(0), description);
    // The first name has already gone out through description, so findNext starts with the second.
    found->next = 1;
    const ViFindList handle = layer().add(found);
    if (list)
        *list = handle;
    return VI_SUCCESS;
}

// The end of the list gives VI_ERROR_RSRC_NFOUND on each further call, while the list itself stays
// valid until it or its manager is closed.
ViStatus BuiltinVisa::findNext(ViFindList list, char* description)
{
    auto found = layer().find<FindListObject>(list, Object::FindList);
    if (!found)
        return VI_ERROR_INV_OBJECT;
    if (found->next >= found->names.size())
        return VI_ERROR_RSRC_NFOUND;
    if (description)
        copyName(found->names.at(found->next), description);
    ++found->next;
    return VI_SUCCESS;
}

// The prefix of the name selects the transport, in either case. The access mode and the timeout
// argument have no effect here.
ViStatus BuiltinVisa::open(ViSession rm, const char* name, ViAccessMode, ViUInt32, ViSession* vi)
{
    auto manager = layer().find(rm);
    if (!manager || manager->kind != Object::Manager)
        return VI_ERROR_INV_OBJECT;
    if (!name || !vi)
        return VI_ERROR_INV_RSRC_NAME;
    const QString resource = QString::fromLatin1(name).trimmed();
    int fd = -1;
    ViStatus status;
    InstrumentObject::Transport transport;
    if (resource.startsWith(QLatin1String("TCPIP"), Qt::CaseInsensitive)) {
        transport = InstrumentObject::Socket;
        status = openSocket(resource, &fd);
    } else if (resource.startsWith(QLatin1String("USB"), Qt::CaseInsensitive)) {
        transport = InstrumentObject::Usbtmc;
        status = openUsb(resource, &fd);
    } else if (resource.startsWith(QLatin1String("GPIB"), Qt::CaseInsensitive)) {
        // A GPIB name is recognised but leads nowhere, so it counts as not found and not as a
        // malformed name.
        return VI_ERROR_RSRC_NFOUND;
    } else {
        return VI_ERROR_INV_RSRC_NAME;
    }
    if (status < 0)
        return status;
    // From here on the object owns the descriptor and closes it.
    auto instrument = std::make_shared<InstrumentObject>(transport, fd, resource.toStdString());
    // Ties the session to its manager, so that closing the manager closes it too.
    instrument->manager = rm;
    if (transport == InstrumentObject::Usbtmc)
        applyUsbTimeout(*instrument);
    *vi = layer().add(instrument);
    return VI_SUCCESS;
}

ViStatus BuiltinVisa::close(ViObject object)
{
    return layer().close(object) ? VI_SUCCESS : VI_ERROR_INV_OBJECT;
}

// The attribute decides what value must point to: a buffer of VI_FIND_BUFLEN characters for the
// names, a ViUInt32 for the timeout, a ViStatus for the event's status.
ViStatus BuiltinVisa::getAttribute(ViObject object, ViAttr attribute, void* value)
{
    auto found = layer().find(object);
    if (!found)
        return VI_ERROR_INV_OBJECT;
    if (!value)
        return VI_ERROR_SYSTEM_ERROR;
    if (found->kind == Object::Instrument) {
        auto* instrument = static_cast<InstrumentObject*>(found.get());
        if (attribute == VI_ATTR_RSRC_NAME) {
            // A session whose peer is gone no longer names a resource.
            if (instrument->lost)
                return VI_ERROR_CONN_LOST;
            copyName(QString::fromStdString(instrument->name), static_cast<char*>(value));
            return VI_SUCCESS;
        }
        if (attribute == VI_ATTR_TMO_VALUE) {
            *static_cast<ViUInt32*>(value) = instrument->timeout;
            return VI_SUCCESS;
        }
    } else if (found->kind == Object::EventContext) {
        auto* event = static_cast<EventObject*>(found.get());
        if (attribute == VI_ATTR_OPER_NAME) {
            copyName(QString::fromStdString(event->operation), static_cast<char*>(value));
            return VI_SUCCESS;
        }
        if (attribute == VI_ATTR_STATUS) {
            *static_cast<ViStatus*>(value) = event->status;
            return VI_SUCCESS;
        }
    }
    return VI_ERROR_NSUP_ATTR;
}

// Only a session's timeout can be set. A valid handle of another kind gives "unsupported
// attribute", an unknown handle "invalid object".
ViStatus BuiltinVisa::setAttribute(ViObject object, ViAttr attribute, ViAttrState value)
{
    auto instrument = layer().find<InstrumentObject>(object, Object::Instrument);
    if (!instrument)
        return layer().find(object) ? VI_ERROR_NSUP_ATTR : VI_ERROR_INV_OBJECT;
    if (attribute != VI_ATTR_TMO_VALUE)
        return VI_ERROR_NSUP_ATTR;
    instrument->timeout = ViUInt32(value);
    if (instrument->transport == InstrumentObject::Usbtmc)
        applyUsbTimeout(*instrument);
    return VI_SUCCESS;
}

// Stores one handler per session, replacing an earlier one. Nothing is delivered until enableEvent
// has been called as well; the two calls may come in either order.
ViStatus BuiltinVisa::installHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle)
{
    auto instrument = layer().find<InstrumentObject>(vi, Object::Instrument);
    if (!instrument)
        return VI_ERROR_INV_OBJECT;
    if (eventType != VI_EVENT_EXCEPTION)
        return VI_ERROR_NSUP_OPER;
    layer().setHandler(instrument.get(), handler, userHandle);
    return VI_SUCCESS;
}

ViStatus BuiltinVisa::enableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViEventFilter)
{
    auto instrument = layer().find<InstrumentObject>(vi, Object::Instrument);
    if (!instrument)
        return VI_ERROR_INV_OBJECT;
    if (eventType != VI_EVENT_EXCEPTION || mechanism != VI_HNDLR)
        return VI_ERROR_NSUP_OPER;
    layer().setExceptionsEnabled(instrument.get(), true);
    return VI_SUCCESS;
}

// Keeps the handler installed, so enabling again is enough. The mechanism is tested as a bit mask
// here, while enableEvent wants exactly VI_HNDLR.
ViStatus BuiltinVisa::disableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism)
{
    auto instrument = layer().find<InstrumentObject>(vi, Object::Instrument);
    if (!instrument)
        return VI_ERROR_INV_OBJECT;
    if (eventType != VI_EVENT_EXCEPTION || !(mechanism & VI_HNDLR))
        return VI_ERROR_NSUP_OPER;
    layer().setExceptionsEnabled(instrument.get(), false);
    return VI_SUCCESS;
}

// Performs one transfer and reports its size in *returned, which is set to 0 before any check so
// that it is defined on errors too. The shared pointer held here keeps the descriptor open if the
// session is closed meanwhile.
ViStatus BuiltinVisa::read(ViSession vi, unsigned char* buffer, ViUInt32 count, ViUInt32* returned)
{
    ViUInt32 ignored = 0;
    if (!returned)
        returned = &ignored;
    *returned = 0;
    auto instrument = layer().find<InstrumentObject>(vi, Object::Instrument);
    if (!instrument)
        return VI_ERROR_INV_OBJECT;
    if (instrument->lost)
        return VI_ERROR_CONN_LOST;
    // Must stop here for sockets: with no room readSocket would take nothing and poll again
    // without end while data is waiting.
    if (count == 0)
        return VI_SUCCESS;
    if (instrument->transport == InstrumentObject::Socket)
        return readSocket(vi, *instrument, buffer, count, returned);

    // Repeats only when a signal interrupted the read; every other outcome returns.
    for (;;) {
        const ssize_t n = ::read(instrument->fd, buffer, count);
        if (n > 0) {
            *returned = ViUInt32(n);
            return VI_SUCCESS;
        }
        if (n == 0)
            return VI_ERROR_TMO;
        if (errno == EINTR)
            continue;
        if (errno == ETIMEDOUT)
            return VI_ERROR_TMO;
        if (deviceGone(errno)) {
            layer().raiseConnectionLost(vi, instrument.get(), "viRead");
            return VI_ERROR_CONN_LOST;
        }
        return VI_ERROR_IO;
    }
}

ViStatus BuiltinVisa::write(ViSession vi, const unsigned char* buffer, ViUInt32 count, ViUInt32* returned)
{
    ViUInt32 ignored = 0;
    if (!returned)
        returned = &ignored;
    *returned = 0;
    auto instrument = layer().find<InstrumentObject>(vi, Object::Instrument);
    if (!instrument)
        return VI_ERROR_INV_OBJECT;
    if (instrument->lost)
        return VI_ERROR_CONN_LOST;
    if (count == 0)
        return VI_SUCCESS;
    if (instrument->transport == InstrumentObject::Socket)
        return writeSocket(vi, *instrument, buffer, count, returned);

    // The driver may take fewer bytes than asked; the count goes to the caller and the rest is not
    // sent here.
    for (;;) {
        const ssize_t n = ::write(instrument->fd, buffer, count);
        if (n >= 0) {
            *returned = ViUInt32(n);
            return VI_SUCCESS;
        }
        if (errno == EINTR)
            continue;
        if (errno == ETIMEDOUT)
            return VI_ERROR_TMO;
        if (deviceGone(errno)) {
            layer().raiseConnectionLost(vi, instrument.get(), "viWrite");
            return VI_ERROR_CONN_LOST;
        }
        return VI_ERROR_IO;
    }
}

// Affects later searches and USB opens; sessions already open keep their descriptors.
void BuiltinVisa::setUsbtmcPaths(const QString& deviceDir, const QString& sysfsDir)
{
    std::lock_guard<std::mutex> lock(layer().pathMutex);
    layer().deviceDir = deviceDir;
    layer().sysfsDir = sysfsDir;
}

QStringList BuiltinVisa::usbResources()
{
    QStringList names;
    const QList<UsbDevice> devices = usbDevices();
    for (const UsbDevice& device : devices)
        names.append(device.resource);
    return names;
}

// Translates the search expression into a regular expression and matches the whole name, ignoring
// case. "USB?*INSTR" becomes "USB.*INSTR" and matches USB0::0x1234::0x5678::AB1::INSTR. An empty
// expression matches no resource name.
bool BuiltinVisa::matchesExpression(const QString& expression, const QString& name)
{
    QString source = expression.trimmed();
    if (source.startsWith(QLatin1Char('/')))
        source.remove(0, 1);
    // An attribute filter behind the name pattern is not supported: the
    // pattern alone decides.
    const int filter = source.indexOf(QLatin1Char('{'));
    if (filter >= 0)
        source = source.left(filter).trimmed();

    QString pattern;
    bool inSet = false;
    for (int i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        // Tested first, so that an escaped character is taken literally inside a set as well; "\]"
        // does not end the set.
        if (c == QLatin1Char('\\') && i + 1 < source.size()) {
            pattern += QRegularExpression::escape(source.at(++i));
        } else if (inSet) {
            if (c == QLatin1Char(']'))
                inSet = false;
            // Only a backslash at the very end gets here; it is doubled so that it does not escape
            // what anchoredPattern appends.
            pattern += (c == QLatin1Char('\\') ? QStringLiteral("\\\\") : QString(c));
        } else if (c == QLatin1Char('[')) {
            inSet = true;
            pattern += c;
            // "[!0]" excludes characters, which a regular expression writes as "[^0]".
            if (i + 1 < source.size() && source.at(i + 1) == QLatin1Char('!')) {
                pattern += QLatin1Char('^');
                ++i;
            }
        } else if (c == QLatin1Char('?')) {
            pattern += QLatin1Char('.');
        } else if (c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('|') ||
                   c == QLatin1Char('(') || c == QLatin1Char(')')) {
            // These mean the same in both notations: the repeat signs apply to the preceding item,
            // the others choose and group.
            pattern += c;
        } else {
            pattern += QRegularExpression::escape(QString(c));
        }
    }
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern),
                                QRegularExpression::CaseInsensitiveOption);
    // A malformed expression, such as an unclosed set, matches nothing, and findRsrc then reports
    // that no resource was found.
    return re.isValid() && re.match(name).hasMatch();
}

} // namespace visa
