#pragma once
// The scheduler: timed sequences with the waits they await, and delayed and repeating calls.
#include "platform/core/sequence.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace gv {

class Behaviour;

/// Runs timed sequences and delayed/repeating calls.
class Scheduler {
public:
    SequenceHandle start(Behaviour& owner, Sequence seq);
    void stop(SequenceHandle h);
    void stopAll(const Behaviour& owner);
    /// A call once after `delay`.
    void addCall(Behaviour& owner, std::function<void()> fn, double delay) { add(owner, std::move(fn), delay, 0, false); }
    /// A call after `delay`, then every `interval` (at most once a frame when interval <= 0).
    /// Within a frame, due calls run in the order of their due times, ties in creation order.
    void addRepeatingCall(Behaviour& owner, std::function<void()> fn, double delay, double interval) {
        add(owner, std::move(fn), delay, interval, true);
    }
    void cancelCalls(const Behaviour& owner);
    std::size_t sequenceCount() const { return sequences_.size(); }
    /// Whether the sequence has been started and has neither ended nor been stopped.
    bool running(SequenceHandle h) const {
        const auto it = sequences_.find(h.id);
        return it != sequences_.end() && !it->second.cancelled;
    }

private:
    friend class Engine;
    /// Resumes every sequence whose wait is over and makes every call that is due (the frame loop).
    void tick(double now, std::uint64_t frame);
    struct Entry {
        Sequence::Handle handle;
        Behaviour* owner;
        std::uint64_t suspendedFrame;
        bool running = false;
        bool cancelled = false;
    };
    struct Call {
        Behaviour* owner;
        std::function<void()> fn;
        double next;
        double interval;
        bool repeating;
        std::uint64_t createdFrame;
        bool cancelled = false;
    };
    /// A due time of a call in this frame's run; the earliest first, ties in creation order.
    struct DueCall {
        double at;
        std::uint64_t id;
        int runs; // of this call in this frame
        bool operator>(const DueCall& o) const { return at != o.at ? at > o.at : id > o.id; }
    };
    static constexpr int kMaxCallsPerFrame = 64;
    void resume(std::uint64_t id);
    void add(Behaviour& owner, std::function<void()> fn, double delay, double interval, bool repeating);
    void pushIfDue(std::uint64_t id, double at, int runs);
    std::map<std::uint64_t, Entry> sequences_;
    std::map<std::uint64_t, Call> calls_;
    std::vector<DueCall> due_; // a min-heap while the calls run
    double tickNow_ = 0;
    std::optional<double> callTime_; // the due time of the call that runs
    std::uint64_t nextId_ = 1;
};

/// `co_await wait(s)`: resume at the first frame whose game time is at least now + s.
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

/// `co_await nextFrame()`: resume in the next frame.
struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) const noexcept { h.promise().waitingFrame = true; }
    void await_resume() const noexcept {}
};

inline WaitSeconds wait(double seconds) { return WaitSeconds{seconds}; }
inline WaitFrame nextFrame() { return {}; }

} // namespace gv
