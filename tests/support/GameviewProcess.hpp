#pragma once
// Runs the desktop host as its own process on a script, the way a person or a driving program
// does, and keeps what it printed.
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace gv::test {

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

/// One shell word, whatever the text holds.
inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct GameviewRun {
    int exitCode = -1;
    std::vector<std::string> out; // standard output, one entry per line
    std::string err;
    std::string outText() const {
        std::string all;
        for (auto& l : out) all += l + "\n";
        return all;
    }
    /// The JSON of every "@dump {...}" line ("@dump null" gives a null value).
    std::vector<nlohmann::json> dumps() const {
        std::vector<nlohmann::json> d;
        for (auto& l : out)
            if (l.rfind("@dump ", 0) == 0) d.push_back(nlohmann::json::parse(l.substr(6)));
        return d;
    }
};

/// Runs `env ENV gameview ARGS` from the source tree (ARGS as the shell reads them), its output
/// kept in `dir`; by default sound and video use the dummy and offscreen drivers.
inline GameviewRun runGameviewCommand(const std::filesystem::path& dir, const std::string& args,
                                      const std::string& env = "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen") {
    const auto outFile = dir / "out.txt", errFile = dir / "err.txt";
    const std::string cmd = "cd " + shellQuote(GV_SOURCE_DIR) + " && env " + env + " " + shellQuote(GV_GAMEVIEW) + " " +
                            args + " > " + shellQuote(outFile.string()) + " 2> " + shellQuote(errFile.string());
    GameviewRun r;
    const int status = std::system(cmd.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(readFile(outFile));
    for (std::string l; std::getline(lines, l);) r.out.push_back(l);
    r.err = readFile(errFile);
    return r;
}

/// Runs `gameview --headless ARGS` from the source tree on `script`, written to `dir`, given as a
/// file or on standard input; sound and video use the dummy and offscreen drivers.
inline GameviewRun runGameviewProcess(const std::filesystem::path& dir, const std::string& script,
                                      const std::string& args, bool viaStdin = false) {
    const auto scriptFile = dir / "script.gvs";
    std::ofstream(scriptFile) << script;
    return runGameviewCommand(dir, "--headless " + args + (viaStdin ? " - < " : " ") + shellQuote(scriptFile.string()));
}

} // namespace gv::test
