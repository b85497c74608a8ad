/*
 * Makes the record types known to Qt's meta-type system under the names written here, because a
 * queued connection must copy its arguments and cannot do so for a type it does not know.
 */
#include "app/robot/metatypes.h"

#include "app/backup/backup.h"
#include "app/events/event.h"
#include "app/ftp/tail_state.h"
#include "app/scan/scan.h"
#include "app/update/release.h"

#include <QMetaType>

void register_metatypes()
{
    qRegisterMetaType<Event>("Event");
    qRegisterMetaType<EventList>("EventList");
    qRegisterMetaType<TailState>("TailState");
    qRegisterMetaType<backup::Progress>("backup::Progress");
    qRegisterMetaType<backup::BackupResult>("backup::BackupResult");
    qRegisterMetaType<QList<backup::BackupResult>>("QList<backup::BackupResult>");
    qRegisterMetaType<scan::Found>("scan::Found");
    qRegisterMetaType<updater::Release>("updater::Release");
}
