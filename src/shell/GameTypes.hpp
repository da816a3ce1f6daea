#pragma once
// Every component type of the game, registered in one call: each layer's list, then the shell's
// own types. A program calls it once before it builds scenes from content (the desktop host, the
// embedding library, the tests and the benchmarks); calling it again changes nothing.

namespace gv {

void registerGameTypes();

} // namespace gv
