#pragma once
// Drives the desktop host as a running process, line by line, the way a host program reacts to
// what it sees: script lines go to its standard input, host messages and @dump lines are read from
// its standard output as they come. A test waits for what it depends on (a host message, a line in
// a server's log, an object's state) instead of for an amount of time, so it behaves the same on a
// loaded machine. Every wait is bounded in frames and in wall time.
#include "support/GameviewProcess.hpp"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace gv::test {

class GameviewSession {
public:
    /// Starts `gameview --headless ARGS -` from the source tree; its standard error goes to errFile.
    GameviewSession(const std::filesystem::path& errFile, const std::vector<std::string>& args) : errFile_(errFile) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        posix_spawn_file_actions_addchdir_np(&fa, GV_SOURCE_DIR);
        std::vector<std::string> argv{GV_GAMEVIEW, "--headless"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("-");
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        std::vector<std::string> env{"SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=offscreen"};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "SDL_AUDIODRIVER=", 16) != 0 && std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0)
                env.emplace_back(*e);
        std::vector<char*> cenv;
        for (auto& e : env) cenv.push_back(e.data());
        cenv.push_back(nullptr);
        if (posix_spawn(&pid_, GV_GAMEVIEW, &fa, nullptr, cargv.data(), cenv.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
        signal(SIGPIPE, SIG_IGN); // a host that ended early must fail the test, not kill it
    }
    GameviewSession(const GameviewSession&) = delete;
    GameviewSession& operator=(const GameviewSession&) = delete;
    ~GameviewSession() { finish(); }

    bool running() const { return pid_ > 0 && exitCode_ < 0; }

    /// Sends one script line (a host command or a directive).
    bool send(const std::string& line) {
        const std::string l = line + "\n";
        return toChild_ >= 0 && write(toChild_, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    }

    /// Sends `lines`, then waits until the host has run them; returns the @dump lines they produced
    /// (host messages stay in out()). A @dump of the main camera, which every scene has, marks the
    /// end: the last of the camera's lines when the lines asked for it too.
    std::vector<std::string> request(const std::vector<std::string>& lines) {
        int markers = 1;
        for (const auto& l : lines) {
            if (!send(l)) return {};
            if (l == kMarkerLine) ++markers;
        }
        if (!send(kMarkerLine)) return {};
        const std::size_t from = out_.size();
        std::vector<std::string> got;
        readUntil([&] {
            int seen = 0;
            for (std::size_t i = from; i < out_.size(); ++i)
                if (out_[i].rfind(kMarker, 0) == 0 && ++seen == markers) {
                    std::vector<std::string> kept(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(from));
                    for (std::size_t k = from; k < i; ++k)
                        (out_[k].rfind("@dump ", 0) == 0 ? got : kept).push_back(out_[k]);
                    kept.insert(kept.end(), out_.begin() + static_cast<std::ptrdiff_t>(i) + 1, out_.end());
                    out_ = std::move(kept);
                    synced_ = true;
                    return true;
                }
            return false;
        });
        return got;
    }

    /// Runs `frames` frames and returns once the host has run them.
    bool step(int frames = 1) {
        synced_ = false;
        request({"@frames " + std::to_string(frames)});
        return synced_;
    }

    /// The JSON of each object that `@dump WHAT` describes (none for "@dump null").
    std::vector<nlohmann::json> dump(const std::string& what) {
        std::vector<nlohmann::json> objects;
        for (const auto& l : request({"@dump " + what}))
            if (l.rfind("@dump {", 0) == 0) objects.push_back(nlohmann::json::parse(l.substr(6)));
        return objects;
    }

    /// True when the first object named `name` is there and active.
    bool active(const std::string& name) {
        const auto d = dump(name);
        return !d.empty() && d[0].value("active", false);
    }

    /// Steps frames until `done` holds, at most `maxFrames` frames (and two minutes of wall time).
    bool pumpUntil(const std::function<bool()>& done, int maxFrames = 3000, int framesPerStep = 5) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (int f = 0; f <= maxFrames; f += framesPerStep) {
            if (done()) return true;
            if (!step(framesPerStep) || std::chrono::steady_clock::now() > deadline) return false;
        }
        return done();
    }

    /// A press and a release at (x, y), view pixels from the bottom-left, each in a frame of its own.
    bool tap(int x, int y) {
        const std::string at = std::to_string(x) + " " + std::to_string(y);
        return send("@pointer 0 down " + at) && step(5) && send("@pointer 0 up " + at) && step(5);
    }

    /// A one-finger drag from (x0, y0) to (x1, y1) in `steps` moves, a frame each.
    bool drag(int x0, int y0, int x1, int y1, int steps) {
        bool ok = send("@pointer 0 down " + std::to_string(x0) + " " + std::to_string(y0)) && step(2);
        for (int i = 1; i <= steps && ok; ++i)
            ok = send("@pointer 0 move " + std::to_string(x0 + (x1 - x0) * i / steps) + " " +
                      std::to_string(y0 + (y1 - y0) * i / steps)) &&
                 step(1);
        return ok && send("@pointer 0 up " + std::to_string(x1) + " " + std::to_string(y1)) && step(2);
    }

    /// True when a line of standard output begins with `prefix`.
    bool saw(const std::string& prefix) const {
        for (const auto& l : out_)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    const std::vector<std::string>& out() const { return out_; }
    std::string outText() const {
        std::string all;
        for (const auto& l : out_) all += l + "\n";
        return all;
    }
    std::string err() const { return readFile(errFile_); }

    /// Closes standard input (the script's end) and waits for the host's exit code.
    int finish() {
        if (toChild_ >= 0) {
            close(toChild_);
            toChild_ = -1;
        }
        if (pid_ > 0 && exitCode_ < 0) {
            readUntil([] { return false; }, std::chrono::seconds(60)); // drains what is left until EOF
            int status = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (waitpid(pid_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, &status, 0);
                    break;
                }
                usleep(10000);
            }
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        }
        if (fromChild_ >= 0) {
            close(fromChild_);
            fromChild_ = -1;
        }
        return exitCode_;
    }

private:
    /// Reads standard output into lines until `done` holds, the output ends or the time is up.
    bool readUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (fromChild_ < 0) return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fromChild_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            const ssize_t n = read(fromChild_, buf, sizeof buf);
            if (n <= 0) {
                if (!partial_.empty()) out_.push_back(partial_);
                partial_.clear();
                close(fromChild_);
                fromChild_ = -1;
                return done();
            }
            partial_.append(buf, static_cast<std::size_t>(n));
            for (std::size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
                out_.push_back(partial_.substr(0, nl));
                partial_.erase(0, nl + 1);
            }
        }
        return true;
    }

    std::filesystem::path errFile_;
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1;
    int exitCode_ = -1;
    static constexpr const char* kMarkerLine = "@dump Main Camera";
    static constexpr const char* kMarker = "@dump {\"name\": \"Main Camera\"";
    std::vector<std::string> out_;
    std::string partial_;
    bool synced_ = false;
};

} // namespace gv::test
