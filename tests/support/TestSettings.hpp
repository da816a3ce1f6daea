#pragma once
// The settings of an engine over the source tree's content, for the tests, the benchmarks and the
// fuzz targets: the source content folder, the generated sample content (image database, sound
// folder), a receiver class for host messages and no splash wait. A caller changes what it needs
// on the copy. GV_SOURCE_DIR and GV_GEN_DIR come from the build.
#include "platform/core/settings.hpp"

namespace gv::test {

inline Settings testSettings() {
    Settings s = Settings::defaults();
    s.set("content.dir", GV_SOURCE_DIR "/content");
    s.set("content.generated", GV_GEN_DIR "/resources");
    s.set("images.database", GV_GEN_DIR "/ww2_data.db");
    s.set("audio.folder", "file://" GV_GEN_DIR "/files/");
    s.set("host.receiverClass", "com.example.battle.Receiver");
    s.set("splash.seconds", "0");
    return s;
}

} // namespace gv::test
