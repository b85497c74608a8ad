#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The matching file names of a robot's log folder with their modification
// texts, as the server wrote them (empty: not asked, or refused).
using LogTimes = QHash<QString, QString>;

// What storing one poll changes in a robot's stored LogTimes.
struct LogTimesChange {
    LogTimes put;      // names new to the stored folder, or whose text changed
    QStringList gone;  // names no longer listed
};
