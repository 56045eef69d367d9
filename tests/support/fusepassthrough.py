#!/usr/bin/python3
"""A folder shown again through FUSE, as file systems users write to do it:
no hard links (link() says EPERM), no rename flags (the kernel says EINVAL
when the file system has no rename2), no unnamed files, and inode numbers
the FUSE library gives (a file gets a new one when it is read back after
leaving the cache).

  fusepassthrough.py [--no-chmod] [--stat-by-path [--keep-status]] [--renumber] [--links] --run PROGRAM [ARGUMENT...]
      mounts a passthrough of a fresh folder, runs the program with TMPDIR
      in it (and TESMOND_FUSE_SERVER_TMPDIR naming the same folder on the
      server's side, where a file can be deleted or renamed behind the
      mount's back, and TESMOND_FUSE_SERVER_PID the server, which a test
      may stop and go on as a share that stops answering, or kill;
      TESMOND_FUSE_MOUNTPOINT the mount, and TESMOND_FUSE_SERVE the command,
      one argument a line, that mounts the same again given ROOT and
      MOUNTPOINT, for a test that unmounted it), unmounts; exits 77
      (skipped) where FUSE cannot be mounted.
  fusepassthrough.py [--no-chmod] [--stat-by-path [--keep-status]] [--renumber] [--links] ROOT MOUNTPOINT
      shows ROOT at MOUNTPOINT until it is unmounted.

With --no-chmod the file system has no chmod (it says ENOSYS), as fusefat:
every file shows the mode it was created with.

With --stat-by-path the status of every file, open or not, is asked by its
path, as sshfs and other shares through FUSE's high-level library answer
it, and the kernel keeps none of it: once the server deleted or renamed an
open file, its fstat() fails with ENOENT (reading and writing through the
open handle still work). Its times are what sshfs shows of an OpenSSH
server: whole seconds, and a change time that is the modification time
(the protocol carries no other), so that only a file's size, modification
second and bytes tell it from another.

With --keep-status (after --stat-by-path) the name of a file the server
deleted still answers the status last seen for a while, as sshfs's own
cache does (20 s), unless the mount itself removed or renamed it; opening
it fails with ENOENT.

With --renumber it shows numbers of its own, as a layer that shows its
disk's numbers does over exFAT or FAT (use_ino): a file, held open or not,
gets a new one at its next look-up once the cache let go, which a test
says by writing a byte to the file TESMOND_FUSE_RENUMBER names (the
seam's FsSeam::evict() does); the kernel keeps none of the status.

With --links it has hard links, and closes and renames as sshfs does (see
like_sshfs).

A slow disk, one write at a time (the kernel hands over up to 128 KiB in
one):
  --write-delay-ms MS   every write takes MS milliseconds more, whatever its
                        size (a share, a synced stick)
  --write-rate BYTES    writes go at that many bytes a second
A share far away:
  --call-delay-ms MS    every call (a look-up, a status, an open, a folder
                        made, a read, a write, a close) takes MS milliseconds
                        more, as one round trip to a server; the kernel keeps
                        no status or name, so that each of them is asked again
  --slow-when FILE      the calls take that long only while FILE (a path
                        outside the mount) exists: a disk that turns slow
                        when a test says so
A stick whose last flush takes long:
  --sync-delay-ms MS    every sync of a file takes MS milliseconds more
A share that keeps what it was told (sshfs mounted with entry_timeout and
attr_timeout, NFS's attribute cache):
  --cache-s S           the kernel keeps a name and a status S seconds, also
                        with --stat-by-path or a slow disk; the status of a
                        file changed on the server's side, or written
                        through the mount, shows so late

With VANTREL_FUSE_CALL_LOG naming a file, every call the kernel makes of
the file system is written there as a line: the call's name and its path
(relative to the root shown), so that a test or a measurement can count
what one program's work costs a share where every call is a round trip.
With --log-calls (before --run) the run makes that file in its own folder
and names it to the program in VANTREL_FUSE_CALL_LOG.
"""

import ctypes
import ctypes.util
import errno
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
RENUMBER_ENV = "TESMOND_FUSE_RENUMBER"

# The slow disk's settings travel in the environment, so that the server
# that --run starts has them too.
WRITE_DELAY_ENV = "VANTREL_FUSE_WRITE_DELAY_MS"
WRITE_RATE_ENV = "VANTREL_FUSE_WRITE_RATE"
CALL_DELAY_ENV = "VANTREL_FUSE_CALL_DELAY_MS"
SYNC_DELAY_ENV = "VANTREL_FUSE_SYNC_DELAY_MS"
CACHE_ENV = "VANTREL_FUSE_CACHE_S"
SLOW_WHEN_ENV = "VANTREL_FUSE_SLOW_WHEN"
CALL_LOG_ENV = "VANTREL_FUSE_CALL_LOG"
_write_lock = threading.Lock()
_log_lock = threading.Lock()


def take_slow_disk_options(args):
    """Takes --write-delay-ms, --write-rate, --call-delay-ms,
    --sync-delay-ms and --cache-s off the arguments."""
    rest = []
    keys = {"--write-delay-ms": WRITE_DELAY_ENV, "--write-rate": WRITE_RATE_ENV, "--call-delay-ms": CALL_DELAY_ENV,
            "--sync-delay-ms": SYNC_DELAY_ENV, "--cache-s": CACHE_ENV}
    i = 0
    while i < len(args):
        if args[i] == "--slow-when" and i + 1 < len(args):
            os.environ[SLOW_WHEN_ENV] = args[i + 1]
            i += 2
        elif args[i] in keys and i + 1 < len(args):
            key = keys[args[i]]
            os.environ[key] = str(float(args[i + 1]))
            i += 2
        else:
            rest.append(args[i])
            i += 1
    return rest


def slow_disk():
    """True when writes (or all calls) are slowed: the kernel then hands
    over big writes, as shares take them."""
    return bool(os.environ.get(WRITE_DELAY_ENV) or os.environ.get(WRITE_RATE_ENV) or os.environ.get(CALL_DELAY_ENV))


def pace_write(size):
    """Takes the time a write of `size` bytes takes on the slow disk; the
    disk does one write at a time."""
    delay = float(os.environ.get(WRITE_DELAY_ENV, "0")) / 1000.0
    rate = float(os.environ.get(WRITE_RATE_ENV, "0"))
    if delay <= 0 and rate <= 0:
        return
    with _write_lock:
        time.sleep(delay + (size / rate if rate > 0 else 0))


def skip(why):
    print("SKIP: " + why + "; the programs were not run on FUSE", flush=True)
    sys.exit(SKIP)


def like_sshfs(operations):
    """The passthrough's operations with hard links, as sshfs has them on an
    OpenSSH server, and with its way of closing: the FUSE library hands the
    release no path (sshfs works by handle; so are folders read here), so it
    takes no lock of the file's name for it, and the release answers sooner
    than a rename (a round trip to the server), which is how FUSE hides an
    unlinked file that is still open."""

    class LikeSshfs(operations):
        flag_nopath = 1
        ioctl = None  # fusepy's own would want the path

        def opendir(self, path):
            return os.open(self.real(path), os.O_RDONLY | os.O_DIRECTORY)

        def readdir(self, path, fh):
            return [".", ".."] + os.listdir(fh)

        def releasedir(self, path, fh):
            os.close(fh)

        def link(self, target, source):
            os.link(self.real(source), self.real(target))

        def release(self, path, fh):
            time.sleep(0.005)
            super().release(path, fh)

        def rename(self, old, new):
            time.sleep(0.02)
            super().rename(old, new)

    return LikeSshfs


KEEP_STATUS_S = 20


def serve(root, mountpoint, no_chmod=False, stat_by_path=False, links=False, renumber=None, keep_status=False):
    from fusepy import FUSE, FuseOSError, Operations

    call_delay = float(os.environ.get(CALL_DELAY_ENV, "0")) / 1000.0
    slow_when = os.environ.get(SLOW_WHEN_ENV)
    sync_delay = float(os.environ.get(SYNC_DELAY_ENV, "0")) / 1000.0
    call_log_path = os.environ.get(CALL_LOG_ENV)
    # Line by line, unbuffered: the reader counts while the disk is mounted.
    call_log = open(call_log_path, "a", buffering=1) if call_log_path else None

    class Passthrough(Operations):
        def __init__(self, root):
            self.root = root
            self.kept = {}  # path: (status, when), with --keep-status
            self.kept_lock = threading.Lock()

        def forget(self, *paths):
            with self.kept_lock:
                for path in paths:
                    self.kept.pop(path, None)

        def real(self, path):
            return os.path.join(self.root, path.lstrip("/"))

        def __call__(self, op, path, *args):
            if call_delay > 0 and op not in ("init", "destroy") and (not slow_when or os.path.exists(slow_when)):
                time.sleep(call_delay)
            if call_log and op not in ("init", "destroy"):
                with _log_lock:
                    call_log.write(op + " " + (path if isinstance(path, str) else "-") + "\n")
            try:
                return super().__call__(op, path, *args)
            except OSError as e:
                raise FuseOSError(e.errno or errno.EIO)

        def access(self, path, mode):
            if not os.access(self.real(path), mode):
                raise FuseOSError(errno.EACCES)

        def chmod(self, path, mode):
            if no_chmod:
                raise FuseOSError(errno.ENOSYS)
            os.chmod(self.real(path), mode)

        def chown(self, path, uid, gid):
            os.lchown(self.real(path), uid, gid)

        def getattr(self, path, fh=None):
            by_path = fh is None or stat_by_path
            try:
                st = os.lstat(self.real(path)) if by_path else os.fstat(fh)
            except FileNotFoundError:
                with self.kept_lock:
                    kept = self.kept.get(path) if keep_status and fh is None else None
                if kept and time.monotonic() - kept[1] < KEEP_STATUS_S:
                    return kept[0]
                raise
            # No st_ino: the FUSE library numbers the files itself; or
            # numbers of its own, moved on at each letting go of the cache.
            attributes = {key: getattr(st, key) for key in (
                "st_mode", "st_nlink", "st_uid", "st_gid", "st_size",
                "st_atime", "st_mtime", "st_ctime")}
            if renumber:
                try:
                    generation = os.stat(renumber).st_size
                except OSError:
                    generation = 0
                attributes["st_ino"] = (st.st_ino + (generation << 32)) & 0xFFFFFFFFFFFFFFFF
            if stat_by_path:
                # As sshfs shows them: whole seconds, changed when modified.
                attributes["st_atime"] = int(st.st_atime)
                attributes["st_mtime"] = attributes["st_ctime"] = int(st.st_mtime)
            if keep_status:
                with self.kept_lock:
                    self.kept[path] = (attributes, time.monotonic())
            return attributes

        def readdir(self, path, fh):
            return [".", ".."] + os.listdir(self.real(path))

        def readlink(self, path):
            return os.readlink(self.real(path))

        def mknod(self, path, mode, dev):
            os.mknod(self.real(path), mode, dev)

        def mkdir(self, path, mode):
            os.mkdir(self.real(path), mode)

        def rmdir(self, path):
            self.forget(path)
            os.rmdir(self.real(path))

        def statfs(self, path):
            sv = os.statvfs(self.real(path))
            return {key: getattr(sv, key) for key in (
                "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail",
                "f_ffree", "f_files", "f_flag", "f_frsize", "f_namemax")}

        def unlink(self, path):
            self.forget(path)
            os.unlink(self.real(path))

        def symlink(self, name, target):
            os.symlink(target, self.real(name))

        def rename(self, old, new):
            self.forget(old, new)
            os.rename(self.real(old), self.real(new))

        def link(self, target, source):
            raise FuseOSError(errno.EPERM)

        def utimens(self, path, times=None):
            os.utime(self.real(path), times, follow_symlinks=False)

        def open(self, path, flags):
            # Direct reads are the kernel's way past its cache: the server
            # reads its disk as it always does.
            return os.open(self.real(path), flags & ~os.O_DIRECT)

        def create(self, path, mode, fi=None):
            return os.open(self.real(path), os.O_RDWR | os.O_CREAT | os.O_EXCL, mode)

        def read(self, path, length, offset, fh):
            return os.pread(fh, length, offset)

        def write(self, path, data, offset, fh):
            pace_write(len(data))
            return os.pwrite(fh, data, offset)

        def truncate(self, path, length, fh=None):
            if fh is not None:
                os.ftruncate(fh, length)
            else:
                os.truncate(self.real(path), length)

        def flush(self, path, fh):
            return 0

        def release(self, path, fh):
            os.close(fh)

        def fsync(self, path, fdatasync, fh):
            if sync_delay > 0:
                time.sleep(sync_delay)
            if fdatasync:
                os.fdatasync(fh)
            else:
                os.fsync(fh)

    # The kernel checks the permissions, as a local disk does: the server
    # itself may write anywhere.
    # By path, the kernel asks every time: what the server did shows at once.
    far = call_delay > 0
    options = dict(attr_timeout=0, entry_timeout=0, negative_timeout=0) if stat_by_path or far or renumber else {}
    cache = os.environ.get(CACHE_ENV)
    if cache:
        options.update(attr_timeout=float(cache), entry_timeout=float(cache))
    if renumber:
        options["use_ino"] = True
    if slow_disk():
        options["big_writes"] = True
    operations = like_sshfs(Passthrough) if links else Passthrough
    FUSE(operations(root), mountpoint, foreground=True, nothreads=False, default_permissions=True, **options)


def unmount(mountpoint):
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    for _ in range(50):
        if not os.path.ismount(mountpoint) or libc.umount2(mountpoint.encode(), 0) == 0:
            return
        # Not root: the mount's owner unmounts it as users do.
        if subprocess.call(["fusermount", "-u", mountpoint], stderr=subprocess.DEVNULL) == 0:
            return
        time.sleep(0.1)
    libc.umount2(mountpoint.encode(), 2)  # MNT_DETACH: the programs are done with it


def run(program, arguments, no_chmod=False, stat_by_path=False, links=False, renumber=False, log_calls=False,
        keep_status=False):
    if not os.path.exists("/dev/fuse"):
        skip("this machine has no /dev/fuse")
    try:
        import fusepy  # noqa: F401
    except ImportError:
        skip("python3-fusepy is not installed (scripts/install-deps.sh installs it)")
    work = tempfile.mkdtemp(prefix="vantrel-fuse-")
    root = os.path.join(work, "root")
    mountpoint = os.path.join(work, "mnt")
    os.mkdir(root)
    os.mkdir(mountpoint)
    if log_calls:
        os.environ[CALL_LOG_ENV] = os.path.join(work, "calls.log")
    generations = os.path.join(work, "renumber")
    if renumber:
        open(generations, "w").close()
    # The server's words go to a file: a pipe nobody reads could stop it.
    log = open(os.path.join(work, "server.log"), "w+")
    options = ((["--no-chmod"] if no_chmod else []) + (["--stat-by-path"] if stat_by_path else [])
               + (["--keep-status"] if keep_status else [])
               + (["--renumber", generations] if renumber else []) + (["--links"] if links else []))
    server = subprocess.Popen([sys.executable, os.path.abspath(__file__)] + options + [root, mountpoint],
                              stdout=log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 15
    while not os.path.ismount(mountpoint):
        if server.poll() is not None or time.monotonic() > deadline:
            server.kill()
            server.wait()
            log.seek(0)
            output = log.read().strip().split("\n")[0]  # the library's own word comes first
            subprocess.call(["rm", "-rf", work])
            skip("a FUSE file system cannot be mounted here" + (": " + output if output else ""))
        time.sleep(0.05)
    failed = []
    try:
        tmp = os.path.join(mountpoint, "tmp")
        os.mkdir(tmp)
        # The passthrough is what it should be: no links (unless asked for),
        # no rename flags, no unnamed files.
        probe = os.path.join(tmp, "probe")
        open(probe, "w").close()
        try:
            os.link(probe, probe + "2")
            os.unlink(probe + "2")
            if not links:
                failed.append("the passthrough made a hard link")
        except OSError:
            if links:
                failed.append("the passthrough made no hard link")
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        AT_FDCWD, RENAME_NOREPLACE = -100, 1
        if libc.renameat2(AT_FDCWD, probe.encode(), AT_FDCWD, (probe + "3").encode(), RENAME_NOREPLACE) == 0:
            failed.append("the passthrough renamed with a flag")
            probe += "3"
        try:
            os.close(os.open(tmp, os.O_TMPFILE | os.O_WRONLY, 0o600))
            failed.append("the passthrough made an unnamed file")
        except OSError:
            pass
        os.unlink(probe)
        if no_chmod:
            try:
                os.chmod(tmp, 0o700)
                failed.append("the passthrough changed a mode")
            except OSError:
                pass
        # A test may take the share from under its folder (fusermount -uz,
        # or the server killed first) and mount it again at its place: the
        # command that serves it so, each argument a line, to which ROOT
        # and MOUNTPOINT are added. Unmounting at the end ends that server.
        serve = [sys.executable, os.path.abspath(__file__)] + options
        env = dict(os.environ, TMPDIR=tmp, TESMOND_FUSE_SERVER_TMPDIR=os.path.join(root, "tmp"),
                   TESMOND_FUSE_SERVER_PID=str(server.pid), TESMOND_FUSE_MOUNTPOINT=mountpoint,
                   TESMOND_FUSE_SERVE="\n".join(serve))
        if renumber:
            env[RENUMBER_ENV] = generations
        print("==== " + os.path.basename(program) + " with TMPDIR on FUSE", flush=True)
        if subprocess.call([program] + arguments, env=env) != 0:
            failed.append(os.path.basename(program))
    finally:
        # A test that stopped the server and died before it went on.
        try:
            os.kill(server.pid, signal.SIGCONT)
        except OSError:
            pass
        unmount(mountpoint)
        try:
            server.wait(timeout=20)
        except subprocess.TimeoutExpired:
            server.kill()
        log.seek(0)
        output = log.read().strip()
        if output:
            print("The FUSE server said:\n" + output, flush=True)
        subprocess.call(["rm", "-rf", work])
    if failed:
        print("FAILED on FUSE: " + ", ".join(failed), flush=True)
        return 1
    print("all passed on FUSE", flush=True)
    return 0


if __name__ == "__main__":
    args = take_slow_disk_options(sys.argv[1:])
    log_calls = "--log-calls" in args[:args.index("--run")] if "--run" in args else False
    if log_calls:
        args.remove("--log-calls")
    no_chmod = args[:1] == ["--no-chmod"]
    if no_chmod:
        args = args[1:]
    stat_by_path = args[:1] == ["--stat-by-path"]
    if stat_by_path:
        args = args[1:]
    keep_status = stat_by_path and args[:1] == ["--keep-status"]
    if keep_status:
        args = args[1:]
    # Served: the file that counts the lettings go; run: made by the run.
    renumber = None
    if args[:1] == ["--renumber"]:
        if len(args) >= 2 and args[1] != "--run" and len(args) >= 4:
            renumber = args[1]
            args = args[2:]
        else:
            renumber = True
            args = args[1:]
    links = args[:1] == ["--links"]
    if links:
        args = args[1:]
    if len(args) >= 2 and args[0] == "--run":
        sys.exit(run(args[1], args[2:], no_chmod, stat_by_path, links, bool(renumber), log_calls, keep_status))
    if len(args) == 2:
        serve(args[0], args[1], no_chmod, stat_by_path, links, renumber if isinstance(renumber, str) else None,
              keep_status)
        sys.exit(0)
    print(__doc__, file=sys.stderr)
    sys.exit(2)
