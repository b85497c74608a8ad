#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

// One controller log line turned into a classified event.
struct Event {
    QString robot_id;
    QString raw;          // the line without its trailing white space
    QString log_ts;       // time stamp as written in the line
    QString code;         // message code as written, e.g. "28965/04"
    QString category;
    QString severity = QStringLiteral("INFO");
    QString text;         // message text, white space collapsed
    QString received_at;  // local time of storing, filled in by the store
    bool is_history = false;
    bool acked = false;
    std::optional<std::int64_t> id;  // row id once stored

    // SHA-1 of raw in UTF-8 (an unpaired surrogate as "?"), 40 lower-case hex
    // digits: with robot_id, the key by which the store knows a line it holds.
    QString raw_hash() const;
    bool is_fault() const { return severity == QLatin1String("FALHA"); }

    friend bool operator==(const Event&, const Event&) = default;
};

using EventList = QList<Event>;

Q_DECLARE_METATYPE(Event)
Q_DECLARE_METATYPE(EventList)
