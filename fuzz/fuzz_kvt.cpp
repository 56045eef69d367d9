// Fuzz target: a stored-data file (".kvt") as it may arrive from a disk or
// a download, opened, read record by record and converted to CSV in both
// layouts.
//
// Input: one first byte that picks the instrument (bit 0: display-mirroring,
// which reads the wave blocks and writes the column layout with every store
// item and wave selected; bit 1: three-card), then the file.

#include "fuzzenv.h"

#include "core/settings.h"
#include "store/kvtfile.h"

#include <QDir>
#include <QFile>

#include <cstdint>

namespace {

KvtFile* g_reader = nullptr;
QString g_kvtPath;
QString g_csvPath;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (!g_reader) {
        FuzzEnv::init();
        g_reader = new KvtFile;
        g_kvtPath = QDir(FuzzEnv::root()).filePath(QStringLiteral("input.kvt"));
        g_csvPath = QDir(FuzzEnv::root()).filePath(QStringLiteral("output.csv"));
        for (int j = 0; j < 4; ++j)
            Settings::setValue(QStringLiteral("Element%1/Store/BaiscMask").arg(j), QString::number(~0ULL));
        for (int j = 0; j < 3; ++j)
            Settings::setValue(QStringLiteral("Element%1/Store/WaveMask").arg(j), 3);
    }
    const uint8_t pick = data[0];
    {
        QFile f(g_kvtPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
    }
    KvtFile::Instrument in;
    in.connected = true;
    in.mirroring = pick & 1;
    in.threeCard = pick & 2;
    in.model = in.mirroring ? QStringLiteral("Forlin") : QStringLiteral("Arvex");
    in.rawModel = QStringLiteral("ZUB") + in.model;
    g_reader->setInstrument(in);
    if (g_reader->open(g_kvtPath)) {
        // A huge record count in a small file must fail fast at the first
        // missing record, never loop over millions of empty reads.
        for (int n = -1; n < 4; ++n)
            if (const KvtRecord* r = g_reader->record(n))
                for (int item = 0; item < 62; ++item)
                    g_reader->itemValue(r, item % 5, item, (item * 7) % 110);
        g_reader->toCsv(g_csvPath);
        g_reader->close();
    }
    return 0;
}
