#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One entry of a folder listing of an FTP server: its name exactly as the
// server sent it (one character per byte), its kind, size, owner, group,
// permission bits and time of last change. A default-built entry is invalid.
class UrlInfo
{
public:
    // Permission bits, as the listing's "rwxrwxrwx" gives them.
    enum Permission {
        ReadOwner = 00400,
        WriteOwner = 00200,
        ExeOwner = 00100,
        ReadGroup = 00040,
        WriteGroup = 00020,
        ExeGroup = 00010,
        ReadOther = 00004,
        WriteOther = 00002,
        ExeOther = 00001
    };

    UrlInfo() = default;

    bool isValid() const { return m_valid; }
    QString name() const { return m_name; }
    qint64 size() const { return m_size; }
    bool isDir() const { return m_dir; }
    bool isFile() const { return m_file; }
    bool isSymLink() const { return m_symLink; }
    int permissions() const { return m_permissions; }
    QString owner() const { return m_owner; }
    QString group() const { return m_group; }
    // The time of last change as the server lists it, a wall-clock time of
    // no known zone: its fields are held as UTC, so that no conversion
    // ever shifts them.
    QDateTime lastModified() const { return m_lastModified; }

    // Every setter makes the entry valid.
    void setName(const QString& name);
    void setSize(qint64 size);
    void setDir(bool dir);
    void setFile(bool file);
    void setSymLink(bool symLink);
    void setPermissions(int permissions);
    void setOwner(const QString& owner);
    void setGroup(const QString& group);
    void setLastModified(const QDateTime& time);

    bool operator==(const UrlInfo& other) const;
    bool operator!=(const UrlInfo& other) const { return !(*this == other); }

private:
    QString m_name;
    QString m_owner;
    QString m_group;
    QDateTime m_lastModified;
    qint64 m_size = 0;
    int m_permissions = 0;
    bool m_dir = false;
    bool m_file = false;
    bool m_symLink = false;
    bool m_valid = false;
};

Q_DECLARE_METATYPE(UrlInfo)
