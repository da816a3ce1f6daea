#include "platform/core/object_cap.hpp"

#include "platform/core/engine.hpp"

#include <algorithm>

namespace gv {

namespace {
bool gone(const ObjectRef& r) { return !r || r->pendingDestroy(); }
} // namespace

std::size_t ObjectCap::add(GameObject& obj) {
    items_.emplace_back(&obj);
    if (items_.size() <= limit_) return 0;
    // Those that went by themselves (an effect whose time ended) leave room first.
    std::erase_if(items_, gone);
    std::size_t removed = 0;
    while (items_.size() > limit_) {
        destroy(*items_.front().get());
        items_.pop_front();
        ++removed;
    }
    return removed;
}

std::size_t ObjectCap::live() const {
    return static_cast<std::size_t>(std::count_if(items_.begin(), items_.end(), [](const ObjectRef& r) { return !gone(r); }));
}

} // namespace gv
