// A bare SDL2 bunnymark, the peer the game view's sprite drawing is compared with: N sprites of a
// 4-frame strip move, turn and step through their frames every frame, and all of them go to the
// GPU in one SDL_RenderGeometry call. No scene, no components: the least a program can do with
// SDL's renderer for the same picture.
//
//   sdl_bunnymark COUNT offscreen|window
//
// Takes its sample as every drawing benchmark does (bench/frame_sample.hpp: warm-up frames each
// read back, the clock started and stopped after a one-pixel read-back, GV_SAMPLE's length).
// Prints one JSON line: frames drawn, seconds, frames per second, the main thread's CPU time per
// sprite and frame, and the pixels one frame draws.
#include "../frame_sample.hpp"

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr float kPixelsPerUnit = 72;        // a camera showing 10 world units over 720 pixels
constexpr float kSpriteSize = 32.0f * 72 / 64; // 32 texels at 64 texels per unit
constexpr float kTilt = 0.906307787f;       // cos 25 degrees: the stage's tilt about x

SDL_Texture* stripTexture(SDL_Renderer* r) {
    std::vector<unsigned char> px(128 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x) {
            const int f = x / 32;
            const float dx = static_cast<float>(x % 32) - 15.5f, dy = static_cast<float>(y) - 15.5f;
            unsigned char* p = &px[static_cast<std::size_t>((y * 128 + x) * 4)];
            p[0] = static_cast<unsigned char>(60 * f + 60);
            p[1] = 200;
            p[2] = static_cast<unsigned char>(255 - 60 * f);
            p[3] = dx * dx + dy * dy < 14 * 14 ? 255 : 0;
        }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 128, 32);
    SDL_UpdateTexture(t, nullptr, px.data(), 128 * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

struct Bunny {
    float x, y, phase;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s COUNT offscreen|window\n", argv[0]);
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const bool window = std::strcmp(argv[2], "window") == 0;
    if (!window) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* win = SDL_CreateWindow("sdl bunnymark", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                       SDL_WINDOW_OPENGL | (window ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN));
    if (!win) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_Renderer* r = SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED);
    if (!r) {
        std::fprintf(stderr, "SDL_CreateRenderer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Texture* tex = stripTexture(r);
    const auto glFlush = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFlush"));

    std::vector<Bunny> bunnies(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        bunnies[static_cast<std::size_t>(i)] = {-8.5f + 17.0f * static_cast<float>(i % 97) / 97,
                                                -4.5f + 9.0f * static_cast<float>(i % 89) / 89,
                                                static_cast<float>(i) * 0.37f};
    std::vector<SDL_Vertex> verts(static_cast<std::size_t>(n) * 4);
    std::vector<int> idx(static_cast<std::size_t>(n) * 6);
    for (int i = 0; i < n; ++i) {
        const int b = i * 4;
        const int q[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        std::memcpy(&idx[static_cast<std::size_t>(i) * 6], q, sizeof q);
    }

    const float dt = 1.0f / 60;
    auto frame = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        SDL_SetRenderDrawColor(r, 26, 26, 31, 255);
        SDL_RenderClear(r);
        const float h = kSpriteSize / 2;
        for (std::size_t i = 0; i < bunnies.size(); ++i) {
            Bunny& b = bunnies[i];
            b.phase += dt;
            b.x += std::sin(b.phase * 3) * 0.02f;
            b.y += std::cos(b.phase * 2) * 0.02f;
            const int f = static_cast<int>(b.phase * 10) % 4;
            const float a = b.phase * 40 * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
            const float cx = kWidth / 2.0f + b.x * kPixelsPerUnit, cy = kHeight / 2.0f - b.y * kPixelsPerUnit;
            const float u0 = 0.25f * static_cast<float>(f), u1 = u0 + 0.25f;
            const float lx[4] = {-h, h, h, -h}, ly[4] = {-h, -h, h, h};
            const float tu[4] = {u0, u1, u1, u0}, tv[4] = {1, 1, 0, 0};
            SDL_Vertex* v = &verts[i * 4];
            for (int k = 0; k < 4; ++k) {
                const float px = lx[k] * c - ly[k] * s, py = (lx[k] * s + ly[k] * c) * kTilt;
                v[k] = SDL_Vertex{{cx + px, cy - py}, {255, 255, 255, 255}, {tu[k], tv[k]}};
            }
        }
        SDL_RenderGeometry(r, tex, verts.data(), static_cast<int>(verts.size()), idx.data(), static_cast<int>(idx.size()));
        SDL_RenderPresent(r);
        // Offscreen the present swaps an EGL pbuffer, which hands nothing to the GPU: each frame
        // is handed over here, as a window's swap does and as the game view does.
        if (!window) glFlush();
    };
    unsigned char pixel[4];
    const SDL_Rect one{0, 0, 1, 1};
    const gvbench::Sample sample =
        gvbench::measureFrames(frame, [&] { SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_RGBA32, pixel, 4); });
    gvbench::SamplesPassed pixels;
    pixels.begin();
    frame(); // the present hands every draw of the frame to GL
    const long long drawn = pixels.end();
    SDL_RendererInfo info;
    SDL_GetRendererInfo(r, &info);
    std::printf("{\"frames\": %ld, \"warmupFrames\": %ld, \"seconds\": %.4f, \"fps\": %.3f, "
                "\"mainCpuUsPerSprite\": %.4f, \"pixelsPerFrame\": %lld, \"driver\": \"%s\"}\n",
                sample.frames, sample.warmupFrames, sample.seconds, sample.fps(),
                sample.mainCpuSeconds / static_cast<double>(sample.frames) / n * 1e6, drawn, info.name);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(win);
    SDL_Quit();
    return 0;
}
