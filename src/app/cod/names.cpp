/*
 * Reads the three name tables from the raw bytes into hashes keyed by module index or identifier
 * id. modules() and sysvars() follow a stored count through entries of varying length, while
 * symbols() has no count to go by and tries every offset as a possible entry.
 */
#include "app/cod/cod_reader.h"
#include "app/cod/names.h"

#include <algorithm>
#include <vector>

namespace cod {

ModuleTable modules(Bytes d)
{
    const qint64 t = _u32(d, 17);
    if (!(0 < t && t < d.size() - 3))
        throw CodError(QStringLiteral("tabela de módulos fora do arquivo"));
    const int count = _u16(d, t);
    qint64 p = t + 2;
    ModuleTable mods;
    for (int i = 0; i < count; ++i) {
        // Entry 0 carries no index byte and starts with its length; each later one is index,
        // length, name.
        const int index = i == 0 ? 0 : d.at(p++);
        const int n = d.at(p);
        mods.insert(index, table_name(d.slice(p + 1, p + 1 + n)));
        p += 1 + n;
    }
    return mods;
}

NameTable symbols(Bytes d, qint64 end)
{
    NameTable names;
    const qint64 limit = std::min(end, d.size());
    if (limit <= 32)
        return names;
    // run[i]: identifier characters in a row from offset 33 + i (at most 64),
    // so that each offset is tested in constant time.
    const qint64 first = 33;
    std::vector<quint8> run(std::max<qint64>(0, d.size() - first) + 1, 0);
    // Filled from the back, since each run extends the one behind it; the extra last element is
    // the 0 it starts from.
    for (qint64 i = d.size() - 1; i >= first; --i)
        run[i - first] = is_ident_rest(d[i]) ? quint8(std::min(64, run[i - first + 1] + 1)) : 0;
    for (qint64 p = 32; p < limit; ++p) {
        const int n = d[p];
        if (n < 1 || n > 64 || p + 1 + n + 4 > d.size())
            continue;
        if (!is_ident_first(d[p + 1]) || run[p + 1 - first] < n)
            continue;
        const quint32 id = _u32(d, p + 1 + n);
        if (id >> 24 <= 0x0F && !names.contains(id))
            names.insert(id, QString::fromLatin1(d.data() + p + 1, n));
    }
    return names;
}

NameTable sysvars(Bytes d, qint64 end)
{
    const int count = _u16(d, end);
    qint64 p = end + 4;
    NameTable names;
    for (int i = 0; i < count; ++i) {
        const int n = d.at(p);
        const QString name = QStringLiteral("$") + table_name(d.slice(p + 1, p + 1 + n));
        // One byte stands between name and id: with n = 3 the id is at p + 5 and the next entry at
        // p + 9.
        names.insert(_u32(d, p + 2 + n), name);
        p += n + 6;
    }
    return names;
}

QString program_name(const ModuleTable& mods)
{
    return mods.value(0, QStringLiteral("?"));
}

}  // namespace cod
