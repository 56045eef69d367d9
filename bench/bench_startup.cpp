// Start-up: building the main window with every module (the largest part of
// the time from launch to the window shown), and the drop-down box that the
// setup pages use about a hundred times.

#include "benchenv.h"

#include "controls/mycombobox.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QFrame>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

namespace {

// The main window built, shown offscreen (which polishes what is visible)
// and destroyed, with the program's bundle, font and style sheets applied.
void BM_BuildMainWindow(benchmark::State& state)
{
    BenchEnv::applyProgramLook();
    for (auto _ : state) {
        auto* window = new MainWindow(nullptr);
        window->show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete window;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildMainWindow)->Unit(benchmark::kMillisecond);

// Twenty boxes built in a page that carries a style sheet of its own, as
// the setup forms do, then the page put into its parent frame (which a tab
// or stacked page does to each page of a form).
void BM_ComboBoxesInStyledPage(benchmark::State& state)
{
    BenchEnv::applyProgramLook();
    for (auto _ : state) {
        QFrame host;
        auto* page = new QWidget;
        page->setStyleSheet(QStringLiteral("QLabel{color:#ffffff;} QWidget#page{background:#202020;}"));
        auto* layout = new QVBoxLayout(page);
        for (int i = 0; i < 20; ++i)
            layout->addWidget(new MyComboBox(page));
        page->setParent(&host);
        host.ensurePolished();
        benchmark::DoNotOptimize(page->sizeHint());
    }
}
BENCHMARK(BM_ComboBoxesInStyledPage)->Unit(benchmark::kMillisecond);

} // namespace

TESMOND_BENCH_MAIN()
