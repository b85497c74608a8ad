// cod_decode FILE: prints the decoded program in UTF-8, one line each, then
// "#begin_line=N unknown=M"; or "#CodError: <message>" when the file cannot
// be decoded. Exit status 0 in both cases; 2 when the file cannot be read.
#include "app/cod/cod_reader.h"

#include <QFile>

#include <cstdio>

namespace {

void print(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "uso: cod_decode ARQUIVO.cod\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cod_decode: %s\n", file.errorString().toLocal8Bit().constData());
        return 2;
    }
    const QByteArray data = file.readAll();
    try {
        const cod::Program program = cod::decode(data);
        for (const QString& line : program.lines)
            print(line);
        print(QStringLiteral("#begin_line=%1 unknown=%2").arg(program.begin_line).arg(program.unknown));
    } catch (const cod::CodError& e) {
        print(QStringLiteral("#CodError: ") + e.message());
    }
    return 0;
}
