/*
 * Tries the possible declaration starts side by side. The set live_ orders walkers by position, so
 * the one farthest back is stepped next, until none lies before the marker asked about. A walker
 * whose step fails is not put back and takes no further part.
 */
#include "app/cod/declaration_search.h"

#include "app/cod/cod_reader.h"

namespace cod {

namespace {

constexpr int FIRST_START = 25;
constexpr int LAST_START = 63;

bool is_kind_byte(quint8 b)
{
    return b == 9 || b == 10 || b == 12 || b == 1 || b == 7;
}

}  // namespace

DeclarationSearch::DeclarationSearch(Bytes d, const ModuleTable& mods, const NameTable& names)
{
    for (int start = FIRST_START; start <= LAST_START; ++start) {
        // Every start gets a walker, even one that never goes live, so that index 3 always means
        // start 28.
        walkers_.push_back(std::make_unique<Header>(d, mods, names, nullptr));
        if (d.contains(start) && is_kind_byte(d[start])) {
            walkers_.back()->start_at(start);
            live_.insert({start, start - FIRST_START});
        }
    }
}

std::optional<qint64> DeclarationSearch::start_reaching(qint64 begin)
{
    while (!live_.empty() && live_.begin()->first < begin) {
        const auto [position, index] = *live_.begin();
        live_.erase(live_.begin());
        Header& walker = *walkers_[index];
        // Walkers at this position with a higher start and the same state
        // would only repeat this walk.
        for (auto it = live_.begin(); it != live_.end() && it->first == position;)
            it = walker.same_course(*walkers_[it->second]) ? live_.erase(it) : std::next(it);
        try {
            walker.step();
        } catch (const CodError&) {
            continue;
        } catch (const ReadError&) {
            continue;
        }
        live_.insert({walker.position(), index});
    }
    // Pairs at one position sort by index, so the first one found has the lowest start.
    const auto reached = live_.lower_bound({begin, 0});
    if (reached == live_.end() || reached->first != begin)
        return std::nullopt;
    return reached->second + FIRST_START;
}

}  // namespace cod
