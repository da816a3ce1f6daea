#pragma once
// Settings of the desktop host: where content, the sample image database and the sample sounds
// are found when the game view runs from a build tree rather than on a phone.
#include "platform/settings.hpp"

#include <filesystem>

namespace gv::app {

/// The folder of the running executable.
std::filesystem::path executableDir();

/// The content folder of the source tree: the first folder, walking up from `start`, that holds
/// content/scenes.json; otherwise `fallback`/content.
std::filesystem::path findContentDir(const std::filesystem::path& start, const std::filesystem::path& fallback);

/// Sets the desktop defaults over the built-in ones (the user's --config and --set come after):
///   content.dir         the source tree's content/ (see findContentDir)
///   content.generated   <build>/gen/resources, when it exists
///   images.database     <build>/gen/ww2_data.db, when it exists
///   audio.folder        file://<build>/gen/files/, when it exists
///   host.receiverClass  gameview.Host
/// `buildDir` is the folder that holds the gameview executable (the build folder's root).
void applyDesktopDefaults(Settings& s, const std::filesystem::path& buildDir, const std::filesystem::path& cwd);

} // namespace gv::app
