#pragma once
// The GPU copies of the engine's textures, kept by the SDL backend between frames.
//
// One GPU copy per pixel store and filter: textures sharing their pixels (Texture::sharing, copy)
// share it, so they batch together. A copy keeps a weak pointer to its store; a changed version
// uploads the pixels again, and the copy goes at the start of the frame after the last texture of
// that store died. Pictures up to kAtlasMaxSide a side lie on shared atlas pages (atlas.hpp), one
// set of pages per filter, each inside a one-texel border that repeats its edge texels, so quads
// of different pictures go out in one draw call. A texture's silhouette (white with its alpha,
// for outlines) is an image of its own, made when first drawn.
//
// Everything here can be made again from the textures' CPU-side pixels: `releaseAll` lets go of
// every image and page, and the next draw of a texture uploads it again.
#include "platform/backend/atlas.hpp"
#include "platform/backend/gpu_device.hpp"
#include "platform/components/texture.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace gv {

class TextureCache {
public:
    /// `atlas`: small pictures go on atlas pages (not where the sampler maps texture coordinates
    /// onto 0..size-1, as the software renderer's does: a part of a picture would sample
    /// differently from the whole).
    TextureCache(GpuDevice& device, bool atlas);
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    /// Where a texture's pixels are on the GPU: an image of its own, or its room on an atlas page.
    struct Picture {
        GpuDevice::Image image = nullptr;
        bool onAtlas = false;
        Vec2 uvScale{1, 1}, uvOffset{0, 0}; // the picture's texture coordinates -> the image's
    };
    /// The texture's GPU copy, uploaded when missing or out of date; null when it cannot be drawn.
    const Picture* picture(const Texture& t);
    /// The texture's silhouette: white with its alpha, tinted when drawn.
    GpuDevice::Image silhouette(const Texture& t);

    /// At the start of a frame: the copies of stores that no texture holds any more go.
    void releaseDead();
    /// Lets go of every GPU copy and atlas page; the next draw of a texture uploads it again.
    void releaseAll();
    /// Images held now (own copies, atlas pictures counted once each, silhouettes).
    std::size_t count() const;

private:
    static constexpr int kAtlasPage = 2048;
    static constexpr int kAtlasFirstSide = 256; // a page grows to kAtlasPage as pictures come
    static constexpr int kAtlasMaxSide = 1024;

    struct Key {
        const Texture::Store* store;
        FilterMode filter;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::hash<const void*>()(k.store) ^ (static_cast<std::size_t>(k.filter) << 1);
        }
    };
    struct Entry {
        std::weak_ptr<Texture::Store> source;
        Picture picture;
        int atlas = -1;            // on an atlas page: which atlas, and its room there (the
        ShelfPacker::Place place;  // picture inside a 1-texel border), and the picture's size
        int w = 0, h = 0;
        std::uint64_t version = 0;
        GpuDevice::Image silhouette = nullptr;
        std::uint64_t silhouetteVersion = 0;
    };
    // Atlas pages, one set per filter (the filter belongs to the GPU image).
    struct Atlas {
        ShelfPacker packer{kAtlasPage, kAtlasFirstSide};
        std::vector<GpuDevice::Image> pages;
        std::vector<int> sides; // of each page's image
    };

    Entry* entry(const Texture& t);
    void dropPicture(Entry& e);
    void drop(Entry& e);
    bool toAtlas(const Texture& t, Entry& e);
    bool fitPage(int index, int page, FilterMode filter);
    void writeToPage(Entry& e, const std::uint8_t* px, int w, int h);
    GpuDevice::Image upload(const Texture& t, const std::uint8_t* px);

    GpuDevice& device_;
    bool atlasOn_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    // The texture of the last quad: consecutive quads of one texture skip the look-up.
    struct LastUsed {
        const Texture::Store* store = nullptr;
        FilterMode filter = FilterMode::Bilinear;
        std::uint64_t version = 0;
        Entry* entry = nullptr;
    } last_;
    Atlas atlases_[2]; // by FilterMode
    std::vector<std::uint8_t> bordered_; // a picture with its border, on its way to an atlas page
};

} // namespace gv
