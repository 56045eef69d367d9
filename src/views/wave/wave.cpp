/*
 * Keeps what the wave view shows: copies of six traces, the time base, the trigger, two cursors
 * and the zoom and position of each element's traces. A typical setter drops an unchanged value,
 * then stores the new one, sends a command and signals; trigger and time base commands go out on
 * any model, display commands only through sendMirror. onSettingsUpdated takes over the
 * instrument's values and fits the time base to the update interval, and onDataUpdated copies the
 * shown traces into buffers that readers get as pointers. When a model without mirroring follows
 * one with it, restoreOwnSettings brings back the stored display values.
 */
#include "views/wave/wave.h"

#include "core/poweranalyzer.h"
#include "core/settings.h"

#include <QtMath>

#include <cstring>

namespace {

// The index is 2 * element, plus 1 for the current: I2 is 3. The buffers and the bits of the
// display mask use the same numbers.
const char* const kTraceNames[Wave::TraceCount] = {"U1", "I1", "U2", "I2", "U3", "I3"};

// The time/div values the instrument offers, shortest first, as the texts
// of its time base command.
const char* const kTimeDivTexts[] = {"1ms",   "2ms",   "5ms",   "10ms", "20ms", "50ms",
                                     "100ms", "200ms", "500ms", "1s",   "2s"};

// Known for the whole process: the instrument's automatic update is on, and
// the trigger mode to restore when it goes off.
bool g_autoUpdateOn = false;
int g_savedTriggerMode = Wave::TriggerOff;

QString onOff(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// Keys count elements from 0 while the commands count from 1: the first element is "Wave0" in a
// key and "U1" in a command.
QString elementKey(const char* pattern, int e)
{
    return QString::fromLatin1(pattern).arg(e);
}

bool isTrace(int k)
{
    return k >= 0 && k < Wave::TraceCount;
}

bool isElement(int e)
{
    return e >= 0 && e < 3;
}

// The zoom and position of an element's traces as this program stored them.
void readStoredScales(WaveElementView& v, int e)
{
    v.voltDiff = Settings::value(elementKey("wave/Wave%1VoltDiff", e), 0.0).toDouble();
    v.currentDiff = Settings::value(elementKey("wave/Wave%1CurrentDiff", e), 0.0).toDouble();
    // Zooms default to 1, not 0, because onDataUpdated divides by them.
    v.currentScale = Settings::value(elementKey("wave/Wave%1CurrentScale", e), 1.0).toDouble();
    v.voltScale = Settings::value(elementKey("wave/Wave%1VoltScale", e), 1.0).toDouble();
}

} // namespace

Wave::Wave(QObject* parent) : Worker(parent)
{
    // One block for all traces: trace k starts at k * BufferPoints. The pointers handed out by
    // traceBuffer and waveHeader lead into these arrays and end with this object.
    m_traces = new WavePoint[TraceCount * BufferPoints];
    std::memset(static_cast<void*>(m_traces), 0, sizeof(WavePoint) * TraceCount * BufferPoints);
    m_headers = new WaveHeader[10];
    std::memset(static_cast<void*>(m_headers), 0, sizeof(WaveHeader) * 10);
    m_drawPoints = new QPointF[2 * BufferPoints];

    m_waveScreens = uchar(Settings::value(QStringLiteral("wave/waveScreens"), 1).toUInt());
    // In microseconds per division: 50000 is 50 ms.
    m_waveTimeDiv = Settings::value(QStringLiteral("wave/waveTimeDiv"), 50000).toInt();
    // The trigger values are not read from the settings file; they start fixed and
    // onSettingsUpdated brings the instrument's.
    m_waveTriggerMode = TriggerOff;
    m_waveTriggerSlope = 0;
    m_waveTriggerSource = 0;
    m_waveTriggerLevel = 0.0;
    m_waveShowLabel = Settings::value(QStringLiteral("wave/waveShowLabel"), true).toBool();
    m_waveShowScale = Settings::value(QStringLiteral("wave/waveShowScale"), true).toBool();
    m_waveShowStyle = Settings::value(QStringLiteral("wave/WaveStyle"), 1).toInt();
    m_graticule = Settings::value(QStringLiteral("Wave/graticule"), 1).toInt();
    m_waveMapMode = Settings::value(QStringLiteral("wave/waveMapMode"), 0).toInt();
    // Six traces need six bits, 63 in all, so a stored 255 becomes 63.
    m_waveItemDisplay = qMin(Settings::value(QStringLiteral("wave/waveItemDisplay"), 63).toInt(), 63);
    m_waveCursorSwitch = Settings::value(QStringLiteral("wave/waveCursorSwitch"), false).toBool();
    m_c1Wave = Settings::value(QStringLiteral("wave/c1Wave"), 0).toInt();
    m_c2Wave = Settings::value(QStringLiteral("wave/c2Wave"), 0).toInt();
    m_positionC1 = Settings::value(QStringLiteral("wave/positionC1"), 0).toInt();
    m_positionC2 = Settings::value(QStringLiteral("wave/positionC2"), 0).toInt();
    m_linkageState = Settings::value(QStringLiteral("wave/linkageState"), false).toBool() ? 1 : 0;

    updateCursorTimes();
    m_pointCount = CopyPoints;
    m_cursorDistance = m_positionC2 - m_positionC1;

    for (int e = 0; e < 3; ++e) {
        WaveElementView& v = elementViews[e];
        readStoredScales(v, e);
        v.voltScreenNum = quint8(Settings::value(elementKey("wave/Wave%1VoltScreenNum", e), 1).toUInt());
        v.curScreenNum = quint8(Settings::value(elementKey("wave/Wave%1CurScreenNum", e), 1).toUInt());
    }
}

Wave::~Wave()
{
    delete[] m_traces;
    delete[] m_headers;
    delete[] m_drawPoints;
}

// --- Texts --------------------------------------------------------------------------

QString Wave::traceName(int k)
{
    return isTrace(k) ? QLatin1String(kTraceNames[k]) : QString();
}

// Moves up to the largest unit that keeps the number at 1 or more and cuts it to six characters:
// 12345 gives "12.345 ms", 500 gives "500.00 us" and 1500000 gives "1.5000 s". Zero gets seconds.
// The sign is added after the cut, so it costs no digit.
QString Wave::formatTime(double us)
{
    if (us == 0)
        return QStringLiteral("0.0000 s");
    static const char* const units[] = {"us", "ms", "s"};
    double x = qAbs(us);
    int u = 0;
    while (x >= 1000 && u < 2) {
        x /= 1000;
        ++u;
    }
    QString s = QString::number(x, 'g', 5);
    s += s.contains(QLatin1Char('.')) ? QStringLiteral("0000") : QStringLiteral(".0000");
    s = s.left(6) + QLatin1Char(' ') + QLatin1String(units[u]);
    return us < 0 ? QLatin1Char('-') + s : s;
}

// Integer division drops the remainder, so only whole units come out exactly: 50000 gives "50ms",
// 2000000 gives "2s", 2500 gives "2ms".
QString Wave::timeBaseText(int us)
{
    static const char* const units[] = {"us", "ms", "s"};
    int v = us;
    int u = 0;
    while (v >= 1000 && u != 2) {
        v /= 1000;
        ++u;
    }
    return QStringLiteral("%1%2").arg(v).arg(QLatin1String(units[u]));
}

// --- Instrument commands ---------------------------------------------------------

bool Wave::mirrors() const
{
    return m_analyzer && m_analyzer->isDisplayMirroring();
}

// The gate for display commands: without an analyzer or on a model that does not mirror, the
// command is dropped.
void Wave::sendMirror(const QString& command)
{
    if (mirrors())
        writeScpi(command);
}

// --- Setters ---------------------------------------------------------------------

void Wave::setWaveScreens(uchar screens)
{
    if (screens == m_waveScreens)
        return;
    m_waveScreens = screens;
    emit waveScreensChanged();
}

void Wave::setWaveTimeDiv(int us)
{
    // Every call goes out: the instrument takes the time base we show.
    m_waveTimeDiv = us;
    emit waveTimeDivChanged();
    writeScpi(QStringLiteral(":DISPlay:WAVE:TIME %1\n").arg(timeBaseText(us)));
    updateCursorTimes();
}

void Wave::setWaveTriggerMode(int mode)
{
    if (mode == m_waveTriggerMode)
        return;
    m_waveTriggerMode = mode;
    // Modes count from 0 here and from 1 in the command.
    writeScpi(QStringLiteral(":DISPlay:WAVE:TRIGger:MODE %1\n").arg(mode + 1));
    // The samples came in under the old trigger; the buffers stay empty until the next frame.
    clearWaveData();
    emit waveTriggerModeChanged();
}

void Wave::setWaveTriggerSlope(int slope)
{
    // Slopes count from 1 as the command does. The starting 0 is none of them, so until the
    // instrument's slope is taken, choosing any slope counts as a change.
    if (slope == m_waveTriggerSlope)
        return;
    clearWaveData();
    m_waveTriggerSlope = slope;
    writeScpi(QStringLiteral(":DISPlay:WAVE:TRIGger:SLOPe %1\n").arg(slope));
    emit waveTriggerSlopeChanged();
}

void Wave::setWaveTriggerSource(int k)
{
    // A trace that does not exist has no name to send.
    if (k == m_waveTriggerSource || !isTrace(k))
        return;
    clearWaveData();
    m_waveTriggerSource = k;
    writeScpi(QStringLiteral(":DISPlay:WAVE:TRIGger:SOURce %1 \n").arg(traceName(k)));
    emit waveTriggerSourceChanged();
}

void Wave::setWaveTriggerLevel(float level)
{
    const double value = double(level);
    if (value == m_waveTriggerLevel)
        return;
    clearWaveData();
    m_waveTriggerLevel = value;
    writeScpi(QStringLiteral(":DISPlay:WAVE:TRIGger:LEVEl %1 \n").arg(QString::number(value, 'g', 6)));
    emit waveTriggerLevelChanged();
}

void Wave::setWaveShowLabel(bool on)
{
    if (on == m_waveShowLabel)
        return;
    m_waveShowLabel = on;
    sendMirror(QStringLiteral("DISPlay:WAVE:SHOW:LABel %1 \n").arg(onOff(on)));
    emit waveShowLabelChanged();
}

void Wave::setWaveShowScale(const QVariant& value)
{
    const bool on = value.toBool();
    if (on == m_waveShowScale)
        return;
    m_waveShowScale = on;
    sendMirror(QStringLiteral("DISPlay:WAVE:SHOW:SCALe %1 \n").arg(onOff(on)));
    emit waveShowScaleChanged();
}

void Wave::setWaveShowStyle(int style)
{
    if (style == m_waveShowStyle)
        return;
    m_waveShowStyle = style;
    sendMirror(QStringLiteral("DISPlay:WAVE:SHOW:STYLe %1 \n").arg(style + 1));
    emit waveShowStyleChanged();
}

void Wave::setGraticule(int graticule)
{
    if (graticule == m_graticule)
        return;
    // This setter writes its value to the settings file itself, under the key the constructor
    // reads. What a mirroring model brings in does not pass through here and so is not written.
    Settings::setValue(QStringLiteral("Wave/graticule"), uint(graticule));
    m_graticule = graticule;
    sendMirror(QStringLiteral("DISPlay:WAVE:SHOW:BACK %1 \n").arg(graticule + 1));
    emit graticuleChanged();
}

void Wave::setWaveMapMode(int mode)
{
    if (mode == m_waveMapMode)
        return;
    m_waveMapMode = mode;
    emit waveMapModeChanged();
}

void Wave::setWaveItemDisplay(int mask)
{
    if (mask == m_waveItemDisplay)
        return;
    m_waveItemDisplay = mask;
    // A changed choice of traces changes the layout of the screens, so both signals go out. Bits
    // follow the trace index: 5 shows U1 and U2. The command for the instrument is separate, in
    // sendItemDisplayScpi.
    emit waveMapModeChanged();
    emit waveItemDisplayChanged();
}

void Wave::setWaveCursorSwitch(bool on)
{
    if (on == m_waveCursorSwitch)
        return;
    m_waveCursorSwitch = on;
    sendMirror(QStringLiteral("DISPlay:WAVE:CURsor:STATe %1 \n").arg(onOff(on)));
    emit waveCursorSwitchChanged();
}

void Wave::setC1Wave(int k)
{
    if (k == m_c1Wave || !isTrace(k))
        return;
    m_c1Wave = k;
    sendMirror(QStringLiteral("DISPlay:WAVE:CURsor:C1+Item %1 \n").arg(traceName(k)));
    emit c1WaveChanged();
}

void Wave::setC2Wave(int k)
{
    if (k == m_c2Wave || !isTrace(k))
        return;
    m_c2Wave = k;
    sendMirror(QStringLiteral("DISPlay:WAVE:CURsor:C2xItem %1 \n").arg(traceName(k)));
    emit c2WaveChanged();
}

void Wave::sendCursorPositions()
{
    // Both go out after either move, because a linked move shifts the other cursor as well.
    sendMirror(QStringLiteral("DISPlay:WAVE:CURsor:C1+Pos %1 \n").arg(m_positionC1));
    sendMirror(QStringLiteral("DISPlay:WAVE:CURsor:C2xPos %1 \n").arg(m_positionC2));
}

// An unchanged position still signals, so a control that shows some other value can return to the
// held one.
void Wave::setPositionC1(int position)
{
    if (position == m_positionC1) {
        emit positionC1Changed();
        return;
    }
    m_positionC1 = position;
    if (!m_linkageState) {
        // Kept up to date while unlinked, so that switching the link on needs no calculation.
        m_cursorDistance = m_positionC2 - position;
        updateCursorTimes();
    } else {
        // Linked: the other cursor keeps the distance and stays on screen.
        const int c2 = position + m_cursorDistance;
        // At an edge the other cursor stops and this one is set back to keep the distance: with a
        // distance of -300, a move to 100 would put C2 at -200, so C2 becomes 0 and C1 300.
        if (c2 > CursorScale) {
            m_positionC2 = CursorScale;
            m_positionC1 = CursorScale - m_cursorDistance;
        } else if (c2 < 0) {
            m_positionC2 = 0;
            m_positionC1 = -m_cursorDistance;
        } else {
            m_positionC2 = c2;
        }
        updateCursorTimes();
        emit positionC2Changed();
    }
    sendCursorPositions();
    emit positionC1Changed();
}

void Wave::setPositionC2(int position)
{
    if (position == m_positionC2) {
        emit positionC2Changed();
        return;
    }
    m_positionC2 = position;
    if (!m_linkageState) {
        m_cursorDistance = position - m_positionC1;
        updateCursorTimes();
    } else {
        // The same in reverse: with a distance of 300, moving C2 to 100 would put C1 at -200, so
        // C1 becomes 0 and C2 300.
        const int c1 = position - m_cursorDistance;
        if (c1 > CursorScale) {
            m_positionC1 = CursorScale;
            m_positionC2 = m_cursorDistance + CursorScale;
        } else if (c1 < 0) {
            m_positionC1 = 0;
            m_positionC2 = m_cursorDistance;
        } else {
            m_positionC1 = c1;
        }
        updateCursorTimes();
        emit positionC1Changed();
    }
    sendCursorPositions();
    emit positionC2Changed();
}

void Wave::setLinkageState(bool on)
{
    const uchar state = on ? 1 : 0;
    if (state == m_linkageState)
        return;
    m_linkageState = state;
    sendMirror(QStringLiteral("DISPlay:WAVE:CURsor:LINKage %1 \n").arg(onOff(on)));
    emit linkStateChanged();
}

// --- Per-element operations ------------------------------------------------------

void Wave::setZoom(int e, float zoom, bool isVoltage)
{
    if (!isElement(e))
        return;
    double& held = isVoltage ? elementViews[e].voltScale : elementViews[e].currentScale;
    if (held == double(zoom))
        return;
    held = double(zoom);
    // Saved at once, and sent with the element counted from 1: setZoom(1, 2.5f, false) sends "I2,
    // 2.5". The full-scale values follow with the next frame, where onDataUpdated works them out.
    Settings::setValue(elementKey(isVoltage ? "wave/Wave%1VoltScale" : "wave/Wave%1CurrentScale", e), zoom);
    sendMirror(QStringLiteral("DISPlay:WAVE:ITEM:ZOOM %1%2, %3 \n")
                   .arg(QLatin1Char(isVoltage ? 'U' : 'I'))
                   .arg(e + 1)
                   .arg(QString::number(double(zoom), 'f', 1)));
    emit zoomChanged();
}

float Wave::zoom(int e, bool isVoltage) const
{
    if (!isElement(e))
        return 1.0f;
    return float(isVoltage ? elementViews[e].voltScale : elementViews[e].currentScale);
}

void Wave::setPosition(uchar e, double percent, bool isVoltage)
{
    if (!isElement(e))
        return;
    // Held and sent in percent, while position() gives a fraction: 25 is sent as 25.00 and read as
    // 0.25.
    double& held = isVoltage ? elementViews[e].voltDiff : elementViews[e].currentDiff;
    if (held == percent)
        return;
    held = percent;
    Settings::setValue(elementKey(isVoltage ? "wave/Wave%1VoltDiff" : "wave/Wave%1CurrentDiff", e), percent);
    sendMirror(QStringLiteral("DISPlay:WAVE:ITEM:OFFSet %1%2, %3 \n")
                   .arg(QLatin1Char(isVoltage ? 'U' : 'I'))
                   .arg(e + 1)
                   .arg(QString::number(percent, 'f', 2)));
    emit positionChanged();
}

double Wave::position(uchar e, bool isVoltage) const
{
    if (!isElement(e))
        return 0.0;
    return (isVoltage ? elementViews[e].voltDiff : elementViews[e].currentDiff) / 100;
}

void Wave::setVoltScreenNum(uchar e, uchar screen)
{
    if (e > 3 || screen >= 3 || elementViews[e].voltScreenNum == screen)
        return;
    elementViews[e].voltScreenNum = screen;
    Settings::setValue(elementKey("wave/Wave%1VoltScreenNum", e), int(screen));
    emit waveMapModeDefineChanged();
}

void Wave::setCurScreenNum(uchar e, uchar screen)
{
    if (e > 3 || screen >= 3 || elementViews[e].curScreenNum == screen)
        return;
    elementViews[e].curScreenNum = screen;
    Settings::setValue(elementKey("wave/Wave%1CurScreenNum", e), int(screen));
    emit waveMapModeDefineChanged();
}

uchar Wave::voltScreenNum(uchar e) const
{
    return e < 8 ? elementViews[e].voltScreenNum : 0;
}

uchar Wave::curScreenNum(uchar e) const
{
    return e < 8 ? elementViews[e].curScreenNum : 0;
}

void Wave::sendItemDisplayScpi(int k, bool on)
{
    if (!isTrace(k))
        return;
    // Tells the instrument only; the mask of shown traces changes in setWaveItemDisplay.
    sendMirror(QStringLiteral("DISPlay:WAVE:ITEM %1, %2 \n").arg(traceName(k), onOff(on)));
}

void Wave::sendAllItemDisplayScpi(bool on)
{
    sendMirror(QStringLiteral("DISPlay:WAVE:ITEM ALL, %1 \n").arg(onOff(on)));
}

// --- Read access -------------------------------------------------------------------

QVector<int> Wave::elements() const
{
    QVector<int> list;
    if (m_analyzer) {
        for (PABasicItem::Elements e : m_analyzer->elements())
            list.append(int(e));
    }
    return list;
}

uint Wave::resolution() const
{
    return m_analyzer ? m_analyzer->resolution() : 4;
}

int Wave::isWaveDataValid() const
{
    // The first element's header answers for all, read from the current frame and not from the
    // copies in m_headers.
    return m_analyzer ? m_analyzer->frame().elements[0].waveHeader.hasWave : 0;
}

const WavePoint* Wave::traceBuffer(int k) const
{
    // The pointer stays good as long as this object, but the samples behind it are overwritten by
    // later frames and zeroed by clearWaveData.
    return isTrace(k) ? m_traces + k * BufferPoints : nullptr;
}

const WaveHeader* Wave::waveHeader(int e) const
{
    return isElement(e) ? m_headers + e : nullptr;
}

bool Wave::autoUpdateOn()
{
    return g_autoUpdateOn;
}

int Wave::savedTriggerMode()
{
    return g_savedTriggerMode;
}

// --- Cursor times --------------------------------------------------------------------

void Wave::updateCursorTimes()
{
    // The screen is ten divisions wide. The product needs 64 bits: onSettingsUpdated accepts a
    // time base up to 2000000000, and ten times that overflows int. At 50000 the width is 500000
    // us, so a cursor at half of CursorScale reads "250.00 ms".
    const double screen = double(qint64(m_waveTimeDiv) * 10);
    const double t1 = double(m_positionC1) / CursorScale * screen;
    const double t2 = double(m_positionC2) / CursorScale * screen;
    m_c1TimeText = formatTime(t1);
    m_c2TimeText = formatTime(t2);
    m_deltaTimeText = formatTime(qAbs(t2 - t1));
}

// --- Time base and update interval ------------------------------------------------

int Wave::rebuildTimeDivList(uint updateRate)
{
    QStringList list;
    uint maxWidth = updateRate;
    for (const char* text : kTimeDivTexts) {
        const QString t = QLatin1String(text);
        uint width;
        // Milliseconds are tested first because "ms" contains an "s" too. The width is that of ten
        // divisions in milliseconds: "50ms" gives 500, "1s" gives 10000.
        if (t.contains(QLatin1String("ms")))
            width = 10u * QString(t).remove(QLatin1String("ms")).toUInt();
        else
            width = 10000u * QString(t).remove(QLatin1Char('s')).toUInt();
        // The table rises, so the last match is the widest: an interval of 500 lists 1ms to 50ms
        // and leaves maxWidth at 500.
        if (updateRate >= width) {
            list.append(t);
            maxWidth = width;
        }
    }
    if (list != m_timeDivList)
        m_timeDivList = list;
    emit timeDivListChanged();

    // Ten divisions must fit into one update interval.
    const qint64 current = qint64(m_waveTimeDiv) * 10 / 1000;
    // With 200000 us/div the screen takes 2000 ms; against a limit of 500 the result is 50000
    // us/div. An interval of 50 limits it to 5000.
    if (current <= qint64(maxWidth))
        return m_waveTimeDiv;
    // An interval too short for even 1 ms/div would give 0 (or less than a
    // millisecond): the shortest time base the instrument has stands instead.
    const int clamped = int(maxWidth / 10 * 1000);
    return clamped >= 1000 ? clamped : 1000;
}

void Wave::onUpdateRateChanged(uint updateRate)
{
    // The time base goes back to the instrument every time, also unchanged:
    // the instrument takes the time/div the program shows.
    setWaveTimeDiv(rebuildTimeDivList(updateRate));
}

void Wave::autoUpdateSwitched(bool isOpen)
{
    if (g_autoUpdateOn == isOpen)
        return;
    // Set before the signal and the trigger change, so that a call coming back through them ends
    // at the test above. The flag is shared by the process: a second object finds it already
    // switched.
    g_autoUpdateOn = isOpen;
    if (isOpen) {
        g_savedTriggerMode = m_waveTriggerMode;
        emit autoUpdateRateChanged(true);
    } else {
        setWaveTriggerMode(g_savedTriggerMode);
        emit autoUpdateRateChanged(false);
    }
}

void Wave::onOpenedAutoUpdate(bool isOpen)
{
    // Automatic update counts as an interval of 50 ms, which allows up to 5 ms per division.
    // Closing it leaves the time base alone here.
    if (isOpen)
        onUpdateRateChanged(50);
    autoUpdateSwitched(isOpen);
}

void Wave::onUpdateTriggerMode(bool isAutoUpdate)
{
    autoUpdateSwitched(isAutoUpdate);
}

void Wave::onPASet()
{
    PowerAnalyzer* pa = powerAnalyzer();
    if (!pa)
        return;
    // Without unique connections, a second call for the same analyzer would have each change
    // handled twice.
    connect(pa, &PowerAnalyzer::updateRateChanged, this, &Wave::onUpdateRateChanged, Qt::UniqueConnection);
    connect(pa, &PowerAnalyzer::autoUpdateRateChanged, this, &Wave::onOpenedAutoUpdate, Qt::UniqueConnection);
}

// --- Trigger while the view is hidden --------------------------------------------

void Wave::sendTriggerScpi()
{
    // Mode 3 goes to the instrument while m_waveTriggerMode keeps the chosen mode, which
    // resetTriggerState sends again later. With the trigger off both send nothing.
    if (m_waveTriggerMode != TriggerOff)
        writeScpi(QStringLiteral("DISPlay:WAVE:TRIGger:MODE 3\n"));
}

void Wave::resetTriggerState()
{
    if (m_waveTriggerMode != TriggerOff)
        writeScpi(QStringLiteral("DISPlay:WAVE:TRIGger:MODE %1\n").arg(m_waveTriggerMode + 1));
}

// --- Instrument notifications ----------------------------------------------------

void Wave::clearWaveData()
{
    std::memset(static_cast<void*>(m_traces), 0, sizeof(WavePoint) * TraceCount * BufferPoints);
    std::memset(static_cast<void*>(m_headers), 0, sizeof(WaveHeader) * 10);
    emit waveDataCleared();
}

// Expects an element from 0 to 2 and leaves the buffers alone when the analyzer has no block for
// it.
void Wave::copyWave(int e, bool voltage)
{
    const ElementBlock* block = m_analyzer ? m_analyzer->elementBlock(e) : nullptr;
    if (!block)
        return;
    std::memcpy(static_cast<void*>(m_headers + e), &block->waveHeader, sizeof(WaveHeader));
    const int k = 2 * e + (voltage ? 0 : 1);
    // Copies m_pointCount points, not the whole buffer; more than BufferPoints would run into the
    // next trace.
    std::memcpy(static_cast<void*>(m_traces + k * BufferPoints), voltage ? block->voltageWave : block->currentWave,
                sizeof(WavePoint) * size_t(m_pointCount));
}

void Wave::onDataUpdated(uint count)
{
    PowerAnalyzer* pa = m_analyzer;
    if (!pa)
        return;
    if (count == 1) {
        const StatusRecord& status = pa->status();
        // The signal carries the opposite: true when either status is not 2 or automatic update is
        // on.
        const bool idle = status.integStatus == 2 && status.storeStatus == 2 && !pa->isAutoUpdate();
        emit firstDataFinished(!idle);
    }
    m_crest = float(qAbs(pa->crestFactor()));
    for (int e = 0; e < 3; ++e) {
        double u = 0.0;
        double i = 0.0;
        pa->getRange(e, &u, &i);
        WaveElementView& v = elementViews[e];
        // Crest factor times range, divided by zoom: 3, 100 and 2 give 150, so a larger zoom
        // lowers the full scale.
        m_fullScaleU[e] = double(m_crest) * u / double(float(v.voltScale));
        m_fullScaleI[e] = double(m_crest) * i / double(float(v.currentScale));
        // A hidden trace is not copied, so its buffer keeps older samples until it is shown and a
        // frame arrives.
        if (m_waveItemDisplay & (1 << (2 * e)))
            copyWave(e, true);
        if (m_waveItemDisplay & (1 << (2 * e + 1)))
            copyWave(e, false);
    }
    emit waveDataUpdated();
}

void Wave::onSettingsUpdated()
{
    PowerAnalyzer* pa = m_analyzer;
    if (!pa)
        return;
    // Values that index a trace, a mode, a slope or a position are taken
    // only when they make sense; anything else keeps what we had.
    auto inRange = [](qint64 v, qint64 low, qint64 high) { return v >= low && v <= high; };

    // The period spans ten divisions. The upper limit keeps the value within int.
    const qint64 timeDiv = qint64(pa->periodLength()) / 10;
    if (timeDiv > 0 && timeDiv <= 2000000000)
        m_waveTimeDiv = int(timeDiv);
    // The analyzer's value counts from 0, the slope from 1.
    const qint64 slope = qint64(pa->triggerPole()) + 1;
    if (inRange(slope, 1, 3))
        m_waveTriggerSlope = int(slope);
    const qint64 source = pa->triggerSource();
    if (inRange(source, 0, TraceCount - 1))
        m_waveTriggerSource = int(source);
    const double level = pa->triggerThreshold() * 100;
    if (qIsFinite(level))
        m_waveTriggerLevel = level;
    const qint64 mode = pa->triggerType();
    if (inRange(mode, 0, 2))
        m_waveTriggerMode = int(mode);

    if (pa->isDisplayMirroring()) {
        // The instrument's own display settings, never written to our file:
        // a model that keeps its settings here gets ours back.
        m_mirrorTaken = true;
        auto text = [pa](const char* key, const QVariant& def) {
            return pa->value(QLatin1String(key), def);
        };
        m_waveShowLabel = text("GUI/Wave/IsWaveInfoOn", false).toBool();
        m_waveShowScale = text("GUI/Wave/IsScalingOn", true).toBool();
        m_waveShowStyle = text("GUI/Wave/WaveStyle", 1).toInt();
        m_graticule = text("GUI/Wave/BackGrooundStyle", 0).toInt();
        m_waveItemDisplay = text("GUI/Wave/WaveSource", 255).toInt();
        for (int e = 0; e < 3; ++e) {
            WaveElementView& v = elementViews[e];
            // Read as float and widened, as setZoom does, so that its comparison with an equal
            // zoom holds.
            v.voltScale = double(pa->value(elementKey("GUI/Wave/Wave%1VoltScale", e), 1.0).toFloat());
            v.currentScale = double(pa->value(elementKey("GUI/Wave/Wave%1CurrentScale", e), 1.0).toFloat());
            // The instrument's settings hold a fraction and the member holds percent: 0.25 becomes
            // 25.
            v.voltDiff = double(pa->value(elementKey("GUI/Wave/Wave%1VoltDiff", e), 0.0).toFloat()) * 100;
            v.currentDiff = double(pa->value(elementKey("GUI/Wave/Wave%1CurrentDiff", e), 0.0).toFloat()) * 100;
        }
        m_waveCursorSwitch = text("GUI/Wave/IsCursorOn", false).toBool();
        bool ok = false;
        const int c1 = text("GUI/Wave/CursorOneObject", 0).toInt(&ok);
        // toInt clears ok on text that is no number, and the held trace then stays.
        if (ok && inRange(c1, 0, TraceCount - 1))
            m_c1Wave = c1;
        const int c2 = text("GUI/Wave/CursorTwoObject", 0).toInt(&ok);
        if (ok && inRange(c2, 0, TraceCount - 1))
            m_c2Wave = c2;
        const int p1 = text("GUI/Wave/CursorOnePosition", 0).toInt(&ok);
        if (ok && inRange(p1, 0, CursorScale))
            m_positionC1 = p1;
        const int p2 = text("GUI/Wave/CursorTwoPosition", 0).toInt(&ok);
        if (ok && inRange(p2, 0, CursorScale))
            m_positionC2 = p2;
        m_linkageState = text("GUI/Wave/IsCursorConnected", false).toBool() ? 1 : 0;
    } else if (m_mirrorTaken) {
        restoreOwnSettings();
    }

    if (pa->isAutoUpdate()) {
        // Comes after the time base and the cursors are taken: it fits the new time base to the
        // interval, sends it and works the cursor times out again.
        onUpdateRateChanged(50);
        if (!g_autoUpdateOn) {
            g_savedTriggerMode = m_waveTriggerMode;
            g_autoUpdateOn = true;
            emit autoUpdateRateChanged(true);
        }
    } else {
        onUpdateRateChanged(pa->updateRate());
    }
    // Most members above were set without signals of their own, and this one announces them.
    emit settingsTaken();
}

// Brings back the display values that mirroring overwrote; trigger and time base stay, since
// onSettingsUpdated takes them from any model. Apart from the mask it signals nothing, because
// settingsTaken follows in onSettingsUpdated.
void Wave::restoreOwnSettings()
{
    m_mirrorTaken = false;
    // As at start: a value the settings file keeps under the property's name
    // wins over the older key the constructor reads.
    auto stored = [](const char* property, const char* olderKey, const QVariant& def) {
        // The older key's value serves as the default, so it counts only where the newer key is
        // absent.
        return Settings::value(QStringLiteral("wave/") + QLatin1String(property),
                               Settings::value(QLatin1String(olderKey), def));
    };
    m_waveShowLabel = stored("waveShowLabel", "wave/waveShowLabel", true).toBool();
    m_waveShowScale = stored("waveShowScale", "wave/waveShowScale", true).toBool();
    m_waveShowStyle = stored("waveShowStyle", "wave/WaveStyle", 1).toInt();
    m_graticule = stored("graticule", "Wave/graticule", 1).toInt();
    const int shown = qMin(stored("waveItemDisplay", "wave/waveItemDisplay", 63).toInt(), 63);
    for (int e = 0; e < 3; ++e)
        readStoredScales(elementViews[e], e);
    m_waveCursorSwitch = stored("waveCursorSwitch", "wave/waveCursorSwitch", false).toBool();
    m_c1Wave = stored("c1Wave", "wave/c1Wave", 0).toInt();
    m_c2Wave = stored("c2Wave", "wave/c2Wave", 0).toInt();
    m_positionC1 = stored("positionC1", "wave/positionC1", 0).toInt();
    m_positionC2 = stored("positionC2", "wave/positionC2", 0).toInt();
    m_linkageState = stored("linkageState", "wave/linkageState", false).toBool() ? 1 : 0;
    m_cursorDistance = m_positionC2 - m_positionC1;
    updateCursorTimes();
    if (shown != m_waveItemDisplay) {
        // The screens lay their traces out anew.
        m_waveItemDisplay = shown;
        emit waveMapModeChanged();
        emit waveItemDisplayChanged();
    }
}

void Wave::resetSettings()
{
    if (m_waveScreens != 1) {
        m_waveScreens = 1;
        emit waveScreensChanged();
    }
    // Going through the setters lets a changed value reach the instrument and the listeners; the
    // time base is sent even when it is 50000 already.
    setWaveTimeDiv(50000);
    setWaveTriggerMode(TriggerOff);
    setWaveTriggerSlope(1);
    setWaveTriggerSource(0);
    setWaveTriggerLevel(0);
    setWaveShowLabel(true);
    setWaveShowScale(true);
    setWaveShowStyle(1);
    setGraticule(1);
    if (m_waveMapMode != 0) {
        m_waveMapMode = 0;
        emit waveMapModeChanged();
    }
    setWaveItemDisplay(63);
    for (uchar e = 0; e < 3; ++e) {
        // These setters also write to the settings file, so the stored values are reset along with
        // the shown ones.
        setZoom(e, 1.0f, true);
        setZoom(e, 1.0f, false);
        setPosition(e, 0.0, true);
        setPosition(e, 0.0, false);
        setVoltScreenNum(e, 1);
        setCurScreenNum(e, 1);
    }
    setWaveCursorSwitch(false);
    // Unlinked before the positions are reset. With the link on and cursors at 200 and 500,
    // setPositionC1(0) would take C2 to 300, and setPositionC2(0) would then leave C2 at 300 to
    // keep the distance.
    setLinkageState(false);
    setC1Wave(0);
    setC2Wave(0);
    setPositionC1(0);
    setPositionC2(0);
    m_pointCount = CopyPoints;
    m_cursorDistance = m_positionC2 - m_positionC1;
}
