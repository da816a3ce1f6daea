#pragma once
// Draws an ellipse outline on the object's path line (a unit's attack region on the world map).
#include "platform/core/registry.hpp"

#include <vector>

namespace gv {

class Ellipse : public Behaviour {
public:
    float h = 1, k = 1;      // centre
    float theta = 45;        // turn about z, degrees
    int resolution = 100;    // segments; the outline has resolution + 1 points
    std::vector<Vec3> positions;

    /// Sets `positions` to the outline with half-axes a (own x) and b (own y) and gives them to
    /// the path line on this object. Throws GameError for a resolution below 1.
    void draw(float a, float b);

    /// The closed outline: resolution + 1 points, the first and last the same.
    static std::vector<Vec3> CreateEllipse(float a, float b, float h, float k, float theta, int resolution);

    static void describe(Fields<Ellipse>& f);
};

} // namespace gv
