#pragma once

#include "app/ftp/log_times.h"
#include "app/ftp/tail_state.h"
#include "app/util/regex.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// Follows one robot's controller log from poll to poll: the first poll reads
// a bounded window at the end of the file; afterwards only what lies behind
// the saved position is read, once the bytes just before it (the anchor) are
// found where they were left; a replaced, shrunken or rewritten file is read
// again from byte 0. The tailer keeps nothing between calls: the position is
// the TailState the caller stores after each poll.
//
// No call of poll reads more than MAX_PIECE bytes: a longer backlog is read
// a piece a call, each piece ending at a position of its own, stored before
// the next is read; a file read anew is read from byte 0 that way, whatever
// its size. Only a first read starts at the file's last window.

// What the tailer reads a log through.
class RemoteLog {
public:
    virtual ~RemoteLog() = default;
    // The log file to follow now, `followed` being the one followed so far
    // (absent before the first read), and its size in bytes (absent when unknown).
    virtual std::pair<QString, std::optional<qint64>> locate(const std::optional<QString>& followed) = 0;
    // The file's bytes from offset towards its current end, at most
    // max_bytes of them (empty when there are none).
    virtual QByteArray read_from(const QString& name, qint64 offset, qint64 max_bytes) = 0;
    // The log's other files that may hold lines not read yet, by what the
    // last locate() saw, when reading moves from `saved` to `newest` (which
    // may be the same file): those written since the saved position was
    // taken, oldest first; none when it cannot tell.
    virtual QStringList files_written_since(const QString& saved, const QString& newest) = 0;
    // The log's files as the program first saw its folder; none when it
    // cannot tell, and then a file read anew is new from its start.
    virtual FirstSights first_sights() const { return {}; }
    // Whether the source may serve the next poll as well: the peer kept it
    // open and has sent nothing since. One that cannot tell is opened anew
    // for every poll.
    virtual bool open_for_next_poll() const { return false; }
};

// The outcome of one poll.
struct TailResult {
    static inline const QString INITIAL = QStringLiteral("initial");          // first read of the log
    static inline const QString RESET = QStringLiteral("reset");              // read again from byte 0
    static inline const QString INCREMENTAL = QStringLiteral("incremental");  // new lines after the anchor
    static inline const QString UNCHANGED = QStringLiteral("unchanged");      // anchor found, nothing new

    QString kind;
    TailState state;    // the position after this poll
    QString file_name;  // the file that was read
    qint64 size = 0;    // the file's size (for a reset: the length read, unless it stopped short)
    QStringList lines;  // the kept lines, oldest first
    bool more = false;  // the poll stopped short of the log's end: the next one goes on from state
    // Other files this poll meant to read after the position and did not
    // reach: still to be read, whatever their times say.
    QStringList unread = {};
};

namespace tailer {

inline constexpr qsizetype TAIL_CHECK = 256;          // longest anchor kept and compared
inline constexpr qsizetype SLACK = 4096;              // re-read before the anchor; shrink tolerance
inline constexpr qsizetype INITIAL_WINDOW = 262144;   // read from the end on a first poll
inline constexpr qsizetype MAX_PARTIAL = 65536;       // a longer unterminated piece is a line
inline constexpr qint64 MAX_READ = 64 * 1024 * 1024;  // the most one read of a whole file holds: the retrieval cap
// The most one call of poll reads of the log. Its events, many times the
// bytes they came from, are held until they are stored and then go to the
// window: it is small enough that reading a log anew, whatever its size,
// keeps the program near its steady size (bench_poll_memory measures it).
inline constexpr qint64 MAX_PIECE = 2 * 1024 * 1024;
static_assert(MAX_PIECE <= MAX_READ);
// A saved offset beyond this, or below 0, is damage, not a position: the log
// is read again from byte 0. A located size beyond it counts as unknown.
inline constexpr qint64 MAX_OFFSET = qint64(1) << 48;
// The first bytes of a log file that tell it under any name: a file whose
// first bytes are another's is that file (a link, a rename, a copy of it).
inline constexpr qsizetype HEAD_BYTES = 1024;

// One line's text: NUL bytes removed, then strict UTF-8, or else the code
// page (an empty name means cp850) with U+FFFD for undecodable bytes. The
// line end must already be gone.
QString decode_line(QByteArray raw, const QString& encoding = QStringLiteral("cp850"));

struct SplitLines {
    QStringList lines;   // the decoded, non-blank complete lines
    QByteArray partial;  // the bytes after the last LF, undecoded
};

// Cuts a whole buffer at LF; every complete line loses its trailing CRs and
// is decoded, blank ones are dropped.
SplitLines split_lines(QByteArrayView data, const QString& encoding = QStringLiteral("cp850"));

// Hands each complete line of data to visit, newest first, as split_lines
// would give them (blank ones dropped, the unterminated last piece left
// out), decoding one at a time; stops when visit answers false.
void visit_lines_newest_first(QByteArrayView data, const QString& encoding,
                              const std::function<bool(const QString& line)>& visit);

struct Consumed {
    QStringList lines;          // the kept lines
    qsizetype consumed = 0;     // just past the LF of the last kept line
    qsizetype clean_start = 0;  // end of the last ignored line before the last kept one
};

// Walks the complete lines of data, dropping ignored and blank ones; an
// unterminated remainder longer than MAX_PARTIAL counts as a line.
Consumed consume(QByteArrayView data, const QString& encoding, const std::optional<Regex>& ignore);

// One poll of the log behind source, from state. When the log moved to
// another file, or other files were written since the saved position, it
// reads, within MAX_PIECE bytes: first what the saved content holds beyond
// the position (found as an ordinary poll finds it; when the saved file lost
// its anchor, under another name written since, as a log renamed when full
// keeps it; else the saved file from its start), then the other files written
// since, oldest first, from their start, then the file followed now, from
// its start, or after its anchor when it is the saved file and kept it. The
// kind is then "reset". Another file that begins as the one followed now
// (a link to it, a copy of its start) is not read: its lines come with that
// one. A file read from its start that the source saw first holding lines
// is read from where those lines ended: they stood before the program
// looked, and a first read takes no more of them than its window.
TailResult poll(RemoteLog& source, const TailState& state, int initial_lines = 200,
                const QString& encoding = QStringLiteral("cp850"), const std::optional<Regex>& ignore = std::nullopt);
// The same with the ignore expression as text: empty means none, anything
// else is compiled (ValueError when it does not compile).
TailResult poll(RemoteLog& source, const TailState& state, int initial_lines, const QString& encoding,
                const QString& ignore_pattern);

}  // namespace tailer
