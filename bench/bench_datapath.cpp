// The per-packet data path, measured against its floor: bare zlib inflate of
// the same payload plus one copy of the frame.

#include "benchenv.h"

#include "core/pabasicitem.h"
#include "core/poweranalyzer.h"
#include "simulator/instrumentsimulator.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>

namespace {

constexpr int kHeader = 24;
constexpr int kMaxPayload = 512000;

// One frame, as the simulated instrument sends it, plain and compressed.
struct Payloads
{
    QByteArray frame;
    QByteArray frameZlib; // packet with header
    Payloads()
    {
        InstrumentSimulator sim;
        frame = sim.dataFrame();
        frameZlib = InstrumentSimulator::packet(0, frame, true);
    }
};

const Payloads& payloads()
{
    static const Payloads p;
    return p;
}

// The floor of a compressed frame: inflate into a receive-sized buffer, then
// copy the frame once to where it is kept.
void BM_FloorInflateAndCopy(benchmark::State& state)
{
    const QByteArray& packet = payloads().frameZlib;
    std::vector<char> inflated(kMaxPayload), kept(size_t(payloads().frame.size()));
    for (auto _ : state) {
        uLongf size = kMaxPayload;
        uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                   reinterpret_cast<const Bytef*>(packet.constData() + kHeader),
                   uLong(packet.size() - kHeader));
        std::memcpy(kept.data(), inflated.data(), kept.size());
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetBytesProcessed(state.iterations() * payloads().frame.size());
}
BENCHMARK(BM_FloorInflateAndCopy)->Unit(benchmark::kMicrosecond);

// The floor of a plain frame: one copy.
void BM_FloorCopy(benchmark::State& state)
{
    const QByteArray& frame = payloads().frame;
    std::vector<char> kept(size_t(frame.size()));
    for (auto _ : state) {
        std::memcpy(kept.data(), frame.constData(), kept.size());
        benchmark::DoNotOptimize(kept.data());
    }
    state.SetBytesProcessed(state.iterations() * frame.size());
}
BENCHMARK(BM_FloorCopy)->Unit(benchmark::kMicrosecond);

// Lookup and formatting of every item of one element in the frame held by
// PowerAnalyzer, as the numeric view does for its cells on each repaint.
void BM_ValueTextAllItemsOfOneElement(benchmark::State& state)
{
    PowerAnalyzer* pa = PowerAnalyzer::instance();
    pa->setModel(QStringLiteral("Forlin"));
    pa->setData(payloads().frame, 1);
    for (auto _ : state) {
        for (int item = 1; item < PABasicItem::ItemCount; ++item) {
            const QString text = pa->getValueText(PABasicItem::BasicItemInfo(0, item, 1, false), false);
            benchmark::DoNotOptimize(text.constData());
        }
    }
    state.SetItemsProcessed(state.iterations() * (PABasicItem::ItemCount - 1));
}
BENCHMARK(BM_ValueTextAllItemsOfOneElement)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    BenchEnv::init(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
