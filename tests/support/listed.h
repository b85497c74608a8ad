#pragma once

#include "app/events/listed_event.h"

#include <memory>

// An event as the window lists it.
inline EventPtr listed(const Event& ev)
{
    return std::make_shared<ListedEvent>(ev);
}
