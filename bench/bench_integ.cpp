// The integration and measure areas on the data path: the status record that
// comes with every poll (the integration worker and its bound page), and the
// measure page's refresh after a settings packet.

#include "benchenv.h"

#include "core/poweranalyzer.h"
#include "setup/integ/integ.h"
#include "setup/integ/integmodule.h"
#include "setup/system/measure.h"
#include "setup/system/measurewidget.h"
#include "simulator/instrumentsimulator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

QByteArray statusWithCode(quint32 code)
{
    QByteArray record(24, '\0');
    std::memcpy(record.data() + 4, &code, sizeof(code));
    return record;
}

// A status record that changes nothing: the steady state while integrating.
void BM_IntegStatusUnchanged(benchmark::State& state)
{
    PowerAnalyzer pa;
    IntegModule module;
    module.integ()->setPowerAnalyzer(&pa);
    pa.setStatus(statusWithCode(0));
    module.integ()->onStatusUpdated();
    for (auto _ : state) {
        pa.setStatus(statusWithCode(0));
        module.integ()->onStatusUpdated();
    }
}
BENCHMARK(BM_IntegStatusUnchanged);

// Start, run, stop and reset: every status change reaches the page.
void BM_IntegStatusCycle(benchmark::State& state)
{
    PowerAnalyzer pa;
    IntegModule module;
    module.integ()->setPowerAnalyzer(&pa);
    const QByteArray records[] = {statusWithCode(0), statusWithCode(1), statusWithCode(2)};
    for (auto _ : state) {
        for (const QByteArray& r : records) {
            pa.setStatus(r);
            module.integ()->onStatusUpdated();
        }
    }
}
BENCHMARK(BM_IntegStatusCycle);

// The measure worker re-reading the instrument's settings and the page
// refreshing from it, as after every settings packet.
void BM_MeasureSettingsRefresh(benchmark::State& state)
{
    InstrumentSimulator sim;
    PowerAnalyzer pa;
    pa.setModel(QStringLiteral("Forlin"));
    // The instrument's whole settings text, as a settings packet leaves it.
    const QString path = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"),
                                   QStringLiteral("PowerAnalyzer"))
                             .fileName();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(sim.settingsText()) < 0) {
        state.SkipWithError("cannot write the settings mirror");
        return;
    }
    file.close();
    pa.reloadSettings();
    Measure measure;
    measure.setPowerAnalyzer(&pa);
    measure.setElementList(
        {QStringLiteral("Element1"), QStringLiteral("Element2"), QStringLiteral("Element3")});
    MeasureWidget page;
    page.setWorker(&measure);
    for (auto _ : state)
        measure.onSettingsUpdated();
}
BENCHMARK(BM_MeasureSettingsRefresh);

} // namespace

TESMOND_BENCH_MAIN()
