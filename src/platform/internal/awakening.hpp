#pragma once
// Internal to the engine: when behaviours are awoken. An object awakens a behaviour as it is added;
// content loading holds awakening while it builds an object tree, so that the tree's behaviours
// awake once the whole tree exists and its fields are set.

namespace gv {

class Behaviour;
class Engine;

/// Awakens `b` (awake, then onEnable) unless it is awake already or its object is inactive; while
/// awakening is held, when the last hold ends.
void awaken(Behaviour& b);

/// Holds awakening in `engine` while it lives. Holds nest; the last one to end awakens the
/// behaviours added meanwhile, also when the building failed.
class AwakeHold {
public:
    explicit AwakeHold(Engine& engine);
    ~AwakeHold();
    AwakeHold(const AwakeHold&) = delete;
    AwakeHold& operator=(const AwakeHold&) = delete;

private:
    Engine& engine_;
};

} // namespace gv
