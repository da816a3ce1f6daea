#pragma once
// Key/value settings: built-in defaults, then a JSON file, then KEY=VALUE overrides.
#include <map>
#include <optional>
#include <string>

namespace gv {

class Settings {
public:
    /// The built-in defaults of the game view.
    static Settings defaults();

    /// Merges a JSON object file: nested objects become dotted keys ({"server":{"port":4445}} -> server.port).
    /// Throws GameError when the file cannot be read or parsed.
    void loadFile(const std::string& path);
    /// Applies one "KEY=VALUE" override. Throws GameError without "=".
    void applyOverride(const std::string& keyValue);

    void set(const std::string& key, const std::string& value) { values_[key] = value; }
    bool has(const std::string& key) const { return values_.count(key) != 0; }
    std::optional<std::string> find(const std::string& key) const;
    std::string get(const std::string& key, const std::string& fallback = {}) const;
    int getInt(const std::string& key, int fallback) const;
    double getDouble(const std::string& key, double fallback) const;
    bool getBool(const std::string& key, bool fallback) const;
    const std::map<std::string, std::string>& all() const { return values_; }

private:
    std::map<std::string, std::string> values_;
};

} // namespace gv
