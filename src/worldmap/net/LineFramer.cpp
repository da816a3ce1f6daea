/*
 * Stops an overlong message before feed() stores more of it or delivers it.
 */
#include "worldmap/net/LineFramer.hpp"

#include "platform/core/game_error.hpp"

namespace gv {

void LineFramer::check(std::size_t length) {
    if (length <= max_) return;
    pending_.clear();
    // clear() alone may keep the storage.
    pending_.shrink_to_fit();
    throw GameError("a message is longer than " + std::to_string(max_) + " bytes");
}

} // namespace gv
