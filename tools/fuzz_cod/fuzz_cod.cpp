// libFuzzer entry: any bytes decode to a program or raise CodError, and a
// program keeps the decoder's bounds on its shape and size.
#include "support/cod_bounds.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QString broken = codbounds::violation(cod::decode(bytes), qint64(size));
        if (!broken.isEmpty()) {
            std::fprintf(stderr, "fuzz_cod: %s\n", broken.toUtf8().constData());
            std::abort();
        }
    } catch (const cod::CodError&) {
    }
    return 0;
}
