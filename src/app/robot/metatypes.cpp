#include "app/robot/metatypes.h"

#include "app/events/event.h"
#include "app/ftp/tail_state.h"
#include "app/scan/scan.h"

#include <QMetaType>

void register_metatypes()
{
    qRegisterMetaType<Event>("Event");
    qRegisterMetaType<EventList>("EventList");
    qRegisterMetaType<TailState>("TailState");
    qRegisterMetaType<scan::Found>("scan::Found");
}
