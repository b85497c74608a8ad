// fuzz_cod_seeds DIR: writes the decoder's test fixtures into DIR as seeds.
#include "support/cod_fixtures.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: fuzz_cod_seeds PASTA\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    auto seeds = codfixtures::all();
    seeds.append({"marker_chain", codfixtures::marker_chain(4)});
    seeds.append({"nested_ifs", codfixtures::nested_ifs(80)});
    seeds.append({"synthetic", codfixtures::synthetic_program(4000)});
    // The name becomes the file name and WriteOnly truncates, so a repeated name would replace the
    // earlier seed.
    for (const auto& [name, data] : seeds) {
        QFile file(dir.filePath(name + ".cod"));
        // The write runs only if the open succeeded. A short count or -1 ends the run with status
        // 1, leaving the seeds already written in place.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) {
            std::fprintf(stderr, "fuzz_cod_seeds: %s\n", file.errorString().toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
