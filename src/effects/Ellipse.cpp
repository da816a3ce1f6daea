/*
 * Computes a turned ellipse as a closed run of points in the z = 0 plane and hands it to the
 * object's LineRenderer.
 */
#include "effects/Ellipse.hpp"

#include "platform/components/render.hpp"

#include <cmath>

namespace gv {

std::vector<Vec3> Ellipse::CreateEllipse(float a, float b, float h, float k, float theta, int resolution) {
    if (resolution < 1) throw GameError("an ellipse needs a resolution of 1 or more, not " + std::to_string(resolution));
    const float rad = theta * kDegToRad;
    const float c = std::cos(rad), s = std::sin(rad);
    std::vector<Vec3> points(static_cast<std::size_t>(resolution) + 1);
    // Runs one step past the last segment to close the outline: resolution 4 gives 5 points, at 0,
    // 90, 180, 270 and 360 degrees.
    for (int j = 0; j <= resolution; ++j) {
        const float t = static_cast<float>(j) / static_cast<float>(resolution) * 2.0f * 3.1415927f;
        const float x = std::cos(t) * a, y = std::sin(t) * b;
        // Turned about its own centre first and shifted afterwards, so theta never moves the
        // centre.
        points[static_cast<std::size_t>(j)] = {x * c - y * s + h, x * s + y * c + k, 0};
    }
    return points;
}

void Ellipse::draw(float a, float b) {
    positions = CreateEllipse(a, b, h, k, theta, resolution);
    auto* line = gameObject().getComponent<LineRenderer>();
    if (!line) throw GameError(gameObject().name + " has no path line for its ellipse");
    line->setPositions(positions);
}

void Ellipse::describe(Fields<Ellipse>& f) {
    f.add("h", &Ellipse::h).add("k", &Ellipse::k).add("theta", &Ellipse::theta).add("resolution", &Ellipse::resolution);
}

} // namespace gv
