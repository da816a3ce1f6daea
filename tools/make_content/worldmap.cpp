// World map: the nine 64x64 terrain tiles, the tile set (TSX), a 48x32 map (TMX, CSV layer) with a
// river, forests, hills and roads joining twelve cities, and the list of city cells.
#include <algorithm>
#include <cmath>
#include <queue>
#include <sstream>

#include "content.hpp"

namespace gvc {

namespace {

constexpr float kPi = 3.14159265358979f;
// Grid storage, route() and both XML writers share these sizes. The river formula and the town
// coordinates in buildMap() are written for this size and do not scale with it.
constexpr int kCols = 48, kRows = 32;

// The values double as indices: they select the picture in tileImage(), the name in makeWorldMap()
// and the property row in tsx(), and tmx() writes them plus one. Reordering or inserting an entry
// means changing all of those together.
enum Tile { Plains = 0, Forest = 1, Hills = 2, Marsh = 3, Road = 4, City = 5, CityNeutral = 6, CityAxis = 7, CityAllies = 8 };

// ---------------------------------------------------------------- tile pictures (drawn at 2x)

void grassBase(Image& hi, uint32_t seed) {
    for (int y = 0; y < hi.h; ++y)
        for (int x = 0; x < hi.w; ++x) {
            // Noise that tiles seamlessly: sample on a torus of period 128 px.
            float u = x / 128.0f * 2 * kPi, v = y / 128.0f * 2 * kPi;
            // Both coordinates enter only through sine and cosine, so x = 0 and x = 128 give the
            // same sample, and likewise for y. That is what hides the seam between neighbouring
            // cells.
            float n = fbm(3 + std::cos(u) * 1.3f, 3 + std::sin(u) * 1.3f + std::cos(v) * 1.3f + std::sin(v) * 0.9f, seed, 4);
            // Halving x and y gives each 2x2 block one grain value, so the grain survives the
            // later halving of the picture instead of being averaged away.
            float g = hashf(x / 2, y / 2, seed + 1);
            RGBA c = mix(rgb(96, 138, 62), rgb(124, 156, 72), n);
            hi.at(x, y) = shade(c, 0.93f + g * 0.14f);
        }
}

// Paint order matters: the translucent shadow goes down first, then the crown, then two smaller,
// lighter discs shifted to the upper left to suggest light from there.
void tree(Painter& P, float x, float y, float r) {
    P.ellipse(x + r * 0.3f, y + r * 0.45f, r, r * 0.7f, rgb(30, 50, 26, 120));  // shadow
    P.circle(x, y, r, rgb(40, 84, 40));
    P.circle(x - r * 0.25f, y - r * 0.25f, r * 0.62f, rgb(62, 112, 52));
    P.circle(x - r * 0.35f, y - r * 0.4f, r * 0.25f, rgb(96, 146, 70));
}

void houses(Painter& P, uint32_t seed) {
    // The random numbers choose just the roof colours, one draw per house; the positions are
    // fixed. The same seed therefore gives the same town.
    Rng r(seed);
    // Streets crossing the block, then houses with red and grey roofs.
    P.rect(0, 58, 128, 70, rgb(170, 160, 130));
    P.rect(58, 0, 70, 128, rgb(170, 160, 130));
    const float spots[][4] = {{10, 10, 40, 30}, {80, 8, 112, 34}, {14, 80, 46, 106}, {82, 78, 118, 102},
                              {10, 38, 30, 52}, {96, 40, 120, 54}, {34, 108, 54, 122}, {84, 106, 104, 122}};
    for (const auto& s : spots) {
        RGBA roof = r.uni() < 0.6f ? rgb(168, 70, 50) : rgb(120, 116, 112);
        RGBA wall = rgb(214, 204, 180);
        P.rect(s[0] + 3, s[1] + 3, s[2] + 3, s[3] + 3, rgb(40, 40, 30, 110));  // shadow
        P.rect(s[0], s[1], s[2], s[3], wall);
        // The ridge splits the roof into a lighter upper and a darker lower half. For the first
        // house, y runs from 10 to 30, so the ridge lies at 20.
        float my = (s[1] + s[3]) / 2;
        P.rect(s[0], s[1], s[2], my, shade(roof, 1.15f));
        P.rect(s[0], my, s[2], s[3], shade(roof, 0.85f));
        P.line(s[0], my, s[2], my, 1.2f, shade(roof, 0.6f));
    }
    P.rect(52, 52, 76, 76, rgb(150, 150, 146));  // town square
    P.circle(64, 64, 6, rgb(110, 110, 106));
}

// Draws the pole and a banner spanning 97..124 by 58..76. The neutral flag is tested before axis,
// and with both false the star is drawn.
void flag(Painter& P, RGBA a, RGBA b, bool axis, bool neutral) {
    P.line(96, 116, 96, 58, 3, rgb(60, 50, 40));
    P.rect(97, 58, 124, 76, a);
    if (neutral) {
        P.rect(97, 67, 124, 76, b);
    } else if (axis) {
        // Red field with a black cross on white.
        P.rect(104, 61, 117, 73, rgb(240, 240, 236));
        P.rect(108, 62, 113, 72, b);
        P.rect(105, 65, 116, 69, b);
    } else {
        // The star sits at the banner's centre: (97 + 124) / 2 = 110.5 and (58 + 76) / 2 = 67.
        P.star(110.5f, 67, 7, 2.8f, 5, 0, b);
    }
}

// Paints tile k on a 128x128 canvas, mixing Painter shapes with direct pixel writes to the same
// image, then halves it to 64x64. Later steps cover or read back earlier ones, so their order
// within a case matters.
Image tileImage(int k) {
    Image hi(128, 128);
    // Every tile except Forest starts from the same grass seed, so plains and hills continue each
    // other's grass pattern across a shared edge.
    grassBase(hi, 1200 + (k == Forest ? 1 : 0));
    Painter P(hi, 1.0f);
    // Seeding by tile number keeps the random streams separate: adding a draw to one tile leaves
    // the others unchanged.
    Rng r(1300 + k);
    switch (k) {
        case Plains:
            for (int i = 0; i < 40; ++i) {
                float x = r.range(0, 128), y = r.range(0, 128);
                P.line(x, y, x + r.range(-2, 2), y - r.range(3, 6), 1.2f, rgb(80, 120, 50));
            }
            for (int i = 0; i < 6; ++i) P.circle(r.range(8, 120), r.range(8, 120), 1.6f, rgb(230, 220, 120));
            break;
        case Forest: {
            // Each entry is centre x, centre y and radius. The crowns stay within 0..128, for
            // example 110 + 18 = 128, so none is cut off at a cell border.
            const float pos[][3] = {{24, 26, 20}, {70, 18, 18}, {108, 34, 18}, {40, 66, 22}, {90, 72, 22},
                                    {20, 106, 18}, {62, 108, 20}, {110, 108, 18}};
            for (const auto& p : pos) tree(P, p[0], p[1], p[2]);
            break;
        }
        case Hills: {
            // Height field of a few rounded bumps, lit from the upper left.
            const float hills[][3] = {{40, 46, 30}, {92, 84, 30}, {30, 100, 18}, {100, 30, 16}};
            auto height = [&](float x, float y) {
                float h = 0;
                for (const auto& b : hills) {
                    // Dividing y by a smaller radius flattens each bump into an ellipse that is
                    // wider than it is tall.
                    float dx = (x - b[0]) / b[2], dy = (y - b[1]) / (b[2] * 0.85f);
                    h += std::exp(-(dx * dx + dy * dy) * 1.6f) * b[2] * 0.6f;
                }
                return h;
            };
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    float h = height(x, y);
                    // Differences between the neighbours on either side give the slope. Ground
                    // rising to the right or downwards faces the upper left and gets a light
                    // factor above 1; flat ground gets exactly 1.
                    float gx = height(x + 1, y) - height(x - 1, y), gy = height(x, y + 1) - height(x, y - 1);
                    float light = std::clamp(1.0f + (gx + gy) * 0.16f, 0.62f, 1.35f);
                    // Even flat ground takes 30% of the hill colour. The share grows with height
                    // and reaches its cap at h = 12, since 0.3 + 12 / 24 = 0.8.
                    RGBA base = mix(hi.at(x, y), rgb(146, 132, 84), std::clamp(0.3f + h / 24.0f, 0.3f, 0.8f));
                    hi.at(x, y) = shade(base, light);
                }
            break;
        }
        case Marsh:
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    float u = x / 128.0f * 2 * kPi, v = y / 128.0f * 2 * kPi;
                    // Uses the same wrap-around sampling as the grass, so water cells join without
                    // a seam. This loop replaces every grass pixel.
                    float n = fbm(5 + std::cos(u), 5 + std::sin(u) + std::cos(v) + std::sin(v) * 0.7f, 1250, 3);
                    hi.at(x, y) = shade(mix(rgb(56, 104, 124), rgb(78, 130, 120), n), 0.95f + 0.1f * hashf(x / 2, y / 2, 1251));
                }
            for (int i = 0; i < 10; ++i) {
                // The 8-pixel margin matches the ripple's half length, so its ends stay within
                // 0..128.
                float x = r.range(8, 120), y = r.range(8, 120);
                P.line(x - 8, y, x + 8, y, 1.2f, rgb(150, 190, 200, 150));  // ripples
            }
            for (int i = 0; i < 7; ++i) {
                float x = r.range(8, 120), y = r.range(10, 124);
                // Five blades fan out from one foot, with tips from x - 5 to x + 5 and 10 pixels
                // higher. The lower limit of 10 for y keeps the tips inside the tile.
                for (int b = -2; b <= 2; ++b) P.line(x, y, x + b * 2.5f, y - 10, 1.5f, rgb(70, 110, 50));  // reeds
            }
            break;
        case Road:
            // Packed dirt over the whole cell, so neighbouring road cells join into one band
            // whichever way the road runs; grass tufts soften the corners.
            P.rect(0, 0, 128, 128, rgb(184, 160, 112));
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x)
                    hi.at(x, y) = shade(hi.at(x, y), 0.9f + 0.18f * fbm(x / 9.0f, y / 9.0f, 1260, 2));
            for (int i = 0; i < 70; ++i) P.circle(r.range(4, 124), r.range(4, 124), 1.2f, rgb(140, 118, 84));
            // Bit 0 of c selects left or right and bit 1 top or bottom, so c = 2 gives the corner
            // at (6, 122).
            for (int c = 0; c < 4; ++c) {
                const float cx = (c & 1) ? 122 : 6, cy = (c & 2) ? 122 : 6;
                for (int i = 0; i < 6; ++i)
                    P.circle(cx + r.range(-5, 5), cy + r.range(-5, 5), r.range(2, 4), rgb(92, 128, 60, 200));
            }
            break;
        default: {
            // The seed does not depend on k, so all city tiles show the same town and differ just
            // in frame and flag.
            houses(P, 1400);
            if (k == CityNeutral || k == CityAxis || k == CityAllies) {
                RGBA a = k == CityNeutral ? rgb(150, 150, 150) : k == CityAxis ? rgb(200, 30, 30) : rgb(40, 70, 170);
                RGBA b = k == CityNeutral ? rgb(96, 96, 96) : k == CityAxis ? rgb(20, 20, 20) : rgb(245, 245, 245);
                // The frame is an 8-pixel band in colour a with a 3-pixel line in colour b inside
                // it. It covers the ends of the streets, and the flag is drawn last so that it
                // lies over the houses.
                P.rect(0, 0, 128, 8, a);
                P.rect(0, 120, 128, 128, a);
                P.rect(0, 0, 8, 128, a);
                P.rect(120, 0, 128, 128, a);
                P.rect(8, 8, 120, 11, b);
                P.rect(8, 117, 120, 120, b);
                P.rect(8, 8, 11, 120, b);
                P.rect(117, 8, 120, 120, b);
                flag(P, a, b, k == CityAxis, k == CityNeutral);
            }
        }
    }
    return downsample(hi, 2);
}

// ---------------------------------------------------------------- the map

int riverCol(int r) { return static_cast<int>(std::lround(21 + 5 * std::sin(r * 0.22f) + 2 * std::sin(r * 0.61f + 1))); }

// Cells are stored row by row: column 4, row 3 is index 4 + 3 * 48 = 148. Neither accessor checks
// bounds, so callers must keep c and r in range. route() computes the same index by hand.
struct Grid {
    std::vector<int> t = std::vector<int>(kCols * kRows, Plains);
    int& at(int c, int r) { return t[c + r * kCols]; }
    int at(int c, int r) const { return t[c + r * kCols]; }
};

// Dijkstra's search, where a step costs what the entered cell costs and the start is free. Both
// ends must lie inside the grid. The path comes back from b to a and includes both towns.
std::vector<std::pair<int, int>> route(const Grid& g, std::pair<int, int> a, std::pair<int, int> b) {
    // Cheapest 4-connected path: roads are cheap, water and hills dear.
    std::vector<float> dist(kCols * kRows, 1e9f);
    std::vector<int> prev(kCols * kRows, -1);
    using Q = std::pair<float, int>;
    std::priority_queue<Q, std::vector<Q>, std::greater<Q>> q;
    int s = a.first + a.second * kCols, e = b.first + b.second * kCols;
    dist[s] = 0;
    q.push({0, s});
    while (!q.empty()) {
        auto [d, i] = q.top();
        q.pop();
        // A cell is pushed again whenever a cheaper way to it is found, and its older entries stay
        // in the queue. This skips them.
        if (d > dist[i]) continue;
        // Costs are positive, so once the target is popped its distance is final.
        if (i == e) break;
        int c = i % kCols, r = i / kCols;
        const int dc[4] = {1, -1, 0, 0}, dr[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
            int nc = c + dc[k], nr = r + dr[k];
            if (nc < 0 || nr < 0 || nc >= kCols || nr >= kRows) continue;
            int n = nc + nr * kCols;
            int t = g.t[n];
            float cost = t == Road ? 0.4f : t == Plains ? 1.0f : t == Forest ? 2.5f : t == Hills ? 3.5f : t == Marsh ? 6.0f : 1.0f;
            // Passing straight through a town costs 8 + 1 = 9 on plains, while stepping around it
            // takes four plains cells for 4. The target is exempt and costs 1.
            if (t == City && n != e) cost = 8.0f;  // go around other towns
            if (dist[i] + cost < dist[n]) {
                dist[n] = dist[i] + cost;
                prev[n] = i;
                q.push({dist[n], n});
            }
        }
    }
    std::vector<std::pair<int, int>> path;
    // Follows the predecessors back from the target; the start still has -1, which ends the loop.
    for (int i = e; i != -1; i = prev[i]) path.push_back({i % kCols, i / kCols});
    return path;
}

// Works in layers, each relying on the one before: terrain, river, cleared ground around towns,
// town cells, roads. The caller must pass an empty list, because the extra links below use fixed
// positions in it.
Grid buildMap(std::vector<std::pair<int, int>>& cities) {
    Grid g;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            float hill = fbm(c / 7.0f, r / 7.0f, 1501, 3);
            float wood = fbm(c / 5.0f + 20, r / 5.0f, 1502, 3);
            if (hill > 0.64f) g.at(c, r) = Hills;
            else if (wood > 0.6f) g.at(c, r) = Forest;
        }
    // A river from the top edge to the bottom edge, two cells wide in its lower course, with marsh beside it.
    for (int r = 0; r < kRows; ++r) {
        int rc = riverCol(r), next = riverCol(std::min(kRows - 1, r + 1));
        // Filling up to the next row's column keeps the river connected edge to edge. Row 0 has
        // column 23 and row 1 column 24, so row 0 fills both. riverCol() stays within 14..28, so
        // the neighbouring columns written below are inside the grid.
        for (int c = std::min(rc, next); c <= std::max(rc, next); ++c) g.at(c, r) = Marsh;
        if (r > 16) g.at(rc + 1, r) = Marsh;
        if (fbm(r / 3.0f, 7.0f, 1503, 2) > 0.6f) g.at(rc - 1, r) = Marsh;
    }
    const std::pair<int, int> spots[12] = {{4, 4}, {13, 2}, {31, 4}, {43, 3}, {8, 14}, {16, 21}, {34, 13},
                                           {44, 16}, {3, 27}, {14, 29}, {30, 26}, {41, 28}};
    // p is a copy, so a town can be moved right without touching the table. In row 21 the river is
    // at column 18, so the town at (16, 21) ends up at (21, 21), three columns away.
    for (auto p : spots) {
        // Keep towns off the water.
        while (std::abs(p.first - riverCol(p.second)) < 3) ++p.first;
        cities.push_back(p);
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                int c = p.first + dc, r = p.second + dr;
                if (c >= 0 && r >= 0 && c < kCols && r < kRows && g.at(c, r) != Marsh) g.at(c, r) = Plains;
            }
    }
    // Done after all clearing, so that one town's 3x3 patch cannot turn another town back into
    // plains.
    for (auto p : cities) g.at(p.first, p.second) = City;
    // Roads: a spanning tree over the towns (nearest unconnected town first) plus two extra links.
    std::vector<bool> linked(cities.size(), false);
    linked[0] = true;
    std::vector<std::pair<size_t, size_t>> edges;
    for (size_t n = 1; n < cities.size(); ++n) {
        float best = 1e9f;
        std::pair<size_t, size_t> be{0, 0};
        for (size_t i = 0; i < cities.size(); ++i)
            for (size_t j = 0; j < cities.size(); ++j) {
                // Considers just pairs that lead from a linked town to an unlinked one, so each
                // round adds one town and no cycle. Squared distances suffice because they are
                // merely compared.
                if (!linked[i] || linked[j]) continue;
                float dx = float(cities[i].first - cities[j].first), dy = float(cities[i].second - cities[j].second);
                float d = dx * dx + dy * dy;
                if (d < best) best = d, be = {i, j};
            }
        linked[be.second] = true;
        edges.push_back(be);
    }
    edges.push_back({2, 6});
    edges.push_back({9, 10});
    // Each route sees the roads laid before it, and at 0.4 per cell it tends to join them, so the
    // order of edges shapes the network. Town cells are left alone, while river cells on the path
    // become road.
    for (auto [i, j] : edges)
        for (auto cell : route(g, cities[i], cities[j]))
            if (g.at(cell.first, cell.second) != City) g.at(cell.first, cell.second) = Road;
    // Must follow the routing, since edges refers to towns by their position before sorting.
    std::sort(cities.begin(), cities.end());  // column-major: all rows of column 0 first
    return g;
}

std::string tsx() {
    struct P {
        const char* name;
        const char* value;
    };
    // The row number is the tile id, so rows must follow the order of Tile. The tile count in the
    // header comes from this table. Values are written without XML escaping, so they must not
    // contain quotes, ampersands or angle brackets.
    const std::vector<std::vector<P>> props = {
        {{"flex_lv", "1"}, {"hit_rate", "0.9"}},
        {{"flex_lv", "2"}, {"hit_rate", "0.7"}},
        {{"flex_lv", "3"}, {"hit_rate", "0.6"}},
        {{"flex_lv", "4"}, {"hit_rate", "0.8"}},
        {{"flex_lv", "1"}, {"hit_rate", "1.0"}},
        {{"isCity", "true"}, {"flex_lv", "1"}},
        {{"occupied", "0"}, {"isCity", "false"}, {"flex_lv", "1"}},
        {{"occupied", "1"}, {"isCity", "false"}, {"flex_lv", "1"}},
        {{"occupied", "2"}, {"isCity", "false"}, {"flex_lv", "1"}},
    };
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<tileset version=\"1.10\" name=\"tiles\" tilewidth=\"64\" tileheight=\"64\" tilecount=\"" << props.size()
      << "\" columns=\"0\">\n";
    for (size_t k = 0; k < props.size(); ++k) {
        o << " <tile id=\"" << k << "\">\n  <properties>\n";
        for (const auto& p : props[k]) o << "   <property name=\"" << p.name << "\" value=\"" << p.value << "\"/>\n";
        // The path must match the picture names given in makeWorldMap(), and the size must match
        // what tileImage() returns.
        o << "  </properties>\n  <image width=\"64\" height=\"64\" source=\"../Tiles/tile_" << k << ".png\"/>\n </tile>\n";
    }
    o << "</tileset>\n";
    return o.str();
}

std::string tmx(const Grid& g) {
    std::ostringstream o;
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<map version=\"1.10\" orientation=\"orthogonal\" renderorder=\"right-down\" width=\"" << kCols << "\" height=\""
      << kRows << "\" tilewidth=\"64\" tileheight=\"64\" infinite=\"0\" nextlayerid=\"2\" nextobjectid=\"1\">\n"
      << " <tileset firstgid=\"1\" source=\"tiles.tsx\"/>\n"
      << " <layer id=\"1\" name=\"Ground\" width=\"" << kCols << "\" height=\"" << kRows << "\">\n"
      << "  <data encoding=\"csv\">\n";
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            // The tile set starts at id 1 and 0 means an empty cell in TMX, hence the shift: City,
            // 5, is written as 6.
            o << g.at(c, r) + 1;
            // Row ends need a comma too; the last cell of the map is the one without.
            if (c + 1 < kCols || r + 1 < kRows) o << ',';
        }
        o << '\n';
    }
    o << "</data>\n </layer>\n</map>\n";
    return o.str();
}

}  // namespace

// Draws the nine tiles, builds the grid, then turns it into text. buildMap() both returns the grid
// and fills m.cities, so it has to run before the map and the city list are written.
WorldMap makeWorldMap() {
    WorldMap m;
    m.cols = kCols;
    m.rows = kRows;
    const char* names[9] = {"plains", "forest", "hills", "marsh / river", "road", "city (HQ)", "neutral-owned city",
                            "Axis-owned city", "Allies-owned city"};
    for (int k = 0; k < 9; ++k) {
        m.tiles.push_back({"Tiles/tile_" + std::to_string(k), tileImage(k), names[k]});
        m.tileNotes.push_back(names[k]);
    }
    Grid g = buildMap(m.cities);
    m.tsx = tsx();
    m.tmx = tmx(g);
    // One "column,row" line per city, counted from zero and in sorted order, so the list begins
    // with 3,27.
    for (auto [c, r] : m.cities) m.hqs += std::to_string(c) + "," + std::to_string(r) + "\n";
    return m;
}

}  // namespace gvc
