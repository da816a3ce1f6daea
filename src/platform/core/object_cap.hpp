#pragma once
// A cap on how many objects of one kind are alive at once: effects that outside input makes (a
// server's attacks, a host's popups) are counted by one, so a flood of them holds a bounded number.
#include "platform/core/game_object.hpp"

#include <cstddef>
#include <deque>

namespace gv {

/// Counts objects as they are made. Once more than `limit()` of them are alive, the oldest still
/// alive are destroyed (gone at the end of the frame) until `limit()` are left. An object already
/// on its way out (destroyed, or removed) no longer counts. One object may be counted by several
/// caps, one per unit and one for all units, say.
class ObjectCap {
public:
    explicit ObjectCap(std::size_t limit = 1) { setLimit(limit); }
    /// At least 1; a lower limit takes effect at the next add.
    void setLimit(std::size_t limit) { limit_ = limit < 1 ? 1 : limit; }
    std::size_t limit() const { return limit_; }
    /// Counts `obj` in; returns how many older objects it made go.
    std::size_t add(GameObject& obj);
    /// The objects counted that are alive and not being destroyed.
    std::size_t live() const;

private:
    std::deque<ObjectRef> items_; // oldest first; may hold some that have gone by themselves
    std::size_t limit_ = 1;
};

} // namespace gv
