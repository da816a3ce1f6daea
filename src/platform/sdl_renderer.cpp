// The SDL2 backend: frames are drawn into a render target of the view's size as projected,
// textured quads (SDL_RenderGeometry), one call per run of quads that share a texture and a
// blend mode. A window shows the target; screenshots read it back.
#include "platform/sdl_renderer.hpp"

#include "platform/camera.hpp"
#include "platform/engine.hpp"
#include "platform/resources.hpp"
#include "platform/log.hpp"
#include "platform/particles.hpp"
#include "platform/render.hpp"
#include "platform/sdl_input.hpp"
#include "platform/text.hpp"
#include "platform/ui.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>


namespace gv {
namespace {

// World text is rasterised near its size on screen, in steps, so it stays sharp when the camera
// zooms without making a new texture for every zoom level.
constexpr int kWorldTextSizes[] = {12, 16, 24, 32, 48, 64, 96, 128};
// Counted in rendered frames, not seconds. releaseDeadTextures compares it with the age of each
// text entry, so a label that is hidden and shown again within 120 frames reuses its texture
// instead of being rasterised again.
constexpr std::uint64_t kTextKeepFrames = 120; // unused text textures are dropped after this
constexpr int kSoftDotSize = 64;

// Channels are clamped before scaling, because a float outside the Uint8 range has no defined
// conversion. Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128, and 1.7 is held
// at 255.
SDL_Color toSdl(const Color& c) {
    auto b = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

// World -> SDL pixel coordinates (x right, y down) through an orthographic camera.
struct Projection {
    Mat4 worldToScreen{1};
    Mat4 worldToView{1};
    float pixelsPerUnit = 1;
    float width = 0, height = 0;

    // The camera's orthographicSize is half the visible height in world units. For an 800x600 view
    // and size 5, halfH is 5 and halfW 6.67, so both axes scale by 60 pixels per unit, and a point
    // at view height +5 lands on row 300 - 5 * 60 = 0.
    void setup(const Camera& cam, float w, float h) {
        width = w;
        height = h;
        worldToView = cam.viewMatrix();
        // Keeps the divisions below finite when the camera's size is zero or negative.
        const float halfH = cam.orthographicSize > 0 ? cam.orthographicSize : 1e-4f;
        const float halfW = halfH * (h > 0 ? w / h : 1.0f);
        Mat4 s(1);
        s[0][0] = w / (2 * halfW);
        // The minus sign turns the world's upward y into SDL's downward y. Everything that builds
        // corners from worldToScreen relies on this, which is why texture coordinates pair the
        // lower corner with the larger v.
        s[1][1] = -h / (2 * halfH);
        s[3][0] = w / 2;
        s[3][1] = h / 2;
        worldToScreen = s * worldToView;
        pixelsPerUnit = h / (2 * halfH);
    }
    // The view-space z of a point. drawWorld sorts larger values first, so it treats a larger z as
    // farther from the camera.
    float depth(const Vec3& world) const { return (worldToView * Vec4(world, 1)).z; }
    SDL_FPoint toScreen(const Vec3& world) const {
        const Vec4 p = worldToScreen * Vec4(world, 1);
        return {p.x, p.y};
    }
};

// Transforms a point on the local z = 0 plane, with the matrix indexed column first. There is no
// division by w, so it suits affine matrices such as an orthographic projection times an object's
// transform.
SDL_FPoint apply(const Mat4& m, float x, float y) {
    return {m[0][0] * x + m[1][0] * y + m[3][0], m[0][1] * x + m[1][1] * y + m[3][1]};
}

// Collects quads and issues one SDL_RenderGeometry per run of equal texture and blend mode.
class Batcher {
public:
    explicit Batcher(SDL_Renderer* r) : r_(r) {}
    // Quads keep the order in which they arrive, so painting order is preserved. Only a change of
    // texture or blend mode ends a run; tint is stored per vertex and may vary freely within one.
    // A null texture means a plain coloured quad.
    void quad(SDL_Texture* tex, SDL_BlendMode blend, const SDL_FPoint p[4], const SDL_FPoint uv[4], SDL_Color c) {
        // The pending run must go out before the new state is stored, since flush draws with tex_
        // and blend_ as they stand at that moment.
        if (tex != tex_ || blend != blend_) {
            flush();
            tex_ = tex;
            blend_ = blend;
        }
        const int base = static_cast<int>(v_.size());
        for (int i = 0; i < 4; ++i) v_.push_back(SDL_Vertex{p[i], c, uv[i]});
        // Two triangles sharing the diagonal from corner 0 to corner 2, so the corners must be
        // passed in order around the quad. The second quad of a run has base 4 and gets 4, 5, 6,
        // 4, 6, 7.
        const int idx[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
        i_.insert(i_.end(), idx, idx + 6);
    }
    // Must run before the render target changes or a queued texture is destroyed, because the
    // vertices wait here with only a raw texture pointer until then.
    void flush() {
        // Makes the first quad of a frame and a frame with no quads cost nothing: no call is
        // issued and none is counted.
        if (i_.empty()) return;
        // SDL takes the blend mode for geometry from the texture, or from the renderer's draw
        // state when there is no texture, so the mode has to be set in a different place for each
        // case.
        if (tex_) SDL_SetTextureBlendMode(tex_, blend_);
        else SDL_SetRenderDrawBlendMode(r_, blend_);
        if (SDL_RenderGeometry(r_, tex_, v_.data(), static_cast<int>(v_.size()), i_.data(), static_cast<int>(i_.size())) != 0 &&
            !warned_) {
            // Logged once per Batcher, so that a failure repeated on every frame does not flood
            // the log.
            warned_ = true;
            Log::error(std::string("drawing failed: ") + SDL_GetError());
        }
        ++calls_;
        v_.clear();
        i_.clear();
    }
    // Returns the count and resets it. render calls this after its final flush, so the number
    // covers exactly one frame.
    int takeCalls() {
        int c = calls_;
        calls_ = 0;
        return c;
    }

private:
    SDL_Renderer* r_;
    SDL_Texture* tex_ = nullptr;
    SDL_BlendMode blend_ = SDL_BLENDMODE_BLEND;
    std::vector<SDL_Vertex> v_;
    std::vector<int> i_;
    int calls_ = 0;
    bool warned_ = false;
};

// Recorded while the scene is scanned, so that drawWorld can pick the draw method and cast the
// component without asking for its type again.
enum class ItemKind { Sprite, Surface, Particles, Line, Tiles, Text };

// One visible component waiting to be sorted. The component pointer is not owned and is used only
// within the drawWorld call that collected it.
struct DrawItem {
    int order;
    float depth;
    std::size_t seq;
    ItemKind kind;
    Component* component;
};

// Tests the bounding box of the four corners, so it works for rotated quads too. It may keep a
// quad whose box touches the view although the quad itself does not, but it does not drop one that
// reaches into the view.
bool offscreen(const SDL_FPoint p[4], float w, float h) {
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < 4; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
    }
    return maxX < 0 || maxY < 0 || minX > w || minY > h;
}

} // namespace

// ---------------------------------------------------------------------------------------------

struct SdlRenderer::Impl {
    RenderOptions options;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Surface* softwareSurface = nullptr; // headless without GL
    SDL_Texture* target = nullptr;
    // Size of the target in pixels. On a high-density display it can be larger than the window
    // size that was asked for, and it is what the projection, the UI and the screenshots use.
    int width = 0, height = 0;
    // Each flag records a subsystem that this object started, so release shuts down just those and
    // leaves alone what it did not start.
    bool videoInited = false, eventsInited = false, ttfInited = false;
    std::string driver;
    SdlInputMapper input;
    int drawCalls = 0;
    // Raised at the start of each render and stamped on the text textures used, which is how idle
    // ones are recognised.
    std::uint64_t frame = 0;

    // The SDL copies of one Texture: the picture itself and, once an outline has asked for it, its
    // silhouette. Each copy carries the version and filter it was made with, so each is rebuilt
    // separately and only when it is next needed.
    struct GpuTexture {
        // Weak, so this cache does not keep a texture alive. Once the last owner lets go,
        // releaseDeadTextures frees the SDL copies.
        std::weak_ptr<Texture> source;
        SDL_Texture* tex = nullptr;
        std::uint64_t version = 0;
        SDL_Texture* silhouette = nullptr;
        std::uint64_t silhouetteVersion = 0;
        FilterMode filter = FilterMode::Bilinear, silhouetteFilter = FilterMode::Bilinear;
    };
    std::unordered_map<const Texture*, GpuTexture> textures;
    struct TextTexture {
        SDL_Texture* tex = nullptr;
        int w = 0, h = 0;
        std::uint64_t lastUsed = 0;
    };
    // Keyed by size, wrap width, alignment and then the string. The string comes last, so a '|'
    // inside it cannot be confused with the separators between the numbers before it.
    std::unordered_map<std::string, TextTexture> texts;
    // One open font per pixel size. Fonts do not belong to the renderer, so they survive resizeTo
    // replacing it; they are closed in release.
    std::map<int, TTF_Font*> fonts;
    // Stays set after the first failure to find or open a font, so later requests return quickly
    // and the error is logged once.
    bool fontFailed = false;
    std::string fontPath; // found in the content at the first text
    SDL_Texture* softDot = nullptr;
    std::unique_ptr<Batcher> batch;
    // Holds the camera of the current frame. The world drawing methods read it, so drawWorld has
    // to set it up before calling them.
    Projection proj;

    explicit Impl(const RenderOptions& o) : options(o) {
        if (options.width <= 0 || options.height <= 0)
            throw GameError("view size must be positive, got " + std::to_string(options.width) + "x" +
                            std::to_string(options.height));
        SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
        // Stops SDL from inventing mouse events for touches, and with the next hint the reverse,
        // so one press does not arrive twice under two kinds of pointer.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        // SDL 2 turns the screensaver off by default when video starts; this leaves the system's
        // own setting in force.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        try {
            if (options.headless) startHeadless();
            else startWindow();
            // A failure here is not fatal. With ttfInited false, font returns null and the rest of
            // the frame is drawn without text.
            if (TTF_Init() == 0) ttfInited = true;
            else Log::error(std::string("text drawing unavailable: ") + TTF_GetError());
            // The Batcher keeps a bare renderer pointer, so it can only be made once a start
            // method has produced the renderer, and must be made again whenever the renderer is
            // replaced.
            batch = std::make_unique<Batcher>(renderer);
            createSoftDot();
        } catch (...) {
            // C++ does not run the destructor of an object whose constructor threw, so whatever
            // had been opened up to this point has to be given back here.
            release();
            throw;
        }
    }
    ~Impl() { release(); }

    // Frees in reverse order of dependence: textures before the renderer that owns them, fonts
    // before TTF_Quit, the renderer before the surface or window it draws to, and the subsystems
    // last. Handles are cleared as it goes, and it copes with a start that stopped halfway.
    void release() {
        for (auto& [k, g] : textures) {
            if (g.tex) SDL_DestroyTexture(g.tex);
            if (g.silhouette) SDL_DestroyTexture(g.silhouette);
        }
        textures.clear();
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

    static int driverIndex(const char* name) {
        for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
            SDL_RendererInfo info;
            if (SDL_GetRenderDriverInfo(i, &info) == 0 && std::string(info.name) == name) return i;
        }
        // Any negative value tells startHeadless to skip this driver. It is not -1 because
        // SDL_CreateRenderer reads -1 as \"pick the first driver that fits\".
        return -2;
    }

    // Tries a hidden OpenGL window first and falls back to a software renderer over a plain
    // surface. Afterwards, softwareSurface is set only in the fallback, and resizeTo uses that to
    // tell the two apart.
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
            // Puts the hint back whether or not video started, so a later video start in the same
            // process can choose a real display.
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        }
        if (video) {
            videoInited = true;
            window = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
            if (window) {
                // Desktop OpenGL is preferred and OpenGL ES 2 comes second. The first renderer
                // that can be created wins; a failed attempt leaves its error in `why` for the log
                // line further down.
                for (const char* name : {"opengl", "opengles2"}) {
                    const int idx = driverIndex(name);
                    if (idx < 0) continue;
                    renderer = SDL_CreateRenderer(window, idx, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
                    if (renderer) break;
                    why = SDL_GetError();
                }
                // Without a renderer the hidden window has no use. Clearing the pointer also makes
                // createTarget take the window size from the view instead.
                if (!renderer) {
                    SDL_DestroyWindow(window);
                    window = nullptr;
                }
            } else {
                why = SDL_GetError();
            }
        }
        if (!renderer) {
            if (!options.software) Log::info("No OpenGL for offscreen drawing (" + why + "); using the software renderer");
            // Starting video brings the event system with it. Without video it is started
            // separately, so that pollEvents and the sdl_events functions have a queue to work
            // with.
            if (!videoInited && SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) eventsInited = true;
            softwareSurface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
            if (!softwareSurface) throw GameError(std::string("cannot create the offscreen surface: ") + SDL_GetError());
            renderer = SDL_CreateSoftwareRenderer(softwareSurface);
            if (!renderer) throw GameError(std::string("cannot create a software renderer: ") + SDL_GetError());
        }
        createTarget();
    }

    void startWindow() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            throw GameError(std::string("cannot open a display: ") + SDL_GetError());
        videoInited = true;
        // SDL can settle on a driver that shows nothing when no display is found. That is accepted
        // and only noted in the log.
        if (const char* drv = SDL_GetCurrentVideoDriver(); drv && (std::string(drv) == "offscreen" || std::string(drv) == "dummy"))
            Log::info(std::string("No display (video driver ") + drv + "): the window is drawn offscreen");
        window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                  options.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
        if (!window) throw GameError(std::string("cannot open a window: ") + SDL_GetError());
        Uint32 flags = SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE;
        // Vertical sync is asked for only from the accelerated renderer; the software fallback
        // below is created without it.
        if (options.vsync) flags |= SDL_RENDERER_PRESENTVSYNC;
        renderer = SDL_CreateRenderer(window, -1, flags);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        if (!renderer) throw GameError(std::string("cannot create a renderer: ") + SDL_GetError());
        // Takes the real size in pixels from the renderer. On a display with a scale of 2, an
        // 800x600 window gives 1600x1200 here, and the frame is drawn at that size.
        SDL_GetRendererOutputSize(renderer, &width, &height);
        createTarget();
    }

    // Replaces the frame target with one of the current width and height, so both must be set
    // before the call. It also tells the input mapper about the new geometry, which keeps pointer
    // positions in step with the view.
    void createTarget() {
        if (target) SDL_DestroyTexture(target);
        filterForNewTextures(FilterMode::Point); // shown 1:1
        target = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
        if (!target) throw GameError(std::string("cannot create the frame target: ") + SDL_GetError());
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer, &info) == 0) driver = info.name;
        // Mouse events come in window units while the view is in pixels, so the mapper gets both
        // sizes, for instance 1600x1200 and 800x600. Without a window the two are equal.
        int ww = width, wh = height;
        if (window) SDL_GetWindowSize(window, &ww, &wh);
        input.setGeometry({width, height}, {ww, wh});
    }

    // A hardware renderer stays and just gets a new target. The software renderer is tied to a
    // surface of fixed size, so surface, renderer and all that hangs on the renderer are built
    // anew.
    void resizeTo(int w, int h) {
        if (w <= 0 || h <= 0) throw GameError("view size must be positive");
        // pollEvents also calls this for size events that change nothing, such as the one that
        // follows a programmed resize; returning here avoids replacing the target for them.
        if (w == width && h == height) return;
        width = w;
        height = h;
        if (softwareSurface) {
            // Destroying the renderer also destroys its textures, so the caches below are emptied
            // without destroying each one again. They fill up once more as the next frames ask for
            // their textures.
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
            SDL_FreeSurface(softwareSurface);
            // Textures belong to the renderer being replaced.
            for (auto& [k, g] : textures) g.tex = g.silhouette = nullptr;
            textures.clear();
            texts.clear();
            softDot = nullptr;
            target = nullptr;
            softwareSurface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
            renderer = softwareSurface ? SDL_CreateSoftwareRenderer(softwareSurface) : nullptr;
            if (!renderer) throw GameError(std::string("cannot resize the offscreen view: ") + SDL_GetError());
            // The old Batcher points at the renderer that has just been destroyed.
            batch = std::make_unique<Batcher>(renderer);
            createSoftDot();
        }
        createTarget();
    }

    // Builds the default particle picture: white with an alpha that falls from the centre to
    // nothing at the rim, so that a particle's own colour can tint it.
    void createSoftDot() {
        std::vector<std::uint8_t> px(kSoftDotSize * kSoftDotSize * 4);
        for (int y = 0; y < kSoftDotSize; ++y)
            for (int x = 0; x < kSoftDotSize; ++x) {
                // Maps pixel centres to the range -1 to 1. Column 0 becomes 0.5 / 64 * 2 - 1 =
                // -0.984 and column 63 becomes +0.984, so the dot is symmetric.
                const float dx = (x + 0.5f) / kSoftDotSize * 2 - 1, dy = (y + 0.5f) / kSoftDotSize * 2 - 1;
                // The corners lie farther than 1 from the centre. Without this limit, pow would
                // get a negative base with a fractional exponent and return NaN.
                const float d = std::min(1.0f, std::sqrt(dx * dx + dy * dy));
                // Halfway out, d = 0.5 gives 0.5 to the power 1.6, about 0.33, which is stored as
                // alpha 84.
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
    // renderer's back, so a queued draw could sample the wrong one); a changed filter re-uploads.
    static void filterForNewTextures(FilterMode f) {
        // A process-wide setting that SDL reads while a texture is being created, so it must be
        // called right before every creation; otherwise the new texture inherits the filter of
        // whichever one came before.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, f == FilterMode::Point ? "nearest" : "linear");
    }

    // The pixels are passed separately from the texture so that silhouette can hand in an altered
    // copy while size, name and filter still come from the original. They must be tightly packed
    // RGBA rows of width * 4 bytes.
    SDL_Texture* upload(const Texture& t, const std::uint8_t* px) {
        filterForNewTextures(t.filterMode);
        SDL_Texture* tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, t.width(), t.height());
        if (!tex) {
            Log::error("cannot upload texture " + t.name + ": " + SDL_GetError());
            return nullptr;
        }
        SDL_UpdateTexture(tex, nullptr, px, t.width() * 4);
        return tex;
    }

    // Finds or creates the cache record for a texture and clears it if it belonged to another one.
    // The pointer stays valid while other records are added, since an unordered_map does not move
    // its elements, but not after the record is erased.
    GpuTexture* entry(const std::shared_ptr<Texture>& t) {
        if (!t || t->width() <= 0 || t->height() <= 0) return nullptr;
        auto& g = textures[t.get()];
        // The key is a bare address, which a new texture may receive after an old one is freed.
        // Comparing the owners detects that. A record just inserted has an empty weak pointer,
        // counts as expired, and is filled in by the same branch.
        if (g.source.expired() || g.source.lock() != t) { // a new texture at a reused address
            if (g.tex) SDL_DestroyTexture(g.tex);
            if (g.silhouette) SDL_DestroyTexture(g.silhouette);
            g = GpuTexture{};
            g.source = t;
        }
        return &g;
    }

    // The usual way from a Texture to something SDL can draw: it uploads on first use, or after
    // the pixels or filter changed, and otherwise returns the cached copy. Null means there is
    // nothing to draw with.
    SDL_Texture* gpu(const std::shared_ptr<Texture>& t) {
        GpuTexture* g = entry(t);
        if (!g) return nullptr;
        if (!g->tex || g->version != t->version() || g->filter != t->filterMode) {
            if (g->tex) SDL_DestroyTexture(g->tex);
            g->tex = upload(*t, t->pixels().data());
            g->version = t->version();
            g->filter = t->filterMode;
        }
        return g->tex;
    }

    // White with the texture's alpha: drawn tinted, it is the sprite's silhouette in one colour.
    SDL_Texture* silhouette(const std::shared_ptr<Texture>& t) {
        GpuTexture* g = entry(t);
        if (!g) return nullptr;
        if (!g->silhouette || g->silhouetteVersion != t->version() || g->silhouetteFilter != t->filterMode) {
            if (g->silhouette) SDL_DestroyTexture(g->silhouette);
            // Works on a copy, because the texture's own pixels are still needed for the normal
            // picture.
            std::vector<std::uint8_t> px = t->pixels();
            // Sets red, green and blue to full and leaves every fourth byte, the alpha, as it was.
            for (std::size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255;
            g->silhouette = upload(*t, px.data());
            g->silhouetteVersion = t->version();
            g->silhouetteFilter = t->filterMode;
        }
        return g->silhouette;
    }

    // Runs at the end of render, after the last flush, because queued quads refer to these
    // textures by raw pointer. Calling it while quads are pending would leave the Batcher with
    // destroyed textures.
    void releaseDeadTextures() {
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.source.expired()) {
                if (it->second.tex) SDL_DestroyTexture(it->second.tex);
                if (it->second.silhouette) SDL_DestroyTexture(it->second.silhouette);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = texts.begin(); it != texts.end();) {
            // lastUsed is never ahead of frame, so the unsigned subtraction cannot wrap. Entries
            // that remember a failed text age in the same way, so such a text is tried again if it
            // comes back after a long absence.
            if (frame - it->second.lastUsed > kTextKeepFrames) {
                if (it->second.tex) SDL_DestroyTexture(it->second.tex);
                it = texts.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Opens each size on first request and keeps it. Both text and drawWorldText use it, the
    // second for the line spacing of the same font.
    TTF_Font* font(int size) {
        size = std::clamp(size, 1, 512);
        // Looked up before the failure flag is tested, so sizes already open go on working after
        // another size could not be opened.
        if (auto it = fonts.find(size); it != fonts.end()) return it->second;
        if (!ttfInited || fontFailed) return nullptr;
        if (fontPath.empty()) {
            // The content names the font (fonts.json), so a phone and a desktop each find their own.
            try {
                if (!Engine::exists()) throw GameError("no engine to find the content's font");
                fontPath = Engine::current().resources().uiFont().string();
            } catch (const std::exception& e) {
                fontFailed = true;
                Log::error(std::string("no font for text: ") + e.what());
                return nullptr;
            }
        }
        TTF_Font* f = TTF_OpenFont(fontPath.c_str(), size);
        if (!f) {
            fontFailed = true;
            Log::error("cannot open the font " + fontPath + ": " + TTF_GetError());
            return nullptr;
        }
        fonts[size] = f;
        return f;
    }

    // White text (tinted when drawn), wrapped at `wrap` pixels (0: only at line breaks). A text that
    // cannot be drawn is remembered as failed (null texture) and logged once, not tried every frame.
    const TextTexture* text(const std::string& s, int size, int wrap, TextAlign align) {
        if (s.empty()) return nullptr;
        std::string key = std::to_string(size) + '|' + std::to_string(wrap) + '|' + std::to_string(static_cast<int>(align)) + '|' + s;
        if (auto it = texts.find(key); it != texts.end()) {
            // Marks the entry as in use this frame, which keeps releaseDeadTextures from dropping
            // it. This is done for failed entries too, so a text that cannot be drawn is not tried
            // again while it is still being asked for.
            it->second.lastUsed = frame;
            return it->second.tex ? &it->second : nullptr;
        }
        TTF_Font* f = font(size);
        if (!f) return nullptr;
        // The alignment is stored in the font object, which is shared by all texts of that size,
        // so it has to be set before each rendering.
        TTF_SetFontWrappedAlign(f, align == TextAlign::Left ? TTF_WRAPPED_ALIGN_LEFT
                                   : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                               : TTF_WRAPPED_ALIGN_CENTER);
        SDL_Surface* surf = TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), SDL_Color{255, 255, 255, 255},
                                                           static_cast<Uint32>(std::max(0, wrap)));
        // Logs at most the first 64 bytes of the text and stores an entry with a null texture,
        // which the look-up at the top then finds on later frames.
        auto failed = [&](const std::string& why) -> const TextTexture* {
            Log::error("cannot draw the text \"" + s.substr(0, 64) + (s.size() > 64 ? "...\" (" + std::to_string(s.size()) + " bytes)" : "\"") +
                       ": " + why);
            texts[key] = TextTexture{nullptr, 0, 0, frame};
            return nullptr;
        };
        if (!surf) return failed(TTF_GetError());
        filterForNewTextures(FilterMode::Bilinear);
        SDL_Texture* tex = SDL_CreateTextureFromSurface(renderer, surf);
        // The size is copied from the surface before the surface is freed; callers need it to lay
        // out the quad.
        TextTexture tt{tex, surf->w, surf->h, frame};
        SDL_FreeSurface(surf);
        if (!tex) return failed(SDL_GetError());
        // The returned pointer refers to the map's own entry and holds until that entry is erased,
        // which happens at the end of a frame or in a resize. Callers use it at once and do not
        // keep it.
        return &(texts[key] = tt);
    }

    // ---- world drawing ----

    static SDL_BlendMode blendOf(const Material* m) {
        // A null material, like every shader other than Additive, gets ordinary alpha blending.
        return m && m->shader == MaterialShader::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
    }

    // A sprite's quad in the local space of `model`, centred at `offset` (pivot there).
    void spriteQuad(const Mat4& model, const Sprite& s, Vec2 offset, bool flipX, bool flipY, SDL_Texture* tex,
                    SDL_BlendMode blend, SDL_Color c, Vec2 shift = {0, 0}) {
        // The sprite must have a texture; drawSprite checks that before calling. `tex` may be the
        // picture or its silhouette, as both have the same layout.
        const Texture& t = *s.texture();
        const float ppu = s.pixelsPerUnit;
        // Edges in local units, measured from the pivot. A sprite 32 pixels wide at 16 pixels per
        // unit with pivot.x 0.25 runs from -0.5 to 1.5.
        float x0 = -s.pivot.x * s.width / ppu, x1 = (1 - s.pivot.x) * s.width / ppu;
        float y0 = -s.pivot.y * s.height / ppu, y1 = (1 - s.pivot.y) * s.height / ppu;
        float u0 = s.x / t.width(), u1 = (s.x + s.width) / t.width();
        // Sprite rectangles count y from the bottom of the texture, while SDL's v runs downward
        // from the top. A 16-pixel strip at y = 0 in a 64-pixel texture therefore has its bottom
        // edge at v = 1 and its top at 0.75.
        float vb = 1 - s.y / t.height(), vt = 1 - (s.y + s.height) / t.height();
        // Flipping mirrors the picture about the pivot.
        if (flipX) {
            // The pair is built from both old values before either is overwritten. With edges -0.5
            // and 1.5 the flipped sprite runs from -1.5 to 0.5; the corners stay in left-to-right
            // order and the swapped u values do the mirroring.
            std::tie(x0, x1) = std::pair(-x1, -x0);
            std::swap(u0, u1);
        }
        if (flipY) {
            std::tie(y0, y1) = std::pair(-y1, -y0);
            std::swap(vb, vt);
        }
        const Mat4 m = proj.worldToScreen * model;
        // Added after flipping, so neither value is mirrored. Both are in local units, so they
        // turn and scale with the object.
        x0 += offset.x + shift.x;
        x1 += offset.x + shift.x;
        y0 += offset.y + shift.y;
        y1 += offset.y + shift.y;
        const SDL_FPoint p[4] = {apply(m, x0, y0), apply(m, x1, y0), apply(m, x1, y1), apply(m, x0, y1)};
        if (offscreen(p, proj.width, proj.height)) return;
        // Listed in the same order as the corners above: bottom left, bottom right, top right, top
        // left. Changing one list without the other would twist the picture.
        const SDL_FPoint uv[4] = {{u0, vb}, {u1, vb}, {u1, vt}, {u0, vt}};
        batch->quad(tex, blend, p, uv, c);
    }

    // Draws an optional outline first and the sprite over it. A sprite without a texture, or one
    // whose texture could not be uploaded, is skipped.
    void drawSprite(SpriteRenderer& sr) {
        if (!sr.sprite || !sr.sprite->texture()) return;
        const auto& texPtr = sr.sprite->texture();
        SDL_Texture* tex = gpu(texPtr);
        if (!tex) return;
        const Material* mat = sr.material.get();
        Color tint = sr.color;
        if (mat) tint = tint * mat->color;
        const Mat4 model = sr.transform().localToWorldMatrix();
        if (mat && mat->shader == MaterialShader::Outline && mat->outlineWidth > 0) {
            // The silhouette in the outline colour, pushed out in eight directions, under the sprite.
            if (SDL_Texture* sil = silhouette(texPtr)) {
                Color oc = mat->outlineColor;
                // The outline fades along with the sprite's own alpha, but takes its colour from
                // the material alone.
                oc.a *= sr.color.a;
                // Converts the outline width from sprite pixels to local units: 2 pixels at 16
                // pixels per unit is 0.125.
                const float d = mat->outlineWidth / sr.sprite->pixelsPerUnit;
                for (int i = 0; i < 8; ++i) {
                    // Steps of 45 degrees. For i = 1 and d = 0.125 the shift is about 0.088 on
                    // each axis, so the eight copies lie on a circle.
                    const float a = static_cast<float>(i) * 3.14159265f / 4;
                    spriteQuad(model, *sr.sprite, {0, 0}, sr.flipX, sr.flipY, sil, SDL_BLENDMODE_BLEND, toSdl(oc),
                               {d * std::cos(a), d * std::sin(a)});
                }
            }
        }
        spriteQuad(model, *sr.sprite, {0, 0}, sr.flipX, sr.flipY, tex, blendOf(mat), toSdl(tint));
    }

    // Draws a flat rectangle centred on the object, using just the first material. With no texture
    // available, the rectangle is filled with the material's colour.
    void drawSurface(SurfaceRenderer& s) {
        if (s.materials.empty() || !s.materials[0]) return;
        const Material& mat = *s.materials[0];
        SDL_Texture* tex = mat.mainTexture ? gpu(mat.mainTexture) : nullptr;
        const Mat4 m = proj.worldToScreen * s.transform().localToWorldMatrix();
        const float hx = s.size.x / 2, hy = s.size.y / 2;
        const SDL_FPoint p[4] = {apply(m, -hx, -hy), apply(m, hx, -hy), apply(m, hx, hy), apply(m, -hx, hy)};
        if (offscreen(p, proj.width, proj.height)) return;
        const SDL_FPoint uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        batch->quad(tex, blendOf(&mat), p, uv, toSdl(mat.color));
    }

    void drawParticles(ParticleSystem& ps) {
        if (ps.particles().empty()) return;
        SDL_Texture* tex = ps.texture ? gpu(ps.texture) : softDot;
        if (!tex) return;
        const SDL_BlendMode blend = ps.additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;
        const Mat4 model = ps.transform().localToWorldMatrix();
        const Vec3 sc = ps.transform().lossyScale();
        // Particles stay square, so a non-uniform scale is reduced to its larger axis; the
        // absolute value keeps mirrored objects from giving a negative size.
        const float scale = std::max(std::abs(sc.x), std::abs(sc.y));
        const SDL_FPoint uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (const Particle& p : ps.particles()) {
            const float size = ps.sizeOf(p) * scale;
            const Color c = ps.colorOf(p);
            if (size <= 0 || c.a <= 0) continue;
            // World-space particles already hold final positions and ignore the object's current
            // transform; the others are carried along with it. The size is scaled by the object in
            // both cases.
            const Vec3 world = ps.worldSpace ? p.position : Vec3(model * Vec4(p.position, 1));
            const SDL_FPoint centre = proj.toScreen(world);
            const float half = size * proj.pixelsPerUnit / 2;
            // Camera-facing: a square on screen, turned by the particle's rotation (degrees).
            const float a = -ps.rotationOf(p) * kDegToRad, ca = std::cos(a) * half, sa = std::sin(a) * half;
            // Bottom left, bottom right, top right, top left, turned about the centre. `ca` and
            // `sa` already include the half size. Because the angle was negated, a rotation of 90
            // moves the first corner from bottom left to top left, which is clockwise on screen.
            const SDL_FPoint q[4] = {{centre.x - ca + sa, centre.y + sa + ca},
                                     {centre.x + ca + sa, centre.y - sa + ca},
                                     {centre.x + ca - sa, centre.y - sa - ca},
                                     {centre.x - ca - sa, centre.y + sa - ca}};
            if (offscreen(q, proj.width, proj.height)) continue;
            batch->quad(tex, blend, q, uv, toSdl(c));
        }
    }

    // Works in screen pixels: it projects the points, finds a sideways offset for each one, and
    // draws one quad per segment. Neighbouring segments share the offset at their common point, so
    // no gap opens at a bend.
    void drawLine(LineRenderer& lr) {
        const std::size_t n = lr.positions.size();
        if (n < 2 || lr.width <= 0) return;
        const Mat4 model = lr.transform().localToWorldMatrix();
        std::vector<Vec2> s(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3 w = lr.useWorldSpace ? lr.positions[i] : Vec3(model * Vec4(lr.positions[i], 1));
            const SDL_FPoint p = proj.toScreen(w);
            s[i] = {p.x, p.y};
        }
        const float half = lr.width * proj.pixelsPerUnit / 2;
        // Segment normals, then mitred offsets at the joints (limited so sharp turns stay short).
        std::vector<Vec2> normal(n - 1);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            Vec2 d = s[i + 1] - s[i];
            const float len = glm::length(d);
            // Two points at the same place have no direction. A fixed one is used in that case, to
            // avoid dividing by zero.
            d = len > 1e-6f ? d / len : Vec2(1, 0);
            normal[i] = {-d.y, d.x};
        }
        std::vector<Vec2> off(n);
        for (std::size_t i = 0; i < n; ++i) {
            // The normals of the segments before and after the point. The first and last points
            // have just one neighbour, so both values are the same and the line ends square.
            const Vec2 a = normal[i == 0 ? 0 : i - 1], b = normal[i == n - 1 ? n - 2 : i];
            Vec2 m = a + b;
            const float ml = glm::length(m);
            // The normals cancel out when the line turns straight back on itself; the first normal
            // then stands in for the missing average.
            m = ml > 1e-6f ? m / ml : a;
            // At a right-angle bend the dot product is 0.707, so a half width of 4 pixels becomes
            // an offset of 5.66, which keeps the line's width even. The floor of 0.5 limits the
            // offset to twice the half width on sharper turns.
            const float cosHalf = std::max(0.5f, glm::dot(m, a));
            off[i] = m * (half / cosHalf);
        }
        const SDL_Color c = toSdl(lr.color);
        const SDL_FPoint uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const Vec2 a = s[i], b = s[i + 1];
            const SDL_FPoint q[4] = {{a.x + off[i].x, a.y + off[i].y},
                                     {b.x + off[i + 1].x, b.y + off[i + 1].y},
                                     {b.x - off[i + 1].x, b.y - off[i + 1].y},
                                     {a.x - off[i].x, a.y - off[i].y}};
            batch->quad(nullptr, SDL_BLENDMODE_BLEND, q, uv, c);
        }
    }

    // A tile grid draws only the cells whose tiles can reach the view, so its cost follows what is
    // on screen. Each kind of tile is worked out once per frame (texture, corners about the cell
    // centre on screen); each visible cell then costs one look-up and one quad.
    struct TileKindDraw {
        SDL_Texture* tex = nullptr;
        SDL_FPoint corner[4];
        SDL_FPoint uv[4];
        SDL_Color color;
    };
    // This and tileCentres_ are scratch storage for drawTiles, kept as members so their memory is
    // reused. The contents are rebuilt for each grid and mean nothing between calls.
    std::vector<TileKindDraw> tileKinds_;
    std::vector<std::vector<SDL_FPoint>> tileCentres_;

    void drawTiles(TileGrid& g) {
        if (g.tileCount() == 0) return;
        const Mat4 m = proj.worldToScreen * g.transform().localToWorldMatrix();
        // The grid works out which cells can be seen from the same matrix that places the tiles,
        // so the range and the drawing agree.
        const CellRect cells = g.cellsWithin(m, proj.width, proj.height);
        if (cells.empty()) return;
        // Resets every slot, since another grid may have used it before. Slot 0 stands for an
        // empty cell, which is why the loops over kinds start at 1.
        tileKinds_.assign(g.kindSlots(), TileKindDraw{});
        for (std::uint32_t k = 1; k < g.kindSlots(); ++k) {
            const TileData& tile = g.kind(k);
            if (g.kindUses(k) == 0 || !tile.sprite || !tile.sprite->texture()) continue;
            const Sprite& s = *tile.sprite;
            TileKindDraw& d = tileKinds_[k];
            // A kind skipped here, or by the test above, keeps a null texture, and the cell loops
            // below use that to pass over its cells.
            if (!(d.tex = gpu(s.texture()))) continue;
            // A tile's sprite sits with its pivot on the cell's centre.
            const float ppu = s.pixelsPerUnit;
            const float x0 = -s.pivot.x * s.width / ppu, x1 = (1 - s.pivot.x) * s.width / ppu;
            const float y0 = -s.pivot.y * s.height / ppu, y1 = (1 - s.pivot.y) * s.height / ppu;
            const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            for (int i = 0; i < 4; ++i)
                d.corner[i] = {m[0][0] * corners[i][0] + m[1][0] * corners[i][1],
                               m[0][1] * corners[i][0] + m[1][1] * corners[i][1]};
            const Texture& t = *s.texture();
            const float u0 = s.x / t.width(), u1 = (s.x + s.width) / t.width();
            const float vb = 1 - s.y / t.height(), vt = 1 - (s.y + s.height) / t.height();
            d.uv[0] = {u0, vb};
            d.uv[1] = {u1, vb};
            d.uv[2] = {u1, vt};
            d.uv[3] = {u0, vt};
            d.color = toSdl(tile.color);
        }
        // Screen movement for one cell along each grid axis. With 60 pixels per unit and cells of
        // size 1 on an unrotated grid, stepX is (60, 0) and stepY is (0, -60).
        const Vec2 stepX{m[0][0] * g.cellSize.x, m[0][1] * g.cellSize.x};
        const Vec2 stepY{m[1][0] * g.cellSize.y, m[1][1] * g.cellSize.y};
        // Centre of cell (0, 0). With the steps above, cell (2, 1) lies 120 pixels to the right of
        // it and 60 above.
        const SDL_FPoint origin = apply(m, 0.5f * g.cellSize.x, 0.5f * g.cellSize.y);
        auto centreOf = [&](int x, int y) {
            // Each centre is computed from its index instead of by repeated addition, so rounding
            // errors do not build up across a wide grid.
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            return SDL_FPoint{origin.x + stepX.x * fx + stepY.x * fy, origin.y + stepX.y * fx + stepY.y * fy};
        };
        auto emit = [&](const TileKindDraw& d, SDL_FPoint c) {
            const SDL_FPoint q[4] = {{c.x + d.corner[0].x, c.y + d.corner[0].y}, {c.x + d.corner[1].x, c.y + d.corner[1].y},
                                     {c.x + d.corner[2].x, c.y + d.corner[2].y}, {c.x + d.corner[3].x, c.y + d.corner[3].y}};
            batch->quad(d.tex, SDL_BLENDMODE_BLEND, q, d.uv, d.color);
        };
        if (g.tilesOverlapCells()) {
            // Tiles larger than their cells cover their neighbours: keep the grid's cell order.
            for (int x = cells.x0; x <= cells.x1; ++x)
                for (int y = cells.y0; y <= cells.y1; ++y)
                    if (const std::uint32_t k = g.kindAt(x, y); k && tileKinds_[k].tex) emit(tileKinds_[k], centreOf(x, y));
            return;
        }
        // Tiles within their cells never cover each other: draw them kind by kind, one batch each.
        tileCentres_.resize(g.kindSlots());
        // Clearing keeps the capacity of each list, so a grid that looks much the same from frame
        // to frame needs few new allocations.
        for (auto& list : tileCentres_) list.clear();
        for (int y = cells.y0; y <= cells.y1; ++y)
            for (int x = cells.x0; x <= cells.x1; ++x)
                if (const std::uint32_t k = g.kindAt(x, y); k && tileKinds_[k].tex) tileCentres_[k].push_back(centreOf(x, y));
        for (std::uint32_t k = 1; k < g.kindSlots(); ++k)
            for (const SDL_FPoint& c : tileCentres_[k]) emit(tileKinds_[k], c);
    }

    // Chooses a raster size by how large the text appears, then scales the quad so that its world
    // size follows characterSize and not the raster size chosen.
    void drawWorldText(TextMesh& tm) {
        const Vec3 sc = tm.transform().lossyScale();
        const float onScreen = tm.characterSize * proj.pixelsPerUnit * std::max(std::abs(sc.x), std::abs(sc.y));
        // Starts at the largest size, which stays in use when the text on screen exceeds every
        // step; its texture is then enlarged. Otherwise the first step that is big enough wins: 40
        // pixels on screen picks 48.
        int size = kWorldTextSizes[std::size(kWorldTextSizes) - 1];
        for (int candidate : kWorldTextSizes)
            if (static_cast<float>(candidate) >= onScreen) {
                size = candidate;
                break;
            }
        const TextTexture* tt = text(tm.text, size, 0, TextAlign::Center);
        if (!tt) return;
        TTF_Font* f = font(size);
        const float lineSkip = f ? static_cast<float>(TTF_FontLineSkip(f)) : static_cast<float>(tt->h);
        // characterSize is the height of one line. A texture 56 pixels tall with a line spacing of
        // 28 holds two lines, so at characterSize 0.5 the quad is 1 unit high; a texture width of
        // 140 then makes it 2.5 units wide.
        const float h = tm.characterSize * static_cast<float>(tt->h) / lineSkip;
        const float w = h * static_cast<float>(tt->w) / static_cast<float>(tt->h);
        const Mat4 m = proj.worldToScreen * tm.transform().localToWorldMatrix();
        const SDL_FPoint p[4] = {apply(m, -w / 2, -h / 2), apply(m, w / 2, -h / 2), apply(m, w / 2, h / 2),
                                 apply(m, -w / 2, h / 2)};
        if (offscreen(p, proj.width, proj.height)) return;
        const SDL_FPoint uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        batch->quad(tt->tex, SDL_BLENDMODE_BLEND, p, uv, toSdl(tm.color));
    }

    // Collects every enabled drawable of the active objects, sorts the list, then draws it from
    // back to front. The quads go to the shared Batcher, and render flushes them after the UI has
    // been added.
    void drawWorld(Scene& scene, const Camera& cam) {
        proj.setup(cam, static_cast<float>(width), static_cast<float>(height));
        std::vector<DrawItem> items;
        std::size_t seq = 0;
        for (const auto& o : scene.objects()) {
            // Objects already marked for destruction are left out even though the scene still
            // holds them.
            if (!o->activeInHierarchy() || o->pendingDestroy()) continue;
            for (const auto& c : o->components()) {
                if (!c->enabled) continue;
                Component* comp = c.get();
                ItemKind kind;
                int order;
                if (auto* r = dynamic_cast<Renderer*>(comp)) {
                    order = r->sortingOrder;
                    if (dynamic_cast<SpriteRenderer*>(r)) kind = ItemKind::Sprite;
                    else if (dynamic_cast<SurfaceRenderer*>(r)) kind = ItemKind::Surface;
                    else if (dynamic_cast<LineRenderer*>(r)) kind = ItemKind::Line;
                    else if (dynamic_cast<TileGrid*>(r)) kind = ItemKind::Tiles;
                    else if (dynamic_cast<TextMesh*>(r)) kind = ItemKind::Text;
                    else continue;
                } else if (auto* ps = dynamic_cast<ParticleSystem*>(comp)) {
                    order = ps->sortingOrder;
                    kind = ItemKind::Particles;
                } else {
                    continue;
                }
                // Depth is taken once from the object's position, so a large surface or a particle
                // system is sorted as a whole and not by its parts.
                items.push_back({order, proj.depth(o->transform().position()), seq++, kind, comp});
            }
        }
        // Sorting order counts first, then distance. Order 0 at depth 5 is drawn before order 0 at
        // depth 2, and both before order 1 at depth 9. Equal items keep the scene's order because
        // the sort is stable, so they do not flicker from frame to frame.
        std::stable_sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
            if (a.order != b.order) return a.order < b.order;
            return a.depth > b.depth; // farther first
        });
        for (const DrawItem& it : items) {
            switch (it.kind) {
            // The static casts in this switch rest on the kind having been set from a successful
            // dynamic_cast to the same type during the scan.
            case ItemKind::Sprite: drawSprite(static_cast<SpriteRenderer&>(*it.component)); break;
            case ItemKind::Surface: drawSurface(static_cast<SurfaceRenderer&>(*it.component)); break;
            case ItemKind::Particles: drawParticles(static_cast<ParticleSystem&>(*it.component)); break;
            case ItemKind::Line: drawLine(static_cast<LineRenderer&>(*it.component)); break;
            case ItemKind::Tiles: drawTiles(static_cast<TileGrid&>(*it.component)); break;
            case ItemKind::Text: drawWorldText(static_cast<TextMesh&>(*it.component)); break;
            }
        }
    }

    // ---- UI ----

    void uiQuad(const Rect& r, SDL_Texture* tex, const SDL_FPoint uv[4], SDL_Color c) {
        // UI rectangles count y upward from the bottom of the view. In a view 600 high, a
        // rectangle at y = 10 with height 40 covers rows 550 to 590.
        const float top = static_cast<float>(height) - (r.y + r.h), bottom = static_cast<float>(height) - r.y;
        const SDL_FPoint p[4] = {{r.x, bottom}, {r.x + r.w, bottom}, {r.x + r.w, top}, {r.x, top}};
        batch->quad(tex, SDL_BLENDMODE_BLEND, p, uv, c);
    }

    // The order of the tests sets the priority: a disabled button ignores the pointer, and pressed
    // wins over hovered.
    static Color buttonColor(const Button& b) {
        if (!b.interactable) return b.disabledColor;
        if (b.pressed()) return b.pressedColor;
        if (b.hovered()) return b.hoverColor;
        return b.normalColor;
    }

    void drawUI(Scene& scene) {
        // Covers the whole texture. Plain quads pass it too, because the Batcher expects four
        // coordinates even when there is no texture to sample.
        static const SDL_FPoint full[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        // Elements are painted in the order of this list, so a later one covers an earlier one.
        for (UIElement* e : UISystem::drawList(scene)) {
            const Rect r = e->screenRect();
            if (auto* img = dynamic_cast<Image*>(e)) {
                Color c = img->color;
                // A button tints the image it sits on with its state colour.
                if (auto* b = img->gameObject().getComponent<Button>()) c = c * buttonColor(*b);
                if (img->sprite && img->sprite->texture()) {
                    const Sprite& s = *img->sprite;
                    SDL_Texture* tex = gpu(s.texture());
                    if (!tex) continue;
                    const float tw = static_cast<float>(s.texture()->width()), th = static_cast<float>(s.texture()->height());
                    const float u0 = s.x / tw, u1 = (s.x + s.width) / tw, vb = 1 - s.y / th, vt = 1 - (s.y + s.height) / th;
                    const SDL_FPoint uv[4] = {{u0, vb}, {u1, vb}, {u1, vt}, {u0, vt}};
                    uiQuad(r, tex, uv, toSdl(c));
                } else {
                    uiQuad(r, nullptr, full, toSdl(c));
                }
            } else if (auto* t = dynamic_cast<Text*>(e)) {
                // Text wraps at the width of its rectangle. A rectangle narrower than one pixel
                // gives 0, which means no wrapping at all.
                const int wrap = std::max(0, static_cast<int>(r.w));
                const TextTexture* tt = text(t->text, t->shownFontSize(), wrap, t->alignment);
                if (!tt) continue;
                const float w = static_cast<float>(tt->w), h = static_cast<float>(tt->h);
                float x = t->alignment == TextAlign::Left    ? r.x
                          : t->alignment == TextAlign::Right ? r.x + r.w - w
                                                             : r.x + (r.w - w) / 2;
                // Centres the text block vertically. Text taller than its rectangle spills over
                // equally above and below, as nothing is clipped here.
                const float y = r.y + (r.h - h) / 2;
                if (t->outlineColor.a > 0 && t->outlineWidth > 0) {
                    // The white glyphs again in the outline colour, around the text's place.
                    Color oc = t->outlineColor;
                    oc.a *= t->color.a;
                    // Rounded to whole pixels and at least one, so a thin outline does not vanish
                    // on a small canvas: width 1 at scale 0.4 rounds to 0 and is raised to 1.
                    const float d = std::max(1.0f, std::round(t->outlineWidth * t->canvasScale()));
                    static const float ring[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
                    for (const auto& o : ring)
                        uiQuad({std::round(x) + o[0] * d, std::round(y) + o[1] * d, w, h}, tt->tex, full, toSdl(oc));
                }
                // Drawn at a whole pixel, where the texture maps one to one onto the screen; a
                // fractional position would blur the glyphs through linear filtering.
                uiQuad({std::round(x), std::round(y), w, h}, tt->tex, full, toSdl(t->color));
            } else if (auto* b = dynamic_cast<Button*>(e)) {
                if (b->gameObject().getComponent<Image>()) continue; // drawn as its image
                uiQuad(r, nullptr, full, toSdl(buttonColor(*b)));
            }
        }
    }

    // One frame: clear the target, queue the world and then the UI over it, flush, show the
    // result, and drop unused textures. The last three steps depend on this order, because present
    // switches the render target and the clean-up destroys textures.
    void render(Scene& scene) {
        ++frame;
        SDL_SetRenderTarget(renderer, target);
        Camera* cam = Camera::main();
        // Without a main camera the background is black and the world is not drawn, but the UI
        // still appears.
        const SDL_Color bg = toSdl(cam ? cam->backgroundColor : Color{0, 0, 0, 1});
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, bg.r, bg.g, bg.b, 255);
        SDL_RenderClear(renderer);
        if (cam) drawWorld(scene, *cam);
        drawUI(scene);
        batch->flush();
        // Read after the flush, so the last run of quads is counted as well.
        drawCalls = batch->takeCalls();
        present();
        releaseDeadTextures();
    }

    // Leaves the render target set to the default output, so whoever draws to or reads from the
    // frame target has to select it again.
    void present() {
        SDL_SetRenderTarget(renderer, nullptr);
        if (window && !options.headless) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            // Copies the frame as it is. Blending would let the alpha left behind by drawing mix
            // the picture with the black behind it.
            SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);
            SDL_RenderCopy(renderer, target, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        } else {
            // With nothing to present, SDL's own queued commands have to be sent explicitly.
            SDL_RenderFlush(renderer);
        }
    }

    // Copies the last frame out of the target as RGBA rows from top to bottom. The default target
    // is restored on success and before the exception alike, so a failed read does not change
    // where later drawing goes.
    std::vector<std::uint8_t> read() {
        std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        SDL_SetRenderTarget(renderer, target);
        if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), width * 4) != 0) {
            SDL_SetRenderTarget(renderer, nullptr);
            throw GameError(std::string("cannot read the frame: ") + SDL_GetError());
        }
        SDL_SetRenderTarget(renderer, nullptr);
        for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255; // the view is opaque
        return px;
    }
};

// ---------------------------------------------------------------------------------------------

SdlRenderer::SdlRenderer(const RenderOptions& options) : impl_(std::make_unique<Impl>(options)) {}
// Defaulted here, where Impl is a complete type, because deleting it through the unique_ptr needs
// the full definition.
SdlRenderer::~SdlRenderer() = default;

void SdlRenderer::render(Scene& scene) { impl_->render(scene); }
// The size of the frame in pixels, which for a window can differ from the size in RenderOptions.
Vec2i SdlRenderer::viewSize() const { return {impl_->width, impl_->height}; }

// Saves the last rendered frame without drawing a new one. The stream is tested after opening and
// again after writing, and either failure throws.
void SdlRenderer::screenshot(const std::string& path) {
    const auto px = impl_->read();
    const auto png = Texture::encodePng(impl_->width, impl_->height, px.data());
    std::ofstream out(path, std::ios::binary);
    if (!out) throw GameError("cannot write screenshot " + path);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!out) throw GameError("cannot write screenshot " + path);
}

std::vector<std::uint8_t> SdlRenderer::readPixels() const { return impl_->read(); }

// Reading a single pixel makes the driver complete the drawing queued for the target before the
// call returns. The pixel itself is thrown away, and the cost is far below that of reading a full
// frame.
void SdlRenderer::finish() {
    std::uint8_t px[4];
    const SDL_Rect one{0, 0, 1, 1};
    SDL_SetRenderTarget(impl_->renderer, impl_->target);
    SDL_RenderReadPixels(impl_->renderer, &one, SDL_PIXELFORMAT_RGBA32, px, 4);
    SDL_SetRenderTarget(impl_->renderer, nullptr);
}

// For a window the arguments are window units, and the size in pixels is asked back from the
// renderer afterwards, since the display scale may make it different. A headless view takes the
// numbers as pixels.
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

// Empties the whole queue even after an event has asked to stop, and returns false if the input
// mapper reported that for any of them.
bool SdlRenderer::pollEvents(Engine& engine) {
    bool running = true;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && impl_->window &&
            !impl_->options.headless) {
            int w, h;
            SDL_GetRendererOutputSize(impl_->renderer, &w, &h);
            // A window can report an empty output, for example while minimised, and resizeTo would
            // throw on that. The resize comes before the event reaches the input mapper, so the
            // mapper works with the new geometry.
            if (w > 0 && h > 0) impl_->resizeTo(w, h);
        }
        if (!impl_->input.handle(e, engine.input())) running = false;
    }
    return running;
}

bool SdlRenderer::headless() const { return impl_->options.headless; }
std::string SdlRenderer::driverName() const { return impl_->driver; }
int SdlRenderer::lastDrawCalls() const { return impl_->drawCalls; }
// Counts pictures, silhouettes and text entries, including those kept for failed texts. The frame
// target and the soft dot are not part of the number.
std::size_t SdlRenderer::cachedTextureCount() const {
    std::size_t n = impl_->texts.size();
    for (auto& [k, g] : impl_->textures) n += (g.tex ? 1 : 0) + (g.silhouette ? 1 : 0);
    return n;
}

// The game view runs inside a host process, whose signals are the host's: SDL must not install
// its SIGINT/SIGTERM handlers when it starts video.
static void leaveSignalsToTheHost() { SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); }

std::unique_ptr<SdlRenderer> createSdlRenderer(const RenderOptions& options) {
    // Has to come before the constructor starts any SDL subsystem, as SDL reads this hint while
    // starting up.
    leaveSignalsToTheHost();
    return std::make_unique<SdlRenderer>(options);
}

// Finds out by starting video and looking at the driver SDL picked. Drivers that draw without
// showing anything count as no display.
bool displayAvailable() {
    leaveSignalsToTheHost();
    const char* forced = SDL_getenv("SDL_VIDEODRIVER");
    // A driver forced through the environment settles the answer without starting video.
    if (forced && (std::string(forced) == "offscreen" || std::string(forced) == "dummy")) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* drv = SDL_GetCurrentVideoDriver();
    const bool ok = drv && std::string(drv) != "offscreen" && std::string(drv) != "dummy";
    // The driver name is compared before this line because it belongs to the video system being
    // shut down. SDL counts its subsystem starts, so a renderer that is already running keeps its
    // video.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

// ---------------------------------------------------------------------------------------------

namespace sdl_events {
namespace {
// Puts a made-up event into the same queue that pollEvents reads, so it takes the normal input
// path and has no effect until the next poll. SDL copies the event, so the caller's local variable
// may go away afterwards.
void push(SDL_Event& e) {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) SDL_InitSubSystem(SDL_INIT_EVENTS);
    e.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&e);
}
} // namespace

// Sends a left-button event. The coordinates are passed on unchanged, so they are in window units
// like those of a real mouse.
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
    // The whole-number field drops the fraction, so a scroll of 0.5 is 0 here and survives only in
    // preciseY.
    e.wheel.y = static_cast<Sint32>(dy);
    e.wheel.preciseY = dy;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(e);
}

// SDL expects finger positions as fractions of the window, from 0 to 1, not as pixels. Every
// action other than Down and Up is sent as motion. The touch device is fixed, so simultaneous
// fingers are told apart by fingerId alone.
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

// Takes SDL's key names, such as \"A\" or \"Space\". An unknown name throws before anything is
// queued. The scancode is looked up from the key, so it follows the current keyboard layout.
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

// Queues the event SDL sends when the user asks to close the program; it reaches the input mapper
// through pollEvents like any other.
void quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    push(e);
}
} // namespace sdl_events

} // namespace gv
