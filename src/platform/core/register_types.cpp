/*
 * Fills a TypeRegistry with the engine's component types and a SettingList with the engine's
 * settings. The two functions are independent and keep no state: each writes to the object passed
 * in. A type's fields and operations are collected during add, by its describe function when it
 * has one.
 */
#include "platform/core/register_types.hpp"

#include "platform/components/animation.hpp"
#include "platform/components/audio.hpp"
#include "platform/components/camera.hpp"
#include "platform/components/particles.hpp"
#include "platform/components/physics.hpp"
#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/host.hpp"
#include "platform/core/registry.hpp"
#include "platform/core/settings.hpp"

namespace gv {

// TypeRegistry::instance() calls this while its static is still being built. Neither this function
// nor a describe function it runs may call instance(), as that would enter the same initialization
// again; use r.
void registerPlatformTypes(TypeRegistry& r) {
    // The string is what content writes as the type, so renaming one breaks content that uses it.
    // Two types under one name would leave just the later one.
    r.add<Animation>("Animation");
    r.add<AudioSource>("AudioSource");
    r.add<Camera>("Camera");
    r.add<CameraFollower>("CameraFollower");
    r.add<ParticleSystem>("ParticleSystem");
    r.add<BoxCollider>("BoxCollider");
    r.add<SphereCollider>("SphereCollider");
    r.add<RigidBody>("RigidBody");
    r.add<SpriteRenderer>("SpriteRenderer");
    r.add<SurfaceRenderer>("SurfaceRenderer");
    r.add<LineRenderer>("LineRenderer");
    r.add<TextMesh>("TextMesh");
    r.add<TileGrid>("TileGrid");
    r.add<Canvas>("Canvas");
    r.add<Image>("Image");
    r.add<Text>("Text");
    r.add<Button>("Button");
}

void declarePlatformSettings(SettingList& s) {
    // A default-made HostLimits supplies the defaults of the host settings below, so a limit
    // changed in that struct changes here too without a second edit.
    const HostLimits host;
    // Number settings give their lowest and highest value, then the default; std::nullopt means
    // there is no default. The log.repeat defaults, 10 lines and 1 second, equal the starting
    // values in LogRepeats, so change them together. The lower bound of 0.001 keeps the window
    // longer than zero.
    s.declare({
        SettingInfo::text("content.dir", "content", "the content folder: scenes.json, scenes, templates, materials, clips"),
        SettingInfo::text("content.generated", std::nullopt, "a second content folder, looked in after content.dir"),
        SettingInfo::text("host.receiverClass", std::nullopt, "the host's class whose receiveMessage gets the host messages"),
        SettingInfo::whole("host.maxNameBytes", 1, 1e12, host.maxNameBytes, "the longest host command name; a longer post is refused"),
        SettingInfo::whole("host.maxPayloadBytes", 1, 1e12, host.maxPayloadBytes,
                           "the longest host command payload; a longer post is refused"),
        SettingInfo::whole("host.maxQueuedCommands", 1, 1e12, host.maxQueuedCommands,
                           "host commands waiting for the frame thread; a post past them is refused"),
        SettingInfo::whole("host.maxQueuedBytes", 1, 1e12, host.maxQueuedBytes,
                           "bytes of host commands waiting for the frame thread; a post past them is refused"),
        SettingInfo::whole("host.maxCommandsPerFrame", 1, 1e12, host.maxCommandsPerFrame,
                           "host commands run in one frame; the rest wait for the next"),
        SettingInfo::number("host.frameBudget", 0, 10, host.frameBudget,
                            "seconds of host commands run in one frame after the first; 0: no time limit"),
        SettingInfo::level("log.level", "info", "the lowest level of the log lines shown"),
        // The decoders take sizes as int.
        SettingInfo::whole("audio.maxFileBytes", 1, 2147483647, kDefaultMaxSoundFileBytes,
                           "the largest sound file read; a larger one is refused from its size"),
        SettingInfo::whole("log.repeatLines", 0, 1e9, 10,
                           "lines alike written per log.repeatSeconds before the rest are counted; 0: every line"),
        SettingInfo::number("log.repeatSeconds", 0.001, 86400, 1, "the window in which log.repeatLines lines alike are written"),
        SettingInfo::number("splash.seconds", 0, 86400, 1.5, "how long the start-up splash shows, in seconds of game time"),
        SettingInfo::whole("splash.frames", 0, 1e9, std::nullopt, "when set, the splash ends after that many drawn frames instead"),
    });
}

} // namespace gv
