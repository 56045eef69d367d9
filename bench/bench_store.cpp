// The storage worker's share of every data frame: copying the frame's values
// into its records, and, while a CSV log runs on the PC at one record per
// frame (the fastest pace), formatting and writing the row with every item of
// three elements and the sum chosen, harmonics included, flushed each time.

#include "benchenv.h"

#include "controls/abstractmessagebox.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"
#include "simulator/instrumentsimulator.h"
#include "store/store.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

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
    if (rig.store.status() != 2) {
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
            state.ResumeTiming();
        }
    }
    const qint64 bytes = QFileInfo(rig.store.logFileName()).size();
    state.counters["items"] = rig.store.columnCount(rig.store.record(0), false) * 3 +
                              rig.store.columnCount(rig.store.record(3), true);
    state.counters["row_bytes"] = rig.store.count() ? double(bytes) / rig.store.count() : 0;
}
BENCHMARK(BM_StoreFrameLogging)->Unit(benchmark::kMicrosecond);

} // namespace

TESMOND_BENCH_MAIN()
