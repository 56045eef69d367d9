/*
 * The outcome of the constructor's mount decides how room runs out. A mounted tmpfs fills up by
 * itself, so Full does nothing there. Otherwise Full lowers the soft RLIMIT_FSIZE and ignores
 * SIGXFSZ until it goes; both are process-wide, so nested guards must end in reverse order.
 */
#include "support/smalldisk.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

int g_serial = 0;

} // namespace

SmallDisk::SmallDisk(const QString& parent, qint64 bytes, qint64 fileLimit) : m_fileLimit(fileLimit)
{
    const QString path = QStringLiteral("%1/small-disk-%2").arg(parent).arg(++g_serial);
    if (!QDir().mkpath(path)) {
        m_error = QStringLiteral("cannot create %1").arg(path);
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) == 0)
        m_mounted = true;
    else
        m_error = QStringLiteral("no tmpfs (%1): each file limited to %2 bytes instead")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)))
                      .arg(fileLimit);
    // Set even when the mount failed: isValid() then holds although errorText() is not empty.
    m_path = path;
}

SmallDisk::~SmallDisk()
{
    // Unmounted first, since a mount point cannot be removed; MNT_DETACH succeeds even while files
    // there are open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
}

SmallDisk::Full::Full(const SmallDisk& disk)
{
    if (disk.m_mounted || !disk.isValid())
        return;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    m_oldLimit = limit.rlim_cur;
    // A write past the limit then fails with EFBIG instead of killing the
    // process.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(disk.m_fileLimit);
    m_active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

SmallDisk::Full::~Full()
{
    if (!m_active)
        return;
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_oldLimit);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Comes after the limit is raised, so that no write meets the low limit with the old handler
    // back.
    std::signal(SIGXFSZ, m_oldHandler);
}
