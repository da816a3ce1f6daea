/*
 * Turns anchored elements into screen rectangles, draws them as quads and passes mouse clicks to
 * buttons. Rectangles are not stored: each request climbs the parents up to the nearest element or
 * canvas. UISystem::drawList flattens the canvases into one list from back to front, and hit tests
 * read that list from its end, so the element on top wins. UISystem::process sets the hovered and
 * pressed flags that later choose a button's colour. A press is remembered between calls in one
 * variable for the whole process, so a click may span several calls.
 */
#include "platform/components/ui.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/input.hpp"

#include <algorithm>
#include <cmath>

namespace gv {

// Parents with neither an element nor a canvas are passed over. An element is looked for before a
// canvas, so an object that has both gives its element's rectangle.
Rect UIElement::parentRect() const {
    const Vec2i v = Engine::current().viewSize();
    Rect full{0, 0, static_cast<float>(v.x), static_cast<float>(v.y)};
    for (Transform* p = transform().parent(); p; p = p->parent()) {
        if (auto* e = p->gameObject().getComponent<UIElement>()) return e->screenRect();
        if (p->gameObject().getComponent<Canvas>()) return full;
    }
    return full;
}

float Canvas::scaleFactor() const {
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
    const Vec2i v = Engine::current().viewSize();
    // The smaller ratio keeps the whole reference area in view: for 800 x 600 in a view of 1600 x
    // 900 the ratios are 2 and 1.5, and 1.5 is used.
    return std::min(static_cast<float>(v.x) / referenceResolution.x, static_cast<float>(v.y) / referenceResolution.y);
}

// Starts at the parent, so a canvas on the element's own object does not count. The nearest canvas
// decides alone; scales of nested canvases are not multiplied.
float UIElement::canvasScale() const {
    for (Transform* p = transform().parent(); p; p = p->parent())
        if (auto* c = p->gameObject().getComponent<Canvas>()) return c->scaleFactor();
    return 1;
}

int Text::shownFontSize() const {
    return std::max(1, static_cast<int>(std::lround(static_cast<float>(fontSize) * canvasScale())));
}

// The parent's rectangle is already in view pixels, so only sizeDelta and anchoredPosition are
// scaled. With an 800 x 600 parent at the origin, anchors and pivot at 0.5, sizeDelta 100 x 40,
// offset (10, 0) and scale 2, the size is 200 x 80, the pivot lands on (420, 300) and the corner
// on (320, 260).
Rect UIElement::screenRect() const {
    const Rect pr = parentRect();
    const float k = canvasScale();
    const float ax0 = pr.x + anchorMin.x * pr.w, ay0 = pr.y + anchorMin.y * pr.h;
    const float ax1 = pr.x + anchorMax.x * pr.w, ay1 = pr.y + anchorMax.y * pr.h;
    // When the anchors are apart, sizeDelta is added to the stretch between them: anchors 0 and 1
    // in a parent 800 wide with sizeDelta.x = -40 and scale 1 give 760.
    const float w = (ax1 - ax0) + sizeDelta.x * k, h = (ay1 - ay0) + sizeDelta.y * k;
    // The pivot sits at the anchors' reference point (interpolated by the pivot) plus the offset.
    const float px = ax0 + (ax1 - ax0) * pivot.x + anchoredPosition.x * k;
    const float py = ay0 + (ay1 - ay0) * pivot.y + anchoredPosition.y * k;
    return {px - pivot.x * w, py - pivot.y * h, w, h};
}

namespace {
// The callers pass a null tag: just its type is used, to name the shared fields as members of the
// derived class.
void describeElement(auto& f, auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    f.add("anchorMin", &T::anchorMin)
        .add("anchorMax", &T::anchorMax)
        .add("pivot", &T::pivot)
        .add("anchoredPosition", &T::anchoredPosition)
        .add("sizeDelta", &T::sizeDelta)
        .add("raycastTarget", &T::raycastTarget);
}

// The elements of one canvas in hierarchy order; canvases nested in it are layers of their own.
void collect(GameObject& o, std::vector<UIElement*>& out, std::vector<const Canvas*>& nested, bool root) {
    // Returning here drops the whole subtree, not just this object.
    if (!o.activeInHierarchy() || o.pendingDestroy()) return;
    // The root is the canvas being collected; without this test it would list itself as nested and
    // yield no elements.
    if (!root)
        if (auto* c = o.getComponent<Canvas>()) {
            nested.push_back(c);
            return;
        }
    // A disabled element is left out, but its children are still visited below.
    for (auto& c : o.components())
        if (auto* e = dynamic_cast<UIElement*>(c.get()); e && e->enabled) out.push_back(e);
    // Children come after their parent in the list and therefore lie on top of it.
    for (Transform* ch : o.transform().children()) collect(ch->gameObject(), out, nested, false);
}
} // namespace

void Canvas::describe(Fields<Canvas>& f) {
    f.add("sortingOrder", &Canvas::sortingOrder).add("referenceResolution", &Canvas::referenceResolution);
}
void Image::describe(Fields<Image>& f) {
    describeElement(f, static_cast<Image*>(nullptr));
    f.add("sprite", &Image::sprite).add("color", &Image::color);
}
void Text::describe(Fields<Text>& f) {
    describeElement(f, static_cast<Text*>(nullptr));
    f.add("text", &Text::text).add("color", &Text::color).add("fontSize", &Text::fontSize);
    f.add("outlineColor", &Text::outlineColor).add("outlineWidth", &Text::outlineWidth);
    f.add("alignment", [](Text& t, const json& j, LoadContext&) {
        const std::string a = j.get<std::string>();
        if (a == "left") t.alignment = TextAlign::Left;
        else if (a == "center") t.alignment = TextAlign::Center;
        else if (a == "right") t.alignment = TextAlign::Right;
        else throw GameError("alignment must be left, center or right");
    });
}
void Button::describe(Fields<Button>& f) {
    describeElement(f, static_cast<Button*>(nullptr));
    f.add("onClick", &Button::onClick)
        .add("interactable", &Button::interactable)
        .add("normalColor", &Button::normalColor)
        .add("hoverColor", &Button::hoverColor)
        .add("pressedColor", &Button::pressedColor)
        .add("disabledColor", &Button::disabledColor);
}

void Button::click() {
    // Checked again at the moment of the click, since the button may have been switched off
    // between press and release.
    if (!interactable || !isActiveAndEnabled()) return;
    onClick.invoke();
}

namespace {

// A rectangle of screen pixels (origin bottom-left) as a quad of view pixels (origin top-left).
void rectQuad(DrawContext& ctx, const Rect& r, const std::shared_ptr<Texture>& tex, const Vec2 uv[4], const Color& c) {
    const float height = ctx.viewSize().y;
    // In a view 600 high, a rectangle with y = 100 and h = 50 has its top at 450 and its bottom at
    // 500.
    const float top = height - (r.y + r.h), bottom = height - r.y;
    // Bottom left, bottom right, top right, top left; the uv arrays have to follow the same order.
    const Vec2 p[4] = {{r.x, bottom}, {r.x + r.w, bottom}, {r.x + r.w, top}, {r.x, top}};
    ctx.quad(tex, p, uv, c);
}

constexpr Vec2 kFullUv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// The order sets the priority: disabled beats pressed, and pressed beats hovered.
Color stateColor(const Button& b) {
    if (!b.interactable) return b.disabledColor;
    if (b.pressed()) return b.pressedColor;
    if (b.hovered()) return b.hoverColor;
    return b.normalColor;
}

} // namespace

void Image::draw(DrawContext& ctx) {
    const Rect r = screenRect();
    Color c = color;
    // A button tints the image it sits on with its state colour.
    if (auto* b = gameObject().getComponent<Button>()) c = c * stateColor(*b);
    if (sprite && sprite->texture()) {
        const Sprite& s = *sprite;
        const Texture& t = *s.texture();
        // Avoids dividing by zero below.
        if (t.width() <= 0 || t.height() <= 0) return;
        const float tw = static_cast<float>(t.width()), th = static_cast<float>(t.height());
        // Sprite rectangles count y from the bottom and v runs from the top: in a texture 64 high,
        // y = 16 and height 32 give vb = 0.75 and vt = 0.25.
        const float u0 = s.x / tw, u1 = (s.x + s.width) / tw, vb = 1 - s.y / th, vt = 1 - (s.y + s.height) / th;
        const Vec2 uv[4] = {{u0, vb}, {u1, vb}, {u1, vt}, {u0, vt}};
        rectQuad(ctx, r, s.texture(), uv, c);
    } else {
        rectQuad(ctx, r, nullptr, kFullUv, c);
    }
}

void Text::draw(DrawContext& ctx) {
    const Rect r = screenRect();
    const int wrap = std::max(0, static_cast<int>(r.w));
    const auto img = ctx.text(text, shownFontSize(), wrap, alignment);
    if (!img) return;
    const float w = img->width, h = img->height;
    // Rounded to whole pixels so that the glyphs do not land between pixels.
    const float x = std::round(alignment == TextAlign::Left    ? r.x
                               : alignment == TextAlign::Right ? r.x + r.w - w
                                                               : r.x + (r.w - w) / 2);
    // Text taller than its rectangle sticks out equally above and below.
    const float y = std::round(r.y + (r.h - h) / 2);
    const float height = ctx.viewSize().y;
    auto at = [&](float dx, float dy, const Color& c) {
        const float x0 = x + dx, y0 = y + dy;
        const Vec2 p[4] = {{x0, height - y0}, {x0 + w, height - y0}, {x0 + w, height - (y0 + h)}, {x0, height - (y0 + h)}};
        ctx.textQuad(*img, p, c);
    };
    if (outlineColor.a > 0 && outlineWidth > 0) {
        // The white glyphs again in the outline colour, around the text's place.
        Color oc = outlineColor;
        // The outline fades together with the text.
        oc.a *= color.a;
        // At least one pixel, so a thin outline does not vanish at a small scale; a width of 2 at
        // scale 1.5 gives 3.
        const float d = std::max(1.0f, std::round(outlineWidth * canvasScale()));
        static const float ring[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        for (const auto& o : ring) at(o[0] * d, o[1] * d, oc);
    }
    // Drawn after the ring so that the text covers the middle of its outline.
    at(0, 0, color);
}

void Button::draw(DrawContext& ctx) {
    if (gameObject().getComponent<Image>()) return; // drawn as its image
    rectQuad(ctx, screenRect(), nullptr, kFullUv, stateColor(*this));
}

std::vector<UIElement*> UISystem::drawList(Scene& scene) {
    // Every canvas, nested ones included, is a layer ordered by its sorting order; layers with the
    // same order keep hierarchy order (a nested canvas after the one that holds it).
    struct Layer {
        int order;
        std::vector<UIElement*> elements;
    };
    std::vector<const Canvas*> pending;
    for (const Canvas* c : scene.componentsOfType<Canvas>()) {
        const GameObject& o = c->gameObject();
        // Starts from canvases on objects without a parent; collect finds the nested ones.
        // Comparing with getComponent keeps an object with two canvases from being listed twice.
        if (o.getComponent<Canvas>() == c && !o.transform().parent() && o.activeInHierarchy()) pending.push_back(c);
    }
    std::vector<Layer> layers;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        Layer layer{pending[i]->sortingOrder, {}};
        std::vector<const Canvas*> nested;
        collect(pending[i]->gameObject(), layer.elements, nested, true);
        layers.push_back(std::move(layer));
        // Inserted right behind their holder, so the loop reaches them next: A, B with N nested in
        // A becomes A, N, B. The loop uses an index because the insert may move the storage.
        pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(i) + 1, nested.begin(), nested.end());
    }
    // Must be stable, or layers of equal order would lose their hierarchy order.
    std::stable_sort(layers.begin(), layers.end(), [](const Layer& a, const Layer& b) { return a.order < b.order; });
    std::vector<UIElement*> out;
    for (auto& l : layers) out.insert(out.end(), l.elements.begin(), l.elements.end());
    return out;
}

namespace {
// The topmost raycast target under the pixel in a draw list.
UIElement* topmostAt(const std::vector<UIElement*>& list, Vec2 p) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        UIElement* e = *it;
        // A button on an image is hit through the image (it is drawn as that image too).
        if (dynamic_cast<Button*>(e) && e->gameObject().getComponent<Image>()) continue;
        if (e->raycastTarget && e->screenRect().contains(p)) return e;
    }
    return nullptr;
}
} // namespace

UIElement* UISystem::elementAt(Scene& scene, Vec2 p) { return topmostAt(drawList(scene), p); }

bool UISystem::isPointOverElement(Vec2 p) {
    Scene* s = Engine::current().scene();
    return s && elementAt(*s, p) != nullptr;
}

namespace {
// The button that owns an element: itself or the nearest button above it.
Button* owningButton(UIElement* e) {
    if (!e) return nullptr;
    for (Transform* t = &e->transform(); t; t = t->parent()) {
        if (auto* b = t->gameObject().getComponent<Button>()) return b;
        if (t->gameObject().getComponent<Canvas>()) break;
    }
    return nullptr;
}
// Holds the object rather than a Button pointer, since the button may be gone by the time the
// mouse is released; process checks for null.
ObjectRef pressedButton;
} // namespace

void UISystem::process(Scene& scene, const Input& input) {
    // One pass over the UI that is shown; the buttons are among its elements.
    const auto list = drawList(scene);
    Button* hover = owningButton(topmostAt(list, input.mousePosition()));
    for (UIElement* e : list)
        if (auto* b = dynamic_cast<Button*>(e)) b->hovered_ = (b == hover);
    // Handled before the release, so a press and a release within one call still make a click. A
    // press beside any usable button clears the remembered one.
    if (input.getMouseButtonDown(0)) {
        const bool press = hover && hover->interactable;
        pressedButton = press ? ObjectRef(&hover->gameObject()) : ObjectRef();
        if (press) hover->pressed_ = true;
    }
    if (input.getMouseButtonUp(0)) {
        GameObject* po = pressedButton.get();
        Button* pressed = po ? po->getComponent<Button>() : nullptr;
        if (pressed) pressed->pressed_ = false;
        if (hover) hover->pressed_ = false;
        pressedButton = ObjectRef();
        // A click needs the release over the same button as the press; dragging off it cancels. It
        // comes last, with the state already reset, because the handlers may change the scene and
        // the pointers held here.
        if (pressed && pressed == hover) pressed->click();
    }
}

} // namespace gv
