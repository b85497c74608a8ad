#pragma once

#include "app/events/event.h"

#include <QSet>
#include <QString>

// What the texts of a full event list cost: tens of thousands of events
// repeat a few robot ids, codes, categories, severities and times of storing,
// each its own copy as it comes from the parser or the store. The list makes
// every such text share one copy; no value changes.
class ListedTexts {
public:
    // Gives ev's few-valued texts the one copy of each.
    void share(Event& ev);

private:
    // The pool holds no more than this many texts: the robot ids, codes and
    // categories are few, but the times of storing go on, and nothing bounds
    // what a controller may write. A full pool starts anew; the texts already
    // shared stay shared.
    static constexpr qsizetype MAX_TEXTS = 4096;

    void share(QString& s);

    QSet<QString> pool_;
};
