#include "platform/core/settings.hpp"

#include "platform/core/json.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace gv {

Settings Settings::defaults() {
    Settings s;
    s.set("images.database", "URI=file://data/user/0/com.brackwater.DUVO.Sundermere/databases/ww2_data.db");
    s.set("audio.folder", "file:///data/user/0/com.brackwater.DUVO.Sundermere/files/");
    s.set("server.port", "4445");
    s.set("server.maxMessageBytes", std::to_string(64 * 1024 * 1024));
    s.set("stage.maxTextLength", "256");
    s.set("content.dir", "content");
    return s;
}

namespace {
// Nesting is bounded by parseJson, so the recursion is too.
void flatten(const nlohmann::json& j, const std::string& prefix, std::map<std::string, std::string>& out) {
    if (j.is_object()) {
        for (auto& [k, v] : j.items()) flatten(v, prefix.empty() ? k : prefix + "." + k, out);
    } else if (j.is_string()) {
        out[prefix] = j.get<std::string>();
    } else {
        out[prefix] = j.dump();
    }
}
} // namespace

void Settings::loadFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw GameError("cannot read settings file " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    nlohmann::json j;
    try {
        j = parseJson(ss.str());
    } catch (const GameError& e) {
        throw GameError("settings file " + path + ": " + e.what());
    }
    if (!j.is_object()) throw GameError("settings file " + path + " is not a JSON object");
    flatten(j, "", values_);
}

void Settings::applyOverride(const std::string& kv) {
    const auto eq = kv.find('=');
    if (eq == std::string::npos || eq == 0) throw GameError("setting must be KEY=VALUE: " + kv);
    values_[kv.substr(0, eq)] = kv.substr(eq + 1);
}

std::optional<std::string> Settings::find(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string Settings::get(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

int Settings::getInt(const std::string& key, int fallback) const {
    auto it = values_.find(key);
    std::int32_t v;
    return it != values_.end() && tryParseInt(it->second, v) ? v : fallback;
}

double Settings::getDouble(const std::string& key, double fallback) const {
    auto it = values_.find(key);
    double v;
    return it != values_.end() && tryParseDouble(it->second, v) ? v : fallback;
}

bool Settings::getBool(const std::string& key, bool fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    return it->second == "true" || it->second == "1" || it->second == "yes";
}

namespace {

enum class Kind { Text, Number, Whole, Level, Flag };
struct Known {
    const char* key;
    Kind kind;
    double min = 0, max = 0;
};

// Every setting the game view reads, with what its value must be. Keys with a built-in default
// (Settings::defaults) are known too; a numeric default makes the key numeric.
const Known kKnown[] = {
    {"images.database", Kind::Text},
    {"audio.folder", Kind::Text},
    {"audio.maxFileBytes", Kind::Whole, 1, 2147483647},
    {"server.host", Kind::Text},
    {"server.port", Kind::Whole, 1, 65535},
    {"server.maxMessageBytes", Kind::Whole, 1, 1e12},
    {"server.connectTimeout", Kind::Number, 0.001, 3600},
    {"server.maxQueuedBytes", Kind::Whole, 1, 1e12},
    {"server.maxQueuedMessages", Kind::Whole, 1, 1e9},
    {"server.maxUnits", Kind::Whole, 1, 1e9},
    {"server.maxRecords", Kind::Whole, 1, 1e9},
    {"server.maxPathPoints", Kind::Whole, 1, 1e9},
    {"server.silenceSeconds", Kind::Number, 0.001, 1e6},
    {"dispatcher.frameBudget", Kind::Number, 0, 10},
    {"stage.maxPopups", Kind::Whole, 1, 1e6},
    {"stage.maxSpeechBubbles", Kind::Whole, 1, 1e6},
    {"worldmap.maxEffectsPerUnit", Kind::Whole, 1, 1e6},
    {"worldmap.maxEffects", Kind::Whole, 1, 1e6},
    {"host.receiverClass", Kind::Text},
    {"host.maxNameBytes", Kind::Whole, 1, 1e12},
    {"host.maxPayloadBytes", Kind::Whole, 1, 1e12},
    {"host.maxQueuedCommands", Kind::Whole, 1, 1e12},
    {"host.maxQueuedBytes", Kind::Whole, 1, 1e12},
    {"host.maxCommandsPerFrame", Kind::Whole, 1, 1e12},
    {"host.frameBudget", Kind::Number, 0, 10},
    {"host.playerId", Kind::Whole, -2147483648.0, 2147483647.0},
    {"host.escapeToScene", Kind::Flag},
    {"content.dir", Kind::Text},
    {"content.generated", Kind::Text},
    {"splash.seconds", Kind::Number, 0, 86400},
    {"splash.frames", Kind::Whole, 0, 1e9},
    {"log.level", Kind::Level},
    {"log.repeatLines", Kind::Whole, 0, 1e9},
    {"log.repeatSeconds", Kind::Number, 0.001, 86400},
};

std::string plain(double v) {
    if (std::trunc(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    return formatNumber(v);
}
std::string range(const Known& k) { return plain(k.min) + " to " + plain(k.max); }

} // namespace

Settings::Problems Settings::check() const {
    Problems p;
    const Settings builtIn = defaults();
    for (const auto& [key, value] : values_) {
        const Known* rule = nullptr;
        for (const Known& k : kKnown)
            if (key == k.key) rule = &k;
        Known derived{key.c_str(), Kind::Text};
        if (!rule) {
            const auto def = builtIn.find(key);
            if (!def) {
                p.warnings.push_back("unknown setting " + escapeForLog(key) + " (nothing reads it)");
                continue;
            }
            double v = 0;
            if (tryParseDouble(*def, v)) derived = {key.c_str(), std::trunc(v) == v ? Kind::Whole : Kind::Number, -1e300, 1e300};
            rule = &derived;
        }
        const std::string shown = key + "=" + escapeForLog(value);
        double v = 0;
        switch (rule->kind) {
        case Kind::Text: break;
        case Kind::Flag:
            if (value != "true" && value != "false") p.errors.push_back(shown + ": not true or false");
            break;
        case Kind::Level:
            if (!parseLogLevel(value)) p.errors.push_back(shown + ": not a log level (debug, info, warning or error)");
            break;
        case Kind::Number:
        case Kind::Whole:
            if (!tryParseDouble(value, v)) {
                p.errors.push_back(shown + ": not a number");
            } else if (rule->kind == Kind::Whole && std::trunc(v) != v) {
                p.errors.push_back(shown + ": not a whole number");
            } else if (v < rule->min || v > rule->max) {
                p.errors.push_back(shown + ": not in the range " + range(*rule));
            }
            break;
        }
    }
    return p;
}

} // namespace gv
