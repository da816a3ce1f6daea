#pragma once
// The UI canvas over the view: rectangles in screen pixels (origin bottom-left), drawn on top of
// the world in hierarchy order (later siblings on top).
#include "platform/components/render.hpp"
#include "platform/core/registry.hpp"

namespace gv {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0; // pixels, bottom-left corner
    bool contains(Vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
};

/// The root of a UI tree; its rectangle is the whole view. With a reference resolution, the
/// canvas is laid out for that size and scaled with the view: element sizes, offsets and font
/// sizes are multiplied by min(view width / reference width, view height / reference height), so
/// the layout keeps its proportions and what is anchored to an edge stays at that edge.
class Canvas : public Component {
public:
    int sortingOrder = 0;
    Vec2 referenceResolution{0, 0}; // 0: no scaling (sizes are view pixels)
    /// The factor for the current view size (1 without a reference resolution).
    float scaleFactor() const;
    static void describe(Fields<Canvas>& f);
};

/// A rectangle placed in its parent's rectangle: anchors (0..1 of the parent), a pivot (0..1 of
/// itself), a position of the pivot relative to the anchor point and a size (pixels; added to the
/// anchors' span when anchors differ).
class UIElement : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};
    bool raycastTarget = true;
    /// The element's rectangle on screen now.
    Rect screenRect() const;
    /// The parent element's rectangle (or the whole view under a canvas).
    Rect parentRect() const;
    /// The scale factor of the canvas this element is under (1 when there is none).
    float canvasScale() const;
    /// Draws the element over its rectangle (the UI pass calls this in draw order).
    virtual void draw(DrawContext&) {}
};

class Image : public UIElement {
public:
    std::shared_ptr<Sprite> sprite; // null: a plain rectangle of `color`
    Color color;
    void draw(DrawContext& ctx) override;
    static void describe(Fields<Image>& f);
};

class Text : public UIElement {
public:
    std::string text;
    Color color{0, 0, 0, 1};
    int fontSize = 18;
    TextAlign alignment = TextAlign::Center;
    /// An outline drawn around the glyphs (alpha 0: none), `outlineWidth` pixels wide (scaled with
    /// the canvas); its alpha is multiplied by the text's, so fading the text fades the outline.
    Color outlineColor{0, 0, 0, 0};
    float outlineWidth = 2;
    Text() { raycastTarget = false; }
    /// The font size in view pixels: `fontSize` scaled with the canvas.
    int shownFontSize() const;
    void draw(DrawContext& ctx) override;
    static void describe(Fields<Text>& f);
};

/// A clickable element. On an object with an Image the button is that image: drawn as it (tinted
/// with the state colours) and hit through it; its own rectangle is then not used.
class Button : public UIElement {
public:
    Event onClick;
    bool interactable = true; // the clickable flag
    Color normalColor{1, 1, 1, 1}, hoverColor{0.9f, 0.9f, 0.9f, 1}, pressedColor{0.7f, 0.7f, 0.7f, 1},
        disabledColor{0.6f, 0.6f, 0.6f, 0.5f};
    bool hovered() const { return hovered_; }
    bool pressed() const { return pressed_; }
    /// Runs the click handlers as a tap would.
    void click();
    void draw(DrawContext& ctx) override;
    static void describe(Fields<Button>& f);

private:
    friend class UISystem;
    bool hovered_ = false, pressed_ = false;
};

class UISystem {
public:
    /// Topmost active raycast-target element under the pixel, or null.
    static UIElement* elementAt(Scene& scene, Vec2 screenPoint);
    /// Whether the pixel is over an active UI element.
    static bool isPointOverElement(Vec2 screenPoint);
    /// Hover, press and click handling for the primary pointer (called by the engine each frame).
    static void process(Scene& scene, const class Input& input);
    /// Every element in draw order.
    static std::vector<UIElement*> drawList(Scene& scene);
};

} // namespace gv
