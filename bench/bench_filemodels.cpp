// The file manager's share of the GUI thread when the instrument's folder
// listing arrives: the name rules, the natural-order sort and the texts of
// the rows a view shows, for a folder of 1,000 entries; and a re-sort by
// another column.

#include "benchenv.h"

#include "files/ftpfilemodel.h"
#include "files/urlinfo.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

namespace {

QList<UrlInfo> listing(int count)
{
    QList<UrlInfo> entries;
    const QDateTime base = QDateTime::fromString("2026-12-14T10:00:00", Qt::ISODate);
    for (int i = 0; i < count; ++i) {
        UrlInfo info;
        const bool dir = i % 50 == 0;
        info.setName(dir ? QStringLiteral("Logs %1").arg(i)
                         : (i % 3 == 0 ? QString::fromUtf8("测量数据_%1.kvt").arg(i)
                                       : QStringLiteral("power_log_%1.csv").arg(i)));
        info.setDir(dir);
        info.setFile(!dir);
        info.setSize(1000 + i * 37);
        info.setLastModified(base.addSecs(i * 61 % 7200));
        entries << info;
    }
    UrlInfo hidden;
    hidden.setName(QStringLiteral("lost+found"));
    hidden.setDir(true);
    entries << hidden;
    return entries;
}

void BM_ListingOf1000Shown(benchmark::State& state)
{
    const QList<UrlInfo> entries = listing(1000);
    FtpFileModel model;
    model.setNameRule(QStringLiteral("*"), false, {QStringLiteral("lost+found")});
    for (auto _ : state) {
        model.onListFinished(entries);
        // The texts and icons of one screenful of rows.
        int chars = 0;
        for (int row = 0; row < 30; ++row) {
            for (int column = 0; column < 4; ++column)
                chars += model.index(row, column).data().toString().size();
            benchmark::DoNotOptimize(model.index(row, 0).data(Qt::DecorationRole));
        }
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_ListingOf1000Shown)->Unit(benchmark::kMicrosecond);

void BM_SortOf1000ByDate(benchmark::State& state)
{
    const QList<UrlInfo> entries = listing(1000);
    for (auto _ : state) {
        QList<UrlInfo> sorted = entries;
        FtpFileModel::sortEntries(sorted, 3, Qt::DescendingOrder);
        benchmark::DoNotOptimize(sorted);
    }
}
BENCHMARK(BM_SortOf1000ByDate)->Unit(benchmark::kMicrosecond);

} // namespace

TESMOND_BENCH_MAIN()
