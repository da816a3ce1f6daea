// Messages from the game server: the whole parser on the message, and the "WorldWarData" payload
// and path parsers on the same bytes. Parsing never throws; a path that does not parse throws a
// GameError, which is the documented answer.
#include "platform/core/text.hpp"
#include "worldmap/units/ServerAction.hpp"
#include "worldmap/net/ServerMessage.hpp"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    gv::ServerMessage m = gv::parseServerMessage(text);
    (void)m;
    gv::WorldWarData w = gv::WorldWarData::parse(text);
    (void)w;
    for (char sep : {':', '_'}) {
        try {
            (void)gv::parsePath(text, sep);
        } catch (const gv::GameError&) {
        }
    }
    return 0;
}
