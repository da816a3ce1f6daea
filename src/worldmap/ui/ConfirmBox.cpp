/*
 * Binds the box's message label and its two buttons when the box awakes, and throws GameError if a
 * child or its component is missing. A message may be set before or after that: it is stored first
 * and copied to the label once the label is known. Cancel hides the whole object, while OK leaves
 * it open.
 */
#include "worldmap/ui/ConfirmBox.hpp"

#include "platform/components/ui.hpp"
#include "platform/core/game_error.hpp"
#include "platform/core/log.hpp"
#include "worldmap/ui/HideShowControl.hpp"

namespace gv {

namespace {
template <class T>
T* childComponent(const GameObject& box, const char* name) {
    Transform* t = box.transform().find(name);
    if (!t) throw GameError("confirm box " + box.name + " has no child " + name);
    auto* c = t->gameObject().getComponent<T>();
    if (!c) throw GameError("confirm box child " + std::string(name) + " lacks its " +
                            (std::is_same_v<T, Text> ? "text label" : "button"));
    return c;
}
} // namespace

void ConfirmBox::awake() {
    content = childComponent<Text>(gameObject(), "ContentText");
    btn_Cancel = childComponent<Button>(gameObject(), "Button_Cancel");
    btn_OK = childComponent<Button>(gameObject(), "Button_OK");
    // Handlers are added only after all three lookups succeeded, so a box with a missing child
    // throws before either button is wired.
    btn_OK->onClick.add([this] { OnOKButtonClick(); });
    btn_Cancel->onClick.add([this] { OnCancelButtonClick(); });
    // A message set while the box was still hidden (not yet awoken) shows once it is.
    if (!msg.empty()) content->text = msg;
}

// An empty message clears the label once the box is awake; set before that, it leaves the label's
// own text in place.
void ConfirmBox::setMsg(const std::string& message) {
    msg = message;
    if (content) content->text = msg;
}

void ConfirmBox::OnOKButtonClick() { Log::info("HIHI"); }

void ConfirmBox::OnCancelButtonClick() {
    // Looked up at the click, so a box without this component awakes normally and throws only when
    // Cancel is pressed.
    auto* hs = gameObject().getComponent<HideShowControl>();
    if (!hs) throw GameError("confirm box " + gameObject().name + " has no HideShowControl");
    hs->hide();
}

void ConfirmBox::describe(Fields<ConfirmBox>& f) {
    f.add("msg", &ConfirmBox::msg);
    f.method("setMsg", &ConfirmBox::setMsg)
        .method("OnOKButtonClick", &ConfirmBox::OnOKButtonClick)
        .method("OnCancelButtonClick", &ConfirmBox::OnCancelButtonClick);
}

} // namespace gv
