#pragma once
// A capturable city cell of the world map: its owner, its cell and the capture countdown.
#include "platform/math.hpp"
#include "platform/scene.hpp"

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

    /// Creates the record with full capture points and looks up the timer text template (the child
    /// "TextTemplate" of the scene object "AssetTemplate") in the current scene, if any.
    HQ(Side occupied, Vec2i location, Vec3 mapLocation);
    ~HQ();
    HQ(const HQ&) = delete;
    HQ& operator=(const HQ&) = delete;

    // The owner and the points left are also written by the server link's receive thread; both are
    // atomic so that the frame thread may read them at any time.
    std::atomic<Side> occupied{Side::NONE};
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
    /// One point of capture progress (a capturing unit's capture tick).
    void beingCaptured();
    /// Ends the capture and resets the points.
    void cancelCapturing();
    /// The callback on the world map's periodic tick while a capture is under way.
    void onUpdate();

    /// The countdown text for p points (hundredths of a second): "HH:MM:SS".
    static std::string timerText(std::int32_t p);

private:
    bool joinedTick_ = false;
};

using HQList = std::vector<std::shared_ptr<HQ>>;

} // namespace gv
