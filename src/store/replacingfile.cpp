#include "store/replacingfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the open file still has the name it was made under.
bool stillNamed(int fd, const QString& path)
{
    struct stat byHandle;
    struct stat byName;
    return fstat(fd, &byHandle) == 0 && lstat(QFile::encodeName(path).constData(), &byName) == 0 &&
           sameFile(byHandle, byName);
}

} // namespace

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

void ReplacingFile::removeLeftovers(const QString& folder, const QString& suffix)
{
    // Named as open() names them; a file another writer is still writing
    // is locked and stays.
    static const QRegularExpression leftover(QStringLiteral("^\\..+\\.[0-9a-f]{16}$"));
    const QString inner = QLatin1Char('.') + suffix + QLatin1Char('.');
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (!leftover.match(name).hasMatch() || !name.leftRef(name.size() - 16).endsWith(inner, Qt::CaseInsensitive))
            continue;
        const QString path = dir.filePath(name);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && stillNamed(fd, path))
            ::unlink(QFile::encodeName(path).constData());
        ::close(fd);
    }
}

bool ReplacingFile::open()
{
    discard();
    m_error.clear();
    m_written = 0;
    const QFileInfo info(m_target);
    const QString folder = info.absolutePath();
    // What a conversion that was killed midway left behind goes first.
    removeLeftovers(folder, info.suffix());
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
            // Locked while it is written, so that no other conversion takes
            // it for a leftover; one that was faster than the lock has
            // removed it already, and another name is tried.
            if (flock(m_file.handle(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                m_file.close();
                continue;
            }
            if (!stillNamed(m_file.handle(), m_file.fileName())) {
                m_file.close();
                continue;
            }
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
