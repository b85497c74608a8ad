#include "app/robot/metatypes.h"

#include "app/events/event.h"
#include "app/ftp/tail_state.h"
#include "app/update/release.h"

#include <QMetaType>

void register_metatypes()
{
    qRegisterMetaType<Event>("Event");
    qRegisterMetaType<EventList>("EventList");
    qRegisterMetaType<TailState>("TailState");
    qRegisterMetaType<updater::Release>("updater::Release");
}
