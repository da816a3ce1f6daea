#include "platform/backend/atlas.hpp"

#include "platform/core/game_error.hpp"

#include <algorithm>
#include <string>

namespace gv {

ShelfPacker::ShelfPacker(int pageSize, int firstSide) : size_(pageSize), firstSide_(firstSide > 0 ? std::min(firstSide, pageSize) : pageSize) {
    if (pageSize <= 0) throw GameError("an atlas page needs a positive size, got " + std::to_string(pageSize));
}

bool ShelfPacker::placeOn(int index, int w, int h, Place& out) {
    Page& page = pages_[static_cast<std::size_t>(index)];
    // A hole left by an earlier rectangle, if one fits without wasting more than it holds.
    for (std::size_t i = 0; i < page.holes.size(); ++i) {
        const Place& hole = page.holes[i];
        if (hole.w >= w && hole.h >= h && hole.w * hole.h <= 2 * w * h) {
            out = hole;
            page.holes.erase(page.holes.begin() + static_cast<std::ptrdiff_t>(i));
            ++page.live;
            return true;
        }
    }
    // The lowest shelf that is high enough and has the width left.
    Shelf* best = nullptr;
    for (Shelf& s : page.shelves)
        if (s.h >= h && page.side - s.used >= w && (!best || s.h < best->h)) best = &s;
    if (!best || best->h > 2 * h) {
        if (page.nextY + h <= page.side && w <= page.side) {
            page.shelves.push_back({page.nextY, h, 0});
            page.nextY += h;
            best = &page.shelves.back();
        } else if (!best) {
            return false;
        }
    }
    out = {index, best->used, best->y, w, best->h};
    best->used += w;
    ++page.live;
    return true;
}

ShelfPacker::Place ShelfPacker::place(int w, int h) {
    if (w <= 0 || h <= 0 || w > size_ || h > size_) return {};
    Place p;
    for (int i = 0; i < pageCount(); ++i) {
        Page& page = pages_[static_cast<std::size_t>(i)];
        for (;;) {
            if (placeOn(i, w, h, p)) return p;
            if (page.side >= size_) break;
            page.side = std::min(size_, page.side * 2); // room below and beside what is placed
        }
    }
    Page fresh;
    fresh.side = firstSide_;
    while (fresh.side < std::max(w, h)) fresh.side = std::min(size_, fresh.side * 2);
    pages_.push_back(fresh);
    placeOn(pageCount() - 1, w, h, p);
    return p;
}

void ShelfPacker::release(const Place& p) {
    if (p.page < 0 || p.page >= pageCount()) return;
    Page& page = pages_[static_cast<std::size_t>(p.page)];
    if (--page.live > 0) {
        page.holes.push_back(p);
        return;
    }
    const int side = page.side;
    page = Page{}; // nothing left on it: all its room is free again (at the side it has grown to)
    page.side = side;
}

} // namespace gv
