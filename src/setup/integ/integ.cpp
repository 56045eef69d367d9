#include "setup/integ/integ.h"

#include "core/poweranalyzer.h"

#include <QDebug>

Integ::Integ(QObject* parent) : Worker(parent) {}

QString Integ::modeName(uint mode)
{
    return mode == Normal ? QStringLiteral("Normal") : QStringLiteral("Continuous");
}

QString Integ::statusName(int status)
{
    // The texts travel through the program as they stand, "Stoped" included.
    static const char* const names[] = {"Reset", "Starting", "Running", "Stoped", "Held", "TimeUp"};
    if (status < 0 || status > TimeUp)
        return QString();
    return QString::fromLatin1(names[status]);
}

QString Integ::timeText(uint seconds)
{
    return QStringLiteral("%1,%2,%3").arg(seconds / 3600).arg((seconds / 60) % 60).arg(seconds % 60);
}

int Integ::statusForCode(quint32 code)
{
    switch (code) {
    case 0:
        return Running;
    case 1:
        return Stoped;
    case 2:
        return Reset;
    case 3:
        return TimeUp;
    case 4:
        return Held;
    default:
        return -1;
    }
}

// ---- settings -----------------------------------------------------------------

void Integ::setMode(uint mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    if (m_analyzer)
        m_analyzer->setIntegMode(modeName(mode));
    writeScpi(QStringLiteral("INTEG:MODE %1\n").arg(modeName(mode)));
    emit modeChanged();
}

void Integ::setIntegTime(uint seconds)
{
    if (seconds == m_integTime)
        return;
    m_integTime = seconds;
    writeScpi(QStringLiteral("INTEG:TIM %1\n").arg(timeText(seconds)));
    emit integTimeChanged(seconds);
}

void Integ::setDaTime(uint seconds)
{
    if (seconds == m_daTime)
        return;
    m_daTime = seconds;
    writeScpi(QStringLiteral("AOUT:IRTime %1\n").arg(timeText(seconds)));
    emit daTimeChanged();
}

void Integ::setUpRate(uint ms)
{
    if (ms == m_upRate)
        return;
    m_upRate = ms;
    // The instrument cannot integrate for less than one update interval and
    // raises its own time with the interval; the program follows it here
    // without telling it, and its next settings bring its own figure.
    const uint limit = ms / 1000;
    if (m_integTime != 0 && m_integTime < limit) {
        m_integTime = limit;
        emit integTimeChanged(limit);
    }
    emit upRateChanged();
}

// ---- start, stop, reset ---------------------------------------------------------

void Integ::start()
{
    if (m_mode == Continuous && m_integTime == 0) {
        emit statusChanged(QStringLiteral("Error"));
        emit information(tr("In continuous mode, the integral time can not be 0!"));
        return;
    }
    // The status follows the instrument's next status records.
    if (m_status == Reset || m_status == Stoped)
        writeScpi(QStringLiteral("INTEG:STAR\n"));
}

void Integ::stop()
{
    writeScpi(QStringLiteral("INTEG:STOP\n"));
}

void Integ::reset()
{
    writeScpi(QStringLiteral("INTEG:RESET\n"));
}

void Integ::setRunning(bool running)
{
    if (running)
        start();
    else
        stop();
}

// ---- instrument notifications ---------------------------------------------------

void Integ::onConfigUpdated()
{
    if (m_analyzer)
        setUpRate(m_analyzer->updateRate());
}

void Integ::onStatusUpdated()
{
    if (!m_analyzer)
        return;
    const quint32 code = m_analyzer->status().integStatus;
    const int next = statusForCode(code);
    if (next < 0) {
        // A code we do not know says nothing about integration: the pages
        // and the averaging that follow the status must not flap on it.
        qWarning() << "integ: unknown integration status code" << code;
        return;
    }
    // Every departure from "Reset" is announced as "Starting" first.
    if (m_status == Reset && next != Reset)
        setStatus(Starting);
    setStatus(next);
}

void Integ::onSettingsUpdated()
{
    if (!m_analyzer)
        return;
    m_mode = m_analyzer->integMode() == QLatin1String("Normal") ? Normal : Continuous;
    m_integTime = uint(qMax(0, m_analyzer->integTimer()));
    m_daTime = uint(qMax(0, m_analyzer->integDaTime()));
    emit modeChanged();
    emit integTimeChanged(m_integTime);
    emit daTimeChanged();
    emit daAvaliabled(m_analyzer->hasDa4());
}

void Integ::resetSettings()
{
    m_mode = Normal;
    m_integTime = MaxTime;
    m_daTime = MaxTime;
    if (m_analyzer)
        m_analyzer->setIntegMode(modeName(Normal));
    emit modeChanged();
    emit integTimeChanged(MaxTime);
    emit daTimeChanged();
}

void Integ::onDisconected()
{
    setStatus(Reset);
}

void Integ::setStatus(int status)
{
    if (status == m_status)
        return;
    m_status = status;
    const QString name = statusName(status);
    qDebug() << "integ StatusChanged" << name;
    emit statusChanged(name);
    if (m_analyzer)
        emit m_analyzer->integStatusChanged(name);
}
