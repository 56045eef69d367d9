#pragma once

#include "files/urlinfo.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QIODevice;
class QTcpSocket;
class QTimer;

// A small FTP client on one control connection. Every call queues one
// command, numbers it and returns its id at once; the commands run one at a
// time in the order queued, each announced by commandStarted (id) and ended
// by exactly one commandFinished (id, error). A failed command fails alone:
// the commands queued behind it still run (on a lost connection they fail at
// once with NotConnected). Listings and file transfers use a passive data
// connection, always to the address of the control connection's peer,
// whatever address the server names; files travel in binary type.
//
// Texts cross the wire one character per byte (Latin-1): arguments must be
// given in that form, and listed names and replies arrive in it. An argument
// holding CR, LF, NUL or a character above U+00FF fails its command without
// sending anything.
//
// Nothing the server sends can grow without bound or hold a command for
// ever: a reply must be complete within the reply time-out of its command
// (more data does not extend it), a reply line and a whole reply have a
// size limit, and a listing has a size limit and an overall time limit. A
// command that overruns fails and the connection is dropped, since a late
// reply could be taken for the next command's. A data transfer may take as
// long as data keeps coming; a silence of the reply time-out fails it. The
// control connection is read a bounded piece per event, so that a flooding
// server never holds the event loop.
//
// A receiver of any signal may delete the client (or start a nested event
// loop in which it is deleted): nothing of it is touched afterwards.
class FtpClient : public QObject
{
    Q_OBJECT
public:
    enum State { Unconnected, HostLookup, Connecting, Connected, LoggedIn, Closing };
    enum Error { NoError, UnknownError, HostNotFound, ConnectionRefused, NotConnected };
    enum Command {
        None,
        SetTransferMode,
        SetProxy,
        ConnectToHost,
        Login,
        Close,
        List,
        Cd,
        Get,
        Put,
        Remove,
        Mkdir,
        Rmdir,
        Rename,
        RawCommand
    };
    Q_ENUM(Command)

    explicit FtpClient(QObject* parent = nullptr);
    ~FtpClient() override;

    int connectToHost(const QString& host, quint16 port = 21);
    int login(const QString& user, const QString& password);
    // QUIT, then the connection is closed; succeeds at once when there is
    // no connection.
    int close();
    int list(const QString& dir = QString());
    int cd(const QString& dir);
    int remove(const QString& file);
    int mkdir(const QString& dir);
    int rmdir(const QString& dir);
    int rename(const QString& oldName, const QString& newName);
    // Fetches a file in binary type; its bytes come through dataRead as
    // they arrive. The size is asked for first (SIZE); when the server
    // gives it, the transfer must deliver exactly that many bytes, else
    // `expectedSize` when not negative. A transfer cut short, or longer,
    // fails even when the server reports it complete.
    int get(const QString& file, qint64 expectedSize = -1);
    // Stores the readable device's bytes (read to its end) as `file`, in
    // binary type. The device must stay open until the command finishes.
    int put(QIODevice* source, const QString& file);
    // Sends the text as it is; its reply comes through rawCommandReply.
    // Fails on a 4xx or 5xx reply.
    int rawCommand(const QString& command);
    // Fails the running command and every queued one, each with its own
    // commandFinished (the queued ones without a commandStarted), then
    // done. A command that was waiting for the server takes the connection
    // down with it, so that no late reply is taken for the next command's.
    void abort();

    // Holds the bytes of the running get in its data connection (the
    // server is held back by TCP) while paused, and reads them again when
    // resumed; a pause is no silence of the server. A new command starts
    // unpaused.
    void setDataPaused(bool paused);
    bool isDataPaused() const { return m_dataPaused; }

    int currentId() const;
    Command currentCommand() const;
    bool hasPendingCommands() const { return !m_pending.isEmpty(); }
    State state() const { return m_state; }
    Error error() const { return m_error; }
    QString errorString() const { return m_errorString; }

    // How long the client waits for the server before it gives up (also the
    // longest silence of a listing's data connection). 30 s unless set.
    void setReplyTimeout(int ms) { m_replyTimeout = ms; }
    int replyTimeout() const { return m_replyTimeout; }
    // A listing longer than `bytes`, or not complete within `ms`, fails.
    void setListLimits(qint64 bytes, int ms)
    {
        m_listByteLimit = bytes;
        m_listTimeLimit = ms;
    }
    qint64 listByteLimit() const { return m_listByteLimit; }
    int listTimeLimit() const { return m_listTimeLimit; }
    // The longest reply line, and the most bytes the server may send
    // towards one reply (all its lines) or while no command waits.
    static const int MaxReplyLine = 16 * 1024;
    static const int MaxReplyBytes = 256 * 1024;
    // The most bytes of the control connection handled in one event.
    static const int ReadChunk = 64 * 1024;

    // One line of a Unix ("ls -l") or DOS ("dir") listing; `today` dates
    // Unix entries that give a time instead of a year. False for a line
    // that is neither (such as "total 12").
    static bool parseListLine(const QString& line, UrlInfo* info, const QDate& today);
    // Whether `text` may travel as a command argument.
    static bool isValidArgument(const QString& text);

signals:
    void stateChanged(int state);
    void listInfo(const UrlInfo& info);
    void rawCommandReply(int replyCode, const QString& detail);
    void commandStarted(int id);
    void commandFinished(int id, bool error);
    // The queue has run empty; true when the last command failed.
    void done(bool error);
    // Bytes of a running get, in the order received.
    void dataRead(const QByteArray& data);
    // Bytes of a running get or put so far, and the total (-1 unknown).
    void dataTransferProgress(qint64 done, qint64 total);

private:
    struct PendingCommand
    {
        int id = 0;
        Command type = None;
        QStringList args;
        qint64 size = -1;
        QIODevice* source = nullptr;
    };

    int enqueue(Command type, const QStringList& args, qint64 size = -1, QIODevice* source = nullptr);
    void scheduleNext();
    void startNext();
    void runCurrent();
    void sendLine(const QString& line);
    void onControlReadyRead();
    void onControlConnected();
    void onControlDisconnected();
    void onControlError(QAbstractSocket::SocketError code);
    void onSocketStateChanged(QAbstractSocket::SocketState socketState);
    void handleReply(int code, const QString& text);
    void openDataConnection();
    void onDataConnected();
    bool onDataReadyRead();
    void onDataBytesWritten();
    void onDataClosed();
    void resumeData();
    bool parseListLines(bool all);
    void writeUpload();
    void maybeFinishTransfer();
    void onTimeout();
    void onListDeadline();
    void failAndDrop(const QString& text);
    // Those that may emit signals return false when a receiver deleted
    // the client: the caller then returns at once.
    bool finishCurrent(bool failed, Error error = NoError, const QString& text = QString());
    // The running command's end alone, and what follows it: the next
    // command or done.
    bool endCurrent(bool failed, Error error, const QString& text);
    void continueQueue(bool failed);
    bool setState(State state);
    bool dropConnection();
    void armTimer();
    bool handleLine(const char* begin, const char* end);
    void endReply(int code, const QString& text);
    void scheduleRead();

    // Alive while a frame of the client runs: the destructor, called from
    // a receiver, then leaves the sockets to the event loop, since their
    // own code is still on the stack.
    class Frame;
    int m_depth = 0;

    QTcpSocket* m_control;
    QTcpSocket* m_data = nullptr;
    QTimer* m_timer;
    QTimer* m_listDeadline;
    QList<PendingCommand> m_pending;
    PendingCommand m_current;
    bool m_running = false;
    bool m_nextScheduled = false;
    int m_nextId = 1;
    int m_step = 0;
    State m_state = Unconnected;
    Error m_error = NoError;
    QString m_errorString;
    int m_replyTimeout = 30000;
    qint64 m_listByteLimit = 8 * 1024 * 1024;
    int m_listTimeLimit = 120000;

    // Reply parsing: bytes received but not yet a whole line, the lines of
    // a multi-line reply so far, and the bytes received since the last
    // complete reply.
    QByteArray m_lineBuffer;
    bool m_readScheduled = false;
    int m_multiCode = 0;
    QStringList m_multiLines;
    qint64 m_replyBytes = 0;

    // The listing or file transfer under way: its data connection's bytes
    // (a listing's unparsed rest), the server's final word and the end of
    // the data, whether either failed, and the sizes.
    QByteArray m_listData;
    bool m_xferReplyDone = false;
    bool m_xferDataDone = false;
    bool m_xferFailed = false;
    QString m_xferFailText;
    bool m_xferMayWrite = false;
    bool m_dataPaused = false;
    bool m_xferSourceDone = false;
    qint64 m_xferBytes = 0;
    qint64 m_xferSize = -1;
    QDate m_listToday;
};
