#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>

// Copies or moves one file or folder tree on the computer, in-process (no
// shell), in whatever thread calls `run`. A copy goes into a folder under
// the entry's own name, replaces files of the same name, merges into
// folders of the same name, keeps hidden files and empty folders, and goes
// on after an error; a file is written under a temporary name and takes its
// real name only once complete, so a failed copy never leaves half a file
// nor spoils the one it was to replace. A move is a rename, or a copy
// followed by removal of the source when a rename cannot do it (another
// file system, a folder to merge into); the source is removed only after
// a copy without any error whose every file has been checked to be there
// with its full size. Every write and the final flush are checked, so a
// disk that fills up on the way fails the file it was writing. A copy that
// does not fit in the free space of the target is not begun.
class LocalFileJob : public QObject
{
    Q_OBJECT
public:
    enum Kind { Copy, Move, Trash };

    explicit LocalFileJob(QObject* parent = nullptr);
    ~LocalFileJob() override;

    // Runs one job to its end. `errors` are translated texts for the user;
    // none means success.
    void run(int kind, const QString& path, const QString& folder);
    // Moves each path to the trash, one after another; the progress counts
    // entries. Reported as a job of the kind Trash.
    void trash(const QStringList& paths);
    // Moves one path to the trash; false with a text for the user when it
    // could not be.
    static bool moveToTrash(const QString& path, QString* error);
    // Thread-safe: the running job stops at the next block, and every later
    // one fails at once.
    void cancel() { m_cancelled = true; }
    // Lets later jobs run again after a cancel.
    void resume() { m_cancelled = false; }

    QStringList errors() const { return m_errors; }

signals:
    void progress(qint64 done, qint64 total);
    void finished(int kind, bool ok, QStringList errors);

private:
    qint64 measure(const QString& path) const;
    bool hasRoomFor(qint64 bytes, const QString& source, const QString& folder);
    // Whether every file below `source` has a copy of its size at `target`
    // (an error names the first that has not).
    bool verifyCopy(const QString& source, const QString& target);
    void copyEntry(const QString& source, const QString& target);
    void copyFile(const QString& source, const QString& target);
    void copyLink(const QString& source, const QString& target);
    bool removeEntry(const QString& path);
    bool renameOver(const QString& source, const QString& target, int* errorCode);
    void advance(qint64 bytes);

    QStringList m_errors;
    qint64 m_done = 0;
    qint64 m_total = 0;
    QElapsedTimer m_progressClock;
    std::atomic<bool> m_cancelled{false};
};
