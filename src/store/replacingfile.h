#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct FileLook;

// Which file a name reaches, following symbolic links: the file itself,
// held (without reading it) for as long as any copy of this lives, or none
// when the name reaches nothing. A held file keeps its inode number also
// where the file system numbers a file anew each time it is read back
// after leaving the cache (vfat, FUSE): the number noted here would not do.
// Nor does a number prove the file everywhere: a share through FUSE's
// high-level library (sshfs) numbers by the name, and gives a file another
// machine renamed over it the number of the one it replaced. What tells
// the file there is what it was when noted: its size, times and bytes.
struct FileIdentity
{
    bool exists = false;
    quint64 device = 0; // as when it was noted
    quint64 inode = 0;

    static FileIdentity of(const QString& path);
    // The same in two steps, for a question that must not wait for a share:
    // held() looks the name up and holds what it reaches, noting its
    // status as the file system has it (a look-up and a status, whatever
    // the file's size; what the kernel kept where that status takes over a
    // second); takeSample() then notes its
    // bytes: the first and last ones, then a digest of them all, which
    // `stop` may call off between two reads (the question answered). Neither
    // belongs on the window's thread.
    static FileIdentity held(const QString& path);
    void takeSample(const QString& path, const std::function<bool()>& stop = {});
    // When held() looked (ns since the epoch, this computer's clock).
    qint64 askedNs() const { return m_askedNs; }
    // Whether `now` (what the name `path` reaches now) is this very file,
    // unchanged. `renamedHere`: the file was just given another name by the
    // caller, which moves its change time.
    // Where only the whole content can tell (the change time alone moved),
    // it is read; `stop` may call that read off between two pieces (the
    // conversion cancelled), and a read called off is not this file.
    bool is(const FileLook& now, const QByteArray& path, bool renamedHere = false,
            const std::function<bool()>& stop = {}) const;
    // Whether the name `path` reaches this very file, unchanged, or
    // nothing at all (it was deleted: nothing of it is lost).
    bool stillAt(const QString& path, const std::function<bool()>& stop = {}) const;

private:
    void note(const FileLook& look);
    // How a status compares with the one noted: another file's (or this
    // one changed), this very file's, or one only the bytes can tell.
    enum class Likeness
    {
        Other,
        Same,
        BytesTell
    };
    Likeness sameStatus(const FileLook& now, bool numbered, bool renamedHere) const;
    // `gone`: set when the bytes could not be read because no file has the
    // name any more.
    bool isAsIt(const FileLook& now, const QByteArray& path, bool renamedHere, bool bytes,
                bool* gone = nullptr, const std::function<bool()>& stop = {}) const;
    bool unchanged(const FileLook& now, const QByteArray& path, bool numbered, bool renamedHere,
                   bool bytes, bool* gone, const std::function<bool()>& stop) const;
    // The status noted, as a look.
    FileLook noted() const;

    std::shared_ptr<const int> m_held; // the descriptor that holds it
    // What the file was when noted: its kind, size, modification and
    // change times, first and last bytes and a digest of them all (none
    // where they could not be read).
    qint64 m_askedNs = 0;
    qint64 m_size = -1;
    qint64 m_modifiedNs = 0;
    qint64 m_changedNs = 0;
    qint64 m_links = 0;
    quint32 m_kind = 0;
    QByteArray m_sample;
    bool m_sampled = false;
    QByteArray m_digest;
    bool m_digested = false;
    // A later change time at which the whole content was found to be the
    // noted one (0: none).
    mutable qint64 m_sameSince = 0;
};

// A file written beside its target and put in the target's place only once
// it is whole: a reader of the target sees either the earlier file or the
// complete new one, never a part of it. A file that is not committed leaves
// nothing behind, and the earlier one stays as it was.
//
// The text goes to a file without a name (where the file system has them)
// that gets the target's name at the commit, so a writer that is killed
// leaves nothing to clean up and no folder is ever searched for leftovers.
// Elsewhere it goes to a hidden file of a random name, removed on failure.
//
// The commit replaces only the file the caller agreed to replace: when the
// target's name was free, a file that appeared there meanwhile is kept and
// the commit fails; when it held a file, only that same file is replaced.
//
// Unlike QSaveFile, commit() does not wait until the data is on disk: the
// placed file reaches the disk with the system's own write-back. What is
// written here can always be made again from its source, which this class
// never touches, so a power cut costs at most a file to convert again.
class ReplacingFile
{
public:
    // Replaces the file the target names now, if any.
    explicit ReplacingFile(const QString& target);
    // Replaces only `agreed` (a file the user agreed to replace); with
    // `agreed` none, the target's name must still be free at the commit.
    ReplacingFile(const QString& target, const FileIdentity& agreed);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    enum class Temporary
    {
        Unnamed,
        Named
    };
    // How the text is held until the commit: Unnamed falls back to Named
    // where the file system has no unnamed files. Set before open().
    void setTemporary(Temporary kind) { m_kind = kind; }

    bool open();
    bool isOpen() const { return m_fd >= 0; }
    // Writes all of `size` bytes straight to the file (no buffer of its own).
    bool write(const char* data, qint64 size);
    // Bytes written so far.
    qint64 pos() const { return m_written; }
    // Puts the file in the target's place while it is still open, then
    // closes it; on any failure the file goes and the target is left as it
    // was.
    bool commit();
    // Drops the file; the target is left as it was.
    void discard();
    // What the commit asks between two pieces of a whole read of the file
    // under the name (see FileIdentity::is): true calls the commit off,
    // and nothing is replaced.
    void setStop(const std::function<bool()>& stop) { m_stop = stop; }

    // The file replaced: the end of the target's chain of symbolic links,
    // which stay as they are.
    QString target() const { return m_target; }
    // Why the last open, write or commit failed.
    QString errorString() const { return m_error; }
    // What went otherwise than asked with a commit that put the file in
    // place: the file is there, but this is not as it should be.
    QStringList warnings() const { return m_warnings; }

    // Why a commit refused to replace what holds the target's name now.
    enum class Refusal
    {
        None,
        Appeared,
        Changed
    };
    Refusal refusal() const { return m_refusal; }
    // With Changed: when the file found under the name was last modified or
    // changed (ns since the epoch, the later of the two), 0 where unknown.
    qint64 changedNs() const { return m_changedNs; }

private:
    bool failed(const QString& why);
    bool refuse(Refusal why);
    bool openNamed(const QString& folder);
    bool nameOurs(QByteArray* name);
    bool createTarget(const QByteArray& from);
    bool takeReserved(const QByteArray& from);
    bool replaceTarget();
    // Whether `name` reaches the file `fd` holds.
    static bool reaches(const QByteArray& name, int fd);

    QString m_target;
    FileIdentity m_agreed;
    Temporary m_kind = Temporary::Unnamed;
    int m_fd = -1;
    QByteArray m_name; // the hidden name of a named file, while it has one
    qint64 m_written = 0;
    QString m_error;
    QStringList m_warnings;
    Refusal m_refusal = Refusal::None;
    qint64 m_changedNs = 0;
    std::function<bool()> m_stop;
};
