#pragma once
// The game view's version, shown by `--version` of the desktop programs.
#include <string_view>

namespace gv {

inline constexpr std::string_view kVersion = "0.9.0";

} // namespace gv
