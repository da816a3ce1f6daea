#include "platform/backend/audio_alsa.hpp"

#include "platform/core/log.hpp"

#if defined(__linux__) && !defined(__ANDROID__)
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#endif

namespace gv::detail {

#if defined(__linux__) && !defined(__ANDROID__)
namespace {
// ALSA's snd_lib_error_handler_t.
extern "C" void alsaToLog(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::string where = std::string("ALSA lib ") + (file ? file : "?") + ":" + std::to_string(line) + ":(" +
                        (function ? function : "?") + ") ";
    (void)err;
    Log::debug(where + text);
}
using SetHandler = int (*)(void (*)(const char*, int, const char*, int, const char*, ...));
} // namespace

void routeAlsaErrorsToLog() {
    static const bool done = [] {
        // The library stays loaded for the whole process, so SDL's own dlopen of it later finds the
        // same instance with the handler set.
        void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!lib) return false;
        auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"));
        if (!set) return false;
        set(&alsaToLog);
        return true;
    }();
    (void)done;
}
#else
void routeAlsaErrorsToLog() {}
#endif

} // namespace gv::detail
