// Log levels and how the standard-error sink shows untrusted text.
#include "platform/core/log.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace gv;

namespace {

// Runs `body` with standard error sent to a file and returns what was written there.
template <class F>
std::string captureStderr(F body) {
    // The process id keeps test processes that run at the same time from writing to one another's
    // file.
    const auto path = std::filesystem::temp_directory_path() / ("gv_log_" + std::to_string(::getpid()) + ".txt");
    // Text still buffered from before must go to the real standard error, or it would turn up in
    // the captured result.
    std::fflush(stderr);
    // This second descriptor keeps the original standard error open while descriptor 2 points at
    // the file, so that it can be put back afterwards.
    const int saved = ::dup(2);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    body();
    // Flushed while descriptor 2 is still the file; after the switch back, buffered output would
    // miss the capture.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::filesystem::remove(path);
    return ss.str();
}

// The level is read when the guard is constructed, so a test must declare it before calling
// setLevel. On leaving the test, also after a failed ASSERT, the level returns to that value,
// while standard error output is switched on whatever it was before.
struct LevelGuard {
    LogLevel saved = Log::level();
    ~LevelGuard() {
        Log::setLevel(saved);
        Log::setStderr(true);
    }
};

} // namespace

TEST(LogTest, EscapesControlCharactersAndBytesThatAreNotText) {
    // The input with a zero byte is built with its length, 12, since a plain literal would end at
    // the zero. The C1 literal is split because "2" is a hex digit and would be read as part of
    // the escape before it.
    const struct {
        std::string in, shown;
    } cases[] = {
        {"plain text (1, -2.5)", "plain text (1, -2.5)"},
        {std::string("before\0after", 12), "before\\x00after"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
        {"\x7f", "\\x7f"},
        {"Kübelwagen – 東京 🙂", "Kübelwagen – 東京 🙂"}, // valid UTF-8 text stays
        {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},                 // C1 control (CSI) in UTF-8
        {"\xff\xfe", "\\xff\\xfe"},                         // not UTF-8
        {"\xc0\xaf", "\\xc0\\xaf"},                         // overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                // surrogate
        {"cut \xe6\x9d", "cut \\xe6\\x9d"},                 // sequence cut at the end
    };
    for (const auto& c : cases) EXPECT_EQ(escapeForLog(c.in), c.shown) << c.shown;
}

TEST(LogTest, StandardErrorShowsTheWholeLineQuotedAndSinksGetItExactly) {
    LevelGuard guard;
    LogCapture capture;
    // The length of 40 carries the payload past its embedded zero byte to the end of the text.
    const std::string payload("unknown command \"x\0\x1b]0;pwned\x07\" ends here", 40);
    const std::string err = captureStderr([&] { Log::error(payload); });
    EXPECT_EQ(err, "[error] unknown command \"x\\x00\\x1b]0;pwned\\x07\" ends here\n");
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].text, payload);
}

TEST(LogTest, LevelFiltersStandardErrorOnly) {
    LevelGuard guard;
    LogCapture capture;
    Log::setLevel(LogLevel::Info);
    std::string err = captureStderr([] {
        Log::debug("1-->c3:(0, 0, 0)");
        Log::info("switchTarget:2");
        Log::warning("odd");
        Log::error("bad");
    });
    EXPECT_EQ(err, "[info] switchTarget:2\n[warning] odd\n[error] bad\n");
    // The debug line was held back from standard error above but is counted here: three lines
    // shown, four captured.
    EXPECT_EQ(capture.lines().size(), 4u); // every line still reaches the sinks
    EXPECT_TRUE(capture.contains("1-->c3:(0, 0, 0)"));

    Log::setLevel(LogLevel::Debug);
    err = captureStderr([] { Log::debug("dive bomb to (1, 2, 3)"); });
    EXPECT_EQ(err, "[debug] dive bomb to (1, 2, 3)\n");

    Log::setLevel(LogLevel::Error);
    err = captureStderr([] {
        Log::info("quiet");
        Log::warning("quiet");
        Log::error("loud");
    });
    EXPECT_EQ(err, "[error] loud\n");
}

TEST(LogTest, LevelNames) {
    for (LogLevel l : {LogLevel::Debug, LogLevel::Info, LogLevel::Warning, LogLevel::Error})
        EXPECT_EQ(parseLogLevel(logLevelName(l)), l);
    // Unknown names give nullopt rather than a default level, and the match is case-sensitive, so
    // a capital letter is enough to fail.
    EXPECT_EQ(parseLogLevel("verbose"), std::nullopt);
    EXPECT_EQ(parseLogLevel("Info"), std::nullopt);
}

TEST(LogTest, ALineThatASinkWritesGoesToStandardErrorOnly) {
    LevelGuard guard;
    int calls = 0;
    const int id = Log::addSink([&calls](const LogLine&) {
        ++calls;
        Log::info("written by the sink");
    });
    const std::string err = captureStderr([] { Log::info("first"); });
    Log::removeSink(id);
    EXPECT_EQ(calls, 1); // not called again for its own line, and no recursion without end
    EXPECT_EQ(err, "[info] first\n[info] written by the sink\n");
}

// The coalescing of repeated lines under a clock the test drives (`now`), three lines a second.
struct DrivenLog : LevelGuard {
    double now = 0;
    DrivenLog() {
        Log::setClock([this] { return now; });
        Log::setRepeatLimit(3, 1.0);
    }
    ~DrivenLog() {
        Log::setRepeatLimit(10, 1.0);
        Log::setClock([] { return 0.0; });
    }
};

TEST(LogTest, RepeatedLinesAreCoalescedOnEverySinkAndSummedUpWhenTheirWindowEnds) {
    DrivenLog log;
    double& now = log.now;
    LogCapture capture;
    const std::string err = captureStderr([&now] {
        for (int i = 0; i < 1000; ++i) Log::error("Socket exception: Broken pipe");
        Log::error("another line");                 // another text: written
        Log::info("Socket exception: Broken pipe"); // another level: a window of its own
        now += 0.5;
        Log::flush(); // the window is not over: nothing yet
        now += 0.6;
        Log::flush(); // over: one line sums it up
        Log::error("Socket exception: Broken pipe"); // a new window
    });
    EXPECT_EQ(err, "[error] Socket exception: Broken pipe\n"
                   "[error] Socket exception: Broken pipe\n"
                   "[error] Socket exception: Broken pipe\n"
                   "[error] another line\n"
                   "[info] Socket exception: Broken pipe\n"
                   "[error] Socket exception: Broken pipe ... and 997 more like this\n"
                   "[error] Socket exception: Broken pipe\n");
    std::string sunk;
    for (const auto& l : capture.lines()) sunk += formatLogLine(l);
    EXPECT_EQ(sunk, err); // every sink gets the same lines
}

TEST(LogTest, AFloodWritesABoundedNumberOfLinesASecondAndCountsEveryLine) {
    DrivenLog log;
    Log::setStderr(false);
    LogCapture capture;
    const int n = 100'000; // ten seconds at 10,000 lines a second
    for (int i = 0; i < n; ++i) {
        log.now = i * (10.0 / n);
        Log::error("refused message: DeployUnit<1>");
    }
    Log::flushAll();
    std::uint64_t counted = 0;
    for (const auto& l : capture.lines()) {
        const auto and_ = l.text.find(" ... and ");
        counted += and_ == std::string::npos ? 1 : std::stoull(l.text.substr(and_ + 9));
    }
    EXPECT_EQ(capture.lines().size(), 40u); // each second: three lines and one that sums up the rest
    EXPECT_EQ(counted, static_cast<std::uint64_t>(n));
}

TEST(LogTest, ASinkTakesLinesFromItsOwnLevelUp) {
    LevelGuard guard;
    Log::setStderr(false);
    std::vector<std::string> got;
    const int id = Log::addSink([&got](const LogLine& l) { got.push_back(std::string(logLevelName(l.level))); },
                                LogLevel::Warning);
    Log::debug("d");
    Log::info("i");
    Log::warning("w");
    Log::error("e");
    Log::setSinkLevel(id, LogLevel::Debug);
    Log::debug("d2");
    Log::removeSink(id);
    EXPECT_EQ(got, (std::vector<std::string>{"warning", "error", "debug"}));
}
