#include "shell/freedmemory.h"

#include <QFile>
#include <QPixmapCache>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace FreedMemory {

void giveBack()
{
    // Every picture loaded from a file stays in Qt's picture cache too,
    // long after its dialog or page is gone (the splash screen's, the
    // connection dialog's); those in use keep their own copy, the others
    // are loaded again when next needed.
    QPixmapCache::clear();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

qint64 residentKib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace FreedMemory
