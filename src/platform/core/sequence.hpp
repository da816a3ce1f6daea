#pragma once
// Timed sequences: C++20 coroutines owned by a behaviour.
//
//   Sequence Foo::blink() {
//       renderer->color = Color::red();
//       co_await wait(0.3f);          // resumes at the first frame at which 0.3 s have passed
//       renderer->color = Color::white();
//       co_await nextFrame();
//   }
//   SequenceHandle h = startSequence(blink());   // runs up to the first co_await inside this call
//
// The scheduler (platform/scheduler.hpp, with the waits) owns every running sequence; stopping its
// handle or destroying the owning object destroys the coroutine frame.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

namespace gv {

class Sequence {
public:
    struct promise_type {
        // What the sequence waits for: resume at a game time, or in the next frame.
        double resumeAt = 0;
        bool waitingFrame = false;
        std::exception_ptr error;
        Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Sequence& operator=(Sequence&& o) noexcept {
        if (this != &o) { reset(); handle_ = std::exchange(o.handle_, {}); }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { reset(); }

    Handle release() { return std::exchange(handle_, {}); }

private:
    void reset() { if (handle_) handle_.destroy(); handle_ = {}; }
    Handle handle_;
};

/// Identifies a started sequence; 0 means "none". Stale handles are harmless.
struct SequenceHandle {
    std::uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const SequenceHandle&) const = default;
};

} // namespace gv
