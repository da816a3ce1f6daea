#pragma once
// A marker that trail templates carry; it does nothing.
#include "platform/core/registry.hpp"

namespace gv {

class TrailEndDestroy : public Behaviour {
public:
};

} // namespace gv
