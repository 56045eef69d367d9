// The vector view on the data path: one whole frame with four phasor panes
// shown (two elements, two wiring views), and the repaint of the view alone.

#include "benchenv.h"

#include "core/module.h"
#include "core/tesmond.h"
#include "shell/mainwindow.h"
#include "views/vector/vectorworker.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

// The window with the vector view up and four panes: elements 1 and 2 and
// the wiring view twice.
Module* fourPanes(BenchEnv::WindowRig& rig)
{
    if (!rig.isReady() || !rig.showView("vectorBtn"))
        return nullptr;
    Module* module = rig.window()->worker()->findModule(QStringLiteral("vectorModule"));
    auto* vector = module ? qobject_cast<Vector*>(module->worker()) : nullptr;
    if (!vector)
        return nullptr;
    vector->setSplitCount(4);
    vector->setVectorSettings({VectorSetting{0, false, 1.0f, 1.0f}, VectorSetting{1, false, 2.0f, 2.0f},
                               VectorSetting{3, false, 1.0f, 1.0f}, VectorSetting{3, true, 1.5f, 1.5f}});
    return module;
}

// The bundle's bytes into the socket, read, inflated, decoded, every worker's
// handler (the panes' labels among them), then a paint of the whole window.
void BM_WholeFrameVectorFourPanes(benchmark::State& state)
{
    BenchEnv::WindowRig rig;
    if (!fourPanes(rig)) {
        state.SkipWithError("the vector view did not come up on the simulated link");
        return;
    }
    rig.measureFrames(state);
}
BENCHMARK(BM_WholeFrameVectorFourPanes)->Unit(benchmark::kMicrosecond);

// The repaint of the four panes alone, grid from its cache.
void BM_RepaintVectorFourPanes(benchmark::State& state)
{
    BenchEnv::WindowRig rig;
    Module* module = fourPanes(rig);
    if (!module || !rig.frame(rig.framePacket())) {
        state.SkipWithError("the vector view did not come up on the simulated link");
        return;
    }
    QImage image;
    for (auto _ : state) {
        BenchEnv::paintInto(module->mainWidget(), image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RepaintVectorFourPanes)->Unit(benchmark::kMicrosecond);

} // namespace

TESMOND_BENCH_MAIN()
