#pragma once
// A capturable city cell of the world map: its owner, its cell and the capture countdown.
#include "platform/core/math.hpp"
#include "platform/core/scene.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gv {

class HQ : public std::enable_shared_from_this<HQ> {
public:
    /// Owner of an HQ; the same numbers are a player's side and a tile's "occupied" property.
    enum class Side : std::int32_t { NONE = 0, AXIS = 1, ALLIES = 2 };

    static constexpr std::int32_t FULL_OCCUPY_POINT = 30000;

    /// An HQ's owner: read and set from any thread. Every change of any HQ's owner is counted, so
    /// the map can tell in one comparison whether there is anything to repaint.
    class Owner {
    public:
        Owner(Side s) : side_(s) {}
        Owner& operator=(Side s) {
            if (side_.exchange(s) != s) changes_.fetch_add(1, std::memory_order_release);
            return *this;
        }
        Side load() const { return side_.load(); }
        operator Side() const { return side_.load(); }
        /// How many owner changes all HQs have seen so far.
        static std::uint64_t changes() { return changes_.load(std::memory_order_acquire); }

    private:
        std::atomic<Side> side_;
        static inline std::atomic<std::uint64_t> changes_{0};
    };

    /// Creates the record with full capture points and looks up the timer text template (the child
    /// "TextTemplate" of the scene object "AssetTemplate") in the current scene, if any.
    HQ(Side occupied, Vec2i location, Vec3 mapLocation);
    ~HQ();
    HQ(const HQ&) = delete;
    HQ& operator=(const HQ&) = delete;

    // The owner and the points left change on the frame thread only: the server link's receive
    // thread hands its updates to it through the dispatcher (docs/threads.md). They are atomic all
    // the same, so that a read from another thread is never torn.
    Owner occupied{Side::NONE};
    /// The HQ's cell as map-file column and row (the server's coordinates).
    Vec2i location{0};
    /// World position of the HQ cell's origin corner.
    Vec3 mapLocation{0};
    std::int32_t occupyPoint = FULL_OCCUPY_POINT;
    std::int32_t preOccupyPoint = 0;
    std::atomic<std::int32_t> currentOccupyPoint{FULL_OCCUPY_POINT};
    /// The timer text template.
    ObjectRef TextTemplate;
    /// The timer label shown while the HQ is being captured.
    ObjectRef text;
    bool isBeingCapturing = false;

    /// Shows the timer and joins the periodic tick.
    void startCapture();
    /// Capture progress of one capture tick that stands for `seconds` of game time (the capturing
    /// unit's tick interval): the points, hundredths of a second, fall by that time, the part of
    /// a point left over carrying to the next tick. So a capture takes its points' time whatever
    /// the interval of the ticks; the default, 0.01 s, is one point.
    void beingCaptured(double seconds = 0.01);
    /// Ends the capture and resets the points.
    void cancelCapturing();
    /// The callback on the world map's periodic tick while a capture is under way: gives the
    /// capture up when its points have not fallen since the last check and no capture tick has
    /// come for longer than two tick intervals and a frame (the check may run more often than the
    /// ticks, and at another interval).
    void onUpdate();

    /// The countdown text for p points (hundredths of a second): "HH:MM:SS".
    static std::string timerText(std::int32_t p);

private:
    bool joinedTick_ = false;
    double carry_ = 0;           // hundredths of a point not taken yet
    double lastProgress_ = 0;    // game time of the last capture tick
    double tickInterval_ = 0.01; // the seconds the last capture tick stood for
};

using HQList = std::vector<std::shared_ptr<HQ>>;

} // namespace gv
