#include "platform/core/scheduler.hpp"

#include "platform/core/engine.hpp"
#include "platform/internal/guarded.hpp"

#include <algorithm>

namespace gv {

void WaitSeconds::await_suspend(Sequence::Handle h) const noexcept {
    h.promise().resumeAt = Engine::current().clock().time() + seconds;
    h.promise().waitingFrame = false;
}

SequenceHandle Scheduler::start(Behaviour& owner, Sequence seq) {
    Sequence::Handle h = seq.release();
    if (!h) return {};
    const std::uint64_t id = nextId_++;
    sequences_[id] = Entry{h, &owner, 0};
    resume(id);
    return sequences_.count(id) ? SequenceHandle{id} : SequenceHandle{id};
}

void Scheduler::resume(std::uint64_t id) {
    auto it = sequences_.find(id);
    if (it == sequences_.end()) return;
    Entry& e = it->second;
    e.running = true;
    Sequence::Handle h = e.handle;
    h.promise().waitingFrame = false;
    h.resume();
    // The step may have started or stopped other sequences: look the entry up again.
    it = sequences_.find(id);
    Entry& after = it->second;
    after.running = false;
    after.suspendedFrame = Engine::current().clock().frameCount();
    if (h.done() || after.cancelled) {
        if (h.done() && h.promise().error) {
            const Behaviour* owner = after.owner;
            guarded([owner] { return owner->gameObject().name + "." + owner->typeName() + " sequence"; },
                    [&] { std::rethrow_exception(h.promise().error); });
        }
        h.destroy();
        sequences_.erase(it);
    }
}

void Scheduler::stop(SequenceHandle handle) {
    auto it = sequences_.find(handle.id);
    if (it == sequences_.end()) return;
    if (it->second.running) {
        it->second.cancelled = true; // destroyed when its current step returns
        return;
    }
    it->second.handle.destroy();
    sequences_.erase(it);
}

void Scheduler::stopAll(const Behaviour& owner) {
    std::vector<std::uint64_t> ids;
    for (auto& [id, e] : sequences_)
        if (e.owner == &owner) ids.push_back(id);
    for (auto id : ids) stop(SequenceHandle{id});
}

void Scheduler::add(Behaviour& owner, std::function<void()> fn, double delay, double interval, bool repeating) {
    // A call made by a running call counts from that call's due time, as it would at a frame rate
    // of one due time per frame; it joins this frame's run when it falls due later in the frame.
    const double base = callTime_ ? *callTime_ : Engine::current().clock().time();
    const std::uint64_t id = nextId_++;
    calls_[id] = Call{&owner, std::move(fn), base + delay, interval, repeating, Engine::current().clock().frameCount()};
    if (callTime_ && base + delay > *callTime_) pushIfDue(id, base + delay, 0);
}

void Scheduler::pushIfDue(std::uint64_t id, double at, int runs) {
    if (tickNow_ + Clock::kTimeEpsilon < at) return;
    due_.push_back({at, id, runs});
    std::push_heap(due_.begin(), due_.end(), std::greater<>());
}

void Scheduler::cancelCalls(const Behaviour& owner) {
    for (auto& [id, c] : calls_)
        if (c.owner == &owner) c.cancelled = true;
}

void Scheduler::tick(double now, std::uint64_t frame) {
    // Sequences in start order; ones started during this tick wait for the next frame.
    std::vector<std::uint64_t> ids;
    ids.reserve(sequences_.size());
    for (auto& [id, e] : sequences_) ids.push_back(id);
    for (auto id : ids) {
        auto it = sequences_.find(id);
        if (it == sequences_.end()) continue;
        Entry& e = it->second;
        if (e.running || e.suspendedFrame >= frame) continue;
        if (!e.owner->isActiveAndEnabled() && !e.owner->gameObject().activeInHierarchy()) continue;
        const auto& p = e.handle.promise();
        if (p.waitingFrame || now + Clock::kTimeEpsilon >= p.resumeAt) resume(id);
    }
    // Due calls run in the order of their due times, ties in creation order, across all calls: a
    // frame longer than some intervals makes the same calls in the same order as several short
    // frames would. A call whose interval is shorter than the frame catches up within the frame
    // (bounded per call), so it keeps its rate at any frame rate.
    tickNow_ = now;
    due_.clear();
    for (auto& [id, c] : calls_)
        if (!c.cancelled && c.createdFrame < frame && now + Clock::kTimeEpsilon >= c.next) due_.push_back({c.next, id, 0});
    std::make_heap(due_.begin(), due_.end(), std::greater<>());
    while (!due_.empty()) {
        std::pop_heap(due_.begin(), due_.end(), std::greater<>());
        const DueCall d = due_.back();
        due_.pop_back();
        auto it = calls_.find(d.id);
        if (it == calls_.end() || it->second.cancelled) continue;
        Call& c = it->second;
        if (!c.owner->isActiveAndEnabled()) continue; // paused while inactive
        auto fn = c.fn;
        Behaviour* owner = c.owner;
        if (!c.repeating) {
            calls_.erase(it);
        } else if (c.interval > 0) {
            c.next += c.interval;
            if (d.runs + 1 < kMaxCallsPerFrame) pushIfDue(d.id, c.next, d.runs + 1);
        } else {
            c.next = now; // no interval: once a frame
        }
        struct CallTime {
            std::optional<double>& slot;
            ~CallTime() { slot.reset(); }
        } running{callTime_ = d.at};
        guarded([owner] { return owner->gameObject().name + "." + owner->typeName() + " call"; }, fn);
    }
    std::erase_if(calls_, [](auto& kv) { return kv.second.cancelled; });
}

} // namespace gv
