/*
 * Turns the records of one body into indented text lines. Each record is decoded by a Statement,
 * whose line carries its text and two level shifts: `here` moves that line alone, `after` moves
 * the lines below it. The level is held at 1 or more, and text is charged to the caller's budget.
 */
#include "app/cod/body.h"

#include "app/cod/cod_reader.h"
#include "app/cod/statement.h"
#include "app/util/text.h"

#include <algorithm>

namespace cod {

namespace {

constexpr int COLUMN_ZERO = -99;
constexpr quint8 JOINS_COMMENT = 0x20;
const QString JOIN = QStringLiteral("   ");

}  // namespace

BodyLines _body(const Records& recs, const NameTable& names, const ModuleTable& mods, Budget& budget)
{
    BodyLines out;
    qint64 level = 1;
    const Bytes* prev = nullptr;
    for (const Bytes& rec : recs) {
        Statement statement(rec, names, mods);
        const Line line = statement.decode();
        bool capped = false;
        // The flag is read from the record before. With no record before it, a comment cannot
        // join, so a last line exists here.
        if (is_comment_record(rec) && prev && ((*prev)[0] & JOINS_COMMENT)) {
            QString& last = out.lines.last();
            const QString kept = text::rstrip(last) + JOIN;
            QString joined = kept + line.text;
            if (joined.size() > MAX_LINE) {
                joined.truncate(MAX_LINE);
                joined += CUT;
                capped = true;
            }
            // Only the growth of the line is charged, since its old text was paid for already.
            if (!budget.take(joined.size() - last.size())) {
                joined = kept + CUT;
                capped = true;
            }
            last = std::move(joined);
        } else if (line.text.isEmpty()) {
            out.lines.append(QString());
            level = std::max<qint64>(1, level + line.after);
        } else {
            qint64 indent = line.here == COLUMN_ZERO ? 0 : std::max<qint64>(0, level + line.here);
            QString text = line.text;
            if (indent > MAX_INDENT) {
                indent = MAX_INDENT;
                text.prepend(CUT);
                capped = true;
            }
            out.lines.append(budget.fit(INDENT.repeated(indent) + text, capped));
            level = std::max<qint64>(1, level + line.after);
        }
        // A record counts once, even when it is both unknown and capped.
        if (statement.unknown() || capped)
            ++out.unknown;
        prev = &rec;
    }
    return out;
}

}  // namespace cod
