// Conversion of a large stored-data file to CSV, in both layouts, next to
// its floor: a plain buffered write of as many bytes as the conversion
// writes. The file has three elements, the sum and harmonics (50 orders);
// TESMOND_KVT_RECORDS sets its record count (default 500; the README's
// figure is for 20,000). The argument is the conversion's thread count (0:
// one per core). The conversion runs on several threads, so every case
// reports wall-clock time.

#include "benchenv.h"

#include "core/settings.h"
#include "store/kvtfile.h"

#include "simulator/simkvt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Writes `total` bytes of CSV-like text to `f` in 1 MB pieces.
void writeCsvText(QFileDevice& f, qint64 total)
{
    static const QByteArray chunk = [] {
        QByteArray c;
        while (c.size() < (1 << 20))
            c += "E1,10.0000E+00,22.0000E+00,12.0000E+00,24.0000E+00,13.0000E+00,25.0000E+00,\n";
        return c;
    }();
    for (qint64 written = 0; written < total; written += chunk.size())
        f.write(chunk.constData(), qMin<qint64>(chunk.size(), total - written));
}

struct Fixture
{
    QTemporaryDir dir;
    QString kvt;
    int records = 500;
    qint64 csvBytes[2] = {0, 0}; // block layout, column layout

    // A layout's CSV size; an estimate before its conversion has run.
    qint64 csvSize(int layout) const { return csvBytes[layout] > 0 ? csvBytes[layout] : qint64(records) * 30000; }

    Fixture()
    {
        if (const char* n = std::getenv("TESMOND_KVT_RECORDS"))
            records = qMax(1, atoi(n));
        SimKvtShape shape;
        shape.harmonicRows = 52;
        shape.records = 1;
        const SimKvt one(shape);
        const QByteArray bytes = one.bytes();
        const QByteArray head = bytes.left(int(one.recordOffset(0)));
        const QByteArray record = bytes.mid(int(one.recordOffset(0)));
        kvt = dir.filePath(QStringLiteral("large.kvt"));
        // Committed, so that it is on disk before any case runs: its write
        // would otherwise compete with theirs.
        QSaveFile f(kvt);
        f.open(QIODevice::WriteOnly);
        QByteArray h = head;
        qToLittleEndian<qint32>(records, h.data() + 8);
        f.write(h);
        for (int n = 0; n < records; ++n)
            f.write(record);
        f.commit();
        // The first large write of a process runs several times slower than
        // the next ones (the system hands it memory it has not used for file
        // pages yet): one throwaway write of that size first, so that no
        // case pays for it and the order of the cases does not matter.
        const QString scratch = dir.filePath(QStringLiteral("scratch"));
        QFile warm(scratch);
        if (warm.open(QIODevice::WriteOnly)) {
            writeCsvText(warm, qint64(records) * 34000);
            warm.close();
        }
        QFile::remove(scratch);
        for (int j = 0; j < 4; ++j)
            Settings::setValue(QStringLiteral("Element%1/Store/BaiscMask").arg(j), QString::number(~0ULL));
    }
    static Fixture& get()
    {
        static Fixture fixture;
        return fixture;
    }
};

KvtFile::Instrument instrument(bool mirroring)
{
    KvtFile::Instrument in;
    in.connected = true;
    in.mirroring = mirroring;
    in.threeCard = true;
    in.model = mirroring ? QStringLiteral("Forlin") : QStringLiteral("Corvane");
    in.rawModel = QStringLiteral("ZUB") + in.model;
    return in;
}

void convert(benchmark::State& state, bool mirroring)
{
    Fixture& fx = Fixture::get();
    const QString csv = fx.dir.filePath(QStringLiteral("large.csv"));
    KvtFile reader;
    reader.setParallelism(int(state.range(0)));
    for (auto _ : state) {
        reader.setInstrument(instrument(mirroring));
        if (!reader.open(fx.kvt) || !reader.toCsv(csv)) {
            state.SkipWithError("conversion failed");
            return;
        }
        reader.close();
    }
    const qint64 size = QFileInfo(csv).size();
    fx.csvBytes[mirroring ? 1 : 0] = size;
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["csv_MB"] = double(size) / 1e6;
    state.counters["records"] = fx.records;
    state.counters["threads"] =
        state.range(0) > 0 ? double(state.range(0)) : double(QThread::idealThreadCount());
    QFile::remove(csv);
}

void BM_KvtToCsvBlockLayout(benchmark::State& state)
{
    convert(state, false);
}
BENCHMARK(BM_KvtToCsvBlockLayout)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

void BM_KvtToCsvColumnLayout(benchmark::State& state)
{
    convert(state, true);
}
BENCHMARK(BM_KvtToCsvColumnLayout)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The floor: as many bytes as a layout's CSV (argument 0: block layout, 1:
// column layout) written through a buffered file in 1 MB pieces of CSV text.
void BM_FloorBufferedWrite(benchmark::State& state)
{
    Fixture& fx = Fixture::get();
    const int layout = int(state.range(0));
    const qint64 total = fx.csvSize(layout);
    const QString path = fx.dir.filePath(QStringLiteral("plain.csv"));
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        writeCsvText(f, total);
        f.close();
    }
    state.SetBytesProcessed(state.iterations() * total);
    state.counters["csv_MB"] = double(total) / 1e6;
    QFile::remove(path);
}
BENCHMARK(BM_FloorBufferedWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same bytes through QSaveFile, whose commit waits until the file is on
// disk before it takes its name: what a conversion would cost that waited
// for the disk (it does not: it renames its finished file at once).
void BM_FloorCommittedWrite(benchmark::State& state)
{
    Fixture& fx = Fixture::get();
    const qint64 total = fx.csvSize(0);
    const QString path = fx.dir.filePath(QStringLiteral("committed.csv"));
    for (auto _ : state) {
        QSaveFile f(path);
        f.open(QIODevice::WriteOnly);
        writeCsvText(f, total);
        if (!f.commit()) {
            state.SkipWithError("commit failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * total);
    QFile::remove(path);
}
BENCHMARK(BM_FloorCommittedWrite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

TESMOND_BENCH_MAIN()
