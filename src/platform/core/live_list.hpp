#pragma once
// A list of every live object of a type that keeps one of itself (cameras, host command
// receivers), so that finding one of them walks none of a scene's objects.
#include <algorithm>
#include <mutex>
#include <vector>

namespace gv {

/// Added to in the type's constructor, removed from in its destructor, walked under its lock (the
/// frame threads of two engines must not see it half changed). In creation order.
template <class T>
class LiveList {
public:
    void add(T* item) {
        std::lock_guard lock(mutex_);
        items_.push_back(item);
    }
    void remove(T* item) {
        std::lock_guard lock(mutex_);
        std::erase(items_, item);
    }
    /// Calls fn(item) for each, in creation order, under the lock.
    template <class Fn>
    void forEach(Fn&& fn) const {
        std::lock_guard lock(mutex_);
        for (T* item : items_) fn(item);
    }

private:
    mutable std::mutex mutex_;
    std::vector<T*> items_;
};

} // namespace gv
