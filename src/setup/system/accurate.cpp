/*
 * Turns each change of a filter or averaging setting into an SCPI command and copies it into the
 * analyzer's settings mirror. The setters share one order: drop an invalid element or an unchanged
 * value, store, write the command, update the mirror, then signal. Models with display mirroring
 * get a voltage and a current command per element, the others a single command for the whole
 * instrument. In the other direction onSettingsUpdated() copies the mirror back and sends nothing.
 * With an analyzer the filter getters read the mirror, while the averaging getters read the
 * worker's own copies.
 */
#include "setup/system/accurate.h"

#include "core/poweranalyzer.h"

#include <QDebug>

namespace {

QString oneZero(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

Accurate::Accurate(QObject* parent) : Worker(parent)
{
    restoreDefaults();
}

QString Accurate::lineFilterText(uint index)
{
    static const char* const texts[] = {"OFF", "100", "500", "1000"};
    return index < 4 ? QString::fromLatin1(texts[index]) : QString();
}

// Touches only the worker's own copies: it sends and signals nothing, which lets the constructor
// use it as well as resetSettings().
void Accurate::restoreDefaults()
{
    for (int e = 0; e <= 2; ++e) {
        m_lineFilter[e] = 0;
        m_lineFilterOn[e] = false;
        m_freqFilterOn[e] = false;
    }
    m_avgType = Exponential;
    m_averageOn = false;
    m_avgCount = 8;
}

bool Accurate::displayMirroring() const
{
    return m_analyzer && m_analyzer->isDisplayMirroring();
}

// Without an analyzer, or for an element outside 0 to 2, the own copy answers; value() gives 0 for
// an unknown key and does not insert it.
uint Accurate::lineFilter(int element) const
{
    return m_analyzer && isElement(element) ? m_analyzer->lineFilterIndex(element) : m_lineFilter.value(element);
}

bool Accurate::lineFilterOn(int element) const
{
    return m_analyzer && isElement(element) ? m_analyzer->lineFilter(element) : m_lineFilterOn.value(element);
}

bool Accurate::freqFilterOn(int element) const
{
    return m_analyzer && isElement(element) ? m_analyzer->freqFilter(element) : m_freqFilterOn.value(element);
}

// Example: index 2 for element 1 writes "U2, 500" and "I2, 500" on a display-mirroring model, and
// the single VALUE 500 on the others. An index above 3 has no text and is refused.
void Accurate::setLineFilter(uint index, int element)
{
    // The models without display mirroring keep their one line filter
    // under element 0, whichever element is named.
    const uint current = m_analyzer && !displayMirroring() ? m_analyzer->lineFilterIndex(0) : lineFilter(element);
    if (index > 3 || !isElement(element) || index == current)
        return;
    m_lineFilter[element] = index;
    const QString text = lineFilterText(index);
    if (displayMirroring()) {
        writeScpi(QStringLiteral(":INP:FILT:LINE:SWITCH U%1, %2\n").arg(element + 1).arg(text));
        writeScpi(QStringLiteral(":INP:FILT:LINE:SWITCH I%1, %2\n").arg(element + 1).arg(text));
        if (m_analyzer)
            m_analyzer->setLineFilterIndex(index, element);
    } else {
        // Index 0 stands for "OFF" and has no frequency to send as a VALUE, so it goes out as the
        // switch-off command.
        if (index == 0)
            writeScpi(QStringLiteral(":INP:FILT:LINE OFF\n"));
        else
            writeScpi(QStringLiteral(":INP:FILT:LINE:VALUE %1\n").arg(text));
        // These models have one line filter for every element.
        if (m_analyzer)
            m_analyzer->setLineFilterIndex(index, 0);
    }
    emit lineFilterChanged();
}

void Accurate::setLineFilterOn(bool on, int element)
{
    // The comparison goes through the getter, so with an analyzer it is made against the mirror
    // and takes in changes made on the range page.
    if (!isElement(element) || on == lineFilterOn(element))
        return;
    m_lineFilterOn[element] = on;
    // Elements count from 0 here but from 1 in the commands: element 0 is U1 and I1. Voltage and
    // current are switched together.
    if (displayMirroring()) {
        writeScpi(QStringLiteral(":INPUT:FILTER:LINE:SWITCH U%1, %2\n").arg(element + 1).arg(oneZero(on)));
        writeScpi(QStringLiteral(":INPUT:FILTER:LINE:SWITCH I%1, %2\n").arg(element + 1).arg(oneZero(on)));
    } else {
        writeScpi(QStringLiteral(":INPUT:FILTER:LINE %1\n").arg(oneZero(on)));
    }
    if (m_analyzer)
        m_analyzer->setLineFilter(on, uint(element));
    emit lineFilterOnChanged();
}

void Accurate::setFreqFilterOn(bool on, int element)
{
    if (!isElement(element) || on == freqFilterOn(element))
        return;
    m_freqFilterOn[element] = on;
    if (displayMirroring()) {
        writeScpi(QStringLiteral(":INP:FILT:FREQ:SWITch U%1, %2\n").arg(element + 1).arg(oneZero(on)));
        writeScpi(QStringLiteral(":INP:FILT:FREQ:SWITch I%1, %2\n").arg(element + 1).arg(oneZero(on)));
    } else {
        writeScpi(QStringLiteral(":INP:FILT:FREQ %1\n").arg(oneZero(on)));
    }
    if (m_analyzer)
        m_analyzer->setFreqFilter(on, uint(element));
    emit freqFilterOnChanged();
}

void Accurate::setAverageOn(bool on)
{
    if (on == m_averageOn)
        return;
    m_averageOn = on;
    writeScpi(QStringLiteral(":MEAS:AVER:STAT %1\n").arg(oneZero(on)));
    if (m_analyzer)
        m_analyzer->setAvgStatus(on);
    emit averageOnChanged();
}

// Any type other than Linear is sent as EXP. A change of type also replaces the count, so
// avgCountChanged() follows even if the number happens to be equal.
void Accurate::setAvgType(uint type)
{
    if (type == m_avgType)
        return;
    m_avgType = type;
    writeScpi(QStringLiteral(":MEAS:AVER:TYP %1\n")
                  .arg(type == Linear ? QStringLiteral("LIN") : QStringLiteral("EXP")));
    if (m_analyzer)
        m_analyzer->setAvgType(type);
    emit avgTypeChanged();
    // Each type keeps its own depth on the instrument.
    m_avgCount = m_analyzer ? uint(m_analyzer->avgDepth(type)) : 8u;
    emit avgCountChanged();
}

void Accurate::setAvgCount(uint count)
{
    if (count == m_avgCount)
        return;
    m_avgCount = count;
    writeScpi(QStringLiteral(":MEAS:AVER:COUN %1\n").arg(count));
    // Stored under the current type, so the depth of the other type stays as it was.
    if (m_analyzer)
        m_analyzer->setAvgDepth(m_avgType, double(count));
    emit avgCountChanged();
}

void Accurate::execZero()
{
    // "*CAL?" is a query: written straight onto the link, its answer would
    // meet the stream engine's packet reader. The engine sends it in turn.
    if (!m_analyzer || !scpiDevice()) {
        qWarning("SCPI device is NULL, can not write scpi command!!");
        return;
    }
    emit m_analyzer->zeroCalibrationRequested();
}

void Accurate::onSettingsUpdated()
{
    if (!m_analyzer)
        return;
    PowerAnalyzer* pa = m_analyzer;
    for (int e = 0; e <= 2; ++e) {
        m_lineFilterOn[e] = pa->lineFilter(e);
        m_freqFilterOn[e] = pa->freqFilter(e);
        m_lineFilter[e] = pa->lineFilterIndex(e);
    }
    m_averageOn = pa->avgStatus();
    m_avgType = pa->avgType();
    // Needs m_avgType from the line before, as the depth is kept per type.
    m_avgCount = uint(pa->avgDepth(m_avgType));
    emit initialized();
}

// Sets the own copies and the mirror and writes no command itself. Both averaging types get depth
// 8, so a later change of type finds the default too.
void Accurate::resetSettings()
{
    restoreDefaults();
    if (PowerAnalyzer* pa = m_analyzer) {
        for (int e = 0; e <= 2; ++e) {
            pa->setLineFilterIndex(0, e);
            pa->setFreqFilter(false, uint(e));
        }
        pa->setAvgStatus(false);
        pa->setAvgType(Exponential);
        pa->setAvgDepth(Exponential, 8);
        pa->setAvgDepth(Linear, 8);
    }
    emit initialized();
}

// The old connection is dropped first, so a replaced analyzer can no longer switch averaging off
// here. The direct connection runs the handler within the signal's emission, in the emitting
// thread.
void Accurate::onPASet()
{
    if (m_integConnection)
        disconnect(m_integConnection);
    if (m_analyzer)
        m_integConnection = connect(m_analyzer, &PowerAnalyzer::integStatusChanged, this,
                                    &Accurate::onIntegStatusChanged, Qt::DirectConnection);
}

void Accurate::onIntegStatusChanged(const QString& status)
{
    // The instrument stops averaging when integration starts.
    if (status != QLatin1String("Starting") || !m_averageOn)
        return;
    // Only the program's state follows; no STAT command is needed, as the instrument has already
    // switched averaging off. Other statuses, or averaging already off, change nothing.
    m_averageOn = false;
    if (m_analyzer)
        m_analyzer->setAvgStatus(false);
    emit averageOnChanged();
    emit initialized();
}
