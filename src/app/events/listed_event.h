#pragma once

#include "app/events/event.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// An event as the window keeps it while it is listed. Tens of thousands stay
// listed (the newest rows and every fault still pending), so a record holds
// all its texts in one block: a byte a character when every character fits in
// Latin-1 (two otherwise), and a text found within the line (the stamp, the
// code, most messages) as where it lies there. Its texts never change; only
// whether it is acknowledged does.
class ListedEvent {
public:
    explicit ListedEvent(const Event& ev);

    ListedEvent(const ListedEvent&) = delete;
    ListedEvent& operator=(const ListedEvent&) = delete;

    QString robot_id() const { return field(ROBOT_ID); }
    QString raw() const { return field(RAW); }
    QString log_ts() const { return field(LOG_TS); }
    QString code() const { return field(CODE); }
    QString category() const { return field(CATEGORY); }
    QString severity() const { return field(SEVERITY); }
    QString text() const { return field(TEXT); }
    QString received_at() const { return field(RECEIVED_AT); }
    bool is_history() const { return is_history_; }
    bool acked() const { return acked_; }
    void set_acked() { acked_ = true; }
    std::optional<std::int64_t> id() const { return has_id_ ? std::optional(id_) : std::nullopt; }
    bool is_fault() const { return is_fault_; }
    bool has_log_ts() const { return spans_[LOG_TS].size > 0; }

    // The record whole, for what reads an Event: the lamps, the modes, the
    // descriptions of one event.
    Event event() const;

private:
    enum Field { ROBOT_ID, RAW, LOG_TS, CODE, CATEGORY, SEVERITY, TEXT, RECEIVED_AT, FIELDS };
    // In characters (UTF-16 units), from the block's start.
    struct Span {
        std::uint32_t from = 0;
        std::uint32_t size = 0;
    };

    QString field(Field which) const;

    std::unique_ptr<char[]> chars_;
    std::array<Span, FIELDS> spans_;
    std::int64_t id_ = 0;
    bool has_id_ = false;
    bool is_history_ = false;
    bool acked_ = false;
    bool is_fault_ = false;
    bool latin1_ = true;
};

// Events shared between the main window and the views that show them, so an
// acknowledgement made in one place is seen by all.
using EventPtr = std::shared_ptr<ListedEvent>;
