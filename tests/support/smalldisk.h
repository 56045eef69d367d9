#pragma once

#include <QString>

// A folder with little room, for the full-disk cases. Where the process may
// mount (as root) it is a tmpfs of its own of `bytes`, mounted over a fresh
// folder below `parent` and taken down again with the object. Elsewhere it is
// an ordinary folder, and while a `Full` guard lives no file of the process
// may grow past `fileLimit` bytes (the process's file size limit), so that a
// write fails there too.
class SmallDisk
{
public:
    SmallDisk(const QString& parent, qint64 bytes, qint64 fileLimit);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    // Whether the folder is a tmpfs of its own.
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_path; }
    QString errorText() const { return m_error; }

    // Makes writes fail in the fallback (nothing to do on a tmpfs).
    class Full
    {
    public:
        explicit Full(const SmallDisk& disk);
        ~Full();
        Full(const Full&) = delete;
        Full& operator=(const Full&) = delete;

    private:
        bool m_active = false;
        unsigned long long m_oldLimit = 0;
        void (*m_oldHandler)(int) = nullptr;
    };

private:
    QString m_path;
    QString m_error;
    qint64 m_fileLimit = 0;
    bool m_mounted = false;
};
