/*
 * Turns points given in picture pixels into local positions of child objects on a unit's sprite.
 * The c1pos and c2pos children must already exist and are only moved, while shooting points are
 * created from two parallel lists of x and y values. Both ways go through pixelToLocal, so the
 * unit must have its sprite before they are called.
 */
#include "animation/UnitProperties.hpp"

#include "platform/components/render.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/text.hpp"

namespace gv {

void UnitProperties::describe(Fields<UnitProperties>& f) {
    f.add("c1x", &UnitProperties::c1x).add("c1y", &UnitProperties::c1y);
    f.add("c2x", &UnitProperties::c2x).add("c2y", &UnitProperties::c2y);
    f.add("flipX", &UnitProperties::flipX);
    f.method("setC1Pos", &UnitProperties::setC1Pos).method("setC2Pos", &UnitProperties::setC2Pos);
}

// Pixels count from the top left corner with y downwards, local units from the centre with y
// upwards. On a 200 by 100 sprite at 100 pixels per unit, pixel (150, 25) becomes (0.5, 0.25), or
// (-0.5, 0.25) with flipX.
Vec3 UnitProperties::pixelToLocal(std::int32_t x, std::int32_t y) const {
    auto* sr = gameObject().getComponent<SpriteRenderer>();
    if (!sr || !sr->sprite) throw GameError(gameObject().name + " shows no sprite to place its points on");
    const float w = sr->sprite->width, h = sr->sprite->height, p = sr->sprite->pixelsPerUnit;
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float lx = flipX ? (w / 2 - fx) / p : (fx - w / 2) / p;
    const float ly = (h / 2 - fy) / p;
    return {lx, ly, -1.0f};
}

// "10_20" and "5_6" give the points (10, 5) and (20, 6). If either text is empty both lists are,
// which setShootingPos takes as nothing to do. Surplus y values are accepted, since points are
// paired by the index of x.
UnitProperties::ShootingLists UnitProperties::parseShootingLists(const std::string& cxStr, const std::string& cyStr) {
    if (cxStr.empty() || cyStr.empty()) return {};
    const auto xs = split(cxStr, '_');
    const auto ys = split(cyStr, '_');
    if (ys.size() < xs.size())
        throw GameError("shooting positions: " + std::to_string(xs.size()) + " x values but only " +
                        std::to_string(ys.size()) + " y values");
    ShootingLists lists;
    for (const auto& s : xs) lists.x.push_back(parseInt(s));
    for (const auto& s : ys) lists.y.push_back(parseInt(s));
    return lists;
}

void UnitProperties::setShootingPos(const std::string& cxStr, const std::string& cyStr) {
    ShootingLists lists;
    try {
        lists = parseShootingLists(cxStr, cyStr);
    } catch (const GameError& e) {
        throw GameError(gameObject().name + ": " + e.what());
    }
    setShootingPos(std::move(lists));
}

void UnitProperties::setShootingPos(ShootingLists lists) {
    if (lists.x.empty()) return;
    // Convert every point first so that a failure leaves the unit as it was.
    std::vector<Vec3> local;
    for (std::size_t i = 0; i < lists.x.size(); ++i) local.push_back(pixelToLocal(lists.x[i], lists.y[i]));

    cx = std::move(lists.x);
    cy = std::move(lists.y);
    for (std::size_t i = 0; i < local.size(); ++i) {
        GameObject& point = instantiate("cpos", Vec3(0), eulerToQuat({25, 0, 0}));
        point.name = "cpos" + std::to_string(i);
        point.transform().setParent(&transform(), true);
        // Set after the parent, because the position is relative to it.
        point.transform().setLocalPosition(local[i]);
    }
}

void UnitProperties::placeChild(const char* childName, std::int32_t x, std::int32_t y) {
    Transform* child = transform().find(childName);
    if (!child) throw GameError(gameObject().name + " has no child named " + childName);
    child->setLocalPosition(pixelToLocal(x, y));
}

void UnitProperties::setC1Pos() { placeChild("c1pos", c1x, c1y); }
void UnitProperties::setC2Pos() { placeChild("c2pos", c2x, c2y); }

} // namespace gv
