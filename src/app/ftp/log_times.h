#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The matching file names of a robot's log folder with their modification
// texts, as the server wrote them (empty: not asked, or refused).
using LogTimes = QHash<QString, QString>;

// The sizes a folder listing gave for some of those names.
using LogSizes = QHash<QString, qint64>;

// One of a robot's log files as the program first saw its folder: its first
// bytes, which tell the file under any later name, and its size then, the
// end of the lines that stood in it before the program looked.
struct FirstSight {
    QByteArray head;
    qint64 size = 0;

    friend bool operator==(const FirstSight&, const FirstSight&) = default;
};
using FirstSights = QList<FirstSight>;

// What storing one poll changes in a robot's stored LogTimes and LogSizes.
struct LogTimesChange {
    LogTimes put;      // names new to the stored folder, or whose text or listed size changed
    QStringList gone;  // names no longer listed
    LogSizes sizes = {};  // the listed sizes of the names put, where the listing gave one
    FirstSights first_sights = {};  // the folder as first seen, stored once
};
