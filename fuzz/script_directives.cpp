// The desktop host's script on the battle stage: a fuzzed script (host command lines, comments and
// directives) run by the script runner as gameview runs it headless, frame by frame. The stage is
// loaded once from the real content. Nothing is drawn: there is no renderer, so @screenshot fails as
// documented and writes no file. A script gets at most kMaxFrames frames of 0.1 s (a long @frames,
// @wait or @await is cut there); what it queued and did not run is dropped before the next input.
// quitGame (ends the process) is not sent; changeScene may leave the stage, which is then loaded
// again, like a stage that has lost its communicator, camera or canvas or holds too many objects.
#include "FuzzSupport.hpp"
#include "gameview/script.hpp"
#include "platform/components/audio.hpp"
#include "stage/AndroidCommunicator.hpp"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

constexpr int kMaxFrames = 8;
constexpr std::size_t kMaxObjects = 150;
constexpr int kStageScene = 1;

gv::Engine* engine = nullptr; // never deleted (see host_commands)
std::ostringstream* discard = nullptr;
gv::app::HostMessages* messages = nullptr;

void loadStage() {
    engine->loadScene(kStageScene);
    engine->frame();
}

bool stageIntact() {
    gv::Scene* scene = engine->scene();
    return scene && !engine->sceneChangePending() && scene->index() == kStageScene &&
           scene->findObjectOfType<gv::AndroidCommunicator>() && scene->findAny("Main Camera") &&
           scene->findAny("Canvas") && scene->objects().size() < kMaxObjects;
}

// A script without its quitGame lines (the process would end).
std::string withoutQuit(std::string_view script) {
    std::string out;
    while (!script.empty()) {
        const std::string_view line = gv::fuzz::nextLine(script);
        const auto start = line.find_first_not_of(" \t");
        if (start != std::string_view::npos && line.substr(start).rfind("quitGame", 0) == 0) continue;
        out.append(line);
        out += '\n';
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    gv::fuzz::quietLog();
    std::atexit([] { gv::AudioLoad::waitForAll(std::chrono::seconds(10)); });
    discard = new std::ostringstream;
    messages = new gv::app::HostMessages(*discard);
    engine = gv::fuzz::startScene(gv::test::testSettings(), kStageScene, [](gv::Engine& e) { messages->attach(e); });
    std::vector<std::string> words;
    for (const auto& d : gv::app::ScriptRunner::directives()) words.push_back(std::string(d.name) + " ");
    if (auto* c = engine->scene()->findObjectOfType<gv::AndroidCommunicator>())
        for (const auto& n : c->commandTable().names()) words.push_back(n + " ");
    for (const char* token : {"down", "up", "move", "space", "#unit", "c0", "e0", "_", "|", "\n"}) words.emplace_back(token);
    gv::fuzz::writeDictionary(words);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(withoutQuit(std::string_view(reinterpret_cast<const char*>(data), size)));
    gv::app::StreamLineSource lines(in);
    gv::app::ScriptRunner runner(*engine, lines, *messages);
    runner.defaultAwaitSeconds = 0.5;
    for (int frames = 0; frames < kMaxFrames && runner.poll() == gv::app::ScriptStatus::NeedsFrame; ++frames)
        engine->frame();
    engine->host().clear();
    discard->str({});
    engine->frame();
    if (!stageIntact()) loadStage();
    return 0;
}
