// The per-packet data path, measured against its floor: bare zlib inflate of
// the same payload plus one copy of the frame.

#include "benchenv.h"

#include "core/pabasicitem.h"
#include "core/poweranalyzer.h"
#include "link/dataupdater.h"
#include "link/packetheader.h"
#include "link/padevice.h"
#include "shell/mainwindow.h"
#include "simulator/instrumentsimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {

// One frame, as the simulated instrument sends it, plain and compressed.
struct Payloads
{
    QByteArray frame;
    QByteArray frameZlib; // packets, header included
    QByteArray framePlain;
    QByteArray bundleZlib; // configuration, frame and status
    QByteArray settings;
    Payloads()
    {
        InstrumentSimulator sim;
        frame = sim.dataFrame();
        frameZlib = InstrumentSimulator::packet(0, frame, true);
        framePlain = InstrumentSimulator::packet(0, frame, false);
        bundleZlib = InstrumentSimulator::packet(
            10, InstrumentSimulator::bundle({{1, sim.configBlock()}, {0, frame}, {3, sim.statusRecord()}}),
            true);
        settings = InstrumentSimulator::packet(2, sim.settingsText(), false);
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
    std::vector<char> inflated(PacketFormat::kMaxPayload), kept(size_t(payloads().frame.size()));
    for (auto _ : state) {
        uLongf size = PacketFormat::kMaxPayload;
        uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                   reinterpret_cast<const Bytef*>(packet.constData() + PacketHeader::kSize),
                   uLong(packet.size() - PacketHeader::kSize));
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

// A link over a real loopback socket, without identification.
class LoopLink : public PADevice
{
public:
    bool isValidAddress(const QString&) override { return false; }
    bool connectTo(const QString&) override { return false; }
    void closeLink() override {}
    void clearReadBuffer() override { socket.readAll(); }
    QIODevice* scpiDevice() override { return &socket; }
    QIODevice* ioDevice() override { return &socket; }
    QTcpSocket socket;
};

// A LoopLink connected to the instrument's end of the socket, `peer`.
struct LoopRig
{
    QTcpServer server;
    LoopLink link;
    QTcpSocket* peer = nullptr;
    LoopRig()
    {
        server.listen(QHostAddress::LocalHost, 0);
        link.socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
        link.socket.waitForConnected(3000);
        server.waitForNewConnection(3000);
        peer = server.nextPendingConnection();
    }
};

// From the packet's bytes written into a socket to dataUpdated handled:
// the engine reads, inflates and walks it and PowerAnalyzer takes the copy.
void packetPath(benchmark::State& state, const QByteArray& packet)
{
    LoopRig rig;
    PowerAnalyzer::instance()->setModel(QStringLiteral("Forlin"));
    DataUpdater engine;
    engine.setPowerAnalyzer(PowerAnalyzer::instance());
    engine.setPollInterval(1000000); // the benchmark sends the packets
    uint updates = 0;
    QObject::connect(&engine, &DataUpdater::dataUpdated, [&](uint) { ++updates; });
    engine.start(&rig.link);
    for (auto _ : state) {
        const uint before = updates;
        rig.peer->write(packet);
        rig.peer->flush();
        while (updates == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        rig.peer->readAll();
    }
    engine.stop();
    state.SetBytesProcessed(state.iterations() * packet.size());
}

void BM_PacketPlainFrame(benchmark::State& state)
{
    packetPath(state, payloads().framePlain);
}
void BM_PacketZlibFrame(benchmark::State& state)
{
    packetPath(state, payloads().frameZlib);
}
void BM_PacketZlibBundle(benchmark::State& state)
{
    packetPath(state, payloads().bundleZlib);
}
BENCHMARK(BM_PacketPlainFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacketZlibFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacketZlibBundle)->Unit(benchmark::kMicrosecond);

// The whole frame with the numeric view shown alone: the bundle's bytes into
// the socket, read, inflate, decode, every worker's handler, then a paint of
// the whole main window (program's style sheets and pictures, normal size).
void BM_WholeFrameNumeric(benchmark::State& state)
{
    BenchEnv::WindowRig rig;
    if (!rig.isReady() || !rig.showView("numericBtn")) {
        state.SkipWithError("the window did not come up on the simulated link");
        return;
    }
    const int packetBytes = rig.measureFrames(state);
    state.SetBytesProcessed(state.iterations() * packetBytes);
}
BENCHMARK(BM_WholeFrameNumeric)->Unit(benchmark::kMicrosecond);

// The paint alone: the same window, numeric view, painted into an image.
void BM_PaintWindowNumeric(benchmark::State& state)
{
    BenchEnv::WindowRig rig;
    if (!rig.isReady() || !rig.showView("numericBtn")) {
        state.SkipWithError("the window did not come up on the simulated link");
        return;
    }
    QImage image;
    for (auto _ : state) {
        BenchEnv::paintInto(rig.window(), image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintWindowNumeric)->Unit(benchmark::kMicrosecond);

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// An open link on which nothing arrives: the engine has sent its settings
// query and keeps polling every 300 ms. Reports the process's CPU use in
// percent of one core over TESMOND_IDLE_SECONDS (default 2; 30 for the
// figure in the README).
void BM_IdleLinkCpu(benchmark::State& state)
{
    const double seconds = qEnvironmentVariableIsSet("TESMOND_IDLE_SECONDS")
                               ? qEnvironmentVariable("TESMOND_IDLE_SECONDS").toDouble()
                               : 2.0;
    LoopRig rig;
    DataUpdater engine;
    engine.setPowerAnalyzer(PowerAnalyzer::instance());
    engine.setWatchdogInterval(int(seconds * 1000) + 60000);
    double percent = 0;
    for (auto _ : state) {
        engine.start(&rig.link);
        const double before = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        percent = 100.0 * (processCpuSeconds() - before) / (wall.elapsed() / 1000.0);
        engine.stop();
    }
    rig.peer->readAll();
    state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_IdleLinkCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

TESMOND_BENCH_MAIN()
