#pragma once

#include "app/events/event.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>

class EventCursor;

// The event history as a CSV file a spreadsheet opens directly: UTF-8 with a
// byte-order mark, ";" between fields, CR LF after every record, fields
// quoted only when they hold ";", a double quote, CR or LF.

inline const QStringList HEADER = {
    QStringLiteral("data_hora_log"), QStringLiteral("recebido"), QStringLiteral("robo"),
    QStringLiteral("codigo"), QStringLiteral("tipo"), QStringLiteral("severidade"),
    QStringLiteral("mensagem"), QStringLiteral("linha_original"),
};

// Writes the header and one record per event, in order, replacing any file at
// `path`; the "robo" column is the robot's name, or its id when `robot_names`
// has none. Gives the number of events written. Throws OSError when the file
// cannot be opened or written; a partly written file stays as it is.
std::int64_t export_csv(const EventList& events, const QString& path, const QHash<QString, QString>& robot_names);
// The same for the events a cursor hands out, batch by batch.
std::int64_t export_csv(EventCursor& events, const QString& path, const QHash<QString, QString>& robot_names);
