/*
 * Runs the application worker against a simulator over loopback. The constructor starts the
 * simulator, tesmond() makes the worker on demand and connect() opens the link; both waits count
 * dataUpdated signals for about ten seconds at most. The other helpers read back a sent value and
 * show a module's view.
 */
#include "support/liveinstrument.h"

#include "controls/abstractmessagebox.h"
#include "core/module.h"
#include "core/tesmond.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "simulator/instrumentsimulator.h"
#include "support/testenv.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <cstring>

LiveInstrument::LiveInstrument()
{
    TestEnv::clearSettings();
    AbstractMessageBox::answerAll(1);
    m_sim = new InstrumentSimulator;
    // A failed listen is only recorded here; a test learns of it through listening().
    m_listening = m_sim->listen();
}

LiveInstrument::~LiveInstrument()
{
    if (m_tesmond) {
        m_tesmond->closeDevice();
        delete m_tesmond;
    }
    delete m_sim;
    AbstractMessageBox::clearResponder();
}

Tesmond* LiveInstrument::tesmond()
{
    if (!m_tesmond) {
        m_tesmond = new Tesmond;
        m_tesmond->networkDevice()->setPort(m_sim->port());
        m_tesmond->dataUpdater()->setPollInterval(50);
    }
    return m_tesmond;
}

bool LiveInstrument::connect(int frames)
{
    Tesmond* t = tesmond();
    t->closeDevice();
    // Spy before connecting: the first packets can arrive while connectTo
    // is still returning.
    QSignalSpy data(t, &Tesmond::dataUpdated);
    if (t->connectTo(QStringLiteral("127.0.0.1")) != Tesmond::NetworkOpened)
        return false;
    QElapsedTimer timer;
    timer.start();
    while (data.count() < frames && timer.elapsed() < 10000)
        data.wait(200);
    return data.count() >= frames;
}

bool LiveInstrument::waitForFrames(int frames)
{
    // The spy starts empty, so packets that came before this call do not count.
    QSignalSpy data(tesmond(), &Tesmond::dataUpdated);
    QElapsedTimer timer;
    timer.start();
    while (data.count() < frames && timer.elapsed() < 10000)
        data.wait(200);
    return data.count() >= frames;
}

float LiveInstrument::sentFloat(int offset) const
{
    const QByteArray frame = m_sim->lastDataFrame();
    float value = 0;
    // Copied bytewise, since the offset need not be aligned for a float; a negative offset also
    // yields 0.
    if (offset >= 0 && offset + int(sizeof(value)) <= frame.size())
        std::memcpy(&value, frame.constData() + offset, sizeof(value));
    return value;
}

bool LiveInstrument::showView(Module* module, const QSize& size)
{
    if (!module || !module->mainWidget())
        return false;
    QWidget* view = module->mainWidget();
    view->resize(size);
    view->show();
    // Emitted after show() but before the wait, so the result tells only whether the window was
    // exposed in time.
    emit module->entered();
    return QTest::qWaitForWindowExposed(view);
}
