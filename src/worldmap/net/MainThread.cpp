#include "worldmap/net/MainThread.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"

#include <chrono>

namespace gv {
namespace {

// One set per process, shared by every thread; each queue has its own lock.
struct Queues {
    std::mutex calls2Lock;
    std::deque<MainThread::Callw2P> calls2;
    std::mutex callsLock;
    std::deque<MainThread::CallInfo> calls;
    std::mutex functionsLock;
    std::deque<MainThread::Func> functions;
};

Queues& queues() {
    static Queues q;
    return q;
}

// The budget of passes, and the pass under way (frame thread only, like the passes).
struct Budget {
    std::mutex lock; // the settings may be changed from any thread
    double seconds = MainThread::kDefaultBudget;
    std::function<double()> clock;
};
Budget& budget() {
    static Budget b;
    return b;
}
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
struct Pass {
    bool running = false;
    bool limited = false;
    double deadline = 0;
    std::function<double()> clock;
    std::size_t ran = 0;
};
Pass gPass; // frame thread only

bool passOverBudget() {
    if (!gPass.running || !gPass.limited || gPass.ran == 0) return false;
    return gPass.clock() >= gPass.deadline;
}

// Runs at most the entries the queue held when the drain began, each with the lock released,
// removing it after it ran. Entries queued meanwhile (by a running callback or another thread)
// wait for the next pass. Stops early when the pass has used its budget. A failing entry is
// logged and dropped. Returns false when the budget ended the drain.
template <class Entry, class Run>
bool drain(std::mutex& lock, std::deque<Entry>& queue, const char* what, Run run) {
    std::size_t count;
    {
        std::lock_guard guard(lock);
        count = queue.size();
    }
    for (; count > 0; --count) {
        if (passOverBudget()) return false;
        Entry entry;
        {
            std::lock_guard guard(lock);
            if (queue.empty()) return true; // cleared meanwhile
            entry = std::move(queue.front());
            queue.pop_front();
        }
        try {
            run(entry);
        } catch (const std::exception& e) {
            Log::error(std::string("MainThread: dispatcher call failed (") + what + "): " + e.what());
        } catch (...) {
            Log::error(std::string("MainThread: dispatcher call failed (") + what + ")");
        }
        ++gPass.ran;
    }
    return true;
}

} // namespace

void MainThread::Call(Func func) {
    auto& q = queues();
    std::lock_guard guard(q.functionsLock);
    q.functions.push_back(std::move(func));
}

void MainThread::Call(Function func, std::any parameter) {
    auto& q = queues();
    std::lock_guard guard(q.callsLock);
    q.calls.push_back(CallInfo{std::move(func), std::move(parameter)});
}

void MainThread::Call(Function2 func, std::any p1, std::any p2) {
    auto& q = queues();
    std::lock_guard guard(q.calls2Lock);
    q.calls2.push_back(Callw2P{std::move(func), std::move(p1), std::move(p2)});
}

void MainThread::pass() {
    auto& q = queues();
    {
        auto& b = budget();
        std::lock_guard guard(b.lock);
        gPass.clock = b.clock ? b.clock : steadySeconds;
        gPass.limited = b.seconds > 0;
        gPass.deadline = gPass.limited ? gPass.clock() + b.seconds : 0;
    }
    gPass.running = true;
    gPass.ran = 0;
    struct End {
        ~End() { gPass.running = false; }
    } end;
    if (!drain(q.calls2Lock, q.calls2, "two arguments", [](const Callw2P& c) { c.Execute(); })) return;
    if (!drain(q.callsLock, q.calls, "one argument", [](const CallInfo& c) { c.Execute(); })) return;
    drain(q.functionsLock, q.functions, "no argument", [](const Func& f) { f(); });
}

void MainThread::setPassBudget(double seconds) {
    auto& b = budget();
    std::lock_guard guard(b.lock);
    b.seconds = seconds;
}

double MainThread::passBudget() {
    auto& b = budget();
    std::lock_guard guard(b.lock);
    return b.seconds;
}

void MainThread::setBudgetClock(std::function<double()> clock) {
    auto& b = budget();
    std::lock_guard guard(b.lock);
    b.clock = std::move(clock);
}


void MainThread::clear() {
    auto& q = queues();
    // The entries are destroyed after the locks are released: an entry's arguments may take
    // locks of their own when they go (a batch of server messages tells its link).
    std::deque<Callw2P> calls2;
    std::deque<CallInfo> calls;
    std::deque<Func> functions;
    {
        std::lock_guard guard(q.calls2Lock);
        calls2.swap(q.calls2);
    }
    {
        std::lock_guard guard(q.callsLock);
        calls.swap(q.calls);
    }
    std::lock_guard guard(q.functionsLock);
    functions.swap(q.functions);
}

std::size_t MainThread::pendingCount() {
    auto& q = queues();
    std::size_t n = 0;
    {
        std::lock_guard guard(q.calls2Lock);
        n += q.calls2.size();
    }
    {
        std::lock_guard guard(q.callsLock);
        n += q.calls.size();
    }
    std::lock_guard guard(q.functionsLock);
    return n + q.functions.size();
}

Sequence MainThread::Executer() {
    for (;;) {
        co_await wait(kInterval);
        pass();
    }
}

void MainThread::start() {
    // Calls queued before the scene's dispatcher started belong to nothing that still exists.
    clear();
    // The budget is the scene's setting (the built-in value when it has none or a bad one).
    setPassBudget(Engine::current().settings().number("dispatcher.frameBudget"));
    startSequence(Executer());
}

} // namespace gv
