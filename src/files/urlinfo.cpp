/*
 * Holds the properties of one file entry as plain values. Calling any setter, whatever the value,
 * also marks the record valid, and nothing here takes that mark back.
 */
#include "files/urlinfo.h"

void UrlInfo::setName(const QString& name)
{
    m_name = name;
    m_valid = true;
}

void UrlInfo::setSize(qint64 size)
{
    m_size = size;
    m_valid = true;
}

// The folder, file and link flags are independent: setting one leaves the others as they were.
void UrlInfo::setDir(bool dir)
{
    m_dir = dir;
    m_valid = true;
}

void UrlInfo::setFile(bool file)
{
    m_file = file;
    m_valid = true;
}

void UrlInfo::setSymLink(bool symLink)
{
    m_symLink = symLink;
    m_valid = true;
}

void UrlInfo::setPermissions(int permissions)
{
    m_permissions = permissions;
    m_valid = true;
}

void UrlInfo::setOwner(const QString& owner)
{
    m_owner = owner;
    m_valid = true;
}

void UrlInfo::setGroup(const QString& group)
{
    m_group = group;
    m_valid = true;
}

void UrlInfo::setLastModified(const QDateTime& time)
{
    m_lastModified = time;
    m_valid = true;
}

// The valid mark counts too, so an untouched record differs from one whose setter was given the
// default value.
bool UrlInfo::operator==(const UrlInfo& other) const
{
    return m_valid == other.m_valid && m_name == other.m_name && m_size == other.m_size &&
           m_dir == other.m_dir && m_file == other.m_file && m_symLink == other.m_symLink &&
           m_permissions == other.m_permissions && m_owner == other.m_owner && m_group == other.m_group &&
           m_lastModified == other.m_lastModified;
}
