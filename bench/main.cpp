// The one entry point of gv_bench: every bench/*.cpp registers its benchmarks with BENCHMARK();
// the game's component types are registered first, as in every program that builds scenes.
#include "shell/GameTypes.hpp"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    gv::registerGameTypes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
