#include "effects/AutoDestructInXSec.hpp"

#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"

namespace gv {

namespace {
// The first text label of the object or its descendants, the object itself first (depth-first).
// World text and canvas text both count; whichever a node carries is taken.
struct Label {
    TextMesh* mesh = nullptr;
    Text* ui = nullptr;
    explicit operator bool() const { return mesh || ui; }
    const std::string& text() const { return mesh ? mesh->text : ui->text; }
    void setColor(const Color& c) const {
        if (mesh) mesh->color = c;
        if (ui) ui->color = c;
    }
};

Label findLabel(GameObject& obj) {
    for (auto& c : obj.components()) {
        if (auto* m = dynamic_cast<TextMesh*>(c.get())) return {m, nullptr};
        if (auto* t = dynamic_cast<Text*>(c.get())) return {nullptr, t};
    }
    for (auto* child : obj.transform().children())
        if (Label l = findLabel(child->gameObject())) return l;
    return {};
}
} // namespace

void AutoDestructInXSec::awake() { startSequence(run()); }

Sequence AutoDestructInXSec::run() {
    co_await wait(sec);
    if (!fadeout) {
        destroy(gameObject());
        co_return;
    }
    // Fades only what the object has: a missing label or sprite renderer is simply not faded.
    const Label label = findLabel(gameObject());
    if (label) Log::info(label.text());
    auto* sprite = gameObject().getComponent<SpriteRenderer>();
    for (int i = 0; i < kFadeSteps; ++i) {
        const float alpha = 1.0f - static_cast<float>(i) / static_cast<float>(kFadeSteps);
        if (sprite) sprite->color = Color(1, 1, 1, alpha);
        if (label) label.setColor(Color(0, 0, 0, alpha));
        co_await wait(fadeoutSec / static_cast<float>(kFadeSteps));
    }
    destroy(gameObject());
}

void AutoDestructInXSec::describe(Fields<AutoDestructInXSec>& f) {
    f.add("sec", &AutoDestructInXSec::sec)
        .add("fadeout", &AutoDestructInXSec::fadeout)
        .add("fadeoutSec", &AutoDestructInXSec::fadeoutSec);
}

} // namespace gv
