// The file manager's share of the GUI thread when the instrument lists a
// folder: parsing the listing's lines and turning the names into display
// form, for a folder of 1,000 entries. And downloads onto disks slower than
// the network, a real FTP server on loopback (python3-pyftpdlib) serving the
// file and a FUSE passthrough (python3-fusepy, /dev/fuse) playing the disk:
// one whose every write costs 25 ms whatever its size (a share, a synced
// stick), one that writes 2 MB/s; beside each, `cp` of the same bytes onto
// the same disk. A tree of small files onto a share far away (every call a
// round trip) beside `cp -r`, and onto a local folder (the FTP side alone,
// the floor). Wall-clock time from the start to the file under its name
// (the download's one sync included); skipped, with the reason, where the
// server or the disk cannot be had.

#include "benchenv.h"

#include "files/ftp.h"
#include "files/ftpclient.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <sys/mount.h>

namespace {

QStringList listingLines(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i) {
        const QString name = i % 3 == 0 ? QString::fromUtf8("测量数据_%1.kvt").arg(i)
                                        : QStringLiteral("power_log_%1.csv").arg(i);
        lines << QStringLiteral("-rw-r--r--   1 ftp-user ftp   %1 Dec 14 10:%2 ")
                         .arg(1000 + i * 37)
                         .arg(i % 60, 2, 10, QLatin1Char('0')) +
                     Ftp::toServerName(name);
    }
    return lines;
}

void BM_ParseListingOf1000(benchmark::State& state)
{
    const QStringList lines = listingLines(1000);
    const QDate today = QDate::currentDate();
    for (auto _ : state) {
        int accepted = 0;
        for (const QString& line : lines) {
            UrlInfo info;
            if (FtpClient::parseListLine(line, &info, today)) {
                info.setName(Ftp::fromServerName(info.name()));
                accepted += Ftp::isAcceptableName(info.name());
            }
        }
        benchmark::DoNotOptimize(accepted);
    }
}
BENCHMARK(BM_ParseListingOf1000)->Unit(benchmark::kMicrosecond);

QString python()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

bool isMounted(const QString& path)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    const QByteArray needle = ' ' + QFile::encodeName(path) + ' ';
    return mounts.readAll().contains(needle);
}

// A file of `size` random bytes served by a real FTP server, and a slow
// disk (the passthrough's options) to put it on.
class SlowDiskRig
{
public:
    SlowDiskRig(const QStringList& diskOptions, qint64 size)
        : m_served(m_work.path() + QStringLiteral("/served")), m_mount(m_work.path() + QStringLiteral("/mnt"))
    {
        const QString root = m_work.path() + QStringLiteral("/root");
        QDir().mkpath(m_served);
        QDir().mkpath(m_mount);
        QDir().mkpath(root);
        if (!writeRandom(m_served + QStringLiteral("/big.bin"), size)) {
            m_problem = QStringLiteral("cannot write the served file");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        // Without options the disk is the local folder itself (the floor:
        // the FTP side alone).
        if (!diskOptions.isEmpty()) {
            if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
                m_problem = QStringLiteral("no /dev/fuse");
                return;
            }
            m_disk.setProcessChannelMode(QProcess::MergedChannels);
            m_disk.start(python(),
                         QStringList{QStringLiteral(TESMOND_SOURCE_DIR "/tests/support/fusepassthrough.py")}
                             << diskOptions << root << m_mount);
            while (!isMounted(m_mount) && clock.elapsed() < 15000 && m_disk.state() != QProcess::NotRunning)
                m_disk.waitForFinished(50);
            if (!isMounted(m_mount)) {
                m_problem =
                    QStringLiteral("the FUSE disk did not come up: ") + QString::fromLocal8Bit(m_disk.readAll());
                return;
            }
        }
        m_server.start(python(),
                       {QStringLiteral(TESMOND_SOURCE_DIR "/tests/support/ftpserver.py"),
                        QStringLiteral("--user"), QStringLiteral("ftp-user"), QStringLiteral("--password"),
                        QStringLiteral("pw"), QStringLiteral("--dir"), m_served});
        QByteArray out;
        clock.restart();
        while (!out.contains('\n') && clock.elapsed() < 30000 && m_server.state() != QProcess::NotRunning) {
            m_server.waitForReadyRead(100);
            out += m_server.readAllStandardOutput();
        }
        const int at = out.indexOf("PORT ");
        m_port = at >= 0 ? quint16(out.mid(at + 5).trimmed().toUInt()) : 0;
        if (m_port == 0)
            m_problem = QStringLiteral("the FTP server (python3-pyftpdlib) did not come up");
    }

    ~SlowDiskRig()
    {
        m_server.kill();
        m_server.waitForFinished();
        if (isMounted(m_mount) &&
            QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), m_mount}) != 0)
            ::umount2(QFile::encodeName(m_mount).constData(), MNT_DETACH);
        m_disk.waitForFinished(20000);
    }

    QString problem() const { return m_problem; }
    quint16 port() const { return m_port; }
    QString served() const { return m_served + QStringLiteral("/big.bin"); }
    QString servedFolder() const { return m_served; }
    QString disk() const { return m_mount; }

private:
    static bool writeRandom(const QString& path, qint64 size)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        std::mt19937_64 random(42);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 at = 0; at < size; at += block.size()) {
            for (int i = 0; i + 8 <= block.size(); i += 8) {
                const quint64 v = random();
                memcpy(block.data() + i, &v, 8);
            }
            const qint64 n = qMin<qint64>(block.size(), size - at);
            if (file.write(block.constData(), n) != n)
                return false;
        }
        return true;
    }

    QTemporaryDir m_work;
    QString m_served;
    QString m_mount;
    QProcess m_disk;
    QProcess m_server;
    quint16 m_port = 0;
    QString m_problem;
};

// Runs the event loop until `ftp` reports operation `op`; its error text,
// "" when it succeeded, or a word of the time-out.
QString waitFor(Ftp& ftp, int op, int timeoutMs)
{
    QEventLoop loop;
    QString result = QStringLiteral("timed out");
    QObject::connect(&ftp, &Ftp::finished, &loop, [&](int o) {
        if (o == op) {
            result.clear();
            loop.quit();
        }
    });
    QObject::connect(&ftp, &Ftp::error, &loop, [&](int o, const QString& err) {
        if (o == op) {
            result = err.isEmpty() ? QStringLiteral("failed") : err;
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

void BM_DownloadOntoSlowDisk(benchmark::State& state, const QStringList& diskOptions, qint64 size)
{
    SlowDiskRig rig(diskOptions, size);
    if (!rig.problem().isEmpty()) {
        state.SkipWithError(qPrintable(rig.problem()));
        return;
    }
    Ftp ftp;
    ftp.connectToHost(QStringLiteral("127.0.0.1"), rig.port(), QStringLiteral("ftp-user"),
                      QStringLiteral("pw"));
    const QString login = waitFor(ftp, Ftp::OpLogin, 20000);
    if (!login.isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("no login: ") + login));
        return;
    }
    const QString target = rig.disk() + QStringLiteral("/big.bin");
    for (auto _ : state) {
        QFile::remove(target);
        QElapsedTimer clock;
        clock.start();
        if (!ftp.download(QStringLiteral("/big.bin"), rig.disk())) {
            state.SkipWithError("the download was refused");
            return;
        }
        const QString outcome = waitFor(ftp, Ftp::OpDownload, 600000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (!outcome.isEmpty() || QFileInfo(target).size() != size) {
            state.SkipWithError(qPrintable(QStringLiteral("the download failed: ") + outcome));
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}

void BM_CpOntoSlowDisk(benchmark::State& state, const QStringList& diskOptions, qint64 size)
{
    SlowDiskRig rig(diskOptions, size);
    if (!rig.problem().isEmpty()) {
        state.SkipWithError(qPrintable(rig.problem()));
        return;
    }
    const QString target = rig.disk() + QStringLiteral("/big.bin");
    for (auto _ : state) {
        QFile::remove(target);
        QElapsedTimer clock;
        clock.start();
        const int code = QProcess::execute(QStringLiteral("cp"), {rig.served(), target});
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (code != 0 || QFileInfo(target).size() != size) {
            state.SkipWithError("cp failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// Fills the served folder with "tree": 50 files of 20 KB in 5 folders.
bool serveTree(const SlowDiskRig& rig)
{
    for (int d = 0; d < 5; ++d) {
        const QString folder = rig.servedFolder() + QStringLiteral("/tree/d%1").arg(d);
        if (!QDir().mkpath(folder))
            return false;
        for (int f = 0; f < 10; ++f) {
            QFile file(folder + QStringLiteral("/f%1.csv").arg(f));
            if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(20000, 'x')) != 20000)
                return false;
        }
    }
    return true;
}

void BM_DownloadTreeOntoFarShare(benchmark::State& state, const QStringList& diskOptions)
{
    SlowDiskRig rig(diskOptions, 1);
    if (!rig.problem().isEmpty() || !serveTree(rig)) {
        state.SkipWithError(qPrintable(rig.problem().isEmpty() ? QStringLiteral("no tree") : rig.problem()));
        return;
    }
    Ftp ftp;
    ftp.connectToHost(QStringLiteral("127.0.0.1"), rig.port(), QStringLiteral("ftp-user"),
                      QStringLiteral("pw"));
    const QString login = waitFor(ftp, Ftp::OpLogin, 20000);
    if (!login.isEmpty()) {
        state.SkipWithError(qPrintable(QStringLiteral("no login: ") + login));
        return;
    }
    // The event loop's turns: the longest time between two of them.
    QElapsedTimer sinceTurn;
    qint64 longest = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longest = qMax(longest, sinceTurn.restart());
    });
    for (auto _ : state) {
        QDir(rig.disk() + QStringLiteral("/tree")).removeRecursively();
        QElapsedTimer clock;
        clock.start();
        sinceTurn.start();
        turns.start(5);
        if (!ftp.download(QStringLiteral("/tree"), rig.disk())) {
            state.SkipWithError("the download was refused");
            return;
        }
        const QString outcome = waitFor(ftp, Ftp::OpDownload, 600000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        turns.stop();
        if (!outcome.isEmpty()) {
            state.SkipWithError(qPrintable(QStringLiteral("the download failed: ") + outcome));
            return;
        }
    }
    state.counters["longest_stall_ms"] = double(longest);
}

void BM_CpTreeOntoFarShare(benchmark::State& state, const QStringList& diskOptions)
{
    SlowDiskRig rig(diskOptions, 1);
    if (!rig.problem().isEmpty() || !serveTree(rig)) {
        state.SkipWithError(qPrintable(rig.problem().isEmpty() ? QStringLiteral("no tree") : rig.problem()));
        return;
    }
    for (auto _ : state) {
        QDir(rig.disk() + QStringLiteral("/tree")).removeRecursively();
        QElapsedTimer clock;
        clock.start();
        const int code = QProcess::execute(QStringLiteral("cp"),
                                           {QStringLiteral("-r"), rig.servedFolder() + QStringLiteral("/tree"),
                                            rig.disk() + QStringLiteral("/tree")});
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (code != 0) {
            state.SkipWithError("cp failed");
            return;
        }
    }
}

const QStringList kWriteCost{QStringLiteral("--write-delay-ms"), QStringLiteral("25")};
const QStringList kWriteRate{QStringLiteral("--write-rate"), QStringLiteral("2000000")};

BENCHMARK_CAPTURE(BM_DownloadOntoSlowDisk, 25ms_a_write_5MB, kWriteCost, 5000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CpOntoSlowDisk, 25ms_a_write_5MB, kWriteCost, 5000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DownloadOntoSlowDisk, 2MBps_20MB, kWriteRate, 20000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CpOntoSlowDisk, 2MBps_20MB, kWriteRate, 20000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The top speed: 500 MB onto the local folder (run with TMPDIR on tmpfs:
// the FTP side and the hand-over to the worker alone), beside `cp`.
BENCHMARK_CAPTURE(BM_DownloadOntoSlowDisk, local_500MB, QStringList(), 500000000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CpOntoSlowDisk, local_500MB, QStringList(), 500000000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
const QStringList kRoundTrip{QStringLiteral("--call-delay-ms"), QStringLiteral("25")};

BENCHMARK_CAPTURE(BM_DownloadTreeOntoFarShare, 25ms_a_call_50_files, kRoundTrip)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CpTreeOntoFarShare, 25ms_a_call_50_files, kRoundTrip)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The floor of the row above: the same tree onto a local folder, the FTP
// side alone.
BENCHMARK_CAPTURE(BM_DownloadTreeOntoFarShare, floor_local_folder_50_files, QStringList())
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

TESMOND_BENCH_MAIN()
