// The storage worker's share of every data frame: copying the frame's values
// into its records, and, while a CSV log runs on the PC at one record per
// frame (the fastest pace), formatting and writing the row with every item of
// three elements and the sum chosen, harmonics included, flushed each time;
// and the window's share of a log on a share far away (a FUSE pass-through
// whose every call takes a round trip): the longest a frame kept the
// window's thread, and the rows written per poll.

#include "benchenv.h"

#include "controls/abstractmessagebox.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "simulator/instrumentsimulator.h"
#include "store/store.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <sys/mount.h>

#include <benchmark/benchmark.h>

namespace {

void writeMirror(const QByteArray& text)
{
    const QString path = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"),
                                   QStringLiteral("PowerAnalyzer"))
                             .fileName();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text);
}

struct Rig
{
    InstrumentSimulator sim;
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    Store store;
    QBuffer scpi;
    QTemporaryDir dir;

    Rig()
    {
        sim.setModel(QStringLiteral("ZUBForlin"));
        pa->setModel(QStringLiteral("Forlin"));
        writeMirror(sim.settingsText());
        pa->reloadSettings();
        pa->setConfig(sim.configBlock());
        pa->setData(sim.dataFrame());
        scpi.open(QIODevice::ReadWrite);
        store.setPowerAnalyzer(pa);
        store.setScpiDevice(&scpi);
        store.onConfigUpdated();
        store.onSettingsUpdated();
        QStringList all;
        for (int i = 0; i < Store::itemCount(); ++i)
            all << Store::itemNameOf(i);
        for (uint e = 0; e < 4; ++e)
            store.setItemsStored(all, true, e, true, false);
        Settings::setValue(QStringLiteral("system/storeMode"), false);
        Settings::setValue(QStringLiteral("system/filePath"), dir.path());
        Store::setFreeBytesOverride(qint64(1) << 50);
        store.setInterval(0, false);
        store.setMaxCount(99999);
        // The reset between logs asks; nobody is there to answer.
        AbstractMessageBox::answerAll(1);
    }
};

// The log's writer makes and heads the file on its own thread: the start is
// known once it told (the event loop turns meanwhile).
bool started(Store& store)
{
    QElapsedTimer waited;
    waited.start();
    while (store.isLogStarting() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return store.status() == 2;
}

// Not logging: the values are copied for a log that may start.
void BM_StoreFrameIdle(benchmark::State& state)
{
    Rig rig;
    uint count = 2;
    for (auto _ : state)
        rig.store.onDataUpdated(count++);
}
BENCHMARK(BM_StoreFrameIdle)->Unit(benchmark::kMicrosecond);

// Logging one record per frame with every item chosen.
void BM_StoreFrameLogging(benchmark::State& state)
{
    Rig rig;
    rig.store.start();
    if (!started(rig.store)) {
        state.SkipWithError("the log did not start");
        return;
    }
    uint count = 2;
    for (auto _ : state) {
        rig.store.onDataUpdated(count++);
        // A log ends at its record count; start the next one outside the timing.
        if (rig.store.count() >= 90000) {
            state.PauseTiming();
            rig.store.reset();
            rig.store.start();
            started(rig.store);
            state.ResumeTiming();
        }
    }
    const qint64 bytes = QFileInfo(rig.store.logFileName()).size();
    state.counters["items"] = rig.store.columnCount(rig.store.record(0), false) * 3 +
                              rig.store.columnCount(rig.store.record(3), true);
    state.counters["row_bytes"] = rig.store.count() ? double(bytes) / rig.store.count() : 0;
}
BENCHMARK(BM_StoreFrameLogging)->Unit(benchmark::kMicrosecond);

bool isMounted(const QString& path)
{
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (!mounts.open(QIODevice::ReadOnly))
        return false;
    return mounts.readAll().contains(' ' + QFile::encodeName(path) + ' ');
}

// A log on a share whose every call takes `range(0)` ms, the frames at the
// main window's poll of 300 ms: the longest one frame's handling took, and
// the rows that reached the file per 300 ms (1: the log keeps up).
void BM_StoreOnAShare(benchmark::State& state)
{
    const int roundTrip = int(state.range(0));
    QTemporaryDir work;
    const QString root = work.path() + QStringLiteral("/root");
    const QString mount = work.path() + QStringLiteral("/mnt");
    QDir().mkpath(root);
    QDir().mkpath(mount);
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        state.SkipWithError("no /dev/fuse");
        return;
    }
    QProcess disk;
    disk.setProcessChannelMode(QProcess::MergedChannels);
    disk.start(QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                    : QStringLiteral("python3"),
               {QStringLiteral(TESMOND_SOURCE_DIR "/tests/support/fusepassthrough.py"),
                QStringLiteral("--call-delay-ms"), QString::number(roundTrip), QStringLiteral("--stat-by-path"), root,
                mount});
    QElapsedTimer clock;
    clock.start();
    while (!isMounted(mount) && clock.elapsed() < 15000 && disk.state() != QProcess::NotRunning)
        disk.waitForFinished(50);
    if (!isMounted(mount)) {
        state.SkipWithError("the FUSE share did not come up");
        return;
    }
    {
        Rig rig;
        Settings::setValue(QStringLiteral("system/filePath"), mount);
        constexpr int polls = 20;
        constexpr qint64 pollMs = 300;
        qint64 longest = 0;
        int written = 0;
        QObject::connect(&rig.store, &Store::countChanged, [&] { ++written; });
        for (auto _ : state) {
            written = 0;
            longest = 0;
            QElapsedTimer starting;
            starting.start();
            rig.store.start();
            // The start's own call, then the time until the file is there.
            state.counters["start_call_ms"] = double(starting.elapsed());
            const bool running = started(rig.store);
            state.counters["started_ms"] = double(starting.elapsed());
            if (!running) {
                state.SkipWithError("the log did not start");
                break;
            }
            uint count = 2;
            clock.restart();
            for (int k = 0; k < polls; ++k) {
                while (clock.elapsed() < k * pollMs) {
                    QCoreApplication::processEvents();
                    QThread::msleep(1);
                }
                QElapsedTimer took;
                took.start();
                rig.store.onDataUpdated(count++);
                longest = qMax(longest, took.elapsed());
            }
            // The rows of the last poll's time: what the log took by then.
            while (clock.elapsed() < polls * pollMs) {
                QCoreApplication::processEvents();
                QThread::msleep(1);
            }
            // Per poll of the main window's pace: where a frame keeps the
            // window, the polls come later and fewer rows reach the file.
            state.counters["rows_per_poll"] = double(written) * pollMs / double(clock.elapsed());
            state.counters["longest_frame_ms"] = double(longest);
            rig.store.reset();
        }
    }
    ::umount2(QFile::encodeName(mount).constData(), MNT_DETACH);
    disk.waitForFinished(20000);
}
BENCHMARK(BM_StoreOnAShare)->Arg(50)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

TESMOND_BENCH_MAIN()
