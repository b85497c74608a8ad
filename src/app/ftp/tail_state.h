#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

// Where reading of one robot's controller log stopped. The tailer builds it,
// the store keeps one per robot, and it outlives the program and its workers.
struct TailState {
    std::optional<QString> file_name;  // absent: the log was never read
    std::int64_t offset = 0;           // where the next read continues
    QByteArray tail;                   // the anchor: up to 256 bytes just before offset
    QByteArray partial;                // never filled by the tailer; non-empty forces a re-read
    // While a file read anew goes on from poll to poll: the id of the last
    // row stored before that read began, so that its later pieces skip the
    // lines stored before it as its first one does. Never filled by the tailer.
    std::optional<std::int64_t> reread_after_row;

    friend bool operator==(const TailState&, const TailState&) = default;
};

Q_DECLARE_METATYPE(TailState)
