/*
 * Schedules the object's removal from start, so delaytime must be set before then.
 */
#include "effects/DelayDestroy.hpp"

#include "platform/core/engine.hpp"

namespace gv {

void DelayDestroy::start() { destroy(gameObject(), delaytime); }

void DelayDestroy::describe(Fields<DelayDestroy>& f) { f.add("delaytime", &DelayDestroy::delaytime); }

} // namespace gv
