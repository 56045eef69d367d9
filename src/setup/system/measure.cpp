/*
 * Turns setting changes into SCPI commands and analyzer values, and reads the analyzer's values
 * back. An ordinary setter stores the value, writes the command, updates the analyzer if there is
 * one and then signals. A mode change instead runs as a numbered request that ends by answer,
 * time-out or cancellation; m_pendingMode tells whether one is open and m_requestId which answer
 * still counts. onSettingsUpdated() and resetSettings() bypass the setters, write no command
 * themselves and announce the new values together with initialized().
 */
#include "setup/system/measure.h"

#include "core/poweranalyzer.h"

#include <QDebug>

namespace {

// Mode requests of the whole process are numbered from 1; 0 names none.
quint64 g_modeRequestCounter = 0;

// The position is the source number: element n has its voltage at 2 * (n - 1) and its current
// right after it, so element 3 has 4 and 5. pllSourceList() computes its indexes from this order.
const char* const kPllSources[] = {"U1", "I1", "U2", "I2", "U3", "I3"};

} // namespace

Measure::Measure(QObject* parent) : Worker(parent), m_confirmationTimer(new QTimer(this))
{
    m_confirmationTimer->setObjectName(QStringLiteral("measureModeConfirmationTimer"));
    m_confirmationTimer->setSingleShot(true);
    m_confirmationTimer->setInterval(ConfirmationMs);
    connect(m_confirmationTimer, &QTimer::timeout, this, &Measure::onModeConfirmationTimeout);
    resetToDefaults();
}

// ---- tables and conversions -------------------------------------------------------

QStringList Measure::updateRateList()
{
    // The page finds its row by comparing these texts with what formatMilliseconds() builds, so
    // 1000 ms has to read "1s" here, not "1000ms", and the automatic rate exactly "Auto".
    return {QStringLiteral("50ms"), QStringLiteral("100ms"), QStringLiteral("250ms"), QStringLiteral("500ms"),
            QStringLiteral("1s"),   QStringLiteral("2s"),    QStringLiteral("5s"),    QStringLiteral("10s"),
            QStringLiteral("20s"),  QStringLiteral("Auto")};
}

QStringList Measure::upRateTimeoutList()
{
    return {QStringLiteral("1s"), QStringLiteral("5s"), QStringLiteral("10s"), QStringLiteral("20s")};
}

QString Measure::pllSourceName(uint index)
{
    return index < 6 ? QString::fromLatin1(kPllSources[index]) : QString();
}

void Measure::setElementList(const QStringList& elements)
{
    m_elementList = elements;
}

// Elements 1 and 3 give U1, I1, U3, I3, so a row of this list is not a source number. A name other
// than Element1 to Element3 adds nothing.
QStringList Measure::pllSourceList() const
{
    QStringList list;
    for (const QString& name : m_elementList) {
        for (int element = 1; element <= 3; ++element) {
            if (name == QStringLiteral("Element%1").arg(element))
                list << pllSourceName(uint(2 * (element - 1))) << pllSourceName(uint(2 * (element - 1) + 1));
        }
    }
    return list;
}

// "500ms" gives 500, "2s" and a bare "2" give 2000; text that is no whole number, such as "Auto",
// gives 0.
uint Measure::toMilliseconds(const QString& text)
{
    QString t = text.trimmed();
    bool ok = false;
    // Tested before the plain "s": "500ms" ends in "s" too and would be cut to "500m", which does
    // not parse.
    if (t.endsWith(QLatin1String("ms"), Qt::CaseInsensitive)) {
        t.chop(2);
        const uint ms = t.toUInt(&ok, 10);
        return ok ? ms : 0;
    }
    if (t.endsWith(QLatin1Char('s'), Qt::CaseInsensitive))
        t.chop(1);
    const uint s = t.toUInt(&ok, 10);
    return ok ? s * 1000 : 0;
}

// Whole seconds only from 1000 up: 250 gives "250ms", 5000 gives "5s", and 1500 gives "1s" because
// the division drops the rest.
QString Measure::formatMilliseconds(uint ms)
{
    return ms >= 1000 ? QStringLiteral("%1s").arg(ms / 1000) : QStringLiteral("%1ms").arg(ms);
}

// ---- measurement mode -----------------------------------------------------------------

void Measure::setVoltCurMode(const QString& text)
{
    const QString mode = PowerAnalyzer::normalizeMode(text);
    // A new choice is also refused while a request is open, so there is one pending mode and one
    // valid id at a time.
    if (mode.isEmpty() || mode == m_voltCurMode || isVoltCurModePending()) {
        // The page shows the current mode again.
        emit voltCurModeChanged();
        return;
    }
    if (!m_connected || !m_analyzer) {
        emit voltCurModeChanged();
        emit information(tr("Connect to the instrument before changing measurement mode."));
        return;
    }
    // A fresh number makes the answer to an earlier request fail the comparison in
    // onModeChangeFinished().
    m_requestId = ++g_modeRequestCounter;
    m_pendingMode = mode;
    emit voltCurModeChanged();
    emit voltCurModePendingChanged(true);
    m_confirmationTimer->start();
    // The engine may answer inside this call: the request is complete first.
    emit m_analyzer->modeChangeRequested(mode, m_requestId);
}

void Measure::onModeChangeFinished(quint64 id, const QString& actualMode)
{
    // A time-out keeps m_requestId, so its late answer still passes here; cancelPendingRequest()
    // sets it to 0, and then nothing passes until the next request. The counter is shared by the
    // process, so the number of another object's request does not match either.
    if (!m_connected || id == 0 || id != m_requestId)
        return;
    const QString mode = PowerAnalyzer::normalizeMode(actualMode);
    if (!isVoltCurModePending()) {
        // The answer to a request that timed out: adopted without a word.
        if (!mode.isEmpty()) {
            m_voltCurMode = mode;
            if (m_analyzer)
                m_analyzer->setMode(mode);
            emit voltCurModeChanged();
        }
        return;
    }
    // Copied and cleared before the signals go out, so a listener that asks isVoltCurModePending()
    // already finds the request closed.
    const QString requested = m_pendingMode;
    m_pendingMode.clear();
    m_confirmationTimer->stop();
    // The instrument's answer wins over the request: with DC requested and AC answered, AC is
    // shown and the message names both. An answer that normalizes to nothing leaves the former
    // mode, which the analyzer is then given again.
    if (!mode.isEmpty())
        m_voltCurMode = mode;
    if (m_analyzer)
        m_analyzer->setMode(m_voltCurMode);
    emit voltCurModeChanged();
    emit voltCurModePendingChanged(false);
    if (mode != requested) {
        const QString message = tr("Measurement mode was not confirmed. Requested: %1; instrument: %2. Check "
                                   "SCPIProcess and reset "
                                   "storage/integration.")
                                    .arg(requested, mode.isEmpty() ? tr("unknown") : mode);
        // Not from inside the engine's call chain.
        QTimer::singleShot(0, this, [this, message] { emit information(message); });
    }
}

void Measure::onModeConfirmationTimeout()
{
    if (!isVoltCurModePending())
        return;
    // The request is closed but m_requestId stays, which is what lets onModeChangeFinished() adopt
    // an answer that comes after the time-out.
    m_pendingMode.clear();
    m_confirmationTimer->stop();
    if (m_analyzer)
        emit m_analyzer->modeChangeCancelled(m_requestId);
    emit voltCurModeChanged();
    emit voltCurModePendingChanged(false);
    emit information(tr(
        "Measurement mode confirmation timed out. Check the connection and SCPIProcess on the instrument."));
}

void Measure::cancelPendingRequest()
{
    // The id is dropped even with nothing open, so the late answer to a timed-out request is no
    // longer adopted after a disconnect or a reset.
    if (!isVoltCurModePending()) {
        m_requestId = 0;
        return;
    }
    m_pendingMode.clear();
    m_confirmationTimer->stop();
    if (m_analyzer)
        emit m_analyzer->modeChangeCancelled(m_requestId);
    m_requestId = 0;
    emit voltCurModeChanged();
    emit voltCurModePendingChanged(false);
}

// ---- ordinary settings ----------------------------------------------------------------

void Measure::setThdFormula(const QString& formula)
{
    if (formula == m_thdFormula)
        return;
    m_thdFormula = formula;
    writeScpi(QStringLiteral(":INP:THD:FORM %1\n").arg(formula));
    // The analyzer takes the formula as a number, 1 for IEC and 0 for other texts;
    // onSettingsUpdated() translates it back.
    if (m_analyzer)
        m_analyzer->setHarmDenominator(m_thdFormula == QLatin1String("IEC") ? 1 : 0);
    emit thdFormulaChanged();
}

void Measure::setPllSource(uint index)
{
    if (index == m_pllSource)
        return;
    // Looked up before anything is stored: an index above 5 leaves the field, the instrument and
    // the analyzer as they were.
    const QString name = pllSourceName(index);
    if (name.isEmpty()) {
        // A source the instrument has no name for would go out as a bare
        // command word.
        qWarning() << "measure: no PLL source" << index;
        return;
    }
    m_pllSource = index;
    writeScpi(QStringLiteral(":HARM:PLLS %1\n").arg(name));
    if (m_analyzer)
        m_analyzer->setPllSource(int(index));
    emit pllSourceChanged();
}

void Measure::setUpdateRate(const QString& rate)
{
    if (rate == m_updateRate)
        return;
    m_updateRate = rate;
    if (rate.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0) {
        writeScpi(QStringLiteral(":RATE:AUTO:TIM %1\n").arg(m_upRateTimeout));
        if (m_analyzer)
            m_analyzer->setAutoUpdateTimeout(toMilliseconds(m_upRateTimeout));
    } else {
        writeScpi(QStringLiteral(":RATE %1\n").arg(rate));
        if (m_analyzer)
            m_analyzer->setUpdateRate(toMilliseconds(rate));
    }
    emit updateRateChanged();
}

void Measure::setUpRateTimeout(const QString& timeout)
{
    if (timeout == m_upRateTimeout)
        return;
    m_upRateTimeout = timeout;
    writeScpi(QStringLiteral(":RATE:AUTO:TIM %1\n").arg(timeout));
    if (m_analyzer)
        m_analyzer->setAutoUpdateTimeout(toMilliseconds(timeout));
    emit upRateTimeoutChanged();
}

void Measure::setMaxOrder(uint order)
{
    if (order == m_maxOrder)
        return;
    m_maxOrder = order;
    // The order is the upper end of a range that starts at 1: 50 goes out as ":HARM:ORD 1,50".
    writeScpi(QStringLiteral(":HARM:ORD 1,%1\n").arg(order));
    if (m_analyzer)
        m_analyzer->setMaxHarmOrder(order);
    emit maxOrderChanged();
}

void Measure::setMaxHoldOn(bool on)
{
    // Sent on every call: the switch also re-arms the instrument's hold.
    m_maxHoldOn = on;
    writeScpi(QStringLiteral(":MEAS:MHOL  %1\n").arg(on ? 1 : 0));
    if (m_analyzer)
        m_analyzer->setMaxHold(on);
    emit maxHoldOnChanged();
}

// ---- framework ----------------------------------------------------------------------------

void Measure::setScpiDevice(QIODevice* device)
{
    Worker::setScpiDevice(device);
    m_connected = device != nullptr;
    // Losing the device ends an open request at once, instead of leaving the mode locked until the
    // time-out.
    if (!m_connected)
        cancelPendingRequest();
}

void Measure::onPASet()
{
    // The old link goes first, so a replaced analyzer is no longer heard and setting the same one
    // twice does not deliver each answer twice.
    if (m_modeConnection)
        disconnect(m_modeConnection);
    if (m_analyzer)
        m_modeConnection =
            connect(m_analyzer, &PowerAnalyzer::modeChangeFinished, this, &Measure::onModeChangeFinished);
}

void Measure::onSettingsUpdated()
{
    if (!m_analyzer)
        return;
    PowerAnalyzer* pa = m_analyzer;
    m_threeCard = pa->isThreeCardDevice();
    // While a request is open the shown mode is left for its answer to change.
    if (!isVoltCurModePending())
        m_voltCurMode = pa->mode();
    m_updateRate = pa->isAutoUpdate() ? QStringLiteral("Auto") : formatMilliseconds(pa->updateRate());
    m_upRateTimeout = formatMilliseconds(pa->updateTimeout());
    m_maxHoldOn = pa->maxHold();
    m_hasHa = pa->hasHa();
    m_thdFormula = pa->harmDenominator() == 1 ? QStringLiteral("IEC") : QStringLiteral("CSA");
    m_pllSource = pa->pllSource();
    m_maxOrder = pa->maxHarmOrder();
    emit initialized();
}

// Sets fields only, with no signal or command, so the constructor can use it as well;
// resetSettings() passes the values on.
void Measure::resetToDefaults()
{
    m_voltCurMode = QStringLiteral("RMS");
    m_thdFormula = QStringLiteral("IEC");
    m_pllSource = 0;
    m_updateRate = QStringLiteral("500ms");
    m_upRateTimeout = QStringLiteral("1s");
    m_maxOrder = m_threeCard ? 50 : 100;
    m_maxHoldOn = false;
    m_threeCard = false;
    m_hasHa = false;
}

void Measure::resetSettings()
{
    // Comes first, so that an answer to the old request cannot replace the default mode set next.
    cancelPendingRequest();
    resetToDefaults();
    if (PowerAnalyzer* pa = m_analyzer) {
        // The fields were filled without the setters, so the analyzer has to be given them here,
        // converted as the setters do: "500ms" as 500, IEC as 1.
        pa->setMode(m_voltCurMode);
        pa->setHarmDenominator(m_thdFormula == QLatin1String("IEC") ? 1 : 0);
        pa->setPllSource(int(m_pllSource));
        pa->setUpdateRate(toMilliseconds(m_updateRate));
        pa->setUpdateTimeout(toMilliseconds(m_upRateTimeout));
        pa->setMaxHarmOrder(m_maxOrder);
        pa->setMaxHold(m_maxHoldOn);
    }
    emit initialized();
}
