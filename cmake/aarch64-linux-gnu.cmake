# Cross build for arm64 Linux with Debian's cross compiler (g++-aarch64-linux-gnu) against a sysroot
# of Debian's arm64 packages unpacked into a folder (scripts/test-arm64 makes one in
# build-arm64/sysroot). Programs built here run under qemu-aarch64 with that sysroot.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake [-DGV_ARM64_SYSROOT=DIR]
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT GV_ARM64_SYSROOT)
  if(DEFINED ENV{GV_ARM64_SYSROOT})
    set(GV_ARM64_SYSROOT "$ENV{GV_ARM64_SYSROOT}")
  else()
    get_filename_component(GV_ARM64_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build-arm64/sysroot" ABSOLUTE)
  endif()
endif()
if(NOT IS_DIRECTORY "${GV_ARM64_SYSROOT}/usr/include")
  message(FATAL_ERROR "no arm64 sysroot at ${GV_ARM64_SYSROOT} (scripts/test-arm64 makes one)")
endif()
# try_compile projects read this file again: they get the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES GV_ARM64_SYSROOT)
set(CMAKE_SYSROOT "${GV_ARM64_SYSROOT}")

# Libraries, headers and package files come from the sysroot (and any other root the caller
# names, such as an installed copy of the game view) only; build tools from the host.
list(APPEND CMAKE_FIND_ROOT_PATH "${GV_ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${GV_ARM64_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR}
  "${GV_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${GV_ARM64_SYSROOT}/usr/share/pkgconfig:${GV_ARM64_SYSROOT}/usr/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Programs of the build (the content generator, test discovery, tests) run under qemu, which
# finds the dynamic loader and the libraries in the sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L "${GV_ARM64_SYSROOT}")

# The target's JDK, when the sysroot has one: its JNI headers, and its JVM runs the JVM tests
# (under qemu; the jars are built by the host's javac).
file(GLOB _gv_jdk "${GV_ARM64_SYSROOT}/usr/lib/jvm/java-17-openjdk-arm64")
if(_gv_jdk AND EXISTS "${_gv_jdk}/include/jni.h")
  set(GV_TARGET_JDK "${_gv_jdk}")
endif()
