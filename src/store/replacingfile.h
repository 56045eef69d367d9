#pragma once

#include <QFile>
#include <QString>

// A file written under a temporary name in its target's folder and renamed
// onto the target only once it is whole: a reader of the target sees either
// the earlier file or the complete new one, never a part of it. A file that
// is not committed is removed, and the earlier one stays as it was.
//
// Unlike QSaveFile, commit() does not wait until the data is on disk: the
// renamed file reaches the disk with the system's own write-back. What is
// written here can always be made again from its source, which this class
// never touches, so a power cut costs at most a file to convert again.
class ReplacingFile
{
public:
    explicit ReplacingFile(const QString& target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file, with a name nobody else can have picked.
    bool open();
    bool isOpen() const { return m_file.isOpen(); }
    // Writes all of `size` bytes straight to the file (no buffer of its own).
    bool write(const char* data, qint64 size);
    // Bytes written so far.
    qint64 pos() const { return m_written; }
    int handle() const { return m_file.handle(); }
    // Closes the temporary file and renames it onto the target (replacing
    // an existing file in one step); on any failure the temporary file goes
    // and the target is left as it was.
    bool commit();
    // Removes the temporary file; the target is left as it was.
    void discard();

    QString target() const { return m_target; }
    // Why the last open, write or commit failed.
    QString errorString() const { return m_error; }

    // Removes the temporary files of earlier writers that ended before
    // their commit (a killed process) from `folder`: those of targets with
    // the suffix given, and only while no writer holds them.
    static void removeLeftovers(const QString& folder, const QString& suffix);

private:
    bool failed(const QString& why);

    QString m_target;
    QFile m_file;
    qint64 m_written = 0;
    QString m_error;
};
