/*
 * Searches and removes by card_id, skipping null entries; removal releases one list's share, so a
 * record held elsewhere survives.
 */
#include "worldmap/model/Unit.hpp"

#include <algorithm>

namespace gv {

bool containsUnit(const UnitList& list, const Unit& unit) {
    return std::any_of(list.begin(), list.end(), [&](const auto& u) { return u && u->Equals(unit); });
}

bool removeUnit(UnitList& list, const Unit& unit) {
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& u) { return u && u->Equals(unit); });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

} // namespace gv
