#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// The signals by which the system or the user ends the program from outside
// (SIGTERM at a logout, a shutdown or a kill; SIGINT from Ctrl+C; SIGHUP when
// its terminal goes): each runs `quit` in the event loop, the way the
// user's own close of the window does. The handler itself only writes a
// byte into a pipe, the one thing a signal handler may safely do; a second
// signal while the first is handled ends the event loop at once.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(std::function<void()> quit, QObject* parent = nullptr);
    // The signals have their default actions again.
    ~QuitSignals() override;

private:
    void onSignal();

    std::function<void()> m_quit;
    QSocketNotifier* m_notifier = nullptr;
    int m_received = 0;
};
