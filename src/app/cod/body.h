#pragma once

#include "app/cod/framing.h"
#include "app/cod/limits.h"
#include "app/cod/names.h"

#include <QStringList>

namespace cod {

struct BodyLines {
    QStringList lines;
    qsizetype unknown = 0;  // records whose line holds an unknown mark
};

// Lays out the records of one body (the main program's or a routine's) as
// indented lines from level 1, joining a comment record to the line before
// it when that record's flag byte has bit 0x20. The lines take their room
// from `budget`. Read errors of a record too short for its statement pass
// out unchanged.
BodyLines _body(const Records& recs, const NameTable& names, const ModuleTable& mods, Budget& budget);

}  // namespace cod
