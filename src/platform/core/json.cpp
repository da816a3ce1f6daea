#include "platform/core/json.hpp"

#include "platform/core/game_error.hpp"

#include <algorithm>
#include <string>

namespace gv {

namespace {
// The line of the byte at `offset` (1 for the first).
std::size_t lineAt(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}
} // namespace

nlohmann::json parseJson(std::string_view text, bool comments) {
    using json = nlohmann::json;
    // The callback sees the depth of every object and array as it opens; refusing there keeps
    // the value built so far shallow. The offset of the refusal is not known to the callback, so
    // a first pass finds the line by counting the brackets up to the limit.
    bool tooDeep = false;
    const json::parser_callback_t bound = [&](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth) {
            tooDeep = true;
            throw GameError("too deep");
        }
        return true;
    };
    try {
        return json::parse(text.begin(), text.end(), bound, true, comments);
    } catch (const GameError&) {
        if (!tooDeep) throw;
    } catch (const json::exception& e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 1: ..." without its tag;
        // a number too large for a double is one too ("out_of_range.406 number overflow ...").
        std::string what = e.what();
        if (const auto tag = what.find("] "); what.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
            what.erase(0, tag + 2);
        throw GameError(what);
    }
    // Where the limit was passed: the first bracket that opens level kMaxJsonDepth + 1 outside a
    // string (comments may hide brackets, so this is only for the message).
    int depth = 0;
    bool inString = false;
    std::size_t at = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                at = i;
                break;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    throw GameError("nests deeper than " + std::to_string(kMaxJsonDepth) + " levels (line " +
                    std::to_string(lineAt(text, at)) + ")");
}

} // namespace gv
