#pragma once
// How every C++ drawing program of the benchmarks (gv_bench's frame benchmarks and the bare SDL2
// bunnymark) takes a sample, the same way as the LÖVE bunnymark does in Lua
// (bench/peers/love_bunnymark/main.lua):
//
//   1. Warm-up, not counted: 30 frames, or as many as are drawn in the first second (at least 3),
//      each followed by a one-pixel read-back, so nothing of the warm-up is still queued in the
//      driver when the clock starts.
//   2. The clock starts (wall time and the main thread's CPU time); frames are drawn back to back,
//      without read-backs, until at least `minFrames` frames and `minSeconds` have passed, or
//      `maxSeconds` have.
//   3. A one-pixel read-back, which waits until the GPU has drawn every frame handed to it; then
//      the clock stops. Every counted frame has been drawn.
//
// The sample's length comes from GV_SAMPLE="minSeconds,minFrames,maxSeconds" (bench/compare sets
// it); without it a sample is short (a smoke run).
//
// `SamplesPassed` counts the pixels a frame draws (an OpenGL occlusion query around it); the
// benchmarks run it on one more frame after the clock has stopped.
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace gvbench {

struct SampleRule {
    double minSeconds = 0.05;
    long minFrames = 3;
    double maxSeconds = 0.2;
};

inline SampleRule sampleRule() {
    SampleRule r;
    if (const char* s = std::getenv("GV_SAMPLE")) {
        SampleRule given;
        if (std::sscanf(s, "%lf,%ld,%lf", &given.minSeconds, &given.minFrames, &given.maxSeconds) == 3) r = given;
    }
    return r;
}

struct Sample {
    long frames = 0;
    long warmupFrames = 0;
    double seconds = 0;
    double mainCpuSeconds = 0;
    double fps() const { return seconds > 0 ? static_cast<double>(frames) / seconds : 0; }
};

inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

/// `frame()` draws one frame (and presents it); `readBack()` reads one pixel of it back.
template <class Frame, class ReadBack>
Sample measureFrames(Frame&& frame, ReadBack&& readBack, const SampleRule& rule = sampleRule()) {
    using clock = std::chrono::steady_clock;
    auto since = [](clock::time_point t) { return std::chrono::duration<double>(clock::now() - t).count(); };
    Sample s;
    const auto w0 = clock::now();
    for (; s.warmupFrames < 30 && (s.warmupFrames < 3 || since(w0) < 1); ++s.warmupFrames) {
        frame();
        readBack();
    }
    const auto t0 = clock::now();
    const double c0 = threadCpuSeconds();
    for (;;) {
        frame();
        ++s.frames;
        const double t = since(t0);
        if ((s.frames >= rule.minFrames && t >= rule.minSeconds) || t >= rule.maxSeconds) break;
    }
    readBack();
    s.seconds = since(t0);
    s.mainCpuSeconds = threadCpuSeconds() - c0;
    return s;
}

/// Pixels drawn between begin() and end() (GL_SAMPLES_PASSED on the current OpenGL context;
/// -1 where there is none, as on the software renderer). Every draw must have been handed to GL
/// by end(): SDL's renderer queues its draws until a present, a read-back or a flush.
class SamplesPassed {
public:
    SamplesPassed() {
        gen_ = reinterpret_cast<Gen>(SDL_GL_GetProcAddress("glGenQueries"));
        begin_ = reinterpret_cast<Begin>(SDL_GL_GetProcAddress("glBeginQuery"));
        end_ = reinterpret_cast<End>(SDL_GL_GetProcAddress("glEndQuery"));
        get_ = reinterpret_cast<Get>(SDL_GL_GetProcAddress("glGetQueryObjectui64v"));
        if (!SDL_GL_GetCurrentContext() || !gen_ || !begin_ || !end_ || !get_) gen_ = nullptr;
        else gen_(1, &id_);
    }
    void begin() {
        if (gen_) begin_(kSamplesPassed, id_);
    }
    long long end() {
        if (!gen_) return -1;
        end_(kSamplesPassed);
        std::uint64_t n = 0;
        get_(id_, kQueryResult, &n);
        return static_cast<long long>(n);
    }

private:
    static constexpr unsigned kSamplesPassed = 0x8914, kQueryResult = 0x8866;
    using Gen = void (*)(int, unsigned*);
    using Begin = void (*)(unsigned, unsigned);
    using End = void (*)(unsigned);
    using Get = void (*)(unsigned, unsigned, std::uint64_t*);
    Gen gen_ = nullptr;
    Begin begin_ = nullptr;
    End end_ = nullptr;
    Get get_ = nullptr;
    unsigned id_ = 0;
};

} // namespace gvbench
