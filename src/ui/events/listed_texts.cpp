#include "ui/events/listed_texts.h"

namespace {

void fit(QString& s)
{
    // squeeze() would also copy a text shared with a caller that has no spare room.
    if (s.capacity() > s.size())
        s.squeeze();
}

}  // namespace

void ListedTexts::share(Event& ev)
{
    share(ev.robot_id);
    share(ev.code);
    share(ev.category);
    share(ev.severity);
    share(ev.received_at);
    fit(ev.raw);
    fit(ev.log_ts);
    fit(ev.text);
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
    fit(s);
    pool_.insert(s);
}
