// The image database file: fuzzed bytes written as the file that `images.database` names, then
// pictures read from it by name (as stills and as frame strips), as the battle stage reads them.
// Seeds are small valid databases with an Image table (fuzz/corpus/image_db/).
#include "FuzzSupport.hpp"
#include "shell/GameTypes.hpp"
#include "animation/AnimatorHelper.hpp"
#include "assets/DB.hpp"

#include <cstdint>
#include <fstream>

namespace {
gv::Engine* engine = nullptr; // never deleted (see the other targets)
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gv::fuzz::quietLog();
    gv::registerGameTypes(); // the settings every layer declares
    gv::Settings s = gv::test::testSettings();
    s.set("images.database", (gv::fuzz::scratchDir() / "images.db").string());
    engine = new gv::Engine(s);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = gv::fuzz::scratchDir() / "images.db";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const char* name : {"a", "b", "pz4", ""}) {
        try {
            auto tex = gv::DB::readImage(name);
            if (!tex) continue;
            (void)gv::DB::readSprite(name, 100);
            (void)gv::AnimatorHelper::cutStrip(tex, name);
        } catch (const gv::GameError&) {
        }
    }
    gv::DB::dbcon().close();
    return 0;
}
