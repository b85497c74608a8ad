/*
 * Decodes a whole file in two passes over its declarations. After the checks on the lead bytes and
 * the body end, it reads the module and name tables, then asks DeclarationSearch about one main
 * BEGIN marker after another until a start reaches it. A second walk by Header, now with a budget,
 * writes the declaration lines, and _body adds the main body from the same budget.
 */
#include "app/cod/cod_reader.h"

#include "app/cod/body.h"
#include "app/cod/declaration_search.h"
#include "app/cod/framing.h"
#include "app/cod/names.h"

namespace cod {

namespace {

// Runs one step of decoding whose read errors mean the file is damaged there.
template <typename Step>
auto damaged_as(const QString& what, Step step)
{
    try {
        // Only a ReadError is reworded; a CodError thrown by the step passes through with its own
        // message.
        return step();
    } catch (const ReadError& e) {
        throw CodError(what + QStringLiteral(": ") + e.message());
    }
}

}  // namespace

Program decode(const QByteArray& data)
{
    const Bytes d(data);
    if (d.size() < 64 || d[0] != 0x08 || d[1] != 0x7F)
        throw CodError(QStringLiteral("não é um .cod do C5G"));
    const qint64 end = _u32(d, 13);
    if (!(32 < end && end < d.size()))
        throw CodError(QStringLiteral("fim do corpo fora do arquivo"));
    const ModuleTable mods = damaged_as(QStringLiteral("tabela de módulos incompleta"), [&] { return modules(d); });
    NameTable names = symbols(d, end);
    try {
        const NameTable system = sysvars(d, end);
        // System names go in last and replace a symbol of the same id. The loop starts only once
        // the table has been read whole, so a damaged one adds no names.
        for (auto it = system.cbegin(); it != system.cend(); ++it)
            names.insert(it.key(), it.value());
    } catch (const ReadError&) {
        // A damaged system-variable table names nothing.
    }

    MainBodies bodies(d, end);
    DeclarationSearch search(d, mods, names);
    bool any_body = false;
    std::optional<std::pair<qint64, qint64>> found;  // (declaration start, main BEGIN marker)
    // Searching again from one past the last marker keeps the markers ascending, as start_reaching
    // requires.
    for (auto begin = bodies.next(32); begin && !found; begin = bodies.next(*begin + 1)) {
        any_body = true;
        if (const auto start = search.start_reaching(*begin))
            found = {{*start, *begin}};
    }
    if (!any_body)
        throw CodError(QStringLiteral("corpo do programa não encontrado"));
    if (!found)
        throw CodError(QStringLiteral("declarações não reconhecidas"));
    const qint64 start = found->first;
    const qint64 begin = found->second;

    // The winning walk again, this time keeping its lines.
    Budget budget = Budget::for_input(d.size());
    Header header(d, mods, names, &budget);
    QStringList lines = header.parse(start, begin);
    lines.append(QStringLiteral("BEGIN"));
    // Taken right after "BEGIN" is appended, so the size is that line's 1-based number.
    const qsizetype begin_line = lines.size();
    const BodyLines body = damaged_as(QStringLiteral("corpo do programa incompleto"),
                                      [&] { return _body(bodies.records(begin), names, mods, budget); });
    lines.append(body.lines);
    return Program{program_name(mods), std::move(lines), begin_line, body.unknown + header.unknown(), std::move(names)};
}

}  // namespace cod
