#include "worldmap/units/ServerAction.hpp"

#include "animation/UnitProperties.hpp"
#include "assets/DB.hpp"
#include "platform/components/render.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "worldmap/map/TMXImporter.hpp"
#include "worldmap/model/Player.hpp"
#include "worldmap/model/Server.hpp"
#include "worldmap/net/LinkLimits.hpp"
#include "worldmap/net/MainThread.hpp"
#include "worldmap/units/WorldWapUnitObject.hpp"

#include "effects/Ellipse.hpp"

#include "platform/io/resources.hpp"

#include <algorithm>
#include <unordered_map>

namespace gv {

TMXImporter* ServerAction::importer() const {
    GameObject* obj = map.get();
    return obj ? obj->getComponent<TMXImporter>() : nullptr;
}

std::shared_ptr<HQ> ServerAction::getHQbyCoord(int X, int Y) const {
    std::shared_ptr<HQList> list = hqlist;
    std::shared_ptr<const HQIndex> index = hqindex;
    if (!list)
        if (TMXImporter* tmx = importer()) list = tmx->hqList, index = tmx->hqIndex(); // the map loaded after this started
    if (!list) return nullptr;
    if (index && index->describes(list)) return index->find(X, Y);
    for (const auto& hq : *list)
        if (hq && hq->location.x == X && hq->location.y == Y) return hq;
    return nullptr;
}

WorldWapUnitObject* ServerAction::getUnitByID(int unitID) const {
    // The unit objects' own index: a look-up per server message costs no scan of the scene.
    WorldWapUnitObject* u = WorldWapUnitObject::findByCardId(unitID);
    return u && &u->gameObject().scene() == &gameObject().scene() ? u : nullptr;
}

void ServerAction::startUnitMove(int unitID) {
    if (auto* u = getUnitByID(unitID)) {
        u->startMoving();
        u->updatePath();
    }
}

void ServerAction::startUnitAttack(int unitID) {
    if (auto* u = getUnitByID(unitID)) u->startAttack();
}

void ServerAction::startUnitHit(const std::string& inputStr) {
    const auto f = split(inputStr, '^');
    const int target = parseInt(field(f, 0, "target id"));
    const int result = parseInt(field(f, 1, "result"));
    startSequence(delayedHit(target, result));
}

Sequence ServerAction::delayedHit(int targetID, int result) {
    co_await wait(0.2);
    if (auto* u = getUnitByID(targetID)) u->startHit(result);
}

void ServerAction::updateUnitPosition(const std::string& fromServerStr) {
    const WorldWarData data = WorldWarData::parse(fromServerStr);
    applyWorldWarData(data);
    if (data.error) throw GameError(*data.error);
}

void ServerAction::applyUnitCells(std::span<const WorldWarData::UnitCell> cells) {
    if (!server) throw GameError("ServerAction has no Server");
    // The parse refuses -2147483648, so every negation below fits.
    auto move = [](Unit& u, const WorldWarData::UnitCell& c) {
        u.currentYPos = -c.a;
        u.currentXPos = -c.b;
        u.nextYPos = -c.na;
        u.nextXPos = -c.nb;
    };
    const UnitList& list = server->allUnitsInServer;
    if (cells.size() * list.size() <= 4096) {
        for (const auto& c : cells)
            for (const auto& u : list)
                if (u && u->card_id == c.card_id) move(*u, c);
        return;
    }
    // Many records on many units: one pass over each through an index of the units by id.
    std::unordered_map<int, std::vector<Unit*>> byId;
    byId.reserve(list.size());
    for (const auto& u : list)
        if (u) byId[u->card_id].push_back(u.get());
    for (const auto& c : cells)
        if (auto it = byId.find(c.card_id); it != byId.end())
            for (Unit* u : it->second) move(*u, c);
}

void ServerAction::applyWorldWarData(const WorldWarData& data) {
    for (const auto& section : data.sections) {
        switch (section.kind) {
        case WorldWarData::Section::Kind::Units: applyUnitCells(section.units); break;
        case WorldWarData::Section::Kind::HQs:
            for (const auto& h : section.hqs) {
                auto hq = getHQbyCoord(h.x, h.y);
                if (!hq) continue;
                if (h.side == 0 || h.side == 1 || h.side == 2) hq->occupied = static_cast<HQ::Side>(h.side);
            }
            break;
        case WorldWarData::Section::Kind::UpdateSpeed:
            if (!server) throw GameError("ServerAction has no Server");
            server->updateSpeed = section.updateSpeed;
            break;
        }
    }
}

void ServerAction::deployUnitOnMap() {
    if (!server) throw GameError("ServerAction has no Server");
    TMXImporter* tmx = importer();
    TileGrid* grid = tmx && tmx->tilemap ? tmx->tilemap : (map ? map->getComponentInChildren<TileGrid>() : nullptr);
    if (!grid) throw GameError("ServerAction: the map has no tile grid");
    // A copy: placing may not change the list, but a failing unit must not leave it half-walked.
    const UnitList units = server->allUnitsInServer;
    for (const auto& unit : units) {
        if (!unit) continue;
        // One object per unit: a unit already on the map is brought up to date, not placed again.
        WorldWapUnitObject* wo = getUnitByID(unit->card_id);
        const bool fresh = !wo;
        if (fresh) wo = &placeUnit(*grid, *unit);
        wo->setUnit(unit);
        // The unit's picture is read first: its shooting points are placed in that picture's
        // pixels. A picture that the database lacks still fails last, after the unit's moves and
        // capture have been queued.
        const std::exception_ptr pictureError = showPicture(*wo, *unit);
        if (fresh) fitOut(*wo, *unit);
        if (auto* sr = wo->gameObject().getComponent<SpriteRenderer>()) sr->flipX = unit->country_id == 4;
        if (!unit->pathPoint.empty())
            queueMove(unit->card_id);
        else if (!fresh)
            wo->standAt({unit->currentXPos, unit->currentYPos, 0}); // where the server has it now
        if (unit->isCapturing && !wo->isCapturingTick()) {
            MainThread::Call([unitObj = ObjectRef(&wo->gameObject())] {
                if (GameObject* o = unitObj.get())
                    if (auto* w = o->getComponent<WorldWapUnitObject>()) w->startCapturing();
            });
        }
        if (pictureError) std::rethrow_exception(pictureError);
    }
}

WorldWapUnitObject& ServerAction::placeUnit(const TileGrid& grid, const Unit& unit) {
    GameObject& obj = instantiate("worldMap_unit", grid.getCellCenterWorld({unit.currentXPos, unit.currentYPos, 0}),
                                  Quat(1, 0, 0, 0));
    auto* wo = obj.getComponent<WorldWapUnitObject>();
    if (!wo) throw GameError("worldMap_unit has no WorldWapUnitObject");
    return *wo;
}

void ServerAction::fitOut(WorldWapUnitObject& wo, const Unit& unit) {
    GameObject& obj = wo.gameObject();
    if (auto* props = obj.getComponent<UnitProperties>()) props->setShootingPos(unit.cxStr, unit.cyStr);
    obj.transform().setLocalScale({1, 1, 1});
    obj.transform().translate({0, 0, -1});
    if (Transform* region = obj.transform().find("AttackRegion"))
        if (auto* e = region->gameObject().getComponent<Ellipse>()) e->draw(2, 4);
}

std::exception_ptr ServerAction::showPicture(WorldWapUnitObject& wo, const Unit& unit) const {
    auto* sr = wo.gameObject().getComponent<SpriteRenderer>();
    if (!unit.card_no.empty()) {
        if (unit.card_no == wo.picture) return nullptr;
        try {
            auto sprite = DB::readSprite(unit.card_no, 200);
            if (sr) sr->sprite = sprite;
            wo.picture = unit.card_no;
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
    // No picture (other players' units): the counter of the unit's side, so that the player reads
    // it as a unit of that side; the template's counter is the neutral one.
    const int side = sideOf(unit);
    const std::string& counter = side == 1 ? axisCounter : alliesCounter;
    if (side == 0 || !sr || wo.picture == counter) return nullptr;
    wo.picture = counter; // tried once: a missing counter leaves the template's
    try {
        sr->sprite = Engine::current().resources().sprite(counter, 200);
    } catch (const std::exception& e) {
        Log::error("ServerAction: no counter picture " + counter + ": " + e.what());
    }
    return nullptr;
}

void ServerAction::queueMove(int unitID) {
    MainThread::Call(
        [self = ObjectRef(&gameObject())](std::any id) {
            if (GameObject* o = self.get())
                if (auto* sa = o->getComponent<ServerAction>()) sa->startUnitMove(std::any_cast<int>(id));
        },
        unitID);
}

int ServerAction::sideOf(const Unit& unit) const {
    if (unit.isPlayerUnit && player && (player->side == 1 || player->side == 2)) return player->side;
    const auto in = [&](const std::vector<int>& list) {
        return std::find(list.begin(), list.end(), unit.country_id) != list.end();
    };
    if (in(axisCountries)) return 1;
    if (in(alliesCountries)) return 2;
    return 0;
}

void ServerAction::updateAllUnitPath() {
    for (auto* u : gameObject().scene().findObjectsOfType<WorldWapUnitObject>()) u->updatePath();
}

// ---- Messages of the server ----------------------------------------------------------------

Player& ServerAction::needPlayer() const {
    if (!player) throw GameError("ServerAction has no Player");
    return *player;
}

Server& ServerAction::needServer() const {
    if (!server) throw GameError("ServerAction has no Server");
    return *server;
}

namespace {
[[noreturn]] void refuse(const ServerMessage& m, const std::string& why) {
    throw GameError(std::string(m.name) + " refused: " + why + "; nothing of it applied");
}

ClientSocketHandler& handler() {
    auto* h = ClientSocketHandler::Instance();
    if (!h) throw GameError("no ClientSocketHandler registered");
    return *h;
}
} // namespace

namespace {
// What a card record brings to a card the player holds: what the card is, not where its unit
// stands or how it fares on the map (the same record may be on the map).
void takeCardNews(Unit& u, const Unit& from) {
    u.baseHP = from.baseHP;
    u.card_name = from.card_name;
    u.country_id = from.country_id;
    u.speed = from.speed;
    u.cxStr = from.cxStr;
    u.cyStr = from.cyStr;
    if (!from.card_no.empty()) u.card_no = from.card_no;
}

// What a newer record of the same unit in a unit list brings: what a card brings, and how the unit
// stands on the map (the picture only when the record names one, as the unit list names none; a
// unit once known as the player's stays so).
void takeNews(Unit& u, const Unit& from) {
    takeCardNews(u, from);
    u.currentHP = from.currentHP;
    u.currentXPos = from.currentXPos;
    u.currentYPos = from.currentYPos;
    u.isCapturing = from.isCapturing;
    u.pathPoint = from.pathPoint;
    u.isPlayerUnit = u.isPlayerUnit || from.isPlayerUnit;
}

// The first record of each card_id in a list.
std::unordered_map<int, Unit*> byId(const UnitList& list) {
    std::unordered_map<int, Unit*> out;
    out.reserve(list.size());
    for (const auto& u : list)
        if (u) out.emplace(u->card_id, u.get());
    return out;
}

// Units of `incoming` whose card_id `known` does not hold (counted once each).
std::size_t newIds(const std::unordered_map<int, Unit*>& known, const UnitList& incoming) {
    std::unordered_map<int, bool> seen;
    for (const auto& u : incoming)
        if (!known.count(u->card_id)) seen.emplace(u->card_id, true);
    return seen.size();
}
} // namespace

void ServerAction::apply(const ServerMessage& m) {
    using K = ServerMessage::Kind;
    switch (m.kind) {
    case K::DataFromServer: applyPlayerData(m); break;
    case K::WorldWar: applyWorldWarData(m.worldWar); break;
    case K::UnitsInServer: applyUnitList(m); break;
    case K::NewPlayer: handler().raiseLater(&ClientSocketHandler::showSelectSidePanel); break;
    case K::SelectAxis: applySideChosen(1); break;
    case K::SelectAllies: applySideChosen(2); break;
    case K::MoveUnit: applyPath(m); break;
    case K::AttackUnit: applyAttack(m); break;
    case K::Ignored: break;
    }
}

void ServerAction::applyPlayerData(const ServerMessage& m) {
    std::size_t cards = 0;
    for (const auto& s : m.data) cards += s.cards.size();
    if (cards > 0) {
        const auto held = byId(needPlayer().allUnits);
        std::size_t fresh = 0;
        for (const auto& s : m.data) fresh += newIds(held, s.cards);
        if (needPlayer().allUnits.size() + fresh > maxUnits)
            refuse(m, "the player would hold more than " + std::to_string(maxUnits) + " units");
    }
    for (const auto& s : m.data) {
        switch (s.kind) {
        case ServerMessage::DataSection::Kind::Card: {
            // One card per card_id: a card the player holds already takes the reply's news.
            auto& units = needPlayer().allUnits;
            auto held = byId(units);
            for (const auto& card : s.cards) {
                if (auto it = held.find(card->card_id); it != held.end()) {
                    takeCardNews(*it->second, *card);
                    continue;
                }
                card->index = static_cast<std::int32_t>(units.size());
                units.push_back(card);
                held.emplace(card->card_id, card.get());
            }
            break;
        }
        case ServerMessage::DataSection::Kind::PlayerSide: needPlayer().side = s.side; break;
        case ServerMessage::DataSection::Kind::HQ:
            for (const auto& h : s.hqs) {
                auto hq = getHQbyCoord(h.x, h.y);
                if (hq && h.points != hq->occupyPoint) hq->currentOccupyPoint = h.points;
            }
            break;
        }
    }
    if (m.ok()) handler().getUnitsInServer();
}

void ServerAction::applyUnitList(const ServerMessage& m) {
    Player& p = needPlayer();
    auto& list = needServer().allUnitsInServer;
    // One record per unit (card_id): a unit the list holds already takes the reply's news; only a
    // new one is added. So the list holds what the server has, once, however often it is sent.
    auto known = byId(list);
    if (list.size() + newIds(known, m.units) > maxUnits)
        refuse(m, "the server list would hold more than " + std::to_string(maxUnits) + " units");
    const auto cards = byId(p.allUnits);
    for (const auto& u : m.units) {
        if (auto it = cards.find(u->card_id); it != cards.end()) {
            u->setIsPlayerUnit(true);
            // The unit list names no picture; the player's own card does.
            if (u->card_no.empty()) u->card_no = it->second->card_no;
        }
        if (auto it = known.find(u->card_id); it != known.end()) {
            takeNews(*it->second, *u);
        } else {
            list.push_back(u);
            known.emplace(u->card_id, u.get());
        }
    }
    if (m.ok()) handler().raiseLater(&ClientSocketHandler::deployUnitOnMap);
}

void ServerAction::applySideChosen(int side) {
    handler().raiseLater(&ClientSocketHandler::hideSelectSidePanel);
    needPlayer().side = side;
}

void ServerAction::applyPath(const ServerMessage& m) {
    if (!m.hasMove) return;
    auto unit = needServer().getUnitByID(m.unitID);
    if (!unit) return;
    unit->setPathPoint(m.path);
    queueMove(m.unitID);
}

void ServerAction::applyAttack(const ServerMessage& m) {
    if (!m.ok()) return;
    const ObjectRef self(&gameObject());
    MainThread::Call([self](std::any id) {
        if (GameObject* o = self.get())
            if (auto* sa = o->getComponent<ServerAction>()) sa->startUnitAttack(std::any_cast<int>(id));
    },
                     m.attackerID);
    MainThread::Call([self](std::any text) {
        if (GameObject* o = self.get())
            if (auto* sa = o->getComponent<ServerAction>()) sa->startUnitHit(std::any_cast<std::string>(text));
    },
                     formatInt(m.targetID) + "^" + formatInt(m.result));
}

// ---- Lifecycle -----------------------------------------------------------------------------

void ServerAction::start() {
    auto resolve = [](const ObjectRef& ref, const char* name) -> GameObject* {
        if (GameObject* o = ref.get()) return o;
        return find(name);
    };
    if (!server)
        if (GameObject* o = resolve(serverRef_, "Server")) server = o->getComponent<Server>();
    if (!player)
        if (GameObject* o = resolve(playerRef_, "Player")) player = o->getComponent<Player>();
    if (!map) map = ObjectRef(find("Map"));
    if (TMXImporter* tmx = importer()) {
        hqlist = tmx->hqList;
        hqindex = tmx->hqIndex();
    } else
        Log::error("ServerAction: no map with a TMXImporter; HQ look-ups find nothing");
    if (!server) Log::error("ServerAction: no Server");
    const Settings& settings = Engine::current().settings();
    maxUnits = static_cast<std::size_t>(settings.number("server.maxUnits"));
    effects.setLimit(static_cast<std::size_t>(settings.number("worldmap.maxEffects")));
}

void ServerAction::describe(Fields<ServerAction>& f) {
    f.add("server", &ServerAction::serverRef_)
        .add("player", &ServerAction::playerRef_)
        .add("map", &ServerAction::map)
        .add("axisCountries", &ServerAction::axisCountries)
        .add("alliesCountries", &ServerAction::alliesCountries)
        .add("axisCounter", &ServerAction::axisCounter)
        .add("alliesCounter", &ServerAction::alliesCounter);
    f.method("deployUnitOnMap", &ServerAction::deployUnitOnMap)
        .method("updateAllUnitPath", &ServerAction::updateAllUnitPath)
        .method("updateUnitPosition", &ServerAction::updateUnitPosition)
        .method("startUnitHit", &ServerAction::startUnitHit);
}

} // namespace gv
