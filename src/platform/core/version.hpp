#pragma once
// The game view's version, shown by `--version` of the desktop programs. It is the project
// version of CMakeLists.txt (the library's and the CMake package's too), handed in as GV_VERSION.
#include <string_view>

#ifndef GV_VERSION
#error "GV_VERSION (the project version) comes from CMakeLists.txt"
#endif
#define GV_VERSION_TEXT_(v) #v
#define GV_VERSION_TEXT(v) GV_VERSION_TEXT_(v)

namespace gv {

inline constexpr std::string_view kVersion = GV_VERSION_TEXT(GV_VERSION);

} // namespace gv
