#pragma once
// The reference server (wwserver) on the sample map and a free loopback port, started in the
// background with its output in `log`, whose first line names the port it listens on. Stopped
// when the object goes; it also stops by itself when its time is over.
#include "support/GameviewProcess.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace gv::test {

class ReferenceServer {
public:
    /// `options`: further command-line options, such as "--tick 0.2" or "--quiet".
    ReferenceServer(const std::filesystem::path& log, double seconds, const std::string& options = {}) {
        const std::string cmd = shellQuote(GV_WWSERVER) + " --port 0 --seconds " + std::to_string(seconds) + " " + options +
                                " --map " + shellQuote(GV_GEN_DIR "/resources/DUVO/test4.tmx") + " > " +
                                shellQuote(log.string()) + " 2>&1 & echo $!";
        if (FILE* p = popen(cmd.c_str(), "r")) {
            if (std::fscanf(p, "%d", &pid) != 1) pid = 0;
            pclose(p);
        }
        for (int i = 0; i < 500 && port == 0; ++i) {
            std::istringstream first(readFile(log));
            std::string word1, word2;
            first >> word1 >> word2 >> port;
            if (port == 0) usleep(10000);
        }
    }
    ~ReferenceServer() {
        if (pid > 0) kill(pid, SIGTERM);
    }
    ReferenceServer(const ReferenceServer&) = delete;
    ReferenceServer& operator=(const ReferenceServer&) = delete;

    int port = 0; // 0: it did not start
    pid_t pid = 0;
};

} // namespace gv::test
