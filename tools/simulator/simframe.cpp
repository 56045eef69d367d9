/*
 * Synthesizes the instrument's binary blocks: a full measurement frame, a configuration block and
 * a status record, each a zero-filled array into which values are put at layout offsets. A frame
 * is computed from a harmonic model of up to three elements, whose voltages and currents yield the
 * readings, powers, harmonic rows and waveforms. The element loop has to run first, since the
 * waveforms, the sum record and the sum vectors use its results. Clock, noise state, energy
 * counters and the last frame persist between calls, so successive frames form one continuous
 * signal.
 */
#include "simframe.h"

#include "simlayout.h"
#include "simtrend.h"

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace SimLayout;

namespace {

constexpr double kNominalVoltage = 230.0;
constexpr double kFrequency = 50.0;
// Caps the sine work per sample. RMS values and powers are summed over all orders in use and do
// not depend on this limit.
constexpr int kWaveOrders = 15;       // orders drawn into the waveforms
// Leaves about 26 samples for one cycle of order 15, the highest order drawn.
constexpr int kPeriodSamples = 400;   // samples of one period for peaks and means
// Degrees per radian: multiply to get degrees, divide to get radians.
constexpr double kDeg = 180.0 / M_PI;

const double kCurrent[3] = {2.4, 2.7, 3.1}; // fundamental amperes per element
const double kLag[3] = {25.0, 30.0, 35.0};  // load angle per element, degrees
const double kVoltPhase[3] = {0.0, -120.0, 120.0};

// Relative magnitude of harmonic order h (fundamental 1).
double voltageShare(int h)
{
    // Odd orders dominate: order 3 is 0.05 / 3^1.5, about 0.0096 of the fundamental, while order 2
    // is only 0.0004. The check for zero and below keeps order 0 from reaching the division; DC is
    // modelled separately.
    if (h == 1)
        return 1.0;
    if (h <= 0)
        return 0.0;
    if (h % 2)
        return 0.05 / std::pow(h, 1.5);
    return 0.0008 / h;
}

double currentShare(int h)
{
    // Same shape as the voltage but far more distorted: order 3 is 0.40 / 3^1.3, about 0.096 of
    // the fundamental.
    if (h == 1)
        return 1.0;
    if (h <= 0)
        return 0.0;
    if (h % 2)
        return 0.40 / std::pow(h, 1.3);
    return 0.004 / h;
}

// Phase of order h of the voltage and the current's lag behind it, degrees.
double voltageHarmPhase(int h)
{
    // Zero for the fundamental, so the element's own angle alone places it; order 3 gets 20
    // degrees.
    return 10.0 * (h - 1);
}
double currentLag(int h, int e)
{
    // Grows by 4 degrees per order from the element's load angle. For element 0, order 3 lags 33
    // degrees and order 100 lags 421, which is why stored angles go through wrap180.
    return kLag[e] + 4.0 * (h - 1);
}

// Result lies in [-180, 180). 421 becomes 61, and 180 itself becomes -180. fmod keeps the sign of
// its input, so -200 first gives -20 and needs the extra turn to end at 160.
double wrap180(double deg)
{
    deg = std::fmod(deg + 180.0, 360.0);
    if (deg < 0)
        deg += 360.0;
    return deg - 180.0;
}

// Signal model of one element. Magnitudes are RMS values and angles are degrees. A default one has
// zero amplitudes and DC parts, so an element that was never filled in samples as a flat zero
// line.
struct Element
{
    double f = kFrequency;
    double u1 = 0, i1 = 0; // fundamental rms
    double udc = 0, idc = 0;
    double theta = 0; // voltage phase, degrees
    int e = 0;
    int orders = 15; // highest order present in the signal

    double uh(int h) const { return u1 * voltageShare(h); }
    double ih(int h) const { return i1 * currentShare(h); }
    // Shifting the fundamental by theta shifts order h by h times theta, as a pure time delay
    // would. Order 3 of the elements at -120 and 120 degrees therefore turns by full circles and
    // lines up with element 0.
    double uPhase(int h) const { return h * theta + voltageHarmPhase(h); }
    double iPhase(int h) const { return uPhase(h) - currentLag(h, e); }

    // count samples from t0 in steps of step, by rotating each order's
    // phasor instead of calling sin() per sample.
    void sample(bool current, double t0, double step, int count, std::vector<double>& out) const
    {
        // Starts every sample at the DC part; the orders are then added on top.
        out.assign(size_t(count), current ? idc : udc);
        for (int h = 1; h <= std::min(orders, kWaveOrders); ++h) {
            // Magnitudes are RMS, so the square root of 2 turns them into sine peaks.
            const double amp = M_SQRT2 * (current ? ih(h) : uh(h));
            const double phase0 = 2 * M_PI * h * f * t0 + (current ? iPhase(h) : uPhase(h)) / kDeg;
            // Angle that order h advances per sample. Its sine and cosine are computed once, and
            // the loop applies them through the angle addition formulas.
            const double d = 2 * M_PI * h * f * step;
            const double cd = std::cos(d), sd = std::sin(d);
            double c = std::cos(phase0), s = std::sin(phase0);
            for (int k = 0; k < count; ++k) {
                out[size_t(k)] += amp * s;
                // Held in a temporary because the next line still needs the old cosine.
                const double nc = c * cd - s * sd;
                s = s * cd + c * sd;
                c = nc;
            }
        }
    }
};

// Running sums over the elements. The sum record later divides voltages, currents and distortion
// by the element count but writes the powers as plain sums.
struct Totals
{
    double urms = 0, irms = 0, p = 0, q = 0, s = 0;
    double uthd = 0, ithd = 0;
};


} // namespace

// Steps a linear congruential generator and scales 16 of its bits: 0 gives -1, 32768 gives 0 and
// 65535 just under 1. The state is shared by all callers, so adding, removing or reordering a call
// changes every later jittered value.
double SimFrameBuilder::noise()
{
    // Small deterministic jitter in [-1, 1).
    m_noise = m_noise * 1103515245u + 12345u;
    return ((m_noise >> 8) & 0xFFFF) / 32768.0 - 1.0;
}

// Advances the simulated instrument by dtSeconds and returns the resulting frame. All state
// changes happen here, so each call counts as one update even when the time step is zero.
QByteArray SimFrameBuilder::next(const SimScene& scene, double dtSeconds)
{
    // Hold repeats the previous frame byte for byte, with clock, update counter and integration
    // standing still. If no frame exists yet, one is built even on hold.
    if (scene.hold && !m_last.isEmpty())
        return m_last;

    // Zero fill matters: blocks of absent elements, harmonic rows that are switched off and unused
    // delta values are simply never written.
    QByteArray f(Frame::Size, '\0');
    m_time += std::max(0.0, dtSeconds);
    ++m_frames;
    ++m_counter;
    // The element arrays have three entries, and the averages below divide by this count, so it
    // must stay between 1 and 3.
    const int elements = std::clamp(scene.elementCount, 1, 3);
    const int maxOrder = scene.threeCard ? 50 : 100;
    // Drifts slowly around 50 Hz, one swing taking about 44 frames, and stays within roughly 0.022
    // Hz of it.
    const double freq = kFrequency + 0.02 * std::sin(m_frames / 7.0) + 0.002 * noise();
    // 0 integrates and 2 clears time and energies; any other state leaves the accumulated values
    // as they are, and they are still reported.
    const bool integrating = scene.integration == 0;
    if (scene.integration == 2) {
        m_wp = m_ws = m_wq = m_q = {{0, 0, 0}};
        m_integMs = 0;
    }
    if (integrating)
        m_integMs += dtSeconds * 1000.0;
    // Raised only in a frame that finds the limit reached, and cleared again at the next frame
    // that is built.
    m_timeUp = false;
    if (integrating && scene.integLimitMs > 0 && m_integMs >= scene.integLimitMs) {
        // Keeps the overshoot so that periods do not drift: with a limit of 10000 ms, a time of
        // 10050 ms carries 50 ms into the next period.
        if (scene.integContinuous) {
            // Continuous integration starts its next period from zero.
            m_integMs = std::fmod(m_integMs, scene.integLimitMs);
            m_wp = m_ws = m_wq = m_q = {{0, 0, 0}};
        } else {
            // Pins the reported time to the limit. The integrating flag was fixed earlier, so the
            // energy of this frame's step is still added below.
            m_integMs = scene.integLimitMs;
            m_timeUp = true;
        }
    }

    // Declared outside the loop because the waveform callback samples these elements again
    // afterwards.
    Element el[3];
    Totals tot;
    std::vector<double> uWave, iWave;
    // Per-order sums over all elements, filled with the harmonic rows and read by the sum record.
    double sumU[Harm::RowCount] = {}, sumI[Harm::RowCount] = {}, sumP[Harm::RowCount] = {},
           sumQ[Harm::RowCount] = {};

    for (int e = 0; e < elements; ++e) {
        Element& x = el[e];
        x.e = e;
        x.f = freq;
        // The order of these assignments fixes which noise value each quantity receives.
        x.u1 = kNominalVoltage * SimTrend::voltageFactor(m_time) * (1.0 + 0.001 * noise());
        x.i1 = kCurrent[e] * scene.amplitudeScale * SimTrend::loadFactor(m_time, e) * (1.0 + 0.004 * noise());
        x.udc = 0.05 + 0.01 * noise();
        x.idc = 0.002 + 0.0005 * noise();
        x.theta = kVoltPhase[e];
        x.orders = maxOrder;

        const int block = Frame::elementBlock(e);
        const int rec = block + Block::Record;

        const double t0 = m_time;

        // One period sampled for peaks and means.
        double uMax = -1e9, uMin = 1e9, iMax = -1e9, iMin = 1e9, pMax = -1e9, pMin = 1e9;
        double uAbs = 0, iAbs = 0;
        // The step is chosen so that 400 samples span exactly one period, 50 microseconds each at
        // 50 Hz. A partial cycle would bias the rectified means. Voltage and current must use the
        // same instants, because their products give the power peaks.
        x.sample(false, t0, 1.0 / (freq * kPeriodSamples), kPeriodSamples, uWave);
        x.sample(true, t0, 1.0 / (freq * kPeriodSamples), kPeriodSamples, iWave);
        for (int k = 0; k < kPeriodSamples; ++k) {
            const double u = uWave[size_t(k)], i = iWave[size_t(k)];
            uMax = std::max(uMax, u);
            uMin = std::min(uMin, u);
            iMax = std::max(iMax, i);
            iMin = std::min(iMin, i);
            pMax = std::max(pMax, u * i);
            pMin = std::min(pMin, u * i);
            uAbs += std::fabs(u);
            iAbs += std::fabs(i);
        }
        uAbs /= kPeriodSamples;
        iAbs /= kPeriodSamples;

        double uac2 = 0, iac2 = 0, p = x.udc * x.idc, qh = 0, uHarm2 = 0, iHarm2 = 0, kNum = 0;
        for (int h = 1; h <= maxOrder; ++h) {
            const double U = x.uh(h), I = x.ih(h), lag = currentLag(h, e) / kDeg;
            uac2 += U * U;
            iac2 += I * I;
            p += U * I * std::cos(lag);
            qh += U * I * std::sin(lag);
            if (h > 1) {
                uHarm2 += U * U;
                iHarm2 += I * I;
            }
            kNum += double(h) * h * I * I;
        }
        const double uac = std::sqrt(uac2), iac = std::sqrt(iac2);
        const double urms = std::sqrt(uac2 + x.udc * x.udc), irms = std::sqrt(iac2 + x.idc * x.idc);
        const double s = urms * irms;
        // Non-active power left over from S and P, so it includes distortion and is never
        // negative. The max guards the root against a slightly negative difference from rounding.
        const double q = std::sqrt(std::max(0.0, s * s - p * p));

        putF32(f, rec + Rec::Urms, float(urms));
        putF32(f, rec + Rec::Urmn, float(uAbs));
        // Rectified mean scaled by pi / (2 * sqrt 2), about 1.11, so that a pure sine reads its
        // RMS value: 230 V has a mean of about 207.1 V, which scales back to 230.
        putF32(f, rec + Rec::Umn, float(uAbs * M_PI / (2 * M_SQRT2)));
        putF32(f, rec + Rec::Udc, float(x.udc));
        putF32(f, rec + Rec::Uac, float(uac));
        putF32(f, rec + Rec::UpeakPos, float(uMax));
        putF32(f, rec + Rec::UpeakNeg, float(uMin));
        putF32(f, rec + Rec::FreqU, float(freq));
        // Crest factor from the larger of the two peak magnitudes, since DC and even orders make
        // the halves differ.
        putF32(f, rec + Rec::CfU, float(std::max(uMax, -uMin) / urms));
        putF32(f, rec + Rec::Irms, float(irms));
        putF32(f, rec + Rec::Irmn, float(iAbs));
        putF32(f, rec + Rec::Imn, float(iAbs * M_PI / (2 * M_SQRT2)));
        putF32(f, rec + Rec::Idc, float(x.idc));
        putF32(f, rec + Rec::Iac, float(iac));
        putF32(f, rec + Rec::IpeakPos, float(iMax));
        putF32(f, rec + Rec::IpeakNeg, float(iMin));
        putF32(f, rec + Rec::FreqI, float(freq));
        putF32(f, rec + Rec::CfI, float(std::max(iMax, -iMin) / irms));

        // Three power calculation modes: total, fundamental only, and the
        // sum of the per-order reactive powers.
        const double p1 = x.uh(1) * x.ih(1) * std::cos(kLag[e] / kDeg);
        const double q1 = x.uh(1) * x.ih(1) * std::sin(kLag[e] / kDeg);
        // Rows hold P, Q and S. The first derives Q from S and P; the other two derive S from P
        // and Q, so S squared equals P squared plus Q squared in each.
        const double groups[3][3] = {{p, q, s}, {p1, q1, std::hypot(p1, q1)}, {p, qh, std::hypot(p, qh)}};
        for (int g = 0; g < 3; ++g) {
            const int pg = rec + Rec::powerGroup(g);
            const double gp = groups[g][0], gq = groups[g][1], gs = groups[g][2];
            // Zero apparent power yields a factor of 0, and so an angle of 90 degrees, instead of
            // a division by zero.
            const double gl = gs > 0 ? gp / gs : 0;
            putF32(f, pg + Rec::P, float(gp));
            putF32(f, pg + Rec::Q, float(gq));
            putF32(f, pg + Rec::S, float(gs));
            // Rounding can push the ratio just past 1, where acos would return NaN, hence the
            // clamp.
            putF32(f, pg + Rec::Fai, float(std::acos(std::clamp(gl, -1.0, 1.0)) * kDeg));
            putF32(f, pg + Rec::Lambda, float(gl));
            putF32(f, pg + Rec::Pc, float(gp));
            putF32(f, pg + Rec::PpeakPos, float(pMax));
            putF32(f, pg + Rec::PpeakNeg, float(pMin));
        }

        if (integrating) {
            // Energies are in hours: 1000 W over a step of 0.1 s adds about 0.028 Wh. The charge
            // counter uses the RMS current.
            const double hours = dtSeconds / 3600.0;
            m_wp[e] += p * hours;
            m_ws[e] += s * hours;
            m_wq[e] += q * hours;
            m_q[e] += irms * hours;
        }
        putI64(f, rec + Rec::IntegTimeMs, qint64(m_integMs));
        putF32(f, rec + Rec::WP, float(m_wp[e]));
        // The positive part carries the whole total and the negative part stays zero.
        putF32(f, rec + Rec::WPpos, float(m_wp[e]));
        putF32(f, rec + Rec::WPneg, 0.0f);
        putF32(f, rec + Rec::WS, float(m_ws[e]));
        putF32(f, rec + Rec::WQ, float(m_wq[e]));
        putF32(f, rec + Rec::Q_, float(m_q[e]));
        putF32(f, rec + Rec::QPos, float(m_q[e]));
        putF32(f, rec + Rec::QNeg, 0.0f);

        // Distortion is relative to the fundamental, not to the total RMS; DC is left out of the
        // harmonic sums.
        const double uthd = 100.0 * std::sqrt(uHarm2) / x.uh(1);
        const double ithd = 100.0 * std::sqrt(iHarm2) / x.ih(1);
        // With harmonics off, this whole area of the record stays zero, including the row count.
        if (scene.harmonics) {
            putI32(f, rec + Rec::HarmCount, maxOrder + 2);
            putF32(f, rec + Rec::Uthd, float(uthd));
            putF32(f, rec + Rec::Uthf, float(uthd * 0.8));
            putF32(f, rec + Rec::Utif, float(12.0 + uthd));
            putF32(f, rec + Rec::Hvf, float(uthd * 0.35));
            putF32(f, rec + Rec::Ithd, float(ithd));
            putF32(f, rec + Rec::Ithf, float(ithd * 0.8));
            putF32(f, rec + Rec::Itif, float(20.0 + ithd));
            putF32(f, rec + Rec::Hcf, float(ithd * 0.3));
            putF32(f, rec + Rec::Pthd, float(100.0 * (p - p1) / p1));
            // Squared currents weighted by order squared over the plain sum, so a pure sine gives
            // 1.
            putF32(f, rec + Rec::KFactor, float(kNum / iac2));

            // Also bounded by the row capacity, which is the size of the per-order sum arrays
            // indexed below.
            const int rows = std::min(Harm::RowCount, maxOrder + 2);
            for (int n = 0; n < rows; ++n) {
                const int r = rec + Harm::row(n);
                const double U = n == 0 ? x.udc : x.uh(n);
                const double I = n == 0 ? x.idc : x.ih(n);
                const double lag = n == 0 ? 0.0 : wrap180(currentLag(n, e));
                const double hp = U * I * std::cos(lag / kDeg), hq = U * I * std::sin(lag / kDeg);
                putF32(f, r + Harm::U, float(U));
                putF32(f, r + Harm::FaiU, float(n <= 1 ? 0.0 : wrap180(voltageHarmPhase(n))));
                putF32(f, r + Harm::Uhdf, float(100.0 * U / x.uh(1)));
                putF32(f, r + Harm::I, float(I));
                // Order 3 of element 0 gives 20 - 33 = -13 degrees. DC and the fundamental are
                // written as 0; the fundamental's lag appears in the row's Fai field instead.
                putF32(f, r + Harm::FaiI,
                       float(n <= 1 ? 0.0 : wrap180(voltageHarmPhase(n) - currentLag(n, e))));
                putF32(f, r + Harm::Ihdf, float(100.0 * I / x.ih(1)));
                putF32(f, r + Harm::P, float(hp));
                putF32(f, r + Harm::Q, float(hq));
                putF32(f, r + Harm::S, float(U * I));
                putF32(f, r + Harm::Lambda, float(std::cos(lag / kDeg)));
                putF32(f, r + Harm::Fai, float(lag));
                putF32(f, r + Harm::Phdf, float(100.0 * hp / p1));
                // Impedances need a current to divide by; without one the fields keep their zeros.
                if (I > 0) {
                    const double z = U / I;
                    putF32(f, r + Harm::Z, float(z));
                    putF32(f, r + Harm::Rs, float(z * std::cos(lag / kDeg)));
                    putF32(f, r + Harm::Xs, float(z * std::sin(lag / kDeg)));
                }
                // The parallel values divide by P and Q, so near-zero powers are skipped. The DC
                // row, for example, never gets an Xp.
                if (std::fabs(hp) > 1e-12)
                    putF32(f, r + Harm::Rp, float(U * U / hp));
                if (std::fabs(hq) > 1e-12)
                    putF32(f, r + Harm::Xp, float(U * U / hq));
                sumU[n] += U;
                sumI[n] += I;
                sumP[n] += hp;
                sumQ[n] += hq;
            }
        }

        // Vector area of the element: record 0 its voltage, record 1 its current.
        const int va = rec + Vec::ElementArea;
        // Arrow lengths are fractions of the selected range, so voltage and current fit the same
        // diagram.
        const double ur = urms / scene.voltRange[e], ir = irms / scene.curRange[e];
        // The current arrow trails its voltage by the load angle: element 1 points to -120 - 30 =
        // -150 degrees.
        const double uAng = x.theta / kDeg, iAng = (x.theta - kLag[e]) / kDeg;
        putF32(f, va + Vec::PhiU1, float(x.theta));
        putF32(f, va + Vec::PhiU1I1, float(kLag[e]));
        putF32(f, va + Vec::record(0) + Vec::X2, float(ur * std::cos(uAng)));
        putF32(f, va + Vec::record(0) + Vec::Y2, float(ur * std::sin(uAng)));
        putF32(f, va + Vec::record(1) + Vec::X2, float(ir * std::cos(iAng)));
        putF32(f, va + Vec::record(1) + Vec::Y2, float(ir * std::sin(iAng)));

        tot.urms += urms;
        tot.irms += irms;
        tot.p += p;
        tot.q += q;
        tot.s += s;
        tot.uthd += uthd;
        tot.ithd += ithd;

        putU32(f, Trailer::voltRange(e), quint32(scene.voltRangeIndex[e]) & 0xFF);
        putU32(f, Trailer::curRange(e), quint32(scene.curRangeIndex[e]) & 0xFF);
    }

    // Waveforms over the screen's time span, from the trigger when one is set.
    std::array<double, 6> fullScale{};
    // Entries alternate voltage and current per element, matching the channel numbering of the
    // callback. All three elements are filled in, whatever the element count.
    for (int e = 0; e < 3; ++e) {
        fullScale[size_t(2 * e)] = 3.0 * scene.voltRange[size_t(e)];
        fullScale[size_t(2 * e + 1)] = 3.0 * scene.curRange[size_t(e)];
    }
    // Runs after the element loop, because the callback samples the filled elements: channel 3 is
    // element 1, current. m_last still holds the previous frame at this point, or is empty on the
    // first call.
    SimWave::fill(
        f, scene.wave, elements, m_time,
        [&el](int k, double t0, double step, int count, std::vector<double>& out) {
            el[k / 2].sample(k % 2 == 1, t0, step, count, out);
        },
        fullScale, m_last);

    // Sigma record.
    const int sig = Frame::SigmaRecord;
    const double n = elements;
    // Overall power factor from the summed powers, not an average of the elements' factors.
    const double sl = tot.s > 0 ? tot.p / tot.s : 0;
    putF32(f, sig + Rec::Urms, float(tot.urms / n));
    putF32(f, sig + Rec::Uac, float(tot.urms / n));
    putF32(f, sig + Rec::Irms, float(tot.irms / n));
    putF32(f, sig + Rec::Iac, float(tot.irms / n));
    putF32(f, sig + Rec::FreqU, float(freq));
    putF32(f, sig + Rec::FreqI, float(freq));
    // All three calculation modes get the same totals here, unlike in the element records.
    for (int g = 0; g < 3; ++g) {
        const int pg = sig + Rec::powerGroup(g);
        putF32(f, pg + Rec::P, float(tot.p));
        putF32(f, pg + Rec::Q, float(tot.q));
        putF32(f, pg + Rec::S, float(tot.s));
        putF32(f, pg + Rec::Lambda, float(sl));
        putF32(f, pg + Rec::Fai, float(std::acos(std::clamp(sl, -1.0, 1.0)) * kDeg));
        putF32(f, pg + Rec::Pc, float(tot.p));
    }
    // Taken from the accumulators after the loop, so this frame's step is included.
    double wp = 0, ws = 0, wq = 0, q = 0;
    for (int e = 0; e < elements; ++e) {
        wp += m_wp[e];
        ws += m_ws[e];
        wq += m_wq[e];
        q += m_q[e];
    }
    putI64(f, sig + Rec::IntegTimeMs, qint64(m_integMs));
    putF32(f, sig + Rec::WP, float(wp));
    putF32(f, sig + Rec::WPpos, float(wp));
    putF32(f, sig + Rec::WS, float(ws));
    putF32(f, sig + Rec::WQ, float(wq));
    putF32(f, sig + Rec::Q_, float(q));
    putF32(f, sig + Rec::QPos, float(q));
    if (scene.harmonics) {
        putI32(f, sig + Rec::HarmCount, maxOrder + 2);
        putF32(f, sig + Rec::Uthd, float(tot.uthd / n));
        putF32(f, sig + Rec::Ithd, float(tot.ithd / n));
        const int rows = std::min(Harm::RowCount, maxOrder + 2);
        for (int k = 0; k < rows; ++k) {
            const int r = sig + Harm::row(k);
            // Built from the summed P and Q, so the row's factor agrees with them; it is not the
            // sum of the elements' S values.
            const double hs = std::hypot(sumP[k], sumQ[k]);
            putF32(f, r + Harm::U, float(sumU[k] / n));
            putF32(f, r + Harm::I, float(sumI[k] / n));
            putF32(f, r + Harm::P, float(sumP[k]));
            putF32(f, r + Harm::Q, float(sumQ[k]));
            putF32(f, r + Harm::S, float(hs));
            putF32(f, r + Harm::Lambda, float(hs > 0 ? sumP[k] / hs : 0));
        }
    }

    // Delta values: line-to-line voltages and the neutral current.
    const double uLine = std::sqrt(3.0) * tot.urms / n;
    // Codes 1 and 2 fill one line voltage and code pair 3 and 4 all three plus the delta powers;
    // any other wiring leaves the area zero.
    if (scene.wiring == 1 || scene.wiring == 2) {
        putF32(f, sig + Delta::U1, float(uLine));
        putF32(f, sig + Delta::I_w12, float(0.3 + 0.01 * noise()));
    } else if (scene.wiring == 3 || scene.wiring == 4) {
        putF32(f, sig + Delta::U1, float(uLine * (1 + 0.001 * noise())));
        putF32(f, sig + Delta::U2, float(uLine * (1 + 0.001 * noise())));
        putF32(f, sig + Delta::U3, float(uLine * (1 + 0.001 * noise())));
        putF32(f, sig + Delta::I_w34, float(0.6 + 0.01 * noise()));
        putF32(f, sig + Delta::P1, float(tot.p / 3));
        putF32(f, sig + Delta::P2, float(tot.p / 3));
        putF32(f, sig + Delta::P3, float(tot.p / 3));
        putF32(f, sig + Delta::PSigma, float(tot.p));
        putF32(f, sig + Delta::USigma, float(uLine));
    }

    // Sum vector area: U1, U2, U3, I1, I2, I3.
    const int sa = sig + Vec::SigmaArea;
    // Unbalance is only given for three elements; NaN marks it as having no value, which a zero
    // would not.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    putF32(f, sa + Vec::UnbNeg, elements == 3 ? float(0.3 + 0.02 * noise()) : nan);
    putF32(f, sa + Vec::UnbZero, elements == 3 ? float(0.1 + 0.01 * noise()) : nan);
    putF32(f, sa + Vec::PhiU1, 0.0f);
    const int phiU[3] = {Vec::PhiU1, Vec::PhiU1U2, Vec::PhiU1U3};
    const int phiI[3] = {Vec::PhiU1I1, Vec::PhiU1I2, Vec::PhiU1I3};
    for (int e = 0; e < elements; ++e) {
        const int rec = Frame::elementBlock(e) + Block::Record;
        // Reads the RMS values back from the frame, so these arrows match the element records
        // already written.
        const double ur = getF32(f, rec + Rec::Urms) / scene.voltRange[e];
        const double ir = getF32(f, rec + Rec::Irms) / scene.curRange[e];
        const double uAng = kVoltPhase[e] / kDeg, iAng = (kVoltPhase[e] - kLag[e]) / kDeg;
        // Element 0 is the reference, and its angle was already written as 0 above.
        if (e > 0)
            putF32(f, sa + phiU[e], float(kVoltPhase[e]));
        // Counts lag as positive, measured from U1: element 1 gives 30 + 120 = 150 degrees and
        // element 2 gives 35 - 120 = -85.
        putF32(f, sa + phiI[e], float(wrap180(kLag[e] - kVoltPhase[e])));
        putF32(f, sa + Vec::record(e) + Vec::X2, float(ur * std::cos(uAng)));
        putF32(f, sa + Vec::record(e) + Vec::Y2, float(ur * std::sin(uAng)));
        // Currents follow the three voltage records, so element e uses record 3 + e.
        putF32(f, sa + Vec::record(3 + e) + Vec::X2, float(ir * std::cos(iAng)));
        putF32(f, sa + Vec::record(3 + e) + Vec::Y2, float(ir * std::sin(iAng)));
    }

    // Trailer: efficiency as the math value, status bits, update counter.
    putF32(f, Trailer::MathValue, float(97.8 + 0.05 * noise()));
    putI32(f, Trailer::MathStatus, scene.mathStatus);
    putU32(f, Trailer::StatusBits, scene.statusBits);
    putU32(f, Trailer::UpdateCounter, m_counter);

    // Kept for two uses: repeating the frame on hold and feeding the next call's waveform step. It
    // must be replaced only after that step has run.
    m_last = f;
    return f;
}

// Depends only on its argument, so equal settings give equal bytes. Entries of absent elements
// stay zero.
QByteArray SimFrameBuilder::config(const SimConfig& c)
{
    QByteArray b(Config::Size, '\0');
    const int elements = std::clamp(c.elementCount, 1, 3);
    // One bit per element from the lowest up: one element gives 1, three give 7.
    putU32(b, Config::Mask, (1u << elements) - 1);
    for (int e = 0; e < elements; ++e) {
        const int el = Config::element(e);
        // A fixed base keeps the block reproducible, and the hour added per element makes the
        // entries distinguishable.
        putU32(b, el + Config::TimeStamp, 1710232200u + 3600u * e); // 2024-03-12 08:30:00 UTC
        putU32(b, el + Config::InputType, quint32(c.inputType));
        putU32(b, el + Config::ExtOption, quint32(c.extOption));
        putF32(b, el + Config::ExtRatio, c.extRatio);
        putF32(b, el + Config::VT, c.vt[size_t(e)]);
        putF32(b, el + Config::CT, c.ct[size_t(e)]);
        putF32(b, el + Config::SF, c.sf[size_t(e)]);
        putI32(b, el + Config::Wiring, c.wiring);
    }
    return b;
}

// Copies the fields unchanged into a zeroed record; values are not checked here.
QByteArray SimFrameBuilder::status(const SimStatus& s)
{
    QByteArray b(Status::Size, '\0');
    putU32(b, Status::Hold, s.hold);
    putU32(b, Status::Integration, s.integration);
    putU32(b, Status::StoreStatus, s.storeStatus);
    putU32(b, Status::StoreCount, s.storeCount);
    putU32(b, Status::StoreException, s.storeException);
    putU32(b, Status::OperationFlag, s.operationFlag);
    return b;
}
