#pragma once

// Live measured values of the simulated instrument: a 50 Hz three-phase
// supply with a few amperes of slightly distorted load current, turned into
// the data frame, configuration block and status record byte by byte.

#include "simwave.h"

#include <QByteArray>
#include <QString>

#include <array>

struct SimScene
{
    int elementCount = 3;  // installed elements, 1 to 3
    bool harmonics = true; // harmonics option installed
    bool threeCard = true; // three-card family (harmonic orders up to 50)
    int wiring = 4;        // 1 "1P3W" ... 5 "1P2W"
    std::array<float, 3> voltRange{{300, 300, 300}};
    std::array<float, 3> curRange{{5, 5, 5}};
    std::array<int, 3> voltRangeIndex{{5, 5, 5}};
    std::array<int, 3> curRangeIndex{{4, 4, 4}};
    bool hold = false;           // instrument holds its display
    quint32 integration = 2;     // 0 running, 1 stopped, 2 reset, 3 time up, 4 held
    double integLimitMs = 0;     // integration time; 0: no limit
    bool integContinuous = false; // a new period begins when the time is up
    quint32 statusBits = 0;      // trailer status bits (over-peak flags)
    qint32 mathStatus = 0;       // 0 valid
    double amplitudeScale = 1.0; // scales every current (tests may push it)
    SimWaveState wave;           // time base and trigger of the waveforms
};

struct SimStatus
{
    quint32 hold = 0;
    quint32 integration = 2;
    quint32 storeStatus = 2;
    quint32 storeCount = 0;
    quint32 storeException = 0;
    quint32 operationFlag = 0;
};

struct SimConfig
{
    int elementCount = 3;
    int wiring = 4;
    int inputType = 1;      // 1 or 2: 20 A card, other: 50 A card
    int extOption = 10;     // 10: EX1
    float extRatio = 10.0f; // mV/A of the external sensor
    std::array<float, 3> vt{{1, 1, 1}};
    std::array<float, 3> ct{{1, 1, 1}};
    std::array<float, 3> sf{{1, 1, 1}};
};

class SimFrameBuilder
{
public:
    // Builds the next data frame; dtSeconds is the time since the previous
    // one (advances the waveforms' phase and the integration).
    QByteArray next(const SimScene& scene, double dtSeconds);

    // The last frame built (empty before the first).
    QByteArray last() const { return m_last; }
    quint32 updateCounter() const { return m_counter; }
    // The last frame reached the end of a Normal-mode integration time.
    bool integrationTimeUp() const { return m_timeUp; }

    static QByteArray config(const SimConfig& config);
    static QByteArray status(const SimStatus& status);

private:
    QByteArray m_last;
    quint32 m_counter = 0;
    quint32 m_frames = 0;
    double m_time = 0.0;
    // Integration accumulators per element.
    std::array<double, 3> m_wp{{0, 0, 0}};
    std::array<double, 3> m_ws{{0, 0, 0}};
    std::array<double, 3> m_wq{{0, 0, 0}};
    std::array<double, 3> m_q{{0, 0, 0}};
    double m_integMs = 0.0;
    bool m_timeUp = false;
    quint32 m_noise = 12345;
    double noise();
};
