#pragma once

#include <QScopedPointer>
#include <QString>

class QLockFile;

// Keeps a second copy of the program from running: a lock file of the given
// name in a folder private to the user (never a world-writable shared folder
// where another user could hold or plant it). A lock left behind by a copy
// that died is recognised as stale and taken over.
class SingleInstance
{
public:
    explicit SingleInstance(const QString& name);
    ~SingleInstance();

    // True when this process now holds the lock; false when another live
    // process holds it or the lock cannot be created (problem() says which).
    bool acquire();
    // The process the lock file names now, 0 when there is none; the lock
    // is only read, never taken, and the process not looked for.
    qint64 named() const;
    // The process that held the lock at the last failed acquire(), or 0
    // when none (the lock could not be made).
    qint64 owner() const { return m_owner; }

    QString lockPath() const { return m_path; }

    // Why acquire() failed, as one line for the terminal; empty while it
    // has not failed.
    QString problem() const { return m_problem; }

    // The folder of the lock: XDG_RUNTIME_DIR when it is set and private to
    // the user, else the program's settings folder "PA" below the user's
    // configuration folder, created if needed and closed to others. Empty
    // when neither is a folder of the user's own.
    static QString runtimeDir();

    // XDG_RUNTIME_DIR when it is set and private to the user, else empty:
    // the session's own folder, kept in memory on this PC, that a call on
    // never holds (the settings folder may be on a network home).
    static QString sessionRuntimeDir();

private:
    QString m_path;
    QString m_problem;
    qint64 m_owner = 0;
    QScopedPointer<QLockFile> m_lock;
};
