#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

class InstrumentSimulator;
class Module;
class Tesmond;

// The set-up every end-to-end test of a view or setup area shares: fresh
// settings, every message box answered Ok, the instrument simulator on a
// free loopback port and the application worker connected to it, polling
// fast so a test sees several data packets within a second.
class LiveInstrument
{
public:
    LiveInstrument();
    // Closes the link and removes the worker before the simulator, so the
    // worker never sees its peer vanish under an open link.
    ~LiveInstrument();

    LiveInstrument(const LiveInstrument&) = delete;
    LiveInstrument& operator=(const LiveInstrument&) = delete;

    bool listening() const { return m_listening; }
    InstrumentSimulator* sim() const { return m_sim; }

    // The application worker aimed at the simulator (made on first call).
    Tesmond* tesmond();

    // Connects (closing an open link first) and waits for `frames` data
    // packets; false when the link does not open or they do not come.
    bool connect(int frames = 3);
    bool waitForFrames(int frames);

    // The 4-byte float at `offset` of the last data frame the simulator
    // sent, 0 when the frame is shorter.
    float sentFloat(int offset) const;

    // What the main window does when it shows a view: size, show, enter.
    static bool showView(Module* module, const QSize& size);

private:
    InstrumentSimulator* m_sim = nullptr;
    Tesmond* m_tesmond = nullptr;
    bool m_listening = false;
};
