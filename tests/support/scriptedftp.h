#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <mutex>

class ScriptedFtpWorker;

// A small FTP server of the test's own on 127.0.0.1, for the servers that
// misbehave on purpose, in a thread of its own (so that it goes on while
// the test keeps the main thread busy). It knows one account (any user and
// password), answers USER, PASS, TYPE, SIZE, PASV, LIST, RETR, STOR, CWD,
// PWD, MKD and QUIT, serves one file under every name and lists one folder
// (whatever folder is asked for).
//
// One step of one connection may be held: the server then stops answering
// there (or, for "data", stops half-way through the file) until that
// connection ends, or, held at a command, until `answerHeld`. The steps:
// "connecting" (the connection is not even taken: it stays in the kernel's
// handshake), "greeting", a command word ("USER", "PASS", "TYPE", "SIZE",
// "PASV", "RETR", "STOR", "LIST") and "data".
class ScriptedFtpServer
{
public:
    ScriptedFtpServer();
    ~ScriptedFtpServer();
    ScriptedFtpServer(const ScriptedFtpServer&) = delete;
    ScriptedFtpServer& operator=(const ScriptedFtpServer&) = delete;

    // Listens on a free port; false when it cannot.
    bool start();
    quint16 port() const { return m_port; }

    // What RETR sends and SIZE tells (any name), and the lines LIST sends.
    void setFile(const QByteArray& bytes);
    void setListing(const QStringList& lines);
    // The instrument's side the transfer tests use: a folder "FileSave" and
    // a file "f.csv" holding "scripted\n".
    void serveOneCsv();
    // Holds `step` on the connection numbered `connection` (1 the first).
    void holdAt(const QString& step, int connection);
    // Waits until the held step is reached.
    bool waitForHold(int timeoutMs = 10000);
    // Ends the hold: every later connection is answered in full.
    void release();
    // Ends the hold and answers the command held, and what came after it,
    // or sends the rest of a file held at "data", as a server that was
    // only slow ("greeting" stays silent).
    void answerHeld();
    // Answers the next `step` (a command word) on the connection numbered
    // `connection` `ms` late, as a slow server does; later ones on time.
    void delayOnce(const QString& step, int connection, int ms);
    // Closes the control connection numbered `connection`, as a server
    // does that drops an idle or unwanted session.
    void dropConnection(int connection);
    // Answers the command word `command` with a multi-line reply of
    // `bytes` bytes of `line` that never ends.
    void floodAfter(const QString& command, qint64 bytes, const QByteArray& line);
    // From now on PASV is answered with `reply` (a passive mode that cannot
    // be used) and no data connection is offered; a transfer command is
    // then answered with `transferReply`, or not at all when it is empty.
    void breakPassive(const QByteArray& reply, const QByteArray& transferReply = QByteArray());
    // Flood bytes handed to the connection so far.
    qint64 flooded() const { return m_flooded.load(); }
    // Connections taken so far.
    int connections() const { return m_connections.load(); }
    // The command lines received so far, in order.
    QStringList commands() const;
    // The folders MKD made, as whole paths from where the session was.
    QStringList madeFolders() const;

private:
    friend class ScriptedFtpWorker;

    QThread m_thread;
    ScriptedFtpWorker* m_worker = nullptr;
    quint16 m_port = 0;
    int m_listenFd = -1;
    int m_fillerFd = -1;

    // The standard library's, not Qt's: a ThreadSanitizer build sees the
    // order it gives.
    mutable std::mutex m_mutex;
    QByteArray m_file;
    QStringList m_listing;
    QString m_holdStep;
    int m_holdConnection = 0;
    bool m_holding = false;
    QString m_delayStep;
    int m_delayConnection = 0;
    int m_delayMs = 0;
    QString m_floodCommand;
    qint64 m_floodBytes = 0;
    QByteArray m_floodLine;
    QStringList m_commands;
    QStringList m_madeFolders;
    QByteArray m_passiveReply;
    QByteArray m_transferReply;
    std::atomic<qint64> m_flooded{0};
    std::atomic<int> m_connections{0};
};
