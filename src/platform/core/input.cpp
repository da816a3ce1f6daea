/*
 * Turns pointer, key and scroll events queued at any moment into a state that stays fixed for a
 * whole frame. The queue functions only append under the mutex; beginFrame takes the batch,
 * applies it in order and rebuilds the touch list and the mouse state from the pointer map. The
 * mutex guards the queue alone, so the getters belong on the thread that runs beginFrame.
 */
#include "platform/core/input.hpp"

#include <algorithm>

namespace gv {

void Input::queuePointer(int id, PointerAction action, Vec2 position) {
    std::lock_guard lock(mutex_);
    Event e;
    e.kind = Event::Pointer;
    e.id = id;
    e.action = action;
    e.position = position;
    queue_.push_back(e);
}

void Input::queueKey(const std::string& name, bool down) {
    std::lock_guard lock(mutex_);
    Event e;
    e.kind = Event::Key;
    e.key = name;
    e.down = down;
    queue_.push_back(e);
}

void Input::queueScroll(float amount) {
    std::lock_guard lock(mutex_);
    Event e;
    e.kind = Event::Scroll;
    e.amount = amount;
    queue_.push_back(e);
}

void Input::beginFrame() {
    std::vector<Event> events;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the shared queue in one short step, so threads that queue events never
        // wait while a batch is applied.
        events.swap(queue_);
    }
    // Pointers that ended last frame are gone now.
    for (auto it = pointers_.begin(); it != pointers_.end();) {
        if (it->second.ended) it = pointers_.erase(it);
        else {
            it->second.began = it->second.moved = false;
            // The frame's start position is fixed here, so several moves add up: from x 10, moves
            // to 14 and then 20 give a delta of 10.
            it->second.lastPosition = it->second.position;
            ++it;
        }
    }
    keysDown_.clear();
    keysUp_.clear();
    mousePressedThisFrame_ = mouseReleasedThisFrame_ = false;
    scroll_ = 0;

    std::vector<Event> deferred;
    std::set<int> blocked; // pointers whose later events wait: a press and release never share a frame
    std::set<std::string> blockedKeys;
    for (auto& e : events) {
        if (e.kind == Event::Scroll) { scroll_ += e.amount; continue; }
        if (e.kind == Event::Key) {
            // A key takes one event a frame. Down, up, down queued together spread over three
            // frames, so polling code sees each change.
            if (blockedKeys.count(e.key)) { deferred.push_back(e); continue; }
            if (e.down) {
                if (!keys_.count(e.key)) keysDown_.insert(e.key);
                keys_.insert(e.key);
            } else {
                if (keys_.count(e.key)) keysUp_.insert(e.key);
                keys_.erase(e.key);
            }
            blockedKeys.insert(e.key);
            continue;
        }
        // Moves do not block a pointer, so move, move, up fit in one frame, but whatever follows a
        // down or an up waits.
        if (blocked.count(e.id)) { deferred.push_back(e); continue; }
        auto it = pointers_.find(e.id);
        switch (e.action) {
        case PointerAction::Down:
            if (it != pointers_.end() && !it->second.ended) { // already down: treat as a move
                it->second.position = e.position;
                it->second.moved = true;
                break;
            }
            pointers_[e.id] = Pointer{e.position, e.position, true, false, false};
            blocked.insert(e.id);
            break;
        case PointerAction::Move:
            if (it == pointers_.end()) {
                if (e.id == 0) mousePosition_ = e.position; // hover
                break;
            }
            it->second.position = e.position;
            it->second.moved = true;
            break;
        case PointerAction::Up:
            if (it == pointers_.end()) break;
            it->second.position = e.position;
            // The entry stays until the next beginFrame erases it, so this frame can still report
            // the touch as Ended.
            it->second.ended = true;
            blocked.insert(e.id);
            break;
        }
    }
    if (!deferred.empty()) {
        std::lock_guard lock(mutex_);
        // Deferred events go to the front because newer ones may have been queued since the swap,
        // and each pointer's and key's order must hold.
        queue_.insert(queue_.begin(), deferred.begin(), deferred.end());
    }

    touches_.clear();
    for (auto& [id, p] : pointers_) {
        Touch t;
        t.fingerId = id;
        t.position = p.position;
        t.deltaPosition = p.began ? Vec2(0) : p.position - p.lastPosition;
        // Began and Ended win over Moved. A pointer that moved and came back to its start position
        // counts as Stationary.
        t.phase = p.began ? TouchPhase::Began
                  : p.ended ? TouchPhase::Ended
                  : (p.moved && t.deltaPosition != Vec2(0)) ? TouchPhase::Moved
                                                             : TouchPhase::Stationary;
        touches_.push_back(t);
        if (id == 0) {
            mousePosition_ = p.position;
            if (p.began) { mousePressedThisFrame_ = true; mouseDown_ = true; }
            if (p.ended) { mouseReleasedThisFrame_ = true; mouseDown_ = false; }
        }
    }
}

} // namespace gv
