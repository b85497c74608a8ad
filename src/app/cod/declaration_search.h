#pragma once

#include "app/cod/declarations.h"

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace cod {

// Finds where the declarations start: the lowest offset from 25 to 63 whose
// declaration walk ends exactly at a given main BEGIN marker. One walker per
// start goes on from where it stopped as later markers are asked about, and
// a walker that reaches the position and state of a walker with a lower
// start is dropped, since it would write the same from there; so the search
// costs one walk over the declarations however many markers the file holds.
class DeclarationSearch {
public:
    DeclarationSearch(Bytes d, const ModuleTable& mods, const NameTable& names);

    // Markers must be asked about in ascending order.
    std::optional<qint64> start_reaching(qint64 begin);

private:
    std::vector<std::unique_ptr<Header>> walkers_;  // by start - FIRST_START
    std::set<std::pair<qint64, int>> live_;  // (position, walker), farthest behind first
};

}  // namespace cod
