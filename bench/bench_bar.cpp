// The bar view on the data path: one whole frame with six bar graphs at the
// widest order window, and the repaint of the view alone.

#include "benchenv.h"

#include "core/module.h"
#include "core/tesmond.h"
#include "shell/mainwindow.h"
#include "simulator/instrumentsimulator.h"
#include "views/bar/barworker.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

// The window with the bar view up: six graphs over orders 1 to 100, cursors
// and the table of the largest orders on every graph.
Module* sixGraphs(BenchEnv::WindowRig& rig)
{
    if (!rig.isReady() || !rig.showView("barBtn"))
        return nullptr;
    Module* module = rig.window()->worker()->findModule(QStringLiteral("barModule"));
    auto* bar = module ? qobject_cast<Bar*>(module->worker()) : nullptr;
    if (!bar)
        return nullptr;
    bar->setBarScreenSplit(5);
    bar->setBarStartOrder(1);
    bar->setBarEndOrder(Bar::MaxOrder);
    bar->setBarCursorSwitch(true);
    bar->setBarC1Order(3);
    bar->setBarC2Order(5);
    for (int k = 0; k < Bar::GraphCount; ++k) {
        Bar::BarItem item = bar->barItem(k);
        item.sort = true;
        bar->setBarItem(k, item);
    }
    return module;
}

// The bundle's bytes into the socket, read, inflated, decoded, every worker's
// handler, then a paint of the whole window: each graph looks its window up
// once. Frames alternate between two currents, so the values shown change
// from frame to frame as they do live.
void BM_WholeFrameBarSixGraphs(benchmark::State& state)
{
    BenchEnv::WindowRig rig;
    if (!sixGraphs(rig)) {
        state.SkipWithError("the bar view did not come up on the simulated link");
        return;
    }
    const QByteArray packets[2] = {rig.framePacket(), [&] {
                                       rig.simulator()->setCurrentScale(1.03);
                                       return rig.framePacket();
                                   }()};
    int n = 0;
    for (auto _ : state) {
        if (!rig.frame(packets[n++ % 2])) {
            state.SkipWithError("a frame did not arrive");
            break;
        }
    }
}
BENCHMARK(BM_WholeFrameBarSixGraphs)->Unit(benchmark::kMicrosecond);

// The repaint of the six graphs alone, values of the frame already looked up.
void BM_RepaintBarSixGraphs(benchmark::State& state)
{
    BenchEnv::WindowRig rig;
    Module* module = sixGraphs(rig);
    if (!module || !rig.frame(rig.framePacket())) {
        state.SkipWithError("the bar view did not come up on the simulated link");
        return;
    }
    QImage image;
    for (auto _ : state) {
        BenchEnv::paintInto(module->mainWidget(), image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RepaintBarSixGraphs)->Unit(benchmark::kMicrosecond);

} // namespace

TESMOND_BENCH_MAIN()
