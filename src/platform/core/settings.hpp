#pragma once
// Key/value settings: built-in defaults, then a JSON file, then KEY=VALUE overrides.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace gv {

class Settings {
public:
    /// The built-in defaults of the game view.
    static Settings defaults();

    /// Merges a JSON object file: nested objects become dotted keys ({"server":{"port":4445}} -> server.port).
    /// Throws GameError when the file cannot be read or parsed (the parse error names its line).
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

    struct Problems {
        std::vector<std::string> errors;   // a value that the game view cannot use
        std::vector<std::string> warnings; // a key that nothing reads (a typo, most likely)
    };
    /// Checks every value against the settings the game view knows: numbers must be numbers in
    /// their range, `log.level` one of the level names; a key it does not know is a warning.
    Problems check() const;

private:
    std::map<std::string, std::string> values_;
};

} // namespace gv
