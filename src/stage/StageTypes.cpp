/*
 * Registers the stage's component types by name and declares the limits that its commands run
 * under. Most defaults come from constants of the classes concerned, so a changed constant also
 * changes the default here and has to stay inside the range given beside it.
 */
#include "stage/StageTypes.hpp"

#include "animation/SpriteAnimator.hpp"

#include "platform/core/registry.hpp"
#include "platform/core/settings.hpp"
#include "stage/AndroidCommunicator.hpp"
#include "stage/PopupRise.hpp"
#include "stage/StageTouch.hpp"

namespace gv {

// The strings are the keys that content uses, so renaming one breaks content that still has the
// old name.
void registerStageTypes(TypeRegistry& r) {
    r.add<AndroidCommunicator>("AndroidCommunicator");
    r.add<PopupRise>("PopupRise");
    r.add<StageTouch>("StageTouch");
}

void declareStageSettings(SettingList& s) {
    // A text limit of 0 does not mean unlimited: boundedText then cuts a non-empty text to
    // nothing. With the default of 256, a text of 300 bytes keeps 256, or slightly fewer if byte
    // 256 falls inside a character.
    s.declare({
        SettingInfo::whole("stage.maxTextLength", 0, 2147483647, 256,
                           "the longest popup or speech-bubble text shown, in bytes; a longer one is cut"),
        SettingInfo::whole("stage.maxUnits", 1, 1e6, AndroidCommunicator::kDefaultMaxUnits,
                           "units on the stage; a deploy past it is refused"),
        SettingInfo::whole("stage.maxEffects", 1, 1e6, AndroidCommunicator::kDefaultMaxEffects,
                           "live objects of the attack and hit commands (shots, blasts, fires); past it the oldest goes"),
        SettingInfo::whole("stage.maxMotionsPerUnit", 1, 1e6, SpriteAnimator::kDefaultMaxMotions,
                           "scripted motions (bombing runs, dives, walks) one unit runs at once; a further one is refused"),
        SettingInfo::whole("stage.maxPopups", 1, 1e6, AndroidCommunicator::kDefaultMaxPopups,
                           "live popups on the stage; past it the oldest goes"),
        SettingInfo::whole("stage.maxSpeechBubbles", 1, 1e6, AndroidCommunicator::kDefaultMaxSpeechBubbles,
                           "live speech bubbles on the stage; past it the oldest goes"),
    });
}

} // namespace gv
