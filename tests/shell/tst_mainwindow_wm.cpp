#include "support/childprocess.h"
#include "support/lookcheck.h"
#include "support/xeventsseen.h"
#include "support/testenv.h"
#include "support/windowtest.h"

#include "shell/frametitlebar.h"
#include "shell/mainwindow.h"
#include "shell/menuwidget.h"

#include <QAbstractButton>
#include <QAbstractNativeEventFilter>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// An X server whose screen changes its size as a monitor's resolution does
// (TigerVNC's Xvnc, through RandR), with openbox managing its windows.
class ManagedDisplay
{
public:
    ManagedDisplay()
        : m_server({"Xvnc", "-geometry", "1920x1080", "-depth", "24", "-SecurityTypes", "None", "-rfbport", "-1",
                    "-nolisten", "tcp", "-noreset"},
                   "tigervnc-standalone-server")
    {
        if (!m_server.error().empty()) {
            m_error = m_server.error();
            return;
        }
        const std::string root = TestEnv::root().toStdString();
        const std::string& display = m_server.display();
        m_wm = LookCheck::startHelper({"openbox", "--sm-disable"}, root + "/openbox.log");
        // Managed once openbox has said so on the root window.
        xcb_connection_t* x = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(x)) {
            m_error = "no connection to " + display;
            xcb_disconnect(x);
            return;
        }
        const xcb_window_t rootWindow = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        const xcb_atom_t check = atom(x, "_NET_SUPPORTING_WM_CHECK");
        const xcb_atom_t area = atom(x, "_NET_WORKAREA");
        bool managed = false;
        for (int i = 0; i < 1200 && !managed; ++i) {
            int status = 0;
            if (waitpid(m_wm, &status, WNOHANG) == m_wm) {
                m_wm = -1;
                break;
            }
            managed = true;
            for (const xcb_atom_t a : {check, area}) {
                xcb_get_property_reply_t* reply = xcb_get_property_reply(
                    x, xcb_get_property(x, 0, rootWindow, a, XCB_GET_PROPERTY_TYPE_ANY, 0, 4), nullptr);
                managed = managed && reply && xcb_get_property_value_length(reply) > 0;
                std::free(reply);
            }
            if (!managed)
                usleep(50000);
        }
        xcb_disconnect(x);
        if (!managed)
            m_error = "openbox did not take the display (is the package openbox installed? see " + root +
                      "/openbox.log)";
    }

    ~ManagedDisplay()
    {
        if (m_wm > 0) {
            kill(m_wm, SIGTERM);
            waitpid(m_wm, nullptr, 0);
        }
    }

    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

    const std::string& error() const { return m_error; }

private:
    LookCheck::DisplayServer m_server;
    pid_t m_wm = -1;
    std::string m_error;
};

// A panel along the bottom of the screen, as a desktop's task bar is: a
// dock window of another X client that reserves its height (a strut); the
// window manager takes it off the screen's work area.
class Panel
{
public:
    Panel(int screenWidth, int screenHeight, int height)
    {
        m_x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_x))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        m_window = xcb_generate_id(m_x);
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, int16_t(screenHeight - height),
                          uint16_t(screenWidth), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, 0, nullptr);
        const xcb_atom_t dock = atom(m_x, "_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_window, atom(m_x, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                            32, 1, &dock);
        const uint32_t strut[4] = {0, 0, 0, uint32_t(height)};
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_window, atom(m_x, "_NET_WM_STRUT"),
                            XCB_ATOM_CARDINAL, 32, 4, strut);
        const uint32_t partial[12] = {0, 0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, 0, uint32_t(screenWidth - 1)};
        xcb_change_property(m_x, XCB_PROP_MODE_REPLACE, m_window, atom(m_x, "_NET_WM_STRUT_PARTIAL"),
                            XCB_ATOM_CARDINAL, 32, 12, partial);
        xcb_map_window(m_x, m_window);
        xcb_flush(m_x);
    }

    ~Panel()
    {
        if (m_window)
            xcb_destroy_window(m_x, m_window);
        xcb_flush(m_x);
        xcb_disconnect(m_x);
    }

    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

private:
    xcb_connection_t* m_x = nullptr;
    xcb_window_t m_window = 0;
};

// Counts the resizes a widget is told of that give it another size than
// `other`.
struct ResizedFrom : QObject
{
    ResizedFrom(QWidget* widget, const QSize& other) : widget(widget), other(other)
    {
        widget->installEventFilter(this);
    }
    ~ResizedFrom() override { widget->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget && event->type() == QEvent::Resize &&
            static_cast<QResizeEvent*>(event)->size() != other)
            ++count;
        return false;
    }

    QWidget* widget;
    const QSize other;
    int count = 0;
};

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The screen's resolution set as a user does, with xrandr; empty when
// done, else why not.
QString setResolution(const QSize& size)
{
    QProcess xrandr;
    xrandr.start(QStringLiteral("xrandr"),
                 {QStringLiteral("-s"), QStringLiteral("%1x%2").arg(size.width()).arg(size.height())});
    if (!xrandr.waitForFinished(30000))
        return QStringLiteral("xrandr: %1 (is the package x11-xserver-utils installed?)").arg(xrandr.errorString());
    if (xrandr.exitStatus() != QProcess::NormalExit || xrandr.exitCode() != 0)
        return QStringLiteral("xrandr: %1").arg(QString::fromLocal8Bit(xrandr.readAllStandardError()));
    return QString();
}

// Where the X server has window `window` (its top-left on the root), as
// the user sees it, whatever the program was last told.
QPoint serverPlace(WId window)
{
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    QPoint at(INT_MIN, INT_MIN);
    if (!xcb_connection_has_error(x)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            x, xcb_translate_coordinates(x, xcb_window_t(window), root, 0, 0), nullptr);
        if (reply)
            at = QPoint(reply->dst_x, reply->dst_y);
        std::free(reply);
    }
    xcb_disconnect(x);
    return at;
}

// A window manager's report that window `window` stands at `at` (a
// synthetic ConfigureNotify, which the program takes as it comes), sent
// while the window stands elsewhere: as a report read while the manager
// was taking the window into its frame is.
void reportPlace(WId window, const QPoint& at, const QSize& size)
{
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return;
    }
    // The protocol's events are 32 bytes, longer than the structure.
    union {
        xcb_configure_notify_event_t event;
        char bytes[32];
    } sent;
    std::memset(&sent, 0, sizeof sent);
    xcb_configure_notify_event_t& event = sent.event;
    event.response_type = XCB_CONFIGURE_NOTIFY;
    event.event = xcb_window_t(window);
    event.window = xcb_window_t(window);
    event.x = int16_t(at.x());
    event.y = int16_t(at.y());
    event.width = uint16_t(size.width());
    event.height = uint16_t(size.height());
    xcb_send_event(x, 0, xcb_window_t(window), XCB_EVENT_MASK_STRUCTURE_NOTIFY, sent.bytes);
    xcb_flush(x);
    xcb_disconnect(x);
}

// The user's drag with the mouse through the X server (xdotool's test
// input): pressed at `from`, moved to `to` in ten steps, let go. Empty when
// done, else why not.
QString dragPointer(const QPoint& from, const QPoint& to)
{
    QStringList args{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int i = 1; i <= 10; ++i)
        args << QStringLiteral("mousemove") << QString::number(from.x() + (to.x() - from.x()) * i / 10)
             << QString::number(from.y() + (to.y() - from.y()) * i / 10);
    args << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    if (!xdotool.waitForFinished(30000))
        return QStringLiteral("xdotool: %1 (is the package xdotool installed?)").arg(xdotool.errorString());
    if (xdotool.exitStatus() != QProcess::NormalExit || xdotool.exitCode() != 0)
        return QStringLiteral("xdotool: %1").arg(QString::fromLocal8Bit(xdotool.readAllStandardError()));
    return QString();
}

} // namespace

// The main window and its Help under a real window manager (openbox) on a
// screen whose resolution and panels change, as a user's do: what the
// window manager gives back and when is part of what is checked.
class TestMainWindowWm : public QObject
{
    Q_OBJECT

    static QScreen* screen() { return QGuiApplication::primaryScreen(); }

    // The screen at `size`, its work area reported back to the program.
    static bool screenAt(const QSize& size, int panel)
    {
        const QString set = setResolution(size);
        if (!set.isEmpty()) {
            qWarning().noquote() << set;
            return false;
        }
        const QRect area(0, 0, size.width(), size.height() - panel);
        return QTest::qWaitFor(
            [&] { return screen()->geometry().size() == size && screen()->availableGeometry() == area; }, 20000);
    }

    static QAbstractButton* button(MainWindow& w, const char* name)
    {
        return w.findChild<QAbstractButton*>(QLatin1String(name));
    }

    // The window maximised with its own button, as the user does: the
    // button, once the window says it is maximised; null where it is not.
    static QAbstractButton* maximisedByItsButton(MainWindow& w)
    {
        QAbstractButton* maximise = button(w, "btnMax");
        if (!maximise)
            return nullptr;
        maximise->click();
        return QTest::qWaitFor([&w] { return w.isMaximized(); }, 20000) ? maximise : nullptr;
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QCOMPARE(screen()->geometry(), QRect(0, 0, 1920, 1080));
    }

    void cleanup()
    {
        // The next test's screen as the first one's.
        QVERIFY(screenAt(QSize(1920, 1080), 0));
        WindowTest::end();
    }

    // Help, which the user dragged away from the window's centre, stays
    // where it was put while it fits, through a panel appearing and a new
    // resolution after the window was maximised with its own button: the
    // window follows its screen, which is no restore by the user.
    void placedHelpStaysThroughScreenChanges_data()
    {
        QTest::addColumn<QSize>("resolution"); // empty: the same
        QTest::addColumn<int>("panel");
        QTest::newRow("panel appears") << QSize() << 40;
        QTest::newRow("resolution 1280x800") << QSize(1280, 800) << 0;
    }

    void placedHelpStaysThroughScreenChanges()
    {
        QFETCH(QSize, resolution);
        QFETCH(int, panel);
        WindowTest::begin(-1);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAbstractButton* maximise = maximisedByItsButton(w);
        QVERIFY(maximise);
        const QRect before = screen()->availableGeometry();
        QTRY_VERIFY2_WITH_TIMEOUT(before.contains(w.frameGeometry()), qPrintable(describe(w.frameGeometry())),
                                  20000);

        QStringList faults;
        int looked = 0;
        const auto follow = [&](QWidget* help) {
            const QPoint placed(100, 100);
            PlaceReported reported(help->winId(), placed);
            help->move(placed);
            if (!QTest::qWaitFor([&] { return reported.seen() && help->frameGeometry().topLeft() == placed; },
                                 20000)) {
                faults << QStringLiteral("Help not moved to 100,100: %1").arg(describe(help->frameGeometry()));
                return;
            }
            const QSize size = resolution.isValid() ? resolution : screen()->geometry().size();
            const QRect area(0, 0, size.width(), size.height() - panel);
            std::unique_ptr<Panel> bar;
            if (panel)
                bar.reset(new Panel(size.width(), size.height(), panel));
            if (resolution.isValid()) {
                const QString set = setResolution(resolution);
                if (!set.isEmpty()) {
                    faults << set;
                    return;
                }
            }
            // The window has followed its screen's new area, still
            // maximised.
            if (!QTest::qWaitFor(
                    [&] {
                        return screen()->availableGeometry() == area && w.isMaximized() &&
                               area.contains(w.frameGeometry()) && w.frameGeometry() != before;
                    },
                    20000)) {
                faults << QStringLiteral("the window is at %1 on %2, maximised %3")
                              .arg(describe(w.frameGeometry()), describe(screen()->availableGeometry()))
                              .arg(w.isMaximized());
                return;
            }
            const QRect shown = help->frameGeometry();
            if (area.contains(QRect(placed, shown.size())) ? shown.topLeft() != placed : !area.contains(shown))
                faults << QStringLiteral("Help at %1 on %2, put at 100,100").arg(describe(shown), describe(area));
            ++looked;
        };
        const QString opened = WindowTest::withMovablePopup(&w, false, follow);
        QVERIFY2(opened.isEmpty(), qPrintable(opened));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        QCOMPARE(looked, 1);
    }

    // Help, opened on the maximised window and dragged by its title bar at
    // once, goes where the pointer takes it, even where the window manager
    // last reported it at another place than it stands (its report read
    // while it was taking the new window into its frame: the corner of the
    // screen), which the program believed.
    void helpDraggedFollowsThePointer_data()
    {
        QTest::addColumn<bool>("staleReport");
        QTest::newRow("at once after it opens") << false;
        QTest::newRow("its place last reported wrong") << true;
    }

    void helpDraggedFollowsThePointer()
    {
        QFETCH(bool, staleReport);
        WindowTest::begin(-1);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAbstractButton* maximise = maximisedByItsButton(w);
        QVERIFY(maximise);

        // Help is modal: what the user does is done within its opening.
        QString fault;
        QTimer::singleShot(0, &w, [&] {
            MenuWidget* help = w.settingsPopup();
            if (!help) {
                fault = QStringLiteral("Help not opened");
                return;
            }
            const auto done = qScopeGuard([help] { help->reject(); });
            if (!QTest::qWaitForWindowExposed(help)) {
                fault = QStringLiteral("Help not exposed");
                return;
            }
            // Where it is shown, wherever openbox put it, once the program
            // has been told of its place (the right one, or the corner as
            // openbox took it in).
            const auto settled = [&] {
                const QPoint at = serverPlace(help->winId());
                return help->geometry().topLeft() == at || help->pos() == QPoint(0, 0);
            };
            if (!QTest::qWaitFor(settled, 20000)) {
                fault = QStringLiteral("Help shown at %1,%2, the program has %3")
                            .arg(serverPlace(help->winId()).x())
                            .arg(serverPlace(help->winId()).y())
                            .arg(describe(help->geometry()));
                return;
            }
            const QPoint shown = serverPlace(help->winId());
            if (staleReport) {
                // Sent again until taken: a report of openbox's own, still on
                // its way, may put the right place back at once.
                const auto taken = [&] {
                    if (help->geometry().topLeft() == QPoint(0, 0))
                        return true;
                    reportPlace(help->winId(), QPoint(0, 0), help->size());
                    return false;
                };
                if (!QTest::qWaitFor(taken, 20000)) {
                    fault = QStringLiteral("the report of 0,0 not taken: %1").arg(describe(help->geometry()));
                    return;
                }
            }
            FrameTitleBar* bar = help->titleBar();
            const QPoint grab = shown + bar->mapTo(help, QPoint(bar->width() / 2, bar->height() / 2));
            const QPoint placed(100, 100);
            const QString dragged = dragPointer(grab, grab + (placed - shown));
            if (!dragged.isEmpty()) {
                fault = dragged;
                return;
            }
            if (!QTest::qWaitFor([&] { return serverPlace(help->winId()) == placed; }, 20000))
                fault = QStringLiteral("Help dragged from %1,%2 towards 100,100 stands at %3,%4")
                            .arg(shown.x())
                            .arg(shown.y())
                            .arg(serverPlace(help->winId()).x())
                            .arg(serverPlace(help->winId()).y());
        });
        QAbstractButton* opens = button(w, "helpBtn");
        QVERIFY(opens && opens->isEnabled());
        opens->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.settingsPopup() || !w.settingsPopup()->isVisible(), 20000);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A window maximised and then dragged by its title bar out of that
    // state comes back at its earlier size under the pointer; once let go
    // it lies within the screen's work area, its title bar's buttons on it
    // (at a text scale its earlier size is most of the screen, and on a
    // small screen the pointer's place alone leaves its foot off it).
    void draggedOutOfMaximisedLiesWithinTheScreen_data()
    {
        QTest::addColumn<QSize>("resolution");
        QTest::newRow("1920x1080") << QSize(1920, 1080);
        QTest::newRow("1280x800") << QSize(1280, 800);
    }

    void draggedOutOfMaximisedLiesWithinTheScreen()
    {
        QFETCH(QSize, resolution);
        QVERIFY(screenAt(resolution, 0));
        WindowTest::begin(-1);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QAbstractButton* maximise = maximisedByItsButton(w);
        QVERIFY(maximise);
        const QRect area = screen()->availableGeometry();
        QTRY_VERIFY2_WITH_TIMEOUT(area.contains(w.frameGeometry()) && w.frameGeometry().topLeft() == area.topLeft(),
                                  qPrintable(describe(w.frameGeometry())), 20000);
        auto* title = w.findChild<QWidget*>(QStringLiteral("titleFrame"));
        QVERIFY(title);
        const QPoint grab(area.center().x(), title->mapToGlobal(QPoint(0, title->height() / 2)).y());
        const QString dragged = dragPointer(grab, QPoint(grab.x(), 300));
        QVERIFY2(dragged.isEmpty(), qPrintable(dragged));
        QTRY_VERIFY_WITH_TIMEOUT(!w.isMaximized(), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(area.contains(w.frameGeometry()),
                                  qPrintable(QStringLiteral("dragged out to %1 on %2")
                                                 .arg(describe(w.frameGeometry()), describe(area))),
                                  20000);
        for (const char* name : {"btnMin", "btnMax", "btnExit"}) {
            QAbstractButton* b = button(w, name);
            QVERIFY(b);
            QVERIFY2(b->isVisible() && area.contains(QRect(b->mapToGlobal(QPoint()), b->size())), name);
        }
    }

    // A window maximised, carried to a smaller screen and then restored with
    // its own button lies within that screen's work area, its title bar's
    // buttons on it, whatever size and place the window manager gives it
    // back (the one it had before it was maximised, on the large screen).
    void restoredOnASmallerScreenLiesWithinIt_data()
    {
        QTest::addColumn<QSize>("resolution");
        QTest::addColumn<int>("panel");
        QTest::newRow("1024x768") << QSize(1024, 768) << 0;
        QTest::newRow("1360x768, 40 px panel") << QSize(1360, 768) << 40;
    }

    void restoredOnASmallerScreenLiesWithinIt()
    {
        QFETCH(QSize, resolution);
        QFETCH(int, panel);
        WindowTest::begin(-1);
        MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        std::unique_ptr<Panel> bar;
        if (panel) {
            bar.reset(new Panel(1920, 1080, panel));
            QTRY_COMPARE_WITH_TIMEOUT(screen()->availableGeometry(), QRect(0, 0, 1920, 1080 - panel), 20000);
        }
        QAbstractButton* maximise = maximisedByItsButton(w);
        QVERIFY(maximise);
        QVERIFY(screenAt(resolution, panel));
        const QRect area = screen()->availableGeometry();
        QTRY_VERIFY2_WITH_TIMEOUT(w.isMaximized() && area.contains(w.frameGeometry()),
                                  qPrintable(describe(w.frameGeometry())), 20000);

        // The window manager's restore: the window's state reported anew
        // and a resize to another size than the maximised one; what the
        // window makes of it is looked at after that.
        xcb_connection_t* x = xcb_connect(nullptr, nullptr);
        const xcb_atom_t stateAtom = atom(x, "_NET_WM_STATE");
        xcb_disconnect(x);
        StateReported state(w.winId(), stateAtom);
        ResizedFrom restored(&w, w.size());
        maximise->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.isMaximized() && state.count > 0 && restored.count > 0, 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(area.contains(w.frameGeometry()),
                                  qPrintable(QStringLiteral("restored to %1 on %2")
                                                 .arg(describe(w.frameGeometry()), describe(area))),
                                  20000);
        for (const char* name : {"btnMin", "btnMax", "btnExit"}) {
            QAbstractButton* b = button(w, name);
            QVERIFY(b);
            QVERIFY2(b->isVisible() && area.contains(QRect(b->mapToGlobal(QPoint()), b->size())), name);
        }
    }
};

// Its own display and window manager, started before the application
// object.
TESMOND_OWN_DISPLAY_TEST_MAIN(TestMainWindowWm, ManagedDisplay)
#include "tst_mainwindow_wm.moc"
