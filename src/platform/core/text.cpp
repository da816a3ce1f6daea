#include "platform/core/text.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

namespace gv {

std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t pos = text.find(sep, start);
        if (pos == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

std::vector<std::string> splitAny(std::string_view text, std::string_view seps) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t pos = text.find_first_of(seps, start);
        if (pos == std::string_view::npos) {
            out.emplace_back(text.substr(start));
            return out;
        }
        out.emplace_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
std::string_view trimView(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}
// A text that did not parse as an error shows it: quoted, its head only when it is long.
std::string quoted(std::string_view s) { return "\"" + excerpt(s) + "\""; }
} // namespace

std::string trim(std::string_view s) { return std::string(trimView(s)); }

bool tryParseInt(std::string_view text, std::int32_t& out) {
    std::string_view s = trimView(text);
    if (s.empty()) return false;
    bool neg = false;
    if (s.front() == '+' || s.front() == '-') {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        if (v > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return false;
    }
    if (neg) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

std::int32_t parseInt(std::string_view text) {
    std::int32_t v;
    if (!tryParseInt(text, v)) throw GameError("not an integer: " + quoted(text));
    return v;
}

namespace {
// The decimal exponent of the first significant digit of a well-formed, non-zero decimal
// ("123" 2, "0.05" -2, "1e-400" -400), saturated far beyond any double's range.
long decimalOrder(std::string_view s) {
    std::size_t i = s.front() == '-' ? 1 : 0;
    long order = -1, place = 0; // place: digits after the decimal mark so far
    bool seen = false, fraction = false;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            fraction = true;
        } else if (fraction) {
            ++place;
            if (!seen && s[i] != '0') seen = true, order = -place;
        } else if (seen) {
            ++order;
        } else if (s[i] != '0') {
            seen = true, order = 0;
        }
    }
    long exponent = 0;
    if (i < s.size()) {
        ++i;
        const bool negative = s[i] == '-';
        if (s[i] == '+' || s[i] == '-') ++i;
        for (; i < s.size(); ++i) exponent = std::min(exponent * 10 + (s[i] - '0'), 100000L);
        if (negative) exponent = -exponent;
    }
    return order + exponent;
}
} // namespace

bool tryParseDouble(std::string_view text, double& out) {
    std::string_view s = trimView(text);
    if (s.empty()) return false;
    // Grammar: [sign] digits [. digits] [(e|E) [sign] digits], at least one digit in the mantissa.
    std::size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    if (i != s.size()) return false;
    // from_chars is locale independent; it rejects a leading '+', so skip it.
    std::string_view body = s.front() == '+' ? s.substr(1) : s;
    double v = 0;
    auto res = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large is an error; too small for a double is a well-formed number that rounds to 0.
        if (decimalOrder(body) >= 0) return false;
        out = body.front() == '-' ? -0.0 : 0.0;
        return true;
    }
    if (res.ec != std::errc() || res.ptr != body.data() + body.size()) return false;
    out = v;
    return true;
}

double parseDouble(std::string_view text) {
    double v;
    if (!tryParseDouble(text, v)) throw GameError("not a number: " + quoted(text));
    return v;
}

bool tryParseFloat(std::string_view text, float& out) {
    double v;
    if (!tryParseDouble(text, v)) return false;
    // Beyond the largest float a double would be cast with undefined behaviour: what rounds to the
    // largest float becomes it, anything larger is out of range.
    constexpr double kMax = std::numeric_limits<float>::max();
    constexpr double kRoundsToInfinity = 0x1.ffffffp127; // halfway between the largest float and 2^128
    if (std::fabs(v) >= kRoundsToInfinity) return false;
    out = std::fabs(v) > kMax ? std::copysign(std::numeric_limits<float>::max(), static_cast<float>(v))
                              : static_cast<float>(v);
    return true;
}

float parseFloat(std::string_view text) {
    float v;
    if (!tryParseFloat(text, v)) throw GameError("not a number in range: " + quoted(text));
    return v;
}

const std::string& field(const std::vector<std::string>& fields, std::size_t i, std::string_view what) {
    if (i >= fields.size()) {
        std::string msg = "missing field " + std::to_string(i);
        if (!what.empty()) msg += " (" + std::string(what) + ")";
        throw GameError(msg);
    }
    return fields[i];
}

std::string formatInt(std::int64_t v) { return std::to_string(v); }

std::string formatNumber(double v) {
    if (v == 0) return "0"; // also turns -0 into 0
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // to_chars does not read the C locale, so the decimal mark is "." whatever the process set.
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 7);
    std::string s(buf, res.ptr);
    // The general format already drops trailing zeros; normalise the exponent to at least two digits without '+'.
    const auto e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        bool neg = !exp.empty() && exp[0] == '-';
        if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
        while (exp.size() > 2 && exp[0] == '0') exp.erase(0, 1);
        s = mant + "E" + (neg ? "-" : "+") + exp;
    }
    return s;
}

std::string excerpt(std::string_view text, std::size_t head) {
    if (text.size() <= head) return std::string(text);
    std::size_t cut = head;
    // Not inside a UTF-8 sequence: step back over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

} // namespace gv
