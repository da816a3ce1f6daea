#pragma once
// The HQs of a loaded map by their map-file position, so finding the HQ of a cell costs the same
// on a map with ten HQs as on one with ten thousand.
#include "worldmap/map/HQ.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace gv {

class HQIndex {
public:
    /// Indexes a list; the first HQ of the list at a position is the one found there.
    explicit HQIndex(const std::shared_ptr<HQList>& list) : list_(list), size_(list ? list->size() : 0) {
        if (!list) return;
        byLocation_.reserve(list->size());
        for (const auto& hq : *list)
            if (hq) byLocation_.emplace(key(hq->location.x, hq->location.y), hq);
    }
    /// Whether the index still answers for this list (the same list, not grown or shrunk since).
    bool describes(const std::shared_ptr<HQList>& list) const { return list && list == list_.lock() && list->size() == size_; }
    /// The HQ at a map-file position; null if there is none.
    std::shared_ptr<HQ> find(int x, int y) const {
        auto it = byLocation_.find(key(x, y));
        return it == byLocation_.end() ? nullptr : it->second;
    }

private:
    static std::uint64_t key(int x, int y) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32 | static_cast<std::uint32_t>(y);
    }
    std::weak_ptr<HQList> list_;
    std::size_t size_;
    std::unordered_map<std::uint64_t, std::shared_ptr<HQ>> byLocation_;
};

} // namespace gv
