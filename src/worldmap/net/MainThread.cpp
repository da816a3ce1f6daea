#include "worldmap/net/MainThread.hpp"

#include "platform/log.hpp"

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

// Runs the first entry with the lock released, then removes it. Entries queued meanwhile (by the
// running callback or another thread) run in this same drain. A failing entry is logged and dropped.
template <class Entry, class Run>
void drain(std::mutex& lock, std::deque<Entry>& queue, const char* what, Run run) {
    for (;;) {
        Entry entry;
        {
            std::lock_guard guard(lock);
            if (queue.empty()) return;
            entry = queue.front();
        }
        try {
            run(entry);
        } catch (const std::exception& e) {
            Log::error(std::string("Dispatcher call failed (") + what + "): " + e.what());
        } catch (...) {
            Log::error(std::string("Dispatcher call failed (") + what + ")");
        }
        std::lock_guard guard(lock);
        if (!queue.empty()) queue.pop_front();
    }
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
    drain(q.calls2Lock, q.calls2, "two arguments", [](const Callw2P& c) { c.Execute(); });
    drain(q.callsLock, q.calls, "one argument", [](const CallInfo& c) { c.Execute(); });
    drain(q.functionsLock, q.functions, "no argument", [](const Func& f) { f(); });
}

void MainThread::clear() {
    auto& q = queues();
    {
        std::lock_guard guard(q.calls2Lock);
        q.calls2 = {};
    }
    {
        std::lock_guard guard(q.callsLock);
        q.calls = {};
    }
    std::lock_guard guard(q.functionsLock);
    q.functions = {};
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
    startSequence(Executer());
}

void MainThread::describe(Fields<MainThread>&) {}

GV_REGISTER_COMPONENT(MainThread)

} // namespace gv
