// Decoding speed of compiled programs: synthetic programs of 100 KB, 1 MB and
// 4 MB, each decoded a few times (best time kept). Prints MB/s for each and
// the ratio of the 4 MB time to the 1 MB time: linear scaling gives about 4.
#include "app/cod/cod_reader.h"

#include "support/cod_fixtures.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int ROUNDS = 5;

double best_seconds(const QByteArray& data)
{
    qint64 best = std::numeric_limits<qint64>::max();
    for (int round = 0; round < ROUNDS; ++round) {
        QElapsedTimer timer;
        timer.start();
        const cod::Program program = cod::decode(data);
        best = std::min(best, timer.nsecsElapsed());
        if (program.lines.isEmpty())
            std::abort();
    }
    return double(best) / 1e9;
}

}  // namespace

int main()
{
    const struct {
        const char* label;
        qsizetype bytes;
    } sizes[] = {{"100 KB", 100 << 10}, {"1 MB", 1 << 20}, {"4 MB", 4 << 20}};
    double seconds[3];
    for (int i = 0; i < 3; ++i) {
        const QByteArray data = codfixtures::synthetic_program(sizes[i].bytes);
        seconds[i] = best_seconds(data);
        std::printf("%-7s %9.1f MB/s  (%.1f ms)\n", sizes[i].label, double(data.size()) / (1 << 20) / seconds[i],
                    seconds[i] * 1e3);
    }
    std::printf("4 MB / 1 MB time ratio: %.2f (linear: about 4)\n", seconds[2] / seconds[1]);
    return 0;
}
