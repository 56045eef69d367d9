#pragma once

// Byte offsets of everything the instrument puts on the wire, written down
// once for the simulator. The simulator fills every field through these
// numbers and never through the program's own structures, so a layout slip
// on either side shows up as a failing test instead of cancelling out.

#include <QByteArray>
#include <QtEndian>

#include <cstring>

namespace SimLayout {

// Packet header: six little-endian 32-bit words.
namespace Header {
constexpr int Size = 24;
constexpr quint32 MagicValue = 0x4B4F574C; // "KOWL" read big-endian; wire order 4C 57 4F 4B
constexpr int Magic = 0;
constexpr int Sequence = 4; // not interpreted by the reader
constexpr int Type = 8;
constexpr int Compression = 12;
constexpr int Spare = 16; // not interpreted by the reader
constexpr int Length = 20;
} // namespace Header

namespace PacketType {
constexpr int None = -1;
constexpr int DataFrame = 0;
constexpr int Config = 1;
constexpr int Settings = 2;
constexpr int Status = 3;
constexpr int Idle = 4;
constexpr int Timeout = 5;
constexpr int Bundle = 10;
} // namespace PacketType

constexpr int MaxPayload = 512000;

// Bundle record: type, length, data.
namespace Tlv {
constexpr int Type = 0;
constexpr int Length = 4;
constexpr int Data = 8;
} // namespace Tlv

// Data frame.
namespace Frame {
constexpr int Size = 128548;
constexpr int ElementBlockSize = 38120;
constexpr int elementBlock(int e)
{
    return ElementBlockSize * e;
}
constexpr int SigmaRecord = 114360;
constexpr int Trailer = 128416;
} // namespace Frame

// Inside an element block.
namespace Block {
constexpr int WaveHeader = 0;
constexpr int WaveHeaderSize = 64;
constexpr int HasWave = 4;
constexpr int ScreenPoints = 20;
constexpr int ValidPoints = 28;
constexpr int VoltagePoints = 64;
constexpr int CurrentPoints = 12064;
constexpr int PointCount = 1500;
constexpr int PointSize = 8;
constexpr int Record = 24064;
} // namespace Block

// Measurement record, offsets from its start.
namespace Rec {
constexpr int Size = 14056;
constexpr int Urms = 0;
constexpr int Urmn = 4;
constexpr int Umn = 8;
constexpr int Udc = 12;
constexpr int Uac = 16;
constexpr int UpeakPos = 24;
constexpr int UpeakNeg = 28;
constexpr int FreqU = 32;
constexpr int CfU = 36;
constexpr int Irms = 48;
constexpr int Irmn = 52;
constexpr int Imn = 56;
constexpr int Idc = 60;
constexpr int Iac = 64;
constexpr int IpeakPos = 72;
constexpr int IpeakNeg = 76;
constexpr int FreqI = 80;
constexpr int CfI = 84;
constexpr int PowerGroup = 96;
constexpr int PowerGroupSize = 40;
constexpr int powerGroup(int g)
{
    return PowerGroup + PowerGroupSize * g;
}
// Within a power group.
constexpr int P = 0;
constexpr int Q = 4;
constexpr int S = 8;
constexpr int Fai = 12;
constexpr int Lambda = 16;
constexpr int Pc = 20;
constexpr int PpeakPos = 24;
constexpr int PpeakNeg = 28;
constexpr int IntegTimeMs = 216; // 64-bit integer
constexpr int WP = 224;
constexpr int WPpos = 228;
constexpr int WPneg = 232;
constexpr int WS = 236;
constexpr int WQ = 240;
constexpr int Q_ = 244;
constexpr int QPos = 248;
constexpr int QNeg = 252;
constexpr int HarmCount = 284; // 32-bit integer
constexpr int Uthd = 292;
constexpr int Uthf = 296;
constexpr int Utif = 300;
constexpr int Hvf = 304;
constexpr int Ithd = 316;
constexpr int Ithf = 320;
constexpr int Itif = 324;
constexpr int Hcf = 328;
constexpr int Pthd = 340;
constexpr int KFactor = 344;
} // namespace Rec

// Harmonic rows inside a measurement record.
namespace Harm {
constexpr int Base = 368;
constexpr int RowSize = 132;
constexpr int RowCount = 102;
constexpr int row(int n)
{
    return Base + RowSize * n;
}
constexpr int U = 0;
constexpr int FaiU = 4;
constexpr int Uhdf = 8;
constexpr int I = 24;
constexpr int FaiI = 28;
constexpr int Ihdf = 32;
constexpr int P = 48;
constexpr int Q = 52;
constexpr int S = 56;
constexpr int Lambda = 60;
constexpr int Fai = 64;
constexpr int Phdf = 68;
constexpr int Z = 72;
constexpr int Rs = 76;
constexpr int Xs = 80;
constexpr int Rp = 84;
constexpr int Xp = 88;
} // namespace Harm

// Delta values of the sigma record, by wiring.
namespace Delta {
constexpr int U1 = 13832;
constexpr int I_w12 = 13836; // wiring 1 or 2
constexpr int U2 = 13836;    // wiring 3 or 4
constexpr int U3 = 13840;
constexpr int I_w34 = 13844;
constexpr int P1 = 13848;
constexpr int P2 = 13852;
constexpr int P3 = 13856;
constexpr int PSigma = 13860;
constexpr int USigma = 13864;
} // namespace Delta

// Vector areas: one per element record and one in the sigma record.
namespace Vec {
constexpr int ElementArea = 13824;
constexpr int SigmaArea = 13872;
constexpr int AreaSize = 232;
constexpr int UnbNeg = 48;
constexpr int UnbZero = 52;
constexpr int PhiU1 = 88;
constexpr int PhiU1U2 = 92;
constexpr int PhiU1U3 = 96;
constexpr int PhiU1I1 = 100;
constexpr int PhiU1I2 = 104;
constexpr int PhiU1I3 = 108;
constexpr int Records = 112;
constexpr int RecordSize = 20;
constexpr int record(int k)
{
    return Records + RecordSize * k;
}
constexpr int X1 = 0;
constexpr int Y1 = 4;
constexpr int X2 = 8;
constexpr int Y2 = 12;
constexpr int Style = 16;
} // namespace Vec

// Frame trailer, frame offsets.
namespace Trailer {
constexpr int MathValue = 128464;
constexpr int MathStatus = 128468;
constexpr int voltRange(int e)
{
    return 128472 + 4 * e;
}
constexpr int curRange(int e)
{
    return 128504 + 4 * e;
}
constexpr int StatusBits = 128536;
constexpr int UpdateCounter = 128540;
constexpr int voltOverPeakBit(int e)
{
    return 7 + 3 * e;
}
constexpr int curOverPeakBit(int e)
{
    return 8 + 3 * e;
}
} // namespace Trailer

// Configuration block.
namespace Config {
constexpr int Size = 8220;
constexpr int Mask = 0;
constexpr int ElementBase = 28;
constexpr int ElementSize = 1024;
constexpr int element(int e)
{
    return ElementBase + ElementSize * e;
}
constexpr int TimeStamp = 56;
constexpr int InputType = 64;
constexpr int ExtOption = 68;
constexpr int ExtRatio = 228;
constexpr int VT = 540;
constexpr int CT = 544;
constexpr int SF = 548;
constexpr int Wiring = 888;
} // namespace Config

// Status record.
namespace Status {
constexpr int Size = 24;
constexpr int Hold = 0;
constexpr int Integration = 4;
constexpr int StoreStatus = 8;
constexpr int StoreCount = 12;
constexpr int StoreException = 16;
constexpr int OperationFlag = 20;
} // namespace Status

// Little-endian field writers and readers on a byte buffer.
inline void putU32(QByteArray& b, int off, quint32 v)
{
    qToLittleEndian<quint32>(v, b.data() + off);
}
inline void putI32(QByteArray& b, int off, qint32 v)
{
    qToLittleEndian<qint32>(v, b.data() + off);
}
inline void putI64(QByteArray& b, int off, qint64 v)
{
    qToLittleEndian<qint64>(v, b.data() + off);
}
inline void putF32(QByteArray& b, int off, float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(b, off, bits);
}
inline quint32 getU32(const QByteArray& b, int off)
{
    return qFromLittleEndian<quint32>(b.constData() + off);
}
inline qint32 getI32(const QByteArray& b, int off)
{
    return qFromLittleEndian<qint32>(b.constData() + off);
}
inline float getF32(const QByteArray& b, int off)
{
    const quint32 bits = getU32(b, off);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace SimLayout
