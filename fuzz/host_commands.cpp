// Every battle-stage host command on fuzzed payloads. The stage is loaded once from the real
// content; each input is a list of lines "NAME PAYLOAD", each posted as a host command. The lines of
// a block run in one frame; an empty line ends the frame, so an object removed in one block is gone
// in the next (as when a host sends commands in successive frames). A NAME that is not a command
// picks one from the command table by its bytes, so every input reaches real handlers. quitGame
// (ends the process) and changeScene (leaves the stage) are not sent. The stage is loaded again
// when an input has taken away its communicator, camera or canvas, or has filled it with objects.
//
// Kept light, since the stage persists and every frame costs in proportion to its objects: nothing
// is drawn or read back, an input holds at most 32 lines and 4 frames (one more ends it), and a
// frame is 0.1 s of game time so that timed effects (popups, explosions, removals) still end within
// an input's frames. The stage is reloaded (a few ms) once it holds 150 objects: a fuller stage
// makes every later frame slower and reaches no new code.
//
// GV_FUZZ_WRITE_DICT=FILE writes the command names as a libFuzzer dictionary at start-up.
#include "FuzzSupport.hpp"
#include "platform/components/audio.hpp"
#include "shell/StartView.hpp"
#include "stage/AndroidCommunicator.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kMaxLines = 32;
constexpr int kMaxFrames = 4;
constexpr std::size_t kMaxObjects = 150;
constexpr int kStageScene = 1;

// Never deleted: the stage lives until the process ends, after every static it uses has gone.
gv::Engine* engine = nullptr;
std::vector<std::string> names;

void loadStage() {
    engine->loadScene(kStageScene);
    engine->frame();
}

bool stageIntact() {
    gv::Scene* scene = engine->scene();
    return scene && scene->index() == kStageScene && scene->findObjectOfType<gv::AndroidCommunicator>() &&
           scene->findAny("Main Camera") && scene->findAny("Canvas") && scene->objects().size() < kMaxObjects;
}

std::string commandFor(std::string_view name) {
    for (const auto& n : names)
        if (n == name) return n;
    std::size_t h = 0;
    for (unsigned char c : name) h = h * 31 + c;
    return names[h % names.size()];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gv::fuzz::quietLog();
    // The process ends between two inputs, maybe while the sound files of the last one are still
    // read on their threads (the stage that holds those loads is never destroyed): it waits for
    // them, so the leak check at exit never runs in the middle of a read and reports its buffers.
    std::atexit([] { gv::AudioLoad::waitForAll(std::chrono::seconds(10)); });
    engine = gv::fuzz::startScene(gv::test::testSettings(), kStageScene);
    auto* communicator = engine->scene()->findObjectOfType<gv::AndroidCommunicator>();
    if (!communicator) {
        std::fprintf(stderr, "the battle stage has no AndroidCommunicator\n");
        std::abort();
    }
    for (const auto& n : communicator->commandTable().names())
        if (n != "quitGame" && n != "changeScene") names.push_back(n);
    std::vector<std::string> words;
    for (const auto& n : names) words.push_back(n + " ");
    for (const char* token : {"_", "|", ",", "c0", "e0", "Main Camera", "Canvas", "-2147483648"}) words.emplace_back(token);
    gv::fuzz::writeDictionary(words);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t lines = 0;
    int frames = 0;
    while (!input.empty() && lines++ < kMaxLines) {
        const std::string_view line = gv::fuzz::nextLine(input);
        if (line.empty()) {
            if (frames++ < kMaxFrames) engine->frame();
            continue;
        }
        const auto space = line.find(' ');
        const std::string_view name = line.substr(0, space);
        const std::string_view payload = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        engine->host().post(commandFor(name), std::string(payload));
    }
    engine->frame();
    if (!stageIntact()) loadStage();
    return 0;
}
