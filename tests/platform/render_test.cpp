// Drawing, checked on the pixels of small headless frames: textures, sprites (tint, flip, pivot,
// tilt, filtering, outline), draw order, surfaces, particles, lines, tiles, world and UI text,
// screenshots and the GPU texture cache.
#include "platform/backend/gpu_device.hpp"
#include "platform/backend/sdl_renderer.hpp"
#include "platform/components/camera.hpp"
#include "platform/components/particles.hpp"
#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/game_error.hpp"
#include "platform/core/log.hpp"
#include "platform/io/resources.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

using namespace gv;

namespace {

// The channels are ints although the frame holds bytes, so near can subtract two of them and get a
// negative difference instead of a wrapped one. Alpha is left out because the checks look at the
// finished picture.
struct Rgb {
    int r, g, b;
};

::testing::AssertionResult near(Rgb got, Rgb want, int tol = 6) {
    // The tolerance holds for each channel by itself and is inclusive: with the default 6, a
    // wanted 128 accepts 122 to 134. It absorbs the rounding of halves such as 127.5, which two
    // renderers may round differently.
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol && std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                         << "," << want.g << "," << want.b << ")";
}

// A texture of one colour per pixel from a function of (x, y from the bottom).
std::shared_ptr<Texture> makeTexture(int w, int h, const std::function<Color(int, int)>& f) {
    // The pixels are four bytes each (red, green, blue, alpha), stored from the top row down,
    // while f counts y from the bottom as the game does.
    auto t = std::make_shared<Texture>(w, h);
    auto& px = t->mutablePixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Color c = f(x, y);
            // The row is turned over here. In a 3x2 texture the texel (2, 1) is in the top row, so
            // its index is (2 - 1 - 1) * 3 + 2 = 2 and its bytes start at 8.
            std::uint8_t* p = &px[static_cast<std::size_t>(((h - 1 - y) * w + x) * 4)];
            // Adding 0.5 before the cast rounds to the nearest byte, so 0.5 becomes 128. The
            // functions passed in must keep each channel within 0..1, because a value outside the
            // byte range has no defined result in this cast.
            p[0] = static_cast<std::uint8_t>(c.r * 255 + 0.5f);
            p[1] = static_cast<std::uint8_t>(c.g * 255 + 0.5f);
            p[2] = static_cast<std::uint8_t>(c.b * 255 + 0.5f);
            p[3] = static_cast<std::uint8_t>(c.a * 255 + 0.5f);
        }
    return t;
}

// The outline material: the sprite's silhouette in `colour`, `width` texels around it.
std::shared_ptr<Material> outline(Color colour, float width) {
    auto mat = std::make_shared<Material>();
    mat->shader = MaterialShader::Outline;
    mat->outlineColor = colour;
    mat->outlineWidth = width;
    return mat;
}

// With the default side of 16 and the default 16 pixels per unit of sprite(), the picture is one
// world unit, which is 20 screen pixels.
std::shared_ptr<Texture> solid(Color c, int size = 16) {
    return makeTexture(size, size, [c](int, int) { return c; });
}

// A 160x160 headless view through a camera at (0, 0, -10) with orthographic size 4: 20 pixels per
// world unit, the world origin at pixel (80, 80) counted from the bottom-left.
// Run once on the OpenGL renderer and once on the software fallback: both must draw the same.
struct RenderFixture : ::testing::TestWithParam<bool> {
    // atWorld and many of the tests have the centre 80 and the scale 20 written out as numbers.
    // Both follow from 160 pixels over a view 2 * 4 units high, so a change here or to
    // orthographicSize means changing them too.
    static constexpr int kW = 160, kH = 160;
    Engine engine;
    // This does not own the renderer: the engine does once setRenderer has taken it, so the
    // pointer is good only while the engine keeps that renderer.
    SdlRenderer* sdl = nullptr;
    Camera* camera = nullptr;
    // The last frame read by draw(). It is empty until the first draw(), and a bare engine.frame()
    // leaves it as it was, so at() and countPixels() must come after a draw() and show that frame.
    std::vector<std::uint8_t> px;

    RenderFixture() {
        engine.clock().setFixedFrameDuration(0.02);
        RenderOptions o;
        o.headless = true;
        o.width = kW;
        o.height = kH;
        o.software = GetParam();
        o.font = engine.resources().uiFont().string();
        auto r = createSdlRenderer(o);
        sdl = r.get();
        engine.setRenderer(std::move(r));
        engine.setSceneList({{"render", [](Scene&) {}}});
        engine.loadScene(0);
        auto& cam = scene().createObject("Main Camera");
        cam.transform().setPosition({0, 0, -10});
        camera = &cam.addComponent<Camera>();
        camera->orthographicSize = 4;
        camera->backgroundColor = {0, 0, 0, 1};
    }
    Scene& scene() { return *engine.scene(); }

    SpriteRenderer& sprite(const std::string& name, std::shared_ptr<Texture> tex, Vec3 pos, float ppu = 16,
                           Vec2 pivot = {0.5f, 0.5f}) {
        auto& o = scene().createObject(name);
        o.transform().setPosition(pos);
        auto& sr = o.addComponent<SpriteRenderer>();
        sr.sprite = Sprite::create(tex, 0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height()), pivot, ppu);
        return sr;
    }
    void draw() {
        engine.frame();
        px = sdl->readPixels();
    }
    // A UI text wider than the largest texture the OpenGL renderer makes (the software renderer
    // makes textures of any width).
    Text& tooWideText() {
        auto& canvas = scene().createObject("Canvas");
        canvas.addComponent<Canvas>();
        auto& text = scene().createObject("Label", &canvas.transform()).addComponent<Text>();
        text.text = std::string(400, 'W');
        text.fontSize = 100;
        text.sizeDelta = {150, 40};
        return text;
    }
    // Pixel (x, y) with y from the bottom, as the game counts screen points.
    Rgb at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(kH - 1 - y) * kW + static_cast<std::size_t>(x)) * 4;
        return {px[i], px[i + 1], px[i + 2]};
    }
    // Pixel at a world point (z ignored).
    Rgb atWorld(float x, float y) const { return at(static_cast<int>(80 + x * 20), static_cast<int>(80 + y * 20)); }
    int countPixels(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& pred) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += pred(at(x, y)) ? 1 : 0;
        return n;
    }
};

} // namespace

TEST(TextureData, PngRoundTripKeepsPixelsAndCountsRowsFromTheBottom) {
    // Each texel gets its own bytes, and alpha differs from the colour channels and is not opaque.
    // Swapped channels, turned rows or colours multiplied by alpha on the way would therefore all
    // show.
    auto t = makeTexture(3, 2, [](int x, int y) { return Color::fromBytes(x * 100, y * 200, 7, 100 + x); });
    const auto png = Texture::encodePng(t->width(), t->height(), t->pixels().data());
    ASSERT_GT(png.size(), 8u);
    // A PNG begins with an eight-byte signature whose second byte is the letter P. The check above
    // stops the test first if the buffer is too short to index.
    EXPECT_EQ(png[1], 'P');
    auto back = Texture::decode(png.data(), png.size());
    ASSERT_EQ(back->width(), 3);
    ASSERT_EQ(back->height(), 2);
    EXPECT_EQ(back->pixels(), t->pixels());
    // With y counted from the bottom, (2, 1) is the top right texel. The equal buffers above would
    // not notice if pixel() counted its rows from the wrong end.
    EXPECT_EQ(back->pixel(2, 1), Color::fromBytes(200, 200, 7, 102));
    EXPECT_EQ(back->pixel(0, 0), Color::fromBytes(0, 0, 7, 100));
    // Valid coordinates end at width - 1 and height - 1, so x = 3 is the first one refused here,
    // and a negative y is refused rather than wrapped round.
    EXPECT_THROW(back->pixel(3, 0), GameError);
    EXPECT_THROW(back->pixel(0, -1), GameError);
}

TEST(TextureData, VisiblePartKeepsEveryTexelASampleCanReach) {
    // 12x8, transparent but for the texels listed (x, y from the bottom).
    auto with = [](std::vector<std::pair<int, int>> opaque) {
        // The transparent texels are white as well, so what counts as visible can be told from
        // alpha alone.
        return makeTexture(12, 8, [opaque](int x, int y) {
            for (auto [ox, oy] : opaque)
                if (ox == x && oy == y) return Color(1, 1, 1, 1);
            return Color(1, 1, 1, 0);
        });
    };
    // The rectangles are x0, y0, x1, y1 with the upper ends excluded. A visible texel counts with
    // one texel around it, as far as bilinear filtering reaches, and the result is cut at the
    // asked rectangle: (8, 4) gives 7..10 by 3..6, which {4, 0, 8, 8} cuts to {7, 3, 8, 6}. For
    // (9, 4) the reach starts at 8, the excluded end, so nothing is left.
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> opaque;
        TexelRect rect, want;
    } cases[] = {
        {"all transparent", {}, {0, 0, 12, 8}, {}},
        {"one texel: a texel around it", {{5, 3}}, {0, 0, 12, 8}, {4, 2, 7, 5}},
        {"cut at the rectangle", {{1, 0}, {11, 7}}, {0, 0, 12, 8}, {0, 0, 12, 8}},
        {"a texel just past the rectangle reaches into it", {{8, 4}}, {4, 0, 8, 8}, {7, 3, 8, 6}},
        {"a texel two past does not", {{9, 4}}, {4, 0, 8, 8}, {}},
        {"the other frame of a strip", {{1, 1}, {7, 6}}, {6, 0, 12, 8}, {6, 5, 9, 8}},
    };
    for (const Case& c : cases) {
        auto t = with(c.opaque);
        EXPECT_EQ(t->visiblePart(c.rect), c.want) << c.what;
        // The second call on the same texture must give the same answer when it comes from a
        // stored result.
        EXPECT_EQ(t->visiblePart(c.rect), c.want) << c.what << " (remembered)";
    }
    // Changed pixels are looked at again.
    auto t = with({});
    // Asking first matters: it leaves an empty result that could be remembered, and the change
    // below has to make the texture drop it.
    EXPECT_TRUE(t->visiblePart({0, 0, 12, 8}).empty());
    // Row 2 from the bottom is stored row 5, so the texel index is 5 * 12 + 3 = 63 and its alpha
    // byte is 63 * 4 + 3 = 255. The colour is already white, so alpha is the one byte to set.
    t->mutablePixels()[((8 - 1 - 2) * 12 + 3) * 4 + 3] = 255; // (3, 2)
    EXPECT_EQ(t->visiblePart({0, 0, 12, 8}), (TexelRect{2, 1, 5, 4}));
}

TEST(TextureData, VisibleShapeHugsEveryTexelASampleCanReachAndKnowsWhenAllIsOpaque) {
    // Random specks in 24x16: every texel that shows must lie, with the reach of a bilinear sample
    // around it, inside the polygon, which lies inside the box.
    std::mt19937 rng(3);
    for (int round = 0; round < 40; ++round) {
        std::uniform_int_distribution<int> coord(0, 23), specks(1, 6);
        std::vector<std::pair<int, int>> shown;
        for (int i = specks(rng); i > 0; --i) shown.emplace_back(coord(rng) % 24, coord(rng) % 16);
        auto t = makeTexture(24, 16, [&](int x, int y) {
            return std::find(shown.begin(), shown.end(), std::pair{x, y}) != shown.end() ? Color(1, 1, 1, 1) : Color(0, 0, 0, 0);
        });
        const TexelRect rect{2, 1, 22, 15};
        const VisibleShape v = t->visibleShape(rect);
        auto inside = [&](Vec2 q) {
            q = {std::clamp(q.x, rect.x0, rect.x1), std::clamp(q.y, rect.y0, rect.y1)};
            for (int i = 0; i < v.count; ++i) {
                const Vec2 a = v.corners[static_cast<std::size_t>(i)], b = v.corners[static_cast<std::size_t>((i + 1) % v.count)];
                if ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) < -1e-3f) return false; // right of a counter-clockwise edge
            }
            return true;
        };
        for (auto [x, y] : shown) {
            if (x + 2 <= rect.x0 || x - 1 >= rect.x1 || y + 2 <= rect.y0 || y - 1 >= rect.y1) continue; // out of reach
            for (float dx : {-0.5f, 1.5f})
                for (float dy : {-0.5f, 1.5f}) EXPECT_TRUE(inside({x + dx, y + dy})) << "round " << round << ": texel " << x << "," << y;
        }
        for (int i = 0; i < v.count; ++i) {
            const Vec2 c = v.corners[static_cast<std::size_t>(i)];
            EXPECT_TRUE(c.x >= v.box.x0 - 1e-3f && c.x <= v.box.x1 + 1e-3f && c.y >= v.box.y0 - 1e-3f && c.y <= v.box.y1 + 1e-3f);
        }
        EXPECT_FALSE(v.opaque);
    }
    // Opaque: every texel a sample inside the rectangle reads, those just past it included.
    struct Case {
        const char* what;
        TexelRect rect;
        std::pair<int, int> hole; // the one transparent texel
        bool opaque;
    } cases[] = {
        {"opaque all over", {0, 0, 8, 8}, {-9, -9}, true},
        {"a hole inside", {0, 0, 8, 8}, {3, 4}, false},
        {"a frame beside a hole past its edge", {4, 0, 8, 8}, {3, 2}, false},
        {"a frame two texels from the hole", {5, 0, 8, 8}, {3, 2}, true},
    };
    for (const Case& c : cases) {
        auto t = makeTexture(8, 8, [&](int x, int y) { return std::pair{x, y} == c.hole ? Color(0, 0, 0, 0) : Color(1, 0, 0, 1); });
        const VisibleShape v = t->visibleShape(c.rect);
        EXPECT_EQ(v.opaque, c.opaque) << c.what;
        if (c.opaque) {
            EXPECT_EQ(v.count, 4) << c.what;
        }
    }
}

TEST(TextureData, LoadImageReplacesSizeAndBumpsVersion) {
    auto small = solid({1, 0, 0, 1}, 4);
    const auto png = Texture::encodePng(4, 4, small->pixels().data());
    Texture t(1, 1);
    // The version is read before the load because loadImage changes this same object in place. The
    // test asks for a higher number afterwards, not for a step of exactly one.
    const auto before = t.version();
    t.loadImage(png.data(), png.size());
    EXPECT_EQ(t.width(), 4);
    EXPECT_EQ(t.height(), 4);
    EXPECT_GT(t.version(), before);
    EXPECT_EQ(t.pixel(3, 3), Color(1, 0, 0, 1));
}

TEST(TextureData, JpegDecodesToRgba) {
    auto t = Texture::fromFile(std::string(GV_SOURCE_DIR) + "/tests/fixtures/platform/red_16x8.jpg");
    ASSERT_EQ(t->width(), 16);
    ASSERT_EQ(t->height(), 8);
    const Color c = t->pixel(5, 2);
    // JPEG is lossy, so the colours may be off by a few bytes. Alpha is compared exactly because
    // the format does not carry it and the decoder has to fill in full opacity.
    EXPECT_NEAR(c.r * 255, 200, 6);
    EXPECT_NEAR(c.g * 255, 40, 6);
    EXPECT_NEAR(c.b * 255, 30, 6);
    EXPECT_EQ(c.a, 1.0f);
}

TEST(TextureData, PicturesPastTheSizeLimitOrInOtherFormatsAreRefusedBeforeDecoding) {
    // A header may claim any size; decoding would allocate all of it at once.
    const std::uint8_t white[4] = {255, 255, 255, 255};
    const auto png = Texture::encodePng(1, 1, white);
    // In a PNG the width is at bytes 16..19 and the height at 20..23, high byte first: 100000 is
    // written as 0, 1, 0x86, 0xA0. The header's checksum is not renewed, so the expected "past the
    // limit" can only come from looking at the size before the decoder rejects the file.
    auto withPngSize = [&](std::uint32_t w, std::uint32_t h) {
        auto b = png;
        for (int i = 0; i < 4; ++i) {
            b[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
            b[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
        }
        return b;
    };
    std::ifstream in(std::string(GV_SOURCE_DIR) + "/tests/fixtures/platform/red_16x8.jpg", std::ios::binary);
    const std::vector<std::uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto withJpegSize = [&](std::uint16_t w, std::uint16_t h) {
        auto b = jpeg;
        // The search starts behind the two-byte start marker and stops while i + 8, the last byte
        // written, is still inside the file. After the marker come two length bytes and one
        // precision byte, which puts the height at +5 and the width at +7, high byte first.
        for (std::size_t i = 2; i + 9 < b.size(); ++i)
            if (b[i] == 0xFF && b[i + 1] == 0xC0) { // the baseline frame header
                b[i + 5] = static_cast<std::uint8_t>(h >> 8), b[i + 6] = static_cast<std::uint8_t>(h);
                b[i + 7] = static_cast<std::uint8_t>(w >> 8), b[i + 8] = static_cast<std::uint8_t>(w);
                return b;
            }
        // Reached only if the loop finds no such marker. The bytes then go back unchanged, and
        // this failure tells why the size case that follows does not behave as expected.
        ADD_FAILURE() << "the fixture has no baseline frame header";
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error; // nullptr: decodes
    };
    const std::uint8_t bmp[] = {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
    // A JPEG signature and the start of a frame header (257 x 257), then a whole SVG picture instead
    // of JPEG data (no NUL before it: a format guess by text search would find it).
    std::vector<std::uint8_t> svgAfterJpeg = {0xFF, 0xD8, 0xFF, 0xC0, 1, 1, 8, 1, 1, 1, 1, '\n'};
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                            "<rect width=\"4\" height=\"4\" fill=\"red\"/></svg>";
    svgAfterJpeg.insert(svgAfterJpeg.end(), svg.begin(), svg.end());
    // The size cases test separate limits. 16385 x 1 has few pixels, so it must fail on the length
    // of a side; 8192 x 8192 has shorter sides but 67108864 pixels, so it must fail on the total.
    // The cut PNG ends after byte 19, which leaves a width but no height. The SVG case gets
    // through the signature and size checks with 257 x 257 and has to fail in the JPEG decoder
    // itself.
    const Case cases[] = {
        {"PNG 100000 x 100000", withPngSize(100000, 100000), "past the limit"},
        {"PNG 16385 wide", withPngSize(16385, 1), "past the limit"},
        {"PNG 8192 x 8192 (more pixels in all than allowed)", withPngSize(8192, 8192), "past the limit"},
        {"JPEG 20000 x 20000", withJpegSize(20000, 20000), "past the limit"},
        {"PNG cut inside its header", std::vector<std::uint8_t>(png.begin(), png.begin() + 20), "no picture size"},
        {"BMP", std::vector<std::uint8_t>(std::begin(bmp), std::end(bmp)), "neither PNG nor JPEG"},
        {"SVG behind a JPEG signature", svgAfterJpeg, "cannot decode image"},
        {"PNG", png, nullptr},
        {"JPEG", jpeg, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.error) {
            EXPECT_NO_THROW(Texture::decode(c.bytes.data(), c.bytes.size()));
            continue;
        }
        try {
            Texture::decode(c.bytes.data(), c.bytes.size());
            // Without this line a picture that decodes when it should not would leave the try
            // block unnoticed.
            ADD_FAILURE() << "decoded";
        } catch (const GameError& e) {
            // The text is searched for a part of the message, so that each input is seen to fail
            // for its own reason and not merely to fail.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

TEST(TextureData, BadInputIsAnError) {
    const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_THROW(Texture::decode(junk, sizeof junk), GameError);
    EXPECT_THROW(Texture::decode(junk, 0), GameError);
    EXPECT_THROW(Texture::fromFile("/nonexistent/picture.png"), GameError);
    EXPECT_THROW(Texture::encodePng(0, 4, junk), GameError);
    auto t = solid({1, 1, 1, 1}, 8);
    // The rectangle starts at 4 and is 8 wide, so it would end at 12 in a texture of 8.
    EXPECT_THROW(Sprite(t, 4, 0, 8, 8), GameError);    // rectangle past the right edge
    EXPECT_THROW(Sprite(nullptr, 0, 0, 1, 1), GameError);
    // The last argument is pixels per unit. Sizes are divided by it, so zero is refused when the
    // sprite is made.
    EXPECT_THROW(Sprite(t, 0, 0, 8, 8, {0.5f, 0.5f}, 0), GameError);
    // 4 + 4 = 8 ends exactly on the edge, which is still allowed.
    EXPECT_NO_THROW(Sprite(t, 4, 4, 4, 4));
}

TEST_P(RenderFixture, SpriteTintMultipliesAndAlphaBlendsOverTheBackground) {
    struct Case {
        Color tint, background;
        Rgb want;
    } cases[] = {
        {{1, 1, 1, 1}, {0, 0, 0, 1}, {255, 255, 255}},
        {{1, 0.5f, 0.25f, 1}, {0, 0, 0, 1}, {255, 128, 64}},
        {{1, 0, 0, 0.5f}, {0, 0, 1, 1}, {128, 0, 128}},
        {{0, 1, 0, 0}, {0.2f, 0.2f, 0.2f, 1}, {51, 51, 51}},
    };
    // The texture is white, so the tint alone decides the colour that is blended.
    auto& sr = sprite("s", solid({1, 1, 1, 1}), {0, 0, 0});
    // One sprite is reused and each case sets both colours anew. In the third case half of red
    // over blue gives 127.5 in each of the two channels; in the fourth an alpha of 0 leaves the
    // background, 0.2 * 255 = 51.
    for (const Case& c : cases) {
        sr.color = c.tint;
        camera->backgroundColor = c.background;
        draw();
        EXPECT_TRUE(near(at(80, 80), c.want)) << "tint " << c.tint.r << "," << c.tint.g << "," << c.tint.b << "," << c.tint.a;
        // The sprite covers pixels 70 to 90, so (5, 5) shows the bare background and proves that
        // it was cleared to the case's colour.
        EXPECT_TRUE(near(at(5, 5), {static_cast<int>(c.background.r * 255 + 0.5f), static_cast<int>(c.background.g * 255 + 0.5f),
                                    static_cast<int>(c.background.b * 255 + 0.5f)}));
    }
}

TEST_P(RenderFixture, SpriteSizeComesFromPixelsPerUnitAndPosition) {
    // 16 pixels at 16 per unit: one unit = 20 screen pixels, centred on (1, -1) world.
    sprite("s", solid({1, 1, 1, 1}), {1, -1, 0});
    draw();
    // The count runs over the whole view, so a second or misplaced copy would show as well. 20 x
    // 20 pixels make 400, and the slack of 40 allows two rows or columns at the edges to fall
    // either way.
    const int lit = countPixels(0, 0, kW, kH, [](Rgb c) { return c.r > 128; });
    EXPECT_NEAR(lit, 400, 40);
    EXPECT_TRUE(near(atWorld(1, -1), {255, 255, 255}));
    EXPECT_TRUE(near(atWorld(1.7f, -1), {0, 0, 0}));
    EXPECT_TRUE(near(atWorld(0, 0), {0, 0, 0}));
}

TEST_P(RenderFixture, FlipXMirrorsThePictureAboutThePivot) {
    // Left half red, right half blue.
    auto tex = makeTexture(16, 16, [](int x, int) { return x < 8 ? Color(1, 0, 0, 1) : Color(0, 0, 1, 1); });
    // This one covers -2.5 to -1.5, so the probes a quarter unit to each side of -2 fall in the
    // middle of its two halves.
    auto& centred = sprite("centred", tex, {-2, 0, 0});
    // Pivot at the left edge: flipped, the picture lies left of the object's position.
    auto& edge = sprite("edge", tex, {2, 1.5f, 0}, 16, {0, 0.5f});
    draw();
    EXPECT_TRUE(near(atWorld(-2.25f, 0), {255, 0, 0}));
    EXPECT_TRUE(near(atWorld(-1.75f, 0), {0, 0, 255}));
    EXPECT_TRUE(near(atWorld(2.25f, 1.5f), {255, 0, 0}));
    EXPECT_TRUE(near(atWorld(1.75f, 1.5f), {0, 0, 0}));

    centred.flipX = edge.flipX = true;
    draw();
    EXPECT_TRUE(near(atWorld(-2.25f, 0), {0, 0, 255}));
    EXPECT_TRUE(near(atWorld(-1.75f, 0), {255, 0, 0}));
    EXPECT_TRUE(near(atWorld(1.75f, 1.5f), {255, 0, 0}));  // next to the pivot: still the left (red) edge
    EXPECT_TRUE(near(atWorld(1.25f, 1.5f), {0, 0, 255}));
    EXPECT_TRUE(near(atWorld(2.25f, 1.5f), {0, 0, 0}));
}

TEST_P(RenderFixture, TransparentMarginsAreNotDrawnAndThePictureStaysTheSame) {
    // Off-centre pictures in transparent 32x32 textures, drawn with an off-centre pivot in every
    // flip and both filters; the same picture whose margin is all but transparent (alpha 1/255,
    // black over the black background, so nothing is trimmed) is the reference. The blob, a bar
    // with a stem, leaves a box of margins and one empty corner; the disc leaves four corners,
    // which its hugging polygon cuts off.
    auto blob = [](float marginAlpha) {
        return makeTexture(32, 32, [=](int x, int y) {
            if (x >= 18 && x < 27 && y >= 4 && y < 11) return Color(1, static_cast<float>(x - 18) / 9, 0, 1);
            if (x == 20 && y >= 11 && y < 20) return Color(0, 0, 1, 1);
            return Color(0, 0, 0, marginAlpha);
        });
    };
    auto disc = [](float marginAlpha) {
        return makeTexture(32, 32, [=](int x, int y) {
            const float dx = static_cast<float>(x) - 13.5f, dy = static_cast<float>(y) - 16.5f;
            if (dx * dx + dy * dy < 11 * 11) return Color(1, static_cast<float>(x) / 32, static_cast<float>(y) / 32, 1);
            return Color(0, 0, 0, marginAlpha);
        });
    };
    struct Picture {
        const char* what;
        std::function<std::shared_ptr<Texture>(float)> make;
        int corners; // of the trimmed picture's polygon
    } pictures[] = {{"blob", blob, 5}, {"disc", disc, 8}};
    for (const Picture& pic : pictures) {
        auto trimmed = pic.make(0), reference = pic.make(1.0f / 255);
        ASSERT_FALSE(reference->visiblePart({0, 0, 32, 32}) == trimmed->visiblePart({0, 0, 32, 32})) << pic.what;
        EXPECT_EQ(trimmed->visibleShape({0, 0, 32, 32}).count, pic.corners) << pic.what;
        for (FilterMode filter : {FilterMode::Point, FilterMode::Bilinear})
            for (int flips = 0; flips < 4; ++flips) {
                std::vector<std::uint8_t> frames[2];
                for (int k = 0; k < 2; ++k) {
                    auto tex = k ? reference : trimmed;
                    tex->filterMode = filter;
                    auto& sr = sprite(pic.what, tex, {0.3f, -0.2f, 0}, 10, {0.2f, 0.7f});
                    sr.transform().setEulerAngles({0, 0, 17});
                    sr.flipX = flips & 1;
                    sr.flipY = flips & 2;
                    draw();
                    frames[k] = px;
                    // Drawn as a quad, or on OpenGL as the polygon that hugs the picture.
                    EXPECT_EQ(sdl->lastVertexCount(), k || GetParam() ? 4 : pic.corners) << pic.what;
                    destroy(sr.gameObject());
                }
                int differing = 0;
                for (std::size_t i = 0; i < frames[0].size(); ++i) differing += std::abs(frames[0][i] - frames[1][i]) > 2;
                EXPECT_EQ(differing, 0) << pic.what << ", filter " << static_cast<int>(filter) << ", flips " << flips;
                EXPECT_GT(countPixels(0, 0, kW, kH, [](Rgb c) { return c.r > 200; }), 20) << pic.what;
            }
    }
}

TEST_P(RenderFixture, OpaquePicturesCoverWhatIsUnderThemAndTranslucentOnesStillBlend) {
    // An opaque picture goes out without blending: it must still look as if blended. A
    // translucent tint, or a picture with a see-through texel, must blend.
    auto blue = solid({0, 0, 1, 1}), red = solid({1, 0, 0, 1});
    auto holed = makeTexture(16, 16, [](int x, int y) { return x / 2 == 4 && y / 2 == 4 ? Color(0, 1, 0, 0.5f) : Color(1, 0, 0, 1); });
    sprite("back", blue, {0, 0, 0}, 4).sortingOrder = 0;
    auto& front = sprite("front", red, {0, 0, 0}, 16);
    front.sortingOrder = 1;
    draw();
    EXPECT_TRUE(near(atWorld(0.2f, 0.2f), {255, 0, 0}));
    EXPECT_TRUE(near(atWorld(1.5f, 1.5f), {0, 0, 255}));
    front.color = {1, 1, 1, 0.5f};
    draw();
    EXPECT_TRUE(near(atWorld(0.2f, 0.2f), {128, 0, 128}, 8));
    front.color = {1, 1, 1, 1};
    front.sprite = Sprite::create(holed, 0, 0, 16, 16, {0.5f, 0.5f}, 16);
    holed->filterMode = FilterMode::Point;
    draw();
    EXPECT_TRUE(near(at(81, 81), {0, 128, 128}, 8)); // texels (8..9, 8..9): half green over blue
    EXPECT_TRUE(near(atWorld(-0.3f, -0.3f), {255, 0, 0}));
}

TEST_P(RenderFixture, FlipYMirrorsVertically) {
    auto tex = makeTexture(16, 16, [](int, int y) { return y < 8 ? Color(0, 1, 0, 1) : Color(1, 1, 0, 1); });
    auto& sr = sprite("s", tex, {0, 0, 0});
    draw();
    EXPECT_TRUE(near(atWorld(0, -0.25f), {0, 255, 0}));
    sr.flipY = true;
    draw();
    EXPECT_TRUE(near(atWorld(0, -0.25f), {255, 255, 0}));
}

TEST_P(RenderFixture, DrawOrderIsSortingOrderThenFartherFirst) {
    struct Case {
        int redOrder, greenOrder;
        float redZ, greenZ;
        Rgb want;
    } cases[] = {
        {1, 0, 0, 0, {255, 0, 0}},     // higher sorting order on top, whatever the creation order
        {0, 1, 0, 0, {0, 255, 0}},
        {0, 0, 0, -1, {0, 255, 0}},    // same order: the nearer (green, closer to the camera) on top
        {0, 0, -1, 0, {255, 0, 0}},
        {-1, 0, -2, 0, {0, 255, 0}},   // sorting order wins over depth
    };
    // Red covers x from -0.5 to 0.5 and green from 0 to 1. The camera stands at z = -10 and looks
    // towards larger z, so a smaller z is nearer.
    auto& red = sprite("red", solid({1, 0, 0, 1}), {0, 0, 0});
    auto& green = sprite("green", solid({0, 1, 0, 1}), {0.5f, 0, 0});
    for (const Case& c : cases) {
        red.sortingOrder = c.redOrder;
        green.sortingOrder = c.greenOrder;
        red.transform().setPosition({0, 0, c.redZ});
        green.transform().setPosition({0.5f, 0, c.greenZ});
        draw();
        EXPECT_TRUE(near(atWorld(0.25f, 0), c.want)) << c.redOrder << " " << c.greenOrder << " " << c.redZ << " " << c.greenZ;
        // 0.25 lies in the overlap, while -0.35 is red's alone and 0.85 green's alone. These last
        // two show that the lower sprite is still drawn and only covered.
        EXPECT_TRUE(near(atWorld(-0.35f, 0), {255, 0, 0})) << c.redOrder << " " << c.greenOrder << " " << c.redZ;
        EXPECT_TRUE(near(atWorld(0.85f, 0), {0, 255, 0})) << c.redOrder << " " << c.greenOrder << " " << c.redZ;
    }
}

TEST_P(RenderFixture, InactiveAndDisabledRenderersAreNotDrawn) {
    auto& sr = sprite("s", solid({1, 1, 1, 1}), {0, 0, 0});
    sr.enabled = false;
    draw();
    EXPECT_TRUE(near(at(80, 80), {0, 0, 0}));
    sr.enabled = true;
    // The component is switched on again first, so that the inactive object is the one thing left
    // that can hide the sprite.
    sr.gameObject().setActive(false);
    draw();
    EXPECT_TRUE(near(at(80, 80), {0, 0, 0}));
    sr.gameObject().setActive(true);
    draw();
    EXPECT_TRUE(near(at(80, 80), {255, 255, 255}));
}

TEST_P(RenderFixture, TiltedSpriteIsDrawnAsTheCameraSeesIt) {
    // Two units tall; tilted 60 degrees about x it shows half its height, still centred.
    auto tex = solid({1, 1, 1, 1}, 32);
    auto& sr = sprite("s", tex, {0, 0, 0});
    // Counts the lit pixels in the single column 80, which is the sprite's height on the screen: 2
    // units give 40 pixels, and cos 60 = 0.5 makes that 20.
    const auto litRows = [&] { return countPixels(80, 0, 81, kH, [](Rgb c) { return c.r > 128; }); };
    draw();
    EXPECT_NEAR(litRows(), 40, 2);
    sr.transform().setEulerAngles({60, 0, 0});
    draw();
    EXPECT_NEAR(litRows(), 20, 2);
    EXPECT_TRUE(near(at(80, 80), {255, 255, 255}));
    // 14 pixels above the centre is inside the upright sprite, which reaches 20, and outside the
    // tilted one, which reaches 10.
    EXPECT_TRUE(near(at(80, 80 + 14), {0, 0, 0}));
    // Rotated 45 degrees about z: a diamond, its corner straight above the centre.
    sr.transform().setEulerAngles({0, 0, 45});
    draw();
    // Half the diagonal of the 40 pixel square is about 28, so 26 is still inside the corner
    // although the unturned square ends at 20. The point (18, 18) below is the opposite: inside
    // the unturned square but outside the diamond.
    EXPECT_TRUE(near(at(80, 80 + 26), {255, 255, 255}));
    EXPECT_TRUE(near(at(80 + 18, 80 + 18), {0, 0, 0}));
}

TEST_P(RenderFixture, PointFilterKeepsTexelsSharpLinearBlends) {
    if (GetParam()) GTEST_SKIP() << "the software renderer samples its nearest texel only";
    // Black | white, two texels stretched over 40 pixels.
    auto tex = makeTexture(2, 1, [](int x, int) { return x == 0 ? Color(0, 0, 0, 1) : Color(1, 1, 1, 1); });
    camera->backgroundColor = {0, 0, 1, 1};
    // At one pixel per unit the picture covers columns 60 to 100, so each texel is 20 pixels wide
    // and the border between them is at 80.
    sprite("s", tex, {0, 0, 0}, 1);
    tex->filterMode = FilterMode::Point;
    draw();
    EXPECT_TRUE(near(at(80 - 3, 80), {0, 0, 0}));
    EXPECT_TRUE(near(at(80 + 2, 80), {255, 255, 255}));
    tex->filterMode = FilterMode::Bilinear;
    draw();
    // Bilinear filtering blends between the texel centres at columns 70 and 90. Column 77 is a
    // little over a third of the way, so it is a dark grey of about 96; the wide bounds only
    // exclude plain black and plain white.
    const Rgb mid = at(80 - 3, 80);
    EXPECT_GT(mid.r, 40);
    EXPECT_LT(mid.r, 215);
}

TEST_P(RenderFixture, OutlineMaterialRingsTheOpaquePixels) {
    // An opaque disc in a transparent square: the outline follows the disc, not the square.
    auto tex = makeTexture(32, 32, [](int x, int y) {
        const float dx = x - 15.5f, dy = y - 15.5f;
        return dx * dx + dy * dy < 10 * 10 ? Color(1, 1, 1, 1) : Color(0, 0, 0, 0);
    });
    auto& plain = sprite("plain", tex, {-1.5f, 0, 0});
    auto& outlined = sprite("outlined", tex, {1.5f, 0, 0});
    outlined.material = outline({1, 0, 1, 1}, 3);
    draw();
    // Just outside the disc (radius 10 texels = 12.5 pixels), 1.5 texels out.
    const int ring = static_cast<int>(12.5f + 2);
    EXPECT_TRUE(near(at(110 + ring, 80), {255, 0, 255}));
    EXPECT_TRUE(near(at(110, 80 + ring), {255, 0, 255}));
    EXPECT_TRUE(near(at(50 + ring, 80), {0, 0, 0}));
    // Inside, the sprite itself is on top of its outline; the square's corners stay clear.
    EXPECT_TRUE(near(at(110, 80), {255, 255, 255}));
    EXPECT_TRUE(near(at(110 + 18, 80 + 18), {0, 0, 0}));
    const auto magenta = [](Rgb c) { return c.r > 200 && c.g < 60 && c.b > 200; };
    EXPECT_GT(countPixels(80, 0, kW, kH, magenta), 150);
    EXPECT_EQ(countPixels(0, 0, 80, kH, magenta), 0);
    (void)plain;
}

TEST_P(RenderFixture, AnOutlineDrawnBeforeItsPictureWasEverUploadedShowsInThatFrame) {
    // The outline goes under the sprite, so the silhouette is made before the picture's first
    // upload; that upload must not take the silhouette away from the quads already queued.
    LogCapture log;
    auto tex = solid({1, 1, 1, 1}, 8);
    auto& outlined = sprite("outlined", tex, {0, 0, 0}, 4); // 2 world units: pixels 60..100
    outlined.material = outline({1, 0, 1, 1}, 2);
    draw();
    EXPECT_FALSE(log.hasError()) << (log.errors().empty() ? "" : log.errors().front());
    EXPECT_TRUE(near(at(80, 80), {255, 255, 255}));
    EXPECT_TRUE(near(at(80 + 22, 80), {255, 0, 255}));
}

TEST_P(RenderFixture, DrawingFailuresAreReportedPerKindAndAtMostOnceEveryFewHundredFrames) {
    // Wider than the largest texture the OpenGL renderer makes: its upload fails in every frame.
    // The software renderer makes textures of any width.
    if (GetParam()) GTEST_SKIP() << "the software renderer makes textures of any width";
    LogCapture log;
    auto wide = makeTexture(40000, 1, [](int, int) { return Color(1, 1, 1, 1); });
    wide->name = "wide";
    sprite("wide", wide, {0, 0, 0});
    // A failure of another kind in the middle: a text too wide to be drawn.
    GameObject& label = tooWideText().gameObject();
    label.setActive(false);
    const std::uint64_t n = 2 * GpuDevice::kReportFrames + 1;
    for (std::uint64_t i = 0; i < n; ++i) {
        label.setActive(i == 10);
        engine.frame();
    }
    std::vector<std::string> uploads, texts;
    for (const auto& e : log.errors()) {
        if (e.find("cannot upload texture wide") != std::string::npos) uploads.push_back(e);
        if (e.find("cannot draw the text") != std::string::npos) texts.push_back(e);
    }
    // One line at once, then one for each stretch of frames saying how many it stands for.
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[0].find(" more like this"), std::string::npos);
    EXPECT_NE(uploads[1].find("(299 more like this in the last 300 frames)"), std::string::npos) << uploads[1];
    EXPECT_NE(uploads[2].find("(300 more like this in the last 300 frames)"), std::string::npos) << uploads[2];
    EXPECT_EQ(texts.size(), 1u);
}

TEST_P(RenderFixture, AdditiveMaterialAddsLight) {
    camera->backgroundColor = Color::fromBytes(100, 0, 0);
    auto& sr = sprite("s", solid(Color::fromBytes(0, 100, 0)), {0, 0, 0});
    auto mat = std::make_shared<Material>();
    mat->shader = MaterialShader::Additive;
    sr.material = mat;
    draw();
    // The red underneath remains and the green is added to it. Ordinary blending of an opaque
    // sprite would have given (0, 100, 0).
    EXPECT_TRUE(near(at(80, 80), {100, 100, 0}));
}

TEST_P(RenderFixture, SurfaceDrawsItsMaterialTextureOverItsSize) {
    auto& o = scene().createObject("bg");
    o.transform().setPosition({0, 0, 5});
    auto& s = o.addComponent<SurfaceRenderer>();
    // The surface is centred on its object, so it covers -2 to 2 by -1 to 1. The two dark probes,
    // y = 1.3 and x = 2.2, lie just beyond its top and right edges.
    s.size = {4, 2};
    s.materials.push_back(std::make_shared<Material>());
    s.materials[0]->mainTexture = makeTexture(16, 16, [](int x, int) { return x < 8 ? Color(1, 0, 0, 1) : Color(0, 1, 0, 1); });
    s.materials[0]->mainTexture->filterMode = FilterMode::Point;
    draw();
    EXPECT_TRUE(near(atWorld(-1.5f, 0.5f), {255, 0, 0}));
    EXPECT_TRUE(near(atWorld(1.5f, -0.5f), {0, 255, 0}));
    EXPECT_TRUE(near(atWorld(0, 1.3f), {0, 0, 0}));
    EXPECT_TRUE(near(atWorld(2.2f, 0), {0, 0, 0}));
}

TEST_P(RenderFixture, ParticlesAreDrawnWhereTheyAreAndFadeWithLife) {
    auto& o = scene().createObject("fx");
    o.transform().setPosition({1, 1, 0});
    auto& ps = o.addComponent<ParticleSystem>();
    ps.rateOverTime = 0;
    // With a rate of 0 the burst is the only source: one particle at time 0. Equal minimum and
    // maximum values below take the chance out of its speed, size and life, and with no speed it
    // stays at (1, 1).
    ps.bursts = {{0, 1}};
    ps.startSpeedMin = ps.startSpeedMax = 0;
    ps.startSizeMin = ps.startSizeMax = 1;
    ps.startLifetimeMin = ps.startLifetimeMax = 1;
    ps.startColor = {1, 1, 0, 1};
    // Only alpha differs from the start colour, so fading shows as a darker yellow over the black
    // background.
    ps.endColor = {1, 1, 0, 0};
    ps.play();
    draw();
    ASSERT_EQ(ps.particles().size(), 1u);
    const Rgb fresh = atWorld(1, 1);
    EXPECT_GT(fresh.r, 200);
    EXPECT_GT(fresh.g, 200);
    EXPECT_TRUE(near(atWorld(-1, -1), {0, 0, 0}));
    for (int i = 0; i < 35; ++i) engine.frame(); // 0.7 s of a 1 s life: mostly faded
    draw();
    const Rgb old = atWorld(1, 1);
    EXPECT_LT(old.r, fresh.r - 60);
    // With the draws counted in, about 58 frames of 0.02 s have passed by the next check, or 1.16
    // s, so the particle has outlived its one second and must be gone from the list too.
    for (int i = 0; i < 20; ++i) engine.frame();
    draw();
    EXPECT_TRUE(ps.particles().empty());
    EXPECT_TRUE(near(atWorld(1, 1), {0, 0, 0}));
}

TEST_P(RenderFixture, LineFollowsItsPointsAtItsWidth) {
    auto& o = scene().createObject("path");
    auto& lr = o.addComponent<LineRenderer>();
    // The path runs right along y = -2 and then up along x = 0. Half the width is 0.25, so -2.2 is
    // still on the line and -2.45 is off it.
    lr.positions = {{-3, -2, 0}, {0, -2, 0}, {0, 2, 0}};
    lr.width = 0.5f; // 10 pixels
    lr.color = {1, 1, 0, 1};
    draw();
    EXPECT_TRUE(near(atWorld(-1.5f, -2), {255, 255, 0}));
    EXPECT_TRUE(near(atWorld(-1.5f, -2.2f), {255, 255, 0}));
    EXPECT_TRUE(near(atWorld(-1.5f, -2.45f), {0, 0, 0}));
    EXPECT_TRUE(near(atWorld(0, 1), {255, 255, 0}));
    EXPECT_TRUE(near(atWorld(0.4f, 1), {0, 0, 0}));
    EXPECT_TRUE(near(atWorld(0.2f, -2.2f), {255, 255, 0})); // the outer corner is filled
    // Local points follow the object.
    lr.useWorldSpace = false;
    o.transform().setPosition({0, 1, 0});
    draw();
    EXPECT_TRUE(near(atWorld(-1.5f, -1), {255, 255, 0}));
    EXPECT_TRUE(near(atWorld(-1.5f, -2), {0, 0, 0}));
}

TEST_P(RenderFixture, TileGridDrawsOneSpritePerCell) {
    auto& o = scene().createObject("grid");
    // The object's position is the lower left corner of cell (0, 0), not its middle. That cell
    // covers -2 to -1 each way and shows its tile around (-1.5, -1.5); cell (2, 1) lies around
    // (0.5, -0.5).
    o.transform().setPosition({-2, -2, 0});
    auto& g = o.addComponent<TileGrid>();
    auto tex = solid({1, 1, 1, 1}, 16);
    auto spr = Sprite::create(tex, 0, 0, 16, 16, {0.5f, 0.5f}, 16);
    g.setTile({0, 0, 0}, {spr, {1, 0, 0, 1}});
    g.setTile({2, 1, 0}, {spr, {0, 0, 1, 1}});
    draw();
    EXPECT_TRUE(near(atWorld(-1.5f, -1.5f), {255, 0, 0}));
    EXPECT_TRUE(near(atWorld(0.5f, -0.5f), {0, 0, 255}));
    EXPECT_TRUE(near(atWorld(-0.5f, -1.5f), {0, 0, 0}));
    g.clearTile({0, 0, 0});
    draw();
    EXPECT_TRUE(near(atWorld(-1.5f, -1.5f), {0, 0, 0}));
}

TEST_P(RenderFixture, TileGridDrawsTheCellsInViewOfALargeTurnedGrid) {
    // A 400x400 grid turned a quarter as the world map's is, seen in part: every cell's colour
    // follows its (x, y), so a wrong visible range or cell position shows as wrong pixels.
    auto& o = scene().createObject("grid");
    o.transform().setPosition({3, -2, 0});
    o.transform().setEulerAngles({0, 0, 90});
    auto& g = o.addComponent<TileGrid>();
    auto tex = solid({1, 1, 1, 1}, 16);
    auto spr = Sprite::create(tex, 0, 0, 16, 16, {0.5f, 0.5f}, 16);
    // Testing the lowest bit gives the right parity for negative cells too, where -1 % 2 would be
    // -1. Blue is on in all four colours, so a cell that was not drawn cannot pass for a dark
    // tile.
    auto colour = [](int x, int y) { return Color((x & 1) ? 1.0f : 0.0f, (y & 1) ? 1.0f : 0.0f, 1.0f, 1); };
    // This makes 160000 tiles, while the view of 8 x 8 units holds only some dozens of them.
    for (int x = -200; x < 200; ++x)
        for (int y = -200; y < 200; ++y) g.setTile({x, y, 0}, {spr, colour(x, y)});
    draw();
    // The probes keep away from whole numbers. The grid's offset is whole and its turn a quarter,
    // so whole coordinates would be the borders between cells, where rounding could pick either
    // neighbour.
    for (float wx : {-3.7f, -1.2f, 0.3f, 2.6f, 3.8f})
        for (float wy : {-3.8f, -0.4f, 1.7f, 3.6f}) {
            const Vec3i cell = g.worldToCell({wx, wy, 0});
            const Color c = colour(cell.x, cell.y);
            EXPECT_TRUE(near(atWorld(wx, wy), {int(c.r * 255), int(c.g * 255), 255})) << wx << ", " << wy;
        }
    // Cells of one kind are one batch each, whatever the checkerboard order.
    EXPECT_LE(sdl->lastDrawCalls(), 4);
}

TEST_P(RenderFixture, TileGridDrawsTilesThatReachIntoViewFromCellsOutsideIt) {
    // A tile three cells wide whose cell lies left of the view still covers the view's left edge,
    // drawn under its smaller right neighbour in cell order.
    auto& o = scene().createObject("grid");
    auto& g = o.addComponent<TileGrid>();
    auto tex = solid({1, 1, 1, 1}, 16);
    // 16 pixels at 16 / 3 per unit are 3 units, so the picture is larger than its cell and spills
    // one unit over on each side.
    auto big = Sprite::create(tex, 0, 0, 16, 16, {0.5f, 0.5f}, 16.0f / 3);
    auto small = Sprite::create(tex, 0, 0, 16, 16, {0.5f, 0.5f}, 16);
    g.setTile({-5, 0, 0}, {big, {1, 0, 0, 1}});  // centre x = -4.5: covers -6 .. -3
    g.setTile({-4, 0, 0}, {small, {0, 1, 0, 1}}); // covers -4 .. -3
    draw();
    // The view begins at x = -4. At y = 0.5 both tiles are present and green must win; at 1.5 the
    // small tile has ended and the big one reaches on to 2; at x = -2.9 both have ended.
    EXPECT_TRUE(near(atWorld(-3.9f, 0.5f), {0, 255, 0}));
    EXPECT_TRUE(near(atWorld(-3.9f, 1.5f), {255, 0, 0}));
    EXPECT_TRUE(near(atWorld(-2.9f, 0.5f), {0, 0, 0}));
}

TEST_P(RenderFixture, WorldTextIsDrawnAtItsObjectInItsColour) {
    auto& o = scene().createObject("timer");
    o.transform().setPosition({0, 2, 0});
    auto& t = o.addComponent<TextMesh>();
    t.text = "12:00";
    t.color = {0, 1, 0, 1};
    t.characterSize = 1;
    draw();
    const auto green = [](Rgb c) { return c.g > 150 && c.r < 80; };
    // The object at y = 2 is at pixel row 120, inside this box. The number of glyph pixels depends
    // on the font, so the test asks for a minimum here and for none at all in the lower part of
    // the frame.
    EXPECT_GT(countPixels(40, 100, 120, 140, green), 60);
    EXPECT_EQ(countPixels(0, 0, kW, 90, green), 0);
}

TEST_P(RenderFixture, ATextThatCannotBeDrawnIsTriedOnceAndLoggedOnce) {
    // Wider than the largest texture the OpenGL renderer makes; the software renderer has no limit.
    if (GetParam()) GTEST_SKIP() << "the software renderer makes textures of any width";
    LogCapture log;
    tooWideText();
    for (int i = 0; i < 4; ++i) draw();
    int failures = 0;
    for (const auto& e : log.errors()) failures += e.find("cannot draw the text") != std::string::npos ? 1 : 0;
    EXPECT_EQ(failures, 1);
}

TEST_P(RenderFixture, UiIsDrawnOnTopInScreenPixels) {
    // 64 pixels at 16 per unit are 4 units, so the sprite covers pixels 40 to 120 in both
    // directions. The panel below covers 10 to 70 by 10 to 50, which leaves a shared part.
    sprite("world", solid({1, 1, 1, 1}, 64), {0, 0, 0}); // covers the middle of the view
    auto& canvas = scene().createObject("Canvas");
    canvas.addComponent<Canvas>();
    auto& panel = scene().createObject("Panel", &canvas.transform());
    auto& img = panel.addComponent<Image>();
    img.anchorMin = img.anchorMax = {0, 0};
    img.pivot = {0, 0};
    img.anchoredPosition = {10, 10};
    img.sizeDelta = {60, 40}; // overlaps the sprite: the UI is on top
    img.color = {0, 0, 1, 1};
    auto& label = scene().createObject("Label", &canvas.transform());
    auto& text = label.addComponent<Text>();
    text.anchorMin = text.anchorMax = {0.5f, 0.5f};
    text.sizeDelta = {150, 40};
    text.text = "HQ";
    text.fontSize = 30;
    text.color = {1, 0, 0, 1};
    auto& off = scene().createObject("Disabled", &canvas.transform());
    auto& button = off.addComponent<Button>();
    // Anchor and pivot at the top right corner put the button at 120 to 160 by 140 to 160. It has
    // no Image beside it, so it has to draw its own rectangle in its state colour.
    button.anchorMin = button.anchorMax = {1, 1};
    button.pivot = {1, 1};
    button.sizeDelta = {40, 20};
    button.interactable = false;
    button.disabledColor = {0, 1, 0, 1};
    draw();
    EXPECT_TRUE(near(at(11, 11), {0, 0, 255}));
    // (60, 45) is in both the panel and the sprite, so blue proves the order. (72, 20) is right of
    // the panel and below the sprite, and (72, 45) is right of the panel but on the sprite.
    EXPECT_TRUE(near(at(60, 45), {0, 0, 255}));
    EXPECT_TRUE(near(at(72, 20), {0, 0, 0}));
    EXPECT_TRUE(near(at(72, 45), {255, 255, 255}));
    EXPECT_TRUE(near(at(150, 150), {0, 255, 0}));
    // The label: red glyph pixels over the white sprite, within its rectangle only.
    const auto red = [](Rgb c) { return c.r > 200 && c.g < 90 && c.b < 90; };
    // The label is 150 x 40 around the centre (80, 80), which gives exactly this box.
    const int glyphs = countPixels(5, 60, 155, 100, red);
    EXPECT_GT(glyphs, 80);
    EXPECT_EQ(countPixels(0, 100, kW, kH, red), 0);
    text.text = "";
    draw();
    EXPECT_EQ(countPixels(5, 60, 155, 100, red), 0);
    text.text = "HQ HQ HQ";
    draw();
    EXPECT_GT(countPixels(5, 60, 155, 100, red), glyphs * 3 / 2); // more text, more glyph pixels (wrapped in the rect)
}

TEST_P(RenderFixture, TextOutlineRingsTheGlyphsAndFadesWithTheText) {
    auto& canvas = scene().createObject("Canvas");
    canvas.addComponent<Canvas>();
    auto& ground = scene().createObject("Ground", &canvas.transform()).addComponent<Image>();
    ground.anchorMin = {0, 0};
    ground.anchorMax = {1, 1};
    // The anchors at opposite corners stretch the image over the canvas, and sizeDelta is added to
    // that span, so zero means the full view.
    ground.sizeDelta = {0, 0};
    // The ground must be bright because the test counts dark pixels, and the cleared frame is
    // black.
    ground.color = {1, 1, 1, 1}; // a white ground under the label
    auto& label = scene().createObject("Label", &canvas.transform());
    auto& text = label.addComponent<Text>();
    text.sizeDelta = {150, 40};
    text.text = "42";
    text.fontSize = 30;
    // Red is at its full value, so neither the glyphs nor their soft edges against the white can
    // count as dark. What is counted is the outline alone.
    text.color = {1, 0.5f, 0.08f, 1};
    const auto dark = [](Rgb c) { return c.r < 60 && c.g < 60 && c.b < 60; };
    const int cx = kW / 2, cy = kH / 2;
    draw();
    EXPECT_EQ(countPixels(cx - 75, cy - 20, cx + 75, cy + 20, dark), 0); // no outline by default
    text.outlineColor = {0, 0, 0, 1};
    draw();
    const int ring = countPixels(cx - 75, cy - 20, cx + 75, cy + 20, dark);
    EXPECT_GT(ring, 40);
    text.color.a = 0; // a faded text takes its outline with it
    draw();
    EXPECT_EQ(countPixels(cx - 75, cy - 20, cx + 75, cy + 20, dark), 0);
}

TEST_P(RenderFixture, ButtonShowsItsStateColourOnItsImage) {
    auto& canvas = scene().createObject("Canvas");
    canvas.addComponent<Canvas>();
    auto& bo = scene().createObject("Button", &canvas.transform());
    auto& img = bo.addComponent<Image>();
    img.sizeDelta = {60, 60};
    img.color = {1, 1, 0, 1};
    // The button shares its object with an Image, so its state colour multiplies the image's own.
    // White leaves the yellow as it is, and 0.5 turns 255 into about 128.
    auto& b = bo.addComponent<Button>();
    b.sizeDelta = {60, 60};
    b.normalColor = {1, 1, 1, 1};
    b.disabledColor = {0.5f, 0.5f, 0.5f, 1};
    draw();
    EXPECT_TRUE(near(at(80, 80), {255, 255, 0}));
    b.interactable = false;
    draw();
    EXPECT_TRUE(near(at(80, 80), {128, 128, 0}));
}

TEST_P(RenderFixture, ScreenshotWritesExactlyTheFrame) {
    // The colour changes along both axes, so a screenshot that was turned over or shifted would
    // not match.
    sprite("s", makeTexture(16, 16, [](int x, int y) { return Color(x / 15.0f, y / 15.0f, 0.5f, 1); }), {0.3f, -0.7f, 0});
    draw();
    // The random part of the name keeps the two runs of this test, or tests running at the same
    // time, from using one file.
    const auto path = std::filesystem::temp_directory_path() / ("gv_shot_" + std::to_string(std::random_device{}()) + ".png");
    sdl->screenshot(path.string());
    auto shot = Texture::fromFile(path.string());
    // The file is removed before the ASSERT lines, because a failed ASSERT leaves the test at
    // once.
    std::filesystem::remove(path);
    ASSERT_EQ(shot->width(), kW);
    ASSERT_EQ(shot->height(), kH);
    // PNG loses nothing, so the bytes must be equal without a tolerance. No frame is drawn between
    // draw() and the screenshot, so both show the same one.
    EXPECT_EQ(shot->pixels(), px);
    EXPECT_THROW(sdl->screenshot("/nonexistent-dir/shot.png"), GameError);
}

TEST_P(RenderFixture, ResizedViewKeepsTheWorldScaleByHeight) {
    sprite("s", solid({1, 1, 1, 1}), {0, 0, 0});
    // The height stays at 160, so a unit is still 20 pixels; the extra width shows more of the
    // world and moves the origin to column 160. The sprite then covers columns 150 to 170.
    sdl->resize(320, 160);
    EXPECT_EQ(engine.viewSize(), Vec2i(320, 160));
    engine.frame();
    const auto p = sdl->readPixels();
    ASSERT_EQ(p.size(), 320u * 160u * 4u);
    // The fixture's at() works with a width of 160, so this test needs its own indexing with 320
    // pixels in a row.
    const auto lit = [&](int x, int y) { return p[(static_cast<std::size_t>(159 - y) * 320 + x) * 4] > 128; };
    EXPECT_TRUE(lit(160, 80));
    EXPECT_TRUE(lit(169, 89));
    EXPECT_FALSE(lit(172, 80));
    EXPECT_THROW(sdl->resize(0, 10), GameError);
}

TEST_P(RenderFixture, GpuTexturesAreReleasedWithTheirTextures) {
    // The first draw puts anything the renderer caches by itself into the base count, so that the
    // checks below measure the sprite's texture alone.
    draw();
    const std::size_t base = sdl->cachedTextureCount();
    auto& sr = sprite("s", solid({1, 1, 1, 1}), {0, 0, 0});
    draw();
    EXPECT_EQ(sdl->cachedTextureCount(), base + 1);
    // A changed texture is uploaded again, not duplicated.
    auto tex = sr.sprite->texture();
    auto& p = tex->mutablePixels();
    // Clearing the bytes clears alpha too. The loop below sets it back to 255, which makes the
    // picture opaque black instead of invisible.
    std::fill(p.begin(), p.end(), 0);
    for (std::size_t i = 3; i < p.size(); i += 4) p[i] = 255;
    draw();
    EXPECT_EQ(sdl->cachedTextureCount(), base + 1);
    EXPECT_TRUE(near(at(80, 80), {0, 0, 0}));
    // The sprite holds the texture as well, so both references have to be dropped before it can be
    // freed. The cached copy may then take until the second frame to go.
    tex.reset();
    sr.sprite.reset();
    draw();
    draw();
    EXPECT_EQ(sdl->cachedTextureCount(), base);
}

TEST_P(RenderFixture, ALostSurfaceLetsGoOfEveryGpuObjectAndTheRestoredOneDrawsTheSameFrame) {
    // A picture on an atlas page, one of its own (too large for a page), an outline's
    // silhouette, world text and UI text: everything the backend makes on the GPU.
    sprite("small", solid({1, 0, 0, 1}, 8), {-2, 1, 0});
    sprite("large", makeTexture(1100, 40, [](int x, int) { return Color(0, x % 2 ? 1.0f : 0.5f, 0, 1); }), {0, -3, 0}, 200);
    auto& outlined = sprite("outlined", solid({1, 1, 1, 1}, 8), {2, 1, 0}, 4);
    outlined.material = outline({1, 0, 1, 1}, 3);
    auto& label = scene().createObject("timer");
    label.transform().setPosition({0, 2.5f, 0});
    auto& t = label.addComponent<TextMesh>();
    t.text = "12:00";
    t.characterSize = 1;
    auto& canvas = scene().createObject("Canvas");
    canvas.addComponent<Canvas>();
    auto& hq = scene().createObject("Label", &canvas.transform());
    auto& text = hq.addComponent<Text>();
    text.sizeDelta = {150, 40};
    text.text = "HQ";
    text.color = {0, 1, 0, 1};
    draw();
    const auto before = px;
    const SdlRenderer::GpuObjects held = sdl->gpuObjects();
    EXPECT_GE(held.images, 5u);
    EXPECT_EQ(held.targets, 1);
    EXPECT_TRUE(held.renderer);
    LogCapture log;
    for (int cycle = 0; cycle < 20; ++cycle) {
        sdl->loseSurface();
        const SdlRenderer::GpuObjects gone = sdl->gpuObjects();
        EXPECT_EQ(gone.images, 0u);
        EXPECT_EQ(gone.targets, 0);
        EXPECT_FALSE(gone.renderer);
        EXPECT_THROW(sdl->readPixels(), GameError);
        sdl->render(scene()); // nothing to draw on: nothing is drawn
        sdl->restoreSurface();
        // The first frame after the restore makes everything again from the CPU-side copies; the
        // scene has not moved, so it is the frame drawn before the loss.
        sdl->render(scene());
        px = sdl->readPixels();
        ASSERT_EQ(px, before) << "cycle " << cycle;
        EXPECT_EQ(sdl->gpuObjects().images, held.images);
        EXPECT_EQ(sdl->gpuObjects().targets, held.targets);
    }
    EXPECT_FALSE(log.hasError()) << (log.errors().empty() ? "" : log.errors().front());
}

TEST_P(RenderFixture, QuadsSharingATextureAreOneDrawCall) {
    auto tex = solid({1, 1, 1, 1}, 4);
    for (int i = 0; i < 50; ++i) sprite("s" + std::to_string(i), tex, {-3 + 0.1f * i, 0, 0});
    draw();
    EXPECT_EQ(sdl->lastDrawCalls(), 1);
}

TEST_P(RenderFixture, SmallPicturesShareAnAtlasPageSoAlternatingPicturesAreOneDrawCall) {
    // Two pictures alternating in the drawing order, each sprite with its own sorting order (as
    // units are): with OpenGL both lie on one atlas page, so one draw call keeps the order; the
    // software renderer draws each from a texture of its own. A picture too large for a page
    // goes alone.
    auto red = solid({1, 0, 0, 1}, 4), blue = solid({0, 0, 1, 1}, 4);
    // Each sprite has its own sorting order, so the renderer may not reorder them to put equal
    // pictures together. Without a shared page, ten alternating pictures therefore need ten calls.
    for (int i = 0; i < 10; ++i) sprite("s" + std::to_string(i), i % 2 ? blue : red, {-3 + 0.6f * i, 0, 0}).sortingOrder = i;
    draw();
    const bool gl = !GetParam();
    EXPECT_EQ(sdl->lastDrawCalls(), gl ? 1 : 10);
    EXPECT_TRUE(near(atWorld(-3, 0), {255, 0, 0}));
    EXPECT_TRUE(near(atWorld(-2.4f, 0), {0, 0, 255}));
    // 1030 pixels at 1030 per unit make one world unit. Its order of 20 puts it after the others,
    // so it adds exactly one call in either renderer.
    sprite("large", solid({0, 1, 0, 1}, 1030), {0, 3, 0}, 1030).sortingOrder = 20;
    draw();
    EXPECT_EQ(sdl->lastDrawCalls(), gl ? 2 : 11);
    EXPECT_TRUE(near(atWorld(0, 3), {0, 255, 0}));
}

TEST_P(RenderFixture, AnAtlasPageThatGrowsKeepsThePicturesAlreadyOnIt) {
    // Pictures of 100x100 texels: the first fits a small page; the next ones make it grow (an
    // image of a larger side), and every picture drawn before must still show its own colour.
    const Color colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}};
    const Rgb want[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};
    std::vector<SpriteRenderer*> shown;
    for (int i = 0; i < 5; ++i) {
        shown.push_back(&sprite("p" + std::to_string(i), solid(colours[i], 100), {-3.2f + 1.6f * i, 0, 0}, 100));
        shown.back()->sortingOrder = i;
        draw();
        for (int k = 0; k <= i; ++k) EXPECT_TRUE(near(atWorld(-3.2f + 1.6f * k, 0), want[k])) << "picture " << k << " after " << i;
    }
    draw(); // the frame that made the page grow drew what came before from the old image
    EXPECT_EQ(sdl->lastDrawCalls(), GetParam() ? 5 : 1);
}

TEST_P(RenderFixture, APictureOnAnAtlasPageSamplesItsEdgesAsATextureOfItsOwn) {
    // Magnified with bilinear filtering, a one-colour picture keeps its colour up to its edges:
    // the pictures beside it on the page (used first, so placed before and after it) never bleed in.
    auto blue = solid({0, 0, 1, 1}, 4), red = solid({1, 0, 0, 1}, 4), green = solid({0, 1, 0, 1}, 4);
    sprite("blue", blue, {-3.5f, 3.5f, 0});
    sprite("red", red, {0, 0, 0}, 1); // 4 world units: pixels 40..120
    sprite("green", green, {3.5f, 3.5f, 0});
    draw();
    // The comparison is exact, since even a slight trace of a neighbour would change a channel.
    // The blue and green sprites are near the view's corners, outside this box.
    EXPECT_EQ(countPixels(40, 40, 120, 120, [](Rgb c) { return !(c.r == 255 && c.g == 0 && c.b == 0); }), 0);
    // Changed pixels go to the same place on the page.
    auto& px = red->mutablePixels();
    // Only red and green are rewritten; blue is already 0 and alpha stays opaque.
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = 0, px[i + 1] = 255;
    draw();
    EXPECT_EQ(countPixels(40, 40, 120, 120, [](Rgb c) { return !(c.r == 0 && c.g == 255 && c.b == 0); }), 0);
    // Writing the new pixels to the page must leave the picture beside them as it was.
    EXPECT_TRUE(near(atWorld(-3.5f, 3.5f), {0, 0, 255}));
}

TEST(RenderBackendOptions, BadSizeIsAnError) {
    RenderOptions o;
    o.headless = true;
    o.width = 0;
    EXPECT_THROW(createSdlRenderer(o), GameError);
}

TEST_P(RenderFixture, TexturesSharingPixelsShareOneGpuCopyUntilOneChanges) {
    auto tex = solid({1, 1, 1, 1}, 4);
    // copy() makes a second texture that shares the pixels until one of the two is written to
    // through mutablePixels.
    auto twin = tex->copy();
    EXPECT_EQ(twin->pixels(), tex->pixels());
    draw();
    const std::size_t base = sdl->cachedTextureCount();
    sprite("a", tex, {-2, 0, 0});
    sprite("b", twin, {2, 0, 0});
    draw();
    EXPECT_EQ(sdl->cachedTextureCount(), base + 1);
    EXPECT_EQ(sdl->lastDrawCalls(), 1);
    // Changing one gives it its own pixels; the other keeps showing white.
    auto& px = twin->mutablePixels();
    // Clearing green and blue turns the white copy red. The next check reads the original's green
    // byte to show that the write went to separate storage.
    for (std::size_t i = 0; i < px.size(); i += 4) px[i + 1] = px[i + 2] = 0;
    EXPECT_EQ(tex->pixels()[1], 255);
    draw();
    // Now there are two GPU copies: the white one that the first texture still uses, and a new one
    // for the changed twin.
    EXPECT_EQ(sdl->cachedTextureCount(), base + 2);
    EXPECT_TRUE(near(atWorld(-2, 0), {255, 255, 255}));
    EXPECT_TRUE(near(atWorld(2, 0), {255, 0, 0}));
}

// Runs each TEST_P of the fixture twice, with false for OpenGL and true for the software renderer.
// The name function makes the results read as words, and googletest allows only letters, digits
// and underscores there.
INSTANTIATE_TEST_SUITE_P(Drivers, RenderFixture, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Software" : "OpenGL"; });

TEST(RenderBackendOptions, HeadlessUsesOpenGlWhereItExistsAndSoftwareOnRequest) {
    RenderOptions o;
    o.headless = true;
    o.width = 64;
    o.height = 32;
    auto gl = createSdlRenderer(o);
    EXPECT_EQ(gl->viewSize(), Vec2i(64, 32));
    EXPECT_TRUE(gl->headless());
    // The name of the first driver is not fixed, because it depends on what the machine offers.
    // Only the software renderer, asked for by name, has a certain one.
    EXPECT_FALSE(gl->driverName().empty());
    o.software = true;
    auto sw = createSdlRenderer(o);
    EXPECT_EQ(sw->driverName(), "software");
}

// A window is drawn into directly; a read-back draws the last frame again into a target. It must
// give the pixels that the headless target holds for the same frame.
TEST(WindowReadBack, GivesThePixelsOfTheHeadlessFrame) {
    Engine engine;
    engine.clock().setFixedFrameDuration(0.02);
    engine.setSceneList({{"render", [](Scene& s) {
                              auto& cam = s.createObject("Main Camera");
                              cam.transform().setPosition({0, 0, -10});
                              cam.addComponent<Camera>().orthographicSize = 4;
                              auto disc = makeTexture(32, 32, [](int x, int y) {
                                  const float dx = x - 15.5f, dy = y - 15.5f;
                                  return dx * dx + dy * dy < 10 * 10 ? Color(1, 0.5f, 0, 1) : Color(0, 0, 0, 0);
                              });
                              for (int i = 0; i < 3; ++i) {
                                  auto& o = s.createObject("s" + std::to_string(i));
                                  o.transform().setPosition({-2.0f + 2.0f * i, 0.5f * i, 0});
                                  auto& sr = o.addComponent<SpriteRenderer>();
                                  sr.sprite = Sprite::create(disc, 0, 0, 32, 32, {0.5f, 0.5f}, 16);
                                  sr.sortingOrder = 2 - i;
                                  if (i == 1) {
                                      auto mat = std::make_shared<Material>();
                                      mat->shader = MaterialShader::Outline;
                                      sr.material = mat;
                                  }
                              }
                              auto& canvas = s.createObject("Canvas");
                              canvas.addComponent<Canvas>();
                              auto& label = s.createObject("Label", &canvas.transform());
                              auto& text = label.addComponent<Text>();
                              text.sizeDelta = {150, 40};
                              text.text = "HQ";
                              text.color = {0, 1, 0, 1};
                          }}});
    engine.loadScene(0);
    auto frameOn = [&](bool headless) {
        RenderOptions o;
        o.headless = headless;
        o.width = o.height = 160;
        o.vsync = false;
        o.font = engine.resources().uiFont().string();
        auto r = createSdlRenderer(o);
        SdlRenderer* sdl = r.get();
        engine.setRenderer(std::move(r));
        engine.frame();
        auto px = sdl->readPixels();
        EXPECT_EQ(sdl->readPixels(), px) << "a second read-back of the same frame";
        engine.setRenderer(nullptr);
        return px;
    };
    const auto headless = frameOn(true);
    const auto window = frameOn(false);
    ASSERT_EQ(window.size(), headless.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < window.size(); ++i) differing += window[i] != headless[i];
    EXPECT_EQ(differing, 0u);
    const auto orange = std::count_if(headless.begin(), headless.end(), [](std::uint8_t v) { return v == 128; });
    EXPECT_GT(orange, 500); // the frame is not empty
}
