#include "stage/StageTypes.hpp"

#include "platform/core/registry.hpp"
#include "stage/AndroidCommunicator.hpp"
#include "stage/PopupRise.hpp"
#include "stage/StageTouch.hpp"

namespace gv {

void registerStageTypes(TypeRegistry& r) {
    r.add<AndroidCommunicator>("AndroidCommunicator");
    r.add<PopupRise>("PopupRise");
    r.add<StageTouch>("StageTouch");
}

} // namespace gv
