#pragma once
// How the SDL drawing backend starts: a window or an offscreen target, its size, the font of text.
#include <cstdint>
#include <string>

namespace gv {

struct RenderOptions {
    bool headless = false;  // offscreen target, no window
    int width = 1280;       // view size in pixels (the window's initial size in window mode)
    int height = 720;
    std::string title = "Game view";
    bool vsync = true;      // window mode: present at the display's refresh
    bool software = false;  // headless: SDL's software renderer even where OpenGL exists
    // How pictures are drawn (both on by default; off, frames are drawn as they were before, for
    // comparisons): small pictures packed onto shared atlas pages, and only the part of a
    // picture's rectangle that shows anything drawn. Neither applies to the software renderer.
    bool packPictures = true;
    bool trimMargins = true;
    // A window the host made, drawn into instead of a window of the view's own (not headless): on
    // X11 its Window id. The host keeps it; the view never closes it.
    std::uintptr_t hostWindow = 0;
    // The TrueType font file that text is drawn in (the content names it: Resources::uiFont).
    // Empty: no text is drawn, and the first text says so in the log.
    std::string font;
};

} // namespace gv
