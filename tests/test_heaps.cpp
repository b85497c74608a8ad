/*
 * Checks that a cap on malloc heaps holds under contention, by making many threads hold memory at
 * the same moment and then counting the heaps in glibc's own XML report.
 */
#include "platform/heaps.h"

#include <QByteArray>
#include <QTest>

#include <malloc.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// How many heaps the allocator reports.
int heaps_in_use()
{
    char* report = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&report, &size);
    malloc_info(0, out);
    // Closing the stream flushes it and settles report and size; the buffer is then ours to free.
    std::fclose(out);
    const int heaps = static_cast<int>(QByteArray(report, static_cast<qsizetype>(size)).count("<heap nr="));
    std::free(report);
    return heaps;
}

}  // namespace

class TestHeaps : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Many threads allocating at once, as the robot workers' polls do, share
    // the heaps allowed.
    void threads_share_the_heaps_allowed()
    {
        constexpr int LIMIT = 2;
        constexpr int THREADS = 24;
        // Set before any thread starts, since a heap already created would still be counted.
        platform::limit_heaps(LIMIT);
        std::barrier all_holding(THREADS);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t) {
            threads.emplace_back([&all_holding] {
                std::vector<void*> blocks;
                for (int n = 0; n < 64; ++n)
                    blocks.push_back(std::malloc(1024));
                // No thread frees or exits until all 24 hold their 64 blocks; otherwise early
                // finishers could leave heaps for later threads to reuse, hiding a missing limit.
                all_holding.arrive_and_wait();
                for (void* block : blocks)
                    std::free(block);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QVERIFY2(heaps_in_use() <= LIMIT, qPrintable(QString::number(heaps_in_use())));
    }
};

QTEST_APPLESS_MAIN(TestHeaps)
#include "test_heaps.moc"
