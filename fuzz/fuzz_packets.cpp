// Fuzz target: the stream engine's packet reader fed an arbitrary byte
// stream, as the instrument link would deliver it: headers, lengths, the
// compression flag, bundle walks, settings texts (stored, or read for a
// mode change) and the conversion-progress line.
//
// Input: byte 0 chooses how the stream is cut into reads and whether a mode
// change is waiting; the rest is the stream.
//
// Everything that lives across inputs (application, analyzer, engine, fake
// link) is made once; an input only starts the engine on the link, feeds it
// and stops it again, so one run costs what the engine itself costs.

#include "fuzzenv.h"

#include "core/poweranalyzer.h"
#include "link/dataupdater.h"
#include "link/packetheader.h"
#include "link/padevice.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The reply side of a link: a window over the input's bytes, widened by each
// feed, so that nothing is copied on the way in; commands are swallowed.
class FeedDevice : public QIODevice
{
public:
    FeedDevice() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return (m_end - m_pos) + QIODevice::bytesAvailable(); }
    void reset(const char* data)
    {
        m_data = data;
        m_pos = m_end = 0;
    }
    void feed(qint64 n)
    {
        m_end += n;
        emit readyRead();
    }
    // Throws away what was fed and not read.
    void clear() { m_pos = m_end; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = std::min(max, m_end - m_pos);
        if (n > 0)
            std::memcpy(data, m_data + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char*, qint64 len) override { return len; }

private:
    const char* m_data = nullptr;
    qint64 m_pos = 0;
    qint64 m_end = 0;
};

class FeedLink : public PADevice
{
public:
    bool isValidAddress(const QString&) override { return false; }
    bool connectTo(const QString&) override { return false; }
    void closeLink() override {}
    void clearReadBuffer() override { io.clear(); }
    QIODevice* scpiDevice() override { return &io; }
    QIODevice* ioDevice() override { return &io; }
    FeedDevice io;
};

struct Rig
{
    PowerAnalyzer* analyzer = nullptr;
    DataUpdater* engine = nullptr;
    FeedLink* link = nullptr;
    qulonglong requestId = 0;
};

Rig* g_rig = nullptr;

// Read sizes: single bytes, around the header's size, and large blocks.
const qint64 kCuts[] = {0, 1, 3, 24, 25, 512, 4096, 65536};
// Past this many reads the rest of the stream comes in one: the splits that
// matter (inside headers, record headers and short payloads) happen early,
// and a long stream cut into single bytes would otherwise cost milliseconds.
constexpr int kMaxReads = 256;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzEnv::init();
    g_rig = new Rig;
    g_rig->analyzer = PowerAnalyzer::instance();
    g_rig->engine = new DataUpdater;
    g_rig->engine->setPowerAnalyzer(g_rig->analyzer);
    g_rig->engine->setPollInterval(1000000); // no polls while an input runs
    g_rig->link = new FeedLink;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Rig& rig = *g_rig;
    const uint8_t mode = data[0];
    const qint64 cut = kCuts[mode & 7];
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const qint64 length = qint64(size - 1);

    rig.link->io.reset(stream);
    rig.engine->start(rig.link);
    if (mode & 0x08)
        rig.engine->requestModeChange(QStringLiteral("DC"), ++rig.requestId);
    FuzzEnv::deliverPosted();
    int reads = 0;
    for (qint64 pos = 0; pos < length; ++reads) {
        const qint64 n = cut && reads < kMaxReads ? std::min(cut, length - pos) : length - pos;
        rig.link->io.feed(n);
        pos += n;
        FuzzEnv::deliverPosted();
    }
    rig.engine->stop();
    rig.link->io.reset(nullptr);

    // The reader's building blocks on their own, on the same bytes.
    int percent = 0;
    PacketFormat::parseProgressLine(QByteArray::fromRawData(stream, int(std::min<qint64>(length, 32))),
                                    &percent);
    PacketFormat::walkBundle(stream, quint32(length), [](const TlvRecord& r) {
        volatile char first = r.length ? r.data[0] : 0;
        volatile char last = r.length ? r.data[r.length - 1] : 0;
        (void)first;
        (void)last;
    });
    return 0;
}
