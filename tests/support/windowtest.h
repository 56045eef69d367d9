#pragma once

#include "controls/abstractmessagebox.h"
#include "controls/filedialog.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "shell/mainwindow.h"
#include "shell/connectionwidget.h"
#include "shell/menuwidget.h"
#include "support/blockedclock.h"
#include "support/testenv.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

// Headless set-up shared by the main window tests: fresh settings, no VISA
// resource search, no boxes left from the test before, and every message
// box answered without a user.
namespace WindowTest {

// `answer` is what every box gets (1 Ok, 0 Cancel); a negative one installs
// no responder, for tests that set their own.
inline void begin(int answer = 1)
{
    TestEnv::clearSettings();
    ConnectionWidget::setResourceSearch([](const QString&) { return QStringList(); });
    AbstractMessageBox::clearShownBoxes();
    if (answer >= 0)
        AbstractMessageBox::answerAll(answer);
}

inline void end()
{
    AbstractMessageBox::clearResponder();
    ConnectionWidget::setResourceSearch({});
}

// Aims the window's worker at a simulator on `port`, polling every
// `pollMs`, and shows the window at the size the end-to-end tests use, as
// on a 1280 x 800 screen (the offscreen one is 800 x 600, where what lies
// below the title bar would scroll); false when it is not exposed.
inline bool showAimedAt(MainWindow* window, quint16 port, int pollMs = 100)
{
    window->worker()->networkDevice()->setPort(port);
    window->worker()->dataUpdater()->setPollInterval(pollMs);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->fitToArea(QRect(0, 0, 1280, 800));
    window->resize(1280, 800);
    return QTest::qWaitFor([window] { return window->size() == QSize(1280, 800); });
}

// Shows the window aimed at a simulator on `port`, polling every `pollMs`,
// connects it, waits for two frames and opens the view behind the main
// window's button `viewButton` once that button is enabled; false when any
// step does not happen.
inline bool connectedShowingView(MainWindow* window, quint16 port, const char* viewButton, int pollMs = 50)
{
    if (!showAimedAt(window, port, pollMs))
        return false;
    QSignalSpy data(window->worker(), &Tesmond::dataUpdated);
    if (window->worker()->connectTo(QStringLiteral("127.0.0.1")) != Tesmond::NetworkOpened)
        return false;
    if (!QTest::qWaitFor([&] { return data.count() >= 2; }, 10000))
        return false;
    auto* button = window->findChild<QAbstractButton*>(viewButton);
    if (!button || !QTest::qWaitFor([&] { return button->isEnabled(); }, 5000))
        return false;
    button->click();
    return true;
}

// Closes the window's link, waits until it is down and deletes the window
// (null afterwards), so the simulator can go after it; true for a null
// window. False when the link stays up: the window is then left as it is.
inline bool closeWindow(MainWindow*& window)
{
    if (!window)
        return true;
    window->worker()->closeDevice();
    if (!QTest::qWaitFor([window] { return !window->worker()->isLinked(); }, 5000))
        return false;
    delete window;
    window = nullptr;
    return true;
}

// Runs `open`, which opens a settings pop-up of the window and waits in its
// event loop; at that loop's first turn hands the pop-up to `inside` (not
// when none opened) and closes it. A pop-up still open after 10 s is closed
// too, so a test never stalls; false then.
inline bool inSettingsPopup(MainWindow* window, const std::function<void()>& open,
                            const std::function<void(MenuWidget*)>& inside)
{
    // The first turn's context: where `open` opened no pop-up, the turn
    // comes after this has returned, and must not reach `inside`.
    QObject firstTurn;
    QTimer::singleShot(0, &firstTurn, [&] {
        MenuWidget* popup = window->settingsPopup();
        if (!popup)
            return;
        inside(popup);
        popup->reject();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, window, [window] {
        if (window->settingsPopup())
            window->settingsPopup()->reject();
    });
    guard.start(10000);
    open();
    return guard.isActive();
}

// The pop-ups a user moves about: the framed Help page or, with
// `fileDialog`, the directory chooser. Opens `window`'s one and hands it,
// exposed, to `inside`; empty when it did, else what went wrong.
inline QString withMovablePopup(MainWindow* window, bool fileDialog,
                                const std::function<void(QWidget*)>& inside)
{
    if (fileDialog) {
        FileDialog dialog(window);
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            return QStringLiteral("file dialog not exposed");
        inside(&dialog);
        return QString();
    }
    auto* help = window->findChild<QAbstractButton*>(QStringLiteral("helpBtn"));
    if (!help || !help->isEnabled())
        return QStringLiteral("no enabled Help button");
    QString title;
    bool exposed = false;
    const bool closed = inSettingsPopup(
        window, [help] { help->click(); },
        [&](MenuWidget* popup) {
            title = popup->windowTitle();
            exposed = QTest::qWaitForWindowExposed(popup);
            if (exposed)
                inside(popup);
        });
    if (!closed)
        return QStringLiteral("Help still open after 10 s");
    if (title != QLatin1String("Help"))
        return QStringLiteral("pop-up \"%1\" opened, not Help").arg(title);
    if (!exposed)
        return QStringLiteral("Help not exposed");
    return QString();
}

// Opens a settings pop-up with `open` and hands its page of type Page to
// `act`; true when the page was shown in a pop-up titled `title` and the
// pop-up closed.
template <typename Page>
bool onSettingsPage(MainWindow* window, const std::function<void()>& open, const QString& title,
                    const std::function<void(Page*)>& act)
{
    bool shown = false;
    const bool closed = inSettingsPopup(window, open, [&](MenuWidget* popup) {
        auto* page = popup->findChild<Page*>();
        shown = page && page->isVisible() && popup->windowTitle() == title;
        if (page)
            act(page);
    });
    return shown && closed;
}

// Why the frame arrival times (ms, in order) are not a steady poll every
// 300 ms: a mean period over 600 ms or a gap over 1.5 s; empty when they are.
// The times are the window thread's UnloadedClock, read where the frames
// arrive: a gap counts what that thread waited for (a lock, a disk, the
// instrument), not the processor a loaded machine kept from it.
inline QString pollingGap(const QList<qint64>& arrivals)
{
    if (arrivals.size() < 2)
        return QStringLiteral("fewer than two frames");
    qint64 longest = 0;
    for (int i = 1; i < arrivals.size(); ++i)
        longest = qMax(longest, arrivals.at(i) - arrivals.at(i - 1));
    const double mean = double(arrivals.last() - arrivals.first()) / (arrivals.size() - 1);
    if (mean <= 600.0 && longest <= 1500)
        return QString();
    return QStringLiteral("mean period %1 ms, longest gap %2 ms").arg(mean).arg(longest);
}

} // namespace WindowTest
