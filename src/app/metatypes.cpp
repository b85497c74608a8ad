/*
 * Registers the event and tail-state types with Qt's meta-type system by name.
 */
#include "app/metatypes.h"

#include "app/event.h"
#include "app/tail_state.h"

#include <QMetaType>

void register_metatypes()
{
    qRegisterMetaType<Event>("Event");
    qRegisterMetaType<EventList>("EventList");
    qRegisterMetaType<TailState>("TailState");
}
