/*
 * Holds settings as one flat map from dotted key to text, which later sources overwrite key by
 * key. A JSON file is flattened into that map and a KEY=VALUE override replaces a single entry, so
 * the last call wins. Numbers and booleans are parsed from the text on each read, not when stored.
 */
#include "platform/settings.hpp"

#include "platform/text.hpp"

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
    s.set("content.dir", "content");
    return s;
}

namespace {
// Recurses through objects, joining names with dots. Strings are stored without quotes; other
// values keep their JSON text, so 4445 becomes "4445", null becomes "null" and an array stays one
// entry. An empty nested object adds nothing.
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
    // With exceptions off, malformed JSON yields a discarded value, so both failures below surface
    // as GameError before values_ is touched.
    nlohmann::json j = nlohmann::json::parse(ss.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw GameError("settings file " + path + " is not a JSON object");
    flatten(j, "", values_);
}

void Settings::applyOverride(const std::string& kv) {
    const auto eq = kv.find('=');
    if (eq == std::string::npos || eq == 0) throw GameError("setting must be KEY=VALUE: " + kv);
    // Only the first '=' splits: "a=b=c" stores "b=c" under "a", and "a=" stores an empty value.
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
    // v has no value until tryParseInt succeeds, so the order of the && matters.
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
    // The fallback covers only a missing key; present text such as "TRUE" or "on" reads as false.
    return it->second == "true" || it->second == "1" || it->second == "yes";
}

} // namespace gv
