// The reference server's command line: --version, readable checks, usage errors exit 2.
#include "support/GameviewProcess.hpp"
#include "support/TempDir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

using gv::test::readFile;
using gv::test::shellQuote;
using gv::test::TempDir;

TEST(WwserverCommandLine, VersionAndUsageErrors) {
    TempDir tmp;
    // `says` need only occur somewhere in the output. Bad values and unknown options exit with 2,
    // and so does a map file that does not exist.
    const struct {
        std::string args;
        int code;
        std::string says;
    } cases[] = {
        {"--version", 0, "wwserver "},
        {"--port 99999", 2, "--port: 99999 is not in the range 0 to 65535"},
        {"--port -1", 2, "--port: -1 is not in the range 0 to 65535"},
        {"--port abc", 2, "--port: abc is not a number"},
        {"--tick 0", 2, "--tick: 0 must be greater than 0"},
        {"--seconds -2", 2, "--seconds: -2 must be at least 0"},
        {"--no-such-option", 2, "--no-such-option"},
        {"--map " + shellQuote((tmp / "missing.tmx").string()), 2, "wwserver: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto out = tmp / "out.txt";
        // The short `--seconds` comes first, so that a server that starts against expectation ends
        // by itself, and the `--seconds -2` case can still add its own value. `2>&1` stands after
        // the file redirection so that errors land in the same file.
        const std::string cmd = shellQuote(GV_WWSERVER) + " --seconds 0.01 " + c.args + " > " + shellQuote(out.string()) + " 2>&1";
        const int status = std::system(cmd.c_str());
        // `WEXITSTATUS` has a meaning only for a process that exited normally, so this must be
        // checked first.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code);
        const std::string text = readFile(out);
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(text.find("listening"), std::string::npos) << text; // nothing was bound
    }
    // Without a map it serves, and says what is missing.
    const auto out = tmp / "out.txt";
    // Port 0 lets the system pick a free port, so the test cannot collide with another server.
    const std::string cmd = shellQuote(GV_WWSERVER) + " --seconds 0.01 --port 0 > " + shellQuote(out.string()) + " 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string text = readFile(out);
    EXPECT_NE(text.find("wwserver: warning: no --map given: the map has no HQs"), std::string::npos) << text;
    EXPECT_NE(text.find("listening on "), std::string::npos) << text;
}
