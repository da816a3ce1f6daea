#pragma once
// Places rectangles on square pages, as a texture atlas needs: each page is cut into shelves (rows
// as high as the first rectangle that opened them), filled left to right. A rectangle given back
// leaves a hole that a later one of at most its size takes; a page with nothing left on it starts
// empty again. A page starts as small as `firstSide` (or the first rectangle) allows and doubles
// its side, up to the page size, before another page is opened: what was placed stays where it
// is, so a few small pictures take a small page. Pure bookkeeping: the drawing backend owns the
// page textures (and makes a page's texture again when its side grows).
#include <vector>

namespace gv {

class ShelfPacker {
public:
    /// Pages of at most `pageSize` a side, each starting at `firstSide` (the page size when 0).
    explicit ShelfPacker(int pageSize, int firstSide = 0);

    struct Place {
        int page = -1; // -1: no place (the rectangle is larger than a page)
        int x = 0, y = 0, w = 0, h = 0; // the room given, at least the size asked for
    };
    /// Room for a w x h rectangle, on the first page with space; opens a page when none has any.
    Place place(int w, int h);
    /// Gives the room back.
    void release(const Place& p);

    int pageSize() const { return size_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    /// The side a page has grown to (a power of two times the first side, at most the page size).
    int pageSide(int page) const { return pages_[static_cast<std::size_t>(page)].side; }
    /// Rectangles placed on a page now.
    int placedOn(int page) const { return pages_[static_cast<std::size_t>(page)].live; }

private:
    struct Shelf {
        int y, h, used;
    };
    struct Page {
        std::vector<Shelf> shelves;
        std::vector<Place> holes;
        int nextY = 0, live = 0, side = 0;
    };
    bool placeOn(int index, int w, int h, Place& out);
    std::vector<Page> pages_;
    int size_, firstSide_;
};

} // namespace gv
