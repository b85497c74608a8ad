#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The matching file names of a robot's log folder with their modification
// texts, as the server wrote them (empty: not asked, or refused).
using LogTimes = QHash<QString, QString>;

// The sizes a folder listing gave for some of those names.
using LogSizes = QHash<QString, qint64>;

// What storing one poll changes in a robot's stored LogTimes and LogSizes.
struct LogTimesChange {
    LogTimes put;      // names new to the stored folder, or whose text or listed size changed
    QStringList gone;  // names no longer listed
    LogSizes sizes = {};  // the listed sizes of the names put, where the listing gave one
};
