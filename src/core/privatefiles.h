#pragma once

#include <QString>

// The program's own files (settings, log, instrument mirror, pictures) are
// readable by their owner only, and a folder it makes for them by its owner
// only: they hold the instrument's serial number, network address and whole
// setup, and the FTP account.
namespace PrivateFiles {

// Makes `dir` and any missing parent; each folder made here gets owner-only
// permissions. With `ownFolder`, an existing `dir` is restricted too (for
// the program's own settings folder, not for a folder the user chose).
bool makeFolder(const QString& dir, bool ownFolder);

// Restricts an existing file to its owner (read and write).
bool restrict(const QString& path);

} // namespace PrivateFiles
