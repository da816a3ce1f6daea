// What both drawing devices share: the frame's vertices, indices and runs, the images let go of,
// the failure lines, SDL's video, and the choice of device.
#include "platform/backend/gpu_device.hpp"

#include "platform/core/game_error.hpp"
#include "platform/core/log.hpp"

#include <SDL.h>

#include <algorithm>

namespace gv {

// Our own OpenGL device (gl_device.cpp): null, with the reason in `whyNot`, when OpenGL cannot
// start for the options; SDL's renderer (sdl_render_device.cpp) draws then.
std::unique_ptr<GpuDevice> openGlDevice(const RenderOptions& options, std::string& whyNot);
std::unique_ptr<GpuDevice> openSdlRenderDevice(const RenderOptions& options);

Rgba8 toRgba8(const Color& c) {
    auto b = [](float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

GpuDevice::GpuDevice(const RenderOptions& options) : options_(options) {
    if (options_.width <= 0 || options_.height <= 0)
        throw GameError("view size must be positive, got " + std::to_string(options_.width) + "x" +
                        std::to_string(options_.height));
    width_ = options_.width;
    height_ = options_.height;
}

// Destroys no image and closes no video: destroyImage is pure virtual here and the derived part is
// already gone, so a device has to call destroyRetired and closeVideo in its own destructor.
GpuDevice::~GpuDevice() = default;

void GpuDevice::openVideo() {
    // With these two hints off SDL makes no mouse events from touches and no touches from the
    // mouse, so one press does not arrive twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    if (!options_.headless) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw GameError(std::string("cannot open a display: ") + SDL_GetError());
        videoInited_ = true;
        if (const char* drv = SDL_GetCurrentVideoDriver();
            drv && (std::string(drv) == "offscreen" || std::string(drv) == "dummy"))
            Log::info(std::string("SdlRenderer: no display (video driver ") + drv + "): the window is drawn offscreen");
        return;
    }
    // The offscreen video driver gives an EGL context without a display. Without it drawing goes
    // to SDL's software renderer, which needs only SDL's events.
    if (!options_.software) {
        // Offscreen even when a display exists (no window flashes up); the hint is only for this start.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        videoInited_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        // Not thrown, unlike the windowed case: headless drawing can go on without OpenGL, and the
        // reason is kept for later.
        if (!videoInited_) noGl_ = SDL_GetError();
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    } else {
        noGl_ = "software rendering asked for";
    }
    // SDL's video subsystem starts events by itself, so events are started alone only when video
    // is not up.
    if (!videoInited_ && SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) eventsInited_ = true;
}

// Gives back only what openVideo started, as SDL counts each subsystem's starts; the cleared flags
// make a second call do nothing.
void GpuDevice::closeVideo() {
    if (videoInited_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (eventsInited_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    videoInited_ = eventsInited_ = false;
}

// ---- the window ----

void GpuDevice::setTitle(const std::string& title) {
    if (inWindow()) SDL_SetWindowTitle(window_, title.c_str());
}

std::string GpuDevice::title() const { return inWindow() ? SDL_GetWindowTitle(window_) : ""; }

bool GpuDevice::setFullscreen(bool on) {
    if (!inWindow()) return false;
    // The desktop's own mode: no change of the display's resolution, the view takes the display's size.
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) return true;
    lastError_ = SDL_GetError();
    return false;
}

bool GpuDevice::fullscreen() const {
    // SDL's desktop flag contains the plain fullscreen bit, so testing for non-zero is true for
    // either kind of fullscreen.
    return inWindow() && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// ---- the surface ----

void GpuDevice::loseSurface() {
    if (lost_) return;
    dropGpu();
    runs_.clear(); // their images are gone
    sent_ = 0;
    // polygon reads runs_.back() whenever open_ is set, which is invalid on the list just emptied.
    open_ = false;
    frameDrawn_ = false;
    lost_ = true;
}

void GpuDevice::restoreSurface() {
    if (!lost_) return;
    try {
        makeGpu();
    } catch (...) {
        // makeGpu may have failed halfway; what it made is dropped and lost_ stays set, so
        // restoreSurface can be called again.
        dropGpu();
        throw;
    }
    lost_ = false;
}

void GpuDevice::takeSize(int w, int h) {
    if (w <= 0 || h <= 0) throw GameError("view size must be positive");
    width_ = w;
    height_ = h;
}

Vec2i GpuDevice::windowSize() const {
    int w = width_, h = height_;
    if (inWindow()) SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

void GpuDevice::resize(int w, int h) {
    if (!inWindow()) {
        resizeTo(w, h);
        return;
    }
    SDL_SetWindowSize(window_, w, h);
    // The size is asked back, not taken from w and h: the window system may grant another one, and
    // on a high-density display the pixels outnumber the window's units.
    const Vec2i d = drawableSize();
    resizeTo(d.x, d.y);
}

bool GpuDevice::followWindow() {
    if (!inWindow()) return false;
    const Vec2i d = drawableSize();
    // An empty drawable size is ignored and the old view size kept, since resizeTo needs a
    // positive one.
    if (d.x <= 0 || d.y <= 0 || (d.x == width_ && d.y == height_)) return false;
    resizeTo(d.x, d.y);
    return true;
}

// ---- images ----

GpuDevice::Image GpuDevice::imageFromSurface(SDL_Surface* surface) {
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    if (!rgba) {
        lastError_ = SDL_GetError();
        return nullptr;
    }
    Image image = nullptr;
    // createImage takes no pitch, so only tightly packed rows can go straight in: 3 texels must
    // take 12 bytes. With padded rows the image is made empty and filled by writeImage, which is
    // told the pitch.
    if (rgba->pitch == rgba->w * 4) {
        image = createImage(rgba->w, rgba->h, FilterMode::Bilinear, static_cast<const std::uint8_t*>(rgba->pixels));
    } else if ((image = createImage(rgba->w, rgba->h, FilterMode::Bilinear, nullptr))) {
        writeImage(image, 0, 0, rgba->w, rgba->h, static_cast<const std::uint8_t*>(rgba->pixels), rgba->pitch);
    }
    SDL_FreeSurface(rgba);
    return image;
}

// Null is ignored. An image must be released only once: a second entry would be destroyed twice
// and lower liveImages_ twice.
void GpuDevice::releaseImage(Image image) {
    if (image) retired_.push_back(image);
}

void GpuDevice::destroyRetired() {
    for (Image image : retired_) destroyImage(image);
    liveImages_ -= retired_.size();
    retired_.clear();
}

// ---- frames ----

void GpuDevice::beginFrame(const Color& background) {
    ++frame_;
    // Kept before the counts are zeroed, for frameChanged to compare with.
    lastVertexCount_ = vertexCount_;
    lastIndexCount_ = indexCount_;
    vertexCount_ = indexCount_ = 0;
    changed_ = false;
    runs_.clear();
    sent_ = 0;
    open_ = false;
    destroyRetired(); // no run of the last frame is sent again now
    reportLeftOut();
    frameDrawn_ = false;
    drawing_ = true;
    background_ = toRgba8(background);
    background_.a = 255;
    startFrame(background_);
}

// Appends n vertices and n - 2 triangles, so a quad takes 4 vertices and 6 indices: 0 1 2, 0 2 3.
// Fewer than 3 corners draw nothing, which also keeps n - 2 from going negative.
void GpuDevice::polygon(Image image, BlendMode blend, int n, const Vec2 p[], const Vec2 uv[], Rgba8 c) {
    if (n < 3) return;
    if (!open_ || runs_.back().image != image || runs_.back().blend != blend) {
        runs_.push_back({image, blend, static_cast<std::uint32_t>(vertexCount_), static_cast<std::uint32_t>(indexCount_)});
        open_ = true;
    }
    // Written over the last frame's, noting whether anything differs.
    const std::size_t vEnd = vertexCount_ + static_cast<std::size_t>(n), iEnd = indexCount_ + 3 * static_cast<std::size_t>(n - 2);
    // The arrays only grow; a shorter frame leaves older data behind its counts, so vertexCount_
    // and not size() marks the end.
    if (vertices_.size() < vEnd) {
        vertices_.resize(vEnd);
        changed_ = true;
    }
    if (indices_.size() < iEnd) {
        indices_.resize(iEnd);
        changed_ = true;
    }
    // Indices count from the run's first vertex: the second quad of a run gets 4 5 6, 4 6 7, while
    // a quad that opens a run starts at 0 again.
    const auto first = static_cast<std::uint32_t>(vertexCount_ - runs_.back().firstVertex);
    bool differs = false;
    for (int k = 0; k < n; ++k) {
        Vertex& v = vertices_[vertexCount_ + static_cast<std::size_t>(k)];
        const Vertex w{p[k].x, p[k].y, c, uv[k].x, uv[k].y};
        differs = differs || v.x != w.x || v.y != w.y || !(v.colour == w.colour) || v.u != w.u || v.v != w.v;
        v = w;
    }
    std::uint32_t* idx = indices_.data() + indexCount_;
    for (int k = 1; k + 1 < n; ++k, idx += 3) {
        const std::uint32_t fan[3] = {first, first + static_cast<std::uint32_t>(k), first + static_cast<std::uint32_t>(k) + 1};
        differs = differs || idx[0] != fan[0] || idx[1] != fan[1] || idx[2] != fan[2];
        idx[0] = fan[0];
        idx[1] = fan[1];
        idx[2] = fan[2];
    }
    // Covers vertices and indices only, not a run's image or blend mode. After frames of two
    // quads, one, then the same two, nothing differs here, and frameChanged notices by the counts.
    changed_ = changed_ || differs;
    vertexCount_ = vEnd;
    indexCount_ = iEnd;
}

void GpuDevice::cutIfUsing(Image image) {
    if (!open_) return;
    bool used = false;
    for (std::size_t k = sent_; k < runs_.size() && !used; ++k) used = runs_[k].image == image;
    if (!used) return;
    // Every waiting run goes, not just those using the image, so the drawing order is kept.
    send(sent_, runs_.size());
    sent_ = runs_.size();
    open_ = false; // the next polygon starts a run of its own, sent later
}

void GpuDevice::endFrame() {
    if (sent_ < runs_.size()) send(sent_, runs_.size());
    // The runs themselves stay, for replay to draw them again.
    sent_ = runs_.size();
    frameDrawn_ = true;
    drawing_ = false;
    present();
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
        // With one failure in every frame from frame 100 on, the first is logged at once; at the
        // start of frame 400 the difference is 300 and one line stands for the 299 from frames 101
        // to 399.
        if (frame_ - f.since < kReportFrames) {
            ++it;
        } else if (f.leftOut == 0) {
            // Once forgotten, the kind's next failure counts as a first one and is logged at once.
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

std::unique_ptr<GpuDevice> openGpuDevice(const RenderOptions& options) {
    if (options.width <= 0 || options.height <= 0)
        throw GameError("view size must be positive, got " + std::to_string(options.width) + "x" +
                        std::to_string(options.height));
    std::string whyNot = "software rendering asked for";
    // OpenGL is passed over here only when both options are set; a window with software drawing
    // still asks openGlDevice first.
    if (!(options.headless && options.software)) {
        if (auto gl = openGlDevice(options, whyNot)) return gl;
        Log::info("SdlRenderer: drawing through SDL's renderer (" + whyNot + ")");
    }
    return openSdlRenderDevice(options);
}

} // namespace gv
