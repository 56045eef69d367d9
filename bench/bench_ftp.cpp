// The file manager's share of the GUI thread when the instrument lists a
// folder: parsing the listing's lines and turning the names into display
// form, for a folder of 1,000 entries.

#include "benchenv.h"

#include "files/ftp.h"
#include "files/ftpclient.h"

#include <QDateTime>
#include <QStringList>

#include <benchmark/benchmark.h>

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

} // namespace

TESMOND_BENCH_MAIN()
