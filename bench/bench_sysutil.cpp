// The Utility and UI Display pages after a settings packet (and after every
// configuration block): both workers re-read the instrument's settings and
// their pages reload, bound to the display worker as in the module. Nothing
// of theirs runs per data frame.

#include "benchenv.h"

#include "core/poweranalyzer.h"
#include "setup/system/settingsmodule.h"
#include "setup/system/syssettings.h"
#include "setup/system/system.h"
#include "setup/system/uidisplay.h"
#include "simulator/instrumentsimulator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <benchmark/benchmark.h>

namespace {

bool writeMirror(const QByteArray& text)
{
    const QString path = QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"),
                                   QStringLiteral("PowerAnalyzer"))
                             .fileName();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) >= 0;
}

void BM_UtilityAndDisplayRefresh(benchmark::State& state)
{
    InstrumentSimulator sim;
    sim.setModel(QStringLiteral("ZUBCorvane"));
    PowerAnalyzer pa;
    pa.setModel(QStringLiteral("Corvane"));
    if (!writeMirror(sim.settingsText())) {
        state.SkipWithError("cannot write the settings mirror");
        return;
    }
    pa.reloadSettings();
    pa.setConfig(sim.configBlock());
    SettingsModule module;
    SysSettings* sys = module.sysSettings();
    sys->system()->setPowerAnalyzer(&pa);
    sys->uiDisplay()->setPowerAnalyzer(&pa);
    const QStringList elements = {QStringLiteral("Element1"), QStringLiteral("Element2"),
                                  QStringLiteral("Element3")};
    for (auto _ : state) {
        sys->system()->setElementList(elements);
        sys->uiDisplay()->setElementList(elements);
        sys->system()->onSettingsUpdated();
        sys->uiDisplay()->onSettingsUpdated();
    }
}
BENCHMARK(BM_UtilityAndDisplayRefresh);

} // namespace

TESMOND_BENCH_MAIN()
