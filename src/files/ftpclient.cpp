/*
 * Runs FTP commands one at a time over a control connection, with a passive data connection for
 * each listing, download or upload. Each call puts a command in a queue and returns its id;
 * startNext takes the next one from the event loop, runCurrent sends its first line, and
 * handleReply moves m_step on with each reply until finishCurrent reports the end. A transfer ends
 * once both the final reply and the end of the data are in, in whichever order they come.
 * Receivers may abort, queue commands or delete the client from within a signal, so the code after
 * an emit checks that the client still exists and the command still runs. The last part turns Unix
 * and DOS style listing lines into UrlInfo entries.
 */
#include "files/ftpclient.h"

#include <QDate>
#include <QHostAddress>
#include <QIODevice>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <cctype>
#include <cstring>

namespace {

// A 3xx reply is neither positive nor negative: 350 after RNFR asks for the next line, so each
// caller decides what it means.
bool isPositive(int code) { return code >= 200 && code < 300; }
bool isNegative(int code) { return code >= 400; }

} // namespace

// Lives on the stack of a method that emits signals. The count in m_depth tells the destructor
// that such a method is still running below it, and alive() tells that method, once the signal
// returns, whether it may still touch members.
class FtpClient::Frame
{
public:
    explicit Frame(FtpClient* client) : m_client(client) { ++client->m_depth; }
    ~Frame()
    {
        // The pointer is null once the client is gone, and its counter went with it.
        if (m_client)
            --m_client->m_depth;
    }
    // A copy would lower the depth twice for one increase.
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    bool alive() const { return !m_client.isNull(); }

private:
    QPointer<FtpClient> m_client;
};

// Both timers are single-shot: m_timer bounds the silence between two signs of life from the
// server, m_listDeadline bounds a listing as a whole. The sockets and timers are children of the
// client, which the destructor relies on.
FtpClient::FtpClient(QObject* parent)
    : QObject(parent), m_control(new QTcpSocket(this)), m_timer(new QTimer(this)), m_listDeadline(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &FtpClient::onTimeout);
    m_listDeadline->setSingleShot(true);
    connect(m_listDeadline, &QTimer::timeout, this, &FtpClient::onListDeadline);
    // What the server sends waits in the kernel until we take it, a piece
    // per event.
    m_control->setReadBufferSize(ReadChunk);
    connect(m_control, &QTcpSocket::connected, this, &FtpClient::onControlConnected);
    connect(m_control, &QTcpSocket::disconnected, this, &FtpClient::onControlDisconnected);
    connect(m_control, &QTcpSocket::readyRead, this, &FtpClient::onControlReadyRead);
    connect(m_control, &QAbstractSocket::errorOccurred, this, &FtpClient::onControlError);
    connect(m_control, &QAbstractSocket::stateChanged, this, &FtpClient::onSocketStateChanged);
}

FtpClient::~FtpClient()
{
    // No signal of ours may run while the sockets go down with us.
    m_control->disconnect(this);
    if (m_data)
        m_data->disconnect(this);
    m_control->abort();
    if (m_depth == 0)
        return;
    // Deleted by a receiver of one of our signals: a socket or a timer
    // whose signal led here is still running its own code below us, so
    // our children go from the event loop instead.
    const QObjectList children = this->children();
    // The loop goes over a copy of the list, since setParent below takes each child out of the
    // real one.
    for (QObject* child : children) {
        child->disconnect(this);
        // Blocked before abort or stop, so that no receiver elsewhere hears of a socket whose
        // client is half gone.
        child->blockSignals(true);
        if (auto* socket = qobject_cast<QTcpSocket*>(child))
            socket->abort();
        else if (auto* timer = qobject_cast<QTimer*>(child))
            timer->stop();
        // Without a parent the child is not deleted by the QObject destructor that runs next, and
        // lives until the event loop deletes it.
        child->setParent(nullptr);
        child->deleteLater();
    }
}

int FtpClient::connectToHost(const QString& host, quint16 port)
{
    // The port travels as text so that every command has the same list of string arguments;
    // runCurrent turns it back into a number.
    return enqueue(ConnectToHost, {host, QString::number(port)});
}

int FtpClient::login(const QString& user, const QString& password)
{
    return enqueue(Login, {user, password});
}

int FtpClient::close()
{
    return enqueue(Close, {});
}

int FtpClient::list(const QString& dir)
{
    return enqueue(List, {dir});
}

int FtpClient::cd(const QString& dir)
{
    return enqueue(Cd, {dir});
}

int FtpClient::remove(const QString& file)
{
    return enqueue(Remove, {file});
}

int FtpClient::mkdir(const QString& dir)
{
    return enqueue(Mkdir, {dir});
}

int FtpClient::rmdir(const QString& dir)
{
    return enqueue(Rmdir, {dir});
}

int FtpClient::rename(const QString& oldName, const QString& newName)
{
    return enqueue(Rename, {oldName, newName});
}

int FtpClient::rawCommand(const QString& command)
{
    return enqueue(RawCommand, {command});
}

int FtpClient::get(const QString& file, qint64 expectedSize)
{
    // The expected size is a fallback: a usable reply to SIZE replaces it. If it is negative and
    // SIZE gives nothing, the length of the download goes unchecked.
    return enqueue(Get, {file}, expectedSize);
}

int FtpClient::put(QIODevice* source, const QString& file)
{
    // The device is read piece by piece while the command runs and is not deleted here, so the
    // caller keeps it open until commandFinished.
    return enqueue(Put, {file}, -1, source);
}

int FtpClient::currentId() const
{
    // This is already 0 while commandFinished is being delivered, because endCurrent clears
    // m_running first; receivers go by the id in the signal.
    return m_running ? m_current.id : 0;
}

FtpClient::Command FtpClient::currentCommand() const
{
    // Keeps its value after the command has ended, so a receiver of commandFinished can still ask
    // which kind of command it was.
    return m_current.type;
}

void FtpClient::abort()
{
    Frame frame(this);
    // Whoever waits for one of these commands hears that it ended: the
    // running one first, then the queued ones in their order. Commands
    // queued by the receivers meanwhile run afterwards.
    QList<PendingCommand> dropped;
    // Emptying the queue first separates the old commands from those that receivers add during the
    // signals below.
    dropped.swap(m_pending);
    const QString text = tr("Aborted.");
    bool failed = false;
    if (m_running) {
        failed = true;
        // A command waiting for the server would take a late reply for the
        // next command's: the connection goes with it.
        if (m_step > 0 && !dropConnection())
            return;
        // endCurrent and not finishCurrent: the latter would go on with the queue, and perhaps
        // emit done, before the dropped commands were reported.
        if (!endCurrent(true, UnknownError, text))
            return;
    }
    while (!dropped.isEmpty()) {
        failed = true;
        // Made current although it never ran, so that currentCommand() and the error text fit the
        // id being reported.
        m_current = dropped.takeFirst();
        m_error = UnknownError;
        m_errorString = text;
        emit commandFinished(m_current.id, true);
        if (!frame.alive())
            return;
    }
    // An abort with nothing running or queued emits no signal at all.
    if (failed)
        continueQueue(true);
}

// Each character becomes one byte in sendLine, so one above 0xff could not be sent as it is. A
// line break would end the command early: a name "a\r\nDELE b" would reach the server as two
// commands.
bool FtpClient::isValidArgument(const QString& text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.unicode() == 0 || c.unicode() > 0xff)
            return false;
    }
    return true;
}

int FtpClient::enqueue(Command type, const QStringList& args, qint64 size, QIODevice* source)
{
    PendingCommand command;
    command.id = m_nextId++;
    if (m_nextId <= 0)
        m_nextId = 1;
    command.type = type;
    command.args = args;
    command.size = size;
    command.source = source;
    m_pending.append(command);
    scheduleNext();
    return command.id;
}

void FtpClient::scheduleNext()
{
    // Commands start from the event loop, so that every call returns its id
    // before anything about that command is signalled.
    if (m_running || m_nextScheduled || m_pending.isEmpty())
        return;
    // Keeps several calls in a row from scheduling several starts; startNext clears it.
    m_nextScheduled = true;
    QTimer::singleShot(0, this, &FtpClient::startNext);
}

void FtpClient::startNext()
{
    m_nextScheduled = false;
    // Looked at again, since an abort may have emptied the queue between the scheduling and this
    // call.
    if (m_running || m_pending.isEmpty())
        return;
    m_current = m_pending.takeFirst();
    m_running = true;
    // Step 0 means that nothing was sent yet: replies are ignored, an abort keeps the connection,
    // and a lost connection does not end the command by itself.
    m_step = 0;
    m_error = NoError;
    m_errorString.clear();
    Frame frame(this);
    emit commandStarted(m_current.id);
    // A receiver of commandStarted may have aborted the command or deleted the client.
    if (frame.alive() && m_running)
        runCurrent();
}

void FtpClient::runCurrent()
{
    Frame frame(this);
    // A copy of its own, because the signals emitted on the way may change m_current.
    const QStringList args = m_current.args;
    // Checked before anything is sent, so a rename with a bad new name fails without its RNFR
    // having gone out.
    for (int i = 0; i < args.size(); ++i) {
        if (!isValidArgument(args.at(i))) {
            finishCurrent(true, UnknownError,
                          tr("Invalid argument: a name may not hold a line break, a NUL character or a "
                             "character that is not a single byte."));
            return;
        }
    }

    if (m_current.type == ConnectToHost) {
        // A connection that is up or under way is dropped first, and what was left of its replies
        // is cleared, so that the greeting is read from a clean start.
        if (m_control->state() != QAbstractSocket::UnconnectedState && !dropConnection())
            return;
        m_lineBuffer.clear();
        m_multiCode = 0;
        m_multiLines.clear();
        m_replyBytes = 0;
        m_step = 1;
        // This run of the timer covers the name lookup and the connecting; onControlConnected
        // starts it afresh for the greeting.
        armTimer();
        m_control->connectToHost(args.at(0), args.at(1).toUShort());
        return;
    }
    if (m_current.type == Close) {
        // Closing what is not connected succeeds; an attempt still under way is dropped without a
        // QUIT.
        if (m_control->state() != QAbstractSocket::ConnectedState) {
            if (m_control->state() != QAbstractSocket::UnconnectedState && !dropConnection())
                return;
            if (setState(Unconnected))
                finishCurrent(false);
            return;
        }
        if (!setState(Closing))
            return;
        m_step = 1;
        sendLine(QStringLiteral("QUIT"));
        return;
    }
    // An open socket is not enough: the state becomes Connected with the 220 greeting. The
    // comparison depends on the order of the State values.
    if (m_control->state() != QAbstractSocket::ConnectedState || m_state < Connected) {
        finishCurrent(true, NotConnected, tr("Not connected"));
        return;
    }

    m_step = 1;
    switch (m_current.type) {
    case Login:
        sendLine(QStringLiteral("USER ") + args.at(0));
        break;
    case List:
    case Get:
    case Put:
        // All transfer fields are reset here, since the handlers of the data connection read them
        // without knowing which transfer set them.
        m_listData.clear();
        m_xferReplyDone = false;
        m_xferDataDone = false;
        m_xferFailed = false;
        m_xferFailText.clear();
        m_xferMayWrite = false;
        m_xferSourceDone = false;
        m_xferBytes = 0;
        m_xferSize = m_current.size;
        if (m_current.type == List) {
            // Taken once, so that a listing running past midnight judges all its dates by the same
            // day.
            m_listToday = QDate::currentDate();
            // The reply timer starts anew with each piece of data, so a listing that trickles on
            // without end would escape it; this limit runs from the start of the command.
            m_listDeadline->start(m_listTimeLimit);
            // A listing needs neither TYPE nor SIZE and enters the sequence at PASV.
            m_step = 3;
            sendLine(QStringLiteral("PASV"));
        } else if (m_current.type == Put && (!m_current.source || !m_current.source->isReadable())) {
            finishCurrent(true, UnknownError, tr("The file to send cannot be read."));
        } else {
            // In binary type the bytes travel unchanged. In ASCII type line ends may be converted,
            // and the count of received bytes would no longer agree with the file's size.
            sendLine(QStringLiteral("TYPE I"));
        }
        break;
    case Cd:
        sendLine(QStringLiteral("CWD ") + args.at(0));
        break;
    case Remove:
        sendLine(QStringLiteral("DELE ") + args.at(0));
        break;
    case Mkdir:
        sendLine(QStringLiteral("MKD ") + args.at(0));
        break;
    case Rmdir:
        sendLine(QStringLiteral("RMD ") + args.at(0));
        break;
    case Rename:
        sendLine(QStringLiteral("RNFR ") + args.at(0));
        break;
    case RawCommand:
        sendLine(args.at(0));
        break;
    default:
        finishCurrent(true, UnknownError, tr("Unknown command"));
        break;
    }
}

// Every line to the server goes through here, so each one starts the reply time-out afresh. The
// conversion loses nothing because runCurrent has checked the arguments.
void FtpClient::sendLine(const QString& line)
{
    armTimer();
    m_control->write(line.toLatin1() + "\r\n");
}

void FtpClient::armTimer()
{
    // start() on a running timer begins the full interval again.
    m_timer->start(m_replyTimeout);
}

void FtpClient::onControlConnected()
{
    // The server speaks first: its greeting makes the connection usable.
    armTimer();
}

// Just the two states before the connection are copied from the socket. Connected waits for the
// greeting, and Unconnected is set by the handlers that also decide how the running command ends.
void FtpClient::onSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    if (socketState == QAbstractSocket::HostLookupState)
        setState(HostLookup);
    else if (socketState == QAbstractSocket::ConnectingState)
        setState(Connecting);
}

void FtpClient::onControlReadyRead()
{
    // A reply must be complete within its command's time-out: more data
    // does not extend it, and what the server may send towards one reply
    // is bounded. One piece is taken per event, and each byte is looked at
    // once, so that a flood keeps neither the event loop nor the processor.
    m_readScheduled = false;
    Frame frame(this);
    // At most the socket's buffer (ReadChunk): reading it to the end also
    // tells the socket to take the next piece from the kernel.
    const QByteArray chunk = m_control->readAll();
    if (chunk.isEmpty())
        return;
    // The pieces handed to handleLine point into this local buffer, so they stay valid even when a
    // handler drops the connection and clears m_lineBuffer.
    const QByteArray buffer = m_lineBuffer.isEmpty() ? chunk : m_lineBuffer + chunk;
    m_lineBuffer.clear();
    const char* const data = buffer.constData();
    int start = 0;
    for (;;) {
        const char* newline = static_cast<const char*>(memchr(data + start, '\n', size_t(buffer.size() - start)));
        if (!newline)
            break;
        const int end = int(newline - data);
        if (end - start > MaxReplyLine) {
            failAndDrop(tr("The server sent a reply line longer than %1 bytes.").arg(MaxReplyLine));
            return;
        }
        // handleLine sets the count back to 0 when a reply is complete, so what adds up is an
        // unfinished multi-line reply or lines without a code.
        m_replyBytes += end + 1 - start;
        const int lineStart = start;
        start = end + 1;
        // Remembered because the last piece may be read after the socket went down: its lines
        // still count, and the loop ends early just when a handler dropped the connection during
        // this line.
        const bool wasConnected = m_control->state() != QAbstractSocket::UnconnectedState;
        if (!handleLine(data + lineStart, data + end))
            return;
        if (wasConnected && m_control->state() == QAbstractSocket::UnconnectedState)
            return; // whatever followed belongs to a connection that is gone
        if (m_replyBytes > MaxReplyBytes) {
            failAndDrop(tr("The server sent a reply longer than %1 bytes.").arg(MaxReplyBytes));
            return;
        }
    }
    const int rest = buffer.size() - start;
    // The start of a line is refused as soon as it is too long, without waiting for a line break
    // that may not come.
    if (rest > MaxReplyLine) {
        failAndDrop(tr("The server sent a reply line longer than %1 bytes.").arg(MaxReplyLine));
        return;
    }
    if (m_replyBytes + rest > MaxReplyBytes) {
        failAndDrop(tr("The server sent a reply longer than %1 bytes.").arg(MaxReplyBytes));
        return;
    }
    m_lineBuffer = buffer.mid(start);
    if (m_control->bytesAvailable() > 0)
        scheduleRead();
}

void FtpClient::scheduleRead()
{
    // The socket says readyRead once for what it holds: what is left after
    // our piece is taken in the next event.
    if (m_readScheduled)
        return;
    m_readScheduled = true;
    QTimer::singleShot(0, this, &FtpClient::onControlReadyRead);
}

// Takes one line without its line break and calls handleReply when it completes a reply. Returns
// false once a receiver has deleted the client; the caller must then leave without touching
// members.
bool FtpClient::handleLine(const char* begin, const char* end)
{
    if (end > begin && end[-1] == '\r')
        --end;
    const int size = int(end - begin);
    const bool hasCode = size >= 3 && isdigit(uchar(begin[0])) && isdigit(uchar(begin[1])) && isdigit(uchar(begin[2]));
    const int code = hasCode ? (begin[0] - '0') * 100 + (begin[1] - '0') * 10 + (begin[2] - '0') : 0;
    // The text starts after the code and its separator; a bare "226" gives an empty text.
    const auto textFrom = [&](int at) { return at < size ? QString::fromLatin1(begin + at, size - at) : QString(); };
    if (m_multiCode) {
        // Inside a multi-line reply: it ends at a line that starts with
        // the same code and a blank.
        if (hasCode && code == m_multiCode && (size == 3 || begin[3] == ' ')) {
            m_multiLines << textFrom(4);
            // The multi-line state is cleared before the reply is handled, as the handling may
            // drop the connection or run receivers. "220-Hello", "220-more", "220 Ready" arrive as
            // code 220 with the text "Hello\n220-more\nReady": lines in the middle are kept whole.
            const int done = m_multiCode;
            m_multiCode = 0;
            const QString text = m_multiLines.join(QLatin1Char('\n'));
            m_multiLines.clear();
            m_replyBytes = 0;
            Frame frame(this);
            handleReply(done, text);
            return frame.alive();
        }
        m_multiLines << QString::fromLatin1(begin, size);
        return true;
    }
    if (!hasCode)
        return true; // noise between replies
    if (size > 3 && begin[3] == '-') {
        m_multiCode = code;
        m_multiLines = QStringList{textFrom(4)};
        return true;
    }
    m_replyBytes = 0;
    Frame frame(this);
    handleReply(code, textFrom(4));
    return frame.alive();
}

// The connection goes before the command ends, so a receiver of commandFinished finds the state
// already Unconnected. An abort from a stateChanged receiver leaves nothing to finish.
void FtpClient::failAndDrop(const QString& text)
{
    // Whatever else the server sends cannot be trusted: the connection
    // goes, and the running command fails with the reason.
    if (dropConnection() && m_running)
        finishCurrent(true, UnknownError, text);
}

// One step of the running command: m_step tells which of its lines this reply answers. A 1xx reply
// is preliminary and leaves the command waiting, with the timer running on from the last sign of
// life.
void FtpClient::handleReply(int code, const QString& text)
{
    if (!m_running || m_step == 0)
        return; // nobody asked (a server's notice); a closing 421 ends with the connection

    const QStringList& args = m_current.args;
    switch (m_current.type) {
    case ConnectToHost:
        // For example, 120 (ready later) keeps waiting, while 421 drops the connection and fails
        // the command.
        if (code == 220) {
            if (setState(Connected))
                finishCurrent(false);
        } else if (code >= 200 || code < 100) {
            if (dropConnection())
                finishCurrent(true, UnknownError, tr("Connecting to host failed:\n%1").arg(text));
        }
        break;
    case Login:
        // A server that needs no password answers USER with 230 and goes straight to LoggedIn.
        // Another 331 after PASS, or a 332 asking for an account, falls through to the failure.
        if (m_step == 1 && code == 331) {
            m_step = 2;
            sendLine(QStringLiteral("PASS ") + args.at(1));
        } else if (code == 230 || code == 202) {
            if (setState(LoggedIn))
                finishCurrent(false);
        } else if (code >= 200) {
            finishCurrent(true, UnknownError, tr("Login failed:\n%1").arg(text));
        }
        break;
    case Close:
        if (code >= 200) {
            Frame frame(this);
            // The socket may close within this call; onControlDisconnected then ends the command.
            // If it is still closing afterwards, it is aborted and does not wait for the server.
            m_control->disconnectFromHost();
            if (!frame.alive() || !m_running)
                break; // the disconnection ended it
            if (m_control->state() != QAbstractSocket::UnconnectedState)
                m_control->abort();
            if (frame.alive() && m_running && setState(Unconnected))
                finishCurrent(false);
        }
        break;
    case List:
    case Get:
    case Put: {
        // The text is picked at run time, so QT_TR_NOOP marks the strings for the translation
        // tools and tr(failure) looks up the translation later.
        const char* failure = m_current.type == List  ? QT_TR_NOOP("Listing directory failed:\n%1")
                              : m_current.type == Get ? QT_TR_NOOP("Downloading file failed:\n%1")
                                                      : QT_TR_NOOP("Uploading file failed:\n%1");
        // The steps of a transfer are 1 TYPE, 2 SIZE (downloads), 3 PASV and 4 the transfer
        // itself.
        if (m_step == 1) { // TYPE I
            if (code < 200)
                break;
            if (!isPositive(code)) {
                finishCurrent(true, UnknownError, tr(failure).arg(text));
                break;
            }
            if (m_current.type == Get) {
                m_step = 2;
                sendLine(QStringLiteral("SIZE ") + args.at(0));
            } else {
                m_step = 3;
                sendLine(QStringLiteral("PASV"));
            }
            break;
        }
        if (m_step == 2) { // SIZE: the server's own word on the size wins
            if (code < 200)
                break;
            bool ok = false;
            // A server that does not know SIZE, or answers with something that is no number, does
            // not fail the download: the size given to get() stays.
            const qint64 size = text.trimmed().toLongLong(&ok);
            if (code == 213 && ok && size >= 0)
                m_xferSize = size;
            m_step = 3;
            sendLine(QStringLiteral("PASV"));
            break;
        }
        if (m_step == 3) { // PASV
            if (code < 200)
                break;
            if (code != 227) {
                finishCurrent(true, UnknownError, tr(failure).arg(text));
                break;
            }
            static const QRegularExpression numbers(
                QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
            const QRegularExpressionMatch m = numbers.match(text);
            // The last two numbers hold the port: 195,80 gives 195 * 256 + 80 = 50000. Values
            // outside 0 to 255 and port 0 are refused; the first four numbers are not used.
            const int high = m.hasMatch() ? m.captured(5).toInt() : -1;
            const int low = m.hasMatch() ? m.captured(6).toInt() : -1;
            if (high < 0 || high > 255 || low < 0 || low > 255 || (high == 0 && low == 0)) {
                finishCurrent(true, UnknownError, tr(failure).arg(text));
                break;
            }
            m_step = 4;
            openDataConnection();
            // This only starts connecting, and the command follows at once. The 150 reply and the
            // connected signal can therefore come in either order, and writeUpload waits for both.
            m_data->connectToHost(m_control->peerAddress(), quint16(high * 256 + low));
            if (m_current.type == List)
                sendLine(args.at(0).isEmpty() ? QStringLiteral("LIST") : QStringLiteral("LIST ") + args.at(0));
            else if (m_current.type == Get)
                sendLine(QStringLiteral("RETR ") + args.at(0));
            else
                sendLine(QStringLiteral("STOR ") + args.at(0));
            break;
        }
        if (code < 200) {
            // 125 or 150: the data comes, or may be sent now.
            if (m_current.type == Put && !m_xferMayWrite) {
                m_xferMayWrite = true;
                writeUpload();
            }
            break;
        }
        if (isNegative(code)) {
            // Marked as failed before the abort, so that onDataClosed, which the abort may call,
            // keeps the server's reason and does not put its own in its place.
            m_xferFailed = true;
            m_xferFailText = text;
            if (m_data)
                m_data->abort();
            // Set here too, since a data connection that was never made would not signal its end.
            m_xferDataDone = true;
        } else if (m_current.type == Put && !m_xferDataDone) {
            // The server calls the file complete before it has all of it.
            m_xferFailed = true;
            m_xferFailText = tr("The server ended the transfer after %1 bytes.").arg(m_xferBytes);
            if (m_data)
                m_data->abort();
            m_xferDataDone = true;
        }
        // For a download or listing the final reply may overtake the last data;
        // maybeFinishTransfer then waits until the data connection has closed.
        m_xferReplyDone = true;
        maybeFinishTransfer();
        break;
    }
    case Cd:
    case Remove:
    case Mkdir:
    case Rmdir:
        if (code < 200)
            break;
        if (isPositive(code)) {
            finishCurrent(false);
        } else {
            const char* what = m_current.type == Cd       ? QT_TR_NOOP("Changing directory failed:\n%1")
                               : m_current.type == Remove ? QT_TR_NOOP("Removing file failed:\n%1")
                               : m_current.type == Mkdir  ? QT_TR_NOOP("Creating directory failed:\n%1")
                                                          : QT_TR_NOOP("Removing directory failed:\n%1");
            finishCurrent(true, UnknownError, tr(what).arg(text));
        }
        break;
    case Rename:
        // A 2xx to RNFR counts as a failure, as the new name has not been sent and nothing was
        // renamed.
        if (m_step == 1 && code == 350) {
            m_step = 2;
            sendLine(QStringLiteral("RNTO ") + args.at(1));
        } else if (m_step == 2 && isPositive(code)) {
            finishCurrent(false);
        } else if (code >= 200) {
            finishCurrent(true, UnknownError, tr("Renaming file failed:\n%1").arg(text));
        }
        break;
    case RawCommand: {
        if (code < 200)
            break;
        Frame frame(this);
        // The reply goes out before the command ends, so receivers still find its id in
        // currentId(). A 3xx reply counts as success.
        emit rawCommandReply(code, text);
        if (!frame.alive() || !m_running)
            break;
        if (isNegative(code))
            finishCurrent(true, UnknownError, text);
        else
            finishCurrent(false);
        break;
    }
    default:
        break;
    }
}

void FtpClient::openDataConnection()
{
    // The data connection goes to the server we talk to, whatever address
    // the reply names.
    m_data = new QTcpSocket(this);
    // Bytes wait in the socket only as long as it takes us to handle them.
    m_data->setReadBufferSize(256 * 1024);
    connect(m_data, &QTcpSocket::connected, this, &FtpClient::onDataConnected);
    connect(m_data, &QTcpSocket::readyRead, this, &FtpClient::onDataReadyRead);
    connect(m_data, &QTcpSocket::bytesWritten, this, &FtpClient::onDataBytesWritten);
    connect(m_data, &QTcpSocket::disconnected, this, &FtpClient::onDataClosed);
    // The error comes before the disconnected signal. A close by the server is the normal end of a
    // listing or download, but for an upload with bytes left to read it is a failure, whose reason
    // is kept here.
    connect(m_data, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (!m_data || m_xferDataDone)
            return;
        if (e == QAbstractSocket::RemoteHostClosedError) {
            if (m_current.type == Put && !m_xferSourceDone) {
                m_xferFailed = true;
                m_xferFailText = m_data->errorString();
            }
            return; // onDataClosed ends the data
        }
        // A refused or failed connection attempt gives no disconnected signal, so the end of the
        // data is noted from here.
        if (m_data->state() == QAbstractSocket::UnconnectedState) {
            // Wait for the server's word on the transfer, so that its
            // reply is not taken for the next command's.
            m_xferFailed = true;
            m_xferFailText = m_data->errorString();
            onDataClosed();
        }
    });
}

void FtpClient::onDataConnected()
{
    armTimer();
    if (m_current.type == Put)
        writeUpload();
}

// Pausing works by leaving the bytes in the socket: once its read buffer is full it stops reading,
// and TCP flow control holds the server back. endCurrent lifts the pause with the end of the
// command.
void FtpClient::setDataPaused(bool paused)
{
    // Only a running get's bytes wait.
    if (!m_running || m_current.type != Get)
        paused = false;
    if (paused == m_dataPaused)
        return;
    m_dataPaused = paused;
    if (paused) {
        // The socket keeps what it holds and reads no more from the
        // system; its silence is ours, not the server's.
        m_timer->stop();
    } else {
        armTimer();
        // Through the event loop, so that the caller does not get dataRead while still inside its
        // own call.
        QTimer::singleShot(0, this, &FtpClient::resumeData);
    }
}

void FtpClient::resumeData()
{
    // The download may have ended or been paused again since this call was scheduled.
    if (!m_data || !m_running || m_current.type != Get || m_dataPaused || m_xferDataDone)
        return;
    // readyRead is not repeated for bytes already announced, so the handler is called directly.
    // Its result stands first in the test, because after false no member may be read.
    if (m_data->bytesAvailable() > 0 && (!onDataReadyRead() || !m_running || !m_data || m_dataPaused))
        return;
    // The server closed the connection while its last bytes waited.
    if (m_data->state() == QAbstractSocket::UnconnectedState && m_data->bytesAvailable() == 0)
        onDataClosed();
}

// Returns false only when a receiver has deleted the client; bytes left waiting by a pause, or a
// connection dropped for too much data, still give true.
bool FtpClient::onDataReadyRead()
{
    if (!m_data || !m_running)
        return true;
    if (m_dataPaused && m_current.type == Get)
        return true;
    Frame frame(this);
    armTimer();
    const QByteArray data = m_data->readAll();
    if (data.isEmpty())
        return true;
    m_xferBytes += data.size();
    if (m_current.type == List) {
        if (m_xferBytes > m_listByteLimit) {
            failAndDrop(tr("Listing directory failed:\n%1")
                            .arg(tr("The listing is longer than %1 bytes.").arg(m_listByteLimit)));
            return frame.alive();
        }
        m_listData += data;
        return parseListLines(false);
    }
    if (m_current.type != Get)
        return true;
    // Checked before the piece is handed out: with a size of 100 and 90 bytes received, a piece of
    // 20 fails the download and is not emitted, though the first 90 were.
    if (m_xferSize >= 0 && m_xferBytes > m_xferSize) {
        // More than the file holds: nothing of it can be trusted.
        failAndDrop(tr("Downloading file failed:\n%1")
                        .arg(tr("The server sent more than the file's %1 bytes.").arg(m_xferSize)));
        return frame.alive();
    }
    emit dataRead(data);
    if (!frame.alive())
        return false;
    // A receiver of dataRead may have aborted the download, and then no progress follows its end.
    if (m_running && m_current.type == Get)
        emit dataTransferProgress(m_xferBytes, m_xferSize);
    return frame.alive();
}

// With `all` false, an unfinished last line stays in m_listData for the next piece; with `all`
// true, it is taken as a line of its own. Lines that parseListLine refuses, such as "total 12",
// are skipped without failing the listing.
bool FtpClient::parseListLines(bool all)
{
    Frame frame(this);
    // Whole lines are parsed as they come, so that neither the bytes nor
    // the work pile up until the end.
    int start = 0;
    int end;
    while ((end = m_listData.indexOf('\n', start)) >= 0 || (all && start < m_listData.size())) {
        if (end < 0)
            end = m_listData.size();
        QByteArray raw = m_listData.mid(start, end - start);
        start = end + 1;
        if (raw.endsWith('\r'))
            raw.chop(1);
        UrlInfo info;
        if (parseListLine(QString::fromLatin1(raw), &info, m_listToday)) {
            emit listInfo(info);
            if (!frame.alive())
                return false;
            if (!m_running || m_current.type != List)
                return true; // aborted from a handler
        }
    }
    // After a last line without a line break, start is one past the end: for "abc" it is 4, and
    // qMin brings it back to 3.
    m_listData.remove(0, qMin(start, m_listData.size()));
    return true;
}

void FtpClient::writeUpload()
{
    // Called from the 1xx reply, from the connected signal and after each write. The first two can
    // come in either order, and the conditions let the writing begin with the later one.
    if (!m_running || m_current.type != Put || !m_data || !m_xferMayWrite ||
        m_data->state() != QAbstractSocket::ConnectedState || m_xferSourceDone)
        return;
    QIODevice* source = m_current.source;
    // A little at a time: the file is never read whole into memory.
    while (m_data->bytesToWrite() < 64 * 1024) {
        char buffer[16 * 1024];
        const qint64 n = source->read(buffer, sizeof buffer);
        if (n < 0) {
            const QString reason = source->errorString();
            failAndDrop(tr("Uploading file failed:\n%1").arg(reason));
            return;
        }
        if (n == 0) {
            if (!source->atEnd())
                return; // more comes with the device's readyRead
            m_xferSourceDone = true;
            break;
        }
        m_data->write(buffer, n);
        // Counts the bytes handed to the socket, which may still hold some of them;
        // onDataBytesWritten subtracts those.
        m_xferBytes += n;
    }
    // Closing the data connection is what tells the server that the file is complete, so it waits
    // until the socket holds nothing more. An empty file gets here with its first read and is
    // closed at once.
    if (m_xferSourceDone && m_data->bytesToWrite() == 0)
        m_data->disconnectFromHost();
}

void FtpClient::onDataBytesWritten()
{
    if (!m_running || m_current.type != Put || !m_data)
        return;
    armTimer();
    Frame frame(this);
    // With 48 KiB read from the file and 16 KiB still in the socket, the progress is 32 KiB.
    emit dataTransferProgress(m_xferBytes - m_data->bytesToWrite(), m_current.source ? m_current.source->size() : -1);
    if (!frame.alive() || !m_running || !m_data)
        return;
    if (m_xferSourceDone) {
        if (m_data->bytesToWrite() == 0)
            m_data->disconnectFromHost();
        return;
    }
    writeUpload();
}

void FtpClient::onDataClosed()
{
    // The end of the data can be reported by the disconnected signal, by the error handler and by
    // resumeData; the flag makes the first report the one that counts.
    if (!m_data || m_xferDataDone)
        return;
    if (m_current.type != Put && m_data->isOpen() && m_data->bytesAvailable() > 0) {
        // Paused: the bytes wait, and the data ends once they are read.
        if (m_dataPaused && m_current.type == Get)
            return;
        // Bytes that came with the close are taken before the data counts as ended, or a complete
        // download would look cut short.
        if (!onDataReadyRead() || !m_running || !m_data)
            return;
    }
    if (m_current.type == Put && !m_xferSourceDone && !m_xferFailed) {
        m_xferFailed = true;
        m_xferFailText = tr("The server closed the data connection after %1 bytes.").arg(m_xferBytes);
    }
    m_xferDataDone = true;
    armTimer(); // the server's final word must follow within the time-out
    maybeFinishTransfer();
}

// Called by both halves of a transfer, the final reply and the end of the data; whichever comes
// second gets past the first test. A download of 1000 bytes that closed after 400 fails here even
// when the server reported success.
void FtpClient::maybeFinishTransfer()
{
    const Command type = m_current.type;
    if (!m_running || (type != List && type != Get && type != Put) || !m_xferReplyDone || !m_xferDataDone)
        return;
    m_listDeadline->stop();
    const char* failure = type == List  ? QT_TR_NOOP("Listing directory failed:\n%1")
                          : type == Get ? QT_TR_NOOP("Downloading file failed:\n%1")
                                        : QT_TR_NOOP("Uploading file failed:\n%1");
    if (m_xferFailed) {
        finishCurrent(true, UnknownError, tr(failure).arg(m_xferFailText));
        return;
    }
    if (type == List) {
        // The last line may lack its line break. Its listInfo signal can abort the listing or
        // delete the client, hence the tests before the success is reported.
        if (!parseListLines(true) || !m_running || m_current.type != List)
            return;
        m_listData.clear();
    } else if (type == Get && m_xferSize >= 0 && m_xferBytes != m_xferSize) {
        // A server may call a transfer complete that was cut short.
        finishCurrent(true, UnknownError,
                      tr(failure).arg(tr("Received %1 of the file's %2 bytes.").arg(m_xferBytes).arg(m_xferSize)));
        return;
    }
    finishCurrent(false);
}

void FtpClient::onListDeadline()
{
    if (!m_running || m_current.type != List)
        return;
    failAndDrop(tr("Listing directory failed:\n%1")
                    .arg(tr("The listing did not end within %1 s.").arg(m_listTimeLimit / 1000.0)));
}

void FtpClient::onControlDisconnected()
{
    Frame frame(this);
    // During a close the loss of the connection is the wanted result, whether or not the reply to
    // QUIT has come.
    if (m_running && m_current.type == Close) {
        if (setState(Unconnected))
            finishCurrent(false);
        return;
    }
    if (!setState(Unconnected))
        return;
    // A command at step 0 has sent nothing and is left to runCurrent, which finds the socket down
    // and reports it, or connects anew.
    if (m_running && m_step > 0)
        finishCurrent(true, UnknownError, tr("The server closed the connection."));
}

void FtpClient::onControlError(QAbstractSocket::SocketError code)
{
    if (code == QAbstractSocket::RemoteHostClosedError)
        return; // onControlDisconnected handles it
    // An error that leaves the socket in use does not end the command; the reply timer still
    // bounds it.
    if (m_control->state() != QAbstractSocket::UnconnectedState && m_control->state() != QAbstractSocket::ClosingState)
        return;
    Frame frame(this);
    if (!setState(Unconnected) || !m_running || m_step == 0)
        return;
    // Any error that takes the socket down has also done what the close was for.
    if (m_current.type == Close) {
        finishCurrent(false);
        return;
    }
    if (m_current.type == ConnectToHost) {
        const Error error = code == QAbstractSocket::HostNotFoundError      ? HostNotFound
                            : code == QAbstractSocket::ConnectionRefusedError ? ConnectionRefused
                                                                               : UnknownError;
        finishCurrent(true, error, tr("Connecting to host failed:\n%1").arg(m_control->errorString()));
        return;
    }
    finishCurrent(true, UnknownError, m_control->errorString());
}

void FtpClient::onTimeout()
{
    if (!m_running)
        return;
    // Dividing by 1000.0 keeps fractions: 1500 ms reads as 1.5 s.
    const QString text = tr("The server did not answer within %1 s.").arg(m_replyTimeout / 1000.0);
    // The drop below leaves a logged-in session without its connection, which NotConnected tells
    // the receiver; a failed connect had none to lose.
    const Error error = m_current.type == ConnectToHost ? UnknownError : NotConnected;
    // The reply may still come: the connection cannot be trusted any more.
    if (dropConnection() && m_running)
        finishCurrent(true, error, text);
}

// Leaves the running command alone; the caller ends it with its own reason. Returns false when a
// receiver of stateChanged has deleted the client.
bool FtpClient::dropConnection()
{
    // Without the block, abort would call onControlDisconnected, which would end the running
    // command with the wrong text.
    m_control->blockSignals(true);
    m_control->abort();
    m_control->blockSignals(false);
    m_lineBuffer.clear();
    m_multiCode = 0;
    m_multiLines.clear();
    m_replyBytes = 0;
    return setState(Unconnected);
}

// The usual end of a command: reports it, then goes on with the queue. It does nothing when an
// abort from a receiver has already ended the command, so callers need not check that first.
// Returns false when the client is gone.
bool FtpClient::finishCurrent(bool failed, Error error, const QString& text)
{
    if (!m_running)
        return true;
    Frame frame(this);
    if (!endCurrent(failed, error, text))
        return false;
    continueQueue(failed);
    return frame.alive();
}

bool FtpClient::endCurrent(bool failed, Error error, const QString& text)
{
    m_timer->stop();
    if (m_data) {
        // Disconnected before the abort, which would otherwise lead back into onDataClosed. The
        // socket is deleted later because this call may come from one of its own signals.
        m_data->disconnect(this);
        m_data->abort();
        m_data->deleteLater();
        m_data = nullptr;
    }
    m_listDeadline->stop();
    m_listData.clear();
    // All state is put back before the signal, so that a receiver can queue the next command and
    // have it scheduled.
    m_running = false;
    m_dataPaused = false;
    m_step = 0;
    // A failure without a code or text still gets UnknownError and a text, so a failed command
    // does not look like a success.
    m_error = failed ? (error == NoError ? UnknownError : error) : NoError;
    m_errorString = failed ? text : QString();
    if (failed && m_errorString.isEmpty())
        m_errorString = tr("Unknown error");
    Frame frame(this);
    emit commandFinished(m_current.id, failed);
    return frame.alive();
}

// A failed command does not clear the queue: the ones behind it still run. done comes when nothing
// is left, with the result of the last command alone.
void FtpClient::continueQueue(bool failed)
{
    if (m_pending.isEmpty()) {
        if (!m_running)
            emit done(failed);
    } else {
        scheduleNext();
    }
}

bool FtpClient::setState(State state)
{
    // No signal without a change, so an error followed by a disconnect announces Unconnected once.
    if (m_state == state)
        return true;
    m_state = state;
    Frame frame(this);
    emit stateChanged(state);
    return frame.alive();
}

// --- listings ---

namespace {

// Case does not matter; 0 means no month, and parseUnix then refuses the line.
int monthNumber(const QString& name)
{
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    const QString lower = name.toLower();
    for (int i = 0; i < 12; ++i) {
        if (lower == QLatin1String(months[i]))
            return i + 1;
    }
    return 0;
}

// A capital S or T is a special bit without the execute right, a small one has both. So
// "rwsr-S--t" gives the owner all three rights, the group reading and the others executing.
int permissionBits(const QString& rwx)
{
    static const int bits[9] = {UrlInfo::ReadOwner, UrlInfo::WriteOwner, UrlInfo::ExeOwner,
                                UrlInfo::ReadGroup, UrlInfo::WriteGroup, UrlInfo::ExeGroup,
                                UrlInfo::ReadOther, UrlInfo::WriteOther, UrlInfo::ExeOther};
    int result = 0;
    for (int i = 0; i < 9 && i < rwx.size(); ++i) {
        const QChar c = rwx.at(i);
        if (c != QLatin1Char('-') && c != QLatin1Char('S') && c != QLatin1Char('T'))
            result |= bits[i];
    }
    return result;
}

bool parseUnix(const QString& line, UrlInfo* info, const QDate& today)
{
    // type+permissions, links, owner, [group], size, month, day, time or year, name
    static const QRegularExpression unix = [] {
        // The \\S* after the rights takes a trailing mark such as "+", and the group may be
        // absent. Just one blank is taken before the name, so a name that itself starts with
        // blanks keeps them.
        QRegularExpression re(QStringLiteral(
            "^([-dlpscbD])([rwxsStT-]{9})\\S*\\s+\\d+\\s+(\\S+)\\s+(?:(\\S+)\\s+)?(\\d+)\\s+"
            "([A-Za-z]{3})\\s+(\\d{1,2})\\s+(\\d{1,2}:\\d{2}|\\d{4})\\s(.*)$"));
        re.optimize();
        return re;
    }();
    const QRegularExpressionMatch m = unix.match(line);
    if (!m.hasMatch())
        return false;
    const int month = monthNumber(m.captured(6));
    const int day = m.captured(7).toInt();
    if (month == 0)
        return false;
    const QString yearOrTime = m.captured(8);
    QDateTime modified;
    const int colon = yearOrTime.indexOf(QLatin1Char(':'));
    if (colon > 0) {
        const QTime time(yearOrTime.leftRef(colon).toInt(), yearOrTime.midRef(colon + 1).toInt());
        const int year = today.year();
        // With today 10 January 2024, "Dec 28 14:05" first gives 28 December 2024 and becomes
        // 2023. The extra day allows for a server whose clock or time zone is ahead. An impossible
        // day gives an invalid date, but the line is still accepted.
        QDate date(year, month, day);
        // A time instead of a year means "within the last months": a date
        // ahead of today belongs to last year.
        if (date.isValid() && date > today.addDays(1))
            date = QDate(year - 1, month, day);
        modified = QDateTime(date, time, Qt::UTC);
    } else {
        modified = QDateTime(QDate(yearOrTime.toInt(), month, day), QTime(0, 0), Qt::UTC);
    }

    QString name = m.captured(9);
    const QChar type = m.captured(1).at(0);
    if (type == QLatin1Char('l')) {
        // A link is listed with its target: "log -> data/log" becomes "log".
        const int arrow = name.indexOf(QLatin1String(" -> "));
        if (arrow >= 0)
            name.truncate(arrow);
    }
    info->setName(name);
    // Links, pipes, sockets and devices are neither folder nor file.
    info->setDir(type == QLatin1Char('d') || type == QLatin1Char('D'));
    info->setFile(type == QLatin1Char('-'));
    info->setSymLink(type == QLatin1Char('l'));
    info->setPermissions(permissionBits(m.captured(2)));
    info->setOwner(m.captured(3));
    info->setGroup(m.captured(4));
    info->setSize(m.captured(5).toLongLong());
    info->setLastModified(modified);
    return true;
}

bool parseDos(const QString& line, UrlInfo* info)
{
    // 01-31-24  02:05PM       <DIR>          name
    // 01-31-2024  14:05             1234 name
    static const QRegularExpression dos(QStringLiteral(
        "^(\\d{2})-(\\d{2})-(\\d{2}|\\d{4})\\s+(\\d{1,2}):(\\d{2})\\s*([AaPp][Mm])?\\s+(<DIR>|\\d+)\\s+(.+)$"));
    const QRegularExpressionMatch m = dos.match(line);
    if (!m.hasMatch())
        return false;
    int year = m.captured(3).toInt();
    // Two-digit years below 70 belong to this century: 69 gives 2069, 70 gives 1970.
    if (m.captured(3).size() == 2)
        year += year < 70 ? 2000 : 1900;
    int hour = m.captured(4).toInt();
    const QString ampm = m.captured(6).toUpper();
    // 02:05PM becomes 14:05, 12:30AM becomes 00:30, and 12:30PM stays. Without AM or PM the hour
    // is taken as a 24-hour one.
    if (ampm == QLatin1String("PM") && hour < 12)
        hour += 12;
    else if (ampm == QLatin1String("AM") && hour == 12)
        hour = 0;
    const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
    const bool dir = m.captured(7) == QLatin1String("<DIR>");
    info->setName(m.captured(8));
    info->setDir(dir);
    info->setFile(!dir);
    info->setSymLink(false);
    info->setSize(dir ? 0 : m.captured(7).toLongLong());
    // This format lists no rights, so every entry gets the same fixed set.
    info->setPermissions(UrlInfo::ReadOwner | UrlInfo::WriteOwner | UrlInfo::ReadGroup | UrlInfo::ReadOther);
    info->setLastModified(QDateTime(date, QTime(hour, m.captured(5).toInt()), Qt::UTC));
    return true;
}

} // namespace

// Writes to `info` only when the line was understood; otherwise it is left as it was. The order of
// the two formats does not matter, since a Unix line starts with a letter or a hyphen and a DOS
// line with a digit.
bool FtpClient::parseListLine(const QString& line, UrlInfo* info, const QDate& today)
{
    if (!info || line.isEmpty())
        return false;
    UrlInfo parsed;
    if (!parseUnix(line, &parsed, today) && !parseDos(line, &parsed))
        return false;
    *info = parsed;
    return true;
}
