#pragma once

// Start-up shared by the benchmarks: a headless application object whose
// settings files live in a private temporary folder, never the user's; the
// program's look; and the whole window fed frame by frame by a simulated
// instrument.

#include <QByteArray>
#include <QImage>

class InstrumentSimulator;
class MainWindow;
class QWidget;

namespace benchmark {
class State;
}

namespace BenchEnv {

// Call first thing in main(), before the benchmarks are registered to run.
void init(int& argc, char** argv);

// The whole of a benchmark program's main(): init(), then the benchmarks the
// command line asks for. An argument neither knows is an error (exit 1).
int runBenchmarks(int& argc, char** argv);

// The program's look as it starts: the resource bundle registered, the
// program's font and its style sheets applied to the whole application.
// Later calls do nothing more.
void applyProgramLook();

// Paints the whole of `widget` into `image` (made the widget's size first).
void paintInto(QWidget* widget, QImage& image);

// The main window with the program's look, shown (offscreen) at its normal
// size and connected over loopback to a simulated instrument, the numeric
// view up. The instrument answers no poll: each frame is a packet the
// benchmark sends. Typical use:
//
//   BenchEnv::WindowRig rig;
//   if (!rig.isReady() || !rig.showView("waveBtn")) { state.SkipWithError("..."); return; }
//   rig.measureFrames(state);
class WindowRig
{
public:
    WindowRig();
    ~WindowRig();
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    // False when the link or its first frame did not come up.
    bool isReady() const { return m_ready; }
    MainWindow* window() const { return m_window; }
    InstrumentSimulator* simulator() const { return m_sim; }

    // Shows one view alone, as a click on its tool bar button does
    // ("numericBtn", "waveBtn", "trendBtn", "vectorBtn", "barBtn"); false when
    // the button is missing or disabled.
    bool showView(const char* buttonName);

    // What the instrument sends for each poll: configuration, data frame and
    // status in one compressed bundle.
    QByteArray framePacket() const;

    // One whole frame: the packet's bytes written into the instrument's end
    // of the socket; the program reads, inflates and decodes them and hands
    // them to every worker; then the window is painted, all of it, as the
    // repaint it asks for on every frame does. False when the frame did not
    // arrive within five seconds.
    bool frame(const QByteArray& packet);

    // The benchmark's loop over whole frames: frame(framePacket()) once per
    // iteration, the same packet each time. A frame that does not arrive
    // ends the run with an error. Returns the packet's size in bytes.
    int measureFrames(benchmark::State& state);

private:
    InstrumentSimulator* m_sim = nullptr;
    MainWindow* m_window = nullptr;
    uint m_frames = 0;
    bool m_ready = false;
};

} // namespace BenchEnv

// Every benchmark program's main().
#define TESMOND_BENCH_MAIN()                                                                                          \
    int main(int argc, char** argv) { return BenchEnv::runBenchmarks(argc, argv); }
