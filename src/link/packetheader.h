#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// The 24-byte header in front of every binary packet of the data stream
// (six little-endian 32-bit words).
struct PacketHeader
{
    static constexpr quint32 kMagic = 0x4B4F574C; // "LWOK" on the wire
    static constexpr int kSize = 24;

    quint32 magic = 0;
    quint32 reserved1 = 0;
    qint32 type = -1;
    quint32 compression = 0;
    quint32 reserved2 = 0;
    quint32 length = 0;

    // Reads the six words from kSize bytes.
    static PacketHeader fromBytes(const char* data);
    bool isValid() const { return magic == kMagic; }
    bool isCompressed() const { return compression == 1; }
    // Types whose header is the whole packet.
    bool hasPayload() const { return type != -1 && type != 4 && type != 5; }
};

// One record of a type-10 bundle: type, length, then the data.
struct TlvRecord
{
    static constexpr int kHeaderSize = 8;
    quint32 type = 0;
    quint32 length = 0;
    const char* data = nullptr;
};

namespace PacketFormat {

// Payload types of the header.
enum PayloadType : qint32
{
    NoPacket = -1,
    Data = 0,
    Config = 1,
    SettingsText = 2,
    Status = 3,
    Idle = 4,
    Timeout = 5,
    Bundle = 10,
};

// The largest payload the reader takes, as sent and after inflating.
constexpr int kMaxPayload = 512000;

// Walks the records of a bundle of `length` bytes and hands each whole one
// to `handle`, in order. A record that claims more bytes than remain ends
// the walk; so does a tail shorter than a record header.
void walkBundle(const char* data, quint32 length, const std::function<void(const TlvRecord&)>& handle);

// Inflates a zlib stream into `out` (at most `capacity` bytes). Returns true
// only when the whole stream was inflated; `outLength` then holds its size.
// `dataError` tells a corrupt stream from one that does not fit.
bool inflate(const char* data, quint32 length, char* out, quint32 capacity, quint32* outLength,
             bool* dataError = nullptr);

// Parses the answer to the conversion-progress query: up to 16 bytes ended by
// a line feed, holding one to three digits with a value of at most 100.
bool parseProgressLine(const QByteArray& line, int* percent);

} // namespace PacketFormat
