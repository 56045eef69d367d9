#pragma once

#include <QScopedPointer>
#include <QString>

class QLockFile;

// Keeps a second copy of the program from running: a lock file of the given
// name in the user's private runtime folder (XDG_RUNTIME_DIR, never a
// world-writable shared folder). A lock left behind by a copy that died is
// recognised as stale and taken over.
class SingleInstance
{
public:
    explicit SingleInstance(const QString& name);
    ~SingleInstance();

    // True when this process now holds the lock; false when another live
    // process holds it or the lock cannot be created.
    bool acquire();

    QString lockPath() const { return m_path; }

    // The user's runtime folder, or an empty string when there is none that
    // is private to the user.
    static QString runtimeDir();

private:
    QString m_path;
    QScopedPointer<QLockFile> m_lock;
};
