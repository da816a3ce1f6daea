// The entry point of gv_tests: the game's component types are registered once, as every program
// that builds scenes from content does, then every test runs. The log's clock stands still, so
// which repeated lines are coalesced depends on the lines alone, never on how fast a test ran.
#include "platform/core/log.hpp"
#include "shell/GameTypes.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gv::registerGameTypes();
    gv::Log::setClock([] { return 0.0; });
    return RUN_ALL_TESTS();
}
