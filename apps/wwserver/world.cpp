/*
 * Holds the state of the game and turns it into the text messages of the protocol. handle()
 * changes the state for one request and returns what to send to the requester and to everyone;
 * tick() advances walks, captures, patrols and fire, and ends with a snapshot of units and HQs.
 * Both work on the same list of units, in which a unit's path starts with the cell it stands on,
 * so a path of one cell means it is resting. Units are added but not removed, and one without hit
 * points stays in the list. The HQs come from readMapHQs(), which runs before a World is built.
 */
#include "world.hpp"

#include "platform/core/random.hpp"
#include "platform/core/text.hpp"
#include "platform/io/xml.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace wwserver {
using gv::formatInt;

namespace {

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string cellText(Cell c) { return formatInt(c.c) + "," + formatInt(c.r); }

} // namespace

// Reads the map and then its tile set, whose path is relative to the map's folder. A tile's place
// among the "tile" elements serves as its index, so the tile set must list every tile, in order
// and without gaps.
std::vector<HQState> readMapHQs(const std::string& tmxPath, int& width, int& height) {
    const auto tmx = gv::XmlDocument::parse(readFile(tmxPath));
    const auto tileset = tmx.findFirst("tileset");
    const auto source = tileset ? tileset.attribute("source") : std::nullopt;
    if (!source) throw std::runtime_error(tmxPath + ": no tile set source");
    const auto tsx = gv::XmlDocument::parse(readFile(std::filesystem::path(tmxPath).parent_path() / *source));
    std::vector<bool> city;
    for (const auto& tile : tsx.findAll("tile")) {
        bool isCity = false;
        for (const auto& prop : tile.findAll("property"))
            if (prop.attribute("name") == std::optional<std::string>("isCity") &&
                prop.attribute("value") == std::optional<std::string>("true"))
                isCity = true;
        city.push_back(isCity);
    }
    const auto layer = tmx.findFirst("layer");
    if (!layer) throw std::runtime_error(tmxPath + ": no layer");
    // A missing size becomes "x", which is not a number, so it does not pass for a real width or
    // height.
    width = gv::parseInt(layer.attribute("width").value_or("x"));
    height = gv::parseInt(layer.attribute("height").value_or("x"));
    const auto cells = gv::split(tmx.findFirst("data").text(), ',');
    std::vector<HQState> hqs;
    // Column after column, as the client's grid fill meets them.
    for (int c = 0; c < width; ++c)
        for (int r = 0; r < height; ++r) {
            // The data runs row after row although the loops go by column: on a map 48 wide,
            // column 5 of row 2 is entry 5 + 2 * 48 = 101. Entries missing at the end of the data
            // are skipped.
            const std::size_t i = static_cast<std::size_t>(c + r * width);
            if (i >= cells.size()) continue;
            const int v = gv::parseInt(cells[i]);
            // Cell values count from 1 and 0 is an empty cell, so value 3 looks up city[2]. This
            // takes the map's first tile set to start at 1. A value beyond the listed tiles is no
            // city.
            if (v >= 1 && static_cast<std::size_t>(v - 1) < city.size() && city[static_cast<std::size_t>(v - 1)])
                hqs.push_back({{c, r}, 0, 30000});
        }
    return hqs;
}

World::World(std::vector<HQState> hqs, int mapWidth, int mapHeight, std::uint32_t seed)
    : hqs_(std::move(hqs)), width_(mapWidth), height_(mapHeight), rng_(seed) {
    // The server's own garrison, on the HQs nearest the map's top-left corner (where a client's
    // camera starts) but the nearest, which stays neutral for the player to take.
    const Card garrison[] = {
        {9001, 120, "Panzer IV", 1, "1001", 36, "", ""},
        {9002, 110, "Sherman", 4, "1005", 40, "", ""},
        {9003, 80, "Riflemen", 4, "1006", 60, "", ""},
    };
    // Sorts indices rather than the HQs themselves, so hqs_ keeps the column order of the map.
    // Squared distances are enough to compare: an HQ at (3,4) has 25 and comes before one at (5,1)
    // with 26. The stable sort leaves equal distances in map order.
    std::vector<std::size_t> byDistance(hqs_.size());
    for (std::size_t i = 0; i < byDistance.size(); ++i) byDistance[i] = i;
    std::stable_sort(byDistance.begin(), byDistance.end(), [&](std::size_t a, std::size_t b) {
        return hqs_[a].cell.c * hqs_[a].cell.c + hqs_[a].cell.r * hqs_[a].cell.r <
               hqs_[b].cell.c * hqs_[b].cell.c + hqs_[b].cell.r * hqs_[b].cell.r;
    });
    // The i + 1 skips the nearest HQ. Four HQs take all three units, two take only the first, and
    // one or none takes no unit.
    for (std::size_t i = 0; i < std::size(garrison) && i + 1 < byDistance.size(); ++i) {
        HQState& hq = hqs_[byDistance[i + 1]];
        MapUnit u;
        u.card = garrison[i];
        // Country 4 is side 2 and the others side 1, matching the decks of deckFor().
        u.side = garrison[i].country_id == 4 ? 2 : 1;
        u.currentHP = garrison[i].hp;
        u.cell = hq.cell;
        u.path = {u.cell};
        u.patrolFrom = hq.cell;
        units_.push_back(u);
        hq.owner = u.side;
    }
}

// Creates an empty state on first use, for a player as for a connection. A connection mapped to 0
// counts as unnamed, so clients that have not named a player do not share one state.
World::PlayerState& World::playerOf(int conn) {
    const auto it = playerOfConnection_.find(conn);
    if (it == playerOfConnection_.end() || it->second == 0) return unnamed_[conn];
    return players_[it->second];
}

std::vector<Card> World::deckFor(int playerID, int side) const {
    // Four cards of the player's side, each with its own picture of the sample image database
    // (1001..1004 the Axis, 1005..1008 the Allies); ids unique per player.
    const int base = 100 * (playerID < 0 ? -playerID : playerID) + 10;
    if (side == 1)
        return {
            {base + 1, 120, "Panzer IV", 1, "1001", 36, "40", "30"},
            {base + 2, 80, "Grenadiers", 1, "1002", 60, "", ""},
            {base + 3, 90, "Flak 88", 1, "1003", 30, "40", "30"},
            {base + 4, 70, "Stuka", 1, "1004", 90, "", ""},
        };
    if (side == 2)
        return {
            {base + 5, 110, "Sherman", 4, "1005", 40, "40", "30"},
            {base + 6, 80, "Riflemen", 4, "1006", 60, "", ""},
            {base + 7, 90, "Howitzer", 4, "1007", 30, "40", "30"},
            {base + 8, 70, "P-51 Mustang", 4, "1008", 90, "", ""},
        };
    return {};
}

// Fields are joined with "^" and each record ends with ":", so player 3's first card on side 1
// reads "311^120^Panzer IV^1^1001^36^40^30:". The HQ list carries capture points here, whereas
// worldWarData() sends owners in the same place.
std::string World::dataMessage(const PlayerState& p) const {
    std::string cards;
    for (const auto& c : p.cards)
        cards += formatInt(c.card_id) + "^" + formatInt(c.hp) + "^" + c.name + "^" + formatInt(c.country_id) + "^" +
                 c.card_no + "^" + formatInt(c.speed) + "^" + c.cx + "^" + c.cy + ":";
    std::string hqs;
    for (const auto& h : hqs_) hqs += formatInt(h.cell.c) + "_" + formatInt(h.cell.r) + "^" + formatInt(h.points) + ":";
    return "getDataFromServer<Card{" + cards + "}|PlayerSide{" + formatInt(p.side) + "}|HQ{" + hqs + "}>\n";
}

// The pointer goes into units_ and is valid only until the next push_back.
MapUnit* World::unitById(int id) {
    for (auto& u : units_)
        if (u.card.card_id == id) return &u;
    return nullptr;
}

HQState* World::hqAt(Cell c) {
    for (auto& h : hqs_)
        if (h.cell == c) return &h;
    return nullptr;
}

// Sends both full and current hit points. The path is left empty for a resting unit; a walking one
// lists its current cell first, as in "3,4_4,5_".
std::string World::unitRecord(const MapUnit& u) const {
    std::string path;
    for (const auto& c : u.path) path += cellText(c) + "_";
    return formatInt(u.card.card_id) + "^" + formatInt(u.card.hp) + "^" + formatInt(u.currentHP) + "^" +
           formatInt(u.cell.c) + "^" + formatInt(u.cell.r) + "^" + formatInt(u.card.speed) + "^" + u.card.name + "^" +
           (u.capturing ? "1" : "0") + "^" + formatInt(u.card.country_id) + "^" + u.card.cx + "^" + u.card.cy + "^" +
           (u.path.size() > 1 ? path : "");
}

std::string World::unitsMessage() const {
    std::string v;
    for (const auto& u : units_) v += unitRecord(u) + ":";
    return "getUnitsInServer<" + v + ">\n";
}

// Each unit is sent with its cell and the next one on its path, as in "311_3_4_4_5:". A resting
// unit repeats its own cell.
std::string World::worldWarData() const {
    std::string units;
    for (const auto& u : units_) {
        const Cell next = u.path.size() > 1 ? u.path[1] : u.cell;
        units += formatInt(u.card.card_id) + "_" + formatInt(u.cell.c) + "_" + formatInt(u.cell.r) + "_" +
                 formatInt(next.c) + "_" + formatInt(next.r) + ":";
    }
    std::string hqs;
    for (const auto& h : hqs_) hqs += formatInt(h.cell.c) + "_" + formatInt(h.cell.r) + "^" + formatInt(h.owner) + ":";
    return "WorldWarData<unit{" + units + "}|weather{clear}|time{" + formatInt(tickCount_) + "}|HQ{" + hqs +
           "}|UpdateSpeed{" + gv::formatNumber(updateSpeed) + "}>\n";
}

// Moves one cell at a time, diagonally while both coordinates differ and then straight: (2,3) to
// (5,4) gives (2,3), (3,4), (4,4), (5,4). Only the target is clamped to the map. The result
// includes `from`, so a route to the same cell has one entry.
std::vector<Cell> World::route(Cell from, Cell to) const {
    to.c = std::clamp(to.c, 0, std::max(0, width_ - 1));
    to.r = std::clamp(to.r, 0, std::max(0, height_ - 1));
    std::vector<Cell> path{from};
    Cell at = from;
    while (!(at == to)) {
        at.c += (to.c > at.c) - (to.c < at.c);
        at.r += (to.r > at.r) - (to.r < at.r);
        path.push_back(at);
    }
    return path;
}

// Splits a request such as "DeployUnit<311,5,7>" into its name and the value between the brackets.
// Text without brackets, and names not handled below, get an empty answer.
Outgoing World::handle(int conn, const std::string& request) {
    Outgoing out;
    const auto lt = request.find('<');
    const auto gt = request.find('>', lt == std::string::npos ? 0 : lt);
    if (lt == std::string::npos || gt == std::string::npos) return out;
    const std::string name = request.substr(0, lt);
    const std::string value = request.substr(lt + 1, gt - lt - 1);
    if (name == "getDataFromServer") {
        // The connection speaks for this player from now on; a player known from an earlier
        // connection keeps its side and cards.
        const int id = gv::parseInt(value);
        // Set before playerOf(), which looks the connection up here. Ids of 0 or less are stored
        // as 0 and lead to the connection's unnamed state.
        playerOfConnection_[conn] = id > 0 ? id : 0;
        PlayerState& p = playerOf(conn);
        p.id = id;
        // A client asks once before its host has named the player (id 0): it gets the HQ points but
        // no cards and no side prompt, so the player's own deck is the only one it holds. A player
        // without a side gets no cards either, only the side prompt: the deck follows the side.
        const bool named = p.id > 0;
        p.cards = named ? deckFor(p.id, p.side) : std::vector<Card>{};
        out.reply.push_back(dataMessage(p));
        if (named && p.side == 0) out.reply.push_back("newPlayerToServer<>\n");
        return out;
    }
    PlayerState& p = playerOf(conn);
    if (name == "getUnitsInServer") {
        out.reply.push_back(unitsMessage());
    } else if (name == "selectAxis" || name == "selectAllies") {
        const bool dealt = !p.cards.empty();
        p.side = name == "selectAxis" ? 1 : 2;
        out.reply.push_back(name + "<>\n");
        // The deck of the chosen side is dealt once, now; a second choice changes the side but
        // deals nothing more.
        if (p.id > 0 && !dealt) {
            p.cards = deckFor(p.id, p.side);
            out.reply.push_back(dataMessage(p));
        }
    } else if (name == "DeployUnit") {
        const auto f = gv::split(value, ',');
        const int id = gv::parseInt(gv::field(f, 0, "unit id"));
        const Cell at{gv::parseInt(gv::field(f, 1, "x")), gv::parseInt(gv::field(f, 2, "y"))};
        auto card = std::find_if(p.cards.begin(), p.cards.end(), [&](const Card& c) { return c.card_id == id; });
        // The card must be in the player's deck and not on the map yet. Because units stay in
        // units_, each card can be deployed only once.
        if (card != p.cards.end() && !unitById(id)) {
            MapUnit u;
            u.card = *card;
            u.owner = p.id;
            u.side = p.side;
            u.currentHP = card->hp;
            u.cell = at;
            u.path = {at};
            units_.push_back(u);
        }
    } else if (name == "MoveUnit") {
        const auto f = gv::split(value, ',');
        const int id = gv::parseInt(gv::field(f, 0, "unit id"));
        const Cell to{gv::parseInt(gv::field(f, 1, "x")), gv::parseInt(gv::field(f, 2, "y"))};
        const bool capture = gv::parseInt(gv::field(f, 3, "occupy")) == 1;
        if (MapUnit* u = unitById(id)) {
            // Starts from the cell the unit is on now and replaces the old path. A capture in
            // progress is dropped, and the wait for the next cell starts again.
            u->path = route(u->cell, to);
            u->capture = capture;
            u->capturing = false;
            u->stepTicks = 0;
            std::string path;
            for (const auto& c : u->path) path += cellText(c) + ":";
            // Sent as a broadcast only, since that reaches the requester too.
            out.broadcast.push_back("MoveUnit<" + formatInt(id) + "|" + path + ">\n");
        }
    }
    return out;
}

// The order matters: units walk and capture first, patrols then start from the new cells, fire
// uses the distances after the walk, and the snapshot comes last so that it shows all of it.
std::vector<std::string> World::tick() {
    ++tickCount_;
    std::vector<std::string> out;
    for (auto& u : units_) {
        if (u.path.size() > 1) {
            // With 6 ticks per cell the unit changes cell on every sixth tick. Dropping the front
            // of the path makes the next cell the current one.
            if (++u.stepTicks >= ticksPerCell) {
                u.stepTicks = 0;
                u.path.erase(u.path.begin());
                u.cell = u.path.front();
                // A capture starts on arrival at the end of the path; crossing an HQ on the way
                // does nothing. Counting begins on the next tick.
                if (u.path.size() == 1 && u.capture && hqAt(u.cell)) {
                    u.capturing = true;
                    u.captureTicks = 0;
                }
            }
        } else if (u.capturing) {
            HQState* h = hqAt(u.cell);
            // Also ends the capture when another unit of the same side has taken the HQ first.
            if (!h || h->owner == u.side) {
                u.capturing = false;
            } else if (++u.captureTicks >= captureTicks) {
                h->owner = u.side;
                u.capturing = false;
                u.capture = false;
            }
        }
    }
    // The garrison patrols around its HQ: now and then a resting unit walks to a cell nearby or
    // back home, and every client hears of the new path.
    for (auto& u : units_) {
        // Owner 0 means garrison: a deployed unit needs a card, and cards are dealt only to
        // players with an id above 0.
        if (u.owner != 0 || u.path.size() > 1 || u.capturing) continue;
        if (gv::drawInt(rng_, 0, patrolChance) != 0) continue;
        Cell to = u.patrolFrom;
        // A unit at home picks a cell around it, and one that is away heads home, so patrols go
        // out and back. Targets off the map are clamped by route(), and a target equal to the
        // current cell gives no walk and no message.
        if (u.cell == u.patrolFrom) {
            to.c += gv::drawInt(rng_, -3, 4);
            to.r += gv::drawInt(rng_, -3, 4);
        }
        u.path = route(u.cell, to);
        u.stepTicks = 0;
        if (u.path.size() > 1) {
            std::string path;
            for (const auto& c : u.path) path += cellText(c) + ":";
            out.push_back("MoveUnit<" + formatInt(u.card.card_id) + "|" + path + ">\n");
        }
    }
    // Units of opposite sides within two cells exchange fire now and then.
    for (auto& a : units_)
        for (auto& b : units_) {
            if (a.side == b.side || a.side == 0 || b.side == 0 || a.currentHP <= 0 || b.currentHP <= 0) continue;
            if (std::abs(a.cell.c - b.cell.c) > 2 || std::abs(a.cell.r - b.cell.r) > 2) continue;
            // Drawn only for pairs that can fight. Moving this above the checks would use more
            // random numbers and change the run of a given seed.
            if (gv::drawInt(rng_, 0, 10) != 0) continue;
            const int damage = gv::drawInt(rng_, 5, 26);
            // The stored hit points stop at 0, but the message carries the damage as drawn: a hit
            // of 20 on a unit with 8 left is sent as 20.
            b.currentHP = std::max(0, b.currentHP - damage);
            out.push_back("AttackUnit<" + formatInt(a.card.card_id) + "^" + formatInt(b.card.card_id) + "^" +
                          formatInt(damage) + ">\n");
        }
    out.push_back(worldWarData());
    return out;
}

} // namespace wwserver
