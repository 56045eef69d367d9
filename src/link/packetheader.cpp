/*
 * Turns raw reply bytes into checked values: a packet header, the records of a bundle, an inflated
 * payload and a progress percentage. The functions keep no state and own none of the buffers
 * passed in; a record's data points into the bundle itself, so it lasts only as long as that
 * buffer. Malformed input ends the walk early or makes the function return false.
 */
#include "link/packetheader.h"

#include <QtEndian>

#include <zlib.h>

// The magic is stored unchecked; isValid() judges it afterwards.
PacketHeader PacketHeader::fromBytes(const char* data)
{
    PacketHeader header;
    header.magic = qFromLittleEndian<quint32>(data);
    header.reserved1 = qFromLittleEndian<quint32>(data + 4);
    header.type = qFromLittleEndian<qint32>(data + 8);
    header.compression = qFromLittleEndian<quint32>(data + 12);
    header.reserved2 = qFromLittleEndian<quint32>(data + 16);
    header.length = qFromLittleEndian<quint32>(data + 20);
    return header;
}

namespace PacketFormat {

void walkBundle(const char* data, quint32 length, const std::function<void(const TlvRecord&)>& handle)
{
    quint32 offset = 0;
    while (length - offset >= quint32(TlvRecord::kHeaderSize)) {
        TlvRecord record;
        record.type = qFromLittleEndian<quint32>(data + offset);
        record.length = qFromLittleEndian<quint32>(data + offset + 4);
        offset += TlvRecord::kHeaderSize;
        // Comparing with what remains, instead of adding to offset, keeps a huge length from
        // wrapping the 32-bit sum.
        if (record.length > length - offset)
            return;
        record.data = data + offset;
        handle(record);
        offset += record.length;
    }
}

bool inflate(const char* data, quint32 length, char* out, quint32 capacity, quint32* outLength,
             bool* dataError)
{
    // Goes in as the room in out and comes back as the number of bytes written.
    uLongf produced = capacity;
    const int rc = ::uncompress(reinterpret_cast<Bytef*>(out), &produced,
                                reinterpret_cast<const Bytef*>(data), uLong(length));
    if (dataError)
        *dataError = rc == Z_DATA_ERROR;
    if (rc != Z_OK)
        return false;
    *outLength = quint32(produced);
    return true;
}

bool parseProgressLine(const QByteArray& line, int* percent)
{
    const int end = line.indexOf('\n');
    if (end < 0 || end + 1 > 16)
        return false;
    // " 42\r\n" is trimmed to "42" and yields 42; "101\n" passes the length check but fails the
    // range check.
    QByteArray text = line.left(end + 1);
    // Blanks, tabs, carriage returns and line feeds around the digits.
    int first = 0;
    int last = text.size() - 1;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (first <= last && isSpace(text.at(first)))
        ++first;
    while (last >= first && isSpace(text.at(last)))
        --last;
    text = text.mid(first, last - first + 1);
    if (text.isEmpty() || text.size() > 3)
        return false;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    if (value > 100)
        return false;
    *percent = value;
    return true;
}

} // namespace PacketFormat
