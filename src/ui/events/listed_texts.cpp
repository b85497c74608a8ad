#include "ui/events/listed_texts.h"

void ListedTexts::share(Event& ev)
{
    share(ev.robot_id);
    share(ev.code);
    share(ev.category);
    share(ev.severity);
    share(ev.received_at);
}

void ListedTexts::share(QString& s)
{
    if (s.isEmpty())
        return;
    if (const auto found = pool_.constFind(s); found != pool_.cend()) {
        // A record listed again (the list set anew from its own rows) already
        // holds the pooled copy and is not written to.
        if (found->constData() != s.constData())
            s = *found;
        return;
    }
    if (pool_.size() >= MAX_TEXTS)
        pool_.clear();
    pool_.insert(s);
}
