/*
 * Turns strings into white GPU images with SDL_ttf and hands them out again while they stay in
 * use. A request goes from the text map to the font of its size, then through a CPU surface to the
 * device, which makes and releases the images. The device's frame counter stamps each use, and
 * releaseUnused ages entries by that stamp.
 */
#include "platform/backend/text_cache.hpp"

#include "platform/core/log.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

namespace gv {

TextCache::TextCache(GpuDevice& device, std::string fontFile) : device_(device), fontFile_(std::move(fontFile)) {
    if (TTF_Init() == 0) ttfInited_ = true;
    else Log::error(std::string("SdlRenderer: text drawing unavailable: ") + TTF_GetError());
}

TextCache::~TextCache() {
    releaseAll();
    // Fonts must be closed before TTF_Quit shuts down the library they belong to.
    for (auto& [s, f] : fonts_) TTF_CloseFont(f);
    fonts_.clear();
    if (ttfInited_) TTF_Quit();
}

void TextCache::releaseAll() {
    for (auto& [k, t] : texts_) device_.releaseImage(t.image);
    texts_.clear();
}

void TextCache::releaseUnused() {
    const std::uint64_t frame = device_.frame();
    for (auto it = texts_.begin(); it != texts_.end();) {
        // A text last used in frame 10 survives frame 130 and goes in frame 131. Failed entries
        // age the same way, so such a text is tried again after a long enough pause.
        if (frame - it->second.lastUsed > kKeepFrames) {
            device_.releaseImage(it->second.image);
            it = texts_.erase(it);
        } else {
            ++it;
        }
    }
}

// One failed open sets fontFailed_, which stops attempts at other sizes too; sizes already open
// keep working.
TTF_Font* TextCache::font(int size) {
    size = std::clamp(size, 1, 512);
    if (auto it = fonts_.find(size); it != fonts_.end()) return it->second;
    if (!ttfInited_ || fontFailed_) return nullptr;
    if (fontFile_.empty()) {
        fontFailed_ = true;
        Log::error("SdlRenderer: no font for text: the view was started without one");
        return nullptr;
    }
    TTF_Font* f = TTF_OpenFont(fontFile_.c_str(), size);
    if (!f) {
        fontFailed_ = true;
        Log::error("SdlRenderer: cannot open the font " + fontFile_ + ": " + TTF_GetError());
        return nullptr;
    }
    fonts_[size] = f;
    return f;
}

const TextCache::Image* TextCache::rasterise(const std::string& s, int size, int wrap, TextAlign align) {
    if (s.empty()) return nullptr;
    const std::uint64_t frame = device_.frame();
    // The text goes last, so a '|' inside it cannot be confused with a separator.
    std::string key = std::to_string(size) + '|' + std::to_string(wrap) + '|' + std::to_string(static_cast<int>(align)) + '|' + s;
    if (auto it = texts_.find(key); it != texts_.end()) {
        it->second.lastUsed = frame;
        return it->second.image ? &it->second : nullptr;
    }
    TTF_Font* f = font(size);
    if (!f) return nullptr;
    // Alignment is state of the font, which texts of one size share, so it is set before each
    // rendering.
    TTF_SetFontWrappedAlign(f, align == TextAlign::Left    ? TTF_WRAPPED_ALIGN_LEFT
                               : align == TextAlign::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                           : TTF_WRAPPED_ALIGN_CENTER);
    SDL_Surface* surf = TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), SDL_Color{255, 255, 255, 255},
                                                       static_cast<Uint32>(std::max(0, wrap)));
    auto failed = [&](const std::string& why) -> const Image* {
        device_.reportFailure("text", "SdlRenderer: cannot draw the text \"" + s.substr(0, 64) +
                                          (s.size() > 64 ? "...\" (" + std::to_string(s.size()) + " bytes)" : "\"") +
                                          ": " + why);
        // The null image makes later requests for this text end at the look-up above.
        texts_[key] = Image{nullptr, 0, 0, 0.0f, frame};
        return nullptr;
    };
    if (!surf) return failed(TTF_GetError());
    GpuDevice::Image image = device_.imageFromSurface(surf);
    Image t{image, surf->w, surf->h, static_cast<float>(TTF_FontLineSkip(f)), frame};
    SDL_FreeSurface(surf);
    if (!image) return failed(device_.lastError());
    // Map elements keep their address when the map grows, so the pointer holds until the entry is
    // erased.
    return &(texts_[key] = t);
}

} // namespace gv
