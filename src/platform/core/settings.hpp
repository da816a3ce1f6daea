#pragma once
// Key/value settings: built-in values, then a JSON file, then KEY=VALUE overrides.
//
// Every setting is declared by the layer that reads it, in one line next to that layer's list of
// types (a SettingInfo: key, kind, range, built-in value, one line of help):
//
//   SettingInfo::whole("server.port", 1, 65535, 4445, "the game server's TCP port"),
//
// The engine checks values against the declarations (Settings::check), reads them with their
// declared range and built-in value (Settings::text, number, flag), and documents them from the
// same list (the desktop host's --help, which a test holds the table of docs/gameview.md to).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

/// What a setting's value must be.
enum class SettingKind {
    Text,   // any text
    Number, // a decimal number within [min, max]
    Whole,  // a whole number within [min, max]
    Flag,   // true or false
    Level,  // a log level name: debug, info, warning or error
};

/// One setting that a layer reads.
struct SettingInfo {
    std::string key;
    SettingKind kind = SettingKind::Text;
    double min = 0, max = 0;            // Number and Whole: the range, both ends included
    std::optional<std::string> builtIn; // the value when nothing sets one; none: unset
    std::string help;                   // one line: what it is for

    static SettingInfo text(std::string key, std::optional<std::string> builtIn, std::string help);
    static SettingInfo number(std::string key, double min, double max, std::optional<double> builtIn, std::string help);
    static SettingInfo whole(std::string key, double min, double max, std::optional<double> builtIn, std::string help);
    static SettingInfo flag(std::string key, std::optional<bool> builtIn, std::string help);
    static SettingInfo level(std::string key, std::string builtIn, std::string help);

    /// What is wrong with `value` for this setting ("not a number", "not in the range 1 to 65535");
    /// nothing when the value is usable.
    std::optional<std::string> problemWith(std::string_view value) const;
    /// What the value must be, as the help and the docs show it ("whole number, 1 to 65535").
    std::string describeValue() const;
    /// The built-in value as the help and the docs show it ("none" when there is none).
    std::string builtInText() const;
};

/// The settings every layer of this process declared, in the order declared.
class SettingList {
public:
    /// The process's list, holding the engine's own settings from the start; the game's come
    /// with registerGameTypes() (shell/GameTypes.hpp), a program's own from the program.
    static SettingList& instance();
    /// Adds settings; a key declared again replaces its entry.
    void declare(const std::vector<SettingInfo>& settings);
    const SettingInfo* find(std::string_view key) const;
    const std::vector<SettingInfo>& all() const { return list_; }

private:
    std::vector<SettingInfo> list_;
};

class Settings {
public:
    /// The built-in values of every declared setting that has one.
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

    // Reading a declared setting: its value, or its built-in value when it has none. Each throws
    // GameError for a key that no layer declares.
    /// The value as text ("" when neither is there).
    std::string text(std::string_view key) const;
    /// A Number or Whole setting. A value that is not a number of its kind in its range is logged
    /// and the built-in value used; throws GameError when there is no usable value at all.
    double number(std::string_view key) const;
    /// A Flag setting, read like `number`.
    bool flag(std::string_view key) const;

    struct Problems {
        std::vector<std::string> errors;   // a value that the game view cannot use
        std::vector<std::string> warnings; // a key that nothing reads (a typo, most likely)
    };
    /// Checks every value against the declared settings (SettingInfo::problemWith); a key that no
    /// layer declares is a warning.
    Problems check() const;

private:
    const SettingInfo& declared(std::string_view key) const;
    /// The value when it is usable, else the built-in value (a bad value logged).
    std::optional<std::string> usable(const SettingInfo& info) const;

    std::map<std::string, std::string> values_;
};

} // namespace gv
