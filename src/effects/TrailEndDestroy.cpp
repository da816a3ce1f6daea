#include "effects/TrailEndDestroy.hpp"

namespace gv {

GV_REGISTER_COMPONENT(TrailEndDestroy)

} // namespace gv
