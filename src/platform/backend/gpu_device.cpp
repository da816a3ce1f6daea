// The SDL2 drawing device: each frame's quads are sent with SDL_RenderGeometry, one call per run
// of quads that share an image and a blend mode. Headless, frames are drawn into a target texture
// that read-backs read. In a window they are drawn straight into the window; the frame's runs are
// kept until the next frame, so a read-back replays them into a target of the same size.
#include "platform/backend/gpu_device.hpp"

#include "platform/core/game_error.hpp"
#include "platform/core/log.hpp"

#include <SDL.h>

#include <algorithm>

namespace gv {
namespace {

SDL_BlendMode toSdl(BlendMode b) { return b == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND; }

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

} // namespace

Rgba8 toRgba8(const Color& c) {
    auto b = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// The frame's quads as runs of one image and blend mode. A run goes to SDL when the next one
// starts; all runs stay until the next frame begins, so the frame can be drawn again.
class GpuDevice::Batcher {
public:
    Batcher(GpuDevice& device, SDL_Renderer* r) : device_(device), r_(r) {}
    void begin() {
        v_.clear();
        runs_.clear();
        sent_ = 0;
        open_ = false;
    }
    void quad(SDL_Texture* tex, SDL_BlendMode blend, const Vec2 p[4], const Vec2 uv[4], SDL_Color c) {
        if (!open_ || runs_.back().tex != tex || runs_.back().blend != blend) {
            flush();
            runs_.push_back({tex, blend, v_.size()});
            open_ = true;
        }
        for (int k = 0; k < 4; ++k) v_.push_back(SDL_Vertex{{p[k].x, p[k].y}, c, {uv[k].x, uv[k].y}});
    }
    /// Sends the runs not sent yet.
    void flush() {
        for (; sent_ < runs_.size(); ++sent_) send(sent_);
    }
    /// When the run being filled samples `tex`, sends it and starts a new run with the next quad.
    void cutIfUsing(SDL_Texture* tex) {
        if (!open_ || runs_.back().tex != tex) return;
        flush();
        open_ = false;
    }
    /// Sends every run of the frame again (after a change of render target).
    void replay() {
        for (std::size_t k = 0; k < runs_.size(); ++k) send(k);
    }
    int drawCalls() const { return static_cast<int>(runs_.size()); }

private:
    struct Run {
        SDL_Texture* tex;
        SDL_BlendMode blend;
        std::size_t firstVertex;
    };
    void send(std::size_t k) {
        const Run& run = runs_[k];
        const std::size_t endV = k + 1 < runs_.size() ? runs_[k + 1].firstVertex : v_.size();
        if (endV == run.firstVertex) return;
        // Every run numbers its quads' corners from 0, so one list of indices serves them all.
        const std::size_t quads = (endV - run.firstVertex) / 4;
        for (std::size_t q = quadIndices_.size() / 6; q < quads; ++q) {
            const int b = static_cast<int>(q * 4);
            quadIndices_.insert(quadIndices_.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
        }
        if (run.tex) SDL_SetTextureBlendMode(run.tex, run.blend);
        else SDL_SetRenderDrawBlendMode(r_, run.blend);
        if (SDL_RenderGeometry(r_, run.tex, v_.data() + run.firstVertex, static_cast<int>(endV - run.firstVertex),
                               quadIndices_.data(), static_cast<int>(quads * 6)) != 0)
            device_.reportFailure("drawing", std::string("SdlRenderer: drawing failed: ") + SDL_GetError());
    }
    GpuDevice& device_;
    SDL_Renderer* r_;
    std::vector<SDL_Vertex> v_;
    std::vector<int> quadIndices_; // 0 1 2 0 2 3, 4 5 6 4 6 7, ...
    std::vector<Run> runs_;
    std::size_t sent_ = 0;
    bool open_ = false; // quads may join the last run
};

// ---------------------------------------------------------------------------------------------

GpuDevice::GpuDevice(const RenderOptions& options) : options_(options) {
    if (options_.width <= 0 || options_.height <= 0)
        throw GameError("view size must be positive, got " + std::to_string(options_.width) + "x" +
                        std::to_string(options_.height));
    width_ = options_.width;
    height_ = options_.height;
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    try {
        openVideo();
        createRenderer();
    } catch (...) {
        release();
        throw;
    }
}

GpuDevice::~GpuDevice() { release(); }

void GpuDevice::release() {
    destroyRenderer();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (videoInited_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (eventsInited_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    videoInited_ = eventsInited_ = false;
}

void GpuDevice::openVideo() {
    if (!options_.headless) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw GameError(std::string("cannot open a display: ") + SDL_GetError());
        videoInited_ = true;
        if (const char* drv = SDL_GetCurrentVideoDriver();
            drv && (std::string(drv) == "offscreen" || std::string(drv) == "dummy"))
            Log::info(std::string("SdlRenderer: no display (video driver ") + drv + "): the window is drawn offscreen");
        return;
    }
    // The offscreen video driver gives an EGL context without a display; then an OpenGL renderer
    // draws into a target texture. Without GL the software renderer draws into memory.
    if (!options_.software) {
        // Offscreen even when a display exists (no window flashes up); the hint is only for this start.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        videoInited_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!videoInited_) noGl_ = SDL_GetError();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    } else {
        noGl_ = "software rendering asked for";
    }
    if (!videoInited_ && SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) eventsInited_ = true;
}

void GpuDevice::createRenderer() {
    if (options_.headless) createHeadlessRenderer();
    else createWindowRenderer();
    batch_ = std::make_unique<Batcher>(*this, renderer_);
    setUpView();
}

void GpuDevice::createHeadlessRenderer() {
    if (noGl_.empty()) {
        window_ = SDL_CreateWindow("", 0, 0, width_, height_, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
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

void GpuDevice::createWindowRenderer() {
    if (!window_) {
        window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width_,
                                   height_, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
        if (!window_) throw GameError(std::string("cannot open a window: ") + SDL_GetError());
    }
    Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
    if (options_.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
    renderer_ = SDL_CreateRenderer(window_, -1, flags);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) throw GameError(std::string("cannot create a renderer: ") + SDL_GetError());
    SDL_GetRendererOutputSize(renderer_, &width_, &height_);
}

void GpuDevice::destroyRenderer() {
    batch_.reset();
    destroyRetired();
    if (target_) SDL_DestroyTexture(target_);
    target_ = nullptr;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (softwareSurface_) SDL_FreeSurface(softwareSurface_);
    softwareSurface_ = nullptr;
    // Offscreen, the hidden window only carries the GL context; a window belongs to the view.
    if (options_.headless && window_) SDL_DestroyWindow(window_);
    if (options_.headless) window_ = nullptr;
    glFlush_ = nullptr;
    frameDrawn_ = false;
}

bool GpuDevice::inWindow() const { return window_ && !options_.headless; }

// The target of the view's size; headless frames are drawn into it, a window makes it when a
// read-back needs it.
void GpuDevice::createTarget() {
    if (target_) SDL_DestroyTexture(target_);
    filterForNewImages(FilterMode::Point); // shown 1:1
    target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width_, height_);
    if (!target_) throw GameError(std::string("cannot create the frame target: ") + SDL_GetError());
}

void GpuDevice::setUpView() {
    if (inWindow()) {
        if (target_) SDL_DestroyTexture(target_);
        target_ = nullptr;
    } else {
        createTarget();
    }
    frameDrawn_ = false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) driver_ = info.name;
}

Vec2i GpuDevice::windowSize() const {
    int w = width_, h = height_;
    if (window_) SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

void GpuDevice::setTitle(const std::string& title) {
    if (inWindow()) SDL_SetWindowTitle(window_, title.c_str());
}

std::string GpuDevice::title() const { return inWindow() ? SDL_GetWindowTitle(window_) : ""; }

bool GpuDevice::setFullscreen(bool on) {
    if (!inWindow()) return false;
    // The desktop's own mode: no change of the display's resolution, the view takes the display's size.
    return SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

bool GpuDevice::fullscreen() const {
    return inWindow() && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

bool GpuDevice::resizeReplacesImages() const { return softwareSurface_ != nullptr; }

void GpuDevice::resizeTo(int w, int h) {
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
        batch_ = std::make_unique<Batcher>(*this, renderer_);
    }
    setUpView();
}

void GpuDevice::resize(int w, int h) {
    if (inWindow()) {
        SDL_SetWindowSize(window_, w, h);
        int ow, oh;
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
        resizeTo(ow, oh);
    } else {
        resizeTo(w, h);
    }
}

bool GpuDevice::followWindow() {
    if (!inWindow()) return false;
    int w, h;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    if (w <= 0 || h <= 0 || (w == width_ && h == height_)) return false;
    resizeTo(w, h);
    return true;
}

// ---- images ----

GpuDevice::Image GpuDevice::createImage(int w, int h, FilterMode filter, const std::uint8_t* rgba) {
    filterForNewImages(filter);
    SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!tex) return nullptr;
    ++liveImages_;
    if (rgba) SDL_UpdateTexture(tex, nullptr, rgba, w * 4);
    return tex;
}

GpuDevice::Image GpuDevice::imageFromSurface(SDL_Surface* surface) {
    filterForNewImages(FilterMode::Bilinear);
    SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer_, surface);
    if (tex) ++liveImages_;
    return tex;
}

void GpuDevice::writeImage(Image image, int x, int y, int w, int h, const std::uint8_t* rgba, int pitch) {
    const SDL_Rect room{x, y, w, h};
    SDL_UpdateTexture(image, &room, rgba, pitch);
}

void GpuDevice::releaseImage(Image image) {
    if (image) retired_.push_back(image);
}

void GpuDevice::destroyRetired() {
    for (Image image : retired_) SDL_DestroyTexture(image);
    liveImages_ -= retired_.size();
    retired_.clear();
}

std::string GpuDevice::lastError() { return SDL_GetError(); }

// ---- frames ----

void GpuDevice::clear() {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, background_.r, background_.g, background_.b, 255);
    SDL_RenderClear(renderer_);
}

void GpuDevice::beginFrame(const Color& background) {
    ++frame_;
    batch_->begin();
    destroyRetired(); // no run of the last frame is sent again now
    reportLeftOut();
    frameDrawn_ = false;
    drawing_ = true;
    background_ = toRgba8(background);
    SDL_SetRenderTarget(renderer_, inWindow() ? nullptr : target_);
    clear();
}

void GpuDevice::quad(Image image, BlendMode blend, const Vec2 p[4], const Vec2 uv[4], Rgba8 c) {
    batch_->quad(image, toSdl(blend), p, uv, SDL_Color{c.r, c.g, c.b, c.a});
}

void GpuDevice::cutIfUsing(Image image) { batch_->cutIfUsing(image); }

int GpuDevice::drawCalls() const { return batch_ ? batch_->drawCalls() : 0; }

void GpuDevice::endFrame() {
    batch_->flush();
    frameDrawn_ = true;
    drawing_ = false;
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

std::vector<std::uint8_t> GpuDevice::read() {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
    // Leaves the last frame in the target: headless it is there already; a window draws it again.
    if (inWindow()) {
        if (!target_) createTarget();
        SDL_SetRenderTarget(renderer_, target_);
        clear();
        if (frameDrawn_) batch_->replay();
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

void GpuDevice::finish() {
    std::uint8_t px[4];
    const SDL_Rect one{0, 0, 1, 1};
    SDL_SetRenderTarget(renderer_, inWindow() ? nullptr : target_);
    SDL_RenderReadPixels(renderer_, &one, SDL_PIXELFORMAT_RGBA32, px, 4);
    SDL_SetRenderTarget(renderer_, nullptr);
}

// ---- failures ----

void GpuDevice::reportFailure(const std::string& kind, const std::string& text) {
    auto [it, first] = failures_.try_emplace(kind);
    if (first) {
        it->second.since = frame_;
        Log::error(text);
        return;
    }
    ++it->second.leftOut;
    it->second.last = text;
}

// The kinds whose quiet time is over: one line for what was left out, or the kind is forgotten.
void GpuDevice::reportLeftOut() {
    for (auto it = failures_.begin(); it != failures_.end();) {
        Failures& f = it->second;
        if (frame_ - f.since < kReportFrames) {
            ++it;
        } else if (f.leftOut == 0) {
            it = failures_.erase(it);
        } else {
            Log::error(f.last + " (" + std::to_string(f.leftOut) + " more like this in the last " +
                       std::to_string(frame_ - f.since) + " frames)");
            f.since = frame_;
            f.leftOut = 0;
            ++it;
        }
    }
}

} // namespace gv
