#include "platform/backend/texture_cache.hpp"

#include <algorithm>
#include <cstring>

namespace gv {

TextureCache::TextureCache(GpuDevice& device, bool atlas) : device_(device), atlasOn_(atlas) {}

TextureCache::~TextureCache() { releaseAll(); }

void TextureCache::releaseAll() {
    for (auto& [k, e] : entries_) drop(e);
    entries_.clear();
    last_ = {};
    for (Atlas& a : atlases_) {
        for (GpuDevice::Image page : a.pages) device_.releaseImage(page);
        a = Atlas{};
    }
}

std::size_t TextureCache::count() const {
    std::size_t n = 0;
    for (auto& [k, e] : entries_) n += (e.picture.image ? 1 : 0) + (e.silhouette ? 1 : 0);
    return n;
}

GpuDevice::Image TextureCache::upload(const Texture& t, const std::uint8_t* px) {
    GpuDevice::Image image = device_.createImage(t.width(), t.height(), t.filterMode, px);
    if (!image)
        device_.reportFailure("texture upload",
                              "SdlRenderer: cannot upload texture " + t.name + ": " + device_.lastError());
    return image;
}

TextureCache::Entry* TextureCache::entry(const Texture& t) {
    if (t.width() <= 0 || t.height() <= 0) return nullptr;
    const auto& store = t.store();
    auto& e = entries_[Key{store.get(), t.filterMode}];
    // A new store at a reused address (weak pointers to different owners differ in order).
    if (e.source.owner_before(store) || store.owner_before(e.source) || e.source.expired()) {
        drop(e);
        e = Entry{};
        e.source = store;
    }
    return &e;
}

// Lets go of a picture's GPU copy: its own image, or its room on an atlas page. Its silhouette
// stays: it is made again when its version is not the texture's.
void TextureCache::dropPicture(Entry& e) {
    if (e.atlas >= 0) atlases_[e.atlas].packer.release(e.place);
    else device_.releaseImage(e.picture.image);
    e.picture.image = nullptr;
    e.atlas = -1;
    e.place = {};
}

void TextureCache::drop(Entry& e) {
    dropPicture(e);
    device_.releaseImage(e.silhouette);
    e.silhouette = nullptr;
}

// Writes a w x h picture into its room on its page, inside a border that repeats its edge texels,
// so a bilinear sample at its edge reads what the edge of a texture of its own would give, and
// sets where it lies on the page.
void TextureCache::writeToPage(Entry& e, const std::uint8_t* px, int w, int h) {
    const Atlas& a = atlases_[e.atlas];
    GpuDevice::Image page = a.pages[static_cast<std::size_t>(e.place.page)];
    const std::size_t row = static_cast<std::size_t>(w + 2) * 4;
    bordered_.resize(row * static_cast<std::size_t>(h + 2));
    for (int y = 0; y < h + 2; ++y) {
        const std::uint8_t* from = px + static_cast<std::size_t>(std::clamp(y - 1, 0, h - 1)) * w * 4;
        std::uint8_t* to = bordered_.data() + static_cast<std::size_t>(y) * row;
        std::memcpy(to + 4, from, static_cast<std::size_t>(w) * 4);
        std::memcpy(to, from, 4);
        std::memcpy(to + row - 4, from + static_cast<std::size_t>(w - 1) * 4, 4);
    }
    device_.writeImage(page, e.place.x, e.place.y, w + 2, h + 2, bordered_.data(), static_cast<int>(row));
    const auto side = static_cast<float>(a.sides[static_cast<std::size_t>(e.place.page)]);
    e.picture.image = page;
    e.picture.onAtlas = true;
    e.picture.uvScale = {static_cast<float>(w) / side, static_cast<float>(h) / side};
    e.picture.uvOffset = {static_cast<float>(e.place.x + 1) / side, static_cast<float>(e.place.y + 1) / side};
}

// Makes the page's image as large as its room has grown, with the pictures already on it.
bool TextureCache::fitPage(int index, int page, FilterMode filter) {
    Atlas& a = atlases_[index];
    const int side = a.packer.pageSide(page);
    const auto p = static_cast<std::size_t>(page);
    if (p < a.pages.size() && a.sides[p] == side) return true;
    GpuDevice::Image image = device_.createImage(side, side, filter, nullptr);
    if (!image) {
        device_.reportFailure("atlas page", "SdlRenderer: cannot create an atlas page: " + device_.lastError());
        return false;
    }
    if (p < a.pages.size()) {
        // A page that grew: the pictures on it are written again into the larger image (quads
        // handed over before keep the old one until it goes at the next frame).
        device_.releaseImage(a.pages[p]);
        a.pages[p] = image;
        a.sides[p] = side;
        for (auto& [key, e] : entries_) {
            if (e.atlas != index || e.place.page != page || !e.picture.image) continue;
            const auto store = e.source.lock();
            if (store && store->bytes.size() == static_cast<std::size_t>(e.w) * static_cast<std::size_t>(e.h) * 4)
                writeToPage(e, store->bytes.data(), e.w, e.h);
            else
                e.picture.image = nullptr; // changed meanwhile: placed again when next drawn
        }
        return true;
    }
    a.pages.push_back(image);
    a.sides.push_back(side);
    return true;
}

// Puts the picture on an atlas page.
bool TextureCache::toAtlas(const Texture& t, Entry& e) {
    const int index = t.filterMode == FilterMode::Point ? 0 : 1;
    Atlas& a = atlases_[index];
    const int w = t.width(), h = t.height();
    const bool rewrite = e.atlas == index && e.place.w >= w + 2 && e.place.h >= h + 2;
    if (!rewrite) {
        // New room: the old copy goes (a picture that grew gives its old room back).
        dropPicture(e);
        e.place = a.packer.place(w + 2, h + 2);
        if (e.place.page < 0) return false;
        // Pages are made in order: a new one is the next.
        while (static_cast<int>(a.pages.size()) < e.place.page && fitPage(index, static_cast<int>(a.pages.size()), t.filterMode)) {
        }
        if (!fitPage(index, e.place.page, t.filterMode)) {
            a.packer.release(e.place);
            e.place = {};
            return false;
        }
        e.atlas = index;
    } else {
        device_.cutIfUsing(a.pages[static_cast<std::size_t>(e.place.page)]); // quads queued before the change keep the old pixels
    }
    e.w = w;
    e.h = h;
    writeToPage(e, t.pixels().data(), w, h);
    return true;
}

const TextureCache::Picture* TextureCache::picture(const Texture& t) {
    const Texture::Store* store = t.store().get();
    if (store == last_.store && t.filterMode == last_.filter && t.version() == last_.version)
        return &last_.entry->picture;
    Entry* e = entry(t);
    if (!e) return nullptr;
    if (!e->picture.image || e->version != t.version()) {
        const bool small = atlasOn_ && t.width() <= kAtlasMaxSide && t.height() <= kAtlasMaxSide;
        if (!small || !toAtlas(t, *e)) {
            dropPicture(*e);
            e->picture = {upload(t, t.pixels().data()), false, {1, 1}, {0, 0}};
        }
        e->version = t.version();
    }
    if (!e->picture.image) return nullptr;
    last_ = {store, t.filterMode, t.version(), e};
    return &e->picture;
}

GpuDevice::Image TextureCache::silhouette(const Texture& t) {
    Entry* e = entry(t);
    if (!e) return nullptr;
    if (!e->silhouette || e->silhouetteVersion != t.version()) {
        device_.releaseImage(e->silhouette);
        std::vector<std::uint8_t> px = t.pixels();
        for (std::size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = 255;
        e->silhouette = upload(t, px.data());
        e->silhouetteVersion = t.version();
    }
    return e->silhouette;
}

void TextureCache::releaseDead() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.source.expired()) {
            drop(it->second);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    last_ = {};
}

} // namespace gv
