/*
 * Cuts the code area into length-prefixed records and finds the BEGIN markers whose record chain
 * reaches an END record. MainBodies::next() tests a marker through frames(), which settles only
 * whether the chain ends well; records() then walks the same chain again through _records() to
 * collect the payload slices. The outcomes kept in framed_ hold for one buffer and one end_, both
 * fixed at construction.
 */
#include "app/cod/framing.h"

#include "app/cod/cod_reader.h"

namespace cod {

namespace {

constexpr qint8 UNKNOWN = 0;
constexpr qint8 FAILS = 1;
constexpr qint8 FRAMES = 2;

}  // namespace

bool is_end_record(Bytes rec, bool routine)
{
    return rec.size() >= 3 && rec[1] == 0x01 && rec[2] == 0x3E && bool(rec[0] & 0x40) == routine;
}

bool is_comment_record(Bytes rec)
{
    return rec.size() >= 3 && rec[1] == 0x01 && rec[2] == 0x0A;
}

Framed _records(Bytes d, qint64 q, qint64 end, bool routine)
{
    Records recs;
    while (q + 2 <= end) {
        const qint64 n = _u16(d, q);
        if (n == 0 || q + 2 + n > end)
            break;
        const Bytes rec = d.slice(q + 2, q + 2 + n);
        recs.push_back(rec);
        q += 2 + n;
        if (is_end_record(rec, routine))
            return {std::move(recs), q};
    }
    if (routine)
        throw CodError(QStringLiteral("rotina local sem END"));
    return {std::nullopt, q};
}

MainBodies::MainBodies(Bytes d, qint64 end)
    : d_(d), end_(end), framed_(end + 1, UNKNOWN)
{
}

std::optional<qint64> MainBodies::next(qint64 from)
{
    for (qint64 p = std::max<qint64>(from, 32); p < end_ - 1; ++p)
        if (d_[p] == 0x0D && d_[p + 1] == 0x00 && frames(p + 2))
            return p;
    return std::nullopt;
}

Records MainBodies::records(qint64 begin) const
{
    // Dereferenced without a test, so begin must be a marker that next() returned.
    return *_records(d_, begin + 2, end_).recs;
}

bool MainBodies::frames(qint64 q)
{
    // Follows the chain until an END record, a failure or an offset already
    // known; every offset passed on the way shares the outcome.
    std::vector<qint64> passed;
    qint8 outcome = FAILS;
    // Payloads of 5 and 3 bytes from q = 40 visit offsets 40 and 47, and both get the same
    // outcome.
    while (q + 2 <= end_) {
        if (framed_[q] != UNKNOWN) {
            outcome = framed_[q];
            break;
        }
        passed.push_back(q);
        const qint64 n = _u16(d_, q);
        if (n == 0 || q + 2 + n > end_)
            break;
        const Bytes rec = d_.slice(q + 2, q + 2 + n);
        q += 2 + n;
        if (is_end_record(rec, false)) {
            outcome = FRAMES;
            break;
        }
    }
    for (const qint64 p : passed)
        framed_[p] = outcome;
    return outcome == FRAMES;
}

}  // namespace cod
