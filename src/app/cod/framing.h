#pragma once

#include "app/cod/bytes.h"

#include <optional>
#include <vector>

// The code area holds bodies as chains of records: a u16 payload length (1 to
// 65535) and the payload. A body runs from behind its BEGIN marker (0D 00 for
// the main program, 0D 40 for a local routine) up to and including its END
// record (payload bytes 1 and 2 equal to 01 3E; bit 0x40 of byte 0 clear for
// the main body, set for a routine).
namespace cod {

using Records = std::vector<Bytes>;

bool is_end_record(Bytes rec, bool routine);
bool is_comment_record(Bytes rec);

struct Framed {
    std::optional<Records> recs;  // absent when framing failed
    qint64 next;  // just behind the END record, or where framing stopped
};

// Frames the records of one body from the length field at q; no record may
// cross `end`. For a routine's body a failure raises CodError "rotina local
// sem END"; for the main body it leaves `recs` absent.
Framed _records(Bytes d, qint64 q, qint64 end, bool routine = false);

// The main BEGIN markers of the code area behind which a main body frames, in
// file order. Framing is remembered per record offset, so that markers
// standing inside one another's bodies are framed in one pass altogether.
class MainBodies {
public:
    MainBodies(Bytes d, qint64 end);

    // The first marker at or after `from` whose body frames.
    std::optional<qint64> next(qint64 from);
    // The body behind a marker that next() gave.
    Records records(qint64 begin) const;

private:
    bool frames(qint64 q);

    Bytes d_;
    qint64 end_;
    std::vector<qint8> framed_;  // per offset: unknown, fails or frames
};

}  // namespace cod
