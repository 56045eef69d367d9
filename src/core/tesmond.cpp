/*
 * Ties the two transports, the stream engine and the module workers together and republishes their
 * events as signals. connectTo() picks a transport by address; once the link is up,
 * onLinkConnected() hands its SCPI device to the workers and starts m_dataUpdater, whose packet
 * signals reach the workers through the update slots here. The first frame waits until
 * configuration and status are in, and later ones are numbered from it. When the link is lost,
 * onLinkDisconnected() undoes the set-up once, guarded by m_linked.
 */
#include "core/tesmond.h"

#include "core/module.h"
#include "core/poweranalyzer.h"
#include "link/dataupdater.h"
#include "link/networkpadevice.h"
#include "link/visapadevice.h"

#include <QDebug>
#include <QMetaMethod>

namespace {
// Connects by signature text; the partner may be missing (its module does
// not exist in this build) or may lack the member, which is only logged.
void connectBySignature(QObject* sender, const char* signal, QObject* receiver, const char* method)
{
    if (!sender || !receiver)
        return;
    if (!QObject::connect(sender, signal, receiver, method))
        qWarning() << "Tesmond: cannot connect" << signal + 1 << "to" << method + 1;
}
} // namespace

// The order matters: the analyzer is set before initModules(), because addModule() passes
// powerAnalyzer() to each worker, and the modules exist before moduleWorker() looks three of them
// up. The direct connections make a handler finish before the emitting call goes on.
Tesmond::Tesmond(QObject* parent) : Worker(parent)
{
    m_dataUpdater = new DataUpdater(this);
    PowerAnalyzer* analyzer = PowerAnalyzer::instance();
    m_networkDevice = new NetworkPADevice(this);
    m_visaDevice = new VisaPADevice(this);
    Worker::setPowerAnalyzer(analyzer);
    m_dataUpdater->setPowerAnalyzer(analyzer);
    connect(analyzer, &PowerAnalyzer::busy, this, &Tesmond::onBusy, Qt::DirectConnection);

    initModules();

    connect(m_networkDevice, &PADevice::connected, this, &Tesmond::onLinkConnected, Qt::DirectConnection);
    connect(m_networkDevice, &PADevice::disconnected, this, &Tesmond::onLinkDisconnected,
            Qt::DirectConnection);
    connect(m_visaDevice, &PADevice::connected, this, &Tesmond::onLinkConnected, Qt::DirectConnection);
    connect(m_visaDevice, &PADevice::disconnected, this, &Tesmond::onLinkDisconnected, Qt::DirectConnection);
    connect(m_visaDevice, &PADevice::error, this, &Tesmond::onVisaError, Qt::DirectConnection);

    connect(m_dataUpdater, &DataUpdater::dataUpdated, this, &Tesmond::onDataUpdated);
    connect(m_dataUpdater, &DataUpdater::configUpdated, this, &Tesmond::onConfigUpdated);
    connect(m_dataUpdater, &DataUpdater::settingsUpdated, this, &Tesmond::onSettingsUpdated);
    connect(m_dataUpdater, &DataUpdater::statusUpdated, this, &Tesmond::onStatusUpdated);
    connect(m_dataUpdater, &DataUpdater::timeout, this, &Tesmond::onStreamTimeout, Qt::DirectConnection);
    connect(m_dataUpdater, &DataUpdater::statusOperate, this, &Tesmond::statusOperated);

    Worker* integ = moduleWorker(ModuleName::Integ);
    connectBySignature(this, SIGNAL(setIntegRunning(bool)), integ, SLOT(setRunning(bool)));
    connectBySignature(this, SIGNAL(resetInteg()), integ, SLOT(reset()));
    connectBySignature(integ, SIGNAL(integTimeChanged(quint32)), this, SIGNAL(integTimeChanged(quint32)));
    connectBySignature(integ, SIGNAL(statusChanged(const QString&)), this,
                       SIGNAL(integStatusChanged(const QString&)));

    Worker* store = moduleWorker(ModuleName::Store);
    connectBySignature(this, SIGNAL(setStoreRunning(bool)), store, SLOT(setRunning(bool)));
    connectBySignature(this, SIGNAL(resetStore()), store, SLOT(reset()));
    connectBySignature(store, SIGNAL(countChanged(quint32)), this, SIGNAL(storeCountChanged(quint32)));
    connectBySignature(store, SIGNAL(statusChanged(const QString&)), this,
                       SIGNAL(storeStatusChanged(const QString&)));
    connectBySignature(store, SIGNAL(conversionChanged(bool, int)), this,
                       SIGNAL(storeConversionChanged(bool, int)));

    Worker* range = moduleWorker(ModuleName::Range);
    connectBySignature(range, SIGNAL(volRangeUpdated(const QString&)), this,
                       SIGNAL(volRangeChanged(const QString&)));
    connectBySignature(range, SIGNAL(curRangeUpdated(const QString&)), this,
                       SIGNAL(curRangeChanged(const QString&)));

    m_connectionTimer.setSingleShot(false);
    connect(&m_connectionTimer, &QTimer::timeout, this, &Tesmond::onConnectionTimeout, Qt::DirectConnection);
    // Queued, so the message goes out from the event loop, after the handler that asked for it has
    // finished closing the link.
    connect(this, &Tesmond::showDisconnectedMessgex, this, &Tesmond::onLinkLossMessage, Qt::QueuedConnection);
}

// Child objects are deleted in the QObject destructor, after the members of this class are gone,
// so a handler called then would use destroyed members such as m_connectionTimer.
Tesmond::~Tesmond()
{
    // The transports are children and go with us; make sure no handler of
    // ours runs for their teardown.
    m_networkDevice->disconnect(this);
    m_visaDevice->disconnect(this);
    m_dataUpdater->disconnect(this);
}

void Tesmond::onPASet()
{
    PowerAnalyzer* pa = powerAnalyzer();
    if (!pa)
        return;
    connect(pa, &PowerAnalyzer::modeChanged, this, &Tesmond::modeChanged);
    connect(pa, &PowerAnalyzer::maxHoldChanged, this, &Tesmond::maxHoldChanged);
    connect(pa, &PowerAnalyzer::lineFilterChanged, this,
            [this](uint status, uint elementId) { emit lineFilterChanged(status != 0, elementId); });
    connect(pa, &PowerAnalyzer::freqFilterChanged, this, &Tesmond::freqFilterChanged);
    connect(pa, &PowerAnalyzer::avgStatusChanged, this, &Tesmond::avgStatusChanged);
    // The flag must be up before scalingChanged goes out, so this comes first.
    // A frame held for the first one was measured under the old scaling.
    connect(
        pa, &PowerAnalyzer::scalingStatusChanged, this,
        [this](bool) {
            m_inConfiguration = true;
            m_frameHeld = false;
        },
        Qt::DirectConnection);
    // Slots run in connection order, so a receiver of this signal already finds
    // isInConfiguration() true. It stays true until onConfigUpdated() runs or the link is lost.
    connect(pa, &PowerAnalyzer::scalingStatusChanged, this, &Tesmond::scalingChanged);
}

// ---- module list ------------------------------------------------------------

void Tesmond::initModules()
{
    // This is also the order in which forEachWorker() calls the workers. A name for which
    // createModule() returns null is left out of the list.
    static const char* const order[] = {ModuleName::Range, ModuleName::SysSettings, ModuleName::Store,
                                        ModuleName::Integ, ModuleName::Numeric,     ModuleName::Wave,
                                        ModuleName::Trend, ModuleName::Vector,      ModuleName::Bar,
                                        ModuleName::Help};
    for (const char* name : order)
        addModule(createModule(QByteArray(name)));
}

void Tesmond::addModule(Module* module)
{
    if (!module)
        return;
    module->setParent(this);
    m_modules.append(module);
    connect(module, SIGNAL(showSettingsWidget(QWidget*)), this, SIGNAL(showSettingsWidget(QWidget*)));
    if (Worker* w = module->worker()) {
        connect(w, &Worker::information, this, &Worker::information);
        w->setPowerAnalyzer(powerAnalyzer());
    }
}

Module* Tesmond::findModule(const QString& name) const
{
    const QList<Module*> list = m_modules;
    for (Module* m : list) {
        if (m->objectName() == name)
            return m;
    }
    return nullptr;
}

Worker* Tesmond::moduleWorker(const char* name) const
{
    Module* m = findModule(QString::fromLatin1(name));
    return m ? m->worker() : nullptr;
}

template <typename F> void Tesmond::forEachWorker(F&& f) const
{
    // The copy shares its data until m_modules changes, so a callback that adds a module does not
    // disturb the loop; the new module is not visited this time.
    const QList<Module*> list = m_modules;
    for (Module* m : list) {
        if (Worker* w = m->worker())
            f(w);
    }
}

// ---- link -------------------------------------------------------------------

int Tesmond::connectTo(const QString& url)
{
    PADevice* device = nullptr;
    int mode = NoLink;
    if (m_networkDevice->isValidAddress(url)) {
        device = m_networkDevice;
        mode = NetworkMode;
    } else if (m_visaDevice->isValidAddress(url)) {
        device = m_visaDevice;
        mode = VisaMode;
    } else {
        qDebug().noquote() << QStringLiteral("Tesmond::connectTo: url (%1) not supported!").arg(url);
        return AddressInvalid;
    }

    // Set before the attempt, because the transport's connected signal runs onLinkConnected()
    // directly and that reads m_activeDevice to find the transport.
    m_activeDevice = device;
    m_connectionMode = mode;
    // One more try for a link that failed, not for one given up because
    // the program is ending.
    if (!device->connectTo(url) && (device->abandoned() || !device->connectTo(url))) {
        m_connectionMode = NoLink;
        return device->abandoned() ? Abandoned : OpenFailed;
    }
    // Limits the wait for the first frame: relayFrame() stops the timer at count 1, otherwise
    // onConnectionTimeout() closes the link.
    m_connectionTimer.start(m_connectionTimeoutMs);
    m_address = url;
    // The mode doubles as the result, which works because the values agree: NetworkMode and
    // NetworkOpened are 0, VisaMode and VisaOpened are 1. Changing one enum means changing the
    // other.
    return mode;
}

// Closes the transport only. The workers and m_linked change in onLinkDisconnected(), which is run
// by the transport's disconnected signal.
void Tesmond::closeDevice()
{
    forgetActiveTransport();
}

void Tesmond::forgetActiveTransport()
{
    PADevice* device = m_activeDevice;
    // Cleared before closeLink(), so a call that comes back here while the link is closing finds
    // null and does not close it twice.
    m_activeDevice = nullptr;
    if (device)
        device->closeLink();
}

void Tesmond::onLinkConnected()
{
    m_linked = false;
    if (m_held) {
        m_held = false;
        emit held(false);
        emit powerAnalyzer()->held(false);
    }
    m_settingsDisabledCount = 0;

    PADevice* device = m_activeDevice;
    // No device is recorded when the link was not opened through connectTo(); the emitting
    // transport is used then.
    if (!device)
        device = qobject_cast<PADevice*>(sender());
    if (!device)
        return;
    powerAnalyzer()->setModel(device->model());
    QIODevice* scpi = device->scpiDevice();
    // The workers get their device and the first-frame state is reset before the engine starts, so
    // its first packet already meets both.
    setScpiDevice(scpi);
    forEachWorker([scpi](Worker* w) { w->setScpiDevice(scpi); });
    m_awaitingFirstFrame = true;
    m_connectionConfigured = false;
    m_connectionStatusKnown = false;
    m_frameHeld = false;
    m_heldCount = 0;
    m_frameOffset = 0;
    m_dataUpdater->start(device);
    m_linked = true;
}

void Tesmond::onLinkDisconnected()
{
    if (!m_linked)
        return;
    // Clear the flag first: whichever path noticed the loss first runs this
    // sequence, the others find nothing left to do.
    m_linked = false;
    powerAnalyzer()->setModel(QString());
    setScpiDevice(nullptr);
    forEachWorker([](Worker* w) { w->setScpiDevice(nullptr); });
    m_dataUpdater->stop();
    m_connectionTimer.stop();
    m_connectionMode = NoLink;
    m_awaitingFirstFrame = false;
    m_frameHeld = false;
    // Pages disabled by a running integration, storage or conversion must
    // not stay disabled once the link is gone.
    m_inConfiguration = false;
    if (m_settingsDisabledCount > 0) {
        m_settingsDisabledCount = 0;
        for (Module* m : qAsConst(m_modules))
            emit m->settingsEnabled(true);
    }
    onDisconected();
    emit disconnected();
}

void Tesmond::onDisconected()
{
    forEachWorker([](Worker* w) { w->onDisconected(); });
}

void Tesmond::onConnectionTimeout()
{
    qDebug() << "m_connectionTimer timeout!!!!";
    m_connectionTimer.stop();
    forgetActiveTransport();
}

void Tesmond::onStreamTimeout()
{
    qDebug() << "Connection Timeout, Disconnectting....";
    // Tested before the transport closes, because closing may run onLinkDisconnected() and clear
    // m_linked.
    if (m_linked)
        emit showDisconnectedMessgex();
    m_connectionTimer.stop();
    forgetActiveTransport();
    // Covers a transport that reports no disconnect on closing; after a reported one m_linked is
    // already false and the call returns at once.
    onLinkDisconnected();
}

void Tesmond::onVisaError(const QString& errTxt)
{
    qDebug().noquote() << errTxt + QStringLiteral("Disconnectting....");
    if (m_linked)
        emit showDisconnectedMessgex();
    m_connectionTimer.stop();
    forgetActiveTransport();
}

void Tesmond::onLinkLossMessage()
{
    emit information(tr("Connection disconnected"));
    qDebug() << "information Connection disconnected";
}

void Tesmond::onBusy(int msec)
{
    m_dataUpdater->pause();
    // Precise: a coarse timer may end the pause up to 5% early, before what
    // waits for the same pause has seen it end.
    QTimer::singleShot(msec, Qt::PreciseTimer, m_dataUpdater, &DataUpdater::resume);
}

// ---- packets ----------------------------------------------------------------

void Tesmond::onDataUpdated(uint count)
{
    if (m_inConfiguration) {
        qDebug() << "Now in the configuration, will not update data";
        return;
    }
    if (m_awaitingFirstFrame) {
        if (!m_connectionConfigured || !m_connectionStatusKnown) {
            m_frameHeld = true;
            m_heldCount = count;
            return;
        }
        m_awaitingFirstFrame = false;
        m_frameHeld = false;
        // Makes the first frame handed on number 1. If the held count is 3 when the last of the
        // two records arrives, the offset is 2, and engine frame 4 goes out as 2.
        m_frameOffset = count - 1;
    }
    relayFrame(count - m_frameOffset);
}

void Tesmond::releaseHeldFrame()
{
    // Called by both onConfigUpdated() and onStatusUpdated(); whichever comes last finds all four
    // conditions met. onDataUpdated() then clears the waiting flag, so this happens once per link.
    if (m_awaitingFirstFrame && m_frameHeld && m_connectionConfigured && m_connectionStatusKnown)
        onDataUpdated(m_heldCount);
}

void Tesmond::relayFrame(uint count)
{
    forEachWorker([count](Worker* w) { w->onDataUpdated(count); });
    if (count == 1)
        m_connectionTimer.stop();

    PowerAnalyzer* pa = powerAnalyzer();
    const auto& elements = pa->elements();
    for (auto e : elements)
        emit overPeakChanged(uint(e), pa->isUOverPeak(int(e)), pa->isIOverPeak(int(e)));

    // Elapsed time is read only while integration runs, and from the first element; 61500 ms is
    // sent as 61.
    if (pa->status().integStatus == IntegRunning && !elements.isEmpty()) {
        float unused = 0.0f;
        qint64 ms = 0;
        if (pa->getFrameValue(int(elements.first()), PABasicItem::ItemTime, 1, false, &unused, &ms))
            emit integElapsedTimeChanged(uint(ms / 1000));
    }

    const qint32 counter = pa->frame().trailer.updateCounter;
    const uint rate = pa->updateRate();
    // A rate of 0 (never sent by a sane instrument) shows every count rather
    // than dividing by zero.
    const uint n = rate == 0 ? 0 : 1000u / rate;
    // n is the whole number of updates per second: a rate of 100 ms gives 10, so only counts
    // divisible by 10 are shown, about one a second. Above 1000 ms n is 0, which shows each count
    // and must be tested before the %.
    if (m_held || pa->isAutoUpdate() || n == 0 || counter % qint32(n) == 0)
        emit upCountChanged(counter);

    emit dataUpdated(int(count));
}

void Tesmond::onConfigUpdated()
{
    m_inConfiguration = false;
    forEachWorker([](Worker* w) { w->onConfigUpdated(); });

    PowerAnalyzer* pa = powerAnalyzer();
    if (pa->isAutoUpdate()) {
        emit upRateChanged(tr("Auto"));
    } else {
        const uint r = pa->updateRate();
        emit upRateChanged(r < 1000 ? QStringLiteral("%1ms").arg(r) : QStringLiteral("%1s").arg(r / 1000));
    }
    emit elementChanged(uint(pa->elementMask()));
    // Set after the workers have taken the configuration, so a frame released by the next call
    // finds them prepared.
    m_connectionConfigured = true;
    releaseHeldFrame();
}

void Tesmond::onStatusUpdated()
{
    const bool hold = powerAnalyzer()->status().isHeld();
    // setHold() has already stored its own change, so the status that confirms it emits nothing; a
    // change made at the instrument does.
    if (hold != m_held) {
        m_held = hold;
        emit held(m_held);
        emit powerAnalyzer()->held(m_held);
    }
    forEachWorker([](Worker* w) { w->onStatusUpdated(); });
    m_connectionStatusKnown = true;
    releaseHeldFrame();
}

void Tesmond::onSettingsUpdated()
{
    PowerAnalyzer* pa = powerAnalyzer();
    emit modeChanged(pa->mode());
    emit maxHoldChanged(pa->maxHold());
    for (uint e = 0; e < 3; ++e) {
        emit lineFilterChanged(pa->lineFilterIndex(int(e)) != 0, e);
        emit freqFilterChanged(pa->freqFilter(int(e)), e);
    }
    emit avgStatusChanged(pa->avgStatus());
    emit scalingChanged(pa->scalingStatus(0));
    forEachWorker([](Worker* w) { w->onSettingsUpdated(); });
    // Sent last, and on each settings update, so receivers already have the current settings. The
    // mode is 0 for network and 1 for VISA.
    emit connected(pa->model(), pa->hasHa() ? QStringLiteral("HA") : QString(), uint(m_connectionMode),
                   m_address);
}

void Tesmond::resetSettings()
{
    m_held = false;
    emit held(false);
    emit powerAnalyzer()->held(false);
    emit initialized();
}

// ---- commands ---------------------------------------------------------------

void Tesmond::setHold(bool on)
{
    if (on == m_held)
        return;
    m_held = on;
    // The qualified call is needed because Tesmond::writeScpi() hides the worker's version and
    // would hand the command straight to m_dataUpdater.
    Worker::writeScpi(on ? QByteArray("HOLD ON\n") : QByteArray("HOLD OFF\n"));
    emit held(on);
    emit powerAnalyzer()->held(on);
}

void Tesmond::trigger()
{
    Worker::writeScpi(QByteArray("*TRG\n"));
}

qint64 Tesmond::writeScpi(const QByteArray& command)
{
    return m_dataUpdater->writeScpi(command);
}

void Tesmond::setSettingsEnabled(bool enable)
{
    if (enable) {
        // Calls nest. After two disables the count is 2; the first enable makes it 1 and emits
        // nothing, the second makes it 0 and emits. An enable at 0 is ignored, such as one that
        // arrives after a lost link has reset the count.
        if (m_settingsDisabledCount > 0 && --m_settingsDisabledCount == 0) {
            for (Module* m : qAsConst(m_modules))
                emit m->settingsEnabled(true);
        }
    } else {
        if (m_settingsDisabledCount == 0) {
            for (Module* m : qAsConst(m_modules))
                emit m->settingsEnabled(false);
        }
        ++m_settingsDisabledCount;
    }
    qDebug() << "Settings enable:" << enable << m_settingsDisabledCount;
}
