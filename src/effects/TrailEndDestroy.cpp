#include "effects/TrailEndDestroy.hpp"

namespace gv {

} // namespace gv
