// The range area's share of every data frame: the worker follows the
// instrument's range choice for each element in auto range, hands the
// effective ranges to the analyzer and the open page shows the new texts.
// The worst case: all three elements in auto voltage and current range.

#include "benchenv.h"

#include "core/poweranalyzer.h"
#include "setup/range/range.h"
#include "setup/range/rangewidget.h"
#include "simulator/instrumentsimulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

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

void BM_RangeFrameAllAuto(benchmark::State& state)
{
    InstrumentSimulator sim;
    sim.setModel(QStringLiteral("ZUBForlin"));
    for (int e = 0; e < 3; ++e) {
        sim.setSettingValue(QStringLiteral("Element%1/U/IsAutoRange").arg(e), QStringLiteral("true"));
        sim.setSettingValue(QStringLiteral("Element%1/I/IsAutoRange").arg(e), QStringLiteral("true"));
    }
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    pa->setModel(QStringLiteral("Forlin"));
    writeMirror(sim.settingsText());
    pa->reloadSettings();
    pa->setConfig(sim.configBlock());
    pa->setData(sim.dataFrame());

    Range worker;
    worker.setPowerAnalyzer(pa);
    RangeWidget page;
    page.setWorker(&worker);
    page.show();
    worker.onSettingsUpdated();
    worker.onDataUpdated(1);

    uint count = 2;
    for (auto _ : state)
        worker.onDataUpdated(count++);
}
BENCHMARK(BM_RangeFrameAllAuto)->Unit(benchmark::kMicrosecond);

} // namespace

TESMOND_BENCH_MAIN()
