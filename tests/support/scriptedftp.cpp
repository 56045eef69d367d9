#include "support/scriptedftp.h"

#include "core/threadhandover.h"

#include <QDir>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Lives in the server's thread: every socket is made and used there.
class ScriptedFtpWorker : public QObject
{
public:
    ScriptedFtpWorker(ScriptedFtpServer* owner) : m_owner(owner) {}

    ~ScriptedFtpWorker() override
    {
        // The sockets go with the worker; none of them may still reach a
        // session (or this worker's members) while it is taken down.
        const QList<QObject*> all = findChildren<QObject*>();
        for (QObject* o : all)
            o->disconnect();
        qDeleteAll(m_sessions);
        m_sessions.clear();
    }

    void begin()
    {
        m_server = new QTcpServer(this);
        m_server->setSocketDescriptor(m_owner->m_listenFd);
        connect(m_server, &QTcpServer::newConnection, this, &ScriptedFtpWorker::accept);
        if (holdStep() == QLatin1String("connecting") && holdConnection() == 1)
            stall();
    }

    void resume(bool answerHeld)
    {
        {
            std::lock_guard<std::mutex> lock(m_owner->m_mutex);
            m_owner->m_holdStep.clear();
            m_owner->m_holding = false;
        }
        if (m_owner->m_fillerFd >= 0) {
            ::close(m_owner->m_fillerFd);
            m_owner->m_fillerFd = -1;
        }
        m_server->resumeAccepting();
        if (!answerHeld)
            return;
        // The sessions that stopped at a command take it up again, and a
        // file stopped half-way is sent to its end, as a server that was
        // only slow.
        const QList<int> numbers = m_sessions.keys();
        for (int number : numbers) {
            Session* s = alive(number);
            if (s && s->held && s->heldCommand) {
                s->held = false;
                s->heldCommand = false;
                onCommand(s);
            } else if (s && s->held && s->data && !s->dataRest.isEmpty()) {
                s->held = false;
                s->data->write(s->dataRest);
                s->dataRest.clear();
                s->data->disconnectFromHost();
                reply(s, "226 done");
                onCommand(s);
            }
        }
    }

    void drop(int number)
    {
        if (Session* s = m_sessions.value(number))
            s->control->disconnectFromHost();
    }

private:
    struct Session
    {
        int number = 0;
        QTcpSocket* control = nullptr;
        QByteArray buffer;
        QTcpServer* passive = nullptr;
        QPointer<QTcpSocket> data;
        QString pending; // RETR, STOR or LIST waiting for the data connection
        QByteArray folder = "/";
        bool held = false;
        bool heldCommand = false; // held at the command in front, which is kept
        bool delayed = false;     // the command in front is taken up again (logged once)
        QByteArray dataRest;      // the part of a file held back at "data"
        // A flood under way: the line block, and the bytes to go and sent.
        QByteArray floodBlock;
        qint64 floodBytes = 0;
        qint64 floodSent = 0;
    };

    // The session numbered `number` while its connection lasts, else null.
    // Whatever runs later than the event that started it (a timer, another
    // socket's signal) asks this first: a session is freed as soon as its
    // control connection ends.
    Session* alive(int number) const { return m_sessions.value(number, nullptr); }

    QString holdStep() const
    {
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        return m_owner->m_holdStep;
    }
    int holdConnection() const
    {
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        return m_owner->m_holdConnection;
    }

    // Whether `step` is held on this session: then nothing more is said.
    bool holds(Session* s, const QString& step)
    {
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        if (m_owner->m_holdStep != step || m_owner->m_holdConnection != s->number)
            return false;
        s->held = true;
        m_owner->m_holding = true;
        return true;
    }

    // The next connection stays in the kernel's handshake: nothing is
    // taken, and the one waiting place of the queue is filled.
    void stall()
    {
        m_server->pauseAccepting();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_owner->m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_owner->m_fillerFd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(m_owner->m_fillerFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        m_owner->m_holding = true;
    }

    void accept()
    {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            auto* s = new Session;
            s->number = ++m_owner->m_connections;
            s->control = socket;
            socket->setParent(this);
            m_sessions.insert(s->number, s);
            const int number = s->number;
            connect(socket, &QTcpSocket::readyRead, this, [this, number] {
                if (Session* s = alive(number))
                    onCommand(s);
            });
            connect(socket, &QTcpSocket::bytesWritten, this, [this, number] {
                if (Session* s = alive(number))
                    floodOn(s);
            });
            connect(socket, &QTcpSocket::disconnected, this, [this, number] { end(number); });
            // Once the server is done taking what waits now.
            if (holdStep() == QLatin1String("connecting") && holdConnection() == s->number + 1)
                QMetaObject::invokeMethod(this, [this] { stall(); }, Qt::QueuedConnection);
            if (!holds(s, QStringLiteral("greeting")))
                socket->write("220 scripted server ready\r\n");
        }
    }

    // The control connection ended: the session and its sockets go. A
    // data socket may outlive it (it ends later), so its signals are cut.
    void end(int number)
    {
        Session* s = m_sessions.take(number);
        if (!s)
            return;
        if (s->passive) {
            for (QTcpSocket* data : s->passive->findChildren<QTcpSocket*>())
                data->disconnect();
            s->passive->disconnect();
            s->passive->deleteLater();
        }
        if (s->data) {
            s->data->disconnect();
            s->data->deleteLater();
        }
        s->control->disconnect();
        s->control->deleteLater();
        delete s;
    }

    void reply(Session* s, const QByteArray& text) { s->control->write(text + "\r\n"); }

    // Whether `step` is to be answered late on this session (once).
    bool delays(Session* s, const QString& step, int* ms)
    {
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        if (m_owner->m_delayStep != step || m_owner->m_delayConnection != s->number)
            return false;
        m_owner->m_delayStep.clear();
        *ms = m_owner->m_delayMs;
        return true;
    }

    void onCommand(Session* s)
    {
        s->buffer += s->control->readAll();
        int end;
        int ms = 0;
        while (!s->held && s->floodSent >= s->floodBytes && (end = s->buffer.indexOf('\n')) >= 0) {
            QByteArray line = s->buffer.left(end).trimmed();
            s->buffer.remove(0, end + 1);
            const int blank = line.indexOf(' ');
            const QString word = QString::fromLatin1(blank < 0 ? line : line.left(blank)).toUpper();
            const bool resumed = s->delayed;
            s->delayed = false;
            if (!resumed) {
                std::lock_guard<std::mutex> lock(m_owner->m_mutex);
                m_owner->m_commands << QString::fromLatin1(line);
            }
            if (!resumed && delays(s, word, &ms)) {
                // Put back, and taken up again once the delay is over.
                s->buffer.prepend(line + '\n');
                s->held = true;
                s->delayed = true;
                const int number = s->number;
                QTimer::singleShot(ms, this, [this, number] {
                    Session* s = alive(number);
                    if (!s)
                        return; // that connection has ended
                    s->held = false;
                    onCommand(s);
                });
                return;
            }
            if (holds(s, word)) {
                // Kept, so that a release can answer it.
                s->buffer.prepend(line + '\n');
                s->heldCommand = true;
                s->delayed = true;
                return;
            }
            QString floodCommand;
            qint64 floodBytes = 0;
            QByteArray floodLine;
            {
                std::lock_guard<std::mutex> lock(m_owner->m_mutex);
                floodCommand = m_owner->m_floodCommand;
                floodBytes = m_owner->m_floodBytes;
                floodLine = m_owner->m_floodLine;
            }
            if (word == floodCommand) {
                flood(s, floodBytes, floodLine);
                return;
            }
            if (word == QLatin1String("USER"))
                reply(s, "331 password please");
            else if (word == QLatin1String("PASS"))
                reply(s, "230 logged in");
            else if (word == QLatin1String("TYPE"))
                reply(s, "200 type set");
            else if (word == QLatin1String("SIZE"))
                reply(s, "213 " + QByteArray::number(file().size()));
            else if (word == QLatin1String("CWD")) {
                const QByteArray to = blank < 0 ? QByteArray("/") : line.mid(blank + 1);
                s->folder = QDir::cleanPath(QString::fromUtf8(
                                                to.startsWith('/') ? to : (s->folder == "/" ? "/" : s->folder + '/') + to))
                                .toUtf8();
                reply(s, "250 ok");
            } else if (word == QLatin1String("MKD") && blank >= 0) {
                const QByteArray name = line.mid(blank + 1);
                const QByteArray made =
                    name.startsWith('/') ? name : (s->folder == "/" ? "/" : s->folder + '/') + name;
                {
                    std::lock_guard<std::mutex> lock(m_owner->m_mutex);
                    m_owner->m_madeFolders << QString::fromUtf8(made);
                }
                reply(s, "257 \"" + made + "\" created");
            } else if (word == QLatin1String("PWD"))
                reply(s, "257 \"" + s->folder + "\" is the current folder");
            else if (word == QLatin1String("QUIT")) {
                reply(s, "221 bye");
                s->control->disconnectFromHost();
                return;
            } else if (word == QLatin1String("PASV"))
                passive(s);
            else if (word == QLatin1String("RETR") || word == QLatin1String("STOR") || word == QLatin1String("LIST")) {
                QByteArray broken;
                {
                    std::lock_guard<std::mutex> lock(m_owner->m_mutex);
                    if (!m_owner->m_passiveReply.isEmpty())
                        broken = m_owner->m_transferReply.isEmpty() ? QByteArray("-") : m_owner->m_transferReply;
                }
                if (!broken.isEmpty()) {
                    // No data connection can come: silence, or the reply set.
                    if (broken != "-")
                        reply(s, broken);
                    continue;
                }
                s->pending = word;
                reply(s, "150 here it comes");
                transfer(s);
            } else
                reply(s, "502 not here");
        }
    }

    QByteArray file() const
    {
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        return m_owner->m_file;
    }

    void passive(Session* s)
    {
        {
            std::lock_guard<std::mutex> lock(m_owner->m_mutex);
            if (!m_owner->m_passiveReply.isEmpty()) {
                reply(s, m_owner->m_passiveReply);
                return;
            }
        }
        if (s->passive)
            s->passive->deleteLater();
        QTcpServer* server = new QTcpServer(this);
        s->passive = server;
        server->listen(QHostAddress::LocalHost);
        const int number = s->number;
        connect(server, &QTcpServer::newConnection, server, [this, number, server] {
            Session* s = alive(number);
            QTcpSocket* data = server->nextPendingConnection();
            if (!s || s->passive != server) {
                if (data)
                    data->abort(); // offered by a passive mode given up since
                return;
            }
            s->data = data;
            transfer(s);
        });
        const quint16 p = s->passive->serverPort();
        reply(s, "227 Entering Passive Mode (127,0,0,1," + QByteArray::number(p / 256) + ',' +
                     QByteArray::number(p % 256) + ')');
    }

    // Runs the waiting transfer once both its command and its data
    // connection are there.
    void transfer(Session* s)
    {
        if (s->pending.isEmpty() || !s->data)
            return;
        const QString what = s->pending;
        s->pending.clear();
        QTcpSocket* data = s->data;
        if (what == QLatin1String("STOR")) {
            const int number = s->number;
            connect(data, &QTcpSocket::disconnected, data, [this, number] {
                Session* s = alive(number);
                if (s && !s->held)
                    reply(s, "226 stored");
            });
            connect(data, &QTcpSocket::readyRead, data, [data] { data->readAll(); });
            return;
        }
        QByteArray bytes;
        if (what == QLatin1String("LIST")) {
            std::lock_guard<std::mutex> lock(m_owner->m_mutex);
            for (const QString& line : qAsConst(m_owner->m_listing))
                bytes += line.toUtf8() + "\r\n";
        } else {
            bytes = file();
            if (holds(s, QStringLiteral("data"))) {
                data->write(bytes.left(bytes.size() / 2));
                s->dataRest = bytes.mid(bytes.size() / 2);
                return;
            }
        }
        data->write(bytes);
        data->disconnectFromHost();
        reply(s, "226 done");
    }

    void flood(Session* s, qint64 bytes, const QByteArray& line)
    {
        // Written as fast as the connection takes it, a little at a time
        // from this thread's event loop (never waiting inside it, where
        // the connection may end under the session); ends with the
        // connection or with `bytes`. No other command is answered
        // meanwhile.
        QByteArray block = "257-flood\r\n";
        while (block.size() < 64 * 1024)
            block += line;
        s->floodBlock = block;
        s->floodBytes = bytes;
        s->floodSent = 0;
        s->control->write(block);
        s->floodSent = block.size();
        floodOn(s);
    }

    // Tops the flood up while the connection holds less than 256 KiB.
    void floodOn(Session* s)
    {
        if (s->floodBlock.isEmpty())
            return;
        while (s->floodSent < s->floodBytes && s->control->state() == QAbstractSocket::ConnectedState &&
               s->control->bytesToWrite() <= 256 * 1024) {
            s->control->write(s->floodBlock);
            s->floodSent += s->floodBlock.size();
        }
        m_owner->m_flooded = s->floodSent - s->control->bytesToWrite();
        if (s->floodSent >= s->floodBytes && s->control->bytesToWrite() == 0)
            s->floodBlock.clear();
    }

    ScriptedFtpServer* m_owner;
    QTcpServer* m_server = nullptr;
    QHash<int, Session*> m_sessions;
};

ScriptedFtpServer::ScriptedFtpServer() = default;

ScriptedFtpServer::~ScriptedFtpServer()
{
    if (m_worker) {
        ThreadHandOver::callAndWait(m_worker, [this] { delete m_worker; });
        m_worker = nullptr;
    }
    m_thread.quit();
    m_thread.wait();
    if (m_fillerFd >= 0)
        ::close(m_fillerFd);
}

bool ScriptedFtpServer::start()
{
    // A queue of one waiting connection, so that the "connecting" hold can
    // fill it.
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 0) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_thread.start();
    m_worker = new ScriptedFtpWorker(this);
    m_worker->moveToThread(&m_thread);
    ThreadHandOver::callAndWait(m_worker, [this] { m_worker->begin(); });
    return true;
}

void ScriptedFtpServer::setFile(const QByteArray& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_file = bytes;
}

void ScriptedFtpServer::setListing(const QStringList& lines)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_listing = lines;
}

void ScriptedFtpServer::serveOneCsv()
{
    setFile("scripted\n");
    setListing({QStringLiteral("drwxr-xr-x   2 o g 4096 Jan 01  2020 FileSave"),
                QStringLiteral("-rw-r--r--   1 o g 9 Jan 01  2020 f.csv")});
}

void ScriptedFtpServer::holdAt(const QString& step, int connection)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_holdStep = step;
    m_holdConnection = connection;
    m_holding = false;
}

bool ScriptedFtpServer::waitForHold(int timeoutMs)
{
    // The client the server waits for runs in this thread.
    return QTest::qWaitFor(
        [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_holding;
        },
        timeoutMs);
}

void ScriptedFtpServer::release()
{
    ThreadHandOver::callAndWait(m_worker, [this] { m_worker->resume(false); });
}

void ScriptedFtpServer::answerHeld()
{
    ThreadHandOver::callAndWait(m_worker, [this] { m_worker->resume(true); });
}

void ScriptedFtpServer::delayOnce(const QString& step, int connection, int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_delayStep = step;
    m_delayConnection = connection;
    m_delayMs = ms;
}

void ScriptedFtpServer::dropConnection(int connection)
{
    ThreadHandOver::callAndWait(m_worker, [this, connection] { m_worker->drop(connection); });
}

void ScriptedFtpServer::floodAfter(const QString& command, qint64 bytes, const QByteArray& line)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_floodCommand = command;
    m_floodBytes = bytes;
    m_floodLine = line;
}

void ScriptedFtpServer::breakPassive(const QByteArray& reply, const QByteArray& transferReply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_passiveReply = reply;
    m_transferReply = transferReply;
}

QStringList ScriptedFtpServer::commands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands;
}

QStringList ScriptedFtpServer::madeFolders() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_madeFolders;
}
