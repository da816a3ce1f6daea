// The one entry point of gv_bench: every bench/*.cpp registers its benchmarks with BENCHMARK().
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
