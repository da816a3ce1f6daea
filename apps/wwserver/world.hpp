#pragma once
// The reference game server's world: players with their cards and sides, the units on the map,
// the HQs and their owners. It answers the client's requests and produces the pushed updates.
// Not thread-safe by itself: the server holds one lock around every call.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <random>
#include <string>
#include <vector>

namespace wwserver {

struct Cell {
    int c = 0, r = 0; // map-file column and row (the protocol's coordinates)
    bool operator==(const Cell&) const = default;
};

struct Card {
    int card_id;
    int hp;
    std::string name;
    int country_id;
    std::string card_no;
    int speed;
    std::string cx, cy;
};

struct MapUnit {
    Card card;
    int owner = 0;  // player id; 0 for the server's own units
    int side = 0;   // 1 Axis, 2 Allies
    int currentHP = 0;
    Cell cell;
    std::vector<Cell> path; // cells still to walk, the current cell first
    bool capture = false;   // capture the HQ at the end of the path
    bool capturing = false;
    int captureTicks = 0;
    int stepTicks = 0;
    Cell patrolFrom;        // the garrison's home cell
};

struct HQState {
    Cell cell;
    int owner = 0;
    int points = 30000;
};

/// What a request asks the server to send: replies to the requester and messages to everyone.
struct Outgoing {
    std::vector<std::string> reply;
    std::vector<std::string> broadcast;
};

class World {
public:
    World(std::vector<HQState> hqs, int mapWidth, int mapHeight, std::uint32_t seed);

    /// Handles one request line (without its line end) from player connection `conn`.
    Outgoing handle(int conn, const std::string& request);
    /// One server tick: walks, captures, attacks; returns the messages for everyone.
    std::vector<std::string> tick();
    /// The "WorldWarData" message of the current state.
    std::string worldWarData() const;

    float updateSpeed = 0.015f;
    /// Ticks a unit needs per cell.
    int ticksPerCell = 6;
    /// Ticks a capture needs.
    int captureTicks = 6;
    /// One resting garrison unit in this many starts a patrol each tick.
    int patrolChance = 8;

private:
    struct PlayerState {
        int id = 0;
        int side = 0;
        std::vector<Card> cards;
    };
    /// The player a connection speaks for: the one whose id it last asked for (a client that
    /// connects again is the same player, with its side and cards), or, before it names one, a
    /// state of the connection's own.
    PlayerState& playerOf(int conn);
    /// The cards of a player on a side (1 Axis, 2 Allies; none without a side).
    std::vector<Card> deckFor(int playerID, int side) const;
    /// The "getDataFromServer" reply: the player's cards, side and every HQ's capture points.
    std::string dataMessage(const PlayerState& p) const;
    /// The "getUnitsInServer" reply: every unit on the map (the client keeps one object per unit,
    /// so a list sent again updates what it shows).
    std::string unitsMessage() const;
    std::string unitRecord(const MapUnit& u) const;
    std::vector<Cell> route(Cell from, Cell to) const;
    MapUnit* unitById(int id);
    HQState* hqAt(Cell c);

    std::map<int, PlayerState> players_;     // by player id
    std::map<int, int> playerOfConnection_;  // connection -> player id
    std::map<int, PlayerState> unnamed_;     // connections that have not named a player yet
    std::vector<MapUnit> units_;
    std::vector<HQState> hqs_;
    int width_, height_;
    std::mt19937_64 rng_; // drawn with gv::drawInt: the same run for a seed on every platform
    int tickCount_ = 0;
};

/// The city cells of a TMX map with its TSX tile set (tiles whose "isCity" property is "true").
/// Throws std::runtime_error when the files cannot be read.
std::vector<HQState> readMapHQs(const std::string& tmxPath, int& width, int& height);

} // namespace wwserver
