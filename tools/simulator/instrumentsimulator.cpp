/*
 * Plays a measuring instrument behind a TCP port so that client software can be run against it.
 * InstrumentSimulator is the facade: its methods run in the caller's thread and read or change one
 * State under m_mutex. SimServer lives in its own thread and owns the sockets; bytes go from
 * onReadyRead() to handle(), which applies a command to the State, and packet queries go on
 * through answerPacket(), normalReply() or pollReply(), wrap() and send(). Calls that touch
 * sockets are handed to the server thread and waited for. Queued faults replace or spoil packet
 * answers, one per query.
 */
#include "instrumentsimulator.h"

#include "siminteg.h"
#include "simlayout.h"
#include "simoutputs.h"
#include "simrange.h"
#include "simserver.h"
#include "simdisplay.h"
#include "simsystem.h"
#include "simsettings.h"
#include "simstore.h"
#include "simwave.h"
#include "simtrend.h"

#include "core/threadhandover.h"

#include <QMap>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <vector>

using namespace SimLayout;

// Everything both threads share. Its methods take no lock themselves: the caller must already hold
// m_mutex, and because that mutex is not recursive, nothing in here may call back into the
// facade's locking methods.
struct InstrumentSimulator::State
{
    // One prepared answer for a coming packet query. A default-constructed entry means DropReply,
    // which handle() relies on when it queues `Pending{}` to leave a query unanswered.
    struct Pending
    {
        // When set, `bytes` go out exactly as they are and `fault` is ignored.
        bool raw = false;
        Fault fault = Fault::DropReply;
        QByteArray bytes;
    };

    QString model = QStringLiteral("ZUBForlin");
    QByteArray identity;
    QStringList options{QStringLiteral("HA")};
    // Zero or less means the count follows from the model; elements() resolves it.
    int elementCount = 0;
    // Zero or less means the code follows from the element count; wiringCode() resolves it.
    int wiring = 0;
    bool compress = false;
    bool bundle = false;
    // Record types for each bundle, in this order; an empty list lets pollReply() choose. With
    // configAlways set, this list is ignored.
    QList<int> bundleRecords;
    bool frameFirst = false;
    bool configAlways = false;
    bool firstBundle = true; // the next bundle is the first of the stream
    unsigned updateRate = 500;
    QString mode = QStringLiteral("RMS");
    // When not empty, it takes the place of whatever mode an :INP:MODE command asks for, unless
    // modeRefused keeps the current mode.
    QString forcedMode;
    bool modeRefused = false;
    bool modeSilent = false;
    // Settings by path that differ from the generated defaults. Facade calls and client commands
    // write to the same map, so the later one wins; *RST empties it.
    QMap<QString, QString> overrides;
    QByteArray settingsText;
    int progress = 0;
    int conversionStep = 0; // > 0 while a store-file conversion runs
    // When not empty, it is sent in place of the progress number. A running conversion still moves
    // on with each query.
    QByteArray progressReply;
    SimStatus status;
    quint32 statusBits = 0;
    qint32 mathStatus = 0;
    double currentScale = 1.0;
    SimWaveState wave;
    // Ranges chosen by command (list index, 0: picked to fit the signal),
    // automatic range flags and scaling factors per element.
    std::array<int, 3> voltRangeSel{{0, 0, 0}};
    std::array<int, 3> curRangeSel{{0, 0, 0}};
    std::array<bool, 3> voltAuto{{false, false, false}};
    std::array<bool, 3> curAuto{{false, false, false}};
    std::array<float, 3> vt{{1, 1, 1}};
    std::array<float, 3> ct{{1, 1, 1}};
    std::array<float, 3> sf{{1, 1, 1}};
    SimInputs inputs;

    // Faults and raw replies share this one queue, so they come out in the order they were
    // injected.
    QList<Pending> faults;
    // Holds back answers only: commands are still recorded and still change the state, and no
    // queued fault is used up.
    bool silent = false;
    int chunk = 1000;

    // The raw byte stream, including the start of a command that is not finished yet, whereas
    // `commands` holds complete commands with their terminator.
    QByteArray received;
    QList<QByteArray> commands;
    // Clients connected now; `connections` below counts those accepted so far and does not go
    // down.
    int clients = 0;
    int connections = 0;
    bool remote = false;
    bool streaming = false;
    int packets = 0;

    QByteArray lastFrame;

    // Both flags start set, so the first polls deliver a configuration and a status even if
    // nothing has changed.
    bool configDirty = true;
    bool statusDirty = true;
    int polls = 0;

    // The instrument's own storage over one measurement. A new count goes
    // out in a status record about once a second, a new state at once.
    SimStore::Clock storeClock;
    double storeReportAge = 0;
    void storeTick(double dt)
    {
        // Taken before the tick because SimStore::tick() changes the status in place; comparing
        // afterwards is what reveals a new state.
        const quint32 before = status.storeStatus;
        storeReportAge += dt;
        // The age has already grown at this point, so time also counts towards the next report
        // when the tick has nothing to tell.
        if (!SimStore::tick(status, overrides, storeClock, dt, status.hold != 0, mirroring()))
            return;
        // With frames 0.3 s apart and no change of state, the age reaches 0.3, 0.6, 0.9 and 1.2,
        // so the fourth frame triggers the report and the age starts again from zero.
        if (status.storeStatus != before || storeReportAge >= 1.0) {
            statusDirty = true;
            storeReportAge = 0;
        }
    }
    bool mirroring() const
    {
        const QString m = modelName();
        return m.startsWith(QStringLiteral("Dulmeth")) || m.startsWith(QStringLiteral("Essavar")) ||
               m.startsWith(QStringLiteral("Forlin"));
    }

    // One progress query answered during a store-file conversion.
    void advanceConversion()
    {
        // Outside a conversion the progress stays at the value set by setConversionProgress().
        if (conversionStep <= 0)
            return;
        // handle() builds its reply before calling this. With a step of 40 the client therefore
        // reads 0, 40, 80 and 100, and the conversion ends during the query that still answers 80.
        progress = std::min(100, progress + conversionStep);
        if (progress >= 100) {
            conversionStep = 0;
            status.storeException = 0;
            statusDirty = true;
        }
    }

    // Derived values.
    QString modelName() const
    {
        // Drops the prefix, so "ZUBForlin" gives "Forlin". The model checks below compare the
        // start of this short name, which lets a suffix follow it.
        QString m = model;
        m.remove(QStringLiteral("ZUB"));
        return m.trimmed();
    }
    // Decided by exclusion: a model name that is not recognised counts as a three-card instrument
    // and so gets three elements by default.
    bool threeCard() const
    {
        const QString m = modelName();
        return !(m.startsWith(QStringLiteral("Arvex")) || m.startsWith(QStringLiteral("Bristan")));
    }
    int elements() const
    {
        // The cap protects the arrays of three that hold ranges and scaling factors per element.
        if (elementCount > 0)
            return std::min(elementCount, 3);
        return threeCard() ? 3 : 1;
    }
    int wiringCode() const
    {
        if (wiring > 0)
            return wiring;
        switch (elements()) {
        case 1:
            return 5; // 1P2W
        case 2:
            return 2; // 3P3W
        default:
            return 4; // 3P4W
        }
    }
    // The entries must stay in ascending order, because pickRange() takes the first one that fits.
    // Their position plus one is the range index used in commands, frames and settings, so
    // inserting an entry renumbers those after it.
    std::vector<float> voltRanges() const
    {
        const QString m = modelName();
        if (!threeCard())
            return {6, 10, 15, 30, 60, 100, 150, 300, 600, 1000};
        if (m.startsWith(QStringLiteral("Corvane")))
            return {15, 30, 60, 150, 300, 600, 1000};
        return {15, 30, 60, 150, 300, 600, 1500};
    }
    // The same rules hold as for voltRanges(). The last entry also matters to config(), which
    // derives the input type from it.
    std::vector<float> curRanges() const
    {
        const QString m = modelName();
        if (m.startsWith(QStringLiteral("Arvex")))
            return {0.005f, 0.01f, 0.02f, 0.05f, 0.1f, 0.2f, 0.5f, 1, 2, 5, 10, 20};
        if (m.startsWith(QStringLiteral("Bristan")) || m.startsWith(QStringLiteral("Essavar")))
            return {1, 2, 5, 10, 20, 50};
        if (m.startsWith(QStringLiteral("Dulmeth")))
            return {0.1f, 0.2f, 0.5f, 1, 2, 5};
        return {0.5f, 1, 2, 5, 10, 20};
    }
    // Smallest fixed range that holds the value with a little headroom; the
    // index counts the automatic entry as 0.
    static void pickRange(const std::vector<float>& list, double value, float* range, int* index)
    {
        for (size_t k = 0; k < list.size(); ++k) {
            // For 230 V the limit is 253 V, so the list 15, 30, 60, 150, 300 and so on gives 300 V
            // with index 5. A value too large for the list gets its last entry instead of no range
            // at all.
            if (list[k] >= value * 1.1 || k + 1 == list.size()) {
                *range = list[k];
                *index = int(k) + 1;
                return;
            }
        }
    }
    // Finds the range and index in force for each element: first the range that fits the signal,
    // then the one chosen by command if automatic ranging is off. scene() and settings() both use
    // it, so frames and settings text agree.
    void ranges(std::array<float, 3>& vr, std::array<int, 3>& vi, std::array<float, 3>& cr,
                std::array<int, 3>& ci) const
    {
        const double amps[3] = {2.4, 2.7, 3.1};
        const std::vector<float> vl = voltRanges(), cl = curRanges();
        for (int e = 0; e < 3; ++e) {
            pickRange(vl, 230.0, &vr[e], &vi[e]);
            // At scale 1 the first element needs 2.4 A * 1.1 = 2.64 A and gets the 5 A range on
            // the default list; at scale 2 it needs 5.28 A and gets 10 A.
            pickRange(cl, amps[e] * currentScale, &cr[e], &ci[e]);
            // The upper bound matters after a change of model: a choice of index 10 from the
            // ten-entry list does not exist in a seven-entry one, and the fitted range then stays
            // in place.
            if (!voltAuto[e] && voltRangeSel[e] > 0 && voltRangeSel[e] <= int(vl.size())) {
                vi[e] = voltRangeSel[e];
                vr[e] = vl[size_t(vi[e] - 1)];
            }
            if (!curAuto[e] && curRangeSel[e] > 0 && curRangeSel[e] <= int(cl.size())) {
                ci[e] = curRangeSel[e];
                cr[e] = cl[size_t(ci[e] - 1)];
            }
        }
    }
    // Index (1-based, after the automatic entry) of a range text such as
    // "300V" or "500mA" in the list; 0 when it names no range.
    static int rangeIndex(const std::vector<float>& list, QByteArray text)
    {
        // The unit letter has to go before the multiplier is looked at. "500mA" becomes "500MA",
        // then "500M", then 500 * 0.001 = 0.5. After the upper-casing an M stands for milli here,
        // there is no mega.
        text = text.trimmed().toUpper();
        double scale = 1.0;
        if (text.endsWith('V') || text.endsWith('A'))
            text.chop(1);
        if (text.endsWith('M')) {
            scale = 0.001;
            text.chop(1);
        } else if (text.endsWith('K')) {
            scale = 1000.0;
            text.chop(1);
        }
        bool ok = false;
        const double value = text.toDouble(&ok) * scale;
        // Empty text or text that is not a number ends here, so callers need no check of their
        // own.
        if (!ok)
            return 0;
        // The list holds floats while the text is parsed as a double, and 0.1f is not equal to
        // 0.1. The tolerance is absolute up to 1 and relative above it.
        for (size_t k = 0; k < list.size(); ++k)
            if (std::abs(list[k] - value) <= 1e-6 * std::max(1.0, value))
                return int(k) + 1;
        return 0;
    }
    // Elements a command reaches: the one it names, or all of them.
    static QList<int> targets(const QByteArray& head, const QByteArray& command)
    {
        // The head is cut off by its length, without comparing it. ":VOLTAGE:AUTO:ELEMENT2 ON"
        // leaves "2 ON" and gives index 1, while ":VOLTAGE:AUTO ON" is shorter than the head,
        // leaves nothing and reaches all three elements.
        const QByteArray rest = command.mid(head.size());
        if (!rest.isEmpty() && rest.at(0) >= '1' && rest.at(0) <= '3')
            return {rest.at(0) - '1'};
        return {0, 1, 2};
    }
    // The argument after the command head (and its element number).
    static QByteArray argument(const QByteArray& command)
    {
        // Splits at the first blank, so further blanks stay part of the argument. Without a blank
        // the argument is empty.
        const int blank = command.indexOf(' ');
        return blank < 0 ? QByteArray() : command.mid(blank + 1).trimmed();
    }
    // Input settings commands the instrument takes over into its state.
    bool applyInputCommand(const QByteArray& c)
    {
        // Returning true claims the command, and handle() then marks the configuration as changed.
        // Returning false passes it on to the next handler, so a command that is not understood
        // must not be claimed. The argument is taken from the original text, the head from the
        // upper-case copy.
        const QByteArray u = c.toUpper();
        const QByteArray arg = argument(c);
        auto head = [&](const char* h) { return u.startsWith(h); };
        if (head(":VOLTAGE:AUTO")) {
            for (int e : targets(":VOLTAGE:AUTO:ELEMENT", u))
                voltAuto[size_t(e)] = arg.toUpper() == "ON";
        } else if (head(":CURRENT:AUTO")) {
            for (int e : targets(":CURRENT:AUTO:ELEMENT", u))
                curAuto[size_t(e)] = arg.toUpper() == "ON";
        } else if (head(":VOLTAGE:RANGE")) {
            // A text that names no range gives 0 and leaves the selection alone, but the command
            // still counts as handled. The selection has an effect only while automatic ranging is
            // off for that element.
            const int k = rangeIndex(voltRanges(), arg);
            for (int e : targets(":VOLTAGE:RANGE:ELEMENT", u))
                if (k > 0)
                    voltRangeSel[size_t(e)] = k;
        } else if (head(":CURRENT:RANGE") && !u.contains("EXTERNAL")) {
            // Commands with EXTERNAL in them do not get here; they run through to the last branch
            // and return false.
            const int k = rangeIndex(curRanges(), arg);
            for (int e : targets(":CURRENT:RANGE:ELEMENT", u))
                if (k > 0)
                    curRangeSel[size_t(e)] = k;
        } else if (head(":INPUT:WIRING")) {
            // The order is the code: position plus one, so P3W4 gives 4 and P1W2 gives 5, matching
            // the defaults in wiringCode(). New names can only be added at the end.
            static const QList<QByteArray> names{"P1W3", "P3W3", "V3A3", "P3W4", "P1W2"};
            const int k = names.indexOf(arg.toUpper());
            if (k < 0)
                return false;
            wiring = k + 1;
            configDirty = true;
        } else if (head(":SCALING:VT:ELEMENT") || head(":SCALING:CT:ELEMENT") ||
                   head(":SCALING:SFACTOR:ELEMENT")) {
            bool ok = false;
            const float value = arg.toFloat(&ok);
            if (!ok)
                return false;
            // A reference, so that the loop below writes into the State array the head selects.
            std::array<float, 3>& field = head(":SCALING:VT") ? vt : head(":SCALING:CT") ? ct : sf;
            // Keeps the head up to and including ELEMENT, so targets() finds the digit right after
            // it. ":SCALING:VT:ELEMENT2 100" sets vt[1] to 100.
            const QByteArray h = u.left(u.indexOf("ELEMENT") + 7);
            for (int e : targets(h, u))
                field[size_t(e)] = value;
            configDirty = true;
        } else if (head(":MEAS:MHOL")) {
            const bool on = arg == "1";
            // One switch is kept under two paths with different spellings, ON/OFF and true/false.
            // Both must change together or the settings contradict each other.
            overrides.insert(QStringLiteral("LEDKEY/SetupMAXHOLD"),
                             on ? QStringLiteral("ON") : QStringLiteral("OFF"));
            overrides.insert(QStringLiteral("Setup/MAXHOLD"),
                             on ? QStringLiteral("true") : QStringLiteral("false"));
        } else if (head(":SCALING:STATE")) {
            const bool on = arg == "1";
            // The path uses the zero-based index: ELEMENT2 in the command is stored under
            // Element1. The form without an element sets the common switch and leaves those of the
            // elements untouched.
            if (u.startsWith(":SCALING:STATE:ELEMENT")) {
                for (int e : targets(":SCALING:STATE:ELEMENT", u))
                    overrides.insert(QStringLiteral("Element%1/POWER/SCalingSwitch").arg(e),
                                     on ? QStringLiteral("true") : QStringLiteral("false"));
            } else {
                overrides.insert(QStringLiteral("LEDKEY/SetupScales"),
                                 on ? QStringLiteral("ON") : QStringLiteral("OFF"));
            }
        } else {
            return false;
        }
        return true;
    }
    // Gathers by value what a data frame depends on. The copy lets the frame be built after the
    // mutex is released.
    SimScene scene() const
    {
        SimScene s;
        s.elementCount = elements();
        s.harmonics = options.contains(QStringLiteral("HA"));
        s.threeCard = threeCard();
        s.wiring = wiringCode();
        ranges(s.voltRange, s.voltRangeIndex, s.curRange, s.curRangeIndex);
        s.hold = status.hold != 0;
        s.integration = status.integration;
        s.integLimitMs = SimInteg::limitMs(overrides);
        s.integContinuous = SimInteg::isContinuous(overrides);
        s.statusBits = statusBits;
        s.mathStatus = mathStatus;
        s.amplitudeScale = currentScale;
        s.wave = wave;
        return s;
    }
    SimConfig config() const
    {
        SimConfig c;
        c.elementCount = elements();
        c.wiring = wiringCode();
        // A list that reaches beyond 20 A, here the one ending at 50 A, gives type 0; lists ending
        // at 20 A or 5 A give type 1.
        const float top = curRanges().back();
        c.inputType = top > 20 ? 0 : 1;
        c.vt = vt;
        c.ct = ct;
        c.sf = sf;
        c.extRatio = inputs.extRatio[0];
        return c;
    }
    // The text sent for SYNC:SETTINGS?. A text set by hand replaces the generated one completely,
    // so later changes to the state no longer show in it until it is set to empty again.
    QByteArray settings() const
    {
        if (!settingsText.isEmpty())
            return settingsText;
        SimSettingsInput in;
        in.model = modelName();
        in.options = options;
        in.mode = mode;
        in.elementCount = elements();
        in.wiring = wiringCode();
        in.updateRate = updateRate;
        ranges(in.voltRange, in.voltRangeIndex, in.curRange, in.curRangeIndex);
        in.voltAuto = voltAuto;
        in.curAuto = curAuto;
        in.vt = vt;
        in.ct = ct;
        in.sf = sf;
        in.maxHarmOrder = threeCard() ? 50 : 100;
        in.overrides = overrides;
        // Has to follow the assignment above, which would wipe out what is added here. The entries
        // go into the copy, so the State's own overrides stay as they are.
        SimRange::addSettings(inputs, in.overrides);
        return SimSettings::text(in);
    }
    QByteArray identityLine() const
    {
        if (!identity.isEmpty())
            return identity;
        // The line feed belongs to the reply. A line set with setIdentityReply() is sent unchanged
        // and has to bring its own.
        return "ZUB," + model.toLatin1() + ",91L123456,2.3.14\n";
    }
};

// ---------------------------------------------------------------------------
// Facade

InstrumentSimulator::InstrumentSimulator(QObject* parent) : QObject(parent), m_state(new State)
{
    m_thread.setObjectName(QStringLiteral("instrument-simulator"));
    // The simulator is passed as owner, not as QObject parent: Qt refuses to move an object with a
    // parent to another thread. That is why the destructor deletes the server itself.
    m_server = new SimServer(this);
    m_server->moveToThread(&m_thread);
    // Re-emitted here so that listeners see them in this object's thread.
    connect(m_server, &SimServer::commandReceived, this, &InstrumentSimulator::commandReceived,
            Qt::QueuedConnection);
    connect(m_server, &SimServer::clientConnected, this, &InstrumentSimulator::clientConnected,
            Qt::QueuedConnection);
    connect(m_server, &SimServer::clientDisconnected, this, &InstrumentSimulator::clientDisconnected,
            Qt::QueuedConnection);
    connect(m_server, &SimServer::packetSent, this, &InstrumentSimulator::packetSent, Qt::QueuedConnection);
    // Started last, once the server has been moved and its signals are connected.
    m_thread.start();
}

// The order is essential. Sockets and timers must go in the thread that runs them, so teardown()
// comes while its event loop still works. After wait() nothing runs there any more, and the server
// and then the State it uses can be deleted.
InstrumentSimulator::~InstrumentSimulator()
{
    ThreadHandOver::callAndWait(m_server, [this] { m_server->teardown(); });
    m_thread.quit();
    m_thread.wait();
    delete m_server;
    delete m_state;
}

// Returns whether the port could be opened. The address travels as text and is turned back into an
// address in the server thread.
bool InstrumentSimulator::listen(const QHostAddress& address, quint16 port)
{
    bool ok = false;
    const QString text = address.toString();
    ThreadHandOver::callAndWait(m_server, [&] { ok = m_server->listenOn(text, port); });
    if (ok) {
        // With port 0 the system picks a free port, so the real number is read back from the
        // server.
        quint16 p = 0;
        ThreadHandOver::callAndWait(m_server, [&] { p = m_server->serverPort(); });
        m_port = p;
        m_address = address;
    }
    return ok;
}

quint16 InstrumentSimulator::port() const
{
    return m_port;
}
QHostAddress InstrumentSimulator::address() const
{
    return m_address;
}

void InstrumentSimulator::close()
{
    // Closes the listener and the connections but keeps the server object and its thread, so
    // listen() can be called again.
    ThreadHandOver::callAndWait(m_server, [this] { m_server->shutdown(); });
    m_port = 0;
}

// Declares a guard that holds until the end of the enclosing scope. Use it once per scope, and
// call no other locking method beneath it, or the thread waits for itself.
#define SIM_LOCK std::lock_guard<std::mutex> lock(m_mutex)

void InstrumentSimulator::setModel(const QString& modelField)
{
    SIM_LOCK;
    m_state->model = modelField;
    m_state->configDirty = true;
}
QString InstrumentSimulator::model() const
{
    SIM_LOCK;
    return m_state->model;
}
void InstrumentSimulator::setIdentityReply(const QByteArray& line)
{
    SIM_LOCK;
    m_state->identity = line;
}
QByteArray InstrumentSimulator::identityReply() const
{
    SIM_LOCK;
    return m_state->identityLine();
}
void InstrumentSimulator::setOptions(const QStringList& options)
{
    SIM_LOCK;
    m_state->options = options;
}
QStringList InstrumentSimulator::options() const
{
    SIM_LOCK;
    return m_state->options;
}
void InstrumentSimulator::setHarmonics(bool on)
{
    SIM_LOCK;
    // Removing first keeps the option from appearing twice when harmonics are switched on
    // repeatedly.
    m_state->options.removeAll(QStringLiteral("HA"));
    if (on)
        m_state->options.prepend(QStringLiteral("HA"));
}
void InstrumentSimulator::setElementCount(int count)
{
    SIM_LOCK;
    // Stored unchecked; elements() limits it when it is read. Passing 0 returns to the count that
    // follows from the model.
    m_state->elementCount = count;
    m_state->configDirty = true;
}
int InstrumentSimulator::elementCount() const
{
    SIM_LOCK;
    return m_state->elements();
}
void InstrumentSimulator::setWiring(int code)
{
    SIM_LOCK;
    m_state->wiring = code;
    m_state->configDirty = true;
}
int InstrumentSimulator::wiring() const
{
    SIM_LOCK;
    return m_state->wiringCode();
}
void InstrumentSimulator::setCompression(bool on)
{
    SIM_LOCK;
    m_state->compress = on;
}
bool InstrumentSimulator::compression() const
{
    SIM_LOCK;
    return m_state->compress;
}
void InstrumentSimulator::setBundleMode(bool on)
{
    SIM_LOCK;
    m_state->bundle = on;
}
bool InstrumentSimulator::bundleMode() const
{
    SIM_LOCK;
    return m_state->bundle;
}
void InstrumentSimulator::setBundleRecords(const QList<int>& types)
{
    SIM_LOCK;
    m_state->bundleRecords = types;
}
void InstrumentSimulator::setFrameFirst(bool on)
{
    SIM_LOCK;
    m_state->frameFirst = on;
}
bool InstrumentSimulator::frameFirst() const
{
    SIM_LOCK;
    return m_state->frameFirst;
}
void InstrumentSimulator::setConfigAlways(bool on)
{
    SIM_LOCK;
    m_state->configAlways = on;
}
bool InstrumentSimulator::configAlways() const
{
    SIM_LOCK;
    return m_state->configAlways;
}
void InstrumentSimulator::setUpdateRate(unsigned ms)
{
    SIM_LOCK;
    // Goes into the settings text only. It does not pace anything, since frames are built when the
    // client polls.
    m_state->updateRate = ms;
}
void InstrumentSimulator::setMode(const QString& mode)
{
    SIM_LOCK;
    // Takes any text, unlike the :INP:MODE command, which accepts only a fixed set of modes.
    m_state->mode = mode;
}
QString InstrumentSimulator::mode() const
{
    SIM_LOCK;
    return m_state->mode;
}
void InstrumentSimulator::setForcedMode(const QString& mode)
{
    SIM_LOCK;
    m_state->forcedMode = mode;
}
void InstrumentSimulator::setModeRefused(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state->modeRefused = on;
}

void InstrumentSimulator::setModeSilent(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state->modeSilent = on;
}

void InstrumentSimulator::setSettingValue(const QString& path, const QString& value)
{
    SIM_LOCK;
    m_state->overrides.insert(path, value);
}
void InstrumentSimulator::removeSettingKey(const QString& path)
{
    SIM_LOCK;
    // Kept as an entry with a null string. Erasing the entry would merely undo an earlier override
    // instead of recording that the key is to be missing.
    m_state->overrides.insert(path, QString());
}
void InstrumentSimulator::setSettingsText(const QByteArray& text)
{
    SIM_LOCK;
    m_state->settingsText = text;
}
QByteArray InstrumentSimulator::settingsText() const
{
    SIM_LOCK;
    return m_state->settings();
}
void InstrumentSimulator::setConversionProgress(int percent)
{
    SIM_LOCK;
    m_state->progress = percent;
    // A fixed reply would hide the number just set, so it is dropped.
    m_state->progressReply.clear();
}
void InstrumentSimulator::runStoreConversion(int step)
{
    SIM_LOCK;
    // At least 1, because advanceConversion() takes zero or less as "no conversion running" and
    // the progress would never move.
    m_state->conversionStep = qMax(1, step);
    m_state->progress = 0;
    m_state->status.storeException = 2; // the store file is being converted
    m_state->statusDirty = true;
}
bool InstrumentSimulator::isConvertingStore() const
{
    SIM_LOCK;
    return m_state->conversionStep > 0;
}
void InstrumentSimulator::setProgressReply(const QByteArray& line)
{
    SIM_LOCK;
    m_state->progressReply = line;
}

// Generates setters that differ only in the status field. Each also marks the status as changed,
// which brings a status record to the client in single-packet mode.
#define SIM_STATUS_SETTER(name, field, type)                                                                 \
    void InstrumentSimulator::name(type value)                                                               \
    {                                                                                                        \
        SIM_LOCK;                                                                                            \
        m_state->status.field = value;                                                                       \
        m_state->statusDirty = true;                                                                         \
    }
SIM_STATUS_SETTER(setIntegrationStatus, integration, quint32)
SIM_STATUS_SETTER(setStoreStatus, storeStatus, quint32)
SIM_STATUS_SETTER(setStoreCount, storeCount, quint32)
SIM_STATUS_SETTER(setStoreException, storeException, quint32)
SIM_STATUS_SETTER(setOperationFlag, operationFlag, quint32)
#undef SIM_STATUS_SETTER

void InstrumentSimulator::setHold(bool on)
{
    SIM_LOCK;
    m_state->status.hold = on ? 1 : 0;
    m_state->statusDirty = true;
}
void InstrumentSimulator::setStatusBits(quint32 bits)
{
    SIM_LOCK;
    // No statusDirty here: these bits, like the math status below, travel in the data frame
    // through scene() and not in the status record.
    m_state->statusBits = bits;
}
void InstrumentSimulator::setMathStatus(qint32 status)
{
    SIM_LOCK;
    m_state->mathStatus = status;
}
void InstrumentSimulator::setCurrentScale(double scale)
{
    SIM_LOCK;
    m_state->currentScale = scale;
}

void InstrumentSimulator::injectFault(Fault fault, int times)
{
    // Each entry affects one packet query, so `times` is the number of queries spoiled in a row.
    // Zero or less adds nothing.
    SIM_LOCK;
    for (int k = 0; k < times; ++k) {
        State::Pending p;
        p.fault = fault;
        m_state->faults.append(p);
    }
}
void InstrumentSimulator::injectRawReply(const QByteArray& bytes)
{
    SIM_LOCK;
    State::Pending p;
    p.raw = true;
    p.bytes = bytes;
    m_state->faults.append(p);
}
void InstrumentSimulator::clearFaults()
{
    SIM_LOCK;
    m_state->faults.clear();
}
void InstrumentSimulator::setSilent(bool on)
{
    SIM_LOCK;
    m_state->silent = on;
}
bool InstrumentSimulator::isSilent() const
{
    SIM_LOCK;
    return m_state->silent;
}
void InstrumentSimulator::setSplitChunkSize(int bytes)
{
    SIM_LOCK;
    // The piece loop in send() advances by this amount and would not end with zero.
    m_state->chunk = std::max(1, bytes);
}
void InstrumentSimulator::closeConnection()
{
    // The sockets belong to the server thread and may only be used there; the call returns once
    // the clients are dropped.
    ThreadHandOver::callAndWait(m_server, [this] { m_server->dropClients(); });
}
void InstrumentSimulator::sendRaw(const QByteArray& bytes)
{
    ThreadHandOver::callAndWait(m_server, [&] { m_server->writeRaw(bytes); });
}

QByteArray InstrumentSimulator::receivedBytes() const
{
    SIM_LOCK;
    return m_state->received;
}
QList<QByteArray> InstrumentSimulator::commands() const
{
    SIM_LOCK;
    return m_state->commands;
}
int InstrumentSimulator::commandCount(const QByteArray& command) const
{
    SIM_LOCK;
    // Recorded commands keep their line feed, so both sides are trimmed before comparing. A
    // closing semicolon is not white space and has to be part of the wanted text.
    const QByteArray wanted = command.trimmed();
    return int(std::count_if(m_state->commands.cbegin(), m_state->commands.cend(),
                             [&](const QByteArray& c) { return c.trimmed() == wanted; }));
}
void InstrumentSimulator::clearRecords()
{
    SIM_LOCK;
    m_state->received.clear();
    m_state->commands.clear();
}
bool InstrumentSimulator::isClientConnected() const
{
    SIM_LOCK;
    return m_state->clients > 0;
}
int InstrumentSimulator::connectionCount() const
{
    SIM_LOCK;
    return m_state->connections;
}
bool InstrumentSimulator::isRemote() const
{
    SIM_LOCK;
    return m_state->remote;
}
bool InstrumentSimulator::isStreaming() const
{
    SIM_LOCK;
    return m_state->streaming;
}
int InstrumentSimulator::packetsSent() const
{
    SIM_LOCK;
    return m_state->packets;
}

QByteArray InstrumentSimulator::dataFrame() const
{
    SimScene scene;
    {
        SIM_LOCK;
        scene = m_state->scene();
    }
    // A fresh builder leaves the one in the server alone, so asking for a frame here does not
    // disturb the running stream. It works on the copied scene, outside the lock.
    SimFrameBuilder builder;
    return builder.next(scene, 0.3);
}
QByteArray InstrumentSimulator::lastDataFrame() const
{
    SIM_LOCK;
    // Empty until the server has built its first frame.
    return m_state->lastFrame;
}
QByteArray InstrumentSimulator::configBlock() const
{
    SIM_LOCK;
    return SimFrameBuilder::config(m_state->config());
}
QByteArray InstrumentSimulator::statusRecord() const
{
    SIM_LOCK;
    return SimFrameBuilder::status(m_state->status);
}

// Puts the fixed-size header in front of the payload, which is compressed on request. An empty
// result means that zlib failed. It uses no State, so it can be called with or without the lock.
QByteArray InstrumentSimulator::packet(int type, const QByteArray& payload, bool compress, quint32 sequence)
{
    QByteArray body = payload;
    if (compress) {
        // compress2() reads the buffer size from `room` and writes the real size back into it,
        // which is why the body is resized a second time afterwards.
        uLongf room = compressBound(uLong(payload.size()));
        body.resize(int(room));
        if (compress2(reinterpret_cast<Bytef*>(body.data()), &room,
                      reinterpret_cast<const Bytef*>(payload.constData()), uLong(payload.size()),
                      Z_DEFAULT_COMPRESSION) != Z_OK)
            return QByteArray();
        body.resize(int(room));
    }
    QByteArray out(Header::Size, '\0');
    putU32(out, Header::Magic, Header::MagicValue);
    putU32(out, Header::Sequence, sequence);
    putI32(out, Header::Type, type);
    putU32(out, Header::Compression, compress ? 1 : 0);
    putU32(out, Header::Spare, 0);
    // Counts the bytes that follow the header, thus the compressed size when compression is on.
    putU32(out, Header::Length, quint32(body.size()));
    return out + body;
}

// Joins records into one payload, each a small head with type and length followed by its data,
// without padding. The length covers the data alone, so a reader steps on by head plus length.
QByteArray InstrumentSimulator::bundle(const QList<QPair<quint32, QByteArray>>& records)
{
    QByteArray out;
    for (const auto& r : records) {
        QByteArray head(Tlv::Data, '\0');
        putU32(head, Tlv::Type, r.first);
        putU32(head, Tlv::Length, quint32(r.second.size()));
        out += head + r.second;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Socket side

SimServer::SimServer(InstrumentSimulator* owner) : m_owner(owner)
{
    m_clock.start();
}

bool SimServer::listenOn(const QString& address, quint16 port)
{
    if (!m_server) {
        // Created here and not in the constructor, which runs in the facade's thread: a child must
        // live in the same thread as its parent, and this method runs in the server thread.
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, &SimServer::onNewConnection);
    }
    // A QTcpServer that is already listening refuses to listen again, so a change of port needs
    // this close first.
    if (m_server->isListening())
        m_server->close();
    return m_server->listen(QHostAddress(address), port);
}

quint16 SimServer::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void SimServer::shutdown()
{
    // Everything socket-related is torn down here, in the thread that owns it.
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (it->trickle)
            it->trickle->stop();
        // Has to come before abort(), which emits disconnected() at once. onDisconnected() would
        // then erase the entry from the map this loop is walking through.
        disconnect(it.key(), nullptr, this, nullptr);
        it.key()->abort();
        it.key()->deleteLater();
    }
    {
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        // With the signals cut, onDisconnected() does not count these clients down, so it is done
        // here in one step. No clientDisconnected signal is emitted for them either.
        m_owner->m_state->clients -= m_connections.size();
        m_owner->m_state->remote = false;
        m_owner->m_state->streaming = false;
    }
    m_connections.clear();
    if (m_server)
        m_server->close();
}

void SimServer::teardown()
{
    shutdown();
    delete m_server;
    m_server = nullptr;
}

void SimServer::dropClients()
{
    // A copy of the keys, because disconnecting can run onDisconnected() on the spot and change
    // the map. The socket pointer stays valid afterwards, as it is only marked for deleteLater().
    const QList<QTcpSocket*> sockets = m_connections.keys();
    for (QTcpSocket* s : sockets) {
        s->disconnectFromHost();
        // disconnectFromHost() waits for unsent data; abort() drops it and closes now.
        if (s->state() != QAbstractSocket::UnconnectedState)
            s->abort();
    }
}

void SimServer::writeRaw(const QByteArray& bytes)
{
    // Bypasses answerPacket(), so these bytes use up no fault and are not counted as a packet. If
    // split pieces are still waiting, they line up behind them.
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
        send(it.key(), bytes, false);
}

void SimServer::onNewConnection()
{
    // One signal may stand for several waiting connections, hence the loop.
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        // Small writes go out at once, so a reply split on purpose really
        // arrives in pieces.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_connections.insert(s, Connection());
        connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadyRead(s); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { onDisconnected(s); });
        {
            // The braces release the lock before the signal is emitted, so a slot may call the
            // facade's locking methods.
            std::lock_guard<std::mutex> lock(m_owner->m_mutex);
            ++m_owner->m_state->clients;
            ++m_owner->m_state->connections;
        }
        emit clientConnected();
    }
}

void SimServer::onDisconnected(QTcpSocket* socket)
{
    // The lookup makes a second call for the same socket harmless.
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    if (it->trickle)
        it->trickle->stop();
    // Removed before the lock and the signal, so that send() and trickle() find no entry for this
    // socket from here on.
    m_connections.erase(it);
    {
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        --m_owner->m_state->clients;
        m_owner->m_state->remote = false;
        m_owner->m_state->streaming = false;
    }
    socket->deleteLater();
    emit clientDisconnected();
}

// Cuts the incoming stream into commands. TCP may deliver half a command or several at once, so
// the rest is kept per connection until its terminator arrives.
void SimServer::onReadyRead(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    it->input += socket->readAll();
    // A command ends at a line feed, or at a semicolon for the commands
    // that carry no line feed.
    while (true) {
        // Looked up anew in each pass, since handle() can close the connection and erase the
        // entry.
        QByteArray& in = m_connections[socket].input;
        int end = -1;
        for (int k = 0; k < in.size(); ++k) {
            if (in.at(k) == '\n' || in.at(k) == ';') {
                end = k;
                break;
            }
        }
        if (end < 0)
            break;
        Connection& connection = m_connections[socket];
        const QByteArray command = in.left(end + 1);
        // `recorded` counts the bytes at the front of the input already logged. If "*ID" came
        // first and "N?\n" later, the first 3 bytes are in the record and only "N?\n" is passed
        // on, so nothing is logged twice.
        const QByteArray unrecorded = command.mid(connection.recorded);
        connection.recorded = 0;
        in.remove(0, end + 1);
        handle(socket, command, unrecorded);
        // The check must precede any further use of operator[], which would create a new entry for
        // a socket that is gone.
        if (!m_connections.contains(socket))
            return;
    }
    // The beginning of a command still unfinished goes into the bytes
    // received as it is.
    Connection& connection = m_connections[socket];
    std::lock_guard<std::mutex> lock(m_owner->m_mutex);
    m_owner->m_state->received += connection.input.mid(connection.recorded);
    connection.recorded = connection.input.size();
}

void SimServer::handle(QTcpSocket* socket, const QByteArray& command, const QByteArray& unrecorded)
{
    // Trimming removes the line feed but not a closing semicolon, so the exact comparisons below
    // match commands ended by a line feed.
    const QByteArray c = command.trimmed();
    bool silent;
    QByteArray reply;
    {
        // A command is recorded together with what it does to the
        // instrument, and before any answer leaves: whoever sees it in the
        // record sees every command before it, all of them taken over.
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        InstrumentSimulator::State* st = m_owner->m_state;
        st->received += unrecorded;
        st->commands.append(command);
        silent = st->silent;
        // The first branch that claims the command ends the chain. The helpers return true when
        // they have taken it, so their order decides who gets a command that two of them would
        // accept.
        if (c == "*IDN?") {
            reply = st->identityLine();
        } else if (c.startsWith("COMM:REM")) {
            st->remote = c.mid(8).trimmed() == "1";
        } else if (c == "START:SYNC:DATA") {
            // A new stream has to begin with the full picture, so configuration and status count
            // as changed and the frame-first rule applies once more.
            st->streaming = true;
            st->configDirty = true;
            st->statusDirty = true;
            st->firstBundle = true;
        } else if (c.startsWith(":INP:MODE")) {
            // Skips the 9 characters of ":INP:MODE". "VMEAN" is stored as "MEAN", and a mode
            // outside the four known ones leaves the current mode in place.
            QString mode = QString::fromLatin1(c.mid(9)).trimmed().toUpper();
            if (!st->forcedMode.isEmpty())
                mode = st->forcedMode;
            // Checked after the forced mode and therefore stronger: the current mode is put back,
            // so the command changes nothing.
            if (st->modeRefused)
                mode = st->mode;
            // Goes to the front of the queue, so that the very next packet query stays unanswered
            // even if other faults are waiting.
            if (st->modeSilent)
                st->faults.prepend(InstrumentSimulator::State::Pending{});
            if (mode == QLatin1String("VMEAN"))
                mode = QStringLiteral("MEAN");
            if (mode == QLatin1String("RMS") || mode == QLatin1String("MEAN") ||
                mode == QLatin1String("DC") || mode == QLatin1String("AC"))
                st->mode = mode;
        } else if (c == "HOLD ON" || c == "HOLD OFF") {
            st->status.hold = c == "HOLD ON" ? 1 : 0;
            st->statusDirty = true;
        } else if (SimInteg::apply(c, st->status, st->overrides)) {
            st->statusDirty = true;
        } else if (SimStore::apply(c, st->status, st->overrides)) {
            st->statusDirty = true;
        } else if (SimTrend::applyCommand(st->overrides, c)) {
            // the trend display's settings
        } else if (SimDisplay::apply(c, st->overrides)) {
            // the vector and bar displays' state, reported in the settings
        } else if (SimSystem::apply(c, st->overrides)) {
            // utility preferences and the instrument's own display
        } else if (SimOutputs::apply(c, st->inputs, st->overrides, st->threeCard(), &reply)) {
            // accuracy settings, zero calibration and analog outputs
        } else if (SimRange::apply(st->inputs, c) || st->applyInputCommand(c)) {
            // Taken over into the settings; the instrument confirms an
            // input change with a configuration block.
            st->configDirty = true;
        } else if (st->wave.apply(c, st->overrides)) {
            // time base, trigger and wave display
        } else if (c == "*RST") {
            // Resets what commands can measure and display with. Model, options, element count and
            // queued faults survive, as does the stream itself.
            st->mode = QStringLiteral("RMS");
            st->status.hold = 0;
            st->status.integration = 2;
            st->status.storeStatus = 2;
            st->status.storeCount = 0;
            st->overrides.clear();
            st->voltRangeSel = st->curRangeSel = {{0, 0, 0}};
            st->voltAuto = st->curAuto = {{false, false, false}};
            st->vt = st->ct = st->sf = {{1, 1, 1}};
            st->inputs = SimInputs();
            st->wave = SimWaveState();
            st->statusDirty = true;
            st->configDirty = true;
        } else if (c == "STOR:CONV:PROG?") {
            // The reply is fixed before the conversion moves on, so the client sees the value from
            // before this step.
            reply = st->progressReply.isEmpty() ? QByteArray::number(st->progress) + '\n' : st->progressReply;
            st->advanceConversion();
        }
    }
    // Emitted after the lock is released, and also for commands that get no answer.
    emit commandReceived(command);
    if (silent)
        return;
    // Text replies go out bare, without packet header, fault or packet count.
    if (!reply.isEmpty()) {
        send(socket, reply, false);
        return;
    }
    if (c == "SYNC:SETTINGS?" || c == "SYNC:ALL?" || c == "SYNC:CONF?")
        answerPacket(socket, c);
}

QByteArray SimServer::wrap(int type, const QByteArray& payload)
{
    bool compress;
    {
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        compress = m_owner->m_state->compress;
    }
    // m_sequence is used only in the server thread and needs no lock. The compression flag was
    // copied first because compressing can take a while and should not block the facade.
    return InstrumentSimulator::packet(type, payload, compress, ++m_sequence);
}

QByteArray SimServer::frame()
{
    SimScene scene;
    // Time since the previous frame in seconds: 500 ms gives 0.5. The cap makes a pause of ten
    // seconds count as 2, so integration and storage do not leap ahead after a break in polling.
    const double dt = m_clock.isValid() ? std::min(2.0, m_clock.restart() / 1000.0) : 0.3;
    {
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        InstrumentSimulator::State* st = m_owner->m_state;
        // The scene is copied before the storage advances. Building the frame then happens without
        // the lock, and m_frames is used by this thread alone.
        scene = st->scene();
        st->storeTick(dt);
    }
    const QByteArray f = m_frames.next(scene, dt);
    std::lock_guard<std::mutex> lock(m_owner->m_mutex);
    m_owner->m_state->lastFrame = f;
    // Checked again under the second lock, since the facade may have changed the status meanwhile.
    // Only an integration still running may turn into TimeUp.
    if (m_frames.integrationTimeUp() && m_owner->m_state->status.integration == SimInteg::Running) {
        m_owner->m_state->status.integration = SimInteg::TimeUp;
        m_owner->m_state->statusDirty = true;
    }
    return f;
}

// Answers SYNC:ALL?. It takes a snapshot and clears the change flags in one locked step, then
// builds the packets from the copies, so a change made meanwhile sets its flag again and goes out
// with a later poll.
QByteArray SimServer::pollReply(int* type)
{
    bool bundle, configDirty, statusDirty, frameFirst = false;
    QList<int> records;
    SimConfig config;
    SimStatus status;
    {
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        InstrumentSimulator::State* st = m_owner->m_state;
        ++st->polls;
        // Sends a status now and then without any change. In single-packet mode this takes the
        // place of a data frame.
        if (st->polls % 10 == 0)
            st->statusDirty = true;
        bundle = st->bundle || st->configAlways;
        records = st->bundleRecords;
        if (st->configAlways) {
            // The configuration first, last, or between frame and status.
            static const QList<int> orders[] = {
                {PacketType::Config, PacketType::DataFrame, PacketType::Status},
                {PacketType::DataFrame, PacketType::Status, PacketType::Config},
                {PacketType::Status, PacketType::Config, PacketType::DataFrame}};
            // The counter has already been raised, so the first poll uses orders[1], frame,
            // status, configuration; the second uses orders[2] and the third orders[0].
            records = orders[st->polls % 3];
        } else if (bundle) {
            // Holds for one bundle per stream, since firstBundle is cleared right after.
            frameFirst = st->frameFirst && st->firstBundle;
            st->firstBundle = false;
        }
        configDirty = st->configDirty;
        statusDirty = st->statusDirty;
        config = st->config();
        // Copied before frame() runs further down, so a storage change made by that frame shows up
        // in the next status record.
        status = st->status;
        st->configDirty = false;
        // A single packet carries only one of the two. If both flags are set, the configuration
        // goes now and the status flag stays: the first three polls of a stream then bring
        // configuration, status and data frame.
        if (bundle || !configDirty)
            st->statusDirty = false;
    }
    if (bundle) {
        // A list given by setBundleRecords() takes precedence over the frame-first rule.
        if (records.isEmpty() && frameFirst) {
            records << PacketType::DataFrame << PacketType::Config << PacketType::Status;
        } else if (records.isEmpty()) {
            if (configDirty)
                records << PacketType::Config;
            records << PacketType::DataFrame << PacketType::Status;
        }
        QList<QPair<quint32, QByteArray>> list;
        // A type not known here becomes a 12-byte filler record, which lets a client be tried with
        // records it should skip.
        for (int t : records) {
            if (t == PacketType::DataFrame)
                list.append({quint32(t), frame()});
            else if (t == PacketType::Config)
                list.append({quint32(t), SimFrameBuilder::config(config)});
            else if (t == PacketType::Status)
                list.append({quint32(t), SimFrameBuilder::status(status)});
            else
                list.append({quint32(t), QByteArray(12, '\x5A')});
        }
        *type = PacketType::Bundle;
        return wrap(PacketType::Bundle, InstrumentSimulator::bundle(list));
    }
    // Single packets: a changed configuration or status goes first, the
    // data frame otherwise.
    if (configDirty) {
        *type = PacketType::Config;
        return wrap(*type, SimFrameBuilder::config(config));
    }
    if (statusDirty) {
        *type = PacketType::Status;
        return wrap(*type, SimFrameBuilder::status(status));
    }
    *type = PacketType::DataFrame;
    return wrap(*type, frame());
}

// Builds the answer without a fault. Settings and configuration queries leave the change flags
// alone, so the next poll still reports the change; the remaining query goes to pollReply().
QByteArray SimServer::normalReply(const QByteArray& query, int* type)
{
    if (query == "SYNC:SETTINGS?") {
        QByteArray text;
        {
            // The lock must end with this block, because wrap() takes the same mutex.
            std::lock_guard<std::mutex> lock(m_owner->m_mutex);
            text = m_owner->m_state->settings();
        }
        *type = PacketType::Settings;
        return wrap(*type, text);
    }
    if (query == "SYNC:CONF?") {
        SimConfig config;
        {
            std::lock_guard<std::mutex> lock(m_owner->m_mutex);
            config = m_owner->m_state->config();
        }
        *type = PacketType::Config;
        return wrap(*type, SimFrameBuilder::config(config));
    }
    return pollReply(type);
}

void SimServer::answerPacket(QTcpSocket* socket, const QByteArray& query)
{
    InstrumentSimulator::State::Pending pending;
    bool haveFault = false;
    // Drawn before it is known whether it is needed. A normal answer takes a further number in
    // wrap(), so sequence numbers rise but have gaps.
    quint32 seq = ++m_sequence;
    {
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        if (!m_owner->m_state->faults.isEmpty()) {
            // Taken out under the lock and acted on after it, as the answers built below lock the
            // mutex again.
            pending = m_owner->m_state->faults.takeFirst();
            haveFault = true;
        }
    }
    using F = InstrumentSimulator::Fault;
    // Stays None for a raw reply, and packetSent then reports that type.
    int type = PacketType::None;
    QByteArray bytes;
    bool split = false;
    if (!haveFault) {
        bytes = normalReply(query, &type);
    } else if (pending.raw) {
        bytes = pending.bytes;
    } else {
        switch (pending.fault) {
        case F::BadMagic:
            // A genuine answer with only its first four bytes overwritten. Building it clears
            // change flags and moves the frame on just like a normal poll.
            bytes = normalReply(query, &type);
            bytes[0] = char(0x4B);
            bytes[1] = char(0x4F);
            bytes[2] = char(0x57);
            bytes[3] = char(0x4C);
            break;
        case F::OversizedLength: {
            // The body really has this size, so header and data agree and the limit alone is
            // broken.
            const int claimed = MaxPayload + 88000;
            bytes = InstrumentSimulator::packet(PacketType::DataFrame, QByteArray(claimed, '\0'), false, seq);
            type = PacketType::DataFrame;
            break;
        }
        case F::OversizedInflate:
            type = PacketType::DataFrame;
            // Here the header shows a small length, since zeros compress to a tiny fraction. The
            // limit is exceeded only when the body is unpacked.
            bytes = InstrumentSimulator::packet(type, QByteArray(MaxPayload + 88000, '\0'), true, seq);
            break;
        case F::TruncatedBundle: {
            SimConfig config;
            SimStatus status;
            {
                std::lock_guard<std::mutex> lock(m_owner->m_mutex);
                config = m_owner->m_state->config();
                status = m_owner->m_state->status;
            }
            QByteArray payload =
                InstrumentSimulator::bundle({{quint32(PacketType::Config), SimFrameBuilder::config(config)},
                                             {quint32(PacketType::Status), SimFrameBuilder::status(status)}});
            // A data record that claims a whole frame but carries 100 bytes.
            QByteArray head(Tlv::Data, '\0');
            putU32(head, Tlv::Type, PacketType::DataFrame);
            putU32(head, Tlv::Length, Frame::Size);
            // The packet header matches the bytes sent; the error sits inside the bundle, whose
            // last record ends before its stated length. The two records in front of it are
            // complete.
            payload += head + frame().left(100);
            type = PacketType::Bundle;
            bytes = wrap(type, payload);
            break;
        }
        case F::HeaderOnlyNone:
        case F::HeaderOnlyIdle:
        case F::HeaderOnlyTimeout:
            type = pending.fault == F::HeaderOnlyNone   ? PacketType::None
                   : pending.fault == F::HeaderOnlyIdle ? PacketType::Idle
                                                        : PacketType::Timeout;
            // No body at all: the length field is 0 and the type carries the whole message.
            bytes = InstrumentSimulator::packet(type, QByteArray(), false, seq);
            break;
        case F::SplitWrites:
            bytes = normalReply(query, &type);
            // The content is untouched, only send() delivers it in pieces.
            split = true;
            break;
        case F::TwoPackets: {
            bytes = normalReply(query, &type);
            SimStatus status;
            {
                std::lock_guard<std::mutex> lock(m_owner->m_mutex);
                status = m_owner->m_state->status;
            }
            // Both packets leave in one write, so the client has to find the border from the first
            // header's length. They count as one packet, reported with the first one's type and
            // the size of both.
            bytes += wrap(PacketType::Status, SimFrameBuilder::status(status));
            break;
        }
        case F::BadZlib: {
            type = PacketType::DataFrame;
            bytes =
                InstrumentSimulator::packet(type, QByteArray("this is not a zlib stream at all"), false, seq);
            // Set after packing, so the header promises compressed data while the body is still
            // plain text.
            putU32(bytes, Header::Compression, 1);
            break;
        }
        case F::UnknownType:
            type = 7;
            bytes = InstrumentSimulator::packet(type, QByteArray(16, '\x33'), false, seq);
            break;
        case F::ShortFrame:
            type = PacketType::DataFrame;
            // The header states the shortened length correctly; the frame itself is what is too
            // short.
            bytes = InstrumentSimulator::packet(type, frame().left(1000), false, seq);
            break;
        case F::DropReply:
            // Leaves before the packet is counted or packetSent is emitted.
            return;
        case F::CloseConnection:
            socket->disconnectFromHost();
            return;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_owner->m_mutex);
        // Counted before the bytes leave, so a client that has the packet in hand finds it
        // included in packetsSent().
        ++m_owner->m_state->packets;
    }
    send(socket, bytes, split);
    emit packetSent(type, bytes.size());
}

void SimServer::send(QTcpSocket* socket, const QByteArray& bytes, bool split)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end() || bytes.isEmpty())
        return;
    // Direct writing is allowed only while nothing is queued, otherwise these bytes would overtake
    // the pieces of an earlier reply.
    if (!split && it->output.isEmpty()) {
        socket->write(bytes);
        socket->flush();
        return;
    }
    if (split) {
        int chunk;
        {
            std::lock_guard<std::mutex> lock(m_owner->m_mutex);
            chunk = m_owner->m_state->chunk;
        }
        // The first piece ends inside the header.
        int pos = std::min(7, bytes.size());
        it->output.append(bytes.left(pos));
        // With a chunk size of 1000, a reply of 2507 bytes is queued as pieces of 7, 1000, 1000
        // and 500 bytes.
        while (pos < bytes.size()) {
            it->output.append(bytes.mid(pos, chunk));
            pos += chunk;
        }
    } else {
        it->output.append(bytes);
    }
    if (!it->trickle) {
        // Made at the first need and reused. As a child of the socket it is deleted along with it,
        // and trickle() looks the socket up before using it.
        it->trickle = new QTimer(socket);
        it->trickle->setInterval(2);
        connect(it->trickle, &QTimer::timeout, this, [this, socket] { trickle(socket); });
    }
    if (!it->trickle->isActive())
        it->trickle->start();
}

// Sends one waiting piece per timer tick and stops the timer when the queue is empty; send()
// starts it again.
void SimServer::trickle(QTcpSocket* socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    if (it->output.isEmpty()) {
        it->trickle->stop();
        return;
    }
    socket->write(it->output.takeFirst());
    // Pushes the piece out now. Left in Qt's buffer, it could be merged with the next one and the
    // split would be lost.
    socket->flush();
    if (it->output.isEmpty())
        it->trickle->stop();
}
