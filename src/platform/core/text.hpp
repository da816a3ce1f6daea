#pragma once
// Payload helpers shared by both scenes: splitting, number parsing and number formatting. The
// parsers throw GameError.
#include "platform/core/game_error.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gv {

/// Splits at every `sep`, keeping empty fields and never limiting the count ("a__b" -> a, "", b).
std::vector<std::string> split(std::string_view text, char sep);
/// Splits at every occurrence of any of `seps`.
std::vector<std::string> splitAny(std::string_view text, std::string_view seps);

/// Decimal 32-bit integer, optional sign, blanks around allowed. Throws GameError otherwise.
std::int32_t parseInt(std::string_view text);
/// Decimal number with "." mark, optional sign, fraction and exponent; locale independent. A value
/// beyond the type's range is an error; one too small for it rounds (to 0 at the end).
double parseDouble(std::string_view text);
float parseFloat(std::string_view text);
bool tryParseInt(std::string_view text, std::int32_t& out);
bool tryParseDouble(std::string_view text, double& out);
bool tryParseFloat(std::string_view text, float& out);

/// Field `i` of `fields`, or a GameError naming what is missing.
const std::string& field(const std::vector<std::string>& fields, std::size_t i, std::string_view what = {});

/// Integers plainly: 5, -3.
std::string formatInt(std::int64_t v);
/// General format, at most 7 significant digits, no trailing zeros: 0.5, 2, 12.7, 1E-07; the same
/// whatever the C locale.
std::string formatNumber(double v);

/// How much of a text from outside (a payload, a name, a server's message) a log line or an error
/// shows: its first kExcerptBytes bytes.
constexpr std::size_t kExcerptBytes = 100;
/// The text itself when it is at most `head` bytes long; else its first `head` bytes (cut at a
/// character boundary) followed by "... (N bytes)" with its whole length, so a flood of huge
/// payloads never turns into a flood of log.
std::string excerpt(std::string_view text, std::size_t head = kExcerptBytes);

bool startsWith(std::string_view s, std::string_view prefix);
std::string trim(std::string_view s);

} // namespace gv
