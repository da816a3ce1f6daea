#pragma once
// Command-line conventions shared by gameview and wwserver: number options checked with plain
// messages ("--dt: abc is not a number"), --version, a --help in plain columns, and usage errors
// written as "PROGRAM: what is wrong" that end the program with exit code 2.
#include "platform/core/text.hpp"
#include "platform/core/version.hpp"

#include <CLI/CLI.hpp>

#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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
    app.set_version_flag("--version", program + " " + std::string(kVersion), "print the version and exit");
}

/// Width of the left column of --help (option names, directives, keys, settings).
inline constexpr std::size_t kHelpNameWidth = 26;
/// Width of the text beside it.
inline constexpr std::size_t kHelpTextWidth = 54;

/// `text` in lines of at most `width` characters, broken at spaces (a longer word stays whole).
inline std::vector<std::string> wrap(const std::string& text, std::size_t width) {
    std::vector<std::string> lines;
    std::istringstream words(text);
    std::string line;
    for (std::string w; words >> w;) {
        if (!line.empty() && line.size() + 1 + w.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + w;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

/// Rows of two columns: the name indented by two, its text wrapped beside it (below it when the
/// name is too long for its column).
inline std::string columns(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string out;
    for (const auto& [name, text] : rows) {
        std::string left = "  " + name;
        const std::vector<std::string> lines = wrap(text, kHelpTextWidth);
        if (left.size() + 1 > kHelpNameWidth) {
            out += left + "\n";
            left.clear();
        }
        for (const std::string& l : lines) {
            out += left + std::string(kHelpNameWidth - left.size(), ' ') + l + "\n";
            left.clear();
        }
    }
    return out;
}

/// --help in plain columns: each option with the name of its value (`option_text`, else the
/// kind of value), its description wrapped beside it; no type tags or "Excludes" notes, the
/// descriptions say what a value must be.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_option(const CLI::Option* opt, bool positional) const override {
        return columns({{make_option_name(opt, positional) + make_option_opts(opt), make_option_desc(opt)}});
    }
    std::string make_option_opts(const CLI::Option* opt) const override {
        if (!opt->get_option_text().empty()) return " " + opt->get_option_text();
        if (opt->get_type_size() == 0 || opt->get_positional()) return "";
        const std::string type = opt->get_type_name();
        return " " + type.substr(0, type.find(':'));
    }
};

/// Gives `app` the plain --help, its description wrapped to the same width.
inline void useHelpFormatter(CLI::App& app) {
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_help_flag("-h,--help", "print this help and exit");
    std::string description;
    for (const std::string& line : wrap(app.get_description(), kHelpNameWidth + kHelpTextWidth))
        description += (description.empty() ? "" : "\n") + line;
    app.description(description);
}

/// Parses the command line. Returns the exit code when the program is to end now: 0 after --help
/// or --version, 2 after a usage error (written as "PROGRAM: what is wrong" with a pointer to
/// --help); nullopt to go on.
inline std::optional<int> parse(CLI::App& app, const std::string& program, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << program << ": " << e.what() << "\nRun with --help for more information." << std::endl;
        return 2;
    }
    return std::nullopt;
}

} // namespace gv::cli
