#include "app/ftp/tailer.h"

#include "app/ftp/ftp_errors.h"
#include "app/util/codepage.h"
#include "app/util/text.h"

#include <algorithm>
#include <functional>

namespace tailer {

namespace {

using Reader = std::function<QByteArray(qint64 offset)>;

QByteArrayView without_trailing_cr(QByteArrayView piece)
{
    while (piece.endsWith('\r'))
        piece.chop(1);
    return piece;
}

QByteArray last_bytes(QByteArrayView bytes, qsizetype n)
{
    return bytes.last(std::min(n, bytes.size())).toByteArray();
}

bool ignored(const QString& text, const std::optional<Regex>& ignore)
{
    return ignore && ignore->found_in(text);
}

// Where reading continues after the saved anchor was found again.
struct Continuation {
    QStringList lines;
    qint64 offset = 0;
    QByteArray tail;
};

// Re-reads from up to SLACK bytes before the anchor's place and continues
// after it: at its expected place, else after its last occurrence in what was
// read; absent when it is gone.
std::optional<Continuation> continue_after_anchor(const Reader& read, const TailState& state,
                                                  const QString& encoding, const std::optional<Regex>& ignore)
{
    const QByteArray anchor = last_bytes(state.tail, TAIL_CHECK);
    const qint64 start = std::max<qint64>(0, state.offset - anchor.size() - SLACK);
    const QByteArray data = read(start);
    const qint64 expected = state.offset - anchor.size() - start;

    qsizetype found = -1;
    if (anchor.isEmpty())
        found = static_cast<qsizetype>(expected);
    else if (expected >= 0 && QByteArrayView(data).sliced(std::min<qint64>(expected, data.size())).startsWith(anchor))
        found = static_cast<qsizetype>(expected);
    else
        found = data.lastIndexOf(anchor);
    if (found < 0)
        return std::nullopt;

    const qint64 base = start + found + anchor.size();
    const QByteArrayView fresh_bytes = QByteArrayView(data).sliced(std::min<qsizetype>(found + anchor.size(), data.size()));
    Consumed walked = consume(fresh_bytes, encoding, ignore);
    const QByteArray run = walked.clean_start > 0
                               ? fresh_bytes.sliced(walked.clean_start, walked.consumed - walked.clean_start).toByteArray()
                               : anchor + fresh_bytes.first(walked.consumed).toByteArray();
    return Continuation{std::move(walked.lines), base + walked.consumed, last_bytes(run, TAIL_CHECK)};
}

// First read: the last INITIAL_WINDOW bytes, less their first, possibly cut, line.
TailResult _initial(const QString& name, qint64 size, const Reader& read, int initial_lines,
                    const QString& encoding, const std::optional<Regex>& ignore)
{
    const qint64 start = std::max<qint64>(0, size - INITIAL_WINDOW);
    const QByteArray data = read(start);
    qsizetype skip = 0;
    if (start > 0)
        skip = data.indexOf('\n') + 1;  // 0 when the window holds no LF
    const QByteArrayView walked_bytes = QByteArrayView(data).sliced(skip);
    Consumed walked = consume(walked_bytes, encoding, ignore);

    TailState state;
    state.file_name = name;
    state.offset = start + skip + walked.consumed;
    state.tail = last_bytes(walked_bytes.sliced(walked.clean_start, walked.consumed - walked.clean_start), TAIL_CHECK);

    QStringList keep;
    if (initial_lines > 0)
        keep = walked.lines.mid(std::max<qsizetype>(0, walked.lines.size() - initial_lines));
    return TailResult{TailResult::INITIAL, std::move(state), name, size, std::move(keep)};
}

// Start over: every kept line of the whole file.
TailResult _reset(const QString& name, const Reader& read, const QString& encoding, const std::optional<Regex>& ignore)
{
    const QByteArray data = read(0);
    Consumed walked = consume(data, encoding, ignore);

    TailState state;
    state.file_name = name;
    state.offset = walked.consumed;
    state.tail = last_bytes(QByteArrayView(data).sliced(walked.clean_start, walked.consumed - walked.clean_start), TAIL_CHECK);
    return TailResult{TailResult::RESET, std::move(state), name, data.size(), std::move(walked.lines)};
}

// The lines a rotated-away file gained after the saved position; none when
// it is gone or its anchor is lost.
QStringList rotated_remainder(RemoteLog& source, const TailState& state, const QString& encoding,
                              const std::optional<Regex>& ignore)
{
    const QString previous = *state.file_name;
    const Reader read = [&](qint64 offset) { return source.read_from(previous, offset); };
    try {
        if (auto rest = continue_after_anchor(read, state, encoding, ignore))
            return std::move(rest->lines);
    } catch (const FtpPermanentError&) {
        // The previous file is no longer there to be read.
    }
    return {};
}

}  // namespace

QString decode_line(QByteArray raw, const QString& encoding)
{
    raw.removeIf([](char c) { return c == '\0'; });
    if (auto text = codepage::try_decode_utf8(raw))
        return *std::move(text);
    return codepage::decode(raw, encoding.isEmpty() ? QStringLiteral("cp850") : encoding);
}

SplitLines split_lines(QByteArrayView data, const QString& encoding)
{
    SplitLines split;
    qsizetype pos = 0;
    for (qsizetype nl; (nl = data.indexOf('\n', pos)) >= 0; pos = nl + 1) {
        QString text = decode_line(without_trailing_cr(data.sliced(pos, nl - pos)).toByteArray(), encoding);
        if (!text::is_blank(text))
            split.lines.append(std::move(text));
    }
    split.partial = data.sliced(pos).toByteArray();
    return split;
}

Consumed consume(QByteArrayView data, const QString& encoding, const std::optional<Regex>& ignore)
{
    Consumed result;
    qsizetype pos = 0;
    qsizetype last_ignored_end = 0;
    for (;;) {
        const qsizetype nl = data.indexOf('\n', pos);
        if (nl < 0) {
            // An unterminated remainder is left for the next poll, unless it
            // is too long to be the start of a line still being written.
            if (data.size() - pos > MAX_PARTIAL) {
                QString text = decode_line(data.sliced(pos).toByteArray(), encoding);
                if (!text::is_blank(text) && !ignored(text, ignore)) {
                    result.lines.append(std::move(text));
                    result.clean_start = last_ignored_end;
                }
                result.consumed = data.size();
            }
            return result;
        }
        QString text = decode_line(without_trailing_cr(data.sliced(pos, nl - pos)).toByteArray(), encoding);
        pos = nl + 1;
        if (ignored(text, ignore)) {
            last_ignored_end = pos;
            continue;
        }
        if (text::is_blank(text))
            continue;
        result.lines.append(std::move(text));
        result.consumed = pos;
        result.clean_start = last_ignored_end;
    }
}

TailResult poll(RemoteLog& source, const TailState& state, int initial_lines, const QString& encoding,
                const std::optional<Regex>& ignore)
{
    const auto [name, located] = source.locate();

    // A source that cannot tell the size is read whole once, and every read
    // of this poll is served from that copy.
    std::optional<QByteArray> whole;
    qint64 size = located.value_or(0);
    if (size == 0) {
        whole = source.read_from(name, 0);
        size = whole->size();
    }
    const Reader read = [&](qint64 offset) {
        return whole ? whole->mid(static_cast<qsizetype>(offset)) : source.read_from(name, offset);
    };

    if (!state.file_name)
        return _initial(name, size, read, initial_lines, encoding, ignore);
    if (name != *state.file_name) {
        // Rotation: what the old file gained since the last poll comes first.
        QStringList carried = rotated_remainder(source, state, encoding, ignore);
        TailResult result = _reset(name, read, encoding, ignore);
        result.lines = carried + result.lines;
        return result;
    }
    if (!state.partial.isEmpty() || size + SLACK < state.offset)
        return _reset(name, read, encoding, ignore);

    auto next = continue_after_anchor(read, state, encoding, ignore);
    if (!next)
        return _reset(name, read, encoding, ignore);

    TailState new_state;
    new_state.file_name = name;
    new_state.offset = next->offset;
    new_state.tail = std::move(next->tail);
    const QString& kind = next->lines.isEmpty() ? TailResult::UNCHANGED : TailResult::INCREMENTAL;
    return TailResult{kind, std::move(new_state), name, size, std::move(next->lines)};
}

TailResult poll(RemoteLog& source, const TailState& state, int initial_lines, const QString& encoding,
                const QString& ignore_pattern)
{
    std::optional<Regex> ignore;
    if (!ignore_pattern.isEmpty())
        ignore.emplace(ignore_pattern);
    return poll(source, state, initial_lines, encoding, ignore);
}

}  // namespace tailer
