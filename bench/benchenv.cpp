/*
 * Prepares a process for benchmarks that paint widgets and drives a real main window through
 * complete frames. init() has to run first, because the rest needs the application object.
 * WindowRig then applies the look, links the window to a simulator and silences its replies; after
 * that frame() sends a packet and runs the event loop until the frame counter moves, which
 * measureFrames() repeats under the benchmark timer.
 */
#include "benchenv.h"

#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "shell/application.h"
#include "shell/connectionwidget.h"
#include "shell/mainwindow.h"
#include "simulator/instrumentsimulator.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QPainter>
#include <QResource>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace BenchEnv {

void init(int& argc, char** argv)
{
    // Static, so the folder lasts until the process exits. The environment variables below are set
    // before QApplication is constructed, because its constructor picks the platform plugin from
    // QT_QPA_PLATFORM.
    static QTemporaryDir root(QDir::temp().filePath(QStringLiteral("tesmond-bench-XXXXXX")));
    const QByteArray dir = root.path().toLocal8Bit();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", dir + "/config");
    qputenv("XDG_RUNTIME_DIR", dir);
    qputenv("HOME", dir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root.path() + QStringLiteral("/config"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       root.path() + QStringLiteral("/config"));
    new QApplication(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("PA"));
    QCoreApplication::setApplicationName(QStringLiteral("Tesmond"));
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type >= QtWarningMsg)
            fprintf(stderr, "%s\n", qPrintable(msg));
    });
}

int runBenchmarks(int& argc, char** argv)
{
    init(argc, argv);
    benchmark::Initialize(&argc, argv);
    // QApplication and Initialize() have each taken out the arguments they know, so what is left
    // beyond the program name belongs to neither.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

void applyProgramLook()
{
    static bool applied = false;
    if (applied)
        return;
    // Set before the bundle is tried, so a missing bundle is reported once and not tried again.
    applied = true;
    if (!QResource::registerResource(QStringLiteral(TESMOND_BENCH_BUNDLE)))
        fprintf(stderr, "resource bundle %s not found: the window is painted without its pictures\n",
                TESMOND_BENCH_BUNDLE);
    QApplication::setFont(Application::programFont());
    qApp->setStyleSheet(Application::styleSheetText());
}

void paintInto(QWidget* widget, QImage& image)
{
    // Calls with an unchanged widget size reuse the image, which keeps its allocation out of
    // repeated measurements; old pixels are painted over, not cleared.
    if (image.size() != widget->size() || image.format() != QImage::Format_ARGB32_Premultiplied)
        image = QImage(widget->size(), QImage::Format_ARGB32_Premultiplied);
    widget->render(&image);
}

namespace {

// Runs the event loop until `done` holds or the time is up.
template <typename F> bool waitFor(F done, int msec)
{
    QDeadlineTimer deadline(msec);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

WindowRig::WindowRig()
{
    applyProgramLook();
    // No resource search on the VISA side: the rig connects over TCP only.
    ConnectionWidget::setResourceSearch([](const QString&) { return QStringList(); });
    m_sim = new InstrumentSimulator;
    // An early return leaves m_ready false; this one also leaves m_window null, which showView()
    // and the destructor allow for.
    if (!m_sim->listen())
        return;
    m_window = new MainWindow;
    Tesmond* worker = m_window->worker();
    worker->networkDevice()->setPort(m_sim->port());
    m_window->show();
    QObject::connect(worker, &Tesmond::dataUpdated, [this](int) { ++m_frames; });
    emit m_window->connectionDialog()->connectTo(QStringLiteral("127.0.0.1"));
    auto* stack = m_window->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    if (!waitFor([&] { return m_frames > 0 && stack && stack->isVisible(); }, 10000))
        return;
    // From here on the benchmark sends every frame: no poll is answered,
    // and the engine's own polls are too far apart to come in between.
    m_sim->setSilent(true);
    // One day is 86,400,000 ms, which still fits a 32-bit int.
    worker->dataUpdater()->setPollInterval(24 * 3600 * 1000);
    worker->dataUpdater()->setWatchdogInterval(24 * 3600 * 1000);
    m_ready = frame(framePacket());
}

WindowRig::~WindowRig()
{
    if (m_window) {
        // The link may take a few turns of the event loop to close, so the window is kept until
        // the worker reports it gone or three seconds pass. The simulator, its other end, is
        // deleted last.
        m_window->worker()->closeDevice();
        waitFor([this] { return !m_window->worker()->isLinked(); }, 3000);
        delete m_window;
    }
    delete m_sim;
    ConnectionWidget::setResourceSearch({});
}

bool WindowRig::showView(const char* buttonName)
{
    auto* button = m_window ? m_window->findChild<QAbstractButton*>(QLatin1String(buttonName)) : nullptr;
    if (!button || !button->isEnabled())
        return false;
    // Clicked only when unchecked, since a click on a checked button could switch it off.
    if (!button->isChecked())
        button->click();
    QCoreApplication::processEvents();
    return button->isChecked();
}

QByteArray WindowRig::framePacket() const
{
    return InstrumentSimulator::packet(
        10,
        InstrumentSimulator::bundle(
            {{1, m_sim->configBlock()}, {0, m_sim->dataFrame()}, {3, m_sim->statusRecord()}}),
        true);
}

bool WindowRig::frame(const QByteArray& packet)
{
    // Read before the send, so that a change marks a frame counted afterwards: with 7 here, 8 ends
    // the wait.
    const uint before = m_frames;
    m_sim->sendRaw(packet);
    if (!waitFor([&] { return m_frames != before; }, 5000))
        return false;
    // The window asked for a repaint of all of it: done now, into the
    // backing store's image, as the event loop would do next.
    m_window->repaint();
    return true;
}

int WindowRig::measureFrames(benchmark::State& state)
{
    // Built once outside the loop, so making and compressing the packet is not timed.
    const QByteArray packet = framePacket();
    for (auto _ : state) {
        if (!frame(packet)) {
            // SkipWithError() does not leave the loop by itself, hence the break; the packet size
            // is returned even then.
            state.SkipWithError("a frame did not arrive");
            break;
        }
    }
    return packet.size();
}

} // namespace BenchEnv
