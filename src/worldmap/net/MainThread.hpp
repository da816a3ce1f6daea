#pragma once
// The world map's dispatcher: any thread queues a callback (with its arguments), and a timed
// sequence on the frame thread runs the queued callbacks in order, every 0.01 s of game time.
//
//   MainThread::Call([this] { deployUnitOnMap.invoke(); });                         // no argument
//   MainThread::Call([sa](std::any id) { sa->startUnitMove(std::any_cast<int>(id)); }, 7);
//
// Three queues, each with its own lock, drained in one pass in this order: two-argument calls,
// one-argument calls, no-argument calls. Within a queue calls run in the order queued. No lock is
// held while a callback runs. A call that fails is logged and dropped; the executer goes on.
//
// Bounded work per pass: draining a queue runs only the entries it held when its drain began (a
// call queued meanwhile on the same queue waits for the next pass), and a pass stops once it has
// used its budget (`dispatcher.frameBudget` seconds, measured on the budget clock); whatever is
// left runs in the next passes, in order. Every pass runs at least one entry, so work always moves.
//
// Put the dispatcher first in the world map scene: at its first frame it discards anything queued
// before (stale calls of an earlier scene).
#include "platform/core/registry.hpp"

#include <any>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace gv {

class MainThread : public Behaviour {
public:
    using Func = std::function<void()>;
    using Function = std::function<void(std::any parameter)>;
    using Function2 = std::function<void(std::any p1, std::any p2)>;

    struct CallInfo {
        Function func;
        std::any parameter;
        void Execute() const { func(parameter); }
    };
    struct Callw2P {
        Function2 func;
        std::any p1, p2;
        void Execute() const { func(p1, p2); }
    };

    /// Queues a no-argument call; any thread.
    static void Call(Func func);
    /// Queues a one-argument call; any thread.
    static void Call(Function func, std::any parameter);
    /// Queues a two-argument call; any thread.
    static void Call(Function2 func, std::any p1, std::any p2);

    /// One pass: drains the two-argument, one-argument and no-argument queues in that order,
    /// within the budget. Frame thread only (the executer calls it).
    static void pass();
    /// Empties the three queues.
    static void clear();
    /// Entries waiting in all three queues.
    static std::size_t pendingCount();

    /// Seconds of game time between passes.
    static constexpr double kInterval = 0.01;
    /// Work budget of one pass, in seconds: the built-in value of dispatcher.frameBudget.
    static constexpr double kDefaultBudget = 0.004;

    /// The work budget of one pass in seconds of the budget clock; 0 or less: no limit.
    static void setPassBudget(double seconds);
    static double passBudget();
    /// The clock the budget is measured on (seconds, any origin); null restores the steady
    /// clock. Tests install one that advances by a fixed step per reading.
    static void setBudgetClock(std::function<double()> clock);

    void start() override;

private:
    Sequence Executer();
};

} // namespace gv
