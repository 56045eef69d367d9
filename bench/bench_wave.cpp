// The wave view's share of one 300 ms period: one data frame through the
// wave worker (full scales and the copy of six traces of 1001 points), then
// a repaint of the view with two screens into an image of the view's size.
// And the same frame while the view is hidden, where nothing is drawn.
// And the whole frame with the view shown in the main window.

#include "benchenv.h"

#include "core/poweranalyzer.h"
#include "simulator/instrumentsimulator.h"
#include "views/wave/wave.h"
#include "views/wave/wavemainwidget.h"
#include "views/wave/wavemainwidgetplotter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>

#include <benchmark/benchmark.h>

namespace {

// A connected three-element instrument as the simulator describes it,
// with two screens of the wave view, cursors on, and the view laid out at
// the size of the main window's single view.
struct Scene
{
    PowerAnalyzer pa;
    Wave wave;
    WaveMainWidget view;
    QByteArray frame;
    uint count = 1;

    Scene()
    {
        InstrumentSimulator sim;
        const QString mirror =
            QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("PA"), QStringLiteral("PowerAnalyzer"))
                .fileName();
        QDir().mkpath(QFileInfo(mirror).path());
        QFile file(mirror);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(sim.settingsText());
        file.close();
        pa.setModel(QStringLiteral("Forlin"));
        pa.reloadSettings();
        pa.setConfig(sim.configBlock());
        frame = sim.dataFrame();
        pa.setData(frame);

        wave.setPowerAnalyzer(&pa);
        wave.setWaveScreens(2);
        wave.setWaveItemDisplay(63);
        wave.setWaveShowStyle(1);
        wave.setWaveCursorSwitch(true);
        wave.setC2Wave(1);
        wave.setPositionC1(200);
        wave.setPositionC2(700);
        view.setWorker(&wave);
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.resize(1017, 643);
        view.show();
        wave.onDataUpdated(count);
        // What the module connects to the first frame: lay out the screens.
        view.cfgInit();
        QApplication::processEvents();
    }

    void dataFrame()
    {
        pa.setData(frame);
        wave.onDataUpdated(++count);
    }
};

Scene& scene()
{
    // Left for the process to end: its widgets must not outlive the
    // application object, which a static would.
    static Scene* s = new Scene;
    return *s;
}

void BM_WaveFrameAndRepaint(benchmark::State& state)
{
    Scene& s = scene();
    s.view.show();
    QImage image(s.view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        s.dataFrame();
        s.view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    int traces = 0;
    for (int i = 0; i < 2; ++i)
        traces += __builtin_popcount(unsigned(s.view.screen(i)->traceMask()));
    state.counters["screens"] = s.view.shownScreenCount();
    state.counters["traces"] = traces;
    state.counters["backgrounds"] = s.view.screen(0)->backgroundBuilds();
}
BENCHMARK(BM_WaveFrameAndRepaint)->Unit(benchmark::kMicrosecond);

// What the main window does on a data update while the wave view is not
// shown: the worker takes the frame, the repaint request finds nothing to
// draw.
void BM_WaveFrameWhileHidden(benchmark::State& state)
{
    Scene& s = scene();
    s.view.hide();
    QApplication::processEvents();
    const int builds = s.view.screen(0)->backgroundBuilds();
    for (auto _ : state) {
        s.dataFrame();
        s.view.update();
        QApplication::processEvents();
    }
    state.counters["backgrounds"] = s.view.screen(0)->backgroundBuilds() - builds;
    s.view.show();
}
BENCHMARK(BM_WaveFrameWhileHidden)->Unit(benchmark::kMicrosecond);


// The whole frame with the wave view shown alone in the main window, as the
// other views' whole frames are measured: the bundle's bytes into the socket,
// read, inflated, decoded, every worker's handler, then a paint of the whole
// window.
void BM_WholeFrameWave(benchmark::State& state)
{
    BenchEnv::WindowRig rig;
    if (!rig.isReady() || !rig.showView("waveBtn")) {
        state.SkipWithError("the wave view did not come up on the simulated link");
        return;
    }
    rig.measureFrames(state);
}
BENCHMARK(BM_WholeFrameWave)->Unit(benchmark::kMicrosecond);

} // namespace

TESMOND_BENCH_MAIN()
