#pragma once

// The simulated instrument's waveform screen: its time base and trigger as
// the wave commands set them, and the waveform blocks of each data frame,
// sampled from the live signals over the screen's time span and aligned to
// the trigger when one is set.

#include <QByteArray>
#include <QMap>
#include <QString>

#include <array>
#include <functional>
#include <vector>

struct SimWaveState
{
    int timeDivUs = 5000; // ten divisions across the screen
    int triggerMode = 2;  // 0 auto, 1 normal, 2 off
    int slope = 1;        // 1 rising, 2 falling, 3 both
    int source = 0;       // trace 0..5: U1, I1, U2, I2, U3, I3
    double level = 0.0;   // percent of half the screen height

    // Takes over a wave command (time base, trigger, display options,
    // cursors, trace zoom, offset and selection) into the state and into the
    // settings the instrument reports ("GUI/Wave/..." keys in overrides).
    // False when the command is no wave command or its argument is invalid.
    bool apply(const QByteArray& command, QMap<QString, QString>& overrides);
};

namespace SimWave {

// Samples trace k (2e voltage, 2e + 1 current of element e) at count
// instants from t0 in steps of step seconds.
using Sampler = std::function<void(int k, double t0, double step, int count, std::vector<double>& out)>;

// Writes the waveform header and both waveforms of every element below
// `elements` into the frame f. now is the instrument's time in seconds;
// fullScale[k] is the value at the screen's edge for trace k (for the
// trigger level). previous is the last frame sent (empty at first): in
// normal trigger mode without a trigger event its waveforms stay.
void fill(QByteArray& f, const SimWaveState& wave, int elements, double now, const Sampler& sample,
          const std::array<double, 6>& fullScale, const QByteArray& previous);

// The trigger instant at or after now, or a negative value when the source
// does not cross the level within two periods of frequency hz.
double triggerTime(const SimWaveState& wave, double now, double hz, const Sampler& sample,
                   const std::array<double, 6>& fullScale);

} // namespace SimWave
