// The battle stage driven through the desktop host, as a phone host would drive it: a script of
// host commands in, host messages and @dump lines out.
#include "support/GameviewProcess.hpp"
#include "support/TempDir.hpp"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using gv::test::TempDir;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using ScriptRun = gv::test::GameviewRun;
using gv::test::readFile;

// Runs gameview headless from the source tree on the real content with the sample database.
ScriptRun runScript(const TempDir& dir, const std::string& script, const std::string& extraArgs = "") {
    // The short splash setting comes before extraArgs on the command line, so every run of the
    // helper has it and a caller can only append to it.
    return gv::test::runGameviewProcess(dir.path(), script, "--set splash.seconds=0.2 " + extraArgs);
}

TEST(GameviewStage, SplashThenDeploymentAndTargetThroughAScript) {
    TempDir dir;
    // The deploy payload is a screen position, a bar, then index, kind and side; side 0 names the
    // unit c plus index and side 1 names it e plus index, so the first line makes c2. switchTarget
    // comes before selectUnit because it clears the highlights: in this order c2 and e1 both end
    // up outlined. The capital D in the last deployment is deliberate, since command names are
    // matched exactly.
    const ScriptRun r = runScript(dir, R"(@await SplashEnded 5
changeScene 1
@frames 1
deployUnit 900_250_0|2,sherman,0,36_61,95_121,0
deployUnit 300_250_0|0,pz4,1,24_61,89_121,0
deployUnit 200_500_0|1,stuka,1,,,1
switchTarget 1
selectUnit c2
@dump c2
@dump e0
@dump e1
@dump arrowSprite
DeployUnit 1_1_1|9,pz4,0,,,0
@dump c9
)");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.front(), "SplashEnded");
    const auto d = r.dumps();
    // One entry for each @dump line, in script order: c2, e0, e1, arrowSprite, c9. The count is
    // asserted because the indexing below relies on it.
    ASSERT_EQ(d.size(), 5u);
    const json& c2 = d[0];
    EXPECT_EQ(c2["tag"], "unit");
    // The sorting order is the deploy index, here the 2 of "2,sherman".
    EXPECT_EQ(c2["sprite"]["sortingOrder"], 2);
    EXPECT_EQ(c2["sprite"]["material"], "Material/OutlineMaterial");
    EXPECT_EQ(c2["sprite"]["pixelsPerUnit"], 200);
    EXPECT_EQ(c2["children"], json::array({"cpos0", "cpos1"}));
    EXPECT_EQ(c2["rotation"], json::array({25, 0, 0}));
    for (const char* b : {"SpriteAnimator", "UnitProperties"})
        EXPECT_NE(std::find(c2["behaviours"].begin(), c2["behaviours"].end(), b), c2["behaviours"].end()) << b;
    const json& e0 = d[1];
    EXPECT_EQ(e0["tag"], "enemy");
    EXPECT_EQ(e0["sprite"]["flipX"], true);
    // Index 3 is alpha: this enemy is deployed fully transparent.
    EXPECT_EQ(e0["sprite"]["color"][3], 0);
    EXPECT_EQ(e0["sprite"]["material"], "Material/DefaultMaterial");
    const json& e1 = d[2];
    EXPECT_EQ(e1["localScale"], json::array({7, 7, 1}));
    EXPECT_EQ(e1["sprite"]["material"], "Material/OutlineMaterial");
    // The arrow stands 5 units above e1 along its own (tilted) up axis.
    const json& arrow = d[3];
    // Turning (0, 5, 0) by 25 degrees about x gives (0, 5 cos 25, 5 sin 25), about (0, 4.53,
    // 2.11), so x stays that of e1.
    const double up = 5 * std::cos(25 * 3.14159265358979 / 180), back = 5 * std::sin(25 * 3.14159265358979 / 180);
    EXPECT_NEAR(arrow["position"][0].get<double>(), e1["position"][0].get<double>(), 1e-3);
    EXPECT_NEAR(arrow["position"][1].get<double>(), e1["position"][1].get<double>() + up, 1e-3);
    EXPECT_NEAR(arrow["position"][2].get<double>(), e1["position"][2].get<double>() + back, 1e-3);
    // A dump of an object that does not exist is null; the miswritten DeployUnit made no c9.
    EXPECT_TRUE(d[4].is_null());
    EXPECT_NE(r.err.find("switchTarget:1"), std::string::npos);
    EXPECT_NE(r.err.find("DeployUnit"), std::string::npos);
}

// The demo script on the sample content.
TEST(GameviewStage, DemoScriptPlaysWithoutErrors) {
    TempDir dir;
    std::string script = readFile(fs::path(GV_SOURCE_DIR) / "demo/battle.gvs");
    ASSERT_FALSE(script.empty());
    const std::string outDir = (dir / "shots").string() + "/";
    fs::create_directories(outDir);
    for (std::size_t p; (p = script.find("out/")) != std::string::npos;) script.replace(p, 4, outDir);
    const ScriptRun r = runScript(dir, script, "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("[error]"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("demo finished"), std::string::npos);
    int shots = 0, expected = 0;
    for (auto& e : fs::directory_iterator(outDir)) shots += e.path().extension() == ".png";
    for (std::size_t p = 0; (p = script.find("@screenshot ", p)) != std::string::npos; ++p) ++expected;
    EXPECT_GE(expected, 8);
    EXPECT_EQ(shots, expected) << "every screenshot of the script is written";
    // The transcript (host messages and @dump lines) is the same on every processor. One build
    // keeps its transcript in GV_DEMO_TRANSCRIPT_WRITE, another compares its own with it through
    // GV_DEMO_TRANSCRIPT_EXPECT (scripts/test-arm64: x86-64, then arm64).
    if (const char* file = std::getenv("GV_DEMO_TRANSCRIPT_WRITE")) {
        std::ofstream(file, std::ios::binary) << r.outText();
    }
    if (const char* file = std::getenv("GV_DEMO_TRANSCRIPT_EXPECT")) {
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        EXPECT_EQ(r.outText(), readFile(file)) << "the transcript differs from " << file;
    }
}

} // namespace
