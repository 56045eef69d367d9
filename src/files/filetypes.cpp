/*
 * Derives the type key, size text and icon of a file entry; the functions don't call each other,
 * and only the icon table outlives a call.
 */
#include "files/filetypes.h"

namespace FileTypes {

QString typeKey(const QString& name, bool isDir)
{
    // Tested before the name, so a folder called data.csv still gives "dir".
    if (isDir)
        return QStringLiteral("dir");
    if (name.isEmpty())
        return QString();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // ".profile" (dot at 0) and "notes." (dot at 5, size 6) both fall through to "file".
    if (dot > 0 && dot < name.size() - 1)
        return name.mid(dot + 1).toLower();
    return QStringLiteral("file");
}

QString sizeText(qint64 size)
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = kb * 1024;
    constexpr qint64 gb = mb * 1024;
    if (size < kb)
        return QStringLiteral("%1 bytes").arg(size);
    // Largest unit first, since a size of at least gb would also pass the mb test.
    if (size >= gb)
        return QStringLiteral("%1 GB").arg(double(size) / double(gb), 0, 'f', 1);
    if (size >= mb)
        return QStringLiteral("%1 MB").arg(double(size) / double(mb), 0, 'f', 1);
    // 1536 gives "1.5 KB".
    return QStringLiteral("%1 KB").arg(double(size) / double(kb), 0, 'f', 1);
}

QIcon icon(Icon which)
{
    // Indexed by the enum's value, so the order here must match Icon's enumerators.
    static const QIcon icons[] = {
        QIcon(QStringLiteral(":/FileManager/folderIcon_normal.png")),
        QIcon(QStringLiteral(":/FileManager/fileIcon_jpg.png")),
        QIcon(QStringLiteral(":/FileManager/fileIcon_csv.png")),
        QIcon(QStringLiteral(":/FileManager/fileIcon_txt.png")),
        QIcon(QStringLiteral(":/FileManager/fileIcon_normal.png")),
    };
    return icons[int(which)];
}

} // namespace FileTypes
