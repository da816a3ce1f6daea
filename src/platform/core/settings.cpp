/*
 * Keeps settings as text in one map from key to value, where a later write replaces an earlier
 * one, and converts them only when they are read. Loading a file, applying an override and `set`
 * don't check values; that happens in `check` or in the declared reads. `text`, `number` and
 * `flag` look the key up in the process-wide `SettingList` and pass through `usable`, which picks
 * the stored or the built-in value. `get`, `getInt`, `getDouble` and `getBool` ignore the
 * declarations and use the caller's fallback.
 */
#include "platform/core/settings.hpp"

#include "platform/core/game_error.hpp"
#include "platform/core/json.hpp"
#include "platform/core/log.hpp"
#include "platform/core/register_types.hpp"
#include "platform/core/text.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace gv {

// Copies the built-in values as they are declared at this moment. A setting declared later is not
// in the copy, though the declared reads still find its built-in value through `usable`.
Settings Settings::defaults() {
    Settings s;
    for (const SettingInfo& info : SettingList::instance().all())
        if (info.builtIn) s.set(info.key, *info.builtIn);
    return s;
}

namespace {
// Nesting is bounded by parseJson, so the recursion is too.
void flatten(const nlohmann::json& j, const std::string& prefix, std::map<std::string, std::string>& out) {
    if (j.is_object()) {
        for (auto& [k, v] : j.items()) flatten(v, prefix.empty() ? k : prefix + "." + k, out);
    } else if (j.is_string()) {
        // Taken without the JSON quotes that `dump` would add, so the string "info" is stored as
        // the bare word.
        out[prefix] = j.get<std::string>();
    } else {
        // Numbers, booleans, null and arrays keep their JSON text: 4445 becomes "4445", true
        // becomes "true", and an array is one value under its key. An empty object adds no entry.
        out[prefix] = j.dump();
    }
}
} // namespace

// Values change only after the whole file has parsed and proved to be an object, so a file refused
// here leaves the earlier settings as they were. Keys the file does not name keep their values.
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
    // Without this test a bare value such as 5 would be stored by `flatten` under the empty key.
    if (!j.is_object()) throw GameError("settings file " + path + " is not a JSON object");
    flatten(j, "", values_);
}

void Settings::applyOverride(const std::string& kv) {
    // Splits at the first "=", so "a=b=c" sets a to "b=c" and "a=" sets it to empty text. Nothing
    // is trimmed, and an empty key is refused.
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
    // `v` is read only after a successful parse. A missing key and unparsable text both give the
    // fallback, with nothing logged.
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
    // Any other stored text counts as false, not as the fallback. `flag` is stricter: it knows
    // only "true" and "false".
    return it->second == "true" || it->second == "1" || it->second == "yes";
}

namespace {

// Whole numbers as they are written (no exponent, no 7-digit rounding), others in general format.
std::string plain(double v) {
    // The size limit keeps the cast within the range of long long; infinities and NaN fail the
    // condition and go to `formatNumber`.
    if (std::trunc(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    return formatNumber(v);
}

std::optional<bool> parseFlag(std::string_view v) {
    if (v == "true") return true;
    if (v == "false") return false;
    return std::nullopt;
}

} // namespace

// ---------------------------------------------------------------- declarations

SettingInfo SettingInfo::text(std::string key, std::optional<std::string> builtIn, std::string help) {
    return {std::move(key), SettingKind::Text, 0, 0, std::move(builtIn), std::move(help)};
}

SettingInfo SettingInfo::number(std::string key, double min, double max, std::optional<double> builtIn, std::string help) {
    // The built-in number is kept as text, so it takes the same parsing path as a value from a
    // file. It is not compared with the range here.
    return {std::move(key), SettingKind::Number, min, max, builtIn ? std::optional(plain(*builtIn)) : std::nullopt,
            std::move(help)};
}

SettingInfo SettingInfo::whole(std::string key, double min, double max, std::optional<double> builtIn, std::string help) {
    SettingInfo s = number(std::move(key), min, max, builtIn, std::move(help));
    s.kind = SettingKind::Whole;
    return s;
}

SettingInfo SettingInfo::flag(std::string key, std::optional<bool> builtIn, std::string help) {
    return {std::move(key), SettingKind::Flag, 0, 0,
            builtIn ? std::optional<std::string>(*builtIn ? "true" : "false") : std::nullopt, std::move(help)};
}

SettingInfo SettingInfo::level(std::string key, std::string builtIn, std::string help) {
    return {std::move(key), SettingKind::Level, 0, 0, std::move(builtIn), std::move(help)};
}

std::optional<std::string> SettingInfo::problemWith(std::string_view value) const {
    double v = 0;
    switch (kind) {
    case SettingKind::Text: return std::nullopt;
    case SettingKind::Flag:
        if (!parseFlag(value)) return "not true or false";
        return std::nullopt;
    case SettingKind::Level:
        if (!parseLogLevel(value)) return "not a log level (debug, info, warning or error)";
        return std::nullopt;
    case SettingKind::Number:
    case SettingKind::Whole:
        if (!tryParseDouble(value, v)) return "not a number";
        // Tested before the range, so 2.5 for a range of 1 to 10 is reported as not whole, while
        // 70000 for 1 to 65535 is reported as out of range.
        if (kind == SettingKind::Whole && std::trunc(v) != v) return "not a whole number";
        if (v < min || v > max) return "not in the range " + plain(min) + " to " + plain(max);
        return std::nullopt;
    }
    return std::nullopt;
}

std::string SettingInfo::describeValue() const {
    switch (kind) {
    case SettingKind::Text: return "text";
    case SettingKind::Flag: return "true or false";
    case SettingKind::Level: return "debug, info, warning or error";
    case SettingKind::Number: return "number, " + plain(min) + " to " + plain(max);
    case SettingKind::Whole: return "whole number, " + plain(min) + " to " + plain(max);
    }
    return {};
}

std::string SettingInfo::builtInText() const {
    if (!builtIn) return "none";
    return builtIn->empty() ? "empty" : *builtIn;
}

SettingList& SettingList::instance() {
    // Built once, on the first call. The declaring function gets the list as an argument and must
    // not call `instance` itself, since re-entering the initialisation of a local static is
    // undefined.
    static SettingList list = [] {
        SettingList engineSettings;
        declarePlatformSettings(engineSettings);
        return engineSettings;
    }();
    return list;
}

// A repeated key is replaced in place and keeps its position. Adding an entry may move the others,
// so a pointer from `find` must not be held across a call to this.
void SettingList::declare(const std::vector<SettingInfo>& settings) {
    for (const SettingInfo& s : settings) {
        auto it = std::find_if(list_.begin(), list_.end(), [&](const SettingInfo& d) { return d.key == s.key; });
        if (it != list_.end()) *it = s;
        else list_.push_back(s);
    }
}

const SettingInfo* SettingList::find(std::string_view key) const {
    for (const SettingInfo& s : list_)
        if (s.key == key) return &s;
    return nullptr;
}

// ---------------------------------------------------------------- reading and checking

const SettingInfo& Settings::declared(std::string_view key) const {
    if (const SettingInfo* info = SettingList::instance().find(key)) return *info;
    throw GameError("no layer declares the setting " + std::string(key));
}

// With a range of 1 to 65535 and a built-in 4445, a stored "70000" is logged and "4445" returned.
// The stored value stays as it is, so each further read logs again. A bad value with no built-in
// throws, while a missing one yields the built-in or nothing.
std::optional<std::string> Settings::usable(const SettingInfo& info) const {
    auto it = values_.find(info.key);
    if (it == values_.end()) return info.builtIn;
    const auto problem = info.problemWith(it->second);
    if (!problem) return it->second;
    if (!info.builtIn) throw GameError("setting " + info.key + "=" + it->second + ": " + *problem);
    Log::error(info.key + ": \"" + it->second + "\" is " + *problem + "; using " + *info.builtIn);
    return info.builtIn;
}

std::string Settings::text(std::string_view key) const { return usable(declared(key)).value_or(""); }

double Settings::number(std::string_view key) const {
    const SettingInfo& info = declared(key);
    const auto value = usable(info);
    double v = 0;
    // Reached with no value when the setting is unset and has no built-in, or with unparsable text
    // when the key was declared as another kind, such as Text.
    if (!value || !tryParseDouble(*value, v)) throw GameError("setting " + info.key + " has no number");
    return v;
}

bool Settings::flag(std::string_view key) const {
    const SettingInfo& info = declared(key);
    const auto value = usable(info);
    const auto v = value ? parseFlag(*value) : std::nullopt;
    if (!v) throw GameError("setting " + info.key + " is neither true nor false");
    return *v;
}

// Collects every problem in key order instead of stopping at the first, and changes nothing.
Settings::Problems Settings::check() const {
    Problems p;
    for (const auto& [key, value] : values_) {
        const SettingInfo* info = SettingList::instance().find(key);
        if (!info) {
            p.warnings.push_back("unknown setting " + escapeForLog(key) + " (nothing reads it)");
            continue;
        }
        if (const auto problem = info->problemWith(value)) p.errors.push_back(key + "=" + escapeForLog(value) + ": " + *problem);
    }
    return p;
}

} // namespace gv
