#pragma once
// Command-line conventions shared by gameview and wwserver: number options checked with plain
// messages ("--dt: abc is not a number"), --version, and usage errors ending the program with
// exit code 2.
#include "platform/core/text.hpp"
#include "platform/core/version.hpp"

#include <CLI/CLI.hpp>

#include <cmath>
#include <optional>
#include <string>

namespace gv::cli {

/// Whole numbers in full (2147483647, not 2.147484E+09), others in the general format.
inline std::string plain(double v) {
    if (std::trunc(v) == v && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    return formatNumber(v);
}

/// A decimal number greater than `min` (or at least `min` when `orEqual`).
inline CLI::Validator decimalFrom(double min, bool orEqual) {
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            double v = 0;
            if (!tryParseDouble(text, v)) return text + " is not a number";
            if (orEqual ? v < min : v <= min)
                return text + " must be " + (orEqual ? "at least " : "greater than ") + plain(min);
            return {};
        },
        orEqual ? "NUMBER >= " + plain(min) : "NUMBER > " + plain(min));
}

/// A whole number from `min` to `max`.
inline CLI::Validator wholeIn(double min, double max) {
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            double v = 0;
            if (!tryParseDouble(text, v)) return text + " is not a number";
            if (std::trunc(v) != v) return text + " is not a whole number";
            if (v < min || v > max) return text + " is not in the range " + plain(min) + " to " + plain(max);
            return {};
        },
        "INT in [" + plain(min) + ", " + plain(max) + "]");
}

inline void addVersion(CLI::App& app, const std::string& program) {
    app.set_version_flag("--version", program + " " + std::string(kVersion));
}

/// Parses the command line. Returns the exit code when the program is to end now: 0 after --help
/// or --version, 2 after a usage error (printed with a pointer to --help); nullopt to go on.
inline std::optional<int> parse(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;
    }
    return std::nullopt;
}

} // namespace gv::cli
