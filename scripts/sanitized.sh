# Sourced by scripts/test-sanitized and scripts/fuzz: the one sanitizer build (clang 14, ASan and
# UBSan, libFuzzer instrumentation) in build-san/, and the run-time options of the sanitizers.
san_build=build-san
san_configure() {
  if [ ! -f "$san_build/build.ninja" ]; then
    CC=clang-14 CXX=clang++-14 cmake -S . -B "$san_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
      -DGV_FUZZ=ON -DGV_SANITIZE=address,undefined
  fi
}
export SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen
# Any finding ends the process with an error. Leaks of the GL driver, SDL and fontconfig are
# suppressed by name (scripts/lsan.supp); leaks in our code are reported.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
