# Sourced by scripts/test-sanitized and scripts/fuzz: the one sanitizer build (clang 14, ASan and
# UBSan, libFuzzer instrumentation) in build-san/, and the run-time options of the sanitizers.
san_build=build-san
san_configure() {
  if [ ! -f "$san_build/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$san_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
      -DGV_FUZZ=ON -DGV_SANITIZE=address,undefined
  fi
}
# Libraries stay loaded until the process ends (tests/sanitizer/keep_loaded.c), so a leak report
# names the library that made the allocation.
san_keep_loaded() {
  local lib="$san_build/keep_loaded.so" src=tests/sanitizer/keep_loaded.c
  if [ ! -f "$lib" ] || [ "$src" -nt "$lib" ]; then
    mkdir -p "$san_build"
    clang-14 -shared -fPIC -O1 -o "$lib" "$src"
  fi
  export LD_PRELOAD="$PWD/$lib${LD_PRELOAD:+:$LD_PRELOAD}"
}
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
# Any finding ends the process with an error. Leaks of the GL driver and one of SDL's mixer are
# suppressed by name (scripts/lsan.supp); leaks in our code are reported.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
