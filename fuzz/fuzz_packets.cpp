// Fuzz target: the stream engine's packet reader fed an arbitrary byte
// stream, as the instrument link would deliver it: headers, lengths, the
// compression flag, bundle walks, settings texts (stored, or read for a
// measurement-mode change) and the conversion-progress line.
//
// Input: byte 0 chooses how the stream is cut into reads and whether a mode
// change is waiting; the rest is the stream.

#include "fuzzenv.h"

#include "core/poweranalyzer.h"
#include "link/dataupdater.h"
#include "link/packetheader.h"
#include "link/padevice.h"

#include <QCoreApplication>
#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The reply side of a link: bytes fed by the harness, commands swallowed.
class FeedDevice : public QIODevice
{
public:
    FeedDevice() { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_in.size() + QIODevice::bytesAvailable(); }
    void feed(const QByteArray& bytes)
    {
        m_in += bytes;
        emit readyRead();
    }
    void clear() { m_in.clear(); }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_in.size());
        std::memcpy(data, m_in.constData(), size_t(n));
        m_in.remove(0, int(n));
        return n;
    }
    qint64 writeData(const char*, qint64 len) override { return len; }

private:
    QByteArray m_in;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnv::init();
    static PowerAnalyzer* analyzer = PowerAnalyzer::instance();
    static DataUpdater* engine = [] {
        auto* e = new DataUpdater;
        e->setPowerAnalyzer(analyzer);
        e->setPollInterval(1000000); // no polls while an input runs
        return e;
    }();
    static FeedLink* link = new FeedLink;
    static qulonglong requestId = 0;
    if (size == 0)
        return 0;

    const uint8_t mode = data[0];
    static const int cuts[] = {0, 1, 3, 24, 25, 512, 4096, 65536};
    const int cut = cuts[mode & 7];
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), int(size - 1));

    engine->start(link);
    if (mode & 0x08)
        engine->requestModeChange(QStringLiteral("DC"), ++requestId);
    QCoreApplication::processEvents();
    for (int pos = 0; pos < stream.size();) {
        const int n = cut ? std::min(cut, stream.size() - pos) : stream.size();
        link->io.feed(stream.mid(pos, n));
        pos += n;
        QCoreApplication::processEvents();
    }
    engine->stop();
    link->io.clear();

    // The reader's building blocks on their own, on the same bytes.
    int percent = 0;
    PacketFormat::parseProgressLine(stream.left(32), &percent);
    PacketFormat::walkBundle(stream.constData(), quint32(stream.size()), [](const TlvRecord& r) {
        volatile char first = r.length ? r.data[0] : 0;
        volatile char last = r.length ? r.data[r.length - 1] : 0;
        (void)first;
        (void)last;
    });
    static std::vector<char> inflated(PacketFormat::kMaxPayload);
    quint32 length = 0;
    PacketFormat::inflate(stream.constData(), quint32(stream.size()), inflated.data(),
                          quint32(inflated.size()), &length);
    return 0;
}
