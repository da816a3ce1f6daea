#pragma once
// Text rasterised by SDL2_ttf into GPU images, kept by the SDL backend between frames: cached by
// string, size, wrap width and alignment, and dropped after kKeepFrames frames unused. A text that
// cannot be drawn is remembered as failed (and logged once), not tried every frame. Fonts are
// opened per pixel size from one font file, given when the backend starts.
//
// The images can be made again from the strings: `releaseAll` lets go of every image (the fonts
// stay, they are CPU-side), and the next draw of a text rasterises it again.
#include "platform/backend/gpu_device.hpp"
#include "platform/core/draw.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

typedef struct _TTF_Font TTF_Font;

namespace gv {

class TextCache {
public:
    /// `fontFile`: the TrueType file text is drawn in ("" : no text is drawn, the first says so).
    TextCache(GpuDevice& device, std::string fontFile);
    ~TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;

    struct Image {
        GpuDevice::Image image = nullptr;
        int w = 0, h = 0;
        float lineSkip = 0;
        std::uint64_t lastUsed = 0;
    };
    /// White text (tinted when drawn) at `size` pixels, wrapped at `wrap` pixels (0: only at line
    /// breaks); null for an empty text or one that cannot be drawn.
    const Image* rasterise(const std::string& s, int size, int wrap, TextAlign align);
    /// At the start of a frame: texts unused for kKeepFrames frames go.
    void releaseUnused();
    /// Lets go of every text image; the next draw of a text rasterises it again.
    void releaseAll();
    std::size_t count() const { return texts_.size(); }

    static constexpr std::uint64_t kKeepFrames = 120;

private:
    TTF_Font* font(int size);

    GpuDevice& device_;
    std::string fontFile_;
    bool ttfInited_ = false;
    bool fontFailed_ = false;
    std::map<int, TTF_Font*> fonts_;
    std::unordered_map<std::string, Image> texts_;
};

} // namespace gv
