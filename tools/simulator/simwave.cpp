/*
 * Keeps the wave screen's settings in step with the commands and draws the screen into a data
 * frame. SimWaveState::apply checks the argument, then updates the settings map and, for time base
 * and trigger, also the state's own fields. SimWave::fill later reads these fields: it asks
 * triggerTime where the screen starts, fetches dense samples through the caller's sampler and
 * reduces them to one lowest and highest value per point. Without a trigger it either repeats the
 * previous waveforms or runs free from the current time.
 */
#include "simwave.h"

#include "simlayout.h"

#include <algorithm>
#include <cmath>

using namespace SimLayout;

namespace {

// 1001 points span 1000 intervals, which is why the divisions below use one less.
constexpr int kScreenPoints = 1001;
// Sets how far the trigger search reaches and how densely a point's interval is sampled.
constexpr double kFrequency = 50.0;
// The order is relied on elsewhere: the index halved is the element, odd means current, and the
// index is also the bit in the WaveSource mask.
const char* const kTraceNames[6] = {"U1", "I1", "U2", "I2", "U3", "I3"};

int traceIndex(const QByteArray& name)
{
    const QByteArray n = name.trimmed().toUpper();
    for (int k = 0; k < 6; ++k) {
        if (n == kTraceNames[k])
            return k;
    }
    return -1;
}

// "50ms", "2s", "500us" in microseconds; 0 when it is none.
int timeBaseMicroseconds(const QByteArray& text)
{
    // The two-letter units are tested first because they also end in "s". A bare number counts as
    // microseconds.
    QByteArray t = text.trimmed().toLower();
    double scale = 1.0;
    if (t.endsWith("us")) {
        t.chop(2);
    } else if (t.endsWith("ms")) {
        t.chop(2);
        scale = 1000.0;
    } else if (t.endsWith("s")) {
        t.chop(1);
        scale = 1000000.0;
    }
    bool ok = false;
    const double v = t.toDouble(&ok) * scale;
    // The upper limit keeps the conversion within int. "50ms" gives 50 * 1000 = 50000; a value
    // below 1 gives 0, which the caller refuses.
    return ok && v >= 1 && v <= 2.0e9 ? int(v) : 0;
}

QString flag(const QByteArray& arg)
{
    return arg.trimmed() == "1" ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

bool SimWaveState::apply(const QByteArray& command, QMap<QString, QString>& overrides)
{
    QByteArray c = command.trimmed();
    // A leading colon is optional, so both spellings reach the same branch.
    if (c.startsWith(':'))
        c = c.mid(1);
    const QByteArray u = c.toUpper();
    if (!u.startsWith("DISPLAY:WAVE:"))
        return false;
    const int blank = c.indexOf(' ');
    const QByteArray head = blank < 0 ? u : u.left(blank);
    const QByteArray arg = blank < 0 ? QByteArray() : c.mid(blank + 1).trimmed();
    auto key = [](const char* k) { return QStringLiteral("GUI/Wave/") + QLatin1String(k); };
    // Shared by the branches that take a whole number. Those that take a real number overwrite the
    // flag with their own conversion.
    bool ok = false;
    const int number = arg.toInt(&ok);

    if (head == "DISPLAY:WAVE:TIME") {
        const int us = timeBaseMicroseconds(arg);
        if (us <= 0)
            return false;
        timeDivUs = us;
        // The key holds the whole screen, ten divisions. The product is 64 bits wide because 2.0e9
        // * 10 does not fit an int.
        overrides.insert(key("PeriodLength"), QString::number(qint64(us) * 10));
    } else if (head == "DISPLAY:WAVE:TRIGGER:MODE") {
        if (!ok || number < 1 || number > 3)
            return false;
        // The command counts modes from 1, the state and the key from 0.
        triggerMode = number - 1;
        overrides.insert(key("IsTriggerType"), QString::number(triggerMode));
    } else if (head == "DISPLAY:WAVE:TRIGGER:SLOPE") {
        if (!ok || number < 1 || number > 3)
            return false;
        // Unlike the mode, the slope stays 1 to 3 in the state, which triggerTime relies on; only
        // the key counts from 0.
        slope = number;
        overrides.insert(key("TriggerPole"), QString::number(slope - 1));
    } else if (head == "DISPLAY:WAVE:TRIGGER:SOURCE") {
        const int k = traceIndex(arg);
        if (k < 0)
            return false;
        source = k;
        overrides.insert(key("TriggerSource"), QString::number(k));
    } else if (head == "DISPLAY:WAVE:TRIGGER:LEVEL") {
        const double v = arg.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
        level = v;
        // The state keeps percent and the key a fraction: 50 is stored as 0.5.
        overrides.insert(key("TriggerThreshold"), QString::number(v / 100, 'g', 8));
    } else if (head == "DISPLAY:WAVE:SHOW:LABEL") {
        overrides.insert(key("IsWaveInfoOn"), flag(arg));
    } else if (head == "DISPLAY:WAVE:SHOW:SCALE") {
        overrides.insert(key("IsScalingOn"), flag(arg));
    } else if (head == "DISPLAY:WAVE:SHOW:STYLE" || head == "DISPLAY:WAVE:SHOW:BACK") {
        if (!ok || number < 1)
            return false;
        overrides.insert(key(head.endsWith("STYLE") ? "WaveStyle" : "BackGrooundStyle"), QString::number(number - 1));
    } else if (head == "DISPLAY:WAVE:CURSOR:STATE") {
        overrides.insert(key("IsCursorOn"), flag(arg));
    } else if (head == "DISPLAY:WAVE:CURSOR:LINKAGE") {
        overrides.insert(key("IsCursorConnected"), flag(arg));
    } else if (head == "DISPLAY:WAVE:CURSOR:C1+ITEM" || head == "DISPLAY:WAVE:CURSOR:C2XITEM") {
        const int k = traceIndex(arg);
        if (k < 0)
            return false;
        overrides.insert(key(head.contains("C1") ? "CursorOneObject" : "CursorTwoObject"), QString::number(k));
    } else if (head == "DISPLAY:WAVE:CURSOR:C1+POS" || head == "DISPLAY:WAVE:CURSOR:C2XPOS") {
        if (!ok)
            return false;
        overrides.insert(key(head.contains("C1") ? "CursorOnePosition" : "CursorTwoPosition"), QString::number(number));
    } else if (head == "DISPLAY:WAVE:ITEM:ZOOM" || head == "DISPLAY:WAVE:ITEM:OFFSET") {
        // "U1, 2.0": the trace and its zoom, or its offset in percent.
        const QList<QByteArray> parts = arg.split(',');
        // A wrong number of parts gives -1, which refuses the command even if the flag is still
        // true from the conversion above.
        const int k = parts.size() == 2 ? traceIndex(parts[0]) : -1;
        const double v = parts.size() == 2 ? parts[1].trimmed().toDouble(&ok) : 0.0;
        if (k < 0 || !ok)
            return false;
        const bool zoom = head.endsWith("ZOOM");
        // "I2, 50" as an offset has index 3, so it goes to Wave1CurrentDiff as 0.5. A zoom is
        // stored undivided.
        const QString which = (k % 2) ? (zoom ? QStringLiteral("CurrentScale") : QStringLiteral("CurrentDiff"))
                                      : (zoom ? QStringLiteral("VoltScale") : QStringLiteral("VoltDiff"));
        overrides.insert(QStringLiteral("GUI/Wave/Wave%1%2").arg(k / 2).arg(which),
                         QString::number(zoom ? v : v / 100, 'g', 8));
    } else if (head == "DISPLAY:WAVE:ITEM") {
        const QList<QByteArray> parts = arg.split(',');
        if (parts.size() != 2)
            return false;
        const bool on = parts[1].trimmed() == "1";
        // Six bits, one per trace, all on when nothing is stored yet. Switching I2 off clears bit
        // 3 and turns 63 into 55.
        int mask = overrides.value(key("WaveSource"), QStringLiteral("63")).toInt() & 63;
        if (parts[0].trimmed().toUpper() == "ALL") {
            mask = on ? 63 : 0;
        } else {
            const int k = traceIndex(parts[0]);
            if (k < 0)
                return false;
            mask = on ? (mask | (1 << k)) : (mask & ~(1 << k));
        }
        overrides.insert(key("WaveSource"), QString::number(mask));
    } else {
        return false;
    }
    return true;
}

namespace SimWave {

double triggerTime(const SimWaveState& wave, double now, double hz, const Sampler& sample,
                   const std::array<double, 6>& fullScale)
{
    // A source outside 0 to 5 must stop here, since it indexes the full-scale array next.
    if (wave.triggerMode == 2 || wave.source < 0 || wave.source > 5 || hz <= 0)
        return -1.0;
    const double level = wave.level / 100.0 * fullScale[size_t(wave.source)];
    constexpr int perPeriod = 512;
    const double step = 1.0 / (hz * perPeriod);
    std::vector<double> s;
    // The extra sample closes the last interval: 1025 samples make exactly two periods of 512
    // steps.
    sample(wave.source, now, step, 2 * perPeriod + 1, s);
    for (size_t i = 1; i < s.size(); ++i) {
        // Strict on the earlier sample and inclusive on the later one, so a sample lying exactly
        // on the level counts once. It also means the two samples differ, which keeps the division
        // below from being by zero.
        const bool rising = s[i - 1] < level && s[i] >= level;
        const bool falling = s[i - 1] > level && s[i] <= level;
        if ((rising && wave.slope != 2) || (falling && wave.slope != 1)) {
            // Straight-line interpolation between the two samples: from 8 to 12 with the level at
            // 10 the fraction is 0.5, half a step after the earlier one.
            const double frac = (level - s[i - 1]) / (s[i] - s[i - 1]);
            return now + (double(i - 1) + frac) * step;
        }
    }
    return -1.0;
}

void fill(QByteArray& f, const SimWaveState& wave, int elements, double now, const Sampler& sample,
          const std::array<double, 6>& fullScale, const QByteArray& previous)
{
    double start = triggerTime(wave, now, kFrequency, sample, fullScale);
    // A negative start means no event, which works as long as the current time is not negative.
    // The size check lets the copy use the same offsets in both frames; an empty previous frame
    // fails it and the screen runs free.
    if (start < 0 && wave.triggerMode == 1 && previous.size() == f.size()) {
        // Normal trigger without an event: the screen keeps what it had.
        for (int e = 0; e < elements; ++e) {
            const int block = Frame::elementBlock(e);
            std::copy(previous.constData() + block, previous.constData() + block + Block::Record,
                      f.data() + block);
        }
        return;
    }
    // Reached with the trigger off, in auto mode without an event, and in normal mode without a
    // usable previous frame.
    if (start < 0)
        start = now; // free running

    // Each point is the vertical stroke from the lowest to the highest value
    // over its share of the screen's time span, so neighbouring strokes meet
    // and a long time base shows the signal's envelope.
    const double span = double(wave.timeDivUs) * 10 / 1e6;
    const double dt = span / (kScreenPoints - 1);
    // About 16 samples per signal period, held between 2 and 64 per point. At 5000 us per division
    // a point covers 50 us and gets 2; at 2 s it covers 20 ms and gets 16. The upper limit caps a
    // trace at 64001 samples.
    const int sub = std::clamp(int(std::ceil(dt * kFrequency * 16)), 2, 64);
    const int count = (kScreenPoints - 1) * sub + 1;
    std::vector<double> s;
    for (int e = 0; e < elements; ++e) {
        const int block = Frame::elementBlock(e);
        putI32(f, block + Block::HasWave, 1);
        putI32(f, block + Block::ScreenPoints, kScreenPoints);
        putI32(f, block + Block::ValidPoints, kScreenPoints);
        for (int current = 0; current < 2; ++current) {
            // Every trace starts at the same instant, so the phase between voltages and currents
            // is kept on the screen.
            sample(2 * e + current, start, dt / sub, count, s);
            const int base = block + (current ? Block::CurrentPoints : Block::VoltagePoints);
            for (int k = 0; k < kScreenPoints; ++k) {
                // Half an interval to each side of the point, cut off at both ends of the samples.
                // With 16 per point, point 1 takes 8 to 24 and point 2 takes 24 to 40, sharing
                // sample 24.
                const int from = std::max(0, k * sub - sub / 2);
                const int to = std::min(count - 1, k * sub + sub / 2);
                const auto range = std::minmax_element(s.begin() + from, s.begin() + to + 1);
                // The lowest value comes first and the highest four bytes after it.
                putF32(f, base + k * Block::PointSize, float(*range.first));
                putF32(f, base + k * Block::PointSize + 4, float(*range.second));
            }
        }
    }
}

} // namespace SimWave
