#include "worldmap/net/ServerMessage.hpp"

#include "platform/text.hpp"

namespace gv {
namespace {

// The text between a section's first "{" and the next "{" or "}".
std::string sectionContent(const std::string& section) {
    const auto pieces = splitAny(section, "{}");
    if (pieces.size() < 2) throw GameError("section without \"{\": " + section);
    return pieces[1];
}

Vec3i parsePoint(const std::string& point) {
    const auto ab = split(point, ',');
    const int a = parseInt(field(ab, 0, "path point a"));
    const int b = parseInt(field(ab, 1, "path point b"));
    return {-b, -a, 0};
}

void parseDataFromServer(const std::string& value, ServerMessage& m) {
    for (const auto& section : split(value, '|')) {
        if (startsWith(section, "Card")) {
            ServerMessage::DataSection s{ServerMessage::DataSection::Kind::Card, {}, 0, {}};
            // Kept in the result even when a later record fails: the records before it count.
            m.data.push_back(s);
            auto& cards = m.data.back().cards;
            int index = 0;
            for (const auto& record : split(sectionContent(section), ':')) {
                if (record.empty()) continue;
                const auto f = split(record, '^');
                auto u = std::make_shared<Unit>();
                u->card_id = parseInt(field(f, 0, "card_id"));
                u->currentHP = u->baseHP = parseInt(field(f, 1, "HP"));
                u->card_name = field(f, 2, "card_name");
                u->country_id = parseInt(field(f, 3, "country_id"));
                u->card_no = field(f, 4, "card_no");
                u->speed = parseFloat(field(f, 5, "speed"));
                u->cxStr = field(f, 6, "cxStr");
                u->cyStr = field(f, 7, "cyStr");
                u->index = index++;
                cards.push_back(std::move(u));
            }
        } else if (startsWith(section, "PlayerSide")) {
            const int side = parseInt(sectionContent(section));
            m.data.push_back({ServerMessage::DataSection::Kind::PlayerSide, {}, side, {}});
        } else if (startsWith(section, "HQ")) {
            m.data.push_back({ServerMessage::DataSection::Kind::HQ, {}, 0, {}});
            auto& hqs = m.data.back().hqs;
            for (const auto& record : split(sectionContent(section), ':')) {
                if (record.empty()) continue;
                const auto f = split(record, '^');
                const auto xy = split(field(f, 0, "HQ cell"), '_');
                const int x = parseInt(field(xy, 0, "HQ x"));
                const int y = parseInt(field(xy, 1, "HQ y"));
                const int p = parseInt(field(f, 1, "HQ points"));
                hqs.push_back({x, y, p});
            }
        }
    }
}

void parseUnitsInServer(const std::string& value, ServerMessage& m) {
    if (value.empty()) return;
    for (const auto& record : split(value, ':')) {
        if (record.empty()) continue;
        const auto f = split(record, '^');
        auto u = std::make_shared<Unit>();
        u->card_id = parseInt(field(f, 0, "card_id"));
        u->baseHP = parseInt(field(f, 1, "baseHP"));
        u->currentHP = parseInt(field(f, 2, "currentHP"));
        u->currentYPos = -parseInt(field(f, 3, "cell a"));
        u->currentXPos = -parseInt(field(f, 4, "cell b"));
        u->speed = static_cast<float>(parseInt(field(f, 5, "speed")));
        u->card_name = field(f, 6, "card_name");
        u->isCapturing = parseInt(field(f, 7, "capturing flag")) == 1;
        u->country_id = parseInt(field(f, 8, "country_id"));
        u->cxStr = field(f, 9, "cxStr");
        u->cyStr = field(f, 10, "cyStr");
        u->setPathPoint(parsePath(field(f, 11, "path"), '_'));
        m.units.push_back(std::move(u));
    }
}

void parseMove(const std::string& value, ServerMessage& m) {
    if (value.empty()) return;
    const auto pieces = split(value, '|');
    const int id = parseInt(field(pieces, 0, "unit id"));
    auto path = parsePath(field(pieces, 1, "path"), ':');
    m.unitID = id;
    m.path = std::move(path);
    m.hasMove = true;
}

void parseAttack(const std::string& value, ServerMessage& m) {
    const auto f = split(value, '^');
    const int attacker = parseInt(field(f, 0, "attacker id"));
    const int target = parseInt(field(f, 1, "target id"));
    const int result = parseInt(field(f, 2, "result"));
    m.attackerID = attacker;
    m.targetID = target;
    m.result = result;
}

} // namespace

std::string parseMessageValue(const std::string& message) {
    const auto pieces = splitAny(message, "<>");
    if (pieces.size() < 2) throw GameError("message without \"<\": " + message.substr(0, 80));
    return pieces[1];
}

std::vector<Vec3i> parsePath(const std::string& text, char sep) {
    std::vector<Vec3i> path;
    for (const auto& point : split(text, sep)) {
        if (point.empty()) continue;
        path.push_back(parsePoint(point));
    }
    return path;
}

ServerMessage parseServerMessage(const std::string& message) {
    using K = ServerMessage::Kind;
    static const std::pair<const char*, K> kNames[] = {
        {"getDataFromServer", K::DataFromServer}, {"WorldWarData", K::WorldWar},
        {"getUnitsInServer", K::UnitsInServer},   {"newPlayerToServer", K::NewPlayer},
        {"selectAxis", K::SelectAxis},            {"selectAllies", K::SelectAllies},
        {"MoveUnit", K::MoveUnit},                {"ChangeUnitPath", K::MoveUnit},
        {"AttackUnit", K::AttackUnit},
    };
    ServerMessage m;
    for (const auto& [name, kind] : kNames) {
        if (startsWith(message, name)) {
            m.kind = kind;
            m.name = name;
            break;
        }
    }
    // "newPlayerToServer" is handled without its value: a line without "<" asks for a side too.
    if (m.kind == K::Ignored || m.kind == K::NewPlayer) return m;
    try {
        const std::string value = parseMessageValue(message);
        switch (m.kind) {
        case K::DataFromServer: parseDataFromServer(value, m); break;
        case K::WorldWar:
            m.worldWar = WorldWarData::parse(value);
            if (m.worldWar.error) m.error = *m.worldWar.error;
            break;
        case K::UnitsInServer: parseUnitsInServer(value, m); break;
        case K::MoveUnit: parseMove(value, m); break;
        case K::AttackUnit: parseAttack(value, m); break;
        default: break; // the side messages carry no value that is read
        }
    } catch (const std::exception& e) {
        m.error = m.name + ": " + e.what();
    }
    return m;
}

WorldWarData WorldWarData::parse(const std::string& payload) {
    WorldWarData d;
    try {
        for (const auto& section : split(payload, '|')) {
            const std::string content = sectionContent(section);
            if (startsWith(section, "unit")) {
                d.sections.push_back({Section::Kind::Units, {}, {}, 0});
                auto& units = d.sections.back().units;
                const auto records = split(content, ':');
                // Every record is followed by ":": the last piece is never a record.
                for (std::size_t i = 0; i + 1 < records.size(); ++i) {
                    if (records[i].empty()) throw GameError("empty unit record");
                    const auto f = split(records[i], '_');
                    UnitCell c{};
                    c.card_id = parseInt(field(f, 0, "unit card_id"));
                    c.a = parseInt(field(f, 1, "unit a"));
                    c.b = parseInt(field(f, 2, "unit b"));
                    c.na = parseInt(field(f, 3, "unit na"));
                    c.nb = parseInt(field(f, 4, "unit nb"));
                    units.push_back(c);
                }
            } else if (startsWith(section, "HQ")) {
                d.sections.push_back({Section::Kind::HQs, {}, {}, 0});
                auto& hqs = d.sections.back().hqs;
                for (const auto& record : split(content, ':')) {
                    if (record.empty()) continue;
                    const auto f = split(record, '^');
                    const auto xy = split(field(f, 0, "HQ cell"), '_');
                    HQOwner h{};
                    h.x = parseInt(field(xy, 0, "HQ x"));
                    h.y = parseInt(field(xy, 1, "HQ y"));
                    h.side = parseInt(field(f, 1, "HQ side"));
                    hqs.push_back(h);
                }
            } else if (startsWith(section, "UpdateSpeed")) {
                const float speed = parseFloat(content);
                d.sections.push_back({Section::Kind::UpdateSpeed, {}, {}, speed});
            }
            // "weather", "time" and other sections change nothing.
        }
    } catch (const std::exception& e) {
        d.error = std::string("WorldWarData: ") + e.what();
    }
    return d;
}

} // namespace gv
