// Sound file bytes as a host's sound folder or the content holds them, decoded into a clip with the
// sound device of the dummy driver (its format is what clips are converted to).
#include "FuzzSupport.hpp"
#include "shell/GameTypes.hpp"
#include "platform/components/audio.hpp"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gv::fuzz::quietLog();
    gv::registerGameTypes(); // the settings every layer declares
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    try {
        auto clip = gv::AudioClip::decode(bytes, "fuzz.wav");
        if (clip->channels > 0 && !clip->samples.empty()) (void)clip->samples.back();
    } catch (const gv::GameError&) {
    }
    return 0;
}
