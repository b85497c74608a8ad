#include "app/ftp/tailer.h"

#include "app/ftp/ftp_errors.h"
#include "app/util/codepage.h"
#include "app/util/text.h"

#include <algorithm>
#include <functional>

namespace tailer {

namespace {

// Reads of one file: at most max_bytes from offset on.
using Reader = std::function<QByteArray(qint64 offset, qint64 max_bytes)>;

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

// A read that filled its limit may have stopped inside the file.
bool filled(const QByteArray& data, qint64 limit)
{
    return data.size() >= limit;
}

// What one walk over bytes of a file found.
struct Walk {
    QStringList lines;
    qint64 offset = 0;  // where the next read continues
    QByteArray tail;    // the anchor just before offset
    qint64 bytes = 0;   // bytes read
    qint64 end = 0;     // the file position just past them
    bool cut = false;   // the read stopped at its limit, maybe short of the file's end
};

// A read cut at its limit goes on past every complete line it holds, ignored
// and blank ones included, so that a run of them longer than a read cannot
// hold the position back for ever; the anchor is then simply the bytes before
// the new position.
void take_every_complete_line(Consumed& walked, QByteArrayView data)
{
    const qsizetype end = data.lastIndexOf('\n') + 1;
    if (end > walked.consumed) {
        walked.consumed = end;
        walked.clean_start = 0;
    }
}

// Walks data read from file position start; when skip_first, its first,
// possibly cut, line is dropped (a window that may begin inside a line).
Walk walk_from(const QByteArray& data, qint64 start, bool skip_first, bool cut, const QString& encoding,
               const std::optional<Regex>& ignore)
{
    const qsizetype skip = skip_first ? data.indexOf('\n') + 1 : 0;  // 0 when there is no LF
    const QByteArrayView bytes = QByteArrayView(data).sliced(skip);
    Consumed walked = consume(bytes, encoding, ignore);
    if (cut)
        take_every_complete_line(walked, bytes);
    return Walk{std::move(walked.lines), start + skip + walked.consumed,
                last_bytes(bytes.sliced(walked.clean_start, walked.consumed - walked.clean_start), TAIL_CHECK),
                data.size(), start + data.size(), cut};
}

// The last INITIAL_WINDOW bytes of a file of `size` bytes, as a first read takes them.
Walk walk_window(const Reader& read, qint64 size, qint64 limit, const QString& encoding,
                 const std::optional<Regex>& ignore)
{
    const qint64 start = std::max<qint64>(0, size - INITIAL_WINDOW);
    const QByteArray data = read(start, limit);
    return walk_from(data, start, start > 0, filled(data, limit), encoding, ignore);
}

// A file read anew, from byte 0; one larger than limit goes on at the next poll.
Walk walk_anew(const Reader& read, qint64 limit, const QString& encoding, const std::optional<Regex>& ignore)
{
    const QByteArray data = read(0, limit);
    return walk_from(data, 0, false, filled(data, limit), encoding, ignore);
}

// A file read from `begin` on: from its start for 0, else from a position
// that may fall inside a line, whose rest is dropped with it; one larger
// than limit goes on at the next poll.
Walk walk_new(const Reader& read, qint64 begin, qint64 limit, const QString& encoding,
              const std::optional<Regex>& ignore)
{
    if (begin <= 0)
        return walk_anew(read, limit, encoding, ignore);
    // From the byte before: a line that begins exactly at `begin` is kept.
    const QByteArray data = read(begin - 1, limit);
    return walk_from(data, begin - 1, true, filled(data, limit), encoding, ignore);
}

// Where the lines of a file read anew begin: past those that stood in it
// when the source first saw the folder, when its first bytes (`head`, at
// most HEAD_BYTES) tell it is one of those files, else at its start. Of
// several that fit, the one known by the most bytes.
qint64 new_lines_begin(const QByteArray& head, const FirstSights& sights)
{
    const FirstSight* best = nullptr;
    for (const FirstSight& sight : sights) {
        if (sight.size <= 0 || sight.head.isEmpty() || !head.startsWith(sight.head))
            continue;
        // Read whole, and shorter than it was: another file.
        if (head.size() < HEAD_BYTES && head.size() < sight.size)
            continue;
        if (!best || std::pair(sight.head.size(), sight.size) > std::pair(best->head.size(), best->size))
            best = &sight;
    }
    return best ? best->size : 0;
}

// A file read anew: from its start, or past what stood in it when the source
// first saw it.
Walk walk_file_anew(const Reader& read, const FirstSights& sights, qint64 limit, const QString& encoding,
                    const std::optional<Regex>& ignore)
{
    const qint64 begin = sights.isEmpty() ? 0 : new_lines_begin(read(0, HEAD_BYTES), sights);
    return walk_new(read, begin, limit, encoding, ignore);
}

// Where the anchor may be found: only at its expected place, or, failing
// that, at its last occurrence in what was read.
enum class AnchorSearch { AtPlace, AtPlaceOrLast };

// Re-reads from up to SLACK bytes before the anchor's place and continues
// after it: at its expected place, else (AtPlaceOrLast) after its last
// occurrence in what was read; absent when it is gone.
std::optional<Walk> continue_after_anchor(const Reader& read, const TailState& state, qint64 limit,
                                          const QString& encoding, const std::optional<Regex>& ignore,
                                          AnchorSearch search = AnchorSearch::AtPlaceOrLast)
{
    const QByteArray anchor = last_bytes(state.tail, TAIL_CHECK);
    const qint64 start = std::max<qint64>(0, state.offset - anchor.size() - SLACK);
    const QByteArray data = read(start, limit);
    const qint64 expected = state.offset - anchor.size() - start;

    qsizetype found = -1;
    if (anchor.isEmpty())
        found = static_cast<qsizetype>(expected);
    else if (expected >= 0 && QByteArrayView(data).sliced(std::min<qint64>(expected, data.size())).startsWith(anchor))
        found = static_cast<qsizetype>(expected);
    else if (search == AnchorSearch::AtPlaceOrLast)
        found = data.lastIndexOf(anchor);
    if (found < 0)
        return std::nullopt;

    const bool cut = filled(data, limit);
    const qint64 base = start + found + anchor.size();
    const QByteArrayView fresh_bytes = QByteArrayView(data).sliced(std::min<qsizetype>(found + anchor.size(), data.size()));
    Consumed walked = consume(fresh_bytes, encoding, ignore);
    if (cut)
        take_every_complete_line(walked, fresh_bytes);
    const QByteArray run = walked.clean_start > 0
                               ? fresh_bytes.sliced(walked.clean_start, walked.consumed - walked.clean_start).toByteArray()
                               : anchor + fresh_bytes.first(walked.consumed).toByteArray();
    return Walk{std::move(walked.lines), base + walked.consumed, last_bytes(run, TAIL_CHECK),
                data.size(), start + data.size(), cut};
}

// What a poll of the saved file finds: the lines after its anchor, or, when
// the file carries a partial, shrank more than SLACK below the offset (when
// its size is known) or lost its anchor, the file read anew from byte 0.
struct Followed {
    Walk walked;
    bool from_start = false;  // read anew from byte 0, not after the anchor
};

// The lines after the saved file's anchor; absent when the file must be read anew.
std::optional<Walk> after_saved_anchor(const Reader& read, const TailState& state, std::optional<qint64> size,
                                       qint64 limit, const QString& encoding, const std::optional<Regex>& ignore)
{
    if (!state.partial.isEmpty() || (size && *size + SLACK < state.offset))
        return std::nullopt;
    return continue_after_anchor(read, state, limit, encoding, ignore);
}

Followed follow_saved(const Reader& read, const TailState& state, std::optional<qint64> size,
                      const FirstSights& sights, qint64 limit, const QString& encoding,
                      const std::optional<Regex>& ignore)
{
    if (auto next = after_saved_anchor(read, state, size, limit, encoding, ignore))
        return {*std::move(next), false};
    return {walk_file_anew(read, sights, limit, encoding, ignore), true};
}

TailState state_at(const QString& name, const Walk& walked)
{
    TailState state;
    state.file_name = name;
    state.offset = walked.offset;
    state.tail = walked.tail;
    return state;
}

// First read: the last INITIAL_WINDOW bytes, less their first, possibly cut, line.
TailResult initial(const QString& name, qint64 size, const Reader& read, int initial_lines,
                   const QString& encoding, const std::optional<Regex>& ignore)
{
    Walk walked = walk_window(read, size, MAX_PIECE, encoding, ignore);
    QStringList keep;
    if (initial_lines > 0)
        keep = walked.lines.mid(std::max<qsizetype>(0, walked.lines.size() - initial_lines));
    return TailResult{TailResult::INITIAL, state_at(name, walked), name, size, std::move(keep), walked.cut};
}

// The size a read anew reports: the length read, or, when the read stopped
// at its limit, the located size.
qint64 reset_size(const Walk& walked, qint64 located)
{
    return walked.cut ? located : walked.end;
}

// Start over: every kept line of the file read anew, of `size` bytes.
TailResult reset(const QString& name, qint64 size, Walk walked)
{
    return TailResult{TailResult::RESET, state_at(name, walked), name, reset_size(walked, size), std::move(walked.lines),
                      walked.cut};
}

// The files of one poll that reads across files, walked one after the other
// against one budget of MAX_PIECE bytes; the position is where the last of
// them was left.
class FileChain {
public:
    qint64 budget() const { return budget_; }
    bool cut() const { return reached_ && reached_->walked.cut; }
    bool stopped() const { return budget_ <= 0 || cut(); }

    void add(const QString& file, Walk walked)
    {
        budget_ -= walked.bytes;
        lines_ += std::move(walked.lines);
        walked.lines.clear();
        reached_ = Reached{file, std::move(walked)};
    }

    // The position goes back to where an earlier walk of `file` left it.
    void end_in(const QString& file, Walk walked)
    {
        walked.lines.clear();
        reached_ = Reached{file, std::move(walked)};
    }

    // `unread`: the files the poll did not reach.
    TailResult result(const QString& newest, qint64 newest_size, QStringList unread = {})
    {
        const Walk& walked = reached_->walked;
        const bool in_newest = reached_->file == newest;
        unread.removeAll(reached_->file);
        return TailResult{TailResult::RESET, state_at(reached_->file, walked), reached_->file,
                          in_newest ? reset_size(walked, newest_size) : walked.end, std::move(lines_),
                          walked.cut || !in_newest || !unread.isEmpty(), std::move(unread)};
    }

private:
    struct Reached {
        QString file;
        Walk walked;
    };
    qint64 budget_ = MAX_PIECE;
    QStringList lines_;
    std::optional<Reached> reached_;
};

Reader reader_of(RemoteLog& source, const QString& file)
{
    return [&source, file](qint64 offset, qint64 max_bytes) { return source.read_from(file, offset, max_bytes); };
}

// The saved content beyond the position under another of `files`: the first
// that holds the saved anchor where the position left it (a log renamed when
// full keeps its bytes under the new name), read on from there.
std::optional<std::pair<QString, Walk>> moved_content(RemoteLog& source, const TailState& state,
                                                      const QStringList& files, qint64 limit,
                                                      const QString& encoding, const std::optional<Regex>& ignore)
{
    const QByteArray anchor = last_bytes(state.tail, TAIL_CHECK);
    // An empty anchor is found anywhere: it tells no file from another.
    if (anchor.isEmpty() || !state.partial.isEmpty() || state.offset < anchor.size())
        return std::nullopt;
    for (const QString& file : files) {
        const Reader read = reader_of(source, file);
        try {
            // The anchor's bytes alone first: a file that holds other content costs little.
            if (read(state.offset - anchor.size(), anchor.size()) != anchor)
                continue;
            if (auto walked = continue_after_anchor(read, state, limit, encoding, ignore, AnchorSearch::AtPlace))
                return std::pair{file, *std::move(walked)};
        } catch (const FtpPermanentError&) {
            // Gone since the listing.
        }
    }
    return std::nullopt;
}

// Reading across files: the log moved to `newest`, or `others` were written
// since the saved position. First what the saved content holds beyond the
// position: in the saved file after its anchor (as an ordinary poll finds
// it), else under another name; then, from their start, the saved file when
// it lost its anchor, the others oldest first and the newest, unless the
// newest is the saved file and kept its anchor: reading then ends there.
TailResult across_files(RemoteLog& source, const TailState& state, const QString& newest, qint64 newest_size,
                        const Reader& read_newest, QStringList others, const QString& encoding,
                        const std::optional<Regex>& ignore)
{
    const QString saved = *state.file_name;
    const bool same = saved == newest;
    FileChain chain;
    bool saved_there = true;
    std::optional<Walk> rest;
    try {
        rest = after_saved_anchor(same ? read_newest : reader_of(source, saved), state,
                                  same ? std::optional(newest_size) : std::nullopt, chain.budget(), encoding, ignore);
    } catch (const FtpPermanentError&) {
        if (same)
            throw;
        saved_there = false;  // The saved file is no longer there to be read.
    }
    const bool anchor_kept = rest.has_value();
    std::optional<Walk> end_in_saved;
    if (anchor_kept) {
        if (same)
            end_in_saved = *rest;
        chain.add(saved, *std::move(rest));
    } else if (auto moved = moved_content(source, state, others, chain.budget(), encoding, ignore)) {
        others.removeAll(moved->first);
        chain.add(moved->first, std::move(moved->second));
    }

    QStringList anew;
    if (!anchor_kept && saved_there && !same)
        anew.append(saved);
    anew += others;
    if (!end_in_saved)
        anew.append(newest);
    const QStringList end = end_in_saved ? QStringList{saved} : QStringList{};
    const FirstSights sights = source.first_sights();
    std::optional<QByteArray> newest_head;  // read once another file is to be told from it
    for (qsizetype i = 0; i < anew.size(); ++i) {
        if (chain.stopped())
            return chain.result(newest, newest_size, anew.mid(i) + end);
        const QString& file = anew.at(i);
        try {
            const Reader read = file == newest ? read_newest : reader_of(source, file);
            if (file != newest) {
                const QByteArray head = read(0, HEAD_BYTES);
                if (!newest_head)
                    newest_head = read_newest(0, HEAD_BYTES);
                // The file followed now under another name, or a copy of its start.
                if (!head.isEmpty() && newest_head->startsWith(head))
                    continue;
            }
            chain.add(file, walk_file_anew(read, sights, chain.budget(), encoding, ignore));
        } catch (const FtpPermanentError&) {
            if (file == newest)
                throw;
            // Gone since the listing.
        }
    }
    if (end_in_saved) {
        if (chain.cut())
            return chain.result(newest, newest_size, end);
        chain.end_in(saved, *std::move(end_in_saved));
    }
    return chain.result(newest, newest_size);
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

void visit_lines_newest_first(QByteArrayView data, const QString& encoding,
                              const std::function<bool(const QString& line)>& visit)
{
    for (qsizetype end = data.lastIndexOf('\n'); end >= 0;) {
        const qsizetype begin = end == 0 ? 0 : data.lastIndexOf('\n', end - 1) + 1;
        const QString text = decode_line(without_trailing_cr(data.sliced(begin, end - begin)).toByteArray(), encoding);
        if (!text::is_blank(text) && !visit(text))
            return;
        end = begin - 1;
    }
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
    const std::pair<QString, std::optional<qint64>> located = source.locate(state.file_name);
    const QString& name = located.first;

    // A source that cannot tell the size (or tells one no log can have) is
    // read whole once, and every read of this poll is served from that copy.
    std::optional<QByteArray> whole;
    qint64 size = located.second.value_or(0);
    if (size <= 0 || size > MAX_OFFSET) {
        whole = source.read_from(name, 0, MAX_READ);
        if (filled(*whole, MAX_READ))
            throw FtpError(QStringLiteral("'%1' passa de %2 MiB e o servidor não informa seu tamanho")
                               .arg(name)
                               .arg(MAX_READ / (1024 * 1024)));
        size = whole->size();
    }
    const Reader read = [&](qint64 offset, qint64 max_bytes) {
        return whole ? whole->mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(max_bytes))
                     : source.read_from(name, offset, max_bytes);
    };

    if (!state.file_name)
        return initial(name, size, read, initial_lines, encoding, ignore);
    // A damaged position says nothing about where reading stopped.
    if (state.offset < 0 || state.offset > MAX_OFFSET)
        return reset(name, size, walk_file_anew(read, source.first_sights(), MAX_PIECE, encoding, ignore));
    const QStringList others = source.files_written_since(*state.file_name, name);
    if (name != *state.file_name || !others.isEmpty())
        return across_files(source, state, name, size, read, others, encoding, ignore);

    Followed next = follow_saved(read, state, size, source.first_sights(), MAX_PIECE, encoding, ignore);
    if (next.from_start)
        return reset(name, size, std::move(next.walked));
    Walk& walked = next.walked;
    const QString& kind = walked.lines.isEmpty() ? TailResult::UNCHANGED : TailResult::INCREMENTAL;
    return TailResult{kind, state_at(name, walked), name, size, std::move(walked.lines), walked.cut};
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
