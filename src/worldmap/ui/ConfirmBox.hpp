#pragma once
// A message with OK and Cancel buttons (children "ContentText", "Button_OK", "Button_Cancel").
// Cancel hides the box through the HideShowControl on the same object; OK only writes a log line.
#include "platform/core/registry.hpp"

#include <string>

namespace gv {

class Text;
class Button;

class ConfirmBox : public Behaviour {
public:
    std::string msg;
    Text* content = nullptr;
    Button* btn_OK = nullptr;
    Button* btn_Cancel = nullptr;

    void setMsg(const std::string& message);
    void OnOKButtonClick();
    void OnCancelButtonClick();

    void awake() override;
    static void describe(Fields<ConfirmBox>& f);
};

} // namespace gv
