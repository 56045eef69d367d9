#pragma once

// The file systems users write to, in the test that includes this header
// (in one source file of the executable only): the C library's file calls
// are taken over here, and for the files below one folder they answer as
// the chosen file system answers. Every other file is left to the real one.
//
// How to use it:
//   // a table of cases, one row per file system of the table:
//   for (const FsSeam::FileSystem& fs : FsSeam::fileSystems())
//       QTest::newRow(fs.name) << QByteArray(fs.name);
//   // in the test, for the folder the test writes to:
//   FsSeam::Below seam(dir.path(), FsSeam::fileSystem(name));
//   ...                  // the code under test meets that file system
//   FsSeam::evict();     // the cache let go: unheld files get new numbers
//   FsSeam::calls("link") // how often a call was refused below the folder
//   FsSeam::slowWrites(ms) // every write below the folder takes that long (a slow share)
//   FsSeam::watchThisThread(); ... FsSeam::watchedBytes() // what this thread read and wrote below the folder
//   FsSeam::beforeRead(act)  // act(at, size) runs once, before the first pread below the folder it accepts
// The row "local disk" changes nothing. A row sets, for each call, what it
// answers (an errno; 0 for "does it as usual"); see FileSystem below. Rows
// are added here, not in a test, so that every test meets the same ones.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace FsSeam {

// What a file system does where it differs from a local disk.
struct FileSystem
{
    const char* name;
    int renameFlags = 0; // renameat2 with flags (NOREPLACE, EXCHANGE) fails so
    int link = 0;        // link and linkat (to a name below the folder) fail so
    int unnamed = 0;     // open with O_TMPFILE fails so
    bool renumbers = false; // a file nobody holds open gets a new inode number at evict()
    qint64 quota = -1;   // bytes that writes below the folder may add; then EDQUOT
    int closeWritten = 0; // close of a file open for writing fails so (and closes it)
    int chmod = 0;       // fchmod and chmod fail so
    int unlink = 0;      // unlink fails so
    bool coarseTimes = false; // stat shows times in whole seconds, the change time the modification time
    // While a file is open for writing, reads of it give zeros (as fusefat
    // before the file's close), and a handle that wrote and then read
    // writes zeros from then on.
    bool zerosBeforeClose = false;
    bool accessMovesModified = false; // setting the access time sets the modification time to now (sshfs)
    // The status of an open file is asked by the name it was opened under,
    // as shares through FUSE's high-level library (sshfs) answer it: once
    // the name is gone (deleted or renamed by the server) it fails with
    // ENOENT, or tells of the file now under the name.
    bool statByName = false;
};

inline const std::vector<FileSystem>& fileSystems()
{
    static const std::vector<FileSystem> table = [] {
        std::vector<FileSystem> t;
        t.reserve(64); // the rows' references stay good while they are filled in
        auto row = [&t](const char* name) -> FileSystem& {
            t.push_back(FileSystem{name});
            return t.back();
        };
        row("local disk");
        row("no rename flags").renameFlags = EINVAL;
        // An unnamed file gets its name only by a link: without links
        // there are none.
        for (int error : {EPERM, ENOSYS}) {
            FileSystem& f = row(error == EPERM ? "no link EPERM" : "no link ENOSYS");
            f.link = error;
            f.unnamed = EOPNOTSUPP;
            FileSystem& g = row(error == EPERM ? "no link, no rename flags EPERM" : "no link, no rename flags ENOSYS");
            g.link = error;
            g.unnamed = EOPNOTSUPP;
            g.renameFlags = EINVAL;
        }
        row("no unnamed files EOPNOTSUPP").unnamed = EOPNOTSUPP;
        row("no unnamed files EISDIR").unnamed = EISDIR;
        {
            // A FUSE passthrough: none of the three, and numbers that change.
            FileSystem& f = row("fuse passthrough");
            f.renameFlags = EINVAL;
            f.link = ENOSYS;
            f.unnamed = EOPNOTSUPP;
            f.renumbers = true;
        }
        row("inode renumbered").renumbers = true;
        row("EDQUOT").quota = 4096;
        row("close fails after rename").closeWritten = EIO;
        row("no permissions EPERM").chmod = EPERM; // vfat, exFAT
        row("unlink fails EIO").unlink = EIO;
        {
            // exFAT through FUSE: times of whole seconds and no change time
            // of its own, nor links, unnamed files or rename flags.
            FileSystem& f = row("exFAT through FUSE");
            f.coarseTimes = true;
            f.unnamed = EOPNOTSUPP;
            f.link = EPERM;
            f.renameFlags = EINVAL;
        }
        {
            // FAT through fusefat: no links, unnamed files or rename flags,
            // and bytes read back before the close are zeros.
            FileSystem& f = row("FAT through fusefat");
            f.zerosBeforeClose = true;
            f.unnamed = EOPNOTSUPP;
            f.link = EPERM;
            f.renameFlags = EINVAL;
        }
        {
            // sshfs: the server sets the modification time whenever the
            // access time is set; times are whole seconds (the protocol's),
            // the change time the modification time.
            FileSystem& f = row("sshfs");
            f.accessMovesModified = true;
            f.coarseTimes = true;
            f.unnamed = EOPNOTSUPP;
            f.link = EPERM;
            f.renameFlags = EINVAL;
        }
        {
            // A share whose server deletes or renames files under the open
            // ones (another machine, the server's own tools).
            FileSystem& f = row("share answering by name");
            f.statByName = true;
            f.unnamed = EOPNOTSUPP;
            f.link = EPERM;
            f.renameFlags = EINVAL;
        }
        return t;
    }();
    return table;
}

inline const FileSystem& fileSystem(const QByteArray& name)
{
    for (const FileSystem& fs : fileSystems())
        if (name == fs.name)
            return fs;
    qFatal("FsSeam: no file system named %s", name.constData());
    return fileSystems().front();
}

using Id = std::pair<dev_t, ino_t>;

struct State
{
    std::mutex mutex;
    std::atomic<bool> active{false};
    QByteArray folder;    // as given, absolute
    QByteArray canonical; // with its links resolved
    FileSystem fs{"local disk"};
    qint64 written = 0;
    quint64 generation = 0;
    std::map<Id, quint64> offset; // what each file's number is moved by
    std::map<Id, int> held;       // files open below the folder
    std::map<int, Id> fds;
    std::map<Id, int> writers;   // files below the folder open for writing, by how many handles
    std::set<int> writingFds;    // those handles
    std::set<int> readBackFds;   // writing handles that read zeros back
    std::map<QByteArray, int> refused;
    long slowMs = 0;             // what each write below the folder takes
    int outage = 0;              // the errno every look at a file's status below the folder fails with
    std::map<int, QByteArray> names; // the name each handle below the folder was opened under
    // The bytes one thread read and wrote below the folder while watched.
    bool watching = false;
    std::thread::id watched;
    qint64 watchedRead = 0;
    qint64 watchedWritten = 0;
    // Run before a pread below the folder, until it says it acted: another
    // program's act in the middle of a read.
    std::function<bool(qint64 at, qint64 size)> beforeRead;
};

inline State& state()
{
    static State s;
    return s;
}

// True while this thread is inside the seam: its own calls go straight through.
inline bool& inside()
{
    static thread_local bool flag = false;
    return flag;
}

struct Inside
{
    Inside() { inside() = true; }
    ~Inside() { inside() = false; }
};

// The C library's own function of that name.
template<typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The path a descriptor reaches; empty when it reaches none.
inline QByteArray pathOf(int fd)
{
    char path[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
    return n > 0 ? QByteArray(path, int(n)) : QByteArray();
}

// The absolute form of a path given to a call (relative ones against the
// folder `dirfd` names), without resolving links.
inline QByteArray absolute(int dirfd, const char* path)
{
    if (!path)
        return QByteArray();
    if (path[0] == '/')
        return QByteArray(path);
    const QByteArray base = dirfd == AT_FDCWD ? [] {
        char cwd[PATH_MAX];
        return ::getcwd(cwd, sizeof cwd) ? QByteArray(cwd) : QByteArray();
    }()
                                              : pathOf(dirfd);
    return path[0] ? base + '/' + path : base;
}

// Whether a path is below the folder (the caller holds the lock).
inline bool below(const QByteArray& path)
{
    const State& s = state();
    return !path.isEmpty() && (path.startsWith(s.folder + '/') || path.startsWith(s.canonical + '/'));
}

inline void countRefusal(const char* call)
{
    ++state().refused[QByteArray(call)];
}

// Applies a file system to the files below `folder` for as long as it lives.
class Below
{
public:
    Below(const QString& folder, const FileSystem& fs)
    {
        const QByteArray given = QFile::encodeName(QFileInfo(folder).absoluteFilePath());
        const QByteArray canonical = QFile::encodeName(QFileInfo(folder).canonicalFilePath());
        std::lock_guard<std::mutex> lock(state().mutex);
        State& s = state();
        s.folder = given;
        s.canonical = canonical.isEmpty() ? given : canonical;
        s.fs = fs;
        s.written = 0;
        s.generation = 0;
        s.offset.clear();
        s.held.clear();
        s.fds.clear();
        s.writers.clear();
        s.writingFds.clear();
        s.readBackFds.clear();
        s.refused.clear();
        s.slowMs = 0;
        s.outage = 0;
        s.names.clear();
        s.watching = false;
        s.beforeRead = nullptr;
        s.active = true;
    }
    ~Below()
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        state().active = false;
        state().fs = FileSystem{"local disk"};
    }
    Below(const Below&) = delete;
    Below& operator=(const Below&) = delete;
};

// The cache lets go of every file below the folder that nobody holds open:
// where the file system renumbers, each of them is read back with a new
// inode number.
inline void evict()
{
    // A FUSE pass-through that renumbers (its --renumber run) lets go too:
    // every file, held or not, shows a new number from now on.
    const QByteArray generations = qgetenv("TESMOND_FUSE_RENUMBER");
    if (!generations.isEmpty()) {
        QFile counter(QString::fromLocal8Bit(generations));
        if (counter.open(QIODevice::Append))
            counter.write("x", 1);
    }
    std::lock_guard<std::mutex> lock(state().mutex);
    State& s = state();
    ++s.generation;
    for (auto& entry : s.offset)
        if (!s.held.count(entry.first))
            entry.second = s.generation;
}

// `act` runs before each pread below the folder (the read's offset and
// size) until it gives true, once: what another program does while a file
// is being read, at the moment the test chooses.
inline void beforeRead(std::function<bool(qint64 at, qint64 size)> act)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().beforeRead = std::move(act);
}

// From now on every write below the folder takes `ms` and at most 64 KiB,
// as on a slow share (0: as fast as the disk).
inline void slowWrites(long ms)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().slowMs = ms;
}

// A share's outage: from now on every look at the status of a file below
// the folder (stat, lstat, fstat, fstatat, statx) fails with `error`, until
// outage(0). Reads and writes go on.
inline void outage(int error)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    state().outage = error;
}

// From now on the bytes the calling thread reads and writes below the
// folder are counted (as the window's thread waits for the disk).
inline void watchThisThread()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    State& s = state();
    s.watching = true;
    s.watched = std::this_thread::get_id();
    s.watchedRead = 0;
    s.watchedWritten = 0;
}

// The bytes the watched thread read and wrote below the folder; the
// counting ends.
inline std::pair<qint64, qint64> watchedBytes()
{
    std::lock_guard<std::mutex> lock(state().mutex);
    State& s = state();
    s.watching = false;
    return {s.watchedRead, s.watchedWritten};
}

// How often `call` answered with the file system's error below the folder.
inline int calls(const char* call)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    const auto it = state().refused.find(QByteArray(call));
    return it == state().refused.end() ? 0 : it->second;
}

// The number a file below the folder shows now (the caller holds the lock).
inline ino_t shown(dev_t dev, ino_t ino)
{
    State& s = state();
    if (!s.fs.renumbers)
        return ino;
    const auto it = s.offset.emplace(Id(dev, ino), s.generation).first;
    return ino + ino_t(it->second << 32);
}

inline void opened(int fd)
{
    State& s = state();
    struct stat st;
    if (fd < 0 || real<int (*)(int, struct stat*)>("fstat")(fd, &st) != 0)
        return;
    const Id id(st.st_dev, st.st_ino);
    shown(id.first, id.second); // numbered from now on, held while open
    s.fds[fd] = id;
    s.names[fd] = pathOf(fd);
    ++s.held[id];
    const int mode = ::fcntl(fd, F_GETFL);
    if (mode >= 0 && (mode & O_ACCMODE) != O_RDONLY && !(mode & O_PATH)) {
        ++s.writers[id];
        s.writingFds.insert(fd);
    }
}

inline void closing(int fd)
{
    State& s = state();
    const auto it = s.fds.find(fd);
    if (it == s.fds.end())
        return;
    if (--s.held[it->second] == 0)
        s.held.erase(it->second);
    if (s.writingFds.erase(fd) && --s.writers[it->second] == 0)
        s.writers.erase(it->second);
    s.readBackFds.erase(fd);
    s.names.erase(fd);
    s.fds.erase(it);
}

} // namespace FsSeam

// ---- the PC log's cases ---------------------------------------------------
// Changes another program makes to a log's metadata alone, and the room a
// file without a name gives back to a quota.

namespace FsSeam {

// A change of a file's metadata alone, or a read of it, as a sync client,
// a backup tool or a user's command makes it: made for real, through the
// calls taken over below, so that a file system of the table refuses what
// it does not have. `apply` gives 0, or the error of the file system that
// has no such change (the test says so and skips).
struct MetadataChange
{
    const char* name;
    int (*apply)(const QByteArray& path);
};

inline const std::vector<MetadataChange>& metadataChanges()
{
    static const std::vector<MetadataChange> table{
        {"extended attribute set by a sync client",
         [](const QByteArray& path) {
             return ::setxattr(path.constData(), "user.vantrel.synced", "1", 1, 0) == 0 ? 0 : errno;
         }},
        {"chmod to the same mode",
         [](const QByteArray& path) {
             struct stat st;
             return ::stat(path.constData(), &st) == 0 && ::chmod(path.constData(), st.st_mode & 07777) == 0 ? 0
                                                                                                               : errno;
         }},
        {"access time set (touch -a)",
         [](const QByteArray& path) {
             const struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
             return ::utimensat(AT_FDCWD, path.constData(), times, 0) == 0 ? 0 : errno;
         }},
        {"times set to now (touch)",
         [](const QByteArray& path) { return ::utimensat(AT_FDCWD, path.constData(), nullptr, 0) == 0 ? 0 : errno; }},
        {"read whole by another program (cat)",
         [](const QByteArray& path) {
             const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
             if (fd < 0)
                 return errno;
             char buffer[65536];
             ssize_t n;
             while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
             }
             const int error = n < 0 ? errno : 0;
             ::close(fd);
             return error;
         }},
        {"hard link made by a backup tool",
         [](const QByteArray& path) { return ::link(path.constData(), (path + ".bak").constData()) == 0 ? 0 : errno; }},
    };
    return table;
}

inline const MetadataChange& metadataChange(const QByteArray& name)
{
    for (const MetadataChange& change : metadataChanges())
        if (name == change.name)
            return change;
    qFatal("FsSeam: no metadata change named %s", name.constData());
    return metadataChanges().front();
}

// Under a quota, the last descriptor of a file without a name (one never
// named, or deleted while open) gives its bytes back as it goes (the
// caller holds the lock).
inline void released(int fd)
{
    State& s = state();
    const auto it = s.fds.find(fd);
    if (s.fs.quota < 0 || it == s.fds.end() || s.held[it->second] != 1)
        return;
    struct stat st;
    if (real<int (*)(int, struct stat*)>("fstat")(fd, &st) == 0 && st.st_nlink == 0)
        s.written = qMax<qint64>(0, s.written - qint64(st.st_size));
}

// The times a file system of whole seconds shows of a file below the folder.
template<typename Stat>
inline void showTimes(int dirfd, const char* path, int fd, Stat* st)
{
    State& s = state();
    if (!s.active || inside() || !s.fs.coarseTimes)
        return;
    Inside guard;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!below(path ? absolute(dirfd, path) : pathOf(fd)))
        return;
    st->st_atim.tv_nsec = 0;
    st->st_mtim.tv_nsec = 0;
    st->st_ctim = st->st_mtim;
}

} // namespace FsSeam

// ---- the calls taken over -------------------------------------------------

extern "C" {

inline int fsSeamOpen(const char* symbol, int dirfd, const char* path, int flags, mode_t mode)
{
    using namespace FsSeam;
    State& s = state();
    if (!s.active || inside())
        return dirfd == AT_FDCWD && std::strcmp(symbol, "open") == 0
                   ? real<int (*)(const char*, int, ...)>("open")(path, flags, mode)
                   : real<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
    Inside guard;
    std::lock_guard<std::mutex> lock(s.mutex);
    const QByteArray where = absolute(dirfd, path);
    // O_TMPFILE names the folder the unnamed file goes to.
    const bool here = below(where) || ((flags & O_TMPFILE) == O_TMPFILE && (where == s.folder || where == s.canonical));
    if (here && (flags & O_TMPFILE) == O_TMPFILE && s.fs.unnamed) {
        countRefusal("open");
        errno = s.fs.unnamed;
        return -1;
    }
    const int fd = real<int (*)(int, const char*, int, ...)>("openat")(dirfd, path, flags, mode);
    if (here && fd >= 0)
        opened(fd);
    return fd;
}

inline mode_t fsSeamMode(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = fsSeamMode(flags, args);
    va_end(args);
    return fsSeamOpen("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = fsSeamMode(flags, args);
    va_end(args);
    return fsSeamOpen("open", AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = fsSeamMode(flags, args);
    va_end(args);
    return fsSeamOpen("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = fsSeamMode(flags, args);
    va_end(args);
    return fsSeamOpen("openat", dirfd, path, flags, mode);
}

int close(int fd)
{
    using namespace FsSeam;
    State& s = state();
    static const auto realClose = real<int (*)(int)>("close");
    if (!s.active || inside())
        return realClose(fd);
    Inside guard;
    std::lock_guard<std::mutex> lock(s.mutex);
    int fails = 0;
    if (s.fs.closeWritten) {
        const int mode = ::fcntl(fd, F_GETFL);
        if (mode >= 0 && (mode & O_ACCMODE) != O_RDONLY && !(mode & O_PATH) && below(pathOf(fd)))
            fails = s.fs.closeWritten;
    }
    released(fd);
    closing(fd);
    const int result = realClose(fd);
    if (result == 0 && fails) {
        // As on a network file system: the data's failure shows at close,
        // and the descriptor is gone all the same.
        countRefusal("close");
        errno = fails;
        return -1;
    }
    return result;
}

int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned int flags)
{
    using namespace FsSeam;
    State& s = state();
    static const auto realRename = real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    if (s.active && !inside() && flags != 0) {
        Inside guard;
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.fs.renameFlags && below(absolute(newdirfd, newpath))) {
            countRefusal("renameat2");
            errno = s.fs.renameFlags;
            return -1;
        }
    }
    return realRename(olddirfd, oldpath, newdirfd, newpath, flags);
}

// The file system's answer to a call on a path below the folder: 0 to do
// it as usual.
inline int fsSeamAnswer(const char* call, int FsSeam::FileSystem::*field, int dirfd, const char* path)
{
    using namespace FsSeam;
    State& s = state();
    if (!s.active || inside())
        return 0;
    Inside guard;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!(s.fs.*field) || !below(path ? absolute(dirfd, path) : pathOf(dirfd)))
        return 0;
    countRefusal(call);
    return s.fs.*field;
}

int fchmod(int fd, mode_t mode) noexcept
{
    if (const int error = fsSeamAnswer("chmod", &FsSeam::FileSystem::chmod, fd, nullptr)) {
        errno = error;
        return -1;
    }
    static const auto realCall = FsSeam::real<int (*)(int, mode_t)>("fchmod");
    return realCall(fd, mode);
}

int chmod(const char* path, mode_t mode) noexcept
{
    if (const int error = fsSeamAnswer("chmod", &FsSeam::FileSystem::chmod, AT_FDCWD, path)) {
        errno = error;
        return -1;
    }
    static const auto realCall = FsSeam::real<int (*)(const char*, mode_t)>("chmod");
    return realCall(path, mode);
}

int unlink(const char* path) noexcept
{
    if (const int error = fsSeamAnswer("unlink", &FsSeam::FileSystem::unlink, AT_FDCWD, path)) {
        errno = error;
        return -1;
    }
    static const auto realCall = FsSeam::real<int (*)(const char*)>("unlink");
    return realCall(path);
}

inline int fsSeamLinkRefused(int newdirfd, const char* newpath)
{
    using namespace FsSeam;
    State& s = state();
    if (!s.active || inside())
        return 0;
    Inside guard;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.fs.link || !below(absolute(newdirfd, newpath)))
        return 0;
    countRefusal("link");
    return s.fs.link;
}

int link(const char* oldpath, const char* newpath)
{
    if (const int error = fsSeamLinkRefused(AT_FDCWD, newpath)) {
        errno = error;
        return -1;
    }
    return FsSeam::real<int (*)(const char*, const char*)>("link")(oldpath, newpath);
}

int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags)
{
    if (const int error = fsSeamLinkRefused(newdirfd, newpath)) {
        errno = error;
        return -1;
    }
    return FsSeam::real<int (*)(int, const char*, int, const char*, int)>("linkat")(olddirfd, oldpath, newdirfd,
                                                                                    newpath, flags);
}

ssize_t write(int fd, const void* data, size_t size)
{
    using namespace FsSeam;
    State& s = state();
    static const auto realWrite = real<ssize_t (*)(int, const void*, size_t)>("write");
    if (!s.active || inside() || fd <= 2)
        return realWrite(fd, data, size);
    Inside guard;
    std::unique_lock<std::mutex> lock(s.mutex);
    if ((s.fs.quota < 0 && !s.slowMs && !s.watching && !s.readBackFds.count(fd)) || !below(pathOf(fd))) {
        lock.unlock();
        return realWrite(fd, data, size);
    }
    if (s.slowMs) {
        const long ms = s.slowMs;
        size = std::min<size_t>(size, 64 * 1024);
        lock.unlock();
        ::usleep(useconds_t(ms * 1000));
        lock.lock();
    }
    std::vector<char> zeros;
    if (s.readBackFds.count(fd)) {
        zeros.assign(size, '\0');
        data = zeros.data();
    }
    const qint64 room = s.fs.quota < 0 ? qint64(size) : s.fs.quota - s.written;
    if (room <= 0 && size > 0) {
        countRefusal("write");
        errno = EDQUOT;
        return -1;
    }
    const ssize_t n = realWrite(fd, data, size_t(qMin<qint64>(qint64(size), room)));
    if (n > 0) {
        s.written += n;
        if (s.watching && std::this_thread::get_id() == s.watched)
            s.watchedWritten += n;
    }
    return n;
}

// Reads of a file open for writing give zeros where the file system shows
// bytes only once they are closed; the watched thread's reads are counted.
inline void fsSeamZeros(int fd, void* data, ssize_t n)
{
    using namespace FsSeam;
    State& s = state();
    if (n <= 0 || !s.active || inside() || (!s.fs.zerosBeforeClose && !s.watching))
        return;
    Inside guard;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.watching && std::this_thread::get_id() == s.watched && below(pathOf(fd)))
        s.watchedRead += n;
    if (!s.fs.zerosBeforeClose)
        return;
    struct stat st;
    if (!below(pathOf(fd)) || real<int (*)(int, struct stat*)>("fstat")(fd, &st) != 0 ||
        !s.writers.count(Id(st.st_dev, st.st_ino)))
        return;
    std::memset(data, 0, size_t(n));
    if (s.writingFds.count(fd))
        s.readBackFds.insert(fd);
}

ssize_t read(int fd, void* data, size_t size)
{
    static const auto realCall = FsSeam::real<ssize_t (*)(int, void*, size_t)>("read");
    const ssize_t n = realCall(fd, data, size);
    fsSeamZeros(fd, data, n);
    return n;
}

// Another program's act at the chosen read (see beforeRead).
inline void fsSeamBeforeRead(int fd, qint64 at, qint64 size)
{
    using namespace FsSeam;
    State& s = state();
    if (!s.active || inside())
        return;
    std::function<bool(qint64, qint64)> act;
    {
        Inside guard;
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.beforeRead || !below(pathOf(fd)))
            return;
        act = s.beforeRead;
    }
    // Its own calls meet the file system as any program's.
    if (act(at, size)) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.beforeRead = nullptr;
    }
}

ssize_t pread(int fd, void* data, size_t size, off_t at)
{
    static const auto realCall = FsSeam::real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    fsSeamBeforeRead(fd, qint64(at), qint64(size));
    const ssize_t n = realCall(fd, data, size, at);
    fsSeamZeros(fd, data, n);
    return n;
}

ssize_t pread64(int fd, void* data, size_t size, off64_t at)
{
    static const auto realCall = FsSeam::real<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    fsSeamBeforeRead(fd, qint64(at), qint64(size));
    const ssize_t n = realCall(fd, data, size, at);
    fsSeamZeros(fd, data, n);
    return n;
}

// Setting the access time of a file below the folder sets its modification
// time to now as well, where the file system does so.
int utimensat(int dirfd, const char* path, const struct timespec times[2], int flags) noexcept
{
    using namespace FsSeam;
    State& s = state();
    static const auto realCall = real<int (*)(int, const char*, const struct timespec*, int)>("utimensat");
    struct timespec moved[2];
    if (s.active && !inside() && times && times[1].tv_nsec == UTIME_OMIT) {
        Inside guard;
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.fs.accessMovesModified && below(path ? absolute(dirfd, path) : pathOf(dirfd))) {
            moved[0] = times[0];
            moved[1] = {0, UTIME_NOW};
            times = moved;
        }
    }
    return realCall(dirfd, path, times, flags);
}

// The stat calls show the numbers a renumbering file system gives.
inline void fsSeamRenumber(int dirfd, const char* path, int fd, dev_t dev, ino_t* ino)
{
    using namespace FsSeam;
    State& s = state();
    if (!s.active || inside() || !s.fs.renumbers)
        return;
    Inside guard;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (below(path ? absolute(dirfd, path) : pathOf(fd)))
        *ino = shown(dev, *ino);
}

// What a stat call of the C library found, as the file system shows it.
extern "C++" {
template<typename Stat>
inline int fsSeamShown(int result, int dirfd, const char* path, int fd, Stat* st)
{
    {
        using namespace FsSeam;
        State& s = state();
        if (s.active && !inside()) {
            Inside guard;
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.outage != 0 && below(path ? absolute(dirfd, path) : pathOf(fd))) {
                errno = s.outage;
                return -1;
            }
        }
    }
    if (result == 0) {
        fsSeamRenumber(dirfd, path, fd, st->st_dev, &st->st_ino);
        FsSeam::showTimes(dirfd, path, fd, st);
    }
    return result;
}
}

int stat(const char* path, struct stat* st)
{
    static const auto realCall = FsSeam::real<int (*)(const char*, struct stat*)>("stat");
    return fsSeamShown(realCall(path, st), AT_FDCWD, path, -1, st);
}

int lstat(const char* path, struct stat* st)
{
    static const auto realCall = FsSeam::real<int (*)(const char*, struct stat*)>("lstat");
    return fsSeamShown(realCall(path, st), AT_FDCWD, path, -1, st);
}

// The name an open file below the folder was opened under, where the file
// system answers its status by that name; empty elsewhere.
inline QByteArray fsSeamStatName(int fd)
{
    using namespace FsSeam;
    State& s = state();
    if (!s.active || inside() || !s.fs.statByName)
        return QByteArray();
    Inside guard;
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto it = s.names.find(fd);
    return it == s.names.end() ? QByteArray() : it->second;
}

int fstat(int fd, struct stat* st)
{
    static const auto realCall = FsSeam::real<int (*)(int, struct stat*)>("fstat");
    static const auto byName = FsSeam::real<int (*)(const char*, struct stat*)>("stat");
    const QByteArray name = fsSeamStatName(fd);
    return fsSeamShown(name.isEmpty() ? realCall(fd, st) : byName(name.constData(), st), AT_FDCWD, nullptr, fd, st);
}

int fstatat(int dirfd, const char* path, struct stat* st, int flags)
{
    static const auto realCall = FsSeam::real<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return fsSeamShown(realCall(dirfd, path, st, flags), dirfd, path, -1, st);
}

int stat64(const char* path, struct stat64* st)
{
    static const auto realCall = FsSeam::real<int (*)(const char*, struct stat64*)>("stat64");
    return fsSeamShown(realCall(path, st), AT_FDCWD, path, -1, st);
}

int lstat64(const char* path, struct stat64* st)
{
    static const auto realCall = FsSeam::real<int (*)(const char*, struct stat64*)>("lstat64");
    return fsSeamShown(realCall(path, st), AT_FDCWD, path, -1, st);
}

int fstat64(int fd, struct stat64* st)
{
    static const auto realCall = FsSeam::real<int (*)(int, struct stat64*)>("fstat64");
    static const auto byName = FsSeam::real<int (*)(const char*, struct stat64*)>("stat64");
    const QByteArray name = fsSeamStatName(fd);
    return fsSeamShown(name.isEmpty() ? realCall(fd, st) : byName(name.constData(), st), AT_FDCWD, nullptr, fd, st);
}

int statx(int dirfd, const char* path, int flags, unsigned int mask, struct statx* st)
{
    static const auto realCall = FsSeam::real<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    const bool byFd = (flags & AT_EMPTY_PATH) && !path[0];
    const QByteArray name = byFd ? fsSeamStatName(dirfd) : QByteArray();
    const int r = name.isEmpty() ? realCall(dirfd, path, flags, mask, st)
                                 : realCall(AT_FDCWD, name.constData(), flags & ~AT_EMPTY_PATH, mask, st);
    if (r == 0) {
        ino_t ino = ino_t(st->stx_ino);
        fsSeamRenumber(dirfd, byFd ? nullptr : path, dirfd, makedev(st->stx_dev_major, st->stx_dev_minor), &ino);
        st->stx_ino = ino;
        struct stat times{};
        times.st_atim = {st->stx_atime.tv_sec, st->stx_atime.tv_nsec};
        times.st_mtim = {st->stx_mtime.tv_sec, st->stx_mtime.tv_nsec};
        times.st_ctim = {st->stx_ctime.tv_sec, st->stx_ctime.tv_nsec};
        FsSeam::showTimes(dirfd, byFd ? nullptr : path, dirfd, &times);
        st->stx_atime = {times.st_atim.tv_sec, quint32(times.st_atim.tv_nsec), 0};
        st->stx_mtime = {times.st_mtim.tv_sec, quint32(times.st_mtim.tv_nsec), 0};
        st->stx_ctime = {times.st_ctim.tv_sec, quint32(times.st_ctim.tv_nsec), 0};
    }
    return r;
}

} // extern "C"
