#pragma once

// Binary layouts of the three structures the instrument streams to us: the
// measurement frame, the hardware configuration block and the running status
// record. They are copied whole from the packet payload and read in place,
// so every offset and size below is fixed by the instrument and checked at
// compile time. All numbers are little-endian; reserved areas are carried
// along untouched.

#include <QtGlobal>
#include <cstddef>

static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN,
              "the instrument structures are read in place as little-endian");
static_assert(sizeof(float) == 4, "instrument floats are 32-bit IEEE");

// Header of one element's waveform block.
struct WaveHeader
{
    quint8 reserved0[4];
    qint32 hasWave; // non-zero when the frame carries waveforms
    quint8 reserved0b[12];
    qint32 screenPoints; // points that the full screen width stands for
    quint8 reserved1[4];
    qint32 validPoints; // points of this frame that hold data
    quint8 reserved2[32];
};

// One waveform point: the two ends of the vertical stroke drawn for it.
struct WavePoint
{
    float first;
    float second;
};

// One power group; the power calculation mode selects which of the three
// groups of a record is shown.
struct PowerGroup
{
    float p;           // active power P
    float q;           // reactive power Q
    float s;           // apparent power S
    float phase;       // phase angle in degrees
    float powerFactor; // power factor (lambda)
    float pc;          // power Pc
    float pPeakPlus;   // power positive peak
    float pPeakMinus;  // power negative peak
    quint8 reserved[8];
};

// One harmonic row; the row index is the harmonic order.
struct HarmonicRow
{
    float u;      // voltage of the order
    float uPhase; // voltage phase angle
    float uHdf;   // voltage harmonic distortion factor (%)
    quint8 reserved0[12];
    float i;
    float iPhase;
    float iHdf;
    quint8 reserved1[12];
    float p;
    float q;
    float s;
    float powerFactor;
    float phase;
    float pHdf;
    float z;  // impedance
    float rs; // series resistance
    float xs; // series reactance
    float rp; // parallel resistance
    float xp; // parallel reactance
    quint8 reserved2[40];
};

// Measured values of one element (or of the sum element).
struct MeasurementRecord
{
    static constexpr int HarmonicRows = 102; // orders 0 to 101
    static constexpr int DeltaSlots = 9;

    float uRms;
    float uRmn;
    float uMn;
    float uDc;
    float uAc;
    quint8 reserved0[4];
    float uPeakPlus;
    float uPeakMinus;
    float uFreq;
    float uCrestFactor;
    quint8 reserved1[8];
    float iRms;
    float iRmn;
    float iMn;
    float iDc;
    float iAc;
    quint8 reserved2[4];
    float iPeakPlus;
    float iPeakMinus;
    float iFreq;
    float iCrestFactor;
    quint8 reserved3[8];
    PowerGroup power[3];
    quint32 integTimeLow; // integration time in ms, 64-bit, low word
    quint32 integTimeHigh;
    float wp;
    float wpPlus;
    float wpMinus;
    float ws;
    float wq;
    float charge;
    float chargePlus;
    float chargeMinus;
    quint8 reserved4[28];
    qint32 harmonicCount; // bounds the rows that hold data
    quint8 reserved5[4];
    float uThd;
    float uThf;
    float uTif;
    float hvf;
    quint8 reserved6[8];
    float iThd;
    float iThf;
    float iTif;
    float hcf;
    quint8 reserved7[8];
    float pThd;
    float kFactor;
    quint8 reserved8[20];
    HarmonicRow harmonics[HarmonicRows];
    // Delta values, sum element only; their meaning depends on the wiring of
    // the power board (see PowerAnalyzer::getDeltaValue).
    float delta[DeltaSlots];
    quint8 reserved9[188];

    qint64 integTime() const { return qint64((quint64(integTimeHigh) << 32) | quint64(integTimeLow)); }
};

// One phasor of the vector diagram, in units of one grid circle, y up.
struct VectorRecord
{
    float x1;
    float y1;
    float x2;
    float y2;
    qint32 lineStyle; // 1 dotted, otherwise solid
};

// Phasor data of one element, or of the sum. It is not a field of its own:
// an element's area overlays the last 232 bytes of its measurement record,
// the sum's area lies across the end of the sigma record and the start of
// the frame trailer. Read it with PowerAnalyzer::vectorArea.
struct VectorArea
{
    static constexpr int ElementRecordOffset = 13824; // in an element's measurement record
    static constexpr int SigmaRecordOffset = 13872;   // in the sigma record

    quint8 reserved0[48];
    float unbalanceNegative; // Unb(-) in %, sum area; may be NaN
    float unbalanceZero;     // Unb(0) in %, sum area; may be NaN
    quint8 reserved1[32];
    float phiU1;
    float phiU1U2;
    float phiU1U3;
    float phiU1I1; // in an element's area: its voltage-to-current angle
    float phiU1I2;
    float phiU1I3;
    // Sum area: U1, U2, U3, I1, I2, I3. Element area: 0 voltage, 1 current.
    VectorRecord records[6];
};

// One input element: waveform header, voltage and current waveforms and the
// element's measured values.
struct ElementBlock
{
    static constexpr int WavePoints = 1500;

    WaveHeader waveHeader;
    WavePoint voltageWave[WavePoints];
    WavePoint currentWave[WavePoints];
    MeasurementRecord record;
};

struct FrameTrailer
{
    quint8 reserved0[48];
    float mathValue;
    qint32 mathStatus;       // 1 error, 2 no value, 3 overflow, 4 overload
    quint32 voltageRange[3]; // low byte: range index reported per element
    quint8 reserved1[20];
    quint32 currentRange[3];
    quint8 reserved2[20];
    quint32 statusBits; // over-peak bits 7 + 3e (voltage) and 8 + 3e (current)
    qint32 updateCounter;
    quint8 reserved3[4];
};

enum MathStatus
{
    MathError = 1,
    MathNoValue = 2,
    MathOverflow = 3,
    MathOverload = 4
};

struct DataFrame
{
    static constexpr int ElementCount = 3;

    ElementBlock elements[ElementCount];
    MeasurementRecord sigma; // the sum element
    FrameTrailer trailer;
};

// Hardware description of one element card.
struct ElementConfig
{
    quint8 reserved0[56];
    quint32 cardTime; // seconds since 1970-01-01 UTC
    quint8 reserved1[4];
    quint32 currentInputType; // 1 and 2: 20 A card, otherwise 50 A card
    quint32 extSensorOption;  // 10: EX1, otherwise EX2
    quint8 reserved2[156];
    float extSensorRatio;
    quint8 reserved3[308];
    float vt;
    float ct;
    float sf;
    quint8 reserved4[336];
    qint32 wiring; // 1 "1P3W", 2 "3P3W", 3 "3V3A", 4 "3P4W", 5 "1P2W"
    quint8 reserved5[132];
};

struct ConfigBlock
{
    quint32 elementMask; // bit e: element index e installed
    quint8 reserved0[24];
    ElementConfig elements[3];
    quint8 reserved1[5120];
};

enum IntegStatus
{
    IntegRunning = 0,
    IntegStopped = 1,
    IntegReset = 2,
    IntegTimeUp = 3,
    IntegHeld = 4
};

enum StoreStatus
{
    StoreRunning = 0,
    StoreStopped = 1,
    StoreReset = 2
};

enum StoreException
{
    StoreFull = 1,
    StoreConverting = 2,
    StoreOtherError = 3
};

struct StatusRecord
{
    quint32 hold; // low byte non-zero while the display is held
    quint32 integStatus;
    quint32 storeStatus;
    quint32 storeCount;
    quint32 storeException;
    quint32 operationFlag;

    bool isHeld() const { return (hold & 0xFFu) != 0; }
};

// --- Layout checks -------------------------------------------------------------

static_assert(sizeof(WaveHeader) == 64, "WaveHeader");
static_assert(offsetof(WaveHeader, hasWave) == 4, "WaveHeader");
static_assert(offsetof(WaveHeader, screenPoints) == 20, "WaveHeader");
static_assert(offsetof(WaveHeader, validPoints) == 28, "WaveHeader");
static_assert(sizeof(WavePoint) == 8, "WavePoint");

static_assert(sizeof(PowerGroup) == 40, "PowerGroup");
static_assert(offsetof(PowerGroup, q) == 4 && offsetof(PowerGroup, s) == 8, "PowerGroup");
static_assert(offsetof(PowerGroup, phase) == 12 && offsetof(PowerGroup, powerFactor) == 16, "PowerGroup");
static_assert(offsetof(PowerGroup, pc) == 20 && offsetof(PowerGroup, pPeakPlus) == 24, "PowerGroup");
static_assert(offsetof(PowerGroup, pPeakMinus) == 28, "PowerGroup");

static_assert(sizeof(HarmonicRow) == 132, "HarmonicRow");
static_assert(offsetof(HarmonicRow, uHdf) == 8 && offsetof(HarmonicRow, i) == 24, "HarmonicRow");
static_assert(offsetof(HarmonicRow, iHdf) == 32 && offsetof(HarmonicRow, p) == 48, "HarmonicRow");
static_assert(offsetof(HarmonicRow, phase) == 64 && offsetof(HarmonicRow, pHdf) == 68, "HarmonicRow");
static_assert(offsetof(HarmonicRow, z) == 72 && offsetof(HarmonicRow, xp) == 88, "HarmonicRow");

static_assert(sizeof(MeasurementRecord) == 14056, "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, uAc) == 16 && offsetof(MeasurementRecord, uPeakPlus) == 24,
              "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, uFreq) == 32 && offsetof(MeasurementRecord, uCrestFactor) == 36,
              "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, iRms) == 48 && offsetof(MeasurementRecord, iAc) == 64,
              "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, iPeakPlus) == 72 && offsetof(MeasurementRecord, iCrestFactor) == 84,
              "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, power) == 96, "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, integTimeLow) == 216, "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, wp) == 224 && offsetof(MeasurementRecord, ws) == 236,
              "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, charge) == 244 && offsetof(MeasurementRecord, chargeMinus) == 252,
              "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, harmonicCount) == 284, "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, uThd) == 292 && offsetof(MeasurementRecord, hvf) == 304,
              "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, iThd) == 316 && offsetof(MeasurementRecord, hcf) == 328,
              "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, pThd) == 340 && offsetof(MeasurementRecord, kFactor) == 344,
              "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, harmonics) == 368, "MeasurementRecord");
static_assert(offsetof(MeasurementRecord, delta) == 13832, "MeasurementRecord");

static_assert(sizeof(ElementBlock) == 38120, "ElementBlock");
static_assert(offsetof(ElementBlock, voltageWave) == 64, "ElementBlock");
static_assert(offsetof(ElementBlock, currentWave) == 12064, "ElementBlock");
static_assert(offsetof(ElementBlock, record) == 24064, "ElementBlock");

static_assert(sizeof(FrameTrailer) == 132, "FrameTrailer");
static_assert(sizeof(DataFrame) == 128548, "DataFrame");
static_assert(offsetof(DataFrame, sigma) == 114360, "DataFrame");
static_assert(offsetof(DataFrame, trailer) == 128416, "DataFrame");
static_assert(offsetof(DataFrame, trailer.mathValue) == 128464, "DataFrame");
static_assert(offsetof(DataFrame, trailer.mathStatus) == 128468, "DataFrame");
static_assert(offsetof(DataFrame, trailer.voltageRange) == 128472, "DataFrame");
static_assert(offsetof(DataFrame, trailer.currentRange) == 128504, "DataFrame");
static_assert(offsetof(DataFrame, trailer.statusBits) == 128536, "DataFrame");
static_assert(offsetof(DataFrame, trailer.updateCounter) == 128540, "DataFrame");

static_assert(sizeof(ElementConfig) == 1024, "ElementConfig");
static_assert(offsetof(ElementConfig, cardTime) == 56, "ElementConfig");
static_assert(offsetof(ElementConfig, currentInputType) == 64, "ElementConfig");
static_assert(offsetof(ElementConfig, extSensorOption) == 68, "ElementConfig");
static_assert(offsetof(ElementConfig, extSensorRatio) == 228, "ElementConfig");
static_assert(offsetof(ElementConfig, vt) == 540 && offsetof(ElementConfig, ct) == 544, "ElementConfig");
static_assert(offsetof(ElementConfig, sf) == 548 && offsetof(ElementConfig, wiring) == 888, "ElementConfig");
static_assert(sizeof(ConfigBlock) == 8220, "ConfigBlock");
static_assert(offsetof(ConfigBlock, elements) == 28, "ConfigBlock");

static_assert(sizeof(StatusRecord) == 24, "StatusRecord");

static_assert(sizeof(VectorRecord) == 20, "VectorRecord");
static_assert(sizeof(VectorArea) == 232, "VectorArea");
static_assert(offsetof(VectorArea, unbalanceNegative) == 48 && offsetof(VectorArea, phiU1) == 88,
              "VectorArea");
static_assert(offsetof(VectorArea, records) == 112, "VectorArea");
static_assert(offsetof(ElementBlock, record) + VectorArea::ElementRecordOffset == 37888, "VectorArea");
static_assert(VectorArea::ElementRecordOffset + sizeof(VectorArea) == sizeof(MeasurementRecord),
              "VectorArea");
static_assert(offsetof(DataFrame, sigma) + VectorArea::SigmaRecordOffset + sizeof(VectorArea) <=
                  sizeof(DataFrame),
              "VectorArea");
static_assert(offsetof(StatusRecord, operationFlag) == 20, "StatusRecord");
