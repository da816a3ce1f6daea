// The pieces of sample content that gv_make_content generates.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "raster.hpp"

namespace gvc {

struct NamedImage {
    std::string name;  // image name in the database, or a path below resources/ without extension
    Image img;
    std::string note;  // one line for CONTENT.md
};

struct Muzzle {
    float x, y;   // pixel position in the unit picture (x from the left, y from the top)
    float dir;    // pointing direction in degrees, screen axes (180 = toward -x)
};

struct UnitInfo {
    std::string name;
    std::string side;  // "Axis" or "Allies"
    std::string kind;  // tank, infantry, artillery, plane
    bool air = false;
    std::vector<Muzzle> weapon1, weapon2;  // muzzles of the atk1 and atk2 weapons
    std::string weapon1Name, weapon2Name;
};

// Every battle unit: still, _idle (4 frames), _atk1 (3), _atk2 (3), _wreck; plus "o'brien" and "narrow_idle".
std::vector<NamedImage> makeUnitImages(std::vector<UnitInfo>& infos);
// The still picture of one battle unit (256x256), used for the world-map icons too.
Image unitStill(const std::string& name);
// World-map card pictures "1001" ... "1008"; cards receives "card -> unit, side" lines.
std::vector<NamedImage> makeCardImages(std::vector<std::pair<std::string, std::string>>& cards);
// The world map's counter for a unit without a picture, in the card badges' style: a soldier's
// bust on the badge of side 1 (Axis: black rim, red ring, cross), 2 (Allies: white rim, blue ring,
// star) or 0 (grey, no sign).
Image sideCounter(int side);

// Battle backgrounds and their layers (database rows).
std::vector<NamedImage> makeBackgrounds();
// Stage sprites and effect textures; names are resource paths such as "Textures/fx/dot".
std::vector<NamedImage> makeTextures();

struct WorldMap {
    std::vector<NamedImage> tiles;  // "Tiles/tile_K"
    std::string tsx, tmx, hqs;
    int cols = 0, rows = 0;
    std::vector<std::pair<int, int>> cities;  // (c, r), column-major order
    std::vector<std::string> tileNotes;
};
WorldMap makeWorldMap();

struct NamedSound {
    std::string path;  // relative to the output folder
    std::vector<float> samples;
    std::string note;
};
std::vector<NamedSound> makeSounds();

// Item pictures, stage sprites and the world-map counter loaded by resource path, and the plane's pass-by sound.
std::vector<NamedImage> makeExtraImages();
std::vector<NamedSound> makeExtraSounds();

}  // namespace gvc
