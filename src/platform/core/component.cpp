/*
 * Answers a component's questions about its object and type, and forwards a behaviour's sequences
 * and delayed calls to the current engine's scheduler. Starting work passes the behaviour along,
 * which is how stopAllSequences() and cancelInvoke() can later name everything it began.
 */
#include "platform/core/component.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/registry.hpp"

namespace gv {

// Valid only once attached() holds: owner_ is null until then.
Transform& Component::transform() const { return owner_->transform(); }

const std::string& Component::typeName() const {
    static const std::string unknown = "Component";
    return type_ ? type_->name : unknown;
}

// owner_ is tested before use, so an unattached component reports false.
bool Component::isActiveAndEnabled() const { return enabled && owner_ && owner_->activeInHierarchy(); }

// ---------------------------------------------------------------- Behaviour

SequenceHandle Behaviour::startSequence(Sequence seq) { return Engine::current().scheduler().start(*this, std::move(seq)); }
void Behaviour::stopSequence(SequenceHandle h) { Engine::current().scheduler().stop(h); }
bool Behaviour::isRunning(SequenceHandle h) { return Engine::current().scheduler().running(h); }
void Behaviour::stopAllSequences() { Engine::current().scheduler().stopAll(*this); }
void Behaviour::invokeRepeating(std::function<void()> fn, double delay, double interval) {
    Engine::current().scheduler().addRepeatingCall(*this, std::move(fn), delay, interval);
}
void Behaviour::invoke(std::function<void()> fn, double delay) {
    Engine::current().scheduler().addCall(*this, std::move(fn), delay);
}
void Behaviour::cancelInvoke() { Engine::current().scheduler().cancelCalls(*this); }

} // namespace gv
