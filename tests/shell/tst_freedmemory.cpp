#include "support/testenv.h"

#include "shell/freedmemory.h"

#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Memory the program freed goes back to the system when asked, also when it
// lies below memory still in use (where the C library keeps it otherwise).
class TestFreedMemory : public QObject
{
    Q_OBJECT

private slots:
    void freedHeapGoesBack()
    {
#if !defined(__GLIBC__)
        QSKIP("only the GNU C library keeps freed heap memory this way");
#endif
        if (FreedMemory::residentKib() == 0)
            QSKIP("the system does not tell the resident memory");
        // Where the block still in use lands depends on what the process freed
        // before (a small hole below would take it): the C library must not
        // hand the blocks back on its own at their free, or nothing is left
        // to measure.
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        // 16 MiB in blocks small enough to come from the heap, each touched,
        // then a block still in use above them all.
        constexpr int kBlocks = 400;
        constexpr size_t kBlock = 40 * 1024;
        std::vector<char*> blocks;
        for (int i = 0; i < kBlocks; ++i) {
            auto* block = static_cast<char*>(std::malloc(kBlock));
            QVERIFY(block);
            std::memset(block, 0x5a, kBlock);
            blocks.push_back(block);
        }
        auto* fence = static_cast<char*>(std::malloc(64));
        QVERIFY(fence);
        std::memset(fence, 1, 64);
        for (char* block : blocks)
            std::free(block);
        const qint64 kept = FreedMemory::residentKib();

        FreedMemory::giveBack();

        const qint64 after = FreedMemory::residentKib();
        // At least half of the 16 MiB leaves; what stays in use is untouched.
        QVERIFY2(kept - after > 8 * 1024,
                 qPrintable(QStringLiteral("resident %1 KiB before, %2 KiB after").arg(kept).arg(after)));
        QCOMPARE(fence[63], char(1));
        std::free(fence);
    }
};

TESMOND_TEST_MAIN(TestFreedMemory)
#include "tst_freedmemory.moc"
