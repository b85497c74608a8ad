#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <optional>

// Where reading of one robot's controller log stopped. The tailer builds it,
// the store keeps one per robot.
struct TailState {
    std::optional<QString> file_name;  // absent: the log was never read
    std::int64_t offset = 0;           // where the next read continues
    QByteArray tail;                   // the anchor: up to 256 bytes just before offset
    QByteArray partial;                // never filled by the tailer; non-empty forces a re-read

    friend bool operator==(const TailState&, const TailState&) = default;
};

Q_DECLARE_METATYPE(TailState)
