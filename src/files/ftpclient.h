#pragma once

#include "files/urlinfo.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpSocket;
class QTimer;

// A small FTP client on one control connection. Every call queues one
// command, numbers it and returns its id at once; the commands run one at a
// time in the order queued, each announced by commandStarted (id) and ended
// by exactly one commandFinished (id, error). A failed command fails alone:
// the commands queued behind it still run (on a lost connection they fail at
// once with NotConnected). Folder listings use a passive data connection.
//
// Texts cross the wire one character per byte (Latin-1): arguments must be
// given in that form, and listed names and replies arrive in it. An argument
// holding CR, LF, NUL or a character above U+00FF fails its command without
// sending anything.
//
// A server that stops answering fails the running command after the reply
// time-out and drops the connection; nothing ever blocks.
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
    // Sends the text as it is; its reply comes through rawCommandReply.
    // Fails on a 4xx or 5xx reply.
    int rawCommand(const QString& command);
    // Drops every queued command silently and fails the running one; a
    // command that was waiting for the server takes the connection down
    // with it, so that no late reply is taken for the next command's.
    void abort();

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

private:
    struct PendingCommand
    {
        int id = 0;
        Command type = None;
        QStringList args;
    };

    int enqueue(Command type, const QStringList& args);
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
    void onDataConnected();
    void onDataReadyRead();
    void onDataClosed();
    void maybeFinishList();
    void onTimeout();
    void finishCurrent(bool failed, Error error = NoError, const QString& text = QString());
    void setState(State state);
    void dropConnection();
    void armTimer();

    QTcpSocket* m_control;
    QTcpSocket* m_data = nullptr;
    QTimer* m_timer;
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

    // Reply parsing: bytes received but not yet a whole line, and the
    // lines of a multi-line reply so far.
    QByteArray m_lineBuffer;
    int m_multiCode = 0;
    QStringList m_multiLines;

    // The listing under way.
    QByteArray m_listData;
    bool m_listReplyDone = false;
    bool m_listDataDone = false;
    bool m_listFailed = false;
    QString m_listFailText;
};
