#pragma once

#include <QIcon>
#include <QString>

// Rules shared by both sides of the file manager: the type key of an entry
// ("dir", "file" or the lower-case suffix of its name), the size text of the
// instrument side and the entry icons.
namespace FileTypes {

// "dir" for a folder; otherwise the empty text for an empty name, the text
// after the name's last "." in lower case when that "." is neither its
// first nor its last character (archive.tar.GZ gives gz), else "file".
QString typeKey(const QString& name, bool isDir);

// "%1 bytes" below 1024 (and for negative sizes), else KB, MB or GB with one
// decimal; the unit words are not translated.
QString sizeText(qint64 size);

enum class Icon { Folder, Jpg, Csv, Txt, Other };

// The entry icons, loaded once at the first request and kept for the life of
// the program.
QIcon icon(Icon which);

} // namespace FileTypes
