// The SDL2 backend: each frame's quads are sent with SDL_RenderGeometry, one call per run of
// quads that share a texture and a blend mode. Headless, frames are drawn into a target texture
// that screenshots read. In a window they are drawn straight into the window; the frame's runs
// are kept until the next frame, so a read-back replays them into a target of the same size.
#include "platform/backend/sdl_renderer.hpp"

#include "platform/backend/atlas.hpp"
#include "platform/backend/sdl_input.hpp"
#include "platform/components/texture.hpp"
#include "platform/core/draw.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/io/resources.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <unordered_map>
#include <utility>


namespace gv {
namespace {

constexpr std::uint64_t kTextKeepFrames = 120; // unused text textures are dropped after this
constexpr int kSoftDotSize = 64;
// Pictures up to kAtlasMaxSide a side share atlas pages of kAtlasPage texels a side (16 MB each),
// so quads of different pictures go out in one draw call.
constexpr int kAtlasPage = 2048;
constexpr int kAtlasMaxSide = 1024;

SDL_Color toSdl(const Color& c) {
    auto b = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

SDL_BlendMode toSdl(BlendMode b) { return b == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND; }

// The frame's quads as runs of one texture and blend mode. A run goes to SDL when the next one
// starts; all runs stay until the next frame begins, so the frame can be drawn again.
class Batcher {
public:
    explicit Batcher(SDL_Renderer* r) : r_(r) {}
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
    /// When the run being filled samples `tex`, sends it and starts a new run with the next quad
    /// (before `tex` changes, so the quads queued so far draw what they were given).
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
                               quadIndices_.data(), static_cast<int>(quads * 6)) != 0 &&
            !warned_) {
            warned_ = true;
            Log::error(std::string("SdlRenderer: drawing failed: ") + SDL_GetError());
        }
    }
    SDL_Renderer* r_;
    std::vector<SDL_Vertex> v_;
    std::vector<int> quadIndices_; // 0 1 2 0 2 3, 4 5 6 4 6 7, ...
    std::vector<Run> runs_;
    std::size_t sent_ = 0;
    bool open_ = false; // quads may join the last run
    bool warned_ = false;
};

} // namespace

// ---------------------------------------------------------------------------------------------

struct SdlRenderer::Impl : DrawContext {
    RenderOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* softwareSurface = nullptr; // headless without GL
    SDL_Texture* target = nullptr;          // headless: every frame; window: made for read-backs
    int width = 0, height = 0;
    bool videoInited = false, eventsInited = false, ttfInited = false;
    std::string driver;
    SdlInputMapper input;
    std::uint64_t frame = 0;
    SDL_Color background{0, 0, 0, 255};
    bool frameDrawn = false; // the runs of the last frame are kept (a read-back may replay them)
    bool drawing = false;    // between beginFrame and endFrame

    // One GPU copy per pixel store and filter: textures sharing their pixels share it.
    struct GpuKey {
        const Texture::Store* store;
        FilterMode filter;
        bool operator==(const GpuKey&) const = default;
    };
    struct GpuKeyHash {
        std::size_t operator()(const GpuKey& k) const {
            return std::hash<const void*>()(k.store) ^ (static_cast<std::size_t>(k.filter) << 1);
        }
    };
    struct GpuTexture {
        std::weak_ptr<Texture::Store> source;
        SDL_Texture* tex = nullptr;  // its own texture, or the atlas page it lies on
        int atlas = -1;              // on an atlas page: which atlas, and its room there (the
        ShelfPacker::Place place;    // picture inside a 1-texel border)
        Vec2 uvScale{1, 1}, uvOffset{0, 0}; // the picture's texture coordinates -> tex's
        std::uint64_t version = 0;
        SDL_Texture* silhouette = nullptr;
        std::uint64_t silhouetteVersion = 0;
    };
    std::unordered_map<GpuKey, GpuTexture, GpuKeyHash> textures;
    // The texture of the last quad: consecutive quads of one texture skip the look-up.
    struct LastUsed {
        const Texture::Store* store = nullptr;
        FilterMode filter = FilterMode::Bilinear;
        std::uint64_t version = 0;
        GpuTexture* gpu = nullptr;
    } last;
    // Atlas pages, one set per filter (the filter belongs to the GPU texture).
    struct Atlas {
        ShelfPacker packer{kAtlasPage};
        std::vector<SDL_Texture*> pages;
    };
    Atlas atlases[2]; // by FilterMode
    bool atlasOn = false; // not on the software renderer, whose sampler maps 0..1 onto 0..size-1
    struct TextTexture {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        float lineSkip = 0;
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<std::string, TextTexture> texts;
    std::map<int, TTF_Font*> fonts;
    bool fontFailed = false;
    std::string fontPath; // found in the content at the first text
    SDL_Texture* softDot = nullptr;
    std::unique_ptr<Batcher> batch;
    std::vector<std::uint8_t> bordered; // a picture with its border, on its way to an atlas page
    struct {
        Color color{1, 1, 1, 1};
        SDL_Color bytes{255, 255, 255, 255};
    } lastTint;

    explicit Impl(const RenderOptions& o) : options(o) {
        if (options.width <= 0 || options.height <= 0)
            throw GameError("view size must be positive, got " + std::to_string(options.width) + "x" +
                            std::to_string(options.height));
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        try {
            if (options.headless) startHeadless();
            else startWindow();
            if (TTF_Init() == 0) ttfInited = true;
            else Log::error(std::string("SdlRenderer: text drawing unavailable: ") + TTF_GetError());
            batch = std::make_unique<Batcher>(renderer);
            createSoftDot();
            // The software renderer maps texture coordinates onto 0..size-1: a part of a picture
            // drawn alone would sample differently from the whole.
            atlasOn = options.packPictures && driver != "software";
            visiblePartsOnly_ = options.trimMargins && driver != "software";
        } catch (...) {
            release();
            throw;
        }
    }
    ~Impl() override { release(); }

    void release() {
        releaseTextures();
        for (auto& [k, t] : texts) SDL_DestroyTexture(t.tex);
        texts.clear();
        for (auto& [s, f] : fonts) TTF_CloseFont(f);
        fonts.clear();
        if (ttfInited) TTF_Quit();
        ttfInited = false;
        if (softDot) SDL_DestroyTexture(softDot);
        softDot = nullptr;
        if (target) SDL_DestroyTexture(target);
        target = nullptr;
        if (renderer) SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        if (softwareSurface) SDL_FreeSurface(softwareSurface);
        softwareSurface = nullptr;
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
        if (videoInited) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (eventsInited) SDL_QuitSubSystem(SDL_INIT_EVENTS);
        videoInited = eventsInited = false;
    }

    // Every picture's GPU copy and the atlas pages (the renderer goes, or is replaced).
    void releaseTextures() {
        for (auto& [k, g] : textures) dropGpu(g);
        textures.clear();
        last = {};
        for (Atlas& a : atlases) {
            for (SDL_Texture* page : a.pages) SDL_DestroyTexture(page);
            a = Atlas{};
        }
    }

    static int driverIndex(const char* name) {
        for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
            SDL_RendererInfo info;
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string(info.name) == name) return i;
        }
        return -2;
    }

    void startHeadless() {
        width = options.width;
        height = options.height;
        // The offscreen video driver gives an EGL context without a display; then an OpenGL
        // renderer draws into a target texture. Without GL the software renderer draws into memory.
        std::string why = "software rendering asked for";
        bool video = false;
        if (!options.software) {
            // Offscreen even when a display exists (no window flashes up); the hint is only for this start.
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
            video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
            if (!video) why = SDL_GetError();
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        }
        if (video) {
            videoInited = true;
            window = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
            if (window) {
                for (const char* name : {"opengl", "opengles2"}) {
                    const int idx = driverIndex(name);
                    if (idx < 0) continue;
                    renderer = SDL_CreateRenderer(window, idx, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
                    if (renderer) break;
                    why = SDL_GetError();
                }
                if (!renderer) {
                    SDL_DestroyWindow(window);
                    window = nullptr;
                }
            } else {
                why = SDL_GetError();
            }
        }
        if (!renderer) {
            if (!options.software)
                Log::info("SdlRenderer: no OpenGL for offscreen drawing (" + why + "); using the software renderer");
            if (!videoInited && SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) eventsInited = true;
            softwareSurface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
            if (!softwareSurface) throw GameError(std::string("cannot create the offscreen surface: ") + SDL_GetError());
            renderer = SDL_CreateSoftwareRenderer(softwareSurface);
            if (!renderer) throw GameError(std::string("cannot create a software renderer: ") + SDL_GetError());
        }
        setUpView();
    }

    void startWindow() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            throw GameError(std::string("cannot open a display: ") + SDL_GetError());
        videoInited = true;
        if (const char* drv = SDL_GetCurrentVideoDriver(); drv && (std::string(drv) == "offscreen" || std::string(drv) == "dummy"))
            Log::info(std::string("SdlRenderer: no display (video driver ") + drv + "): the window is drawn offscreen");
        window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                  options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
        if (!window) throw GameError(std::string("cannot open a window: ") + SDL_GetError());
        Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
        if (options.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
        renderer = SDL_CreateRenderer(window, -1, flags);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer) throw GameError(std::string("cannot create a renderer: ") + SDL_GetError());
        SDL_GetRendererOutputSize(renderer, &width, &height);
        setUpView();
    }

    bool inWindow() const { return window && !options.headless; }

    // The target of the view's size; headless frames are drawn into it, a window makes it when a
    // read-back needs it.
    void createTarget() {
        if (target) SDL_DestroyTexture(target);
        filterForNewTextures(FilterMode::Point); // shown 1:1
        target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
        if (!target) throw GameError(std::string("cannot create the frame target: ") + SDL_GetError());
    }

    void setUpView() {
        if (inWindow()) {
            if (target) SDL_DestroyTexture(target);
            target = nullptr;
        } else {
            createTarget();
        }
        frameDrawn = false;
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer, &info) == 0) driver = info.name;
        int ww = width, wh = height;
        if (window) SDL_GetWindowSize(window, &ww, &wh);
        input.setGeometry({width, height}, {ww, wh});
    }

    void resizeTo(int w, int h) {
        if (w <= 0 || h <= 0) throw GameError("view size must be positive");
        if (w == width && h == height) return;
        width = w;
        height = h;
        if (softwareSurface) {
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
            SDL_FreeSurface(softwareSurface);
            // Textures belong to the renderer being replaced.
            for (auto& [k, g] : textures) g.tex = g.silhouette = nullptr;
            textures.clear();
            last = {};
            for (Atlas& a : atlases) a = Atlas{};
            texts.clear();
            softDot = nullptr;
            target = nullptr;
            softwareSurface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
            renderer = softwareSurface ? SDL_CreateSoftwareRenderer(softwareSurface) : nullptr;
            if (!renderer) throw GameError(std::string("cannot resize the offscreen view: ") + SDL_GetError());
            batch = std::make_unique<Batcher>(renderer);
            createSoftDot();
        }
        setUpView();
    }

    void createSoftDot() {
        std::vector<std::uint8_t> px(kSoftDotSize * kSoftDotSize * 4);
        for (int y = 0; y < kSoftDotSize; ++y)
            for (int x = 0; x < kSoftDotSize; ++x) {
                const float dx = (x + 0.5f) / kSoftDotSize * 2 - 1, dy = (y + 0.5f) / kSoftDotSize * 2 - 1;
                const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
                const float a = std::pow(1 - d, 1.6f); // bright core, soft edge
                std::uint8_t* p = &px[static_cast<std::size_t>((y * kSoftDotSize + x) * 4)];
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<std::uint8_t>(std::clamp(a, 0.0f, 1.0f) * 255);
            }
        filterForNewTextures(FilterMode::Bilinear);
        softDot = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kSoftDotSize, kSoftDotSize);
        if (!softDot) throw GameError(std::string("cannot create a texture: ") + SDL_GetError());
        SDL_UpdateTexture(softDot, nullptr, px.data(), kSoftDotSize * 4);
    }

    // ---- textures ----

    // The filter is chosen at creation (SDL_SetTextureScaleMode binds the texture behind the GL
    // renderer's back, so a queued draw could sample the wrong one).
    static void filterForNewTextures(FilterMode f) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, f == FilterMode::Point ? "nearest" : "linear");
    }

    SDL_Texture* upload(const Texture& t, const std::uint8_t* px) {
        filterForNewTextures(t.filterMode);
        SDL_Texture* tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t.width(), t.height());
        if (!tex) {
            Log::error("SdlRenderer: cannot upload texture " + t.name + ": " + SDL_GetError());
            return nullptr;
        }
        SDL_UpdateTexture(tex, nullptr, px, t.width() * 4);
        return tex;
    }

    GpuTexture* entry(const Texture& t) {
        if (t.width() <= 0 || t.height() <= 0) return nullptr;
        const auto& store = t.store();
        auto& g = textures[GpuKey{store.get(), t.filterMode}];
        // A new store at a reused address (weak pointers to different owners differ in order).
        if (g.source.owner_before(store) || store.owner_before(g.source) || g.source.expired()) {
            dropGpu(g);
            g = GpuTexture{};
            g.source = store;
        }
        return &g;
    }

    // Lets go of a picture's GPU copy: its own texture, or its room on an atlas page.
    void dropGpu(GpuTexture& g) {
        if (g.atlas >= 0) atlases[g.atlas].packer.release(g.place);
        else if (g.tex) SDL_DestroyTexture(g.tex);
        if (g.silhouette) SDL_DestroyTexture(g.silhouette);
        g.tex = g.silhouette = nullptr;
        g.atlas = -1;
        g.place = {};
    }

    // Puts the picture on an atlas page, inside a border that repeats its edge texels, so a
    // bilinear sample at its edge reads what the edge of a texture of its own would give.
    bool toAtlas(const Texture& t, GpuTexture& g) {
        const int index = t.filterMode == FilterMode::Point ? 0 : 1;
        Atlas& a = atlases[index];
        const int w = t.width(), h = t.height();
        const bool rewrite = g.atlas == index && g.place.w >= w + 2 && g.place.h >= h + 2;
        if (!rewrite) {
            // New room: the old copy goes (a picture that grew gives its old room back; its
            // silhouette is of the old pixels too).
            dropGpu(g);
            g.place = a.packer.place(w + 2, h + 2);
            if (g.place.page < 0) return false;
            while (static_cast<int>(a.pages.size()) <= g.place.page) {
                filterForNewTextures(t.filterMode);
                SDL_Texture* page = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kAtlasPage, kAtlasPage);
                if (!page) {
                    Log::error(std::string("SdlRenderer: cannot create an atlas page: ") + SDL_GetError());
                    a.packer.release(g.place);
                    g.place = {};
                    return false;
                }
                a.pages.push_back(page);
            }
            g.atlas = index;
        }
        SDL_Texture* page = a.pages[static_cast<std::size_t>(g.place.page)];
        if (rewrite) batch->cutIfUsing(page); // quads queued before the change keep the old pixels
        const std::uint8_t* px = t.pixels().data();
        const std::size_t row = static_cast<std::size_t>(w + 2) * 4;
        bordered.resize(row * static_cast<std::size_t>(h + 2));
        for (int y = 0; y < h + 2; ++y) {
            const std::uint8_t* from = px + static_cast<std::size_t>(std::clamp(y - 1, 0, h - 1)) * w * 4;
            std::uint8_t* to = bordered.data() + static_cast<std::size_t>(y) * row;
            std::memcpy(to + 4, from, static_cast<std::size_t>(w) * 4);
            std::memcpy(to, from, 4);
            std::memcpy(to + row - 4, from + static_cast<std::size_t>(w - 1) * 4, 4);
        }
        const SDL_Rect room{g.place.x, g.place.y, w + 2, h + 2};
        SDL_UpdateTexture(page, &room, bordered.data(), static_cast<int>(row));
        g.tex = page;
        g.uvScale = {static_cast<float>(w) / kAtlasPage, static_cast<float>(h) / kAtlasPage};
        g.uvOffset = {static_cast<float>(g.place.x + 1) / kAtlasPage, static_cast<float>(g.place.y + 1) / kAtlasPage};
        return true;
    }

    GpuTexture* gpu(const Texture& t) {
        const Texture::Store* store = t.store().get();
        if (store == last.store && t.filterMode == last.filter && t.version() == last.version) return last.gpu;
        GpuTexture* g = entry(t);
        if (!g) return nullptr;
        if (!g->tex || g->version != t.version()) {
            const bool small = atlasOn && t.width() <= kAtlasMaxSide && t.height() <= kAtlasMaxSide;
            if (!small || !toAtlas(t, *g)) {
                dropGpu(*g);
                g->tex = upload(t, t.pixels().data());
                g->uvScale = {1, 1};
                g->uvOffset = {0, 0};
            }
            g->version = t.version();
        }
        if (!g->tex) return nullptr;
        last = {store, t.filterMode, t.version(), g};
        return g;
    }

    // White with the texture's alpha: drawn tinted, it is the sprite's silhouette in one colour.
    SDL_Texture* silhouette(const Texture& t) {
        GpuTexture* g = entry(t);
        if (!g) return nullptr;
        if (!g->silhouette || g->silhouetteVersion != t.version()) {
            if (g->silhouette) SDL_DestroyTexture(g->silhouette);
            std::vector<std::uint8_t> px = t.pixels();
            for (std::size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255;
            g->silhouette = upload(t, px.data());
            g->silhouetteVersion = t.version();
        }
        return g->silhouette;
    }

    void releaseDeadTextures() {
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.source.expired()) {
                dropGpu(it->second);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
        last = {};
        for (auto it = texts.begin(); it != texts.end();) {
            if (frame - it->second.lastUsed > kTextKeepFrames) {
                if (it->second.tex) SDL_DestroyTexture(it->second.tex);
                it = texts.erase(it);
            } else {
                ++it;
            }
        }
    }

    TTF_Font* font(int size) {
        size = std::clamp(size, 1, 512);
        if (auto it = fonts.find(size); it != fonts.end()) return it->second;
        if (!ttfInited || fontFailed) return nullptr;
        if (fontPath.empty()) {
            // The content names the font (fonts.json), so a phone and a desktop each find their own.
            try {
                if (!Engine::exists()) throw GameError("no engine to find the content's font");
                fontPath = Engine::current().resources().uiFont().string();
            } catch (const std::exception& e) {
                fontFailed = true;
                Log::error(std::string("SdlRenderer: no font for text: ") + e.what());
                return nullptr;
            }
        }
        TTF_Font* f = TTF_OpenFont(fontPath.c_str(), size);
        if (!f) {
            fontFailed = true;
            Log::error("SdlRenderer: cannot open the font " + fontPath + ": " + TTF_GetError());
            return nullptr;
        }
        fonts[size] = f;
        return f;
    }

    // White text (tinted when drawn), wrapped at `wrap` pixels (0: only at line breaks). A text that
    // cannot be drawn is remembered as failed (null texture) and logged once, not tried every frame.
    const TextTexture* rasterise(const std::string& s, int size, int wrap, TextAlign align) {
        if (s.empty()) return nullptr;
        std::string key = std::to_string(size) + '|' + std::to_string(wrap) + '|' + std::to_string(static_cast<int>(align)) + '|' + s;
        if (auto it = texts.find(key); it != texts.end()) {
            it->second.lastUsed = frame;
            return it->second.tex ? &it->second : nullptr;
        }
        TTF_Font* f = font(size);
        if (!f) return nullptr;
        TTF_SetFontWrappedAlign(f, align == TextAlign::Left ? TTF_WRAPPED_ALIGN_LEFT
                                   : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                               : TTF_WRAPPED_ALIGN_CENTER);
        SDL_Surface* surf = TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), SDL_Color{255, 255, 255, 255},
                                                           static_cast<Uint32>(std::max(0, wrap)));
        auto failed = [&](const std::string& why) -> const TextTexture* {
            Log::error("SdlRenderer: cannot draw the text \"" + s.substr(0, 64) +
                       (s.size() > 64 ? "...\" (" + std::to_string(s.size()) + " bytes)" : "\"") + ": " + why);
            texts[key] = TextTexture{nullptr, 0, 0, 0.0f, frame};
            return nullptr;
        };
        if (!surf) return failed(TTF_GetError());
        filterForNewTextures(FilterMode::Bilinear);
        SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer, surf);
        TextTexture tt{tex, surf->w, surf->h, static_cast<float>(TTF_FontLineSkip(f)), frame};
        SDL_FreeSurface(surf);
        if (!tex) return failed(SDL_GetError());
        return &(texts[key] = tt);
    }


    // ---- DrawContext: what renderables hand over ----

    void quad(const std::shared_ptr<Texture>& texture, const Vec2 p[4], const Vec2 uv[4], const Color& tint,
              BlendMode blend) override {
        if (!texture) {
            batch->quad(nullptr, toSdl(blend), p, uv, toSdl(tint));
            return;
        }
        const GpuTexture* g = gpu(*texture);
        if (!g) return;
        if (!(tint == lastTint.color)) lastTint = {tint, toSdl(tint)}; // most quads repeat the last tint
        if (g->atlas < 0) {
            batch->quad(g->tex, toSdl(blend), p, uv, lastTint.bytes);
            return;
        }
        const Vec2 mapped[4] = {uv[0] * g->uvScale + g->uvOffset, uv[1] * g->uvScale + g->uvOffset,
                                uv[2] * g->uvScale + g->uvOffset, uv[3] * g->uvScale + g->uvOffset};
        batch->quad(g->tex, toSdl(blend), p, mapped, lastTint.bytes);
    }

    void silhouetteQuad(const std::shared_ptr<Texture>& texture, const Vec2 p[4], const Vec2 uv[4],
                        const Color& tint) override {
        if (!texture) return;
        if (SDL_Texture* tex = silhouette(*texture)) batch->quad(tex, SDL_BLENDMODE_BLEND, p, uv, toSdl(tint));
    }

    void softDotQuad(const Vec2 p[4], const Color& tint, BlendMode blend) override {
        static const Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        if (softDot) batch->quad(softDot, toSdl(blend), p, uv, toSdl(tint));
    }

    std::optional<TextImage> text(const std::string& s, int sizePx, int wrap, TextAlign align) override {
        const TextTexture* tt = rasterise(s, sizePx, wrap, align);
        if (!tt) return std::nullopt;
        return TextImage{tt->tex, static_cast<float>(tt->w), static_cast<float>(tt->h), tt->lineSkip};
    }

    void textQuad(const TextImage& t, const Vec2 p[4], const Color& tint) override {
        static const Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        auto* tex = static_cast<SDL_Texture*>(const_cast<void*>(t.handle));
        if (tex) batch->quad(tex, SDL_BLENDMODE_BLEND, p, uv, toSdl(tint));
    }

    // ---- frames ----

    void clear() {
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, background.r, background.g, background.b, 255);
        SDL_RenderClear(renderer);
    }

    DrawContext& beginFrame(const Color& bg) {
        ++frame;
        releaseDeadTextures(); // after the last frame's runs can no longer be replayed
        batch->begin();
        frameDrawn = false;
        drawing = true;
        background = toSdl(bg);
        SDL_SetRenderTarget(renderer, inWindow() ? nullptr : target);
        clear();
        setProjection(Mat4(1), 1, {static_cast<float>(width), static_cast<float>(height)});
        return *this;
    }

    void endFrame() {
        batch->flush();
        frameDrawn = true;
        drawing = false;
        if (inWindow()) {
            SDL_RenderPresent(renderer);
        } else {
            SDL_SetRenderTarget(renderer, nullptr);
            SDL_RenderFlush(renderer);
        }
    }

    // Leaves the last frame in `target`: headless it is there already; a window draws it again.
    void frameIntoTarget() {
        if (!inWindow()) {
            SDL_SetRenderTarget(renderer, target);
            return;
        }
        if (!target) createTarget();
        SDL_SetRenderTarget(renderer, target);
        clear();
        if (frameDrawn) batch->replay();
    }

    std::vector<std::uint8_t> read() {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        frameIntoTarget();
        if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), width * 4) != 0) {
            SDL_SetRenderTarget(renderer, nullptr);
            throw GameError(std::string("cannot read the frame: ") + SDL_GetError());
        }
        SDL_SetRenderTarget(renderer, nullptr);
        for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255; // the view is opaque
        return px;
    }

    void finish() {
        std::uint8_t px[4];
        const SDL_Rect one{0, 0, 1, 1};
        SDL_SetRenderTarget(renderer, inWindow() ? nullptr : target);
        SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_RGBA32, px, 4);
        SDL_SetRenderTarget(renderer, nullptr);
    }
};

// ---------------------------------------------------------------------------------------------

SdlRenderer::SdlRenderer(const RenderOptions& options) : impl_(std::make_unique<Impl>(options)) {}
SdlRenderer::~SdlRenderer() = default;

DrawContext& SdlRenderer::beginFrame(const Color& background) { return impl_->beginFrame(background); }
void SdlRenderer::endFrame() { impl_->endFrame(); }
Vec2i SdlRenderer::viewSize() const { return {impl_->width, impl_->height}; }

void SdlRenderer::screenshot(const std::string& path) {
    const auto px = impl_->read();
    const auto png = Texture::encodePng(impl_->width, impl_->height, px.data());
    std::ofstream out(path, std::ios::binary);
    if (!out) throw GameError("cannot write screenshot " + path);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) throw GameError("cannot write screenshot " + path);
}

std::vector<std::uint8_t> SdlRenderer::readPixels() const { return impl_->read(); }
bool SdlRenderer::drawing() const { return impl_->drawing; }

void SdlRenderer::finish() { impl_->finish(); }

void SdlRenderer::resize(int width, int height) {
    if (impl_->window && !impl_->options.headless) {
        SDL_SetWindowSize(impl_->window, width, height);
        int w, h;
        SDL_GetRendererOutputSize(impl_->renderer, &w, &h);
        impl_->resizeTo(w, h);
    } else {
        impl_->resizeTo(width, height);
    }
}

bool SdlRenderer::pollEvents(Engine& engine) {
    bool running = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && impl_->window &&
            !impl_->options.headless) {
            int w, h;
            SDL_GetRendererOutputSize(impl_->renderer, &w, &h);
            if (w > 0 && h > 0) impl_->resizeTo(w, h);
        }
        if (!impl_->input.handle(e, engine.input())) running = false;
    }
    return running;
}

bool SdlRenderer::headless() const { return impl_->options.headless; }
std::string SdlRenderer::driverName() const { return impl_->driver; }
int SdlRenderer::lastDrawCalls() const { return impl_->batch->drawCalls(); }
std::size_t SdlRenderer::cachedTextureCount() const {
    std::size_t n = impl_->texts.size();
    for (auto& [k, g] : impl_->textures) n += (g.tex ? 1 : 0) + (g.silhouette ? 1 : 0);
    return n;
}

// The game view runs inside a host process, whose signals are the host's: SDL must not install
// its SIGINT/SIGTERM handlers when it starts video.
static void leaveSignalsToTheHost() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

std::unique_ptr<SdlRenderer> createSdlRenderer(const RenderOptions& options) {
    leaveSignalsToTheHost();
    return std::make_unique<SdlRenderer>(options);
}

void releaseSdlThreadState() { SDL_TLSCleanup(); }

bool displayAvailable() {
    leaveSignalsToTheHost();
    const char* forced = SDL_getenv("SDL_VIDEODRIVER");
    if (forced && (std::string(forced) == "offscreen" || std::string(forced) == "dummy")) return false;
    // Without a display server named there is none to open: asking SDL would have each video
    // driver try, and Wayland's client library write a line of its own to standard error.
    if (!forced && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* drv = SDL_GetCurrentVideoDriver();
    const bool ok = drv && std::string(drv) != "offscreen" && std::string(drv) != "dummy";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

// ---------------------------------------------------------------------------------------------

namespace sdl_events {
namespace {
void push(SDL_Event& e) {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) SDL_InitSubSystem(SDL_INIT_EVENTS);
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
}
} // namespace

void mouseButton(int x, int y, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    push(e);
}

void mouseMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    push(e);
}

void mouseWheel(float dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = static_cast<Sint32>(dy);
    e.wheel.preciseY = dy;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(e);
}

void finger(std::int64_t fingerId, float x, float y, PointerAction action) {
    SDL_Event e{};
    e.type = action == PointerAction::Down ? SDL_FINGERDOWN : action == PointerAction::Up ? SDL_FINGERUP : SDL_FINGERMOTION;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = fingerId;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = 1;
    push(e);
}

void key(const std::string& keyName, bool down) {
    const SDL_Keycode k = SDL_GetKeyFromName(keyName.c_str());
    if (k == SDLK_UNKNOWN) throw GameError("unknown key " + keyName);
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = k;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
    push(e);
}

void quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
}
} // namespace sdl_events

} // namespace gv
