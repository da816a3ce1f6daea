// The drawing device on SDL's renderer, where our own OpenGL path cannot start and for the
// software renderer: each run goes out with one SDL_RenderGeometry call. Headless, frames are
// drawn into a target texture that read-backs read; without OpenGL the software renderer draws
// into memory. In a window they are drawn straight into the window, and a read-back replays the
// frame's runs into a target of the same size.
#include "platform/backend/gpu_device.hpp"

#include "platform/core/game_error.hpp"
#include "platform/core/log.hpp"

#include <SDL.h>

#include <cstddef>

namespace gv {

struct GpuImage {
    SDL_Texture* texture;
};

namespace {

static_assert(sizeof(GpuDevice::Vertex) == sizeof(SDL_Vertex) && offsetof(GpuDevice::Vertex, colour) == offsetof(SDL_Vertex, color) &&
                  offsetof(GpuDevice::Vertex, u) == offsetof(SDL_Vertex, tex_coord),
              "the frame's vertices are handed to SDL as they are");

SDL_BlendMode toSdl(BlendMode b) {
    switch (b) {
    case BlendMode::Additive: return SDL_BLENDMODE_ADD;
    case BlendMode::Opaque: return SDL_BLENDMODE_NONE;
    default: return SDL_BLENDMODE_BLEND;
    }
}

// The filter is chosen at creation (SDL_SetTextureScaleMode binds the texture behind the GL
// renderer's back, so a queued draw could sample the wrong one).
void filterForNewImages(FilterMode f) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, f == FilterMode::Point ? "nearest" : "linear");
}

int driverIndex(const char* name) {
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string(info.name) == name) return i;
    }
    return -2;
}

class SdlRenderDevice final : public GpuDevice {
public:
    explicit SdlRenderDevice(const RenderOptions& options) : GpuDevice(options) {
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        try {
            openVideo();
            createRenderer();
        } catch (...) {
            release();
            throw;
        }
    }
    ~SdlRenderDevice() override { release(); }

    Image createImage(int w, int h, FilterMode filter, const std::uint8_t* rgba) override {
        filterForNewImages(filter);
        SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!tex) {
            lastError_ = SDL_GetError();
            return nullptr;
        }
        ++liveImages_;
        if (rgba) SDL_UpdateTexture(tex, nullptr, rgba, w * 4);
        return new GpuImage{tex};
    }

    void writeImage(Image image, int x, int y, int w, int h, const std::uint8_t* rgba, int pitch) override {
        const SDL_Rect room{x, y, w, h};
        SDL_UpdateTexture(image->texture, &room, rgba, pitch);
    }

    std::vector<std::uint8_t> read() override {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
        // Leaves the last frame in the target: headless it is there already; a window draws it again.
        if (inWindow()) {
            if (!target_) createTarget();
            SDL_SetRenderTarget(renderer_, target_);
            clear();
            if (frameDrawn()) replay();
        } else {
            SDL_SetRenderTarget(renderer_, target_);
        }
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), width_ * 4) != 0) {
            SDL_SetRenderTarget(renderer_, nullptr);
            throw GameError(std::string("cannot read the frame: ") + SDL_GetError());
        }
        SDL_SetRenderTarget(renderer_, nullptr);
        for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255; // the view is opaque
        return px;
    }

    void finish() override {
        std::uint8_t px[4];
        const SDL_Rect one{0, 0, 1, 1};
        SDL_SetRenderTarget(renderer_, inWindow() ? nullptr : target_);
        SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_RGBA32, px, 4);
        SDL_SetRenderTarget(renderer_, nullptr);
    }

    Vec2i drawableSize() const override {
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        return {w, h};
    }

    bool resizeReplacesImages() const override { return softwareSurface_ != nullptr; }
    bool inWindow() const override { return window_ && !options_.headless; }
    int targets() const override { return target_ ? 1 : 0; }
    bool hasRenderer() const override { return renderer_ != nullptr; }

private:
    void startFrame(Rgba8) override {
        SDL_SetRenderTarget(renderer_, inWindow() ? nullptr : target_);
        clear();
    }

    void send(std::size_t from, std::size_t to) override {
        for (std::size_t k = from; k < to; ++k) {
            const Run& run = runs_[k];
            const std::size_t v0 = run.firstVertex, v1 = runVertexEnd(k), i0 = run.firstIndex, i1 = runIndexEnd(k);
            if (i1 == i0) continue;
            SDL_Texture* tex = run.image ? run.image->texture : nullptr;
            if (tex) SDL_SetTextureBlendMode(tex, toSdl(run.blend));
            else SDL_SetRenderDrawBlendMode(renderer_, toSdl(run.blend));
            // The indices of a run count from its first vertex, as SDL takes them.
            if (SDL_RenderGeometry(renderer_, tex, reinterpret_cast<const SDL_Vertex*>(vertices_.data() + v0),
                                   static_cast<int>(v1 - v0), reinterpret_cast<const int*>(indices_.data() + i0),
                                   static_cast<int>(i1 - i0)) != 0)
                reportFailure("drawing", std::string("SdlRenderer: drawing failed: ") + SDL_GetError());
        }
    }

    void present() override {
        if (inWindow()) {
            SDL_RenderPresent(renderer_);
        } else {
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderFlush(renderer_);
            // Nothing presents an offscreen frame, and a GL driver may keep every frame's commands
            // and vertices queued until something flushes them (Mesa's llvmpipe does: about 0.2 MB a
            // frame on the world map, without end). A flush hands them over without waiting.
            if (glFlush_) glFlush_();
        }
    }

    void destroyImage(Image image) override {
        SDL_DestroyTexture(image->texture);
        delete image;
    }

    void dropGpu() override { destroyRenderer(); }
    void makeGpu() override { createRenderer(); }

    void release() {
        destroyRenderer();
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        closeVideo();
    }

    void createRenderer() {
        if (options_.headless) createHeadlessRenderer();
        else createWindowRenderer();
        setUpView();
    }

    void createHeadlessRenderer() {
        if (noGl_.empty()) {
            if (!window_) window_ = SDL_CreateWindow("", 0, 0, width_, height_, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
            if (window_) {
                for (const char* name : {"opengl", "opengles2"}) {
                    const int idx = driverIndex(name);
                    if (idx < 0) continue;
                    renderer_ = SDL_CreateRenderer(window_, idx, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
                    if (renderer_) break;
                    noGl_ = SDL_GetError();
                }
                if (!renderer_) {
                    SDL_DestroyWindow(window_);
                    window_ = nullptr;
                    if (noGl_.empty()) noGl_ = "no OpenGL render driver";
                }
            } else {
                noGl_ = SDL_GetError();
            }
        }
        if (renderer_) {
            glFlush_ = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFlush"));
            return;
        }
        if (!options_.software && !saidNoGl_)
            Log::info("SdlRenderer: no OpenGL for offscreen drawing (" + noGl_ + "); using the software renderer");
        saidNoGl_ = true;
        softwareSurface_ = SDL_CreateRGBSurfaceWithFormat(0, width_, height_, 32, SDL_PIXELFORMAT_RGBA32);
        if (!softwareSurface_) throw GameError(std::string("cannot create the offscreen surface: ") + SDL_GetError());
        renderer_ = SDL_CreateSoftwareRenderer(softwareSurface_);
        if (!renderer_) throw GameError(std::string("cannot create a software renderer: ") + SDL_GetError());
    }

    void createWindowRenderer() {
        if (!window_) {
            window_ = options_.hostWindow
                          ? SDL_CreateWindowFrom(reinterpret_cast<const void*>(options_.hostWindow))
                          : SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                             width_, height_, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
            if (!window_) throw GameError(std::string("cannot open a window: ") + SDL_GetError());
        }
        Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
        if (options_.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
        renderer_ = SDL_CreateRenderer(window_, -1, flags);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer_) throw GameError(std::string("cannot create a renderer: ") + SDL_GetError());
        SDL_GetRendererOutputSize(renderer_, &width_, &height_);
    }

    void destroyRenderer() {
        destroyRetired();
        if (target_) SDL_DestroyTexture(target_);
        target_ = nullptr;
        if (renderer_) SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        if (softwareSurface_) SDL_FreeSurface(softwareSurface_);
        softwareSurface_ = nullptr;
        glFlush_ = nullptr; // the window stays: release() destroys it
    }

    // The target of the view's size; headless frames are drawn into it, a window makes it when a
    // read-back needs it.
    void createTarget() {
        if (target_) SDL_DestroyTexture(target_);
        filterForNewImages(FilterMode::Point); // shown 1:1
        target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width_, height_);
        if (!target_) throw GameError(std::string("cannot create the frame target: ") + SDL_GetError());
    }

    void setUpView() {
        forgetFrame();
        if (inWindow()) {
            if (target_) SDL_DestroyTexture(target_);
            target_ = nullptr;
        } else {
            createTarget();
        }
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer_, &info) == 0) driver_ = info.name;
    }

    void resizeTo(int w, int h) override {
        if (w <= 0 || h <= 0) throw GameError("view size must be positive");
        if (w == width_ && h == height_) return;
        width_ = w;
        height_ = h;
        if (softwareSurface_) {
            // The software renderer draws into memory of the view's size: a new one, with new images.
            destroyRenderer();
            softwareSurface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
            renderer_ = softwareSurface_ ? SDL_CreateSoftwareRenderer(softwareSurface_) : nullptr;
            if (!renderer_) throw GameError(std::string("cannot resize the offscreen view: ") + SDL_GetError());
        }
        setUpView();
    }

    void clear() {
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer_, background_.r, background_.g, background_.b, 255);
        SDL_RenderClear(renderer_);
    }

    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* softwareSurface_ = nullptr; // headless without GL
    SDL_Texture* target_ = nullptr;          // headless: every frame; window: made for read-backs
    bool saidNoGl_ = false;                  // the log said so
    void (*glFlush_)() = nullptr;            // offscreen on OpenGL: hands a frame's commands to the GPU
};

} // namespace

std::unique_ptr<GpuDevice> openSdlRenderDevice(const RenderOptions& options) {
    return std::make_unique<SdlRenderDevice>(options);
}

} // namespace gv
