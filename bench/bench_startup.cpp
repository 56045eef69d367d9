// Start-up: building the main window with every module (the largest part of
// the time from launch to the window shown), the drop-down box that the
// setup pages use about a hundred times, and what the first opening of each
// settings page costs now that pages are built on first use.

#include "benchenv.h"

#include "controls/mycombobox.h"
#include "core/module.h"
#include "core/tesmond.h"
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

// Builds a module's page the way its first use does.
struct PageBuilder : Module
{
    static QWidget* build(Module* module) { return (module->*&PageBuilder::createSettingsWidget)(); }
};

// One module's settings page built and shown as its first opening does,
// in a window with the program's look; the label names the module. (The
// numeric page is built with its module, at start.)
void BM_FirstOpenOfSettingsPage(benchmark::State& state)
{
    static const char* const names[] = {ModuleName::Range, ModuleName::SysSettings, ModuleName::Store,
                                        ModuleName::Integ, ModuleName::Wave,        ModuleName::Trend,
                                        ModuleName::Vector, ModuleName::Bar,        ModuleName::Help};
    const char* name = names[state.range(0)];
    BenchEnv::applyProgramLook();
    MainWindow window(nullptr);
    Module* module = window.worker()->findModule(QLatin1String(name));
    state.SetLabel(name);
    if (!module) {
        state.SkipWithError("no such module");
        return;
    }
    for (auto _ : state) {
        QWidget* page = PageBuilder::build(module);
        if (!page) {
            state.SkipWithError("no settings page");
            break;
        }
        page->setParent(&window, Qt::Widget);
        page->show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete page;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstOpenOfSettingsPage)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

} // namespace

TESMOND_BENCH_MAIN()
