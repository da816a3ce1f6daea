#pragma once
// The streak of a fast shot. A bullet covers a good part of the screen between two frames, so a
// dot or a trail of particles left at each frame's position reads as a few scattered pixels.
// This behaviour remembers where its object has been over the last `length` seconds and draws
// that path as one band: a wide coloured glow under a narrow bright core, both tapering to the
// tail, with a round glowing head. The glow is blended, not added, so the shot shows on snow as
// well as on dark ground. It only draws: the flight belongs to the projectile's own behaviour.
#include "platform/core/draw.hpp"
#include "platform/core/registry.hpp"

#include <deque>

namespace gv {

class Tracer : public Behaviour, public Drawable {
public:
    float length = 0.06f;      // seconds of path drawn behind the head
    float width = 0.45f;       // world units across the glow at the head
    float coreWidth = 0.16f;   // world units across the core at the head
    float headSize = 1.1f;     // world units across the head's glow (0: no head)
    Color color{1, 0.45f, 0.08f, 0.85f};
    Color coreColor{1, 0.97f, 0.8f, 1};
    int sortingOrder = 47;

    void start() override;
    void update() override;
    int drawOrder() const override { return sortingOrder; }
    void draw(DrawContext& ctx) override;
    static void describe(Fields<Tracer>& f);

    /// The drawn path, head first: world points with their age in seconds (0 at the head); the
    /// last point lies exactly `length` behind the head once the shot has flown that long.
    struct PathPoint {
        Vec3 position;
        float age;
    };
    std::vector<PathPoint> path() const;

private:
    struct Sample {
        Vec3 position;
        float time;
    };
    void record();
    std::deque<Sample> samples_; // oldest first
    float clock_ = 0;
};

} // namespace gv
