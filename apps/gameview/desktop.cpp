/*
 * Fits the game view to a desktop run: it declares the host's settings, derives data paths from
 * the executable's folder and answers the game's request for a player id. The defaults must be
 * applied before the user's settings, which would otherwise be overwritten. The answer takes two
 * steps: onMessage() only raises a flag, and poll() later posts the command on the frame thread.
 */
#include "desktop.hpp"

#include "platform/core/log.hpp"
#include "worldmap/net/SocketConnection.hpp"

#include <system_error>

namespace gv::app {

namespace fs = std::filesystem;

void declareDesktopSettings() {
    // The id has no built-in value, so "not set" stays distinct from every id, 0 included.
    SettingList::instance().declare({
        SettingInfo::whole("host.playerId", -2147483648.0, 2147483647.0, std::nullopt,
                           "when set, gameview answers the host message getPlayerID with setPlayerID and this id"),
        SettingInfo::flag("host.escapeToScene", false, "Escape goes to the scene instead of closing the window"),
    });
}

fs::path executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) return fs::current_path();
    return exe.parent_path();
}

fs::path findContentDir(const fs::path& start, const fs::path& fallback) {
    std::error_code ec;
    for (fs::path dir = fs::absolute(start, ec); !dir.empty(); dir = dir.parent_path()) {
        if (fs::exists(dir / "content" / "scenes.json", ec)) return dir / "content";
        // The parent of the root folder is the root itself, so without this stop the walk would
        // never end.
        if (dir == dir.root_path()) break;
    }
    return fallback / "content";
}

void applyDesktopDefaults(Settings& s, const fs::path& buildDir, const fs::path& cwd) {
    std::error_code ec;
    s.set("content.dir", findContentDir(buildDir, cwd).string());
    // Generated data is optional: a path is set only when it exists, otherwise the setting keeps
    // its earlier value.
    const fs::path gen = buildDir / "gen";
    if (fs::is_directory(gen / "resources", ec)) s.set("content.generated", (gen / "resources").string());
    if (fs::exists(gen / "ww2_data.db", ec)) s.set("images.database", (gen / "ww2_data.db").string());
    if (fs::is_directory(gen / "files", ec)) s.set("audio.folder", "file://" + (gen / "files").string() + "/");
    s.set("host.receiverClass", "gameview.Host");
}

PlayerIdAnswer::PlayerIdAnswer(const Settings& s) : id_(s.find("host.playerId")) {}

void PlayerIdAnswer::onMessage(const std::string& message) {
    if (message != "getPlayerID") return;
    if (id_) {
        asked_ = true;
    } else {
        Log::info("gameview: the world map waits for the host command setPlayerID (type setPlayerID ID, or start "
                  "with --set host.playerId=ID)");
    }
}

void PlayerIdAnswer::poll(Engine& engine) {
    if (!asked_) return;
    Scene* scene = engine.scene();
    if (!scene) return;
    // A link that is neither connected nor ended leaves asked_ set, and the next frame tries
    // again. A missing object or component does not hold the answer back.
    if (GameObject* obj = scene->findAny("SocketConnection"))
        if (auto* link = obj->getComponent<SocketConnection>(); link && !link->isConnected() && !link->hasEnded()) return;
    // Cleared before posting, so a request that arrives during post() raises it again and is
    // answered too.
    asked_ = false;
    Log::info("gameview: answering getPlayerID with setPlayerID " + *id_ + " (host.playerId)");
    if (auto refused = engine.host().post("setPlayerID", *id_)) Log::error("gameview: " + refused->text);
}

} // namespace gv::app
