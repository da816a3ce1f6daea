#pragma once
// Touches, the primary pointer and keys. Events are queued (from SDL or a script) and take
// effect at the start of the next frame.
#include "platform/core/math.hpp"

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace gv {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vec2 position{0};      // pixels, origin bottom-left
    Vec2 deltaPosition{0}; // movement since the last frame
};

enum class PointerAction { Down, Move, Up };

class Input {
public:
    /// Queues a pointer event (id 0 is the primary pointer / mouse).
    void queuePointer(int id, PointerAction action, Vec2 position);
    void queueKey(const std::string& name, bool down);
    /// Applies queued events: called by the engine at the start of each frame.
    void beginFrame();

    // Touches (every pointer that is down, or went up this frame).
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& getTouch(int i) const { return touches_.at(static_cast<std::size_t>(i)); }
    const std::vector<Touch>& touches() const { return touches_; }

    // The primary pointer.
    Vec2 mousePosition() const { return mousePosition_; }
    bool getMouseButton(int b) const { return b == 0 && mouseDown_; }
    bool getMouseButtonDown(int b) const { return b == 0 && mousePressedThisFrame_; }
    bool getMouseButtonUp(int b) const { return b == 0 && mouseReleasedThisFrame_; }
    float scrollDelta() const { return scroll_; }
    void queueScroll(float amount);

    bool getKey(const std::string& name) const { return keys_.count(name) != 0; }
    bool getKeyDown(const std::string& name) const { return keysDown_.count(name) != 0; }
    bool getKeyUp(const std::string& name) const { return keysUp_.count(name) != 0; }

private:
    struct Event {
        enum Kind { Pointer, Key, Scroll } kind = Pointer;
        int id = 0;
        PointerAction action = PointerAction::Down;
        Vec2 position{0};
        std::string key;
        bool down = false;
        float amount = 0;
    };
    struct Pointer {
        Vec2 position{0};
        Vec2 lastPosition{0};
        bool began = false, moved = false, ended = false;
    };
    std::mutex mutex_;
    std::vector<Event> queue_;
    std::map<int, Pointer> pointers_;
    std::vector<Touch> touches_;
    Vec2 mousePosition_{0};
    bool mouseDown_ = false, mousePressedThisFrame_ = false, mouseReleasedThisFrame_ = false;
    float scroll_ = 0, pendingScroll_ = 0;
    std::set<std::string> keys_, keysDown_, keysUp_;
};

} // namespace gv
