// The entry point of gv_tests: the game's component types are registered once, as every program
// that builds scenes from content does, then every test runs.
#include "shell/GameTypes.hpp"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    gv::registerGameTypes();
    return RUN_ALL_TESTS();
}
