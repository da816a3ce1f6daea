#pragma once
// JSON text from outside (settings files, content files): parsed with a bound on how deep it nests.
#include <nlohmann/json.hpp>

#include <string_view>

namespace gv {

/// Arrays and objects may nest this deep in a JSON text that the game view reads. The parser
/// itself keeps its own stack, but copying, comparing and writing a value recurse once per level,
/// and a phone's threads have small stacks; no settings or content file comes near this.
constexpr int kMaxJsonDepth = 128;

/// Parses `text` (with // and /* */ comments when `comments`). Throws GameError on malformed text
/// ("parse error at line 3, column 1: ...") and on nesting past kMaxJsonDepth ("nests deeper than
/// 128 levels (line 7)"), the latter before anything deeper is built.
nlohmann::json parseJson(std::string_view text, bool comments = false);

} // namespace gv
