/*
 * Plays keyframed clips on a game object and its children. Starting a state sets current_, rewinds
 * time_ and poses the targets at once; update then moves the time on by the frame's delta times
 * speed, calls the clip's events and samples its tracks into transforms, colours or the active
 * flag. A null current_ means nothing is playing, and both update and sample then do nothing.
 * Clips are read from JSON, which also puts the keys into the time order that sampling relies on.
 */
#include "platform/components/animation.hpp"

#include "platform/components/render.hpp"
#include "platform/components/ui.hpp"
#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/internal/guarded.hpp"

#include <algorithm>

namespace gv {

namespace {
// Needs keys in ascending time. Outside their range the first or last value holds; between two
// keys the value is linear: with 10 at 1 s and 20 at 3 s, time 1.5 gives u = 0.25 and 12.5.
Vec4 sampleTrack(const AnimationTrack& t, float time) {
    if (t.keys.empty()) return Vec4(0);
    if (time <= t.keys.front().time) return t.keys.front().value;
    if (time >= t.keys.back().time) return t.keys.back().value;
    for (std::size_t i = 1; i < t.keys.size(); ++i) {
        const auto& a = t.keys[i - 1];
        const auto& b = t.keys[i];
        if (time <= b.time) {
            const float span = b.time - a.time;
            const float u = span > 0 ? (time - a.time) / span : 1.0f;
            return a.value + (b.value - a.value) * u;
        }
    }
    return t.keys.back().value;
}

// Writes to whichever of the four drawable components the object has. With alphaOnly the value
// comes from x, where a plain number key is stored, and the colour's other channels stay.
void applyColor(GameObject& o, const Vec4& v, bool alphaOnly) {
    auto set = [&](Color& c) {
        if (alphaOnly) c.a = v.x;
        else c = {v.x, v.y, v.z, v.w};
    };
    if (auto* sr = o.getComponent<SpriteRenderer>()) set(sr->color);
    if (auto* img = o.getComponent<Image>()) set(img->color);
    if (auto* txt = o.getComponent<Text>()) set(txt->color);
    if (auto* tm = o.getComponent<TextMesh>()) set(tm->color);
}
} // namespace

// The first clip of a name wins. The result points into clips, and play keeps it in current_, so
// the clips must stay in place while one plays.
const AnimationClip* Animation::find(const std::string& name) const {
    for (auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

const std::string& Animation::currentState() const {
    static const std::string none;
    return current_ ? current_->name : none;
}

void Animation::play() {
    // With neither a default nor any clip, the empty name is passed on and the other play throws.
    if (defaultClip.empty() && !clips.empty()) play(clips.front().name);
    else play(defaultClip);
}

void Animation::play(const std::string& state) {
    const AnimationClip* c = find(state);
    // Thrown before anything changes, so an unknown name leaves the running state as it was.
    if (!c) throw GameError("no animation state " + state + " on " + gameObject().name);
    current_ = c;
    time_ = 0;
    sample(0);
}

// The targets keep the pose last sampled.
void Animation::stop() { current_ = nullptr; }

void Animation::sample(float t) {
    if (!current_) return;
    for (auto& track : current_->tracks) {
        GameObject* target = &gameObject();
        if (!track.child.empty()) {
            Transform* ct = transform().find(track.child);
            // A child that is not found skips only its own track.
            if (!ct) continue;
            target = &ct->gameObject();
        }
        const Vec4 v = sampleTrack(track, t);
        Transform& tr = target->transform();
        if (track.property == "localPosition") tr.setLocalPosition(Vec3(v));
        else if (track.property == "localScale") tr.setLocalScale(Vec3(v));
        else if (track.property == "localEulerAngles") tr.setLocalEulerAngles(Vec3(v));
        else if (track.property == "color") applyColor(*target, v, false);
        else if (track.property == "alpha") applyColor(*target, v, true);
        else if (track.property == "active") target->setActive(v.x > 0.5f);
    }
}

void Animation::awake() {
    if (playOnAwake) {
        // play throws when the state is missing; here that is logged and the object stays without
        // a running state.
        try { play(); } catch (const std::exception& e) { Log::error(std::string("Animation: ") + e.what()); }
    }
}

void Animation::update() {
    if (!current_) return;
    // Remembered because an event may call play or stop; comparing it with current_ shows whether
    // this clip is still the one running.
    const AnimationClip* clip = current_;
    const float prev = time_;
    float now = prev + Time::deltaTime() * speed;
    // Events whose time lies in (prev, now], or at 0 on the first frame.
    auto fire = [&](float from, float to, bool includeFrom) {
        for (auto& ev : clip->events) {
            if ((ev.time > from || (includeFrom && ev.time == from)) && ev.time <= to) {
                guarded([&] { return gameObject().name + " animation event " + ev.method; },
                        [&] { callMethod(gameObject(), ev.component, ev.method, ev.argument); });
                // The old clip's remaining events are dropped once the state has changed.
                if (current_ != clip) return false; // an event switched state
            }
        }
        return true;
    };
    // A looping clip of length 0 takes the other branch, since subtracting 0 would never bring the
    // time below the length.
    if (clip->loop && clip->length > 0) {
        bool ok = true;
        while (ok && now >= clip->length) {
            ok = fire(prev, clip->length, prev == 0);
            // Keeps the overshoot instead of restarting at 0: with length 2, a time of 2.5 becomes
            // 0.5.
            now -= clip->length;
        }
        // A play called by an event has already set time_ and the pose for its own clip, so
        // neither may be overwritten here.
        if (!ok || current_ != clip) return;
        time_ = now;
        fire(0, now, false);
        if (current_ == clip) sample(time_);
    } else {
        // Clamped so that the last sample is exactly the end pose; the unclamped time decides
        // below whether the clip is finished. With length 1, a step from 0.75 to 1.25 samples at
        // 1, fires events up to 1 and then ends.
        time_ = std::min(now, clip->length);
        sample(time_);
        if (!fire(prev, time_, prev == 0)) return;
        if (current_ == clip && now >= clip->length) current_ = nullptr; // finished, holds the last pose
    }
}

void fromJson(const json& j, AnimationClip& c, LoadContext&) {
    c.name = j.at("name").get<std::string>();
    c.length = j.value("length", 1.0f);
    c.loop = j.value("loop", false);
    if (j.contains("tracks"))
        for (auto& tj : j["tracks"]) {
            AnimationTrack t;
            t.property = tj.at("property").get<std::string>();
            t.child = tj.value("child", std::string());
            for (auto& kj : tj.at("keys")) {
                AnimationKey k;
                k.time = kj.at(0).get<float>();
                const json& v = kj.at(1);
                // A single number goes into x, the component that alpha and active read.
                if (v.is_number()) k.value = Vec4(v.get<float>(), 0, 0, 0);
                else if (v.is_array()) {
                    for (std::size_t i = 0; i < v.size() && i < 4; ++i) k.value[static_cast<int>(i)] = v[i].get<float>();
                    // A colour given as three numbers is opaque.
                    if (v.size() == 3 && t.property == "color") k.value.w = 1;
                } else throw GameError("animation key value must be a number or an array");
                t.keys.push_back(k);
            }
            // Keys may be listed in any order in the JSON; sampleTrack needs them ascending.
            std::sort(t.keys.begin(), t.keys.end(), [](auto& a, auto& b) { return a.time < b.time; });
            c.tracks.push_back(std::move(t));
        }
    if (j.contains("events"))
        for (auto& ej : j["events"])
            c.events.push_back({ej.at("time").get<float>(), ej.at("component").get<std::string>(),
                                ej.at("method").get<std::string>(), ej.value("argument", std::string())});
}

void Animation::describe(Fields<Animation>& f) {
    f.add("clips", &Animation::clips)
        .add("defaultClip", &Animation::defaultClip)
        .add("playOnAwake", &Animation::playOnAwake)
        .add("speed", &Animation::speed);
    // The cast picks the overload without arguments.
    f.method("play", static_cast<void (Animation::*)()>(&Animation::play));
    f.method("stop", &Animation::stop);
}

} // namespace gv
