#pragma once
// Settings of the desktop host: where content, the sample image database and the sample sounds
// are found when the game view runs from a build tree rather than on a phone.
#include "platform/core/settings.hpp"

#include "platform/core/engine.hpp"

#include <atomic>
#include <optional>
#include <string>

#include <filesystem>

namespace gv::app {

/// Declares the desktop host's own settings (host.playerId).
void declareDesktopSettings();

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

/// The world map's hand-shake as the desktop host plays it. On the host message "getPlayerID":
/// with the setting `host.playerId`, it answers with the host command `setPlayerID ID`, as a phone
/// host would; without it, it logs that the world map waits for `setPlayerID`. The answer goes out
/// once the server link has connected (or has ended, or the scene has none): the unit request that
/// `setPlayerID` sends is dropped while there is no connection.
class PlayerIdAnswer {
public:
    explicit PlayerIdAnswer(const Settings& s);
    /// Sees each host message (any thread).
    void onMessage(const std::string& message);
    /// Before each frame, on the frame thread: posts the answer when it is due.
    void poll(Engine& engine);

private:
    std::optional<std::string> id_;
    std::atomic<bool> asked_{false};
};

} // namespace gv::app
