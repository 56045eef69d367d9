#include "store/replacingfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// More links than this in a chain is a loop, as the system itself counts.
constexpr int kMostLinks = 40;

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a file system without the call says.
bool lacksCall(int error)
{
    return error == EINVAL || error == ENOSYS || error == EPERM || error == EOPNOTSUPP;
}

// The folder part of a path as it stands: no ".." is resolved by its text,
// which would be wrong below a linked folder.
QByteArray folderOf(const QByteArray& path)
{
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// The file at the end of a chain of symbolic links (the path itself when it
// is no link, or the last name of a chain that ends nowhere); empty, with the
// reason in `why`, for a chain that loops.
QByteArray endOfLinks(const QByteArray& path, QString* why)
{
    QByteArray at = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat st;
        if (::lstat(at.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        QByteArray to(int(qMax<off_t>(st.st_size, 255)) + 1, Qt::Uninitialized);
        const ssize_t n = ::readlink(at.constData(), to.data(), size_t(to.size()));
        if (n < 0 || n >= to.size())
            return at;
        to.truncate(int(n));
        at = to.startsWith('/') ? to : folderOf(at) + '/' + to;
    }
    *why = systemError(ELOOP);
    return QByteArray();
}

// The texts a user reads are shown by the conversion, in its words.
QString says(const char* text)
{
    return QCoreApplication::translate("KvtFile", text);
}

// The earlier file's mode given to the new one. A file system without the
// call (fusefat: ENOSYS) keeps no modes, so the earlier file had none of its
// own to lose; nor is anything lost where the new file shows that mode
// already (one mode for every file, as vfat shows). Only a distinct mode
// refused where modes are kept (EPERM) is a loss, with its errno in `error`.
bool keepMode(int fd, mode_t mode, int* error)
{
    if (::fchmod(fd, mode) == 0)
        return true;
    *error = errno;
    struct stat now;
    return *error == ENOSYS || *error == EOPNOTSUPP ||
           (::fstat(fd, &now) == 0 && (now.st_mode & 07777) == mode);
}

QByteArray selfLink(int fd)
{
    return "/proc/self/fd/" + QByteArray::number(fd);
}

QByteArray randomName(const QByteArray& folder)
{
    return folder + "/.vantrel-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16) + ".part";
}

} // namespace

namespace {

// The bytes of a file's start and end that tell a file from another with
// the same size and times.
constexpr qint64 kSampleBytes = 4096;

qint64 nanoseconds(const struct timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

// A file's status as one look found it.
struct FileLook
{
    struct stat st = {};
};

namespace {

// How a status is asked for.
enum class Ask
{
    Kept,  // what the kernel holds, without asking the file system
    Usual, // as stat() asks
    Fresh  // of the file system past the kernel's cache (a share keeps
           // what it was told for a while)
};

// The status of what `path` names relative to `dirfd` (`fd` itself with an
// empty path and AT_EMPTY_PATH).
bool statusOf(int dirfd, const char* path, int flags, Ask ask, FileLook* look)
{
    struct stat* st = &look->st;
    const int sync = ask == Ask::Fresh  ? AT_STATX_FORCE_SYNC
                     : ask == Ask::Kept ? AT_STATX_DONT_SYNC
                                        : AT_STATX_SYNC_AS_STAT;
    struct statx x;
    if (::statx(dirfd, path, flags | sync, STATX_BASIC_STATS, &x) != 0) {
        if (errno != ENOSYS)
            return false;
        return (path[0] ? ::fstatat(dirfd, path, st, flags & AT_SYMLINK_NOFOLLOW) : ::fstat(dirfd, st)) == 0;
    }
    *st = {};
    st->st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    st->st_ino = ino_t(x.stx_ino);
    st->st_mode = mode_t(x.stx_mode);
    st->st_nlink = nlink_t(x.stx_nlink);
    st->st_size = off_t(x.stx_size);
    st->st_mtim = {time_t(x.stx_mtime.tv_sec), long(x.stx_mtime.tv_nsec)};
    st->st_ctim = {time_t(x.stx_ctime.tv_sec), long(x.stx_ctime.tv_nsec)};
    return true;
}

// The file `path` names, opened to be read, where it is a regular file
// `size` bytes long; -1 where it is not (with `*gone` set where that is
// because no file has the name any more). Whatever else another program
// put under the name (a FIFO, a device) is not opened where the file system
// still asked tells what it is, and is never waited for where it is opened.
int openAsked(const QByteArray& path, qint64 size, bool* gone, FileLook* opened = nullptr)
{
    const auto noted = [gone] {
        if (gone)
            *gone = errno == ENOENT || errno == ESTALE;
    };
    // A kernel keeping a status from before the other program's change would
    // take the name for the file it was and have the share open it on its
    // server, where a FIFO holds the server's side for every program: what
    // the name holds is asked first (sshfs's own cache still answers from
    // before, for its seconds).
    FileLook asked;
    if (!statusOf(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, Ask::Fresh, &asked)) {
        noted();
        return -1;
    }
    if (!S_ISREG(asked.st.st_mode) || qint64(asked.st.st_size) != size)
        return -1;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        noted();
        return -1;
    }
    // What was opened is what is judged: the name may have changed hands
    // since it was asked.
    FileLook own;
    FileLook& look = opened ? *opened : own;
    if (!statusOf(fd, "", AT_EMPTY_PATH, Ask::Fresh, &look) || !S_ISREG(look.st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads `size` bytes at `at` into `out`; false where they cannot be had.
bool readAt(int fd, qint64 at, qint64 size, QByteArray* out, bool* gone)
{
    out->resize(int(size));
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::pread(fd, out->data() + done, size_t(size - done), off_t(at + done));
        if (n > 0) {
            done += n;
        } else if (n == 0 || errno != EINTR) {
            if (n < 0 && gone)
                *gone = errno == ENOENT || errno == ESTALE;
            return false;
        }
    }
    return true;
}

// Up to kSampleBytes of the start and of the end of the file `fd` holds,
// `size` bytes long.
bool sampleAt(int fd, qint64 size, QByteArray* out, bool* gone)
{
    out->clear();
    for (const qint64 at : {qint64(0), qMax<qint64>(0, size - kSampleBytes)}) {
        QByteArray piece;
        if (!readAt(fd, at, qMin(size, kSampleBytes), &piece, gone))
            return false;
        *out += piece;
    }
    return true;
}

// The same of the file `path` names when `size` bytes long; false where it
// cannot be read.
bool sampleOf(const QByteArray& path, qint64 size, QByteArray* out, bool* gone = nullptr)
{
    const int fd = openAsked(path, size, gone);
    if (fd < 0)
        return false;
    const bool ok = sampleAt(fd, size, out, gone);
    ::close(fd);
    return ok;
}

// How much of a file one read takes while its digest is made: small enough
// that a question answered meanwhile is seen soon on a share far away.
constexpr qint64 kDigestPiece = 256 * 1024;

// Whether two looks saw the file in the same state: its kind, size and
// times, the change time with them (every change of the content moves it).
bool sameState(const FileLook& a, const FileLook& b)
{
    return (a.st.st_mode & S_IFMT) == (b.st.st_mode & S_IFMT) && a.st.st_size == b.st.st_size &&
           nanoseconds(a.st.st_mtim) == nanoseconds(b.st.st_mtim) &&
           nanoseconds(a.st.st_ctim) == nanoseconds(b.st.st_ctim);
}

// A digest of the whole content of the file `fd` holds, where that file is
// in the state `expected` from the start of the read (`opened`, its status
// when opened) to its end: a file changed while it was read has no digest
// that tells what it was. False where it cannot be had, or when `stop`
// says so between two reads.
bool digestAt(int fd, const FileLook& opened, const FileLook& expected, QByteArray* out, bool* gone,
              const std::function<bool()>& stop = {})
{
    if (!sameState(opened, expected))
        return false;
    const qint64 size = qint64(expected.st.st_size);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    QByteArray piece;
    for (qint64 at = 0; at < size; at += kDigestPiece) {
        if ((stop && stop()) || !readAt(fd, at, qMin(kDigestPiece, size - at), &piece, gone))
            return false;
        hash.addData(piece);
    }
    // Nothing past the size looked at: the file did not grow meanwhile.
    char more;
    FileLook after;
    if (::pread(fd, &more, 1, off_t(size)) != 0 || !statusOf(fd, "", AT_EMPTY_PATH, Ask::Fresh, &after) ||
        !sameState(after, expected))
        return false;
    *out = hash.result();
    return true;
}

// The same of the file `path` names.
bool digestOf(const QByteArray& path, const FileLook& expected, QByteArray* out, bool* gone,
              const std::function<bool()>& stop)
{
    FileLook opened;
    const int fd = openAsked(path, qint64(expected.st.st_size), gone, &opened);
    if (fd < 0)
        return false;
    const bool ok = digestAt(fd, opened, expected, out, gone, stop);
    ::close(fd);
    return ok;
}

// What a name reaches now, the name itself where it is a link.
bool lookNow(const QByteArray& path, FileLook* look)
{
    return statusOf(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, Ask::Fresh, look);
}

// How long the question waits for a status from the file system itself.
constexpr std::chrono::milliseconds kFreshLookWithin{1000};

// The status of the file `held` holds, asked of the file system itself,
// where it answers within kFreshLookWithin. A look it holds longer ends on
// its own thread, which keeps the file held until then.
bool freshLook(const std::shared_ptr<const int>& held, FileLook* look)
{
    struct Asked
    {
        std::mutex mutex;
        std::condition_variable answered;
        bool done = false;
        bool ok = false;
        FileLook look;
    };
    const auto asked = std::make_shared<Asked>();
    try {
        std::thread([asked, held] {
            FileLook found;
            const bool ok = statusOf(*held, "", AT_EMPTY_PATH, Ask::Fresh, &found);
            const std::lock_guard<std::mutex> lock(asked->mutex);
            asked->done = true;
            asked->ok = ok;
            asked->look = found;
            asked->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return false; // no thread to be had: what the kernel kept
    }
    std::unique_lock<std::mutex> lock(asked->mutex);
    if (!asked->answered.wait_for(lock, kFreshLookWithin, [&] { return asked->done; }) || !asked->ok)
        return false;
    *look = asked->look;
    return true;
}

} // namespace

FileIdentity FileIdentity::of(const QString& path)
{
    FileIdentity id = held(path);
    id.takeSample(path);
    return id;
}

FileIdentity FileIdentity::held(const QString& path)
{
    FileIdentity id;
    id.m_askedNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    const QByteArray name = QFile::encodeName(path);
    // O_PATH holds the file without opening its content: no permission
    // to read it is needed, and no file system is asked to open it.
    const int fd = ::open(name.constData(), O_PATH | O_CLOEXEC);
    FileLook look;
    if (fd >= 0) {
        id.exists = true;
        id.m_held = std::shared_ptr<const int>(new int(fd), [](const int* held) {
            ::close(*held);
            delete held;
        });
        // What the user is asked about is the file as the file system
        // itself has it now, asked as the yes asks it: a file another
        // program puts under the name from now on differs. What the kernel
        // kept of it would not do: on a share that keeps a status (sshfs's
        // attr_timeout, NFS's attribute cache) it can be from before the
        // last bytes or the rename of any program's write through the
        // mount (an earlier conversion's, this start's or an earlier
        // one's) reached the server, and would look changed at the yes.
        // That is one round trip more than the look-up, before the
        // question, whatever the file's size.
        // But a share that stops answering just then (a name the kernel
        // still knows needs no look-up) must not hold the question: after
        // kFreshLookWithin the user is asked about what the kernel kept,
        // and can still say no. The status that comes later is not taken:
        // the question is shown by then, and a file put under the name
        // meanwhile is not the one asked about.
        const bool kept = statusOf(fd, "", AT_EMPTY_PATH, Ask::Kept, &look);
        FileLook fresh;
        if (freshLook(id.m_held, &fresh))
            id.note(fresh);
        else if (kept)
            id.note(look);
    } else if (errno != ENOENT && errno != ENOTDIR) {
        // Not held (no descriptor left, no permission to the folder): the
        // look at its status tells.
        id.exists = statusOf(AT_FDCWD, name.constData(), 0, Ask::Fresh, &look);
        if (id.exists)
            id.note(look);
    }
    return id;
}

void FileIdentity::note(const FileLook& look)
{
    const struct stat& st = look.st;
    device = quint64(st.st_dev);
    inode = quint64(st.st_ino);
    m_size = qint64(st.st_size);
    m_modifiedNs = nanoseconds(st.st_mtim);
    m_changedNs = nanoseconds(st.st_ctim);
    m_links = qint64(st.st_nlink);
    m_kind = quint32(st.st_mode & S_IFMT);
}

FileLook FileIdentity::noted() const
{
    FileLook look;
    look.st.st_dev = dev_t(device);
    look.st.st_ino = ino_t(inode);
    look.st.st_mode = m_kind;
    look.st.st_nlink = nlink_t(m_links);
    look.st.st_size = off_t(m_size);
    look.st.st_mtim = {time_t(m_modifiedNs / 1000000000), long(m_modifiedNs % 1000000000)};
    look.st.st_ctim = {time_t(m_changedNs / 1000000000), long(m_changedNs % 1000000000)};
    return look;
}

void FileIdentity::takeSample(const QString& path, const std::function<bool()>& stop)
{
    if (!exists)
        return;
    const QByteArray name = QFile::encodeName(path);
    if (m_size < 0) {
        // The look's status was not to be had: the file's own, now.
        FileLook look;
        if (!(m_held && statusOf(*m_held, "", AT_EMPTY_PATH, Ask::Fresh, &look)) &&
            !statusOf(AT_FDCWD, name.constData(), 0, Ask::Fresh, &look))
            return;
        note(look);
    }
    if (m_kind != S_IFREG)
        return;
    // The status stays the look's: a file put under the name since then
    // has other bytes and another status, which the yes compares. What the
    // name holds now is read only where it is a regular file of that size
    // (see openAsked). The ends first, which the yes reads again: they are
    // soon had, also from a share far away.
    FileLook opened;
    const int fd = openAsked(name, m_size, nullptr, &opened);
    if (fd < 0)
        return;
    m_sampled = sampleAt(fd, m_size, &m_sample, nullptr);
    // Then the whole content's digest, which alone tells an edit in the
    // middle whose times were put back from a change of the file's rights
    // or attributes (both move only the change time). It is the asked
    // file's only where the file was in the asked state from the read's
    // start to its end; one given up (the question answered first, a large
    // file on a share far away) leaves none.
    m_digested = m_sampled && digestAt(fd, opened, noted(), &m_digest, nullptr, stop);
    ::close(fd);
}

bool FileIdentity::is(const FileLook& now, const QByteArray& path, bool renamedHere,
                      const std::function<bool()>& stop) const
{
    return isAsIt(now, path, renamedHere, false, nullptr, stop);
}

bool FileIdentity::isAsIt(const FileLook& now, const QByteArray& path, bool renamedHere, bool bytes,
                          bool* gone, const std::function<bool()>& stop) const
{
    if (!exists)
        return false;
    // A file held keeps its number while held: a name that reaches
    // another number reaches another file. The same number tells nothing
    // where a share numbers by the name (sshfs), nor does another number
    // where a layer shows its disk's own (use_ino over exFAT or FAT, which
    // renumbers even a held file at its next look-up): the file must also
    // be as it was.
    struct stat held;
    const bool holds = m_held && ::fstat(*m_held, &held) == 0;
    if (holds && !sameFile(held, now.st))
        return false;
    const bool numbered = quint64(now.st.st_dev) == device && quint64(now.st.st_ino) == inode;
    // The bytes are read where the number is another, or when asked: a
    // file read right before it is renamed over can stay hidden for good
    // on a share (see createTarget), so the commit reads none where the
    // status can tell.
    return (numbered || holds) && unchanged(now, path, numbered, renamedHere, bytes || !numbered, gone, stop);
}

bool FileIdentity::stillAt(const QString& path, const std::function<bool()>& stop) const
{
    const QByteArray name = QFile::encodeName(path);
    FileLook now;
    if (!statusOf(AT_FDCWD, name.constData(), 0, Ask::Fresh, &now))
        return true; // nothing under the name: nothing of another's is replaced
    // A share may answer the name with what it kept of a file its server
    // deleted (sshfs keeps a status for a while), whose bytes are then not
    // to be had: nothing is under the name either. The commit's own look
    // right before its rename still decides what is replaced.
    bool gone = false;
    return isAsIt(now, name, false, true, &gone, stop) || gone;
}

FileIdentity::Likeness FileIdentity::sameStatus(const FileLook& now, bool numbered, bool renamedHere) const
{
    // A program can give its file the agreed size and modification time
    // (cp -p, touch -r, rsync -t), not its change time: a file made or
    // renamed into the name has its own.
    if (qint64(now.st.st_size) != m_size || nanoseconds(now.st.st_mtim) != m_modifiedNs ||
        quint32(now.st.st_mode & S_IFMT) != m_kind)
        return Likeness::Other;
    // But what moves the change time alone (rights, extended attributes,
    // the access time, a link made and removed, times put back by a
    // backup) leaves the content as it was, and the file as the user was
    // asked about it; so does an edit whose times were put back. A moved
    // change time of the file still numbered as noted leaves it to the
    // whole content, compared with its digest (another number with it is
    // another file). It moves with the caller's own rename, and with the
    // file's links (one of this program's own names going: FUSE removes a
    // hidden one once its close arrives), neither of which is another file.
    const qint64 changed = nanoseconds(now.st.st_ctim);
    const bool linksMoved = qint64(now.st.st_nlink) != m_links;
    if (renamedHere || linksMoved || changed == m_changedNs || (m_sameSince && changed == m_sameSince))
        return Likeness::Same;
    return numbered && m_digested ? Likeness::BytesTell : Likeness::Other;
}

bool FileIdentity::unchanged(const FileLook& now, const QByteArray& path, bool numbered, bool renamedHere,
                             bool bytes, bool* gone, const std::function<bool()>& stop) const
{
    if (m_size < 0)
        return numbered;
    const Likeness likeness = sameStatus(now, numbered, renamedHere);
    if (likeness == Likeness::Other)
        return false;
    if (likeness == Likeness::BytesTell) {
        // A read called off between two pieces (the conversion cancelled:
        // a window closed, the program told to end) has not found the asked
        // content, and the file is not replaced.
        QByteArray digest;
        if (!digestOf(path, now, &digest, gone, stop) || digest != m_digest)
            return false;
        // Its content is the asked one with this change time: a later look
        // that finds the same need not read it all again.
        m_sameSince = nanoseconds(now.st.st_ctim);
        return true;
    }
    // Bytes that could not be read when noted (no permission to read the
    // file) leave its number to tell it.
    if (!m_sampled)
        return numbered;
    if (!bytes)
        return numbered;
    QByteArray sample;
    return sampleOf(path, m_size, &sample, gone) && sample == m_sample;
}

ReplacingFile::ReplacingFile(const QString& target) : ReplacingFile(target, FileIdentity::of(target)) {}

ReplacingFile::ReplacingFile(const QString& target, const FileIdentity& agreed) : m_agreed(agreed)
{
    // A chain of symbolic links keeps pointing where it did: the file at
    // its end is the one replaced.
    const QByteArray end = endOfLinks(QFile::encodeName(target), &m_error);
    m_target = end.isEmpty() ? QString() : QFile::decodeName(end);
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

bool ReplacingFile::refuse(Refusal why)
{
    m_refusal = why;
    return failed(why == Refusal::Appeared
                      ? says(QT_TRANSLATE_NOOP("KvtFile", "a file appeared under the name meanwhile"))
                      : says(QT_TRANSLATE_NOOP("KvtFile", "the file under the name was changed meanwhile")));
}

bool ReplacingFile::open()
{
    discard();
    m_written = 0;
    m_refusal = Refusal::None;
    m_changedNs = 0;
    if (m_target.isEmpty())
        return false; // the reason was set when the links were followed
    m_error.clear();
    m_warnings.clear();
    const QByteArray folder = folderOf(QFile::encodeName(m_target));
    if (m_kind == Temporary::Unnamed) {
        m_fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // File systems without unnamed files say so in several ways.
        if (m_fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            m_error = systemError(errno);
            return false;
        }
    }
    if (m_fd < 0 && !openNamed(QFile::decodeName(folder)))
        return false;
    // An existing file keeps its permissions; a new one gets the usual ones
    // a created file has (so does the new one where the file system cannot
    // set them, which the commit's warnings say where a mode was lost).
    struct stat st;
    int error = 0;
    if (m_agreed.exists && ::stat(QFile::encodeName(m_target).constData(), &st) == 0 &&
        !keepMode(m_fd, st.st_mode & 07777, &error))
        m_warnings << says(QT_TRANSLATE_NOOP("KvtFile",
                                             "the permissions of the earlier file could not be kept: %1"))
                          .arg(systemError(error));
    return true;
}

bool ReplacingFile::openNamed(const QString& folder)
{
    // Hidden, in the target's folder (the rename is then a single step),
    // short whatever the target's name, and named by 64 random bits: the
    // creation fails rather than open a file that is already there.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray name = randomName(QFile::encodeName(folder));
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_name = name;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    m_error = systemError(errno);
    return false;
}

bool ReplacingFile::write(const char* data, qint64 size)
{
    if (m_fd < 0)
        return failed(m_error.isEmpty() ? says(QT_TRANSLATE_NOOP("KvtFile", "the file is not open"))
                                        : m_error);
    // A write cut short (the disk filled up) tells why only when the rest
    // is tried again.
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return failed(systemError(n < 0 ? errno : ENOSPC));
        done += n;
        m_written += n;
    }
    return true;
}

bool ReplacingFile::reaches(const QByteArray& name, int fd)
{
    struct stat byName;
    struct stat byHandle;
    return ::lstat(name.constData(), &byName) == 0 && ::fstat(fd, &byHandle) == 0 &&
           sameFile(byName, byHandle);
}

bool ReplacingFile::nameOurs(QByteArray* name)
{
    if (!m_name.isEmpty()) {
        *name = m_name;
        return true;
    }
    // An unnamed file gets a hidden name for the moment of the exchange.
    const QByteArray folder = folderOf(QFile::encodeName(m_target));
    const QByteArray self = selfLink(m_fd);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray candidate = randomName(folder);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, candidate.constData(), AT_SYMLINK_FOLLOW) == 0 ||
            ::linkat(m_fd, "", AT_FDCWD, candidate.constData(), AT_EMPTY_PATH) == 0) {
            m_name = candidate;
            *name = candidate;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    m_error = systemError(errno);
    return false;
}

// Gives the file the target's name, which must still be free: a file that
// took it meanwhile is never replaced.
bool ReplacingFile::createTarget(const QByteArray& from)
{
    const QByteArray to = QFile::encodeName(m_target);
    if (from.isEmpty()) {
        const QByteArray self = selfLink(m_fd);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno != EEXIST && ::linkat(m_fd, "", AT_FDCWD, to.constData(), AT_EMPTY_PATH) == 0))
            return true;
        return errno == EEXIST ? refuse(Refusal::Appeared) : failed(systemError(errno));
    }
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        m_name.clear();
        return true;
    }
    if (errno == EEXIST)
        return refuse(Refusal::Appeared);
    if (errno != EINVAL && errno != ENOSYS)
        return failed(systemError(errno));
    // No such rename here: a second name, which cannot replace anything,
    // then the first one goes while the file is still open. FUSE keeps a
    // name unlinked from an open file as .fuse_hidden* and removes it when
    // the close arrives. Unlinked after our close (which reaches the file
    // system only later, on its own), the name can meet that close on its
    // way (sshfs): FUSE still takes the file for open and hides the name,
    // the close has passed already, and the hidden name stays for good.
    if (::link(from.constData(), to.constData()) == 0) {
        if (::unlink(from.constData()) != 0)
            m_warnings << says(QT_TRANSLATE_NOOP("KvtFile", "its hidden copy %1 could not be removed: %2"))
                              .arg(QFile::decodeName(from), systemError(errno));
        m_name.clear();
        return true;
    }
    if (errno == EEXIST)
        return refuse(Refusal::Appeared);
    return lacksCall(errno) ? takeReserved(from) : failed(systemError(errno));
}

// Without links and rename flags: the name is taken by an empty file,
// created only where no file is, and the text is renamed over it once it is
// certain that the name still holds that empty file. A file saved under the
// name before that is kept; what is left is the moment between that check
// and the rename, and the one between the creation and the hold below.
bool ReplacingFile::takeReserved(const QByteArray& from)
{
    const QByteArray to = QFile::encodeName(m_target);
    // Made without being opened: FUSE keeps a file that is still open when
    // something is renamed over it as .fuse_hidden* until its close arrives,
    // which is after close() has returned.
    if (::mknod(to.constData(), S_IFREG | 0666, 0) != 0) {
        if (errno == EEXIST)
            return refuse(Refusal::Appeared);
        if (!lacksCall(errno))
            return failed(systemError(errno));
        const int made = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (made < 0)
            return errno == EEXIST ? refuse(Refusal::Appeared) : failed(systemError(errno));
        ::close(made);
    }
    // Held without its content until the rename, which keeps its number
    // where the file system would renumber it.
    const int reserved = ::open(to.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (reserved < 0)
        return refuse(Refusal::Appeared); // gone or replaced already
    struct stat mine;
    struct stat now;
    const auto stillOurs = [&] {
        return ::fstat(reserved, &mine) == 0 && S_ISREG(mine.st_mode) && ::lstat(to.constData(), &now) == 0 &&
               sameFile(mine, now) && now.st_size == 0;
    };
    const bool ours = stillOurs();
    const bool placed = ours && std::rename(from.constData(), to.constData()) == 0;
    const int error = errno;
    // A failed rename leaves the reservation, which goes only while it is
    // still ours; a file put there between that check and the unlink would
    // go with it (without links there is no removal by handle).
    if (!placed && ours && stillOurs())
        ::unlink(to.constData());
    ::close(reserved);
    if (placed) {
        m_name.clear();
        return true;
    }
    return ours ? failed(systemError(error)) : refuse(Refusal::Appeared);
}

// Puts the file in the place of the agreed one, and only of that one.
bool ReplacingFile::replaceTarget()
{
    QByteArray ours;
    if (!nameOurs(&ours))
        return failed(m_error);
    const QByteArray to = QFile::encodeName(m_target);
    // The two swap places in one step; what then holds our hidden name is
    // checked, and swapped back should it not be the agreed file.
    if (::renameat2(AT_FDCWD, ours.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        FileLook old;
        if (statusOf(AT_FDCWD, ours.constData(), AT_SYMLINK_NOFOLLOW, Ask::Usual, &old) &&
            m_agreed.is(old, ours, true, m_stop)) {
            if (::unlink(ours.constData()) != 0)
                m_warnings << says(
                                  QT_TRANSLATE_NOOP(
                                      "KvtFile", "the earlier file could not be removed and stays as %1: %2"))
                                  .arg(QFile::decodeName(ours), systemError(errno));
            m_name.clear();
            return true;
        }
        if (::renameat2(AT_FDCWD, ours.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0) {
            // Both stay: theirs under our hidden name, which is kept.
            m_name.clear();
            return failed(
                says(QT_TRANSLATE_NOOP("KvtFile",
                                       "the file under the name was changed meanwhile; it is kept as %1"))
                    .arg(QFile::decodeName(ours)));
        }
        return refuse(Refusal::Changed);
    }
    if (errno == ENOENT)
        return createTarget(ours); // the agreed file went meanwhile
    if (errno != EINVAL && errno != ENOSYS)
        return failed(systemError(errno));
    // No exchange here: the target is checked right before a plain rename.
    FileLook now;
    if (!lookNow(to, &now))
        return createTarget(ours);
    if (!m_agreed.is(now, to, false, m_stop)) {
        m_changedNs = qMax(nanoseconds(now.st.st_mtim), nanoseconds(now.st.st_ctim));
        return refuse(Refusal::Changed);
    }
    if (std::rename(ours.constData(), to.constData()) != 0)
        return failed(systemError(errno));
    m_name.clear();
    return true;
}

bool ReplacingFile::commit()
{
    if (m_fd < 0)
        return failed(m_error.isEmpty() ? says(QT_TRANSLATE_NOOP("KvtFile", "the file is not open"))
                                        : m_error);
    // A named file is what a file system without unnamed files gets, often
    // one on the network, which may tell of a failed write only when the
    // data leaves: that happens before the file takes the target's place.
    if (!m_name.isEmpty() && ::fdatasync(m_fd) != 0)
        return failed(systemError(errno));
    FileLook now;
    const bool taken = lookNow(QFile::encodeName(m_target), &now);
    bool placed;
    if (taken && !m_agreed.exists)
        placed = refuse(Refusal::Appeared);
    else if (taken && !m_agreed.is(now, QFile::encodeName(m_target), false, m_stop)) {
        m_changedNs = qMax(nanoseconds(now.st.st_mtim), nanoseconds(now.st.st_ctim));
        placed = refuse(Refusal::Changed);
    }
    else
        placed = taken ? replaceTarget() : createTarget(m_name);
    if (!placed)
        return false;
    // The file has its place while still open; only now is it closed. A
    // close that fails now (a network file system telling of a write it
    // could not make) cannot undo that: the file is in place, and is said to
    // be so, with the failure.
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR)
        m_warnings << says(QT_TRANSLATE_NOOP("KvtFile", "closing it failed: %1")).arg(systemError(errno));
    return true;
}

void ReplacingFile::discard()
{
    if (m_fd < 0)
        return;
    // A hidden name goes only while it still reaches this very file, and
    // before the file is closed: FUSE removes what it hides at the close
    // only for a name unlinked before it (see createTarget).
    if (!m_name.isEmpty() && reaches(m_name, m_fd))
        ::unlink(m_name.constData());
    m_name.clear();
    ::close(m_fd);
    m_fd = -1;
}
