#include "worldmap/net/ServerMessage.hpp"

#include "platform/core/text.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>

namespace gv {
namespace {

// A piece of the message as an error text shows it: quoted, at most its first 80 bytes.
std::string quoted(std::string_view s) { return "\"" + excerpt(s, 80) + "\""; }

// How a split looks for its separator: fields of a record are a few characters long, where a
// plain scan beats a library call; sections and records are longer, where memchr wins.
enum class Scan { Short, Long };

// The pieces of a text split at one separator, empty ones included, as views into the text.
template <Scan scan = Scan::Short>
class Pieces {
public:
    Pieces(std::string_view text, char sep) : rest_(text), sep_(sep) {}
    bool next(std::string_view& piece) {
        if (done_) return false;
        std::size_t pos = 0;
        if constexpr (scan == Scan::Short) {
            while (pos < rest_.size() && rest_[pos] != sep_) ++pos;
        } else {
            const void* at = rest_.empty() ? nullptr : std::memchr(rest_.data(), sep_, rest_.size());
            pos = at ? static_cast<std::size_t>(static_cast<const char*>(at) - rest_.data()) : rest_.size();
        }
        if (pos == rest_.size()) {
            piece = rest_;
            done_ = true;
        } else {
            piece = rest_.substr(0, pos);
            rest_.remove_prefix(pos + 1);
        }
        return true;
    }

private:
    std::string_view rest_;
    char sep_;
    bool done_ = false;
};

// The first N fields of a record (fields beyond them are not read).
template <std::size_t N>
struct RecordFields {
    RecordFields(std::string_view record, char sep) {
        Pieces p(record, sep);
        while (count < N && p.next(f[count])) ++count;
    }
    std::string_view operator()(std::size_t i, const char* what) const {
        if (i >= count) throw GameError("missing field " + std::to_string(i) + " (" + what + ")");
        return f[i];
    }
    std::array<std::string_view, N> f{};
    std::size_t count = 0;
};

int intOf(std::string_view text, const char* what) {
    // The common form first: an optional "-" and up to nine digits, nothing else.
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() > i && text.size() - i <= 9) {
        int v = 0;
        std::size_t k = i;
        for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) v = v * 10 + (text[k] - '0');
        if (k == text.size()) return i ? -v : v;
    }
    // Everything else (blanks around it, "+", ten digits, faults) by the general rule.
    std::int32_t v;
    if (!tryParseInt(text, v)) throw GameError(std::string(what) + ": not an integer: " + quoted(text));
    return v;
}

// Reads a field of the common integer form ("-" and up to nine digits, nothing else) that
// starts at `p` and ends at `sep` or `end`; `p` is left on the character after the digits. False
// when the field has any other form (the general rule reads it then).
inline bool plainIntAt(const char*& p, const char* end, char sep, int& out) {
    const char* q = p;
    const bool neg = q < end && *q == '-';
    q += neg;
    const char* const digits = q;
    unsigned v = 0; // wraps harmlessly past nine digits, which are refused below
    for (unsigned d; q < end && (d = static_cast<unsigned>(*q - '0')) < 10u; ++q) v = v * 10 + d;
    if (q == digits || q - digits > 9 || (q < end && *q != sep)) return false;
    out = neg ? -static_cast<int>(v) : static_cast<int>(v);
    p = q;
    return true;
}

// A coordinate that the parse negates into a cell: -2147483648 has no negation in 32 bits.
int coordOf(std::string_view text, const char* what) {
    const int v = intOf(text, what);
    if (v == INT_MIN) throw GameError(std::string(what) + ": out of range: " + std::to_string(v));
    return v;
}

float floatOf(std::string_view text, const char* what) {
    double v;
    if (!tryParseDouble(text, v)) throw GameError(std::string(what) + ": not a number: " + quoted(text));
    return parseFloat(text); // the same grammar; also rejects values beyond the float range
}

// The first character is compared first: most names and sections differ there.
bool startsWithView(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && (prefix.empty() || s[0] == prefix[0]) &&
           std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// The second piece of the text split at every `a` and every `b`: the text between the first of
// them and the next; nullopt when the text holds neither. `skip` leading characters are known to
// hold neither.
std::optional<std::string_view> between(std::string_view text, char a, char b, std::size_t skip = 0) {
    // A plain scan: find_first_of would call memchr once per character.
    const auto firstOf = [&](std::size_t at) {
        while (at < text.size() && text[at] != a && text[at] != b) ++at;
        return at;
    };
    const std::size_t from = firstOf(skip);
    if (from == text.size()) return std::nullopt;
    const std::size_t to = firstOf(from + 1);
    return text.substr(from + 1, to - from - 1);
}

// The text between a section's first "{" and the next "{" or "}".
std::string_view sectionContent(std::string_view section) {
    const auto content = between(section, '{', '}');
    if (!content) throw GameError("section without \"{\": " + quoted(section));
    return *content;
}

// Raised when a message holds more than its limits allow.
struct Refused : GameError {
    using GameError::GameError;
};

// Counts the records and path points of one message against its limit.
struct Budget {
    std::size_t left;
    void take(std::size_t n = 1) {
        if (n > left) throw Refused("more than " + std::to_string(total) + " records and path points in one message");
        left -= n;
    }
    std::size_t total;
};

Vec3i parsePoint(std::string_view point) {
    const RecordFields<2> ab(point, ',');
    const int a = coordOf(ab(0, "path point a"), "path point a");
    const int b = coordOf(ab(1, "path point b"), "path point b");
    return {-b, -a, 0};
}

// Parses into `path` (emptied first; its storage is kept). On a fault `path` holds nothing.
void pathInto(std::string_view text, char sep, std::size_t maxPoints, Budget* budget, std::vector<Vec3i>& path) {
    path.clear();
    struct Clear {
        std::vector<Vec3i>& path;
        bool done = false;
        ~Clear() {
            if (!done) path.clear();
        }
    } onFault{path};
    Pieces p(text, sep);
    std::string_view point;
    while (p.next(point)) {
        if (point.empty()) continue;
        if (path.size() == maxPoints)
            throw Refused("a path of more than " + std::to_string(maxPoints) + " points");
        if (budget) budget->take();
        path.push_back(parsePoint(point));
    }
    onFault.done = true;
}

std::vector<Vec3i> pathOf(std::string_view text, char sep, std::size_t maxPoints, Budget* budget) {
    std::vector<Vec3i> path;
    pathInto(text, sep, maxPoints, budget, path);
    return path;
}

void parseDataFromServer(std::string_view value, ServerMessage& m, Budget& budget) {
    Pieces<Scan::Long> sections(value, '|');
    std::string_view section;
    while (sections.next(section)) {
        if (startsWithView(section, "Card")) {
            // Kept in the result even when a later record fails: the records before it count.
            m.data.push_back({ServerMessage::DataSection::Kind::Card, {}, 0, {}});
            auto& cards = m.data.back().cards;
            int index = 0;
            Pieces<Scan::Long> records(sectionContent(section), ':');
            std::string_view record;
            while (records.next(record)) {
                if (record.empty()) continue;
                budget.take();
                const RecordFields<8> f(record, '^');
                auto u = std::make_shared<Unit>();
                u->card_id = intOf(f(0, "card_id"), "card_id");
                u->currentHP = u->baseHP = intOf(f(1, "HP"), "HP");
                u->card_name = f(2, "card_name");
                u->country_id = intOf(f(3, "country_id"), "country_id");
                u->card_no = f(4, "card_no");
                u->speed = floatOf(f(5, "speed"), "speed");
                u->cxStr = f(6, "cxStr");
                u->cyStr = f(7, "cyStr");
                u->index = index++;
                cards.push_back(std::move(u));
            }
        } else if (startsWithView(section, "PlayerSide")) {
            const int side = intOf(sectionContent(section), "PlayerSide");
            m.data.push_back({ServerMessage::DataSection::Kind::PlayerSide, {}, side, {}});
        } else if (startsWithView(section, "HQ")) {
            m.data.push_back({ServerMessage::DataSection::Kind::HQ, {}, 0, {}});
            auto& hqs = m.data.back().hqs;
            Pieces<Scan::Long> records(sectionContent(section), ':');
            std::string_view record;
            while (records.next(record)) {
                if (record.empty()) continue;
                budget.take();
                const RecordFields<2> f(record, '^');
                const RecordFields<2> xy(f(0, "HQ cell"), '_');
                const int x = intOf(xy(0, "HQ x"), "HQ x");
                const int y = intOf(xy(1, "HQ y"), "HQ y");
                const int p = intOf(f(1, "HQ points"), "HQ points");
                hqs.push_back({x, y, p});
            }
        }
    }
}

void parseUnitsInServer(std::string_view value, ServerMessage& m, const MessageLimits& limits, Budget& budget) {
    if (value.empty()) return;
    Pieces<Scan::Long> records(value, ':');
    std::string_view record;
    while (records.next(record)) {
        if (record.empty()) continue;
        budget.take();
        const RecordFields<12> f(record, '^');
        auto u = std::make_shared<Unit>();
        u->card_id = intOf(f(0, "card_id"), "card_id");
        u->baseHP = intOf(f(1, "baseHP"), "baseHP");
        u->currentHP = intOf(f(2, "currentHP"), "currentHP");
        u->currentYPos = -coordOf(f(3, "cell a"), "cell a");
        u->currentXPos = -coordOf(f(4, "cell b"), "cell b");
        u->speed = static_cast<float>(intOf(f(5, "speed"), "speed"));
        u->card_name = f(6, "card_name");
        u->isCapturing = intOf(f(7, "capturing flag"), "capturing flag") == 1;
        u->country_id = intOf(f(8, "country_id"), "country_id");
        u->cxStr = f(9, "cxStr");
        u->cyStr = f(10, "cyStr");
        u->setPathPoint(pathOf(f(11, "path"), '_', limits.maxPathPoints, &budget));
        m.units.push_back(std::move(u));
    }
}

void parseMove(std::string_view value, ServerMessage& m, const MessageLimits& limits, Budget& budget) {
    if (value.empty()) return;
    const RecordFields<2> pieces(value, '|');
    const int id = intOf(pieces(0, "unit id"), "unit id");
    pathInto(pieces(1, "path"), ':', limits.maxPathPoints, &budget, m.path);
    m.unitID = id;
    m.hasMove = true;
}

void parseAttack(std::string_view value, ServerMessage& m) {
    const RecordFields<3> f(value, '^');
    const int attacker = intOf(f(0, "attacker id"), "attacker id");
    const int target = intOf(f(1, "target id"), "target id");
    const int result = intOf(f(2, "result"), "result");
    m.attackerID = attacker;
    m.targetID = target;
    m.result = result;
}

// `skip`: the length of the name the message begins with (no name holds an angle bracket).
std::optional<std::string_view> messageValue(std::string_view message, std::size_t skip = 0) {
    return between(message, '<', '>', skip);
}

// Empties a refused message: nothing of it is applied.
void refuse(ServerMessage& m, const std::string& why) {
    const auto kind = m.kind;
    const auto name = m.name;
    m = ServerMessage{};
    m.kind = kind;
    m.name = name;
    m.refused = true;
    m.error = std::string(name) + " refused: " + why;
}

// One "card_id_a_b_na_nb" record of a "unit" section (fields after the fifth are not read). The
// common form, five plain integers, is read in one pass; anything else field by field by the
// general rules, which also say what is wrong.
WorldWarData::UnitCell unitCellOf(std::string_view record) {
    WorldWarData::UnitCell c{};
    int* const fields[] = {&c.card_id, &c.a, &c.b, &c.na, &c.nb};
    const char* p = record.data();
    const char* const end = p + record.size();
    bool plain = true;
    for (int i = 0; i < 5 && plain; ++i) {
        plain = plainIntAt(p, end, '_', *fields[i]);
        if (plain && i < 4) plain = p++ < end; // the "_" before the next field
    }
    if (plain) return c;
    const RecordFields<5> f(record, '_');
    c.card_id = intOf(f(0, "unit card_id"), "unit card_id");
    c.a = coordOf(f(1, "unit a"), "unit a");
    c.b = coordOf(f(2, "unit b"), "unit b");
    c.na = coordOf(f(3, "unit na"), "unit na");
    c.nb = coordOf(f(4, "unit nb"), "unit nb");
    return c;
}

// The records of the message the server sends most, unit positions alone: "<unit{C_A_B_NA_NB:...}>"
// after the name, every field a plain integer. Read in one pass and appended to `cells`, as the
// general parse reads them. False for any other form (or more records than `maxRecords`); `cells`
// is then as it was.
bool appendUnitPositions(std::string_view rest, std::size_t maxRecords, std::vector<WorldWarData::UnitCell>& cells) {
    constexpr std::string_view kHead = "<unit{";
    if (!startsWithView(rest, kHead)) return false;
    const char* p = rest.data() + kHead.size();
    const char* const end = rest.data() + rest.size();
    const std::size_t before = cells.size();
    auto fail = [&] {
        cells.resize(before);
        return false;
    };
    std::size_t records = 0;
    while (p < end && *p != '}') {
        if (++records > maxRecords) return fail();
        // Read straight into the list (a cell assembled elsewhere and copied in costs a stall).
        WorldWarData::UnitCell& c = cells.emplace_back();
        int* const fields[] = {&c.card_id, &c.a, &c.b, &c.na, &c.nb};
        for (int i = 0; i < 5; ++i) {
            // Each field ends at "_", the last at the ":" that closes the record.
            if (!plainIntAt(p, end, i < 4 ? '_' : ':', *fields[i]) || p == end) return fail();
            ++p;
        }
    }
    // "}" and then the ">" that ends the value; what follows it is not read.
    if (end - p < 2 || p[1] != '>') return fail();
    return true;
}

// The same into `d` as its one section, with the result the general parse gives. False for any
// other form; `d` is then left for the general parse, which overwrites it whole.
bool unitPositionsOnly(std::string_view rest, std::size_t maxRecords, WorldWarData& d) {
    d.sections.resize(1);
    WorldWarData::Section& s = d.sections.front();
    s.kind = WorldWarData::Section::Kind::Units;
    s.units.clear();
    s.hqs.clear();
    s.updateSpeed = 0;
    if (!appendUnitPositions(rest, maxRecords, s.units)) return false;
    d.error.reset();
    d.refused = false;
    return true;
}

} // namespace

std::string parseMessageValue(std::string_view message) {
    const auto value = messageValue(message);
    if (!value) throw GameError("message without \"<\" or \">\": " + quoted(message));
    return std::string(*value);
}

std::vector<Vec3i> parsePath(std::string_view text, char sep, std::size_t maxPoints) {
    return pathOf(text, sep, maxPoints, nullptr);
}

bool parseUnitPositionsOnly(std::string_view message, std::size_t maxRecords, std::vector<WorldWarData::UnitCell>& cells) {
    constexpr std::string_view kName = "WorldWarData";
    return startsWithView(message, kName) && appendUnitPositions(message.substr(kName.size()), maxRecords, cells);
}

ServerMessage parseServerMessage(std::string_view message, const MessageLimits& limits) {
    ServerMessage m;
    parseServerMessage(message, limits, m);
    return m;
}

void parseServerMessage(std::string_view message, const MessageLimits& limits, ServerMessage& m) {
    using K = ServerMessage::Kind;
    static constexpr std::pair<std::string_view, K> kNames[] = {
        {"getDataFromServer", K::DataFromServer}, {"WorldWarData", K::WorldWar},
        {"getUnitsInServer", K::UnitsInServer},   {"newPlayerToServer", K::NewPlayer},
        {"selectAxis", K::SelectAxis},            {"selectAllies", K::SelectAllies},
        {"MoveUnit", K::MoveUnit},                {"ChangeUnitPath", K::MoveUnit},
        {"AttackUnit", K::AttackUnit},
    };
    // Reset, keeping the storage of the message's lists for this parse.
    const K before = m.kind;
    m.kind = K::Ignored;
    m.name = {};
    m.data.clear();
    m.units.clear();
    m.hasMove = false;
    m.unitID = 0;
    m.path.clear();
    m.attackerID = m.targetID = m.result = 0;
    m.error.reset();
    m.refused = false;
    for (const auto& [name, kind] : kNames) {
        if (startsWithView(message, name)) {
            m.kind = kind;
            m.name = name;
            break;
        }
    }
    if (m.kind != K::WorldWar || before != K::WorldWar) m.worldWar = WorldWarData{};
    if (m.kind == K::WorldWar && unitPositionsOnly(message.substr(m.name.size()), limits.maxRecords, m.worldWar))
        return;
    // "newPlayerToServer" is handled without its value: a line without "<" asks for a side too.
    if (m.kind == K::Ignored || m.kind == K::NewPlayer) return;
    Budget budget{limits.maxRecords, limits.maxRecords};
    try {
        const auto value = messageValue(message, m.name.size());
        if (!value) throw GameError("message without \"<\": " + quoted(message));
        switch (m.kind) {
        case K::DataFromServer: parseDataFromServer(*value, m, budget); break;
        case K::WorldWar:
            WorldWarData::parse(*value, limits.maxRecords, m.worldWar);
            if (m.worldWar.refused) refuse(m, m.worldWar.error.value_or(""));
            else if (m.worldWar.error) m.error = *m.worldWar.error;
            break;
        case K::UnitsInServer: parseUnitsInServer(*value, m, limits, budget); break;
        case K::MoveUnit: parseMove(*value, m, limits, budget); break;
        case K::AttackUnit: parseAttack(*value, m); break;
        default: break; // the side messages carry no value that is read
        }
    } catch (const Refused& e) {
        refuse(m, e.what());
    } catch (const std::exception& e) {
        m.error = std::string(m.name) + ": " + e.what();
    }
}

WorldWarData WorldWarData::parse(std::string_view payload, std::size_t maxRecords) {
    WorldWarData d;
    parse(payload, maxRecords, d);
    return d;
}

void WorldWarData::parse(std::string_view payload, std::size_t maxRecords, WorldWarData& d) {
    d.error.reset();
    d.refused = false;
    // Sections of the previous parse are reused with their storage; those left over go at the end.
    std::size_t used = 0;
    auto next = [&d, &used](Section::Kind kind) -> Section& {
        if (used == d.sections.size()) d.sections.push_back({kind, {}, {}, 0});
        Section& s = d.sections[used++];
        s.kind = kind;
        s.units.clear();
        s.hqs.clear();
        s.updateSpeed = 0;
        return s;
    };
    struct Trim {
        WorldWarData& d;
        std::size_t& used;
        ~Trim() { d.sections.erase(d.sections.begin() + static_cast<std::ptrdiff_t>(std::min(used, d.sections.size())), d.sections.end()); }
    } trim{d, used};
    Budget budget{maxRecords, maxRecords};
    try {
        Pieces<Scan::Long> sections(payload, '|');
        std::string_view section;
        while (sections.next(section)) {
            const std::string_view content = sectionContent(section);
            if (startsWithView(section, "unit")) {
                auto& units = next(Section::Kind::Units).units;
                // Every record is followed by ":": the last piece is never a record.
                Pieces<Scan::Long> records(content, ':');
                std::string_view record, following;
                bool have = records.next(record);
                while (have) {
                    const bool more = records.next(following);
                    if (!more) break; // `record` is the last piece
                    if (record.empty()) throw GameError("empty unit record");
                    budget.take();
                    units.push_back(unitCellOf(record));
                    record = following;
                }
            } else if (startsWithView(section, "HQ")) {
                auto& hqs = next(Section::Kind::HQs).hqs;
                Pieces<Scan::Long> records(content, ':');
                std::string_view record;
                while (records.next(record)) {
                    if (record.empty()) continue;
                    budget.take();
                    const RecordFields<2> f(record, '^');
                    const RecordFields<2> xy(f(0, "HQ cell"), '_');
                    HQOwner h{};
                    h.x = intOf(xy(0, "HQ x"), "HQ x");
                    h.y = intOf(xy(1, "HQ y"), "HQ y");
                    h.side = intOf(f(1, "HQ side"), "HQ side");
                    hqs.push_back(h);
                }
            } else if (startsWithView(section, "UpdateSpeed")) {
                const float speed = floatOf(content, "UpdateSpeed");
                next(Section::Kind::UpdateSpeed).updateSpeed = speed;
            }
            // "weather", "time" and other sections change nothing.
        }
    } catch (const Refused& e) {
        used = 0;
        d.refused = true;
        d.error = std::string("WorldWarData: ") + e.what();
    } catch (const std::exception& e) {
        d.error = std::string("WorldWarData: ") + e.what();
    }
}

} // namespace gv
