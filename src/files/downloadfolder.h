#pragma once

#include <QString>
#include <QStringList>

// The folders that hold the instrument's files downloaded for a format
// transfer: each transfer gets a new, empty one below the temporary
// location, so a file of the user's with the same name is never replaced,
// nor deleted with the copies once they are converted.
namespace DownloadFolder {

// Makes a new folder; empty when none could be made.
QString create();

// Whether `file` lies directly in such a folder.
bool holds(const QString& file);

// Removes the copies and then their folder, when it is such a folder and
// nothing else is left in it. Files elsewhere are not touched.
void removeCopies(const QStringList& copies);

} // namespace DownloadFolder
