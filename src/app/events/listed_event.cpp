/*
 * Packs the texts of an Event into one block of characters and cuts them out again on demand. The
 * constructor settles the character width, gives each text a span, and only then allocates and
 * fills the block; field() turns a span back into a QString of its own, and event() builds a whole
 * Event from those. Spans count characters, so each access to a two-byte block doubles them.
 */
#include "app/events/listed_event.h"

#include <algorithm>
#include <cstring>

ListedEvent::ListedEvent(const Event& ev)
    : id_(ev.id.value_or(0))
    , has_id_(ev.id.has_value())
    , is_history_(ev.is_history)
    , acked_(ev.acked)
    , is_fault_(ev.is_fault())
{
    std::array<const QString*, FIELDS> texts{};
    texts[ROBOT_ID] = &ev.robot_id;
    texts[RAW] = &ev.raw;
    texts[LOG_TS] = &ev.log_ts;
    texts[CODE] = &ev.code;
    texts[CATEGORY] = &ev.category;
    texts[SEVERITY] = &ev.severity;
    texts[TEXT] = &ev.text;
    texts[RECEIVED_AT] = &ev.received_at;

    latin1_ = std::all_of(texts.cbegin(), texts.cend(), [](const QString* s) {
        return std::all_of(s->cbegin(), s->cend(), [](QChar c) { return c.unicode() <= 0xff; });
    });

    // The line first, then each other text not found within it.
    std::array<bool, FIELDS> written_out{};
    qsizetype size = ev.raw.size();
    spans_[RAW] = {0, static_cast<std::uint32_t>(size)};
    written_out[RAW] = true;
    for (int at = 0; at < FIELDS; ++at) {
        const QString& s = *texts[at];
        if (at == RAW || s.isEmpty())
            continue;
        // With the line "12:00 E5 stop" (13 characters), the code "E5" becomes span {6, 2} and
        // adds nothing; a category "motor", absent from the line, becomes {13, 5} and the block
        // grows to 18.
        qsizetype from = ev.raw.indexOf(s);
        if (from < 0) {
            from = size;
            size += s.size();
            written_out[at] = true;
        }
        spans_[at] = {static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(s.size())};
    }
    // Every text is empty: the block stays null, which field() never touches because all spans
    // have size 0.
    if (size == 0)
        return;

    chars_ = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size) * (latin1_ ? 1 : 2));
    for (int at = 0; at < FIELDS; ++at) {
        const QString& s = *texts[at];
        if (!written_out[at] || s.isEmpty())
            continue;
        if (latin1_)
            std::transform(s.cbegin(), s.cend(), chars_.get() + spans_[at].from,
                           [](QChar c) { return static_cast<char>(c.unicode()); });
        else
            std::memcpy(chars_.get() + 2 * std::size_t{spans_[at].from}, s.utf16(), 2 * static_cast<std::size_t>(s.size()));
    }
}

QString ListedEvent::field(Field which) const
{
    const Span span = spans_[which];
    if (span.size == 0)
        return {};
    if (latin1_)
        return QString::fromLatin1(chars_.get() + span.from, span.size);
    QString s(span.size, Qt::Uninitialized);
    std::memcpy(s.data(), chars_.get() + 2 * std::size_t{span.from}, 2 * std::size_t{span.size});
    return s;
}

Event ListedEvent::event() const
{
    Event ev;
    ev.robot_id = robot_id();
    ev.raw = raw();
    ev.log_ts = log_ts();
    ev.code = code();
    ev.category = category();
    ev.severity = severity();
    ev.text = text();
    ev.received_at = received_at();
    ev.is_history = is_history_;
    ev.acked = acked_;
    // Taken through id(), so an event without an id gets none back rather than the 0 held in id_.
    ev.id = id();
    return ev;
}
