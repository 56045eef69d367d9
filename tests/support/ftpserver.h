#pragma once

#include "support/childprocess.h"

#include <QString>

// A real FTP server (Debian's python3-pyftpdlib) on 127.0.0.1, on a free
// port, serving one folder to one account with write access. It writes its
// log (logins, transfers, DELE, RMD, MKD and the like) to standard error,
// which the tests read to see what reached the server. It ends with the
// test program, also when that aborts.
class FtpServer
{
public:
    FtpServer(const QString& root, const QString& user = QStringLiteral("ftp-user"),
              const QString& password = QStringLiteral("kev-rumbol"));
    ~FtpServer();

    // Starts the server and waits until it listens; `sendLimit` slows every
    // download to that many bytes per second (0: full speed). False, with
    // the reason in errorText(), when it does not come up.
    // `rights` are pyftpdlib's letters for the account ("elradfmwMT" all);
    // `overrides` hold "FOLDER:RIGHTS" for folders below the root.
    bool start(int sendLimit = 0, const QString& rights = QString(), const QStringList& overrides = {});
    // A misbehaviour for the next start (ftpserver.py lists them, such as
    // "short" or "endless-line"); the server then logs "CMD <name>" for
    // every command it receives.
    void setHostile(const QString& mode) { m_hostile = mode; }
    void stop();
    // Stops answering without closing anything (SIGSTOP), and goes on.
    void freeze();
    void thaw();
    // Dies at once, as a crashed server does: every connection ends.
    void kill();

    quint16 port() const { return m_port; }
    qint64 processId() const { return m_process.processId(); }
    QString root() const { return m_root; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    QString errorText() const { return m_error; }
    // The server's log so far.
    QString log();
    // Forgets the log so far: later counts start from here.
    void clearLog();
    // Log lines holding `text`.
    int logCount(const QString& text);
    // Waits until the log holds `text` `count` times (false on time-out;
    // generous, since a loaded machine serves slowly).
    bool waitForLog(const QString& text, int count = 1, int timeoutMs = 30000);

    // The script that runs the server, and the Python that has pyftpdlib.
    static QString script();
    static QString python();

private:
    HelperProcess m_process;
    QString m_root;
    QString m_user;
    QString m_password;
    QString m_error;
    QString m_hostile;
    QByteArray m_log;
    quint16 m_port = 0;
    bool m_frozen = false;
};
