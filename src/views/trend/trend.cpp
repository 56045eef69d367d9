// The trend worker's sampling: one pass per data update, the sliding window,
// the averaging groups, the extremes and the automatic range, and what the
// screens read back. Settings, channel setters and commands live in
// trend_settings.cpp.

#include "views/trend/trend.h"

#include "core/dataframe.h"
#include "core/poweranalyzer.h"
#include "core/settings.h"

#include <QCoreApplication>
#include <QtMath>

#include <cmath>

namespace {

// Turns each analyzer update into samples for the enabled channels and keeps them as parallel
// lists of values and intervals over a window of ten divisions. onDataUpdated reads a channel and
// passes the sample to appendValue, which refuses, averages, stores and trims. When trimming drops
// an extreme of an automatic channel, rescanExtremes and autoRange renew its range before the next
// channel is sampled, because the removed-extreme flag and bounds are shared by all channels. A
// change of window length needs updateSampling, which clearTrend calls after emptying the lists.
// The remaining functions turn this state into cursor times, units and channel settings for the
// screens.
const QString kDashes = QStringLiteral("------------");

// Takes every item number from ItemTime through ItemWQ, both ends included. An item numbered
// between them would also be refused while integration is reset.
bool isTimeOrIntegration(int function)
{
    return function >= PABasicItem::ItemTime && function <= PABasicItem::ItemWQ;
}

} // namespace

Trend::Trend(QObject* parent) : Worker(parent), m_c1TimeText(kDashes), m_c2TimeText(kDashes)
{
    // The static initialiser runs once per process, however many Trend objects are made. Queued
    // signals can carry these types only once they are registered.
    static const bool registered = [] {
        qRegisterMetaType<Trend::ScaleMode>("Trend::ScaleMode");
        qRegisterMetaType<PABasicItem::BasicItems>("PABasicItem::BasicItems");
        qRegisterMetaType<PABasicItem::Elements>("PABasicItem::Elements");
        return true;
    }();
    Q_UNUSED(registered);
    // loadSettings assigns the members directly and emits nothing, since no screen can be
    // connected to this object yet.
    loadSettings();
    // The program ends through a disconnect; this covers an end without one.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // Passing this as context ends the connection with the object, so the lambda cannot run on
        // a destroyed Trend.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (writeUnsavedScales())
                Settings::sync();
        });
    }
}

Trend::~Trend()
{
    // writeUnsavedScales clears its marks as it writes, so after a disconnect or aboutToQuit this
    // finds nothing to do unless a limit has moved since.
    if (writeUnsavedScales())
        Settings::sync();
}

void Trend::onDisconected()
{
    // The file is written now: the program may end right after a disconnect.
    if (writeUnsavedScales())
        Settings::sync();
}

uint Trend::clampTimeDiv(quint64 seconds)
{
    // The bound is applied in 64 bits before narrowing: 4294967297 becomes 86400, where an early
    // cast to uint would have made it 1. Zero becomes 1.
    return uint(qBound<quint64>(MinTimeDiv, seconds, MaxTimeDiv));
}

// The result is the time between two updates in milliseconds, not a frequency: dividing windowMs()
// by it gives the samples in a window. Without an analyzer 500 ms is assumed.
uint Trend::sampleRate() const
{
    // A rate of 0 (a damaged or missing setting) would make every window
    // infinitely long and every point zero wide.
    const uint rate = m_analyzer ? m_analyzer->updateRate() : 500u;
    return qMax(1u, rate);
}

void Trend::onPASet()
{
    // Returning for the same analyzer keeps its signals from being connected twice, which would
    // run each slot twice.
    if (m_connectedAnalyzer == m_analyzer)
        return;
    // The QPointer is null once the old analyzer has been deleted, so only a living one is
    // disconnected.
    if (m_connectedAnalyzer)
        disconnect(m_connectedAnalyzer, nullptr, this, nullptr);
    m_connectedAnalyzer = m_analyzer;
    if (!m_analyzer)
        return;
    // Qt calls slots in the order they were connected. Channels leave a vanished sum element
    // first, and only then does wiringChanged let the screens read the elements.
    connect(m_analyzer, &PowerAnalyzer::wiringTypeChanged, this, &Trend::onWiringTypeChanged);
    connect(m_analyzer, &PowerAnalyzer::wiringTypeChanged, this, &Trend::wiringChanged);
    connect(m_analyzer, &PowerAnalyzer::held, this, &Trend::setHeld);
}

void Trend::onConfigUpdated()
{
    // Remembering the current counter makes a held frame that arrives again count as already
    // sampled.
    if (m_analyzer)
        m_lastFrameCount = uint(m_analyzer->frame().trailer.updateCounter);
}

void Trend::onDataUpdated(uint count)
{
    if (!m_analyzer)
        return;
    // On the first frame of a three-card model the wiring rule is applied here, without waiting
    // for a wiringTypeChanged signal.
    if (count == 1 && m_analyzer->isThreeCardDevice()) {
        onWiringTypeChanged(m_analyzer->wiringType());
        emit wiringChanged();
    }
    // The channels are fitted to the connected model on its first frame,
    // also when that frame repeats one a held instrument sent before.
    if (count == 1)
        checkChannelsForModel();
    const uint counter = uint(m_analyzer->frame().trailer.updateCounter);
    // Only a held instrument has repeated counters skipped; while running, a frame is sampled even
    // if its counter did not move.
    if (m_held && m_lastFrameCount == counter)
        return;
    m_lastFrameCount = counter;

    for (int i = 0; i < ChannelCount; ++i) {
        if (!(m_trendSource & (1u << i)))
            continue;
        Channel& ch = m_channels[size_t(i)];
        PABasicItem::BasicItemInfo item(ch.element, ch.function, int(ch.order), false);
        // Math and time are asked for with element 0. Only this local item is altered here, not
        // the channel.
        if (ch.function == PABasicItem::ItemMath || ch.function == PABasicItem::ItemTime)
            item.element = 0;
        float value = 0;
        qint64 timeMs = 0;
        // A failed read skips the channel for this update: its points stay and its window does not
        // advance.
        if (!m_analyzer->getValue(item, &value, &timeMs))
            continue;
        double sample = double(value);
        // Time arrives in milliseconds and is stored in seconds, so 90500 becomes 90.5. c1Unit and
        // c2Unit name the same unit.
        if (ch.function == PABasicItem::ItemTime)
            sample = double(quint64(timeMs)) / 1000.0;

        const bool added = appendValue(uchar(i), sample);
        // False can mean a refused sample or a group that is still filling. Only a channel without
        // points falls back to the default range and loses its cursor reading; otherwise the
        // existing curve stands.
        if (!added) {
            if (m_values[size_t(i)].isEmpty()) {
                if (ch.scaleMode == Auto) {
                    setTrendUpperScale(uchar(i), 1.0, false);
                    setTrendLowerScale(uchar(i), ch.function == PABasicItem::ItemTime ? 0.0 : -1.0, false);
                }
                if (i == m_measureItemC1)
                    m_c1Valid = false;
                if (i == m_measureItemC2)
                    m_c2Valid = false;
            }
            continue;
        }
        if (isRescanNeeded(uint(i))) {
            rescanExtremes(i);
            double lower = 0, upper = 0;
            autoRange(i, lower, upper);
            setTrendUpperScale(uchar(i), upper, false);
            setTrendLowerScale(uchar(i), lower, false);
        }
    }
    emit updateScreen();
}

// Returns true only when a new point has entered the window. A sample waiting in an averaging
// group gives false although it was accepted.
bool Trend::appendValue(uchar channel, double value)
{
    if (channel >= ChannelCount || !m_analyzer)
        return false;
    const int k = channel;
    Channel& ch = m_channels[size_t(k)];
    if (ch.function == PABasicItem::ItemTime || ch.function == PABasicItem::ItemMath)
        ch.element = PABasicItem::Element1;

    // The analyzer's display text is fetched because it can mark a value as erroneous or
    // overflowing while the number itself looks finite.
    const QString text = m_analyzer->getValueText(
        PABasicItem::BasicItemInfo(ch.element, ch.function, int(ch.order), false), false);
    const bool refused =
        std::isinf(value) || std::isnan(value) ||
        (isTimeOrIntegration(ch.function) && m_analyzer->status().integStatus == IntegReset) ||
        (m_analyzer->frame().trailer.mathStatus != 0 && ch.function == PABasicItem::ItemMath) ||
        text == QLatin1String("Error") || text == QLatin1String("------") || text == QLatin1String("OF") ||
        text == QLatin1String("INF");
    QList<double>& values = m_values[size_t(k)];
    if (refused) {
        if (!values.isEmpty()) {
            // One refused sample ends the curve: the stored points go, so later ones start afresh
            // instead of being joined across the gap.
            clearChannel(k);
            if (ch.scaleMode == Auto) {
                setTrendUpperScale(channel, 1.0, false);
                setTrendLowerScale(channel, -1.0, false);
            }
        }
        if (k == m_measureItemC1)
            m_c1Valid = false;
        if (k == m_measureItemC2)
            m_c2Valid = false;
        return false;
    }

    const uint interval = sampleRate();
    QList<uint>& intervals = m_intervals[size_t(k)];
    if (m_averaging) {
        QList<double>& pending = m_pendingValues[size_t(k)];
        QList<uint>& pendingIntervals = m_pendingIntervals[size_t(k)];
        pending.append(value);
        pendingIntervals.append(interval);
        if (pending.size() < m_groupSize)
            return false;
        // A mean stands for the whole time of its group: samples 4 and 6 at 500 ms each become one
        // point of 5 lasting 1000 ms.
        uint sum = 0;
        for (uint ms : pendingIntervals)
            sum += ms;
        double total = 0;
        for (double v : pending)
            total += v;
        const double mean = total / pending.size();
        pending.clear();
        pendingIntervals.clear();
        values.append(mean);
        intervals.append(sum);
        m_coveredMs[size_t(k)] += sum;
    } else {
        values.append(value);
        intervals.append(interval);
        m_coveredMs[size_t(k)] += interval;
    }

    double& maxValue = m_maxValue[size_t(k)];
    double& minValue = m_minValue[size_t(k)];
    // After clearChannel the extremes are placeholder zeros. The first point must replace both, or
    // a curve around 230 would keep a minimum of 0.
    if (values.size() == 1)
        maxValue = minValue = values.first();
    m_lastSampleTime[size_t(k)] = QDateTime::currentDateTime();

    const bool automatic = ch.scaleMode == Auto;
    if (automatic) {
        const double p = values.last();
        double lower = 0, upper = 0;
        // A new maximum moves only the upper limit and a new minimum only the lower one. The first
        // point passes both tests and sets both.
        if (p >= maxValue) {
            maxValue = p;
            autoRange(k, lower, upper);
            setTrendUpperScale(channel, upper, false);
        }
        if (minValue >= p) {
            minValue = p;
            autoRange(k, lower, upper);
            setTrendLowerScale(channel, lower, false);
        }
        // With no removal pending, the bounds start at this channel's own extremes, so values left
        // by another channel cannot leak in.
        if (!m_extremeRemoved) {
            m_removedMin = minValue;
            m_removedMax = maxValue;
        }
    }

    // The window slides: points whose time lies wholly before the last ten
    // divisions leave it.
    const double window = windowMs();
    double& covered = m_coveredMs[size_t(k)];
    // A point leaves only if the rest still fills the window. With 30000 ms and 500 ms points, the
    // 61st brings 30500 and one leaves; 60 remain. The newest point cannot go, as the window is at
    // least 10000 ms.
    while (!values.isEmpty() && covered - intervals.first() >= window) {
        const double v = values.takeFirst();
        // Both lists and the covered time must shrink together, since index n in one belongs to
        // index n in the other.
        covered -= intervals.takeFirst();
        if (!automatic)
            continue;
        // Equality counts too: the same extreme may occur again later in the window, which only
        // the rescan can tell.
        if (v >= maxValue) {
            m_extremeRemoved = true;
            m_removedMax = qMax(m_removedMax, v);
        }
        if (minValue >= v) {
            m_extremeRemoved = true;
            m_removedMin = qMin(m_removedMin, v);
        }
        if (!std::isfinite(maxValue) && std::isfinite(v)) {
            m_extremeRemoved = true;
            m_removedMax = v;
        }
        if (!std::isfinite(minValue) && std::isfinite(v)) {
            m_extremeRemoved = true;
            m_removedMin = v;
        }
    }
    if (values.isEmpty()) {
        clearTrend();
        return false;
    }
    return true;
}

// Empties the points, the partial averaging group and the covered time together, while the
// channel's settings and limits stay.
void Trend::clearChannel(int channel)
{
    if (channel < 0 || channel >= ChannelCount)
        return;
    const size_t k = size_t(channel);
    m_coveredMs[k] = 0;
    m_intervals[k].clear();
    m_values[k].clear();
    m_pendingValues[k].clear();
    m_pendingIntervals[k].clear();
    m_maxValue[k] = 0;
    m_minValue[k] = 0;
}

void Trend::clearTrend()
{
    m_extremeRemoved = false;
    for (int k = 0; k < ChannelCount; ++k)
        clearChannel(k);
    m_c1Valid = false;
    m_c2Valid = false;
    // This runs after the lists are emptied, so a partial group is never completed under a
    // different group size.
    updateSampling();
    send(QStringLiteral("DISPlay:TRENd:CLEAr \n"));
    emit updateScreen();
}

void Trend::updateSampling()
{
    const double n = windowMs() / double(sampleRate());
    if (n <= MaxWindowPoints) {
        m_averaging = false;
        m_groupSize = 0;
        return;
    }
    m_averaging = true;
    const qint64 samples = qint64(n);
    // Rounded up so the window stays within 900 points: 60 s per division at 500 ms gives 1200
    // samples, hence groups of 2 and 600 points.
    m_groupSize = int(samples / MaxWindowPoints + (samples % MaxWindowPoints ? 1 : 0));
}

void Trend::autoRange(int channel, double& lower, double& upper) const
{
    const double M = m_maxValue[size_t(index(channel))];
    const double m = m_minValue[size_t(index(channel))];
    const double a = std::fabs(M);
    double p = 1e-7;
    // The power of ten just below |M|; the bound keeps a non-finite M from
    // looping for ever.
    for (int guard = 0; a > p && guard < 400; ++guard)
        p *= 10;
    p /= 10;
    double d = M - m;
    // A flat line at practically zero has no scale of its own and gets -1 to 1.
    if (p < 1e-6 && d < 1e-6) {
        lower = -1;
        upper = 1;
        return;
    }
    // With p at least 1, q is at least 0.001, the step the results are rounded to. A flat line at
    // 0.5 is shown from 0.499 to 0.501.
    p = qMax(p, 1.0);
    const double q = p * 0.001;
    const double mid = (M + m) * 0.5;
    if (d < q) {
        lower = mid - q;
        upper = mid + q;
        return;
    }
    // The span is widened about its middle. Extremes 4 and 8 give a span of 4, doubled to 8, and a
    // range of 2 to 10.
    if (d < 1)
        d *= 1.5;
    else if (d < 10)
        d *= 2;
    else if (d < 100)
        d *= 3;
    else if (d < 400)
        d *= 1.5;
    else if (d < 1000)
        d *= 1.2;
    else
        d *= 1.1;
    // The half span is rounded up and the limits outward, so rounding does not cut into the range.
    const double h = std::ceil(d * 0.5 * 1000) / 1000;
    lower = std::floor((mid - h) * 1000) / 1000;
    upper = std::ceil((mid + h) * 1000) / 1000;
}

bool Trend::isRescanNeeded(uint channel) const
{
    if (channel >= uint(ChannelCount))
        return false;
    // The flag does not say which channel raised it, so this must be asked before another channel
    // is sampled.
    return m_channels[channel].scaleMode == Auto && !m_values[channel].isEmpty() && m_extremeRemoved;
}

void Trend::rescanExtremes(int channel)
{
    if (channel < 0 || channel >= ChannelCount)
        return;
    const size_t k = size_t(channel);
    const QList<double>& values = m_values[k];
    if (values.isEmpty())
        return;
    // appendValue starts the removed bounds at the extremes and only widens them, so the search
    // covers the points that are left.
    if (m_minValue[k] >= m_removedMin) {
        double smallest = values.first();
        for (double v : values)
            if (v < smallest)
                smallest = v;
        m_minValue[k] = smallest;
    }
    if (m_removedMax >= m_maxValue[k]) {
        double largest = values.first();
        for (double v : values)
            if (v > largest)
                largest = v;
        m_maxValue[k] = largest;
    }
    m_extremeRemoved = false;
    m_removedMin = m_removedMax = values.last();
}

double Trend::intervalFraction(int channel, int index) const
{
    const QList<uint>& list = intervals(channel);
    if (index < 0 || index >= list.size())
        return 0;
    // This is the point's share of the screen width: 500 ms in a window of 30000 ms is one
    // sixtieth.
    return double(list.at(index)) / windowMs();
}

double Trend::cursorOffsetC1() const
{
    // Position 0 is the oldest edge. In a 30000 ms window, 0 gives 30000 and 450 gives 15000; 900
    // is treated as 899 and gives about 33.
    return windowMs() * (CursorPoints - qMin(m_positionC1, CursorPoints - 1)) / CursorPoints;
}

double Trend::cursorOffsetC2() const
{
    return windowMs() * (CursorPoints - qMin(m_positionC2, CursorPoints - 1)) / CursorPoints;
}

void Trend::updateC1TimeText(int channel, qint64 offsetMs)
{
    // A negative offset stands for no reading. Other offsets count back from the newest point, not
    // from the present time.
    if (offsetMs < 0) {
        m_c1TimeText = kDashes;
        return;
    }
    m_c1TimeText = lastSampleTime(channel).addMSecs(-offsetMs).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

void Trend::updateC2TimeText(int channel, qint64 offsetMs)
{
    if (offsetMs < 0) {
        m_c2TimeText = kDashes;
        return;
    }
    m_c2TimeText = lastSampleTime(channel).addMSecs(-offsetMs).toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
}

bool Trend::isC1Valid()
{
    const int k = m_measureItemC1;
    // This query can only withdraw validity. Once cleared, the flag stays down until setC1Valid
    // raises it again.
    if (k < 0 || k >= ChannelCount || !(m_trendSource & (1u << k)) || m_channels[size_t(k)].function == 0 ||
        !std::isfinite(c1Value))
        m_c1Valid = false;
    return m_c1Valid;
}

bool Trend::isC2Valid()
{
    const int k = m_measureItemC2;
    if (k < 0 || k >= ChannelCount || !(m_trendSource & (1u << k)) || m_channels[size_t(k)].function == 0 ||
        !std::isfinite(c2Value))
        m_c2Valid = false;
    return m_c2Valid;
}

QString Trend::c1Unit() const
{
    const int f = channel(m_measureItemC1).function;
    return f == PABasicItem::ItemTime ? QStringLiteral("sec") : PABasicItem::itemUnit(f);
}

QString Trend::c2Unit() const
{
    const int f = channel(m_measureItemC2).function;
    return f == PABasicItem::ItemTime ? QStringLiteral("sec") : PABasicItem::itemUnit(f);
}

int Trend::enabledCount(uint mask) const
{
    int n = 0;
    // Counts channels that are both asked for and enabled: mask 0x0F with source 0x05 gives 2.
    for (int k = 0; k < ChannelCount; ++k)
        if (mask & m_trendSource & (1u << k))
            ++n;
    return n;
}

uint Trend::resolution() const
{
    return m_analyzer ? m_analyzer->resolution() : 4u;
}

int Trend::trendFunction(uchar channel) const
{
    // The parameter hides the method of the same name, hence this->. That method bounds the
    // number, so 200 reads the last channel.
    return this->channel(channel).function;
}

int Trend::trendElement(uchar channel) const
{
    return this->channel(channel).element;
}

uint Trend::trendOrder(uchar channel) const
{
    return this->channel(channel).order;
}

Trend::ScaleMode Trend::trendScaleMode(uchar channel) const
{
    return this->channel(channel).scaleMode;
}

double Trend::trendUpperScale(uchar channel) const
{
    return this->channel(channel).upperScale;
}

double Trend::trendLowerScale(uchar channel) const
{
    return this->channel(channel).lowerScale;
}
