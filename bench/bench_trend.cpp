// The trend view's share of one data update: sampling eight channels from the
// frame held by PowerAnalyzer, and repainting four screens whose windows are
// full (900 points per channel), with the cursors on.
// And the whole frame with the view shown in the main window.

#include "benchenv.h"

#include "core/pabasicitem.h"
#include "core/poweranalyzer.h"
#include "simulator/instrumentsimulator.h"
#include "views/trend/trend.h"
#include "views/trend/trendmainwidget.h"

#include <QImage>
#include <QList>

#include <benchmark/benchmark.h>

namespace {

// A handful of successive frames of the simulated instrument, so that the
// values (and now and then the automatic ranges) move as they do live.
struct Frames
{
    QList<QByteArray> frames;
    QByteArray config;
    Frames()
    {
        InstrumentSimulator sim;
        config = sim.configBlock();
        for (int k = 0; k < 16; ++k)
            frames << sim.dataFrame();
    }
};

const Frames& frames()
{
    static const Frames f;
    return f;
}

// Eight channels at 45 s per division and 500 ms: 900 points per window.
struct Rig
{
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    Trend trend;
    TrendMainWidget view;
    QImage canvas{1017, 643, QImage::Format_ARGB32_Premultiplied};
    uint count = 0;

    Rig()
    {
        pa->setModel(QStringLiteral("Forlin"));
        pa->setConfig(frames().config);
        trend.setPowerAnalyzer(pa);
        const int functions[Trend::ChannelCount] = {1, 2, 11, 12, 13, 16, 3, 4};
        for (int k = 0; k < Trend::ChannelCount; ++k) {
            trend.setTrendFunction(uchar(k), PABasicItem::BasicItems(functions[k]));
            trend.setTrendElement(uchar(k), PABasicItem::Elements(k % 3));
            trend.setTrendScaleMode(uchar(k), Trend::Auto);
        }
        trend.setTrendSource(0xFF);
        trend.setTimeDiv(45);
        trend.setTrendScreens(4);
        trend.setCursorState(true);
        trend.setMeasureItemC1(0);
        trend.setPositionC1(300);
        trend.setMeasureItemC2(7);
        trend.setPositionC2(800);
        view.setWorker(&trend);
        view.resize(canvas.size());
        view.show();
        while (trend.values(0).size() < Trend::MaxWindowPoints)
            sample();
        paint();
    }
    void sample()
    {
        const QList<QByteArray>& list = frames().frames;
        pa->setData(list.at(int(count % uint(list.size()))), count + 1);
        trend.onDataUpdated(++count);
    }
    void paint() { view.render(&canvas); }
};

Rig& rig()
{
    // Left for the process to end: its widgets must not outlive the
    // application object, which a static would.
    static Rig* r = new Rig;
    return *r;
}

void BM_TrendSampleEightChannels(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state)
        r.sample();
    state.counters["points"] = r.trend.values(0).size();
}
BENCHMARK(BM_TrendSampleEightChannels)->Unit(benchmark::kMicrosecond);

void BM_TrendRepaintFourScreens(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state)
        r.paint();
}
BENCHMARK(BM_TrendRepaintFourScreens)->Unit(benchmark::kMicrosecond);

// The whole per-frame cost: sampling, then the repaint it asks for.
void BM_TrendFrame(benchmark::State& state)
{
    Rig& r = rig();
    for (auto _ : state) {
        r.sample();
        r.paint();
    }
    state.counters["points"] = r.trend.values(0).size();
}
BENCHMARK(BM_TrendFrame)->Unit(benchmark::kMicrosecond);


// The whole frame with the trend view shown alone in the main window, as the
// other views' whole frames are measured: the bundle's bytes into the socket,
// read, inflated, decoded, every worker's handler, then a paint of the whole
// window.
void BM_WholeFrameTrend(benchmark::State& state)
{
    BenchEnv::WindowRig rig;
    if (!rig.isReady() || !rig.showView("trendBtn")) {
        state.SkipWithError("the trend view did not come up on the simulated link");
        return;
    }
    rig.measureFrames(state);
}
BENCHMARK(BM_WholeFrameTrend)->Unit(benchmark::kMicrosecond);

} // namespace

TESMOND_BENCH_MAIN()
