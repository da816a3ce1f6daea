#pragma once
// Every component type and every setting of the game, registered in one call: each layer's list of
// types and of settings, then the shell's own types. A program calls it once before it reads
// settings or builds scenes from content (the desktop host, the embedding library, the tests and
// the benchmarks); calling it again changes nothing.

namespace gv {

void registerGameTypes();

} // namespace gv
