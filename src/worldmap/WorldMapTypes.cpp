#include "worldmap/WorldMapTypes.hpp"

#include "platform/core/registry.hpp"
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
#include "worldmap/net/MainThread.hpp"
#include "worldmap/net/SocketConnection.hpp"
#include "worldmap/ui/CanvasControl.hpp"
#include "worldmap/ui/ConfirmBox.hpp"
#include "worldmap/ui/HideShowControl.hpp"
#include "worldmap/ui/ListView.hpp"
#include "worldmap/ui/ListViewItem.hpp"
#include "worldmap/ui/PanelPlacement.hpp"
#include "worldmap/ui/PressRelay.hpp"
#include "worldmap/model/TemplateLink.hpp"
#include "worldmap/units/MapEffect.hpp"
#include "worldmap/units/WorldWapUnitObject.hpp"

namespace gv {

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
    r.add<PressRelay>("PressRelay");
    r.add<TemplateLink>("TemplateLink");
    r.add<MapEffect>("MapEffect");
    r.add<WorldWapUnitObject>("WorldWapUnitObject");
}

} // namespace gv
