/*
 * Makes the world map's components known by name and declares its settings for the server link,
 * touch input, queued work and map effects. Both functions only fill the object passed in and keep
 * nothing themselves. The settings take their defaults mainly from the link's limit structure and
 * from constants of the classes concerned, so that a default is written in one place while its
 * permitted range and description stand here.
 */
#include "worldmap/WorldMapTypes.hpp"

#include "platform/core/registry.hpp"
#include "platform/core/settings.hpp"
#include "worldmap/bridge/WW_AndroidCommunicator.hpp"
#include "worldmap/input/MapPointChecker.hpp"
#include "worldmap/input/PlayerAction.hpp"
#include "worldmap/map/TMXImporter.hpp"
#include "worldmap/model/EventUpdate.hpp"
#include "worldmap/model/GameEvent.hpp"
#include "worldmap/model/Player.hpp"
#include "worldmap/model/Server.hpp"
#include "worldmap/units/ServerAction.hpp"
#include "worldmap/net/ClientSocketHandler.hpp"
#include "worldmap/net/LinkLimits.hpp"
#include "worldmap/net/MainThread.hpp"
#include "worldmap/net/SocketConnection.hpp"
#include "worldmap/ui/CanvasControl.hpp"
#include "worldmap/ui/ConfirmBox.hpp"
#include "worldmap/ui/HideShowControl.hpp"
#include "worldmap/ui/ListView.hpp"
#include "worldmap/ui/LinkStatusView.hpp"
#include "worldmap/ui/ListViewItem.hpp"
#include "worldmap/ui/PanelPlacement.hpp"
#include "worldmap/ui/PressRelay.hpp"
#include "worldmap/ui/SideBadge.hpp"
#include "worldmap/model/TemplateLink.hpp"
#include "worldmap/units/MapEffect.hpp"
#include "worldmap/units/WorldWapUnitObject.hpp"

namespace gv {

// Each entry ties a C++ class to the string it is looked up by. The two are separate: renaming a
// class leaves the string as it was, and changing the string cuts off whatever still refers to the
// old one. A new component needs its own entry here besides its header above.
void registerWorldMapTypes(TypeRegistry& r) {
    r.add<WW_AndroidCommunicator>("WW_AndroidCommunicator");
    r.add<MapPointChecker>("MapPointChecker");
    r.add<PlayerAction>("PlayerAction");
    r.add<TMXImporter>("TMXImporter");
    r.add<EventUpdate>("EventUpdate");
    r.add<GameEventListener>("GameEventListener");
    r.add<Player>("Player");
    r.add<Server>("Server");
    r.add<ServerAction>("ServerAction");
    r.add<ClientSocketHandler>("ClientSocketHandler");
    r.add<MainThread>("MainThread");
    r.add<SocketConnection>("SocketConnection");
    r.add<CanvasControl>("CanvasControl");
    r.add<ConfirmBox>("ConfirmBox");
    r.add<HideShowControl>("HideShowControl");
    r.add<ListView>("ListView");
    r.add<ListViewUnitProperties>("ListViewUnitProperties");
    r.add<ListViewItem>("ListViewItem");
    r.add<ListViewUnitItem>("ListViewUnitItem");
    r.add<PanelPlacement>("PanelPlacement");
    r.add<LinkStatusView>("LinkStatusView");
    r.add<SideBadge>("SideBadge");
    r.add<PressRelay>("PressRelay");
    r.add<TemplateLink>("TemplateLink");
    r.add<MapEffect>("MapEffect");
    // The key repeats the class name's spelling exactly; correcting the spelling on one side only
    // would make the two differ.
    r.add<WorldWapUnitObject>("WorldWapUnitObject");
}

void declareWorldMapSettings(SettingList& s) {
    // A default-constructed structure serves purely as the source of default values. Changing a
    // member's initial value therefore changes the declared default too, and it must stay between
    // the minimum and maximum listed for that setting.
    const LinkLimits link;
    // Each range stands alone, and relations between settings are not expressed here. The record
    // limit counts path points as well: with 100 records and 50 points per path allowed, three
    // paths of 40 points pass the path limit but make 120 in total, so the message is refused.
    // Zero is accepted only for the frame budget, where it means no limit; the other numeric
    // minimums are above zero. The host has no default, which leaves the link off until one is
    // set. The byte limits reach 1e12, beyond 32 bits, so code reading them needs a wider type.
    s.declare({
        SettingInfo::text("server.host", std::nullopt, "the game server's address (a name or an IP address); none: no link"),
        SettingInfo::whole("server.port", 1, 65535, SocketConnection::kDefaultPort, "the game server's TCP port"),
        SettingInfo::number("server.connectTimeout", 0.001, 3600, 10, "seconds a connect to the server may take"),
        SettingInfo::whole("server.maxMessageBytes", 1, 1e12, link.maxMessageBytes,
                           "the longest server message, in bytes; a longer one ends the link"),
        SettingInfo::whole("server.maxQueuedBytes", 1, 1e12, link.maxQueuedBytes,
                           "bytes of received messages waiting for the frame thread before the link stops reading"),
        SettingInfo::whole("server.maxQueuedMessages", 1, 1e9, link.maxQueuedMessages,
                           "received messages waiting for the frame thread before the link stops reading"),
        SettingInfo::whole("server.maxRecords", 1, 1e9, link.message.maxRecords,
                           "records and path points in one message; past them it is refused"),
        SettingInfo::whole("server.maxPathPoints", 1, 1e9, link.message.maxPathPoints,
                           "points in one path; past them the message is refused"),
        SettingInfo::whole("server.maxUnits", 1, 1e9, link.maxUnits,
                           "units in the player's or the server's list and unit objects on the map"),
        SettingInfo::number("server.silenceSeconds", 0.001, 1e6, link.silenceSeconds,
                            "quiet seconds after which the log says the link is waiting"),
        SettingInfo::flag("server.reconnect", link.reconnect, "a link that fails or ends connects again by itself"),
        SettingInfo::number("server.reconnectDelay", 0.001, 3600, link.reconnectDelay,
                            "seconds before connecting again, doubled after each failure in a row"),
        SettingInfo::number("server.reconnectMaxDelay", 0.001, 86400, link.reconnectMaxDelay,
                            "the longest wait before connecting again, in seconds"),
        SettingInfo::number("view.dpi", 1, 10000, PlayerAction::kDefaultDpi,
                            "the display's density in dots per inch: a touch that moves more than 8 pixels at 160 dpi is a drag"),
        SettingInfo::number("dispatcher.frameBudget", 0, 10, MainThread::kDefaultBudget,
                            "seconds of queued world-map work per dispatcher pass; 0: no limit"),
        SettingInfo::whole("worldmap.maxEffectsPerUnit", 1, 1e6, kDefaultMaxEffectsPerUnit,
                           "live attack and hit effects on one unit object; past it the oldest goes"),
        SettingInfo::whole("worldmap.maxEffects", 1, 1e6, kDefaultMaxEffects,
                           "live attack and hit effects on the whole map; past it the oldest goes"),
    });
}

} // namespace gv
