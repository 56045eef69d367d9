#include "store/replacingfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>

ReplacingFile::ReplacingFile(const QString& target)
    : m_target(target)
{
    // A symbolic link keeps pointing where it did: the file it names is
    // the one replaced.
    const QFileInfo info(target);
    if (info.isSymLink())
        m_target = info.symLinkTarget();
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

bool ReplacingFile::failed(const QString& why)
{
    m_error = why;
    discard();
    return false;
}

bool ReplacingFile::open()
{
    discard();
    m_error.clear();
    m_written = 0;
    const QFileInfo info(m_target);
    const QString folder = info.absolutePath();
    // Hidden, in the target's folder (a rename within one file system is a
    // single step), and named by 64 random bits: the creation fails rather
    // than open a file that is already there, so another process cannot
    // have its own file written over by guessing the name.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = QLatin1Char('.') + info.fileName() + QLatin1Char('.') +
                             QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                                      QLatin1Char('0'));
        m_file.setFileName(QDir(folder).filePath(name));
        if (m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            // An existing file keeps its permissions; a new one gets the
            // usual ones a created file has.
            if (info.exists())
                m_file.setPermissions(QFile::permissions(m_target));
            return true;
        }
        if (!QFile::exists(m_file.fileName()))
            break;
    }
    m_error = m_file.errorString();
    m_file.setFileName(QString());
    return false;
}

bool ReplacingFile::write(const char* data, qint64 size)
{
    if (!m_file.isOpen())
        return failed(QStringLiteral("the file is not open"));
    // A write cut short (the disk filled up) tells why only when the rest
    // is tried again.
    for (qint64 done = 0; done < size;) {
        const qint64 n = m_file.write(data + done, size - done);
        if (n <= 0)
            return failed(m_file.errorString());
        done += n;
        m_written += n;
    }
    return true;
}

bool ReplacingFile::commit()
{
    if (!m_file.isOpen())
        return failed(m_error.isEmpty() ? QStringLiteral("the file is not open") : m_error);
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        return failed(m_file.errorString());
    // rename() replaces an existing target in one step, so there is no
    // moment without a file under the target's name.
    if (std::rename(QFile::encodeName(m_file.fileName()).constData(), QFile::encodeName(m_target).constData()) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    m_file.setFileName(QString());
    return true;
}

void ReplacingFile::discard()
{
    if (m_file.fileName().isEmpty())
        return;
    if (m_file.isOpen())
        m_file.close();
    QFile::remove(m_file.fileName());
    m_file.setFileName(QString());
}
